/*
 * Declares the one-user dialog and SelectUserOne, the function that loads it, runs it and copies
 * out the chosen user.
 */
#pragma once
// TSelectUserOneForm ("选择用户(...)"): picks one user of a school's user groups.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QTreeWidgetItem;
class TDBGridEh;
class TPickTree;

class TSelectUserOneForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSelectUserOneForm(const QString& SchoolCode, QWidget* parent = nullptr);

    TPickTree* tvGroup = nullptr;
    TDBGridEh* dbgUser = nullptr;
    TClientDataSet cdsGroup;
    TClientDataSet cdsUser;
    // Declared after cdsUser, whose address it holds, so it is destroyed before the dataset.
    TDataSource dsUser;

    // "pub_open_sys_group_user" [Op, kind, id, county, school, P5, "", "", -1].
    QByteArray CallGroupUser(int Op, const QString& P5);
    void LoadGroupTree();
    void AddSubGroups(QTreeWidgetItem* node, const QString& ParentId);
    void tvGroupClick(QTreeWidgetItem* node);
    void actOkExecute();

private:
    // Fixed at construction and sent with both the group and the user queries.
    QString m_school;
};

int SelectUserOne(const QString& SchoolCode, const QString& CaptionSuffix, QString& UserId, QString& UserFullName);
