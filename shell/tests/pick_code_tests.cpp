// The code pick dialog and its add dialog: picking and searching a code list, and additions and
// deletions that reach the server, the dialog's list and the caller's list alike.
#include "shell/tests/pick_fixture.h"

#include "core/widgets/CcEdit.h"
#include "shell/CodeAddFrm.h"
#include "shell/SelectCodeFrm.h"

#include "platform/grid/DBGridEh.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Its own namespace: the test files of a binary are compiled together.
namespace pick_code_tests {

namespace {

// Put into the output arguments before a call, so that a cancelled dialog can be told from one
// that wrote an empty value.
const QString kUnchanged = QStringLiteral("unchanged");
const QString kTable = QStringLiteral("MB_XZ");

// Lets a test drive the pick dialog with the list of towns and compare three places: the server's
// table, the dialog's dataset and the caller's list. Towns loads the list, Select opens the dialog
// on it, and the test's onModal answers both the pick dialog and the add dialog that opens on top
// of it. ServerRows and Listed then tell where a code has arrived.
class CodePickTest : public PickTest {
protected:
    TClientDataSet list; // the caller's copy of the code list

    // Fetches the list anew on every call, fills the caller's copy from the packet and returns the
    // same packet for the dialog. Both therefore start with equal contents, and any later
    // difference comes from the dialog.
    QByteArray Towns()
    {
        const QByteArray packet = RemoteServerDataModule->OpenServerProc(
            QStringLiteral("pub_open_mb_data"),
            {1, SysInfo.UserType, SysInfo.UserId, SysInfo.SXM, QString(), SysInfo.XN, SysInfo.XQ, kTable, QString(), QString(),
             QString(), QString()},
            SysInfo.AppId, QString());
        list.SetData(packet);
        return packet;
    }
    // Asks the database itself and not a dataset, so 0 or 1 shows whether an addition or deletion
    // was really written.
    int ServerRows(const QString& code)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XZ WHERE XZM = ?"), {code}).toInt();
    }
    // Lookup gives an invalid value when no row matches. Unlike Locate it leaves the current row
    // alone, so checking does not disturb the dialog's selection.
    bool Listed(TClientDataSet& ds, const QString& code) { return ds.Lookup(QStringLiteral("XZM"), code, QStringLiteral("XZM")).isValid(); }

    // Answers the add dialog with a code and a text.
    static int TypeNewCode(QDialog& d, const QString& code, const QString& text)
    {
        // Both boxes are emptied first, since the dialog may open with the text that was searched
        // for. The code is typed key by key and so passes the box's input checks.
        auto& add = dynamic_cast<TCodeAddForm&>(d);
        add.cedtCodeDM()->clear();
        add.cedtCodeSM()->clear();
        QTest::keyClicks(add.cedtCodeDM(), code);
        add.cedtCodeSM()->insert(text); // typed through the input method
        add.Button1()->click();
        return add.result();
    }
    // Loads the list afresh each time, so changes that stayed local in an earlier call are gone.
    // The flag serverWrite decides whether additions and deletions are also sent to the server.
    int Select(bool serverWrite, QString& text, QString& code)
    {
        return SelectCode(Towns(), &list, kTable, text, code, serverWrite, true, false, QString(), QString(), QStringLiteral("XZ"),
                          QStringLiteral("乡镇街道"));
    }
};

TEST_F(CodePickTest, PicksAndSearchesTheList)
{
    SignIn(server::demo::kBureauAdmin);
    QString text = kUnchanged, code = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectCodeForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("代码选择-乡镇街道"));
        EXPECT_EQ(f.cdsCode.Fields(0)->DisplayLabel(), QStringLiteral("码"));
        EXPECT_EQ(f.cdsCode.Fields(1)->DisplayLabel(), QStringLiteral("说明"));
        // The first two columns are the code and its text; any further fields of the table must
        // stay hidden.
        for (int i = 2; i < f.cdsCode.FieldCount(); ++i)
            EXPECT_FALSE(f.cdsCode.Fields(i)->Visible()) << i;
        EXPECT_EQ(f.edtCodeSM->text(), QStringLiteral("城关镇"));

        // Both search boxes are still empty, which has to give a message instead of a search.
        f.bbtnSearch->click();
        EXPECT_EQ(failures.value(0), QStringLiteral("请先输入要查找的内容!"));
        // Searching by text locks the code box, so only one of the two can be the search term.
        f.rabSM->click();
        EXPECT_TRUE(f.edtDM->isReadOnly());
        // Part of the text is enough: this single character finds 西山乡.
        f.edtSM->insert(QStringLiteral("山"));
        // Enter in the box searches; it neither closes the dialog nor moves on.
        QTest::keyClick(f.edtSM, Qt::Key_Return);
        EXPECT_EQ(f.edtCodeSM->text(), QStringLiteral("西山乡"));
        EXPECT_EQ(f.result(), 0);
        f.edtSM->setText(QStringLiteral("无此乡"));
        f.bbtnSearch->click();
        EXPECT_EQ(f.edtCodeSM->text(), QStringLiteral("西山乡")) << "nothing found keeps the row";
        f.rabDM->click();
        // The letter is dropped and the 2 remains. It finds 东风镇, whose full code is 002, so the
        // search does not need the whole code either.
        QTest::keyClicks(f.edtDM, QStringLiteral("a2"));
        EXPECT_EQ(f.edtDM->text(), QStringLiteral("2")) << "the code box takes digits only";
        f.bbtnSearch->click();
        EXPECT_EQ(f.edtCodeSM->text(), QStringLiteral("东风镇"));
        f.bbtnOk->click();
        return f.result();
    };
    ASSERT_EQ(Select(false, text, code), QDialog::Accepted);
    EXPECT_EQ(code, QStringLiteral("002"));
    EXPECT_EQ(text, QStringLiteral("东风镇"));

    text = code = kUnchanged;
    // After a cancel both output arguments must still hold the marker set on the line above.
    onModal = [&](QDialog&) { return int(QDialog::Rejected); };
    EXPECT_EQ(Select(false, text, code), QDialog::Rejected);
    EXPECT_EQ(code, kUnchanged);
    EXPECT_EQ(text, kUnchanged);
}

TEST_F(CodePickTest, AddAndDeleteReachServerAndCallersList)
{
    SignIn(server::demo::kBureauAdmin);
    QString text, code;
    onModal = [&](QDialog& d) {
        // btnAdd opens the add dialog while the pick dialog's handler is still running, so this
        // branch is entered from within the one below.
        if (dynamic_cast<TCodeAddForm*>(&d)) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("增加乡镇街道码"));
            auto& add = dynamic_cast<TCodeAddForm&>(d);
            // Two digits where the list's codes have three: the dialog reports it and stays open,
            // and the same dialog then takes the valid code.
            QTest::keyClicks(add.cedtCodeDM(), QStringLiteral("06"));
            add.cedtCodeSM()->insert(QStringLiteral("新城镇"));
            add.Button1()->click();
            EXPECT_EQ(failures.value(0), QStringLiteral("乡镇街道码长度必须为3位。"));
            add.cedtCodeDM()->clear();
            add.cedtCodeSM()->clear();
            return TypeNewCode(d, QStringLiteral("006"), QStringLiteral("新城镇"));
        }
        auto& f = dynamic_cast<TSelectCodeForm&>(d);
        f.btnAdd->click();
        // By the time click returns, the new row must be in all three places, before the pick
        // dialog is confirmed.
        EXPECT_EQ(ServerRows(QStringLiteral("006")), 1);
        EXPECT_TRUE(Listed(f.cdsCode, QStringLiteral("006")));
        EXPECT_TRUE(Listed(list, QStringLiteral("006")));
        EXPECT_EQ(f.edtCodeSM->text(), QStringLiteral("新城镇"));

        EXPECT_TRUE(f.cdsCode.Locate(QStringLiteral("XZM"), QStringLiteral("006")));
        f.btnDel->click();
        EXPECT_EQ(messages.value(0), QStringLiteral("确实要删除'新城镇'这条记录吗?"));
        EXPECT_EQ(ServerRows(QStringLiteral("006")), 0);
        EXPECT_FALSE(Listed(f.cdsCode, QStringLiteral("006")));
        EXPECT_FALSE(Listed(list, QStringLiteral("006"))) << "a deleted code leaves the caller's list too";
        // No change is left pending in the dialog's dataset once the deletion has been written.
        EXPECT_EQ(f.cdsCode.ChangeCount(), 0);
        // Rejecting shows that adding and deleting take effect at once and do not wait for the OK
        // button.
        return int(QDialog::Rejected);
    };
    Select(true, text, code);

    // Without server writes only the lists change. A code looked for and not found is what the
    // add dialog opens with, as is the text looked for.
    QString offered;
    onModal = [&](QDialog& d) {
        if (auto* add = dynamic_cast<TCodeAddForm*>(&d)) {
            offered = add->cedtCodeDM()->text() + u'|' + add->cedtCodeSM()->text();
            return TypeNewCode(d, QStringLiteral("007"), QStringLiteral("旧城镇"));
        }
        auto& f = dynamic_cast<TSelectCodeForm&>(d);
        // The boxes are filled but no search is run; pressing the add button alone must carry both
        // texts over into the add dialog.
        f.edtDM->setText(QStringLiteral("007"));
        f.edtSM->setText(QStringLiteral("旧城"));
        f.btnAdd->click();
        EXPECT_EQ(offered, QStringLiteral("007|旧城"));
        EXPECT_TRUE(Listed(f.cdsCode, QStringLiteral("007")));
        EXPECT_TRUE(Listed(list, QStringLiteral("007")));
        f.bbtnOk->click();
        return f.result();
    };
    ASSERT_EQ(Select(false, text, code), QDialog::Accepted);
    EXPECT_EQ(code, QStringLiteral("007"));
    // The code was returned to the caller and is in both lists, yet the table on the server has no
    // such row.
    EXPECT_EQ(ServerRows(QStringLiteral("007")), 0);
}

// Records the code calls without a server.
class RecordingGateway : public IServerGateway {
public:
    // The parameters of each ExecMidasProc call, in order. Other calls are not recorded.
    QList<QVariantList> Calls;
    QStringList ServerLogin(const TServerTarget&, const QString&, const QString&, const QString&, const QString&) override
    {
        // Throws to end any action that tries to sign in; the methods that open or save data do
        // the same, since this test needs none of them.
        throw SilentAbort();
    }
    qint32 ServerLogOut(const TServerTarget&) override { return 0; }
    QByteArray OpenMidasProc(const TServerTarget&, const QString&, const QVariantList&) override { throw SilentAbort(); }
    std::optional<QStringList> ExecMidasProc(const TServerTarget&, const QString&, const QVariantList& params) override
    {
        Calls.append(params);
        // An empty list, not an empty optional, so the caller receives a result, if one without
        // any rows.
        return QStringList();
    }
    QByteArray SaveMidasData(const TServerTarget&, const QString&, const QByteArray&, bool) override { throw SilentAbort(); }
    QByteArray SaveMidasDataV(const TServerTarget&, const QString&, const QByteArray&, bool) override { throw SilentAbort(); }
    qint32 DownloadChunk(const TServerTarget&, const QString&, const QString&, qint64, qint64&, QByteArray&) override { return 1; }
    qint32 UploadChunk(const TServerTarget&, const QString&, const QString&, qint64, bool, const QByteArray&) override { return 4; }
    bool DelServerFile(const TServerTarget&, const QString&, const QString&) override { return false; }
};

TEST_F(CodePickTest, CourseShortNameIsAskedCheckedAndSent)
{
    auto fake = std::make_unique<RecordingGateway>();
    // Kept before ownership passes to the data module, which makes it the only way for the test to
    // read the calls afterwards.
    RecordingGateway* recorder = fake.get();
    RemoteServerDataModule->SetGateway(std::move(fake));
    // No sign-in takes place with this gateway, so the session values that go into the call are
    // filled in by hand.
    SysInfo.UserType = QStringLiteral("3");
    SysInfo.UserId = QStringLiteral("U1");
    SysInfo.SXM = QString::fromLatin1(server::demo::kCounty);
    SysInfo.XN = QStringLiteral("2024/2025");
    SysInfo.XQ = QStringLiteral("上");
    SysInfo.ServerIP = QStringLiteral("127.0.0.1");

    TClientDataSet courses;
    courses.FieldDefs().Add(QStringLiteral("XKM"), ftString, 2);
    courses.FieldDefs().Add(QStringLiteral("XKSM"), ftString, 20);
    courses.FieldDefs().Add(QStringLiteral("XKJC"), ftString, 4);
    courses.CreateDataSet();
    courses.Append();
    courses.Fields(0)->SetAsString(QStringLiteral("01"));
    courses.Fields(1)->SetAsString(QStringLiteral("语文"));
    courses.Fields(2)->SetAsString(QStringLiteral("语"));
    courses.Post();
    // Turns the appended row into original data. Otherwise it would travel in the packet as a
    // pending insertion.
    courses.MergeChangeLog();

    onModal = [&](QDialog& d) {
        if (auto* add = dynamic_cast<TCodeAddForm*>(&d)) {
            EXPECT_FALSE(add->pnlXKJC()->isHidden());
            QTest::keyClicks(add->cedtCodeDM(), QStringLiteral("02"));
            add->cedtCodeSM()->insert(QStringLiteral("数学"));
            // Code and text are filled in, so the empty short name is all that keeps the button
            // disabled.
            EXPECT_FALSE(add->Button1()->isEnabled()) << "the short name is required";
            // The same short name as the existing course 语文, to bring up the check for duplicates.
            // The dialog stays open, and the corrected name is accepted.
            add->cedtXJKC()->insert(QStringLiteral("语"));
            add->Button1()->click();
            EXPECT_EQ(failures.value(0), QStringLiteral("已存在课程简称: '语'!"));
            add->cedtXJKC()->setText(QStringLiteral("数"));
            add->Button1()->click();
            return add->result();
        }
        auto& f = dynamic_cast<TSelectCodeForm&>(d);
        f.btnAdd->click();
        EXPECT_EQ(f.cdsCode.FieldByName(QStringLiteral("XKJC"))->AsString(), QStringLiteral("数"));
        return int(QDialog::Rejected);
    };
    QString text, code;
    // The caller passes no list of its own here, so the new course goes only to the dialog's
    // dataset and to the server call.
    SelectCode(courses.Data(), nullptr, QStringLiteral("MB_XK"), text, code, true, true, false, kPickSchool1, QString(),
               QStringLiteral("xk"), QStringLiteral("课程"));
    // Exactly one call: the attempt with the duplicate short name must not have been sent.
    ASSERT_EQ(recorder->Calls.size(), 1) << failures.join(u'\n').toStdString();
    const QVariantList sent = recorder->Calls[0];
    ASSERT_EQ(sent.size(), 12);
    EXPECT_EQ(sent[0].toInt(), 11);
    EXPECT_EQ(sent[4].toString(), kPickSchool1);
    EXPECT_EQ(sent[7].toString(), QStringLiteral("MB_XK"));
    EXPECT_EQ(sent[8].toString(), QStringLiteral("02"));
    EXPECT_EQ(sent[9].toString(), QStringLiteral("数学"));
    // Nobody typed this value. It is made from the text: 数学 is read shu xue, which gives the
    // initials SX.
    EXPECT_EQ(sent[10].toString(), QStringLiteral("SX"));
    EXPECT_EQ(sent[11].toString(), QStringLiteral("数"));
}

} // namespace

} // namespace pick_code_tests
