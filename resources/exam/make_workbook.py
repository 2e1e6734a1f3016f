#!/usr/bin/env python3
# Writes the exempt schools' score workbooks as they look: titles in row 1, then 考号, 客观成绩,
# 主观成绩, 总分, as .xlsx (the import samples' writer) or .xls (write_xls below). Usage:
# make_workbook.py OUT.xlsx writes the sample's rows, --fixtures DIR the import tests' workbooks.
import os
import struct
import sys

# The .xlsx writer of the import samples.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import"))
from make_workbooks import write_plain as write_xlsx  # noqa: E402


TITLES = ["考号", "客观成绩", "主观成绩", "总分"]


def sample_rows():
    # Ten candidates of 高三 at the exempt school (exam code 470124), then one of another school.
    rows = [TITLES]
    for serial in range(1, 11):
        kg = 20 + serial * 7 % 21
        zg = 24 + serial * 13 % 36 + (0.5 if serial % 4 == 0 else 0)
        if serial == 6:
            rows.append(["22470124%04d" % serial, -1, -1, -1])
            continue
        total = kg + zg
        rows.append(["22470124%04d" % serial, kg, zg, total if total != int(total) else int(total)])
    rows.append(["224701230001", 30, 40, 70])
    return rows


# ---- The same rows as an Excel 97 workbook (.xls): a compound file holding a BIFF8 stream.


def record(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def unicode_string(text, length_bytes=2):
    raw = text.encode("utf-16-le")
    return struct.pack("<H" if length_bytes == 2 else "<B", len(text)) + b"\x01" + raw


def biff8(rows):
    strings = []
    for row in rows:
        for v in row:
            if isinstance(v, str) and v and v not in strings:
                strings.append(v)
    font = record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + unicode_string("Arial", 1))
    xf_style = struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0)
    xf_cell = struct.pack("<HHHBBBBIIH", 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0)
    sst = struct.pack("<II", len(strings), len(strings)) + b"".join(unicode_string(s) for s in strings)
    cells = b""
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if v is None or v == "":
                continue
            if isinstance(v, str):
                cells += record(0x00FD, struct.pack("<HHHI", r, c, 15, strings.index(v)))
            else:
                cells += record(0x0203, struct.pack("<HHHd", r, c, 15, float(v)))
    sheet = (record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6))
             + record(0x0200, struct.pack("<IIHHH", 0, len(rows), 0, max(len(r) for r in rows), 0)) + cells + record(0x000A))

    def globals_part(sheet_offset, padding):
        name = "Sheet1".encode("latin-1")
        return (record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
                + record(0x0042, struct.pack("<H", 1200))
                + font * 5
                + record(0x00E0, xf_style) * 15 + record(0x00E0, xf_cell)
                + record(0x0085, struct.pack("<IBBB", sheet_offset, 0, 0, len(name)) + b"\x00" + name)
                + record(0x00FC, sst)
                + (record(0x00E1, b"\x00" * padding) if padding else b"")
                + record(0x000A))

    # The stream is padded to 4096 bytes inside the globals, so that it lives in ordinary sectors.
    base = len(globals_part(0, 0))
    padding = max(0, 4096 - base - len(sheet) - 4) if base + len(sheet) < 4096 else 0
    g = globals_part(0, padding)
    return globals_part(len(g), padding) + sheet


def write_xls(path, rows):
    stream = biff8(rows)
    sector = 512
    stream_sectors = (len(stream) + sector - 1) // sector
    stream += b"\x00" * (stream_sectors * sector - len(stream))
    # Sector 0: the FAT; sector 1: the directory; then the stream's chain.
    fat = [0xFFFFFFFD, 0xFFFFFFFE]
    for i in range(stream_sectors):
        fat.append(2 + i + 1 if i < stream_sectors - 1 else 0xFFFFFFFE)
    fat += [0xFFFFFFFF] * (128 - len(fat))
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\x00" * 16 + struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6)
              + b"\x00" * 6 + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0))
    header += struct.pack("<I", 0) + struct.pack("<I", 0xFFFFFFFF) * 108

    def entry(name, kind, start, size, child=0xFFFFFFFF):
        raw = name.encode("utf-16-le") + b"\x00\x00"
        return (raw + b"\x00" * (64 - len(raw)) + struct.pack("<HBB", len(raw), kind, 1)
                + struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\x00" * 16 + struct.pack("<I", 0) + b"\x00" * 16
                + struct.pack("<IIHH", start, size, 0, 0) if False else
                raw + b"\x00" * (64 - len(raw)) + struct.pack("<HBB", len(raw), kind, 1)
                + struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\x00" * 16 + struct.pack("<I", 0) + b"\x00" * 16
                + struct.pack("<II", start, size) + b"\x00" * 4)

    directory = entry("Root Entry", 5, 0xFFFFFFFE, 0, 1) + entry("Workbook", 2, 2, len(biff8(rows)))
    directory += (b"\x00" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF) + b"\x00" * 48) * 2
    with open(path, "wb") as f:
        f.write(header + struct.pack("<128I", *fat) + directory + stream)


def fixture_rows():
    # The import tests' workbook: a stored number, a new one, an empty first cell, an absent
    # candidate, then an unknown number that stops the import before the last row.
    return [TITLES, ["224701240003", 30, 40, 70], ["224701240001", 40, 45.5, 85.5], ["", 10, 10, 20],
            ["224701240002", -1, -1, -1], ["224701249999", 30, 30, 60], ["224701240004", 30, 30, 60]]


if __name__ == "__main__":
    # make_workbook.py OUT.xlsx: the sample; make_workbook.py --fixtures DIR: scores.xlsx and .xls.
    if len(sys.argv) > 2 and sys.argv[1] == "--fixtures":
        write_xlsx(fixture_rows(), os.path.join(sys.argv[2], "scores.xlsx"))
        write_xls(os.path.join(sys.argv[2], "scores.xls"), fixture_rows())
    else:
        write_xlsx(sample_rows(), sys.argv[1] if len(sys.argv) > 1 else "免考成绩.xlsx")
