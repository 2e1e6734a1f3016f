// The student register driven against the demo county's server in-process: what each index node
// loads, the save checks of a new student in their order with the numbers the server makes, the
// rights a school user meets in his class, the stage's required marks of a vocational and a
// general senior class, and the deletion of a student.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/widgets/CcDBImage.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcLabel.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/InputMethodUtils.h"
#include "exchange/ImportXsFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "roll/RollPages.h"
#include "roll/XsJbxxMFrm.h"
#include "protocol/Roll.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace register_tests {

using namespace managetest;

namespace {

// Also the name the window and roster captions are checked against. Student() takes its class name
// from the BJMC column instead, so the demo data must hold this same text for kClass.
const QString kClassName = U("一年级(1)班");

// The fixture plays the main window for the page. Messages sent to the window are recorded or
// answered in SetUp(), nodes are built by Class() and Student(), and ServerValue() reads the
// database past the page, so a test can tell what was stored from what is merely shown.
class Register : public ManageTest {
protected:
    // Nodes are kept as the page sent them, before the handler changes the level. An empty list
    // after a save therefore means that the page asked for no reload.
    QList<TNaviNode> refreshed; // WM_REFRESH_NODE: the index branch reloaded and reselected
    QLineEdit* park = nullptr;  // takes the focus between steps, outside the page

    void SetUp() override
    {
        ManageTest::SetUp();
        registerRollPages(Pages());
        // The messages carry pointers cast to integers: the request object comes in lParam, a node
        // in wParam. The nodes are copied out at once, so later changes to the copy don't reach
        // the sender's node.
        SetMainWindowReceiver([this](int message, qintptr wParam, qintptr lParam) {
            if (message == WM_REQUEST_FORMS)
                reinterpret_cast<TRequestObj*>(lParam)->CreatePages(opened, int(opened.size()) - 1);
            else if (message == WM_SELECT_NODE)
                selected << *reinterpret_cast<const TNaviNode*>(wParam);
            else if (message == WM_REFRESH_NODE) {
                // As the navigator does: the class's students again, the student reselected.
                TNaviNode node = *reinterpret_cast<const TNaviNode*>(wParam);
                // Stored before Level is overwritten on the next line, so the tests compare the
                // level that the page itself chose.
                refreshed << node;
                // The student code decides the level: without one the class node is chosen, with
                // one the student's. A page that sends level 2 with a new student's code thus ends
                // up on that student.
                node.Level = node.Level3Code.isEmpty() ? 2 : 3;
                ChooseNode(node);
            }
        });
        park = new QLineEdit(host.get());
        park->move(0, 0);
        park->show();
    }
    // The user signs in before the function is opened, so the page is created under that user.
    // Without an argument the sign-in left by the fixture stays.
    TXsJbxxManForm* Open(const char* user = nullptr)
    {
        if (user)
            SignIn(user);
        OpenFunction({QStringLiteral("TXsJbxxManForm")}, U("学生基本信息登记"));
        return Page<TXsJbxxManForm>(0);
    }
    // The defaults describe the demo class most tests use. Code and grade go through ClassNode(),
    // then school, name and kind are written over its result. Only the node is built here: a kind
    // given by a test does not change the class's row on the server.
    static TNaviNode Class(const QString& bjbh = kClass, const QString& name = kClassName,
                           const QString& grade = QStringLiteral("11"), const QString& kind = QStringLiteral("01"),
                           const QString& school = kSchool)
    {
        TNaviNode n = ClassNode(bjbh, grade);
        n.Level1Code = school;
        n.Level2Name = name;
        n.ClassKindCode = kind;
        return n;
    }
    // The class's i-th student by in-class number; local: among those of the own county, whose
    // demo records pass every check.
    TNaviNode Student(int i, bool local = false, const QString& bjbh = kClass)
    {
        // The last bound value switches the county condition off: with local false it binds true
        // and the bracket holds for each row, with local true only rows of the demo county remain.
        // XH as second sort key keeps the order fixed when two pupils share a BNBH. The index i
        // must be below the number of rows found.
        const QList<QVariantList> rows = gateway->Db().Rows(
            QStringLiteral("SELECT XH, XM, XXDM, NJM, BJMC FROM XS_JBXX WHERE BJBH = ? AND (HKSXM = ? OR ?) "
                           "ORDER BY BNBH, XH"),
            {bjbh, QString::fromLatin1(server::demo::kCounty), !local});
        TNaviNode n = Class(bjbh, rows.at(i).value(4).toString(), rows.at(i).value(3).toString(), QStringLiteral("01"),
                            rows.at(i).value(2).toString());
        // Class() leaves the node at the class, so the level has to be raised along with the
        // student's code and name for it to stand for a student.
        n.Level = 3;
        n.Level3Code = rows.at(i).value(0).toString();
        n.Level3Name = rows.at(i).value(1).toString();
        return n;
    }
    // A small photo of the student, as a capture would have stored it; n makes its row's id.
    void StorePhoto(const QString& xh, int n)
    {
        QImage picture(30, 42, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
        // The old row goes first, so the student has exactly one photo afterwards however often
        // this is called.
        gateway->Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {xh});
        // The number is padded to twelve digits to fill the last group of the id: n = 1 gives
        // 000000000001. Two students given photos in one test need different values of n to get
        // different ids.
        gateway->Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_ZP (XH, ZP, NJM, BS, GUID_ID) VALUES (?, ?, '11', '0', ?)"),
                           {xh, jpeg, QStringLiteral("4d3c7f2e-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))});
    }
    QVariant ServerValue(const char* column, const QString& xh)
    {
        // A column name cannot be bound as a parameter, so it is put into the text, while the
        // student's code is bound. When there is no such row the result is an invalid QVariant,
        // which the deletion test uses to see that the student is gone.
        return gateway->Db().Scalar(QStringLiteral("SELECT %1 FROM XS_JBXX WHERE XH = ?").arg(QLatin1String(column)), {xh});
    }
    static void Set(TXsJbxxManForm* page, const char* field, const QString& value)
    {
        // The value goes into the dataset field and not through the edit, so filters on typed
        // characters play no part. Edit() is called only when the record is not open for changes
        // yet, which keeps a new record in dsInsert and lets several calls build up one unsaved
        // change.
        TClientDataSet& ds = page->cdsXsJBXX;
        if (ds.State() != dsEdit && ds.State() != dsInsert)
            ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
    static QString Caption(TXsJbxxManForm* page, const char* edit)
    {
        // Text edits and date edits are looked up separately, so a name that is no text edit is
        // taken for a date edit, as cdbeCSRQ is. The name must belong to one of the two kinds.
        if (TCcDBEdit* e = page->Edit(edit))
            return e->EditLabel()->Caption();
        return page->DateEdit(edit)->EditLabel()->Caption();
    }
};

// An 18-character number of the demo county with its check character; a wrong one when asked.
QString IdNumber(const QString& birth, const QString& sequence, bool rightCheck = true)
{
    // Six digits of the county, eight of the birth date and three of the sequence make the 17 that
    // the loop below reads, so birth must be given as yyyymmdd and sequence with three digits. The
    // last digit of the sequence is odd for a boy, which "123" is.
    const QString first17 = QStringLiteral("470102") + birth + sequence;
    static constexpr int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (first17.at(i).unicode() - '0') * weights[i];
    // The remainder of the weighted sum picks the character by position. For birth 20180304 and
    // sequence 123 the sum is 207, 207 % 11 is 9, and position 9 holds '3'. One day later the sum
    // is 212, the remainder 3 and the character '9'.
    const QString checks = QStringLiteral("10X98765432");
    const QChar right = checks.at(sum % 11);
    // The wrong character is '0', or '1' when '0' would be right, so it differs from the right one
    // in each case and is still a digit. Only the check sum is broken, not the form of the number.
    return first17 + (rightCheck ? right : (right == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0')));
}

TEST_F(Register, NodesLoadWhatTheirLevelShows)
{
    const TNaviNode student = Student(0);
    // The photo has to be on the server before the node is chosen below, because choosing the
    // student is what fetches it.
    StorePhoto(student.Level3Code, 1);

    auto* page = Open();
    EXPECT_EQ(page->TableName, QStringLiteral("XS_JBXX"));
    // The long hint beside the eight buttons does not widen the page: on a 1280-pixel screen the
    // index pane beside it keeps room for the class and student names.
    EXPECT_LT(page->minimumSizeHint().width(), 1280 - 300);
    ChooseNode(student);
    ASSERT_TRUE(page->cdsXsJBXX.Active());
    ASSERT_EQ(page->cdsXsJBXX.RecordCount(), 1);
    EXPECT_EQ(page->cdsXsJBXX.FieldByName(QStringLiteral("XH"))->AsString(), student.Level3Code);
    EXPECT_EQ(page->Edit("cdbeXM")->text(), student.Level3Name);
    EXPECT_EQ(panel->windowTitle(), U("学生基本信息登记(%1)").arg(kClassName));
    ASSERT_TRUE(page->cdsXsZP.Active());
    EXPECT_FALSE(page->dbiZP->Picture().isNull());
    EXPECT_EQ(page->cdsXsJBXX.FieldByName(QStringLiteral("HKSXM"))->Tag(), 10);
    EXPECT_EQ(page->cdsXsJBXX.FieldByName(QStringLiteral("SFZ"))->DisplayLabel(), U("学籍主号(身份证号)"));
    // The school's administrator edits everything and deletes at the student.
    page->UpdateActions();
    EXPECT_TRUE(page->actDelete->isEnabled());
    EXPECT_TRUE(page->actInsert->isEnabled());
    EXPECT_FALSE(page->Edit("cdbeXM")->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeXJFH")->ReadOnly());

    // Without "显示照片" the photo is not fetched.
    page->chkShowPhoto->click();
    EXPECT_FALSE(page->cdsXsZP.Active());
    page->chkShowPhoto->click();
    EXPECT_TRUE(page->cdsXsZP.Active());
    // A pupil added at another's node shows no photo of the pupil before him.
    ShortCut(Qt::Key_I);
    ASSERT_EQ(page->cdsXsJBXX.State(), dsInsert);
    EXPECT_FALSE(page->cdsXsZP.Active());
    EXPECT_TRUE(page->dbiZP->Picture().isNull());
    // 取消 gives the pupil's photo back, the tick with it.
    ShortCut(Qt::Key_F);
    EXPECT_TRUE(page->chkShowPhoto->isChecked());
    EXPECT_TRUE(page->cdsXsZP.Active());
    EXPECT_FALSE(page->dbiZP->Picture().isNull());

    // The history tab loads its own rows; leaving a tab with unsaved changes is refused.
    page->pgcInfo->setCurrentIndex(1);
    EXPECT_EQ(page->TableName, QStringLiteral("XS_GRJL"));
    ASSERT_TRUE(page->cdsXsGRJL.Active());
    // The count is compared with the server's own and not with a fixed number, since the student
    // may have no history rows at all. That the dataset is open is asserted separately above for
    // the same reason.
    EXPECT_EQ(page->cdsXsGRJL.RecordCount(),
              gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_GRJL WHERE XH = ?"), {student.Level3Code}).toInt());
    EXPECT_EQ(page->edtXXJLXM->text(), student.Level3Name);
    page->pgcInfo->setCurrentIndex(0);
    Set(page, "TC", U("书法"));
    page->pgcInfo->setCurrentIndex(1);
    EXPECT_EQ(page->pgcInfo->currentIndex(), 0);
    EXPECT_EQ(messages.last(), U("请先保存当前窗体数据！"));
    // Cancelling drops the unsaved TC value. Otherwise the record would still be in edit when the
    // class node is chosen next.
    ShortCut(Qt::Key_F);

    // A class shows nothing until a student is added.
    ChooseNode(Class());
    EXPECT_FALSE(page->cdsXsJBXX.Active());
    EXPECT_FALSE(page->cdsXsZP.Active());
    page->UpdateActions();
    EXPECT_TRUE(page->actInsert->isEnabled());
    EXPECT_FALSE(page->actDelete->isEnabled());
    EXPECT_TRUE(page->actPhoto->isEnabled());
    EXPECT_TRUE(page->actImport->isEnabled());
    ASSERT_TRUE(page->actShowClass->isEnabled());
    // The class's roster: its students in school, counted by sex in the caption.
    QString rosterCaption;
    // The hook notes the title while the dialog is at hand and answers Rejected, so trigger()
    // returns without anyone closing a window. It has to be in place before the action is
    // triggered.
    UiSeams::SetModalHook([&](QDialog& d) {
        rosterCaption = d.windowTitle();
        return int(QDialog::Rejected);
    });
    page->actShowClass->trigger();
    // The sex is matched with LIKE so that one query serves three counts: "%" takes any sex that
    // is filled in, "0" and "1" have no wildcard and match exactly. XSZT = '01' limits all three
    // to pupils in school, as the caption does.
    const auto count = [&](const char* sex) {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' AND XBM LIKE ?"),
                    {kClass, QLatin1String(sex)})
            .toInt();
    };
    EXPECT_EQ(rosterCaption,
              U("%1(共%2位在校生,男%3,女%4)").arg(kClassName).arg(count("%")).arg(count("0")).arg(count("1")));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();

    // School and area close everything and show the bare caption.
    for (const int level : {1, 0}) {
        // Each round opens the student and then the history tab again, so that there are open
        // datasets for the school or area node to close. The round ends on the first tab, because
        // setCurrentIndex(1) signals a change only when another tab was current.
        ChooseNode(student);
        page->pgcInfo->setCurrentIndex(1);
        TNaviNode node = SchoolNode();
        node.Level = level;
        ChooseNode(node);
        EXPECT_FALSE(page->cdsXsJBXX.Active());
        EXPECT_FALSE(page->cdsXsGRJL.Active());
        EXPECT_FALSE(page->cdsXsZP.Active());
        EXPECT_TRUE(page->edtXXJLXM->text().isEmpty());
        EXPECT_EQ(panel->windowTitle(), U("学生基本信息登记"));
        page->pgcInfo->setCurrentIndex(0);
    }
}

// One new student breaks every check; each step mends the check that stopped the save and meets
// the next one, in the order the register checks them.
struct TCheckStep {
    const char* Mend;                               // what the step changes
    // The steps run one after another on the same unsaved record, so a change stays in force for
    // the steps that follow. The lambdas may hold references to the test's local numbers, which
    // are declared before the list and outlive it.
    std::function<void(TXsJbxxManForm*)> Apply;     // the change
    QString Message;                                // the next failure (a prefix), empty: saved
    const char* Focus;                              // the control focused, nullptr: none
    bool OnlyWithSexAndBirth;                       // met only when "SF_SFZ_SAME_XBCSRQ" is "是"
};

// The parameter is the text of the SF_SFZ_SAME_XBCSRQ setting, so the whole chain of checks runs
// once with the comparison of number, sex and birth date on and once with it off.
class RegisterChecks : public Register, public ::testing::WithParamInterface<const char*> {};

TEST_P(RegisterChecks, ANewStudentMeetsTheChecksInOrderAndGetsTheServersNumbers)
{
    // The same parameter feeds the server setting and this flag, so the step expected to stop the
    // save cannot disagree with what the server was told.
    const bool sameSexBirth = QString::fromUtf8(GetParam()) == U("是");
    Setting("SF_SFZ_SAME_XBCSRQ", GetParam());
    Setting("SF_INPUT_SFZ_XX", "是");
    auto* page = Open();
    // A class for blind pupils, so that the student category is checked.
    const TNaviNode blindClass = Class(kClass, kClassName, QStringLiteral("11"), QStringLiteral("21"));
    ChooseNode(blindClass);
    ShortCut(Qt::Key_I);
    ASSERT_EQ(page->cdsXsJBXX.State(), dsInsert);
    EXPECT_EQ(page->cdsXsJBXX.FieldByName(QStringLiteral("BJBH"))->AsString(), kClass);
    EXPECT_EQ(page->cdsXsJBXX.FieldByName(QStringLiteral("XSZT"))->AsString(), QStringLiteral("01"));
    EXPECT_EQ(page->cdsXsJBXX.FieldByName(QStringLiteral("TJM"))->AsString(), QStringLiteral("11"));
    EXPECT_EQ(Caption(page, "cdbeSFZ"), U("*学籍主号"));
    EXPECT_EQ(Caption(page, "cdbeCSRQ"), U("*出生日期"));
    Set(page, "XM", U("张小明"));
    Set(page, "BNBH", QStringLiteral("31"));
    // Birth date and sex fit the number built as "good" below: its digits 7 to 14 read 20180304
    // and its 17th digit, 3, is odd for a boy, entered as "0". With the sex already right, the
    // step with the other birth date can fail on the date alone.
    Set(page, "CSRQ", QStringLiteral("2018/03/04"));
    Set(page, "XBM", QStringLiteral("0"));
    // The insert had filled in 11. It is replaced by a category unfit for a blind class, so that
    // the last check has something to stop at; the final step puts 11 back and the save goes
    // through.
    Set(page, "TJM", QStringLiteral("00"));

    const auto set = [](const char* field, const char* value) {
        return [field, value](TXsJbxxManForm* p) { Set(p, field, U(value)); };
    };
    const QString good = IdNumber(QStringLiteral("20180304"), QStringLiteral("123"));
    // Its check character is computed for the changed date, so the number passes the check sum and
    // only the comparison with the entered birth date can refuse it.
    const QString otherBirth = IdNumber(QStringLiteral("20180305"), QStringLiteral("123"));
    const QString badCheck = IdNumber(QStringLiteral("20180304"), QStringLiteral("123"), false);
    // The order of this list is the order of the page's checks: a step mends what the previous
    // message named and mostly brings in the next fault itself. Moving a check in the page means
    // moving its step here and seeing that the neighbours' values still suit.
    const std::vector<TCheckStep> steps = {
        {"nothing", [](TXsJbxxManForm*) {}, U("学籍主号不能为空!"), "cdbeSFZ", false},
        {"a number with a wrong check character", [&](TXsJbxxManForm* p) { Set(p, "SFZ", badCheck); },
         U("张小明的学籍主号(身份证号)中第18位的校验位错误!"), "cdbeSFZ", false},
        {"a number of another birth date", [&](TXsJbxxManForm* p) { Set(p, "SFZ", otherBirth); },
         U("张小明的学籍主号(身份证号)中第7-14位的日期信息与输入的日期信息不符!"), "cdbeSFZ", true},
        {"the right number, a score too high",
         [&](TXsJbxxManForm* p) {
             Set(p, "SFZ", good);
             Set(p, "SXZF", QStringLiteral("12345"));
         },
         U("学生张小明的入学总分过大!"), "cdbeSXZF", false},
        {"a score, a short postcode",
         [](TXsJbxxManForm* p) {
             Set(p, "SXZF", QStringLiteral("560"));
             Set(p, "JTYM", QStringLiteral("4710"));
         },
         U("邮政编码长度应为6位"), "cdbeJTYM", false},
        {"the postcode and a home telephone with an extension, a city as household county",
         [](TXsJbxxManForm* p) {
             Set(p, "JTYM", QStringLiteral("471000"));
             // The extension after the number must be accepted. This value stays to the end, so
             // the final save would fail if the telephone check refused it.
             Set(p, "JTDH", U("0471-1234567转12"));
             // A code ending in 00 names the whole city and not a county in it, as against 470102
             // in the next step.
             Set(p, "HKSXM", QStringLiteral("470100"));
         },
         U("户籍省县不符要求!"), nullptr, false},
        {"the county, a city as native county",
         [](TXsJbxxManForm* p) {
             Set(p, "HKSXM", QStringLiteral("470102"));
             Set(p, "SXM", QStringLiteral("470100"));
         },
         U("籍贯不符要求!"), nullptr, false},
        {"the native county, the township kept for other counties",
         [](TXsJbxxManForm* p) {
             Set(p, "SXM", QStringLiteral("470102"));
             Set(p, "XZSM", U("本市外县区"));
         },
         U("学生张小明的户籍所在省县与户籍所在镇(街)之间关系不符，请从代码表中选择!"), nullptr, false},
        {"a household in another county of the city, entered as local",
         [](TXsJbxxManForm* p) {
             // The mismatch of the step before is mended from the other side: the township text
             // stays and the county moves to 470103, another county of the same city, which that
             // text fits. The admission type for local pupils then becomes the only contradiction.
             Set(p, "HKSXM", QStringLiteral("470103"));
             Set(p, "RXFSSM", U("施教区内"));
         },
         U("学生张小明是非本地区户籍的义务段学生，入学方式不能是施教区内"), nullptr, false},
        {"a household beyond the mainland without its origin",
         [](TXsJbxxManForm* p) {
             Set(p, "HKSXM", QStringLiteral("710000"));
             // Township and admission type change along with the county, since the values of the
             // step before would be stopped by the two earlier checks and the missing origin never
             // reached.
             Set(p, "XZSM", U("外省"));
             Set(p, "RXFSSM", U("施教区外"));
         },
         U("学生张小明是非大陆户籍的学生，港澳台侨不能为空或无"), nullptr, false},
        {"the origin, a category unfit for the class", set("GATQM", "1"), U("盲生班的学生类别只能为有视力残疾学生!"),
         "cdbeTJ", false},
        {"the category", set("TJM", "11"), QString(), nullptr, false},
    };
    for (const TCheckStep& step : steps) {
        if (step.OnlyWithSexAndBirth && !sameSexBirth) {
            // With the comparison switched off this number would not be refused, so no save is
            // tried. The change is still applied, which keeps the record the same in both runs
            // when the next step starts.
            step.Apply(page);
            continue;
        }
        SCOPED_TRACE(step.Mend);
        step.Apply(page);
        // The focus is moved off the page before each save. A control named in the step must
        // therefore have been focused by the failed check, and where none is named the focus must
        // still be here.
        park->setFocus();
        failures.clear();
        ShortCut(Qt::Key_S);
        if (step.Message.isEmpty()) {
            EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
            continue;
        }
        // Exactly one message shows that the save stops at the first failing check and does not
        // gather the others.
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].startsWith(step.Message)) << failures[0].toStdString();
        // The host's focusWidget() gives the child that last received setFocus(), even if the
        // window is not the active one, so the check does not depend on window activation.
        QWidget* focused = host->focusWidget();
        if (step.Focus) {
            EXPECT_EQ(focused ? focused->objectName() : QString(), QLatin1String(step.Focus));
        }
        else
            EXPECT_EQ(focused, park) << (focused ? focused->objectName().toStdString() : "");
        EXPECT_EQ(page->cdsXsJBXX.State(), dsInsert); // the typing stays
    }

    // Saved with the numbers the server made, and the class reloaded onto the new student.
    const QString xh = page->cdsXsJBXX.FieldByName(QStringLiteral("XH"))->AsString();
    const QString xjfh = page->cdsXsJBXX.FieldByName(QStringLiteral("XJFH"))->AsString();
    ASSERT_FALSE(xh.isEmpty());
    EXPECT_EQ(ServerValue("XM", xh).toString(), U("张小明"));
    EXPECT_EQ(ServerValue("XJFH", xh).toString(), xjfh);
    // The stored PY holds the initials of the name's syllables: Zhang Xiao Ming gives ZXM.
    EXPECT_EQ(ServerValue("PY", xh).toString(), QStringLiteral("ZXM"));
    ASSERT_EQ(xjfh.size(), 13);
    // XNBH repeats XJFH with its first character replaced by Y, so characters 2 to 13 are the same
    // in both.
    EXPECT_EQ(ServerValue("XNBH", xh).toString(), QLatin1Char('Y') + xjfh.mid(1));
    ASSERT_EQ(refreshed.size(), 1);
    // The page asks for the class to be reloaded and names the new student in the same node. The
    // handler in SetUp() then turns that into the student's node, which is why LoadedNode below
    // already carries the new code.
    EXPECT_EQ(refreshed[0].Level, 2);
    EXPECT_EQ(refreshed[0].Level2Code, kClass);
    EXPECT_EQ(refreshed[0].Level3Code, xh);
    EXPECT_EQ(page->LoadedNode.Level3Code, xh);
    EXPECT_EQ(page->cdsXsJBXX.RecordCount(), 1);
    EXPECT_TRUE(page->chkShowPhoto->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(SexAndBirth, RegisterChecks, ::testing::Values("是", "否"));

TEST_F(Register, AStudentWhoseRecordOrPhotoDoesNotComeShowsNothingOfThePreviousOne)
{
    // From student to student the shown record stays until the next one's replaces it: when
    // that fails, the previous student's record or photo must not stay under the new node.
    const TNaviNode first = Student(0);
    const TNaviNode second = Student(1);
    StorePhoto(first.Level3Code, 2);
    auto* page = Open();
    ChooseNode(first);
    ASSERT_FALSE(page->dbiZP->Picture().isNull());
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();

    // With its table renamed, the photo query fails on the server while the student's record can
    // still be read.
    gateway->Db().Exec(QStringLiteral("ALTER TABLE XS_JBXX_ZP RENAME TO XS_JBXX_ZP_AWAY"));
    EXPECT_ANY_THROW(ChooseNode(second));
    // The new name is already shown although choosing the node threw: the record is loaded before
    // the photo, so only the photo part is left empty.
    EXPECT_EQ(page->Edit("cdbeXM")->text(), second.Level3Name);
    EXPECT_FALSE(page->cdsXsZP.Active());
    EXPECT_TRUE(page->dbiZP->Picture().isNull());

    // The photo table comes back before the record's table is taken away, so the second failure
    // comes from the record alone.
    gateway->Db().Exec(QStringLiteral("ALTER TABLE XS_JBXX_ZP_AWAY RENAME TO XS_JBXX_ZP"));
    gateway->Db().Exec(QStringLiteral("ALTER TABLE XS_JBXX RENAME TO XS_JBXX_AWAY"));
    EXPECT_ANY_THROW(ChooseNode(first));
    EXPECT_FALSE(page->cdsXsJBXX.Active());
    EXPECT_TRUE(page->Edit("cdbeXM")->text().isEmpty());
    EXPECT_FALSE(page->cdsXsZP.Active());
    gateway->Db().Exec(QStringLiteral("ALTER TABLE XS_JBXX_AWAY RENAME TO XS_JBXX"));
}

TEST_F(Register, TheStudentImportOpensForTheClassAndPutsTheTownFiltersBack)
{
    auto* page = Open();
    ChooseNode(Class());
    ASSERT_TRUE(page->actImport->isEnabled());
    TClientDataSet* towns = MBDataModule->CodeTableSource(QStringLiteral("dsXZ"))->DataSet();
    // The township table belongs to MBDataModule and not to the page. A filter set on it
    // beforehand stands for one another user of the table relies on, and the import must hand it
    // back both in text and switched on.
    towns->SetFilter(QStringLiteral("XZM='01'"));
    towns->SetFiltered(true);
    QString title;
    QStringList columns;
    UiSeams::SetModalHook([&](QDialog& d) {
        title = d.windowTitle();
        // The columns the sheet's title row offers: the record's, as from a student node.
        if (auto* wizard = qobject_cast<TImportXsForm*>(&d)) {
            int count = 0;
            QString list;
            wizard->GetTitleList(count, list);
            columns = list.split(u',', Qt::SkipEmptyParts);
        }
        towns->SetFiltered(false);  // as the wizard's own checks leave it
        return int(QDialog::Rejected);
    });
    page->actImport->trigger();
    EXPECT_TRUE(title.contains(U("学生基本信息(") + kSchoolName)) << title.toStdString();
    EXPECT_TRUE(columns.contains(U("*姓名")) || columns.contains(U("姓名"))) << columns.join(u',').toStdString();
    EXPECT_GT(columns.size(), 10) << columns.join(u',').toStdString();
    EXPECT_TRUE(towns->Filtered());
    EXPECT_EQ(towns->Filter(), QStringLiteral("XZM='01'"));
    EXPECT_TRUE(refreshed.isEmpty()); // nothing came in: the class is not reloaded
    // The filter is switched off again before a student is chosen, since the page shares this
    // table.
    towns->SetFiltered(false);

    ChooseNode(Student(0));
    Set(page, "JHRSJ", QStringLiteral("13900001111")); // unsaved: the class tools wait
    // Work queued by the change gets its turn before the state of the actions is worked out and
    // read.
    QCoreApplication::processEvents();
    page->UpdateActions();
    EXPECT_FALSE(page->actImport->isEnabled());
}

// Names, addresses and the free-text telephones take Chinese; numbers and the postcode turn the
// input method off.
TEST_F(Register, NameAndAddressEditsTakeChineseAndNumberEditsDoNot)
{
    auto* page = Open();
    ChooseNode(Class());
    for (const char* name : {"cdbeXM", "cdbeCYM", "cdbeJTDZ", "cdbeFQ", "cdbeMQ", "cdbeJHR", "dmoBZ2", "cdbeJTDH", "cdbeJHRSJ"}) {
        // The controls are looked up as plain widgets because the lists mix text edits with a memo
        // and a date edit, which page->Edit() would not cover.
        QWidget* edit = page->findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(edit) << name;
        EXPECT_TRUE(InputMethodOn(edit)) << name;
    }
    for (const char* name : {"cdbeSFZ", "cdbeBNBH", "cdbeJTYM", "cdbeSXZF", "cdbeCSRQ", "cdbeXB"}) {
        QWidget* edit = page->findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(edit) << name;
        EXPECT_FALSE(InputMethodOn(edit)) << name;
    }
}

TEST_F(Register, EveryCaptionFitsBesideItsEdit)
{
    auto* page = Open();
    ChooseNode(Class());
    // Labels and edits may sit in different parents, so their rectangles can be compared only
    // after mapping both into the page's coordinates.
    const auto rectIn = [page](const QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
    const QList<TBoundLabel*> labels = page->findChildren<TBoundLabel*>();
    const QList<QLineEdit*> edits = page->findChildren<QLineEdit*>();
    ASSERT_FALSE(labels.isEmpty());
    for (TBoundLabel* label : labels) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        QRect text = rectIn(label);
        // The rectangle is set to the width of the text, not of the label, so a caption too long
        // for its label is noticed. With a label from x = 10 to 109 and a text of 60 pixels, left
        // alignment covers 10 to 69 and right alignment 50 to 109; a text of 130 would run past
        // the label.
        text.setWidth(label->fontMetrics().horizontalAdvance(label->text()));
        if (label->alignment() & Qt::AlignRight)
            text.moveRight(rectIn(label).right());
        // Each caption is compared with all visible edits and not just its own, so one reaching
        // into a neighbouring column is found too.
        for (QLineEdit* edit : edits)
            if (edit->isVisible()) {
                EXPECT_FALSE(text.intersects(rectIn(edit))) << label->text().toStdString();
            }
        if (auto* button = page->findChild<QPushButton*>(QStringLiteral("bbtnSFZ"))) {
            EXPECT_FALSE(text.intersects(rectIn(button))) << label->text().toStdString();
        }
    }
    // 学籍主号 shows its 18 digits whole.
    const QLineEdit* sfz = page->findChild<QLineEdit*>(QStringLiteral("cdbeSFZ"));
    ASSERT_NE(sfz, nullptr);
    EXPECT_GE(sfz->width(), sfz->fontMetrics().horizontalAdvance(QString(18, QLatin1Char('8'))) + 10);
}

TEST_F(Register, AnEditedStudentIsCheckedForADuplicateNumberAndTheTreeFollowsOnlyItsOwnTexts)
{
    auto* page = Open();
    // Taken from the own county because this record is really saved, and any other failing check
    // would stop the save before the one meant here.
    const TNaviNode first = Student(0, true);
    const QString othersNumber =
        gateway->Db().Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {Student(1, true).Level3Code}).toString();
    ChooseNode(first);
    // An address alone leaves the index tree alone.
    Set(page, "JTDZ", U("城关镇幸福路8号"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ServerValue("JTDZ", first.Level3Code).toString(), U("城关镇幸福路8号"));
    EXPECT_TRUE(refreshed.isEmpty());

    // Another student's number: the server's count stops the save at the number.
    Set(page, "SFZ", othersNumber);
    // Sex and birth date are taken from the borrowed number, so that they agree with it and the
    // duplicate is the only thing left to refuse. An odd 17th digit gives "0", an even one "1";
    // digits 7 to 14 such as 20180304 become 2018/03/04.
    Set(page, "XBM", othersNumber.at(16).digitValue() % 2 == 1 ? QStringLiteral("0") : QStringLiteral("1"));
    Set(page, "CSRQ", othersNumber.mid(6, 4) + QLatin1Char('/') + othersNumber.mid(10, 2) + QLatin1Char('/')
                          + othersNumber.mid(12, 2));
    park->setFocus();
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(host->focusWidget(), page->Edit("cdbeSFZ"));
    // Cancelling takes back number, sex and birth date together, so the next save carries only the
    // new name.
    ShortCut(Qt::Key_F);

    // A new name reaches the tree.
    failures.clear();
    Set(page, "XM", U("李新名"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ServerValue("PY", first.Level3Code).toString(), QStringLiteral("LXM"));
    // One entry in all: neither the address nor the refused number asked the tree to reload, only
    // the changed name did.
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed[0].Level3Code, first.Level3Code);
    EXPECT_EQ(refreshed[0].Level3Name, U("李新名"));
}

TEST_F(Register, ANumberWithinTheClassThatAnotherPupilHoldsIsStoredOnlyWhenTheUserSaysSo)
{
    auto* page = Open();
    const TNaviNode first = Student(0, true), second = Student(1, true);
    const QString held = ServerValue("BNBH", second.Level3Code).toString();
    const QString own = ServerValue("BNBH", first.Level3Code).toString();
    ASSERT_FALSE(held.isEmpty());
    ChooseNode(first);
    // No has to come first. It must leave the pupil's own number on the server, and after Yes that
    // number has been overwritten.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        messages.clear();
        answers = {answer};
        Set(page, "BNBH", held);
        park->setFocus();
        ShortCut(Qt::Key_S);
        ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
        EXPECT_EQ(messages[0], QString::fromUtf8(protocol::kClassNumberTakenText).arg(held, second.Level3Name));
        EXPECT_EQ(ServerValue("BNBH", first.Level3Code).toString(), answer == QMessageBox::Yes ? held : own);
    }
    // The pupil's own number again asks nothing.
    messages.clear();
    // After the Yes above this number is held by two pupils, yet saving another field asks
    // nothing, since the question belongs to changing the number.
    Set(page, "JTDZ", U("城关镇幸福路9号"));
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(Register, TheNumberTakesOnlyItsCharactersAndBackspaceEmptiesATownshipPickedFromItsTable)
{
    auto* page = Open();
    ChooseNode(Student(0, true));
    TCcDBEdit* sfz = page->Edit("cdbeSFZ");
    sfz->setFocus();
    QTest::keyClick(sfz, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(sfz, Qt::Key_Backspace);
    // Real key strokes are needed here because Set() writes to the field past the edit. The letter
    // a and the hyphen are dropped and the x becomes a capital, which leaves 12X.
    QTest::keyClicks(sfz, QStringLiteral("a1-2x"));
    EXPECT_EQ(sfz->text(), QStringLiteral("12X"));

    // Townships come from their table (the default), communities are typed (the default).
    TCcDBEdit* town = page->Edit("cdbeXZ");
    TCcDBEdit* community = page->Edit("cdbeHKSZD");
    ASSERT_FALSE(town->text().isEmpty());
    const QString place = community->text();
    ASSERT_FALSE(place.isEmpty());
    town->setFocus();
    QTest::keyClick(town, Qt::Key_Backspace);
    EXPECT_TRUE(town->text().isEmpty());
    EXPECT_TRUE(page->cdsXsJBXX.FieldByName(QStringLiteral("XZSM"))->AsString().isEmpty());
    community->setFocus();
    // The cursor goes to the end with nothing selected, so Backspace takes one character from the
    // typed community, where in the township it empties the whole text.
    community->end(false);
    QTest::keyClick(community, Qt::Key_Backspace);
    EXPECT_EQ(community->text(), place.chopped(1));
}

TEST_F(Register, ASchoolUserEditsOnlyTheFamilyFieldsOfHisClassAndAddsOrDeletesNothing)
{
    auto* page = Open(server::demo::kSchool1User);
    const TNaviNode student = Student(0, true);
    ChooseNode(Class());
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled());
    ChooseNode(student);
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled());
    EXPECT_FALSE(page->actDelete->isEnabled());
    for (const char* locked : {"cdbeXM", "cdbeSFZ", "cdbeHKSX", "cdbeFQ", "cdbeXJFH"})
        EXPECT_TRUE(page->Edit(locked)->ReadOnly()) << locked;
    EXPECT_TRUE(page->DateEdit("cdbeCSRQ")->ReadOnly());
    EXPECT_FALSE(page->findChild<TDBCheckBox*>(QStringLiteral("ckbSFZS"))->isEnabled());
    for (const char* open : {"cdbeJTDZ", "cdbeJTDH", "cdbeJTYM", "cdbeJHR", "cdbeJHRSJ", "cdbeJHRGX"})
        EXPECT_FALSE(page->Edit(open)->ReadOnly()) << open;

    Set(page, "JHRSJ", QStringLiteral("13907310001"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ServerValue("JHRSJ", student.Level3Code).toString(), QStringLiteral("13907310001"));
}

TEST_F(Register, AVocationalSeniorClassMarksWhatItsStageRequires)
{
    // The settings ending in ZG and GZ are given opposite values for the township. If the page
    // read the wrong one for a class, the star would show up in the wrong caption.
    Setting("SF_INPUT_XZSM_ZG", "是");
    Setting("SF_INPUT_XZSM_GZ", "否");
    Setting("SF_INPUT_JHRSJ_GZ", "是");
    auto* page = Open(server::demo::kBureauAdmin);
    const QString school = QString::fromLatin1(server::demo::kSchool3);
    const auto senior = [&](const char* kind) {
        // MIN picks one class when several fit, so the test works on the same one each time. The
        // code also serves as the class's name, which plays no part in the captions checked here.
        const QString bjbh = gateway->Db()
                                 .Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '31' AND BJLXM = ?"),
                                         {school, QLatin1String(kind)})
                                 .toString();
        return Class(bjbh, bjbh, QStringLiteral("31"), QLatin1String(kind), school);
    };
    ChooseNode(senior("31"));
    EXPECT_EQ(Caption(page, "cdbeXZ"), U("*户籍镇/街"));
    EXPECT_EQ(Caption(page, "cdbeJHRSJ"), U("父母/监护人手机"));
    EXPECT_EQ(Caption(page, "cdbeCSRQ"), U("*出生日期"));
    ChooseNode(senior("01"));
    EXPECT_EQ(Caption(page, "cdbeXZ"), U("户籍镇/街"));
    EXPECT_EQ(Caption(page, "cdbeJHRSJ"), U("*父母/监护人手机"));
    EXPECT_EQ(Caption(page, "cdbeCSRQ"), U("*出生日期"));
}

TEST_F(Register, ADeletedStudentGoesAfterTheWarningAndTheTreeMovesToTheNext)
{
    auto* page = Open();
    const TNaviNode doomed = Student(0);
    // Read before anything is deleted: once the first student is gone, index 1 would mean the one
    // after.
    const TNaviNode next = Student(1);
    ChooseNode(doomed);
    answers = {QMessageBox::No};
    ShortCut(Qt::Key_D);
    EXPECT_TRUE(ServerValue("XH", doomed.Level3Code).isValid());
    // Only the beginning of the question is compared, so the text following it may vary.
    EXPECT_TRUE(messages.last().startsWith(U("确实要永久删除学生%1吗?").arg(doomed.Level3Name)));

    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(ServerValue("XH", doomed.Level3Code).isValid());
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed[0].Level3Code, next.Level3Code);
    // The page already shows the next student because the refresh carried his code and the handler
    // in SetUp() chose his node.
    EXPECT_EQ(page->cdsXsJBXX.FieldByName(QStringLiteral("XH"))->AsString(), next.Level3Code);
}

} // namespace

} // namespace register_tests
