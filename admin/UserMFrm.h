#pragma once
// The account pages: TUserManForm keeps a school's accounts, TUserJYJManForm the bureau's. Both
// list the members of a last-level group (tab "用户信息") or every account of their tree (tab
// "所有用户"), create and change accounts through the account dialog, tick accounts to delete them
// or take them out of the group, add existing accounts to the group and show an account's groups.
// TUserManBaseForm holds what the two share; each page says which list a node shows and which
// actions its tree allows.
#include "admin/UserAddEditFrm.h"
#include "shell/ManBase3Frm.h"
#include "shell/PageDesc.h"

#include "platform/dataset/ClientDataSet.h"

#include <array>
#include <vector>
#include <functional>

class QAction;
class QModelIndex;

// The account list's fields, a school's (with its teachers' columns) or the bureau's.
std::vector<teqa::FieldDesc> AccountFields(bool ASchool);

class TUserManBaseForm : public TManBase3Form {
    Q_OBJECT
public:
    TUserManBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc);

    TClientDataSet& cdsUser;
    TClientDataSet cdsGroupInfo; // the groups of one account
    QWidget* tabAll = nullptr;

    QAction* actAddUser = nullptr;
    QAction* actUpdate = nullptr;
    QAction* actDelUser = nullptr;
    QAction* actGroupCount = nullptr;
    QAction* actAll = nullptr;
    QAction* actNotAll = nullptr;
    QAction* actReturn = nullptr;

    // Closes the list, sets the tab's index levels and rebuilds the index tree.
    void ChangeIndex(int ATab);
    bool OnGroupTab() const;

    void ApplyNode() override;
    void actUpdateExecute();
    void actDelUserExecute();
    void actDeleteExecute() override; // takes the ticked accounts out of the group
    void actGroupCountExecute();
    void actAllExecute();
    void actNotAllExecute();
    void DataSetCalcFields(TClientDataSet& DataSet) override;
    virtual void actAddUserExecute() = 0;

protected:
    void HandedOver() override;
    // The school of the calls ("999990" for the bureau's tree).
    virtual QString School() const = 0;
    virtual std::array<int, 5> TabLevels(int ATab) const = 0;
    // The list a node shows: its "open_sys_userinfo" operation and group key; 0 closes the list.
    virtual int ListOp(QString& AGroup) const = 0;
    virtual QString ListCaption() const = 0;
    // The group the list's members belong to, for taking them out (key and name).
    virtual QString GroupId() const = 0;
    virtual QString GroupName() const = 0;
    // Changing, deleting and ticking accounts; taking them out of the group; their groups.
    virtual bool MayEdit() const;
    virtual bool MayLeave() const = 0;
    virtual bool MayListGroups() const = 0;
    virtual QString DeleteQuestion() const = 0;
    virtual QString LeaveQuestion() const = 0;
    // Each ticked account before it is deleted; an exception stops the run there.
    virtual void BeforeDelete() {}
    virtual int ShowDialog(TUserEditValues& AValues) = 0;
    // After the list loaded (the school's hint on nodes without groups).
    virtual void ListShown() {}

    bool Filled() const;
    // Loads the list for CurNode and positions it on the account when given.
    void Reload(const QString& AUserId = QString());
    // The keys of the accounts listed.
    QStringList ListedUsers();
    // Adds an account to a group with "open_sys_group_insertedit".
    void AddToGroup(int AOp, const QString& ASchool, const QString& AGroup, const QString& AGroupName, const QString& AUser);

private:
    // Runs AStep on every ticked row, which then leaves the list; the change log is merged at the
    // end, also when a step fails.
    void ForTicked(const std::function<QString()>& AHint, const std::function<void()>& AStep);
};

class TUserManForm : public TUserManBaseForm {
    Q_OBJECT
public:
    TUserManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsAddUser; // the school's accounts, ticked where in the group
    TClientDataSet cdsXK, cdsNJ; // the subjects and grades the list shows by name
    bool ShowEmptyHint = true;

    void actAddUserExecute() override;
    void actInsertExecute() override; // adds existing accounts to the group
    void ApplyNode() override;

protected:
    QString School() const override { return CurNode.Level1Code; }
    std::array<int, 5> TabLevels(int ATab) const override;
    int ListOp(QString& AGroup) const override;
    QString ListCaption() const override;
    // The list's group: a third-level group, or a second-level one without sub-groups, which is
    // the last level of its branch.
    QString GroupId() const override { return CurNode.Level == 4 ? CurNode.Level4Code : CurNode.Level3Code; }
    QString GroupName() const override { return CurNode.Level == 4 ? CurNode.Level4Name : CurNode.Level3Name; }
    bool MayLeave() const override;
    bool MayListGroups() const override { return MayLeave(); }
    QString DeleteQuestion() const override;
    QString LeaveQuestion() const override;
    int ShowDialog(TUserEditValues& AValues) override;
    void ListShown() override;

private:
    bool OnLastLevel() const;
    QString m_namesOf;        // the school whose subject and grade names are loaded
    bool m_leafGroup = false; // the node is a second-level group without sub-groups
};
