/*
 * Connects the navigator base to the server. Each level loader puts the codes of the levels above
 * behind a common set of session values, runs its own procedure and returns the shared
 * ScratchData. A load therefore replaces the rows of the one before, and a caller must finish with
 * them before asking for another level. Some fourth-level rows are also copied into the data
 * module's caches.
 */
#include "shell/NaviFrm.h"

#include "shell/ControlFrm.h"
#include "shell/FuncFormTable.h"
#include "shell/NaviDm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "platform/dataset/AppError.h"
#include "protocol/Shell.h"

#include <QStatusBar>

TNaviForm::TNaviForm(QWidget* parent) : TNaviBaseForm(parent)
{
    // Ownership is recorded only when the module is created here, so a module that already existed
    // outlives this form.
    if (!NaviDataModule) {
        NaviDataModule = new TNaviDataModule;
        m_ownsDataModule = true;
    }
    ScratchData.SetName(QStringLiteral("ScratchData"));
    NaviDataModule->ClearLocalCaches();
    // Called here and not in the base constructor, where virtual calls would not reach this
    // class's loaders. The data module must exist by now.
    FormCreate();
}

TNaviForm::~TNaviForm()
{
    if (m_ownsDataModule) {
        delete NaviDataModule;
        // Cleared so that a later navigator sees no module and creates a new one.
        NaviDataModule = nullptr;
    }
}

void TNaviForm::CreateFunctionForms(int NodeId, TRequestObj* Request)
{
    if (!Request)
        return;
    const TFunctionPages pages = FunctionPages(NodeId);
    Request->CreatePages(pages.Classes, pages.High);
}

QString TNaviForm::NaviStatusText()
{
    if (SysInfo.AppId == QLatin1String("2"))
        return QStringLiteral("学年: %1    学期: %2").arg(SysInfo.XN, SysInfo.XQ);
    return QStringLiteral("欢迎使用学籍管理服务");
}

void TNaviForm::ShowNaviStatus()
{
    stbStatus->showMessage(NaviStatusText());
}

QVariantList TNaviForm::LevelParams(int Kind, int NodeId)
{
    // The order is positional: the loaders append their level codes behind these values.
    return {Kind, SysInfo.UserId, SysInfo.UserType, SysInfo.SXM, SchoolInfo.XXDM, NodeId, SysInfo.XN, SysInfo.XQ};
}

TClientDataSet* TNaviForm::Load(const protocol::Procedure& proc, QVariantList params, const QString& address)
{
    // An empty string closes every parameter list, so the first level sends 8 + 1 = 9 values and
    // the fifth, with four codes, 13.
    params.append(QString());
    // The level's codes make the loaders' arrays differ; each must be its declaration's.
    ScratchData.SetData(teqa::openWhole(proc, params, address));
    return &ScratchData;
}

TClientDataSet* TNaviForm::OpenDataFirst(int Kind, int NodeId)
{
    return Load(protocol::pub_open_data_first::Proc, LevelParams(Kind, NodeId));
}

TClientDataSet* TNaviForm::OpenDataSecond(int Kind, int NodeId, const QString& Level0Code)
{
    return Load(protocol::pub_open_data_second::Proc, LevelParams(Kind, NodeId) << Level0Code);
}

TClientDataSet* TNaviForm::OpenDataThird(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                         bool& HasSex)
{
    // Reset first, so that a true left by an earlier level does not survive; no kind sets it at
    // this level.
    HasSex = false;
    const QVariantList params = LevelParams(Kind, NodeId) << Level0Code << Level1Code;
    if (Kind == 355 || Kind == 356) {
        // Another county's classes: from that county's server, once its region was checked.
        QString address;
        MBDataModule->RemoteBureauAddress(Level1Code, address);
        RemoteServerDataModule->CheckRemoteSxm(Level1Code, SysInfo.AppId, SysInfo.XN, SysInfo.XQ, address);
        return Load(protocol::pub_open_data_third::Proc, params, address);
    }
    return Load(protocol::pub_open_data_third::Proc, params);
}

TClientDataSet* TNaviForm::OpenDataFourth(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                          const QString& Level2Code, bool& HasSex)
{
    HasSex = false;
    const QVariantList params = LevelParams(Kind, NodeId) << Level0Code << Level1Code << Level2Code;
    // These kinds return early: HasSex stays false and their rows are not cached.
    if (Kind == 439 || Kind == 440) {
        QString address;
        MBDataModule->RemoteBureauAddress(Level1Code, address);
        return Load(protocol::pub_open_data_fourth::Proc, params, address);
    }
    TClientDataSet* ds = Load(protocol::pub_open_data_fourth::Proc, params);
    // Merging walks ds to its end, so the caller must go back to the first row before reading.
    if (Kind == 401 || Kind == 442) {
        HasSex = true;
        // Per student: a student cached earlier gets the new values, so names never go blank.
        NaviDataModule->MergeStudents(*ds);
    } else if (Kind == 415) {
        HasSex = true;
        NaviDataModule->MergeTeachers(*ds);
    }
    return ds;
}

TClientDataSet* TNaviForm::OpenDataFifth(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                         const QString& Level2Code, const QString& Level3Code, bool& HasSex)
{
    HasSex = false;
    return Load(protocol::pub_open_data_fifth::Proc,
                LevelParams(Kind, NodeId) << Level0Code << Level1Code << Level2Code << Level3Code);
}

void TNaviForm::ClassReloaded(const TNaviNode& classNode)
{
    // The school code comes from Level1Code and the class from Level2Code, in the order
    // RemoveClassStudents expects.
    NaviDataModule->RemoveClassStudents(classNode.Level1Code, classNode.Level2Code);
}
