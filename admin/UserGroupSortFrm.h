#pragma once
// TUserGroupSortForm: the order of a parent group's sub-groups, moved one place at a time and
// saved as the rows' GROUP_ORDER.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QListWidget;

// Moves the item at source to target (one place up or down) and selects target: moving the first
// item up leaves the order and clears the selection, moving the last item down leaves both.
void MoveListBoxItem(QListWidget* ListBox, int Source, int Target);

class TUserGroupSortForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TUserGroupSortForm(QWidget* parent = nullptr);

    QListWidget* lstGroup = nullptr;
    TClientDataSet cdsGroup; // "open_sys_group" op 4: the parent's sub-groups in their order

    void Load(const QString& AParentId, const QString& ASchool);
    void actUpExecute();
    void actDownExecute();
    // Each item's position into GROUP_ORDER of its row, sent as SYS_GROUP's change set.
    void actOkExecute();
};

int ShowUserGroupSort(const QString& AParentId, const QString& ASchool);
