#pragma once
// The school organisation's procedures: the bureau's record, schools, grades, classes and majors.
#include "protocol/Procedure.h"
#include "protocol/ClassNames.h"
#include "protocol/EntryFields.h"
#include "protocol/Postcode.h"
#include "protocol/Values.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace protocol {

// The bureau's record's fields of digits and telephone numbers.
inline constexpr EntryField kBureauEntryFields[] = {
    {"YZBM", "邮政编码", EntryKind::Digits, 6},          {"SXCODE", "年报属性代码", EntryKind::Digits},
    {"LXDH", "局办公室电话", EntryKind::Phone},          {"FAX", "传真", EntryKind::Phone},
    {"XJGLY_LXFS", "学籍管理员联系方式", EntryKind::Phone}, {"WLGLY_LXFS", "网络管理员联系方式", EntryKind::Phone},
    {"HKFZR_LXFS", "会考负责人联系方式", EntryKind::Phone}};

namespace open_sys_xianzb {
enum Op { Record = 1 }; // the bureau's row of the caller's county
inline constexpr Procedure Proc{"open_sys_xianzb", {"app"}, {Record}};
} // namespace open_sys_xianzb

namespace open_xx_xx {
enum Op {
    SchoolCodes = 1,   // every school of the county
    SchoolRecord = 2,  // the school's own record
    Remove = 11,       // the school and everything recorded about it
    CheckFlagRemoval = 21, // may the kind of class "field" be taken from the school
};
inline constexpr Procedure Proc{"open_xx_xx", {"school", "schoolkind", "field"}, {SchoolCodes, SchoolRecord, Remove, CheckFlagRemoval}};
} // namespace open_xx_xx

// A school's code record, new (with its administrator's password digest) or changed. The server
// stamps who entered or changed it and when.
namespace open_xx_xx_insertedit {
enum Op { Insert = 1, Edit = 2 };
inline constexpr Procedure Proc{"open_xx_xx_insertedit",
                                {"XXDM", "XXLXM", "XXMC", "PXH", "QTDM", "SFXQB", "SFYEB", "SFXXB", "SFCZB", "SFGZB",
                                 "SFZCB", "SFZGB", "SFMRB", "SFLYB", "SFRZB", "password"},
                                {Insert, Edit}};
} // namespace open_xx_xx_insertedit

namespace open_xx_nj {
enum Op { List = 1, CheckRemoval = 2 }; // CheckRemoval: may the school give up this grade
inline constexpr Procedure Proc{"open_xx_nj", {"school", "grade", "year", "term"}, {List, CheckRemoval}};
} // namespace open_xx_nj

namespace open_xx_bj {
enum Op {
    List = 1,
    Remove = 2,
    SchoolMajors = 11,
    RemoveSchoolMajor = 12,
    AllMajors = 21,
    RemoveMajor = 22,
    SchoolMajorRows = 23,
};
inline constexpr Procedure Proc{"open_xx_bj", {"school", "grade", "year", "term", "class", "major", "user"},
                                {List, Remove, SchoolMajors, RemoveSchoolMajor, AllMajors, RemoveMajor, SchoolMajorRows}};
} // namespace open_xx_bj

// A class of the current term, new or changed. The server stamps who entered or changed it and when.
namespace open_xx_bj_insertedit {
enum Op { Insert = 1, Edit = 2 };
inline constexpr Procedure Proc{"open_xx_bj_insertedit",
                                {"XXDM", "NJM", "XN", "XQ", "BJBH", "BJMC", "BJLXM", "ZYM", "SFZYB", "BZRM", "XZ", "SFFSB",
                                 "FSBLXM", "BZ", "GUID_ID"},
                                {Insert, Edit}};
using Values = protocol::Values<Proc>;
} // namespace open_xx_bj_insertedit

// What a school's record must hold, checked by its page before saving and by the server whoever
// saves it.
namespace school {

// The school record's fields of digits and telephone numbers, each named by its edit's caption.
inline constexpr EntryField kSchoolEntryFields[] = {
    {"JZGBZ", "教职工编制数", EntryKind::Digits, 4},     {"BZZNXRS", "编制中女性数", EntryKind::Digits, 4},
    {"XXRXNL", "小学入学年龄", EntryKind::Digits, 2},    {"CZRXNL", "初中入学年龄", EntryKind::Digits, 2},
    {"YZBM", "邮编", EntryKind::Digits, 6},              {"LXDH", "联系电话", EntryKind::Phone},
    {"FAX", "传真", EntryKind::Phone},                   {"XJGLY_LXFS", "学籍管理员联系方式", EntryKind::Phone},
    {"WLGLY_LXFS", "网络管理员联系方式", EntryKind::Phone}};

struct RecordValues {
    QString RegionText;  // 地区性质 (text of DQXZM)
    QString SiteText;    // 所在地性质 (text of XXSZDM)
    bool Primary = false; // runs primary classes: the primary entry age applies
    bool Junior = false;  // runs junior classes: the junior entry age applies
    QString PrimaryAge;  // XXRXNL
    QString JuniorAge;   // CZRXNL
    QString YearSystem;  // YJNZM: "1" six-three, "2" five-four
    QString Postcode;    // YZBM
    QString Staff;       // JZGBZ, the staff establishment
    QString StaffWomen;  // BZZNXRS, the women among it
};

// The refusal and the field it is shown on; empty when the record passes.
struct RecordFault {
    QString Field;
    QString Message;
};

inline RecordFault RecordFaultOf(const RecordValues& r)
{
    const bool countyTown = r.RegionText == QStringLiteral("县镇");
    const bool other = r.SiteText == QStringLiteral("其他");
    if (countyTown && other)
        return {QStringLiteral("XXSZDM"), QStringLiteral("县镇学校所在地性质不能为其它!")};
    if (!countyTown && !other)
        return {QStringLiteral("XXSZDM"), QStringLiteral("非县镇学校所在地性质只能为其它!")};
    if ((r.Primary || r.Junior) && r.YearSystem.trimmed().isEmpty())
        return {QStringLiteral("YJNZM"), QStringLiteral("义务教学年制不能为空!")};
    const int primaryAge = r.PrimaryAge.trimmed().toInt();
    const int juniorAge = r.JuniorAge.trimmed().toInt();
    if (r.Primary && (primaryAge < 6 || primaryAge > 9))
        return {QStringLiteral("XXRXNL"), QStringLiteral("小学入学年龄必须在6-9周岁之内")};
    if (r.Junior && (juniorAge < 11 || juniorAge > 15))
        return {QStringLiteral("CZRXNL"), QStringLiteral("初中入学年龄必须在11-15周岁之内")};
    if (r.Primary && r.Junior) {
        const int gap = r.YearSystem == QLatin1String("1") ? 6 : r.YearSystem == QLatin1String("2") ? 5 : -1;
        if (juniorAge != primaryAge + gap)
            return {QStringLiteral("CZRXNL"), QStringLiteral("初中入学年龄要与小学入学年龄相互衔接!")};
    }
    if (const QString m = PostcodeFault(r.Postcode); !m.isEmpty())
        return {QStringLiteral("YZBM"), m};
    // A part of the establishment is no larger than the whole.
    bool staffOk = false, womenOk = false;
    const int staff = r.Staff.trimmed().toInt(&staffOk), women = r.StaffWomen.trimmed().toInt(&womenOk);
    if (staffOk && womenOk && women > staff)
        return {QStringLiteral("BZZNXRS"), QStringLiteral("编制中女性数%1不能大于教职工编制数%2").arg(women).arg(staff)};
    return {};
}

// A class of the school: a vocational one names its major and schooling length; every class's
// length reaches its grade. Values as the class page sends them; empty when the class passes.
struct ClassValues {
    QString Njm, Bjlxm, Sfzyb, Zym, Zysm, Xz, Sffsb, Fsblxm;
    QString SchoolYearSystem; // YJNZM of the school
};

inline bool IsVocationalClass(const ClassValues& c)
{
    const bool flagged = c.Bjlxm == QLatin1String("21") || c.Bjlxm == QLatin1String("22") || c.Bjlxm == QLatin1String("23")
                         || c.Bjlxm == QLatin1String("31");
    return c.Bjlxm == QLatin1String("04") || (flagged && c.Sfzyb == QStringLiteral("是"));
}

// The schooling length of a class that is not vocational: the stage's under the school's year
// system ("" for a stage without one).
inline QString DefaultSchoolingLength(const QString& stage, const QString& yjnzm)
{
    if (stage == QLatin1String("1"))
        return yjnzm == QLatin1String("1") ? QStringLiteral("6") : QStringLiteral("5");
    if (stage == QLatin1String("2"))
        return yjnzm == QLatin1String("1") ? QStringLiteral("3") : QStringLiteral("4");
    if (stage == QLatin1String("3"))
        return QStringLiteral("3");
    return QString();
}

// The class as it is kept: a multi-grade type only on a multi-grade class; a class that is not
// vocational has no major, the stage's schooling length and "否" for vocational, so that its
// graduating flag follows its grade whatever length was sent.
inline ClassValues NormalisedClass(ClassValues c)
{
    if (c.Sffsb != QStringLiteral("是"))
        c.Fsblxm.clear();
    if (IsVocationalClass(c)) {
        c.Sfzyb = QStringLiteral("是");
    } else {
        c.Zym.clear();
        c.Zysm.clear();
        c.Xz = DefaultSchoolingLength(c.Njm.left(1), c.SchoolYearSystem);
        c.Sfzyb = QStringLiteral("否");
    }
    return c;
}

// "是" when the class's grade is the last year of its schooling length.
inline QString GraduatingClass(const ClassValues& c)
{
    return !c.Xz.trimmed().isEmpty() && c.Njm.mid(1, 1) == c.Xz.trimmed() ? QStringLiteral("是") : QStringLiteral("否");
}

// Two classes of a grade never share a name, as SameClassName compares them: lists and questions
// tell classes apart by it.
inline QString ClassNameTakenMessage(const QString& name)
{
    return QStringLiteral("班级名称%1已存在").arg(name);
}

inline QString ClassFault(const ClassValues& c)
{
    if (const QString xz = c.Xz.trimmed(); !xz.isEmpty() && (xz.size() != 1 || !DigitsOnly(xz)))
        return QStringLiteral("学制只能填写一位数字");
    if (c.Sffsb == QStringLiteral("是") && c.Fsblxm.trimmed().isEmpty())
        return QStringLiteral("复式班类型不能为空");
    const QString stage = c.Njm.left(1);
    const int xz = c.Xz.trimmed().toInt();
    if (IsVocationalClass(c)) {
        if (c.Zym.trimmed().isEmpty())
            return QStringLiteral("职业班专业不能为空");
        if (c.Xz.trimmed().isEmpty())
            return QStringLiteral("职业班学制不能为空");
        if (stage == QLatin1String("2")
            && ((c.SchoolYearSystem == QLatin1String("1") && xz != 3) || (c.SchoolYearSystem == QLatin1String("2") && xz != 4)))
            return QStringLiteral("%1专业的学制与该校的义务教育年制不符").arg(c.Zysm);
        if (stage == QLatin1String("3") && xz < 2)
            return QStringLiteral("职业高中学制不能小于2年");
    }
    if (xz < c.Njm.mid(1, 1).toInt())
        return QStringLiteral("学制不能小于当前年级");
    return QString();
}

// A grade (NJM) belongs to its stage (XDM): its first digit.
inline QString GradeStageFault(const QString& njm, const QString& xdm)
{
    return njm.left(1) != xdm ? QStringLiteral("年级与学段不对应！请重新设置年级") : QString();
}

// What the grade and class pages read of the school's record (its type, year system, exam code
// and the kinds of class it runs, "是" read as true): the server reads the same from its row.
struct SchoolStages {
    QString Type;  // XXLXM
    QString YJNZM; // year system of compulsory education: "1" 6+3, "2" 5+4
    QString QTDM;  // proficiency-exam school code
    bool SFXXB = false, SFCZB = false, SFZCB = false, SFGZB = false, SFZGB = false;
    bool SFMRB = false, SFLYB = false, SFRZB = false;
};

// A school without the exam code its senior classes need, or without the year system its
// compulsory classes need, sets up no grade and no class: "学校信息不全(...)" naming what is
// missing; "" when nothing is.
inline QString MissingSchoolInfoFault(const SchoolStages& s)
{
    const QString text = QStringLiteral("学校信息不全(%1)。\r\n\r\n请先在[学校信息管理]中登记相应信息");
    if (s.QTDM.trimmed().isEmpty() && s.SFGZB)
        return text.arg(QStringLiteral("高中会考学校代码未设置"));
    if (s.YJNZM.trimmed().isEmpty() && (s.SFXXB || s.SFCZB || s.SFZCB))
        return text.arg(QStringLiteral("义务教育年制未设置"));
    return QString();
}

// The stages (XDM) whose grades the school sets up, by the kinds of class it runs: "1" with
// 小学班, "2" with 初中班 or 职初班, "3" with 高中班 or 职高班.
inline QStringList StagesOf(const SchoolStages& s)
{
    QStringList stages;
    if (s.SFXXB)
        stages << QStringLiteral("1");
    if (s.SFCZB || s.SFZCB)
        stages << QStringLiteral("2");
    if (s.SFGZB || s.SFZGB)
        stages << QStringLiteral("3");
    return stages;
}

// A school that runs none of the stages' kinds of class sets up no grade.
inline QString NoClassKindsText()
{
    return QStringLiteral("学校信息不全(附设教育类型不正确)。\r\n\r\n请咨询本地教育局学籍管理员，在[学校代码设置]中登记相应信息");
}

// A grade of the stage (XDM) the school runs no class of: refused naming the kinds of class the
// stage needs; "" when the school runs it.
inline QString StageNotRunFault(const QString& stage, const SchoolStages& s)
{
    const QStringList stages = StagesOf(s);
    if (stages.isEmpty())
        return NoClassKindsText();
    if (stages.contains(stage))
        return QString();
    const char* kinds = stage == QLatin1String("1")   ? "小学班"
                        : stage == QLatin1String("2") ? "初中班或职初班"
                        : stage == QLatin1String("3") ? "高中班或职高班"
                                                      : "";
    return *kinds ? QStringLiteral("本校没有附设%1，不能设置该学段的年级").arg(QString::fromUtf8(kinds))
                  : QStringLiteral("学段“%1”不是本校的学段").arg(stage);
}

// The grade of a stage the school's year system or senior classes leave out (a sixth primary
// year under 5+4... "16", a fourth junior year under 6+3 "24", a fourth senior year where the
// senior classes are not vocational "34"); "" when the stage has all its grades.
inline QString ExcludedGrade(const QString& stage, const SchoolStages& s)
{
    if (stage == QLatin1String("1") && s.YJNZM == QLatin1String("2"))
        return QStringLiteral("16");
    if (stage == QLatin1String("2") && s.YJNZM == QLatin1String("1"))
        return QStringLiteral("24");
    if (stage == QLatin1String("3") && s.SFGZB && !s.SFZGB)
        return QStringLiteral("34");
    return QString();
}

inline QString ExcludedGradeMessage(const QString& njm)
{
    return QStringLiteral("本校的学制没有年级%1").arg(njm);
}

// The class types (BJLXM) a class of the stage may take at the school: the school's type and
// the kinds of class it runs decide.
inline QStringList ClassTypesOf(const QString& stage, const SchoolStages& s)
{
    QStringList special;
    if (s.SFMRB)
        special << QStringLiteral("21");
    if (s.SFLYB)
        special << QStringLiteral("22");
    if (s.SFRZB)
        special << QStringLiteral("23");
    if (s.Type == QLatin1String("81"))
        return {QStringLiteral("31")};
    if (s.Type >= QLatin1String("71") && s.Type <= QLatin1String("74"))
        return special; // a special school's special classes only
    if (stage == QLatin1String("1"))
        return QStringList{QStringLiteral("01")} + special;
    if (stage == QLatin1String("2"))
        return QStringList{QStringLiteral("01")} + (s.SFZCB ? QStringList{QStringLiteral("04")} : QStringList()) + special;
    if (stage == QLatin1String("3"))
        return QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}
               + (s.SFZGB ? QStringList{QStringLiteral("04")} : QStringList());
    return {};
}

// ---- The school record's ticks and key-school level, by the school's type and the kinds of class
// it runs (senior: 高中班 or 职高班); the record page offers them so and the server holds them.
inline bool MayBeComprehensive(const QString& type, bool senior)
{
    return (type < QLatin1String("61") || type == QLatin1String("99")) && senior;
}
inline bool MayBeCentral(const QString& type, bool primaryOrKindergarten)
{
    return primaryOrKindergarten && type != QLatin1String("18") && type != QLatin1String("69");
}
inline bool MayHaveKeyLevel(const QString& type, bool senior) { return type < QLatin1String("61") && senior; }
// The key-school levels of a type: the bureau-run types 40 to 44 have none of 2, 3 and 4, the
// others not 1.
inline bool KeyLevelOffered(const QString& type, const QString& level)
{
    const bool bureauRun = type >= QLatin1String("40") && type <= QLatin1String("44");
    return bureauRun ? level != QLatin1String("2") && level != QLatin1String("3") && level != QLatin1String("4") : level != QLatin1String("1");
}

// Whether a class of the stage may take every class type: at a special school that runs no
// special class, or in a stage none of the rules above names.
inline bool AnyClassType(const QString& stage, const SchoolStages& s)
{
    if (s.Type == QLatin1String("81"))
        return false;
    if (s.Type >= QLatin1String("71") && s.Type <= QLatin1String("74"))
        return !s.SFMRB && !s.SFLYB && !s.SFRZB;
    return stage != QLatin1String("1") && stage != QLatin1String("2") && stage != QLatin1String("3");
}

inline QString ClassTypeMessage(const QString& bjlxm)
{
    return QStringLiteral("本校的该年级不能开设类型为%1的班级").arg(bjlxm);
}

} // namespace school

} // namespace protocol
