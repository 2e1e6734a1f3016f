#pragma once
// TUserJYJManForm: the bureau's accounts. Accounts of the groups under 教育局组 are created,
// changed and deleted here (the built-in "system" never); the groups under 学校组 and 中考组 take
// existing accounts of the county's schools and let them go again.
#include "admin/UserMFrm.h"

class TUserJYJManForm : public TUserManBaseForm {
    Q_OBJECT
public:
    TUserJYJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsPick; // the accounts picked for the group

    void actAddUserExecute() override;
    void actInsertExecute() override;

protected:
    QString School() const override;
    std::array<int, 5> TabLevels(int ATab) const override;
    int ListOp(QString& AGroup) const override;
    QString ListCaption() const override;
    QString GroupId() const override { return CurNode.Level2Code; }
    QString GroupName() const override { return CurNode.Level2Name; }
    bool MayEdit() const override;
    bool MayLeave() const override;
    bool MayListGroups() const override { return true; }
    QString DeleteQuestion() const override;
    QString LeaveQuestion() const override;
    void BeforeDelete() override;
    int ShowDialog(TUserEditValues& AValues) override;

private:
    bool UnderBureau() const;
    bool OnGroup() const;
};
