// The fitness records page driven as a user would against the demo county's server in-process:
// the panel of the grade and sex with only the configured items editable, a value out of its
// item's range refused before anything is sent, a save that the server scores and the page shows,
// a new student's presets, a student without a sex code, the school user refused the optional
// items, and the class's records of a chosen year on the query sheet.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Fitness.h"
#include "exchange/ImportChangeFrm.h"
#include "exchange/ImportTZFrm.h"
#include "exchange/tests/import_fixture.h"
#include "exchange/tests/report_templates.h"
#include "platform/office/ExcelFiles.h"
#include "termrecords/TermRecordPages.h"
#include "termrecords/XsTZBzFrm.h"
#include "termrecords/XsTZCfgFrm.h"
#include "termrecords/XsTZDCFrm.h"
#include "termrecords/XsTZMFrm.h"
#include "termrecords/XsTZSgtzFrm.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QListWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace fitness_pages_tests {

using namespace managetest;

namespace {

struct TStudent {
    QString Xh, Name, Class, Grade, School, Sex;
};

class FitnessPage : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        registerTermRecordPages(Pages());
        CreateProgressForms();
    }
    void TearDown() override
    {
        FreeProgressForms();
        ManageTest::TearDown();
    }
    // The first student of the school's grade with that sex, in the navigator's cache as the index
    // tree's student level puts him.
    TStudent Pick(const QString& school, const QString& grade, const QString& sex)
    {
        const QList<QVariantList> rows = gateway->Db().Rows(
            QStringLiteral("SELECT XH, XM, BJBH, NJM, XXDM, XBM FROM XS_JBXX WHERE XXDM = ? AND NJM = ? AND XBM = ? ORDER BY BJBH, XH LIMIT 1"),
            {school, grade, sex});
        EXPECT_FALSE(rows.isEmpty());
        const QVariantList r = rows.value(0);
        TStudent s{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(), r.value(4).toString(),
                   r.value(5).toString()};
        CacheStudent({{"XH", s.Xh}, {"XM", s.Name}, {"XBM", s.Sex}, {"BJBH", s.Class}, {"XXDM", s.School}});
        return s;
    }
    static TNaviNode Node(const TStudent& s, int level = 3)
    {
        TNaviNode n;
        n.Level = level;
        n.Level0Code = QString::fromLatin1(server::demo::kCounty);
        n.Level1Code = s.School;
        n.Level1Name = s.School;
        n.Level2Code = s.Class;
        n.Level2Name = s.Class;
        n.GradeCode = s.Grade;
        if (level == 3) {
            n.Level3Code = s.Xh;
            n.Level3Name = s.Name;
        }
        return n;
    }
    TXsTZManForm* Open()
    {
        OpenFunction({QStringLiteral("TXsTZManForm")}, U("体育健康标准"), 23);
        return Page<TXsTZManForm>(0);
    }
    QVariant Stored(const QString& xh, const char* field)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT %1 FROM XS_STSZ WHERE XH = ? AND XN = ?").arg(QLatin1String(field)), {xh, kYear});
    }
    static QStringList Editable(TXsTZManForm* page)
    {
        QStringList fields;
        for (QWidget* panel : {page->pnlXX, page->pnlZx})
            if (panel->isVisibleTo(page))
                for (TCcDBEdit* e : panel->findChildren<TCcDBEdit*>())
                    if (!e->ReadOnly())
                        fields << e->DataField();
        fields.sort();
        return fields;
    }
};

TEST_F(FitnessPage, TheGradesAndSexsPanelOffersOnlyTheConfiguredItems)
{
    // School 1 configures 坐位体前屈 and 50米跑 for its first grade, whatever the sex; an item
    // configured for the other sex only, or not chosen in its group, still applies.
    const TStudent boy = Pick(kSchool, QStringLiteral("11"), QStringLiteral("0"));
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_STSZ_CSXM (XXDM, NJM, CSXM, XBM, IsSelect, BS, ISSEND) VALUES (?, '11', 'TS', '1', '0', '0', '0')"),
                       {kSchool});
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_STSZ_CSXM (XXDM, NJM, CSXM, XBM, IsSelect, BS, ISSEND) VALUES (?, '11', 'TSB', '0', '0', '0', '0')"),
                       {kSchool});
    auto* page = Open();
    ChooseNode(Node(boy));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(page->cdsXsTZ.Active());
    ASSERT_EQ(page->cdsXsTZ.RecordCount(), 1);
    EXPECT_EQ(FieldText(page->cdsXsTZ, "ID"), Stored(boy.Xh, "ID").toString());
    EXPECT_TRUE(page->pnlXX->isVisibleTo(page));
    EXPECT_FALSE(page->pnlZx->isVisibleTo(page));
    // The first grades throw the sandbag and kick the shuttlecock.
    EXPECT_NE(page->ItemEdit(QStringLiteral("TSB")), nullptr);
    EXPECT_NE(page->ItemEdit(QStringLiteral("TJZ")), nullptr);
    EXPECT_EQ(page->ItemEdit(QStringLiteral("ZSXQ")), nullptr);
    EXPECT_EQ(Editable(page), (QStringList{"LWTQQ", "M50", "TSB"}));
    EXPECT_TRUE(page->Edit("cdbeSG")->isEnabled() && !page->Edit("cdbeSG")->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeSGTZFZ")->ReadOnly());
    EXPECT_EQ(page->ItemEdit(QStringLiteral("M50"))->text(), Stored(boy.Xh, "M50").toString());
    EXPECT_FALSE(page->IsModified());

    // A junior girl: the secondary panel with 800 m and sit-ups.
    SignIn(server::demo::kSchool2Admin);
    const TStudent girl = Pick(QString::fromLatin1(server::demo::kSchool2), QStringLiteral("21"), QStringLiteral("1"));
    ChooseNode(Node(girl));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(page->pnlZx->isVisibleTo(page));
    EXPECT_NE(page->ItemEdit(QStringLiteral("M800")), nullptr);
    EXPECT_NE(page->ItemEdit(QStringLiteral("YWQZ")), nullptr);
    EXPECT_EQ(page->ItemEdit(QStringLiteral("M1000")), nullptr);
    const QStringList girls = Editable(page);
    for (const QString& item : girls)
        EXPECT_FALSE(gateway->Db()
                         .Scalar(QStringLiteral("SELECT 1 FROM XS_STSZ_CSXM WHERE XXDM = ? AND NJM = '21' AND CSXM = ? AND XBM IN ('1', '*')"),
                                 {girl.School, item})
                         .isNull())
            << item.toStdString();
    EXPECT_FALSE(girls.contains(QStringLiteral("M1000")));
}

TEST_F(FitnessPage, ResultsAreCheckedThenSavedAndTheServersScoresShown)
{
    const TStudent boy = Pick(kSchool, QStringLiteral("11"), QStringLiteral("0"));
    auto* page = Open();
    ChooseNode(Node(boy));
    TClientDataSet& ds = page->cdsXsTZ;
    const QString before = Stored(boy.Xh, "M50").toString();

    // Out of its item's range: the item's own message, nothing sent, the typed value kept.
    ds.Edit();
    ds.FieldByName(QStringLiteral("M50"))->SetAsString(QStringLiteral("99"));
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(U("50米跑"))) << failures[0].toStdString();
    EXPECT_EQ(Stored(boy.Xh, "M50").toString(), before);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(FieldText(ds, "M50"), QStringLiteral("99"));

    // A decimal result shows one decimal place as soon as it is entered.
    const struct {
        const char* Typed;
        const char* Shown;
    } decimals[] = {{"9.46", "9.5"}, {"9.0", "9"}, {"abc", "abc"}};
    for (const auto& d : decimals) {
        ds.FieldByName(QStringLiteral("M50"))->SetAsString(QLatin1String(d.Typed));
        EXPECT_EQ(FieldText(ds, "M50"), QLatin1String(d.Shown)) << d.Typed;
    }

    // In range, and the sit-and-reach cleared: stored, scored by the server and shown; the
    // cleared item is kept as 0, not tested and has no score.
    failures.clear();
    ds.FieldByName(QStringLiteral("M50"))->SetAsString(QStringLiteral("9.46"));
    ds.FieldByName(QStringLiteral("LWTQQ"))->SetAsString(QString());
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(Stored(boy.Xh, "M50").toString(), QStringLiteral("9.5"));
    EXPECT_FALSE(Stored(boy.Xh, "M50_FZ").toString().isEmpty());
    EXPECT_EQ(Stored(boy.Xh, "LWTQQ").toString(), QStringLiteral("0"));
    EXPECT_EQ(FieldText(ds, "LWTQQ"), QStringLiteral("0"));
    EXPECT_TRUE(Stored(boy.Xh, "LWTQQ_FZ").toString().isEmpty());
    EXPECT_EQ(FieldText(ds, "M50_FZ"), Stored(boy.Xh, "M50_FZ").toString());
    EXPECT_EQ(FieldText(ds, "XNDF"), Stored(boy.Xh, "XNDF").toString());
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_STSZ WHERE XH = ?"), {boy.Xh}).toInt(),
              gateway->Db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT XN) FROM XS_STSZ WHERE XH = ?"), {boy.Xh}).toInt());
}

// Each result typed into its field is held to its own item's limits before anything is sent: the
// first item of the item table, one in the middle and the last, each below, above and in range.
TEST_F(FitnessPage, ATypedResultIsCheckedByItsOwnItemTheLastOfTheTableIncluded)
{
    const TStudent girl = Pick(kSchool, QStringLiteral("13"), QStringLiteral("1"));
    for (const char* item : {"FHL", "ZSXQ"})
        gateway->Db().Exec(QStringLiteral("INSERT INTO XS_STSZ_CSXM (XXDM, NJM, CSXM, XBM, IsSelect, BS, ISSEND) VALUES (?, '13', ?, '*', '0', '0', '0')"),
                           {kSchool, QLatin1String(item)});
    auto* page = Open();
    ChooseNode(Node(girl));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    const QString fhl = U("肺活量应是一个不大于9999且不小于300的整数!");
    const QString m50 = U("50米跑应是一个不大于20且不小于5的浮点数!");
    const QString zsxq = U("掷实心球应是一个不大于20且不小于1的浮点数!");
    struct Case {
        const char* Field;
        const char* Typed;
        QString Refused; // empty: stored
    };
    const Case cases[] = {
        {"FHL", "299", fhl},   {"FHL", "9999", {}},   {"FHL", "1500", {}},   // the table's first item (4 digits at most)
        {"M50", "4.9", m50},   {"M50", "20.1", m50},  {"M50", "9.5", {}},    // one in the middle
        {"ZSXQ", "0.5", zsxq}, {"ZSXQ", "35", zsxq},  {"ZSXQ", "4.5", {}},   // the table's last item
    };
    for (const Case& c : cases) {
        const QString field = QLatin1String(c.Field);
        TCcDBEdit* edit = page->ItemEdit(field);
        ASSERT_NE(edit, nullptr) << c.Field;
        ASSERT_FALSE(edit->ReadOnly()) << c.Field;
        const QString before = Stored(girl.Xh, c.Field).toString();
        // Typed as a user types: the field takes the keys.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(c.Typed));
        EXPECT_EQ(edit->text(), QLatin1String(c.Typed)) << c.Field;
        failures.clear();
        ShortCut(Qt::Key_S);
        if (c.Refused.isEmpty()) {
            ASSERT_TRUE(failures.isEmpty()) << c.Field << ": " << failures.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Stored(girl.Xh, c.Field).toString(), QLatin1String(c.Typed));
            EXPECT_FALSE(page->IsModified());
        } else {
            EXPECT_EQ(failures, QStringList{c.Refused}) << c.Field << " " << c.Typed;
            EXPECT_EQ(Stored(girl.Xh, c.Field).toString(), before) << c.Field;
            EXPECT_EQ(FieldText(page->cdsXsTZ, c.Field), QLatin1String(c.Typed)); // kept for the user to correct
        }
    }
}

TEST_F(FitnessPage, ANewStudentStartsFromThePresetsAndOneWithoutSexIsRefused)
{
    const TStudent boy = Pick(kSchool, QStringLiteral("11"), QStringLiteral("0"));
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_STSZ WHERE XH = ? AND XN = ?"), {boy.Xh, kYear});
    const QString head = gateway->Db().Scalar(QStringLiteral("SELECT BZRM FROM XX_BJ WHERE BJBH = ? ORDER BY XN DESC LIMIT 1"), {boy.Class}).toString();
    const QString height = gateway->Db().Scalar(QStringLiteral("SELECT ShengGaoS FROM XS_TZJK WHERE XH = ? AND XN = ?"), {boy.Xh, kYear}).toString();
    ASSERT_FALSE(head.isEmpty());
    ASSERT_FALSE(height.isEmpty());
    auto* page = Open();
    ChooseNode(Node(boy));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    TClientDataSet& ds = page->cdsXsTZ;
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(FieldText(ds, "XH"), boy.Xh);
    EXPECT_EQ(FieldText(ds, "JJFSM"), U("无"));
    EXPECT_EQ(FieldText(ds, "BZR"), head);
    EXPECT_EQ(FieldText(ds, "ShengGao"), protocol::fitness::OneDecimal(height)); // "130.0" shows as 130

    ds.Edit();
    ds.FieldByName(QStringLiteral("M50"))->SetAsString(QStringLiteral("10.2"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Stored(boy.Xh, "M50").toString(), QStringLiteral("10.2"));
    EXPECT_FALSE(FieldText(ds, "ID").isEmpty());

    // Without a sex code nothing can be entered: the items would be the wrong ones.
    TClientDataSet& cache = NaviDataModule->cdsLocalStudent;
    ASSERT_TRUE(cache.Locate(QStringLiteral("XH"), boy.Xh));
    cache.Edit();
    cache.FieldByName(QStringLiteral("XBM"))->SetAsString(QString());
    cache.Post();
    ChooseNode(Node(boy, 2));
    ChooseNode(Node(boy));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(U("学生%1的性别未设置!").arg(boy.Name))) << failures[0].toStdString();
    EXPECT_TRUE(Editable(page).isEmpty());
}

TEST_F(FitnessPage, ASchoolUserIsRefusedTheOptionalItemsAndTheQuerySheetShowsAYear)
{
    SignIn(server::demo::kSchool1User);
    const TStudent boy = Pick(kSchool, QStringLiteral("11"), QStringLiteral("0"));
    auto* page = Open();
    ChooseNode(Node(boy));
    page->UpdateActions();
    ASSERT_TRUE(page->actConfig->isEnabled());
    page->actConfig->trigger();
    EXPECT_EQ(failures, QStringList{QString::fromUtf8(protocol::kNoOptionalItemsRight)});

    // The entry sheet names only a student node in its caption, the query sheet the class.
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("%1(%2)").arg(page->NodeCaption, boy.Name));
    failures.clear();
    ChooseNode(Node(boy, 2));
    EXPECT_EQ(panel->windowTitle(), page->NodeCaption);
    page->pgcMain->setCurrentIndex(1);
    ASSERT_TRUE(page->QuerySheetShown());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("%1(%2)").arg(page->NodeCaption, boy.Class));
    TClientDataSet* query = page->DescribedQuery();
    ASSERT_TRUE(query->Active());
    const int thisYear = query->RecordCount();
    EXPECT_EQ(thisYear, gateway->Db()
                            .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_STSZ r JOIN XS_JBXX s ON s.XH = r.XH WHERE s.BJBH = ? AND r.XN = ?"),
                                    {boy.Class, kYear})
                            .toInt());
    EXPECT_GT(thisYear, 0);
    EXPECT_FALSE(page->cobXQ->isVisibleTo(page));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();

    // The items' results follow one another in the order the year's results are read, under the
    // sheet's own titles.
    QStringList items;
    for (int c = 0; c < page->dbgQuery->ColumnCount(); ++c)
        if (const protocol::fitness::Item* item = protocol::fitness::FindItem(page->dbgQuery->Column(c)->FieldName.toLatin1().constData()); item && item->Scored)
            items << page->dbgQuery->Column(c)->Title.Caption;
    EXPECT_EQ(items, (QStringList{U("肺活量"), U("坐位体前屈"), U("50米"), U("握力"), U("仰卧起坐"), U("台阶试验"), U("立定跳远"),
                                  U("1000米"), U("800米"), U("50*8往返跑"), U("400米"), U("跳绳"), U("踢毽子"), U("投沙包"),
                                  U("篮球运球"), U("足球运球"), U("排球垫球"), U("引体向上"), U("掷实心球"), U("25*2"),
                                  U("足球颠球")}));
}

// The optional items: 踢毽子 for 二年级 moves the grade's chosen row of its group, a junior boys'
// choice leaves the girls' row alone; saved, the page offers the new item; and "关闭" with No
// undoes the choices not saved.
TEST_F(FitnessPage, OptionalItemsAreChosenPerGradeSavedOrUndone)
{
    const TStudent boy = Pick(kSchool, QStringLiteral("12"), QStringLiteral("0"));
    const auto chosen = [this](const char* grade, const char* sex) {
        return gateway->Db()
            .Rows(QStringLiteral("SELECT CSXM FROM XS_STSZ_CSXM WHERE XXDM = ? AND NJM = ? AND XBM = ? AND IsSelect = '1' ORDER BY CSXM"),
                  {kSchool, QLatin1String(grade), QLatin1String(sex)});
    };
    // The demo's 二年级 of school 1 already kicks the shuttlecock; back to 50米跑 first.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_STSZ_CSXM SET CSXM = 'M50' WHERE XXDM = ? AND NJM = '12' AND CSXM = 'TJZ'"), {kSchool});
    auto* page = Open();
    ChooseNode(Node(boy));
    ASSERT_FALSE(Editable(page).contains(QStringLiteral("TJZ")));
    bool saveOffered = true;
    QStringList tabs;
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* form = qobject_cast<TXsTZConfigForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        for (int i = 0; i < form->pgcTZ->count(); ++i)
            if (form->pgcTZ->isTabVisible(i))
                tabs << form->pgcTZ->tabText(i);
        EXPECT_EQ(form->pgcTZ->currentWidget()->objectName(), QStringLiteral("tab12"));
        EXPECT_TRUE(form->Choice(QStringLiteral("rabM50_12"))->isChecked());
        // The chosen item again changes nothing.
        form->Choice(QStringLiteral("rabM50_12"))->click();
        saveOffered = form->bbtnOk->isEnabled();
        form->Choice(QStringLiteral("rabTJZ_12"))->click();
        EXPECT_TRUE(form->bbtnOk->isEnabled());
        form->bbtnOk->click();
        form->bbtnCancel->click();
        return form->result();
    });
    page->actConfig->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(saveOffered);
    EXPECT_EQ(tabs, (QStringList{U("一年级"), U("二年级"), U("三年级"), U("四年级"), U("五年级"), U("六年级")}));
    EXPECT_EQ(chosen("12", "*"), (QList<QVariantList>{{QStringLiteral("LWTQQ")}, {QStringLiteral("TJZ")}}));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT BS FROM XS_STSZ_CSXM WHERE XXDM = ? AND NJM = '12' AND CSXM = 'TJZ'"), {kSchool}).toString(),
              QStringLiteral("2"));
    EXPECT_TRUE(Editable(page).contains(QStringLiteral("TJZ")));
    EXPECT_FALSE(Editable(page).contains(QStringLiteral("M50")));

    // A junior school's boys' group; closed with No, nothing of it stays.
    SignIn(server::demo::kSchool2Admin);
    const TStudent junior = Pick(QString::fromLatin1(server::demo::kSchool2), QStringLiteral("21"), QStringLiteral("0"));
    ChooseNode(Node(junior));
    TClientDataSet& config = page->ItemConfig;
    const auto rowsOf = [&config](const char* sex) {
        QStringList items;
        for (config.First(); !config.Eof(); config.Next())
            if (FieldText(config, "NJM") == QLatin1String("21") && FieldText(config, "XBM") == QLatin1String(sex)
                && FieldText(config, "IsSelect") == QLatin1String("1"))
                items << FieldText(config, "CSXM");
        items.sort();
        return items;
    };
    const QStringList boys = rowsOf("0"), girls = rowsOf("1");
    // 关闭, Escape and the close box alike: Cancel stays with the choice, No undoes it.
    const std::pair<const char*, std::function<void(TXsTZConfigForm&)>> closers[] = {
        {"关闭", [](TXsTZConfigForm& f) { f.bbtnCancel->click(); }},
        {"Escape", [](TXsTZConfigForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"the close box", [](TXsTZConfigForm& f) { f.close(); }},
    };
    for (const auto& [what, close] : closers) {
        SCOPED_TRACE(what);
        messages.clear();
        answers = {QMessageBox::Cancel, QMessageBox::No};
        QStringList boysInDialog;
        bool stayedOnCancel = false;
        UiSeams::SetModalHook([&](QDialog& d) {
            auto* form = qobject_cast<TXsTZConfigForm*>(&d);
            if (!form)
                return int(QDialog::Rejected);
            form->show();
            form->Choice(QStringLiteral("rabYTXS_21_0"))->click();
            boysInDialog = rowsOf("0");
            EXPECT_EQ(rowsOf("1"), girls);
            close(*form);
            stayedOnCancel = form->isVisible() && rowsOf("0") == boysInDialog;
            close(*form);
            EXPECT_FALSE(form->isVisible());
            return form->result();
        });
        page->actConfig->trigger();
        ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boysInDialog.contains(QStringLiteral("YTXS")));
        EXPECT_NE(boysInDialog, boys);
        EXPECT_TRUE(stayedOnCancel);
        EXPECT_EQ(rowsOf("0"), boys);
        EXPECT_EQ(messages.size(), 2);
        EXPECT_TRUE(messages.value(0).endsWith(U("尚未保存，需要保存吗?"))) << messages.value(0).toStdString();
        EXPECT_EQ(messages.value(1), messages.value(0));
        EXPECT_EQ(config.ChangeCount(), 0);
    }

    // Whatever the server refuses (here a teacher's change), the dialog says its own message and
    // keeps the choice unsaved.
    SignIn(server::demo::kSchool2User);
    TXsTZConfigForm form(config);
    form.pgcTZ->setCurrentWidget(form.pgcTZ->findChild<QWidget*>(QStringLiteral("tab21")));
    form.pgcTZChange();
    form.Choice(QStringLiteral("rabYTXS_21_0"))->click();
    form.bbtnOk->click();
    EXPECT_EQ(failures, QStringList{U("选测项目保存失败！请咨询有关人员.")});
    EXPECT_FALSE(form.Saved);
    EXPECT_GT(config.ChangeCount(), 0);
}

// The standards as the server holds them: an item's scores of a band under the title of its unit,
// which an item without a unit leaves as it was; the height-for-weight table of a band and sex.
TEST_F(FitnessPage, StandardLookupsShowTheServersTables)
{
    TXsTZCsbzForm items(kSchool);
    items.cobNjd->setCurrentIndex(0);
    items.cobNjdSelect();
    QStringList offered;
    for (int i = 0; i < items.cobXm->count(); ++i)
        offered << items.cobXm->itemData(i).toString();
    EXPECT_TRUE(offered.contains(QStringLiteral("TJZ")));
    EXPECT_EQ(items.cobXm->currentIndex(), -1);
    const auto query = [&items](const char* code) {
        items.cobXm->setCurrentIndex(items.cobXm->findData(QLatin1String(code)));
        items.actOkExecute();
        return items.dbgResult->Column(1)->Title.Caption;
    };
    ASSERT_GE(items.cobXm->findData(QStringLiteral("TJZ")), 0);
    EXPECT_EQ(query("TJZ"), U("成绩(次/30秒)"));
    EXPECT_EQ(items.cdsDxbz.RecordCount(),
              gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_STSZ_BZ WHERE NJD = '11' AND CSXM = 'TJZ'")).toInt());
    EXPECT_GT(items.cdsDxbz.RecordCount(), 0);
    EXPECT_EQ(query("M50"), U("成绩(秒)"));
    // Another band lists its own items, none chosen; lung capacity has no unit of its own.
    items.cobNjd->setCurrentIndex(2);
    items.cobNjdSelect();
    EXPECT_EQ(items.cobXm->currentIndex(), -1);
    ASSERT_GE(items.cobXm->findData(QStringLiteral("FHL")), 0);
    EXPECT_LT(items.cobXm->findData(QStringLiteral("TJZ")), 0);
    EXPECT_EQ(query("FHL"), U("成绩(秒)"));

    TXsTZSgbzForm heights(kSchool);
    EXPECT_FALSE(heights.actOk->isEnabled());
    heights.cobNjd->setCurrentIndex(3); // junior
    heights.cobXb->setCurrentIndex(1);
    EXPECT_TRUE(heights.actOk->isEnabled());
    heights.actOkExecute();
    EXPECT_EQ(heights.cdsSgbztz.RecordCount(),
              gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_STSZ_SGBZ WHERE NJD = '21' AND XBM = '1'")).toInt());
    EXPECT_GT(heights.cdsSgbztz.RecordCount(), 0);
}

// The copy from the examination: the student's values of the term chosen, ticked only when
// measured; the class's copy sends the flags ticked for every student and the dialog stays open.
TEST_F(FitnessPage, ExaminationValuesAreTakenForTheStudentOrCopiedForTheClass)
{
    const TStudent boy = Pick(kSchool, QStringLiteral("11"), QStringLiteral("0"));
    // No second-term values yet this year.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_TZJK SET ShengGaoX = NULL, TiZhongX = NULL WHERE XH = ? AND XN = ?"), {boy.Xh, kYear});
    const QString height = gateway->Db().Scalar(QStringLiteral("SELECT ShengGaoS FROM XS_TZJK WHERE XH = ? AND XN = ?"), {boy.Xh, kYear}).toString();
    ASSERT_FALSE(height.isEmpty());
    auto* page = Open();
    ChooseNode(Node(boy));
    bool secondTermOffered = true, okWithSecond = true;
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* form = qobject_cast<TXsTzSgtzForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        EXPECT_EQ(form->cedtSGS->text(), height);
        form->rabXXQ1->setChecked(true);
        form->ckbFHL->setChecked(false);
        secondTermOffered = form->ckbSGX->isEnabled() || form->ckbTZX->isEnabled();
        okWithSecond = form->actOk->isEnabled();
        form->rabSXQ1->setChecked(true);
        form->ckbTZS->setChecked(false);
        return int(QDialog::Accepted);
    });
    gateway->Db().Exec(QStringLiteral("UPDATE XS_STSZ SET ShengGao = '1', TiZhong = '77' WHERE XH = ? AND XN = ?"), {boy.Xh, kYear});
    ChooseNode(Node(boy, 2));
    ChooseNode(Node(boy));
    page->UpdateActions();
    ASSERT_TRUE(page->actSGTZFHL->isEnabled());
    page->actSGTZFHL->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(secondTermOffered);
    EXPECT_FALSE(okWithSecond);
    EXPECT_EQ(FieldText(page->cdsXsTZ, "ShengGao"), protocol::fitness::OneDecimal(height));
    EXPECT_EQ(FieldText(page->cdsXsTZ, "TiZhong"), QStringLiteral("77")); // not taken: kept
    EXPECT_TRUE(page->IsModified());
    page->CancelData();

    // The class: only the weight ticked; every student's weight comes over, the heights stay.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_STSZ SET ShengGao = '1' WHERE XH = ? AND XN = ?"), {boy.Xh, kYear});
    int result = -1;
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* form = qobject_cast<TXsTzSgtzForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        form->ckbSG2->setChecked(false);
        form->ckbFHL2->setChecked(false);
        bool closed = false;
        QObject::connect(form, &QDialog::finished, form, [&closed] { closed = true; });
        answers = {QMessageBox::Yes};
        form->findChild<QPushButton*>(QStringLiteral("btnAll"))->click();
        EXPECT_FALSE(closed);
        form->bbtnCancel->click();
        result = form->result();
        return result;
    });
    page->actSGTZFHL->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(Stored(boy.Xh, "ShengGao").toString(), QStringLiteral("1"));
    const QList<QVariantList> weights = gateway->Db().Rows(
        QStringLiteral("SELECT r.TiZhong, t.TiZhongS FROM XS_STSZ r JOIN XS_TZJK t ON t.XH = r.XH AND t.XN = r.XN JOIN XS_JBXX s ON s.XH = r.XH "
                       "WHERE s.BJBH = ? AND r.XN = ? AND t.TiZhongS IS NOT NULL AND t.TiZhongS <> ''"),
        {boy.Class, kYear});
    ASSERT_FALSE(weights.isEmpty());
    for (const QVariantList& w : weights)
        EXPECT_EQ(w[0].toDouble(), w[1].toDouble());
}

// A first grader is not tested on his lung capacity: the examination's value, ticked because it
// was measured, goes neither into his record from the dialog nor with the class's copy, and the
// record saves. The bonus is chosen from its list, never typed.
TEST_F(FitnessPage, TheExaminationCopyTakesOnlyThePupilsItemsAndTheBonusIsChosen)
{
    const TStudent boy = Pick(kSchool, QStringLiteral("11"), QStringLiteral("0"));
    gateway->Db().Exec(QStringLiteral("UPDATE XS_TZJK SET FeiHuoLiang = '1500' WHERE XH = ? AND XN = ?"), {boy.Xh, kYear});
    const QVariant lungBefore = Stored(boy.Xh, "FHL");
    auto* page = Open();
    ChooseNode(Node(boy));
    EXPECT_TRUE(page->dcbJJF->ListOnly());
    // Editable as a whole, its text is never typed.
    ASSERT_NE(page->dcbJJF->lineEdit(), nullptr);
    EXPECT_TRUE(page->dcbJJF->lineEdit()->isReadOnly());
    ASSERT_FALSE(Editable(page).contains(QStringLiteral("FHL")));
    bool lungTicked = false;
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* form = qobject_cast<TXsTzSgtzForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        lungTicked = form->ckbFHL->isChecked();
        return int(QDialog::Accepted);
    });
    page->UpdateActions();
    page->actSGTZFHL->trigger();
    EXPECT_TRUE(lungTicked);
    EXPECT_EQ(FieldText(page->cdsXsTZ, "FHL"), lungBefore.isNull() ? QString() : lungBefore.toString());
    EXPECT_TRUE(page->IsModified());
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified());

    // The class's copy with every box ticked: heights and weights come over, no lung capacity.
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* form = qobject_cast<TXsTzSgtzForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        EXPECT_TRUE(form->ckbFHL2->isChecked());
        answers = {QMessageBox::Yes};
        form->findChild<QPushButton*>(QStringLiteral("btnAll"))->click();
        form->bbtnCancel->click();
        return form->result();
    });
    page->actSGTZFHL->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Stored(boy.Xh, "FHL").toString(), lungBefore.toString());
}

// The import of a junior grade, keyed by name: a boy's 1000 m (written 4:05) and 50 m are stored
// and scored, a girl's 1000 m cell is ignored (her grade and sex run 800 m), an empty cell keeps
// what is stored, an unknown bonus text keeps the code; a student without a sex code and one of
// another grade are listed, not stored. A bad cell stops the run before any row is stored.
TEST_F(FitnessPage, AGradesSheetIsMergedIntoTheRecordsOfTheStudentsItApplyTo)
{
    TReportTemplates templates;
    QTemporaryDir files;
    SignIn(server::demo::kSchool2Admin);
    const QString school = QString::fromLatin1(server::demo::kSchool2);
    const auto unique = [&](const char* grade, const char* sex) {
        const QList<QVariantList> rows = gateway->Db().Rows(
            QStringLiteral("SELECT XH, XM FROM XS_JBXX s WHERE XXDM = ? AND NJM = ? AND XBM = ? AND "
                           "(SELECT COUNT(*) FROM XS_JBXX o WHERE o.XM = s.XM) = 1 ORDER BY XH LIMIT 2"),
            {school, QLatin1String(grade), QLatin1String(sex)});
        EXPECT_EQ(rows.size(), 2);
        return rows;
    };
    const QList<QVariantList> boys = unique("21", "0"), girls = unique("21", "1"), older = unique("22", "0");
    const QString boy = boys[0][0].toString(), girl = girls[0][0].toString(), nosex = boys[1][0].toString();
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XBM = NULL WHERE XH = ?"), {nosex});
    gateway->Db().Exec(QStringLiteral("UPDATE XS_STSZ SET BZ = '原备注', JJFM = '00', JJFSM = '无' WHERE XH = ? AND XN = ?"), {boy, kYear});
    const QString girlsRun = Stored(girl, "M1000").toString();

    const TStudent shown = Pick(school, QStringLiteral("21"), QStringLiteral("0"));
    auto* page = Open();
    page->SetNodeId(23);
    ChooseNode(Node(shown));
    ASSERT_TRUE(page->cdsXsTZ.Active());

    const auto run = [&](const QList<QStringList>& rows, QStringList& notFound) {
        TXlsxBook book;
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                book.Sheet().SetCell(r + 1, c + 1, rows[r][c]);
        const QString path = files.filePath(QStringLiteral("fitness.xlsx"));
        book.SaveAs(path);
        UiSeams::SetModalHook([&](QDialog& d) {
            // A bonus text the code table lacks is kept as it is.
            if (auto* change = qobject_cast<TImportChangeForm*>(&d)) {
                change->bbtnCancel2->click();
                return change->result();
            }
            auto* wizard = qobject_cast<TImportTZForm*>(&d);
            if (!wizard)
                return int(QDialog::Rejected);
            EXPECT_EQ(wizard->lblNJ->text(), U("初一"));
            // One at a time, so that the chosen list holds them in the sheet's order.
            for (const char* field : {"M50", "JJFSM", "BZ", "M1000"}) {
                for (int i = 0; i < wizard->lbSrc->count(); ++i)
                    wizard->lbSrc->item(i)->setSelected(wizard->lbSrc->item(i)->data(Qt::UserRole).toString() == QLatin1String(field));
                wizard->spdAdd->click();
            }
            wizard->cedtStartRow->setText(QStringLiteral("2"));
            wizard->cedtCount->setText(QStringLiteral("10"));
            answers = {QMessageBox::Yes};
            importtest::RunWizard(*wizard, path);
            for (wizard->cdsNotFind->First(); !wizard->cdsNotFind->Eof(); wizard->cdsNotFind->Next())
                notFound << wizard->cdsNotFind->Fields(0)->AsString();
            return int(QDialog::Rejected);
        });
        answers = {QMessageBox::Yes};
        page->actImport->trigger();
    };
    // The title row as the sheet's columns: the key, then the items in the order chosen.
    const QStringList titles{U("姓名"), U("50米跑(秒)"), U("奖惩项目"), U("备注"), U("1000米跑(分'秒)")};

    QStringList notFound;
    run({titles, {boys[0][1].toString(), QStringLiteral("12.5"), U("无此奖项"), QString(), U("4:05")},
         {girls[0][1].toString(), QStringLiteral("9"), QString(), U("好"), U("3'50")},
         {boys[1][1].toString(), QStringLiteral("9"), QString(), QString(), QString()},
         {older[0][1].toString(), QStringLiteral("9"), QString(), QString(), QString()}},
        notFound);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Stored(boy, "M1000").toString(), QStringLiteral("4'05"));
    EXPECT_FALSE(Stored(boy, "M1000_FZ").toString().isEmpty());
    EXPECT_EQ(Stored(boy, "M50").toString(), QStringLiteral("12.5"));
    EXPECT_EQ(Stored(boy, "BZ").toString(), U("原备注"));
    EXPECT_EQ(Stored(boy, "JJFSM").toString(), U("无此奖项"));
    EXPECT_EQ(Stored(boy, "JJFM").toString(), QStringLiteral("00"));
    EXPECT_EQ(Stored(girl, "M1000").toString(), girlsRun);
    EXPECT_EQ(Stored(girl, "M50").toString(), QStringLiteral("9"));
    EXPECT_EQ(Stored(girl, "BZ").toString(), U("好"));
    EXPECT_NE(Stored(nosex, "M50").toString(), QStringLiteral("9"));
    EXPECT_NE(Stored(older[0][0].toString(), "M50").toString(), QStringLiteral("9"));
    EXPECT_EQ(notFound.size(), 2) << notFound.join(QLatin1Char('|')).toStdString();

    // A full-width colon is no time: the run stops at the cell, nothing is stored.
    notFound.clear();
    run({titles, {girls[1][1].toString(), QStringLiteral("8.8"), QString(), QString(), QString()},
         {boys[0][1].toString(), QStringLiteral("8.8"), QString(), QString(), U("4：05")}},
        notFound);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(Stored(girls[1][0].toString(), "M50").toString(), QStringLiteral("8.8"));
    EXPECT_EQ(Stored(boy, "M1000").toString(), QStringLiteral("4'05"));
}

// The export of a junior class: the item table computed from the chosen items, a girl's 800 m in
// the first group's columns, a student without a sex code without sex and items, a bonus code that
// is no whole number left out; cancelling the save writes nothing; the deletions name the tables.
TEST_F(FitnessPage, AClassIsExportedToAWorkbookWithTheItemTable)
{
    TReportTemplates templates;
    QTemporaryDir files;
    SignIn(server::demo::kSchool2Admin);
    const TStudent girl = Pick(QString::fromLatin1(server::demo::kSchool2), QStringLiteral("21"), QStringLiteral("1"));
    const QList<QVariantList> others = gateway->Db().Rows(
        QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? AND XH <> ? ORDER BY XH LIMIT 2"), {girl.Class, girl.Xh});
    ASSERT_EQ(others.size(), 2);
    gateway->Db().Exec(QStringLiteral("UPDATE XS_STSZ SET M800 = '3''45', JJFM = '12' WHERE XH = ? AND XN = ?"), {girl.Xh, kYear});
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XBM = NULL WHERE XH = ?"), {others[0][0]});
    gateway->Db().Exec(QStringLiteral("UPDATE XS_STSZ SET JJFM = '1.5' WHERE XH = ? AND XN = ?"), {others[1][0], kYear});
    // A pupil who left keeps his class in the roll but is not a current pupil: not exported.
    const QList<QVariantList> gone = gateway->Db().Rows(
        QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? AND XH NOT IN (?, ?, ?) ORDER BY XH LIMIT 1"),
        {girl.Class, girl.Xh, others[0][0], others[1][0]});
    ASSERT_EQ(gone.size(), 1);
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98' WHERE XH = ?"), {gone[0][0]});
    const int students = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {girl.Class}).toInt();
    auto* page = Open();
    ChooseNode(Node(girl, 2));

    const QString path = files.filePath(QStringLiteral("class.xlsx"));
    QString answer, proposed;
    QStringList shown, exported;
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest& r) {
        proposed = r.Directory;
        return answer;
    });
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* form = qobject_cast<TXsTZDCForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        // Every explanation shows whole at the dialog's width; the path is a folder for the workbook.
        form->show();
        QCoreApplication::processEvents();
        for (QLabel* label : form->findChildren<QLabel*>())
            if (label->wordWrap() && label->isVisible()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("lblPath"))->text().contains(U("数据库文件")));
        form->rbClass->setChecked(true);
        form->edtPathName->clear();
        form->actOk2->trigger(); // cancelled
        EXPECT_TRUE(proposed.endsWith(QStringLiteral("/xsstsz.xlsx"))) << "a file name even before a folder was chosen: " << proposed.toStdString();
        answer = path;
        messages.clear();
        form->actOk2->trigger();
        exported = messages;
        messages.clear();
        form->actAll->trigger();
        shown = messages;
        return form->result();
    });
    page->UpdateActions();
    ASSERT_TRUE(page->actExport->isEnabled());
    page->actExport->trigger();
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // Nothing is deleted there, so nothing irreversible is asked: one note of what to do in that software.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("没有删除任何数据")));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("prjzb、stu_main、stu_objectdata、stu_report、stu_resultdata")));
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("class.xlsx")});
    EXPECT_EQ(exported, QStringList{U("导出完成，共%1人。").arg(students)});

    const TExcelSheet sheet = ReadExcelSheet(path, 0);
    EXPECT_EQ(sheet.Cell(1, 1), U("年级编号"));
    EXPECT_EQ(sheet.Cell(1, 19), U("加分项目"));
    EXPECT_EQ(sheet.RowCount(), students + 1);
    const auto rowOf = [&sheet](const QVariant& name) {
        for (int r = 2; r <= sheet.RowCount(); ++r)
            if (sheet.Cell(r, 6) == name.toString())
                return r;
        return -1;
    };
    const int g = rowOf(girl.Name), n = rowOf(others[0][1]), b = rowOf(others[1][1]);
    EXPECT_EQ(rowOf(gone[0][1]), -1);
    ASSERT_GT(g, 1);
    ASSERT_GT(n, 1);
    ASSERT_GT(b, 1);
    EXPECT_EQ(sheet.Cell(g, 1), QStringLiteral("21"));
    EXPECT_EQ(sheet.Cell(g, 2), girl.Class);
    EXPECT_EQ(sheet.Cell(g, 7), QStringLiteral("2"));
    EXPECT_EQ(sheet.Cell(g, 13), QStringLiteral("10"));
    EXPECT_EQ(sheet.Cell(g, 14), QStringLiteral("3'45"));
    EXPECT_EQ(sheet.Cell(g, 15), QStringLiteral("7"));
    EXPECT_EQ(sheet.Cell(g, 17), QStringLiteral("5"));
    EXPECT_EQ(sheet.Cell(g, 18), Stored(girl.Xh, "M50").toString());
    EXPECT_EQ(sheet.Cell(g, 19), QStringLiteral("12"));
    const QDate born = gateway->Db().Scalar(QStringLiteral("SELECT CSRQ FROM XS_JBXX WHERE XH = ?"), {girl.Xh}).toDate();
    EXPECT_EQ(sheet.Cell(g, 8), QStringLiteral("%1/%2/%3").arg(born.year()).arg(born.month()).arg(born.day()));
    for (int c : {7, 13, 14, 15, 16, 17, 18})
        EXPECT_TRUE(sheet.Cell(n, c).isEmpty()) << c;
    EXPECT_FALSE(sheet.Cell(n, 6).isEmpty());
    EXPECT_TRUE(sheet.Cell(b, 19).isEmpty());

    const TExcelSheet items = ReadExcelSheet(path, 1);
    EXPECT_EQ(items.Cell(1, 1), QStringLiteral("nj"));
    QStringList junior;
    for (int r = 2; r <= items.RowCount(); ++r)
        if (items.Cell(r, 1) == QLatin1String("21"))
            junior << QStringList{items.Cell(r, 2), items.Cell(r, 3), items.Cell(r, 4), items.Cell(r, 5)}.join(QLatin1Char(','));
    EXPECT_EQ(junior, (QStringList{U("男,11,7,5"), U("女,10,7,5")}));
}


// A result is typed as on a real display: the click lands on whatever lies at the field's place
// in the window, which must be the field itself, and the keys go to the focused control.
TEST_F(FitnessPage, AClickIntoAResultFieldTakesTheTypedValue)
{
    const TStudent boy = Pick(kSchool, QStringLiteral("11"), QStringLiteral("0"));
    auto* page = Open();
    panel->resize(1300, 1000);
    ChooseNode(Node(boy));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    const auto clickInto = [page](QWidget* target) {
        page->sbxItems->ensureWidgetVisible(target);
        QWidget* window = target->window();
        const QPoint at = target->mapTo(window, target->rect().center());
        QWidget* hit = window->childAt(at);
        if (hit == nullptr)
            return;
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, at));
    };
    for (const char* measure : {"cdbeSG", "cdbeTZ"})
        EXPECT_EQ(page->Edit(measure)->KeySet(), ksReal) << measure;
    const QStringList fields = Editable(page);
    ASSERT_FALSE(fields.isEmpty());
    for (const QString& field : fields) {
        TCcDBEdit* edit = page->ItemEdit(field);
        if (edit == nullptr)
            continue; // a score or grade column
        clickInto(edit);
        ASSERT_EQ(QApplication::focusWidget(), edit) << field.toStdString();
        // A result keeps its item's length, not the record field's 10.
        const QHash<QString, int> lengths{{QStringLiteral("M50"), 4}, {QStringLiteral("LWTQQ"), 4}, {QStringLiteral("TJSY"), 3},
                                          {QStringLiteral("YWQZ"), 3}};
        if (lengths.contains(field)) {
            edit->selectAll();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234567"));
            EXPECT_EQ(edit->text().size(), lengths.value(field)) << field.toStdString();
            clickInto(edit); // a full field hands the focus on
        }
        edit->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
        EXPECT_EQ(edit->text(), QStringLiteral("9")) << field.toStdString();
    }
    // Leaving the last field hands its text to the record, as it did the others'.
    page->Edit("cdbeSG")->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(page->cdsXsTZ.State(), dsEdit);
    for (const QString& field : fields)
        if (page->ItemEdit(field) != nullptr) {
            EXPECT_EQ(FieldText(page->cdsXsTZ, field.toLatin1().constData()), QStringLiteral("9")) << field.toStdString();
        }
}

} // namespace

} // namespace fitness_pages_tests
