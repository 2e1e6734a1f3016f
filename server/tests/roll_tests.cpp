// The student register on the server: the record and its rights as "open_xs_jbxx" answers them,
// new students' numbers, what the server refuses in change sets sent past the page, the
// required fields of the stages, and the deletion of a student with all his records.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/roll/IdCardNumber.h"
#include "server/rights/Rights.h"
#include "testdata/IdCardNumberCases.h"
#include "testdata/PhoneNumberCases.h"
#include "protocol/PhoneNumbers.h"
#include "server/tests/demo_names.h"

#include <QDate>

#include <utility>

#include <tuple>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace roll_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kProc = QStringLiteral("open_xs_jbxx");
const QString kFirstGrade = QLatin1String(demo::kHeadTeacherClass); // grade 11 of the first school: xxuser's class
const QString kSecondGrade = QStringLiteral("20231201");
const QString kJunior = QStringLiteral("20242101");
const QString kSeniorGeneral = QStringLiteral("20243101");
const QString kSeniorVocational = QStringLiteral("20243104");

// A valid number of a mainland boy born on the day, in a county the demo's students are not from.
QString BoyNumber(const QDate& birth, int serial)
{
    const QString first17 = QStringLiteral("470199") + birth.toString(QStringLiteral("yyyyMMdd"))
                            + QStringLiteral("%1").arg(serial * 2 + 1, 3, 10, QLatin1Char('0'));
    return first17 + IdCardCheckChar(first17);
}

class RollTest : public ProcsTest {
protected:
    // [op, kind, id, county, student, school, class, grade, class type, year, term, A, B, D, E, C]
    QVariantList Params(const SessionContext& s, int op, const QString& xh, const QString& xxdm, const QString& bjbh,
                        const QString& a = QString())
    {
        return Std(s, op, {xh, xxdm, bjbh, QString(), QString(), QString(), QString(), a, QString(), QString(), QString(), QString()});
    }
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool1Admin)); }
    SessionContext User() { return Session(QLatin1String(demo::kSchool1User)); }
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }
    QString FirstOf(const QString& bjbh)
    {
        return Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh}).toString();
    }
    QString SchoolOf(const QString& bjbh)
    {
        return Db().Scalar(QStringLiteral("SELECT XXDM FROM XX_BJ WHERE BJBH = ?"), {bjbh}).toString();
    }

    // A change set of one modified student record as the page sends it: every column of op 1's
    // packet, the original values and the changes.
    TRowOutcome Modify(const SessionContext& s, const QString& xh, const QVariantMap& changes)
    {
        const Answer page = Open(Bureau(), kProc, Params(Bureau(), 1, xh, QString(), QString()));
        EXPECT_EQ(page.Count(), 1);
        return Resolver().Apply(s, QStringLiteral("XS_JBXX"), RowModified(page.Fields, page.Rows.value(0), changes), true).Rows.value(0);
    }

    // A new student of the class with the numbers given (as op 3 answered them, or made up).
    TRowOutcome Insert(const SessionContext& s, const QString& bjbh, const QString& xh, const QString& xjfh,
                       const QVariantMap& changes = {})
    {
        const QList<QVariantList> cls =
            Db().Rows(QStringLiteral("SELECT XXDM, NJM, BJMC FROM XX_BJ WHERE BJBH = ?"), {bjbh});
        const QString njm = cls.value(0).value(1).toString();
        const bool compulsory = njm.startsWith(u'1') || njm.startsWith(u'2');
        QVariantMap values{{"XH", xh},
                           {"XXDM", cls.value(0).value(0)},
                           {"NJM", njm},
                           {"BJBH", bjbh},
                           {"BJMC", cls.value(0).value(2)},
                           {"XM", QStringLiteral("新同学")},
                           {"XBM", "0"},
                           {"CSRQ", QDate(2010, 1, 1)},
                           {"SFZ", BoyNumber(QDate(2010, 1, 1), xh.right(3).toInt() % 500)},
                           {"GATQM", "0"},
                           {"XZSM", QStringLiteral("城关镇")},
                           {"XJFH", xjfh},
                           {"XNBH", compulsory && !xjfh.isEmpty() ? QStringLiteral("Y") + xjfh.mid(1) : QString()},
                           {"XSZT", "01"},
                           {"SFZR", QStringLiteral("否")},
                           {"JYJSXM", s.SXM},
                           {"BNBH", "99"},
                           {"BS", "1"},
                           {"GUID_ID", "guid-" + xh}};
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            values.insert(it.key(), it.value());
        return Resolver().Apply(s, QStringLiteral("XS_JBXX"), ChangeSet({{ukInsert, {}, values}}), true).Rows.value(0);
    }

    // Op 3 for the class: the numbers of the answer's row.
    QPair<QString, QString> NewNumbers(const SessionContext& s, const QString& bjbh, const QString& sfz = QString())
    {
        const Answer a = Open(s, kProc, Params(s, 3, QString(), SchoolOf(bjbh), bjbh, sfz));
        EXPECT_EQ(a.Count(), 1);
        return {a.Value(0, "XH").toString(), a.Value(0, "XJFH").toString()};
    }
    void Set(const QString& key, const QString& value)
    {
        if (Db().ExecCount(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?"), {value, key}) == 0)
            Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"), {key, value});
    }
};

TEST(RollIdCardNumber, EachNumberCaseGetsItsCode)
{
    for (const testdata::IdCardNumberCase& c : testdata::kIdCardNumberCases) {
        const QString birth = QString::fromUtf8(c.Birth);
        const procs::IdCardVerdict v =
            procs::CheckIdCardNumber(QString::fromUtf8(c.Gatqm), QString::fromUtf8(c.Number), QStringLiteral("张三"),
                                     QString::fromUtf8(c.Sex), QDate::fromString(birth, QStringLiteral("yyyy/MM/dd")));
        EXPECT_EQ(v.Code, c.Code) << c.Number << " " << v.Message.toStdString();
        EXPECT_EQ(v.Passed(), c.Code == -1 || c.Code == 0 || c.Code == 10) << c.Number;
    }
}

TEST(RollPhoneNumbers, EachTelephoneCasePassesOrIsRefused)
{
    for (const testdata::PhoneNumberCase& c : testdata::kPhoneNumberCases)
        EXPECT_EQ(protocol::PhoneNumberFault(QStringLiteral("家庭电话"), QString::fromUtf8(c.Text)).isEmpty(), c.Passes) << c.Text;
}

TEST_F(RollTest, TheRecordHistoryAndRosterWithinTheCallersScope)
{
    const SessionContext admin = Admin();
    // A class node: no rows, the whole layout, into which the page appends a new student.
    const Answer empty = Open(admin, kProc, Params(admin, 1, QString(), S1, kFirstGrade));
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.Fields.size(), 56);
    EXPECT_EQ(empty.Fields.first(), QStringLiteral("BJBH"));
    EXPECT_TRUE(empty.Fields.contains(QStringLiteral("SFSBJD")) && empty.Fields.contains(QStringLiteral("XSZT")));

    const QString xh = FirstOf(kFirstGrade);
    const Answer one = Open(admin, kProc, Params(admin, 1, xh, S1, kFirstGrade));
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Value(0, "XH").toString(), xh);

    // The history of a senior student: kindergarten, primary and junior school, oldest first.
    const QString senior = FirstOf(kSeniorGeneral);
    const Answer history = Open(Bureau(), kProc, Params(Bureau(), 2, senior, S3, kSeniorGeneral));
    ASSERT_EQ(history.Count(), 3);
    EXPECT_LT(history.Value(0, "QSRQ").toDate(), history.Value(2, "QSRQ").toDate());
    // A primary pupil's: the kindergarten.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_GRJL g JOIN XS_JBXX s ON s.XH = g.XH WHERE s.NJM LIKE '1_'")),
              Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE NJM LIKE '1_'")));

    // Another school's student, or a class not granted to a school user, is refused.
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_EQ(Refusal(other, kProc, Params(other, 1, xh, S1, kFirstGrade)), QString::fromUtf8(rights::kOtherSchool));
    EXPECT_EQ(Refusal(User(), kProc, Params(User(), 1, FirstOf(kSecondGrade), S1, kSecondGrade)),
              QString::fromUtf8(rights::kOtherClass));

    // The roster: the class's students in their order with the texts of their codes.
    const Answer roster = Open(User(), kProc, Params(User(), 71, QString(), S1, kFirstGrade));
    EXPECT_EQ(roster.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ?"), {kFirstGrade}));
    EXPECT_LE(roster.Value(0, "BNBH").toString(), roster.Value(1, "BNBH").toString());
    EXPECT_FALSE(roster.Value(0, "XBSM").toString().isEmpty());
    EXPECT_FALSE(roster.Value(0, "MZSM").toString().isEmpty());

    const Answer base = Open(admin, kProc, Params(admin, 51, QString(), S1, QString()));
    ASSERT_EQ(base.Count(), 1);
    EXPECT_EQ(base.Value(0, "PXH").toString(), QStringLiteral("001"));
}

// Every seeded pupil can be saved as he stands: a compulsory-stage pupil of another county's
// household does not enter "施教区内", and a change of another field goes through.
TEST_F(RollTest, ASeededPupilOfAnotherCountysHouseholdIsSavedAsHeStands)
{
    const QString county = QLatin1String(demo::kCounty);
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE NJM < '3' AND HKSXM <> ? AND RXFSSM = '施教区内'"), {county})
                  .toInt(),
              0);
    const QString xh = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND NJM < '3' AND HKSXM <> ?"),
                                   {QLatin1String(demo::kSchool1), county})
                           .toString();
    ASSERT_FALSE(xh.isEmpty());
    const TRowOutcome out = Modify(Admin(), xh, {{"TC", QStringLiteral("书法")}});
    EXPECT_TRUE(out.Applied) << out.Message.toStdString();
}

TEST_F(RollTest, RightsAnswersByKindAndGrade)
{
    struct Case {
        const char* Login;
        const char* Grade;
        const char* Add;
        const char* Del;
        const char* EditSfz;   // field rights of the first school's grade
        const char* EditPhone;
    };
    const Case cases[] = {
        {demo::kBureauAdmin, "11", "1", "1", "1", "1"},
        {demo::kSchool1Admin, "11", "1", "1", "1", "1"},
        {demo::kSchool1User, "11", "0", "0", "0", "1"}, // only the family's fields in the first grade
        {demo::kSchool1User, "12", "1", "1", "1", "1"},
        {demo::kCentralSchoolAdmin, "11", "1", "1", "1", "1"},
    };
    for (const Case& c : cases) {
        const SessionContext s = Session(QLatin1String(c.Login));
        const QString what = QStringLiteral("%1 grade %2").arg(QLatin1String(c.Login), QLatin1String(c.Grade));
        const Answer grades = Open(s, kProc, Params(s, 31, QString(), QString(), QString()));
        const Answer fields = Open(s, kProc, Params(s, 32, QString(), QString(), QString()));
        auto grade = [&](const char* column) {
            for (int i = 0; i < grades.Count(); ++i) {
                if (grades.Value(i, "XXDM") == S1 && grades.Value(i, "NJM") == QLatin1String(c.Grade))
                    return grades.Value(i, column).toString();
            }
            return QStringLiteral("missing");
        };
        auto field = [&](const char* name) {
            for (int i = 0; i < fields.Count(); ++i) {
                if (fields.Value(i, "XXDM") == S1 && fields.Value(i, "NJM") == QLatin1String(c.Grade)
                    && fields.Value(i, "FIELD") == QLatin1String(name))
                    return fields.Value(i, "CanEdit").toString();
            }
            return QStringLiteral("missing");
        };
        EXPECT_EQ(grade("CanAdd"), QLatin1String(c.Add)) << what.toStdString();
        EXPECT_EQ(grade("CanDel"), QLatin1String(c.Del)) << what.toStdString();
        EXPECT_EQ(field("SFZ"), QLatin1String(c.EditSfz)) << what.toStdString();
        EXPECT_EQ(field("JHRSJ"), QLatin1String(c.EditPhone)) << what.toStdString();
    }
    // Every grade of the caller's schools has its row; another school's grades are not answered.
    const Answer own = Open(Admin(), kProc, Params(Admin(), 31, QString(), QString(), QString()));
    EXPECT_EQ(own.Count(), 6);
    EXPECT_EQ(Open(Bureau(), kProc, Params(Bureau(), 31, QString(), QString(), QString())).Count(), 21)
        << "the grades of the two primary, the junior and the two senior schools";

    // Photo rights: a row for every student of the class; the users' column binds users only.
    const QString xh = FirstOf(kFirstGrade);
    Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZP")); // the demo's rows aside
    Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZP (XH, SCHOOL_ADM, SCHOOL_USER, GUID_ID) VALUES (?, '1', '0', 'zp-1')"), {xh});
    for (const auto& [login, expected] : {std::pair{demo::kSchool1User, "0"}, std::pair{demo::kSchool1Admin, "1"}}) {
        const SessionContext s = Session(QLatin1String(login));
        const Answer photos = Open(s, kProc, Params(s, 33, QString(), S1, kFirstGrade));
        EXPECT_EQ(photos.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ?"), {kFirstGrade}));
        for (int i = 0; i < photos.Count(); ++i)
            EXPECT_EQ(photos.Value(i, "CanEditZP").toString(), QString::fromLatin1(photos.Value(i, "XH") == xh ? expected : "1")) << login;
    }
}

TEST_F(RollTest, ChangeSetsSentPastThePageAreJudgedByTheServer)
{
    const QString first = FirstOf(kFirstGrade);
    const QString second = FirstOf(kSecondGrade);
    const QString otherSchool = FirstOf(kJunior);
    const QString newNumber = BoyNumber(Db().Scalar(QStringLiteral("SELECT CSRQ FROM XS_JBXX WHERE XH = ?"), {first}).toDate(), 401);
    struct Case {
        const char* Login;
        QString Xh;
        QVariantMap Changes;
        QString Refusal; // empty: applied; else what the refusal says
    };
    const QList<Case> cases{
        {demo::kSchool1User, first, {{"SFZ", newNumber}}, QStringLiteral("您没有修改该年级学生学籍主号(身份证号)的权限")},
        {demo::kSchool1User, first, {{"XM", QStringLiteral("改名")}, {"PY", "GM"}}, QStringLiteral("您没有修改该年级学生姓名的权限")},
        {demo::kSchool1User, first, {{"JHRSJ", "13900000000"}, {"BS", "2"}}, QString()},
        {demo::kSchool1User, second, {{"XM", QStringLiteral("改名")}}, QString::fromUtf8(rights::kOtherClass)},
        {demo::kSchool1Admin, first, {{"SFZ", newNumber}, {"XBM", "0"}}, QString()},
        // The sex alone changed: checked against the number stored before it.
        {demo::kSchool1Admin, first, {{"XBM", "1"}}, QStringLiteral("第17位的奇偶信息与输入的性别不符")},
        {demo::kSchool1Admin, otherSchool, {{"JTDZ", QStringLiteral("别处")}}, QString::fromUtf8(rights::kOtherSchool)},
        {demo::kSchool1Admin, second, {{"XJFH", "X010224001999"}}, QStringLiteral("学生的学籍辅号不能修改")},
        {demo::kSchool1Admin, second, {{"NJM", "11"}}, QStringLiteral("学生的年级不能修改")},
        {demo::kSchool1Admin, second, {{"SFZ", "470102201803151247"}}, QStringLiteral("第18位的校验位错误")},
    };
    for (const Case& c : cases) {
        const TRowOutcome outcome = Modify(Session(QLatin1String(c.Login)), c.Xh, c.Changes);
        EXPECT_EQ(outcome.Applied, c.Refusal.isEmpty()) << c.Login << " " << outcome.Message.toStdString();
        EXPECT_TRUE(outcome.Message.contains(c.Refusal)) << c.Login << " " << outcome.Message.toStdString();
    }
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {first}).toString(), newNumber);

    // A made-up student number is never inserted, nor one issued to another school.
    const SessionContext admin = Admin();
    EXPECT_EQ(Insert(admin, kFirstGrade, S1 + "20249999", QString()).Message,
              QStringLiteral("学号") + S1 + QStringLiteral("20249999不是服务器为该学校新分配的学号，保存被拒绝"));
    const auto [juniorXh, juniorXjfh] = NewNumbers(Bureau(), kJunior);
    EXPECT_FALSE(Insert(admin, kFirstGrade, juniorXh, juniorXjfh).Applied);
    // A user may not add in the first grade: no numbers for him there.
    EXPECT_EQ(Refusal(User(), kProc, Params(User(), 3, QString(), S1, kFirstGrade)), QStringLiteral("您没有在该年级增加学生的权限"));
    // Students leave only through op 11, which takes their other records with them.
    TDeltaPacket del;
    del.Fields = {TFieldDef{"XH", ftString, 21}, TFieldDef{"XXDM", ftString, 10}, TFieldDef{"BJBH", ftString, 8}};
    del.Rows = {TDeltaRow{1, ukDelete, {second, S1, kSecondGrade}, {}, {}}};
    EXPECT_FALSE(Resolver().Apply(admin, QStringLiteral("XS_JBXX"), del, false).Rows.value(0).Applied);
}

// The batch sheet sends each changed student as his own change set: on either engine a student
// whose record changed meanwhile is refused alone and the next one is stored, where one change
// set of both would have stored neither.
TEST_F(RollTest, TheBatchSheetsStudentsAreJudgedEachAlone)
{
    const QList<QVariantList> pupils = Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? ORDER BY XH LIMIT 2"), {kFirstGrade});
    ASSERT_EQ(pupils.size(), 2);
    OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        QList<Change> changes;
        for (int i = 0; i < 2; ++i) {
            const Answer loaded = Decode(registry.Call(db, bureau, kProc, Params(bureau, 1, pupils[i][0].toString(), QString(), QString())).Data);
            QVariantMap old;
            for (int f = 0; f < loaded.Fields.size(); ++f)
                old.insert(loaded.Fields[f], loaded.Rows.value(0).value(f));
            changes.append({ukModify, old, {{"JTDZ", QStringLiteral("新地址%1").arg(i)}, {"BS", "2"}}});
        }
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET JTDZ = ? WHERE XH = ?"), {QStringLiteral("别人改的"), pupils[0][0]});
        const auto address = [&](int i) {
            return db.Scalar(QStringLiteral("SELECT JTDZ FROM XS_JBXX WHERE XH = ?"), {pupils[i][0]}).toString();
        };
        const auto apply = [&](const QList<Change>& set) { return resolver.Apply(admin, QStringLiteral("XS_JBXX"), ChangeSet(set), false); };
        const auto both = apply(changes);
        EXPECT_FALSE(both.Rows.value(0).Applied);
        EXPECT_FALSE(both.Rows.value(1).Applied);
        EXPECT_EQ(address(1), changes[1].Old.value(QStringLiteral("JTDZ")).toString());
        EXPECT_FALSE(apply({changes[0]}).Rows.value(0).Applied);
        EXPECT_TRUE(apply({changes[1]}).Rows.value(0).Applied);
        EXPECT_EQ(address(0), QStringLiteral("别人改的"));
        EXPECT_EQ(address(1), QStringLiteral("新地址1"));
    });
}

TEST_F(RollTest, NewStudentsGetTheirNumbersFromTheServerOnce)
{
    const SessionContext admin = Admin();
    const auto [xh, xjfh] = NewNumbers(admin, kFirstGrade);
    // School, entry year, serial; "X", county digits, entry year, sort number, serial.
    EXPECT_EQ(xh, S1 + QStringLiteral("20240091"));
    EXPECT_EQ(xjfh, QStringLiteral("X010224001091"));
    const TRowOutcome saved = Insert(admin, kFirstGrade, xh, xjfh);
    ASSERT_TRUE(saved.Applied) << saved.Message.toStdString();
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT XNBH FROM XS_JBXX WHERE XH = ?"), {xh}).toString(), QStringLiteral("Y010224001091"));
    // Used once: the same numbers again are refused, and the next student gets the next ones.
    EXPECT_FALSE(Insert(admin, kFirstGrade, xh, xjfh, {{"SFZ", BoyNumber(QDate(2010, 1, 1), 402)}}).Applied);
    EXPECT_EQ(NewNumbers(admin, kFirstGrade).first, S1 + QStringLiteral("20240092"));

    // Seniors: entry year, exam code, serial; never a card number.
    const auto [seniorXh, seniorXjfh] = NewNumbers(Bureau(), kSeniorGeneral);
    EXPECT_EQ(seniorXjfh.size(), 12);
    EXPECT_TRUE(seniorXjfh.startsWith(QStringLiteral("24470123")));
    EXPECT_FALSE(Insert(Bureau(), kSeniorGeneral, seniorXh, seniorXjfh, {{"XNBH", "Y" + seniorXjfh.mid(1)}}).Applied);
    EXPECT_TRUE(Insert(Bureau(), kSeniorGeneral, seniorXh, seniorXjfh).Applied);

    // The compulsory-stage rule is suspended unless the bureau locked the sort numbers.
    Set(QStringLiteral("SF_NOT_CREATE_XJFH_YW"), QStringLiteral("是"));
    EXPECT_EQ(NewNumbers(admin, kFirstGrade).second, QString());
    Set(QStringLiteral("SF_LOCK_PXH"), QStringLiteral("是"));
    EXPECT_FALSE(NewNumbers(admin, kFirstGrade).second.isEmpty());
}

TEST_F(RollTest, MainlandNumbersAreUniqueInTheCounty)
{
    const SessionContext admin = Admin();
    const QString held = Db().Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {FirstOf(kJunior)}).toString();
    const QString refusal = procs::SfzCountText(1, held);
    EXPECT_EQ(Refusal(admin, kProc, Params(admin, 3, QString(), S1, kFirstGrade, held)), refusal);

    // Past op 3 (no number typed), the save refuses it; so does changing a record to it.
    const QDate birth = Db().Scalar(QStringLiteral("SELECT CSRQ FROM XS_JBXX WHERE SFZ = ?"), {held}).toDate();
    const QString sex = Db().Scalar(QStringLiteral("SELECT XBM FROM XS_JBXX WHERE SFZ = ?"), {held}).toString();
    const auto [xh, xjfh] = NewNumbers(admin, kFirstGrade);
    const TRowOutcome insert = Insert(admin, kFirstGrade, xh, xjfh, {{"SFZ", held}, {"CSRQ", birth}, {"XBM", sex}});
    EXPECT_FALSE(insert.Applied);
    EXPECT_EQ(insert.Message, refusal);
    const TRowOutcome change = Modify(admin, FirstOf(kSecondGrade), {{"SFZ", held}, {"CSRQ", birth}, {"XBM", sex}});
    EXPECT_EQ(change.Message, refusal);

    // A child still in kindergarten holds his number as well.
    const QList<QVariantList> child =
        Db().Rows(QStringLiteral("SELECT SFZ, XBM, CSRQ FROM YE_JBXX WHERE YEZT = '01' AND SFZ <> '' ORDER BY XH LIMIT 1"));
    ASSERT_EQ(child.size(), 1);
    const QString childs = child[0][0].toString();
    EXPECT_EQ(Modify(admin, FirstOf(kSecondGrade), {{"SFZ", childs}, {"CSRQ", child[0][2].toDate()}, {"XBM", child[0][1]}}).Message,
              QStringLiteral("经检查，在本县区的幼儿园内已有1名幼儿使用身份证号码(%1)！").arg(childs));

    // Telephone fields are free text of one line, on a new record and a changed one.
    const auto [phoneXh, phoneXjfh] = NewNumbers(admin, kFirstGrade);
    EXPECT_TRUE(Insert(admin, kFirstGrade, phoneXh, phoneXjfh, {{"JTDH", QStringLiteral("0571-8888 6666转12")}}).Applied);
    EXPECT_TRUE(Modify(admin, FirstOf(kSecondGrade), {{"JHRSJ", QStringLiteral("13900001234（父）")}}).Applied);
    EXPECT_FALSE(Modify(admin, FirstOf(kSecondGrade), {{"JTDH", QStringLiteral("0471-1234567\n0471-7654321")}}).Applied);

    // Other students' documents are not identity-card numbers: two may share one.
    const QVariantMap passport{{"GATQM", "1"}, {"SFZ", "H1234567"}};
    const auto first = NewNumbers(admin, kFirstGrade, QStringLiteral("H1234567"));
    ASSERT_TRUE(Insert(admin, kFirstGrade, first.first, first.second, passport).Applied);
    const auto second = NewNumbers(admin, kFirstGrade, QStringLiteral("H1234567"));
    const TRowOutcome again = Insert(admin, kFirstGrade, second.first, second.second, passport);
    EXPECT_TRUE(again.Applied) << again.Message.toStdString();
}

// The register's record rules hold for a change set sent directly: a change of what a rule reads
// is checked against the record as it would be stored.
TEST_F(RollTest, AChangedRecordKeepsTheRecordRules)
{
    const SessionContext admin = Admin();
    const QString xh = FirstOf(kSecondGrade);
    struct Case {
        QVariantMap Changes;
        const char* Refusal; // empty: applied
    };
    const QList<Case> cases{
        {{{"JTYM", "31000"}}, "邮政编码长度应为6位"},
        {{{"JTYM", "47100A"}}, "邮政编码只能填写数字"},
        {{{"HKSXM", "470000"}}, "户籍省县不符要求"},
        {{{"HKSXM", "470103"}}, "户籍所在省县与户籍所在镇(街)之间关系不符"},
        {{{"HKSXM", "470103"}, {"XZSM", QStringLiteral("本市外县区")}, {"RXFSSM", QStringLiteral("施教区内")}}, "入学方式不能是施教区内"},
        {{{"HKSXM", "710000"}, {"XZSM", QStringLiteral("外省")}, {"RXFSSM", QStringLiteral("施教区外")}, {"GATQM", "0"}}, "港澳台侨不能为空或无"},
        {{{"ZZMMM", "77"}}, "政治面貌的值“77”不是代码表中的值"},
        {{{"SXZF", "10000"}}, "的入学总分过大!"},
        // The birth date: required, from 1900, not after today.
        {{{"CSRQ", QVariant()}}, "出生日期不能为空!"},
        {{{"CSRQ", QDate(1899, 12, 31)}}, "出生日期不得小于1900年"},
        {{{"CSRQ", QDate::currentDate().addDays(1)}}, "出生日期不得大于当前日期"},
        // Any text of its width: the hint asks for zero-padding so that the list sorts, no form.
        {{{"BNBH", "A01"}}, ""},
        {{{"BNBH", "1-2"}}, ""},
        {{{"JTYM", "310000"}, {"HKSXM", "470102"}, {"XZSM", QStringLiteral("东风镇")}}, ""},
    };
    for (const Case& c : cases) {
        const TRowOutcome o = Modify(admin, xh, c.Changes);
        SCOPED_TRACE(QStringList(c.Changes.keys()).join(',').toStdString() + ": " + o.Message.toStdString());
        EXPECT_EQ(o.Applied, !*c.Refusal);
        if (*c.Refusal) {
            EXPECT_TRUE(o.Message.contains(QString::fromUtf8(c.Refusal)));
        }
    }
}

// The learning history's rule, for rows sent directly (an empty refusal: applied).
TEST_F(RollTest, ALearningHistoryRowRunsForwardAndNotPastTheCurrentYear)
{
    const SessionContext admin = Admin();
    const QString xh = FirstOf(kSecondGrade);
    struct Case {
        QVariantMap Values;
        const char* Refusal;
    };
    const QList<Case> cases{
        {{{"QSRQ", QDate(2023, 9, 1)}, {"JSRQ", QDate(2023, 7, 1)}}, "起始年月不能大于终止年月!"},
        {{{"JSRQ", QDate(2023, 7, 1)}}, "起始年月不能为空!"},
        {{{"QSRQ", QDate(1899, 9, 1)}}, "起始年月不得小于1900年"},
        {{{"QSRQ", QDate::currentDate().addDays(1)}}, "起始年月不得大于当前日期"},
        {{{"QSRQ", QDate(2023, 9, 1)}, {"JSRQ", QDate::currentDate().addYears(1)}}, "终止年月不得大于当前日期"},
        {{{"QSRQ", QDate(2023, 9, 1)}, {"XN", "2030/2031"}}, "就读学年不能超过当前学年！"},
        {{{"QSRQ", QDate(2023, 9, 1)}, {"XN", "2023-2024"}}, "学年格式不正确(正确格式如2003/2004)!"},
        {{{"QSRQ", QDate(1900, 1, 1)}}, ""},
        {{{"QSRQ", QDate(2023, 9, 1)}, {"JSRQ", QDate(2024, 7, 1)}, {"XN", "2023/2024"}}, ""},
    };
    for (const Case& c : cases) {
        QVariantMap values{{"XH", xh}, {"SZXX", QStringLiteral("某小学")}, {"NJM", "12"}, {"GUID_ID", NewGuid()}};
        for (auto it = c.Values.cbegin(); it != c.Values.cend(); ++it)
            values.insert(it.key(), it.value());
        const TRowOutcome o = Resolver().Apply(admin, QStringLiteral("XS_GRJL"), ChangeSet({{ukInsert, {}, values}}), true).Rows.value(0);
        EXPECT_EQ(o.Applied, !*c.Refusal) << o.Message.toStdString();
        if (*c.Refusal) {
            EXPECT_EQ(o.Message, QString::fromUtf8(c.Refusal));
        }
    }
}

// A student changed twice in one change set is checked against his record as the first change
// left it: no longer a mainland student, he may take a number a mainland student holds.
TEST_F(RollTest, ASecondChangeOfAStudentIsCheckedAgainstTheFirst)
{
    const SessionContext admin = Admin();
    const QString xh = FirstOf(kSecondGrade);
    const QString held = Db().Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {FirstOf(kJunior)}).toString();
    // The stamps the first row writes are stored already, so the second row's originals are exact.
    ASSERT_TRUE(Modify(admin, xh, {{"BZ2", QStringLiteral("第一次")}}).Applied);
    const Answer page = Open(Bureau(), kProc, Params(Bureau(), 1, xh, QString(), QString()));
    TDeltaPacket delta;
    for (const QString& f : page.Fields)
        delta.Fields.append(TFieldDef{f, ftString, 800});
    const auto change = [&](TDeltaRow& row, const char* field, const QVariant& value) {
        const int i = int(page.Fields.indexOf(QLatin1String(field)));
        row.NewValues[i] = value;
        row.ChangedFields.append(i);
    };
    TDeltaRow first{1, ukModify, page.Rows.value(0), page.Rows.value(0), {}};
    change(first, "GATQM", QStringLiteral("1"));
    TDeltaRow second{2, ukModify, first.NewValues, first.NewValues, {}};
    change(second, "SFZ", held);
    delta.Rows = {first, second};
    for (const TRowOutcome& r : Resolver().Apply(admin, QStringLiteral("XS_JBXX"), delta, false).Rows)
        EXPECT_TRUE(r.Applied) << r.Message.toStdString();
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {xh}).toString(), held);
}

TEST_F(RollTest, RequiredFieldsFollowTheSettingsPerStage)
{
    const SessionContext admin = Admin();
    auto required = [&]() {
        QMap<QString, QString> r;
        const Answer a = Open(admin, kProc, Params(admin, 34, QString(), S1, kFirstGrade));
        for (int i = 0; i < a.Count(); ++i)
            r.insert(a.Value(i, "XDM").toString() + a.Value(i, "SFZG").toString(), a.Value(i, "REQFIELDSM").toString());
        return r;
    };
    // The demo requires the number in every stage.
    const QMap<QString, QString> demo = required();
    EXPECT_EQ(demo.size(), 4);
    for (const QString& list : demo)
        EXPECT_EQ(list, QStringLiteral(",SFZ,"));

    Set(QStringLiteral("SF_INPUT_SFZ_GZ"), QStringLiteral("否"));
    Set(QStringLiteral("SF_INPUT_RXFSSM_GZ"), QStringLiteral("是"));
    Set(QStringLiteral("SF_INPUT_XZSM_ZG"), QStringLiteral("是"));
    Set(QStringLiteral("SF_INPUT_JHRSJ_XX"), QStringLiteral("是"));
    const QMap<QString, QString> set = required();
    EXPECT_EQ(set.value(QStringLiteral("3否")), QStringLiteral(",RXFSSM,"));
    EXPECT_EQ(set.value(QStringLiteral("3是")), QStringLiteral(",SFZ,XZSM,"));
    EXPECT_EQ(set.value(QStringLiteral("1否")), QStringLiteral(",SFZ,JHRSJ,"));
    EXPECT_EQ(set.value(QStringLiteral("2否")), QStringLiteral(",SFZ,"));

    // The save enforces them: the vocational class's township, not the general class's number.
    const SessionContext bureau = Bureau();
    const auto vocational = NewNumbers(bureau, kSeniorVocational);
    EXPECT_EQ(Insert(bureau, kSeniorVocational, vocational.first, vocational.second, {{"XZSM", QString()}}).Message,
              QStringLiteral("户籍镇/街不能为空!"));
    const auto general = NewNumbers(bureau, kSeniorGeneral);
    EXPECT_TRUE(Insert(bureau, kSeniorGeneral, general.first, general.second, {{"SFZ", QString()}, {"RXFSSM", QStringLiteral("统招")}}).Applied);
    EXPECT_EQ(Modify(admin, FirstOf(kSecondGrade), {{"SFZ", QString()}}).Message, QStringLiteral("学籍主号(身份证号)不能为空!"));
}

TEST_F(RollTest, DeletingAStudentTakesAllHisRecordsOrNothing)
{
    // His record, history, photo, an award, and sub-records with and without change sets.
    const QStringList tables{"XS_JBXX", "XS_GRJL", "XS_JBXX_ZP", "XS_JL", "XS_PY", "XS_TZJK", "HK_KS_JBXX"};
    auto recordsOfStudent = [&](const QString& xh) {
        int n = 0;
        for (const QString& t : tables)
            n += Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XH = ?").arg(t), {xh});
        return n;
    };
    auto addRecords = [&](const QString& xh) {
        Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {xh}); // a demo portrait
        Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_ZP (XH, ZP, BS) VALUES (?, ?, '1')"), {xh, QByteArray("jpeg")});
        Db().Exec(QStringLiteral("INSERT INTO XS_GRJL (XH, SZXX) VALUES (?, ?)"), {xh, QStringLiteral("某小学")});
        Db().Exec(QStringLiteral("INSERT INTO XS_JL (XH, JLNRSM, XN, XQ) VALUES (?, ?, '2024/2025', '上')"), {xh, QStringLiteral("三好学生")});
        Db().Exec(QStringLiteral("INSERT INTO XS_PY (XH, QMPY, XN, XQ) VALUES (?, ?, '2019/2020', '上')"), {xh, QStringLiteral("好")});
        Db().Exec(QStringLiteral("INSERT INTO XS_TZJK (XH, ShengGaoS, XN) VALUES (?, '120', '2019/2020')"), {xh});
        Db().Exec(QStringLiteral("INSERT INTO HK_KS_JBXX (XH, KH) VALUES (?, ?)"), {xh, QStringLiteral("K") + xh.right(11)});
    };

    // Without the delete right in his grade, the user's attempt leaves everything.
    const QString pupil = FirstOf(kFirstGrade);
    addRecords(pupil);
    const int before = recordsOfStudent(pupil);
    EXPECT_GE(before, int(tables.size())); // the demo may have given him an award already
    EXPECT_EQ(Refusal(User(), kProc, Params(User(), 11, pupil, S1, kFirstGrade)), QStringLiteral("您没有删除该年级学生的权限"));
    EXPECT_EQ(recordsOfStudent(pupil), before);

    // The administrator's deletion: every record goes; the answer is the class by number.
    const SessionContext admin = Admin();
    const Answer rest = Open(admin, kProc, Params(admin, 11, pupil, S1, kFirstGrade));
    EXPECT_EQ(recordsOfStudent(pupil), 0);
    EXPECT_EQ(rest.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ?"), {kFirstGrade}));
    for (int i = 1; i < rest.Count(); ++i)
        EXPECT_LE(rest.Value(i - 1, "BNBH").toString(), rest.Value(i, "BNBH").toString());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_JBXX' AND JLZJ = ? AND CZLX = 'D'"), {pupil}), 1);

    // A junior student's learning history goes with him.
    const QString junior = FirstOf(kJunior);
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM XS_GRJL WHERE XH = ?"), {junior}), 1);
    Open(other, kProc, Params(other, 11, junior, S2, kJunior));
    EXPECT_EQ(recordsOfStudent(junior), 0);
}

} // namespace

} // namespace roll_tests
