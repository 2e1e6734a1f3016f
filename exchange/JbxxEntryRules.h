#pragma once
// What the student register and the increases' entry page share of a student record's entry:
// the checks of a record before it is posted, after the page's own, and the four "选" pickers of
// its townships and communities. Both pages name their edits alike (cdbeXM, cdbeSXZF, cdbeJTYM,
// cdbeHKSX, cdbeJG, cdbeTJ, cdbeXZ, ...); a failing check raises through the page's Check.
#include <QString>

class QWidget;
class TClientDataSet;
class TManBaseNormalForm;

namespace teqa {

// The record's entry score, postcode, telephones, household and native counties, household relations,
// entry mode, origin and student kind in the class, in this order; then PY from a new or changed
// name. APanel holds the edits; grade and class type are the class's.
void CheckStudentRecordEntry(TManBaseNormalForm& APage, QWidget* APanel, TClientDataSet& ADataSet, const QString& AGrade,
                             const QString& AClassType, const QString& AXzSelectMode, const QString& AHkszdSelectMode);

// The pickers: the household township (the household county first), the household community
// (its township first), the family township and the family community (its township first) of
// the session's county; a confirmed choice goes into the record.
void PickHouseholdTown(TManBaseNormalForm& APage, QWidget* APanel, TClientDataSet& ADataSet);
void PickHouseholdCommunity(TManBaseNormalForm& APage, QWidget* APanel, TClientDataSet& ADataSet);
void PickFamilyTown(TClientDataSet& ADataSet);
void PickFamilyCommunity(TManBaseNormalForm& APage, TClientDataSet& ADataSet);

} // namespace teqa
