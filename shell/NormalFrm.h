#pragma once
// TNormalForm: the base of every page of the control panel. It knows its place in the panel, the
// index node last received (CurNode) and the one whose data it shows (LoadedNode), switches to
// other pages of its function, and shows its data state in the panel's status bar.
#include "core/forms/ActionRules.h"
#include "shell/DockFrm.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class TCcTab;
class TClientDataSet;

// Where AddPageAction puts the button of its action: nowhere by default (the page places it itself,
// or the action has only its key), after the buttons of the page's function panel, or at the end
// of a row of the page's own. Buttons of one place stand in the order of the calls.
struct TButtonPlace {
    QLayout* Row = nullptr;
    QWidget* Parent = nullptr; // the button's parent while Row is on no widget yet
    bool FuncPanel = false;
    bool NoFocus = false; // Tab passes it by, as it passes the base buttons
};

class TNormalForm : public TDockForm, public TActionRules {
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
    // The rows of DataSet the status bar counts as unsaved: its change log plus Pending (a row
    // being edited). A page whose own notion of a change differs (ticks that are not data,
    // changes the server already holds) answers by it.
    virtual int UnsavedRows(TClientDataSet* DataSet, int Pending);
    virtual void PageActivating(const void* AParam) {}
    // APrevPage: the page shown before, -1 right after the pages were created. Opened from the
    // selector (page 0), a page runs the hand-over (HandOver).
    virtual void PageActivated(const void* AParam, int APrevPage);
    // Ctrl+D, Ctrl+F, Ctrl+I, Ctrl+Q, Ctrl+S with the key's character code.
    virtual void DoShortCut(int AKey) {}

    // ---- Actions (the rule list: EnableWhen, Allowed, UpdateActions, RequestUpdateActions)
    // An action of the page with a caption and a hint, whose trigger runs AHandler under the
    // central error handler (without a handler the page connects it itself), enabled by
    // AEnabledWhen, its button at APlace (a button follows its action's text, hint, enabled and
    // visible state).
    QAction* AddPageAction(const QString& ACaption, const QString& AHint, std::function<void()> AHandler,
                           TEnabledRule AEnabledWhen = {}, const TButtonPlace& APlace = {});
    template <class Owner>
    QAction* AddPageAction(const QString& ACaption, const QString& AHint, void (Owner::*AHandler)(),
                           TEnabledRule AEnabledWhen = {}, const TButtonPlace& APlace = {})
    {
        auto* owner = static_cast<Owner*>(this);
        return AddPageAction(ACaption, AHint, std::function<void()>([owner, AHandler] { (owner->*AHandler)(); }),
                             std::move(AEnabledWhen), APlace);
    }
    static constexpr TButtonPlace OnFuncPanel{.FuncPanel = true};
    static constexpr TButtonPlace OnFuncPanelNoFocus{.FuncPanel = true, .NoFocus = true};
    static TButtonPlace InRow(QLayout* ARow, QWidget* AParent = nullptr) { return {.Row = ARow, .Parent = AParent}; }
    // Called by the page registry once the page is fully built: from here on its actions follow
    // their rules (after the user's input on the page, a progress window showing or hiding, and
    // whenever the page asks).
    virtual void Constructed();

    // Shows page TargetPage with PageParam.
    void SwitchPage();
    void SetPanelCaption(const QString& Value);
    // The control panel's caption: the page's name as the user reads it.
    QString PanelCaption() const;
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

    // ---- The hand-over from the selector page
    // Copies the selector's datum into the page's records (TakesHandOver), then the page's own
    // state that follows it (DatumTaken). With index levels (IndexLevelsFor) the page starts
    // afresh (RestartIndex). Then the caption (CaptionFor), the actions, and what the page does
    // once it shows the step (HandedOver).
    void HandOver(const void* AParam);

protected:
    // A record the page keeps of what its selector hands it; Handed is the type the selector hands
    // over when the page keeps a fuller record (a base copies its part, the page the whole). Each
    // record named is copied, in the order named.
    template <class T, class Handed = T>
    void TakesHandOver(T& ARecord)
    {
        m_takeHandOver.push_back(
            [&ARecord](const void* AParam) { ARecord = *static_cast<const T*>(static_cast<const Handed*>(AParam)); });
    }
    // After the copy, before the index: the page's state that follows the datum (columns, hints,
    // the mode it starts in).
    virtual void DatumTaken() {}
    // The index levels the page shows, read after DatumTaken: a negative kind leaves its level as
    // it is; all 0 leave the index alone.
    virtual std::array<int, 5> IndexLevelsFor() const { return {}; }
    // The panel caption; empty leaves it.
    virtual QString CaptionFor() const { return QString(); }
    // The page's data closed (CloseForHandOver), no current or loaded node, ALevels set and the
    // index rebuilt (IndexRebuilt after): the hand-over's fresh start, also for a page that
    // switches the kind of its index.
    void RestartIndex(const std::array<int, 5>& ALevels);
    // Before the index is rebuilt: the page's data closed, its own state reset.
    virtual void CloseForHandOver() {}
    virtual void IndexRebuilt() {}
    // The last of the hand-over, the caption shown: reads the step needs once it is shown (a
    // period, a term), a load of a page without an index.
    virtual void HandedOver() {}
    // The button of AAction at APlace, for an action AddPageAction did not place (a base's, or one
    // with a button on several rows); a page without buttons of its own refuses.
    virtual QPushButton* PlaceButton(QAction* AAction, const TButtonPlace& APlace);

    void FormShow() override;
    void FormClose() override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::function<void(const void*)>> m_takeHandOver;
};
