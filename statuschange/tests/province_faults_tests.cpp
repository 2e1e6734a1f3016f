// A move between counties whose sending server dies: two teqa-server processes, 470102 on
// 127.0.0.1 and 470103 on 127.0.0.2, the schools' forms and the sending county's approval page
// driving the move. The sending server is killed (SIGKILL) between the steps: after the
// registration reached 470103 and before its own, after its bureau's decision reached 470103 and
// before its own, inside a table's batches of the migration, and after the migration before it
// closed its side. After each restart the user repeats the step (or "继续迁移"), and the move
// completes exactly once: one roll record on the receiving server, the student transferred out
// on the sending one, every table of his as many rows on both, one decision per position and
// "33333333" on both.
#include "statuschange/tests/province_fixture.h"
#include "shell/tests/server_process.h"

#include "server/procedures/Procedures.h"
#include "statuschange/YdSpMFrm.h"
#include "testdata/DemoCounty.h"

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace province_faults_tests {

using namespace managetest;
using namespace yctest;

namespace {

const QString kPassword = testdata::DemoPassword();

class ProvinceFaults : public ProvinceTest {
protected:
    void SetUp() override
    {
        ProvinceTest::SetUp();
        port = FreePort(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
        password = kPassword;
        for (auto [county, c, address] : {std::tuple{kHomeCounty, &sending, "127.0.0.1"}, std::tuple{kOtherCounty, &receiving, "127.0.0.2"}}) {
            c->County = county;
            c->Address = QLatin1String(address);
            c->Db = dir.filePath(county + QStringLiteral(".db"));
            ASSERT_TRUE(testdata::CopyDemoCounty(c->Db, county)); // --demo finds it filled: nothing to hash
            c->Port = port;
            c->Password = kPassword;
            ASSERT_TRUE(c->Start()) << county.toStdString();
        }
        ASSERT_TRUE(receiving.Trust(sending));
        ASSERT_TRUE(sending.Trust(receiving));
        for (ServerProcess* c : {&sending, &receiving})
            NoUpperLevels(*c->Open());
        // The sending county's bureau approves the second grade's moves.
        sending.Open()->Exec(QStringLiteral("UPDATE SYS_YD_SP_ZX SET SFJYJ = '是' WHERE ZXLXM = '72' AND NJM = '12'"));
    }
    std::unique_ptr<IServerGateway> Road() override
    {
        return std::make_unique<FaultGateway>(ProvinceTest::Road(), before, after);
    }
    // The sending server dies at the first call matching the test, once.
    void KillSendingAt(FaultGateway::Hook& hook, std::function<bool(const QString&, const QString&, const QVariantList&)> when)
    {
        auto armed = std::make_shared<bool>(true);
        hook = [this, armed, when](const QString& name, const QString& address, const QVariantList& params) {
            if (!*armed || !when(name, address, params))
                return;
            *armed = false;
            sending.Kill();
            killed = true;
        };
    }
    void Restart()
    {
        ASSERT_TRUE(killed);
        killed = false;
        ASSERT_TRUE(sending.Start());
    }
    // The failure a step ended with.
    template <class F> QString Failure(F&& step)
    {
        try {
            step();
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    }

    ServerProcess sending, receiving;
    FaultGateway::Hook before, after;
    bool killed = false;
};

} // namespace

TEST_F(ProvinceFaults, AMoveInterruptedAtEachStepCompletesExactlyOnce)
{
    const TMover st = FreeMover(*sending.Open(), 0);
    const QString home = QStringLiteral("127.0.0.1"), other = QStringLiteral("127.0.0.2");

    // The registration reached 470103; 470102 dies before writing its own row.
    auto* out = OpenOut(st);
    KillSendingAt(after, [&](const QString& name, const QString& address, const QVariantList&) {
        return name == QLatin1String("open_xs_yd_zx_insert_sn_jbxx") && address == other;
    });
    answers = {QMessageBox::Yes};
    EXPECT_FALSE(Failure([&] { out->SaveData(); }).isEmpty());
    Restart();
    EXPECT_FALSE(Move(*receiving.Open(), st.Xh, "GUID_ID").isEmpty()) << "not withdrawn: 470102 never answered";
    EXPECT_TRUE(Move(*sending.Open(), st.Xh, "GUID_ID").isEmpty());
    // The user signs in again and saves the same registration again.
    SignInAgain(false, server::demo::kSchool1Admin);
    answers = {QMessageBox::Yes};
    out->SaveData();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    const QString guid = Move(*sending.Open(), st.Xh, "GUID_ID");
    EXPECT_EQ(Move(*receiving.Open(), st.Xh, "GUID_ID"), guid);

    // The receiving school agrees with a class; the sending county's bureau is left.
    auto* in = OpenIn();
    in->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgSH);
    ASSERT_TRUE(in->List(TYdXqnBaseManForm::pgSH).Locate(QStringLiteral("XH"), st.Xh));
    answers = {QMessageBox::Yes};
    in->actYesExecute(true);
    EXPECT_EQ(Move(*sending.Open(), st.Xh, "SPLXM"), QStringLiteral("33133333"));

    // The bureau of 470102 agrees on its approval page; its decision reaches 470103, then 470102 dies.
    const auto approval = [&] {
        SignInAt(false, server::demo::kBureauAdmin);
        OpenFresh({QStringLiteral("TYdSpManForm")}, U("学籍变更审批"), 40);
        QWidget* shown = panel->PageForm(0);
        EXPECT_TRUE(shown && shown->inherits("TYdSpManForm")) << failures.join(QLatin1Char('\n')).toStdString();
        return qobject_cast<TYdSpManForm*>(shown);
    };
    const auto agree = [&](TYdSpManForm* page) {
        TClientDataSet& list = page->List(TYdSpManForm::lsXX);
        EXPECT_TRUE(list.Locate(QStringLiteral("GUID_ID"), guid));
        list.Edit();
        list.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        list.Post();
        failures.clear();
        answers = {QMessageBox::Yes};
        page->actInsert->trigger();
        return failures.value(0);
    };
    KillSendingAt(after, [&](const QString& name, const QString& address, const QVariantList&) {
        return name == QLatin1String("open_xs_yd_sp_tmp_upate_outxian") && address == other;
    });
    EXPECT_FALSE(agree(approval()).isEmpty());
    Restart();
    EXPECT_EQ(Move(*receiving.Open(), st.Xh, "SPLXM"), QStringLiteral("33333333"));
    EXPECT_EQ(Move(*sending.Open(), st.Xh, "SPLXM"), QStringLiteral("33133333"));

    // The bureau agrees again: both approved, the migration starts; 470102 dies inside the
    // comments' batches.
    KillSendingAt(after, [&](const QString& name, const QString& address, const QVariantList& params) {
        return name == QLatin1String("pub_open_move_stu") && address == home && params.value(0).toInt() == 33
               && params.value(7).toString() == QLatin1String("XS_PY");
    });
    EXPECT_EQ(agree(approval()), U("数据迁移未完成！"));
    Restart();

    // 继续迁移 on "待对方县转学审批"; 470102 dies after the migration, before it closes its side;
    // then once more.
    const auto continueMove = [&] {
        TYdSpManForm* page = approval();
        page->pgcMain->setCurrentIndex(2);
        TClientDataSet& list = page->List(TYdSpManForm::lsD3);
        EXPECT_TRUE(list.Locate(QStringLiteral("GUID_ID"), guid));
        page->UpdateActions();
        EXPECT_TRUE(page->actContinueMove->isEnabled());
        failures.clear();
        page->actContinueMove->trigger();
        return failures.value(0);
    };
    KillSendingAt(before, [&](const QString& name, const QString& address, const QVariantList&) {
        return name == QLatin1String("open_xs_yd_zx_update_sn_move") && address == home;
    });
    EXPECT_FALSE(continueMove().isEmpty());
    Restart();
    EXPECT_EQ(continueMove(), QString());

    sending.Stop();
    receiving.Stop();
    const auto a = sending.Open(), b = receiving.Open();
    for (server::Store* db : {a.get(), b.get()}) {
        EXPECT_EQ(Move(*db, st.Xh, "SPLXM"), QStringLiteral("33333333"));
        EXPECT_EQ(Move(*db, st.Xh, "SFQY"), U("是"));
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM XS_YD_SP_RZ WHERE GUID_ID = ? GROUP BY WZ)"), {guid}).toInt(), 1);
    }
    EXPECT_EQ(b->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE XH = ? AND GUID_ID = ?"), {st.Xh, guid}).toInt(), 1);
    EXPECT_EQ(a->Scalar(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {st.Xh}).toString(), QStringLiteral("05"));
    EXPECT_EQ(b->Scalar(QStringLiteral("SELECT XSZT || XXDM FROM XS_JBXX WHERE XH = ?"), {st.Xh}).toString(), QStringLiteral("01") + kOtherSchool);
    // Every table of his records as many rows on both (the move's own registers aside).
    int tables = 0;
    for (const QVariantList& t : a->Rows(QStringLiteral("SELECT name FROM sqlite_master m WHERE type = 'table' AND name LIKE 'XS\\_%' ESCAPE '\\' "
                                                        "AND name NOT LIKE 'XS\\_YD\\_%' ESCAPE '\\' "
                                                        // a term's snapshot stays with the county that made it
                                                        "AND name NOT GLOB '*_[0-9][0-9][0-9][0-9][12]' "
                                                        "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE name = 'XH')"))) {
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XH = ?").arg(t[0].toString());
        const int rows = a->Scalar(count, {st.Xh}).toInt();
        if (rows == 0)
            continue;
        ++tables;
        EXPECT_EQ(b->Scalar(count, {st.Xh}).toInt(), rows) << t[0].toString().toStdString();
    }
    EXPECT_GE(tables, 4);
}

} // namespace province_faults_tests
