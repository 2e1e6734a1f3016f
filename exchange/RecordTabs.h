#pragma once
// The read-only tabs of one student's record, shared by the record view page and the student
// detail dialog: a grid per tab over the data module's sources, the photo and the learning
// history on the basic tab, the credit totals on the credit tab.
#include <QList>

class QLabel;
class QTabWidget;
class QWidget;
class TCcDBImage;
class TClientDataSet;
class TDBGridEhVorendEx;
class TXsZHQueryDataModule;

struct TRecordTabs {
    enum { TabMain = 0, TabXF = 13 };

    QList<QWidget*> Tabs;
    QList<TDBGridEhVorendEx*> Grids;
    TCcDBImage* dbiZP = nullptr;
    TDBGridEhVorendEx* dbgXXJL = nullptr;
    QLabel* lblMk = nullptr;
    QLabel* lblZHSJ = nullptr;
    QLabel* lblMkDetail = nullptr;

    // Adds the tabs to the page control, in the data module's order.
    void Build(QTabWidget* pages);
    // Binds the grids, the photo and the history to the data module's sources.
    void Bind(TXsZHQueryDataModule& dm);
    // Detaches them again (before the data module goes).
    void Unbind();
    // The credit totals of the credit tab's rows.
    void ShowCredits(TClientDataSet& credits);
};
