#pragma once
// TXsZHQueryForm: the complete school record of the student chosen in the index tree, on
// read-only tabs that are read from the server the first time they are shown, with the print
// dialogs of the student's documents.
#include "exchange/RecordTabs.h"
#include "shell/NormalFrm.h"

#include <QList>
#include <memory>

class QTabWidget;
class TDataSource;
class TXsZHQueryDataModule;

class TXsZHQueryForm : public TNormalForm {
    Q_OBJECT
public:
    TXsZHQueryForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TXsZHQueryForm() override;

    // The six senior tabs are the last six.
    static constexpr int SeniorTabFirst = 13;

    TXsZHQueryDataModule* DataModule() const { return m_dm.get(); }
    QTabWidget* pgcInfo = nullptr;
    TRecordTabs RecordTabs;
    QAction* actXJK = nullptr;
    QAction* actYJK = nullptr;
    QAction* actJBXX = nullptr;
    QAction* actCJD = nullptr;
    QAction* actXXK = nullptr;

    void AfterOpen() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void pgcInfoChange();
    void actXJKExecute();
    void actYJKExecute();
    void actJBXXExecute();
    void actCJDExecute();
    void actXXKExecute();

private:
    // Shows or hides the tabs of the general senior school's records.
    void ShowSeniorTabs(bool AShow);
    void LoadCurrentTab();
    TClientDataSet* CurrentData() const;
    QString PageCaption() const;
    std::unique_ptr<TXsZHQueryDataModule> m_dm;
    QList<TDataSource*> m_sources;
};
