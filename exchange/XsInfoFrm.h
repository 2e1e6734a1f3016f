#pragma once
// TXsInfoForm: one student's record on read-only tabs, optionally with a pending status-change
// record on the first tab, with the print dialogs of the student's documents. Each tab is read
// once, when first shown, from the given server.
#include "core/forms/DialogFrm.h"

#include "exchange/RecordTabs.h"
#include "platform/dataset/ClientDataSet.h"

#include <memory>

class QCheckBox;
class QTabWidget;
class TCcDBEdit;
class TDataSource;
class TXsZHQueryDataModule;

class TXsInfoForm : public TDialogForm {
    Q_OBJECT
public:
    TXsInfoForm(int PageCode, TDataSource* ChangeSource, const QString& ChangeCode, const QString& ServerAddress,
                const QString& AppId, const QString& Stage, const QString& Scope, const QString& StudentNo,
                const QString& ChangeKey, QWidget* parent = nullptr);
    ~TXsInfoForm() override;

    // Tab positions: 0 the change record, 1 .. 19 the record's tabs.
    enum { TabSP = 0, TabMain = 1 };

    int PageCode = 0;
    TDataSource* ChangeSource = nullptr;
    QString ChangeCode, ServerAddress, AppId, Stage, Scope, StudentNo, ChangeKey;
    // From the header record.
    QString NJM, BJLXM, BJBH, BJMC, XXDM;

    QTabWidget* pgcInfo = nullptr;
    QWidget* tabSP = nullptr;
    // The change record on tab 0, field by field (never edited here).
    QList<TCcDBEdit*> SPEdits;
    TRecordTabs RecordTabs;
    QCheckBox* ckbXD = nullptr;
    QAction *actXJK = nullptr, *actYJK = nullptr, *actJBXX = nullptr, *actCJD = nullptr, *actXXK = nullptr;
    TClientDataSet cdsHeader;
    TXsZHQueryDataModule* DataModule() const { return m_dm.get(); }

    // The tab a page code shows first.
    static int PageCodeTab(int PageCode);
    void ReadHeader();
    void pgcInfoChange();
    void ckbXDClick();

private:
    QByteArray Open(int Op, bool LoginServer);
    TClientDataSet* TabData(int Tab) const;
    void PrintDialog(int Kind);
    std::unique_ptr<TXsZHQueryDataModule> m_dm;
};

// Creates the dialog, selects the tabs of the page code, reads the header record (unless the
// code is 2), shows it modally and frees it. An empty address reads from the login server.
void ShowXsInfo(int PageCode, TDataSource* DataSource, const QString& ChangeCode, const QString& ServerAddress,
                const QString& AppId, const QString& Stage, const QString& Scope, const QString& Name,
                const QString& StudentNo, const QString& ChangeKey);
