// The bureau's record, the school codes and a school's record driven as a user would against the
// demo county's server in-process: what each page lets edit, the checks before a save with their
// messages, a new school with its administrator, the locks of sort numbers and exam codes.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DBCtrls.h"
#include "organisation/OrganisationPages.h"
#include "organisation/XxJYJMFrm.h"
#include "organisation/XxNjMFrm.h"
#include "organisation/XxXXCMFrm.h"
#include "organisation/XxXXMFrm.h"
#include "shell/LinkSelectFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/PasswordHash.h"
#include "protocol/Organisation.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

#include <tuple>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace organisation_pages_tests {

using namespace managetest;

namespace {

// The code a new school gets here: free in the demo county.
const QString kNewSchool = server::demo::SchoolCode(QLatin1String(server::demo::kCounty), 6);

struct EntryCase;

class OrganisationPages : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        registerOrganisationPages(Pages());
    }
    template <class T>
    T* Open(const char* cls)
    {
        OpenFunction({QLatin1String(cls)});
        return Page<T>(0);
    }
    QVariant Server(const QString& sql, const QVariantList& binds = {}) { return gateway->Db().Scalar(sql, binds); }
    // Saves the page and gives the message it ends with ("" when none).
    static QString SaveMessage(TManBaseNormalForm* page)
    {
        try {
            page->SaveData();
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    }
    void Set(TClientDataSet& ds, const char* field, const QString& value)
    {
        if (ds.State() != dsEdit && ds.State() != dsInsert)
            ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
    void ExpectEntries(TManBaseNormalForm* page, TClientDataSet& ds, const std::vector<EntryCase>& cases);
};

TEST_F(OrganisationPages, BureauRecordEditsItsRowButNeverAddsOrDeletesOne)
{
    SignIn(server::demo::kBureauAdmin);
    auto* page = Open<TXxJYJManForm>("TXxJYJManForm");
    ASSERT_EQ(page->cdsXianzb.RecordCount(), 1);
    EXPECT_FALSE(page->actInsert->isEnabled());
    EXPECT_FALSE(page->actDelete->isEnabled());
    ShortCut(Qt::Key_I);
    ShortCut(Qt::Key_D);
    EXPECT_EQ(page->cdsXianzb.RecordCount(), 1);
    EXPECT_TRUE(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeSX"))->ReadOnly());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("dckDS"))->isEnabled());

    Set(page->cdsXianzb, "YZBM", QStringLiteral("47010"));
    EXPECT_EQ(SaveMessage(page), U("邮政编码长度应为6位"));
    Set(page->cdsXianzb, "YZBM", QStringLiteral("470101"));
    Set(page->cdsXianzb, "JZ", U("新局长"));
    EXPECT_EQ(SaveMessage(page), QString());
    EXPECT_EQ(Server(QStringLiteral("SELECT JZ FROM SYS_XIANZB")).toString(), U("新局长"));
}

TEST_F(OrganisationPages, SchoolTypeDecidesTheClassTypeBoxes)
{
    struct Case {
        const char* Type;
        const char* Allowed;
    };
    const Case cases[] = {
        {"61", "SFXQB SFXXB"},
        {"11", "SFYEB SFXQB SFCZB SFZCB SFMRB SFLYB SFRZB"},
        {"24", "SFGZB SFZCB SFZGB SFMRB SFLYB SFRZB"},
        {"42", "SFXXB SFCZB SFGZB SFZCB"},
        {"74", "SFXXB SFCZB SFGZB SFZCB SFZGB SFMRB SFLYB SFRZB"},
        {"98", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXxXXCodeManForm::AllowedClassTypes(QLatin1String(c.Type)).join(u' '), QLatin1String(c.Allowed)) << c.Type;
}

// A kind ticked under one type stays in its disabled box when the new school's type changes, and
// the save refuses it while the type can still be changed back; a kind the type offers saves.
TEST_F(OrganisationPages, ANewSchoolSavesOnlyTheKindsOfClassItsTypeOffers)
{
    SignIn(server::demo::kBureauAdmin);
    auto* page = Open<TXxXXCodeManForm>("TXxXXCodeManForm");
    TClientDataSet& ds = page->cdsXxXxCode;
    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    Set(ds, "XXDM", kNewSchool);
    Set(ds, "XXMC", U("示范县第六小学"));
    Set(ds, "PXH", QStringLiteral("006"));
    Set(ds, "XXLXM", QStringLiteral("11"));
    Set(ds, "SFYEB", U("是"));
    Set(ds, "XXLXM", QStringLiteral("21"));
    auto* kindergarten = page->findChild<TDBCheckBox*>(QStringLiteral("dckYEB"));
    EXPECT_FALSE(kindergarten->isEnabled());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SFYEB"))->AsString(), U("是"));
    EXPECT_EQ(SaveMessage(page), U("该学校类型不能附设幼儿班!"));
    ASSERT_EQ(ds.State(), dsInsert);
    Set(ds, "XXLXM", QStringLiteral("11"));
    Set(ds, "SFYEB", U("否"));
    Set(ds, "XXLXM", QStringLiteral("21"));
    Set(ds, "SFXXB", U("是"));
    EXPECT_EQ(SaveMessage(page), QString());
    EXPECT_EQ(Server(QStringLiteral("SELECT XXLXM || SFYEB || SFXXB FROM XX_XX WHERE XXDM = ?"), {kNewSchool}).toString(),
              QStringLiteral("21") + U("否") + U("是"));
}

// A school code has six digits. The demo's school accounts sign in to schools of such codes; a
// new school's code one digit short is refused by the page on saving, one digit over is cut to six
// by its field, and the server called as the page calls it refuses both.
TEST_F(OrganisationPages, ANewSchoolCodeHasSixDigitsAsTheDemoSchoolsHave)
{
    namespace demo = server::demo;
    const struct {
        const char* Login;
        const char* School;
    } accounts[] = {{demo::kSchool1Admin, demo::kSchool1}, {demo::kSchool2User, demo::kSchool2},
                    {demo::kSchool3Admin, demo::kSchool3}, {demo::kKindergartenAdmin, demo::kSchool4},
                    {demo::kSchool5Admin, demo::kSchool5}, {demo::kSchool7User, demo::kSchool7}};
    for (const auto& a : accounts) {
        SignIn(a.Login);
        EXPECT_EQ(SchoolInfo.XXDM, QLatin1String(a.School)) << a.Login;
        EXPECT_EQ(protocol::school::SchoolCodeFault(SchoolInfo.XXDM), QString()) << a.Login;
    }

    SignIn(demo::kBureauAdmin);
    auto* page = Open<TXxXXCodeManForm>("TXxXXCodeManForm");
    TClientDataSet& ds = page->cdsXxXxCode;
    const int schools = ds.RecordCount();
    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    Set(ds, "XXLXM", QStringLiteral("21"));
    Set(ds, "XXMC", U("示范县第六小学"));
    Set(ds, "PXH", QStringLiteral("006"));
    Set(ds, "SFXXB", U("是"));
    const QString refusal = U("学校代码必须为6位数字！");
    // The server, called as the page calls it, refuses both.
    for (const QString& code : {kNewSchool.left(5), kNewSchool + u'7'}) {
        QVariantList values{code, QStringLiteral("21"), U("示范县第六小学"), QStringLiteral("006"), QString()};
        for (const char* f : {"SFXQB", "SFYEB", "SFXXB", "SFCZB", "SFGZB", "SFZCB", "SFZGB", "SFMRB", "SFLYB", "SFRZB"})
            values << (qstrcmp(f, "SFXXB") == 0 ? U("是") : U("否"));
        values << server::LoginDigest(code, code);
        QString answer;
        try {
            teqa::execProc(protocol::open_xx_xx_insertedit::Proc, 1, values);
        } catch (const AppError& e) {
            answer = e.message();
        }
        EXPECT_TRUE(answer.endsWith(refusal)) << code.toStdString() << ": " << answer.toStdString();
    }
    // The page refuses five digits before sending, and holds no seventh.
    Set(ds, "XXDM", kNewSchool.left(5));
    EXPECT_EQ(SaveMessage(page), refusal);
    Set(ds, "XXDM", kNewSchool + u'7');
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XXDM"))->AsString(), kNewSchool);
    EXPECT_EQ(Server(QStringLiteral("SELECT COUNT(*) FROM XX_XX")).toInt(), schools);
    EXPECT_EQ(SaveMessage(page), QString());
    EXPECT_EQ(Server(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ?"), {kNewSchool}).toInt(), 1);
}

TEST_F(OrganisationPages, SchoolCodesChecksAddsASchoolAndLocksSortNumbers)
{
    SignIn(server::demo::kBureauAdmin);
    // The special types, which a county's code table may hold beside the demo's.
    for (const char* type : {"71", "74", "81", "99"})
        gateway->Db().Exec(QStringLiteral("INSERT INTO MB_XXLX (XXLXM, XXLXSM) VALUES (?, ?)"), {QLatin1String(type), QLatin1String(type)});
    auto* page = Open<TXxXXCodeManForm>("TXxXXCodeManForm");
    TClientDataSet& ds = page->cdsXxXxCode;
    ASSERT_EQ(ds.RecordCount(), 6) << failures.join(u'\n').toStdString();

    // Special schools need their kinds of classes.
    struct Rule {
        const char* Type;
        QStringList Flags;
        const char* Message;
    };
    const Rule rules[] = {
        {"74", {"SFMRB"}, "其他特教学校必须有两类以上的特教班!"},
        {"71", {}, "特教学校必须有附设小学班或初中班或高中班!"},
        {"81", {}, "工读学校必须有附设小学班、初中班、高中班或职业班!"},
        {"99", {}, "其他办学机构至少必须附设有一类基础教育类型!"},
        {"74", {"SFMRB", "SFLYB"}, nullptr},
    };
    for (const Rule& r : rules) {
        ShortCut(Qt::Key_I);
        ASSERT_EQ(ds.State(), dsInsert);
        Set(ds, "XXLXM", QLatin1String(r.Type));
        Set(ds, "XXDM", kNewSchool);
        Set(ds, "XXMC", U("示范县特殊教育学校"));
        for (const QString& f : r.Flags)
            Set(ds, f.toLatin1().constData(), U("是"));
        if (r.Message) {
            EXPECT_EQ(SaveMessage(page), U(r.Message)) << r.Type;
            page->actCancelExecute();
        }
    }
    // The sort number's note stands beside it, and the exam code's.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("lblPXHNote"))->text(), U("(义务段学校产生学籍辅号和义教卡号的基础,不能重复)"));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("lblQTDMNote"))->text(), U("(普高会考学校代码由省会考办统一分配)"));
    // The ten kinds of class stand in their group.
    auto* group = page->findChild<QGroupBox*>(QStringLiteral("grpClassTypes"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title(), U("附设基础教育类型"));
    EXPECT_EQ(group->findChildren<QCheckBox*>().size(), 10);
    // The last rule passes: a new school, and an administrator with the school code as password;
    // its sort number of two digits is kept until the lock asks for three.
    Set(ds, "PXH", QStringLiteral("06"));
    messages.clear();
    EXPECT_EQ(SaveMessage(page), QString());
    EXPECT_EQ(ds.RecordCount(), 7);
    EXPECT_EQ(Server(QStringLiteral("SELECT PXH FROM XX_XX WHERE XXDM = ?"), {kNewSchool}).toString(), QStringLiteral("06"));
    // The bureau is told which account the school signs in with.
    EXPECT_TRUE(messages.join(u'\n').contains(QStringLiteral("管理员帐号：") + kNewSchool)) << messages.join(u'\n').toStdString();
    // The codes take digits only, no more than they have.
    const QString typedCode = kNewSchool.left(2) + u'a' + kNewSchool.mid(2) + u'9';
    for (const auto& [edit, typed, kept] : {std::tuple{"cdbeXXDM", typedCode, kNewSchool}, {"cdbePXH", QStringLiteral("0x071"), QStringLiteral("007")},
                                            {"cdbeQTDM", QStringLiteral("1234567"), QStringLiteral("123456")}}) {
        auto* box = page->findChild<QLineEdit*>(QLatin1String(edit));
        QLineEdit probe;
        probe.setValidator(box->validator());
        QTest::keyClicks(&probe, typed);
        EXPECT_EQ(probe.text(), kept) << edit;
    }
    const QString hash = Server(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_NM = ?"), {kNewSchool}).toString();
    EXPECT_TRUE(server::VerifyPasswordDigest(hash, server::LoginDigest(kNewSchool, kNewSchool)));

    // Locking: a short or a repeated sort number stops it, a complete list locks, and the number
    // is read-only.
    answers = {QMessageBox::Yes};
    failures.clear();
    page->actLock->trigger();
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_EQ(failures.last(), U("排序号必须为3位数字！"));
    failures.clear();
    ASSERT_TRUE(ds.Locate(QStringLiteral("XXDM"), kNewSchool));
    Set(ds, "PXH", QStringLiteral("006"));
    ds.Post();
    page->SaveData();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ds.Locate(QStringLiteral("XXDM"), QLatin1String(server::demo::kSchool5));
    Set(ds, "PXH", QStringLiteral("001"));
    ds.Post();
    page->SaveData();
    answers = {QMessageBox::Yes};
    failures.clear();
    page->actLock->trigger();
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_EQ(failures.last(), U("存在相同的排序号(001)!"));
    failures.clear();
    answers = {QMessageBox::Yes};
    page->actInitPXH->trigger();
    answers = {QMessageBox::Yes};
    page->actLock->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Server(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'SF_LOCK_PXH'")).toString(), U("是"));
    page->UpdateActions();
    EXPECT_FALSE(page->actLock->isEnabled());
    EXPECT_FALSE(page->actInitPXH->isEnabled());
    EXPECT_TRUE(page->findChild<TCcDBEdit*>(QStringLiteral("cdbePXH"))->ReadOnly());
    // A school added after the lock brings its own 3-digit number, or the list would not hold.
    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    Set(ds, "XXLXM", QStringLiteral("21"));
    Set(ds, "XXDM", server::demo::SchoolCode(QLatin1String(server::demo::kCounty), 8));
    Set(ds, "XXMC", U("示范县第八小学"));
    Set(ds, "SFXXB", U("是"));
    for (const auto& [pxh, message] : {std::pair{"", "排序号不能为空！"}, {"12", "排序号必须为3位数字！"},
                                       {"001", "存在相同的排序号(001)!"}, {"008", ""}}) {
        Set(ds, "PXH", QLatin1String(pxh));
        EXPECT_EQ(SaveMessage(page), U(message)) << pxh;
    }
    EXPECT_EQ(Server(QStringLiteral("SELECT PXH FROM XX_XX WHERE XXDM = ?"), {server::demo::SchoolCode(QLatin1String(server::demo::kCounty), 8)}).toString(),
              QStringLiteral("008"));
    // The boxes still follow the school's type after the lock: the primary school has no senior classes.
    ds.Locate(QStringLiteral("XXDM"), QLatin1String(server::demo::kSchool5));
    page->UpdatePanelState();
    const QStringList allowed = TXxXXCodeManForm::AllowedClassTypes(ds.FieldByName(QStringLiteral("XXLXM"))->AsString());
    ASSERT_LT(allowed.size(), 10);
    for (TDBCheckBox* box : page->findChildren<TDBCheckBox*>())
        EXPECT_EQ(box->isEnabled(), allowed.contains(box->DataField())) << box->DataField().toStdString();
    // Exam codes: the senior school's code is there, the new special school has no senior classes.
    answers = {QMessageBox::Yes};
    page->actLockQTDM->trigger();
    EXPECT_EQ(Server(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'SF_LOCK_QTDM'")).toString(), U("是"));
}

// The page's own buttons sit beside the described edits, never over one of them or its label.
TEST_F(OrganisationPages, SchoolCodesButtonsCoverNoEdit)
{
    SignIn(server::demo::kBureauAdmin);
    auto* page = Open<TXxXXCodeManForm>("TXxXXCodeManForm");
    const QList<QPushButton*> buttons = page->pnlData->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 4);
    for (QWidget* w : page->pnlData->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QPushButton*>(w))
            continue;
        for (QPushButton* b : buttons)
            EXPECT_FALSE(b->geometry().intersects(w->geometry())) << b->text().toStdString() << " covers " << w->objectName().toStdString();
    }
    for (QPushButton* b : buttons)
        EXPECT_LE(b->geometry().bottom(), page->pnlData->minimumHeight());
}

// The grid is greyed while a row is edited and gets its own colour back after the save or cancel.
TEST_F(OrganisationPages, SchoolCodesGridKeepsItsOwnColourAfterAnEdit)
{
    SignIn(server::demo::kBureauAdmin);
    auto* page = Open<TXxXXCodeManForm>("TXxXXCodeManForm");
    TClientDataSet& ds = page->cdsXxXxCode;
    const QColor own = page->dbgResult->Color();
    for (bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "cancel");
        ds.Locate(QStringLiteral("XXDM"), QLatin1String(server::demo::kSchool2));
        Set(ds, "XXMC", ds.FieldByName(QStringLiteral("XXMC"))->AsString() + (save ? QStringLiteral("甲") : QStringLiteral("乙")));
        EXPECT_FALSE(page->dbgResult->isEnabled());
        EXPECT_NE(page->dbgResult->Color(), own);
        if (save)
            page->SaveData();
        else
            page->actCancelExecute();
        EXPECT_TRUE(page->dbgResult->isEnabled());
        EXPECT_EQ(page->dbgResult->Color(), own);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(OrganisationPages, ExamCodesOfSeniorSchoolsMustBeThere)
{
    SignIn(server::demo::kBureauAdmin);
    auto* page = Open<TXxXXCodeManForm>("TXxXXCodeManForm");
    page->cdsXxXxCode.Locate(QStringLiteral("XXDM"), QLatin1String(server::demo::kSchool3));
    Set(page->cdsXxXxCode, "QTDM", QString());
    page->cdsXxXxCode.Post();
    page->SaveData();
    answers = {QMessageBox::Yes};
    failures.clear();
    page->actLockQTDM->trigger();
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_EQ(failures.last(), U("%1有普高班，会考学校代码不能为空！").arg(U(server::demo::kSchool3Name)));
}

TEST_F(OrganisationPages, SchoolRecordChecksTownKindEntryAgesAndEmail)
{
    auto* page = Open<TXxXXManForm>("TXxXXManForm");
    ChooseNode(SchoolNode());
    TClientDataSet& ds = page->cdsXxXx;
    ASSERT_EQ(ds.RecordCount(), 1) << failures.join(u'\n').toStdString();
    // A primary school: its junior entry age is not its business.
    EXPECT_FALSE(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeXXRXNL"))->ReadOnly());
    EXPECT_TRUE(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeCZRXNL"))->ReadOnly());
    EXPECT_TRUE(page->findChild<TCcDBEdit*>(QStringLiteral("cdbePXH"))->ReadOnly());
    EXPECT_FALSE(page->actInsert->isEnabled());
    struct Case {
        const char* Dqxz;
        const char* Szd;
        const char* Age;
        const char* Message;
    };
    const Case cases[] = {
        {"2", "9", "6", "县镇学校所在地性质不能为其它!"},
        {"1", "1", "6", "非县镇学校所在地性质只能为其它!"},
        {"2", "2", "5", "小学入学年龄必须在6-9周岁之内"},
        {"2", "2", "10", "小学入学年龄必须在6-9周岁之内"},
        {"2", "2", "9", nullptr},
        {"1", "9", "6", nullptr},
    };
    for (const Case& c : cases) {
        Set(ds, "DQXZM", QLatin1String(c.Dqxz));
        Set(ds, "XXSZDM", QLatin1String(c.Szd));
        Set(ds, "XXRXNL", QLatin1String(c.Age));
        EXPECT_EQ(SaveMessage(page), c.Message ? U(c.Message) : QString()) << c.Dqxz << c.Szd << c.Age;
    }
    EXPECT_EQ(Server(QStringLiteral("SELECT XXRXNL FROM XX_XX WHERE XXDM = ?"), {kSchool}).toInt(), 6);
}

// An edit of digits or a telephone number: its key set and length, a text typed into it and what it
// keeps, and a value sent past it (empty for a number field) with its refusal and the rightful one.
struct EntryCase {
    const char* Edit;
    TKeySet Keys;
    int Length; // 0: the field's
    const char* Typed;
    const char* Kept;
    const char* Bad;
    QString Refusal;
    const char* Good;
};

const QString kPhoneRefusal = U("有非法字符! 只能填数字，区号之间请用\"-\"分隔，多个号码用\",\"分隔!");

// The records' fields of digits and telephone numbers: each edit has its key set and length, so a
// letter typed never gets in; a value sent past the edit is refused before saving on its edit, and
// the rightful value beside it saves.
void OrganisationPages::ExpectEntries(TManBaseNormalForm* page, TClientDataSet& ds, const std::vector<EntryCase>& cases)
{
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.Edit);
        TCcDBEdit* edit = page->findChild<TCcDBEdit*>(QLatin1String(c.Edit));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->KeySet(), c.Keys);
        if (c.Length > 0) {
            EXPECT_EQ(edit->MaxLength(), c.Length);
        }
        // Entered afresh: a full edit before it may have handed it the focus already.
        edit->clearFocus();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.Typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.Kept));
        page->CancelData();
        if (!*c.Bad)
            continue;
        const char* field = c.Edit + 4;
        Set(ds, field, QString::fromUtf8(c.Bad));
        EXPECT_EQ(SaveMessage(page), c.Refusal);
        EXPECT_EQ(host->focusWidget(), edit);
        Set(ds, field, QString::fromUtf8(c.Good));
        EXPECT_EQ(SaveMessage(page), QString());
    }
}

TEST_F(OrganisationPages, BureauRecordEditsTakeOnlyTheirCharacters)
{
    SignIn(server::demo::kBureauAdmin);
    auto* page = Open<TXxJYJManForm>("TXxJYJManForm");
    ExpectEntries(page, page->cdsXianzb,
                  {{"cdbeSXCODE", ksNumber, 0, "A1", "1", "A1", U("年报属性代码只能填写数字"), "1"},
                   {"cdbeYZBM", ksNumber, 6, "47a0101", "470101", "", QString(), ""},
                   {"cdbeLXDH", ksPhone, 0, "0571-8x8,9", "0571-88,9", "0571 转 8", U("局办公室电话") + kPhoneRefusal, "0571-88888888"},
                   {"cdbeFAX", ksPhone, 0, "0571#1", "05711", "fax", U("传真") + kPhoneRefusal, "0571-1"},
                   {"cdbeXJGLY_LXFS", ksPhone, 0, "139a", "139", "139x", U("学籍管理员联系方式") + kPhoneRefusal, "13900000000"},
                   {"cdbeWLGLY_LXFS", ksPhone, 0, "139a", "139", "139x", U("网络管理员联系方式") + kPhoneRefusal, "13900000001"},
                   {"cdbeHKFZR_LXFS", ksPhone, 0, "139a", "139", "139x", U("会考负责人联系方式") + kPhoneRefusal, "13900000002"}});
    EXPECT_EQ(Server(QStringLiteral("SELECT SXCODE FROM SYS_XIANZB")).toString(), QStringLiteral("1"));
}

TEST_F(OrganisationPages, SchoolRecordEditsTakeOnlyTheirCharacters)
{
    auto* page = Open<TXxXXManForm>("TXxXXManForm");
    ChooseNode(SchoolNode());
    ASSERT_EQ(page->cdsXxXx.RecordCount(), 1) << failures.join(u'\n').toStdString();
    ExpectEntries(page, page->cdsXxXx,
                  {{"cdbeJZGBZ", ksNumber, 4, "1a2345", "1234", "", QString(), ""},
                   {"cdbeBZZNXRS", ksNumber, 4, "12345", "1234", "", QString(), ""},
                   {"cdbeXXRXNL", ksNumber, 2, "7a1", "71", "", QString(), ""},
                   {"cdbeLXDH", ksPhone, 0, "0571a", "0571", "tel", U("联系电话") + kPhoneRefusal, "0571-1"},
                   {"cdbeFAX", ksPhone, 0, "0571a", "0571", "fax", U("传真") + kPhoneRefusal, "0571-2"},
                   {"cdbeXJGLY_LXFS", ksPhone, 0, "139a", "139", "139x", U("学籍管理员联系方式") + kPhoneRefusal, "13900000000"},
                   {"cdbeWLGLY_LXFS", ksPhone, 0, "139a", "139", "139x", U("网络管理员联系方式") + kPhoneRefusal, "13900000001"},
                   {"cdbeYZBM", ksNumber, 6, "4701019", "470101", "", QString(), ""}});
}

// A part of the staff establishment is no larger than the whole, its refusal standing on its edit;
// the e-mail addresses are plain texts the record keeps as typed.
TEST_F(OrganisationPages, SchoolRecordKeepsItsStaffCountsAndAddresses)
{
    auto* page = Open<TXxXXManForm>("TXxXXManForm");
    ChooseNode(SchoolNode());
    TClientDataSet& ds = page->cdsXxXx;
    ASSERT_EQ(ds.RecordCount(), 1) << failures.join(u'\n').toStdString();
    const struct {
        const char* Field;
        const char* Value;
        const char* Edit; // nullptr: saved
        const char* Refusal;
    } cases[] = {
        {"JZGBZ", "50", nullptr, nullptr},
        {"BZZNXRS", "999", "cdbeBZZNXRS", "编制中女性数999不能大于教职工编制数50"},
        {"BZZNXRS", "50", nullptr, nullptr},
        {"DZYJ", "office", nullptr, nullptr},
        {"XJGLY_DZYJ", "a@b", nullptr, nullptr},
        {"WLGLY_DZYJ", "网管 王老师", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + "=" + c.Value);
        Set(ds, c.Field, QString::fromUtf8(c.Value));
        EXPECT_EQ(SaveMessage(page), c.Refusal ? U(c.Refusal) : QString());
        if (c.Edit) {
            EXPECT_EQ(host->focusWidget(), page->findChild<TCcDBEdit*>(QLatin1String(c.Edit)));
        }
    }
    EXPECT_EQ(Server(QStringLiteral("SELECT BZZNXRS FROM XX_XX WHERE XXDM = ?"), {kSchool}).toInt(), 50);
    EXPECT_EQ(Server(QStringLiteral("SELECT DZYJ || '|' || XJGLY_DZYJ || '|' || WLGLY_DZYJ FROM XX_XX WHERE XXDM = ?"), {kSchool}).toString(),
              U("office|a@b|网管 王老师"));
}

TEST_F(OrganisationPages, SchoolRecordCaptionsShowWhole)
{
    // The longest captions stand in the first label column: none may start off the panel or run
    // under another edit.
    auto* page = Open<TXxXXManForm>("TXxXXManForm");
    ChooseNode(SchoolNode());
    ASSERT_FALSE(page->findChildren<TCcDBEdit*>().isEmpty());
    EXPECT_EQ(CutCaptions(*page), QStringList());
}

// The record's page scrolls through four headed sections; the introduction has a page of its own
// and is loaded and saved with the record.
TEST_F(OrganisationPages, SchoolRecordHasItsSectionsAndAnIntroductionPage)
{
    auto* page = Open<TXxXXManForm>("TXxXXManForm");
    ChooseNode(SchoolNode());
    ASSERT_EQ(page->pgcMain->count(), 2);
    EXPECT_EQ(page->pgcMain->tabText(0), U("学校基本信息"));
    EXPECT_EQ(page->pgcMain->tabText(1), U("简介"));
    EXPECT_TRUE(page->pgcMain->widget(0)->isAncestorOf(page->ScrollBox));
    EXPECT_EQ(page->ScrollBox->widget(), page->pnlData);
    QList<QLabel*> sections;
    for (QLabel* l : page->pnlData->findChildren<QLabel*>())
        if (l->objectName().startsWith(QStringLiteral("lblSection")))
            sections << l;
    std::sort(sections.begin(), sections.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QStringList titles;
    for (QLabel* l : sections)
        titles << l->text();
    EXPECT_EQ(titles, (QStringList{U("常用数据"), U("负责人"), U("联系数据"), U("其他数据")}));
    // Each section heads its own fields.
    const auto y = [&](const char* name) { return page->findChild<QWidget*>(QLatin1String(name))->y(); };
    EXPECT_LT(sections[1]->y(), y("cdbeXZXM"));
    EXPECT_GT(sections[1]->y(), y("cdbeZDJB"));
    EXPECT_LT(sections[2]->y(), y("cdbeXXDZ"));
    EXPECT_LT(sections[3]->y(), y("dckZHGZ"));

    auto* memo = page->findChild<TDBMemo*>(QStringLiteral("dmoBZ"));
    ASSERT_TRUE(memo);
    EXPECT_TRUE(page->pgcMain->widget(1)->isAncestorOf(memo));
    EXPECT_FALSE(page->pnlData->isAncestorOf(memo));
    TClientDataSet& ds = page->cdsXxXx;
    Set(ds, "BZ", U("百年老校"));
    EXPECT_EQ(memo->toPlainText(), U("百年老校"));
    EXPECT_EQ(SaveMessage(page), QString());
    EXPECT_EQ(Server(QStringLiteral("SELECT BZ FROM XX_XX WHERE XXDM = ?"), {kSchool}).toString(), U("百年老校"));
}

TEST(GradeStages, TheSchoolsClassesAndSystemDecideStagesAndGrades)
{
    TSchoolInfoResult school;
    school.SFGZB = true;
    EXPECT_EQ(TXxNjManForm::StagesOf(school), QStringList({QStringLiteral("3")}));
    EXPECT_EQ(TXxNjManForm::GradeFilter(QStringLiteral("3"), school), QStringLiteral("(NJM LIKE '3%') and  (NJM<> '34')"));
    school.SFZGB = true;
    EXPECT_EQ(TXxNjManForm::GradeFilter(QStringLiteral("3"), school), QStringLiteral("(NJM LIKE '3%')"));
    school.SFXXB = true;
    school.SFZCB = true;
    EXPECT_EQ(TXxNjManForm::StagesOf(school), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    school.YJNZM = QStringLiteral("2");
    EXPECT_EQ(TXxNjManForm::GradeFilter(QStringLiteral("1"), school), QStringLiteral("(NJM LIKE '1%') and  (NJM<> '16')"));
    EXPECT_EQ(TXxNjManForm::GradeFilter(QStringLiteral("2"), school), QStringLiteral("(NJM LIKE '2%')"));
    school.YJNZM = QStringLiteral("1");
    EXPECT_EQ(TXxNjManForm::GradeFilter(QStringLiteral("2"), school), QStringLiteral("(NJM LIKE '2%') and  (NJM<> '24')"));
}

TEST_F(OrganisationPages, GradesOfTheTermFollowTheirStageAndStayWhileTheyHaveClasses)
{
    OpenFunction({QStringLiteral("TXxNJBJSelectForm"), QStringLiteral("TXxNjManForm")}, U("年级班级设置"));
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblNJ"), Qt::LeftButton);
    ASSERT_EQ(panel->ActivePageIndex, 1);
    auto* page = Page<TXxNjManForm>(1);
    ChooseNode(SchoolNode());
    TClientDataSet& ds = page->cdsXxNJ;
    ASSERT_EQ(ds.RecordCount(), 6);
    EXPECT_EQ(page->Stages, QStringList({QStringLiteral("1")}));

    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XDM"))->AsString(), QStringLiteral("1")); // the only stage
    Set(ds, "NJM", QStringLiteral("21"));
    EXPECT_EQ(SaveMessage(page), U("年级与学段不对应！请重新设置年级"));
    Set(ds, "NJM", QStringLiteral("11"));
    EXPECT_TRUE(SaveMessage(page).startsWith(U("存在相同的年级")));
    page->CancelData();
    page->actCancelExecute();

    // A grade with classes: the server refuses before the question.
    ds.First();
    messages.clear();
    failures.clear();
    ShortCut(Qt::Key_D);
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_TRUE(failures.last().endsWith(U("该年级已有班级或学生，不能删除！"))) << failures.last().toStdString();
    EXPECT_EQ(ds.RecordCount(), 6);
}

// A school whose record lacks every kind of class sets up no grade: the message sends it to the
// function that keeps those kinds.
TEST_F(OrganisationPages, ASchoolWithoutKindsOfClassIsSentToTheSchoolCodes)
{
    gateway->Db().Exec(QStringLiteral("UPDATE XX_XX SET SFXXB = '否', SFCZB = '否', SFZCB = '否', SFGZB = '否', SFZGB = '否' WHERE XXDM = ?"),
                       {kSchool});
    OpenFunction({QStringLiteral("TXxNJBJSelectForm"), QStringLiteral("TXxNjManForm")}, U("年级班级设置"));
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblNJ"), Qt::LeftButton);
    QString message;
    try {
        ChooseNode(SchoolNode());
    } catch (const AppError& e) {
        message = e.message();
    }
    EXPECT_EQ(message, U("学校信息不全(附设教育类型不正确)。\r\n\r\n请咨询本地教育局学籍管理员，在[学校代码设置]中登记相应信息"));
}

} // namespace

} // namespace organisation_pages_tests
