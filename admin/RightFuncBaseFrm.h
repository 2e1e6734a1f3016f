#pragma once
// The function-grant editors: on the left every function the signed-in administrator may hand
// out, on the right the functions granted to the page's target. Granting a node grants its
// ancestors (the path only) and its whole subtree; revoking a node takes emptied ancestors with
// it. A save sends only the difference between the right-hand tree and the stored grant rows.
// TRightFuncManForm (a group or user of a school or of the bureau) and TRightFuncGLYManForm (the
// administrators' one set) are the two editors.
#include "admin/UserData.h"
#include "shell/ManBaseNormalFrm.h"

#include <QList>

#include <functional>

class QLabel;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TClientDataSet;
class TPickTree;

// The trees' rules, apart from any page.
namespace FuncTree {

// The function id a node holds (0 for none).
int NodeId(const QTreeWidgetItem* node);
// The function rows (CPN_ID, CPN_NM, PARENT_FOLDER_ID) as a tree: top-level rows (parent 0) and
// each node's children in the rows' order; a closed dataset leaves the tree empty.
void Build(TPickTree* tree, TClientDataSet& rows);
// Grants selected (a node of another tree) in target: the missing part of its path is added at
// the end of each level, and its subtree replaces whatever the node held.
void Grant(const QTreeWidgetItem* selected, TPickTree* target);
// Removes node with its subtree, then every ancestor left without children.
void Revoke(QTreeWidgetItem* node);
// Every node's id, parents before their children.
QList<int> Ids(const QTreeWidget* tree);
// Brings the stored grant rows to ids: rows of other ids are deleted, each missing id is appended
// with its CPN_ID, APP_ID and, where the rows have them, the entry stamps; fillNew adds the
// target's columns to an appended row.
void ApplyDelta(TClientDataSet& rows, const QList<int>& ids, const QString& appId,
                const std::function<void(TClientDataSet&)>& fillNew);

} // namespace FuncTree

class TRightFuncBaseForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TRightFuncBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const QString& AAppCaption);

    TUserData UserData;
    TPickTree* tvAppFunc = nullptr;
    TPickTree* tvUserFunc = nullptr;
    QLabel* lblYHGN = nullptr;
    QSplitter* splRight = nullptr; // the target's functions, with what a page adds below them
    QWidget* pnlActions = nullptr; // the page's buttons between the trees
    QAction* actAdd = nullptr;
    QAction* actDel = nullptr;
    QAction* actReturn = nullptr;
    QAction* actExpand = nullptr;
    QAction* actCollap = nullptr;
    bool Modified = false;

    void actAddExecute();
    void actDelExecute();

    void AfterOpen() override;
    void SaveData() override;
    void CancelData() override;
    bool IsModified() override;

protected:
    // "open_sys_right_func" with its eleven values.
    QByteArray CallRightFunc(int AOp, const QString& A, const QString& B = QString());
    void LoadTree(TPickTree* ATree, int AOp, const QString& A);
    // The school value of every call: the node's school, or the bureau's code.
    virtual QString SchoolValue() const = 0;
    // Whether the tree on the left may be granted to a target now.
    virtual bool MayGrant() const = 0;
    // Whether the target may hold the function: one it may not is neither offered nor copied.
    virtual bool MayHold(int) const { return true; }
    // The op answering the stored grant rows, with its argument.
    virtual int RowsOp() const = 0;
    virtual QString RowsArg() const { return QString(); }
    // The target's columns of a new grant row.
    virtual void FillNewRow(TClientDataSet&) {}
    // A button of the page's column, following its action.
    QPushButton* AddButton(QAction* AAction);
    // Expand and collapse of a tree's pop-up menu, enabled while it has nodes.
    void AddTreeMenu(TPickTree* ATree, QAction*& AExpand, QAction*& ACollapse);
};
