#pragma once
// TJbxxManBaseForm: the base of the registers of a student record, the student register and the
// kindergarten's register of children. The index tree selects a school, a class or one record;
// the first tab shows and edits the chosen record on a panel built from the page's description.
// The base keeps what both registers do with it: stepping from record to record, the panel's
// read-only pass around the numbers the server gives, the "选" pickers of the townships and
// communities, the entry reactions of the identity-card number, the father and the household
// county, and what a save tells the index tree. A register adds its second tab, its rights and
// its checks.
#include "core/widgets/JbxxEditUtil.h"
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QTabWidget;
class TCcDBDateEdit;
class TCcDBEdit;

class TJbxxManBaseForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    // The constructor makes the tabs' control with the record's tab; the page adds its second
    // tab, puts pnlJbxx where it wants it and calls BuildRecordPanel.
    TJbxxManBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc);
    ~TJbxxManBaseForm() override;

    TClientDataSet& RecordData;
    TDataSource& RecordSource;
    TDataSource* PageSources[2] = {nullptr, nullptr};
    TClientDataSet WorkData;
    // Settings read once (empty until then).
    QString SameSexBirth;
    QString XzSelectMode;
    QString HkszdSelectMode;
    bool ShowEmptyHint = true;
    TNaviNode RefreshNode;

    QTabWidget* pgcInfo = nullptr;
    QWidget* tabJBXX = nullptr;
    QWidget* pnlJbxx = nullptr;
    // The pickers; the family's two only where the record has the family's places.
    QAction* actSelXZ = nullptr;
    QAction* actSelHKSZD = nullptr;
    QAction* actSelJTXZ = nullptr;
    QAction* actSelJTHKSZD = nullptr;

    bool BasicTabShown() const;
    // The shown tab's data of the current node.
    void LoadPage();
    void ApplyNode() override;
    void ApplyPlaceEntryModes();
    void RefreshStudentNode(const QString& AXH, const QString& AXM, bool AForce);

    void UpdatePanelState() override;
    void SaveData() override;
    void actInsertExecute() override;
    void actSelXZExecute();
    void actSelHKSZDExecute();
    void actSelJTXZExecute();
    void actSelJTHKSZDExecute();
    // Entry reactions of the record's tab.
    void cdbeSFZExit();
    void cdbeFqAfterExit();
    void cdbeHKSXAfterExit();

protected:
    // The record's procedure for the current node: operation AOp with its value.
    virtual QByteArray OpenRecord(int AOp, const QString& AValue = QString()) = 0;
    // The other tab's data of the current node.
    virtual void LoadOtherPage() = 0;
    // The node's data: rights, filters, and the record loaded when RecordToLoad says so.
    virtual void ApplyNodeData() = 0;
    // The index tree's hint when it holds no class.
    virtual void HintEmptyIndex() = 0;
    // What shows beside the record arrived (the register's photo).
    virtual void RecordLoaded() {}
    // The record and what shows beside it go.
    virtual void CloseRecord();
    // The node moves on: what else of the old node closes.
    virtual void LeaveNode() {}
    // Whether the panel may be edited when nothing is being added.
    virtual bool RecordEditable();
    // Narrows the editable panel by the user's rights; AKept: the edits the pass leaves alone.
    virtual void ApplyEditRights(const QList<QWidget*>& AKept) { Q_UNUSED(AKept) }
    // The tab has switched: its data source and the node again.
    virtual void SheetChanged();

    // The described panel in pnlJbxx with its hints, key sets, pickers and reactions.
    void BuildRecordPanel();
    // The record shown is missing or still the previous one's: it is loaded.
    bool RecordToLoad() const;
    // The identity-card number of the record against its sex and birth date as the settings ask.
    void CheckIdCardNumber(TClientDataSet& DataSet);
    // Beeps and asks AQuestion about the record named in the name edit (%1).
    bool ConfirmDelete(const char* AQuestion);
    TDataSource* CodeSource(const QString& AName) const;

    void NodeArriving() override;
    QWidget* DataPanel() const override { return pnlJbxx; }
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    // The shared code tables' sources whose filters the page sets; cleared when it closes.
    QStringList FilteredSources;
    int m_sheet = 0;

private:
    // What the last identity number filled in: it follows a corrected number.
    TIdCardFilled BirthFilledFromNumber;
    void SheetRequested(int AIndex);
    bool PlacePickerEnabled(const char* AEdit, const QString& AMode) const;

    bool m_nodeTextsChanged = false;
    // The record shown is still the previous one's (NodeArriving to LoadPage).
    bool m_recordStale = false;
    bool m_switching = false;
};
