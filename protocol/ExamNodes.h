#pragma once
// The exam's index nodes as both sides read them: a senior grade's entry year in a school year, and
// a grade-and-subject node (the grade code, then the subject as shown). 自选综合 (999) is shown in
// its two categories: 997 人文与社会领域 (category "1") and 998 科学领域 ("2"); every other subject
// has category "*".
#include <QString>

namespace protocol::hknode {

inline constexpr const char* kComposite = "999";
inline constexpr const char* kHumanities = "997";
inline constexpr const char* kSciences = "998";
inline constexpr const char* kOrdinary = "*";

// The two digits of the year a senior grade (31, 32, 33) entered in the school year "2024/2025":
// "24", "23", "22". Empty for any other grade or a school year that does not begin with its year.
inline QString EntryYear(const QString& schoolYear, const QString& njm)
{
    bool number = false;
    const int first = schoolYear.left(4).toInt(&number);
    const int back = njm == QLatin1String("31") ? 0 : njm == QLatin1String("32") ? 1 : njm == QLatin1String("33") ? 2 : -1;
    if (!number || schoolYear.size() < 4 || back < 0)
        return QString();
    return QStringLiteral("%1").arg((first - back) % 100, 2, 10, QLatin1Char('0'));
}

// The senior grade (31, 32, 33) that entered in the two-digit year "entry" in the school year
// "2024/2025": "24" gives 31, "22" gives 33. Empty for any other year.
inline QString GradeOfEntryYear(const QString& schoolYear, const QString& entry)
{
    for (const char* njm : {"31", "32", "33"})
        if (!entry.isEmpty() && EntryYear(schoolYear, QLatin1String(njm)) == entry)
            return QLatin1String(njm);
    return QString();
}

struct GradeSubject {
    QString Njm;      // empty when only a subject was read
    QString Xkm;      // the subject's code: 999 for both categories of 自选综合
    QString Category; // "1", "2" or "*"
};

// A subject as shown: its code and category.
inline GradeSubject SubjectOf(const QString& shown)
{
    if (shown == QLatin1String(kHumanities))
        return {QString(), QLatin1String(kComposite), QStringLiteral("1")};
    if (shown == QLatin1String(kSciences))
        return {QString(), QLatin1String(kComposite), QStringLiteral("2")};
    return {QString(), shown, QLatin1String(kOrdinary)};
}

// A grade-and-subject node's code taken apart ("33997": 33, 999, "1").
inline GradeSubject GradeSubjectOf(const QString& code)
{
    GradeSubject s = SubjectOf(code.mid(2, 3));
    s.Njm = code.left(2);
    return s;
}

} // namespace protocol::hknode
