#include "exam/HKSBBaseMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/RmtSvrDm.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "protocol/Exam.h"
#include "protocol/ExamUpper.h"
#include "shell/ShowRecordFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace sb = protocol::open_hk_sb;
const QColor kMoneyGreen(192, 220, 192);

} // namespace

TSeleNjDlgForm::TSeleNjDlgForm(TClientDataSet& AGrades)
{
    Dialog = new QDialog;
    Dialog->setWindowTitle(QStringLiteral("年级选择"));
    auto* layout = new QVBoxLayout(Dialog);
    layout->addWidget(new QLabel(QStringLiteral("请选择")));
    auto* form = new QFormLayout;
    cobNJ = new QComboBox;
    cobNJ->setObjectName(QStringLiteral("cobNJ"));
    form->addRow(QStringLiteral("年级："), cobNJ);
    layout->addLayout(form);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    FillComboFromDataSet(cobNJ, AGrades, QStringLiteral("njsm"), QString(), QStringLiteral("njm"));
    connect(cobNJ, &QComboBox::currentIndexChanged, this, &TSeleNjDlgForm::UpdateOk);
    UpdateOk();
}

TSeleNjDlgForm::~TSeleNjDlgForm() { delete Dialog; }

// A report of no grade is never started: OK waits for a choice.
void TSeleNjDlgForm::UpdateOk() { Buttons->button(QDialogButtonBox::Ok)->setEnabled(cobNJ->currentIndex() >= 0); }

THKSBBaseManForm::TRun::TRun(THKSBBaseManForm& AForm) : Form(AForm)
{
    Form.Running = true;
    Form.UpdateActions();
}

THKSBBaseManForm::TRun::~TRun()
{
    Form.Running = false;
    Form.UpdateActions();
}

THKSBBaseManForm::THKSBBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                                   const std::array<int, 5>& ALevels)
    : THKStepForm(AControlForm, AIndex, ASheet, ADesc, ALevels, false), cdsBMXX(*DescribedData())
{
    DataLevels = nlSchool; // level 1: the node the member works on
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    dsCKSB.SetDataSet(&cdsCKSB);
    for (QAction* a : {actInsert, actDelete, actCancel, actSave, actClose})
        a->setVisible(false);
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
    const auto idle = [this] { return !Running; };
    const auto listed = [this] { return !Running && ListOpen(); };
    actTestConn = AddPageAction(QStringLiteral("测试连接"), QStringLiteral("测试连接上级服务器"), &THKSBBaseManForm::actTestConnExecute, idle);
    actSB = AddPageAction(QStringLiteral("上报"), QString(), std::function<void()>([this] { Report(); }), idle);
    actYSB = AddPageAction(QStringLiteral("查看上报情况"), QStringLiteral("查看服务器上已上报的信息"), std::function<void()>([this] {
                               QString caption;
                               cdsCKSB.Close();
                               cdsCKSB.SetData(UpperView(caption));
                               ShowRecords(&dsCKSB, nullptr, caption, QStringLiteral("关闭"));
                           }),
                           listed);
    actCK = AddPageAction(QStringLiteral("查看详细信息"), QString(), &THKSBBaseManForm::actCKExecute, listed);
    // Printing has no layout of its own.
    actDY = AddPageAction(QStringLiteral("打印"), QString(), std::function<void()>([] {}), listed);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }), idle);
    for (QAction* a : {actTestConn, actSB, actYSB, actCK, actDY, actReturn})
        AddButton(a);
    lblInfo->setText(QStringLiteral("提示：双击某条记录可查看该校具体信息"));
    connect(dbgResult, &QAbstractItemView::doubleClicked, this, [this] {
        if (actCK->isVisible() && actCK->isEnabled())
            actCK->trigger();
    });
    dbgResult->OnGetCellParams = [this](TDBGridEh& g, int row, int, TCellParamsEh& params) {
        const QString total = TotalCode();
        if (!total.isEmpty() && g.CellValue(row, QStringLiteral("hkxxdm")).toString().compare(total, Qt::CaseInsensitive) == 0)
            params.Background = kMoneyGreen;
    };
}

void THKSBBaseManForm::AfterOpen()
{
    const THkUpperTarget target = HkUpperTarget();
    SysInfo.HkUpperIP = target.Address;
    UpperAppId = target.AppId;
    UpperProcName = target.ReportProc;
    UpperRegion = target.Region;
    SysInfo.HkUpperSxm = GetRegionCode2();
    UsesIndex = true;
    THKStepForm::AfterOpen();
}

void THKSBBaseManForm::PageActivated(const void* AParam, int APrevPage)
{
    if (APrevPage != 0 || PageIndex == 0)
        return;
    THKStepForm::PageActivated(AParam, APrevPage);
    cdsBMXX.Close();
    UpdateActions();
}

bool THKSBBaseManForm::ListOpen() const { return cdsBMXX.Active() && CurNode.Level == 1; }

QString THKSBBaseManForm::TotalCode() const { return SysInfo.SXM; }

void THKSBBaseManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    if (CurNode.Level == 1) {
        if (CurNode.Level1Code.size() == 5)
            TakeGradeSubject(CurNode.Level1Code);
        cdsBMXX.SetData(LoadList());
        teqa::applyFieldDesc(*Desc(), cdsBMXX);
        SetDataSource(EditSource);
    } else {
        cdsBMXX.Close();
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsBMXX);
    UpdateActions();
}

QByteArray THKSBBaseManForm::OpenLocal(int AOp, const QStringList& ATexts)
{
    QVariantList values{QString()};
    for (int i = 0; i < 6; ++i)
        values << ATexts.value(i);
    return teqa::openProc(sb::Proc, AOp, values);
}

QByteArray THKSBBaseManForm::OpenUpper(int AOp, const QStringList& ATexts)
{
    QVariantList params{AOp};
    for (int i = 0; i < 6; ++i)
        params << ATexts.value(i);
    params << SysInfo.HkUpperSxm;
    // The upper server takes the county's ticket for this function, signed for its region.
    RemoteServerDataModule->NoteRemoteCounty(SysInfo.HkUpperIP, UpperRegion, QStringLiteral("上级服务器"));
    TRemoteServerDataModule::TFunctionScope scope(*RemoteServerDataModule, UpperFunction);
    return RemoteServerDataModule->OpenServerProc(UpperProcName, params, UpperAppId, SysInfo.HkUpperIP);
}

void THKSBBaseManForm::SaveUpper(TClientDataSet& AUpper)
{
    if (AUpper.ChangeCount() == 0)
        return;
    RemoteServerDataModule->NoteRemoteCounty(SysInfo.HkUpperIP, UpperRegion, QStringLiteral("上级服务器"));
    TRemoteServerDataModule::TFunctionScope scope(*RemoteServerDataModule, UpperFunction);
    RemoteServerDataModule->SaveClientData(TableName, AUpper, UpperAppId, true, SysInfo.HkUpperIP);
}

void THKSBBaseManForm::DeleteUnmatched(TClientDataSet& ALocal, TClientDataSet& AUpper)
{
    AUpper.First();
    while (!AUpper.Eof()) {
        if (ALocal.Locate(QStringLiteral("KH"), FieldText(AUpper, "KH")))
            AUpper.Next();
        else
            AUpper.Delete();
    }
}

void THKSBBaseManForm::MergeTermRows(TClientDataSet& ALocal, TClientDataSet& AUpper, const QStringList& AKey)
{
    const QString nd = Stamp("ND"), pc = Stamp("PC");
    const auto keyOf = [&AKey](TClientDataSet& ds) {
        QVariantList values;
        for (const QString& f : AKey)
            values << FieldText(ds, f.toLatin1().constData());
        return values;
    };
    const QString key = AKey.join(u';');
    const QString termKey = key + QStringLiteral(";ND;PC");
    AUpper.First();
    while (!AUpper.Eof()) {
        const bool thisTerm = FieldText(AUpper, "ND") == nd && FieldText(AUpper, "PC") == pc;
        if (thisTerm && !ALocal.Locate(key, AKey.size() == 1 ? keyOf(AUpper).first() : QVariant(keyOf(AUpper))))
            AUpper.Delete();
        else
            AUpper.Next();
    }
    for (ALocal.First(); !ALocal.Eof(); ALocal.Next()) {
        AUpper.Locate(termKey, QVariant(keyOf(ALocal) + QVariantList{nd, pc})) ? AUpper.Edit() : AUpper.Append();
        CopyRecordFields(ALocal, AUpper);
        SetFieldValues(AUpper, {QStringLiteral("HKSXM"), QStringLiteral("ND"), QStringLiteral("PC")}, {SysInfo.HkUpperSxm, nd, pc});
        AUpper.Post();
    }
    SaveUpper(AUpper);
}

void THKSBBaseManForm::MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper) { DeleteUnmatched(ALocal, AUpper); }

void THKSBBaseManForm::ReportSchool(const QString&) {}

void THKSBBaseManForm::ShowSchoolDetail() {}

void THKSBBaseManForm::actCKExecute()
{
    cdsCKSB.Close();
    ShowSchoolDetail();
}

void THKSBBaseManForm::actTestConnExecute()
{
    const QString address = SysInfo.HkUpperIP;
    try {
        // The upper server listens where the client reaches its servers.
        TestServerPort(address, SysInfo.ServerPort);
        RemoteServerDataModule->NoteRemoteCounty(address, UpperRegion, QStringLiteral("上级服务器"));
        TRemoteServerDataModule::TFunctionScope scope(*RemoteServerDataModule, UpperFunction);
        QStringList answer;
        RemoteServerDataModule->ExecServerProc(QLatin1String(protocol::upper::OpenExecSql::Proc.Name),
                                               {QLatin1String(protocol::upper::OpenExecSql::kPing)}, UpperAppId, address, answer);
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("上级服务器IP[%1]%2").arg(address, e.message()));
    }
    UiSeams::MessageDlg(QStringLiteral("上级服务器连接成功!"), CcUi::mtInformation, QMessageBox::Ok);
}

bool THKSBBaseManForm::SelectHkGrade(QString& AGradeName, QString& AGradeCode)
{
    TClientDataSet grades;
    grades.SetData(OpenLocal(sb::Grades));
    TSeleNjDlgForm dialog(grades);
    if (UiSeams::ExecModal(*dialog.Dialog) != QDialog::Accepted || dialog.cobNJ->currentIndex() < 0)
        return false;
    AGradeName = dialog.cobNJ->currentText();
    AGradeCode = dialog.cobNJ->currentData().toString();
    return !AGradeCode.isEmpty();
}

void THKSBBaseManForm::ReportSchools()
{
    TClientDataSet schools;
    schools.SetData(OpenLocal(sb::Schools));
    TProgressHideGuard hide;
    ProgressForm->ProgressStart(schools.RecordCount(), true);
    for (schools.First(); !schools.Eof(); schools.Next()) {
        if (ProgressForm->ProgressStep(schools.RecNo(), QStringLiteral("正在导出(%1)...").arg(FieldText(schools, "XXMC"))))
            throw SilentAbort();
        ReportSchool(FieldText(schools, "HKXXDM"));
    }
    ProgressForm->ProgressHide();
    UiSeams::MessageDlg(QStringLiteral("上报完成!"), CcUi::mtInformation, QMessageBox::Ok);
}

QString THKSBBaseManForm::Stamp(const char* AWhich) const
{
    const QString year = StampYear.isEmpty() ? SysInfo.XN : StampYear;
    const QString term = StampTerm.isEmpty() ? SysInfo.XQ : StampTerm;
    if (QLatin1String(AWhich) == QLatin1String("ND"))
        return year.left(4);
    return term == QStringLiteral("上") ? QStringLiteral("1") : QStringLiteral("2");
}
