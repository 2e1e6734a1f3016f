/*
 * Builds the table of report layouts and maps report numbers onto it. Make assembles each title
 * list from the small helpers, and a title's place in the list is its column, so inserting or
 * moving one shifts the columns behind it. A "|" separates the levels of a header, while "_" is
 * plain text within a flat title. OriginTitles serves both Make, with no regions, and the report
 * page once the region names are known.
 */
#include "statistics/TjLayouts.h"

namespace TjLayouts {

namespace {

const QString kSchool = QStringLiteral("学校");

// Adds the column number as the lowest header level: "校数" with from = 1 becomes "校数|1".
QStringList Numbered(const QStringList& titles, int from)
{
    QStringList out;
    for (int i = 0; i < titles.size(); ++i)
        out.append(titles[i] + QStringLiteral("|%1").arg(from + i));
    return out;
}

// Inserts no separator of its own, so the prefix has to end with "|" or "_".
QStringList Prefixed(const QString& prefix, const QStringList& titles)
{
    QStringList out;
    for (const QString& t : titles)
        out.append(prefix + t);
    return out;
}

const QStringList kPrimary{"一年级", "二年级", "三年级", "四年级", "五年级", "六年级"};
const QStringList kJunior3{"初一", "初二", "初三"};

// Schools, classes and students of one stage (layouts 12 to 14).
QStringList SchoolsClassesStudents(const QStringList& grades)
{
    // Four grades give 1 + 1 + 4 + 3 + 4 = 13 columns. The third title is the first grade's
    // classes, "班数|一|3".
    QStringList t{QStringLiteral("校数"), QStringLiteral("班数|计")};
    t += Prefixed(QStringLiteral("班数|"), grades);
    t += {QStringLiteral("毕业生"), QStringLiteral("招生数"), QStringLiteral("在校学生数|计")};
    t += Prefixed(QStringLiteral("在校学生数|"), grades);
    return Numbered(t, 1);
}

// Total, girls, minorities and disabled pupils for all and per grade (layouts 31 to 34), each a
// flat title of grade and measure ("一年级_总人数").
QStringList StudentsByGrade(const QStringList& grades)
{
    QStringList t;
    // The measures vary fastest, four to a grade: X1 to X4 are the overall counts and X6 is
    // "一年级_女生人数". Six grades make 7 * 4 = 28 columns.
    for (const QString& g : QStringList{QStringLiteral("计")} + grades)
        for (const char* c : {"总人数", "女生人数", "少数民族", "残疾学生"})
            t.append(g + QStringLiteral("_") + QString::fromUtf8(c));
    return t;
}

// Four columns of children and seven of enrolled ones, numbered 1 to 11 across both groups.
QStringList Migrants()
{
    const QString enrolled = QStringLiteral("进城务工人员子女已入学人数|");
    QStringList t = Prefixed(QStringLiteral("进城务工人员子女数|"), {"总计", "县内农村", "县外省内农村", "省外农村"});
    t += Prefixed(enrolled, {"合计|总数", "合计|小学", "合计|初中", "公办学校|小学", "公办学校|初中", "民办学校|小学", "民办学校|初中"});
    return Numbered(t, 1);
}

QList<TTjLayout> Make()
{
    const QStringList numbers{"一", "二", "三", "四", "五", "六"};
    QList<TTjLayout> out;
    // "计" and the grade numbers occur twice, first for classes and later for students. Being equal
    // texts, they are told apart by position alone; "复式" is the ninth title and thus X9.
    QStringList t11{QStringLiteral("校数"), QStringLiteral("计")};
    t11 += numbers;
    t11 += {QStringLiteral("复式"), QStringLiteral("毕业生数"), QStringLiteral("招生数"), QStringLiteral("计")};
    t11 += numbers;
    out.append({QStringLiteral("11"), kSchool, t11});
    out.append({QStringLiteral("12"), kSchool, SchoolsClassesStudents(numbers.mid(0, 4))});
    out.append({QStringLiteral("13"), kSchool, SchoolsClassesStudents(numbers.mid(0, 3))});
    out.append({QStringLiteral("14"), kSchool, SchoolsClassesStudents(numbers.mid(0, 4))});
    // Four groups of three measures, numbered through from 1 to 12 rather than anew per group.
    QStringList t15;
    for (const char* group : {"合计", "省一级重点高中", "省二级重点高中", "省三级重点高中"})
        t15 += Prefixed(QString::fromUtf8(group) + u'|', {"校数", "班数", "学生数"});
    out.append({QStringLiteral("15"), kSchool, Numbered(t15, 1)});
    out.append({QStringLiteral("2"), QString(), {"合计", "25", "26_35", "36_45", "46_55", "56_65", "66"}});
    out.append({QStringLiteral("31"), QString(), StudentsByGrade(kPrimary)});
    out.append({QStringLiteral("32"), QString(), StudentsByGrade({"初一", "初二", "初三", "初四"})});
    out.append({QStringLiteral("33"), QString(), StudentsByGrade({"高一", "高二", "高三"})});
    out.append({QStringLiteral("34"), QString(), StudentsByGrade({"高一", "高二", "高三", "高四"})});
    // The increases and decreases as flat titles, each ending with "_" and its column's number.
    QStringList t4{QStringLiteral("新生入学人数")};
    t4 += Prefixed(QStringLiteral("增加学生数_"), {"合计", "留级", "休学复学", "退学复学", "县区外转入", "县区内转入", "其他增加"});
    t4 += Prefixed(QStringLiteral("减少学生数_"), {"合计", "留级", "休学", "退学", "死亡", "转往县区外", "转往县区内", "其他减少"});
    t4 += QStringLiteral("毕(结业)生人数");
    // Numbered after the whole list is put together, so the number equals the column: index 2
    // becomes "增加学生数_留级_3". The list has 1 + 7 + 8 + 1 = 17 titles.
    for (int i = 0; i < t4.size(); ++i)
        t4[i] += QStringLiteral("_%1").arg(i + 1);
    out.append({QStringLiteral("4"), kSchool, t4});
    QStringList t5{QStringLiteral("残疾入学数")};
    t5 += Prefixed(QStringLiteral("视力残疾|"), {"入学数", "其中|盲校", "其中|随班就读"});
    t5 += Prefixed(QStringLiteral("听力语言残疾|"), {"入学数", "其中|聋校", "其中|随班就读"});
    t5 += Prefixed(QStringLiteral("智力残疾|"), {"入学数", "其中|培智学校", "其中|辐读班", "其中|随班就读"});
    t5 += Prefixed(QStringLiteral("综合残疾|"), {"入学数", "其中|培智学校", "其中|辅读班", "其中|随班就读"});
    out.append({QStringLiteral("5"), kSchool, t5});
    const QString enrolled = QStringLiteral("进城务工人员子女已入学人数|");
    out.append({QStringLiteral("61"), kSchool,
                Prefixed(enrolled, QStringList{"总计", "小计"} + kPrimary + QStringList{"小计"} + kJunior3)});
    out.append({QStringLiteral("66"), kSchool, Migrants()});
    // Has the same twelve kinds of column as layout "61", but each "小计" follows its grades instead
    // of leading them, so the two can't share one layout.
    out.append({QStringLiteral("71"), kSchool,
                Prefixed(enrolled, QStringList{"总计"} + kPrimary + QStringList{"小计"} + kJunior3 + QStringList{"小计"})});
    out.append({QStringLiteral("76"), kSchool, Migrants()});
    // The region titles are still empty here, but their places are kept, so the layout has its
    // full 47 columns.
    out.append({QStringLiteral("8"), kSchool, OriginTitles({}, {})});
    return out;
}

} // namespace

const QList<TTjLayout>& All()
{
    // Built on the first call and never changed afterwards, which keeps references and pointers
    // into it valid.
    static const QList<TTjLayout> layouts = Make();
    return layouts;
}

const TTjLayout* ForReport(const QString& reportNo)
{
    bool ok = false;
    // Blanks around the number are accepted; text that is no number ends in nullptr.
    const int n = reportNo.trimmed().toInt(&ok);
    if (!ok)
        return nullptr;
    QString name;
    // Reports with equal columns share a layout: 42 leads to "4" and 63 to "61". A new report
    // number needs a case here even if its layout exists.
    switch (n) {
    case 11: case 12: case 13: case 14: case 15:
    case 31: case 32: case 33: case 34:
    case 61: case 66: case 71: case 76: name = QString::number(n); break;
    case 21: case 22: case 23: case 24: name = QStringLiteral("2"); break;
    case 41: case 42: case 43: case 44: name = QStringLiteral("4"); break;
    case 51: case 52: case 53: name = QStringLiteral("5"); break;
    case 62: case 63: name = QStringLiteral("61"); break;
    case 72: case 73: name = QStringLiteral("71"); break;
    case 81: case 82: case 83: case 84: name = QStringLiteral("8"); break;
    default: return nullptr;
    }
    for (const TTjLayout& l : All())
        if (l.Name == name)
            return &l;
    return nullptr;
}

QStringList OriginTitles(const QStringList& cities, const QStringList& provinces)
{
    QStringList t{QStringLiteral("学生总数|1"), QStringLiteral("其中：本县人数|2")};
    // There are 11 city places whatever the number of cities. With one city X3 is titled and X4 to
    // X13 stay empty, so the provinces still begin at X14. Names beyond the last place are
    // dropped.
    for (int i = 0; i < 11; ++i)
        t.append(i < cities.size() ? QStringLiteral("泓屿省内分布情况|%1|%2").arg(cities[i]).arg(3 + i) : QString());
    // 33 places, X14 to X46, which leaves X47 for the closing column.
    for (int i = 0; i < 33; ++i)
        t.append(i < provinces.size() ? QStringLiteral("其   它   省   份、直   辖   市|%1|%2").arg(provinces[i]).arg(14 + i) : QString());
    t.append(QStringLiteral("国外|47"));
    return t;
}

} // namespace TjLayouts
