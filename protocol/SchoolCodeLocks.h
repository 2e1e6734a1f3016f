#pragma once
// What the county's school list must hold before its sort numbers ("SF_LOCK_PXH") or its exam
// codes ("SF_LOCK_QTDM") are locked: the school-code page checks it before asking, and the server
// checks the stored list whoever saves the setting, so a lock never freezes a list that breaks it.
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

inline bool AllDigits(const QString& text, qsizetype size)
{
    if (text.size() != size)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The first value that two rows share ("存在相同的caption(value)!"), empty when none is repeated.
inline QString RepeatedValueFault(const QStringList& values, const QString& caption)
{
    QSet<QString> seen;
    for (const QString& v : values) {
        if (seen.contains(v))
            return QStringLiteral("存在相同的%1(%2)!").arg(caption, v);
        seen.insert(v);
    }
    return QString();
}

// Every school needs its own 3-digit sort number. Empty: the list may be locked.
inline QString SortNumberLockFault(const QList<CodeRow>& rows)
{
    QStringList numbers;
    for (const CodeRow& r : rows) {
        if (r.SortNumber.isEmpty())
            return QStringLiteral("排序号不能为空！");
        if (!AllDigits(r.SortNumber, 3))
            return QStringLiteral("排序号必须为3位数字！");
        numbers << r.SortNumber;
    }
    return RepeatedValueFault(numbers, QStringLiteral("排序号"));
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
