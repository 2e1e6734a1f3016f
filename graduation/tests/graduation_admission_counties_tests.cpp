// The entry page of the junior school of 470102 entering a graduate of 470103 whom both bureaus
// approved, against the two county servers in this process over TLS (470103 trusting 470102's
// tickets): his archive comes over from 470103, which releases him, and he enters the roll here;
// with 470103's server stopped his row says so and nothing changes.
#include "graduation/tests/graduation_fixture.h"

#include "shell/tests/counties_fixture.h"

#include "core/DataUtils.h"
#include "exchange/MoveStuFrm.h"
#include "graduation/ZsRKMFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "server/core/Store.h"
#include "server/host/DelegationTicket.h"
#include "shell/LinkSelectFrm.h"

#include <QAction>
#include <QLabel>
#include <QTest>

namespace graduation_admission_counties_tests {

using namespace managetest;

const QString kHome = QString::fromLatin1(server::demo::kCounty);
const QString kOther = QString::fromLatin1(server::demo::kNeighbourCounty);
const QString kJunior = QString::fromLatin1(server::demo::kSchool2);

class CountyEntry : public OverTls<GraduationTest> {
protected:
    std::unique_ptr<server::ServerRuntime> home, other;
    QString xh, klass; // the approved graduate of 470103 in his new class here
    int moves = 0;

    void SetUp() override
    {
        OverTls::SetUp();
        home = StartCounty(dir, kHome, QStringLiteral("127.0.0.1"), 0);
        port = home->port();
        other = StartCounty(dir, kOther, QStringLiteral("127.0.0.2"), port);
        server::TrustCounty(other->db(), kHome, home->ticketKey());
        const QVariantList admitted = home->db()
                                          .Rows(QStringLiteral("SELECT XH, LQBJBH FROM XS_BYXX WHERE LQXXDM = ? AND BYSXM = ? AND ZSSPM = '1111' "
                                                               "AND COALESCE(LQBJBH, '') <> '' AND COALESCE(SFRK, '否') <> '是'"),
                                                {kJunior, kOther})
                                          .value(0);
        ASSERT_EQ(admitted.size(), 2) << "the demo's assigned graduate of the other county";
        xh = admitted[0].toString();
        klass = admitted[1].toString();
        // The migration dialog runs as on its first showing and is closed with its button.
        UiSeams::SetModalHook([this](QDialog& d) {
            auto* move = qobject_cast<TMoveStuForm*>(&d);
            if (!move)
                return drive ? drive(d) : int(QDialog::Rejected);
            ++moves;
            move->Started = true;
            move->RunMigration();
            if (move->result() == 0)
                move->actOkExecute();
            return move->result();
        });
    }
    void TearDown() override
    {
        OverTls::TearDown(); // the client signs out while its server still runs
        other.reset();
        home.reset();
    }

    // The junior school's administrator on the entry page with the graduate's class chosen and
    // only him ticked.
    TZsRKManForm* OpenClass()
    {
        SignInAt(false, server::demo::kSchool2Admin);
        OpenAdmission();
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblXSRK"), Qt::LeftButton);
        auto* page = Page<TZsRKManForm>(3);
        TNaviNode node;
        node.Level = 2;
        node.Level1Code = kJunior;
        node.Level1Name = QString::fromUtf8(server::demo::kSchool2Name);
        node.Level2Code = klass;
        node.Level2Name = klass;
        node.GradeCode = QStringLiteral("21");
        ChooseNode(node);
        EXPECT_TRUE(page->cdsXsZsRK.Locate(QStringLiteral("XH"), xh));
        page->cdsXsZsRK.Edit();
        page->cdsXsZsRK.FieldByName(QStringLiteral("SELECT"))->SetAsString(QStringLiteral("1"));
        page->cdsXsZsRK.Post();
        return page;
    }
    // The row as the grid shows it: entered, and the run's outcome.
    QString Row(TZsRKManForm* page)
    {
        EXPECT_TRUE(page->cdsXsZsRK.Locate(QStringLiteral("XH"), xh));
        const int row = page->cdsXsZsRK.RecNo() - 1;
        QStringList shown;
        for (const char* field : {"SFRK", "RKRESULT"})
            for (int c = 0; c < page->dbgResult->ColumnCount(); ++c)
                if (page->dbgResult->Column(c)->FieldName == QLatin1String(field))
                    shown << page->dbgResult->model()->index(row, c).data().toString();
        return shown.join(u'/');
    }
    QString Stored(server::ServerRuntime& county, const QString& sql) { return county.db().Scalar(sql, {xh}).toString(); }
};

TEST_F(CountyEntry, TheArchiveComesOverAndTheGraduateEntersTheRoll)
{
    auto* page = OpenClass();
    ASSERT_EQ(Stored(*home, QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?")), QStringLiteral("0"));
    answers = {QMessageBox::Yes};
    page->actInsert->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(Row(page), QStringLiteral("是/入库成功"));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("入库完成！\r\n\r\n已成功将 1 个(其中 1 个外地生)学生入库")))
        << messages.last().toStdString();
    // His record came from his county and stands in his new class; his county released him.
    EXPECT_EQ(Stored(*home, QStringLiteral("SELECT XXDM || '/' || BJBH || '/' || XSZT FROM XS_JBXX WHERE XH = ?")),
              kJunior + u'/' + klass + QStringLiteral("/01"));
    EXPECT_EQ(Stored(*home, QStringLiteral("SELECT SFRK FROM XS_BYXX WHERE XH = ?")), QStringLiteral("是"));
    EXPECT_EQ(Stored(*other, QStringLiteral("SELECT SFSF FROM XS_BYXX WHERE XH = ?")), QStringLiteral("是"));
}

TEST_F(CountyEntry, AStoppedServerOfHisCountyLeavesTheRowUnentered)
{
    auto* page = OpenClass();
    other.reset();
    answers = {QMessageBox::Yes};
    page->actInsert->trigger();
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(Row(page), QStringLiteral("否/网络不通"));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("入库完成！\r\n\r\n已成功将 0 个(其中 0 个外地生)学生入库")))
        << messages.last().toStdString();
    EXPECT_EQ(Stored(*home, QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?")), QStringLiteral("0"));
    EXPECT_EQ(Stored(*home, QStringLiteral("SELECT COALESCE(SFRK, '否') FROM XS_BYXX WHERE XH = ?")), QStringLiteral("否"));
}

} // namespace graduation_admission_counties_tests
