// The fitness results' entry page against the demo county's server in-process: results scored
// from the standards as they are typed and stored as the server scored them, a cleared result
// deleting its row, the third class's students added and removed by hand, the results taken
// from the physical-health standard records, and the prescribed optional items' dialog with its
// guards and the deletion of a group's results.
#include "evaluation/tests/evaluation_fixture.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "evaluation/PjSelectFrm.h"
#include "evaluation/PjTncsFrms.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/FitnessScoring.h"
#include "shell/ShowRecordFrm.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace tncs_pages_tests {

using namespace managetest;

namespace {

const QString kSenior = QString::fromLatin1(server::demo::kSchool3);
const QString kFirst = QStringLiteral("20223301"); // 高三(1)班

class TncsPage : public EvaluationTest {
protected:
    TNaviNode Node(int level, const QString& item = QString(), const QString& name = QString())
    {
        TNaviNode n = ClassNode(kFirst, QStringLiteral("33"));
        n.Level1Code = kSenior;
        n.Level1Name = QString::fromUtf8(server::demo::kSchool3Name);
        n.Level2Name = QStringLiteral("高三(1)班");
        n.Level = level;
        n.Level3Code = item;
        n.Level3Name = name;
        return n;
    }
    TPjTncsManForm* Open(const char* link)
    {
        OpenFunction({"TPjTncsSelectForm", "TPjTncsManForm", "TPjTncsZhManForm"}, QStringLiteral("体能测试"), 1422);
        auto* selector = qobject_cast<TLinkSelectForm*>(Page<TNormalForm>(0));
        EXPECT_TRUE(selector && selector->Link(link));
        QTest::mouseClick(selector->Link(link), Qt::LeftButton);
        return qobject_cast<TPjTncsManForm*>(Page<TNormalForm>(panel->ActivePageIndex));
    }
    QVariantMap Stored(const QString& xh, const QString& item)
    {
        const QList<QVariantList> rows = gateway->Db().Rows(
            QStringLiteral("SELECT CJ, DF, JFDJSM FROM XS_PJ_YDJK_TNCS WHERE XH = ? AND TNCSM = ? AND XN = ?"), {xh, item, kYear});
        if (rows.isEmpty())
            return {};
        return {{"CJ", rows[0][0].toString()}, {"DF", rows[0][1].toInt()}, {"JFDJSM", rows[0][2].toString()}};
    }
    // The item's score of a result as the standards of 高三 give it.
    protocol::tncs::Scored Expected(const QString& item, const QString& sex, const QString& result)
    {
        const QList<QVariantList> info = gateway->Db().Rows(
            QStringLiteral("SELECT DataType, XSD, MMin, MMax, ISRUN, ISDESC FROM MB_TNCS WHERE TNCSM = ?"), {item});
        protocol::tncs::ItemRule rule{QString(), info[0][0].toString(), info[0][1].toInt(), info[0][2].toInt(), info[0][3].toInt(),
                                      info[0][4].toString() == QStringLiteral("是"), info[0][5].toString() == QStringLiteral("是")};
        QList<protocol::tncs::Standard> standards;
        for (const QVariantList& r : gateway->Db().Rows(
                 QStringLiteral("SELECT CJ, DF FROM MB_TNCS_BZ WHERE TNCSM = ? AND NJM = '33' AND XBM = ? ORDER BY DF DESC"), {item, sex}))
            standards.append({r[0].toString(), r[1].toString()});
        return protocol::tncs::ScoreResult(rule, result, standards).value();
    }
    // The display's rows not reviewed (the first three students of the class are).
    static QList<int> Unreviewed(TClientDataSet& ds)
    {
        QList<int> rows;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (FieldText(ds, "SFSH") != QStringLiteral("是"))
                rows << ds.RecNo();
        return rows;
    }
    void Type(TClientDataSet& ds, int row, const QString& result)
    {
        ds.SetRecNo(row);
        ds.Edit();
        ds.FieldByName(QStringLiteral("CJ"))->SetAsString(result);
        ds.Post();
    }
};

TEST_F(TncsPage, ResultsAreScoredAsTypedAndStoredAsTheServerScoredThem)
{
    TPjTncsManForm* page = Open("lblCS1");
    ASSERT_TRUE(page);
    EXPECT_EQ(IndexLevels.NaviLevel4, 420);
    ChooseNode(Node(3, QStringLiteral("010"), QStringLiteral("1000米跑(男)")));
    TClientDataSet& ds = page->cdsDisplay;
    const int boys = gateway->Db()
                         .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XBM = '0' AND XSZT = '01'"), {kFirst})
                         .toInt();
    ASSERT_EQ(ds.RecordCount(), boys) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->ItemCode(), QStringLiteral("01"));
    const QString unit = gateway->Db().Scalar(QStringLiteral("SELECT DW FROM MB_TNCS WHERE TNCSM = '01'")).toString().trimmed();
    EXPECT_EQ(page->dbgResult->Column(3)->Title.Caption, QStringLiteral("成绩(%1)").arg(unit));

    // A reviewed row is the school's no more.
    ASSERT_TRUE(ds.Locate(QStringLiteral("SFSH"), QStringLiteral("是")));
    ds.Edit();
    ds.FieldByName(QStringLiteral("CJ"))->SetAsString(QStringLiteral("3'40"));
    EXPECT_ANY_THROW(ds.Post());
    ds.Cancel();

    // Both separators give the same seconds and so the same score; a stored row is loaded as it
    // is and counts as unchanged.
    const QList<int> rows = Unreviewed(ds);
    ASSERT_GE(rows.size(), 3);
    ds.SetRecNo(rows[0]);
    const QString first = FieldText(ds, "XH");
    EXPECT_EQ(FieldText(ds, "CJ"), Stored(first, QStringLiteral("01")).value("CJ").toString());
    EXPECT_FALSE(page->IsModified());
    for (const QString& result : {QStringLiteral("3'40"), QStringLiteral("3:40")}) {
        Type(ds, rows[1], result);
        const protocol::tncs::Scored expected = Expected(QStringLiteral("01"), QStringLiteral("0"), QStringLiteral("3'40"));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("DF"))->AsInteger(), expected.Score) << result.toStdString();
        EXPECT_EQ(FieldText(ds, "JFDJSM"), expected.Grade);
    }
    // A decimal on a timed item is refused before scoring, and the row stays in edit.
    ds.SetRecNo(rows[2]);
    ds.Edit();
    ds.FieldByName(QStringLiteral("CJ"))->SetAsString(QStringLiteral("7.5"));
    EXPECT_ANY_THROW(ds.Post());
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();

    // A cleared result deletes its stored row; the typed one is stored with the server's score.
    Type(ds, rows[0], QString());
    EXPECT_TRUE(FieldText(ds, "DF").isEmpty());
    ds.SetRecNo(rows[1]);
    const QString second = FieldText(ds, "XH");
    const int shown = ds.FieldByName(QStringLiteral("DF"))->AsInteger();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(Stored(first, QStringLiteral("01")).isEmpty());
    EXPECT_EQ(Stored(second, QStringLiteral("01")).value("CJ").toString(), QStringLiteral("3:40"));
    EXPECT_EQ(Stored(second, QStringLiteral("01")).value("DF").toInt(), shown);
    EXPECT_FALSE(page->IsModified());
    // The reviewed rows still show as reviewed.
    EXPECT_TRUE(ds.Locate(QStringLiteral("SFSH"), QStringLiteral("是")));
}

TEST_F(TncsPage, ThirdClassStudentsAreAddedAndRemovedByHand)
{
    TPjTncsManForm* page = Open("lblCS3");
    ASSERT_TRUE(page);
    EXPECT_EQ(IndexLevels.NaviLevel4, 422);
    ChooseNode(Node(3, QStringLiteral("410"), QStringLiteral("跳绳(男)")));
    TClientDataSet& ds = page->cdsDisplay;
    const int before = ds.RecordCount();
    const int stored = gateway->Db()
                           .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YDJK_TNCS r JOIN XS_JBXX s ON s.XH = r.XH WHERE "
                                                  "s.BJBH = ? AND s.XBM = '0' AND r.TNCSM = '41' AND r.XN = ?"),
                                  {kFirst, kYear})
                           .toInt();
    ASSERT_EQ(before, stored) << failures.join(u'\n').toStdString();
    page->UpdateActions();
    ASSERT_TRUE(page->actInsert->isEnabled());

    // The list offers only students without a personal item of the year; the first ticked is added.
    QString added;
    QStringList offered;
    drive = [&](QDialog& d) {
        auto* pick = qobject_cast<TSelectMoreForm*>(&d);
        if (!pick)
            return int(QDialog::Rejected);
        for (page->cdsChoices.First(); !page->cdsChoices.Eof(); page->cdsChoices.Next())
            offered << FieldText(page->cdsChoices, "XH");
        page->cdsChoices.First();
        page->cdsChoices.Edit();
        page->cdsChoices.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        page->cdsChoices.Post();
        added = FieldText(page->cdsChoices, "XH");
        return int(QDialog::Accepted);
    };
    ShortCut(Qt::Key_I);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_FALSE(offered.isEmpty());
    for (const QString& xh : offered)
        EXPECT_EQ(gateway->Db()
                      .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YDJK_TNCS r JOIN MB_TNCS t ON t.TNCSM = r.TNCSM WHERE "
                                             "r.XH = ? AND r.XN = ? AND t.CSLXM = '3'"),
                              {xh, kYear})
                      .toInt(),
                  0);
    ASSERT_EQ(ds.RecordCount(), before + 1);
    EXPECT_FALSE(page->IsModified()); // nothing to save until a result is typed
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), added));
    Type(ds, ds.RecNo(), QStringLiteral("30"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(added, QStringLiteral("41")).value("CJ").toString(), QStringLiteral("30"));

    // Removed without a question; the stored row goes with the save.
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), added));
    ShortCut(Qt::Key_D);
    EXPECT_EQ(ds.RecordCount(), before);
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(Stored(added, QStringLiteral("41")).isEmpty());

    // The other classes take no students by hand.
    TPjTncsManForm* first = Open("lblCS1");
    ChooseNode(Node(3, QStringLiteral("010"), QStringLiteral("1000米跑(男)")));
    first->UpdateActions();
    EXPECT_FALSE(first->actInsert->isEnabled());
    EXPECT_FALSE(first->actDelete->isEnabled());
}

TEST_F(TncsPage, ResultsAreImportedFromTheHealthStandardRecordsAsIfTyped)
{
    // Reviews of its own would stop a school's import at the first reviewed row.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_PJ_YDJK_TNCS SET SFSH = '否'"));
    // The class's boys with a 1000米跑 in the records of the year, in the class's order; the
    // third one's is no time.
    QList<QPair<QString, QString>> records;
    for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT s.XH, h.M1000 FROM XS_STSZ h JOIN XS_JBXX s ON s.XH = h.XH "
                                                                   "WHERE s.BJBH = ? AND s.XSZT = '01' AND h.XN = ? AND "
                                                                   "COALESCE(h.M1000, '') <> '' ORDER BY s.BNBH, s.XH"),
                                                    {kFirst, kYear}))
        records.append({r[0].toString(), r[1].toString()});
    ASSERT_GE(records.size(), 4);
    gateway->Db().Exec(QStringLiteral("UPDATE XS_STSZ SET M1000 = '7.5' WHERE XH = ? AND XN = ?"), {records[2].first, kYear});

    const QString item = QStringLiteral("1000米跑(男)");
    TPjTncsManForm* page = Open("lblCS1");
    ASSERT_TRUE(page);
    ChooseNode(Node(3, QStringLiteral("010"), item));
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_GE(ds.RecordCount(), records.size()) << failures.join(u'\n').toStdString();
    const auto shown = [&](const QString& xh) { return ds.Locate(QStringLiteral("XH"), xh) ? FieldText(ds, "CJ") : QStringLiteral("<none>"); };
    QStringList before;
    for (const auto& r : records)
        before << shown(r.first);
    QStringList captions;
    int listed = 0;
    drive = [&](QDialog& d) {
        auto* list = qobject_cast<TShowRecordForm*>(&d);
        if (!list)
            return int(QDialog::Rejected);
        captions << list->windowTitle();
        listed = list->lblCount->text().toInt();
        return int(QDialog::Accepted);
    };

    // Each result is checked as if typed: the unreadable third stops the import with its message,
    // the two before it taken, the rest not.
    answers = {QMessageBox::Yes};
    page->UpdateActions();
    page->actImport->trigger();
    EXPECT_EQ(captions, QStringList{QStringLiteral("从体质健康标准中导入%1学年%2数据(高三(1)班)").arg(kYear, item)});
    EXPECT_EQ(listed, records.size());
    EXPECT_EQ(messages.last(), QStringLiteral("确实要从体质健康标准中导入数据吗？"));
    ASSERT_EQ(failures, QStringList{protocol::tncs::MinSecValueFault(item, QStringLiteral("7.5"), 150, 600)});
    failures.clear();
    ds.Cancel();
    EXPECT_EQ(shown(records[0].first) + shown(records[1].first), records[0].second + records[1].second);
    EXPECT_EQ(shown(records[3].first), before[3]);
    page->CancelData();

    // With the time mended every record is taken and scored; nothing changes on No.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_STSZ SET M1000 = '4''10' WHERE XH = ? AND XN = ?"), {records[2].first, kYear});
    records[2].second = QStringLiteral("4'10");
    answers = {QMessageBox::No};
    page->actImport->trigger();
    EXPECT_FALSE(page->IsModified());
    answers = {QMessageBox::Yes};
    page->actImport->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    for (const auto& [xh, result] : records) {
        ASSERT_EQ(shown(xh), result);
        const protocol::tncs::Scored expected = Expected(QStringLiteral("01"), QStringLiteral("0"), result);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("DF"))->AsInteger(), expected.Score) << result.toStdString();
        EXPECT_EQ(FieldText(ds, "JFDJSM"), expected.Grade);
    }
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(records[2].first, QStringLiteral("01")).value("CJ").toString(), QStringLiteral("4'10"));

    // Refused: an item the records do not keep, and a class without records of the item.
    captions.clear();
    TPjTncsManForm* second = Open("lblCS2");
    ChooseNode(Node(3, QStringLiteral("230"), QStringLiteral("100米跑(男)")));
    second->UpdateActions();
    second->actImport->trigger();
    TPjTncsManForm* third = Open("lblCS3");
    ChooseNode(Node(3, QStringLiteral("410"), QStringLiteral("跳绳(男)")));
    third->UpdateActions();
    third->actImport->trigger();
    EXPECT_EQ(failures, (QStringList{QStringLiteral("在体质健康标准中找不到与100米跑(男)相对应的测试项目！"),
                                     QStringLiteral("高三(1)班%1学年的跳绳(男)体质健康标准数据不存在，请确认在[学生成长档案管理\\体育健康标准登记]中已录入了数据！")
                                         .arg(kYear)}));
    EXPECT_TRUE(captions.isEmpty());
}

TEST_F(TncsPage, AnItemOfBothSexesIsScoredByTheStandardsOfTheNodesSex)
{
    // The girls' standards of the personal item differ from the boys'.
    gateway->Db().Exec(QStringLiteral("UPDATE MB_TNCS_BZ SET DF = DF - 5 WHERE TNCSM = '41' AND XBM = '1'"));
    TPjTncsManForm* page = Open("lblCS3");
    ASSERT_TRUE(page);
    for (const char* sex : {"0", "1"}) {
        ChooseNode(Node(3, QStringLiteral("41") + QLatin1String(sex), QStringLiteral("跳绳")));
        TClientDataSet& ds = page->cdsDisplay;
        const QList<int> rows = Unreviewed(ds);
        ASSERT_FALSE(rows.isEmpty()) << sex;
        Type(ds, rows[0], QStringLiteral("150"));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("DF"))->AsInteger(), Expected(QStringLiteral("41"), QLatin1String(sex), QStringLiteral("150")).Score)
            << sex;
        page->CancelData();
    }
}

TEST_F(TncsPage, ThePrescribedItemIsSetPerGradeAndSexWhileTheGroupHasNoResults)
{
    TPjTncsManForm* page = Open("lblCS2");
    ASSERT_TRUE(page);
    EXPECT_EQ(IndexLevels.NaviLevel4, 421);
    ChooseNode(Node(2));
    page->UpdateActions();
    ASSERT_TRUE(page->actConfig->isEnabled());

    // A school user is told at once.
    const QString kind = SysInfo.UserType;
    SysInfo.UserType = QStringLiteral("4");
    page->actConfig->trigger();
    SysInfo.UserType = kind;
    ASSERT_EQ(failures, QStringList{QStringLiteral("您没有权限设置规定选测项目，只有管理员级以上用户才能操作!")});
    failures.clear();

    // 高三's groups have results: shown disabled; 高二 boys get 50 米跑, saved at once.
    QStringList seen;
    drive = [&](QDialog& d) {
        auto* config = qobject_cast<TPjTncsConfigForm*>(&d);
        if (!config)
            return int(QDialog::Rejected);
        seen << QString::number(config->pgcMain->currentIndex());
        for (const char* sex : {"0", "1"}) {
            QGroupBox* group = config->Group(QStringLiteral("33"), QLatin1String(sex));
            seen << group->title() + (group->isEnabled() ? QString() : QStringLiteral("/off"));
        }
        EXPECT_TRUE(config->Radio(QStringLiteral("25"), QStringLiteral("33"), QStringLiteral("0"))->isChecked());
        config->pgcMain->setCurrentIndex(1);
        config->Radio(QStringLiteral("21"), QStringLiteral("32"), QStringLiteral("0"))->click();
        EXPECT_TRUE(config->btnSave->isEnabled());
        config->btnSave->click();
        // A group with results refuses another choice; the dialog says only that the save failed.
        config->RadioClicked(QStringLiteral("28"), QStringLiteral("33"), QStringLiteral("1"));
        config->btnSave->click();
        answers = {QMessageBox::No};
        config->btnClose->click();
        return d.result();
    };
    page->actConfig->trigger();
    EXPECT_EQ(seen, (QStringList{"2", "男生选测(禁选)/off", "女生选测(禁选)/off"}));
    EXPECT_EQ(failures, QStringList{QStringLiteral("选测项目保存失败！请咨询有关人员.")});
    EXPECT_EQ(gateway->Db()
                  .Scalar(QStringLiteral("SELECT TNCSM FROM XS_PJ_YDJK_GDXC WHERE XXDM = ? AND XN = ? AND NJM = '32' AND XBM = '0'"),
                          {kSenior, kYear})
                  .toString(),
              QStringLiteral("21"));
    EXPECT_EQ(gateway->Db()
                  .Scalar(QStringLiteral("SELECT TNCSM FROM XS_PJ_YDJK_GDXC WHERE XXDM = ? AND XN = ? AND NJM = '33' AND XBM = '1'"),
                          {kSenior, kYear})
                  .toString(),
              QStringLiteral("30"));
}

// The school's last grade and sex (高三 girls, after the boys) is changed in its own row, never in
// the row before it.
TEST_F(TncsPage, TheLastGradeAndSexIsSetInItsOwnRow)
{
    TPjTncsManForm* page = Open("lblCS2");
    ASSERT_TRUE(page);
    ChooseNode(Node(2));
    // The girls' group has no results, so its item may change; the boys' keeps theirs.
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK_TNCS WHERE NJM = '33' AND XH IN (SELECT XH FROM XS_JBXX WHERE XBM = '1')"));
    const QString choice = QStringLiteral("SELECT TNCSM FROM XS_PJ_YDJK_GDXC WHERE XXDM = ? AND XN = ? AND NJM = '33' AND XBM = ?");
    drive = [&](QDialog& d) {
        auto* config = qobject_cast<TPjTncsConfigForm*>(&d);
        if (!config)
            return int(QDialog::Rejected);
        config->RadioClicked(QStringLiteral("28"), QStringLiteral("33"), QStringLiteral("1"));
        config->btnSave->click();
        config->btnClose->click();
        return d.result();
    };
    page->actConfig->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(gateway->Db().Scalar(choice, {kSenior, kYear, QStringLiteral("1")}).toString(), QStringLiteral("28"));
    EXPECT_EQ(gateway->Db().Scalar(choice, {kSenior, kYear, QStringLiteral("0")}).toString(), QStringLiteral("25"));
    EXPECT_EQ(gateway->Db()
                  .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YDJK_GDXC WHERE XXDM = ? AND XN = ? AND NJM = '33'"), {kSenior, kYear})
                  .toInt(),
              2);
}

TEST_F(TncsPage, AGroupsResultsAreDeletedAllTogetherAfterTheQuestion)
{
    TPjTncsManForm* page = Open("lblCS2");
    ASSERT_TRUE(page);
    ChooseNode(Node(2));
    const QString count = QStringLiteral("SELECT COUNT(*) FROM XS_PJ_YDJK_TNCS r JOIN XS_JBXX s ON s.XH = r.XH WHERE s.XXDM = ? AND "
                                         "r.XN = ? AND r.NJM = '33' AND s.XBM = '0' AND r.TNCSM = '25'");
    const int boys = gateway->Db().Scalar(count, {kSenior, kYear}).toInt();
    ASSERT_GT(boys, 0);
    // A reviewed result would stop the school's deletion (the server's rule).
    gateway->Db().Exec(QStringLiteral("UPDATE XS_PJ_YDJK_TNCS SET SFSH = '否'"));
    int listed = -1;
    drive = [&](QDialog& d) {
        if (auto* del = qobject_cast<TPjTncsDelForm*>(&d)) {
            listed = del->cdsResults.RecordCount();
            answers = {QMessageBox::Yes};
            del->actDelete->trigger();
            return d.result();
        }
        if (auto* config = qobject_cast<TPjTncsConfigForm*>(&d)) {
            config->findChild<QPushButton*>(QStringLiteral("btnDel33_0"))->click();
            return d.result();
        }
        return int(QDialog::Rejected);
    };
    page->actConfig->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(listed, boys);
    EXPECT_EQ(gateway->Db().Scalar(count, {kSenior, kYear}).toInt(), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("已删除 %1 条记录。请重新设置规定体测项目！").arg(boys)));
}

} // namespace
} // namespace tncs_pages_tests
