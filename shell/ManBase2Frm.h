#pragma once
// TManBase2Form: a manage form over the records of the students of a class. A class node shows
// the whole class, a student node only that student's rows; the data is loaded again only when
// the school or the class changed, so moving between students of one class only refilters.
#include "shell/ManBaseNormalFrm.h"

class QTabWidget;
class TCcDBEdit;
class TDBGridEhVorendEx;
class TDBMemo;

class TManBase2Form : public TManBaseNormalForm {
    Q_OBJECT
public:
    // ADesc: the page described as data (see TManBaseNormalForm).
    TManBase2Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc = nullptr);
    ~TManBase2Form() override;

    QTabWidget* pgcMain = nullptr;
    QWidget* tabMain = nullptr;
    QWidget* pnlData = nullptr;
    TCcDBEdit* cdbeXH = nullptr;
    TCcDBEdit* cdbeXM = nullptr;
    TDBMemo* dmoMemo = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;

    // Derived forms open their data for a class or student node and call this one, which shows
    // the student-number column chosen in the settings (a described page loads from its
    // description).
    virtual void LoadData(const TNaviNode* ANode);

    void UpdatePanelState() override;
    void actInsertExecute() override;
    void dbgResultDblClick() { GridDblClick(); }

    // Hides the three student-number columns, shows the one the settings choose for the grade's
    // stage, binds ANumberEdit to it and gives its label the column's title.
    static void ShowNumberColumn(TClientDataSet* ADataSet, TCcDBEdit* ANumberEdit, const QString& AGradeCode);
    // The detail panel of the class variants in ASheet's column: number, name and memo.
    static QWidget* BuildStudentPanel(QWidget* ASheet, TCcDBEdit*& AXH, TCcDBEdit*& AXM, TDBMemo*& AMemo);
    // The panel read-only or editable; number and name stay read-only either way.
    static void SetStudentPanelReadOnly(QWidget* APanel, bool AReadOnly, TCcDBEdit* AXH, TCcDBEdit* AXM);
    // After an insert: the focus on the name, and Enter moves it on to the first field to fill.
    static void FocusStudentName(TCcDBEdit* AXM);

protected:
    void LoadNode() override { LoadData(&CurNode); }
    QWidget* DataPanel() const override { return pnlData; }
    TDBGridEh* ResultGrid() const override;
    QWidget* RequiredPanel() const override;
};
