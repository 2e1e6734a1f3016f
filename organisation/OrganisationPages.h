#pragma once
class PageRegistry;
void registerOrganisationPages(PageRegistry& registry);

#include <QString>
struct TSchoolInfoResult;
// What grades and classes need of the school's own record and it lacks: the message naming it,
// empty when nothing is missing.
QString MissingSchoolInfo(const TSchoolInfoResult& school);
// A school whose record names no kind of class its type allows: the bureau sets them.
QString NoClassTypesText();
