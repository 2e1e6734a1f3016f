#pragma once
// The senior-high quality evaluation's procedures: the domain procedures that load a class's
// students, records and evaluation rows by mode, the checks of one row (op 1 validates the level,
// op 11 derives it from the component values), the class's A and E limit, and the level counts
// of a grade.
#include "protocol/Procedure.h"

#include <QString>
#include <QStringList>

#include <cmath>

namespace protocol {

// ---- Items and level sets, as both sides check a level

// The level sets by their type in the level code table (JFDJ's JFLXM).
enum class LevelSet { APE, PE, NM };
inline const char* LevelSetType(LevelSet set)
{
    switch (set) {
    case LevelSet::PE: return "24";
    case LevelSet::NM: return "22";
    default: return "17";
    }
}
inline QStringList LevelsOf(LevelSet set)
{
    switch (set) {
    case LevelSet::PE: return {QStringLiteral("P"), QStringLiteral("E")};
    case LevelSet::NM: return {QStringLiteral("N"), QStringLiteral("M"), QStringLiteral("未达M")};
    default: return {QStringLiteral("A"), QStringLiteral("P"), QStringLiteral("E")};
    }
}

// An evaluation item (PJFLGZM): its name, the item it is part of (the domain's total has none)
// and its levels.
struct EvaluationItem {
    const char* Code;
    const char* Name;
    const char* Parent;
    LevelSet Set;
};
inline constexpr EvaluationItem kEvaluationItems[] = {
    {"1000", "审美与艺术总等第合成", "", LevelSet::APE},
    {"1100", "音乐等第合成", "1000", LevelSet::APE},
    {"1110", "音乐鉴赏模块测评", "1100", LevelSet::APE},
    {"1120", "音乐选修模块测评", "1100", LevelSet::APE},
    {"1200", "美术等第合成", "1000", LevelSet::APE},
    {"1210", "美术鉴赏模块测评", "1200", LevelSet::APE},
    {"1220", "美术选修模块测评", "1200", LevelSet::APE},
    {"2000", "运动与健康总等第", "", LevelSet::APE},
    {"2100", "运动与健康学年评价(高一)", "2000", LevelSet::APE},
    {"2200", "运动与健康学年评价(高二)", "2000", LevelSet::APE},
    {"2300", "运动与健康学年评价(高三)", "2000", LevelSet::APE},
    {"3000", "劳动与技能总等第合成", "", LevelSet::APE},
    {"3100", "物理实验总评", "3000", LevelSet::PE},
    {"3110", "物理实验过程测评", "3100", LevelSet::PE},
    {"3120", "物理实验技能考查", "3100", LevelSet::PE},
    {"3200", "化学实验技能测评", "3000", LevelSet::PE},
    {"3300", "生物实验技能测评", "3000", LevelSet::PE},
    {"3400", "信息技术测评", "3000", LevelSet::APE},
    {"3500", "通用技术等第认定", "3000", LevelSet::APE},
    {"3510", "通用技术项目测评", "3500", LevelSet::NM},
    {"4000", "探究与实践等第合成", "", LevelSet::APE},
    {"4100", "研究性学习测评", "4000", LevelSet::PE},
    {"4200", "社会实践测评", "4000", LevelSet::PE},
    {"4300", "社区服务测评", "4000", LevelSet::PE},
};

inline const EvaluationItem* FindEvaluationItem(const QString& code)
{
    for (const EvaluationItem& item : kEvaluationItems) {
        if (code == QLatin1String(item.Code))
            return &item;
    }
    return nullptr;
}

// The level as it is stored when the text is one of the set's levels, compared without regard to
// case ("a" is "A"); empty when it is none.
inline QString LevelIn(LevelSet set, const QString& text)
{
    for (const QString& level : LevelsOf(set)) {
        if (text.compare(level, Qt::CaseInsensitive) == 0)
            return level;
    }
    return QString();
}

// The largest number of a class's (or grade's) students that a share in percent allows: the
// nearest whole number, a half going to the even one (41 at 30%: 12; 10 at 25%: 2); -1 for an
// empty share (no limit).
inline int LevelMaximum(int students, const QString& percent)
{
    bool ok = false;
    const double share = percent.trimmed().toDouble(&ok);
    if (!ok)
        return -1;
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    return int(std::nearbyint(students * share / 100.0));
}

// The refusal of a level outside the item's set, naming the student.
inline QString WrongLevelText(const EvaluationItem& item, const QString& name)
{
    const QString code = QLatin1String(item.Code);
    const char* rule = "综合素质评价等第只能是'A','P','E' ";
    if (item.Set == LevelSet::NM)
        rule = "通用技术项目测评等第只能是'N','M','未达M' ";
    else if (item.Set == LevelSet::PE && code.startsWith(QLatin1Char('3')))
        rule = "物理、化学、生物实验总评等第只能是'P','E' ";
    else if (item.Set == LevelSet::PE)
        rule = "研究性学习、社会实践、社区服务等第只能是'P','E' ";
    else if (code == QLatin1String("4000"))
        rule = "探究与实践总评等第只能是'A','P','E' ";
    return QStringLiteral("%1的评价等第不正确 ! %2，请从下拉框中选择").arg(name, QString::fromUtf8(rule));
}

// The sports-and-health levels by kind (YDJKM "1" extracurricular sport, "2" the fitness total;
// empty: the items 2000 to 2300, A/P/E compared without regard to case), as stored; empty when
// the text is none of them.
inline QStringList YdjkLevels(const QString& kind)
{
    if (kind == QLatin1String("1"))
        return {QStringLiteral("合格"), QStringLiteral("不合格")};
    if (kind == QLatin1String("2"))
        return {QStringLiteral("优秀"), QStringLiteral("合格"), QStringLiteral("不合格"), QStringLiteral("免测")};
    return LevelsOf(LevelSet::APE);
}
inline QString YdjkLevelIn(const QString& kind, const QString& text)
{
    if (kind.isEmpty())
        return LevelIn(LevelSet::APE, text);
    return YdjkLevels(kind).contains(text) ? text : QString();
}
// The refusal of a level outside the kind's set (name: the student, for the items).
inline QString YdjkWrongLevelText(const QString& kind, const QString& name)
{
    if (kind == QLatin1String("1"))
        return QStringLiteral("课外活动评价等第只能是'合格','不合格' ！请从下拉框中选择");
    if (kind == QLatin1String("2"))
        return QStringLiteral("体能测试总评等第只能是'优秀','合格','不合格','免测' ！请从下拉框中选择");
    return QStringLiteral("%1评价等第只能是'A','P','E' ！请从下拉框中选择").arg(name);
}

// A school's largest A or E share of an item (letter "A" or "E"), in percent, against the county's
// ("" or "未设置": none): a whole number from 0 to 100, required where the county has a share (a
// school's may lie above the county's). "" when it holds.
inline QString SchoolShareFault(const QString& item, const char* letter, const QString& own, const QString& county)
{
    const QString v = own.trimmed(), all = county.trimmed();
    bool whole = !v.isEmpty() && v.size() <= 3;
    for (const QChar c : v)
        whole = whole && c.isDigit() && c.unicode() < 128;
    if (!v.isEmpty() && (!whole || v.toInt() > 100))
        return QStringLiteral("%1评价项目的比例输入非法，只能输入0-100的数!").arg(item);
    bool countyHas = false;
    (void)all.toDouble(&countyHas);
    if (countyHas && v.isEmpty())
        return QStringLiteral("%1的最大%2比例不能为空，因为全县区有总的比例要求(不能超过%3)").arg(item, QLatin1String(letter), all);
    return QString();
}

// The domain procedures: "mode" is the operation code, "item" the item code of the page or of the
// component whose levels a mode reads.
namespace open_pj_smys {
enum Op {
    Students = 1, Credits = 2, ModuleScores = 3, CourseStudy = 4, SelfEvaluations = 5, PeerEvaluations = 6,
    Criteria = 7, Evaluations = 8, Electives = 11, ComponentLevels = 21, Awards = 22
};
inline constexpr Procedure Proc{"open_pj_smys", {"school", "year", "term", "grade", "class", "item"},
                                {Students, Credits, ModuleScores, CourseStudy, SelfEvaluations, PeerEvaluations, Criteria,
                                 Evaluations, Electives, ComponentLevels, Awards}};
} // namespace open_pj_smys

namespace open_pj_tjsj {
enum Op {
    Students = 1, SelfEvaluations = 2, PeerEvaluations = 3, Evaluations = 4, Records = 5, Credits = 6,
    ComponentLevels = 11, Awards = 12
};
inline constexpr Procedure Proc{"open_pj_tjsj", {"school", "year", "term", "grade", "class", "item"},
                                {Students, SelfEvaluations, PeerEvaluations, Evaluations, Records, Credits, ComponentLevels,
                                 Awards}};
} // namespace open_pj_tjsj

namespace open_pj_ldjn {
enum Op {
    Students = 1, SelfEvaluations = 2, PeerEvaluations = 3, Evaluations = 4, ComponentLevels = 5,
    CompulsoryCredits = 11, ElectiveCredits = 12, ExamLevel = 13, ItAwards = 14,
    ProjectRows = 21, Credits = 22, ProjectLevel = 23, TechnologyAwards = 24
};
inline constexpr Procedure Proc{"open_pj_ldjn", {"school", "year", "term", "grade", "class", "item"},
                                {Students, SelfEvaluations, PeerEvaluations, Evaluations, ComponentLevels, CompulsoryCredits,
                                 ElectiveCredits, ExamLevel, ItAwards, ProjectRows, Credits, ProjectLevel, TechnologyAwards}};
} // namespace open_pj_ldjn

// The checks of one display row: Validate answers nothing and refuses a row it does not accept;
// Derive answers one row whose first column is the level.
namespace pj_check {
enum Op { Validate = 1, Derive = 11 };
}

namespace open_pj_smys_check {
using namespace pj_check;
inline constexpr Procedure Proc{"open_pj_smys_check", {"XH", "XM", "item", "value1", "value2", "value3", "JFDJSM"},
                                {Validate, Derive}};
} // namespace open_pj_smys_check

namespace open_pj_ldjn_check {
using namespace pj_check;
inline constexpr Procedure Proc{"open_pj_ldjn_check",
                                {"XH", "XM", "item", "value1", "value2", "value3", "value4", "value5", "value6", "JFDJSM"},
                                {Validate, Derive}};
} // namespace open_pj_ldjn_check

namespace open_pj_tjsj_check {
using namespace pj_check;
inline constexpr Procedure Proc{"open_pj_tjsj_check", {"XH", "XM", "item", "value1", "value2", "value3", "value4", "JFDJSM"},
                                {Validate, Derive}};
} // namespace open_pj_tjsj_check

// The class's numbers of A and E of an item, refused when over the bureau's maxima.
namespace open_pj_limit_check {
enum Op { Check = 1 };
inline constexpr Procedure Proc{"open_pj_limit_check", {"school", "grade", "year", "term", "class", "item", "countA", "countE"},
                                {Check}};
} // namespace open_pj_limit_check

// The level counts of a grade: Maxima the grade's students and the school's A and E maxima in
// percent (empty: no limit), Classes the grade's classes, ClassRow one class's counts (its code,
// name and number of students sent; the others send them empty and 0).
namespace open_pj_result {
enum Op { Maxima = 1, Classes = 2, ClassRow = 3 };
inline constexpr Procedure Proc{"open_pj_result", {"school", "grade", "year", "term", "class", "className", "students", "item"},
                                {Maxima, Classes, ClassRow}};
} // namespace open_pj_result

// The sports-and-health domain. The fitness test's pages send the item (TNCSM) and the sex (XBM,
// "0" boys, "1" girls) of their node; the domain's pages send the item (PJFLGZM) or the kind
// (YDJKM: "1" extracurricular sport, "2" the fitness total) they keep. BZ_FIELD is the result
// field of the physical-health standard records that the import reads.
namespace open_pj_ydjk {
enum Op {
    Students = 1, SelfEvaluations = 2, PeerEvaluations = 3, KindLevels = 4,
    SexStudents = 11, Results = 12, Standards = 13, ThirdClassChoices = 14, Choices = 15, TestedGroups = 16,
    ItemScores = 17, GroupResults = 18, DeleteGroupResults = 19,
    Credits = 21, HealthStandard = 22, Extracurricular = 23, FitnessTotal = 24, LowestItem = 25, YearAwards = 26,
    YearSelfEvaluations = 27, YearPeerEvaluations = 28, Evaluations = 29,
    ComponentLevels = 31, LastHealthStandard = 32, Awards = 33, HealthRecords = 41
};
inline constexpr Procedure Proc{"open_pj_ydjk", {"school", "year", "term", "grade", "class", "item", "TNCSM", "YDJKM", "XBM", "BZ_FIELD"},
                                {Students, SelfEvaluations, PeerEvaluations, KindLevels, SexStudents, Results, Standards,
                                 ThirdClassChoices, Choices, TestedGroups, ItemScores, GroupResults, DeleteGroupResults, Credits,
                                 HealthStandard, Extracurricular, FitnessTotal, LowestItem, YearAwards, YearSelfEvaluations,
                                 YearPeerEvaluations, Evaluations, ComponentLevels, LastHealthStandard, Awards, HealthRecords}};
} // namespace open_pj_ydjk

namespace open_pj_ydjk_check {
using namespace pj_check;
inline constexpr Procedure Proc{"open_pj_ydjk_check",
                                {"XH", "XM", "item", "YDJKM", "value1", "value2", "value3", "value4", "value5", "value6", "JFDJSM"},
                                {Validate, Derive}};
} // namespace open_pj_ydjk_check

// The evaluation's query and statistics pages: a class's students, one student's levels of every
// item or of the four domains; a grade's classes, one class's counts of an item's levels or of the
// domain levels.
namespace open_pj_query {
enum Op { Students = 1, StudentLevels = 2, DomainLevels = 3, Classes = 11, ItemCounts = 12, DomainCounts = 13 };
inline constexpr Procedure Proc{"open_pj_query",
                                {"year", "term", "school", "grade", "class", "className", "XH", "students", "item"},
                                {Students, StudentLevels, DomainLevels, Classes, ItemCounts, DomainCounts}};
} // namespace open_pj_query

} // namespace protocol
