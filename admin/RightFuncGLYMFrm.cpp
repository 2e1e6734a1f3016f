#include "admin/RightFuncGLYMFrm.h"

#include "core/StdGlbal.h"
#include "protocol/Admin.h"

#include <QAction>
#include <QLabel>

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
    LoadTree(tvUserFunc, rf::AdminGranted, QString());
    Modified = false;
}
