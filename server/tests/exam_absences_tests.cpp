// The schools' absences: "open_hk_qkxx" without the standard head answers the caller's exam
// schools only, and an absence is stored once, for a candidate registered in the subject there.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"

// Its own namespace: the test files of a binary are compiled together.
namespace exam_absences_tests {

using namespace server;
using namespace server::test;

namespace {

// The Chinese literals are UTF-8 bytes, so they are decoded here before they are compared with the
// server's texts.
QString U(const char* s) { return QString::fromUtf8(s); }

class ExamAbsencesTest : public ProcsTest {
protected:
    const QString proc = QStringLiteral("open_hk_qkxx");
    // The defaults make a row the server accepts, so a case overrides only the value it is about.
    // The year is a literal while the term comes from the demo data.
    QVariantMap Absence(const QString& kh, const QString& xkm = QStringLiteral("020"), const QString& category = QStringLiteral("*"),
                        const QString& xn = QStringLiteral("2024/2025"))
    {
        return {{"KH", kh}, {"XKM", xkm}, {"ZXZHLB", category}, {"XN", xn}, {"XQ", U(server::demo::kTerm)}};
    }
};

TEST_F(ExamAbsencesTest, ListsTheSubjectsCandidatesAndAbsencesOfTheCallersExamSchool)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool3User));
    const Answer candidates = Open(user, proc, {1, "020", "*", "470123"});
    EXPECT_EQ(candidates.Fields.join(",").toUpper(), QStringLiteral("KH,XM"));
    // Characters 3 to 8 of a candidate's number are the exam school's code, and KSCS_020 = 3 marks
    // the candidates registered in subject 020; the expected count is taken from the same data.
    EXPECT_EQ(candidates.Count(), Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123' AND KSCS_020 = 3"));
    EXPECT_EQ(Open(user, proc, {2, "020", "*", "470123"}).Count(), 6);
    EXPECT_EQ(Open(user, proc, {1, "999", "1", "470123"}).Count(),
              Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123' AND KSCS_999 = 3 AND ZXZHLB = '1'"));
    // One value is wrong in each: another school's code, subject 999 without its category, a
    // subject holding SQL text, and an operation 3.
    for (const QVariantList& refused : {QVariantList{1, "020", "*", "470124"}, QVariantList{1, "999", "*", "470123"},
                                        QVariantList{1, "020' OR '1'='1", "*", "470123"}, QVariantList{3, "020", "*", "470123"}}) {
        SCOPED_TRACE(refused.value(1).toString().toStdString() + refused.value(3).toString().toStdString());
        EXPECT_FALSE(Refusal(user, proc, refused).isEmpty());
    }
}

TEST_F(ExamAbsencesTest, AnAbsenceIsStoredOnceForACandidateRegisteredInTheSubject)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool3User));
    // Numbers already in HK_QKXX are left out, so the first insert cannot meet an absence of the
    // demo data. ZXZHLB = '1' is what makes category "2" wrong for the same candidate further
    // down.
    const QString kh = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123' AND KSCS_020 = 3 AND ZXZHLB = '1' AND KH NOT IN "
                            "(SELECT KH FROM HK_QKXX)");
    const QString notRegistered = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123' AND COALESCE(KSCS_020, 0) <> 3");
    const QString otherSchool = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470124' AND KSCS_020 = 3");
    // The order matters: "the same again" needs the row stored by the first case, and "deleted"
    // removes that row at the end.
    const struct {
        const char* Name;
        TUpdateKind Kind;
        QVariantMap Row;
        const char* Refused; // nullptr: stored
    } cases[] = {
        {"registered", ukInsert, Absence(kh), nullptr},
        {"the same again", ukInsert, Absence(kh), "已登记缺考"},
        {"not registered in the subject", ukInsert, Absence(notRegistered), "没有报名"},
        {"another category", ukInsert, Absence(kh, "999", "2"), "没有报名"},
        {"a number with a pasted letter", ukInsert, Absence(kh.left(10) + QStringLiteral("A1")), "考号只能填写数字"},
        {"another school's candidate", ukInsert, Absence(otherSchool), "不是您可以登记缺考的学校"},
        {"last year", ukInsert, Absence(kh, "020", "*", "2023/2024"), "本学期"},
        {"changed", ukModify, Absence(kh), "只能增加或删除"},
        {"deleted", ukDelete, Absence(kh), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRowOutcome out = SendRow(user, "HK_QKXX", c.Kind, c.Row);
        EXPECT_EQ(out.Applied, c.Refused == nullptr) << out.Message.toStdString();
        if (c.Refused) {
            EXPECT_TRUE(out.Message.contains(U(c.Refused))) << out.Message.toStdString();
        }
    }
    // The count names no subject, so it also shows that none of the refused rows for this
    // candidate was stored.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_QKXX WHERE KH = ?", {kh}), 0);
}

} // namespace

} // namespace exam_absences_tests
