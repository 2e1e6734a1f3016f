#pragma once
// TYdBaseManForm: the page of a status change registered in one step on one student of the
// school. Page 0 lists the kind's registrations still in approval, page 1 the changes completed in
// a chosen school year. A new row is not saved as a change set: after a confirmation the kind's
// insert procedure records it on the server, which starts its approval; the list is then loaded
// again and tells whether the change waits or took effect at once.
//
// A kind is mostly data (TYdKind): its fields and edits, its op codes of "open_xs_yd", its insert
// and delete procedures and its print menu; its page class adds only its own rules.
#include "shell/ManBase4Frm.h"
#include "protocol/StatusChange.h"
#include "shell/PageDesc.h"
#include "statuschange/YdSelectFrm.h"

#include <utility>
#include <vector>

class QMenu;

// One entry of a kind's print menu.
struct TYdPrintItem {
    const char* Caption;
    const char* Hint;
    int Kind;      // the document kind of PrintYdDocument
    int Page;      // the page it prints from: 0 pending, 1 completed, -1 a blank form (always)
};

struct TYdKind {
    const char* Word;        // the kind word of the messages, as the hub hands it ("休学")
    teqa::PageDesc Page;     // Caption is the kind's title ("学生休学登记")
    const char* MainTab;     // "休学登记"
    const char* QueryTab;    // "已休学查询"
    bool TermShown;          // the completed page asks for a term as well
    int OpPending;
    int OpCompleted;
    // The registration: the node's school and student, then the row's columns under the names
    // the procedure declares.
    const protocol::Procedure* InsertProc;
    int InsertOp;
    const protocol::Procedure* DeleteProc;
    int DeleteOp;            // 0: the page number handed in by the base
    bool DeleteNodeClass;    // the delete's class name: the node's, else the row's YBJ
    enum { PrintHidden, PrintInert, PrintMenu } Print;
    const char* PrintHint = "";
    std::vector<TYdPrintItem> PrintItems = {};
    std::vector<std::pair<const char*, const char*>> Defaults = {}; // a new row's values
    std::vector<std::pair<const char*, const char*>> QueryLabels = {}; // the completed list's own titles; "" hides
    // A list's own column order where it is not the fields' (the named fields first, in order).
    std::vector<const char*> PendingOrder = {};
    std::vector<const char*> QueryOrder = {};
};

namespace yd {
// The fields every kind's lists share, with the kind's date and former-class labels and its own
// fields after them.
std::vector<teqa::FieldDesc> Fields(const char* ADateLabel, const char* AFormerClassLabel,
                                    std::initializer_list<teqa::FieldDesc> AKindFields);
// The detail panel: the base's class and approval-state edits, the kind's edits from row 1, and
// the two memos ("审核情况", "备注") from row AMemoRow.
std::vector<teqa::EditDesc> Edits(std::initializer_list<teqa::EditDesc> AKindEdits, int AMemoRow);
} // namespace yd

class TYdBaseManForm : public TManBase4Form {
    Q_OBJECT
public:
    TYdBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TYdKind* AKind);
    ~TYdBaseManForm() override;

    const TYdKind& Kind;
    TXSYDData YdData;
    TCcDBEdit* cdbeYBJ = nullptr;
    TCcDBEdit* cdbeSPM = nullptr;
    QAction* actSPLX = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actReturn = nullptr;
    QAction* actSPView = nullptr;
    QAction* actHistory = nullptr;
    QPushButton* bbtnReport = nullptr;
    QMenu* ppmPrint = nullptr;

    // The kind's title: the panel caption and the approval-state viewer's title.
    QString Title() const;
    // The kind word of the messages: the one the hub handed over, else the kind's own.
    QString KindWord() const;
    bool PendingShown() const { return !QuerySheetShown(); }

    // Loads the shown page through "open_xs_yd" with the kind's op of that page.
    virtual void OpenRecords(int AOpPending, int AOpCompleted);
    void ReloadData() override;
    void ArrangeColumns();
    // The kind's insert procedure with the common values and the kind's tail; the answer is not used.
    virtual void InsertRegistration(TClientDataSet& DataSet);
    // The kind's delete procedure for the current row.
    virtual void DeleteRegistration(int APageNo, TClientDataSet& DataSet);
    // The values 4 to 19 of the one-step insert procedures (after the standard head and the op).
    // The extra text of a print entry (empty for the base).
    virtual QString PrintExtra(const TYdPrintItem& AItem, bool ABlank) const { return QString(); }
    void Print(const TYdPrintItem& AItem);

    void ApplyNode() override;
    void SaveData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void AfterOpen() override;
    void pgcMainChanging(bool& AllowChange) override;

    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;
    void actSPLXExecute();
    void actSPViewExecute();
    void actHistoryExecute();

protected:
    void HandedOver() override;
    void NodeArriving() override;
    QString NodePanelCaption() const override;
    // The kind's own edits (opened for a new row).
    QList<QObject*> KindEdits() const;
};
