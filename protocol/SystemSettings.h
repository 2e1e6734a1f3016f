#pragma once
// The county's system settings that client and server both read, each declared once with its key
// and the value it has while not set. A yes/no setting is stored as "是" or "否"; both sides read
// it through FlagOf, so that a value that is neither means the same on both.
#include "protocol/UserKind.h"

#include <QString>

namespace protocol {

struct SystemFlag {
    const char* Key;
    bool Default; // while not set, or set to neither "是" nor "否"
};

namespace SystemSetting {
// An identity-card number must agree with the student's sex and birth date.
inline constexpr SystemFlag SameSexBirth{"SF_SFZ_SAME_XBCSRQ", true};
// The schools' sort numbers and exam codes can no longer be changed.
inline constexpr SystemFlag SortNumbersLocked{"SF_LOCK_PXH", false};
inline constexpr SystemFlag ExamCodesLocked{"SF_LOCK_QTDM", false};
// The county gives compulsory-school pupils, or kindergarten children, no auxiliary number.
inline constexpr SystemFlag NoCompulsoryAuxiliaryNumber{"SF_NOT_CREATE_XJFH_YW", false};
inline constexpr SystemFlag NoKindergartenAuxiliaryNumber{"SF_NOT_CREATE_XJFH_YE", false};
// The bureau also decides the status changes of the central schools' pupils.
inline constexpr SystemFlag BureauDecidesCentralSchools{"YD_RIGHT_JYJ_SP_ZXX", false};
// The bureau sets up the first courses and sub-items of each stage's classes for the schools.
inline constexpr SystemFlag SameCoursesPrimary{"SF_KC_SAME_XX", false};
inline constexpr SystemFlag SameCoursesJunior{"SF_KC_SAME_CZ", false};
inline constexpr SystemFlag SameCoursesSenior{"SF_KC_SAME_GZ", false};
inline constexpr SystemFlag SameCoursesVocational{"SF_KC_SAME_ZG", false};
// A module credit is reviewed only with the five fields of its study record entered.
inline constexpr SystemFlag StudyRecordRequired{"SF_KCXX_NOTEMPTY", false};
// A record's townships, or its communities, are picked from their code tables.
inline constexpr SystemFlag TownsPicked{"XZ_SELECT_MB", true};
inline constexpr SystemFlag CommunitiesPicked{"HKSZD_SELECT_MB", false};
// A school may change the graduation certificate's layout while printing it.
inline constexpr SystemFlag SchoolsDesignCertificates{"SF_MOD_BYZS", false};
// A graduating class's second-term grades are kept as its graduation grades, by stage; else as
// its term grades.
inline constexpr SystemFlag GraduationGradesPrimary{"SF_CJDJ_BYCJ_XX", true};
inline constexpr SystemFlag GraduationGradesJunior{"SF_CJDJ_BYCJ_CZ", true};
inline constexpr SystemFlag GraduationGradesVocational{"SF_CJDJ_BYCJ_ZG", true};
} // namespace SystemSetting

inline QString KeyOf(const SystemFlag& flag)
{
    return QLatin1String(flag.Key);
}

inline bool FlagOf(const QString& stored, const SystemFlag& flag)
{
    if (stored == QStringLiteral("是"))
        return true;
    if (stored == QStringLiteral("否"))
        return false;
    return flag.Default;
}

// The settings are the whole county's: only the bureau's accounts write them, each key through
// the function whose page holds it (the school list its two locks, the general settings the rest).
inline bool KeepsCountySettings(const QString& userKind)
{
    return IsBureau(userKind);
}

inline QString FlagText(bool value)
{
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

} // namespace protocol
