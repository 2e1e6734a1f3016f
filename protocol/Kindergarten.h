#pragma once
// The kindergarten's procedures: its record, its classes and its children.
#include "protocol/Procedure.h"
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
// Two classes of one kindergarten and term never share a name (spaces around it aside): the
// set-up checks its rows before it sends any, the server every class it saves.
inline QString SameClassName(const QString& name, const QStringList& others)
{
    for (const QString& other : others)
        if (other.trimmed() == name.trimmed())
            return other.trimmed();
    return QString();
}
inline QString SameClassNameMessage(const QString& name) { return QStringLiteral("存在相同的班级名称(%1)!").arg(name.trimmed()); }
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

// A stored text the page wrote: empty, or "|" followed by items of three filled parts, each ended by "|".
inline QString FundingTextFault(const QString& text)
{
    if (text.isEmpty())
        return QString();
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

} // namespace kindergarten

} // namespace protocol
