#pragma once
// TZsFBManForm ("新生分班"): the admitted students of a new grade that the review has fully
// approved, put into the grade's classes. Left the students without a class, right those of the
// class picked above it; each list shows the position of its current row.
#include "graduation/ZsData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"

class QAction;
class QComboBox;
class QLabel;
class TDBGridEhVorendEx;

class TZsFBManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TZsFBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TZsFBManForm() override;

    TZSData ZSData;
    TClientDataSet cdsWFB, cdsYFB, cdsBJ;
    TDataSource dsWFB{&cdsWFB}, dsYFB{&cdsYFB};
    QLabel* lblHint = nullptr;
    QLabel* lblWFB = nullptr;
    QLabel* lblWFBCount = nullptr;
    QLabel* lblYFBCount = nullptr;
    QComboBox* cobBJ = nullptr;
    TDBGridEhVorendEx *dbgWFB = nullptr, *dbgYFB = nullptr;
    QAction *actReturn = nullptr, *actSelectAll = nullptr, *actNotSelectAll = nullptr, *actAllBJ = nullptr, *actNoAllBJ = nullptr;

    void cobBJSelect();
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actReturnExecute();

    void AfterOpen() override;
    bool IsModified() override { return false; }
    std::array<int, 5> IndexLevelsFor() const override { return {105, 205, 311, 0, -1}; }
    QString CaptionFor() const override;
    void CloseForHandOver() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;

private:
    QByteArray Open(int AOp, const QString& AXh = {}, const QString& AClass = {}, const QString& AClassName = {}, int AId = 0) const;
    // Assigns (AClass not empty) or unassigns the ticked rows of AList.
    void Move(TClientDataSet& AList, TDBGridEhVorendEx* AGrid, const QString& AMessage, bool AAssign);
    void Reload(const QString& AAtXh);
    void HookPositions(bool AOn);
    void ShowPositions();
};
