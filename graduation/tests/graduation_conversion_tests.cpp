// The bureau's conversion of last year's completed students of 实验小学 into graduates, over the
// demo county's server in-process: the two lists, the parameter dialog's refusal, the conversion
// with its remark, and the remark's composition.
#include "graduation/tests/graduation_fixture.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "graduation/ByCfgFrm.h"
#include "graduation/ByJYMFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/Store.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageDesc.h"
#include "shell/SelectXNFrm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

namespace graduation_conversion_tests {

using namespace managetest;

TEST(ReissueRemark, TheDayAndTheReissueFollowTheRemark)
{
    EXPECT_EQ(ReissueRemark(QString(), QStringLiteral("2025/06/01")), QStringLiteral("2025/06/01补发毕业证书"));
    EXPECT_EQ(ReissueRemark(QStringLiteral("补考通过"), QStringLiteral("2025/06/01")), QStringLiteral("补考通过\r\n2025/06/01补发毕业证书"));
}

TEST_F(GraduationTest, TheBureauTurnsACompletedStudentIntoAGraduate)
{
    SignIn(server::demo::kBureauAdmin);
    OpenGraduation();
    drive = [](QDialog& d) {
        auto& f = dynamic_cast<TSelectXNForm&>(d);
        f.cobXN->setCurrentIndex(f.cobXN->findText(QStringLiteral("2023/2024学年")));
        f.actOk->trigger();
        return f.result();
    };
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblJY"), Qt::LeftButton);
    auto* page = Page<TByJYManForm>(3);
    ChooseNode(SchoolNode());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("学生结业转毕业处理(2024届)-%1").arg(kSchoolName));
    // Three completed students wait; one was converted before.
    ASSERT_EQ(page->cdsXsJY.RecordCount(), 3) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(page->actBy->isEnabled());
    EXPECT_FALSE(page->actPrint->isEnabled());
    page->pgcMain->setCurrentWidget(page->tabQuery);
    ASSERT_EQ(page->cdsXsBY.RecordCount(), 1);
    EXPECT_FALSE(page->actBy->isEnabled());
    EXPECT_TRUE(page->actPrint->isEnabled());
    page->pgcMain->setCurrentWidget(page->tabMain);

    // The dialog refuses an empty number; the remark keeps the student's own in front.
    TClientDataSet& completed = page->cdsXsJY;
    completed.First();
    const QString xh = FieldText(completed, "XH"), before = FieldText(completed, "BZ");
    drive = [this](QDialog& d) {
        auto& f = dynamic_cast<TByConfigForm&>(d);
        f.cedtBYZS->clear();
        f.actOk->trigger();
        EXPECT_EQ(failures.value(0), QStringLiteral("毕业证书号不能为空"));
        f.cedtBYZS->setText(QStringLiteral("2024000058"));
        f.actOk->trigger();
        return f.result();
    };
    answers = {QMessageBox::Yes};
    page->actBy->trigger();
    failures.removeAll(QStringLiteral("毕业证书号不能为空"));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(completed.RecordCount(), 2);
    EXPECT_FALSE(page->cdsXsBY.Active());
    const QList<QVariantList> stored = gateway->Db().Rows(
        QStringLiteral("SELECT XSZTM, BYZSH, BZ FROM XS_BYXX WHERE XH = ? AND XN = '2023/2024'"), {xh});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral("98"));
    EXPECT_EQ(stored[0][1].toString(), QStringLiteral("2024000058"));
    EXPECT_EQ(stored[0][2].toString(), ReissueRemark(before, SysInfo.ServerDate));

    // The bureau's own node closes both lists.
    TNaviNode bureau = SchoolNode();
    bureau.Level = 0;
    ChooseNode(bureau);
    EXPECT_FALSE(completed.Active());
    EXPECT_FALSE(page->cdsXsBY.Active());
}

} // namespace graduation_conversion_tests
