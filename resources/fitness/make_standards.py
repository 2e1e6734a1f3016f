#!/usr/bin/env python3
"""Writes the demo county's fitness standards: the item scores (item_scores.csv), height for
weight (height_weight.csv) and the growth rating by body-mass index (growth.csv). The figures are
smooth curves by age and sex, not a published table; run again after changing them."""
import csv

# band: the age of its pupils; the items each band offers (its groups' choices and the lung capacity)
P12 = ["LWTQQ", "TSB", "M50", "M252", "LDTY", "TS", "TJZ"]
P34 = ["LWTQQ", "YWQZ", "ZSXQ", "M50", "M252", "LDTY", "TS"]
P56 = ["FHL", "M400", "M508", "TJSY", "LWTQQ", "YWQZ", "WL", "ZSXQ", "M50", "M252", "LDTY", "TS", "LQYQ", "ZQDQ", "PQDQ"]
SEC = ["FHL", "M50", "LDTY", "TS", "LQYQ", "ZQYQ", "PQDQ", "TJSY", "M1000", "LWTQQ", "WL", "YTXS", "ZSXQ", "M800", "YWQZ"]
BANDS = [("11", 7, P12), ("13", 9, P34), ("15", 11, P56), ("21", 13, SEC), ("22", 14, SEC), ("23", 15, SEC),
         ("31", 16, SEC), ("32", 17, SEC), ("33", 18, SEC), ("41", 19, SEC)]

# item: lower is better, whole number, full marks at age 7, change a year, distance to a pass, girls' change
ITEMS = {
    "M50": (True, False, 10.8, -0.28, 2.0, lambda v, a: v + 0.3 + 0.08 * (a - 7)),
    "M252": (True, False, 12.0, -0.3, 2.5, lambda v, a: v + 0.5),
    "LDTY": (False, True, 140, 10, 30, lambda v, a: v * 0.88),
    "TS": (False, True, 110, 8, 50, lambda v, a: v * 1.05),
    "TJZ": (False, True, 30, 2, 16, lambda v, a: v * 1.15),
    "LWTQQ": (False, False, 14, 0.6, 10, lambda v, a: v + 3),
    "TSB": (False, False, 12, 1.5, 5, lambda v, a: v * 0.75),
    "YWQZ": (False, True, 40, 2, 18, lambda v, a: v * 0.95),
    "ZSXQ": (False, False, 5.0, 0.6, 2, lambda v, a: v * 0.8),
    "M400": (True, True, 90, -2, 25, lambda v, a: v + 8),
    "M508": (True, True, 100, -3, 25, lambda v, a: v + 8),
    "TJSY": (False, True, 65, 0.5, 18, lambda v, a: v * 0.97),
    "WL": (False, False, 15, 3, 8, lambda v, a: v * 0.75),
    "LQYQ": (True, False, 12, -0.4, 5, lambda v, a: v + 2),
    "ZQDQ": (False, True, 30, 4, 20, lambda v, a: v * 0.7),
    "PQDQ": (False, True, 30, 4, 20, lambda v, a: v * 0.8),
    "ZQYQ": (True, False, 12, -0.3, 5, lambda v, a: v + 2),
    "YTXS": (False, True, 6, 1, 5, lambda v, a: v * 0.5),
    "M1000": (True, True, 261, -3, 60, lambda v, a: v - 20),
    "M800": (True, True, 240, -2, 55, lambda v, a: v),
    "FHL": (False, True, 67, 0.5, 25, lambda v, a: v - 8),  # lung capacity per kilogram
}
SCORES = [(100, "优秀"), (95, "优秀"), (90, "优秀"), (85, "良好"), (80, "良好"), (75, "良好"), (70, "及格"),
          (65, "及格"), (60, "及格"), (50, "不及格"), (40, "不及格"), (20, "不及格")]


def item_rows():
    for band, age, items in BANDS:
        for sex in "01":
            for code in items:
                lower, whole, top, change, gap, girls = ITEMS[code]
                full = top + change * (age - 7)
                if sex == "1":
                    full = girls(full, age)
                passing = full + gap if lower else full - gap
                for score, level in SCORES:
                    v = passing + (full - passing) * (score - 60) / 40
                    yield [band, sex, code, str(round(v)) if whole else "%.1f" % v, score, level]


def height_rows():
    for band, age, low, high in [("11", 7, 106, 140), ("13", 9, 118, 156), ("15", 11, 126, 168), ("21", 14, 136, 186),
                                 ("31", 17, 146, 194), ("41", 19, 148, 196)]:
        for sex in "01":
            bmi = {7: 15.5, 9: 16.3, 11: 17.3, 14: 19.0, 17: 20.5, 19: 21.0}[age] - (0.3 if sex == "1" else 0)
            for h in range(low, high, 2):
                mid = bmi * ((h + 1) / 100) ** 2
                yield [band, sex, h, h + 2] + ["%.1f" % (mid * f) for f in (0.8, 0.9, 1.1, 1.2)]


def growth_rows():
    for age in range(6, 20):
        for sex in "01":
            d = (0.2, 0.3, 0.5) if sex == "1" else (0, 0, 0)
            yield [age, sex, "%.1f" % (13.2 + 0.25 * (age - 6) - d[0]), "%.1f" % (min(24, 17.0 + 0.55 * (age - 6)) - d[1]),
                   "%.1f" % (min(28, 18.8 + 0.7 * (age - 6)) - d[2])]


def write(name, header, rows):
    with open(name, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows)


write("item_scores.csv", ["NJD", "XBM", "CSXM", "CJ", "DF", "DJ"], item_rows())
write("height_weight.csv", ["NJD", "XBM", "SGMIN", "SGMAX", "YYBL", "JDTZ", "ZCTZ", "CZ"], height_rows())
write("growth.csv", ["NL", "XBM", "SHOU", "CHAOZHONG", "FEIPANG"], growth_rows())
