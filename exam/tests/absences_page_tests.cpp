// A school's absences (function 940000) against the demo county: the subject's absences on a
// grade-subject node, a number typed digit by digit filling the name only at its 12th digit, the
// row checks before the save, and the server's rows after a save and a deletion.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "exam/HKDjQkMFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLabel>

namespace absences_page_tests {

using namespace examtest;

namespace {

class AbsencePage : public ExamPages {
protected:
    THKDjQkManForm* page = nullptr;

    void SetUp() override
    {
        ExamPages::SetUp();
        SignIn(server::demo::kSchool3User);
        OpenFunction({QStringLiteral("THKDjQkManForm")}, QStringLiteral("缺考登记"), 940000);
        page = Page<THKDjQkManForm>(0);
    }
    void ChooseSubject(const char* code)
    {
        TNaviNode n = Grade(QString::fromLatin1(code));
        ChooseNode(n);
    }
    QString Name() const { return page->Edit("cdbeXM")->text(); }
    void Type(const QString& text) { QTest::keyClicks(page->Edit("cdbeKH"), text); }
    int Absences(const char* xkm = "020", const char* category = "*")
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM HK_QKXX WHERE XKM = ? AND ZXZHLB = ?"), {xkm, category});
    }
    // A candidate of the subject at the school's exam school who is not absent yet.
    QString Registered(const char* xkm = "020", const char* category = "")
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123' AND KSCS_%1 = 3%2 "
                                   "AND KH NOT IN (SELECT KH FROM HK_QKXX)")
                        .arg(QLatin1String(xkm), *category ? QStringLiteral(" AND ZXZHLB = '%1'").arg(QLatin1String(category)) : QString()))
            .toString();
    }
};

TEST_F(AbsencePage, TheHintSendsTheUserToASubject)
{
    // Absences are entered on a subject's node, never on a student's.
    EXPECT_EQ(page->lblInfo->text(), QStringLiteral("提示: 操作前请先在左边索引栏里选择科目。"));
}

TEST_F(AbsencePage, ANumberTypedFillsTheNameAtItsTwelfthDigitAndIsSaved)
{
    ChooseNode(School());
    EXPECT_EQ(page->ExamSchoolCode, QStringLiteral("470123"));
    EXPECT_FALSE(page->cdsQkDj.Active());
    EXPECT_FALSE(page->actInsert->isEnabled());

    ChooseSubject("33020");
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(page->cdsQkDj.RecordCount(), 6);
    EXPECT_FALSE(FieldText(page->cdsQkDj, "XMCalc").isEmpty());
    EXPECT_TRUE(page->Edit("cdbeKH")->ReadOnly());

    const QString kh = Registered();
    const QString name = gateway->Db().Scalar(QStringLiteral("SELECT XM FROM HK_KS_JBXX WHERE KH = ?"), {kh}).toString();
    ASSERT_EQ(kh.size(), 12);
    ShortCut(Qt::Key_I); // as "增加(I)": the make-up pages refuse the key, this page keeps it
    EXPECT_TRUE(page->Entering);
    EXPECT_FALSE(page->Edit("cdbeKH")->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeXM")->ReadOnly());
    EXPECT_FALSE(page->dbgResult->isEnabled());
    EXPECT_FALSE(page->actInsert->isEnabled());
    Type(kh.left(11));
    EXPECT_TRUE(Name().isEmpty());
    EXPECT_FALSE(page->actSave->isEnabled());
    Type(kh.right(1));
    EXPECT_EQ(Name(), name);
    EXPECT_TRUE(page->actSave->isEnabled());
    QTest::keyClick(page->Edit("cdbeKH"), Qt::Key_Backspace);
    EXPECT_TRUE(Name().isEmpty());
    Type(kh.right(1));
    EXPECT_EQ(Name(), name);

    page->actSave->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->Entering);
    EXPECT_TRUE(page->dbgResult->isEnabled());
    EXPECT_EQ(Absences(), 7);
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT XN || XQ FROM HK_QKXX WHERE KH = ? AND XKM = '020'"), {kh}).toString(),
              kYear + kTerm);

    // Deleting asks, and saves at once.
    page->cdsQkDj.Locate(QStringLiteral("KH"), kh);
    answers = {QMessageBox::No, QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_EQ(messages.last(), QStringLiteral("确实要删除此记录吗？"));
    EXPECT_EQ(Absences(), 7);
    page->actDelete->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Absences(), 6);
    EXPECT_EQ(page->cdsQkDj.RecordCount(), 6);
}

TEST_F(AbsencePage, RowsTheChecksRefuseStayInEntry)
{
    ChooseNode(School());
    ChooseSubject("33020");
    page->cdsQkDj.First();
    const QString absent = FieldText(page->cdsQkDj, "KH");
    const QString unknown = QStringLiteral("99") + absent.mid(2, 6) + QStringLiteral("9999");
    const struct {
        const char* Name;
        QString Typed;
        QString Failure; // while typing, or on the save
    } cases[] = {
        {"already absent", absent, QStringLiteral("考号为（%1）的考生已登记缺考").arg(absent)},
        {"not a candidate of the subject", unknown, QStringLiteral("考号为（%1）的考生不存在").arg(unknown)},
        {"too short", absent.left(10), QStringLiteral("考号(%1)不为12位").arg(absent.left(10))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        failures.clear();
        page->actInsert->trigger();
        Type(c.Typed);
        // Refused while typing, or by the row check of the save.
        QString refusal = failures.value(0);
        if (refusal.isEmpty()) {
            try {
                page->SaveData();
            } catch (const AppError& e) {
                refusal = e.message();
            }
        }
        EXPECT_EQ(refusal, c.Failure);
        EXPECT_TRUE(page->Entering);
        EXPECT_EQ(Absences(), 6);
        page->actCancel->trigger();
        EXPECT_FALSE(page->Entering);
        EXPECT_EQ(page->cdsQkDj.RecordCount(), 6);
    }
}

TEST_F(AbsencePage, ACategoryOfTheCompositeSubjectIsStoredUnderItsCode)
{
    ChooseNode(School());
    ChooseSubject("33997");
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->SubjectCode, QStringLiteral("999"));
    EXPECT_EQ(page->SubjectCategory, QStringLiteral("1"));
    const QString kh = Registered("999", "1");
    ASSERT_EQ(kh.size(), 12);
    page->actInsert->trigger();
    Type(kh);
    EXPECT_FALSE(Name().isEmpty());
    page->actSave->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Absences("999", "1"), 1);

    // Closed while a number is being entered (the fixture closes the page): nothing is typed then.
    page->actInsert->trigger();
    Type(kh.left(4));
}

} // namespace

} // namespace absences_page_tests
