#pragma once
// TSelectUserAllForm ("选择用户"): builds a list of users across the bureau's groups, the school
// types, the schools and their groups. The dialog works on its own list; the caller's dataset
// receives it only on "确定并返回".
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QPushButton;
class QTreeWidgetItem;
class TDBGridEh;
class TPickTree;

class TSelectUserAllForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSelectUserAllForm(int Population, QWidget* parent = nullptr);
    ~TSelectUserAllForm() override;

    TPickTree* tvGroup = nullptr;
    TDBGridEh* dbgUser = nullptr;
    TDBGridEh* dbgResult = nullptr;
    QPushButton* btnAdd = nullptr;     // "添加->"
    QPushButton* btnAddAll = nullptr;  // "添加全部"
    QPushButton* btnDel = nullptr;     // "<-删除"
    QPushButton* btnSrcAll = nullptr;  // "全选" over the users
    QPushButton* btnSrcNo = nullptr;   // "全不选"
    QPushButton* btnDstAll = nullptr;  // "全选" over the chosen users
    QPushButton* btnDstNo = nullptr;
    TClientDataSet cdsUser;
    TClientDataSet cdsResult; // the chosen users: SELECT, USER_ID, USER_NM, USER_FULL_NM, USERLXSM
    TDataSource dsUser;
    TDataSource dsResult;

    // "pub_open_sys_group_user" [Op, kind, id, county, P4, P5, P6, P7, population].
    QByteArray CallGroupUser(int Op, const QString& P4, const QString& P5, const QString& P6, const QString& P7);
    void LoadTopLevel();
    void AddChildNodes(QTreeWidgetItem* node, const QByteArray& packet);
    static bool IsBureauBranch(QTreeWidgetItem* node);
    static QString SchoolCodeOf(QTreeWidgetItem* node);
    void LoadUsers(int Op, const QString& P4, const QString& P5);
    void tvGroupClick(QTreeWidgetItem* node);
    void actOkExecute();
    void actCancelExecute();
    void actAddExecute();
    void actAddAllExecute();
    void actDelExecute();
    void dbgUserDblClick();
    void dbgResultDblClick();

    // Replaces the rows of the caller's dataset with the chosen users.
    void CommitTo(TClientDataSet& ResultDataSet);

    void reject() override; // Esc and the close button ask as "取消" does

private:
    enum class Rows { Ticked, Current, All };
    void AddUsers(Rows which);
    // A row inserted through a grid (without a user id) goes at once.
    void DropEmptyRow(TClientDataSet& ds);

    int m_population;
    bool m_appending = false;
    bool m_closing = false;
};

int ShowSelectUserAll(TClientDataSet& ResultDataSet, int Population);
