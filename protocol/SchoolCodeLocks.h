#pragma once
// What the county's school list must hold before its sort numbers ("SF_LOCK_PXH") or its exam
// codes ("SF_LOCK_QTDM") are locked: the school-code page checks it before asking, and the server
// checks the stored list whoever saves the setting, so a lock never freezes a list that breaks it.
#include "protocol/SchoolCode.h"

#include <QList>
#include <QSet>
#include <QString>

namespace protocol::school {

struct CodeRow {
    QString Name;     // XXMC
    QString SortNumber; // PXH
    QString ExamCode; // QTDM
    bool Senior = false; // SFGZB: runs senior classes
};

inline QString RepeatedValueMessage(const QString& caption, const QString& value)
{
    return QStringLiteral("存在相同的%1(%2)!").arg(caption, value);
}

// The first value that two rows share ("存在相同的caption(value)!"), empty when none is repeated.
inline QString RepeatedValueFault(const QStringList& values, const QString& caption)
{
    QSet<QString> seen;
    for (const QString& v : values) {
        if (seen.contains(v))
            return RepeatedValueMessage(caption, v);
        seen.insert(v);
    }
    return QString();
}

// One school's sort number as a locked list needs it: given, and 3 digits.
inline QString SortNumberFault(const QString& sortNumber)
{
    if (sortNumber.isEmpty())
        return QStringLiteral("排序号不能为空！");
    if (!AllDigits(sortNumber, 3))
        return QStringLiteral("排序号必须为3位数字！");
    return QString();
}

// Every school needs its own 3-digit sort number. Empty: the list may be locked.
inline QString SortNumberLockFault(const QList<CodeRow>& rows)
{
    QStringList numbers;
    for (const CodeRow& r : rows) {
        if (QString m = SortNumberFault(r.SortNumber); !m.isEmpty())
            return m;
        numbers << r.SortNumber;
    }
    return RepeatedValueFault(numbers, QStringLiteral("排序号"));
}

// A school inserted while the sort numbers are locked must keep the locked list whole: its own
// 3-digit number, none of the others' (the auxiliary numbers of its pupils are built on it).
// Empty: it may be inserted.
inline QString LockedInsertSortNumberFault(const QString& sortNumber, const QStringList& others)
{
    if (QString m = SortNumberFault(sortNumber); !m.isEmpty())
        return m;
    return others.contains(sortNumber) ? RepeatedValueMessage(QStringLiteral("排序号"), sortNumber) : QString();
}

// Every school with senior classes needs its own 6-digit exam code; the others are not looked at.
// Empty: the list may be locked.
inline QString ExamCodeLockFault(const QList<CodeRow>& rows)
{
    QStringList codes;
    for (const CodeRow& r : rows) {
        if (!r.Senior)
            continue;
        if (r.ExamCode.isEmpty())
            return QStringLiteral("%1有普高班，会考学校代码不能为空！").arg(r.Name);
        if (!AllDigits(r.ExamCode, 6))
            return QStringLiteral("会考学校代码必须为6位数字(%1)！").arg(r.Name);
        codes << r.ExamCode;
    }
    return RepeatedValueFault(codes, QStringLiteral("会考学校代码"));
}

} // namespace protocol::school
