#pragma once
// TXxJYJManForm: the county bureau's own record, one row, edited in place. The region and the
// city-direct flag are the server's; no row is added or deleted here.
#include "shell/ManBase3Frm.h"

class TXxJYJManForm : public TManBase3Form {
    Q_OBJECT
public:
    TXxJYJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXianzb;

    void AfterOpen() override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;

protected:
    // Enter in a check box moves to the control of the next tab order.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
};
