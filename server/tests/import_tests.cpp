// The import wizards' server side: a sheet row's student found within the caller's schools by a
// key condition and nothing else, or by key values bound as such, the class and school lists, and the empty packet of a target.
#include "server/tests/procs_fixture.h"
#include "protocol/Roll.h"

#include "server/core/DemoData.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace import_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kProc = QStringLiteral("pub_open_stu_import");
constexpr int kAwardsNode = 21;

class ImportTest : public ProcsTest {
protected:
    // [op, user id, kind, year, term, school, navigation id, "", condition]
    QVariantList Params(const SessionContext& s, int op, const QString& school, const QString& condition,
                        int nav = kAwardsNode)
    {
        return {op, s.UserId, s.UserKind, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), school,
                nav, QString(), condition};
    }
    QString StudentOf(const QString& xxdm)
    {
        return Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01'"), {xxdm}).toString();
    }
    void Rename(const QString& xh, const QString& xm)
    {
        Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XM = ? WHERE XH = ?"), {xm, xh});
    }
};

TEST_F(ImportTest, ARowsKeysFindItsStudentWithinTheCallersSchoolsOnly)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString mine = StudentOf(S1), other = StudentOf(S2);
    // A name with a quote, the letters "xm" and a full-width blank in the database.
    Rename(mine, QStringLiteral("O'xm　张"));
    Rename(other, QStringLiteral("O'xm张"));
    const QString byName = QStringLiteral(" (Replace(XM,'　','')='O''xm张')");
    for (const QString& school : {QString(), S1}) {
        const Answer found = Open(admin, kProc, Params(admin, 1, school, byName));
        ASSERT_EQ(found.Count(), 1) << school.toStdString();
        EXPECT_EQ(found.Value(0, "XH").toString(), mine);
        for (const char* field : {"XM", "BJMC", "NJM", "SFZ", "XXDM", "BJBH"})
            EXPECT_TRUE(found.Fields.contains(QLatin1String(field))) << field;
    }
    // Another school's student is not found, even when the request names that school.
    EXPECT_EQ(Open(admin, kProc, Params(admin, 1, S2, byName)).Count(), 0);
    const QString bjbh = Db().Scalar(QStringLiteral("SELECT BJBH FROM XS_JBXX WHERE XH = ?"), {mine}).toString();
    EXPECT_EQ(Open(admin, kProc, Params(admin, 1, QString(), byName + QStringLiteral(" AND (BJBH='%1')").arg(bjbh))).Count(), 1);
    // The bureau finds both.
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_EQ(Open(bureau, kProc, Params(bureau, 1, QString(), byName)).Count(), 2);
}

// The examination's import sends the row's keys as values: whatever they hold is compared, never
// read as a condition, within the caller's schools and a head teacher's classes.
// Op 3, the name-list check: no import function, only the chosen school, the compared texts; a
// head teacher finds only his class's students there.
TEST_F(ImportTest, TheNameListCheckFindsWithinTheChosenSchoolWithTheComparedTexts)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString mine = StudentOf(S1);
    Rename(mine, QStringLiteral("查名单"));
    const QString byName = QStringLiteral("(Replace(XM,'　','')='查名单')");
    const Answer found = Open(admin, kProc, Params(admin, 3, S1, byName, -1));
    ASSERT_EQ(found.Count(), 1);
    for (const char* field : {"NJSM", "SXSM", "HKLBSM", "HKBZ", "BJBH", "XJFH"})
        EXPECT_TRUE(found.Fields.contains(QLatin1String(field))) << field;
    EXPECT_FALSE(found.Value(0, "NJSM").toString().isEmpty());
    EXPECT_EQ(Open(admin, kProc, Params(admin, 3, S2, byName, -1)).Count(), 0);
    EXPECT_EQ(Refusal(admin, kProc, Params(admin, 3, QString(), byName, -1)), QStringLiteral("请选择要检查的学校!"));
    const QString other = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' AND BJBH <> ?"),
                                      {S1, QLatin1String(demo::kHeadTeacherClass)})
                              .toString();
    Rename(other, QStringLiteral("查名单二"));
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    EXPECT_EQ(Open(teacher, kProc, Params(teacher, 3, S1, QStringLiteral("(XM='查名单二')"), -1)).Count(), 0);
}

TEST_F(ImportTest, KeysSentAsValuesFindTheStudentWithinTheCallersScope)
{
    constexpr int kExamNode = 22;
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString mine = StudentOf(S1), other = StudentOf(S2);
    Rename(mine, QStringLiteral("O'xm　张"));
    Rename(other, QStringLiteral("O'xm张"));
    const QString byName = QStringLiteral(R"({"XM": "O'xm 张"})");
    const Answer found = Open(admin, kProc, Params(admin, 2, QString(), byName, kExamNode));
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found.Value(0, "XH").toString(), mine);
    EXPECT_EQ(Open(admin, kProc, Params(admin, 2, S2, byName, kExamNode)).Count(), 0);
    EXPECT_EQ(Open(admin, kProc, Params(admin, 2, QString(), QStringLiteral(R"({"XM": "a' OR '1'='1"})"), kExamNode)).Count(), 0);
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_EQ(Open(bureau, kProc, Params(bureau, 2, QString(), byName, kExamNode)).Count(), 2);

    // The head teacher finds a student of his class, not one of another class of his school.
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const QString ownClass = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"),
                                         {QLatin1String(demo::kHeadTeacherClass)}).toString();
    const QString otherClass = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND BJBH <> ?"),
                                           {S1, QLatin1String(demo::kHeadTeacherClass)}).toString();
    for (const auto& [xh, count] : {std::pair{ownClass, 1}, std::pair{otherClass, 0}})
        EXPECT_EQ(Open(teacher, kProc, Params(teacher, 2, S1, QStringLiteral(R"({"XJFH": "%1"})")
                                                              .arg(Db().Scalar(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh}).toString()),
                                              kExamNode)).Count(),
                  count) << xh.toStdString();

    for (const char* keys : {"XM='a'", "{}", R"({"XH": "1"})", R"({"XM": 1})", R"j({"Replace(XM,'　','')": "a"})j"}) {
        SCOPED_TRACE(keys);
        Refusal(admin, kProc, Params(admin, 2, QString(), QString::fromUtf8(keys), kExamNode));
    }
    Refusal(admin, kProc, Params(admin, 2, QString(), byName, 611)); // a function that imports nothing
}

TEST_F(ImportTest, AnythingButKeyEqualitiesJoinedByAndIsRefused)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    for (const char* condition : {"XM='a' OR 1=1", "(XM='a');", "(XM='a'); DELETE FROM XS_JBXX", "XH='1'",
                                  "XM LIKE '%'", "XM<>'a'", "NOT XM='a'", "XM IN ('a')", "Replace(BJBH,'　','')='a'",
                                  "(SELECT XM FROM XS_JBXX)='a'", "XM='a", ""}) {
        SCOPED_TRACE(condition);
        Refusal(admin, kProc, Params(admin, 1, QString(), QString::fromUtf8(condition)));
    }
    EXPECT_EQ(Open(admin, kProc, Params(admin, 1, QString(), "XM='OR 1=1'")).Count(), 0); // inside a literal
}

// A condition beyond the grammar's limit is refused by its length before it is read at all (a
// 640,000-character one once took two minutes of a worker), whatever it is made of.
TEST_F(ImportTest, ALongConditionIsRefusedByItsLengthFirst)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1Admin));
    for (const QString& condition : {QStringLiteral("XM='a' AND ").repeated(58182), QString(640000, u' ') + QStringLiteral("XM='a'"),
                                     QStringLiteral("XM='") + QString(640000, u'a') + u'\'',
                                     QStringLiteral("Replace(XM,'　','')").repeated(40000)}) {
        EXPECT_EQ(Refusal(user, kProc, Params(user, 1, QString(), condition)), QStringLiteral("查找条件不正确：条件长度超过8000个字符"))
            << condition.left(20).toStdString();
    }
    // Just within the limit the text is read and answered.
    const QString padded = QString(7990 - 6, u' ') + QStringLiteral("XM='a'");
    EXPECT_EQ(Open(user, kProc, Params(user, 1, QString(), padded)).Count(), 0);
}

TEST_F(ImportTest, TheCallerMustBeTheSessionAndHoldAnImportingFunction)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    QVariantList other = Params(admin, 1, QString(), "XM='a'");
    other[1] = QStringLiteral("someone");
    Refusal(admin, kProc, other);
    Refusal(admin, kProc, Params(admin, 1, QString(), "XM='a'", 611)); // a query function imports nothing
    Refusal(admin, kProc, Params(admin, 7, QString(), "XM='a'"));
}

TEST_F(ImportTest, ClassesOfOnesOwnSchoolAndTheSchoolsOneMayImportInto)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const Answer classes = Open(admin, kProc, Params(admin, 11, S1, QString()));
    EXPECT_GT(classes.Count(), 0);
    EXPECT_EQ(classes.Fields, (QStringList{"BJBH", "BJMC", "XXDM", "BJLXM"}));
    Refusal(admin, kProc, Params(admin, 11, S2, QString()));

    const Answer own = Open(admin, kProc, Params(admin, 21, S1, QString()));
    ASSERT_EQ(own.Count(), 1);
    EXPECT_EQ(own.Value(0, "XXDM").toString(), S1);
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_GT(Open(bureau, kProc, Params(bureau, 21, QString(), QString())).Count(), 2);
}

TEST_F(ImportTest, TheEmptyPacketOfAnImportTargetInItsOneForm)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString sql = QStringLiteral("pub_open_execsql");
    const Answer empty = Open(admin, sql, Std(admin, 1, {"SELECT TOP 0  * FROM XS_JL"}));
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_TRUE(empty.Fields.contains("XH"));
    EXPECT_TRUE(empty.Fields.contains("GUID_ID"));
    for (const char* text : {"SELECT TOP 0 * FROM XS_JL", "SELECT TOP 0  * FROM XS_JBXX", "SELECT TOP 0  * FROM XS_JL;",
                             "select top 0  * from XS_JL", "SELECT TOP 0  * FROM SYS_USER"}) {
        SCOPED_TRACE(text);
        Refusal(admin, sql, Std(admin, 1, {QString::fromUtf8(text)}));
    }
}

TEST_F(ImportTest, AStudentsCommentRecordOnlyWithinTheCallersSchool)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const auto params = [&](const QString& xh) {
        return Std(admin, 1, {S1, QString(), QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), xh, "", "", ""});
    };
    EXPECT_EQ(Open(admin, "open_xs_py", params(StudentOf(S1))).Count(), 1); // the demo's comment of the term
    EXPECT_FALSE(Refusal(admin, "open_xs_py", params(StudentOf(S2))).isEmpty());
    EXPECT_FALSE(Refusal(admin, "open_xs_kq", params(StudentOf(S2))).isEmpty());
}

} // namespace

namespace {

const QStringList kStudentColumns = QStringLiteral(
    "XXDM BJBH BJMC XM NJM LRR LRRQ XGR XGRQ BS SXM MZM XBM ZZMMM HKLBM CYM CSRQ JTDZ JTDH JHRSJ JTYM BZ PY BNBH "
    "SFZS HKSXM JYJSXM HKBZ JHR SFZ XJFH XSZT TJM SFXQJY YBYXX SXZF GATQM TC FQ FQDW MQ MQDW XNBH XZSM HKSZDSM "
    "JTXZSM JTHKSZDSM RXFSSM BZ2 ISSEND RXNF JHRGXSM GUID_ID SFZR").split(' ');

// An identity-card number with its check character.
QString IdCard(const QString& first17)
{
    static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += first17[i].digitValue() * weights[i];
    return first17 + QStringLiteral("10X98765432")[sum % 11];
}

class StudentImportTest : public ImportTest {
protected:
    QVariantList Student(const SessionContext& s, const QVariantMap& values)
    {
        QVariantList p{1, s.UserKind, s.UserId, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm)};
        for (const QString& c : kStudentColumns) p << values.value(c, QString());
        return p;
    }
    QString FirstClass(const QString& xxdm)
    {
        return Db().Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND XN = ?"),
                           {xxdm, QLatin1String(demo::kSchoolYear)}).toString();
    }
    QVariantMap NewStudent(const QString& xxdm, const QString& sfz)
    {
        return {{"XXDM", xxdm}, {"BJBH", FirstClass(xxdm)}, {"XM", QStringLiteral("新学生")}, {"XBM", "0"},
                {"CSRQ", "2017/03/01"}, {"SFZ", sfz}, {"MZM", "01"}, {"XH", "forged"}, {"XSZT", "99"}, {"LRR", "someone"}};
    }
};

TEST_F(StudentImportTest, ANewStudentGetsTheServersNumbersAndStampsAfterTheRegistersChecks)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString sfz = IdCard("47010220170301123");
    const QStringList answer = Exec(admin, QStringLiteral("open_xs_jbxx_import"), Student(admin, NewStudent(S1, sfz)));
    ASSERT_EQ(answer.size(), 1);
    const QList<QVariantList> rows = Db().Rows(
        QStringLiteral("SELECT XM, XXDM, NJM, XSZT, LRR, GUID_ID, BS, SFZ FROM XS_JBXX WHERE XH = ?"), {answer[0]});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("新学生"));
    EXPECT_EQ(rows[0][1].toString(), S1);
    EXPECT_EQ(rows[0][2].toString(), Db().Scalar("SELECT NJM FROM XX_BJ WHERE BJBH = ?", {FirstClass(S1)}).toString());
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("01"));
    EXPECT_EQ(rows[0][4].toString(), admin.FullName);
    EXPECT_EQ(rows[0][5].toString().size(), 36);
    EXPECT_EQ(rows[0][6].toString(), QStringLiteral("1"));
    EXPECT_NE(answer[0], QStringLiteral("forged"));

    // The same number again, a bad number, sex against the number, another school's class.
    QVariantMap again = NewStudent(S1, sfz);
    EXPECT_FALSE(Refusal(admin, "open_xs_jbxx_import", Student(admin, again)).isEmpty());
    QVariantMap bad = NewStudent(S1, "470102201703011230");
    EXPECT_FALSE(Refusal(admin, "open_xs_jbxx_import", Student(admin, bad)).isEmpty());
    QVariantMap sex = NewStudent(S1, IdCard("47010220170301124"));
    EXPECT_FALSE(Refusal(admin, "open_xs_jbxx_import", Student(admin, sex)).isEmpty());
    EXPECT_FALSE(Refusal(admin, "open_xs_jbxx_import", Student(admin, NewStudent(S2, IdCard("47010220170301133")))).isEmpty());
    QVariantList forged = Student(admin, NewStudent(S1, IdCard("47010220170301143")));
    forged[2] = QStringLiteral("someone");
    EXPECT_FALSE(Refusal(admin, "open_xs_jbxx_import", forged).isEmpty());
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM XS_JBXX WHERE XM = ?", {QStringLiteral("新学生")}).toInt(), 1);
}

// The wizard's record rules, held for any caller: each row of the table changes a valid new
// student in one way and names the refusal's message (empty: stored).
TEST_F(StudentImportTest, TheRecordRulesOfTheWizardAreTheServersToo)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString special = Db().Scalar(QStringLiteral("SELECT MAX(BJBH) FROM XX_BJ WHERE XXDM = ? AND XN = ?"),
                                        {S1, QLatin1String(demo::kSchoolYear)}).toString();
    ASSERT_NE(special, FirstClass(S1));
    Db().Exec(QStringLiteral("UPDATE XX_BJ SET BJLXM = '21' WHERE XXDM = ? AND BJBH = ?"), {S1, special});
    struct Case {
        const SessionContext* Caller;
        QVariantMap Changes;
        const char* Refusal;
        int Op = protocol::open_xs_jbxx_import::Checked;
    };
    const int waived = protocol::open_xs_jbxx_import::ChecksWaived;
    const QList<Case> cases{
        {&admin, {{"JTYM", "31000"}}, "邮政编码长度应为6位"},
        {&admin, {{"HKSXM", "470100"}}, "户籍省县不符要求"},
        {&admin, {{"SXM", "470000"}}, "籍贯不符要求"},
        {&admin, {{"HKSXM", "470102"}, {"XZSM", QStringLiteral("外省")}}, "户籍所在镇(街)之间关系不符"},
        {&admin, {{"HKSXM", "470103"}, {"RXFSSM", QStringLiteral("施教区内")}}, "入学方式不能是施教区内"},
        {&admin, {{"HKSXM", "810000"}, {"GATQM", "0"}}, "港澳台侨不能为空或无"},
        {&admin, {{"BJBH", special}, {"TJM", "00"}}, "盲生班的学生类别只能为有视力残疾学生"},
        {&admin, {{"SFZ", ""}, {"XBM", ""}}, "没有身份证号，性别不能为空"},
        {&admin, {{"SFZ", ""}, {"CSRQ", ""}}, "没有身份证号，出生日期不能为空"},
        {&admin, {{"MZM", "99"}}, "民族的值“99”不是代码表中的值"},
        {&admin, {{"SFZS", QStringLiteral("也许")}}, "是否住宿生的值“也许”不是代码表中的值"},
        {&admin, {{"HKSXM", "479999"}}, "户籍省县的值“479999”不是代码表中的值"},
        {&admin, {{"XZSM", QStringLiteral("无此镇")}}, "户籍镇/街的值“无此镇”不是代码表中的值"},
        // The rightful paths: a local household with its township, a six-digit postcode, a kind
        // the special class takes, a county as native place.
        {&admin, {{"HKSXM", "470102"}, {"XZSM", QStringLiteral("城关镇")}, {"JTYM", "310000"}, {"RXFSSM", QStringLiteral("施教区内")}}, ""},
        {&admin, {{"BJBH", special}, {"TJM", "11"}}, ""},
        {&admin, {{"SXM", "470103"}, {"SFZS", QStringLiteral("是")}}, ""},
        // The bureau's import waives the relations its option waives on the page only when the
        // option is ticked; a school's import never waives them.
        {&bureau, {{"HKSXM", "810000"}, {"GATQM", "0"}}, "港澳台侨不能为空或无"},
        {&bureau, {{"HKSXM", "810000"}, {"GATQM", "0"}}, "", waived},
        {&admin, {{"HKSXM", "810000"}, {"GATQM", "0"}}, "港澳台侨不能为空或无", waived},
        // The option lifts the stage's required fields too: a name and a class are enough.
        {&bureau, {{"SFZ", ""}}, "不能为空"},
        {&bureau, {{"SFZ", ""}, {"XBM", ""}, {"CSRQ", ""}, {"MZM", ""}}, "", waived},
        {&admin, {{"SFZ", ""}}, "不能为空", waived},
    };
    int serial = 101;
    for (const Case& c : cases) {
        QVariantMap values = NewStudent(S1, IdCard(QStringLiteral("47010220170301%1").arg(serial)));
        serial += 2; // odd: a boy's number, as XBM "0" says
        for (auto it = c.Changes.cbegin(); it != c.Changes.cend(); ++it)
            values.insert(it.key(), it.value());
        QString refusal;
        QVariantList params = Student(*c.Caller, values);
        params[0] = c.Op;
        try {
            Call(*c.Caller, QStringLiteral("open_xs_jbxx_import"), params);
        } catch (const AppError& e) {
            refusal = e.message();
        }
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QStringList(c.Changes.keys()).join(','), refusal).toStdString());
        if (*c.Refusal) {
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.Refusal)));
        }
        else
            EXPECT_TRUE(refusal.isEmpty());
    }
}

// The sheet's number within the class wins, a number another pupil of the class holds and one
// that is no number too, on both engines; a pupil the sheet gives none takes the next free one.
TEST_F(StudentImportTest, AnImportedPupilKeepsTheSheetsClassNumberOrTakesTheNextFreeOne)
{
    int n = 0;
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const QString bjbh = FirstClass(S1);
        QStringList held;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT BNBH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' AND BNBH <> ''"), {bjbh}))
            held << r[0].toString().trimmed();
        ASSERT_FALSE(held.isEmpty());
        const auto import = [&](const QString& bnbh) {
            QVariantMap pupil = NewStudent(S1, IdCard(QStringLiteral("4701022017030%1").arg(110 + 2 * n++) + u'3'));
            pupil.insert(QStringLiteral("BJBH"), bjbh);
            pupil.insert(QStringLiteral("BNBH"), bnbh);
            const ProcResult r = registry.Call(db, admin, QStringLiteral("open_xs_jbxx_import"), Student(admin, pupil));
            return db.Scalar(QStringLiteral("SELECT BNBH FROM XS_JBXX WHERE XH = ?"), {r.Values.value(0)}).toString();
        };
        EXPECT_EQ(import(held.first()), held.first());
        EXPECT_EQ(import(QStringLiteral("A01")), QStringLiteral("A01"));
        EXPECT_EQ(import(QString()), protocol::NextClassNumber(held + QStringList{held.first(), QStringLiteral("A01")}));
    });
}

// A name of several lines or past its size is refused whole.
TEST_F(StudentImportTest, AnImportedPupilsNameIsWholeAndOnOneLine)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    int n = 0;
    for (const QString& name : {QStringLiteral("张三\n李四"), QString(31, QChar(0x5F20))}) {
        QVariantMap pupil = NewStudent(S1, IdCard(QStringLiteral("470102201703011") + QString::number(n++) + u'3'));
        pupil.insert(QStringLiteral("XM"), name);
        EXPECT_TRUE(Refusal(admin, "open_xs_jbxx_import", Student(admin, pupil)).contains(QStringLiteral("字段XM"))) << name.toStdString();
    }
}

TEST_F(StudentImportTest, TheImportsClassListAndEmptyPacket)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString njm = Db().Scalar("SELECT NJM FROM XX_BJ WHERE BJBH = ?", {FirstClass(S1)}).toString();
    const Answer classes = Open(admin, "open_xs_jbxx", Std(admin, 121, {QString(), S1, QString(), njm, QString(),
                                                                        QString(), QString(), "", "", "", "", ""}));
    EXPECT_EQ(classes.Fields, (QStringList{"BJBH", "BJMC"}));
    EXPECT_EQ(classes.Count(), Db().Scalar("SELECT COUNT(*) FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ?",
                                           {S1, njm, QLatin1String(demo::kSchoolYear)}).toInt());
    EXPECT_FALSE(Refusal(admin, "open_xs_jbxx", Std(admin, 121, {QString(), S2, QString(), njm})).isEmpty());
    const Answer empty = Open(admin, "open_xs_jbxx", Std(admin, 113, {QString(), S1}));
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_TRUE(empty.Fields.contains("SFZ"));
    EXPECT_TRUE(empty.Fields.contains("JHRGXSM"));
}

} // namespace

} // namespace import_tests
