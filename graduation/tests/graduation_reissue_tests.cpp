// The bureau's diploma reissue over the demo county's server in-process: the search dialog's years
// and refusals, a former student found by a part of his name (a "%" typed matches only itself),
// and the print opened on him alone.
#include "graduation/tests/graduation_fixture.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "exchange/PrintByzsConfigFrm.h"
#include "graduation/ByBFMFrm.h"
#include "graduation/BySearchFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace graduation_reissue_tests {

using namespace managetest;

// Checks the reissue from the inside out: first the search dialog alone, then the page around it.
// The second test signs in as the bureau, follows the selector's link, chooses a school, searches
// and prints. Each search answers the dialog through drive and fills the page's cdsXsBYBF, whose
// current row decides whom the print dialog receives. A school must be chosen before searching,
// and choosing another node discards the result.
TEST_F(GraduationTest, TheSearchOffersTheYearsDownTo2005AndNeedsAName)
{
    const QString saved = SysInfo.XN;
    // An early school year keeps the list short enough to compare whole: from 2008, its first
    // half, down to 2005.
    SysInfo.XN = QStringLiteral("2008/2009");
    TBySearchForm form(nullptr, kSchoolName);
    QStringList years;
    for (int i = 0; i < form.cobXN->count(); ++i)
        years << form.cobXN->itemText(i);
    EXPECT_EQ(years, (QStringList{"2008", "2007", "2006", "2005"}));
    EXPECT_EQ(form.cobXN->currentText(), QStringLiteral("2008"));
    // SysInfo is shared with other tests, so the year is put back.
    SysInfo.XN = saved;
    // The given year is the one the school year ends in, so 2009 belongs to 2008/2009.
    EXPECT_EQ(TByBFManForm::SchoolYearEndingIn(QStringLiteral("2009")), QStringLiteral("2008/2009"));

    struct Case {
        int year; // -1: none chosen
        const char* name;
        const char* refusal;
    };
    // One form serves all the cases, so each sets both fields. A name of a single space counts as
    // empty.
    for (const Case& c : {Case{-1, "博文", "毕(结)业年份不能为空！"}, Case{0, " ", "学生姓名不能为空！"}, Case{0, "博文", ""}}) {
        form.cobXN->setCurrentIndex(c.year);
        form.cedtXM->setText(QString::fromUtf8(c.name));
        QString refusal;
        try {
            form.bbtnOkClick();
        } catch (const AppError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, QString::fromUtf8(c.refusal)) << c.name;
    }
}

TEST_F(GraduationTest, AFormerStudentIsFoundByNameAndHisDiplomaPrintedAlone)
{
    SignIn(server::demo::kBureauAdmin);
    OpenGraduation();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBF"), Qt::LeftButton);
    auto* page = Page<TByBFManForm>(4);
    TNaviNode bureau = SchoolNode();
    // Level 0 with the school's code and name cleared turns the school's node into the bureau's.
    bureau.Level = 0;
    bureau.Level1Code.clear();
    bureau.Level1Name.clear();
    ChooseNode(bureau);
    EXPECT_FALSE(page->actSearch->isEnabled());
    ChooseNode(SchoolNode());
    EXPECT_TRUE(page->actSearch->isEnabled());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("证书补发(%1)").arg(kSchoolName));

    const auto search = [&](const QString& name) {
        drive = [name](QDialog& d) {
            auto& f = dynamic_cast<TBySearchForm&>(d);
            f.cobXN->setCurrentIndex(f.cobXN->findText(QStringLiteral("2024")));
            f.cedtXM->setText(name);
            f.actOk->trigger();
            return f.result();
        };
        page->actSearch->trigger();
    };
    // Taken as a wildcard, "%" would list everybody; as plain text it matches no name.
    search(QStringLiteral("%"));
    EXPECT_FALSE(teqa::hasRows(page->cdsXsBYBF));
    EXPECT_FALSE(page->actPrint->isEnabled());
    search(QStringLiteral("博文"));
    ASSERT_TRUE(teqa::hasRows(page->cdsXsBYBF)) << failures.join(u'\n').toStdString();
    for (page->cdsXsBYBF.First(); !page->cdsXsBYBF.Eof(); page->cdsXsBYBF.Next())
        EXPECT_TRUE(FieldText(page->cdsXsBYBF, "XM").contains(QStringLiteral("博文")));

    page->cdsXsBYBF.First();
    // Stays -1 if the print dialog never opens, so the check for 1 cannot pass by accident.
    int listed = -1;
    drive = [&](QDialog& d) {
        listed = dynamic_cast<TPrintByzsConfigForm&>(d).cdsStudent.RecordCount();
        // Rejecting ends the dialog once its student list has been counted, without going on to
        // print.
        return int(QDialog::Rejected);
    };
    page->actPrint->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(listed, 1);

    // Another node closes the result: a new search is needed.
    ChooseNode(bureau);
    EXPECT_FALSE(page->cdsXsBYBF.Active());
}

} // namespace graduation_reissue_tests
