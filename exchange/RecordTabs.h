#pragma once
// The read-only tabs of one student's record, shared by the record view page and the student
// detail dialog: the basic record as labelled edits in groups with the photo and the learning
// history, a grid on every other tab over the data module's sources, the credit totals on the
// credit tab.
#include <QList>

class QLabel;
class QScrollArea;
class QTabWidget;
class QWidget;
class TCcDBImage;
class TClientDataSet;
class TDBGridEhVorendEx;
class TXsZHQueryDataModule;

struct TRecordTabs {
    enum { TabMain = 0, TabXF = 13 };

    QList<QWidget*> Tabs;
    // One per tab; the basic tab has none (nullptr): its record stands in pnlJbxx.
    QList<TDBGridEhVorendEx*> Grids;
    QScrollArea* sbxJbxx = nullptr;
    QWidget* pnlJbxx = nullptr;
    TCcDBImage* dbiZP = nullptr;
    TDBGridEhVorendEx* dbgXXJL = nullptr;
    QLabel* lblMk = nullptr;
    QLabel* lblZHSJ = nullptr;
    QLabel* lblMkDetail = nullptr;

    // Adds the tabs to the page control, in the data module's order; the basic tab is read-only.
    void Build(QTabWidget* pages);
    // Binds the basic tab's edits, the grids, the photo and the history to the data module's sources.
    void Bind(TXsZHQueryDataModule& dm);
    // Detaches them again (before the data module goes).
    void Unbind();
    // The credit totals of the credit tab's rows.
    void ShowCredits(TClientDataSet& credits);

private:
    void BuildBasicTab(QWidget* tab);
};
