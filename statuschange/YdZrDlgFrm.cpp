/*
 * Finds the student to be transferred in through three steps that build on each other: county,
 * school, then a search by number or by name and grade. Choosing a county sets CountyCode and
 * ServerAddress, choosing a school sets SchoolCode and fills the grades, and the search puts its
 * rows into the caller's ResultDataSet, which the grid shows. The lookups go through
 * OpenRemoteProc, which reads ServerAddress at the time of the call, so the steps have to run in
 * this order. In same-county mode ShowYdZrDialogForm sets the county beforehand and the county
 * actions stay disabled.
 */
#include "statuschange/YdZrDlgFrm.h"

#include "core/DataUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/SelectOneFrm.h"
#include "statuschange/YdListUtils.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {

// Ties a push button to an action. Caption and hint are copied once; afterwards only the enabled
// state follows the action, so a caption set on the button later, as on bbtnZWSX, is not
// overwritten.
QPushButton* Button(QAction* action, QWidget* parent)
{
    auto* b = new QPushButton(action->text(), parent);
    b->setToolTip(action->toolTip());
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    return b;
}

} // namespace

// SameCounty and ResultDataSet still hold their defaults while this runs; ShowYdZrDialogForm sets
// them afterwards. The rules and handlers set up here must therefore read them through this when
// they run, and cope with a null ResultDataSet.
TYdZrDialogForm::TYdZrDialogForm(QWidget* parent)
    : TDialogForm(parent), cdsMbSx(std::make_unique<TClientDataSet>()), cdsMbXX(std::make_unique<TClientDataSet>()),
      cdsNJ(std::make_unique<TClientDataSet>()), dsZrXs(std::make_unique<TDataSource>(nullptr))
{
    setWindowTitle(QStringLiteral("网上转入"));
    // Each handler runs inside UiSeams::Guard because the handlers signal a refusal or a missing
    // connection by throwing AppError, which must not escape into Qt's signal delivery.
    auto action = [this](const char* caption, const char* hint, void (TYdZrDialogForm::*handler)()) {
        auto* a = new QAction(U(caption), this);
        a->setToolTip(U(hint));
        connect(a, &QAction::triggered, this, [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); });
        return a;
    };
    actSelSx = action("...", "选择转入学生的所在省县", &TYdZrDialogForm::actSelSxExecute);
    actTest = action("连接测试", "", &TYdZrDialogForm::actTestExecute);
    actSearch = action("查找学生", "", &TYdZrDialogForm::actSearchExecute);

    auto* step1 = new QGroupBox(QStringLiteral("第一步：选择学生所在省县"), Body());
    auto* row1 = new QHBoxLayout(step1);
    cedtSX = new QLineEdit(QStringLiteral("请选择学生所在省县"), step1);
    cedtSX->setObjectName(QStringLiteral("cedtSX"));
    cedtSX->setReadOnly(true);
    row1->addWidget(cedtSX);
    bbtnZWSX = Button(actSelSx, step1);
    bbtnZWSX->setObjectName(QStringLiteral("bbtnZWSX"));
    bbtnZWSX->setText(QStringLiteral("选择"));
    row1->addWidget(bbtnZWSX);
    row1->addWidget(Button(actTest, step1));
    BodyLayout()->addWidget(step1);

    auto* step2 = new QGroupBox(QStringLiteral("第二步：选择学生所在学校"), Body());
    auto* row2 = new QHBoxLayout(step2);
    cedtXX = new QLineEdit(QStringLiteral("请选择学生所在学校"), step2);
    cedtXX->setObjectName(QStringLiteral("cedtXX"));
    cedtXX->setReadOnly(true);
    row2->addWidget(cedtXX);
    // A plain button without an action, hence without an enable rule: the school has to be chosen
    // in same-county mode too, and bbtnXXClick itself refuses when no county is set.
    bbtnXX = new QPushButton(QStringLiteral("选择"), step2);
    bbtnXX->setObjectName(QStringLiteral("bbtnXX"));
    connect(bbtnXX, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { bbtnXXClick(); }); });
    row2->addWidget(bbtnXX);
    BodyLayout()->addWidget(step2);

    auto* step3 = new QGroupBox(QStringLiteral("第三步：按条件查找学生"), Body());
    auto* grid = new QGridLayout(step3);
    rabSFZ = new QRadioButton(QStringLiteral("按学籍主号查找"), step3);
    rabXJFH = new QRadioButton(QStringLiteral("按学籍辅号查找"), step3);
    rabXM = new QRadioButton(QStringLiteral("组合查找"), step3);
    cedtSFZ = new QLineEdit(step3);
    cedtSFZ->setObjectName(QStringLiteral("cedtSFZ"));
    // The pattern accepts the empty text as well, so a missing number is caught only by
    // actSearchExecute. The edit owns the validator.
    cedtSFZ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]{0,18}")), cedtSFZ));
    cedtXJFH = new QLineEdit(step3);
    cedtXJFH->setObjectName(QStringLiteral("cedtXJFH"));
    cedtXJFH->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]{0,20}")), cedtXJFH));
    cedtXM = new QLineEdit(step3);
    cedtXM->setObjectName(QStringLiteral("cedtXM"));
    cobNJ = new QComboBox(step3);
    cobNJ->setObjectName(QStringLiteral("cobNJ"));
    MarkEditInput(cedtXM, eiChinese);
    MarkEditInput(cedtSFZ, eiCode);
    MarkEditInput(cedtXJFH, eiCode);
    grid->addWidget(rabSFZ, 0, 0);
    grid->addWidget(cedtSFZ, 0, 1, 1, 3);
    grid->addWidget(rabXJFH, 1, 0);
    grid->addWidget(cedtXJFH, 1, 1, 1, 3);
    grid->addWidget(rabXM, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("姓名"), step3), 2, 1);
    grid->addWidget(cedtXM, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("年级"), step3), 3, 1);
    grid->addWidget(cobNJ, 3, 2);
    grid->addWidget(Button(actSearch, step3), 3, 3);
    BodyLayout()->addWidget(step3);
    int mode = 0;
    // The init-capture takes the value of mode as each lambda is created, so the buttons get 0, 1
    // and 2. The order of this list must match the modes of SetSearchMode.
    for (QRadioButton* r : {rabSFZ, rabXJFH, rabXM})
        connect(r, &QRadioButton::clicked, this, [this, m = mode++] { SetSearchMode(m); });

    dbgResult = new TDBGridEhVorendEx;
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    dbgResult->SetReadOnly(true);
    dbgResult->SetDataSource(dsZrXs.get());
    BodyLayout()->addWidget(dbgResult, 1);
    // A double click ends the dialog only under the condition that enables OK, so an empty list
    // cannot be accepted.
    connect(dbgResult, &QAbstractItemView::doubleClicked, this, [this] {
        if (actOk->isEnabled())
            accept();
    });
    BodyLayout()->addWidget(new QLabel(QStringLiteral("提示：请按条件找出要转入的学生后双击或按确定返回。"), Body()));
    connect(actOk, &QAction::triggered, this, [this] {
        if (ResultDataSet && ResultDataSet->Active() && ResultDataSet->RecordCount() > 0)
            accept();
    });
    rabSFZ->setChecked(true);
    // setChecked does not emit clicked, so the edits have to be brought in line with the first
    // radio button by this call.
    SetSearchMode(0);
    // In same-county mode the county is fixed and ServerAddress is empty, so there is nothing to
    // pick or to test.
    EnableWhen({actSelSx, actTest}, [this] { return !SameCounty; });
    EnableWhen(actOk, [this] { return ResultDataSet && ResultDataSet->Active() && ResultDataSet->RecordCount() > 0; });
    FollowRules();
    // Room for the found students' columns and a few rows without scrolling.
    resize(760, 560);
}

// The members, dsZrXs among them, are destroyed before the base class deletes the child widgets.
// Without this the grid would outlive its data source and still point to it.
TYdZrDialogForm::~TYdZrDialogForm() { dbgResult->SetDataSource(nullptr); }

void TYdZrDialogForm::SetSearchMode(int AMode)
{
    // The live edit is white and the two others grey, so the user sees which one the search reads.
    QLineEdit* const edits[] = {cedtSFZ, cedtXJFH, cedtXM};
    // Runs over all three edits, so the one that was live before is locked in the same pass that
    // frees the new one.
    for (int i = 0; i < 3; ++i)
        SetControlsReadOnly({edits[i]}, i != AMode);
    // The grade is read only by the combined search, together with the name.
    SetComboEnabled(cobNJ, AMode == 2);
}

QByteArray TYdZrDialogForm::OpenRemoteProc(int Op, const QString& P3, const QString& P4, const QString& P5, const QString& P6) const
{
    // Position 3 is the county the call is about (the chosen one for the searches); the server
    // answers its own rows within the caller's rights whatever it names.
    QVariantList params = teqa::sessionParams(protocol::open_xs_yd::Proc, Op, protocol::Values<protocol::open_xs_yd::Proc>{
                                                                                  {"school", P4}, {"grade", P5},
                                                                                  {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                                                  {"extra", P6}});
    // The county is not among the named values, so it is put in by index once the list is built:
    // Op, kind and id take 0 to 2, P3 takes 3. A change in the procedure's parameter order has to
    // be followed here.
    params[3] = P3;
    if (!RemoteServerDataModule)
        throw AppError(QStringLiteral("没有连接服务器"));
    return RemoteServerDataModule->OpenServerProc(protocol::open_xs_yd::Proc, params, SysInfo.AppId, ServerAddress);
}

QString TYdZrDialogForm::BuildSchoolFilter() const
{
    // With no flag set the filter matches no school at all, as only its false last term is left.
    bool xx = false, cz = false, gz = false, zc = false, zg = false;
    if (SysInfo.IsSchoolUser) {
        xx = SchoolInfo.SFXXB, cz = SchoolInfo.SFCZB, gz = SchoolInfo.SFGZB, zc = SchoolInfo.SFZCB, zg = SchoolInfo.SFZGB;
    } else if (RemoteServerDataModule) {
        // A user who is not a school user has no school of his own in SchoolInfo, so the flags are
        // fetched for the school the dialog was opened for.
        const TSchoolInfoResult info = RemoteServerDataModule->OpenSchoolInfo(CallerSchoolCode);
        xx = info.SFXXB, cz = info.SFCZB, gz = info.SFGZB, zc = info.SFZCB, zg = info.SFZGB;
    }
    QString text;
    if (xx)
        text += QStringLiteral("(SFXXB='是') or ");
    // Either flag of a pair admits schools having either one: a caller with only zc set also gets
    // the schools with SFCZB='是'.
    if (cz || zc)
        text += QStringLiteral("(SFCZB='是') or (SFZCB='是') or ");
    if (gz || zg)
        text += QStringLiteral("(SFGZB='是') or (SFZGB='是') or ");
    // Each term ends in "or", so a term that is never true closes the list. With only xx set, text
    // becomes ((SFXXB='是') or  (1<>1) ). The outer brackets keep the "and" below applied to the
    // whole list and not just to its last term.
    text = QStringLiteral("(") + text + QStringLiteral(" (1<>1) )");
    if (SameCounty)
        text += QStringLiteral(" and (XXDM<>'%1')").arg(CallerSchoolCode);
    return text;
}

void TYdZrDialogForm::actSelSxExecute()
{
    cdsMbSx->SetData(OpenRemoteProc(68, SysInfo.SXM, CallerSchoolCode, QString(), QString()));
    ShowCountyPickColumns(*cdsMbSx);
    QString text, key;
    if (SelectOne(cdsMbSx.get(), QStringLiteral("选择对方省县"), QStringLiteral("请选择转入学生所在的省内教育局，选中后按确定或双击返回。"), false, text, key,
                  QStringLiteral("SXSM2"), QStringLiteral("SXM"))
        != QDialog::Accepted)
        return;
    // Reached only after OK; cancelling leaves the earlier county, address and school as they
    // were.
    CountyCode = key;
    QString address;
    if (MBDataModule)
        MBDataModule->RemoteBureauAddress(key, address);
    ServerAddress = address;
    cedtSX->setText(text);
    // School and grades belong to the county chosen before. Clearing SchoolCode makes
    // actSearchExecute refuse until a school of the new county is picked.
    cedtXX->clear();
    SchoolCode.clear();
    cobNJ->clear();
}

void TYdZrDialogForm::actTestExecute()
{
    // Elsewhere an empty address stands for the session's own server; here it is refused, since
    // there would be no other county's server to test.
    if (ServerAddress.isEmpty() || !IsIPAddress(ServerAddress))
        throw AppError(QStringLiteral("%1服务器IP地址错误,无法连接!").arg(CountyCode));
    // Whatever kept the test from connecting, the user is told which county's server is not there.
    bool reached = false;
    try {
        reached = TestServerPort(ServerAddress, SysInfo.ServerPort);
    } catch (const AppError&) {
    }
    if (!reached)
        throw AppError(QStringLiteral("无法连接到%1服务器，该教育局可能没有升级到学籍3.0系统!").arg(CountyCode));
    UiSeams::MessageDlg(QStringLiteral("连接成功!"), CcUi::mtInformation, QMessageBox::Ok);
}

void TYdZrDialogForm::bbtnXXClick()
{
    // The county goes into the call below, and its server is the one asked, so it has to be known
    // first. Same-county mode has it set from the start.
    CheckAndRaise(CountyCode.isEmpty(), QStringLiteral("请先选择转入学生所在省县"), bbtnZWSX);
    cdsMbXX->SetData(OpenRemoteProc(77, CountyCode, QString(), QString(), BuildSchoolFilter()));
    ShowSchoolPickColumns(*cdsMbXX, "学校代码");
    QString text, key;
    if (SelectOne(cdsMbXX.get(), QStringLiteral("选择对方学校"), QStringLiteral("请选择转入学生所在的原学校，选中后按确定或双击返回。"), false, text, key,
                  QStringLiteral("XXMC"), QStringLiteral("XXDM"))
        != QDialog::Accepted)
        return;
    SchoolCode = key;
    cedtXX->setText(text);
    // The grades depend on the school just chosen, so they are loaded anew after each choice and
    // replace those of the school before.
    cdsNJ->SetData(OpenRemoteProc(78, SysInfo.SXM, SchoolCode, QString(), QString()));
    cobNJ->clear();
    // The combo shows NJSM and keeps NJM as item data; the search by name sends the data, not the
    // shown text.
    for (cdsNJ->First(); !cdsNJ->Eof(); cdsNJ->Next())
        cobNJ->addItem(cdsNJ->FieldByName(QStringLiteral("NJSM"))->AsString(), cdsNJ->FieldByName(QStringLiteral("NJM"))->AsString());
    // A single grade is preselected. With none or several the index is -1, which the combined
    // search rejects until the user picks one.
    cobNJ->setCurrentIndex(cobNJ->count() == 1 ? 0 : -1);
}

void TYdZrDialogForm::actSearchExecute()
{
    const QString empty = QStringLiteral("%1不能为空");
    // County and school are required in every mode, and the school only makes sense within a
    // county, so they are checked first. After them only the fields of the checked mode count:
    // text left in a locked edit is ignored.
    CheckAndRaise(CountyCode.isEmpty(), empty.arg(QStringLiteral("对方省县")), bbtnXX);
    CheckAndRaise(SchoolCode.isEmpty(), empty.arg(QStringLiteral("对方学校")), bbtnXX);
    CheckAndRaise(rabSFZ->isChecked() && cedtSFZ->text().isEmpty(), empty.arg(QStringLiteral("学籍主号")), cedtSFZ);
    CheckAndRaise(rabXJFH->isChecked() && cedtXJFH->text().isEmpty(), empty.arg(QStringLiteral("学籍辅号")), cedtXJFH);
    CheckAndRaise(rabXM->isChecked() && (cedtXM->text().isEmpty() || cobNJ->currentIndex() < 0), empty.arg(QStringLiteral("姓名和年级")), cedtXM);
    // The operation number selects what the last argument means: the main number for 74, the
    // auxiliary number for 75, the name for 76. Only 76 sends a grade too.
    if (rabSFZ->isChecked())
        ResultDataSet->SetData(OpenRemoteProc(74, CountyCode, SchoolCode, QString(), cedtSFZ->text()));
    else if (rabXJFH->isChecked())
        ResultDataSet->SetData(OpenRemoteProc(75, CountyCode, SchoolCode, QString(), cedtXJFH->text()));
    else
        ResultDataSet->SetData(OpenRemoteProc(76, CountyCode, SchoolCode, cobNJ->currentData().toString(), cedtXM->text()));
    // Sized by what the columns hold: the widths of their fields (a name of 30) would push the
    // student's school and class out of the dialog's view.
    dbgResult->FitColumnsToContents();
    // Evaluates the enable rules again at once, so OK already matches the new row count while the
    // message below is open.
    UpdateActions();
    // An empty list alone looks like a search that did not run.
    if (ResultDataSet->RecordCount() == 0)
        UiSeams::MessageDlg(QStringLiteral("没有找到符合条件的学生，请检查查找条件！"), CcUi::mtInformation, QMessageBox::Ok);
}

// Runs the dialog on a dataset the caller owns, which outlives the form; after OK the caller reads
// the student from its current record. Everything set here has to be in place before ExecModal.
int ShowYdZrDialogForm(const QString& ImeName, const QString& SchoolCode, const QString& Caption, TClientDataSet& ResultDataSet,
                       bool SameCounty)
{
    TYdZrDialogForm form;
    form.setWindowTitle(Caption);
    form.SetFormIme(ImeName);
    form.SameCounty = SameCounty;
    form.CallerSchoolCode = SchoolCode;
    form.ResultDataSet = &ResultDataSet;
    // Drops the rows of an earlier search, so the dialog opens with an empty list and OK disabled
    // until a new search finds someone.
    if (ResultDataSet.Active())
        ResultDataSet.Close();
    form.dsZrXs->SetDataSet(&ResultDataSet);
    // Stands in for the first step: with the own county code set and the address empty, choosing a
    // school works straight away.
    if (SameCounty) {
        form.cedtSX->setText(SysInfo.UnitName);
        form.ServerAddress.clear();
        form.CountyCode = SysInfo.SXM;
    }
    return UiSeams::ExecModal(form);
}
