// The increases on the server: one call registers the change with the student's whole record,
// a resave under the same GUID updates it, the refusals write nothing, and the completion (at
// once or after the bureau's approval) puts the record and its photo on the roll, a restored
// archive under its old XH.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"

#include "platform/image/JpegStream.h"
#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/statuschange/StatusChange.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace increase_tests {

using namespace server;
using namespace server::test;

namespace {

// Request.Other chooses between these two procedures throughout: true calls kOther, false calls
// kOutside. Both take the one parameter list that IncreaseParams builds, so a case can switch kind
// by flipping the flag.
const QString kOther = QStringLiteral("open_xs_yd_qtzj_insert");
const QString kOutside = QStringLiteral("open_xs_yd_zx_insert_sw_zr");

// A picture of one colour. The tests compare stored photos with a second call of the same size, so
// equal sizes must encode to equal bytes; different sizes tell one photo from another.
QByteArray Jpeg(int width, int height)
{
    // Three bytes a pixel, so 300 x 420 needs 378000. The cast comes first so that the whole
    // product is computed in qsizetype.
    const QByteArray rgb(qsizetype(width) * height * 3, char(90));
    // The row stride is width * 3, 900 bytes for a width of 300, because the buffer has no padding
    // between rows.
    return EncodeJpegRgb(reinterpret_cast<const unsigned char*>(rgb.constData()), width, height, qsizetype(width) * 3, 80);
}

// A new pupil's record as the entry page sends it (a valid number of the county, born 2016-05-20).
QVariantMap NewRecord()
{
    // County 470102, birth date 20160520 and serial 913, whose odd last digit goes with XBM "0".
    // By the standard weights the digits sum to 279, 279 mod 11 is 4, and the check character is
    // 8. CSRQ, XBM and HKSXM below must be changed together with these digits.
    const QString first17 = QStringLiteral("47010220160520913");
    // JTYM, RXFSSM and JHRSJ are left out on purpose: the cases that need them insert them. XNBH
    // is sent empty, and the completion test expects the server to fill it.
    return {{"XBM", "0"}, {"CSRQ", "2016-05-20"}, {"MZM", "01"}, {"SFZ", first17 + IdCardCheckChar(first17)}, {"HKSXM", "470102"},
            {"JTDZ", "城关镇育才路1号"}, {"FQ", "张建国"}, {"JHR", "张建国"}, {"JHRGXSM", "父亲"}, {"SXZF", "95.5"}, {"XNBH", ""}};
}

// Fixture for the increases. A test takes a Request, which is valid as it stands, changes what it
// is about and sends it with Register or Refusal; the helpers then read the outcome from the
// registration tables by GUID, since the student's number is known only after the server has
// answered.
class IncreaseTest : public ProcsTest {
protected:
    // The base set-up runs first, because the sessions and the class below are obtained through
    // its helpers.
    void SetUp() override
    {
        ProcsTest::SetUp();
        school = Session(QLatin1String(demo::kSchool1Admin));
        bureau = Session(QLatin1String(demo::kBureauAdmin));
        // MIN makes the choice repeatable. Grade 13 is also the default of Leaver, so that an
        // archive it finds may be restored into this class.
        bjbh = Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '13'"), {S1});
    }

    // One registration with valid defaults. An empty Class stands for the fixture's bjbh; an empty
    // Xh registers a new student, while a filled one restores the archive of that number.
    struct Request {
        bool Other = true;
        QString Class, Name = QStringLiteral("张小明"), Xh, Source = QStringLiteral("440305"), Native = QStringLiteral("470102");
        QVariantMap Record = NewRecord();
        // Each Request starts with this same GUID, so two of them registered in one test count as
        // a registration and its resave unless the test sets another.
        QString Guid = QStringLiteral("8F1C2B7E-0000-4000-8000-000000000001");
        bool WithNative = true;
        QString Ybj = QStringLiteral("外县希望小学"), Reason = QStringLiteral("随父母迁入");
    };
    // The caller and the school are fixed to school 1's administrator and S1, whichever session
    // then sends the list.
    QVariantList Params(const Request& r)
    {
        QVariantList p = procs::yd::IncreaseParams(r.Other, school, S1, r.Class.isEmpty() ? bjbh : r.Class, r.Name, r.Xh, r.Ybj, r.Reason, r.Source, r.Native, r.Record, r.Guid);
        // The native county is the last parameter, so dropping the last entry gives the shorter
        // list of a caller that does not send it. This holds only while IncreaseParams keeps it
        // last.
        if (!r.WithNative)
            p.removeLast();
        return p;
    }
    Answer Register(const Request& r) { return Open(school, r.Other ? kOther : kOutside, Params(r)); }
    QString State(const QString& guid) { return Text(QStringLiteral("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}); }
    // Works before the student is on the roll: the number is already in the approval row while the
    // change is waiting.
    QString XhOf(const QString& guid) { return Text(QStringLiteral("SELECT XH FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}); }
    // Switches off the approval steps for both kinds, the first table for kOther and the second
    // for kOutside, so that a registration answers 33330000 at once instead of 33130000. Call it
    // before registering; nothing here sets the steps back within the test.
    void NoApprovalNeeded()
    {
        Db().Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFZXXX = '否', SFJYJ = '否', SFDSJYJ = '否' WHERE YDM = '52'"));
        Db().Exec(QStringLiteral("UPDATE SYS_YD_SP_ZX SET SFZXXX = '否', SFJYJ = '否', SFDSJYJ = '否' WHERE ZXLXM = '51'"));
    }
    // Sends the photo as a change set of one inserted row and returns that row's outcome. It is an
    // insert even when a photo is already stored under the GUID; replacing it is left to the
    // server. The table can be changed to try one that takes no change set.
    TRowOutcome SendPhoto(const SessionContext& s, const QString& guid, const QString& xxdm, const QByteArray& picture,
                          const QString& table = QStringLiteral("XS_YD_JBXX_ZP"))
    {
        const QVariantMap values{{"GUID_ID", guid}, {"XXDM", xxdm}, {"SFQTZJ", "是"}, {"BS", "1"}, {"ZP", picture}};
        return Resolver().Apply(s, table, ChangeSet({{ukInsert, {}, values}}), true).Rows.value(0);
    }
    // A demo pupil of grade 13 who dropped out, other decreased or moved out of the province.
    QString Leaver(const QString& njm = QStringLiteral("13"))
    {
        // The subquery passes over students who already have a registration under code 52 or 62.
        // The demo data must hold a match in the grade asked for: without one MIN gives NULL, and
        // an empty Xh would mean a new student to Request.
        return Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX s WHERE NJM = ? AND XSZT IN ('03', '05', '06') AND NOT EXISTS "
                                   "(SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH AND r.YDM IN ('52', '62'))"),
                    {njm});
    }
    // A student's record as the restore copies it into the page.
    QVariantMap RecordOf(const QString& xh)
    {
        // Only sex, birth date and identity number come from the roll; the other fields stay those
        // of NewRecord. The student must exist, as the first row is read unchecked.
        const auto a = Db().Rows(QStringLiteral("SELECT XBM, CSRQ, SFZ FROM XS_JBXX WHERE XH = ?"), {xh});
        QVariantMap r = NewRecord();
        r.insert(QStringLiteral("XBM"), a[0][0].toString());
        // The stored date goes through FromDb to become a real date before it is written as the
        // page sends it, for example 2016-05-20.
        r.insert(QStringLiteral("CSRQ"), Db().FromDb(ColumnType::Date, a[0][1]).toDate().toString(Qt::ISODate));
        r.insert(QStringLiteral("SFZ"), a[0][2].toString());
        return r;
    }

    SessionContext school, bureau;
    QString bjbh;
};

// Each case spoils a valid request in one way, and the row counts taken beforehand must be the
// same after its refusal.
TEST_F(IncreaseTest, RefusalsWriteNothing)
{
    // This student's identity number is reused in a request with an empty Xh, so it arrives as a
    // second person's. The expected message counts one holder and quotes the number.
    const QString holder = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' AND NJM = '15'"), {S1});
    const QString held = Text(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {holder});
    const QString otherGrade = Leaver(QStringLiteral("14"));
    // Same school and same grade as the target class, so that only his being in school can be the
    // reason for the refusal.
    const QString inSchool = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND NJM = '13' AND XSZT = '01'"), {S1});
    // An empty Refusal means that the wording is not compared; the counts are checked all the
    // same.
    const struct {
        const char* Name;
        std::function<void(Request&)> Change;
        QString Refusal;
    } cases[] = {
        {"a mainland number a student of the county holds", [&](Request& r) { r.Record = RecordOf(holder); },
         procs::SfzCountText(1, held)},
        {"a transfer in from a county of the province", [](Request& r) { r.Other = false, r.Source = QStringLiteral("470103"); },
         QStringLiteral("泓屿省内的学生转学请使用网上转入")},
        {"an archive of another grade", [&](Request& r) { r.Xh = otherGrade; }, QString()},
        {"a student in school as the archive", [&](Request& r) { r.Xh = inSchool; }, QString()},
        {"a class of another school", [](Request& r) { r.Class = QStringLiteral("20242201"); }, QString()},
        {"no name", [](Request& r) { r.Name.clear(); }, QStringLiteral("学生姓名不能为空!")},
        // The registration's own marked fields: the previous school and class and the reason, and
        // for a transfer in its source county.
        {"no previous school and class", [](Request& r) { r.Ybj = QStringLiteral(" "); }, QStringLiteral("原学校班级不能为空!")},
        {"no reason", [](Request& r) { r.Reason.clear(); }, QStringLiteral("增加原因不能为空!")},
        {"a transfer in without its county", [](Request& r) { r.Other = false, r.Source.clear(); }, QStringLiteral("来源省县不能为空!")},
        {"a transfer in without its reason", [](Request& r) { r.Other = false, r.Reason.clear(); }, QStringLiteral("转学原因不能为空!")},
        // The entry page's record rules.
        {"a nation not in its code table", [](Request& r) { r.Record.insert(QStringLiteral("MZM"), QStringLiteral("99")); },
         QStringLiteral("民族的值“99”不是代码表中的值")},
        {"a short postcode", [](Request& r) { r.Record.insert(QStringLiteral("JTYM"), QStringLiteral("3100")); },
         QStringLiteral("邮政编码长度应为6位")},
        {"a local entry mode with a household elsewhere",
         [](Request& r) {
             // 470103 is a county in the code table but not the school's own, and the entry mode
             // is valid by itself. Only the two together break the rule, so both have to be set.
             r.Record.insert(QStringLiteral("HKSXM"), QStringLiteral("470103"));
             r.Record.insert(QStringLiteral("RXFSSM"), QStringLiteral("施教区内"));
         },
         QStringLiteral("学生张小明是非本地区户籍的义务段学生，入学方式不能是施教区内，请重新设置入学方式!")},
        {"an entry mode not in its code table", [](Request& r) { r.Record.insert(QStringLiteral("RXFSSM"), QStringLiteral("插班")); },
         QStringLiteral("请在代码表中选择入学方式")},
    };
    // The table may already hold registrations of the demo data, so the total is compared with its
    // earlier value instead of zero.
    const int registered = Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP"));
    // Numbers given to students not yet on the roll are kept here. A refused registration must not
    // use one up.
    const int issued = Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_NEWXH"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh request for each case, so that no change carries over into the next.
        Request r;
        c.Change(r);
        // The procedure is chosen after Change has run, since some cases turn the request into a
        // transfer.
        const QString refusal = Refusal(school, r.Other ? kOther : kOutside, Params(r));
        if (!c.Refusal.isEmpty()) {
            EXPECT_EQ(refusal, c.Refusal);
        }
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP")), registered);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_JBXX WHERE GUID_ID = ?"), {r.Guid}), 0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_NEWXH")), issued);
    }
    // The grade message names the student.
    Request r;
    // The request still carries the default name, while the expected message takes the name from
    // the roll: the server must name the archive's student, not the one typed in.
    r.Xh = otherGrade;
    EXPECT_EQ(Refusal(school, kOther, Params(r)),
              QStringLiteral("学生%1以前就读过的年级与当前要编入的班级不符，只能恢复到同年级的班里！")
                  .arg(Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {otherGrade})));
}

// The fields the class's stage requires (the settings the entry page marks them from) are
// required of a direct registration too, on both engines; filled, the registration goes through.
TEST_F(IncreaseTest, TheStagesRequiredFieldsAreRequiredOfTheRegistration)
{
    // Everything in the lambda goes through the db and registry it is given, because it runs once
    // for each engine.
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        // NewRecord has no JHRSJ, so making that field required is enough to have the otherwise
        // valid record refused.
        registry.Call(db, DemoSession(db, QLatin1String(demo::kBureauAdmin)), QStringLiteral("pub_save_sys_Config"),
                      {QStringLiteral("SF_INPUT_JHRSJ_XX"), QStringLiteral("是")});
        const QString cls = db.Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '13'"), {S1}).toString();
        // Returns the refusal's message, or an empty string when the registration goes through.
        // Only AppError counts as a refusal; another exception fails the test. Each call has its
        // own GUID so that the second is not taken for a resave.
        const auto outcome = [&](const QString& phone, const QString& guid) {
            QVariantMap record = NewRecord();
            record.insert(QStringLiteral("JHRSJ"), phone);
            try {
                registry.Call(db, admin, kOther,
                              procs::yd::IncreaseParams(true, admin, S1, cls, QStringLiteral("张小明"), QString(), QStringLiteral("外县希望小学"),
                                                        QStringLiteral("随父母迁入"), QString(), QStringLiteral("470102"), record, guid));
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        EXPECT_EQ(outcome(QString(), QStringLiteral("8F1C2B7E-0000-4000-8000-000000000011")), QStringLiteral("监护人手机不能为空!"));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_YD_JBXX WHERE GUID_ID = '8F1C2B7E-0000-4000-8000-000000000011'")).toInt(), 0);
        EXPECT_EQ(outcome(QStringLiteral("13800138000"), QStringLiteral("8F1C2B7E-0000-4000-8000-000000000012")), QString());
    });
}

// The entry mode and the political status are those the page offers the class's stage: a third
// grader takes neither a senior's entry mode nor a party member's status. The entry mode's stages
// are read from its stored row: on both engines.
TEST_F(IncreaseTest, TheEntryModeAndPoliticalStatusAreOfTheClasssStageOnBothEngines)
{
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext user = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const QString cls = db.Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '13'"), {S1}).toString();
        // The third case shows that the field itself is accepted with a value of the stage, so the
        // refusal of 01 is about the value.
        const struct {
            const char* Field;
            const char* Value;
            const char* Refusal; // nullptr: registered
        } cases[] = {
            {"RXFSSM", "统一招生", "请在代码表中选择入学方式"},
            {"ZZMMM", "01", "请在代码表中选择学生政治面貌"},
            {"ZZMMM", "04", nullptr},
        };
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Value);
            QVariantMap record = NewRecord();
            record.insert(QLatin1String(c.Field), QString::fromUtf8(c.Value));
            // The counter fills the last digit, so n = 1 ends in 000000000101. One digit keeps the
            // GUID at 36 characters, which allows nine cases.
            const QString guid = QStringLiteral("8F1C2B7E-0000-4000-8000-00000000010%1").arg(++n);
            const QVariantList p = procs::yd::IncreaseParams(true, user, S1, cls, QStringLiteral("张小明"), QString(), QStringLiteral("外县希望小学"),
                                                             QStringLiteral("随父母迁入"), QStringLiteral("440305"), QStringLiteral("470102"), record, guid);
            QString refusal;
            try {
                registry.Call(db, user, kOther, p);
            } catch (const AppError& e) {
                refusal = e.message();
            }
            // A registered case expects an empty message, and the count below must agree: one row
            // under its GUID if registered, none if refused.
            EXPECT_EQ(refusal, c.Refusal ? QString::fromUtf8(c.Refusal) : QString());
            EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toInt(), c.Refusal ? 0 : 1);
        }
    });
}

// The same Request is changed and sent again, so its GUID ties the steps together: first the
// waiting state, then a resave that updates in place, then two resaves that are refused.
TEST_F(IncreaseTest, ARegistrationWaitsAndAResaveUnderItsGuidUpdatesIt)
{
    Request r;
    const Answer first = Register(r);
    // The state of a registration that waits for approval; a completed one has 33330000.
    EXPECT_EQ(first.Value(0, QStringLiteral("SPLXM")).toString(), QStringLiteral("33130000"));
    EXPECT_EQ(first.Value(0, QStringLiteral("SPRESULT")).toString(), QStringLiteral("已保存其它增加登记, 本次学籍变更需要经过上级部门审核才能正式完成!"));
    // The number is already given at registration. It is kept here to show later that the resave
    // issues no new one.
    const QString xh = XhOf(r.Guid);
    EXPECT_TRUE(Text(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XH = ?"), {xh}).isEmpty()) << "not on the roll before the approval";
    EXPECT_EQ(Text(QStringLiteral("SELECT SXM FROM XS_YD_JBXX WHERE GUID_ID = ?"), {r.Guid}), QStringLiteral("470102"));

    // The page's record and the pending list.
    const Answer record = Open(school, QStringLiteral("open_xs_yd"), Std(school, 101, {S1, QString(), bjbh, QString(), QString(), QString(), r.Guid}));
    ASSERT_EQ(record.Count(), 1);
    EXPECT_EQ(record.Value(0, QStringLiteral("XM")).toString(), r.Name);
    // Compared as a number, so the text form in which the column comes back does not matter; 95.5
    // is exact in binary.
    EXPECT_EQ(record.Value(0, QStringLiteral("SXZF")).toDouble(), 95.5);
    const Answer pending = Open(school, QStringLiteral("open_xs_yd"), Std(school, 41, {S1, QString(), QString(), QString(), QString(), QString(), QString()}));
    // The list may hold other pending registrations, so it is searched. GUID and identity number
    // must match in the same row, which shows that the list joins the student's record to its
    // registration.
    bool listed = false;
    for (int i = 0; i < pending.Count(); ++i)
        listed |= pending.Value(i, QStringLiteral("GUID_ID")).toString() == r.Guid
                  && pending.Value(i, QStringLiteral("SFZ")).toString() == r.Record.value(QStringLiteral("SFZ")).toString();
    EXPECT_TRUE(listed);

    // Resaved without the trailing native county: the name changes, the county stays, one registration.
    r.Name = QStringLiteral("张晓明");
    r.WithNative = false;
    EXPECT_EQ(Register(r).Value(0, QStringLiteral("SPLXM")).toString(), QStringLiteral("33130000"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_QTZJ_TMP WHERE GUID_ID = ?"), {r.Guid}), 1);
    EXPECT_EQ(XhOf(r.Guid), xh);
    EXPECT_EQ(Text(QStringLiteral("SELECT XM FROM XS_YD_QTZJ_TMP WHERE GUID_ID = ?"), {r.Guid}), r.Name);
    EXPECT_EQ(Text(QStringLiteral("SELECT SXM FROM XS_YD_JBXX WHERE GUID_ID = ?"), {r.Guid}), QStringLiteral("470102"));
    // A resave into another class, or under another kind, is refused.
    Request moved = r;
    // MAX against the fixture's MIN gives another class of the same grade, so the grade cannot be
    // the reason for the refusal. The assertion after it makes sure that the grade has two
    // classes.
    moved.Class = Text(QStringLiteral("SELECT MAX(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '13'"), {S1});
    ASSERT_NE(moved.Class, bjbh);
    EXPECT_EQ(Refusal(school, kOther, Params(moved)), QStringLiteral("登记后不能再修改要编入的班级"));
    // The same GUID sent through the other procedure must not turn the registration into a second
    // kind.
    Request other = r;
    other.Other = false;
    EXPECT_EQ(Refusal(school, kOutside, Params(other)), QStringLiteral("该学籍变更已经登记过了"));
}

TEST_F(IncreaseTest, CompletionPutsTheRecordAndPhotoOnTheRollAtOnceOrAfterApproval)
{
    // The order matters: NoApprovalNeeded stays in force for the rest of the test, so the run that
    // needs an approval has to come first.
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at once" : "after approval");
        if (atOnce)
            NoApprovalNeeded();
        Request r;
        // The two runs also cover both procedures: kOther waits for the bureau, kOutside completes
        // at once.
        r.Other = !atOnce;
        r.Guid = atOnce ? QStringLiteral("8F1C2B7E-0000-4000-8000-0000000000A1") : QStringLiteral("8F1C2B7E-0000-4000-8000-0000000000A2");
        // The two runs would share the number: the county does not require it here.
        r.Record.insert(QStringLiteral("SFZ"), QString());
        Call(bureau, QStringLiteral("pub_save_sys_Config"), {QStringLiteral("SF_INPUT_SFZ_XX"), QStringLiteral("否")});
        // The photo is sent before the registration exists and waits under its GUID. The run stops
        // if it is not taken, because the roll's photo is checked further down.
        ASSERT_TRUE(SendPhoto(school, r.Guid, S1, Jpeg(300, 420)).Applied);
        // The class's stored head count before the change; completion must raise it by exactly
        // one.
        const int pupils = Count(QStringLiteral("SELECT XSS FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"), {S1, bjbh});
        const Answer a = Register(r);
        const QString xh = XhOf(r.Guid);
        if (!atOnce) {
            EXPECT_EQ(a.Value(0, QStringLiteral("SPLXM")).toString(), QStringLiteral("33130000"));
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?"), {xh}), 0);
            // The bureau's decision carries the registration's present state, read just before the
            // call, and its answer is the new state.
            const QStringList decided = Exec(bureau, QStringLiteral("open_xs_yd_sp_tmp_upate_local"),
                                             Std(bureau, 3, {r.Guid, QString(), State(r.Guid), QString(), QString(), QString(), QString(),
                                                             QString(), QString(), QString()}));
            EXPECT_EQ(decided.value(0), QStringLiteral("33330000"));
        } else {
            EXPECT_EQ(a.Value(0, QStringLiteral("SPLXM")).toString(), QStringLiteral("33330000"));
        }
        const auto st = Db().Rows(QStringLiteral("SELECT XSZT, BJBH, XJFH, XNBH, SFZR, JYJSXM, XM FROM XS_JBXX WHERE XH = ?"), {xh});
        ASSERT_EQ(st.size(), 1);
        EXPECT_EQ(st[0][0].toString(), QStringLiteral("01"));
        EXPECT_EQ(st[0][1].toString(), bjbh);
        EXPECT_TRUE(st[0][2].toString().startsWith(QLatin1Char('X'))) << "the class's auxiliary number";
        // Sent empty, XNBH is derived from XJFH: the leading X becomes Y and at most twelve
        // characters after it are kept, so X123456789012 gives Y123456789012.
        EXPECT_EQ(st[0][3].toString(), QLatin1Char('Y') + st[0][2].toString().mid(1, 12));
        EXPECT_EQ(st[0][4].toString(), atOnce ? QStringLiteral("是") : QStringLiteral("否"));
        // The request sends no JYJSXM; the value expected is that of the registering session's own
        // county.
        EXPECT_EQ(st[0][5].toString(), school.SXM);
        // The picture moves from the registration's GUID to the student's number byte for byte.
        EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT ZP FROM XS_JBXX_ZP WHERE XH = ?"), {xh}).toByteArray(), Jpeg(300, 420));
        EXPECT_EQ(Count(QStringLiteral("SELECT XSS FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"), {S1, bjbh}), pupils + 1);
        // Once the student is on the roll, his number leaves the table of numbers still waiting.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_NEWXH WHERE XH = ?"), {xh}), 0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE XH = ? AND GUID_ID = ?"), {xh, r.Guid}), 1);
        // Done: neither resaved, nor its photo changed, nor withdrawn.
        EXPECT_FALSE(Refusal(school, r.Other ? kOther : kOutside, Params(r)).isEmpty());
        EXPECT_FALSE(SendPhoto(school, r.Guid, S1, Jpeg(200, 300)).Applied);
        // Each kind has its own withdrawal procedure and operation number, 12 for kOther and 1 for
        // kOutside. Both are given the student's number and the GUID.
        EXPECT_FALSE(Refusal(school, r.Other ? QStringLiteral("open_xs_yd_qtzj_delete") : QStringLiteral("open_xs_yd_zx_delete"),
                             Std(school, r.Other ? 12 : 1, {S1, QString(), QString(), QString(), xh, QString(), QString(), QString(),
                                                            QString(), QString(), r.Guid}))
                         .isEmpty());
    }
}

// The archive is first shown to be findable, then restored, then shown to be gone from the same
// searches, so the later misses are due to the restore.
TEST_F(IncreaseTest, ARestoredArchiveKeepsItsNumberAndLeavesTheSearch)
{
    NoApprovalNeeded();
    const QString xh = Leaver();
    const QString name = Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh});
    const QString oldClass = Text(QStringLiteral("SELECT BJBH FROM XS_JBXX WHERE XH = ?"), {xh});
    // Tells whether the search of the given operation lists this archive; here 112 is used with a
    // name and 111 with an identity number. Namesakes may be listed too, so the number is what is
    // looked for.
    const auto found = [&](int op, const QString& text) {
        const Answer a = Open(school, QStringLiteral("open_xs_yd"), Std(school, op, {S1, QStringLiteral("13"), QString(), QString(), QString(), QString(), text}));
        for (int i = 0; i < a.Count(); ++i)
            if (a.Value(i, QStringLiteral("XH")).toString() == xh)
                return true;
        return false;
    };
    EXPECT_TRUE(found(112, name));
    // Lower case changes only a check character X, which the search must match in either case.
    EXPECT_TRUE(found(111, Text(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {xh}).toLower()));
    EXPECT_EQ(Open(school, QStringLiteral("open_xs_yd"), Std(school, 108, {S1, QString(), QString(), QString(), QString(), QString(), xh})).Count(), 1);

    Request r;
    r.Xh = xh;
    r.Name = name;
    // The archive's own identity data go back with it, so the number sent is the one already on
    // its record.
    r.Record = RecordOf(xh);
    EXPECT_EQ(Register(r).Value(0, QStringLiteral("SPLXM")).toString(), QStringLiteral("33330000"));
    EXPECT_EQ(XhOf(r.Guid), xh);
    // Status and class read as one string: 01 for in school, followed by the new class. The count
    // after it shows that the old row was updated and no second one added.
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT || BJBH FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("01") + bjbh);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?"), {xh}), 1);
    // If the archive had come from this very class, the check of the new class above would prove
    // nothing.
    EXPECT_NE(oldClass, bjbh);
    EXPECT_FALSE(found(112, name)) << "back in school";
    EXPECT_EQ(Open(school, QStringLiteral("open_xs_yd"), Std(school, 108, {S1, QString(), QString(), QString(), QString(), QString(), xh})).Count(), 0);
}

TEST_F(IncreaseTest, PhotosGoThroughTheRegistrationsSchoolAndTheRegistrationTableTakesNoChangeSet)
{
    Request r;
    Register(r);
    EXPECT_TRUE(SendPhoto(school, r.Guid, S1, Jpeg(300, 420)).Applied);
    // A second photo replaces the first; the page shows the one stored.
    ASSERT_TRUE(SendPhoto(school, r.Guid, S1, Jpeg(240, 320)).Applied);
    // The registration's photo is read back by GUID; the smaller size shows that the second
    // picture is the one kept.
    const Answer photo = Open(school, QStringLiteral("open_xs_yd"), Std(school, 103, {S1, QString(), QString(), QString(), QString(), QString(), r.Guid}));
    ASSERT_EQ(photo.Count(), 1);
    EXPECT_EQ(photo.Value(0, QStringLiteral("ZP")).toByteArray(), Jpeg(240, 320));
    EXPECT_FALSE(SendPhoto(school, r.Guid, S1, QByteArray("not a picture")).Applied);

    // The other school tries twice, once naming the registration's school and once its own. Both
    // must fail, so the school code in the row cannot decide by itself whose registration it is.
    const SessionContext otherSchool = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_FALSE(SendPhoto(otherSchool, r.Guid, S1, Jpeg(300, 420)).Applied) << "another school's registration";
    EXPECT_FALSE(SendPhoto(otherSchool, r.Guid, QLatin1String(demo::kSchool2), Jpeg(300, 420)).Applied) << "under its own school";
    // The table as a whole is turned down with an exception, unlike a refused photo, which comes
    // back as a row that was not applied.
    EXPECT_ANY_THROW(SendPhoto(school, r.Guid, S1, Jpeg(300, 420), QStringLiteral("XS_YD_QTZJ_TMP")));
}

// A transfer is used, so its own table XS_YD_ZX_TMP is among those that must be empty afterwards.
TEST_F(IncreaseTest, AWithdrawalTakesTheRecordPhotoAndNumberAlong)
{
    Request r;
    r.Other = false;
    Register(r);
    SendPhoto(school, r.Guid, S1, Jpeg(300, 420));
    // Read before the withdrawal, which deletes the row it comes from.
    const QString xh = XhOf(r.Guid);
    // Shows that the number was being held, so that the zero after the withdrawal means it was
    // released.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_NEWXH WHERE XH = ?"), {xh}), 1);
    Call(school, QStringLiteral("open_xs_yd_zx_delete"),
         Std(school, 1, {S1, QString(), QString(), QString(), xh, QString(), QString(), QString(), QString(), QString(), r.Guid}));
    // A table name cannot be a bound parameter, so it is put into the text from this fixed list;
    // the GUID is still bound.
    for (const char* table : {"XS_YD_SP_TMP", "XS_YD_ZX_TMP", "XS_YD_JBXX", "XS_YD_JBXX_ZP"})
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(table)), {r.Guid}), 0) << table;
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_NEWXH WHERE XH = ?"), {xh}), 0);
}

TEST_F(IncreaseTest, TheDuplicateQueryListsEveryHolderOfTheNumber)
{
    // Takes a number held in more than one school; counting distinct schools leaves out duplicates
    // within a single one.
    const QString shared = Text(QStringLiteral("SELECT SFZ FROM XS_JBXX GROUP BY SFZ HAVING COUNT(DISTINCT XXDM) > 1"));
    ASSERT_FALSE(shared.isEmpty()) << "the demo's two schools sharing a number";
    // Sent in lower case here and as stored further down, so the query must match a check
    // character X in both forms.
    const Answer a = Open(school, QStringLiteral("pub_open_stu_multisfz"), Std(school, 1, {QStringLiteral("14"), shared.toLower(), QString(), QString()}));
    ASSERT_EQ(a.Count(), 2);
    EXPECT_NE(a.Value(0, QStringLiteral("XXMC")), a.Value(1, QStringLiteral("XXMC")));
    EXPECT_TRUE(a.Fields.contains(QStringLiteral("XJGLY_LXFS"))) << "the record keeper's contacts";
    // The demo's schools name their record keepers, so that the lists show whom to call.
    for (const char* field : {"XJGLY_XM", "XJGLY_LXFS"})
        for (int row = 0; row < 2; ++row)
            EXPECT_FALSE(a.Value(row, QLatin1String(field)).toString().isEmpty()) << field;
    // The first registration is read from the student number, not from where he is now: a
    // student moved to another school keeps the school and year that registered him.
    const QString xh = a.Value(0, QStringLiteral("XH")).toString();
    // A school other than the one in the student number, so that the present and the registering
    // school differ after the move.
    const QString other = Text(QStringLiteral("SELECT XXDM FROM XX_XX WHERE XXDM <> ? AND SFXXB = '是' ORDER BY XXDM"), {xh.left(6)});
    // The enrolment year is changed along with the school, so a first registration read from the
    // student's row instead of his number would show up as 2030.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, RXNF = '2030' WHERE XH = ?"), {other, xh});
    const Answer moved = Open(school, QStringLiteral("pub_open_stu_multisfz"), Std(school, 1, {QStringLiteral("14"), shared, QString(), QString()}));
    // The checks below read row 0, so the run stops if the moved student is no longer listed
    // first.
    ASSERT_EQ(moved.Value(0, QStringLiteral("XH")).toString(), xh);
    EXPECT_EQ(moved.Value(0, QStringLiteral("ZCXXMC")).toString(), Text(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {xh.left(6)}));
    // The first six characters of the student number are the registering school and the next four
    // the year: in 1234562024 they are 123456 and 2024.
    EXPECT_EQ(moved.Value(0, QStringLiteral("ZCNF")).toString(), xh.mid(6, 4));
    EXPECT_EQ(moved.Value(0, QStringLiteral("ZCSXM")).toString(), Text(QStringLiteral("SELECT JYJSXM FROM XX_XX WHERE XXDM = ?"), {xh.left(6)}));
    EXPECT_NE(moved.Value(0, QStringLiteral("XXMC")), moved.Value(0, QStringLiteral("ZCXXMC")));
}

} // namespace

} // namespace increase_tests
