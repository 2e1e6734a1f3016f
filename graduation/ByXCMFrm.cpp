#include "graduation/ByXCMFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintBymcConfigFrm.h"
#include "exchange/PrintByzsConfigFrm.h"
#include "exchange/XsInfoFrm.h"
#include "graduation/ByInitFrm.h"
#include "graduation/ByGridUi.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/DiplomaNumbers.h"
#include "protocol/Graduation.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"
#include "protocol/Values.h"

#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <optional>

namespace {

using teqa::Arg;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffReadOnly;
namespace byxx = protocol::open_xs_byxx;
namespace ins = protocol::open_xs_byxx_insertedit;

const QString kCaption = QStringLiteral("毕(结)业登记");

} // namespace

std::vector<teqa::FieldDesc> graduationFields(unsigned AStateFlags)
{
    return {{"BNBH", "班内编号", ftString, 10, ffReadOnly},
            {"XH", "学籍主号", ftString, 21, ffHidden | ffReadOnly},
            {"XM", "姓名", ftString, 30, ffReadOnly},
            {"XBM", "", ftString, 1, ffHidden},
            {"XBLook", "性别", ftString, 4, ffLookup | ffReadOnly, -1, "XB"},
            {"XSZTM", "", ftString, 2, ffHidden},
            {"XSZTLook", "毕(结)业", ftString, 10, ffLookup | AStateFlags, -1, "XSZT"},
            {"BYZSH", "毕业证书号", ftString, 21},
            {"BYRQ", "毕业日期", ftDateTime},
            {"BZ", "备注", ftString, 200},
            {"SFZ", "", ftString, 18, ffHidden},
            {"XNBH", "", ftString, 20, ffHidden},
            {"XJFH", "", ftString, 20, ffHidden}};
}

namespace {

const teqa::PageDesc kRegistration = {
    .DataSet = "cdsXSBY",
    .TableName = "XS_BYXX",
    .Fields = teqa::auditFields(graduationFields(0)),
    .Columns = {{"BNBH", "班内编号", 32}, {"XM"}, {"XBLook"}, {"XSZTLook"}, {"BYZSH"}, {"BYRQ"}, {"BZ"},
                {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}},
    .Open = {&byxx::Proc, {Arg::School, Arg::SchoolYear, Arg::Term, Arg::Class, Arg::Empty, Arg::Empty}},
    .IndexLevels = {138, 241, 363, 0, 0},
    .Caption = "毕(结)业登记",
    .Info = "提示: 操作前请先在左边索引栏里选择毕业班级，点击[初始化]可以为所有学生统一设置毕业和毕业证书号。",
};
const teqa::DescribedPageEntry kRegistrationPage("TByXCManForm", kRegistration, {byxx::Students});

// The dataset's controls off while a run walks its rows.
struct ControlsOff {
    TClientDataSet& ds;
    explicit ControlsOff(TClientDataSet& d) : ds(d) { ds.DisableControls(); }
    ~ControlsOff() { ds.EnableControls(); }
};

const QString kGraduated = QStringLiteral("98");
const QString kCompleted = QStringLiteral("99");

} // namespace

TByXCManForm::TByXCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TByXCManForm(AControlForm, AIndex, ASheet, kRegistration)
{
}

TByXCManForm::TByXCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc& ADesc)
    : TManBase2Form(AControlForm, AIndex, ASheet, &ADesc), cdsXSBY(*DescribedData())
{
    TakesHandOver(ByData);
    UsesIndex = true;
    DataLevels = nlClass;
    ReloadScope = rsEveryNode;
    // The grid is the page: the student panel of the base stays hidden.
    pnlData->hide();
    HideBaseActions({actDelete}, TBaseKey::Off);
    actInsert->setText(QStringLiteral("初始化"));
    const auto idle = [] { return !ProgressShown(); };
    const auto rows = [this, idle] { return idle() && teqa::hasRows(cdsXSBY); };
    EnableWhen(actInsert, rows);
    EnableWhen(actDelete, [] { return false; });
    EnableWhen(actSave, [this, idle] { return idle() && cdsXSBY.Active() && IsModified(); });
    actReturn = AddReturnAction();
    actReturn->setText(QStringLiteral("返回(&R)"));
    actRestore = AddPageAction(QStringLiteral("恢复"), QStringLiteral("恢复本班已毕业学生为在校"), &TByXCManForm::actRestoreExecute,
                               [this, rows] { return rows() && !IsModified() && !FieldText(cdsXSBY, "XSZTM").isEmpty(); },
                               OnFuncPanel);
    actBYZS = AddPageAction(QStringLiteral("毕业证书打印"), QStringLiteral("打印已毕业学生的毕业证书打印"), &TByXCManForm::actBYZSExecute,
                            rows, OnFuncPanel);
    actBYMC = AddPageAction(QStringLiteral("毕业名册打印"), QString(), &TByXCManForm::actBYMCExecute, rows, OnFuncPanel);
    actHistroy = AddPageAction(QStringLiteral("查看学生"), QStringLiteral("查看学生历史信息"), &TByXCManForm::actHistroyExecute,
                               rows, OnFuncPanel);
    PutButtonsBesideGrid(*this, dbgResult);
    EnterMovesToNextRow(dbgResult);
}

void TByXCManForm::AfterOpen()
{
    TManBase2Form::AfterOpen();
    // The drop-down offers only 毕业 and 结业.
    if (TClientDataSet* states = CodeTable(QStringLiteral("XSZT"))) {
        states->SetFilter(QStringLiteral("XSZTM='%1' or XSZTM='%2'").arg(kGraduated, kCompleted));
        states->SetFiltered(true);
    }
}

void TByXCManForm::UpdatePanelState() {}

QString TByXCManForm::NodePanelCaption() const
{
    return CurNode.Level == 2 ? QStringLiteral("%1(%2)").arg(kCaption, GetLevel2Name()) : kCaption;
}

QByteArray TByXCManForm::OpenByxx(int AOp, const QString& AXh) const
{
    return teqa::openProc(byxx::Proc, AOp, protocol::Values<byxx::Proc>{
                                               {"school", GetLevel1Code()}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                               {"class", CurNode.Level2Code}, {"stage", Stage()}, {"XH", AXh}});
}

void TByXCManForm::LoadData(const TNaviNode*) { LoadClassStudents(); }

void TByXCManForm::LoadClassStudents()
{
    m_runOffsets.clear();
    ShowClassRows(*this, cdsXSBY, *Desc(), OpenByxx(byxx::Students));
}

void TByXCManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // The class's students are all listed: a row the grid appends below them is no student.
    if (FieldText(DataSet, "XH").isEmpty())
        DataSet.Cancel();
}

void TByXCManForm::actInsertExecute()
{
    int mode = 0;
    QString start, date;
    if (ShowByInitForm(QStringLiteral("毕业初始化设置(%1)").arg(GetLevel2Name()), CurNode.GradeCode, cdsXSBY.RecordCount(), mode,
                       start, date)
        != QDialog::Accepted)
        return;
    // Typed but unsaved values are replaced for every student: the question says so.
    QString question = InitQuestion();
    if (cdsXSBY.State() == dsEdit || cdsXSBY.ChangeCount() > 0)
        question += QStringLiteral("\r\n\r\n已输入但尚未保存的毕(结)业、毕业证书号和毕业日期将被初始化的值替换。");
    if (UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    static const char* const own[] = {"XJFH", "XNBH", "SFZ", "BNBH"};
    ControlsOff disabled(cdsXSBY);
    m_runOffsets.clear();
    m_runStart = mode == TByInitForm::ModeRun ? start : QString();
    qint64 offset = 0;
    for (cdsXSBY.First(); !cdsXSBY.Eof(); cdsXSBY.Next(), ++offset) {
        cdsXSBY.Edit();
        cdsXSBY.FieldByName(QStringLiteral("XSZTM"))->SetAsString(InitialState());
        cdsXSBY.FieldByName(QStringLiteral("BYRQ"))->SetAsString(date);
        QString number;
        if (mode == TByInitForm::ModeRun) {
            number = protocol::NextDiplomaNumber(offset, start);
            m_runOffsets.insert(FieldText(cdsXSBY, "XH"), offset);
        } else {
            number = FieldText(cdsXSBY, own[mode]);
        }
        cdsXSBY.FieldByName(QStringLiteral("BYZSH"))->SetAsString(number);
        cdsXSBY.Post();
    }
    cdsXSBY.First();
}

// "取消" drops every pending change: an initialisation touched the whole class at once.
void TByXCManForm::actCancelExecute()
{
    if (cdsXSBY.State() == dsEdit || cdsXSBY.State() == dsInsert)
        cdsXSBY.Cancel();
    CancelData();
    m_runOffsets.clear();
    m_runStart.clear();
    ShowBrowseState(&cdsXSBY);
}

QString TByXCManForm::InitQuestion() const
{
    return QStringLiteral("确实要初始化%1学生的毕业信息吗?").arg(GetLevel2Name());
}

QString TByXCManForm::InitialState() const { return kGraduated; }

void TByXCManForm::SaveData()
{
    if (!cdsXSBY.Active())
        return;
    if (cdsXSBY.State() == dsEdit || cdsXSBY.State() == dsInsert)
        cdsXSBY.Post();
    teqa::openProc(byxx::Proc, byxx::BeforeSave, protocol::Values<byxx::Proc>{
                                                     {"school", GetLevel1Code()}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                     {"class", CurNode.Level2Code}, {"stage", Stage()}});
    const QString empty = QStringLiteral("学生%1的'%2'信息不能为空");
    {
        const TBookmark mark = cdsXSBY.GetBookmark();
        ControlsOff disabled(cdsXSBY);
        for (cdsXSBY.First(); !cdsXSBY.Eof(); cdsXSBY.Next()) {
            const QString name = FieldText(cdsXSBY, "XM");
            Check(FieldText(cdsXSBY, "XSZTM").isEmpty(), empty.arg(name, QStringLiteral("毕(结)业")), dbgResult);
            Check(FieldText(cdsXSBY, "BYRQ").isEmpty(), empty.arg(name, QStringLiteral("毕业日期")), dbgResult);
            const QString late = protocol::GraduationDateFault(cdsXSBY.FieldByName(QStringLiteral("BYRQ"))->AsDateTime().ToDate(), SysInfo.XN,
                                                               QStringLiteral("学生%1的").arg(name));
            Check(!late.isEmpty(), late, dbgResult);
            Check(FieldText(cdsXSBY, "BYZSH").isEmpty(), empty.arg(name, QStringLiteral("毕业证书号")), dbgResult);
        }
        if (cdsXSBY.BookmarkValid(mark))
            cdsXSBY.GotoBookmark(mark);
    }
    TClientDataSet cls;
    cls.SetData(OpenByxx(byxx::ClassRow));
    if (FieldText(cls, "SFBY") != QStringLiteral("是")
        && UiSeams::MessageDlg(QStringLiteral("学生毕业或结业后，将无法再编辑该班学生的所有数据，确实要保存吗?"), CcUi::mtConfirmation,
                               QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;

    // The changed rows go in one call, which the server applies whole or not at all. A number of
    // the initialisation's run goes as its offset: the server gives it from the start itself.
    QStringList xh, xm, state, date, number, remark, offset;
    // The window shows from the first row read to the server's answer.
    std::optional<TProgressRun> progress(std::in_place, cdsXSBY.RecordCount());
    {
        ControlsOff disabled(cdsXSBY);
        for (cdsXSBY.First(); !cdsXSBY.Eof(); cdsXSBY.Next()) {
            progress->Step(cdsXSBY.RecNo(), QStringLiteral("正在处理学生%1的毕业信息...").arg(FieldText(cdsXSBY, "XM")));
            if (cdsXSBY.UpdateStatus() == usUnmodified)
                continue;
            const QString student = FieldText(cdsXSBY, "XH");
            const QString typed = FieldText(cdsXSBY, "BYZSH");
            const auto run = m_runOffsets.constFind(student);
            const bool fromRun = run != m_runOffsets.constEnd() && protocol::NextDiplomaNumber(*run, m_runStart) == typed;
            xh << student;
            xm << FieldText(cdsXSBY, "XM");
            state << FieldText(cdsXSBY, "XSZTM");
            date << cdsXSBY.FieldByName(QStringLiteral("BYRQ"))->AsDateTime().ToDate().toString(QStringLiteral("yyyy/MM/dd"));
            number << (fromRun ? QString() : typed);
            remark << FieldText(cdsXSBY, "BZ");
            offset << (fromRun ? QString::number(*run) : QString());
        }
    }
    if (!xh.isEmpty())
        teqa::execProc(ins::Proc, ins::Register,
                       protocol::Values<ins::Proc>{{"school", GetLevel1Code()}, {"XH", xh}, {"XM", xm}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"XSZTM", state}, {"BYRQ", date}, {"date", SysInfo.ServerDate}, {"name", SysInfo.UserName}, {"BYZSH", number}, {"BZ", remark}, {"stage", Stage()}, {"schoolName", GetLevel1Name()}, {"className", GetLevel2Name()}, {"class", CurNode.Level2Code}, {"grade", CurNode.GradeCode}, {"start", m_runStart}, {"offset", offset}});
    progress.reset();
    // What the server stored, its stamps and numbers included.
    LoadClassStudents();
    ShowBrowseState(&cdsXSBY);
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("已成功将%1的学生设置为毕业，您可以打印该班学生的毕业证书和毕业名册!\r\n\r\n如果要取消毕业状态，请点击'恢复'按钮。")
                            .arg(GetLevel2Name()),
                        CcUi::mtInformation, QMessageBox::Yes);
}

void TByXCManForm::actRestoreExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要取消%1的学生毕业状态，并恢复到在校生吗？").arg(GetLevel2Name()), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Only the graduated and completed rows go back, in one call that the server applies whole or
    // not at all. The window shows from the first row read to the server's answer, the grid held.
    {
        TProgressRun progress(cdsXSBY.RecordCount(), false, [this] { SetGridEnabled(dbgResult, true); });
        SetGridEnabled(dbgResult, false);
        QStringList xh, blank;
        {
            ControlsOff disabled(cdsXSBY);
            for (cdsXSBY.First(); !cdsXSBY.Eof(); cdsXSBY.Next()) {
                progress.Step(cdsXSBY.RecNo(), QStringLiteral("正在取消学生%1的毕业状态...").arg(FieldText(cdsXSBY, "XM")));
                const QString state = FieldText(cdsXSBY, "XSZTM");
                if (state == kGraduated || state == kCompleted) {
                    xh << FieldText(cdsXSBY, "XH");
                    blank << QString();
                }
            }
        }
        if (!xh.isEmpty())
            teqa::execProc(ins::Proc, ins::Restore,
                           protocol::Values<ins::Proc>{{"school", GetLevel1Code()}, {"XH", xh}, {"XM", blank}, {"year", SysInfo.XN},
                                                       {"term", SysInfo.XQ}, {"XSZTM", blank}, {"BYRQ", blank},
                                                       {"date", SysInfo.ServerDate}, {"name", SysInfo.UserName}, {"BYZSH", blank},
                                                       {"BZ", blank}, {"stage", Stage()}, {"schoolName", GetLevel1Name()},
                                                       {"className", GetLevel2Name()}, {"class", CurNode.Level2Code},
                                                       {"grade", CurNode.GradeCode}, {"offset", blank}});
    }
    LoadClassStudents();
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("已成功取消%1的学生毕业状态并恢复到在校生。").arg(GetLevel2Name()), CcUi::mtInformation,
                        QMessageBox::Yes);
}

void TByXCManForm::actBYZSExecute()
{
    // The certificate follows the class: primary, compulsory, general senior or vocational.
    QString title = QStringLiteral("职高毕业证书"), vocational = QStringLiteral("是");
    if (Stage() == QLatin1String("1")) {
        title = QStringLiteral("小学毕业证书");
        vocational = QStringLiteral("%");
    } else if (Stage() == QLatin1String("2")) {
        title = QStringLiteral("义务教育证书");
        vocational = QStringLiteral("%");
    } else if (IsGeneralHighClass(CurNode.GradeCode, CurNode.ClassKindCode)) {
        title = QStringLiteral("普通高中毕业证书");
        vocational = QStringLiteral("否");
    }
    ShowPrintByzsConfig(8, title, GetLevel1Code(), Stage(), vocational, 35, ImeName, FieldText(cdsXSBY, "XH"),
                        CurNode.Level2Code, GetLevel2Name(), QString());
}

void TByXCManForm::actBYMCExecute()
{
    ShowPrintBymcConfig(6, QStringLiteral("毕业名册"), GetLevel1Code(), Stage(),
                        BoolToYesNo(IsVocationalHighClass(CurNode.GradeCode, CurNode.ClassKindCode)), 35, ImeName, Stage());
}

void TByXCManForm::actHistroyExecute()
{
    const QString state = FieldText(cdsXSBY, "LRR").isEmpty() ? QStringLiteral("01") : kGraduated;
    ShowXsInfo(17, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), Stage(), state, FieldText(cdsXSBY, "XM"),
               FieldText(cdsXSBY, "XH"), QString());
}
