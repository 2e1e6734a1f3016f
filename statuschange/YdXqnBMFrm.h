#pragma once
// TYdXqnBaseManForm: what the two sides of a move between schools share, within the county or to
// a school of another county whose records lie on that county's server. Four pages: the side's
// own moves still waiting, the moves the other school registered and this one decides, the
// refused ones and the completed ones of a school year. A registration, a decision and a
// withdrawal go to the server's procedures; nothing is saved as a change set. Within the county
// the sending school's form is TYdZcXqnManForm, the receiving school's TYdZrXqnManForm; between
// counties TYdZcSnManForm and TYdZrSnManForm, whose every step goes to the other county's server
// first and to the own second, and whose completed decision moves the student's archive.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"
#include "statuschange/YdSelectFrm.h"

#include <array>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;
class TCcClientDataSet;
class TCcDBEdit;
class TDBGridEhVorendEx;
class TDBMemo;

class TYdXqnBaseManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    // ASending: the sending school's form (ops 51-54, type "71"; between counties 61, 62, 67, 63),
    // else the receiving one's (ops 55-58, type "41"; between counties 71, 72, 79, 73).
    // AProvince: a move between two counties' servers.
    TYdXqnBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool ASending, bool AProvince = false);
    ~TYdXqnBaseManForm() override;

    struct TList {
        TClientDataSet Data;
        TDataSource Source{&Data};
        TDBGridEhVorendEx* Grid = nullptr;
    };
    enum { pgMain, pgSH, pgShNo, pgQuery };

    const bool Sending;
    const bool Province;
    TXSYDData YdData;
    std::unique_ptr<TCcClientDataSet> cdsSPLX, cdsLookXX, cdsKVSX;
    std::array<std::unique_ptr<TList>, 4> Lists;
    std::unique_ptr<TClientDataSet> cdsAnswer; // the decision's answer
    QTabWidget* pgcMain = nullptr;
    QWidget* pnlData = nullptr;
    TCcDBEdit* cdbeXH = nullptr;
    TCcDBEdit* cdbeXM = nullptr;
    TCcDBEdit* cdbeSPM = nullptr;
    TCcDBEdit* cdbeZXYY = nullptr;
    TDBMemo* dmoMemo = nullptr;
    TDBMemo* dmoSPBZ = nullptr;
    QComboBox* cobXN = nullptr;
    QAction* actSPLX = nullptr;
    QAction* actYes = nullptr;
    QAction* actNo = nullptr;
    QAction* actQuery = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actReturn = nullptr;
    QAction* actSPView = nullptr;
    QAction* actHistory = nullptr;
    QMenu* ppmPrint = nullptr;

    QString Caption() const;
    QString KindWord() const;
    TClientDataSet& List(int APage) const { return Lists[size_t(APage)]->Data; }
    int Page() const;
    // The type this form registers and withdraws: "71" sending, "41" receiving.
    QString OwnType() const { return Sending ? QStringLiteral("71") : QStringLiteral("41"); }

    // Loads the shown page's list.
    virtual void OpenRecords();
    // After a registration: the list read again and left on the registered student, so that the
    // form printed next is his, not the first row's.
    void ReopenAt(const QString& AXh);
    // "open_xs_yd_zx_delete" with the form's own op (5 sending, 6 receiving; between counties 7
    // and 8) for the current row, on the server at AAddress (empty: the own one).
    void DeleteTransfer(TClientDataSet& DataSet, const QString& AAddress = QString());
    // "open_xs_yd_zx_xxsp_xqn" with the form's op and the decision for the current row; then the
    // common finish: the answer kept, the row gone from the list, the other lists closed, the
    // message the answer's state chooses.
    // Between counties the other server decides first, and a decision that completes the move
    // migrates the archive and closes both sides. Answers the new state.
    QString DecideTransfer(TClientDataSet& DataSet, bool AAgree);
    // The name of the sending and the receiving school for the procedures: the acting school's
    // from the node, the other from the row's lookup.
    QString SendingName(TClientDataSet& DataSet) const;
    QString ReceivingName(TClientDataSet& DataSet) const;

    // ---- Between counties
    // The county of the row's other side and the address of its server (RemoteBureauAddress).
    QString OtherCounty(TClientDataSet& DataSet) const;
    QString OtherAddress(TClientDataSet& DataSet) const;
    // "72"/"42" when the two counties lie in one city (their first four characters), else "73"/"43".
    static QString MakeTransferTypeCode(bool ASendingSide, const QString& AYsxm, const QString& AXsxm);
    // One side's first character of the state and the levels that side's server answers for op 65.
    static QString SideState(bool ARegisters, const QString& AAddress, const QString& ASchool, const QString& AGrade,
                             const QString& AType);
    // "open_xs_yd_check_ydjs" on the sending county's server.
    static void CheckTransferable(TClientDataSet& DataSet, const QString& AAddress);
    // The other server first, then the own: the registration's two rows. When the own server
    // refuses its row the other's is withdrawn again, so that no half-registered move stays.
    void RegisterOnBoth(TClientDataSet& DataSet, const QString& AState, const QString& ASendingName, const QString& AReceivingName);
    // The archive from the sending server to the receiving one, then each side closed, the
    // other's first; "数据迁移未完成！" when the migration did not end whole.
    void CompleteTransfer(TClientDataSet& DataSet, const QString& AOtherAddress);
    // The student's record on the server at AAddress (op 64), for the receiving server's row.
    QVariantList StudentRecord(const QString& AAddress, const QString& ASchool, const QString& AGrade, const QString& AXh);

    // The list's op for the page.
    int OpOf(int APage) const;

    // The page may be left only when its unsaved registration is saved or dropped.
    void pgcMainChanging(bool& AllowChange);
    void pgcMainChange();
    void actDeleteExecute() override;
    void actCancelExecute() override;
    void actSPLXExecute();
    void actSPViewExecute();
    void actHistoryExecute();
    void actQueryExecute();
    void actRefreshExecute();
    virtual void actYesExecute(bool AAgree) = 0;
    void actReturnExecute();
    void Print(int AKind, bool ABlank);
    // The other party named on the form; ABlank: the blank form.
    virtual QString PrintExtra(int AKind, bool ABlank) const = 0;
    // The print menu's items: the approval form (enabled on the first page) and, when ACertificate
    // is not 0, the certificate of that kind (enabled on the completed page), each with its blank form.
    void AddPrintItems(int AApproval, const char* AApprovalHint, int ACertificate = 0, const char* ACertificateHint = "");

    void AfterOpen() override;
    void ApplyNode() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    // The side's own school, class and county; the sending side also the node's student.
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    // On the first page with nothing unsaved: the sending side on a student, the receiving on a school.
    void UpdatePanelState() override;

protected:
    // The panel's looked-up texts shown again after their key fields were written: an edit is told
    // only of its own field's change.
    void ShowLookups();
    // The page-1 panel's edits of the side and its own choice button.
    TCcDBEdit* AddEdit(const char* AName, const char* AField, const char* ACaption, int ARow, int ACol);
    void CloseLists(int AExcept = -1);
    // The index levels the form shows: the sending side down to the students, the receiving side
    // the schools.
    std::array<int, 5> IndexKinds() const;
    // Entered from the hub: the kind's index from its root, the first sheet, the current year.
    std::array<int, 5> IndexLevelsFor() const override { return IndexKinds(); }
    void CloseForHandOver() override { CloseLists(); }
    void IndexRebuilt() override;
    QString CaptionFor() const override { return Caption(); }
    void HandedOver() override;
    // Whether the shown node loads data (sending: school and below; receiving: a school).
    bool ShowsData() const { return Sending ? CurNode.Level >= 1 : CurNode.Level == 1; }
    QString NodePanelCaption() const override;
    QWidget* RequiredPanel() const override { return pnlData; }

private:
    int m_page = pgMain;      // the page shown before the tab widget's switch
    bool m_switching = false; // the form itself switches the page
    void PageRequested(int AIndex);
    void ShowPage(int AIndex);
};
