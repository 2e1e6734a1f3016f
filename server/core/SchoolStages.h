#pragma once
// Which schools run the stage of a grade: a pupil moves only to a school with classes of his stage
// (the transfer pick lists and the registration of a transfer hold the same).
#include <QString>

namespace server {

// The condition on XX_XX for the grade's stage ("11" primary, "21" junior, "31" senior high),
// beginning with " AND "; "" for a grade of no stage.
inline QString StageSchoolsCondition(const QString& njm)
{
    const char16_t stage = njm.isEmpty() ? u'\0' : njm.at(0).unicode();
    switch (stage) {
    case u'1': return QStringLiteral(" AND SFXXB = '是'");
    case u'2': return QStringLiteral(" AND (SFCZB = '是' OR SFZCB = '是')");
    case u'3': return QStringLiteral(" AND (SFGZB = '是' OR SFZGB = '是')");
    default: return QString();
    }
}

} // namespace server
