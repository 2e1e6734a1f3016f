#pragma once
// The kindergarten's procedures: its record, its classes and its children.
#include "protocol/ClassNames.h"
#include "protocol/EntryFields.h"
#include "protocol/Procedure.h"
#include "protocol/TextRules.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"

#include <QString>
#include <QStringList>

namespace protocol {

namespace open_ye_xx {
enum Op { Record = 1 }; // the kindergarten's own record
inline constexpr Procedure Proc{"open_ye_xx", {"school"}, {Record}};
} // namespace open_ye_xx

namespace open_ye_bj {
enum Op {
    List = 1,
    CheckRemoval = 2,
    Remove = 3,
    NewClassNumber = 4,
    SetupRows = 11, // the classes the term's set-up would make
    UndoSetup = 12,
};
inline constexpr Procedure Proc{"open_ye_bj", {"school", "class", "grade", "year", "term"},
                                {List, CheckRemoval, Remove, NewClassNumber, SetupRows, UndoSetup}};
} // namespace open_ye_bj

// A class of the current term, new, changed, or carried over from last term by the set-up. The
// server stamps who entered or changed it and when.
namespace open_ye_bj_insertedit {
enum Op { Insert = 1, Edit = 2, Setup = 11 };
inline constexpr Procedure Proc{"open_ye_bj_insertedit",
                                {"XXDM", "YENJM", "XN", "XQ", "BJBH", "BJMC", "BZRM", "SFBYB", "BZ", "GUID_ID"},
                                {Insert, Edit, Setup}};
using Values = protocol::Values<Proc>;
} // namespace open_ye_bj_insertedit

namespace kindergarten {
// Two classes of one kindergarten and term never share a name (spaces around it and full- or
// half-width forms aside): the set-up checks its rows before it sends any, the server every class
// it saves.
inline QString SameClassName(const QString& name, const QStringList& others)
{
    for (const QString& other : others)
        if (protocol::SameClassName(other, name))
            return other.trimmed();
    return QString();
}
inline QString SameClassNameMessage(const QString& name) { return QStringLiteral("存在相同的班级名称(%1)!").arg(name.trimmed()); }
// Who sets classes up, adds, deletes them and picks their teachers: everyone but a school's
// ordinary user.
inline bool SetsClasses(const QString& userKind)
{
    return !IsSchoolUser(userKind);
}
} // namespace kindergarten

namespace open_ye_jbxx {
enum Op {
    Record = 1,     // the child's record
    WholeClass = 2, // the class of the node's child, or of "class"
    NewNumbers = 3, // a new child's numbers for the class
    Remove = 11,
};
inline constexpr Procedure Proc{"open_ye_jbxx", {"student", "school", "class", "grade", "year", "term", "value", "empty"},
                                {Record, WholeClass, NewNumbers, Remove}};
} // namespace open_ye_jbxx

// The kindergarten's stable funding sources, kept in its record as one text: "|" and, for each
// item, 来源^名称^金额 followed by "|". The page writes the text and the server refuses another.
namespace kindergarten {

inline constexpr const char* kFundingCaptions[3] = {"经费来源", "经费项目", "经费金额"};

// One part of an item (0 来源, 1 名称, 2 金额): filled, and free of the separators.
inline QString FundingPartFault(int part, const QString& value)
{
    const QString caption = QString::fromUtf8(kFundingCaptions[part]);
    if (value.trimmed().isEmpty())
        return QStringLiteral("%1不能为空").arg(caption);
    if (value.contains(QLatin1Char('|')) || value.contains(QLatin1Char('^')))
        return QStringLiteral("%1不能含有字符“|”或“^”").arg(caption);
    return QString();
}

// The text of the items; empty for none.
inline QString FundingText(const QList<QStringList>& items)
{
    if (items.isEmpty())
        return QString();
    QString text = QStringLiteral("|");
    for (const QStringList& item : items)
        text += item.join(QLatin1Char('^')) + QLatin1Char('|');
    return text;
}

// The record's column of the text: a list that does not fit is refused whole, never cut.
inline constexpr int kFundingTextSize = 1000;

// A stored text the page wrote: empty, or "|" followed by items of three filled parts, each ended
// by "|", within the column.
inline QString FundingTextFault(const QString& text)
{
    if (text.isEmpty())
        return QString();
    if (TextTooLong(text, kFundingTextSize))
        return QStringLiteral("稳定的经费来源共%1字，超过了%2字，请删减经费项目后再保存").arg(TextLength(text)).arg(kFundingTextSize);
    const QString form = QStringLiteral("稳定的经费来源的格式不正确");
    if (!text.startsWith(QLatin1Char('|')) || !text.endsWith(QLatin1Char('|')) || text.size() < 2)
        return form;
    for (const QString& item : text.mid(1, text.size() - 2).split(QLatin1Char('|'))) {
        const QStringList parts = item.split(QLatin1Char('^'));
        if (parts.size() != 3)
            return form;
        for (int i = 0; i < 3; ++i)
            if (QString m = FundingPartFault(i, parts[i]); !m.isEmpty())
                return m;
    }
    return QString();
}

// The premises sheet's figures: counts take digits, areas real numbers.
inline constexpr EntryField kPremisesEntryFields[] = {
    {"SS_ZZDMJ", "占地面积", EntryKind::Real},         {"SS_ZJZMJ", "总建筑面积", EntryKind::Real},
    {"SS_HWCDMJ", "户外场地面积", EntryKind::Real},    {"SS_LHMJ", "绿化面积", EntryKind::Real},
    {"SS_BJHDSS", "班级活动室数", EntryKind::Digits},  {"SS_BJHDSMJ", "班级活动室面积", EntryKind::Real},
    {"SS_DGNHDSS", "多功能室数", EntryKind::Digits},   {"SS_DGNHDSMJ", "多功能室面积", EntryKind::Real},
    {"SS_ZYHDSS", "专用活动室数", EntryKind::Digits},  {"SS_ZYHDSMJ", "专用活动室面积", EntryKind::Real},
    {"SS_GXSS", "盥洗室数", EntryKind::Digits},        {"SS_GXSMJ", "盥洗室面积", EntryKind::Real},
    {"SS_BGSS", "办公室数", EntryKind::Digits},        {"SS_BGSMJ", "办公室面积", EntryKind::Real},
    {"SS_CFS", "厨房数", EntryKind::Digits},           {"SS_CFMJ", "厨房面积", EntryKind::Real},
    {"SS_BJSS", "保健室数", EntryKind::Digits},        {"SS_BJSMJ", "保健室面积", EntryKind::Real},
    {"SS_HWHDQXS", "户外器械数", EntryKind::Digits},   {"SS_TYYDQJS", "体育器具数", EntryKind::Digits},
    {"SS_WJJS", "玩教具数", EntryKind::Digits},        {"SS_GQS", "钢琴数", EntryKind::Digits},
    {"SS_FQS", "风琴数", EntryKind::Digits},           {"SS_DZQS", "电子琴数", EntryKind::Digits},
    {"SS_YETSS", "幼儿图书数", EntryKind::Digits},     {"SS_YEZZ", "幼儿杂志数", EntryKind::Digits},
    {"SS_YEYZ", "音像资料数", EntryKind::Digits},      {"SS_LYJS", "录音机数", EntryKind::Digits},
    {"SS_CBJS", "CD播放机数", EntryKind::Digits},      {"SS_HDJS", "幻灯机数", EntryKind::Digits},
    {"SS_DSS", "电视机数", EntryKind::Digits},         {"SS_DNS", "电脑数", EntryKind::Digits},
    {"SS_BXS", "冰箱数", EntryKind::Digits},           {"SS_XDGS", "消毒柜数", EntryKind::Digits},
    {"SS_XYJS", "洗衣机数", EntryKind::Digits},        {"SS_YSSBS", "饮水设备数", EntryKind::Digits}};

// The record's fields a page picks from a code table "MB_<Table>" by its code <Table>M.
struct CodedRecordField {
    const char* Field;
    const char* Label;
    const char* Table;
};
inline constexpr CodedRecordField kCodedRecordFields[] = {
    {"YEBYXZM", "办园性质", "YEBYXZ"}, {"DQXZM", "地区性质", "DQXZ"},     {"YEDJSM", "等级(省)", "YEDJS"},
    {"YEDJDSM", "等级(市)", "YEDJD"},  {"YEBYXSM", "办园形式", "YEBYXS"}, {"YECQXZM", "园所产权性质", "YECQXZ"},
    {"YEPBDJM", "玩教具配备等级", "YEPBDJ"}};

} // namespace kindergarten

} // namespace protocol
