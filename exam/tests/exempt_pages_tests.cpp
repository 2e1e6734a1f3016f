// The exempt school's own scores (function 970000) against the demo county, as its users meet
// them: the subject dialog before an entry, the extraction and row checks of an entry and what
// its save sends, the proofreading's final scores written to both entries, the import of a
// workbook (.xlsx and .xls) and the grading's cut-offs.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "exam/MkCheckMFrm.h"
#include "exam/MkCjDrMFrm.h"
#include "exam/MkDfBaseMFrm.h"
#include "exam/MkHdMFrm.h"
#include "exam/MkSelectFrm.h"
#include "core/forms/ProgressFrm.h"
#include "exam/SelectXKDlgFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/LinkSelectFrm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

namespace exempt_pages_tests {

using namespace examtest;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

const QString kEnglish = QStringLiteral("32041"); // 高二英语
const QString kChinese = QStringLiteral("33020"); // 高三语文, graded
const QString kMaths = QStringLiteral("33030");   // 高三数学, nothing entered

class ExemptPages : public ExamPages {
protected:
    void SetUp() override
    {
        ExamPages::SetUp();
        SignIn(server::demo::kSchool7User);
    }
    void Open()
    {
        OpenFunction({QStringLiteral("TMkSelectForm"), QStringLiteral("TMkDf1ManForm"), QStringLiteral("TMkDf2ManForm"),
                      QStringLiteral("TMkCheckManForm"), QStringLiteral("TMkCjDrManForm"), QStringLiteral("TMkHdManForm")},
                     QStringLiteral("免考学校成绩登记"), 970000);
    }
    // An entry step entered through the subject dialog, the subject of that key chosen.
    template <class T>
    T* Entry(const char* link, int page, const QString& key = QStringLiteral("041*"))
    {
        Open();
        drive = [key](QDialog& d) {
            auto* box = d.findChild<QComboBox*>(QStringLiteral("cobXK"));
            box->setCurrentIndex(box->findData(key));
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        drive = nullptr;
        return Page<T>(page);
    }
    template <class T>
    T* Step(const char* link, int page)
    {
        Open();
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(page);
    }
    static TNaviNode Subject(const QString& code)
    {
        TNaviNode n = Grade(code, kExempt, kExemptName);
        n.Level2Name = code;
        return n;
    }
    QString Stored(const QString& sql, const QVariantList& binds = {}) { return gateway->Db().Scalar(sql, binds).toString(); }
    static QString Number(const char* prefix, int serial)
    {
        return QLatin1String(prefix) + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
    }
    void Edit(TClientDataSet& ds, const char* field, const QString& text)
    {
        if (ds.State() != dsEdit)
            ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetAsString(text);
    }
};

TEST(SubjectKeys, TheFourthCharacterIsTheCategory)
{
    const struct {
        const char *Key, *Code, *Category;
    } cases[] = {{"041*", "041", "*"}, {"9991", "999", "1"}, {"9992", "999", "2"}, {"041", "041", ""}};
    for (const auto& c : cases) {
        const TXkChoice x = SplitSubjectKey(QStringLiteral("科目"), QLatin1String(c.Key));
        EXPECT_EQ(x.SubjectCode, QLatin1String(c.Code)) << c.Key;
        EXPECT_EQ(x.SubjectCategory, QLatin1String(c.Category)) << c.Key;
    }
}

TEST_F(ExemptPages, AnEntryGoesOnlyWhenASubjectIsChosen)
{
    Open();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblDF1"), Qt::LeftButton); // the dialog cancelled
    EXPECT_EQ(dialogs, QStringList{U("科目选择")});
    EXPECT_EQ(panel->ActivePageIndex, 0);

    auto* page = Entry<TMkDf1ManForm>("lblDF1", 1);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(panel->ActivePageIndex, 1);
    EXPECT_EQ(page->SubjectCode, QStringLiteral("041"));
    EXPECT_EQ(page->SubjectCategory, QStringLiteral("*"));
    EXPECT_EQ(page->lblKskm->text(), U("英语"));
    // The school is the user's own, chosen for him: the hint asks what the page itself needs.
    EXPECT_EQ(page->lblInfo->text(), U("提示: 选择提取方式，输入考号或试场号后点击“提取”，录入成绩后保存。"));
    EXPECT_EQ(page->TableName, QStringLiteral("HK_MK_FS1"));
    // No setting yet: Enter moves to the next row.
    EXPECT_TRUE(page->rabROW->isChecked());
    page->rabGRID->click();
    EXPECT_EQ(TMkDfBaseManForm::ReadEnterMode(), QStringLiteral("0"));
}

TEST_F(ExemptPages, AnExtractedEntryChecksEachRowAndSavesOnlyWhatChanged)
{
    auto* page = Entry<TMkDf1ManForm>("lblDF1", 1);
    ChooseNode(School(kExempt, kExemptName));
    EXPECT_EQ(page->ExamSchoolCode, QStringLiteral("470124"));
    EXPECT_TRUE(page->cdsMkDf.Active());
    EXPECT_FALSE(page->ActTQ->isEnabled());
    page->cedtQSKH->setText(QStringLiteral("2347012400"));
    page->ActTQ->trigger();
    EXPECT_EQ(failures, QStringList{U("考号长度不为12位，重新输入")});
    failures.clear();

    page->cedtQSKH->setText(Number("23470124", 10));
    page->cedtKSS->setText(QStringLiteral("10"));
    page->ActTQ->trigger();
    ASSERT_EQ(page->cdsMkDf.RecordCount(), 10) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());

    // Enter: the next row; as Tab, the next editable cell; in total-only entry past held rows.
    page->cdsMkDf.SetRecNo(2);
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(page->cdsMkDf.RecNo(), 3);
    page->rabZF->click();
    page->cdsMkDf.SetRecNo(2);
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(FieldText(page->cdsMkDf, "KH"), Number("23470124", 13));
    // "-1" is whole once typed: the row (its parts taken away) takes it and the cursor moves on by
    // itself.
    page->cdsMkDf.SetRecNo(5);
    Edit(page->cdsMkDf, "CJ_KG", QString());
    Edit(page->cdsMkDf, "CJ_ZG", QString());
    page->cdsMkDf.Post();
    const int zf = 4;
    const QModelIndex cell = page->dbgResult->model()->index(4, zf);
    page->dbgResult->setCurrentIndex(cell);
    page->dbgResult->edit(cell);
    auto* editor = page->dbgResult->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("-1"));
    EXPECT_EQ(page->cdsMkDf.RecNo(), 6);
    page->cdsMkDf.SetRecNo(5);
    EXPECT_EQ(FieldText(page->cdsMkDf, "ZF"), QStringLiteral("-1"));
    page->cdsMkDf.CancelUpdates();
    page->rabDTF->click();
    page->rabGRID->click();
    page->dbgResult->SetSelectedIndex(2); // 客观成绩
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(page->dbgResult->SelectedIndex(), 3);
    page->rabROW->click();

    // The absent twelfth cannot be changed.
    page->cdsMkDf.SetRecNo(3);
    EXPECT_THROW(page->cdsMkDf.Edit(), AppError);
    EXPECT_EQ(page->cdsMkDf.State(), dsBrowse);
    EXPECT_EQ(FieldText(page->cdsMkDf, "ZF"), QStringLiteral("-1"));

    // Parts give their total; a part "-1" gives "-1"; a wrong text is refused, as the server
    // refuses it (two points, full-width digits).
    page->cdsMkDf.First();
    const struct {
        const char *Kg, *Zg, *Total; // nullptr: refused
    } rows[] = {
        {"40", "45.5", "85.5"},
        {"-1", "45", "-1"},
        {"-3", "45", nullptr},
        {"8a", "", nullptr},
        {"60", "50", nullptr},
        {"1.2.3", "", nullptr},
        {"\xEF\xBC\x98\xEF\xBC\x95", "", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Kg);
        Edit(page->cdsMkDf, "CJ_KG", QString::fromUtf8(r.Kg));
        Edit(page->cdsMkDf, "CJ_ZG", QLatin1String(r.Zg));
        if (r.Total) {
            page->cdsMkDf.Post();
            EXPECT_EQ(FieldText(page->cdsMkDf, "ZF"), QLatin1String(r.Total));
        } else {
            EXPECT_THROW(page->cdsMkDf.Post(), AppError);
            page->cdsMkDf.Cancel();
        }
    }
    Edit(page->cdsMkDf, "CJ_KG", QStringLiteral("40"));
    Edit(page->cdsMkDf, "CJ_ZG", QStringLiteral("45.5"));
    page->cdsMkDf.Post();
    const QString kh = FieldText(page->cdsMkDf, "KH");
    const QString untouched = Stored("SELECT COUNT(*) FROM HK_MK_FS1 WHERE XGR IS NOT NULL");
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored("SELECT ZF || '|' || XGR FROM HK_MK_FS1 WHERE KH = ? AND XKM = '041'", {kh}),
              U("85.5|第二高级中学教务员"));
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM HK_MK_FS1 WHERE XGR IS NOT NULL").toInt(), untouched.toInt() + 1);

    // "全部清空" stays on the page: in part-score mode a row with its parts gets its sum back.
    page->actDeleteAll->trigger();
    EXPECT_EQ(FieldText(page->cdsMkDf, "ZF"), QStringLiteral("85.5"));
    EXPECT_FALSE(page->IsModified());
    // A total emptied again: the list is not whole, nothing is saved and the stored score stays.
    Edit(page->cdsMkDf, "CJ_KG", QString());
    Edit(page->cdsMkDf, "CJ_ZG", QString());
    Edit(page->cdsMkDf, "ZF", QString());
    page->cdsMkDf.Post();
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("分数不能为空！必须全部录入完。")});
    EXPECT_EQ(Stored("SELECT ZF FROM HK_MK_FS1 WHERE KH = ? AND XKM = '041'", {kh}), QStringLiteral("85.5"));
}

// 数学, nothing entered yet: Return as the option says, an unfinished entry refused and saved
// once whole, 提取 asking before it drops what was typed, and a mark typed as a total of numeric parts
// refused at once.
TEST_F(ExemptPages, AnEntryIsTypedAsTheOptionsSayAndSavedOnlyWhole)
{
    auto* page = Entry<TMkDf1ManForm>("lblDF1", 1, QStringLiteral("030*"));
    ChooseNode(School(kExempt, kExemptName));
    page->cedtQSKH->setText(Number("22470124", 1));
    page->cedtKSS->setText(QStringLiteral("5"));
    page->ActTQ->trigger();
    ASSERT_EQ(page->cdsMkDf.RecordCount(), 5) << failures.join(u'\n').toStdString();
    const QString before = page->cedtQSKH->text();

    // 下一格: the objective part typed and Return: the subjective part's cell, still in the grid.
    page->rabGRID->click();
    QWidget* window = page->dbgResult->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const int kg = 2;
    const QModelIndex cell = page->dbgResult->model()->index(0, kg);
    page->dbgResult->setFocus();
    page->dbgResult->setCurrentIndex(cell);
    page->dbgResult->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(page->dbgResult->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("40"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->dbgResult->SelectedIndex(), kg + 1);
    EXPECT_EQ(page->cdsMkDf.RecNo(), 1);
    EXPECT_EQ(FieldText(page->cdsMkDf, "CJ_KG"), QStringLiteral("40"));
    const QModelIndex next = page->dbgResult->currentIndex();
    page->dbgResult->edit(next);
    editor = qobject_cast<QLineEdit*>(page->dbgResult->indexWidget(next));
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("45"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The next row's first part: the cursor stays in the grid, nothing typed goes elsewhere.
    EXPECT_EQ(page->cdsMkDf.RecNo(), 2);
    EXPECT_EQ(page->dbgResult->SelectedIndex(), kg);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == page->dbgResult || page->dbgResult->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "none");
    EXPECT_EQ(page->cedtQSKH->text(), before);
    EXPECT_EQ(page->cdsMkDf.RecordCount(), 5);
    page->cdsMkDf.First();
    EXPECT_EQ(FieldText(page->cdsMkDf, "ZF"), QStringLiteral("85"));

    // Total only: "-1" over numeric parts is refused as it is typed.
    page->rabZF->click();
    failures.clear();
    page->cdsMkDf.First();
    const QModelIndex total = page->dbgResult->model()->index(0, 4);
    page->dbgResult->setCurrentIndex(total);
    page->dbgResult->edit(total);
    editor = qobject_cast<QLineEdit*>(page->dbgResult->indexWidget(total));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("-1"));
    EXPECT_EQ(failures.value(0), U("总分成绩与主客观成绩不一致，总分成绩为-1,客观成绩为40,主观成绩为45！请选择‘登主客观分’查看"));
    if (page->cdsMkDf.State() == dsEdit)
        page->cdsMkDf.Cancel();
    page->rabDTF->click();

    // 提取 asks first: Cancel keeps the typed scores, No drops them.
    answers = {QMessageBox::Cancel};
    page->ActTQ->trigger();
    page->cdsMkDf.First();
    EXPECT_EQ(FieldText(page->cdsMkDf, "ZF"), QStringLiteral("85"));
    answers = {QMessageBox::No};
    page->ActTQ->trigger();
    page->cdsMkDf.First();
    EXPECT_TRUE(FieldText(page->cdsMkDf, "ZF").isEmpty());

    // Two of five entered: refused, nothing stored, the cursor on the first empty total; all five
    // entered: saved.
    page->cdsMkDf.First();
    Edit(page->cdsMkDf, "ZF", QStringLiteral("77"));
    page->cdsMkDf.Next();
    Edit(page->cdsMkDf, "ZF", QStringLiteral("-2"));
    page->cdsMkDf.Post();
    const char* const stored =
        "SELECT COUNT(*) || ':' || COALESCE(GROUP_CONCAT(ZF), '') FROM (SELECT ZF FROM HK_MK_FS1 WHERE XKM = '030' "
        "AND SUBSTR(KH, 1, 8) = '22470124' ORDER BY KH)";
    const QString storedBefore = Stored(stored);
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures.value(0), U("分数不能为空！必须全部录入完。"));
    EXPECT_EQ(page->cdsMkDf.RecNo(), 3);
    EXPECT_EQ(Stored(stored), storedBefore);
    for (const char* zf : {"60", "-1", "88"}) {
        Edit(page->cdsMkDf, "ZF", QLatin1String(zf));
        page->cdsMkDf.Post();
        page->cdsMkDf.Next();
    }
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(stored), QStringLiteral("5:77,-2,60,-1,88"));
}

TEST_F(ExemptPages, AUserMayNotChangeTheAdministratorsScore)
{
    auto* page = Entry<TMkDf2ManForm>("lblDF2", 2);
    ChooseNode(School(kExempt, kExemptName));
    // The first entries by another user: only the stored score's owner stands in the way.
    gateway->Db().Exec(QStringLiteral("UPDATE HK_MK_FS1 SET LRR = 'other' WHERE LRR = ?"), {SysInfo.UserName});
    page->cedtQSKH->setText(Number("23470124", 1));
    page->ActTQ->trigger();
    ASSERT_GT(page->cdsMkDf.RecordCount(), 1);
    try {
        page->cdsMkDf.Edit();
        ADD_FAILURE() << "edited";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), U("您不能对成绩进行修改，只有学校管理员或录入该成绩的用户(第二高级中学管理员)才能修改"));
    }
}

// The second entry of candidates whose first entry this user made is refused at once, not only
// when a whole list typed is saved.
// One clerk may make both entries: his own first entry does not keep him from the second.
TEST_F(ExemptPages, TheFirstEntrysAuthorMakesTheSecondToo)
{
    const QString mine = Number("22470124", 2);
    gateway->Db().Exec(QStringLiteral("INSERT INTO HK_MK_FS1 (KH, XKM, ZXZHLB, ZF, XN, XQ, LRR) VALUES (?, '030', '*', '80', ?, ?, ?)"),
                       {mine, SysInfo.XN, SysInfo.XQ, SysInfo.UserName});
    auto* page = Entry<TMkDf2ManForm>("lblDF2", 2, QStringLiteral("030*"));
    ChooseNode(School(kExempt, kExemptName));
    page->cedtQSKH->setText(Number("22470124", 1));
    page->cedtKSS->setText(QStringLiteral("3"));
    messages.clear();
    page->ActTQ->trigger();
    ASSERT_EQ(page->cdsMkDf.RecordCount(), 3) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_TRUE(page->cdsMkDf.Locate(QStringLiteral("KH"), mine));
    // Every candidate's total, his own included, as the save asks.
    for (page->cdsMkDf.First(); !page->cdsMkDf.Eof(); page->cdsMkDf.Next()) {
        if (FieldText(page->cdsMkDf, "Hold") == QLatin1String("1"))
            continue;
        Edit(page->cdsMkDf, "ZF", QStringLiteral("80"));
        page->cdsMkDf.Post();
    }
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT LRR FROM HK_MK_FS2 WHERE KH = ? AND XKM = '030'"), {mine}).toString(), SysInfo.UserName);
}

TEST_F(ExemptPages, TheSubjectStepsHintShowsOnOneLineBesideTheirButtons)
{
    // Beside the steps' many buttons the hint was squeezed to a few characters a line.
    SignIn(server::demo::kSchool7Admin);
    const struct {
        const char* Link;
        int Page;
    } steps[] = {{"lblJD", 3}, {"lblDR", 4}, {"lblHD", 5}};
    for (const auto& s : steps) {
        auto* page = Step<TManBaseNormalForm>(s.Link, s.Page);
        ASSERT_TRUE(page) << s.Link;
        page->resize(580, 600);
        page->layout()->activate();
        const QLabel* hint = page->lblInfo;
        EXPECT_EQ(hint->text(), U("提示: 操作前请先在左边索引栏里选择科目。")) << s.Link;
        EXPECT_GE(hint->width(), hint->fontMetrics().horizontalAdvance(hint->text())) << s.Link;
    }
}

TEST_F(ExemptPages, TheProofreadScoresGoIntoBothEntries)
{
    SignIn(server::demo::kSchool7Admin);
    auto* page = Step<TMkCheckManForm>("lblJD", 3);
    ChooseNode(School(kExempt, kExemptName));
    ChooseNode(Subject(kEnglish));
    EXPECT_EQ(page->SubjectCode, QStringLiteral("041"));
    // Ctrl+D, as the main window hands it to the page, is the check its hint names.
    EXPECT_EQ(page->actXD->toolTip(), QStringLiteral("校对(Ctrl+D)"));
    ShortCut(Qt::Key_D);
    ASSERT_EQ(page->cdsCheck.RecordCount(), 40);
    EXPECT_EQ(messages.last(), U("校对已完成!共40名考生，其中3名考生两次登分不一致(已用黄色标出)。"));
    // The fifth's second entry differs: its row is marked, the first's is not.
    TCellParamsEh marked, plain;
    page->dbgResult->OnGetCellParams(*page->dbgResult, 4, 0, marked);
    page->dbgResult->OnGetCellParams(*page->dbgResult, 0, 0, plain);
    EXPECT_NE(marked.Background, plain.Background);

    // The final parts' rules.
    const struct {
        const char *Kg, *Zg, *Last; // nullptr: refused with 输入错误！
    } finals[] = {{"-2", "-2", "-2"}, {"-1", "-1", "-1"}, {"40", "", ""}, {"40", "50", "90"}, {"-1", "45", nullptr}};
    for (const auto& f : finals) {
        SCOPED_TRACE(f.Kg);
        Edit(page->cdsCheck, "LastKG", QLatin1String(f.Kg));
        Edit(page->cdsCheck, "LastZG", QLatin1String(f.Zg));
        if (f.Last) {
            page->cdsCheck.Post();
            EXPECT_EQ(FieldText(page->cdsCheck, "Last"), QLatin1String(f.Last));
        } else {
            EXPECT_THROW(page->cdsCheck.Post(), AppError);
            EXPECT_TRUE(FieldText(page->cdsCheck, "Last").isEmpty());
            page->cdsCheck.Cancel();
        }
    }
    Edit(page->cdsCheck, "LastKG", QStringLiteral("60"));
    Edit(page->cdsCheck, "LastZG", QStringLiteral("50"));
    EXPECT_THROW(page->cdsCheck.Post(), AppError); // 110
    page->cdsCheck.Cancel();

    // A row still without its final total is named.
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.contains(U("考号为%1的考生没有处理过，请修改完成后再保存!").arg(Number("23470124", 2))))
        << failures.join(u'\n').toStdString();
    // Every agreeing row at once: the first differing one is left to settle.
    page->actAgreeing->trigger();
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.contains(U("考号为%1的考生没有处理过，请修改完成后再保存!").arg(Number("23470124", 5))))
        << failures.join(u'\n').toStdString();
    page->cdsCheck.SetRecNo(1);
    EXPECT_EQ(FieldText(page->cdsCheck, "Last"), QStringLiteral("90")); // settled before, kept
    page->cdsCheck.SetRecNo(2);
    EXPECT_EQ(FieldText(page->cdsCheck, "Last"), FieldText(page->cdsCheck, "ZF1"));
    failures.clear();
    page->cdsCheck.First();
    for (int i = 0; i < 40; ++i)
        page->actFirst->trigger();
    EXPECT_EQ(page->cdsCheck.RecNo(), 40); // the last row stays current
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString() << dialogs.join(u'\n').toStdString();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM HK_MK_FS1 a JOIN HK_MK_FS2 b ON b.KH = a.KH AND b.XKM = a.XKM WHERE a.XKM = '041' AND "
                     "a.ZF = b.ZF AND a.ISJD = '1' AND b.ISJD = '1' AND a.JDR = ?",
                     {U("第二高级中学管理员")})
                  .toInt(),
              40);
}

TEST_F(ExemptPages, AWorkbookFillsTheFirstEntryUntilItsFirstWrongRow)
{
    SignIn(server::demo::kSchool7Admin);
    gateway->Db().Exec(QStringLiteral("INSERT INTO HK_MK_FS1 (KH, XKM, ZXZHLB, ZF, LRR) VALUES (?, '030', '*', '50', ?)"),
                       {Number("22470124", 3), U("第二高级中学教务员")});
    auto* page = Step<TMkCjDrManForm>("lblDR", 4);
    ChooseNode(School(kExempt, kExemptName));
    ChooseNode(Subject(kMaths));
    ASSERT_EQ(page->cdsDF.RecordCount(), 1);
    for (const char* file : {"exam/tests/data/scores.xlsx", "exam/tests/data/scores.xls"}) {
        SCOPED_TRACE(file);
        page->cdsDF.CancelUpdates();
        try {
            page->ImportFile(qEnvironmentVariable("TEQA_SOURCE_DIR") + QLatin1Char('/') + QLatin1String(file));
            ADD_FAILURE() << "the unknown number was imported";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), U("考生基本信息中不存在考号为（224701249999）的考生"));
        }
        // The rows before it (the empty first cell skipped), the stored one updated.
        EXPECT_EQ(page->cdsDF.RecordCount(), 3);
        ASSERT_TRUE(page->cdsDF.Locate(QStringLiteral("kh"), Number("22470124", 1), {}));
        EXPECT_EQ(FieldText(page->cdsDF, "ZF"), QStringLiteral("85.5"));
    }
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored("SELECT ZF || '|' || LRR || '|' || XGR || '|' || ISJD FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {Number("22470124", 3)}),
              U("70|第二高级中学教务员|第二高级中学管理员|1"));
    EXPECT_EQ(Stored("SELECT ZF FROM HK_MK_FS1 WHERE KH = ? AND XKM = '030'", {Number("22470124", 2)}), QStringLiteral("-1"));

    // The sample workbook stops at its last row, another school's number.
    try {
        page->ImportFile(qEnvironmentVariable("TEQA_SOURCE_DIR") + U("/resources/exam/免考成绩.xlsx"));
        ADD_FAILURE() << "another school's number was imported";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), U("考号为（224701230001）的考生不是本校考生,请校对后再导入"));
    }
}

TEST_F(ExemptPages, TheCutOffsAreCheckedBeforeTheServerGrades)
{
    SignIn(server::demo::kSchool7Admin);
    auto* page = Step<TMkHdManForm>("lblHD", 5);
    ChooseNode(School(kExempt, kExemptName));
    ChooseNode(Subject(kChinese));
    EXPECT_EQ(page->cedtAdfsx->text() + page->cedtBdfsx->text() + page->cedtCdfsx->text(), QStringLiteral("857060"));
    ChooseNode(Subject(kMaths));
    EXPECT_TRUE((page->cedtAdfsx->text() + page->cedtBdfsx->text() + page->cedtCdfsx->text()).isEmpty());

    const struct {
        const char *A, *B, *C, *Refusal;
    } cases[] = {{"", "70", "60", "A等分数线为空，请重新输入！"},
                 {"85", "", "60", "B等分数线为空，请重新输入！"},
                 {"85", "70", "", "C等分数线为空，请重新输入！"},
                 {"85", "60", "70", "分数线不正确，请重新输入！"},
                 {"101", "70", "60", "分数线不正确，请重新输入！"}};
    for (const auto& c : cases) {
        page->cedtAdfsx->setText(QLatin1String(c.A));
        page->cedtBdfsx->setText(QLatin1String(c.B));
        page->cedtCdfsx->setText(QLatin1String(c.C));
        failures.clear();
        page->actHD->trigger();
        EXPECT_EQ(failures, QStringList{U(c.Refusal)});
    }
    failures.clear();
    gateway->Db().Exec(QStringLiteral("INSERT INTO HK_MK_FS1 (KH, XKM, ZXZHLB, ZF, ISJD) VALUES (?, '030', '*', '85', '1'), (?, '030', '*', '84.5', '1')"),
                       {Number("22470124", 1), Number("22470124", 2)});
    page->cedtAdfsx->setText(QStringLiteral("85"));
    page->cedtBdfsx->setText(QStringLiteral("85"));
    page->cedtCdfsx->setText(QStringLiteral("0"));
    messages.clear();
    page->actHD->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages, QStringList{U("划等已完成!")});
    EXPECT_EQ(Stored("SELECT GROUP_CONCAT(DD_030, '') FROM (SELECT DD_030 FROM HK_KS_JBXX WHERE KH IN (?, ?) ORDER BY KH)",
                     {Number("22470124", 1), Number("22470124", 2)}),
              QStringLiteral("AC"));
    QCoreApplication::processEvents(); // the actions follow the progress window hidden
    ASSERT_TRUE(page->actInsert->isEnabled());
    page->actInsert->trigger(); // 求比例
    ASSERT_EQ(page->cdsFsbl.RecordCount(), 101) << failures.join(u'\n').toStdString();

    // Cancelled at the sixth score: the rows fetched so far show, with nothing left to save, and
    // another subject comes without a save question.
    const QMetaObject::Connection stop = QObject::connect(ProgressForm->ProgressBar, &QProgressBar::valueChanged, [](int value) {
        if (value == 5)
            ProgressForm->bbtnCancel2Click();
    });
    page->actInsert->trigger();
    QObject::disconnect(stop);
    EXPECT_EQ(page->cdsFsbl.RecordCount(), 5);
    EXPECT_FALSE(page->IsModified());
    messages.clear();
    ChooseNode(Subject(kMaths));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

} // namespace

} // namespace exempt_pages_tests
