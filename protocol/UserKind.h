#pragma once
// The kinds of account. Sessions, the sign-in's answer and every call's head carry a kind as its
// number in text ("1".."5"); code compares kinds only through these names.
#include <QString>

namespace protocol {

enum class UserKind {
    Unknown = 0,
    BureauAdmin = 1,
    BureauUser = 2,
    SchoolAdmin = 3,
    SchoolUser = 4,
    CentralSchool = 5,
};

inline UserKind KindOf(const QString& text)
{
    // Exactly one digit: a kind is never padded or signed.
    if (text.size() != 1 || text[0] < QLatin1Char('1') || text[0] > QLatin1Char('5'))
        return UserKind::Unknown;
    return UserKind(text[0].unicode() - '0');
}

// The kind as sessions and tables carry it, for a query that selects accounts by kind.
inline QString TextOf(UserKind kind) { return QString::number(int(kind)); }

inline bool IsBureauAdmin(const QString& text) { return KindOf(text) == UserKind::BureauAdmin; }
inline bool IsBureauUser(const QString& text) { return KindOf(text) == UserKind::BureauUser; }
inline bool IsSchoolAdmin(const QString& text) { return KindOf(text) == UserKind::SchoolAdmin; }
// A school's ordinary account: a teacher, limited to the classes granted to him.
inline bool IsSchoolUser(const QString& text) { return KindOf(text) == UserKind::SchoolUser; }
inline bool IsCentralSchool(const QString& text) { return KindOf(text) == UserKind::CentralSchool; }

// The education bureau's accounts, administrator or not.
inline bool IsBureau(const QString& text)
{
    const UserKind k = KindOf(text);
    return k == UserKind::BureauAdmin || k == UserKind::BureauUser;
}

// A school's accounts, administrator or not.
inline bool IsSchool(const QString& text)
{
    const UserKind k = KindOf(text);
    return k == UserKind::SchoolAdmin || k == UserKind::SchoolUser;
}

} // namespace protocol
