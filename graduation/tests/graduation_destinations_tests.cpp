// The destinations of last year's graduates, kept as the school's administrator would at the
// start of the school year: the year the page works on, the stage's destinations, the refusal of
// a graduate without one, the batch setting and a save that sends only the changed rows.
#include "graduation/tests/graduation_fixture.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "exchange/InitEditFrm.h"
#include "graduation/ByQXMFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/Store.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace graduation_destinations_tests {

using namespace managetest;

class Destinations : public GraduationTest {
protected:
    // Last year's graduated sixth-grade class whose destinations were left open.
    const QString kOpenClass = QStringLiteral("20181602");

    TByQXManForm* OpenDestinations()
    {
        OpenGraduation();
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblQX"), Qt::LeftButton);
        auto* page = Page<TByQXManForm>(5);
        TNaviNode node = ClassNode(kOpenClass, QStringLiteral("16"));
        node.Level2Name = QStringLiteral("六年级(2)班");
        ChooseNode(node);
        return page;
    }
    QString Stored(const QString& xh, const char* column)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT %1 FROM XS_BYXX WHERE XH = ? AND XN = ?").arg(QLatin1String(column)), {xh, TByQXManForm::GraduationYear()})
            .toString();
    }
};

TEST_F(Destinations, TheFirstTermKeepsLastYearsGraduates)
{
    struct Case {
        const char* term;
        const char* year;
    };
    const QString saved = SysInfo.XQ;
    SysInfo.XN = kYear;
    for (const Case& c : {Case{"上", "2023/2024"}, Case{"下", "2024/2025"}}) {
        SysInfo.XQ = QString::fromUtf8(c.term);
        EXPECT_EQ(TByQXManForm::GraduationYear(), QLatin1String(c.year)) << c.term;
    }
    SysInfo.XQ = saved;
}

// A school with no class graduated this year: the hint says to graduate one first.
TEST_F(Destinations, ASchoolWithoutGraduatedClassesSaysToRegisterTheGraduationFirst)
{
    auto* page = OpenDestinations();
    ChooseNode(SchoolNode());
    EXPECT_EQ(page->lblInfo->text(), QStringLiteral("提示: 操作前请先在左边索引栏里选择毕业班级，点击[批量设置]可以为选中的学生统一设置毕业去向。"));
    gateway->Db().Exec(QStringLiteral("UPDATE XX_BJ SET SFBYB = '否' WHERE XXDM = ?"), {kSchool});
    ChooseNode(ClassNode(kOpenClass, QStringLiteral("16")));
    ChooseNode(SchoolNode());
    EXPECT_EQ(page->lblInfo->text(), QStringLiteral("提示: 尚无已毕业班级，请先进行毕(结)业登记。"));
}

TEST_F(Destinations, AClassIsSetInABatchAndOnlyItsChangedRowsAreSent)
{
    auto* page = OpenDestinations();
    EXPECT_EQ(IndexLevels.NaviLevel3, 305);
    TClientDataSet& rows = page->cdsXsBYQX;
    ASSERT_TRUE(teqa::hasRows(rows)) << failures.join(u'\n').toStdString();

    // A primary class is offered the primary destinations only.
    QStringList offered;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectOneForm&>(d);
        for (TClientDataSet& codes = page->cdsMbBYQX; !codes.Eof(); codes.Next())
            offered << FieldText(codes, "BYQXSM");
        f.reject();
        return int(QDialog::Rejected);
    };
    ClickCellButton(page->dbgResult, "BYQXSM");
    EXPECT_TRUE(offered.contains(QStringLiteral("升入初中")));
    EXPECT_TRUE(offered.contains(QStringLiteral("出国")));
    EXPECT_FALSE(offered.contains(QStringLiteral("升入普通高中")));
    EXPECT_FALSE(offered.contains(QStringLiteral("就业")));

    // A graduate left without a destination stops the save before anything is sent.
    rows.First();
    while (!rows.Eof() && !FieldText(rows, "BYQXSM").isEmpty())
        rows.Next();
    ASSERT_FALSE(rows.Eof());
    const QString open = FieldText(rows, "XH");
    rows.Edit();
    rows.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("待定"));
    rows.Post();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures.value(0), QStringLiteral("学生%1的毕业去向不能为空!").arg(FieldText(rows, "XM")));
    EXPECT_TRUE(Stored(open, "BZ").isEmpty());
    failures.clear();

    // The batch gives every ticked graduate one destination and school; the save stores them.
    drive = [](QDialog& d) {
        auto& f = dynamic_cast<TInitEditForm&>(d);
        f.Radios[0]->click();
        // The code table's destinations of the class's stage.
        EXPECT_LT(f.cobInit->findText(QStringLiteral("升入普通高中")), 0);
        f.cobInit->setCurrentIndex(f.cobInit->findText(QStringLiteral("升入初中")));
        EXPECT_EQ(f.cobInit->currentText(), QStringLiteral("升入初中"));
        f.btnInit->click();
        f.Radios[1]->click();
        f.cobInit->setEditText(QStringLiteral("示范县第一初级中学"));
        f.btnInit->click();
        return int(QDialog::Rejected);
    };
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    page->actInsert->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(Stored(open, "BYQXSM"), QStringLiteral("升入初中"));
    EXPECT_EQ(Stored(open, "LQXXMC"), QStringLiteral("示范县第一初级中学"));
    EXPECT_EQ(Stored(open, "BZ"), QStringLiteral("待定"));

    // One row changed afterwards is the one row written.
    const qint64 last = gateway->Db().Scalar(QStringLiteral("SELECT MAX(RZID) FROM SYS_XGRZ")).toLongLong();
    rows.Last();
    rows.Edit();
    rows.FieldByName(QStringLiteral("LQXXMC"))->SetAsString(QStringLiteral("示范县第二初级中学"));
    rows.Post();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(gateway->Db()
                  .Scalar(QStringLiteral("SELECT COUNT(DISTINCT JLZJ) FROM SYS_XGRZ WHERE RZID > ? AND BM = 'XS_BYXX'"), {last})
                  .toInt(),
              1);
    EXPECT_EQ(Stored(FieldText(rows, "XH"), "LQXXMC"), QStringLiteral("示范县第二初级中学"));
}

} // namespace graduation_destinations_tests
