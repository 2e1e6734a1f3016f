/*
 * Carries what the pages reporting exam data to an upper server have in common: the local school
 * list, the report buttons, and the reading and saving of rows on that server. AfterOpen
 * determines the upper server, which the later calls rely on, and NodeChanged fills cdsBMXX for
 * the selected node. A report reads local rows with OpenLocal and upper rows with OpenUpper,
 * brings the upper ones into line and sends them with SaveUpper. Running, set for the lifetime of
 * a TRun, keeps the page's buttons disabled meanwhile, and cdsCKSB holds the rows of the detail
 * views.
 */
#include "exam/HKSBBaseMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/RmtSvrDm.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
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

// The exam rows' columns as the reports' views show them.
const QHash<QString, QString>& ViewCaptions()
{
    // Built once, on the first call. The keys are upper case and QHash is case-sensitive, so
    // callers have to pass an upper-case name; an unknown one gives an empty caption.
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> c;
        const std::pair<const char*, const char*> pairs[] = {
            {"HKXXDM", "会考学校代码"}, {"XXMC", "学校名称"}, {"RS", "上报人数"}, {"BMS", "报考人数"}, {"NJSM", "年级"},
            {"XKSM", "学科"}, {"QSH", "起始号"}, {"JSH", "结束号"}, {"SKS", "实考人数"}, {"KHS", "空号数"},
            {"TSKSLB", "特殊考生列表"}, {"SCBH", "县考场编号"}, {"SCBH_S", "市考场编号"}, {"KSLB", "考生列表"}, {"KHLB", "空号列表"},
            {"SJ_DD", "试卷大袋"}, {"SJ_XD", "试卷小袋"}, {"SJ_BY", "试卷备用袋"}, {"DTK_DD", "答题卡大袋"}, {"DTK_XD", "答题卡小袋"},
            {"TL", "英语听力磁带"}, {"BMG", "信息技术保密狗"}, {"GP", "信息技术光盘"}, {"KH", "考号"}, {"XM", "姓名"},
            {"SFZ", "身份证"}, {"BJMC", "班级名称"}, {"KD", "考点"}, {"ZWH", "座位号"}, {"YXXMC", "原学校名称"},
            {"YKH", "原学籍辅号"}, {"YDRQ", "学籍变更日期"}, {"ZCYY", "转出原因"}, {"ZCLX", "转出类型"},
            {"ZRLX", "转入类别"}, {"ZRYY", "转入原因"}, {"ND", "年度"}, {"PC", "批次"}};
        for (const auto& [name, caption] : pairs)
            c.insert(QLatin1String(name), QString::fromUtf8(caption));
        return c;
    }();
    return captions;
}

} // namespace

// Lets the user choose one of the grades in AGrades. The dialog has no parent and belongs to this
// object; its widgets become the dialog's children through the layout and go with it.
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
    // The box shows njsm and keeps njm as the item's data, which SelectHkGrade reads back as the
    // grade code.
    FillComboFromDataSet(cobNJ, AGrades, QStringLiteral("njsm"), QString(), QStringLiteral("njm"));
    connect(cobNJ, &QComboBox::currentIndexChanged, this, &TSeleNjDlgForm::UpdateOk);
    // Called by hand because the box was filled before the signal was connected, so the first
    // selection has not been seen.
    UpdateOk();
}

TSeleNjDlgForm::~TSeleNjDlgForm() { delete Dialog; }

// A report of no grade is never started: OK waits for a choice.
void TSeleNjDlgForm::UpdateOk() { Buttons->button(QDialogButtonBox::Ok)->setEnabled(cobNJ->currentIndex() >= 0); }

// Marks a report as running while the object exists; the destructor frees the buttons also when
// the report ends in an exception. Running is a flag and not a count, so a second TRun inside the
// first would free them as soon as the inner one ends.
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

// ADesc is used without a null check, and cdsBMXX is initialised from DescribedData, which needs
// the base constructor to have run.
THKSBBaseManForm::THKSBBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                                   const std::array<int, 5>& ALevels)
    : THKStepForm(AControlForm, AIndex, ASheet, ADesc, ALevels, false), cdsBMXX(*DescribedData())
{
    DataLevels = nlSchool; // level 1: the node the member works on
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    dsCKSB.SetDataSet(&cdsCKSB);
    // The list shows its described columns in their order, never the rest of the server's row.
    if (ADesc->Columns.empty()) {
        std::vector<teqa::ColumnDesc> columns;
        for (const teqa::FieldDesc& f : ADesc->Fields)
            if (!(f.Flags & teqa::ffHidden))
                columns.push_back({f.Name});
        teqa::buildDescribedColumns(*ADesc, columns, dbgResult);
    }
    HideBaseActions({actInsert, actDelete, actCancel, actSave, actClose}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
    const auto idle = [this] { return !Running; };
    // The actions working on the list need it open as well; connecting, reporting and returning
    // only need no report to be running.
    const auto listed = [this] { return !Running && ListOpen(); };
    actTestConn = AddPageAction(QStringLiteral("测试连接"), QStringLiteral("测试连接上级服务器"), &THKSBBaseManForm::actTestConnExecute,
                                idle, OnFuncPanel);
    actSB = AddPageAction(QStringLiteral("上报"), QString(), std::function<void()>([this] { Report(); }), idle, OnFuncPanel);
    actYSB = AddPageAction(QStringLiteral("查看上报情况"), QStringLiteral("查看服务器上已上报的信息"), std::function<void()>([this] {
                               QString caption;
                               cdsCKSB.Close();
                               // UpperView also fills caption, so it has to run before
                               // ShowRecords. The captions come after SetData, as CaptionView
                               // works on the fields of the loaded view.
                               cdsCKSB.SetData(UpperView(caption));
                               CaptionView(cdsCKSB);
                               ShowRecords(&dsCKSB, nullptr, caption, QStringLiteral("关闭"));
                           }),
                           listed, OnFuncPanel);
    actCK = AddPageAction(QStringLiteral("查看详细信息"), QString(), &THKSBBaseManForm::actCKExecute, listed, OnFuncPanel);
    actDY = AddPageAction(QStringLiteral("打印"), QString(), std::function<void()>([this] {
                              PrintGrid(dbgResult, QStringLiteral("%1(%2)").arg(BMData.StepCaption.trimmed(), CurNode.Level1Name), CountyUnit());
                          }),
                          listed, OnFuncPanel);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }),
                              idle, OnFuncPanel);
    lblInfo->setText(QStringLiteral("提示：双击某条记录可查看该校具体信息"));
    connect(dbgResult, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click must not get past the button's state: while a report runs, or where a
        // page hides the button, it does nothing.
        if (actCK->isVisible() && actCK->isEnabled())
            actCK->trigger();
    });
    dbgResult->OnGetCellParams = [this](TDBGridEh& g, int row, int, TCellParamsEh& params) {
        const QString total = TotalCode();
        // The row whose school code equals TotalCode is the total and gets its own colour. Without
        // the test for an empty total, every row with a blank code would match it.
        if (!total.isEmpty() && g.CellValue(row, QStringLiteral("hkxxdm")).toString().compare(total, Qt::CaseInsensitive) == 0)
            params.Background = kMoneyGreen;
    };
}

// The target is complete before the base's AfterOpen, so anything it sets going can already reach
// the upper server. OpenUpper dereferences UpperProc and therefore must not be called earlier.
void THKSBBaseManForm::AfterOpen()
{
    const THkUpperTarget target = HkUpperTarget();
    SysInfo.HkUpperIP = target.Address;
    UpperAppId = target.AppId;
    UpperProc = target.ReportProc;
    UpperRegion = target.Region;
    SysInfo.HkUpperSxm = GetRegionCode2();
    UsesIndex = true;
    THKStepForm::AfterOpen();
}

// Closing the list makes ListOpen false, which also disables the viewing and printing buttons.
void THKSBBaseManForm::HandedOver()
{
    cdsBMXX.Close();
}

// Gives the view's columns their captions and hides those left without one, then fills in missing
// school names. A caption in AOwn wins, even over ffHidden; next comes the page's description, and
// ViewCaptions serves only fields the description does not mention.
void THKSBBaseManForm::CaptionView(TClientDataSet& AView, const QHash<QString, QString>& AOwn)
{
    QHash<QString, QString> own;
    // Keys are brought to upper case because the field names are compared that way below.
    for (auto it = AOwn.begin(); it != AOwn.end(); ++it)
        own.insert(it.key().toUpper(), it.value());
    // Without the school's name its code says which school a row is.
    if (!AView.FindField(QStringLiteral("xxmc")) && !own.contains(QStringLiteral("HKXXDM")))
        own.insert(QStringLiteral("HKXXDM"), ViewCaptions().value(QStringLiteral("HKXXDM")));
    QHash<QString, const teqa::FieldDesc*> listed;
    for (const teqa::FieldDesc& f : Desc()->Fields)
        listed.insert(QString::fromLatin1(f.Name).toUpper(), &f);
    for (int i = 0; i < AView.FieldCount(); ++i) {
        TField* f = AView.Fields(i);
        const QString name = f->FieldName().toUpper();
        QString caption = own.value(name);
        // A described field that is hidden or has no label keeps an empty caption and so becomes
        // invisible, even if ViewCaptions knows its name.
        if (caption.isEmpty()) {
            const teqa::FieldDesc* d = listed.value(name);
            if (d && (d->Flags & teqa::ffHidden))
                caption.clear();
            else if (d && d->Label && *d->Label)
                caption = QString::fromUtf8(d->Label);
            else if (!d)
                caption = ViewCaptions().value(name);
        }
        f->SetVisible(!caption.isEmpty());
        if (!caption.isEmpty())
            f->SetDisplayLabel(caption);
    }
    // The upper server keeps codes, not names: the list names the county's schools.
    TField* name = AView.FindField(QStringLiteral("xxmc"));
    TField* code = AView.FindField(QStringLiteral("hkxxdm"));
    // Names can be filled in only if the view has both fields and the local list is open with
    // both; otherwise the view keeps what the server sent.
    if (!name || !code || !cdsBMXX.Active() || !cdsBMXX.FindField(QStringLiteral("xxmc")) || !cdsBMXX.FindField(QStringLiteral("hkxxdm")))
        return;
    const bool readOnly = name->ReadOnly();
    // The field may be read-only, which would refuse the assignment; its former state is put back
    // after the loop.
    name->SetReadOnly(false);
    for (AView.First(); !AView.Eof(); AView.Next()) {
        if (!name->AsString().isEmpty())
            continue;
        const QString listedName = cdsBMXX.Lookup(QStringLiteral("hkxxdm"), code->AsString(), QStringLiteral("xxmc")).toString();
        if (listedName.isEmpty())
            continue;
        AView.Edit();
        name->SetAsString(listedName);
        AView.Post();
    }
    name->SetReadOnly(readOnly);
    // The names are for display only: merging the log makes them part of the data, so they do not
    // count as changes to be saved.
    AView.MergeChangeLog();
    AView.First();
}

bool THKSBBaseManForm::ListOpen() const { return cdsBMXX.Active() && CurNode.Level == 1; }

QString THKSBBaseManForm::TotalCode() const { return SysInfo.SXM; }

// Loads the list for a level 1 node and closes it for any other. A call with AParam -1 changes
// nothing.
void THKSBBaseManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    if (CurNode.Level == 1) {
        // A five-character code is handed to TakeGradeSubject, and that has to happen before
        // LoadList, so the list can be read with what it sets.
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
}

// Sends an empty first value and then exactly six texts. QStringList::value returns an empty
// string past the end, so two texts are followed by four empty ones; a seventh would be dropped.
QByteArray THKSBBaseManForm::OpenLocal(int AOp, const QStringList& ATexts)
{
    QVariantList values{QString()};
    for (int i = 0; i < 6; ++i)
        values << ATexts.value(i);
    return teqa::openProc(sb::Proc, AOp, values);
}

// Unlike OpenLocal, the operation itself is the first value and the region code the last, eight in
// all: AOp, six texts, HkUpperSxm.
QByteArray THKSBBaseManForm::OpenUpper(int AOp, const QStringList& ATexts)
{
    QVariantList params{AOp};
    for (int i = 0; i < 6; ++i)
        params << ATexts.value(i);
    params << SysInfo.HkUpperSxm;
    // The upper server takes the county's ticket for this function, signed for its region.
    RemoteServerDataModule->NoteRemoteCounty(SysInfo.HkUpperIP, UpperRegion, QStringLiteral("上级服务器"), false);
    // Has to live until the call below has returned, as it sets the function under which the
    // request is made.
    TRemoteServerDataModule::TFunctionScope scope(*RemoteServerDataModule, UpperFunction);
    return RemoteServerDataModule->OpenServerProc(*UpperProc, params, UpperAppId, SysInfo.HkUpperIP);
}

// Sends the changes made to AUpper. With none it returns before contacting the server. The rows go
// to TableName, which has to be set by then.
void THKSBBaseManForm::SaveUpper(TClientDataSet& AUpper)
{
    if (AUpper.ChangeCount() == 0)
        return;
    RemoteServerDataModule->NoteRemoteCounty(SysInfo.HkUpperIP, UpperRegion, QStringLiteral("上级服务器"), false);
    TRemoteServerDataModule::TFunctionScope scope(*RemoteServerDataModule, UpperFunction);
    RemoteServerDataModule->SaveClientData(TableName, AUpper, UpperAppId, true, SysInfo.HkUpperIP);
}

// Removes the upper rows whose KH is not among the local ones. The deletions stay in AUpper until
// SaveUpper sends them.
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

// Makes the upper rows of the current year and term equal to the local ones and saves them. Rows
// of other terms are neither deleted nor overwritten, because both passes compare ND and PC. With
// AKey {"KH"} the first pass searches ALocal by "KH" and the second searches AUpper by "KH;ND;PC".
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
        // Locate takes a plain value for a single key field and a list for several, hence the two
        // forms.
        if (thisTerm && !ALocal.Locate(key, AKey.size() == 1 ? keyOf(AUpper).first() : QVariant(keyOf(AUpper))))
            AUpper.Delete();
        else
            AUpper.Next();
    }
    for (ALocal.First(); !ALocal.Eof(); ALocal.Next()) {
        // An existing row of this term is edited, so its other fields are kept; otherwise a new
        // one is added.
        AUpper.Locate(termKey, QVariant(keyOf(ALocal) + QVariantList{nd, pc})) ? AUpper.Edit() : AUpper.Append();
        CopyRecordFields(ALocal, AUpper);
        // Has to follow the copy, which could bring over the local row's own values for these
        // three fields.
        SetFieldValues(AUpper, {QStringLiteral("HKSXM"), QStringLiteral("ND"), QStringLiteral("PC")}, {SysInfo.HkUpperSxm, nd, pc});
        AUpper.Post();
    }
    SaveUpper(AUpper);
}

// Only drops rows the local data no longer has; it adds and updates nothing.
void THKSBBaseManForm::MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper) { DeleteUnmatched(ALocal, AUpper); }

// Zero means no rows reported, so ReportSchools does not count the school.
int THKSBBaseManForm::ReportSchool(const QString&) { return 0; }

void THKSBBaseManForm::ShowSchoolDetail() {}

// The detail view and the view of reported data share cdsCKSB; closing it first keeps rows of the
// last view out of this one.
void THKSBBaseManForm::actCKExecute()
{
    cdsCKSB.Close();
    ShowSchoolDetail();
}

// Tests in two stages, first the port and then a ping through the same ticket and function as a
// report, so success covers more than an open port. An AppError from either is raised again with
// the address in front.
void THKSBBaseManForm::actTestConnExecute()
{
    const QString address = SysInfo.HkUpperIP;
    try {
        // The upper server listens where the client reaches its servers.
        TestServerPort(address, SysInfo.ServerPort);
        RemoteServerDataModule->NoteRemoteCounty(address, UpperRegion, QStringLiteral("上级服务器"), false);
        TRemoteServerDataModule::TFunctionScope scope(*RemoteServerDataModule, UpperFunction);
        QStringList answer;
        RemoteServerDataModule->ExecServerProc(protocol::upper::OpenExecSql::Proc,
                                               {QLatin1String(protocol::upper::OpenExecSql::kPing)}, UpperAppId, address, answer);
    } catch (const AppError& e) {
        // The port test speaks of the record server; here the upper server is the one to check.
        QString why = e.message();
        why.replace(QStringLiteral("学籍服务器"), QStringLiteral("上级服务器"));
        throw AppError(QStringLiteral("上级服务器IP[%1]%2").arg(address, why));
    }
    UiSeams::MessageDlg(QStringLiteral("上级服务器连接成功!"), CcUi::mtInformation, QMessageBox::Ok);
}

// Returns true only with a non-empty grade code. On cancel both arguments stay as they were; with
// an empty code they have been written although the result is false.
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

// Runs ReportSchool for one school after another. If three schools return 120, 0 and 45, all three
// are processed and 2 is shown as the number reported.
void THKSBBaseManForm::ReportSchools()
{
    TClientDataSet schools;
    schools.SetData(OpenLocal(sb::Schools));
    TProgressRun run(schools.RecordCount(), true);
    // A school without rows of its own is gone through (what it reported before goes) but is
    // not counted among those reported.
    int reported = 0;
    for (schools.First(); !schools.Eof(); schools.Next()) {
        // A true result means the user stopped the run. SilentAbort then skips the closing
        // message; the schools before this one have already been through ReportSchool.
        if (ProgressForm->ProgressStep(schools.RecNo(), QStringLiteral("正在导出(%1)...").arg(FieldText(schools, "XXMC"))))
            throw SilentAbort();
        if (ReportSchool(FieldText(schools, "HKXXDM")) > 0)
            ++reported;
    }
    // Hidden before the message box, so that the progress window does not stand beside it.
    ProgressForm->ProgressHide();
    ShowReported(reported, QStringLiteral("所学校的数据"));
}

void THKSBBaseManForm::ShowReported(int ACount, const QString& AWhat)
{
    UiSeams::MessageDlg(QStringLiteral("上报完成! 共上报%1%2。").arg(ACount).arg(AWhat), CcUi::mtInformation, QMessageBox::Ok);
}

// Gives the year for "ND" and the term for any other name. StampYear and StampTerm take precedence
// over the session's values when set. A year text such as "2023-2024" gives "2023"; 上 gives "1",
// and every other term text "2".
QString THKSBBaseManForm::Stamp(const char* AWhich) const
{
    const QString year = StampYear.isEmpty() ? SysInfo.XN : StampYear;
    const QString term = StampTerm.isEmpty() ? SysInfo.XQ : StampTerm;
    if (QLatin1String(AWhich) == QLatin1String("ND"))
        return year.left(4);
    return term == QStringLiteral("上") ? QStringLiteral("1") : QStringLiteral("2");
}
