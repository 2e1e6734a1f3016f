/*
 * Copies one grade's exam results from the province's server into the county's candidate rows.
 * AfterOpen finds the province's address, fixes how many fields are copied and fills the grade
 * list; cobNjChange turns the chosen grade into the entry year and table name that the requests
 * use. actTQExecute then walks the grade's schools, ExtractSchool walks each school's serials in
 * windows, and MergeProvinceRows joins a window's two row sets by KH and saves the result. Each
 * window is saved on its own, so an interrupted run keeps what it has already stored.
 */
#include "exam/HKCjTqMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "exam/HKStepFrm.h"
#include "exam/HKUnit.h"
#include "protocol/Exam.h"
#include "protocol/ExamUpper.h"
#include "protocol/Values.h"

#include "platform/dataset/AppError.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

namespace {

namespace tq = protocol::open_hk_cjtq;
namespace jb = protocol::upper::OpenJbxxTb;
constexpr int kExtractionFunction = 950001;
const char* const kProvinceRegion = "470000";

// The fields taken over when CopyAllFields is off. KH isn't among them, which is why
// MergeProvinceRows sets it itself on a new row.
constexpr const char* kGradeFields[] = {"DD_014", "DD_020", "DD_030", "DD_041", "DD_050", "DD_060",
                                        "DD_073", "DD_074", "DD_075", "DD_101", "DD_103", "DD_999"};

// Zero-padded to four digits, 200 becoming "0200", so that text order and number order agree up to
// 9999.
QString Bound(int ASerial) { return QStringLiteral("%1").arg(ASerial, 4, 10, QLatin1Char('0')); }

// The arguments are positional: operation, lower, upper, school, entry year. What an operation
// doesn't use stays empty.
QByteArray OpenCounty(int AOp, const QString& ALower = {}, const QString& AUpper = {}, const QString& ASchool = {},
                      const QString& AEntryYear = {})
{
    return teqa::openWhole(tq::Proc, {AOp, ALower, AUpper, ASchool, AEntryYear});
}

} // namespace

THKCjTqManForm::THKCjTqManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    auto* row = new QWidget(pnlMain);
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("年级："), row));
    cobNj = new QComboBox(row);
    cobNj->setObjectName(QStringLiteral("cobNj"));
    cobNj->setMinimumWidth(160);
    layout->addWidget(cobNj);
    lblJJ = new QLabel(row);
    lblJJ->setObjectName(QStringLiteral("lblJJ"));
    layout->addWidget(lblJJ);
    layout->addStretch(1);
    pnlMain->layout()->addWidget(row);
    static_cast<QBoxLayout*>(pnlMain->layout())->addStretch(1);
    // Nothing is edited by hand on this page, so the base editing actions are hidden and their
    // condition is constantly false.
    HideBaseActions({actInsert, actDelete, actCancel, actSave});
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
    // A second run never starts during one, nor a run of no grade.
    actTQ = AddPageAction(QStringLiteral("提取成绩"), QString(), &THKCjTqManForm::actTQExecute,
                          [this] { return !Running && !EntryYear.isEmpty(); }, OnFuncPanel);
    connect(cobNj, &QComboBox::currentIndexChanged, this, [this] { cobNjChange(); });
}

void THKCjTqManForm::AfterOpen()
{
    ProvinceAddress = GetProvinceServerAddress();
    // The session's date may carry one-digit months and the local separator.
    static const QRegularExpression parts(QStringLiteral("^\\d{4}\\D(\\d{1,2})"));
    // Both "2024-3-5" and "2024/03/05" give month 3. A date that doesn't match gives 0, which
    // selects the short field list.
    const auto m = parts.match(SysInfo.ServerDate.trimmed());
    const int month = m.hasMatch() ? m.captured(1).toInt() : 0;
    // All fields are copied in January, February and July to September, only kGradeFields in the
    // other months. The choice is made on opening and holds for every run until the page opens
    // again.
    CopyAllFields = month == 7 || month == 8 || month == 9 || month == 1 || month == 2;
    UsesIndex = false;
    cdsNj.SetData(OpenCounty(tq::Grades));
    {
        // Filling the list would fire currentIndexChanged; with signals blocked, cobNjChange runs
        // once, by the call below, on the complete list.
        const QSignalBlocker block(cobNj);
        FillComboFromDataSet(cobNj, cdsNj, QStringLiteral("njsm"), QString(), QStringLiteral("njm"));
    }
    cobNjChange();
    SetPanelCaption(NodeCaption);
    TManBaseNormalForm::AfterOpen();
}

// An entry year of 23 gives the table KS_JBXX_23 and the label 23级. No selection empties all
// three, which also disables actTQ through its condition.
void THKCjTqManForm::cobNjChange()
{
    const QString njm = cobNj->currentIndex() < 0 ? QString() : cobNj->currentData().toString();
    EntryYear = njm.isEmpty() ? QString() : GradeEntryYear(njm);
    TableName = EntryYear.isEmpty() ? QString() : QStringLiteral("KS_JBXX_") + EntryYear;
    lblJJ->setText(EntryYear.isEmpty() ? QString() : EntryYear + QStringLiteral("级"));
    UpdateActions();
}

// Asks the province's server about the chosen grade's table. ProvinceAddress and TableName must be
// set by then: AfterOpen sets the first, and actTQ's condition ensures a grade is chosen.
QByteArray THKCjTqManForm::OpenProvince(int AOp, const QString& ALower, const QString& AUpper, const QString& ASchool)
{
    RemoteServerDataModule->NoteRemoteCounty(ProvinceAddress, QLatin1String(kProvinceRegion), QStringLiteral("省级服务器"), false);
    // The scope object lives until the return, so it spans the server call below.
    TRemoteServerDataModule::TFunctionScope scope(*RemoteServerDataModule, kExtractionFunction);
    return RemoteServerDataModule->OpenServerProc(jb::Proc, protocol::Values<jb::Proc>{
                                                                {"operation", AOp}, {"lower", ALower}, {"upper", AUpper},
                                                                {"examSchool", ASchool}, {"table", TableName}},
                                                  QLatin1String(protocol::upper::kProvinceAppId), ProvinceAddress);
}

void THKCjTqManForm::actTQExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要把省里的会考成绩提取到本县区服务器吗?如果本县区已有数据，提取后会覆盖现有数据。"), CcUi::mtInformation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Set before the long loop and followed by UpdateActions, so that actTQ is disabled while the
    // progress window is up.
    Running = true;
    UpdateActions();
    // The destructor resets Running on every way out, including the abort and a server error;
    // otherwise the action would stay disabled.
    struct TEnd {
        THKCjTqManForm& Form;
        ~TEnd()
        {
            Form.Running = false;
            Form.UpdateActions();
        }
    } end{*this};
    TClientDataSet schools;
    schools.SetData(OpenCounty(tq::Schools, {}, {}, {}, EntryYear));
    TProgressRun run(schools.RecordCount(), true);
    int candidates = 0;
    for (schools.First(); !schools.Eof(); schools.Next()) {
        // A true result ends the run silently before this school is read; the schools before it
        // are already saved.
        if (ProgressForm->ProgressStep(schools.RecNo(), QStringLiteral("正在同步(%1)...").arg(FieldText(schools, "XXMC"))))
            throw SilentAbort();
        candidates += ExtractSchool(FieldText(schools, "XXDM"));
    }
    // The progress window goes away before the closing message asks for a click.
    ProgressForm->ProgressHide();
    UiSeams::MessageDlg(QStringLiteral("同步已完成!共从%1所学校提取%2名考生的成绩。").arg(schools.RecordCount()).arg(candidates),
                        CcUi::mtInformation, QMessageBox::Ok);
}

// Returns the number of province rows read for the school, whether they updated a county row or
// added one.
int THKCjTqManForm::ExtractSchool(const QString& ASchoolCode)
{
    TClientDataSet province, county;
    province.SetData(OpenProvince(jb::MaxSerial, QString(), QString(), ASchoolCode));
    // No highest serial means the province has no candidates for this school, so no window is
    // requested.
    if (province.IsEmpty() || FieldText(province, "maxlsh").isEmpty())
        return 0;
    int candidates = 0;
    // A highest serial of 450 takes three windows, starting at 0, 200 and 400. The last possible
    // window starts at 9800, the fiftieth, and its upper bound is cut to 9999 to stay at four
    // digits.
    const int highest = FieldText(province, "maxlsh").toInt();
    // Windows 0000-0200, 0200-0400 ... 9800-9999; both servers take lower < serial <= upper.
    for (int lower = 0, windows = 0; lower <= highest && lower < 9999 && windows < 50; lower += 200, ++windows) {
        const QString from = Bound(lower), to = Bound(std::min(lower + 200, 9999));
        // Both sides are read with the same bounds and school: a county row outside the window
        // would not be found by KH and would be appended a second time.
        county.SetData(OpenCounty(tq::Candidates, from, to, ASchoolCode, EntryYear));
        province.SetData(OpenProvince(jb::Results, from, to, ASchoolCode));
        if (!province.IsEmpty())
            MergeProvinceRows(province, county);
        candidates += province.RecordCount();
    }
    return candidates;
}

// Updates county rows that share a KH with a province row and appends the rest; county rows the
// province doesn't name are left as they are.
void THKCjTqManForm::MergeProvinceRows(TClientDataSet& AProvince, TClientDataSet& ACounty)
{
    for (AProvince.First(); !AProvince.Eof(); AProvince.Next()) {
        const QString kh = FieldText(AProvince, "KH");
        if (ACounty.Locate(QStringLiteral("KH"), kh)) {
            ACounty.Edit();
        } else {
            ACounty.Append();
            // The new row needs its key here, since the short field list doesn't bring it.
            ACounty.FieldByName(QStringLiteral("KH"))->SetAsString(kh);
        }
        if (CopyAllFields) {
            CopyRecordFields(AProvince, ACounty);
        } else {
            CopySelectedFields(AProvince, ACounty, [] {
                QStringList names;
                for (const char* f : kGradeFields)
                    names << QLatin1String(f);
                return names;
            }());
            ACounty.Post();
        }
    }
    // The whole window goes to the server in one save, after all its rows are merged.
    RemoteServerDataModule->SaveClientData(QStringLiteral("hk_ks_jbxx"), ACounty, SysInfo.AppId, true, QString());
}
