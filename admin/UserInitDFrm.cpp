/*
 * Prepares login names and first passwords for the students of a class, or for their parents, and
 * creates the accounts. SetStudents copies the candidates into cdsStudent, a dataset in memory
 * that the three steps share: the first fills USER_NM, the second PASSWD_INIT, and the save sends
 * one call per row and writes the server's answer into INIT_RESULT. Between the steps the user may
 * correct or delete rows in the grid, and a later step works on whatever the rows then hold. The
 * save replaces the password by a digest, so the readable ones have to be printed or exported from
 * this dialog.
 */
#include "admin/UserInitDFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/LoginBFrm.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/PrintDBGridEh.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <openssl/rand.h>

QString RandomPassword(int Length)
{
    // The array also holds the closing zero, so kSize, not sizeof, is the number of characters.
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr int kSize = 62;
    // 248 = 4 * 62: bytes from 248 up are drawn again, so that no character is likelier.
    constexpr int kAccepted = 256 - 256 % kSize;
    QString result;
    // A length of 0 or less returns an empty string without drawing. The loop draws another block
    // when one block, after its rejected bytes, is not enough.
    while (result.size() < Length) {
        unsigned char bytes[64];
        // RAND_bytes reports success with 1. On failure the buffer must not be used, so the error
        // ends the whole operation rather than yield a predictable password.
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw AppError(QStringLiteral("无法生成随机密码"));
        for (unsigned char b : bytes) {
            // Every character is hit by exactly four byte values: 'Z', at index 61, by 61, 123,
            // 185 and 247. The size is tested again here because a block of 64 usually holds more
            // bytes than are needed.
            if (b < kAccepted && result.size() < Length)
                result.append(QLatin1Char(kAlphabet[b % kSize]));
        }
    }
    return result;
}

namespace {

namespace web = protocol::open_sys_userinfo_web;

// The form keeps no flag of its own: a visible progress window counts as a save in progress. The
// pointer is tested first because it may be null.
bool Running()
{
    return ProgressForm && ProgressForm->isVisible();
}

} // namespace

TUserInitDForm::TUserInitDForm(const QString& ASchool, const QString& AClass, bool AIsStudent, QWidget* parent)
    : TDialogForm(parent), dsStudent(&cdsStudent), m_school(ASchool), m_class(AClass), m_isStudent(AIsStudent)
{
    setWindowTitle(AIsStudent ? QStringLiteral("登录密码初始化-学生") : QStringLiteral("登录密码初始化-家长"));
    setSizeGripEnabled(true);
    resize(860, 560);
    // The rows live in memory only, so their fields are defined here, and CreateDataSet can open
    // the dataset only after that. PASSWD_INIT is as wide as the longest password actSetPwdExecute
    // stores.
    for (const auto& [name, size] : {std::pair{"BNBH", 10}, {"XM", 30}, {"XH", 21}, {"SFZ", 18}, {"XJFH", 20}, {"USER_NM", 30},
                                     {"PASSWD_INIT", MaxPassword}, {"INIT_RESULT", 100}})
        cdsStudent.FieldDefs().Add(QLatin1String(name), ftString, size);
    cdsStudent.CreateDataSet();

    auto* steps = new QHBoxLayout;
    auto* first = new QGroupBox(QStringLiteral("第一步：初始化登录名"), Body());
    auto* firstLayout = new QVBoxLayout(first);
    rbSFZ = new QRadioButton(QStringLiteral("身份证"), first);
    rbSFZ->setObjectName(QStringLiteral("rbSFZ"));
    rbSFZ->setChecked(true);
    rbXJFH = new QRadioButton(QStringLiteral("学籍副号"), first);
    rbXJFH->setObjectName(QStringLiteral("rbXJFH"));
    btnSetLoginName = new QPushButton(QStringLiteral("设置登录名"), first);
    btnSetLoginName->setToolTip(QStringLiteral("将学生的身份证或学籍副号设置为登录用户名"));
    for (QWidget* w : {static_cast<QWidget*>(rbSFZ), static_cast<QWidget*>(rbXJFH), static_cast<QWidget*>(btnSetLoginName)})
        firstLayout->addWidget(w);

    auto* second = new QGroupBox(QStringLiteral("第二步：初始化密码"), Body());
    auto* secondLayout = new QGridLayout(second);
    // Qt makes radio buttons with the same parent exclusive, so this pair must sit in its own
    // group box, or choosing a password kind would clear the choice of login name.
    rbFixed = new QRadioButton(QStringLiteral("固定密码"), second);
    rbFixed->setObjectName(QStringLiteral("rbFixed"));
    rbRandom = new QRadioButton(QStringLiteral("全部随机密码长度"), second);
    rbRandom->setObjectName(QStringLiteral("rbRandom"));
    edtPassword = new QLineEdit(second);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setMaxLength(32);
    // The pattern also matches an empty text, so a fixed password may be left blank.
    edtPassword->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z._]*")), edtPassword));
    edtLength = new QLineEdit(second);
    edtLength->setObjectName(QStringLiteral("edtLength"));
    edtLength->setMaxLength(2);
    // Together with the maximum of two characters this allows 0 to 99 or nothing; longer passwords
    // than MaxPassword are cut when they are set.
    edtLength->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtLength));
    // No password shared by a whole class: random passwords of the longest kept length at first.
    edtLength->setText(QString::number(MaxPassword));
    rbRandom->setChecked(true);
    btnSetPwd = new QPushButton(QStringLiteral("设置密码"), second);
    btnSetPwd->setToolTip(QStringLiteral("设置登录密码"));
    secondLayout->addWidget(rbFixed, 0, 0);
    secondLayout->addWidget(edtPassword, 0, 1);
    secondLayout->addWidget(rbRandom, 1, 0);
    secondLayout->addWidget(edtLength, 1, 1);
    secondLayout->addWidget(btnSetPwd, 2, 0, 1, 2);
    const auto follow = [this] {
        edtPassword->setEnabled(rbFixed->isChecked());
        edtLength->setEnabled(rbRandom->isChecked());
    };
    // One connection is enough: the two buttons exclude each other, so rbFixed toggles whichever
    // of them is clicked.
    connect(rbFixed, &QRadioButton::toggled, this, follow);
    // rbRandom was checked before the connection existed, so the first state of the two edits has
    // to be set by hand.
    follow();

    auto* third = new QGroupBox(QStringLiteral("第三步：保存结果"), Body());
    auto* thirdLayout = new QVBoxLayout(third);
    btnSave = new QPushButton(QStringLiteral("保存"), third);
    btnPrint = new QPushButton(QStringLiteral("打印"), third);
    btnPrint->setToolTip(QStringLiteral("打印登录名和初始化密码"));
    btnExport = new QPushButton(QStringLiteral("导出"), third);
    btnExport->setToolTip(QStringLiteral("导出登录名和初始化密码"));
    for (QWidget* w : {btnSave, btnPrint, btnExport})
        thirdLayout->addWidget(w);
    steps->addWidget(first);
    steps->addWidget(second);
    steps->addWidget(third);
    BodyLayout()->addLayout(steps);

    // XH has no column here although the save sends it; it stays in the dataset beside the
    // displayed fields.
    dbgStudent = teqa::newListGrid("dbgStudent",
                                   {{"BNBH", "班内编号"}, {"XM", "姓名"}, {"USER_NM", "登录名", -1, teqa::ColumnKind::Editable},
                                    {"PASSWD_INIT", "初始化密码", -1, teqa::ColumnKind::Editable}, {"INIT_RESULT", "操作结果"},
                                    {"SFZ", "身份证"}, {"XJFH", "学籍副号"}},
                                   &dsStudent);
    dbgStudent->setParent(Body());
    // Login names and passwords may be corrected by hand; a student who is to get no account is
    // deleted from the list (Ctrl+Del or the menu); rows are not added here.
    dbgStudent->DBGridEhPopupMenuOptions().DataRowAllowDelete = true;
    BodyLayout()->addWidget(dbgStudent, 1);
    // The steps act at once through their own buttons, so there is nothing left for an OK to
    // confirm, and the cancel button just closes.
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));

    // Makes a click handler from a member function. The pointer is captured by value because the
    // handler outlives this constructor, and the button states are refreshed after the step has
    // run.
    const auto guarded = [this](void (TUserInitDForm::*handler)()) {
        return [this, handler] {
            UiSeams::Guard([this, handler] { (this->*handler)(); });
            UpdateActions();
        };
    };
    connect(btnSetLoginName, &QPushButton::clicked, this, guarded(&TUserInitDForm::actSetLoginNameExecute));
    connect(btnSetPwd, &QPushButton::clicked, this, guarded(&TUserInitDForm::actSetPwdExecute));
    connect(btnSave, &QPushButton::clicked, this, guarded(&TUserInitDForm::actSaveExecute));
    connect(btnPrint, &QPushButton::clicked, this, guarded(&TUserInitDForm::actPrintExecute));
    connect(btnExport, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { dbgStudent->ExportDataSet(); }); });
    for (QWidget* w : std::initializer_list<QWidget*>{btnSetLoginName, btnSetPwd, btnSave, btnPrint, btnExport, bbtnCancel})
        EnableWhen(w, {});
    FollowRules();
}

void TUserInitDForm::reject()
{
    // Esc and the window's close button end in reject for a QDialog, so this one test keeps the
    // dialog open until the running save has written its results.
    if (!Running())
        TDialogForm::reject();
}

void TUserInitDForm::SetStudents(TClientDataSet& ACandidates)
{
    // Takes every candidate row without looking at a tick, so the caller must pass just the chosen
    // students. Login name, password and result stay empty until their steps run.
    for (ACandidates.First(); !ACandidates.Eof(); ACandidates.Next()) {
        cdsStudent.Append();
        for (const char* f : {"XH", "XM", "BNBH", "SFZ", "XJFH"})
            cdsStudent.FieldByName(QLatin1String(f))->SetAsString(FieldText(ACandidates, f));
        cdsStudent.Post();
    }
    // The copied rows become the starting state instead of counting as insertions in the change
    // log.
    cdsStudent.MergeChangeLog();
    cdsStudent.First();
}

void TUserInitDForm::actSetLoginNameExecute()
{
    SetFieldForAll(cdsStudent, QStringLiteral("USER_NM"), QString());
    // The loop moves the dataset's cursor, which the grid follows; the bookmark puts the user back
    // on the row they were on.
    const TBookmark mark = SaveBookmark(cdsStudent);
    const char* source = rbSFZ->isChecked() ? "SFZ" : "XJFH";
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next()) {
        cdsStudent.Edit();
        // A student whose chosen number is empty gets an empty login name, to be filled in by
        // hand. Running the step again overwrites corrections made in the grid.
        cdsStudent.FieldByName(QStringLiteral("USER_NM"))->SetAsString(FieldText(cdsStudent, source));
        cdsStudent.Post();
    }
    RestoreBookmark(cdsStudent, mark);
}

void TUserInitDForm::actSetPwdExecute()
{
    const TBookmark mark = SaveBookmark(cdsStudent);
    const int length = edtLength->text().toInt(); // empty or unreadable: 0, an empty password
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next()) {
        // Drawn inside the loop, so each row gets its own random password, while a fixed one is
        // the same for all.
        const QString password = rbFixed->isChecked() ? edtPassword->text() : RandomPassword(length);
        cdsStudent.Edit();
        cdsStudent.FieldByName(QStringLiteral("PASSWD_INIT"))->SetAsString(password.left(MaxPassword));
        cdsStudent.Post();
    }
    RestoreBookmark(cdsStudent, mark);
}

void TUserInitDForm::actSaveExecute()
{
    // Students and parents differ in the procedure and in the full name below; the operation and
    // the order of the values are the same, so a change to the list affects both.
    const protocol::Procedure& proc =
        m_isStudent ? protocol::open_sys_userinfo_xs::Proc : protocol::open_sys_userinfo_jz::Proc;
    const TBookmark mark = SaveBookmark(cdsStudent);
    ProgressForm->ProgressStart(cdsStudent.RecordCount(), false);
    // Runs after ProgressStart because Running goes by the visible progress window, and a refresh
    // before it would still see the form as idle.
    UpdateActions();
    // Keeps the grid from redrawing for each row of the loop. The call must be paired with
    // EnableControls, which is why success and failure both go through done.
    cdsStudent.DisableControls();
    const auto done = [&] {
        ProgressForm->ProgressHide();
        cdsStudent.EnableControls();
        RestoreBookmark(cdsStudent, mark);
    };
    try {
        int step = 0;
        for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next()) {
            const QString name = FieldText(cdsStudent, "USER_NM");
            ProgressForm->ProgressStep(++step, QStringLiteral("正在保存%1用户信息...").arg(name));
            const QString password = FieldText(cdsStudent, "PASSWD_INIT");
            // A parent's account carries the student's name followed by 家长.
            const QString fullName = FieldText(cdsStudent, "XM") + (m_isStudent ? QString() : QStringLiteral("家长"));
            // The plain password stays in this row: only its digest is sent.
            TClientDataSet answer;
            // The values are positional and must stay in the procedure's order. The digest is
            // computed from the login name as well as the password, so it must use the same name
            // that is sent beside it.
            answer.SetData(teqa::openProc(proc, web::Insert,
                                          {m_school, NewGuidString(), m_class, FieldText(cdsStudent, "XH"), QString(), name,
                                           fullName, PasswordDigest(name, password), QString(), QString(), SysInfo.UserName,
                                           SysInfo.ServerDate, SysInfo.UserName, SysInfo.ServerDate}));
            cdsStudent.Edit();
            // An empty answer clears the field, so a result from an earlier save does not remain.
            // Results are written row by row, and after a failure they show how far the save came.
            cdsStudent.FieldByName(QStringLiteral("INIT_RESULT"))->SetAsString(answer.IsEmpty() ? QString() : FieldText(answer, "INIT_RESULT"));
            cdsStudent.Post();
        }
    } catch (...) {
        done();
        // Passed on after the cleanup, so that the Guard around the button's handler receives the
        // error.
        throw;
    }
    done();
}

void TUserInitDForm::actPrintExecute()
{
    TPrintDBGridEh print;
    // Prints the grid itself, with the passwords readable and hand corrections included; the
    // window title on the page tells a student list from a parent list.
    print.DBGridEh = dbgStudent;
    print.Title = windowTitle();
    print.Preview();
}

// The form and its rows are destroyed on return, and the readable passwords with them, so printing
// or exporting has to happen before the dialog is closed.
int ShowUserInit(TClientDataSet& ACandidates, const QString& ASchool, const QString& AClass, bool AIsStudent)
{
    TUserInitDForm form(ASchool, AClass, AIsStudent);
    form.SetStudents(ACandidates);
    return UiSeams::ExecModal(form);
}
