/*
 * Edits one set of functions that belongs to no single user or group, so the page works without
 * the index and starts loading as soon as it is handed over. The base class does the editing and
 * saving; this class names the table, the ops and the fixed school value. It keeps the base's
 * empty RowsArg and FillNewRow, so new rows carry no target columns.
 */
#include "admin/RightFuncGLYMFrm.h"

#include "core/StdGlbal.h"
#include "protocol/Admin.h"

#include <QAction>
#include <QLabel>
#include <QTreeWidgetItemIterator>

namespace rf = protocol::open_sys_right_func;

TRightFuncGLYManForm::TRightFuncGLYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TRightFuncBaseForm(AControlForm, AIndex, ASheet, QStringLiteral("所有可分配功能"))
{
    TakesHandOver(UserData);
    UsesIndex = false;
    TableName = QStringLiteral("SYS_GLYFUNC");
    lblYHGN->setText(QStringLiteral("已分配的功能"));
    for (QAction* a : {actAdd, actDel, actSave, actReturn})
        AddButton(a);
}

QString TRightFuncGLYManForm::SchoolValue() const
{
    return QStringLiteral("999990");
}

int TRightFuncGLYManForm::RowsOp() const
{
    return rf::AdminRows;
}

void TRightFuncGLYManForm::HandedOver()
{
    LoadTree(tvAppFunc, rf::Grantable, SysInfo.UserId);
    // The set reaches schools and central schools, whose every call of these functions is refused.
    QList<QTreeWidgetItem*> bureauOnly;
    for (QTreeWidgetItemIterator it(tvAppFunc); *it; ++it)
        if (protocol::IsBureauOnlyFunction(FuncTree::NodeId(*it)))
            bureauOnly.append(*it);
    for (QTreeWidgetItem* node : bureauOnly)
        FuncTree::Revoke(node);
    LoadTree(tvUserFunc, rf::AdminGranted, QString());
    // Both trees now show the server's state, so nothing is left to save.
    Modified = false;
}
