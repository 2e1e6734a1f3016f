#pragma once
// TYdSpManForm: the approval workbench of function 40. Central schools and bureaus see the
// applications by stage, tick rows and agree or refuse them in one run; the server checks that the
// user is the next approver of each and advances its state. The other pages show what waits
// elsewhere, what was approved and refused, and the result of a search over every record.
#include "shell/ManBase3Frm.h"

#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class TCcClientDataSet;
class TDBGridEhVorendEx;

class TYdSpManForm : public TManBase3Form {
    Q_OBJECT
public:
    TYdSpManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdSpManForm() override;

    // The lists: 0..3 the stages of "待本局审批", then pages 1 to 6.
    enum { lsXX, lsCZ, lsPG, lsZG, lsD2, lsD3, lsD4, lsY, lsW, lsS, lsCount };
    struct TSpList;
    std::array<std::unique_ptr<TSpList>, lsCount> Lists;
    TClientDataSet& List(int AList) const;
    TDBGridEhVorendEx* Grid(int AList) const;

    QTabWidget* pgcXXLX = nullptr;
    std::array<QComboBox*, 6> cobSPD{};  // the change-kind filter of pages 0 to 5
    std::array<QLineEdit*, 6> cedtXM{};  // the name search of pages 0 to 5
    std::unique_ptr<TCcClientDataSet> cdsSPLX, cdsMbSX, cdsMbYD;
    std::unique_ptr<TClientDataSet> cdsSchools; // op 21: the schools the user may search
    QString RightJyjSpZxx;                      // "YD_RIGHT_JYJ_SP_ZXX"

    QAction *actSelAll = nullptr, *actSelNo = nullptr, *actOrder = nullptr, *actSearch = nullptr,
            *actDetail = nullptr, *actLook = nullptr, *actDeleteNO = nullptr;

    // The list shown (the stage's list on page 0).
    int CurrentList() const;
    TClientDataSet* CurrentData() const;
    QByteArray OpenSpData(int AOp, const QString& ACondition = QString());

    void LoadData(const TNaviNode* ANode) override;
    void pgcMainChange();
    void pgcXXLXChange();
    void ClearSelection();
    void ShowListCount();
    void CloseOtherLists(int APage);
    void PostLocalDecision(int ADecision, TClientDataSet& ARow, const QString& AOpinion);
    // A move between counties ("22" out, "04" in) is decided on the other county's server first;
    // its answer is the state there.
    static bool IsCrossCounty(TClientDataSet& ARow);
    QString OtherCountyAddress(TClientDataSet& ARow) const;
    QString PostOtherCountyDecision(int ADecision, TClientDataSet& ARow, const QString& AOpinion);
    void MarkArchiveMoved(TClientDataSet& ARow, const QString& AAddress);
    // The archive from the sending to the receiving server, then both sides closed (the sending
    // county's first); "数据迁移未完成！" when the migration did not end whole.
    void MigrateRow(TClientDataSet& ARow, bool& ANotWait);
    // "继续迁移": the approved rows of "待对方县转学审批" whose archive has not moved.
    void actContinueMoveExecute();
    QAction* actContinueMove = nullptr;

    void actInsertExecute() override; // 同意
    void actDeleteExecute() override; // 不同意
    void actSelAllExecute();
    void actSelNoExecute();
    // The tools around the lists.
    void cobSPDSelect(int APage);
    void actLookExecute();
    void actSearchExecute();
    void actDeleteNOExecute();
    void actOrderExecute();
    void dbgResultDblClick();

    void AfterOpen() override;
    bool IsModified() override { return false; }
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void NodeChanged(const TNaviNode*, int) override {}

private:
    void RunDecisions(bool AAgree);
    int m_page = 0;
};
