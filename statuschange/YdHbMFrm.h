#pragma once
// TYdHBManForm: page 13 of the status-change function, the class change (换班). On a class node
// it lists the class's students (left) and those of another class of the grade (right); ticked
// students move across, one server call each, and both lists reload whatever happened. "导入"
// takes the moves from a sheet (TImportHBForm).
#include "shell/ManBaseNormalFrm.h"
#include "statuschange/YdSelectFrm.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class TDBGridEhVorendEx;
struct TYdTwoLists;

class TYdHBManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TYdHBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdHBManForm() override;

    TXSYDData YdData;
    std::unique_ptr<TClientDataSet> cdsXsSrc, cdsXsDst, cdsBJ, cdsXsHB;
    std::unique_ptr<TDataSource> dsXsSrc, dsXsDst;
    std::unique_ptr<TYdTwoLists> Lists;
    QLabel* lblYBJ = nullptr;
    QLabel* lblYCount = nullptr;
    QLabel* lblXCount = nullptr;
    QComboBox* cobBJ = nullptr;
    TDBGridEhVorendEx* dbgSrcBJ = nullptr;
    TDBGridEhVorendEx* dbgDstBJ = nullptr;
    QAction* actReturn = nullptr;
    QAction* actPutOut = nullptr;
    QAction* actGetIn = nullptr;
    QAction* actImport = nullptr;
    QAction* actSrcAll = nullptr;
    QAction* actSrcNoAll = nullptr;
    QAction* actDstAll = nullptr;
    QAction* actDstNoAll = nullptr;

    // "open_xs_yd" with the node's school, grade and class name.
    QByteArray OpenYdData(int AOp, const QString& AClassCode) const;
    void LoadClassList();
    virtual void LoadData();
    void ChangeClass(TClientDataSet& AList, const QString& AOldClassCode, const QString& AOldClassName, const QString& ANewClassCode,
                     const QString& ANewClassName);
    void UpdateSourceCount();
    void UpdateTargetCount();

    void cobBJSelect();
    void actPutOutExecute();
    void actGetInExecute();
    void actImportExecute();
    void actReturnExecute();

    void AfterOpen() override;
    void ApplyNode() override;
    void ShowDataSetState(TClientDataSet* DataSet) override;
    void DataSetCalcFields(TClientDataSet& DataSet) override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;

protected:
    // Entered from the hub: the classes' index from its root.
    std::array<int, 5> IndexLevelsFor() const override { return {101, 201, 301, 0, 0}; }
    void CloseForHandOver() override;
    QString CaptionFor() const override;
    void LoadNode() override;
    QString NodePanelCaption() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CloseLists();
    QString ChosenClassCode() const;
};
