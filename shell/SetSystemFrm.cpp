/*
 * Runs two dialogs from one tabbed form: ShowSetSystemForm offers the settings tabs,
 * ShowPasswordForm the password tab alone. The constructor declares the settings and loads them
 * into CcRegIni, the entry functions fill the controls, and SaveSettings writes the column choices
 * and the page size back. The input method is stored by ShowSetSystemForm itself, after the dialog
 * has closed. What OK does depends on the current tab, so each entry function must hide the tabs
 * that are not its own.
 */
#include "shell/SetSystemFrm.h"

#include "core/InitialPassword.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/grid/LineLimit.h"
#include "protocol/Passwords.h"
#include "core/ClientSettings.h"
#include "core/ProcCall.h"
#include "protocol/Shell.h"

#include "platform/dataset/AppError.h"
#include "core/forms/LoginBFrm.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/widgets/CcTab.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// The order here is the order of the radio buttons. While it is empty, the settings dialog shows
// an explanation in place of the list and leaves the stored name alone.
QStringList InstalledImeNames;

namespace {

// The stages whose student-number column is chosen here.
const QChar kStages[3] = {QLatin1Char('1'), QLatin1Char('2'), QLatin1Char('3')};
constexpr int kMinPageSize = 100;
constexpr int kMaxPageSize = 500;

} // namespace

// Text that is not a whole number, the empty box included, gives the minimum of 100; " 250 " gives
// 250, as blanks around it are trimmed.
int TypedPageSize(const QString& Text)
{
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    return ok ? value : kMinPageSize;
}

TSetSystemForm::TSetSystemForm(QWidget* parent) : TDialogForm(parent)
{
    resize(520, 380);
    // The order counts: the file and section come first, then each setting is declared, and
    // LoadItems follows once all of them are known.
    CcRegIni.FileName = ClientIniFile(SysInfo.AppId);
    CcRegIni.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\Common");
    ClientSetting::ImeName.Declare(CcRegIni.RegItems());
    ClientSetting::PageSize.Declare(CcRegIni.RegItems());
    for (const QChar stage : kStages)
        ClientSetting::ShowCode(stage).Declare(CcRegIni.RegItems());
    CcRegIni.LoadItems();

    pgcConfig = new QTabWidget(Body());
    BodyLayout()->addWidget(pgcConfig, 1);

    auto* general = new QWidget(pgcConfig);
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(new QLabel(QStringLiteral("选择在录入时采用缺省输入法："), general));
    sbxIme = new QWidget(general);
    sbxIme->setAutoFillBackground(true);
    sbxIme->setStyleSheet(QStringLiteral("background-color: white"));
    sbxIme->setMinimumHeight(150);
    generalLayout->addWidget(sbxIme, 1);
    lblNoIme = new QLabel(QStringLiteral("本机没有可以按名称选择的输入法，录入时使用桌面当前的输入法。"), general);
    lblNoIme->setWordWrap(true);
    lblNoIme->hide();
    // In the list's place, under its heading: the space the list would fill stays below it.
    generalLayout->addWidget(lblNoIme, 1, Qt::AlignTop);
    lblImeNote = new QLabel(QStringLiteral("注：改变输入法后，重新启动软件才生效。"), general);
    generalLayout->addWidget(lblImeNote);
    pgcConfig->addTab(general, QStringLiteral("常规选项"));

    auto* showCode = new QWidget(pgcConfig);
    auto* showLayout = new QVBoxLayout(showCode);
    auto* note = new QLabel(QStringLiteral("   在登记或修改学生信息时，您可以根据自己的使用习惯，设置在数据表格中是否显示下列字段。设置好后必须重新打开当前窗体才能生效。"),
                            showCode);
    note->setWordWrap(true);
    showLayout->addWidget(note);
    auto* groups = new QHBoxLayout;
    showLayout->addLayout(groups);
    // The index i ties this array to kStages and to the three radio arrays, so all of them must
    // keep the same order.
    const char* const stages[3] = {"小学", "初中", "高中"};
    for (int i = 0; i < 3; ++i) {
        // Radio buttons exclude each other within one parent, so a box per stage keeps the three
        // choices independent.
        auto* box = new QGroupBox(QString::fromUtf8(stages[i]), showCode);
        auto* v = new QVBoxLayout(box);
        rabSFZ[i] = new QRadioButton(QStringLiteral("学籍主号"), box);
        // Only the caption differs for the third stage; the choice is still stored as "XJFH".
        rabXJFH[i] = new QRadioButton(i == 2 ? QStringLiteral("会考号") : QStringLiteral("学籍辅号"), box);
        rabBNBH[i] = new QRadioButton(QStringLiteral("班内编号"), box);
        for (QRadioButton* r : {rabSFZ[i], rabXJFH[i], rabBNBH[i]})
            v->addWidget(r);
        groups->addWidget(box);
    }
    showLayout->addStretch(1);
    pgcConfig->addTab(showCode, QStringLiteral("显示字段"));

    auto* query = new QWidget(pgcConfig);
    auto* queryLayout = new QVBoxLayout(query);
    queryLayout->addWidget(new QLabel(QStringLiteral("查询结果分页设置，每页长度应为 100 至 500条"), query));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("每页显示 "), query));
    cedtPageSize = new QLineEdit(query);
    // Allows up to six digits and also an empty box, which TypedPageSize turns into the minimum.
    cedtPageSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), cedtPageSize));
    MarkEditInput(cedtPageSize, eiCode);
    sizeRow->addWidget(cedtPageSize);
    sizeRow->addWidget(new QLabel(QStringLiteral(" 条"), query));
    sizeRow->addStretch(1);
    queryLayout->addLayout(sizeRow);
    queryLayout->addStretch(1);
    pgcConfig->addTab(query, QStringLiteral("查询设置"));
    // textEdited comes from typing and not from setText, so filling the box before the dialog
    // opens does not count as an edit.
    connect(cedtPageSize, &QLineEdit::textEdited, this, [this]() { PageSizeEdited = true; });

    auto* password = new QWidget(pgcConfig);
    auto* passForm = new QFormLayout(password);
    cedtUserName = new QLineEdit(password);
    cedtUserFullName = new QLineEdit(password);
    cedtOldPass = new QLineEdit(password);
    cedtNewPass = new QLineEdit(password);
    cedtConfirmPass = new QLineEdit(password);
    cedtUserName->setReadOnly(true);
    cedtUserFullName->setReadOnly(true);
    for (QLineEdit* e : {cedtOldPass, cedtNewPass, cedtConfirmPass})
        e->setEchoMode(QLineEdit::Password);
    cedtOldPass->setObjectName(QStringLiteral("cedtOldPass"));
    cedtNewPass->setObjectName(QStringLiteral("cedtNewPass"));
    cedtConfirmPass->setObjectName(QStringLiteral("cedtConfirmPass"));
    TLineLimit::Install(cedtNewPass, 12);
    TLineLimit::Install(cedtConfirmPass, 12);
    // Enter in the last box saves at once rather than moving on to the buttons.
    cedtConfirmPass->setProperty(kEnterSubmitsProperty, true);
    passForm->addRow(QStringLiteral("用户名"), cedtUserName);
    passForm->addRow(QStringLiteral("姓名"), cedtUserFullName);
    passForm->addRow(QStringLiteral("旧密码"), cedtOldPass);
    passForm->addRow(QStringLiteral("新密码"), cedtNewPass);
    passForm->addRow(QStringLiteral("确认密码"), cedtConfirmPass);
    pgcConfig->addTab(password, QStringLiteral("口令修改"));

    actOk->setText(QStringLiteral("保存"));
    actReset = new QAction(QStringLiteral("重置主窗体"), this);
    btnReset = new QPushButton(actReset->text(), Body());
    BodyLayout()->addWidget(btnReset, 0, Qt::AlignLeft);
    // The click goes through the action, so the guarded handler connected to actReset serves both.
    connect(btnReset, &QPushButton::clicked, actReset, &QAction::trigger);
    connect(actOk, &QAction::triggered, this, [this]() { UiSeams::Guard([this]() { actOkExecute(); }); });
    connect(actReset, &QAction::triggered, this, [this]() { UiSeams::Guard([this]() { actResetExecute(); }); });
}

// Positions the button by hand, as sbxIme has no layout; the caller supplies the spacing. The
// stored name is matched without regard to case, and if no button matches it, none is checked.
void TSetSystemForm::AddImeRadio(int Left, int Top, const QString& ImeName)
{
    auto* radio = new QRadioButton(ImeName, sbxIme);
    radio->setGeometry(Left, Top, qMax(100, sbxIme->width() - 20), 22);
    radio->setAutoExclusive(true);
    if (ImeName.compare(ClientSetting::ImeName.Get(CcRegIni), Qt::CaseInsensitive) == 0)
        radio->setChecked(true);
    // SelectedImeName searches this list; the buttons themselves belong to sbxIme.
    ImeRadios.append(radio);
}

// Returns the caption of the checked button, which is the input method's name, or an empty string
// when none is checked.
QString TSetSystemForm::SelectedImeName() const
{
    for (QRadioButton* r : ImeRadios)
        if (r->isChecked())
            return r->text();
    return QString();
}

// Any stored value other than "SFZ" and "XJFH", an empty one included, selects the third button.
// SaveShowCodeSettings falls through in the same way, so one button per stage is always checked
// after loading.
void TSetSystemForm::LoadShowCodeRadios()
{
    for (int i = 0; i < 3; ++i) {
        const QString value = ClientSetting::ShowCode(kStages[i]).Get(CcRegIni);
        if (value.compare(QLatin1String("SFZ"), Qt::CaseInsensitive) == 0)
            rabSFZ[i]->setChecked(true);
        else if (value.compare(QLatin1String("XJFH"), Qt::CaseInsensitive) == 0)
            rabXJFH[i]->setChecked(true);
        else
            rabBNBH[i]->setChecked(true);
    }
}

void TSetSystemForm::SaveShowCodeSettings()
{
    for (int i = 0; i < 3; ++i) {
        const QString value = rabSFZ[i]->isChecked() ? QStringLiteral("SFZ")
                              : rabXJFH[i]->isChecked() ? QStringLiteral("XJFH")
                                                        : QStringLiteral("BNBH");
        ClientSetting::ShowCode(kStages[i]).Set(CcRegIni, value);
    }
    // The values are saved before the data module is asked to reload its settings; when there is
    // no module, saving is all that happens.
    CcRegIni.SaveItems();
    if (RemoteServerDataModule)
        RemoteServerDataModule->LoadSettings();
}

void TSetSystemForm::SaveSettings()
{
    SaveShowCodeSettings();
    // The box may show a bounded value that differs from the stored one: a stored 50 appears as
    // 100. Writing only after an edit keeps a plain OK from changing the setting.
    if (PageSizeEdited) {
        ClientSetting::PageSize.Set(CcRegIni, TypedPageSize(cedtPageSize->text()));
        CcRegIni.SaveItems();
    }
}

void TSetSystemForm::actOkExecute()
{
    // The tab tells the two dialogs apart: the password page is hidden in the settings dialog and
    // is the only one shown in the password dialog.
    if (pgcConfig->currentIndex() != pgPassword) {
        SaveSettings();
        UiSeams::MessageDlg(QStringLiteral("已保存设置，需要重新打开当前窗体才能生效!"), CcUi::mtInformation, QMessageBox::Ok,
                            QString(), this);
        ResetMainWindow = false;
        accept();
        return;
    }
    // The checks run from the simplest to the password rules, and each one that fails raises, so
    // nothing is sent and the dialog stays open.
    CheckAndRaise(cedtNewPass->text().isEmpty(), QString::fromUtf8(protocol::kPasswordEmpty), cedtNewPass);
    CheckAndRaise(cedtNewPass->text() != cedtConfirmPass->text(), QStringLiteral("请确认[新密码]与[确认密码]完全一致"), cedtNewPass);
    // The same name goes into the rule check, both digests and the call. The digests take it as
    // input, so the old and the new one must be built with the same name.
    const QString name = cedtUserName->text();
    const QString refusal = protocol::PasswordRefusal(cedtNewPass->text(), name);
    CheckAndRaise(!refusal.isEmpty(), refusal, cedtNewPass);
    // The new password goes along (the channel is TLS) so that the server can hold it to the
    // policy itself.
    teqa::execProc(protocol::pub_save_password::Proc, protocol::pub_save_password::Save,
                   {name, PasswordDigest(name, cedtOldPass->text()), PasswordDigest(name, cedtNewPass->text()), cedtNewPass->text()});
    // Reached only if the call did not throw. ChangeInitialPassword reads this flag to learn
    // whether the change went through.
    InitialPassword() = false;
    UiSeams::MessageDlg(QStringLiteral("密码修改成功!"), CcUi::mtInformation, QMessageBox::Ok, QString(), this);
    accept();
}

// The answer decides only whether SaveSettings runs; with Yes or No the dialog closes as accepted
// and asks for the reset.
void TSetSystemForm::actResetExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("需要保存当前设置吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No,
                            QString(), this)
        == QMessageBox::Yes)
        SaveSettings();
    // Set after saving, so an exception from SaveSettings leaves the flag unset and the dialog
    // open.
    ResetMainWindow = true;
    accept();
}

int ShowSetSystemForm(bool& ResetMainWindow)
{
    TSetSystemForm form;
    form.setWindowTitle(QStringLiteral("系统参数设置"));
    // Rows are 27 pixels apart: the first three buttons sit at 10, 37 and 64.
    for (int i = 0; i < InstalledImeNames.size(); ++i)
        form.AddImeRadio(10, 27 * i + 10, InstalledImeNames[i]);
    // Without named input methods the list would be an empty white box: say why instead.
    form.sbxIme->setVisible(!InstalledImeNames.isEmpty());
    form.lblNoIme->setVisible(InstalledImeNames.isEmpty());
    form.lblImeNote->setVisible(!InstalledImeNames.isEmpty());
    form.LoadShowCodeRadios();
    form.pgcConfig->setCurrentIndex(TSetSystemForm::pgGeneral);
    // A stored 50 is shown as 100 and a stored 800 as 500; values within the range appear
    // unchanged.
    form.cedtPageSize->setText(QString::number(qBound(kMinPageSize,
                                                      ClientSetting::PageSize.Get(form.CcRegIni),
                                                      kMaxPageSize)));
    // Keeps the user off the password page, so that OK takes the settings branch of actOkExecute.
    form.pgcConfig->setTabVisible(TSetSystemForm::pgPassword, false);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        const QString selected = form.SelectedImeName();
        // Only a choice the user could make changes it; without a list the setting stays.
        if (!InstalledImeNames.isEmpty() && selected != ClientSetting::ImeName.Get(form.CcRegIni)) {
            UiSeams::MessageDlg(QStringLiteral("缺省输入法已改变，重新启动软件才能生效。"), CcUi::mtInformation, QMessageBox::Ok);
            // SaveSettings does not cover the input method, so it is written and saved here.
            ClientSetting::ImeName.Set(form.CcRegIni, selected);
            form.CcRegIni.SaveItems();
        }
        // Copied only on acceptance; after a cancel the caller's flag keeps its value.
        ResetMainWindow = form.ResetMainWindow;
    }
    return result;
}

// Takes the login name and the full name from the session into read-only boxes, so only the
// logged-in user's own password can be changed here.
void ShowPasswordForm()
{
    TSetSystemForm form;
    form.setWindowTitle(QStringLiteral("用户口令修改"));
    form.cedtUserName->setText(SysInfo.LoginName);
    form.cedtUserFullName->setText(SysInfo.UserName);
    for (int i = 0; i < form.pgcConfig->count(); ++i)
        form.pgcConfig->setTabVisible(i, i == TSetSystemForm::pgPassword);
    // Needed as well as hiding the other tabs, since actOkExecute decides by the current index.
    form.pgcConfig->setCurrentIndex(TSetSystemForm::pgPassword);
    // Every tab hidden: the password page alone, without a header of its own above it.
    if (auto* tabs = form.pgcConfig->findChild<QTabBar*>())
        tabs->hide();
    // Resetting the main window belongs to the settings dialog.
    form.btnReset->hide();
    UiSeams::ExecModal(form);
}

// Returns true once the initial-password flag is cleared. If the user cancels the dialog, the flag
// stays set and the result is false, so the caller can tell that the password is still the initial
// one.
bool ChangeInitialPassword()
{
    UiSeams::MessageDlg(QStringLiteral("您的口令是初始口令，请先修改口令。"), CcUi::mtInformation, QMessageBox::Ok);
    ShowPasswordForm();
    return !InitialPassword();
}
