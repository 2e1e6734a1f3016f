#pragma once
// TRightFuncManForm: the functions of a group or a user. The school's variant edits the groups of
// 办公组 and 权限组 and their members, the bureau's its groups under 教育局组 and their members; a
// user node also shows, for information, what he receives through his groups.
#include "admin/RightFuncBaseFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QGroupBox;

class TRightFuncManForm : public TRightFuncBaseForm {
    Q_OBJECT
public:
    TRightFuncManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QGroupBox* gbxGroup = nullptr;
    TPickTree* tvUserGroup = nullptr;
    QAction* actCopy = nullptr;
    QAction* actExpandGroup = nullptr;
    QAction* actCollapGroup = nullptr;
    TClientDataSet cdsCopyUser; // the users whose grants may be copied
    QString TargetId;
    QString TargetIsUser; // "是", "否", or empty without a target
    QString TargetKind;   // the kind of a user target (USERLXM)

    std::array<int, 5> IndexLevelsFor() const override;
    QString CaptionFor() const override { return UserData.Caption; }
    void CloseForHandOver() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    // The target's trees for CurNode, which becomes the loaded node.
    void ShowTargetRights();
    void actCopyExecute();

protected:
    QString SchoolValue() const override;
    bool MayGrant() const override;
    bool MayHold(int ACpnId) const override;
    int RowsOp() const override;
    QString RowsArg() const override { return TargetId; }
    void FillNewRow(TClientDataSet& ARows) override;

private:
    int GroupLevel() const { return UserData.IsSchool ? 3 : 2; }
    void ResolveTarget();
};
