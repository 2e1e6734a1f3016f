/*
 * Takes the current year and term from SysInfo, works out the next pair, fills a list of schools
 * with their readiness, and after confirmation drives the rollover on the server one call at a
 * time. CallXqxx reads both term pairs from the page, so LoadRolloverStates has to fill them
 * before anything else is called. The cursor of cdsSJInfo is shared state: loading, checking and
 * the run all move it, and RunRolloverStep works on the row it stands on. A disabled grid marks a
 * load or run in progress and keeps the upgrade action off meanwhile.
 */
#include "admin/SysXqxxMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/FormMessages.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Admin.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "exchange/ExchangeUi.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QPushButton>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>

namespace {

namespace xq = protocol::open_sys_xqxx;

// Texts in the order of the server's step operations: entry 0 belongs to step 1, so reordering the
// texts alone would announce the wrong work.
const char* const kStepTexts[] = {"年级处理",     "班级处理",         "课程修习情况备份", "学生素质备份",
                                 "学生成绩备份", "班级管理权限备份", "成绩录入权限备份", "学校信息备份",
                                 "学生基本信息备份", "学习经历处理", "学生基本信息处理"};
// Must equal the number of texts above, because RunRolloverStep indexes them with step - 1; it
// also sets the length of the second progress bar.
constexpr int kSteps = 11;

const char* const kNote =
    "注：所有学校必须保持学期同步，由系统管理员统一执行学期升级。        进入新学期前，请先在[学籍变更审批]中处理掉所有学籍变更申"
    "请，如果是从下学期进入上学期，学校必须先在[毕业信息登记]中登记毕业生信息。";

} // namespace

// Returns a reference to the one stored function, so assigning to the result replaces the restart
// for every later call.
std::function<void()>& TSysXqxxManForm::Restart()
{
    static std::function<void()> restart = [] {
        // Started detached, so the new process outlives this one; no command-line arguments are
        // passed on to it.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
        QCoreApplication::exit(0);
    };
    return restart;
}

TSysXqxxManForm::TSysXqxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    auto* layout = new QVBoxLayout(this);
    lblNote = new QLabel(QString::fromUtf8(kNote), this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    layout->addWidget(lblNote);
    auto* terms = new QHBoxLayout();
    cedtCurrXN = new QLineEdit(this);
    cedtCurrXN->setObjectName(QStringLiteral("cedtCurrXN"));
    cedtCurrXQ = new QLineEdit(this);
    cedtCurrXQ->setObjectName(QStringLiteral("cedtCurrXQ"));
    for (QLineEdit* e : {cedtCurrXN, cedtCurrXQ})
        e->setReadOnly(true);
    terms->addWidget(new QLabel(QStringLiteral("当前学年"), this));
    terms->addWidget(cedtCurrXN);
    terms->addWidget(new QLabel(QStringLiteral("当前学期"), this));
    terms->addWidget(cedtCurrXQ);
    terms->addStretch(1);
    layout->addLayout(terms);

    cdsSJInfo.SetName(QStringLiteral("cdsSJInfo"));
    dsSJInfo.SetDataSet(&cdsSJInfo);
    dbgHint = teqa::newListGrid("dbgHint", {{"XXDM", "代码", 80}, {"XXMC", "学校名称", 260}, {"ZT", "状态", 360}}, &dsSJInfo);
    layout->addWidget(dbgHint, 1);

    // The caption is provisional: LoadRolloverStates replaces it with the target year and term.
    // The condition reads the grid's enabled state as a busy flag.
    actOK = AddPageAction(QStringLiteral("升级"), QStringLiteral("进入下一学期"), &TSysXqxxManForm::actOKExecute,
                          [this] { return teqa::hasRows(cdsSJInfo) && dbgHint->isEnabled(); });
    actOK->setObjectName(QStringLiteral("actOK"));
    actClose->setObjectName(QStringLiteral("actClose"));
    EnableWhen(actClose, [] { return true; });
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ActionButton(actOK, this));
    buttons->addWidget(ActionButton(actClose, this));
    layout->addLayout(buttons);
}

void TSysXqxxManForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    UsesIndex = false;
    SetPanelCaption(NodeCaption);
    // Loaded before the main window is told the form is ready, so a load that throws sends no such
    // message.
    LoadRolloverStates(SysInfo.XN, SysInfo.XQ);
    SendToMainWindow(WM_FORM_READY);
}

// Coming back to the page renews the caption and the count only; the readiness texts stay as
// LoadRolloverStates read them.
void TSysXqxxManForm::PageActivated(const void*, int)
{
    SetPanelCaption(NodeCaption);
    ShowSchoolCount();
}

// The list is read-only; its count and the current school still show beside it.
void TSysXqxxManForm::ShowSchoolCount()
{
    ReadOnlyData = true;
    ShowDataSetState(&cdsSJInfo);
}

// Every operation sends the same five values. The school stays empty for the calls that concern
// the whole county: Schools, Prepare and Save.
QByteArray TSysXqxxManForm::CallXqxx(int AOp, const QString& ASchool)
{
    return teqa::openProc(xq::Proc, AOp,
                          protocol::Values<xq::Proc>{{"year", cedtCurrXN->text()}, {"term", cedtCurrXQ->text()},
                                                     {"nextYear", NextXN}, {"nextTerm", NextXQ}, {"school", ASchool}});
}

void TSysXqxxManForm::LoadRolloverStates(const QString& XN, const QString& XQ)
{
    // Both edits and the next term come before the first CallXqxx, which reads them back from
    // here.
    cedtCurrXN->setText(XN);
    cedtCurrXQ->setText(XQ);
    NextTerm(XN, XQ, NextXN, NextXQ);
    actOK->setText(QStringLiteral("升级到%1学年%2学期").arg(NextXN, NextXQ));
    // Detached while the loop below walks the rows, which would otherwise refresh the count
    // display at each one; the run's callback attaches it again.
    cdsSJInfo.AfterScroll = nullptr;
    cdsSJInfo.SetData(CallXqxx(xq::Schools));
    dbgHint->setEnabled(false);
    TProgressRun run(cdsSJInfo.RecordCount(), false, [this] {
        // Folds the ZT texts posted by the loop into the base data, so they do not remain as
        // pending edits.
        cdsSJInfo.MergeChangeLog();
        // A school's code and every reason it cannot move on are read whole: the list scrolls instead.
        dbgHint->FitColumnsToContents(2400);
        dbgHint->setEnabled(true);
        cdsSJInfo.First();
        cdsSJInfo.AfterScroll = [this](TClientDataSet&) { ShowSchoolCount(); };
        ShowSchoolCount();
        UpdateActions();
    });
    for (cdsSJInfo.First(); !cdsSJInfo.Eof(); cdsSJInfo.Next()) {
        ProgressForm->ProgressStep(cdsSJInfo.RecNo(), QStringLiteral("正在获取%1的升级信息...").arg(FieldText(cdsSJInfo, "XXMC")));
        // A fresh dataset for each school, so no reply carries over to the next row.
        TClientDataSet state;
        state.SetData(CallXqxx(xq::State, FieldText(cdsSJInfo, "XXDM")));
        cdsSJInfo.Edit();
        cdsSJInfo.FieldByName(QStringLiteral("ZT"))->SetAsString(FieldText(state, "ZT"));
        cdsSJInfo.Post();
    }
}

// Judges the ZT texts already in the list and asks the server nothing. Only the exact text passes,
// so an empty state is refused too.
void TSysXqxxManForm::CheckAllUpgradable()
{
    // Keeps the grid from following the scan. The local struct's destructor turns the controls on
    // again, also when the loop throws.
    cdsSJInfo.DisableControls();
    struct Controls {
        TClientDataSet& Data;
        ~Controls() { Data.EnableControls(); }
    } controls{cdsSJInfo};
    // On a refusal the cursor stays on the school that caused it.
    for (cdsSJInfo.First(); !cdsSJInfo.Eof(); cdsSJInfo.Next())
        if (FieldText(cdsSJInfo, "ZT") != QStringLiteral("可升级"))
            throw AppError(FieldText(cdsSJInfo, "XXMC") + FieldText(cdsSJInfo, "ZT"));
}

// AStep counts from 1 and needs consecutive operation codes: step 1 shows kStepTexts[0] and calls
// FirstStep, step 11 shows kStepTexts[10] and calls FirstStep + 10.
void TSysXqxxManForm::RunRolloverStep(int AStep)
{
    Progress2Form->ProgressStep(cdsSJInfo.RecNo(), AStep,
                                QStringLiteral("%1正在升级到新学期...%2").arg(FieldText(cdsSJInfo, "XXMC"), QString::fromUtf8(kStepTexts[AStep - 1])));
    CallXqxx(xq::FirstStep + AStep - 1, FieldText(cdsSJInfo, "XXDM"));
}

void TSysXqxxManForm::actOKExecute()
{
    const QString question =
        QStringLiteral("目前是%1%2学期，确实要升级到%3%4学期吗?\r\n\r\n警告：该操作执行后不可恢复，升级前请备份好数据库。同时请确定各学校\r\n"
                       "上学期的信息是不是输入完整。如果升级过程有意外错误，请联系技术支持人员解决。")
            .arg(cedtCurrXN->text(), cedtCurrXQ->text(), NextXN, NextXQ);
    if (UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    // Comes before Prepare, so one school that is not ready stops the rollover before the server
    // is told to begin.
    CheckAllUpgradable();
    CallXqxx(xq::Prepare);
    {
        // The first bar counts one unit a school and five for saving: 20 schools make 25, and the
        // save step starts at 20. The enclosing block ends the run before the closing message
        // appears.
        TProgressRun run(cdsSJInfo.RecordCount() + 5, TProgressRun::TwoBars{kSteps, QStringLiteral("学校"), QStringLiteral("进度")}, false,
                         [this] {
                             dbgHint->setEnabled(true);
                             UpdateActions();
                         });
        dbgHint->setEnabled(false);
        // A school goes through all its steps before the next one begins. An exception from any
        // step leaves the loop, and then neither Save nor the restart is reached.
        for (cdsSJInfo.First(); !cdsSJInfo.Eof(); cdsSJInfo.Next())
            for (int step = 1; step <= kSteps; ++step)
                RunRolloverStep(step);
        run.Step(cdsSJInfo.RecordCount(), 5, QStringLiteral("正在保存升级信息..."));
        CallXqxx(xq::Save);
    }
    UiSeams::MessageDlg(QStringLiteral("欢迎您进入新学期，系统已成功升级到%1学年%2学期！\r\n\r\n点击确定后系统将重新启动，为保证系统正常运行，请在重新登录后\r\n"
                                       "按照提示完成新学期的数据设置!")
                            .arg(NextXN, NextXQ),
                        CcUi::mtInformation, QMessageBox::Yes);
    // The first call fetches the stored function, the second runs it.
    Restart()();
}
