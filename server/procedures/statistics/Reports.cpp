// The statistics reports: their layouts, the schools a report lists, and the counts of one school
// row. docs/statistics.md says what every column counts.
#include "server/procedures/statistics/Statistics.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/rights/Rights.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace server::procs::stats {

namespace {

QStringList Grades(const char* stage, int first, int last)
{
    QStringList out;
    for (int g = first; g <= last; ++g)
        out.append(QLatin1String(stage) + QString::number(g));
    return out;
}

const QStringList& Primary() { static const QStringList g = Grades("1", 1, 6); return g; }
const QStringList& Junior() { static const QStringList g = Grades("2", 1, 4); return g; }
const QStringList& Senior3() { static const QStringList g = Grades("3", 1, 3); return g; }
const QStringList& Senior() { static const QStringList g = Grades("3", 1, 4); return g; }

// The stage a report's second digit names: 1 primary, 2 junior, 3 senior without grade 34, 4 senior.
QStringList Stage(int report)
{
    switch (report % 10) {
    case 1: return Primary();
    case 2: return Junior();
    case 3: return Senior3();
    default: return Senior();
    }
}

QList<Layout> MakeLayouts()
{
    QList<Layout> out{{11, 18, Primary()}, {12, 13, Junior()}, {13, 11, Senior3()}, {14, 13, Senior()}, {15, 12, Senior()}};
    for (int r : {21, 22, 23, 24})
        out.append({r, 7, Stage(r)});
    for (int r : {31, 32, 33, 34})
        out.append({r, 4 * (1 + int(Stage(r).size())), Stage(r)});
    for (int r : {41, 42, 43, 44})
        out.append({r, 17, Stage(r)});
    for (int r : {51, 52, 53})
        out.append({r, 15, Stage(r)});
    // The migrant children's reports count the primary grades and the first three junior grades.
    const QStringList compulsory = Primary() + Grades("2", 1, 3);
    for (int r : {61, 62, 63, 71, 72, 73})
        out.append({r, 12, compulsory});
    for (int r : {66, 76})
        out.append({r, 11, compulsory});
    for (int r : {81, 82, 83, 84})
        out.append({r, kMaxColumns, Stage(r)});
    return out;
}

const QString kYesText = QStringLiteral("是");
// 办学类别 of a school run privately (code table BXXZ).
const char* const kPrivateSchool = "3";
// The key-school levels of code table ZDJB that report 15 counts, in its column order: 省一级,
// 省二级 and 省三级重点高中 ("1" is an ordinary senior school).
const char* const kKeyLevels[] = {"2", "3", "4"};

// The columns of the student records the counts read. A report reads only those its counts need,
// and students alike in all of them as one row with their number: a school's hundreds of records
// become a few dozen rows.
enum StudentColumn { Njm, Xbm, Mzm, Tjm, Hklbm, Hksxm, Rxnf, Xszt, Bjbh, Gatqm, StudentColumns };
const char* const kStudentColumnNames[StudentColumns] = {"NJM", "XBM", "MZM", "TJM", "HKLBM", "HKSXM", "RXNF", "XSZT", "BJBH", "GATQM"};
using ColumnSet = unsigned;
constexpr ColumnSet Columns(std::initializer_list<StudentColumn> columns)
{
    ColumnSet set = 1u << Njm | 1u << Xszt; // the grade and the state: every report reads them
    for (StudentColumn c : columns)
        set |= 1u << c;
    return set;
}

class Student {
public:
    Student(ColumnSet read, std::array<QString, StudentColumns> values, int n) : N(n), m_read(read), m_values(std::move(values)) {}

    int N = 0; // the students with these values

    // A value of a column the report did not read is refused: a count that starts reading one
    // must name it in its report's columns, not count empty values.
    const QString& operator[](StudentColumn c) const
    {
        if (!(m_read & 1u << c))
            throw AppError(QStringLiteral("统计未读取学生的%1").arg(QLatin1String(kStudentColumnNames[c])));
        return m_values[c];
    }
    bool InSchool() const { return (*this)[Xszt] == QLatin1String("01"); }
    bool Disabled() const
    {
        const QString& tjm = (*this)[Tjm];
        return tjm.size() == 2 && tjm[0] == u'1' && tjm[1] != u'0';
    }
    bool Minority() const { return !(*this)[Mzm].isEmpty() && (*this)[Mzm] != QLatin1String("01"); }
    bool Female() const { return (*this)[Xbm] == QLatin1String("1"); }
    // A child of rural migrant workers: the student category "21" with an agricultural household.
    bool Migrant() const { return (*this)[Tjm] == QLatin1String("21") && (*this)[Hklbm] == QLatin1String("1"); }

private:
    ColumnSet m_read = 0;
    std::array<QString, StudentColumns> m_values;
};

struct ClassRow {
    QString Bjbh, Njm, Bjlxm;
    bool Combined = false;
};

// A completed change as one school counts it: the column of the increase (entering the school)
// or of the decrease (leaving it), -1 for none.
struct ChangeRow {
    QString Njm;
    int Increase = -1;
    int Decrease = -1;
};

// What one school row is counted from: the server's current term, the school and its records.
struct Source {
    QString County;
    QString Year;
    int FirstYear = 0;
    QString SchoolType;
    QString KeyLevel;      // 重点高中级别 (report 15)
    bool Private = false;  // run privately (办学类别 "3", reports 66 and 76)
    QList<Student> Students; // of the layout's grades
    QList<ClassRow> Classes;
    QList<ChangeRow> Changes; // the current school year's changes that enter or leave this school

    bool NewEntrant(const Student& s) const { return s[Rxnf] == QString::number(FirstYear); }
};

// The student columns each kind of report counts from (its count function below).
ColumnSet ReadColumns(const Layout& layout)
{
    switch (layout.Report / 10) {
    case 1: return Columns({Rxnf});
    case 2: return Columns({Bjbh});
    case 3: return Columns({Xbm, Mzm, Tjm});
    case 4: return Columns({Rxnf});
    case 5: return Columns({Tjm, Bjbh});
    case 6:
    case 7: return Columns({Tjm, Hklbm, Hksxm, Rxnf});
    default: return Columns({Hksxm, Gatqm});
    }
}

// The change kinds (texts of code table YD) in the columns of the increase and the decrease.
int IncreaseColumn(const QString& kind)
{
    static const QHash<QString, int> columns{{QStringLiteral("留级"), 2},     {QStringLiteral("复学"), 3},
                                             {QStringLiteral("退学复学"), 4}, {QStringLiteral("省内转入"), 5},
                                             {QStringLiteral("省外转入"), 5}, {QStringLiteral("县区外转入"), 5},
                                             {QStringLiteral("县区内转入"), 6}, {QStringLiteral("转入"), 6},
                                             {QStringLiteral("其它增加"), 7}, {QStringLiteral("其他增加"), 7}};
    return columns.value(kind, -1);
}

int DecreaseColumn(const QString& kind)
{
    static const QHash<QString, int> columns{{QStringLiteral("留级"), 9},      {QStringLiteral("休学"), 10},
                                             {QStringLiteral("退学"), 11},     {QStringLiteral("死亡"), 12},
                                             {QStringLiteral("转往省内"), 13}, {QStringLiteral("转往省外"), 13},
                                             {QStringLiteral("转往县区外"), 13}, {QStringLiteral("转往县区内"), 14},
                                             {QStringLiteral("转出"), 14},     {QStringLiteral("其它减少"), 15},
                                             {QStringLiteral("其他减少"), 15}};
    return columns.value(kind, -1);
}

// The school year's completed changes as the school xxdm counts them. A move within the county
// (11 or 12, whichever school registered it) is a decrease "转往县区内" at the school left and an
// increase "县区内转入" at the school entered, as its registration names them; any other change
// counts at the school of this county it left, else at the one it entered (a pupil coming from
// another county), else (no registration) at the pupil's present school. A pupil
// who had dropped out and whose archive is restored (其它增加 or 省外转入 after his 退学) counts
// under 退学复学.
QList<ChangeRow> SchoolChanges(Store& db, const QString& xxdm, const QString& year, const QSet<QString>& grades)
{
    const bool registered = db.GetSchema().Table(QStringLiteral("XS_YD_SP_TMP")) != nullptr;
    const QString sql =
        QStringLiteral("SELECT y.NJM, y.YDM, t.YDSM, %1, CASE WHEN EXISTS (SELECT 1 FROM XS_YD d WHERE d.XH = y.XH AND d.YDM = '31' "
                       "AND d.ID < y.ID) THEN 1 ELSE 0 END FROM XS_YD y JOIN XS_JBXX s ON s.XH = y.XH LEFT JOIN MB_YD t ON t.YDM = y.YDM %2"
                       "WHERE y.XN = ? AND (s.XXDM = ?%3)")
            .arg(registered ? QStringLiteral("p.YXXDM, p.XXXDM, COALESCE(x.XXDM, e.XXDM, s.XXDM)") : QStringLiteral("NULL, NULL, s.XXDM"),
                 registered ? QStringLiteral("LEFT JOIN XS_YD_SP_TMP p ON p.GUID_ID = y.GUID_ID LEFT JOIN %1 x ON x.XXDM = p.YXXDM "
                                             "LEFT JOIN %1 e ON e.XXDM = p.XXXDM ")
                                  .arg(QLatin1String(core::kSchoolTable))
                            : QString(),
                 registered ? QStringLiteral(" OR p.YXXDM = ? OR p.XXXDM = ?") : QString());
    QVariantList binds{year, xxdm};
    if (registered)
        binds += QVariantList{xxdm, xxdm};
    QList<ChangeRow> out;
    for (const QVariantList& r : db.Rows(sql, binds)) {
        const auto text = [&](int i) { return r[i].toString().trimmed(); };
        if (!grades.contains(text(0)))
            continue;
        const QString ydm = text(1), kind = text(2), left = text(3), entered = text(4), school = text(5);
        ChangeRow c{text(0)};
        if ((ydm == QLatin1String("11") || ydm == QLatin1String("12")) && !left.isEmpty() && !entered.isEmpty()) {
            c.Decrease = left == xxdm ? DecreaseColumn(QStringLiteral("转往县区内")) : -1;
            c.Increase = entered == xxdm ? IncreaseColumn(QStringLiteral("县区内转入")) : -1;
        } else if (school == xxdm) {
            c.Increase = IncreaseColumn(kind);
            c.Decrease = DecreaseColumn(kind);
            if (c.Increase >= 0 && r[6].toInt() == 1 && (ydm == QLatin1String("52") || ydm == QLatin1String("62")))
                c.Increase = IncreaseColumn(QStringLiteral("退学复学"));
        }
        if (c.Increase >= 0 || c.Decrease >= 0)
            out.append(c);
    }
    return out;
}

Source Load(Store& db, const Layout& layout, const QString& xxdm)
{
    Source src;
    src.County = Setting(db, QLatin1String(core::kCfgCounty));
    src.Year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    src.FirstYear = src.Year.left(4).toInt();
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    if (layout.Report / 10 == 5 || layout.Report == 15 || layout.Report == 66 || layout.Report == 76) {
        const QList<QVariantList> school = db.Rows(
            QStringLiteral("SELECT XXLXM, ZDJBM, BXXZM FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm});
        if (!school.isEmpty()) {
            src.SchoolType = school[0][0].toString().trimmed();
            src.KeyLevel = school[0][1].toString().trimmed();
            src.Private = school[0][2].toString().trimmed() == QLatin1String(kPrivateSchool);
        }
    }
    const QSet<QString> grades(layout.Grades.begin(), layout.Grades.end());
    const auto text = [](const QVariant& v) { return v.toString().trimmed(); };
    // Grouped by the stored values: two that differ only in spaces are two rows here and count
    // alike once trimmed.
    const ColumnSet read = ReadColumns(layout);
    QStringList columns;
    QList<StudentColumn> order;
    for (int c = 0; c < StudentColumns; ++c)
        if (read & 1u << c) {
            columns.append(QLatin1String(kStudentColumnNames[c]));
            order.append(StudentColumn(c));
        }
    const QString list = columns.join(QStringLiteral(", "));
    for (const QVariantList& r :
         db.Rows(QStringLiteral("SELECT %1, COUNT(*) FROM XS_JBXX WHERE XXDM = ? GROUP BY %1").arg(list), {xxdm})) {
        std::array<QString, StudentColumns> values;
        for (int i = 0; i < order.size(); ++i)
            values[order[i]] = text(r[i]);
        if (grades.contains(values[Njm]))
            src.Students.append(Student(read, std::move(values), r[order.size()].toInt()));
    }
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT BJBH, NJM, BJLXM, SFFSB FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ?"),
                                         {xxdm, src.Year, term})) {
        if (grades.contains(text(r[1])))
            src.Classes.append({text(r[0]), text(r[1]), text(r[2]), text(r[3]) == kYesText});
    }
    if (layout.Report / 10 == 4 && db.GetSchema().Table(QStringLiteral("XS_YD")))
        src.Changes = SchoolChanges(db, xxdm, src.Year, grades);
    return src;
}

template <typename Pred>
int Count(const QList<Student>& students, Pred pred)
{
    int n = 0;
    for (const Student& s : students)
        n += pred(s) ? s.N : 0;
    return n;
}

// Classes, graduates, entrants and students by grade (reports 11 to 14).
void SchoolsClassesStudents(const Layout& layout, const Source& src, QList<int>& x)
{
    const QStringList& g = layout.Grades;
    const int n = int(g.size());
    int c = 0;
    x[c++] = 1;
    x[c++] = int(src.Classes.size());
    for (const QString& njm : g)
        x[c++] = int(std::count_if(src.Classes.begin(), src.Classes.end(), [&](const ClassRow& r) { return r.Njm == njm; }));
    if (layout.Report == 11)
        x[c++] = int(std::count_if(src.Classes.begin(), src.Classes.end(), [](const ClassRow& r) { return r.Combined; }));
    // A stage of three grades in a layout of four graduates from its third: every graduate of the
    // stage's grades counts.
    x[c++] = Count(src.Students, [](const Student& s) { return s[Xszt] == QLatin1String("98"); });
    x[c++] = Count(src.Students, [&](const Student& s) { return s.InSchool() && s[Njm] == g.first() && src.NewEntrant(s); });
    x[c++] = Count(src.Students, [](const Student& s) { return s.InSchool(); });
    for (int i = 0; i < n; ++i)
        x[c++] = Count(src.Students, [&](const Student& s) { return s.InSchool() && s[Njm] == g[i]; });
}

// Classes by the number of their students in school (reports 21 to 24).
void ClassSizes(const Source& src, QList<int>& x)
{
    QHash<QString, int> size;
    for (const Student& s : src.Students)
        if (s.InSchool())
            size[s[Bjbh]] += s.N;
    static const int upper[] = {25, 35, 45, 55, 65};
    for (const ClassRow& c : src.Classes) {
        ++x[0];
        int band = 5;
        for (int i = 0; i < 5; ++i)
            if (size.value(c.Bjbh) <= upper[i]) {
                band = i;
                break;
            }
        ++x[1 + band];
    }
}

// Total, girls, minorities and disabled pupils, for all and by grade (reports 31 to 34).
void StudentsByGrade(const Layout& layout, const Source& src, QList<int>& x)
{
    const auto four = [&](int at, const QString& njm) {
        for (const Student& s : src.Students) {
            if (!s.InSchool() || (!njm.isEmpty() && s[Njm] != njm))
                continue;
            x[at] += s.N;
            x[at + 1] += s.Female() ? s.N : 0;
            x[at + 2] += s.Minority() ? s.N : 0;
            x[at + 3] += s.Disabled() ? s.N : 0;
        }
    };
    four(0, QString());
    for (int i = 0; i < layout.Grades.size(); ++i)
        four(4 * (i + 1), layout.Grades[i]);
}

// Entrants, increases and decreases by kind, graduates (reports 41 to 44).
void Changes(const Layout& layout, const Source& src, QList<int>& x)
{
    x[0] = Count(src.Students, [&](const Student& s) { return s.InSchool() && s[Njm] == layout.Grades.first() && src.NewEntrant(s); });
    for (const ChangeRow& change : src.Changes) {
        if (change.Increase > 0) {
            ++x[change.Increase];
            ++x[1];
        }
        if (change.Decrease > 0) {
            ++x[change.Decrease];
            ++x[8];
        }
    }
    x[16] = Count(src.Students, [](const Student& s) { return s[Xszt] == QLatin1String("98") || s[Xszt] == QLatin1String("99"); });
}

// Disabled pupils by kind and where they learn (reports 51 to 53).
void Disabled(const Source& src, QList<int>& x)
{
    const bool special = src.SchoolType == QLatin1String("41");
    QHash<QString, QString> classKind;
    for (const ClassRow& c : src.Classes)
        classKind.insert(c.Bjbh, c.Bjlxm);
    for (const Student& s : src.Students) {
        if (!s.InSchool() || !s.Disabled())
            continue;
        x[0] += s.N;
        if (s[Tjm] == QLatin1String("11") || s[Tjm] == QLatin1String("12")) {
            const int at = s[Tjm] == QLatin1String("11") ? 1 : 4;
            x[at] += s.N;
            x[special ? at + 1 : at + 2] += s.N;
            continue;
        }
        const int at = s[Tjm] == QLatin1String("13") ? 7 : 11;
        x[at] += s.N;
        if (special)
            x[at + 1] += s.N;
        else if (classKind.value(s[Bjbh]) == QLatin1String("23"))
            x[at + 2] += s.N;
        else
            x[at + 3] += s.N;
    }
}

// Where a household lies seen from the county: 1 the county, 2 the province, 3 elsewhere.
int Origin(const Student& s, const QString& county)
{
    if (s[Hksxm] == county)
        return 1;
    return s[Hksxm].left(2) == county.left(2) ? 2 : 3;
}

// Migrant children of one origin by grade (61 to 63 and, entrants only, 71 to 73).
void MigrantsByGrade(const Layout& layout, const Source& src, QList<int>& x)
{
    const bool entrantsOnly = layout.Report / 10 == 7;
    const int origin = layout.Report % 10;
    for (const Student& s : src.Students) {
        if (!s.InSchool() || !s.Migrant() || Origin(s, src.County) != origin || (entrantsOnly && !src.NewEntrant(s)))
            continue;
        const int g = int(layout.Grades.indexOf(s[Njm]));
        const bool primary = g < 6;
        x[0] += s.N;
        if (entrantsOnly) {
            x[primary ? 1 + g : 2 + g] += s.N;
            x[primary ? 7 : 11] += s.N;
        } else {
            x[primary ? 1 : 8] += s.N;
            x[primary ? 2 + g : 3 + g] += s.N;
        }
    }
}

// Migrant children by origin and the enrolled by stage (66 and, entrants only, 76), under 公办 or
// 民办 by who runs the school.
void MigrantTotals(const Layout& layout, const Source& src, QList<int>& x)
{
    const bool entrantsOnly = layout.Report == 76;
    for (const Student& s : src.Students) {
        if (!s.Migrant() || (entrantsOnly && !src.NewEntrant(s)))
            continue;
        if (s.InSchool() || s[Xszt] == QLatin1String("02")) {
            x[0] += s.N;
            x[Origin(s, src.County)] += s.N;
        }
        if (!s.InSchool())
            continue;
        const bool primary = s[Njm].startsWith(u'1');
        x[4] += s.N;
        x[primary ? 5 : 6] += s.N;
        x[(src.Private ? 9 : 7) + (primary ? 0 : 1)] += s.N;
    }
}

// The province's cities and the other province-level regions, in code order: the columns of the
// origin reports.
struct Regions {
    QStringList Cities;    // first four digits
    QStringList Provinces; // first two digits
};

Regions RegionColumns(Store& db, const QString& county)
{
    Regions out;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT SXM, SXSM2 FROM MB_SX WHERE SXSM2 IN ('1', '2') ORDER BY SXM"))) {
        const QString code = r[0].toString();
        const bool home = code.left(2) == county.left(2);
        if (home && r[1].toString() == QLatin1String("2") && out.Cities.size() < 11)
            out.Cities.append(code.left(4));
        else if (!home && r[1].toString() == QLatin1String("1") && out.Provinces.size() < 33)
            out.Provinces.append(code.left(2));
    }
    return out;
}

// Students by the place of their household (reports 81 to 84).
void Origins(Store& db, const Source& src, QList<int>& x)
{
    const Regions regions = RegionColumns(db, src.County);
    for (const Student& s : src.Students) {
        if (!s.InSchool())
            continue;
        x[0] += s.N;
        if (s[Hksxm] == src.County)
            x[1] += s.N;
        if (s[Gatqm] == QLatin1String("4") || s[Gatqm] == QLatin1String("5")) {
            x[46] += s.N;
            continue;
        }
        if (const int city = int(regions.Cities.indexOf(s[Hksxm].left(4))); city >= 0 && s[Hksxm].left(2) == src.County.left(2))
            x[2 + city] += s.N;
        else if (const int province = int(regions.Provinces.indexOf(s[Hksxm].left(2))); province >= 0)
            x[13 + province] += s.N;
    }
}

} // namespace

const Layout* FindLayout(int report)
{
    static const QList<Layout> layouts = MakeLayouts();
    for (const Layout& l : layouts)
        if (l.Report == report)
            return &l;
    return nullptr;
}

QList<IndexRow> ReportIndex(Store& db, const SessionContext& session, const Layout& layout)
{
    // A school is listed when it teaches a stage of the report's grades.
    QStringList flags;
    for (const QString& g : layout.Grades) {
        const QString flag = g.startsWith(u'1') ? QStringLiteral("SFXXB") : g.startsWith(u'2') ? QStringLiteral("SFCZB") : QStringLiteral("SFGZB");
        if (!flags.contains(flag))
            flags.append(flag);
    }
    QStringList taught;
    for (const QString& f : flags)
        taught.append(f + QStringLiteral(" = ?"));
    QVariantList binds(flags.size(), kYesText);
    const QSet<QString> scope = [&] {
        const QStringList s = rights::SchoolScope(db, session);
        return QSet<QString>(s.begin(), s.end());
    }();
    QList<IndexRow> out;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XXDM, XXMC, XXJC FROM %1 WHERE %2 ORDER BY XXDM")
                                             .arg(QLatin1String(core::kSchoolTable), taught.join(QStringLiteral(" OR "))),
                                         binds)) {
        if (scope.contains(r[0].toString()))
            out.append({r[0].toString(), r[1].toString(), r[2].toString()});
    }
    return out;
}

QList<int> CountRow(Store& db, const Layout& layout, const QString& xxdm)
{
    const Source src = Load(db, layout, xxdm);
    QList<int> x(layout.Columns, 0);
    switch (layout.Report / 10) {
    case 1:
        if (layout.Report == 15) {
            // The totals, and the same three under the school's key-school level.
            x[0] = 1;
            x[1] = int(src.Classes.size());
            x[2] = Count(src.Students, [](const Student& s) { return s.InSchool(); });
            for (int level = 0; level < 3; ++level)
                if (src.KeyLevel == QLatin1String(kKeyLevels[level]))
                    for (int i = 0; i < 3; ++i)
                        x[3 + 3 * level + i] = x[i];
        } else {
            SchoolsClassesStudents(layout, src, x);
        }
        break;
    case 2: ClassSizes(src, x); break;
    case 3: StudentsByGrade(layout, src, x); break;
    case 4: Changes(layout, src, x); break;
    case 5: Disabled(src, x); break;
    case 6:
    case 7:
        if (layout.Report % 10 == 6)
            MigrantTotals(layout, src, x);
        else
            MigrantsByGrade(layout, src, x);
        break;
    default: Origins(db, src, x); break;
    }
    return x;
}

QList<int> OneGrade(const Layout& layout, const QList<int>& counts, const QString& grade)
{
    // The four columns of 计, then four per grade of the stage.
    const int at = 4 * (int(layout.Grades.indexOf(grade)) + 1);
    QList<int> x(counts.size(), 0);
    for (int i = 0; i < 4; ++i)
        x[i] = x[at + i] = counts.value(at + i);
    return x;
}

} // namespace server::procs::stats
