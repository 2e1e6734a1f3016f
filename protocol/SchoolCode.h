#pragma once
// The school code (XXDM): six digits, fixed, in every table, answer and edit that holds one. A new
// school gets no other code: its page checks it before saving and the server whoever sends it.
// Stores made when the code was wider keep their columns (a column is never narrowed).
#include <QString>

namespace protocol {

inline constexpr int kSchoolCodeWidth = 6;

namespace school {

inline bool AllDigits(const QString& text, qsizetype size)
{
    if (text.size() != size)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Why a new school may not take the code; empty when it may.
inline QString SchoolCodeFault(const QString& code)
{
    if (code.isEmpty())
        return QStringLiteral("学校代码不能为空！");
    if (!AllDigits(code, kSchoolCodeWidth))
        return QStringLiteral("学校代码必须为%1位数字！").arg(kSchoolCodeWidth);
    return QString();
}

} // namespace school
} // namespace protocol
