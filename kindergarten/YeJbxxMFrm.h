#pragma once
// TYeJbxxManForm: a kindergarten's register of its children. The index tree selects a class or a
// child; the first tab shows and edits the chosen child, the second the whole class. A new child
// gets its numbers from the server when it is first saved. The entry follows the student
// register's without its rights, photo and learning history.
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QAction;
class QTabWidget;
class TCcDBEdit;
class TDBGridEhVorendEx;

class TYeJbxxManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TYeJbxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYeJbxxManForm() override;

    TClientDataSet& cdsYeJBXX;
    TDataSource& dsYeJBXX;
    TClientDataSet cdsClass;
    TDataSource dsClass{&cdsClass};
    TDataSource* PageSources[2] = {nullptr, nullptr};
    TClientDataSet WorkData;
    QString SameSexBirth;
    QString XzSelectMode;
    QString HkszdSelectMode;
    bool ShowEmptyHint = true;
    TNaviNode RefreshNode;

    QTabWidget* pgcInfo = nullptr;
    QWidget* tabJBXX = nullptr;
    QWidget* tabClass = nullptr;
    QWidget* pnlJbxx = nullptr;
    TDBGridEhVorendEx* dbgClass = nullptr;
    QAction* actSelXZ = nullptr;
    QAction* actSelHKSZD = nullptr;
    TCcDBEdit* Edit(const char* AName) const;

    // "open_ye_jbxx" for the node: the child's number at 4, the operation value at 10.
    QByteArray OpenYeJbxx(int AOp, const QString& AXH, const QString& AValue = QString());
    void ApplyPlaceEntryModes();
    // The shown tab's data of the current node.
    void LoadPage();
    void ApplyNode() override;
    void RefreshChildNode(const QString& AXH, const QString& AXM, bool AForce);
    bool BasicTabShown() const;

    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void MarkRequired() override;
    void UpdatePanelState() override;
    void SaveData() override;
    void AfterOpen() override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actInsertUpdate() override;
    void actDeleteUpdate() override;
    void UpdateActions() override;
    void actSelXZExecute();
    void actSelHKSZDExecute();

protected:
    void NodeArriving() override;
    QWidget* DataPanel() const override { return pnlJbxx; }
    QWidget* RequiredPanel() const override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void SheetRequested(int AIndex);
    TDataSource* CodeSource(const QString& AName) const;

    bool m_nodeTextsChanged = false;
    bool m_switching = false;
    int m_sheet = 0;
};
