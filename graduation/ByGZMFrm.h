#pragma once
// TBYGZManForm ("毕(结)业登记(普高)"): the graduation of a general senior-high class against the
// county's criteria. Each student's credits, failed evaluation items and failed and missed
// proficiency-exam subjects are loaded with the class; the initialisation gives 毕业 to those who
// meet every criterion and 结业 to the others, and the bureau may decide one student otherwise
// with a reason. The save, restore and prints are the registration's (the server derives the
// states again). A double click on a count shows how it was reached.
#include "graduation/ByXCMFrm.h"

class QLabel;

// The counts of a student the criteria judge, and the county's criteria (minimums of credits,
// maximums of failures).
struct TByCounts {
    int XF_BX = 0, XF_XXIA = 0, XF_XXIB = 0, XF_XXII = 0, PJBJG = 0, HKBJG = 0, HKQKS = 0;
};
struct TByCriteria {
    int XF_BX = 0, XF_XXIAB = 0, XF_XXII = 0, PJBJG = 0, HKBJG = 0, HKQKS = 0;
};
bool MeetsCriteria(const TByCounts& ACounts, const TByCriteria& ACriteria);

class TBYGZManForm : public TByXCManForm {
    Q_OBJECT
public:
    TBYGZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QLabel* lblCon = nullptr;
    QAction* actSpec = nullptr;
    QAction* actInfo = nullptr;
    TByCriteria Criteria;
    TClientDataSet cdsXFInfo, cdsHKInfo, cdsPJInfo;
    TClientDataSet cdsMbNJ, cdsMbXFLX; // the credit list's grade and credit-type texts

    void LoadClassStudents() override;
    void actSpecExecute();
    // The detail of the count in the current column for the current student.
    void actInfoExecute();
    // The last detail view's caption and text.
    QString InfoCaption, InfoText;

protected:
    // The graduation criteria of the senior school, read on each entry from the selector.
    void DatumTaken() override;
    QString NodePanelCaption() const override;
    QString InitQuestion() const override;
    QString InitialState() const override;
};
