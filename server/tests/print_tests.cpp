// The print procedures: which template a request gets, the rows the templates read, the report
// card's settings, the students a print dialog offers, and the caller's scope on every one.
#include "server/tests/procs_fixture.h"

#include "protocol/Print.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "server/tests/demo_names.h"

#include <QRegularExpression>

#include <tuple>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace print_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kClass = QLatin1String(demo::kHeadTeacherClass);
const QString kOtherSchool = QString::fromUtf8(rights::kOtherSchool);

class PrintTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool1Admin)); }
    QString StudentOf(const QString& bjbh) { return Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh}).toString(); }
    QString FirstOfGrade(const QString& xxdm, const QString& njm)
    {
        return Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND NJM = ?"), {xxdm, njm}).toString();
    }

    // "pub_open_print_template": [name, kind, id, county, school, NJM, stage, XN, XQ, D, C, V, VT, B, K]
    QVariantList TemplateRequest(const SessionContext& s, const QString& name, const QString& school, const QString& d,
                                 const QString& c, const QString& k, const QString& b = QStringLiteral("否"))
    {
        return {name, s.UserKind, s.UserId, s.SXM, school, "11", "1", kYear, kTerm, d, c, "%", "%", b, k};
    }
    // "pub_open_print": [report, 0, kind, id, county, XH, graduated, NJM, BJBH, school, school name, XN, XQ, date]
    QVariantList PrintRequest(const SessionContext& s, const QString& report, const QString& xh, const QString& school,
                              const QString& njm = QString(), const QString& bjbh = QString())
    {
        return {report, 0, s.UserKind, s.UserId, s.SXM, xh, kNo, njm, bjbh, school, QString(), kYear, kTerm, "2024/10/01"};
    }
    // "pub_open_print_cjd": [op, kind, id, county, XH, graduated, NJM, class, date, school, school name, class name, XN, XQ, V]
    QVariantList CjdRequest(const SessionContext& s, int op, const QString& xh, const QString& njm, const QString& bjbh,
                            const QString& school, const QString& xn = kYear, const QString& xq = kTerm)
    {
        return Std(s, op, {xh, kNo, njm, bjbh, "2024/10/01", school, QStringLiteral("示范县实验小学"), QStringLiteral("一(1)班"), xn, xq, kNo});
    }
    // "pub_open_print_select": [op, kind, id, county, school, class, XN, XQ, stage, V, report, nav id, condition]
    QVariantList SelectRequest(const SessionContext& s, int op, const QString& school, const QString& bjbh = QString(),
                               const QString& condition = QString())
    {
        return Std(s, op, {school, bjbh, kYear, kTerm, "%", "%", "xsxxk", 20, condition});
    }
};

// The county decides whether a school may change the certificate's layout while printing it;
// other templates, and the bureau, keep their rows' flag.
TEST_F(PrintTest, TheCertificatesDesignFollowsTheCountysSetting)
{
    const QString proc = QStringLiteral("pub_open_print_template");
    const SessionContext school = Admin(), user = Session(QLatin1String(demo::kSchool1User)),
                         bureau = Session(QLatin1String(demo::kBureauAdmin));
    const auto design = [&](const SessionContext& s, const char* name) {
        return Exec(s, proc, TemplateRequest(s, QLatin1String(name), S1, "%", "%", "否")).value(1);
    };
    for (const char* setting : {"是", "否"}) {
        SCOPED_TRACE(setting);
        Call(bureau, QStringLiteral("pub_save_sys_Config"), {QStringLiteral("SF_MOD_BYZS"), QString::fromUtf8(setting)});
        EXPECT_EQ(design(school, "byzs"), QString::fromUtf8(setting));
        EXPECT_EQ(design(user, "byzs"), QString::fromUtf8(setting));
        EXPECT_EQ(design(bureau, "byzs"), QStringLiteral("是"));
        EXPECT_EQ(design(school, "xsxxk"), QStringLiteral("是"));
    }
}

TEST_F(PrintTest, TheMostSpecificTemplateRowWins)
{
    const SessionContext admin = Session(QLatin1String(demo::kBureauAdmin));
    const QString proc = QStringLiteral("pub_open_print_template");
    // A school's own information card, entered after the county's rows.
    Db().Exec(QStringLiteral("INSERT INTO SYS_DYMB (MBMC, XXDM, WJM, SFSJ) VALUES ('xsxxk', ?, 'xsxxk_sy.fr3', '否')"), {S1});
    Db().Exec(QStringLiteral("INSERT INTO SYS_DYMB (MBMC, SF16K, WJM) VALUES ('xsxxk', '是', 'xsxxk16k_later.fr3')"));
    struct Case {
        const char* Name;
        QString School;
        const char* Double;
        const char* Cover;
        const char* Paper16K;
        QStringList Answer;
    };
    const QStringList fileDesign{"xsxxk_sy.fr3", "否", "否"};
    const Case cases[] = {
        {"xsxxk", S2, "%", "%", "否", {"xsxxk.fr3", "是", "否"}},                 // "%" rows serve any value
        {"xsxxk", S2, "%", "%", "是", {"xsxxk16k.fr3", "是", "否"}},              // equally specific: the first entered
        {"xsxxk", S1, "%", "%", "否", fileDesign},                                 // the school's row beats "%"
        {"xsxxk", S1, "%", "%", "是", {"xsxxk16k.fr3", "是", "否"}},              // ties of one value each: first entered
        {"cjd", S1, "否", "否", "否", {"cjd.fr3", "是", "是"}},
        {"cjd", S1, "是", "否", "否", {"cjdsm.fr3", "是", "是"}},
        {"cjd", S1, "是", "否", "是", {"cjdsm16k.fr3", "是", "是"}},
        {"cjd", S1, "是", "是", "否", {"cjdfm.fr3", "是", "否"}},
        {"cjd", S1, "否", "是", "是", {"cjdfm16k.fr3", "是", "否"}},
        {"bymc", S1, "否", "否", "否", {"bymc.fr3", "是", "否"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4 %5").arg(QLatin1String(c.Name), c.School, QString::fromUtf8(c.Double),
                                                          QString::fromUtf8(c.Cover), QString::fromUtf8(c.Paper16K)).toStdString());
        EXPECT_EQ(Exec(admin, proc, TemplateRequest(admin, QLatin1String(c.Name), c.School, QString::fromUtf8(c.Double),
                                                    QString::fromUtf8(c.Cover), QString::fromUtf8(c.Paper16K))),
                  c.Answer);
    }

    // The blank graduate roster is a workbook of its own.
    EXPECT_EQ(Exec(admin, proc, TemplateRequest(admin, "bymc", S1, "否", "否", "否", "是")), (QStringList{"bymc.xlsx", "是", "否"}));

    // A base name without rows, and another county's identity, are refused.
    EXPECT_EQ(Refusal(admin, proc, TemplateRequest(admin, "zzz", S1, "%", "%", "%")), QStringLiteral("服务器上没有报表zzz的打印模板"));
    QVariantList forged = TemplateRequest(admin, "xsxxk", S1, "%", "%", "%");
    forged[3] = QStringLiteral("470103");
    EXPECT_TRUE(Refusal(admin, proc, forged).contains(QStringLiteral("用户身份与当前登录用户不符")));
}

TEST_F(PrintTest, ATemplateFileNameMustBeABareName)
{
    const SessionContext admin = Admin();
    for (const char* file : {"../Docs/x.fr3", "sub/x.fr3", "sub\\x.fr3", "..", "C:x.fr3"}) {
        SCOPED_TRACE(file);
        Db().Exec(QStringLiteral("DELETE FROM SYS_DYMB WHERE MBMC = 'yjk'"));
        Db().Exec(QStringLiteral("INSERT INTO SYS_DYMB (MBMC, WJM) VALUES ('yjk', ?)"), {QString::fromUtf8(file)});
        EXPECT_TRUE(Refusal(admin, QStringLiteral("pub_open_print_template"), TemplateRequest(admin, "yjk", S1, "%", "%", "否"))
                        .contains(QStringLiteral("模板文件名")));
    }
}

TEST_F(PrintTest, CardsAndListsWithinTheCallersSchools)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("pub_open_print");
    const QString pupil = StudentOf(kClass);
    Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {pupil}); // a demo portrait
    Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_ZP (XH, ZP) VALUES (?, ?) "), {pupil, QByteArray("jpeg")});
    const Answer card = Open(admin, proc, PrintRequest(admin, "xsxxk", pupil, S1));
    ASSERT_EQ(card.Count(), 1);
    EXPECT_EQ(card.Value(0, "XH").toString(), pupil);
    for (const char* field : {"XM", "XBSM", "CSRQ", "MZSM", "SFZ", "JGSM", "HKDZ", "BJMC", "XXMC", "NJMC", "XNBH", "KH"})
        EXPECT_TRUE(card.Fields.contains(QLatin1String(field))) << field;
    EXPECT_EQ(card.Value(0, "ZP").toByteArray(), QByteArray("jpeg"));
    EXPECT_EQ(card.Value(0, "XXMC").toString(), QString::fromUtf8(demo::kSchool1Name));
    // The whole household address, not only its community; a reserved outside place is left out.
    const struct {
        const char* County;
        const char* Town;
        const char* Community;
        const char* Printed;
    } addresses[] = {
        {"470102", "南湖街道", "湖滨社区", "示范县南湖街道湖滨社区"},
        {"470221", "本省外地市", "本省外地市", "临江县"},
    };
    for (const auto& a : addresses) {
        Db().Exec(QStringLiteral("UPDATE XS_JBXX SET HKSXM = ?, XZSM = ?, HKSZDSM = ? WHERE XH = ?"),
                  {QString::fromUtf8(a.County), QString::fromUtf8(a.Town), QString::fromUtf8(a.Community), pupil});
        EXPECT_EQ(Open(admin, proc, PrintRequest(admin, "xsxxk", pupil, S1)).Value(0, "HKDZ").toString(), QString::fromUtf8(a.Printed));
    }

    // The new students' list of a grade and the class roster: the students in school, in class order.
    const Answer grade = Open(admin, proc, PrintRequest(admin, "xsmc", QString(), S1, "11"));
    EXPECT_EQ(grade.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = '11' AND XSZT = '01'"), {S1}));
    const Answer roster = Open(admin, proc, PrintRequest(admin, "bjhmc", QString(), S1, "11", kClass));
    EXPECT_EQ(roster.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kClass}));
    for (int i = 1; i < roster.Count(); ++i)
        EXPECT_LE(roster.Value(i - 1, "BNBH").toString(), roster.Value(i, "BNBH").toString());

    // Another school's student or school, a forged identity, a report this procedure does not serve.
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_EQ(Refusal(other, proc, PrintRequest(other, "xsxxk", pupil, S2)), kOtherSchool);
    EXPECT_EQ(Refusal(other, proc, PrintRequest(other, "bjhmc", QString(), S1, "11", kClass)), kOtherSchool);
    QVariantList forged = PrintRequest(other, "xsxxk", pupil, S1);
    forged[2] = QStringLiteral("1");
    EXPECT_TRUE(Refusal(other, proc, forged).contains(QStringLiteral("用户身份与当前登录用户不符")));
    EXPECT_EQ(Refusal(admin, proc, PrintRequest(admin, "xjk", pupil, S1)), QStringLiteral("过程pub_open_print不提供报表xjk的数据"));
    // The bureau prints any school's students.
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_EQ(Open(bureau, proc, PrintRequest(bureau, "yjk", pupil, S1)).Count(), 1);
}

// Op 1 answers, for its students in the order asked, exactly the rows op 0 answers for each of
// them: the card, the ticket's rooms and seats. A student missing or of a school outside the
// caller's refuses the call with op 0's message for him.
TEST_F(PrintTest, SeveralStudentsAnswerWhatEachAnswersAlone)
{
    const QString proc = QStringLiteral("pub_open_print");
    const SessionContext admin = Admin();
    const SessionContext exam = Session(QLatin1String(demo::kSchool3Admin));
    const QStringList pupils{Text("SELECT MAX(XH) FROM XS_JBXX WHERE BJBH = ?", {kClass}), StudentOf(kClass)};
    ASSERT_NE(pupils[0], pupils[1]);
    Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {pupils[1]});
    Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_ZP (XH, ZP) VALUES (?, ?)"), {pupils[1], QByteArray("jpeg")});
    // Candidates seated in 语文 and 数学, and one of the school's students without an exam number.
    QStringList candidates;
    for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT k.XH FROM HK_KS_JBXX k JOIN XS_JBXX s ON s.XH = k.XH WHERE s.XXDM = ? "
                                                          "AND EXISTS (SELECT 1 FROM HK_SC_ZKXX r WHERE ',' || r.KSLB || ',' LIKE '%,' || k.KH || ',%') "
                                                          "ORDER BY k.XH LIMIT 3"),
                                           {S3}))
        candidates << r.value(0).toString();
    ASSERT_EQ(candidates.size(), 3);
    const QString unseated = Text("SELECT MIN(XH) FROM XS_JBXX s WHERE XXDM = ? AND NOT EXISTS (SELECT 1 FROM HK_KS_JBXX k WHERE k.XH = s.XH)", {S3});
    const QString elsewhere = FirstOfGrade(S2, "22");
    const auto request = [&](const SessionContext& s, const QString& report, const QVariant& students, const QString& school) {
        QVariantList p = PrintRequest(s, report, QString(), school);
        p[1] = 1;
        p[5] = students;
        return p;
    };
    const struct {
        const char* Name;
        SessionContext Who;
        const char* Report;
        QString School;
        QStringList Students;
        QString RefusedFor; // the student whose op 0 refusal the call answers; empty: rows
    } cases[] = {
        {"cards, one asked twice", admin, "xsxxk", S1, {pupils[1], pupils[0], pupils[1]}, {}},
        {"tickets, one without a number", exam, "hkzkz", S3, {candidates[2], unseated, candidates[0], candidates[1]}, {}},
        {"another school's student among them", admin, "xsjbxx", S1, {pupils[0], elsewhere, pupils[1]}, elsewhere},
        {"a student who is not there", admin, "yjk", S1, {pupils[0], QStringLiteral("NOSUCH")}, QStringLiteral("NOSUCH")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString report = QLatin1String(c.Report);
        if (!c.RefusedFor.isEmpty()) {
            EXPECT_EQ(Refusal(c.Who, proc, request(c.Who, report, c.Students, c.School)),
                      Refusal(c.Who, proc, PrintRequest(c.Who, report, c.RefusedFor, c.School)));
            continue;
        }
        Answer alone;
        for (const QString& xh : c.Students) {
            const Answer one = Open(c.Who, proc, PrintRequest(c.Who, report, xh, c.School));
            alone.Fields = one.Fields;
            alone.Rows += one.Rows;
        }
        const Answer several = Open(c.Who, proc, request(c.Who, report, c.Students, c.School));
        EXPECT_EQ(several.Fields, alone.Fields);
        EXPECT_EQ(several.Rows, alone.Rows);
        ASSERT_EQ(several.Count(), c.Students.size());
        if (report == QLatin1String("hkzkz")) {
            EXPECT_TRUE(several.Value(0, "KCZW").toString().contains(QStringLiteral("试场"))) << several.Value(0, "KCZW").toString().toStdString();
            EXPECT_EQ(several.Value(1, "KCZW").toString(), QString());
        }
    }
    // None, or more than a call takes, are refused before any student is read.
    EXPECT_FALSE(Refusal(admin, proc, request(admin, "xsxxk", QStringList(), S1)).isEmpty());
    const QStringList tooMany(protocol::pub_open_print::kMaxStudents + 1, pupils[0]);
    EXPECT_TRUE(Refusal(admin, proc, request(admin, "xsxxk", tooMany, S1)).contains(QString::number(protocol::pub_open_print::kMaxStudents)));
}

TEST_F(PrintTest, RecordCardTermsOfReachedGradesOnly)
{
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    const QString proc = QStringLiteral("pub_open_print_xjk");
    const QString junior = FirstOfGrade(S2, "22"); // in grade 22 during the term 上
    // [op, kind, id, county, XH, graduated, grade, school, school name, XN, term, V]
    auto request = [&](int op, const QString& grade, const QString& term) {
        return Std(other, op, {junior, kNo, grade, S2, QString(), kYear, term, kNo});
    };
    EXPECT_EQ(Open(other, proc, request(1, "22", kTerm)).Count(), 1);
    struct Case {
        const char* Grade;
        const char* Term;
        int Rows;
    };
    for (const Case& c : {Case{"21", "上", 1}, Case{"21", "下", 1}, Case{"22", "上", 1}, Case{"22", "下", 0}, Case{"23", "上", 0}}) {
        SCOPED_TRACE(std::string(c.Grade) + c.Term);
        const Answer term = Open(other, proc, request(11, QLatin1String(c.Grade), QString::fromUtf8(c.Term)));
        EXPECT_EQ(term.Count(), c.Rows);
    }
    // Last year's second term: the comment and its school year as the demo wrote them.
    const Answer last = Open(other, proc, request(11, "21", QStringLiteral("下")));
    EXPECT_EQ(last.Value(0, "XN").toString(), QStringLiteral("2023/2024"));
    EXPECT_FALSE(last.Value(0, "PY").toString().isEmpty());
    // The term's six whole-course grades, numbered in course order.
    const Answer scores = Open(other, proc, request(12, "22", kTerm));
    ASSERT_EQ(scores.Count(), 6);
    for (int i = 0; i < scores.Count(); ++i) {
        EXPECT_EQ(scores.Value(i, "ID").toInt(), i + 1);
        if (i > 0) {
            EXPECT_LT(scores.Value(i - 1, "XKM").toString(), scores.Value(i, "XKM").toString());
        }
    }
    EXPECT_EQ(Refusal(Admin(), proc, Std(Admin(), 1, {junior, kNo, "22", S1, QString(), kYear, kTerm, kNo})), kOtherSchool);
}

TEST_F(PrintTest, HealthAndFitnessFormsOfAGrade)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("pub_open_print_tztj");
    const QString tested = Db().Scalar(QStringLiteral("SELECT MIN(t.XH) FROM XS_TZJK t JOIN XS_JBXX s ON s.XH = t.XH WHERE s.XXDM = ?"), {S1}).toString();
    ASSERT_FALSE(tested.isEmpty());
    const QString njm = Db().Scalar(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {tested}).toString();
    // [report, op, kind, id, county, XH, graduated, grade, school, school name, XN, XQ]
    auto request = [&](const QString& report, int op, const QString& grade) {
        return QVariantList{report, op, admin.UserKind, admin.UserId, admin.SXM, tested, kNo, grade, S1, QString(), kYear, kTerm};
    };
    EXPECT_EQ(Open(admin, proc, request("tjb", 1, njm)).Count(), 1);
    const Answer health = Open(admin, proc, request("tjb", 2, njm));
    ASSERT_EQ(health.Count(), 1);
    EXPECT_FALSE(health.Value(0, "ShengGaoS").toString().isEmpty());
    EXPECT_FALSE(health.Value(0, "NJMC").toString().isEmpty());
    EXPECT_EQ(Open(admin, proc, request("tzjk", 2, njm)).Count(), 1);
    EXPECT_EQ(Refusal(admin, proc, request("tjb", 3, njm)), QStringLiteral("过程pub_open_print_tztj不支持操作3"));
    EXPECT_EQ(Refusal(admin, proc, request("cjd", 2, njm)), QStringLiteral("过程pub_open_print_tztj不提供报表cjd的数据"));
}

TEST_F(PrintTest, ReportCardRowsAndPivotColumnsInOrder)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("pub_open_print_cjd");
    const QString pupil = StudentOf(kClass);
    const Answer head = Open(admin, proc, CjdRequest(admin, 11, pupil, "11", QString(), S1));
    ASSERT_EQ(head.Count(), 1);
    EXPECT_EQ(head.Value(0, "BJMC").toString(), QStringLiteral("一(1)班")); // the class name as the dialog prints it
    EXPECT_FALSE(head.Value(0, "PY").toString().isEmpty());

    const Answer columns = Open(admin, proc, CjdRequest(admin, 21, QString(), "11", kClass, S1));
    const Answer subjects = Open(admin, proc, CjdRequest(admin, 12, pupil, "11", QString(), S1));
    ASSERT_EQ(columns.Count(), 6);
    ASSERT_EQ(subjects.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        // The student's rows come numbered in the order of the class's subject columns.
        EXPECT_EQ(subjects.Value(i, "ID").toInt(), i + 1);
        EXPECT_EQ(subjects.Value(i, "XKFXM"), columns.Value(i, "XKFXM"));
        EXPECT_EQ(subjects.Value(i, "XKMC"), columns.Value(i, "XKMC"));
        EXPECT_FALSE(subjects.Value(i, "ZHPJ").toString().isEmpty());
    }
    const Answer items = Open(admin, proc, CjdRequest(admin, 22, QString(), "11", QString(), S1));
    const Answer results = Open(admin, proc, CjdRequest(admin, 13, pupil, "11", QString(), S1));
    ASSERT_EQ(items.Count(), 5);
    ASSERT_EQ(results.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(results.Value(i, "ID").toInt(), i + 1);
        EXPECT_EQ(results.Value(i, "PJSZID"), items.Value(i, "PJSZID"));
        EXPECT_FALSE(items.Value(i, "PJSZMC").toString().isEmpty());
    }
    // A grade's item numbers are unique: a second item 3 never reaches the card.
    EXPECT_THROW(Db().Exec(QStringLiteral("INSERT INTO XS_SZ_ITEM (ID, NJM, PJNR, GUID_ID) VALUES (3, '11', '重复项目', 'dup')")), AppError);
    EXPECT_EQ(Open(admin, proc, CjdRequest(admin, 22, QString(), "11", QString(), S1)).Count(), 5);

    // Op 3: the school year of a past grade.
    const QString junior = FirstOfGrade(S2, "23");
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_EQ(Open(other, proc, CjdRequest(other, 3, junior, "22", QString(), S2)).Value(0, "XN").toString(), QStringLiteral("2023/2024"));
    EXPECT_EQ(Open(other, proc, CjdRequest(other, 3, junior, "21", QString(), S2)).Value(0, "XN").toString(), QStringLiteral("2022/2023"));
    EXPECT_EQ(Refusal(other, proc, CjdRequest(other, 12, pupil, "11", QString(), S2)), kOtherSchool);
    EXPECT_EQ(Refusal(other, proc, CjdRequest(other, 21, QString(), "11", kClass, S1)), kOtherSchool);
}

// A result saved as the evaluation page saves it prints on the report card on either engine: by
// the item number it carries, and one stored without (before the page sent it) by its item's
// text. Another item's number is refused; a remark of 400 characters is kept whole.
TEST_F(PrintTest, AnEvaluationResultSavedAsThePageSavesItPrintsOnTheReportCard)
{
    const QString pupil = StudentOf(kClass);
    const QString remark(400, QChar(0x8bc4));
    OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        db.Exec(QStringLiteral("DELETE FROM XS_SZ WHERE XH = ? AND XN = ? AND XQ = ?"), {pupil, kYear, kTerm});
        const QList<QVariantList> items =
            db.Rows(QStringLiteral("SELECT ID, PJNR FROM XS_SZ_ITEM WHERE NJM = '11' ORDER BY ID"));
        ASSERT_GE(items.size(), 2);
        const auto result = [&](const QVariantList& item, const QVariant& number) {
            QVariantMap row{{"XH", pupil}, {"XN", kYear}, {"XQ", kTerm}, {"NJM", "11"}, {"BS", "1"}, {"ISSEND", "1"},
                            {"GUID_ID", NewGuid()}, {"PJFLSM", QStringLiteral("道德品质")}, {"PJNR", item[1]},
                            {"JFDJSM", QStringLiteral("优秀")}, {"BZ", remark}};
            if (number.isValid())
                row.insert(QStringLiteral("PJSZID"), number);
            const TRowOutcome o = resolver.Apply(admin, QStringLiteral("XS_SZ"), ChangeSet({{ukInsert, {}, row}}), false).Rows.value(0);
            return o.Applied ? QString() : o.Message;
        };
        EXPECT_EQ(result(items[0], items[1][0]),
                  QStringLiteral("评价项目'%1'的编号是%2，不是%3").arg(items[0][1].toString(), items[0][0].toString(), items[1][0].toString()));
        EXPECT_EQ(result(items[0], items[0][0]), QString());
        EXPECT_EQ(result(items[1], QVariant()), QString());
        const auto open = [&](int op) {
            return Decode(registry.Call(db, admin, QStringLiteral("pub_open_print_cjd"), CjdRequest(admin, op, pupil, "11", QString(), S1)).Data);
        };
        const Answer printed = open(13);
        ASSERT_EQ(printed.Count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(printed.Value(i, "PJSZID").toInt(), items[i][0].toInt()) << i;
            EXPECT_EQ(printed.Value(i, "JFDJSM").toString(), QStringLiteral("优秀")) << i;
        }
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT MAX(BZ) FROM XS_SZ WHERE XH = ?"), {pupil}).toString(), remark);
    });
}

TEST_F(PrintTest, ReportCardSettingsSavedAndReadBack)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString proc = QStringLiteral("pub_open_print_cjd");
    // The demo's settings of the current term.
    EXPECT_EQ(Open(user, proc, CjdRequest(user, 1, QString(), QString(), QString(), S1)).Count(), 1);
    EXPECT_EQ(Open(user, proc, CjdRequest(user, 2, QString(), QString(), kClass, S1)).Count(), 1);

    QVariantList values{S1, kClass, kYear, kTerm, QStringLiteral("张校长"), QStringLiteral("李主任"), "96", "2025/01/20", "2025/02/16",
                        "2025/02/17", "2025/02/18", "2025/02/19", "2025/02/20", QStringLiteral("王老师"), "150.5", "30", "0", "40", "1200",
                        "15", "10"};
    Exec(user, QStringLiteral("pub_open_print_cjd_save"), Std(user, 0, values));
    const Answer school = Open(user, proc, CjdRequest(user, 1, QString(), QString(), QString(), S1));
    ASSERT_EQ(school.Count(), 1);
    EXPECT_EQ(school.Value(0, "XZXM").toString(), QStringLiteral("张校长"));
    EXPECT_EQ(school.Value(0, "XQZTS").toString(), QStringLiteral("96"));
    EXPECT_EQ(school.Value(0, "BKRQ").toString(), QStringLiteral("2025/02/20"));
    const Answer cls = Open(user, proc, CjdRequest(user, 2, QString(), QString(), kClass, S1));
    ASSERT_EQ(cls.Count(), 1);
    EXPECT_EQ(cls.Value(0, "BZRM").toString(), QStringLiteral("王老师"));
    EXPECT_EQ(cls.Value(0, "ZF").toString(), QStringLiteral("150.5"));
    EXPECT_EQ(cls.Value(0, "XF").toString(), QStringLiteral("1200"));
    // Past terms have no settings.
    EXPECT_EQ(Open(user, proc, CjdRequest(user, 1, QString(), QString(), QString(), S1, "2020/2021")).Count(), 0);

    // Another school's settings, or a class that is not the school's, are refused.
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_EQ(Refusal(other, QStringLiteral("pub_open_print_cjd_save"), Std(other, 0, values)), kOtherSchool);
    QVariantList foreignClass = values;
    foreignClass[0] = S2;
    EXPECT_EQ(Refusal(other, QStringLiteral("pub_open_print_cjd_save"), Std(other, 0, foreignClass)), QString::fromUtf8(rights::kOtherClass));

    // A bureau's user prints with the settings but keeps none; a past term's are not rewritten.
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_EQ(Refusal(bureau, QStringLiteral("pub_open_print_cjd_save"), Std(bureau, 0, values)), QStringLiteral("只有学校用户才能保存成绩报告单的设置"));
    QVariantList pastTerm = values;
    pastTerm[2] = QStringLiteral("2020/2021");
    EXPECT_EQ(Refusal(user, QStringLiteral("pub_open_print_cjd_save"), Std(user, 0, pastTerm)), QStringLiteral("只能保存当前学期的成绩报告单设置"));
    EXPECT_EQ(Open(user, proc, CjdRequest(user, 1, QString(), QString(), QString(), S1, "2020/2021")).Count(), 0);
}

TEST_F(PrintTest, PrintSelectionListsOnlyTheCallersSchoolsAndClasses)
{
    const QString proc = QStringLiteral("pub_open_print_select");
    const SessionContext central = Session(QLatin1String(demo::kCentralSchoolAdmin));
    const QStringList scope = rights::SchoolScope(Db(), central);
    const Answer schools = Open(central, proc, SelectRequest(central, 1, QString()));
    QStringList listed;
    for (int i = 0; i < schools.Count(); ++i)
        listed.append(schools.Value(i, "XXDM").toString());
    for (const QString& s : listed)
        EXPECT_TRUE(scope.contains(s)) << s.toStdString();
    EXPECT_FALSE(listed.isEmpty());
    EXPECT_FALSE(listed.contains(QLatin1String(core::kBureauSchoolCode)));
    // Given one of his schools, only that one.
    EXPECT_EQ(Open(central, proc, SelectRequest(central, 1, listed.first())).Count(), 1);
    const SessionContext admin = Admin();
    const Answer own = Open(admin, proc, SelectRequest(admin, 1, S2));
    ASSERT_EQ(own.Count(), 1);
    EXPECT_EQ(own.Value(0, "XXDM").toString(), S1);

    EXPECT_GT(Open(admin, proc, SelectRequest(admin, 2, S1)).Count(), 0);
    const Answer pupils = Open(admin, proc, SelectRequest(admin, 11, S1, kClass));
    EXPECT_EQ(pupils.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kClass}));
    EXPECT_EQ(pupils.Value(0, "SELECT").toInt(), 1);
    // A school user asking for another school's class is refused.
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString juniorClass = Db().Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XS_JBXX WHERE XXDM = ?"), {S2}).toString();
    EXPECT_EQ(Refusal(user, proc, SelectRequest(user, 11, S2, juniorClass)), kOtherSchool);
    EXPECT_EQ(Refusal(user, proc, SelectRequest(user, 2, S2)), kOtherSchool);
}

// An earlier term's roster: its grades and its pupils as the rollover kept them in that term's
// own tables (the demo's previous term), none for a term it kept nothing of.
TEST_F(PrintTest, AnEarlierTermsRosterReadsThatTermsGradesAndRoll)
{
    const SessionContext admin = Admin();
    const QString last = QStringLiteral("2023/2024"), spring = QStringLiteral("下");
    // In that term one pupil of the first grade was in another grade.
    const QString moved = FirstOfGrade(S1, "11");
    Db().Exec(QStringLiteral("UPDATE XS_JBXX_20232 SET NJM = '12' WHERE XH = ?"), {moved});
    const int then = Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_20232 WHERE XXDM = ? AND NJM = '11' AND XSZT = '01'"), {S1});
    ASSERT_GT(then, 0);

    QVariantList grades = SelectRequest(admin, 3, S1);
    grades[6] = last;
    grades[7] = spring;
    const Answer kept = Open(admin, QStringLiteral("pub_open_print_select"), grades);
    ASSERT_GT(kept.Count(), 1) << "the demo's previous term has its grades";
    EXPECT_EQ(kept.Value(0, "NJM").toString(), QStringLiteral("11"));
    EXPECT_EQ(kept.Value(0, "ZRS").toInt(), then);

    QVariantList list = PrintRequest(admin, "xsmc", QString(), S1, "11");
    list[11] = last;
    list[12] = spring;
    const Answer roster = Open(admin, QStringLiteral("pub_open_print"), list);
    EXPECT_EQ(roster.Count(), then);
    for (int i = 0; i < roster.Count(); ++i)
        EXPECT_NE(roster.Value(i, "XH").toString(), moved);

    // A term before any rollover: no grades, no pupils.
    grades[6] = list[11] = QStringLiteral("2010/2011");
    EXPECT_EQ(Open(admin, QStringLiteral("pub_open_print_select"), grades).Count(), 0);
    EXPECT_EQ(Open(admin, QStringLiteral("pub_open_print"), list).Count(), 0);
}

TEST_F(PrintTest, SearchTextsAreParsedNeverSpliced)
{
    const SessionContext admin = Admin();
    const QString proc = QStringLiteral("pub_open_print_select");
    // A pupil who left, whose name holds a quote; and a graduate of the primary stage.
    const QString left = StudentOf(kClass);
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XM = ?, XSZT = '03' WHERE XH = ?"), {QStringLiteral("O'Brien"), left});
    const QString graduate = Db().Scalar(QStringLiteral("SELECT MAX(XH) FROM XS_JBXX WHERE BJBH = ?"), {kClass}).toString();
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98' WHERE XH = ?"), {graduate});
    Db().Exec(QStringLiteral("INSERT INTO XS_BYXX (XH, XDM, XSZTM, XN, BYRQ) VALUES (?, '1', '98', '2023/2024', '2024-07-01')"), {graduate});
    const QString graduateName = Db().Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {graduate}).toString();

    struct Case {
        int Op;
        QString Condition; // as the dialog composes it, quotes doubled
        int Found;         // -1: refused
    };
    const Case cases[] = {
        {12, QStringLiteral("XM= 'O''Brien'"), 1},
        {12, QStringLiteral("XH= '%1'").arg(left), 1},
        {12, QStringLiteral("XM= 'x'' OR ''1''=''1'"), 0},          // the whole text is one name
        {12, QString(), 1},                                          // every pupil who left the school
        {12, QStringLiteral("XM= 'a' OR 1=1"), -1},
        {12, QStringLiteral("XM= 'x' OR '1'='1'"), -1},
        {12, QStringLiteral("XM LIKE '%'"), -1},
        {12, QStringLiteral("XSZT= '01'"), -1},
        {13, QStringLiteral("B.XM= '%1' AND B.XDM='1'").arg(graduateName), 1},
        {13, QStringLiteral("A.XH= '%1' AND A.XDM='1'").arg(graduate), 1},
        {13, QStringLiteral("A.XH= '%1' AND A.XDM='2'").arg(graduate), 0},
        {13, QStringLiteral("XM= 'a'"), -1},                        // op 13 names its columns with A. or B.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.Op).arg(c.Condition).toStdString());
        if (c.Found < 0) {
            EXPECT_TRUE(Refusal(admin, proc, SelectRequest(admin, c.Op, S1, QString(), c.Condition)).startsWith(QStringLiteral("查询条件不正确")));
            continue;
        }
        const Answer found = Open(admin, proc, SelectRequest(admin, c.Op, S1, QString(), c.Condition));
        EXPECT_EQ(found.Count(), c.Found);
    }
    // The school is the server's: another school's search finds nothing of this one, and a school
    // user cannot search another school.
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_EQ(Open(bureau, proc, SelectRequest(bureau, 12, S2, QString(), QStringLiteral("XM= 'O''Brien'"))).Count(), 0);
    EXPECT_EQ(Refusal(admin, proc, SelectRequest(admin, 12, S2, QString(), QStringLiteral("XM= 'O''Brien'"))), kOtherSchool);
}

TEST_F(PrintTest, CertificatesRostersAndLabelsCheckTheirStudents)
{
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    const QString pupil = StudentOf(kClass);
    const QString junior = FirstOfGrade(S2, "23");
    // [report, 0, kind, id, county, XH, school, school name, NJM, class, graduation year, term, issue date, short name]
    auto byzs = [&](const QString& xh) {
        return QVariantList{"byzs", 0, other.UserKind, other.UserId, other.SXM, xh, S2, QString(), "23", QString(), "2024/2025",
                            QStringLiteral("下"), "20250701", kNo};
    };
    const Answer certificate = Open(other, QStringLiteral("pub_open_print_byzs"), byzs(junior));
    ASSERT_EQ(certificate.Count(), 1);
    EXPECT_EQ(certificate.Value(0, "FZRQ").toString(), QStringLiteral("20250701"));
    EXPECT_EQ(certificate.Value(0, "BYNY").toString(), QStringLiteral("2025"));
    EXPECT_TRUE(certificate.Fields.contains(QStringLiteral("BYZSH")));
    EXPECT_EQ(Refusal(other, QStringLiteral("pub_open_print_byzs"), byzs(pupil)), kOtherSchool);
    // 学校简称 names the school by its short name.
    EXPECT_EQ(certificate.Value(0, "XXMC").toString(), QString::fromUtf8(demo::kSchool2Name));
    QVariantList shortName = byzs(junior);
    shortName.last() = QStringLiteral("是");
    EXPECT_EQ(Open(other, QStringLiteral("pub_open_print_byzs"), shortName).Value(0, "XXMC").toString(),
              Text(QStringLiteral("SELECT XXJC FROM XX_XX WHERE XXDM = ?"), {S2}));
    EXPECT_NE(Text(QStringLiteral("SELECT XXJC FROM XX_XX WHERE XXDM = ?"), {S2}), QString::fromUtf8(demo::kSchool2Name));
    // The household place prints the parts the four boxes choose: province and county by default.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET HKSXM = '470102', XZSM = '城关镇', HKSZDSM = '东街社区' WHERE XH = ?"), {junior});
    const QString province = Text(QStringLiteral("SELECT SXSM FROM MB_SX WHERE SXM = '470000'"));
    const QString county = Text(QStringLiteral("SELECT SXSM FROM MB_SX WHERE SXM = '470102'"));
    ASSERT_FALSE(province.isEmpty());
    const auto place = [&](const char* flags) {
        QVariantList p = byzs(junior);
        if (flags)
            p.append(QLatin1String(flags));
        return Open(other, QStringLiteral("pub_open_print_byzs"), p).Value(0, "HKSZD").toString();
    };
    const QString countyShown = county.startsWith(province) ? county.mid(province.size()) : county;
    EXPECT_EQ(place(nullptr), province + countyShown);
    EXPECT_EQ(place("1100"), province + countyShown);
    EXPECT_EQ(place("0111"), county + QStringLiteral("城关镇东街社区"));
    EXPECT_EQ(place("0011"), QStringLiteral("城关镇东街社区"));

    // [op, kind, id, county, school, XN, XQ, NJM, five dialog values, XH]
    auto hk = [&](const QString& xh) { return Std(other, 11, {S2, kYear, kTerm, "23", "1", "2", "3", "4", "05", xh}); };
    const Answer label = Open(other, QStringLiteral("pub_open_print_hk"), hk(junior));
    ASSERT_EQ(label.Count(), 1);
    EXPECT_EQ(label.Value(0, "SCBH").toString(), QStringLiteral("05"));
    EXPECT_TRUE(label.Fields.contains(QStringLiteral("SCXH")) && label.Fields.contains(QStringLiteral("SJLX")));
    EXPECT_EQ(Refusal(other, QStringLiteral("pub_open_print_hk"), hk(pupil)), kOtherSchool);

    // [op, kind, id, county, XH, school, school name, class, year, term, stage, V, score kind, score column, scope]
    const QString juniorClass = Db().Scalar(QStringLiteral("SELECT BJBH FROM XS_JBXX WHERE XH = ?"), {junior}).toString();
    auto bymc = [&](int op, const QString& xh, const QString& school) {
        return Std(other, op, {xh, school, QString(), juniorClass, kYear, QStringLiteral("下"), "2", kNo, "23", "FS", "*"});
    };
    EXPECT_EQ(Open(other, QStringLiteral("pub_open_print_bymc"), bymc(1, QString(), S2)).Count(),
              Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ?"), {juniorClass}));
    EXPECT_EQ(Open(other, QStringLiteral("pub_open_print_bymc"), bymc(11, junior, S2)).Count(), 1);
    EXPECT_EQ(Refusal(other, QStringLiteral("pub_open_print_bymc"), bymc(11, pupil, S2)), kOtherSchool);
    EXPECT_EQ(Refusal(other, QStringLiteral("pub_open_print_bymc"), bymc(1, QString(), S1)), kOtherSchool);

    // The score cell holds the chosen kind's grades of the graduation year, as scores or as
    // overall grades; the scope picks the students meeting the graduation standard, or the others.
    Db().Exec(QStringLiteral("DELETE FROM XS_CJ WHERE XH = ?"), {junior});
    Db().Exec(QStringLiteral("INSERT INTO XS_CJ (XH, XN, XQ, KSLXM, XKM, XKSM, FS, ZHPJ, XKPXH) VALUES "
                             "(?, ?, '下', '23', '01', '语文', '91', '优秀', 1), (?, ?, '下', '23', '02', '数学', '88', '良好', 2), "
                             "(?, ?, '下', '10', '01', '语文', '75', '合格', 1), (?, ?, '上', '10', '01', '语文', '60', '合格', 1)"),
              {junior, kYear, junior, kYear, junior, kYear, junior, kYear});
    const auto roster = [&](const char* kind, const char* column) {
        QVariantList p = bymc(11, junior, S2);
        p[12] = QLatin1String(kind);
        p[13] = QLatin1String(column);
        return Open(other, QStringLiteral("pub_open_print_bymc"), p).Value(0, "CJ").toString();
    };
    EXPECT_EQ(roster("23", "FS"), QStringLiteral("语文91 数学88"));
    EXPECT_EQ(roster("23", "ZHPJ"), QStringLiteral("语文优秀 数学良好"));
    EXPECT_EQ(roster("10", "FS"), QStringLiteral("语文75"));
    EXPECT_EQ(roster("21", "FS"), QString());
    // The grade entry keeps whole-course grades under "*"; a county that keeps the last term's
    // grades as term grades has no graduation grades, and the roll shows the term's instead.
    Db().Exec(QStringLiteral("UPDATE XS_CJ SET FXM = '*' WHERE XH = ?"), {junior});
    EXPECT_EQ(roster("23", "FS"), QStringLiteral("语文91 数学88"));
    Db().Exec(QStringLiteral("DELETE FROM XS_CJ WHERE XH = ? AND KSLXM = '23'"), {junior});
    EXPECT_EQ(roster("23", "FS"), QStringLiteral("语文75"));
    const int all = Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ?"), {juniorClass});
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98' WHERE XH = ?"), {junior});
    const auto inScope = [&](const char* scope) {
        QVariantList p = bymc(1, QString(), S2);
        p[14] = QString::fromUtf8(scope);
        return Open(other, QStringLiteral("pub_open_print_bymc"), p).Count();
    };
    EXPECT_EQ(inScope("*"), all);
    EXPECT_EQ(inScope("是"), 1);
    EXPECT_EQ(inScope("否"), all - 1);
}


// The graduation and transfer prints answer what the record holds, alike on both engines: the
// graduation roll's classes come to be ticked, its score cell holds the whole-course grades and
// never a divided course's part, or the proficiency exam's results from the exam's candidates; the
// record card names the class of an earlier term, and the
// school a pupil left prints his transfer's form once he stands at his new school.
TEST_F(PrintTest, GraduationAndTransferPrintsAnswerTheRecordOnBothEngines)
{
    const int first = kYear.left(4).toInt();
    const QString lastYear = QStringLiteral("%1/%2").arg(first - 1).arg(first);
    const auto answers = [&](Store& db, ProcedureRegistry& registry) {
        QStringList out;
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const SessionContext other = DemoSession(db, QLatin1String(demo::kSchool2Admin));
        const auto open = [&](const SessionContext& s, const QString& proc, int op, const QVariantList& values) {
            return Decode(registry.Call(db, s, proc, Std(s, op, values)).Data);
        };
        const Answer classes =
            open(admin, QStringLiteral("pub_open_print_select"), 2, {S1, QString(), lastYear, QStringLiteral("下"), "1", kNo, "bymc", 35, QString()});
        out << QStringLiteral("ticks: %1 of %2").arg(classes.Fields.contains(QStringLiteral("SELECT"))).arg(classes.Count());

        const QString graduate = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_CJ WHERE XXDM = ? AND XN = ? AND KSLXM = '23'"), {S1, lastYear}).toString();
        const QString bjbh = db.Scalar(QStringLiteral("SELECT YBJBH FROM XS_BYXX WHERE XH = ?"), {graduate}).toString();
        db.Exec(QStringLiteral("INSERT INTO XS_CJ (XH, XN, XQ, KSLXM, XKM, XKSM, FXM, FXSM, FS, ZHPJ, XKPXH) "
                               "VALUES (?, ?, '下', '23', '041', '英语', '01', '听力', '9', '合格', 3)"),
                {graduate, lastYear});
        const Answer roll = open(admin, QStringLiteral("pub_open_print_bymc"), 11,
                                 {graduate, S1, QString(), bjbh, lastYear, QStringLiteral("下"), "1", kNo, "23", "FS", "*"});
        out << QStringLiteral("scores: ") + roll.Value(0, "CJ").toString();
        // The proficiency exam's results are the candidate's letters; an exempt school's proofread
        // total stands for the exam score.
        db.Exec(QStringLiteral("INSERT INTO HK_KS_JBXX (XH, KH, XM, DD_020, DD_041, DD_999, ZXZHLB, GUID_ID) "
                               "VALUES (?, '210000010001', '考生', 'A', '', 'B', '1', 'G-HK-1')"),
                {graduate});
        db.Exec(QStringLiteral("INSERT INTO HK_MK_FS1 (KH, XKM, ZXZHLB, ZF, ISJD) VALUES ('210000010001', '020', '*', '86', '1'), "
                               "('210000010001', '999', '1', '-1', '1')"));
        for (const char* column : {"FS", "ZHPJ"})
            out << QStringLiteral("proficiency %1: ").arg(QLatin1String(column))
                       + open(admin, QStringLiteral("pub_open_print_bymc"), 11,
                              {graduate, S1, QString(), bjbh, lastYear, QStringLiteral("下"), "1", kNo, "20", QLatin1String(column), "*"})
                             .Value(0, "CJ")
                             .toString();

        // The roll the rollover kept of last year's second term; the county's copy on PostgreSQL
        // holds the schema's tables only.
        const QString kept = QStringLiteral("XS_JBXX_%1").arg(QString::number(first - 1) + u'2');
        if (!db.TableExists(kept))
            db.Exec(QStringLiteral("CREATE TABLE %1 AS SELECT XH, XXDM, NJM, BJBH, BJMC FROM XS_JBXX").arg(kept));
        const QString sixth = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND NJM = '16' AND XSZT = '01'"), {S1}).toString();
        const Answer term =
            open(admin, QStringLiteral("pub_open_print_xjk"), 11, {sixth, kNo, "15", S1, QString(), kYear, QStringLiteral("下"), kNo});
        out << QStringLiteral("earlier class: ") + term.Value(0, "BJMC").toString();

        const QVariantList move = db.Rows(QStringLiteral("SELECT XH, GUID_ID, XXXDM, XBJBH, XBJ FROM XS_YD_ZX_TMP WHERE YXXDM = ? "
                                                         "AND YDM IN ('11', '12') AND XXXDM <> YXXDM ORDER BY ID"),
                                          {S1})
                                      .value(0);
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, BJBH = ?, BJMC = ? WHERE XH = ?"), {move.value(2), move.value(3), move.value(4), move.value(0)});
        const QVariantList form{move.value(0), kYear, move.value(1), QStringLiteral("zxsp")};
        out << QStringLiteral("left school: ") + open(admin, QStringLiteral("pub_open_print_yd"), 3, form).Value(0, "YXX").toString();
        try {
            open(other, QStringLiteral("pub_open_print_yd"), 3, form);
            out << QStringLiteral("another school: answered");
        } catch (const AppError& e) {
            out << QStringLiteral("another school: ") + e.message();
        }
        return out;
    };
    const QStringList onSqlite = answers(Db(), Registry());
    // The class the rollover kept with last year's second term.
    const QString sixthClass = Db().Scalar(QStringLiteral("SELECT BJMC FROM XS_JBXX_%1 WHERE XH = (SELECT MIN(XH) FROM XS_JBXX "
                                                          "WHERE XXDM = ? AND NJM = '16' AND XSZT = '01')")
                                               .arg(QString::number(first - 1) + u'2'),
                                           {S1})
                                     .toString();
    ASSERT_FALSE(sixthClass.isEmpty());
    EXPECT_EQ(onSqlite, (QStringList{QStringLiteral("ticks: 1 of 2"), onSqlite.value(1), QStringLiteral("proficiency FS: 语文86 自选综合B"),
                                     QStringLiteral("proficiency ZHPJ: 语文A 自选综合B"), QStringLiteral("earlier class: ") + sixthClass,
                                     QStringLiteral("left school: 示范县实验小学"), QStringLiteral("another school: ") + kOtherSchool}))
        << onSqlite.join(u'|').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^scores: 语文\\d+ 数学\\d+ 英语\\d+$")).match(onSqlite.value(1)).hasMatch()) << onSqlite.value(1).toStdString();
    const auto pg = PostgresCounty::Create();
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    const QStringList onPostgres = answers(pg->Db(), pg->Registry);
    EXPECT_EQ(onPostgres, onSqlite) << onPostgres.join(u'|').toStdString();
}
} // namespace

} // namespace print_tests
