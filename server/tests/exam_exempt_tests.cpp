// The exempt schools' own scores on the server: the score texts and totals a row may hold, the
// entry tables' change sets (an exempt school's candidate, a school user's own scores, absent
// candidates' rows kept, the term and totals the server's), the reads' whitelist and school, and
// the grading of the proofread totals with checked bands.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "protocol/ExamExempt.h"
#include "server/core/DemoData.h"
#include "server/procedures/exam/Exam.h"

// Its own namespace: the test files of a binary are compiled together.
namespace exam_exempt_tests {

using namespace server;
using namespace server::test;
using namespace server::procs::exam;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

const QString kExempt = QLatin1String(demo::kSchool7); // exam code 470124
const QString kGrade2 = QStringLiteral("23470124");    // 高二's numbers: 英语 entered twice
const QString kGrade3 = QStringLiteral("22470124");    // 高三's: 语文 graded, 数学 not entered

// Pads the serial to four digits, so the prefix 23470124 with serial 12 gives 234701240012.
QString Number(const QString& prefix, int serial) { return prefix + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0')); }

// The refusal's text, or the stored total.
QString Checked(const QString& kg, const QString& zg, const QString& zf)
{
    // A stored total and a refusal both come back as one text, so a case needs a single expected
    // value.
    try {
        return CheckExemptScores(kg, zg, zf).Total;
    } catch (const AppError& e) {
        return e.message();
    }
}

TEST(ExemptScoreTexts, TotalsAreCanonicalAndFollowTheirParts)
{
    // Empty parts leave the total to stand alone, while parts that are filled in must add up to
    // it: 40 and 45.5 take 85.5 and refuse 85 or an empty total.
    const struct {
        const char *Kg, *Zg, *Zf, *Expected; // the total stored, or a piece of the refusal
    } cases[] = {
        {"", "", "085", "85"},
        {"", "", "85.0", "85"},
        {"", "", "-2", "-2"},
        {"", "", "", ""},
        {"40", "45.5", "85.5", "85.5"},
        {"40", "", "40", "40"},
        {"-1", "45", "-1", "-1"},          // an absent part is the total whatever the other holds
        {"45", "-2", "-2", "-2"},
        {"-1", "45", "44", "不一致"},
        {"40", "45.5", "85", "不一致"},    // an inconsistent total
        {"40", "45.5", "", "不一致"},
        {"", "", "-3", "输入错误"},
        {"8a", "", "", "输入错误"},
        {"", "1.2.3", "", "输入错误"},
        {"", "", ".", "输入错误"},
        {"", "", "\xEF\xBC\x98\xEF\xBC\x95", "输入错误"}, // full-width digits
        {"", "", "85.", "85"},
        {"", "", "100.5", "总分不能大于100"},
        {"60", "50", "110", "总分不能大于100"},
        {"101", "", "101", "分数不能大于最大分"},
        {"", "", "100", "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kg) + "|" + c.Zg + "|" + c.Zf);
        const QString got = Checked(U(c.Kg), U(c.Zg), U(c.Zf));
        // An expected text that starts with a digit, is empty, or is one of the marks -1 and -2
        // must equal the result in full; any other is looked for inside the refusal. The marks are
        // named because their minus sign would otherwise make them count as refusal texts.
        if (QByteArray(c.Expected).size() > 0 && !QChar(U(c.Expected)[0]).isDigit() && U(c.Expected) != QStringLiteral("-2")
            && U(c.Expected) != QStringLiteral("-1"))
            EXPECT_TRUE(got.contains(U(c.Expected))) << got.toStdString();
        else
            EXPECT_EQ(got, U(c.Expected));
    }
}

// A total takes the first band, from A downwards, whose cut-off it reaches, and a total under the
// C cut-off gets E. The marks -1 and -2 get no letter.
TEST(ExemptBandsTest, TotalsFallIntoTheBandOfTheirCutOff)
{
    // With 85, 70 and 60, the total 84.5 misses A by half a point and is a B. With 85, 85 and 60,
    // whatever misses A has missed B as well, so 84 falls to C.
    const struct {
        ExemptBands Bands;
        const char* Total;
        const char* Letter;
    } cases[] = {
        {{85, 70, 60}, "84.5", "B"}, {{85, 70, 60}, "85", "A"}, {{85, 70, 60}, "59.9", "E"}, {{85, 70, 60}, "-1", ""},
        {{85, 70, 60}, "-2", ""},    {{85, 70, 60}, "60", "C"}, {{85, 85, 60}, "84", "C"},   // A = B: band B is empty
        {{85, 85, 60}, "85", "A"},   {{85, 70, 0}, "0", "C"},   // C = 0: band E is empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Total);
        EXPECT_EQ(BandLetter(c.Bands, U(c.Total)), U(c.Letter));
    }
}

TEST(ExemptBandsTest, OnlyTheFourRowsOfThreeOrderedCutOffsAreBands)
{
    // Each band's top is one below the cut-off above it: 85, 70, 60 gives A 100 to 85, B 84 to 70,
    // C 69 to 60 and E 59 to 0. An empty band has its top one under its bottom, as B 84 to 85 when
    // A and B are both 85, and such rows must still be accepted.
    const auto rows = [](int a, int b, int c) {
        return QList<QVariantList>{{"A", 100, a}, {"B", a - 1, b}, {"C", b - 1, c}, {"E", c - 1, 0}};
    };
    EXPECT_EQ(CheckBandRows(rows(85, 70, 60)).B, 70);
    EXPECT_EQ(CheckBandRows(rows(85, 85, 0)).C, 0);
    QList<QVariantList> five = rows(85, 70, 60);
    five.append({"D", 30, 20});
    QList<QVariantList> gap = rows(85, 70, 60);
    gap[1] = {"B", 80, 70};
    // In turn: cut-offs out of order, a cut-off over 100, a fifth row, a missing E row, and a B
    // that starts at 80 under an A that ends at 85, which leaves 81 to 84 in no band.
    const QList<QList<QVariantList>> forged{rows(85, 60, 70), rows(101, 70, 60), five, rows(85, 70, 60).mid(0, 3), gap};
    for (const QList<QVariantList>& r : forged)
        EXPECT_THROW(CheckBandRows(r), AppError);
}

// The tests send the same kinds of rows as two accounts of one exempt school: User() may change
// only the scores he entered himself, while Admin() may also change those of others.
class ExamExemptTest : public ProcsTest {
protected:
    SessionContext User() { return Session(QLatin1String(demo::kSchool7User)); }
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool7Admin)); }

    // Puts the arguments in the order open_hk_mkdf takes them, with the category fixed at "*". The
    // defaults ask for ten candidates of subject 041 in the first entry table; the table and the
    // school are parameters so that a test can name others.
    Answer Entry(const SessionContext& s, int op, const QString& number, int count = 10, const QString& room = QString(),
                 const QString& xkm = QStringLiteral("041"), const QString& table = QStringLiteral("HK_MK_FS1"),
                 const QString& school = kExempt)
    {
        return Open(s, QStringLiteral("open_hk_mkdf"), {op, xkm, "*", number, count, room, school, table});
    }
    // The year sent, 2000/2001, is not the demo's school year. A stored row must carry the
    // server's year instead, which the test of the score rows reads back.
    QVariantMap Score(const QString& kh, const QString& kg, const QString& zg, const QString& zf,
                      const QString& xkm = QStringLiteral("030"))
    {
        return {{"KH", kh}, {"XKM", xkm}, {"ZXZHLB", "*"}, {"CJ_KG", kg}, {"CJ_ZG", zg}, {"ZF", zf}, {"XN", "2000/2001"}, {"XQ", U("下")}};
    }
    // A stored score row changed as a page's change set sends it.
    TRowOutcome Change(const SessionContext& s, const QString& table, const QString& kh, const QString& xkm, const QVariantMap& changes)
    {
        const QStringList columns{"KH", "XKM", "ZXZHLB", "CJ_KG", "CJ_ZG", "ZF", "LRR"};
        // The original values are read at the moment of the change, so a second change of the same
        // row starts from what the first one left. LRR goes along because the author of the entry
        // decides who may change it.
        const QVariantList stored =
            Db().Rows(QStringLiteral("SELECT %1 FROM %2 WHERE KH = ? AND XKM = ?").arg(columns.join(", "), table), {kh, xkm}).value(0);
        return Apply(s, table, RowModified(columns, stored, changes));
    }
    // Gives letter and KSCS_030 as one text for each candidate, in the order of the numbers: "B:1"
    // is a graded candidate, ":3" one without a letter. Without COALESCE a single NULL would make
    // the whole concatenation NULL.
    QStringList Letters(const QStringList& numbers, const QString& column = QStringLiteral("DD_030"))
    {
        QStringList out;
        for (const QString& kh : numbers)
            out << Text(QStringLiteral("SELECT COALESCE(%1, '') || ':' || COALESCE(KSCS_030, 0) FROM HK_KS_JBXX WHERE KH = ?").arg(column), {kh});
        return out;
    }
    // Replaces the subject's four band rows directly in the database, past the checks of a sent
    // change set. The old rows must go first, or the school would hold more than the four rows the
    // grading accepts. The rows follow the same pattern as in the band row test, so cut-offs 85,
    // 70, 0 store E as -1 to 0.
    void SetBands(int a, int b, int c, const QString& xkm = QStringLiteral("030"))
    {
        Db().Exec(QStringLiteral("DELETE FROM HK_MK_DDFSD WHERE HKXXDM = '470124' AND XKM = ?"), {xkm});
        for (const QVariantList& r : QList<QVariantList>{{"A", 100, a}, {"B", a - 1, b}, {"C", b - 1, c}, {"E", c - 1, 0}})
            Db().Exec(QStringLiteral("INSERT INTO HK_MK_DDFSD (HKXXDM, XKM, ZXZHLB, DDM, ZGF, ZDF) VALUES ('470124', ?, '*', ?, ?, ?)"),
                      {xkm, r[0], r[1], r[2]});
    }
};

// Covers the operations of open_hk_mkdf used by the entry pages: 1 lists the subjects, 4 the
// candidates to enter, 7 the rows already stored, and 5 and 6 the candidates of one room.
TEST_F(ExamExemptTest, EntryPagesReadTheExemptSchoolsCandidatesAndOneOfTheTwoTables)
{
    const Answer subjects = Open(User(), QStringLiteral("open_hk_mkdf"), {1, "", "", "", -1, "", "", ""});
    QStringList keys;
    for (int i = 0; i < subjects.Count(); ++i)
        keys << subjects.Value(i, "XKM").toString();
    // A key is the subject followed by its category, so subject 999 appears twice, as 9991 and
    // 9992, while 041 and 020 carry "*".
    EXPECT_TRUE(keys.contains("041*") && keys.contains("020*") && keys.contains("9991") && keys.contains("9992")) << keys.join(",").toStdString();

    // Ten from the tenth: the absent twelfth shows "-1" and is held; the stored rows the same ten.
    const Answer rows = Entry(User(), 4, Number(kGrade2, 10));
    ASSERT_EQ(rows.Count(), 10);
    EXPECT_EQ(rows.Value(0, "KH").toString(), Number(kGrade2, 10));
    EXPECT_EQ(rows.Value(2, "Hold").toString(), "1");
    EXPECT_EQ(rows.Value(2, "ZF").toString(), "-1");
    EXPECT_EQ(rows.Value(0, "LRR").toString(), User().FullName);
    EXPECT_EQ(Entry(User(), 7, Number(kGrade2, 10)).Count(), 10);
    // Nothing stored for 数学 yet: every candidate is the caller's to enter.
    const Answer maths = Entry(User(), 4, Number(kGrade3, 1), 5, QString(), "030", "HK_MK_FS2");
    EXPECT_EQ(maths.Count(), 5);
    EXPECT_EQ(maths.Value(4, "LRR").toString(), User().FullName);
    EXPECT_EQ(Entry(User(), 7, Number(kGrade3, 1), 5, QString(), "030", "HK_MK_FS2").Count(), 0);
    // A room's candidates, by its number or by one of its numbers.
    const QString room = Text("SELECT SCBH FROM HK_SC_ZKXX WHERE HKXXDM = '470124' AND XKM = '020' ORDER BY SCBH");
    // Operation 6 takes the room's own number and operation 5 the number of a candidate seated in
    // it; both must find the same people. The check that somebody is seated keeps two empty
    // answers from passing as equal.
    const int seated = Entry(User(), 6, QString(), 0, room, "020").Count();
    EXPECT_GT(seated, 0);
    EXPECT_EQ(Entry(User(), 5, Number(kGrade3, 2), 0, QString(), "020").Count(), seated);

    const QString proc = QStringLiteral("open_hk_mkdf");
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // One parameter or caller is wrong in each case. The second and third send the same
    // parameters, once as the bureau and once as a user of a different school.
    const struct {
        const char* Name;
        SessionContext Caller;
        QVariantList Params;
    } refused[] = {
        {"another table", User(), {7, "041", "*", Number(kGrade2, 1), 10, "", kExempt, "XS_JBXX"}},
        {"a school that is not exempt", bureau, {4, "020", "*", "224701230001", 10, "", QLatin1String(demo::kSchool3), "HK_MK_FS1"}},
        {"another school", User(), {4, "020", "*", "224701230001", 10, "", QLatin1String(demo::kSchool3), "HK_MK_FS1"}},
        {"a subject that is none", User(), {4, "041' OR '1'='1", "*", Number(kGrade2, 1), 10, "", kExempt, "HK_MK_FS1"}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Refusal(c.Caller, proc, c.Params).isEmpty());
    }
    // The position in the table counts here: refused[1] is the bureau's case. Its refusal must
    // name the school as not exempt, so a refusal for some other reason does not pass.
    EXPECT_TRUE(Refusal(bureau, proc, refused[1].Params).contains(U("不是免考学校")));
}

// The same rules meet the school's user, its administrator and the bureau; only the first two rows
// of the table are stored, and the later checks read those two back.
TEST_F(ExamExemptTest, ScoreRowsHoldTheRulesWhoeverSendsThem)
{
    const QString maths1 = Number(kGrade3, 1), maths2 = Number(kGrade3, 2);
    const QString english = Number(kGrade2, 5), absent = Number(kGrade2, 12);
    // The stored cases use maths1, once in each entry table. The refused cases on the school's own
    // 数学 use maths2, who has no entry, so a refusal there cannot come from a row that already
    // exists.
    const struct {
        const char* Name;
        SessionContext Caller;
        QString Table;
        QVariantMap Row;
        const char* Refused; // nullptr: stored
    } inserts[] = {
        {"a total typed 085", User(), "HK_MK_FS1", Score(maths1, "", "", "085"), nullptr},
        {"parts and their sum", Admin(), "HK_MK_FS2", Score(maths1, "40", "45.5", "85.5"), nullptr},
        {"-3", User(), "HK_MK_FS1", Score(maths2, "", "", "-3"), "输入错误"},
        {"no total", User(), "HK_MK_FS1", Score(maths2, "", "", ""), "分数不能为空！必须全部录入完。"},
        {"8a", User(), "HK_MK_FS1", Score(maths2, "8a", "", "8"), "输入错误"},
        {"a total that is not the sum", User(), "HK_MK_FS1", Score(maths2, "40", "45.5", "85"), "不一致"},
        {"absent where the parts are numbers", User(), "HK_MK_FS1", Score(maths2, "40", "45.5", "-1"), "不一致"},
        {"100.5", User(), "HK_MK_FS1", Score(maths2, "", "", "100.5"), "总分不能大于100"},
        {"a candidate of another subject", User(), "HK_MK_FS1", Score(Number(kGrade2, 3), "", "", "80"), "没有报考"},
        {"a school that is not exempt", Session(QLatin1String(demo::kBureauAdmin)), "HK_MK_FS1",
         Score(Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123' AND KSCS_030 = 3"), "", "", "80"), "不是免考学校"},
        {"an absent candidate with a score", User(), "HK_MK_FS1", Score(Number(kGrade2, 27), "", "", "80", "041"), "缺考"},
    };
    // Removes the candidate's first entry from the demo data, so that the insert below is refused
    // for the absence and not for a row already there.
    Db().Exec("DELETE FROM HK_MK_FS1 WHERE KH = ?", {Number(kGrade2, 27)});
    for (const auto& c : inserts) {
        SCOPED_TRACE(c.Name);
        const TRowOutcome out = SendRow(c.Caller, c.Table, ukInsert, c.Row);
        EXPECT_EQ(out.Applied, c.Refused == nullptr) << out.Message.toStdString();
        if (c.Refused) {
            EXPECT_TRUE(out.Message.contains(U(c.Refused))) << out.Message.toStdString();
        }
    }
    // Canonical totals, the server's term and stamps.
    EXPECT_EQ(Text("SELECT ZF || '|' || XN || '|' || LRR FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {maths1}),
              QStringLiteral("85|%1|%2").arg(U(demo::kSchoolYear), User().FullName));
    EXPECT_EQ(Text("SELECT ZF FROM HK_MK_FS2 WHERE KH = ? AND XKM = '030'", {maths1}), "85.5");

    // The second entry of 英语 is the administrator's: his user may not change it, he may.
    const TRowOutcome other = Change(User(), "HK_MK_FS2", english, "041", {{"CJ_KG", "30"}, {"ZF", "-1"}});
    EXPECT_FALSE(other.Applied);
    EXPECT_TRUE(other.Message.contains(U("只有学校管理员或录入该成绩的用户(") + Admin().FullName + ")")) << other.Message.toStdString();
    // The stored second part is read because the new total has to be its sum with 30: a stored
    // 45.5 would make 75.5. CanonicalScoreOf writes that sum as the text the server expects.
    const QString zg = Text("SELECT CJ_ZG FROM HK_MK_FS2 WHERE KH = ? AND XKM = '041'", {english});
    const TRowOutcome own = Change(Admin(), "HK_MK_FS2", english, "041",
                                   {{"CJ_KG", "30"}, {"ZF", CanonicalScoreOf(30 + zg.toDouble())}});
    EXPECT_TRUE(own.Applied) << own.Message.toStdString();
    EXPECT_EQ(Text("SELECT XGR FROM HK_MK_FS2 WHERE KH = ? AND XKM = '041'", {english}), Admin().FullName);
    // An absent candidate's row stays as it is.
    const TRowOutcome held = Change(Admin(), "HK_MK_FS2", absent, "041", {{"ZF", "60"}, {"CJ_KG", ""}, {"CJ_ZG", ""}});
    EXPECT_FALSE(held.Applied);
    EXPECT_TRUE(held.Message.contains(U("缺考"))) << held.Message.toStdString();
    // The hold covers removal too: even the administrator cannot delete an absent candidate's row.
    EXPECT_FALSE(SendRow(Admin(), "HK_MK_FS2", ukDelete, {{"KH", absent}, {"XKM", "041"}, {"ZXZHLB", "*"}}).Applied);
}

// A school with one clerk makes both entries: the second by the same user is stored and, agreeing
// with the first and asked to, stands proofread with it.
TEST_F(ExamExemptTest, OnePersonMayMakeBothEntriesAndProofreadThem)
{
    const QString kh = Number(kGrade3, 5);
    const QVariantMap first = Score(kh, "", "", "90");
    ASSERT_TRUE(SendRow(Admin(), "HK_MK_FS1", ukInsert, first).Applied);
    QVariantMap second = first;
    // Only the second row asks for the mark, since at the time of the first there is nothing to
    // agree with. The first entry still has to end up marked.
    second.insert("ISJD", "1");
    const TRowOutcome out = SendRow(Admin(), "HK_MK_FS2", ukInsert, second);
    EXPECT_TRUE(out.Applied) << out.Message.toStdString();
    // The inner join gives a text only when both entries exist, and "11" only when both carry the
    // mark.
    EXPECT_EQ(Text("SELECT a.ISJD || b.ISJD FROM HK_MK_FS1 a JOIN HK_MK_FS2 b ON b.KH = a.KH AND b.XKM = a.XKM WHERE a.KH = ? AND a.XKM = '030'",
                   {kh}),
              QStringLiteral("11"));
}

// The workbook import runs on the server: each row checked as the page checks it, all rows or
// none, and its rows stand proofread alone in the first entry, keeping who entered a stored one.
TEST_F(ExamExemptTest, TheServersImportAloneMarksAFirstEntryProofread)
{
    const QString n6 = Number(kGrade3, 6), n7 = Number(kGrade3, 7);
    // Returns the refusal's text, or an empty text when the import went through, so one comparison
    // covers both outcomes.
    const auto import = [&](const QString& rows, const SessionContext& by) {
        try {
            Call(by, QStringLiteral("open_hk_mkfsjd"), {protocol::open_hk_mkfsjd::Import, "030", "*", kExempt, rows});
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    // This row is entered by the school's user before the administrator imports over it, so the
    // import meets a stored score with another author.
    ASSERT_TRUE(SendRow(User(), "HK_MK_FS1", ukInsert, Score(n7, "", "", "50")).Applied);
    // A line of the import holds the number, the two parts and the total, split by tabs, with a
    // line break between candidates. The refused cases come before the good one, because they are
    // checked by n6 still having no row.
    const struct {
        const char* What;
        QString Rows;
        QString Refused;
    } cases[] = {
        {"another school's number", n6 + "\t\t\t80\n224701990001\t\t\t80", U("考号为（224701990001）的考生不是本校考生,请校对后再导入")},
        {"a number not registered", n6 + "\t\t\t80\n" + Number(kGrade3, 9999) + "\t\t\t80",
         U("考生基本信息中不存在考号为（%1）的考生").arg(Number(kGrade3, 9999))},
        {"a total over 100", n6 + "\t\t\t101", U("总分不能大于100")},
        {"the scores", n6 + "\t40\t45\t85\n" + n7 + "\t\t\t77", QString()},
    };
    for (const auto& c : cases) {
        const QString refusal = import(c.Rows, Admin());
        EXPECT_EQ(refusal, c.Refused) << c.What;
        // In the first two cases the line of n6 is good and only the second line is wrong, so a
        // missing row for n6 shows that a bad line keeps the good ones out as well.
        if (!refusal.isEmpty()) {
            EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {n6}), 0) << c.What << ": none stored";
        }
    }
    // n6 had no entry, so the importing administrator becomes both the author (LRR) and the
    // proofreader (JDR).
    EXPECT_EQ(Text("SELECT ZF || '|' || ISJD || '|' || LRR || '|' || JDR FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {n6}),
              QStringLiteral("85|1|%1|%1").arg(Admin().FullName));
    // n7 was entered by the school's user with 50: the import replaces the total with 77 but
    // leaves him as author.
    EXPECT_EQ(Text("SELECT ZF || '|' || ISJD || '|' || LRR FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {n7}),
              QStringLiteral("77|1|%1").arg(User().FullName));

    // A school user's import rewrites only the scores he entered, as his change set may.
    EXPECT_EQ(import(n6 + "\t\t\t99", User()), U("您不能对成绩进行修改，只有学校管理员或录入该成绩的用户(%1)才能修改").arg(Admin().FullName));
    EXPECT_EQ(Text("SELECT ZF FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {n6}), QStringLiteral("85"));
    // The user may still rewrite n7 although the administrator's import changed it last, because
    // the right follows LRR, which is still his name.
    EXPECT_EQ(import(n7 + "\t\t\t66", User()), QString());
    EXPECT_EQ(Text("SELECT ZF FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {n7}), QStringLiteral("66"));
}

// The import's author rule reads the stored entry: it holds on PostgreSQL as on SQLite.
TEST_F(ExamExemptTest, OnPostgreSQLTheImportRewritesOnlyAScoreTheImporterMayChange)
{
    const QString n6 = Number(kGrade3, 6), n7 = Number(kGrade3, 7);
    // The body runs once for each engine with that engine's own store and registry. Sessions,
    // imports and reads therefore go through db and registry and not through the fixture's own
    // database.
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool7Admin));
        const SessionContext user = DemoSession(db, QLatin1String(demo::kSchool7User));
        const auto import = [&](const QString& rows, const SessionContext& by) {
            try {
                registry.Call(db, by, QStringLiteral("open_hk_mkfsjd"), {protocol::open_hk_mkfsjd::Import, "030", "*", kExempt, rows});
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        const auto stored = [&](const QString& kh) {
            return db.Scalar(QStringLiteral("SELECT ZF || '|' || ISJD || '|' || LRR FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'"), {kh}).toString();
        };
        // Sets up one row by each author. Only then does the refusal of 99 for n6 show the author
        // rule, and 66 for n7 that a user may rewrite his own score.
        EXPECT_EQ(import(n6 + "\t\t\t85", admin), QString());
        EXPECT_EQ(import(n7 + "\t\t\t50", user), QString());
        EXPECT_EQ(import(n6 + "\t\t\t99", user), U("您不能对成绩进行修改，只有学校管理员或录入该成绩的用户(%1)才能修改").arg(admin.FullName));
        EXPECT_EQ(stored(n6), QStringLiteral("85|1|%1").arg(admin.FullName));
        EXPECT_EQ(import(n7 + "\t\t\t66", user), QString());
        EXPECT_EQ(import(n7 + "\t\t\t67", admin), QString());
        // The administrator may replace the user's 66 with 67, yet the row keeps the user as its
        // author.
        EXPECT_EQ(stored(n7), QStringLiteral("67|1|%1").arg(user.FullName));
    });
}

// A score is proofread only where both entries hold the same total: a mark sent for one entry
// alone, or against a differing one, does not stand, and a later change of either takes both
// marks away. Proofreading stamps are the server's.
TEST_F(ExamExemptTest, OnlyAgreeingTotalsAreProofread)
{
    const QString n1 = Number(kGrade3, 1), n2 = Number(kGrade3, 2), n3 = Number(kGrade3, 3), n4 = Number(kGrade3, 4);
    // Inserts an entry with a total and no parts; isjd asks for the proofread mark in the same row
    // and is left empty for a plain entry.
    const auto enter = [&](const SessionContext& s, const char* table, const QString& kh, const QString& zf, const QString& isjd = QString()) {
        QVariantMap row = Score(kh, "", "", zf);
        row.insert("ISJD", isjd);
        return SendRow(s, QLatin1String(table), ukInsert, row);
    };
    // Marks a stored row as proofread and sends a made-up proofreader with it. That name must not
    // be stored, which the JDR checks further down confirm.
    const auto proofread = [&](const SessionContext& s, const char* table, const QString& kh) {
        const QStringList columns{"KH", "XKM", "ZXZHLB", "ZF", "ISJD", "JDR", "LRR"};
        QVariantMap old;
        const QVariantList stored = Db().Rows(QStringLiteral("SELECT %1 FROM %2 WHERE KH = ? AND XKM = '030'").arg(columns.join(", "), QLatin1String(table)), {kh}).value(0);
        // NULL stays NULL in the original values and is not turned into an empty text, so the
        // original sent is the row as it is stored.
        for (int i = 0; i < columns.size(); ++i)
            old.insert(columns[i], stored.value(i).isNull() ? QVariant() : QVariant(stored.value(i).toString()));
        return ModifyRow(s, QLatin1String(table), old, {{"ISJD", "1"}, {"JDR", U("伪造")}});
    };
    // Shows the marks of both entries as two characters, the first entry's before the second's. It
    // starts from the candidate's own row with left joins, so a missing entry also shows as "-";
    // "--" therefore does not say whether the entries exist. An unset mark must be stored as NULL,
    // because an empty text would shorten the result.
    const auto marks = [&](const QString& kh) {
        return Text("SELECT COALESCE(a.ISJD, '-') || COALESCE(b.ISJD, '-') FROM HK_KS_JBXX c LEFT JOIN HK_MK_FS1 a ON a.KH = c.KH AND a.XKM = '030' "
                     "LEFT JOIN HK_MK_FS2 b ON b.KH = c.KH AND b.XKM = '030' WHERE c.KH = ?",
                     {kh});
    };
    // All of these steps must be accepted: a mark that cannot stand is dropped without refusing
    // the row. The order matters, as the two marking steps need the entries of n1 and n2 stored
    // before them.
    const struct {
        const char* Name;
        // The send is wrapped in a function so that it happens inside the loop, under its own
        // trace. Each row is then built from what the steps before it left.
        std::function<TRowOutcome()> Send;
        QString Refused; // empty: stored
    } steps[] = {
        {"the first entry", [&] { return enter(User(), "HK_MK_FS1", n1, "80"); }, QString()},
        {"the second by another user", [&] { return enter(Admin(), "HK_MK_FS2", n1, "80"); }, QString()},
        {"two differing entries", [&] { return enter(User(), "HK_MK_FS1", n2, "80"); }, QString()},
        {"", [&] { return enter(Admin(), "HK_MK_FS2", n2, "75"); }, QString()},
        {"one of them marked proofread", [&] { return proofread(Admin(), "HK_MK_FS1", n2); }, QString()},
        {"the agreeing pair marked proofread", [&] { return proofread(Admin(), "HK_MK_FS1", n1); }, QString()},
        {"a first entry alone marked", [&] { return enter(User(), "HK_MK_FS1", n3, "66", "1"); }, QString()},
        {"a second entry alone marked", [&] { return enter(Admin(), "HK_MK_FS2", n4, "70", "1"); }, QString()},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        const TRowOutcome out = step.Send();
        EXPECT_EQ(out.Message, step.Refused);
        EXPECT_EQ(out.Applied, step.Refused.isEmpty());
    }
    // Only the first entry of n1 was marked, but both hold 80, so the second takes the mark too.
    // n2 holds 80 and 75, so its mark does not stand.
    EXPECT_EQ(marks(n1), "11");
    EXPECT_EQ(marks(n2), "--");
    EXPECT_EQ(marks(n3), "--") << "a first entry alone stands proofread only by the server's import";
    EXPECT_EQ(marks(n4), "--");
    // The second entry was not part of the marking request, yet it carries the proofreader, and
    // the name is the caller's, not the one sent.
    EXPECT_EQ(Text("SELECT JDR FROM HK_MK_FS2 WHERE KH = ? AND XKM = '030'", {n1}), Admin().FullName);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030' AND JDR = ? AND JDRQ IS NOT NULL", {n1, Admin().FullName}), 1);

    // The first entry, agreeing with that second one and marked: both stand proofread.
    ASSERT_TRUE(enter(User(), "HK_MK_FS1", n4, "70", "1").Applied);
    EXPECT_EQ(marks(n4), "11");

    // A later change of either entry takes both marks away.
    const TRowOutcome changed = Change(User(), "HK_MK_FS1", n1, "030", {{"ZF", "81"}});
    ASSERT_TRUE(changed.Applied) << changed.Message.toStdString();
    EXPECT_EQ(marks(n1), "--");
}

// The proofreading settles the parts: a mark beside a score, or two different marks, is refused
// on the proofreading road as the page refuses it, while an entry may hold them.
TEST_F(ExamExemptTest, TheProofreadingRefusesMixedFinalParts)
{
    const QString kh = Number(kGrade3, 1);
    ASSERT_TRUE(SendRow(User(), "HK_MK_FS1", ukInsert, Score(kh, "40", "45", "85")).Applied);
    // As an entry, -1 beside 45 is accepted with the total -1, since an absent part makes the
    // total absent. The proofreading below is stricter.
    const TRowOutcome mixedEntry = SendRow(Admin(), "HK_MK_FS2", ukInsert, Score(kh, "-1", "45", "-1"));
    ASSERT_TRUE(mixedEntry.Applied) << mixedEntry.Message.toStdString();
    // An absent mark is accepted only when both parts carry the same one: beside a score, an empty
    // part or the other mark it is refused. The last case puts 40/45/85 back after -1/-1/-1 was
    // stored, and the final check relies on that.
    const struct {
        const char *Kg, *Zg, *Zf;
        bool Stored;
    } cases[] = {
        {"-1", "45", "-1", false}, {"45", "-2", "-2", false}, {"-1", "-2", "-1", false}, {"", "-1", "-1", false},
        {"-1", "-1", "-1", true},  {"40", "45", "85", true},
    };
    // The proofreading's change set: the stored row as its original, the settled scores marked.
    const auto proofread = [&](const char* kg, const char* zg, const char* zf) {
        // The row is read again for each case, because an accepted case changes the values the
        // next one must send as its original.
        const QStringList columns{"KH", "XKM", "ZXZHLB", "CJ_KG", "CJ_ZG", "ZF", "ISJD", "LRR"};
        const QVariantList stored =
            Db().Rows(QStringLiteral("SELECT %1 FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'").arg(columns.join(", ")), {kh}).value(0);
        QVariantMap old;
        for (int i = 0; i < columns.size(); ++i)
            old.insert(columns[i], stored.value(i).isNull() ? QVariant() : QVariant(stored.value(i).toString()));
        return ModifyRow(Admin(), "HK_MK_FS1", old, {{"CJ_KG", kg}, {"CJ_ZG", zg}, {"ZF", zf}, {"ISJD", "1"}});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kg) + "/" + c.Zg);
        const TRowOutcome out = proofread(c.Kg, c.Zg, c.Zf);
        EXPECT_EQ(out.Applied, c.Stored) << out.Message.toStdString();
        if (!c.Stored) {
            // The whole message is compared, so a refusal for another reason, such as a total that
            // does not match its parts, fails the test.
            EXPECT_EQ(out.Message, U("输入错误！"));
        }
    }
    EXPECT_EQ(Text("SELECT CJ_KG || '/' || CJ_ZG || '/' || ZF FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {kh}), "40/45/85");
}

// A clerk proofreads another clerk's entry: only a score neither entry holds is refused. A total
// settled alone (仅校对总分) takes the parts of the entry that holds it.
TEST_F(ExamExemptTest, AClerkProofreadsAnotherClerksEntryToAScoreOneOfThemHolds)
{
    const QString kh = Number(kGrade3, 8);
    ASSERT_TRUE(SendRow(User(), "HK_MK_FS1", ukInsert, Score(kh, "40", "45", "85")).Applied);
    ASSERT_TRUE(SendRow(Admin(), "HK_MK_FS2", ukInsert, Score(kh, "40", "50", "90")).Applied);
    // Gives the second entry an author who is neither the calling user nor the administrator. The
    // refusals must then name 另一录入员 as the one who may change it.
    Db().Exec(QStringLiteral("UPDATE HK_MK_FS2 SET LRR = ? WHERE KH = ? AND XKM = '030'"), {U("另一录入员"), kh});
    // The proofreading's change set: the stored row as its original, the settled scores marked.
    const auto settle = [&](const char* table, QVariantMap changes) {
        const QStringList columns{"KH", "XKM", "ZXZHLB", "CJ_KG", "CJ_ZG", "ZF", "ISJD", "LRR"};
        const QVariantList stored =
            Db().Rows(QStringLiteral("SELECT %1 FROM %2 WHERE KH = ? AND XKM = '030'").arg(columns.join(", "), QLatin1String(table)), {kh}).value(0);
        QVariantMap old;
        for (int i = 0; i < columns.size(); ++i)
            old.insert(columns[i], stored.value(i).isNull() ? QVariant() : QVariant(stored.value(i).toString()));
        changes.insert("ISJD", "1");
        const TRowOutcome o = ModifyRow(User(), QLatin1String(table), old, changes);
        return o.Applied ? QString() : o.Message;
    };
    const auto scores = [&](const char* table) {
        return Text(QStringLiteral("SELECT COALESCE(CJ_KG, '') || '/' || COALESCE(CJ_ZG, '') || '/' || ZF FROM %1 WHERE KH = ? AND XKM = '030'")
                        .arg(QLatin1String(table)),
                    {kh});
    };
    const QString notHis = U("您不能对成绩进行修改，只有学校管理员或录入该成绩的用户(另一录入员)才能修改");
    // The entries are 40/45/85 and 40/50/90. The total 88 is in neither; 40 and 46 add up to 86,
    // but neither entry holds 46. The third case sends values the first entry does hold, yet
    // without the mark it is a plain change of another's score. The total 90 sent alone for the
    // first entry is the second's, so that entry's parts 40 and 50 come with it.
    const struct {
        const char* Case;
        std::function<QString()> Send;
        QString Refusal; // empty: stored
    } steps[] = {
        {"a total neither entry holds", [&] { return settle("HK_MK_FS2", {{"ZF", "88"}}); }, notHis},
        {"a part neither entry holds", [&] { return settle("HK_MK_FS2", {{"CJ_ZG", "46"}, {"ZF", "86"}}); }, notHis},
        {"another's entry changed without proofreading", [&] {
             const TRowOutcome o = Change(User(), "HK_MK_FS2", kh, "030", {{"CJ_ZG", "45"}, {"ZF", "85"}});
             return o.Applied ? QString() : o.Message;
         }, notHis},
        {"the total of his own entry alone", [&] { return settle("HK_MK_FS1", {{"ZF", "90"}}); }, {}},
        {"the other entry marked as it stands", [&] { return settle("HK_MK_FS2", {}); }, {}},
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.Send(), step.Refusal) << step.Case;
    EXPECT_EQ(scores("HK_MK_FS1"), QStringLiteral("40/50/90")) << "the parts of the entry that holds the total";
    // Both entries now hold 90, so both are marked.
    EXPECT_EQ(Text("SELECT a.ISJD || b.ISJD FROM HK_MK_FS1 a JOIN HK_MK_FS2 b ON b.KH = a.KH AND b.XKM = a.XKM WHERE a.KH = ? AND a.XKM = '030'", {kh}),
              QStringLiteral("11"));
    // Settled the other way, part by part: the other clerk's entry takes the first entry's parts.
    Db().Exec(QStringLiteral("UPDATE HK_MK_FS1 SET CJ_ZG = '45', ZF = '85' WHERE KH = ? AND XKM = '030'"), {kh});
    EXPECT_EQ(settle("HK_MK_FS2", {{"CJ_ZG", "45"}, {"ZF", "85"}}), QString());
    EXPECT_EQ(scores("HK_MK_FS2"), QStringLiteral("40/45/85"));
}

// Each round sets bands, grades through open_hk_mkcjhd and reads the letters back; the rounds
// build on each other, so their order must stay.
TEST_F(ExamExemptTest, GradingLettersTheProofreadTotalsWithTheStoredBands)
{
    const QStringList numbers{Number(kGrade3, 1), Number(kGrade3, 2), Number(kGrade3, 3), Number(kGrade3, 4), Number(kGrade3, 5)};
    const QStringList totals{"84.5", "85", "59.9", "-1", "70"};
    // Written straight to the table, so no rule of the score rows applies. The first four are
    // proofread, while the fifth, 70, is not and must stay without a letter although it would
    // reach B.
    for (int i = 0; i < numbers.size(); ++i)
        Db().Exec("INSERT INTO HK_MK_FS1 (KH, XKM, ZXZHLB, ZF, ISJD) VALUES (?, '030', '*', ?, ?)", {numbers[i], totals[i], i < 4 ? "1" : ""});
    const QString proc = QStringLiteral("open_hk_mkcjhd");
    const QVariantList grade{1, "030", "*", kExempt, -1};
    EXPECT_TRUE(Refusal(Admin(), proc, grade).contains(U("分数线不正确"))); // no bands yet

    SetBands(85, 70, 60);
    // The log may already hold rows, so the checks count only what is added from here on.
    const int logged = Count("SELECT COUNT(*) FROM SYS_XGRZ");
    Open(Admin(), proc, grade);
    // The last total is not proofread: no letter.
    EXPECT_EQ(Letters(numbers), (QStringList{"B:1", "A:1", "E:1", ":3", ":3"}));
    // Three candidates change, with two log rows each.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SYS_XGRZ") - logged, 3 * 2);
    Open(Admin(), proc, grade); // graded again: nothing changes, nothing logged
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SYS_XGRZ") - logged, 3 * 2);

    SetBands(85, 85, 60);
    Open(Admin(), proc, grade);
    // Band B is empty now, so 84.5 drops from B straight to C. The old letter has to be replaced,
    // not kept.
    EXPECT_EQ(Letters(numbers).mid(0, 3), (QStringList{"C:1", "A:1", "E:1"}));
    SetBands(85, 70, 0);
    Open(Admin(), proc, grade);
    // With the C cut-off at 0 nothing can fall below it, so 59.9 rises from E to C.
    EXPECT_EQ(Letters(numbers).mid(0, 3), (QStringList{"B:1", "A:1", "C:1"}));

    // An import into the graded subject grades it again: no old letter stays.
    Call(Admin(), QStringLiteral("open_hk_mkfsjd"), {protocol::open_hk_mkfsjd::Import, "030", "*", kExempt, numbers[0] + "\t\t\t95"});
    // The first candidate's 84.5 became 95 and his letter A without a separate grading call; the
    // other two keep their letters under the same bands.
    EXPECT_EQ(Letters(numbers).mid(0, 3), (QStringList{"A:1", "A:1", "C:1"}));

    // Forged bands grade nobody.
    Db().Exec("UPDATE HK_MK_DDFSD SET ZDF = 75 WHERE XKM = '030' AND DDM = 'C'");
    EXPECT_TRUE(Refusal(Admin(), proc, grade).contains(U("分数线不正确")));
    // The refused grading leaves the letters of the last good one in place.
    EXPECT_EQ(Letters(numbers).mid(0, 3), (QStringList{"A:1", "A:1", "C:1"}));
    const TRowOutcome fifth = SendRow(Admin(), "HK_MK_DDFSD", ukInsert,
                                      {{"HKXXDM", "470124"}, {"XKM", "030"}, {"ZXZHLB", "*"}, {"DDM", "D"}, {"ZGF", "10"}, {"ZDF", "0"}});
    EXPECT_FALSE(fifth.Applied);
    // The row itself would be a usable band A; it differs in the school code, which is not that of
    // the administrator's own school.
    const TRowOutcome otherSchool = SendRow(Admin(), "HK_MK_DDFSD", ukInsert,
                                            {{"HKXXDM", "470123"}, {"XKM", "030"}, {"ZXZHLB", "*"}, {"DDM", "A"}, {"ZGF", "100"}, {"ZDF", "85"}});
    EXPECT_FALSE(otherSchool.Applied);
}

// Reads the demo subject 020 through operations 2, 3 and 4 of open_hk_mkcjhd, without grading it
// first, so it depends on the demo data being graded already.
TEST_F(ExamExemptTest, TheDemoSubjectIsGradedAndItsDistributionAndResultsRead)
{
    const QString proc = QStringLiteral("open_hk_mkcjhd");
    EXPECT_EQ(Open(User(), proc, {2, "020", "*", kExempt, -1}).Count(), 4);
    const Answer results = Open(User(), proc, {4, "020", "*", kExempt, -1});
    ASSERT_EQ(results.Count(), 40);
    QSet<QString> letters;
    for (int i = 0; i < results.Count(); ++i) {
        const double zf = results.Value(i, "ZF").toDouble();
        const QString dd = results.Value(i, "DD").toString();
        letters.insert(dd);
        // The letter is worked out again from each total with 85, 70 and 60, so the demo data's
        // cut-offs for this subject must stay the same as these.
        EXPECT_EQ(dd, BandLetter({85, 70, 60}, CanonicalScoreOf(zf))) << zf;
    }
    // At least three different letters must occur, or a subject that lies in one band would pass
    // the loop without testing the cut-offs.
    EXPECT_GE(letters.size(), 3);
    double cumulative = -1;
    // The last parameter of operation 3 is a score. As it goes down from 100 to 0 the cumulative
    // share LJBL may only grow, and at 0 it must reach 100. Starting from -1 lets a share of 0
    // pass at the top.
    for (int n : {100, 85, 0}) {
        const Answer d = Open(User(), proc, {3, "020", "*", kExempt, n});
        ASSERT_EQ(d.Count(), 1);
        EXPECT_GE(d.Value(0, "LJBL").toDouble(), cumulative);
        cumulative = d.Value(0, "LJBL").toDouble();
    }
    EXPECT_DOUBLE_EQ(cumulative, 100.0);
    // The proofreading reads both entries side by side; the three scores apart show.
    const Answer compared = Open(Admin(), QStringLiteral("open_hk_mkfsjd"), {1, "041", "*", kExempt, QString()});
    EXPECT_EQ(compared.Count(), 40);
    int apart = 0;
    // The totals are compared as texts, so the count relies on both entries being stored in the
    // same canonical form: 85 and 85.0 would count as different.
    for (int i = 0; i < compared.Count(); ++i)
        apart += compared.Value(i, "zf1").toString() != compared.Value(i, "zf2").toString();
    EXPECT_EQ(apart, 3);
}

} // namespace

} // namespace exam_exempt_tests
