/*
 * Enters the ticked students of the chosen class into the roll of their new school, one after
 * another. Choosing a class in the index loads its rows into cdsXsZsRK, which the grid, the page
 * actions and the entry run share. The run works on the current row: it calls the server through
 * Open, and Mark or SetResult writes the outcome into that same row, so the list shows it without
 * a reload. The grid's enabled state doubles as the sign that a run is under way, and the actions
 * set up here test it.
 */
#include "graduation/ZsRKMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/NaviNode.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/ImportCheckFrm.h"
#include "exchange/MoveStuFrm.h"
#include "graduation/ZsLists.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "shell/ControlFrm.h"
#include "protocol/Values.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
namespace rk = protocol::open_xs_byxx_zs_rk;
const QString kCaption = QStringLiteral("新生档案入库");
// Both compared with SFRK and written into it by Mark, so it has to stay the very text the server
// delivers for an entered student; otherwise entered rows would be taken again.
const QString kYes = QStringLiteral("是");
} // namespace

TZsRKManForm::TZsRKManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    TakesHandOver(ZSData);
    setWindowTitle(kCaption);
    // A column kept on the client alone: the server does not deliver it, and SetResult and Mark
    // fill it during a run. It is added before the rows are prepared and loaded.
    cdsXsZsRK.AddField(QStringLiteral("RKRESULT"), ftString, 60, fkInternalCalc)->SetDisplayLabel(QStringLiteral("操作结果"));
    ZsLists::PrepareRows(cdsXsZsRK, "cdsXsZsRK");
    cdsImport.SetName(QStringLiteral("cdsImport"));
    // The check's own target: its keys only find the student, its labelled fields are compared.
    MakeImportCheckTarget(cdsImport);
    HideBaseActions({actDelete, actCancel, actSave, actClose}, TBaseKey::Off);

    // A run disables the grid, which makes this condition false and so blocks a second run,
    // ticking and the name check until the run has ended.
    const auto rows = [this] { return teqa::hasRows(cdsXsZsRK) && dbgResult->isEnabled(); };
    actInsert->setText(QStringLiteral("入库迁移档案"));
    actInsert->setToolTip(QStringLiteral("为所有已分班新生注册学籍并加入到新生库中"));
    EnableWhen(actInsert, rows);
    actXSMDHD = AddPageAction(QStringLiteral("新生名单核对"), QString(), &TZsRKManForm::actXSMDHDExecute, rows, OnFuncPanel);
    actSelectAll = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(cdsXsZsRK, true); }, rows, OnFuncPanel);
    actSelectAllNot = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(cdsXsZsRK, false); }, rows, OnFuncPanel);
    // Needs no rows, so the user can leave an empty page, but not in the middle of a run.
    actReturn = AddPageAction(QStringLiteral("返回"), QStringLiteral("返回前一窗体"), &TZsRKManForm::actReturnExecute,
                              [this] { return dbgResult->isEnabled(); }, OnFuncPanel);
    lblInfo->setText(QStringLiteral("提示: 点击\"入库\"将为已分班的学生注册学籍，如果是外地生将从外地服务器迁移档案。"));

    dbgResult = ZsLists::NewGrid("dbgResult", &dsXsZsRK,
                                 {{"XM", "姓名"}, {"XBLook", "性别"}, {"SFRK", "入库"}, {"RKRESULT", "操作结果"}, {"BYXXMC", "毕业学校"},
                                  {"SXLook", "来源省县"}, {"HKSXLOOK", "户籍省县"}, {"XZSM", "户籍镇街"}, {"JTDZ", "家庭地址"}, {"SFZ", "学籍主号"}},
                                 true);
    pnlMain->layout()->addWidget(dbgResult);
}

// The grid is a child widget and outlives this class's members, so it must let go of dsXsZsRK
// before that is destroyed.
TZsRKManForm::~TZsRKManForm()
{
    dbgResult->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

void TZsRKManForm::AfterOpen()
{
    // Set before the base call, so that the base already finds it true while it opens the page.
    UsesIndex = true;
    TManBaseNormalForm::AfterOpen();
}

// Sends one operation with the session's school, class, year and user. An empty AAddress is the
// default for calls not aimed at another county's server.
QByteArray TZsRKManForm::Open(int AOp, const QString& AAddress, int ACount) const
{
    // Students and Check concern the class as a whole, so they go out with XH and XM empty and ID
    // 0 even when a row is current. The other operations act on the current row, so the caller
    // must be standing on the right student.
    const bool row = teqa::hasRows(cdsXsZsRK) && AOp != rk::Students && AOp != rk::Check;
    return teqa::openProc(rk::Proc, AOp,
                          protocol::Values<rk::Proc>{{"XH", row ? FieldText(cdsXsZsRK, "XH") : QString()},
                                                     {"XM", row ? FieldText(cdsXsZsRK, "XM") : QString()},
                                                     {"loginCounty", SysInfo.SXM}, {"school", GetLevel1Code()},
                                                     {"schoolName", GetLevel1Name()}, {"class", GetLevel2Code()},
                                                     {"className", GetLevel2Name()}, {"grade", CurNode.GradeCode},
                                                     {"classKind", CurNode.ClassKindCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                     {"name", SysInfo.UserName}, {"date", SysInfo.ServerDate}, {"count", ACount},
                                                     {"ID", row ? cdsXsZsRK.FieldByName(QStringLiteral("ID"))->AsInteger() : 0}},
                          AAddress);
}

QString TZsRKManForm::CaptionFor() const { return kCaption; }

void TZsRKManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    // Level 2 is a class. On any other node the rows are closed, so that students of the class
    // left behind cannot be entered under the new node's codes.
    if (CurNode.Level == 2) {
        ZsLists::LoadRows(cdsXsZsRK, Open(rk::Students));
        SetPanelCaption(QStringLiteral("%1(%2%3)").arg(kCaption, GetLevel1Name(), GetLevel2Name()));
    } else {
        ZsLists::CloseRows(cdsXsZsRK);
        SetPanelCaption(kCaption);
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsXsZsRK);
}

// Adds the comparison as 0 or 1: with five students ticked, two of them already marked as entered,
// the result is 3.
int TZsRKManForm::CountToEnter()
{
    int count = 0;
    ZsLists::ForTicked(cdsXsZsRK, [&](int) {
        count += FieldText(cdsXsZsRK, "SFRK") != kYes;
        return true;
    });
    return count;
}

// Leaves SFRK as it is, so a student whose entry failed is still counted by CountToEnter and is
// taken again by the next run.
void TZsRKManForm::SetResult(const QString& AText)
{
    cdsXsZsRK.Edit();
    cdsXsZsRK.FieldByName(QStringLiteral("RKRESULT"))->SetAsString(AText);
    cdsXsZsRK.Post();
}

// Marks the current row as entered and shows the first field of the answer's first row as its
// result. The answer is unpacked before the row is edited, so unreadable data cannot leave the row
// in edit state. An answer without rows or fields gives an empty result text.
void TZsRKManForm::Mark(const QByteArray& AAnswer)
{
    TClientDataSet answer;
    answer.SetData(AAnswer);
    const QString outcome = answer.Active() && answer.RecordCount() > 0 && answer.FieldCount() > 0 ? answer.Fields(0)->AsString() : QString();
    cdsXsZsRK.Edit();
    cdsXsZsRK.FieldByName(QStringLiteral("SFRK"))->SetAsString(kYes);
    cdsXsZsRK.FieldByName(QStringLiteral("RKRQ"))->SetAsString(SysInfo.ServerDate);
    cdsXsZsRK.FieldByName(QStringLiteral("RKRESULT"))->SetAsString(outcome);
    cdsXsZsRK.Post();
}

void TZsRKManForm::actInsertExecute()
{
    RequireSelection(cdsXsZsRK, QStringLiteral("请先选择需要入库的学生!"));
    const int count = CountToEnter();
    Check(count == 0, QStringLiteral("您所选的%1所有学生都已入库").arg(GetLevel2Name()), dbgResult);
    // The answer is not read, so only an exception from this call can stop the entry before the
    // question is put.
    Open(rk::Check, {}, count);
    if (UiSeams::MessageDlg(QStringLiteral("确实要为所选择的%1新生注册学籍并加入到新生库吗? \r\n\r\n警告：该操作执行后有可能不能恢复。"
                                           "入库后如要取消，只能在一定时间内由教育局来执行。")
                                .arg(GetLevel2Name()),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    int entered = 0, moved = 0;
    bool notWait = false, stopped = false;
    {
        dbgResult->setEnabled(false);
        // Its destructor runs on every way out of the block, exceptions included. Being declared
        // before the progress and the spare dialog, it is destroyed after them, so the grid comes
        // back once both are gone. Merging the change log turns the marks into plain data, with no
        // pending changes left behind.
        const struct Done {
            TZsRKManForm* f;
            ~Done()
            {
                if (f->cdsXsZsRK.Active()) {
                    f->cdsXsZsRK.First();
                    f->cdsXsZsRK.MergeChangeLog();
                }
                f->dbgResult->setEnabled(true);
                f->UpdateActions();
            }
        } done{this};
        const int rows = cdsXsZsRK.RecordCount();
        ZsLists::TRun run(rows, true, {});
        TMoveStuFormSpare spare;
        ZsLists::ForTicked(cdsXsZsRK, [&](int row) {
            // Skips students entered earlier, so a run can be repeated with the same ticks.
            if (FieldText(cdsXsZsRK, "SFRK") == kYes)
                return true;
            if (!run.Step(row, QStringLiteral("正在处理学生%1...").arg(FieldText(cdsXsZsRK, "XM")))) {
                stopped = true;
                return false;
            }
            const QString county = FieldText(cdsXsZsRK, "SXM");
            // A student of the own county needs no archive move, just one call. An exception from
            // it is not caught here, unlike the failures of the other counties below.
            if (county == SysInfo.SXM) {
                Mark(Open(rk::EnterLocal));
                ++entered;
                return true;
            }
            QString address;
            try {
                // A county that cannot be reached costs only this student: the reason goes on his
                // row and the run continues.
                address = ZsLists::CountyAddress(county);
            } catch (const AppError&) {
                SetResult(QStringLiteral("网络不通"));
                return true;
            }
            try {
                int total = 0, saved = 0;
                run.Hide();
                const int result = ShowMoveStuForm(QStringLiteral("正在进行学生档案迁移(%1)...").arg(FieldText(cdsXsZsRK, "XM")),
                                                   FieldText(cdsXsZsRK, "XH"), address, QString(), county, SysInfo.SXM, row, rows, total,
                                                   saved, notWait, &spare);
                run.Show();
                // Joins the failure path below, so an unfinished move leads to neither the release
                // nor the entry.
                if (result != QDialog::Accepted)
                    throw AppError(QStringLiteral("数据迁移未完成！"));
                // The graduate's county releases him first: a re-run of a row that failed after
                // it finds the release done and completes the entry here.
                // His dialog goes while his county releases him, and the next student's is made
                // while he is entered here.
                RemoteServerDataModule->Overlap([&] { Open(rk::Release, address); }, [&] { spare.Drop(); });
                RemoteServerDataModule->Overlap([&] { Mark(Open(rk::EnterMoved)); }, [&] { spare.Make(); });
                // Moved students count in both numbers: three local and two moved ones give
                // entered 5 and moved 2, as the closing message words it.
                ++entered;
                ++moved;
            } catch (const AppError&) {
                SetResult(QStringLiteral("外地学生入库失败)"));
            }
            return true;
        });
    }
    if (!stopped)
        UiSeams::MessageDlg(QStringLiteral("入库完成！\r\n\r\n已成功将 %1 个(其中 %2 个外地生)学生入库，请到学生基本信息登记中查看结果。\r\n\r\n"
                                           "如果有未迁移档案的，请选中学生点击\"迁移档案\"按钮。")
                                .arg(entered)
                                .arg(moved),
                            CcUi::mtInformation, QMessageBox::Ok);
}

void TZsRKManForm::actXSMDHDExecute()
{
    ShowImportCheck(ImeName, QStringLiteral("新生名单校验"), QStringLiteral("xs_jbxx"), QStringLiteral("xsimport3.xls"), &cdsImport);
}

void TZsRKManForm::actReturnExecute()
{
    // The node is dropped and the target page set before the switch, which takes no arguments of
    // its own.
    SetCurNode(nullptr);
    TargetPage = 0;
    SwitchPage();
}
