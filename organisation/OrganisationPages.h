#pragma once
class PageRegistry;
void registerOrganisationPages(PageRegistry& registry);

#include "protocol/Organisation.h"

#include <QString>
struct TSchoolInfoResult;
// The school's record as the grade and class rules read it (the server reads its row alike).
protocol::school::SchoolStages StagesOfSchool(const TSchoolInfoResult& school);
// What grades and classes need of the school's own record and it lacks: the message naming it,
// empty when nothing is missing.
QString MissingSchoolInfo(const TSchoolInfoResult& school);
