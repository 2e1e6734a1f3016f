// The class/student manage-form variants, driven as a user would against the demo county's server
// in-process: reloading only for another school or class, the student filter, the number column
// from the settings, the panel and action states by node and sheet, leaving a sheet with unsaved
// changes, the query sheet over another school year and term, and insert -> save with the
// server's stamps.
#include "shell/tests/manage_fixture.h"
#include "protocol/Shell.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/widgets/DBCtrls.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBase2Frm.h"
#include "shell/ManBase4Frm.h"
#include "core/forms/ProgressFrm.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <tuple>

using namespace managetest;

namespace {

// SetUp puts all its notes into kClass, so a page that loads this class opens with no rows.
// Choosing it forces a second load, which another student of kClass would not do.
const QString kOtherClass = QStringLiteral("20241102");

// The student notes of a class as a class/student page: the note is an edit of the detail panel
// beside the base's number, name and memo.
const teqa::PageDesc kVariantNotes = {
    .DataSet = "cdsXsGlbz",
    .TableName = "XS_GLBZ",
    .Fields = {{"XMCalc", "姓名", ftString, 30, teqa::ffCalculated},
               {"XJFHCalc", "学籍辅号", ftString, 30, teqa::ffCalculated},
               {"SFZCalc", "学籍主号", ftString, 30, teqa::ffCalculated},
               {"BNBHCalc", "班内编号", ftString, 30, teqa::ffCalculated},
               {"XBCalc", "性别", ftString, 2, teqa::ffCalculated},
               {"BZ", "备注", ftString, 200}},
    .Edits = {{"cdbeBZ", "BZ", "备注", teqa::EditKind::Text, "", 0, 2}},
    .Open = {&protocol::open_xs_glbz::Proc, {teqa::Arg::School, teqa::Arg::Class, teqa::Arg::SchoolYear, teqa::Arg::Term}},
};

// Puts a counter in front of the inherited load, so that a test can tell a real reload from a mere
// change of filter. The class has Q_OBJECT inside a .cpp file, so the .moc include at the end of
// the file must stay.
class TNotes2Page : public TManBase2Form {
    Q_OBJECT
public:
    TNotes2Page(TControlForm* panel, int index, QWidget* sheet) : TManBase2Form(panel, index, sheet, &kVariantNotes) {}
    // Bound after the base constructor returns, so that constructor must already have made the
    // dataset from kVariantNotes. The reference stays with that one object for the page's life.
    TClientDataSet& cdsXsGlbz = *DescribedData();
    int Loads = 0;

    void LoadData(const TNaviNode* node) override
    {
        // Counted on entry, so a load that brings no rows counts as well: the node in kOtherClass
        // takes the counter to 2 with 0 records.
        ++Loads;
        TManBase2Form::LoadData(node);
    }
    void DataSetAfterInsert(TClientDataSet& DataSet) override
    {
        TManBase2Form::DataSetAfterInsert(DataSet);
        // The class comes from the node the page has loaded, after the base handler has set its
        // own values. The insert test reads it back from the server as kClass.
        DataSet.FieldByName(QStringLiteral("BJBH"))->SetAsString(LoadedNode.Level2Code);
    }
};

// The same notes with the query sheet.
class TNotes4Page : public TManBase4Form {
    Q_OBJECT
public:
    TNotes4Page(TControlForm* panel, int index, QWidget* sheet) : TManBase4Form(panel, index, sheet, &kVariantNotes)
    {
        // The edit is built from the description and is found by its object name, which has to
        // match the name in the Edits of kVariantNotes. A different name would leave this pointer
        // null, and the tests that use it would crash.
        cdbeBZ = findChild<TCcDBEdit*>(QStringLiteral("cdbeBZ"));
    }
    TClientDataSet& cdsXsGlbz = *DescribedData();
    // The query sheet has a dataset of its own, so a query for another term leaves the rows of the
    // first sheet as they were.
    TClientDataSet& cdsQuery = *DescribedQuery();
    TCcDBEdit* cdbeBZ = nullptr;
    QList<std::tuple<int, QString, QString>> Opens; // sheet, school year, term of each load

    void OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm) override
    {
        // Recorded before the base opens anything, so the list keeps the order of the requests.
        // The sheet number counts from 1 while the tab index counts from 0: tab 0 is recorded as 1
        // and tab 1 as 2.
        Opens.append({APageNo, ASchoolYear, ATerm});
        TManBase4Form::OpenRecords(APageNo, ASchoolYear, AData, ATerm);
    }
    void DataSetAfterInsert(TClientDataSet& DataSet) override
    {
        TManBase4Form::DataSetAfterInsert(DataSet);
        DataSet.FieldByName(QStringLiteral("BJBH"))->SetAsString(LoadedNode.Level2Code);
    }
};

// Gives each test the same small world: two cached students, three notes in the current term and
// one in an older term. The expected lists and counts in the tests below follow from these rows,
// so a note added in SetUp changes many of them.
class ManageVariants : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        // The pages must be registered before Open2 or Open4 runs, because those ask for them by
        // class name.
        Pages().registerPage<TNotes2Page, TManBase2Form>();
        Pages().registerPage<TNotes4Page, TManBase4Form>();
        // Two students of the class in the navigator's cache, and notes for them on the server.
        TClientDataSet& students = NaviDataModule->cdsLocalStudent;
        // The columns are XH, XM, BNBH and SFZ, in the order they are read below. BNBH and SFZ
        // differ clearly, so the text of the number edit shows which column is in use: S0001 gives
        // 11 from BNBH and 4701001 from SFZ.
        const char* cached[][4] = {{"S0001", "张三", "11", "4701001"}, {"S0002", "李四", "12", "4701002"}};
        for (const auto& s : cached) {
            students.Append();
            students.FieldByName(QStringLiteral("XH"))->SetAsString(QLatin1String(s[0]));
            students.FieldByName(QStringLiteral("XM"))->SetAsString(U(s[1]));
            students.FieldByName(QStringLiteral("BNBH"))->SetAsString(QLatin1String(s[2]));
            students.FieldByName(QStringLiteral("SFZ"))->SetAsString(QLatin1String(s[3]));
            students.Post();
        }
        // Folds the appended rows into the base data, so the cached students do not count as
        // pending changes.
        students.MergeChangeLog();
        // For the current term the class has a, b and c, while S0002 alone has b and c. The fourth
        // note lies in another year and term, so it may appear only after a query for exactly that
        // period.
        Note(QStringLiteral("g1"), QStringLiteral("S0001"), kYear, kTerm, QStringLiteral("a"));
        Note(QStringLiteral("g2"), QStringLiteral("S0002"), kYear, kTerm, QStringLiteral("b"));
        Note(QStringLiteral("g3"), QStringLiteral("S0002"), kYear, kTerm, QStringLiteral("c"));
        Note(QStringLiteral("g4"), QStringLiteral("S0001"), QStringLiteral("2023/2024"), U("下"), QStringLiteral("old"));
    }
    // Writes straight into the server's database, so the client gets no pending change and a page
    // sees the note only when it loads. Each row goes to kSchool and kClass, whichever student is
    // given.
    void Note(const QString& guid, const QString& xh, const QString& year, const QString& term, const QString& text)
    {
        gateway->Db().Exec(QStringLiteral("INSERT INTO XS_GLBZ (GUID_ID, XXDM, BJBH, NJM, XH, XN, XQ, BZ, BS, ISSEND) "
                                          "VALUES (?, ?, ?, '11', ?, ?, ?, ?, '0', '0')"),
                           {guid, kSchool, kClass, xh, year, term, text});
    }
    QVariant ServerValue(const QString& column, const QString& guid)
    {
        // A placeholder cannot stand for a column name, so the column is put into the SQL text and
        // only the GUID is bound. The tests read a null result as a row that never reached the
        // server.
        return gateway->Db().Scalar(QStringLiteral("SELECT %1 FROM XS_GLBZ WHERE GUID_ID = ?").arg(column), {guid});
    }
    static QStringList Column(TClientDataSet& ds, const char* field)
    {
        QStringList values;
        // A closed dataset gives the same empty list as an open one without rows. Tests that mean
        // closed check Active() instead.
        if (!ds.Active())
            return values;
        const int index = ds.FieldByName(QLatin1String(field))->Index();
        // Reads by row index, without stepping through the records with First and Next. Rows
        // hidden by the filter are left out, which is how the tests see the student filter work.
        for (int row = 0; row < ds.RowCount(); ++row)
            values << ds.TextAt(row, index);
        return values;
    }
    TNotes2Page* Open2()
    {
        OpenFunction({QStringLiteral("TNotes2Page")});
        return Page<TNotes2Page>();
    }
    TNotes4Page* Open4()
    {
        OpenFunction({QStringLiteral("TNotes4Page")});
        return Page<TNotes4Page>();
    }
};

TEST_F(ManageVariants, ClassPageReloadsOnlyForAnotherClassAndFiltersByStudent)
{
    TNotes2Page* page = Open2();
    TClientDataSet& ds = page->cdsXsGlbz;
    ChooseNode(ClassNode());
    EXPECT_EQ(page->Loads, 1);
    EXPECT_EQ(Column(ds, "BZ"), QStringList({"a", "b", "c"}));

    ChooseNode(StudentNode(QStringLiteral("S0001"), U("张三")));
    ChooseNode(StudentNode(QStringLiteral("S0002"), U("李四")));
    EXPECT_EQ(page->Loads, 1); // only the filter changed
    // Pins the exact filter text, spacing included, so even a harmless change of its format in the
    // page shows up here.
    EXPECT_EQ(ds.Filter(), QStringLiteral("XH= 'S0002'"));
    EXPECT_EQ(Column(ds, "BZ"), QStringList({"b", "c"}));
    EXPECT_EQ(page->cdbeXM->text(), U("李四"));

    ChooseNode(ClassNode());
    EXPECT_EQ(page->Loads, 1);
    EXPECT_EQ(ds.RecordCount(), 3); // the filter is off

    // A student node can also cause a load: what counts is its class, not its level. S0009 is in
    // neither the cache nor the notes, hence the 0 records.
    ChooseNode(StudentNode(QStringLiteral("S0009"), U("赵六"), kOtherClass));
    EXPECT_EQ(page->Loads, 2);
    EXPECT_EQ(ds.RecordCount(), 0);

    ChooseNode(SchoolNode()); // no class: the data closes
    EXPECT_FALSE(ds.Active());
    // The page still moves on to the school node although it has nothing to load for it.
    EXPECT_EQ(page->LoadedNode, SchoolNode());
}

TEST_F(ManageVariants, ClassPageShowsTheNumberColumnOfTheSettingsAndKeepsNameAndNumberReadOnly)
{
    TNotes2Page* page = Open2();
    TClientDataSet& ds = page->cdsXsGlbz;
    ChooseNode(StudentNode(QStringLiteral("S0001"), U("张三")));
    // The primary stage's setting defaults to the number within the class.
    EXPECT_EQ(page->cdbeXH->DataField(), QStringLiteral("BNBHCalc"));
    EXPECT_EQ(page->cdbeXH->EditLabel()->Caption(), U("班内编号"));
    EXPECT_EQ(page->cdbeXH->text(), QStringLiteral("11"));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("BNBHCalc"))->Visible());
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("SFZCalc"))->Visible());
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("XJFHCalc"))->Visible());
    // Number and name show calculated fields, which hold no stored value to edit. The memo shows
    // stored data and stays open for typing.
    EXPECT_TRUE(page->cdbeXH->ReadOnly());
    EXPECT_TRUE(page->cdbeXM->ReadOnly());
    EXPECT_FALSE(page->dmoMemo->ReadOnly());

    // The new setting takes effect at the next load. The node after it must therefore lie in
    // another class, since a second student of kClass would only change the filter.
    RemoteServerDataModule->CcRegIni.ItemByName(QStringLiteral("ShowCode1"))->SetStringValue(QStringLiteral("SFZ"));
    ChooseNode(StudentNode(QStringLiteral("S0009"), U("赵六"), kOtherClass)); // loads again
    EXPECT_EQ(page->cdbeXH->DataField(), QStringLiteral("SFZCalc"));
    EXPECT_EQ(page->cdbeXH->EditLabel()->Caption(), U("学籍主号"));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("SFZCalc"))->Visible());
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("BNBHCalc"))->Visible());
    // No rows for that student: nothing to edit.
    EXPECT_TRUE(page->dmoMemo->ReadOnly());

    ChooseNode(SchoolNode());
    EXPECT_TRUE(page->dmoMemo->ReadOnly());
}

TEST_F(ManageVariants, ClassPageInsertsForAStudentOnlyAndTheServerStampsTheSavedRow)
{
    TNotes2Page* page = Open2();
    TClientDataSet& ds = page->cdsXsGlbz;
    ChooseNode(ClassNode());
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled()); // a class node: whose note would it be?
    ChooseNode(StudentNode(QStringLiteral("S0002"), U("李四")));
    page->UpdateActions();
    ASSERT_TRUE(page->actInsert->isEnabled());

    ShortCut(Qt::Key_I);
    // Stops the test if no insert began, because the lines below would otherwise write into an
    // existing note.
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_TRUE(page->cdbeXM->hasFocus());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XH"))->AsString(), QStringLiteral("S0002"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XXDM"))->AsString(), kSchool);
    EXPECT_EQ(page->cdbeXM->text(), U("李四"));
    // The new row has its GUID before it is saved. It is kept here as the key for finding the row
    // on the server afterwards.
    const QString guid = ds.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(U("按时完成作业"));
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(ServerValue(QStringLiteral("BZ"), guid).toString(), U("按时完成作业"));
    EXPECT_EQ(ServerValue(QStringLiteral("XH"), guid).toString(), QStringLiteral("S0002"));
    EXPECT_EQ(ServerValue(QStringLiteral("BJBH"), guid).toString(), kClass);
    // The test never sets LRR or LRRQ, so their values come from the insert and save themselves.
    // LRR must be the signed-in user, while LRRQ is only checked for being filled.
    EXPECT_EQ(ServerValue(QStringLiteral("LRR"), guid).toString(), SysInfo.UserName);
    EXPECT_FALSE(ServerValue(QStringLiteral("LRRQ"), guid).toString().isEmpty());
}

// The actions of the sheet page by node and sheet.
struct TActionCase {
    const char* Name;
    int Level;
    bool QuerySheet;
    bool Insert, Delete, Query;
};

class ManageVariantActions : public ManageVariants, public testing::WithParamInterface<TActionCase> {};

TEST_P(ManageVariantActions, InsertDeleteAndQueryFollowNodeAndSheet)
{
    const TActionCase& c = GetParam();
    TNotes4Page* page = Open4();
    // The sheet is switched before a node is chosen, so nothing is loaded or unsaved yet and the
    // node arrives with the query sheet in front.
    if (c.QuerySheet)
        page->pgcMain->setCurrentIndex(1);
    // Levels other than 1 and 2 fall through to the student node, so a case for a further level
    // needs a branch of its own here.
    const TNaviNode node = c.Level == 1   ? SchoolNode()
                           : c.Level == 2 ? ClassNode()
                                          : StudentNode(QStringLiteral("S0001"), U("张三"));
    ChooseNode(node);
    page->UpdateActions();
    EXPECT_EQ(page->actInsert->isEnabled(), c.Insert);
    EXPECT_EQ(page->actDelete->isEnabled(), c.Delete);
    EXPECT_EQ(page->actQuery->isEnabled(), c.Query);
}

// Deleting needs at least a class and inserting needs a student, and the query sheet allows
// neither. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManageVariantActions,
    testing::Values(TActionCase{"School", 1, false, false, false, false},
                    TActionCase{"Class", 2, false, false, true, true},
                    TActionCase{"Student", 3, false, true, true, true},
                    TActionCase{"StudentOnTheQuerySheet", 3, true, false, false, true}),
    [](const testing::TestParamInfo<TActionCase>& info) { return std::string(info.param.Name); });

TEST_F(ManageVariants, QueryIsOffWhileAProgressWindowIsShown)
{
    TNotes4Page* page = Open4();
    ChooseNode(ClassNode());
    ASSERT_TRUE(page->actQuery->isEnabled());
    // From here on the test uses EXPECT and not ASSERT, so that a failed check still reaches
    // FreeProgressForms and the global window does not outlive the test.
    CreateProgressForms();
    ProgressForm->show();
    page->UpdateActions();
    EXPECT_FALSE(page->actQuery->isEnabled());
    EXPECT_FALSE(page->bbtnQuery->isEnabled());
    ProgressForm->hide();
    page->UpdateActions();
    EXPECT_TRUE(page->bbtnQuery->isEnabled());
    FreeProgressForms();
}

TEST_F(ManageVariants, SheetPageDeletesOnlyWithoutUnsavedChanges)
{
    TNotes4Page* page = Open4();
    ChooseNode(ClassNode());
    // Puts the cursor on a known note, so the first delete takes g1 and leaves 2 of the 3 rows.
    ASSERT_TRUE(page->cdsXsGlbz.Locate(QStringLiteral("GUID_ID"), QStringLiteral("g1")));
    ShortCut(Qt::Key_D);
    EXPECT_EQ(page->cdsXsGlbz.RecordCount(), 2);
    ShortCut(Qt::Key_D); // the first delete is still unsaved
    EXPECT_EQ(page->cdsXsGlbz.RecordCount(), 2);
}

TEST_F(ManageVariants, SheetPageCaptionNamesTheClassOrStudentAndReloadsOnlyForAnotherClass)
{
    TNotes4Page* page = Open4();
    ChooseNode(ClassNode());
    // The title takes the class code for a class node and the student's name for a student node. A
    // school node leaves the bare title without brackets.
    EXPECT_EQ(panel->windowTitle(), U("学生备注(%1)").arg(kClass));
    ChooseNode(StudentNode(QStringLiteral("S0001"), U("张三")));
    ChooseNode(StudentNode(QStringLiteral("S0002"), U("李四")));
    EXPECT_EQ(panel->windowTitle(), U("学生备注(李四)"));
    EXPECT_EQ(Column(page->cdsXsGlbz, "BZ"), QStringList({"b", "c"}));
    // Three nodes of one class were chosen, yet only the first opened records; the other two just
    // moved the filter.
    EXPECT_EQ(page->Opens.size(), 1);
    EXPECT_EQ(page->cdbeXH->DataField(), QStringLiteral("BNBHCalc"));
    EXPECT_TRUE(page->cdbeXM->ReadOnly());
    EXPECT_FALSE(page->cdbeBZ->ReadOnly());
    ChooseNode(SchoolNode());
    EXPECT_EQ(panel->windowTitle(), U("学生备注"));
    EXPECT_FALSE(page->cdsXsGlbz.Active());
    EXPECT_TRUE(page->cdbeBZ->ReadOnly());
    EXPECT_TRUE(page->cobXN->isEnabled()); // the query sheet is not switched with the detail panel
}

TEST_F(ManageVariants, QuerySheetLoadsAnotherSchoolYearAndTerm)
{
    TNotes4Page* page = Open4();
    // A third-grade class has lived through three school years.
    const TNaviNode node = ClassNode(kClass, QStringLiteral("13"));
    ChooseNode(node);
    // Stops here if the list is not as expected, since the query below needs 2023/2024 to be one
    // of its entries.
    ASSERT_EQ(page->cobXN->count(), 3);
    EXPECT_EQ(page->cobXN->currentText(), kYear);
    EXPECT_EQ(page->cobXQ->currentText(), kTerm);

    // Changing the sheet loads it at once with the year and term already in the boxes, before the
    // query button is pressed.
    page->pgcMain->setCurrentIndex(1);
    EXPECT_EQ(page->pgcMain->currentIndex(), 1);
    // Both sources have to follow the sheet, so that the page works on the rows the user is
    // looking at.
    EXPECT_EQ(page->PageSource, page->dbgQuery->DataSource());
    EXPECT_EQ(page->EditSource, page->dbgQuery->DataSource());
    EXPECT_EQ(Column(page->cdsQuery, "BZ"), QStringList({"a", "b", "c"}));

    page->cobXN->setCurrentText(QStringLiteral("2023/2024"));
    page->cobXQ->setCurrentText(U("下"));
    page->bbtnQuery->click();
    EXPECT_EQ(Column(page->cdsQuery, "BZ"), QStringList{"old"});
    using T = std::tuple<int, QString, QString>;
    // One load for each step: the class node on sheet 1, the change to sheet 2 with the current
    // term, and the button with the older term.
    EXPECT_EQ(page->Opens, QList<T>({T{1, kYear, kTerm}, T{2, kYear, kTerm}, T{2, QStringLiteral("2023/2024"), U("下")}}));

    // Back on the first sheet its data was kept; a new node closes the data of the sheet not shown.
    page->pgcMain->setCurrentIndex(0);
    // Still three loads, so going back to the first sheet did not fetch its rows again.
    EXPECT_EQ(page->Opens.size(), 3);
    EXPECT_EQ(page->PageSource, page->DescribedSource());
    ChooseNode(StudentNode(QStringLiteral("S0001"), U("张三")));
    EXPECT_FALSE(page->cdsQuery.Active());
}

// Leaving the first sheet with unsaved changes: each answer of the question.
struct TSheetCase {
    const char* Name;
    QMessageBox::StandardButton Answer;
    bool EmptyNote; // the required note is empty: the save fails its check
    int Sheet;      // the sheet shown afterwards
    // The texts shown, in order: the question comes first, then the message of the failed check if
    // there is one.
    QStringList Messages;
    bool Saved;
};

class ManageVariantSheets : public ManageVariants, public testing::WithParamInterface<TSheetCase> {};

TEST_P(ManageVariantSheets, LeavingASheetAsksToSaveItFirst)
{
    const TSheetCase& c = GetParam();
    TNotes4Page* page = Open4();
    ChooseNode(StudentNode(QStringLiteral("S0001"), U("张三")));
    // The asterisk marks the note as required. The case with the empty note depends on this, as
    // its save must fail.
    ASSERT_EQ(page->cdbeBZ->EditLabel()->Caption(), U("*备注"));
    ShortCut(Qt::Key_I);
    TClientDataSet& ds = page->cdsXsGlbz;
    // Read while the new row is still current: after the answer No the row is dropped and its GUID
    // could no longer be read from the dataset.
    const QString guid = ds.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    if (!c.EmptyNote)
        ds.FieldByName(QStringLiteral("BZ"))->SetAsString(U("新备注"));
    // The answer must be queued before the sheet changes, because the question is asked inside
    // setCurrentIndex.
    answers = {c.Answer};
    page->pgcMain->setCurrentIndex(1);

    EXPECT_EQ(page->pgcMain->currentIndex(), c.Sheet);
    EXPECT_EQ(messages, c.Messages);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // Where a save is expected the note has text, so a value that is not null shows that the row
    // arrived.
    EXPECT_EQ(!ServerValue(QStringLiteral("BZ"), guid).isNull(), c.Saved);
    if (c.Sheet == 0) {
        EXPECT_EQ(page->PageSource, page->DescribedSource());
        // When the user stays, the new row must still be there unsaved, and neither sheet may have
        // loaded again: the only load is that of the student node.
        EXPECT_TRUE(page->IsModified());
        EXPECT_EQ(page->Opens.size(), 1);
    } else {
        // When the user moves on, the insert is over, either saved or dropped, and the last load
        // belongs to the query sheet.
        EXPECT_FALSE(page->cdsXsGlbz.State() == dsInsert);
        EXPECT_EQ(std::get<0>(page->Opens.last()), 2);
    }
}

// The exact question, beginning with the page's title. Each case below expects it first.
const QString kAsk = U("学生备注尚未保存，需要保存吗?");

// Cancel and a failed save both stay on sheet 0, but the failed save adds a second message. Yes
// and No both reach sheet 1 after the one question and differ only in whether the server has the
// row.
INSTANTIATE_TEST_SUITE_P(
    Answers, ManageVariantSheets,
    testing::Values(TSheetCase{"Cancel", QMessageBox::Cancel, false, 0, {kAsk}, false},
                    TSheetCase{"YesButTheSaveFails", QMessageBox::Yes, true, 0, {kAsk, U("备注不能为空!")}, false},
                    TSheetCase{"Yes", QMessageBox::Yes, false, 1, {kAsk}, true},
                    TSheetCase{"No", QMessageBox::No, false, 1, {kAsk}, false}),
    [](const testing::TestParamInfo<TSheetCase>& info) { return std::string(info.param.Name); });

} // namespace

#include "manage_variants_tests.moc"
