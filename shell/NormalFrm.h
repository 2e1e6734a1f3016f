#pragma once
// TNormalForm: the base of every page of the control panel. It knows its place in the panel, the
// index node last received (CurNode) and the one whose data it shows (LoadedNode), switches to
// other pages of its function, and shows its data state in the panel's status bar.
#include "shell/DockFrm.h"

class QAction;
class QLineEdit;
class TCcTab;
class TClientDataSet;

class TNormalForm : public TDockForm {
    Q_OBJECT
public:
    // The one constructor of every page class.
    TNormalForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TNormalForm() override;

    int TargetPage = 0;
    int PageIndex = 0;
    TControlForm* ControlPanel = nullptr;
    bool ClosedByParent = false;
    const void* PageParam = nullptr; // the receiving page copies what it needs in PageActivating
    TNaviNode CurNode;
    TNaviNode LoadedNode;
    bool UsesIndex = false;
    bool ReadOnlyData = false;
    QString TableName;

    TCcTab* CcTab = nullptr;
    QAction* actClose = nullptr;
    QAction* actSave = nullptr;
    QAction* actInsert = nullptr;
    QAction* actDelete = nullptr;
    QAction* actCancel = nullptr;

    // AParam 0: chosen by the user; -1: a programmatic reselection (pages do not reload).
    virtual void NodeChanged(const TNaviNode* ANode, int AParam) {}
    virtual void ShowInsertState(TClientDataSet* DataSet);
    virtual void ShowBrowseState(TClientDataSet* DataSet);
    virtual void ShowEditState(TClientDataSet* DataSet);
    virtual void ShowDataSetState(TClientDataSet* DataSet);
    virtual void PageActivating(const void* AParam) {}
    // APrevPage: the page shown before, -1 right after the pages were created.
    virtual void PageActivated(const void* AParam, int APrevPage) {}
    // Ctrl+D, Ctrl+F, Ctrl+I, Ctrl+Q, Ctrl+S with the key's character code.
    virtual void DoShortCut(int AKey) {}

    // Shows page TargetPage with PageParam.
    void SwitchPage();
    void SetPanelCaption(const QString& Value);
    // Used by the control panel only; true when the page closed.
    bool CloseByParent();
    void SetCurNode(const TNaviNode* Node);
    void SetLoadedNode(const TNaviNode* Node);

    QString GetLevel0Code() const { return CurNode.Level0Code; }
    QString GetLevel1Code() const { return CurNode.Level1Code; }
    QString GetLevel1Name() const { return CurNode.Level1Name; }
    QString GetLevel2Code() const { return CurNode.Level2Code; }
    QString GetLevel2Name() const { return CurNode.Level2Name; }
    QString GetLevel3Code() const { return CurNode.Level3Code; }
    QString GetLevel3Name() const { return CurNode.Level3Name; }

    static QString CurrentSchoolYear();
    static QString CurrentTerm();
    // A 4-digit year typed into a school-year edit becomes "yyyy/yyyy+1"; raises AppError for a
    // text that is not a number or a year outside 1980..9998.
    static void CompleteSchoolYear(QLineEdit* Sender);

    void Dispatch(int message, qintptr wParam, qintptr lParam) override;

    void actCloseExecute();
    void actHelpExecute();

protected:
    void FormShow() override;
    void FormClose() override;
};
