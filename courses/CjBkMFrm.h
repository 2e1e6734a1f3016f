#pragma once
// TCjBkManForm ("补(缓、缺)考录入"): the academic office changes a student's grade of the current or
// the previous term into a make-up, deferred or absent grade. A general senior student's grades are
// his modules' records (score, study record, credits); every other student's are his course
// grades. Every edited row must carry one of those grade types; each is saved with its own call.
#include "courses/CjSFrm.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <functional>

class QAction;
class TDBGridEhVorendEx;

class TCjBkManForm : public TManBase3Form {
    Q_OBJECT
public:
    TCjBkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsCjXcMod; // course grades
    TDataSource dsCjXcMod{&cdsCjXcMod};
    TClientDataSet cdsCJGzMod; // module records
    TDataSource dsCJGzMod{&cdsCJGzMod};
    TClientDataSet cdsMbCJLX, cdsMbKSLX, cdsMbXFLX, cdsMbNJ;
    TDBGridEhVorendEx* dbgResult2 = nullptr;

    TXSCJData XSCJData;
    bool ModuleMode = false;
    QAction* actXFLX = nullptr;
    QAction* actReturn = nullptr;

    void AfterOpen() override;
    // Opened from the selector: the students' index, the make-up page's caption.
    std::array<int, 5> IndexLevelsFor() const override { return {101, 201, 301, 401, 0}; }
    QString CaptionFor() const override { return XSCJData.PageCaption; }
    void CloseForHandOver() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void LoadData(const TNaviNode* ANode) override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void SaveData() override;
    void ShowDataSetState(TClientDataSet* DataSet) override;
    void UpdatePanelState() override;

    // "open_xs_cj_bk" for the student of the node: the current and the previous term.
    QByteArray OpenMakeUps(int AOp, const QString& AFxm = QString(), const QString& AXkm = QString());

private:
    void SetGridMode(bool AModules);
    void ChangeCreditType();
    void SaveRows(TClientDataSet& ARows, const QString& AProgress, const std::function<void()>& ASend);
};
