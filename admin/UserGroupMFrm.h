#pragma once
// TUserGroupManForm: a school's groups level by level under the index tree's school, first-level
// and second-level nodes: added where the tree takes sub-groups, their remarks edited, ordered,
// the usual sub-groups added, members ticked in or out, deleted. The server decides; the page
// offers only what it would allow.
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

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

    void PageActivated(const void* AParam, int APrevPage) override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actUpdateExecute();
    void actSortExecute();
    void actDefaultExecute();
    void actUserExecute();

protected:
    void LoadData(const TNaviNode* ANode) override;
    QString NodePanelCaption() const override;

private:
    // The group whose sub-groups the list shows ("-1" at a school) and its name ("无").
    QString ParentId() const;
    QString ParentName() const;
    bool MayAdd() const;
    QByteArray OpenGroup(int AOp, const QString& AParent, const QString& AGroup);
    void ExecGroup(int AOp, const QString& AGroup, const QString& AName, int AOrder, const QString& AParent,
                   const QString& AUser, const QString& ARemark);
    void Reload(const QString& AGroupId = QString());
};
