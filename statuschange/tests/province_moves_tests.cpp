// The two forms of a move between counties, 转往省内 and 省内转入, driven as the schools' users
// drive them against two real county servers in this process (470102 on 127.0.0.1, 470103 on
// 127.0.0.2, one port, each trusting the other's tickets): a registration writes one row on each
// server, the other school's agreement with a class completes the move, migrates the student's
// archive and closes both sides; a refusal moves nothing; a withdrawal clears both servers, and
// a registration the own server refuses is withdrawn on the other again.
#include "statuschange/tests/statuschange_fixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/core/PasswordHash.h"
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"
#include "shell/SelectOneFrm.h"
#include "statuschange/MoveStuFrm.h"
#include "statuschange/YdSelectFrm.h"
#include "statuschange/YdZcSnMFrm.h"
#include "statuschange/YdZrDlg2Frm.h"
#include "statuschange/YdZrDlgFrm.h"
#include "statuschange/YdZrSnMFrm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

using namespace managetest;
using namespace yctest;

namespace {

const QString kPassword = QStringLiteral("Province-Pass-4");
const QString kHome = QString::fromLatin1(server::demo::kCounty);
const QString kOther = QString::fromLatin1(server::demo::kNeighbourCounty);
const QString kOtherSchool = QString::fromLatin1(server::demo::kNeighbourSchool1);
const QString kOtherSchoolName = QString::fromUtf8(server::demo::kNeighbourSchool1Name);

server::ServerRuntime* StartCounty(const QTemporaryDir& dir, const QString& county, const QString& address, int port)
{
    auto* runtime = new server::ServerRuntime(server::demoCountyOptions(dir.filePath(county), county, address, port, kPassword),
                                              [](const QString&) {});
    runtime->start();
    return runtime;
}

class ProvinceMoves : public StatusChangeTest {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_home = StartCounty(*s_dir, kHome, QStringLiteral("127.0.0.1"), 0);
        s_other = StartCounty(*s_dir, kOther, QStringLiteral("127.0.0.2"), s_home->port());
        server::TrustCounty(s_other->db(), kHome, s_home->ticketKey());
        server::TrustCounty(s_home->db(), kOther, s_other->ticketKey());
        // A move of the first and second grades needs no level above the schools, so that the
        // other school's agreement completes it.
        for (server::ServerRuntime* s : {s_home, s_other})
            s->db().Exec(QStringLiteral("UPDATE SYS_YD_SP_ZX SET SFZXXX = '否', SFJYJ = '否', SFDSJYJ = '否' "
                                        "WHERE ZXLXM IN ('72', '42') AND NJM IN ('11', '12')"));
    }
    static void TearDownTestSuite()
    {
        delete s_other;
        delete s_home;
        delete s_dir;
    }

    void SetUp() override
    {
        StatusChangeTest::SetUp();
        UiSeams::SetModalHook([this](QDialog& d) {
            dialogs << QString::fromLatin1(d.metaObject()->className());
            if (auto* pick = qobject_cast<TSelectOneForm*>(&d)) {
                TClientDataSet* ds = pick->dsResult.DataSet();
                for (const char* key : {"SXM", "XXDM", "BJBH"})
                    if (ds->FindField(QLatin1String(key)) && ds->Locate(QLatin1String(key), pickKey))
                        return int(QDialog::Accepted);
                return int(QDialog::Rejected);
            }
            if (auto* classes = qobject_cast<TYdZrDialog2Form*>(&d)) {
                classes->cobBJ->setCurrentIndex(0);
                return int(QDialog::Accepted);
            }
            if (auto* search = qobject_cast<TYdZrDialogForm*>(&d)) {
                // The student found by his main number at the first school of the other county.
                search->CountyCode = kHome;
                MBDataModule->RemoteBureauAddress(kHome, search->ServerAddress);
                search->SchoolCode = QString::fromLatin1(server::demo::kSchool1);
                search->cedtSFZ->setText(sfz);
                search->actSearchExecute();
                return int(QDialog::Accepted);
            }
            if (auto* move = qobject_cast<TMoveStuForm*>(&d)) {
                // Runs as on its first showing; then the user closes it with its button.
                move->Started = true;
                move->ReadBatchSize();
                move->RunMigration();
                move->actOkExecute();
                return move->result();
            }
            return int(QDialog::Rejected);
        });
    }

    // Signs in at a county's server as a fresh client would (its own cache folder).
    void SignInAt(server::ServerRuntime* county, const char* user)
    {
        delete MBDataModule;
        qputenv("TEQA_CLIENT_DIR", dir.filePath(QStringLiteral("client-%1").arg(++signIns)).toUtf8());
        RemoteServerDataModule->ChannelConfig().DirectPort = s_home->port();
        RemoteServerDataModule->ChannelConfig().TimeoutMs = 30000;
        RemoteServerDataModule->SetGateway(RemoteServerDataModule->MakeRemoteGateway(&context));
        RemoteServerDataModule->OnConfirmCertificate = [](const QString&, const QString&) { return true; };
        const QString name = QLatin1String(user);
        RemoteServerDataModule->ServerLogin(name, server::LoginDigest(name, kPassword), int(s_home->port()),
                                            county == s_home ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.2"));
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
    }
    template <class T>
    T* OpenKind(int page)
    {
        OpenFunction(kFunction33, U("学籍变更"));
        Page<TYdSelectForm>(0)->OpenKind(page);
        return Page<T>(page);
    }

    // 省内转入 at the other county's first school, signed in there as its administrator.
    TYdZrSnManForm* OpenIn()
    {
        SignInAt(s_other, server::demo::kSchool1Admin);
        auto* in = OpenKind<TYdZrSnManForm>(10);
        TNaviNode school = SchoolNode();
        school.Level0Code = kOther;
        school.Level1Code = kOtherSchool;
        school.Level1Name = kOtherSchoolName;
        ChooseNode(school);
        return in;
    }

    // A second grader of the home county's first school, free of status changes, with his class.
    struct Student {
        QString Xh, Xm, Sfz, Bjbh, Bjmc;
    };
    Student FreeStudent(int skip)
    {
        const auto rows = s_home->db().Rows(
            QStringLiteral("SELECT XH, XM, SFZ, BJBH, BJMC FROM XS_JBXX s WHERE XXDM = ? AND NJM = '12' AND XSZT = '01' "
                           "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH LIMIT 1 OFFSET ?"),
            {QString::fromLatin1(server::demo::kSchool1), skip});
        return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(), rows[0][3].toString(), rows[0][4].toString()};
    }
    static QString Move(server::ServerRuntime* county, const QString& xh, const char* column)
    {
        return county->db()
            .Scalar(QStringLiteral("SELECT %1 FROM XS_YD_ZX_TMP WHERE XH = ? AND ZXLXM IN ('72', '42') ORDER BY ID DESC")
                        .arg(QLatin1String(column)),
                    {xh})
            .toString();
    }
    static int Count(server::ServerRuntime* county, const QString& sql, const QVariantList& binds)
    {
        return county->db().Scalar(sql, binds).toInt();
    }

    // The sending school's registration on 转往省内 of the student to the other county's first school.
    TYdZcSnManForm* RegisterOut(const Student& st)
    {
        SignInAt(s_home, server::demo::kSchool1Admin);
        auto* out = OpenKind<TYdZcSnManForm>(6);
        TNaviNode node = StudentNode(st.Xh, st.Xm, st.Bjbh);
        node.GradeCode = QStringLiteral("12");
        node.Level2Name = st.Bjmc;
        ChooseNode(node);
        EXPECT_TRUE(out->actInsert->isEnabled());
        out->actInsert->trigger();
        pickKey = kOther;
        out->actSelSXExecute();
        pickKey = kOtherSchool;
        out->actSelXXExecute();
        TClientDataSet& row = out->List(TYdXqnBaseManForm::pgMain);
        row.FieldByName(QStringLiteral("ZXYY"))->SetAsString(QStringLiteral("随父母搬迁"));
        answers = {QMessageBox::Yes};
        out->SaveData();
        return out;
    }

    static QTemporaryDir* s_dir;
    static server::ServerRuntime* s_home;
    static server::ServerRuntime* s_other;
    remoting::ClientContext context;
    int signIns = 0;
    QStringList dialogs;
    QString pickKey, sfz;
};

QTemporaryDir* ProvinceMoves::s_dir = nullptr;
server::ServerRuntime* ProvinceMoves::s_home = nullptr;
server::ServerRuntime* ProvinceMoves::s_other = nullptr;

} // namespace

TEST_F(ProvinceMoves, AMoveOutAgreedWithAClassMovesTheArchiveAndClosesBothSides)
{
    const Student st = FreeStudent(0);
    RegisterOut(st);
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
    TClientDataSet& waiting = in->List(TYdXqnBaseManForm::pgSH);
    ASSERT_TRUE(waiting.Locate(QStringLiteral("XH"), st.Xh));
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

TEST_F(ProvinceMoves, ARefusalMovesNothingAndAWithdrawalClearsBothServers)
{
    const Student refused = FreeStudent(1);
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
    const Student pending = FreeStudent(2);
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
    const Student st = FreeStudent(3);
    sfz = st.Sfz;
    auto* in = OpenIn();
    answers = {QMessageBox::Yes};
    in->actInsertExecute();
    TClientDataSet& row = in->List(TYdXqnBaseManForm::pgMain);
    ASSERT_EQ(row.FieldByName(QStringLiteral("XH"))->AsString(), st.Xh);
    EXPECT_EQ(row.FieldByName(QStringLiteral("YSXM"))->AsString(), kHome);
    row.FieldByName(QStringLiteral("ZXYY"))->SetAsString(QStringLiteral("随父母搬迁"));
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
