#pragma once
// The demo county's codes and terms as the tests write them: its schools, the school year and
// term it stands in, the year before, and the texts of a yes-or-no column.
#include "server/core/DemoData.h"

#include <QString>

namespace server::test {

inline const QString S1 = QLatin1String(demo::kSchool1);
inline const QString S2 = QLatin1String(demo::kSchool2);
inline const QString S3 = QLatin1String(demo::kSchool3);
inline const QString S4 = QLatin1String(demo::kSchool4);
inline const QString KG = S4; // the kindergarten
inline const QString S5 = QLatin1String(demo::kSchool5);
inline const QString S7 = QLatin1String(demo::kSchool7);
inline const QString kCounty = QLatin1String(demo::kCounty);
inline const QString kYear = QLatin1String(demo::kSchoolYear);
inline const QString kTerm = QString::fromUtf8(demo::kTerm);
inline const QString kLastYear = QStringLiteral("2023/2024");
inline const QString kYes = QStringLiteral("是");
inline const QString kNo = QStringLiteral("否");

} // namespace server::test
