#pragma once
// TUserGroupManForm: a school's groups level by level under the index tree's school, first-level
// and second-level nodes: added where the tree takes sub-groups, their remarks edited, ordered,
// the usual sub-groups added, members ticked in or out, deleted. The server decides; the page
// offers only what it would allow.
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

#include <vector>

class QAction;

namespace teqa {
struct ColumnDesc;
struct FieldDesc;
}

class TClientDataSet;

// The accounts ticked for a group in the pick list (their ticks kept); for 学籍管理员组 the
// question AAdminQuestion must be answered Yes. False: nothing is to be written.
bool PickGroupMembers(TClientDataSet& ACandidates, const QString& ACaption, const QString& AHint, const QString& AGroupName,
                      const QString& AAdminQuestion);

// The group list's fields and columns, the school's and the bureau's.
std::vector<teqa::FieldDesc> GroupFields();
std::vector<teqa::ColumnDesc> GroupColumns();

class TUserGroupManForm : public TManBase3Form {
    Q_OBJECT
public:
    TUserGroupManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsGroup;
    TClientDataSet cdsDefault; // the usual sub-groups: SELECT, GROUP_NM, GROUP_ORDER, BZ
    TClientDataSet cdsAddUser; // the school's users with SELECT ticked for the members

    QAction* actUpdate = nullptr;
    QAction* actSort = nullptr;
    QAction* actDefault = nullptr;
    QAction* actUser = nullptr;
    QAction* actReturn = nullptr;

    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actUpdateExecute();
    void actSortExecute();
    void actDefaultExecute();
    void actUserExecute();
    void DataSetCalcFields(TClientDataSet& DataSet) override;

protected:
    // The 删除 link of the current row.
    virtual void DeleteLinkClicked();
    // What the button of 用户数目 runs: the members ticked in and out, or shown.
    virtual QAction* MembersAction() const { return actUser; }
    QString CaptionFor() const override;
    // The bureau's editor: its description, its school code and its tree's levels.
    TUserGroupManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc);

    void LoadData(const TNaviNode* ANode) override;
    QString NodePanelCaption() const override;

    // The school of the calls.
    virtual QString School() const { return CurNode.Level1Code; }
    // The levels whose nodes list groups: the first level's parent is "-1", the last level's
    // groups hold members.
    virtual int FirstLevel() const { return 1; }
    virtual int LastLevel() const { return 3; }
    // The group whose sub-groups the list shows ("-1" at the first level) and its name ("无").
    virtual QString ParentId() const;
    virtual QString ParentName() const;
    virtual bool MayAdd() const;
    // After groups were added or deleted: the list, and the index tree's branch.
    virtual void GroupsChanged();
    // The usual sub-groups' operation and the hint over them.
    virtual int DefaultsOp() const;
    virtual QString DefaultsHint() const;

    QByteArray OpenGroup(int AOp, const QString& AParent, const QString& AGroup);
    void ExecGroup(int AOp, const QString& AGroup, const QString& AName, int AOrder, const QString& AParent,
                   const QString& AUser, const QString& ARemark);
    void Reload(const QString& AGroupId = QString());
};
