// The physical examination page driven as a user would against the demo county's server
// in-process: a new record's defaults, the stored record, the first term's lock on the second
// term's values, the save's checks and the server's growth rating shown after it, the teeth
// text, a student without a sex code, the query sheet and the class's rating computed again.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "termrecords/TermRecordPages.h"
#include "termrecords/XsTJMFrm.h"
#include "termrecords/XsTjMouthFrm.h"
#include "termrecords/XsTjSgtzFrm.h"

#include "exchange/ImportItemPicker.h"
#include "exchange/ImportTJFrm.h"
#include "exchange/tests/report_templates.h"
#include "platform/office/ExcelFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace examination_tests {

using namespace managetest;

namespace {

class Examination : public ManageTest {
protected:
    QStringList students; // the class's first students: XH
    QStringList names;

    void SetUp() override
    {
        ManageTest::SetUp();
        CreateProgressForms();
        registerTermRecordPages(Pages());
        for (const QVariantList& row : gateway->Db().Rows(
                 QStringLiteral("SELECT XH, XM, XBM FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH, XH LIMIT 3"), {kClass})) {
            students << row.value(0).toString();
            names << row.value(1).toString();
            CacheStudent({{"XH", row.value(0).toString()}, {"XM", row.value(1).toString()}, {"XBM", row.value(2).toString()}});
        }
        ASSERT_EQ(students.size(), 3);
    }
    void TearDown() override
    {
        FreeProgressForms();
        ManageTest::TearDown();
    }
    TXsTJManForm* Open()
    {
        OpenFunction({QStringLiteral("TXsTJManForm")}, U("体格检查"), 22);
        return Page<TXsTJManForm>(0);
    }
    TNaviNode Student(int i) const { return StudentNode(students[i], names[i]); }
    QVariant Stored(int i, const char* column, const QString& year = kYear)
    {
        return gateway->Db().Scalar(
            QStringLiteral("SELECT %1 FROM XS_TZJK WHERE XH = ? AND XN = ?").arg(QLatin1String(column)), {students[i], year});
    }
    static void Set(TClientDataSet& ds, const char* field, const QString& value)
    {
        if (ds.State() != dsEdit)
            ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
};

TEST_F(Examination, ANewRecordTakesTheDefaultsAndTheFirstTermLocksTheSecondTermsValues)
{
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_TZJK WHERE XH = ? AND XN = ?"), {students[0], kYear});
    const QList<QVariantList> fitness = gateway->Db().Rows(
        QStringLiteral("SELECT ShengGao, TiZhong, FHL FROM XS_STSZ WHERE XH = ? AND XN = ?"), {students[0], kYear});
    ASSERT_EQ(fitness.size(), 1);
    auto* page = Open();
    TClientDataSet& ds = page->cdsXsTJ;
    ChooseNode(Student(0));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_FALSE(page->IsModified()); // defaults are not a change the user made
    EXPECT_EQ(FieldText(ds, "ID"), QString());
    for (const char* finding : {"ShaYan", "SeJue", "XinZang", "KouQiang", "XiongTou", "PingZu"})
        EXPECT_EQ(FieldText(ds, finding), U("正常")) << finding;
    EXPECT_EQ(FieldText(ds, "ChuanRanBing"), U("无"));
    EXPECT_EQ(FieldText(ds, "Doctor"), U("王医生")); // the school's last examination's doctor
    EXPECT_EQ(FieldText(ds, "ShengGaoS"), fitness[0][0].toString());
    EXPECT_EQ(FieldText(ds, "TiZhongS"), fitness[0][1].toString());
    EXPECT_EQ(FieldText(ds, "FeiHuoLiang"), fitness[0][2].toString());
    EXPECT_EQ(FieldText(ds, "ShengGaoX"), QString());
    EXPECT_EQ(FieldText(ds, "XMCalc"), names[0]);
    EXPECT_EQ(panel->windowTitle(), U("体格检查(%1)").arg(names[0]));
    // The demo's term is "上": its values are typed, the second term's are not yet.
    EXPECT_FALSE(page->Edit("cdbeShengGaoS")->ReadOnly());
    EXPECT_FALSE(page->Edit("cdbeLuoYanLeftS")->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeShengGaoX")->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeJiaoZhengDSRightX")->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeXB")->ReadOnly());
    // The rating's choices are the code table's texts.
    auto* fy = page->findChild<QComboBox*>(QStringLiteral("cobFY"));
    ASSERT_NE(fy, nullptr);
    QStringList ratings;
    for (int i = 0; i < fy->count(); ++i)
        ratings << fy->itemText(i);
    EXPECT_EQ(ratings, (QStringList{U("正常"), U("营养不良"), U("超重"), U("肥胖")}));
    // Measures take the keys of their kind; a degree of correction may be negative and keeps them all.
    const std::pair<const char*, TKeySet> keys[] = {{"cdbeShengGaoS", ksReal}, {"cdbeTiZhongX", ksReal}, {"cdbeXiongWei", ksReal},
                                                    {"cdbeLuoYanLeftS", ksReal}, {"cdbeJiaoZhengRightX", ksReal},
                                                    {"cdbeFeiHuoLiang", ksNumber}, {"cdbeMeiBo", ksNumber},
                                                    {"cdbeJiaoZhengDSLeftS", ksNone}, {"cdbeXueYa", ksNone}};
    for (const auto& [name, keySet] : keys)
        EXPECT_EQ(page->Edit(name)->KeySet(), keySet) << name;
    // The sections name their groups.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("lblSection0"))->text(), U("上学期  形态、视力"));
    // Only one of them is taken: a rating typed is not.
    const QString shown = fy->currentText();
    QTest::keyClicks(fy, QStringLiteral("xyz"));
    EXPECT_EQ(fy->currentText(), shown);

    // A student with a record shows it as stored; a class node shows nothing on the entry sheet.
    ChooseNode(Student(1));
    EXPECT_EQ(FieldText(ds, "ShengGaoS"), Stored(1, "ShengGaoS").toString());
    EXPECT_EQ(FieldText(ds, "FYSM"), Stored(1, "FYSM").toString());
    EXPECT_NE(FieldText(ds, "ID"), QString());
    ChooseNode(ClassNode());
    EXPECT_FALSE(ds.Active());
}

TEST_F(Examination, TheSaveChecksTheValuesThenTheServerStoresAndRatesTheRecord)
{
    auto* page = Open();
    TClientDataSet& ds = page->cdsXsTJ;
    ChooseNode(Student(0));
    const QString id = FieldText(ds, "ID");
    struct Case {
        const char* Field;
        const char* Value;
        bool Rate;
        const char* Message;
    };
    const Case refused[] = {
        {"TiZhongS", "123456", true, "体重超过范围!"},
        {"ShengGaoX", "1234.5", false, "身高超过范围!"}, // either term, whatever the box says
        {"TiZhongS", "", true, "如果您要自动计算营养与发育情况，身高与体重不能为空!"},
        // Impossible values, by the rule the server holds too: the fitness page's height bounds.
        {"ShengGaoS", "300", true, "上学期身高应是一个不大于220且不小于80的浮点数!"},
        {"LuoYanLeftS", "9.9", false, "上学期左裸视应是一个不大于5.3且不小于0的浮点数!"},
        {"MeiBo", "abc", false, "脉搏应是一个不大于250且不小于30的整数!"},
    };
    const QVariant storedHeight = Stored(0, "ShengGaoS");
    for (const Case& c : refused) {
        page->ckbAutoFY->setChecked(c.Rate);
        ChooseNode(Student(0));
        ds.Cancel();
        page->ReloadData();
        Set(ds, c.Field, U(c.Value));
        failures.clear();
        ShortCut(Qt::Key_S);
        EXPECT_EQ(failures, QStringList{U(c.Message)}) << c.Field << c.Value;
        EXPECT_TRUE(page->IsModified()) << c.Field; // kept for the user to correct
    }
    EXPECT_EQ(Stored(0, "ShengGaoS"), storedHeight); // nothing was sent
    page->actCancel->trigger();

    // The teeth dialog's text goes into the mouth finding.
    UiSeams::SetModalHook([](QDialog& dialog) {
        static_cast<TXsTjMouthForm&>(dialog).cedtLX->setText(U("龋齿"));
        return int(QDialog::Accepted);
    });
    page->actMouth->trigger();
    EXPECT_EQ(FieldText(ds, "KouQiang"), U("左下龋齿"));
    // Heavy for the height: the server rates it; what it stored is shown.
    page->ckbAutoFY->setChecked(true);
    gateway->Db().Exec(QStringLiteral("UPDATE XS_TZJK SET FYSM = NULL WHERE XH = ? AND XN = ?"), {students[0], kYear});
    Set(ds, "ShengGaoS", QStringLiteral("120.0"));
    Set(ds, "TiZhongS", QStringLiteral("45.0"));
    Set(ds, "XueYa", U("偏高"));
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(Stored(0, "ShengGaoS").toString(), QStringLiteral("120.0"));
    EXPECT_EQ(Stored(0, "KouQiang").toString(), U("左下龋齿"));
    EXPECT_EQ(Stored(0, "FYSM").toString(), U("肥胖"));
    EXPECT_EQ(FieldText(ds, "FYSM"), U("肥胖"));
    EXPECT_EQ(Stored(0, "XueYa").toString(), U("偏高")); // free text
    EXPECT_EQ(FieldText(ds, "ID"), id); // the same record, not a second one
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_TZJK WHERE XH = ? AND XN = ?"), {students[0], kYear}).toInt(), 1);

    // Without the rating the weight may stay empty; the stored rating is left as it was.
    page->ckbAutoFY->setChecked(false);
    Set(ds, "TiZhongS", QString());
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Stored(0, "TiZhongS").isNull());
    EXPECT_EQ(Stored(0, "FYSM").toString(), U("肥胖"));
}

TEST(ExaminationMouth, TheTeethTextNamesEachFilledQuadrantInOrder)
{
    struct Case {
        const char* RS;
        const char* LS;
        const char* RX;
        const char* LX;
        const char* Text;
    } cases[] = {{"", "", "", "", "正常"},
                 {"", "", "", "缺失", "左下缺失"},
                 {"龋齿", "", "松动", "", "右上龋齿;右下松动"},
                 {"a", "b", "c", "d", "右上a;左上b;右下c;左下d"}};
    for (const Case& c : cases)
        EXPECT_EQ(MouthText(U(c.RS), U(c.LS), U(c.RX), U(c.LX)), U(c.Text)) << c.Text;
}

TEST_F(Examination, AStudentWithoutASexCodeIsNotEdited)
{
    TClientDataSet& cache = NaviDataModule->cdsLocalStudent;
    ASSERT_TRUE(cache.Locate(QStringLiteral("XH"), students[2]));
    cache.Edit();
    cache.FieldByName(QStringLiteral("XBM"))->SetAsString(QString());
    cache.Post();
    auto* page = Open();
    ChooseNode(Student(0));
    EXPECT_FALSE(page->Edit("cdbeShengGaoS")->ReadOnly());
    // The index delivers its nodes under the central error handler, as the main window does.
    UiSeams::Guard([this] { ChooseNode(Student(2)); });
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(U("学生%1的性别未设置!").arg(names[2]))) << failures[0].toStdString();
    EXPECT_TRUE(page->Edit("cdbeShengGaoS")->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeDoctor")->ReadOnly());
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.last().Level3Code, students[0]); // the index back on the student shown before
}

TEST_F(Examination, TheQuerySheetListsTheClassOfTheChosenYearAndTheClassIsRatedAgain)
{
    // A second grade has lived through last year.
    const QString second = QStringLiteral("20231201");
    auto* page = Open();
    ChooseNode(ClassNode(second, QStringLiteral("12")));
    page->pgcMain->setCurrentIndex(1);
    page->cobXN->setCurrentText(QStringLiteral("2023/2024"));
    page->actQuery->trigger();
    TClientDataSet* query = page->EditDataSet();
    ASSERT_TRUE(query && query->Active());
    const int stored = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_TZJK t JOIN XS_JBXX s ON s.XH = t.XH "
                                                           "WHERE s.BJBH = ? AND t.XN = '2023/2024'"), {second}).toInt();
    EXPECT_GT(stored, 0);
    EXPECT_EQ(query->RecordCount(), stored);
    for (query->First(); !query->Eof(); query->Next()) {
        EXPECT_EQ(FieldText(*query, "XN"), QStringLiteral("2023/2024"));
        EXPECT_FALSE(FieldText(*query, "XM").isEmpty());
        EXPECT_FALSE(FieldText(*query, "ShengGaoX").isEmpty()); // last year's second term too
    }

    // Every student of the class rated again by the server, one call each.
    page->pgcMain->setCurrentIndex(0);
    ChooseNode(Student(0));
    gateway->Db().Exec(QStringLiteral("UPDATE XS_TZJK SET FYSM = NULL WHERE XN = ? AND XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = ?)"),
                       {kYear, kClass});
    answers = {QMessageBox::Yes};
    page->actFyAll->trigger();
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_TZJK t JOIN XS_JBXX s ON s.XH = t.XH "
                                                  "WHERE s.BJBH = ? AND t.XN = ? AND t.FYSM IS NULL"), {kClass, kYear}).toInt(),
              0);
}

TEST_F(Examination, TheFitnessTestsValuesAreTakenAsTickedForTheStudentAndCopiedForTheClass)
{
    server::Store& db = gateway->Db();
    db.Exec(QStringLiteral("DELETE FROM XS_STSZ WHERE XH = ? AND XN = ?"), {students[1], kYear});
    db.Exec(QStringLiteral("UPDATE XS_TZJK SET FeiHuoLiang = '1' WHERE XH = ? AND XN = ?"), {students[0], kYear});
    // The first grade's test has no lung capacity: this pupil's was measured anyway.
    db.Exec(QStringLiteral("UPDATE XS_STSZ SET FHL = '1500' WHERE XH = ? AND XN = ?"), {students[0], kYear});
    const QList<QVariantList> fitness =
        db.Rows(QStringLiteral("SELECT ShengGao, TiZhong, FHL FROM XS_STSZ WHERE XH = ? AND XN = ?"), {students[0], kYear});
    ASSERT_EQ(fitness.size(), 1);
    auto* page = Open();
    TClientDataSet& ds = page->cdsXsTJ;
    const auto action = [page](const char* name) { return page->findChild<QAction*>(QLatin1String(name)); };

    // Without fitness values nothing can be ticked, so nothing can be taken.
    ChooseNode(Student(1));
    QList<bool> offered;
    UiSeams::SetModalHook([&offered](QDialog& dialog) {
        auto& d = static_cast<TXsTjSgtzForm&>(dialog);
        offered = {d.ckbSG->isEnabled(), d.ckbTZ->isEnabled(), d.ckbFHL->isEnabled(), d.actOk->isEnabled()};
        return int(QDialog::Rejected);
    });
    action("actSGTZ")->trigger();
    EXPECT_EQ(offered, (QList<bool>{false, false, false, false}));
    EXPECT_FALSE(action("actSGTZX")->isEnabled()); // the second term is not measured in the first

    // Each button takes only its own values of what was ticked.
    ChooseNode(Student(0));
    const QString height = FieldText(ds, "ShengGaoS");
    UiSeams::SetModalHook([](QDialog& dialog) {
        auto& d = static_cast<TXsTjSgtzForm&>(dialog);
        d.ckbSG->setChecked(false);
        d.ckbTZ->setChecked(false);
        return int(QDialog::Accepted);
    });
    action("actSGTZ")->trigger();
    EXPECT_EQ(FieldText(ds, "ShengGaoS"), height);
    EXPECT_EQ(FieldText(ds, "FeiHuoLiang"), QStringLiteral("1"));
    action("actFHL")->trigger();
    EXPECT_EQ(FieldText(ds, "FeiHuoLiang"), fitness[0][2].toString());
    UiSeams::SetModalHook([](QDialog&) { return int(QDialog::Accepted); });
    action("actSGTZ")->trigger();
    EXPECT_EQ(FieldText(ds, "ShengGaoS"), fitness[0][0].toString());
    EXPECT_EQ(FieldText(ds, "TiZhongS"), fitness[0][1].toString());
    page->actCancel->trigger();

    // The class: every student's term values from his fitness test, an empty one not copied,
    // the growth rated again; the weight of 2 kg left where the fitness test has none rates nothing.
    db.Exec(QStringLiteral("UPDATE XS_TZJK SET ShengGaoS = '1', TiZhongS = '2', FYSM = NULL WHERE XN = ? AND XH IN "
                           "(SELECT XH FROM XS_JBXX WHERE BJBH = ?)"),
            {kYear, kClass});
    db.Exec(QStringLiteral("UPDATE XS_STSZ SET TiZhong = NULL WHERE XH = ? AND XN = ?"), {students[2], kYear});
    bool classOffered = true;
    UiSeams::SetModalHook([&classOffered](QDialog& dialog) {
        auto& d = static_cast<TXsTjSgtzForm&>(dialog);
        d.findChild<QPushButton*>(QStringLiteral("btnAll"))->click();
        for (QCheckBox* box : {d.ckbSG2, d.ckbTZ2, d.ckbFHL2})
            box->setChecked(false);
        classOffered = d.actAll->isEnabled();
        return int(QDialog::Rejected);
    });
    answers = {QMessageBox::Yes};
    messages.clear();
    action("actSGTZ")->trigger();
    EXPECT_FALSE(classOffered);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(U("并重新计算发育与营养"))) << messages[0].toStdString();
    const QList<QVariantList> copied = db.Rows(
        QStringLiteral("SELECT t.XH, t.ShengGaoS, t.TiZhongS, t.FYSM, f.ShengGao, f.TiZhong FROM XS_TZJK t JOIN XS_JBXX s ON s.XH = t.XH "
                       "LEFT JOIN XS_STSZ f ON f.XH = t.XH AND f.XN = t.XN WHERE s.BJBH = ? AND t.XN = ?"),
        {kClass, kYear});
    ASSERT_GT(copied.size(), 3);
    for (const QVariantList& r : copied) {
        if (r[4].isNull())
            continue; // the student whose fitness record was removed above
        EXPECT_EQ(r[1].toString(), r[4].toString()) << r[0].toString().toStdString();
        EXPECT_EQ(r[2].toString(), r[5].isNull() ? QStringLiteral("2") : r[5].toString()) << r[0].toString().toStdString();
        EXPECT_EQ(r[3].isNull(), r[5].isNull()) << r[0].toString().toStdString();
    }
}

TEST_F(Examination, TheImportStoresTheChosenItemsOfEachRowAndLeavesTheRestAsStored)
{
    TReportTemplates templates;
    QTemporaryDir files;
    server::Store& db = gateway->Db();
    // Student 0's stored record lacks a finding, student 1 has none yet.
    db.Exec(QStringLiteral("UPDATE XS_TZJK SET ShaYan = NULL, ChuanRanBing = '' WHERE XH = ? AND XN = ?"), {students[0], kYear});
    db.Exec(QStringLiteral("DELETE FROM XS_TZJK WHERE XH = ? AND XN = ?"), {students[1], kYear});
    const QVariant height0 = Stored(0, "ShengGaoS"), id0 = Stored(0, "ID"), entered0 = Stored(0, "LRRQ"), enterer0 = Stored(0, "LRR");
    const auto sheet = [&files](const QList<QStringList>& rows, const QString& name) {
        TXlsxBook book;
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                book.Sheet().SetCell(r + 1, c + 1, rows[r][c]);
        const QString path = files.filePath(name);
        book.SaveAs(path);
        return path;
    };
    auto* page = Open();
    page->SetNodeId(22);
    ChooseNode(Student(0));
    ASSERT_TRUE(page->actImport->isEnabled());

    QStringList titles, chosenFirst;
    QString confirmation;
    const auto run = [&](const QString& file) {
        UiSeams::SetModalHook([&, file](QDialog& d) {
            auto* wizard = qobject_cast<TImportTJForm*>(&d);
            if (!wizard)
                return int(QDialog::Rejected);
            wizard->cedtCount->setText(QStringLiteral("10"));
            // Nothing chosen yet: the wizard shows the item lists.
            failures.clear();
            UiSeams::Guard([&] { wizard->actSecondNextExecute(); });
            chosenFirst = failures;
            failures.clear();
            // Picked one at a time: a move of several selected items appends them last first.
            for (const char* pick : {"ShengGaoS", "FeiHuoLiang"}) {
                wizard->lbSrc->clearSelection();
                for (int i = 0; i < wizard->lbSrc->count(); ++i)
                    if (wizard->lbSrc->item(i)->data(Qt::UserRole).toString() == QLatin1String(pick))
                        wizard->lbSrc->item(i)->setSelected(true);
                wizard->findChild<QPushButton*>(QStringLiteral("spdAdd"))->click();
            }
            // The confirmation names the start column before the start row; declined, it ends silently.
            wizard->cedtStartRow->setText(QStringLiteral("4"));
            messages.clear();
            answers = {QMessageBox::No};
            UiSeams::Guard([&] { wizard->actSecondNextExecute(); });
            confirmation = messages.value(0);
            failures.clear();
            wizard->cedtStartRow->setText(QStringLiteral("1"));
            answers = {QMessageBox::Yes};
            UiSeams::Guard([&] { wizard->actSecondNextExecute(); });
            UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return file; });
            UiSeams::Guard([&] { wizard->actOkExecute(); });
            UiSeams::SetFileDialogHook({});
            titles.clear();
            for (int c = 1; !wizard->Template.Cell(3, c).isEmpty(); ++c)
                titles << wizard->Template.Cell(3, c);
            UiSeams::Guard([&] { wizard->actSaveExecute(); });
            return int(QDialog::Rejected);
        });
        failures.clear();
        page->actImport->trigger();
    };

    // A height of two decimals is refused by its cell before anything is stored.
    run(sheet({{names[0], QString(), U("1600")}, {names[1], U("118.25"), U("1500")}}, QStringLiteral("refused.xlsx")));
    EXPECT_EQ(chosenFirst, QStringList{U("请先选择您所要导入的项目!")});
    EXPECT_TRUE(confirmation.contains(U("数据存放：从(1,4)开始，最大记录数是10。"))) << confirmation.toStdString();
    EXPECT_EQ(titles, (QStringList{U("*姓名"), U("身高(cm)上学期"), U("肺活量(ml)")}));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(U("单元格(5,2)身高(cm)上学期格式不正确!"))) << failures[0].toStdString();
    EXPECT_TRUE(Stored(1, "ID").isNull());

    // One decimal passes; an empty cell keeps the stored value; a stored record's empty findings
    // read as nothing found, its key and entry stamps stay.
    messages.clear();
    QCoreApplication::processEvents(); // the page's actions follow the hidden progress window
    run(sheet({{names[0], QString(), U("1600")}, {names[1], U("118.5"), U("1500")}}, QStringLiteral("stored.xlsx")));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Stored(0, "FeiHuoLiang").toString(), QStringLiteral("1600"));
    EXPECT_EQ(Stored(0, "ShengGaoS"), height0);
    EXPECT_EQ(Stored(0, "ShaYan").toString(), U("正常"));
    EXPECT_EQ(Stored(0, "ChuanRanBing").toString(), U("无"));
    EXPECT_EQ(Stored(0, "ID"), id0);
    EXPECT_EQ(Stored(0, "LRRQ"), entered0);
    EXPECT_EQ(Stored(0, "LRR"), enterer0);
    EXPECT_FALSE(Stored(0, "XGRQ").isNull());
    EXPECT_EQ(Stored(1, "FeiHuoLiang").toString(), QStringLiteral("1500"));
    EXPECT_EQ(Stored(1, "ShengGaoS").toString(), QStringLiteral("118.5"));
    EXPECT_EQ(Stored(1, "ShaYan").toString(), U("正常"));
    EXPECT_EQ(Stored(1, "ChuanRanBing").toString(), U("无"));
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_TZJK WHERE XH = ? AND XN = ?"), {students[1], kYear}).toInt(), 1);
    // The page shows the stored record again.
    EXPECT_EQ(FieldText(page->cdsXsTJ, "FeiHuoLiang"), QStringLiteral("1600"));
}

} // namespace
} // namespace examination_tests
