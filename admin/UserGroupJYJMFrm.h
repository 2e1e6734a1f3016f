#pragma once
// TUserGroupJYJManForm: the bureau's groups in two levels: sub-groups added only under 学校组, the
// members of a group shown (they are changed on the account page).
#include "admin/UserGroupMFrm.h"

class TUserGroupJYJManForm : public TUserGroupManForm {
    Q_OBJECT
public:
    TUserGroupJYJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsGroupUser; // the members of one group, shown
    QAction* actShowUsers = nullptr;

    void ApplyNode() override;
    void actDeleteExecute() override;
    void actShowUsersExecute();

protected:
    // The bureau's groups keep the function's caption.
    QString CaptionFor() const override;
    QString School() const override;
    int FirstLevel() const override { return 0; }
    int LastLevel() const override { return 1; }
    bool MayAdd() const override;
    void GroupsChanged() override { Reload(); }
    int DefaultsOp() const override;
    QString DefaultsHint() const override;
    QString NodePanelCaption() const override;
    void DeleteLinkClicked() override;
    QAction* MembersAction() const override { return actShowUsers; }
};
