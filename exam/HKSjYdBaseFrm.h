#pragma once
// THKSjYdBaseForm: what the school's and the county's paper orders share. Both edit the order
// quantities of the subject rows ("hk_xx_xk", one per grade, subject and category) with the
// papers and answer cards they make and the candidates of the subject beside them; only the
// English rows order listening tapes, and the information-technology rows order dongles and
// discs instead of papers and cards.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include "shell/PageDesc.h"

#include <array>
#include <vector>

class THKSjYdBaseForm : public THKStepForm {
    Q_OBJECT
public:
    THKSjYdBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc, bool AUsesPeriod);

    TClientDataSet& cdsHkSjyd; // the order rows
    TClientDataSet cdsKsrs;    // op 11: XKM (display key), KSRS
    TClientDataSet cdsMbHKXK;
    TClientDataSet cdsMbNJ;

    // The order edits open by the current row's subject (see the class comment); before any row
    // is loaded the tape, dongle and disc edits are closed.
    virtual void SetOrderEditing();
    // The candidates of the row's subject (op 11, by the display key).
    int Candidates(const TClientDataSet& ARow);

    void AfterOpen() override;
    void UpdatePanelState() override;
    void DataSetCalcFields(TClientDataSet& DataSet) override;
    void ShowDataSetState(TClientDataSet* DataSet) override;

protected:
    // "open_hk_xx_xk" with the page's school codes (the county's: both empty); the make-up
    // orders' pages call their own procedure.
    virtual QByteArray OpenOrders(int AOp, const QString& ASchool);
    // The op of the candidate counts per subject.
    virtual int CountsOp() const;
    // Loads the candidate counts and then the order rows of AOrdersOp.
    void LoadOrders(int AOrdersOp, const QString& ASchool);
};

namespace hksjyd {

// Papers and answer cards a row orders: packs of 30, 15 and 5 papers, of 30 and 15 cards.
int Papers(const TClientDataSet& ARow);
int Cards(const TClientDataSet& ARow);
// The fields both order forms and the summary's order table compute: XKMCalc, NJMCalc, SJCalc,
// DTKCalc (those the row has).
void CalcOrderFields(TClientDataSet& ARow, TClientDataSet& ASubjects, TClientDataSet& AGrades);
// The order rows' fields and the panel's edits; the county's add the schools' quantities and the
// totals.
std::vector<teqa::FieldDesc> OrderFields(bool ACounty);
std::vector<teqa::EditDesc> OrderEdits(bool ACounty);
std::vector<teqa::SectionDesc> OrderSections(bool ACounty);

} // namespace hksjyd
