// The two forms of a move between counties, 转往省内 and 省内转入, driven as the schools' users
// drive them against two real county servers in this process (470102 on 127.0.0.1, 470103 on
// 127.0.0.2, one port, each trusting the other's tickets): a registration writes one row on each
// server, the other school's agreement with a class completes the move, migrates the student's
// archive and closes both sides; a refusal moves nothing; a withdrawal clears both servers, and
// a registration the own server refuses is withdrawn on the other again.
#include "statuschange/tests/province_fixture.h"

#include "core/CcClientDataSet.h"
#include "core/widgets/CcEdit.h"
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"
#include "statuschange/YdZcXqnMFrm.h"

#include <QLabel>

// Its own namespace: the test files of a binary are compiled together.
namespace province_moves_tests {

using namespace managetest;
using namespace yctest;

namespace {

class ProvinceMoves : public ProvinceTest {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_home = StartCounty(*s_dir, kHomeCounty, QStringLiteral("127.0.0.1"), 0).release();
        s_other = StartCounty(*s_dir, kOtherCounty, QStringLiteral("127.0.0.2"), s_home->port()).release();
        server::TrustCounty(s_other->db(), kHomeCounty, s_home->ticketKey());
        server::TrustCounty(s_home->db(), kOtherCounty, s_other->ticketKey());
        for (server::ServerRuntime* s : {s_home, s_other})
            NoUpperLevels(s->db());
    }
    static void TearDownTestSuite()
    {
        delete s_other;
        delete s_home;
        delete s_dir;
    }
    void SetUp() override
    {
        ProvinceTest::SetUp();
        port = s_home->port();
    }

    static int Count(server::ServerRuntime* county, const QString& sql, const QVariantList& binds)
    {
        return county->db().Scalar(sql, binds).toInt();
    }
    static QString Move(server::ServerRuntime* county, const QString& xh, const char* column)
    {
        return ProvinceTest::Move(county->db(), xh, column);
    }
    TMover FreeStudent(int skip) { return FreeMover(s_home->db(), skip); }

    // The sending school's registration on 转往省内 of the student to the other county's first school.
    TYdZcSnManForm* RegisterOut(const TMover& st)
    {
        auto* out = OpenOut(st);
        answers = {QMessageBox::Yes};
        out->SaveData();
        return out;
    }

    static QTemporaryDir* s_dir;
    static server::ServerRuntime* s_home;
    static server::ServerRuntime* s_other;
};

QTemporaryDir* ProvinceMoves::s_dir = nullptr;
server::ServerRuntime* ProvinceMoves::s_home = nullptr;
server::ServerRuntime* ProvinceMoves::s_other = nullptr;

} // namespace

// Between counties the question before another page names the page left; 取消 keeps the page
// and the registration, 否 drops it.
TEST_F(ProvinceMoves, LeavingThePageOfAnUnsavedRegistrationAsksFirst)
{
    const TMover st = FreeStudent(0);
    sfz = st.Sfz;
    for (bool sending : {true, false}) {
        SCOPED_TRACE(sending);
        TYdXqnBaseManForm* page = nullptr;
        if (sending) {
            page = OpenOut(st);
        } else {
            auto* in = OpenIn();
            answers = {QMessageBox::Yes};
            in->actInsertExecute();
            page = in;
        }
        TClientDataSet& row = page->List(TYdXqnBaseManForm::pgMain);
        ASSERT_EQ(row.State(), dsInsert);
        const QString asked = U("%1尚未保存，需要保存吗?").arg(page->pgcMain->tabText(TYdXqnBaseManForm::pgMain));
        messages.clear();
        answers = {QMessageBox::Cancel};
        page->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgSH);
        EXPECT_EQ(messages, QStringList{asked});
        EXPECT_EQ(page->Page(), TYdXqnBaseManForm::pgMain);
        EXPECT_EQ(row.State(), dsInsert);
        messages.clear();
        answers = {QMessageBox::No};
        page->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgShNo);
        EXPECT_EQ(messages, QStringList{asked});
        EXPECT_EQ(page->Page(), TYdXqnBaseManForm::pgShNo);
        EXPECT_FALSE(page->IsModified());
    }
    EXPECT_EQ(Move(s_home, st.Xh, "GUID_ID"), QString());
    EXPECT_EQ(Move(s_other, st.Xh, "GUID_ID"), QString());
}

TEST_F(ProvinceMoves, AMoveOutAgreedWithAClassMovesTheArchiveAndClosesBothSides)
{
    const TMover st = FreeStudent(0);
    auto* out = OpenOut(st);
    // The chosen county shows in its edit, a lookup of the county code the choice wrote.
    EXPECT_EQ(out->cdbeZWSX->text(), U("南湖区"));
    // An empty reason stops the save before its question, and the row stays as typed.
    TClientDataSet& row = out->List(TYdXqnBaseManForm::pgMain);
    row.FieldByName(QStringLiteral("ZXYY"))->SetAsString(QString());
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(failures, QStringList{U("转学原因不能为空!")});
    EXPECT_EQ(row.State(), dsInsert);
    EXPECT_EQ(Move(s_home, st.Xh, "GUID_ID"), QString());
    failures.clear();
    row.FieldByName(QStringLiteral("ZXYY"))->SetAsString(U("随父母搬迁"));
    answers = {QMessageBox::Yes};
    out->SaveData();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    // One row on each server under one key, the sending one "72", the receiving one "42", both
    // waiting for the receiving school only.
    const QString guid = Move(s_home, st.Xh, "GUID_ID");
    ASSERT_FALSE(guid.isEmpty());
    EXPECT_EQ(Move(s_other, st.Xh, "GUID_ID"), guid);
    EXPECT_EQ(Move(s_home, st.Xh, "ZXLXM"), QStringLiteral("72"));
    EXPECT_EQ(Move(s_other, st.Xh, "ZXLXM"), QStringLiteral("42"));
    EXPECT_EQ(Move(s_home, st.Xh, "SPLXM"), QStringLiteral("33331333"));
    EXPECT_EQ(Move(s_other, st.Xh, "SPLXM"), QStringLiteral("33331333"));
    EXPECT_EQ(messages.last(), U("已保存转往省内登记, 本次学籍变更需要先经过对方学校同意!"));

    // The receiving school agrees on 省内转入 with a class of the grade.
    auto* in = OpenIn();
    in->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgSH);
    EXPECT_TRUE(in->findChild<QLabel*>(QStringLiteral("lblSHHint"))->text().startsWith(U("注：下面是省内其他县区学校提交的转入申请")));
    TClientDataSet& waiting = in->List(TYdXqnBaseManForm::pgSH);
    ASSERT_TRUE(waiting.Locate(QStringLiteral("XH"), st.Xh));
    EXPECT_EQ(waiting.FieldByName(QStringLiteral("XXXDMLooK"))->AsString(), QString::fromUtf8(server::demo::kNeighbourSchool1Name));
    // The class is asked first: leaving its dialog asks nothing and decides nothing.
    refuseClass = true;
    messages.clear();
    in->actYesExecute(true);
    refuseClass = false;
    EXPECT_TRUE(dialogs.contains(QStringLiteral("TYdZrDialog2Form")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Move(s_other, st.Xh, "SPLXM"), QStringLiteral("33331333"));
    answers = {QMessageBox::Yes};
    in->actYesExecute(true);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.last(), U("转入成功！请到已转入查询页面中查看。"));
    EXPECT_TRUE(dialogs.contains(QStringLiteral("TMoveStuForm")));

    // Approved and moved on both sides; the student sits in the chosen class at the receiving
    // school with a new auxiliary number, and is transferred out at the sending one.
    for (server::ServerRuntime* s : {s_home, s_other}) {
        EXPECT_EQ(Move(s, st.Xh, "SPLXM"), QStringLiteral("33333333"));
        EXPECT_EQ(Move(s, st.Xh, "SFQY"), U("是"));
    }
    const auto placed = s_other->db().Rows(QStringLiteral("SELECT XXDM, BJBH, XSZT, XJFH FROM XS_JBXX WHERE XH = ?"), {st.Xh});
    ASSERT_EQ(placed.size(), 1);
    EXPECT_EQ(placed[0][0].toString(), kOtherSchool);
    EXPECT_EQ(placed[0][1].toString(), Move(s_other, st.Xh, "XBJBH"));
    EXPECT_EQ(placed[0][2].toString(), QStringLiteral("01"));
    EXPECT_EQ(placed[0][3].toString(), Move(s_other, st.Xh, "XJFH2"));
    EXPECT_EQ(s_home->db().Scalar(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {st.Xh}).toString(), QStringLiteral("05"));
    // Every record of his moved whole (the comments as one of them).
    const QString comments = QStringLiteral("SELECT COUNT(*) FROM XS_PY WHERE XH = ?");
    EXPECT_GT(Count(s_home, comments, {st.Xh}), 0);
    EXPECT_EQ(Count(s_other, comments, {st.Xh}), Count(s_home, comments, {st.Xh}));
}

// The county and the school come only from their choices: a save without one names it before the
// question, the cursor on its edit, and nothing reaches either server.
TEST_F(ProvinceMoves, AMoveOutSavedWithoutItsCountyOrSchoolNamesWhatIsMissing)
{
    const TMover st = FreeStudent(4);
    auto* out = NewOut(st);
    TClientDataSet& row = out->List(TYdXqnBaseManForm::pgMain);
    row.FieldByName(QStringLiteral("ZXYY"))->SetAsString(QStringLiteral("随父母搬迁"));
    const struct {
        const char* Pick; // the choice made before the save
        const char* Refusal;
        TCcDBEdit* Edit;
    } cases[] = {{nullptr, "请先选择转往县区", out->cdbeZWSX}, {"county", "请先点击“选择”按钮选择要转往的学校！", out->cdbeZWXX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refusal);
        if (c.Pick) {
            pickKey = kOtherCounty;
            out->actSelSXExecute();
        }
        messages.clear();
        failures.clear();
        answers = {QMessageBox::Yes};
        ShortCut(Qt::Key_S);
        EXPECT_EQ(failures, QStringList{U(c.Refusal)});
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(out->focusWidget(), c.Edit);
        EXPECT_EQ(row.State(), dsInsert);
    }
    EXPECT_TRUE(Move(s_home, st.Xh, "GUID_ID").isEmpty());
    EXPECT_TRUE(Move(s_other, st.Xh, "GUID_ID").isEmpty());
}

TEST_F(ProvinceMoves, ARefusalMovesNothingAndAWithdrawalClearsBothServers)
{
    const TMover refused = FreeStudent(1);
    RegisterOut(refused);
    auto* in = OpenIn();
    in->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgSH);
    ASSERT_TRUE(in->List(TYdXqnBaseManForm::pgSH).Locate(QStringLiteral("XH"), refused.Xh));
    answers = {QMessageBox::Yes};
    in->actYesExecute(false);
    EXPECT_EQ(messages.last(), U("操作成功！请到审核未通过页面查看。"));
    EXPECT_FALSE(dialogs.contains(QStringLiteral("TYdZrDialog2Form")) || dialogs.contains(QStringLiteral("TMoveStuForm")));
    EXPECT_EQ(Move(s_home, refused.Xh, "SPLXM"), QStringLiteral("33332333"));
    EXPECT_EQ(Move(s_other, refused.Xh, "SPLXM"), QStringLiteral("33332333"));
    EXPECT_EQ(Count(s_other, QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?"), {refused.Xh}), 0);

    // A pending registration of the own county goes from both servers.
    const TMover pending = FreeStudent(2);
    auto* out = RegisterOut(pending);
    TClientDataSet& mine = out->List(TYdXqnBaseManForm::pgMain);
    ASSERT_TRUE(mine.Locate(QStringLiteral("XH"), pending.Xh));
    out->UpdateActions();
    ASSERT_TRUE(out->actDelete->isEnabled());
    answers = {QMessageBox::Yes};
    out->actDeleteExecute();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    for (server::ServerRuntime* s : {s_home, s_other})
        EXPECT_TRUE(Move(s, pending.Xh, "GUID_ID").isEmpty());
}

TEST_F(ProvinceMoves, ARegistrationTheOwnServerRefusesIsWithdrawnOnTheOther)
{
    const TMover st = FreeStudent(3);
    sfz = st.Sfz;
    auto* in = OpenIn();
    answers = {QMessageBox::Yes};
    in->actInsertExecute();
    TClientDataSet& row = in->List(TYdXqnBaseManForm::pgMain);
    ASSERT_EQ(row.FieldByName(QStringLiteral("XH"))->AsString(), st.Xh);
    EXPECT_EQ(row.FieldByName(QStringLiteral("YSXM"))->AsString(), kHomeCounty);
    EXPECT_EQ(in->cdbeZWSX->text(), U("示范县"));
    row.FieldByName(QStringLiteral("ZXYY"))->SetAsString(QStringLiteral("随父母搬迁"));
    // No class chosen: it is asked for before the question, and neither server hears of the move.
    messages.clear();
    failures.clear();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("请先点击“选择”按钮选择要转入的班级！")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(in->focusWidget(), in->cdbeXBJ);
    EXPECT_TRUE(Move(s_home, st.Xh, "GUID_ID").isEmpty());
    // A class that is not one of the grade's (gone since it was chosen): the own server refuses
    // the row after the sending server accepted its own.
    row.FieldByName(QStringLiteral("XBJBH"))->SetAsString(QStringLiteral("99999999"));
    answers = {QMessageBox::Yes};
    QString refusal;
    try {
        in->SaveData();
    } catch (const AppError& e) {
        refusal = e.message();
    }
    EXPECT_TRUE(refusal.contains(U("请选择要转入的班级! 只能转入到同年级班级。"))) << refusal.toStdString();
    EXPECT_TRUE(Move(s_home, st.Xh, "GUID_ID").isEmpty()) << "withdrawn on the sending server";
    EXPECT_TRUE(Move(s_other, st.Xh, "GUID_ID").isEmpty());
    EXPECT_TRUE(in->HasUnsavedChanges()) << "the row stays to be corrected";
}

TEST_F(ProvinceMoves, AnotherClassOfTheSchoolLoadsTheWaitingListAgainOnlyBetweenCounties)
{
    // The lists between counties are asked for the node's class; those within the county only
    // for its school, so another class of the same school keeps them.
    const auto classes = s_home->db().Rows(QStringLiteral("SELECT BJBH, NJM FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY BJBH LIMIT 2"),
                                           {kSchool, kYear, kTerm});
    ASSERT_EQ(classes.size(), 2);
    const QString changed = U("家长工作调动（改）");
    const struct {
        int Page;
        bool Reloads;
    } cases[] = {{5, false}, {6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page);
        SignInAt(false, server::demo::kSchool1Admin);
        TYdXqnBaseManForm* out = c.Page == 6 ? static_cast<TYdXqnBaseManForm*>(OpenKind<TYdZcSnManForm>(6)) : OpenKind<TYdZcXqnManForm>(5);
        ChooseNode(ClassNode(classes[0][0].toString(), classes[0][1].toString()));
        TClientDataSet& list = out->List(TYdXqnBaseManForm::pgMain);
        ASSERT_TRUE(list.Active() && list.RecordCount() > 0);
        const QString guid = list.FieldByName(QStringLiteral("GUID_ID"))->AsString();
        const QString reason = list.FieldByName(QStringLiteral("ZXYY"))->AsString();
        s_home->db().Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET ZXYY = ? WHERE GUID_ID = ?"), {changed, guid});
        ChooseNode(ClassNode(classes[1][0].toString(), classes[1][1].toString()));
        s_home->db().Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET ZXYY = ? WHERE GUID_ID = ?"), {reason, guid});
        ASSERT_TRUE(list.Locate(QStringLiteral("GUID_ID"), guid));
        EXPECT_EQ(list.FieldByName(QStringLiteral("ZXYY"))->AsString() == changed, c.Reloads);
    }
}

TEST_F(ProvinceMoves, TheReceivingSchoolsDecisionPageNamesTheSendingCountyByTheCountyListsSecondText)
{
    // The county list's two texts made to differ, so that the columns show which they read.
    const QString second = U("示范市示范县");
    s_other->db().Exec(QStringLiteral("UPDATE MB_KVSX SET SXSM2 = ? WHERE SXM = ?"), {second, kHomeCounty});
    auto* in = OpenIn();
    s_other->db().Exec(QStringLiteral("UPDATE MB_KVSX SET SXSM2 = SXSM WHERE SXM = ?"), {kHomeCounty});
    const QString first = in->cdsKVSX->Locate(QStringLiteral("SXM"), kHomeCounty)
                              ? in->cdsKVSX->FieldByName(QStringLiteral("SXSM"))->AsString()
                              : QString();
    ASSERT_FALSE(first.isEmpty());
    for (const auto& [page, text] : {std::pair{int(TYdXqnBaseManForm::pgMain), first}, std::pair{int(TYdXqnBaseManForm::pgSH), second}}) {
        SCOPED_TRACE(page);
        in->pgcMain->setCurrentIndex(page);
        TClientDataSet& list = in->List(page);
        ASSERT_TRUE(list.Locate(QStringLiteral("YSXM"), kHomeCounty));
        EXPECT_EQ(list.FieldByName(QStringLiteral("YSXMLook"))->AsString(), text);
    }
}

// The filled approval form names the receiving school with its bureau, as the other county reads
// it; the blank form names the school alone.
TEST_F(ProvinceMoves, TheApprovalFormNamesTheReceivingSchoolWithItsBureau)
{
    auto* in = OpenIn();
    const QString school = QString::fromUtf8(server::demo::kNeighbourSchool1Name);
    ASSERT_FALSE(SysInfo.UnitName.isEmpty());
    EXPECT_EQ(in->PrintExtra(12, false), school + QStringLiteral("(") + SysInfo.UnitName + QStringLiteral(")"));
    EXPECT_EQ(in->PrintExtra(12, true), school);
}

} // namespace province_moves_tests
