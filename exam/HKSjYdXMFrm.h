#pragma once
// THKSjYdXManForm: the county's paper orders (page 2 of the county's registration): its own
// reserve on top of what the schools ordered, per grade and subject, with the totals.
#include "exam/HKSjYdBaseFrm.h"

class QAction;

class THKSjYdXManForm : public THKSjYdBaseForm {
    Q_OBJECT
public:
    THKSjYdXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsYDSJS; // op 21: the schools' totals by grade code + display key
    QAction* actReturn = nullptr;

    void DataSetCalcFields(TClientDataSet& DataSet) override;

protected:
    // No index tree: the county's rows load at once, once the step's caption shows.
    std::array<int, 5> IndexLevelsFor() const override { return {}; }
    void DatumTaken() override { cdsHkSjyd.Close(); }
    void HandedOver() override;
    // The make-up exam's county reserve is this page over its own description and procedure:
    // ATotalsOp and ARowsOp are the ops of the schools' totals and of the county's rows.
    THKSjYdXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc, int ATotalsOp, int ARowsOp);

private:
    int m_totalsOp;
    int m_rowsOp;
};

namespace hksjyd {
// The county's columns: per group the total first, then the schools', then the county's own.
std::vector<teqa::ColumnDesc> CountyOrderColumns();
} // namespace hksjyd
