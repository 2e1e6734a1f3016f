// The manage-form base and its school-level variant, driven as a user would against the demo
// county's server in-process: the insert/check/save cycle with the server's stamps, the row
// flags, the ask-to-save on a node change, delete, a row the server rejects, the step-wise undo,
// the required marks and checks, the calculated student columns and the grid model.
#include "shell/tests/manage_fixture.h"
#include "protocol/Shell.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBase3Frm.h"
#include "shell/ManBaseNormalFrm.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ShowUpdateErrorUnit.h"
#include "core/StdUtils.h"
#include "shell/PageDesc.h"
#include "server/core/ChangeSetResolver.h"
#include "server/rights/Rights.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QKeySequence>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace managetest;

namespace {

// The student notes of a class as a described page, shared by the plain base and the school
// variant.
const teqa::PageDesc kNotes = {
    .DataSet = "cdsXsGlbz",
    .TableName = "XS_GLBZ",
    .Fields = {{"XH", "学号", ftString, 20},
               {"BZ", "备注", ftString, 200},
               {"XMCalc", "姓名", ftString, 30, teqa::ffCalculated},
               {"XBCalc", "性别", ftString, 2, teqa::ffCalculated}},
    .Edits = {{"cdbeXH", "XH", "学号"}, {"cdbeBZ", "BZ", "备注", teqa::EditKind::Text, "", 1}},
    .Open = {&protocol::open_xs_glbz::Proc, {teqa::Arg::School, teqa::Arg::Class, teqa::Arg::SchoolYear, teqa::Arg::Term}},
};

// The notes of a class or a student on the plain base, loaded again for every node.
class TNotesPage : public TManBaseNormalForm {
    Q_OBJECT
public:
    TNotesPage(TControlForm* panel, int index, QWidget* sheet) : TManBaseNormalForm(panel, index, sheet, &kNotes)
    {
        DataLevels = nlClass | nlStudent;
        cdbeXH = findChild<TCcDBEdit*>(QStringLiteral("cdbeXH"));
        cdbeBZ = findChild<TCcDBEdit*>(QStringLiteral("cdbeBZ"));
        // The plain base has no grid of its own.
        dbgResult = new TDBGridEhVorendEx(pnlMain);
        pnlMain->layout()->addWidget(dbgResult);
    }
    TClientDataSet& cdsXsGlbz = *DescribedData();
    TDataSource& dsXsGlbz = *DescribedSource();
    TCcDBEdit* cdbeXH = nullptr;
    TCcDBEdit* cdbeBZ = nullptr;
    using TManBaseNormalForm::AddReturnAction;
    TDBGridEhVorendEx* dbgResult = nullptr;
    int Loads = 0;

    void AfterOpen() override
    {
        TManBaseNormalForm::AfterOpen();
        dbgResult->SetDataSource(&dsXsGlbz);
    }
    void LoadNode() override { Load(CurNode); }
    // A rule of the page that refuses the save, as a record's check would.
    bool RefuseSave = false;
    void SaveData() override
    {
        if (RefuseSave)
            throw AppError(QStringLiteral("备注不符合要求"));
        TManBaseNormalForm::SaveData();
    }
    void Load(const TNaviNode& node)
    {
        ++Loads;
        LoadDescribed(cdsXsGlbz, node, 1, SysInfo.XN, SysInfo.XQ);
        MarkRequired();
    }
    void DataSetAfterInsert(TClientDataSet& DataSet) override
    {
        TManBaseNormalForm::DataSetAfterInsert(DataSet);
        DataSet.FieldByName(QStringLiteral("BJBH"))->SetAsString(LoadedNode.Level2Code);
    }
};

// The school-level variant over the notes of the school's first class.
class TSchoolNotesPage : public TManBase3Form {
    Q_OBJECT
public:
    TSchoolNotesPage(TControlForm* panel, int index, QWidget* sheet) : TManBase3Form(panel, index, sheet, &kNotes)
    {
        cdbeBZ = findChild<TCcDBEdit*>(QStringLiteral("cdbeBZ"));
    }
    TClientDataSet& cdsXsGlbz = *DescribedData();
    TCcDBEdit* cdbeBZ = nullptr;
    int Loads = 0;

    void LoadData(const TNaviNode* node) override
    {
        ++Loads;
        TNaviNode firstClass = *node;
        firstClass.Level2Code = kClass;
        LoadDescribed(cdsXsGlbz, firstClass, 1, SysInfo.XN, SysInfo.XQ);
        MarkRequired();
    }
};

class ManageForms : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        Pages().registerPage<TNotesPage, TManBaseNormalForm>();
        Pages().registerPage<TSchoolNotesPage, TManBase3Form>();
    }
    TNotesPage* OpenNotes()
    {
        OpenFunction({QStringLiteral("TNotesPage")});
        return Page<TNotesPage>();
    }
    // A note entered and saved through the page, then read back as the server keeps it; the
    // cursor is on it.
    void AddNote(TNotesPage* page, const QString& xh, const QString& text)
    {
        ShortCut(Qt::Key_I);
        TClientDataSet& ds = page->cdsXsGlbz;
        const QString guid = FieldText(ds, "GUID_ID");
        ds.FieldByName(QStringLiteral("XH"))->SetAsString(xh);
        ds.FieldByName(QStringLiteral("BZ"))->SetAsString(text);
        ShortCut(Qt::Key_S);
        ASSERT_EQ(ds.ChangeCount(), 0);
        page->Load(page->LoadedNode);
        ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), guid));
    }
    // The notes page on a class with two saved notes, S0001's "a" and S0002's "b".
    TNotesPage* OpenTwoNotes()
    {
        TNotesPage* page = OpenNotes();
        ChooseNode(ClassNode());
        AddNote(page, QStringLiteral("S0001"), QStringLiteral("a"));
        AddNote(page, QStringLiteral("S0002"), QStringLiteral("b"));
        return page;
    }
    // The student's note changed in the page's data, not yet saved.
    static void EditNote(TClientDataSet& ds, const QString& xh, const QString& bz)
    {
        ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), xh));
        ds.Edit();
        ds.FieldByName(QStringLiteral("BZ"))->SetAsString(bz);
        ds.Post();
    }
    QVariant ServerValue(const QString& column, const QString& guid)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT %1 FROM XS_GLBZ WHERE GUID_ID = ?").arg(column), {guid});
    }
    // The data state panel without its title.
    QString State() const { return panel->StatusText(0).section(QLatin1Char(' '), -1); }
};

TEST_F(ManageForms, InsertIsRefusedUntilTheRequiredFieldIsFilledThenSavedWithTheServersStamps)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    TClientDataSet& ds = page->cdsXsGlbz;
    ASSERT_TRUE(ds.Active());
    // The required-field table marks the note's label.
    EXPECT_EQ(page->cdbeBZ->EditLabel()->Caption(), U("*备注"));
    EXPECT_EQ(page->cdbeXH->EditLabel()->Caption(), U("学号"));

    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(FieldText(ds, "BS"), "1");
    EXPECT_EQ(FieldText(ds, "ISSEND"), "1");
    EXPECT_EQ(FieldText(ds, "XXDM"), kSchool);
    EXPECT_EQ(FieldText(ds, "LRXXMC"), kSchoolName);
    EXPECT_EQ(FieldText(ds, "NJM"), "11");
    EXPECT_EQ(FieldText(ds, "XN"), kYear);
    EXPECT_EQ(FieldText(ds, "XQ"), kTerm);
    EXPECT_EQ(FieldText(ds, "SXM"), SysInfo.SXM);
    EXPECT_EQ(FieldText(ds, "LRR"), SysInfo.UserName);
    const QString guid = FieldText(ds, "GUID_ID");
    EXPECT_EQ(guid.size(), 36);
    EXPECT_FALSE(guid.contains(QLatin1Char('{')));
    EXPECT_EQ(State(), U("修改"));

    ds.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("S0001"));
    selected.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("备注不能为空!")});
    EXPECT_EQ(ds.State(), dsInsert); // the post did not happen
    ASSERT_EQ(selected.size(), 1);   // the index selection goes back to the loaded node
    EXPECT_EQ(selected.first(), ClassNode());
    EXPECT_TRUE(ServerValue(QStringLiteral("GUID_ID"), guid).isNull());

    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(U("好学生"));
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(State(), U("正常"));
    // The server stamped who and when, whatever the client sent.
    EXPECT_EQ(ServerValue(QStringLiteral("BZ"), guid).toString(), U("好学生"));
    EXPECT_EQ(ServerValue(QStringLiteral("LRR"), guid).toString(), SysInfo.UserName);
    EXPECT_FALSE(ServerValue(QStringLiteral("LRRQ"), guid).toString().isEmpty());
    EXPECT_EQ(ServerValue(QStringLiteral("BS"), guid).toString(), "1");

    // The row saved a moment ago changes again without a reload: the answer's stamps became its
    // originals.
    ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), guid));
    ds.Edit();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(U("很好的学生"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ServerValue(QStringLiteral("BZ"), guid).toString(), U("很好的学生"));
    page->Load(ClassNode());
    ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), guid));
    EXPECT_EQ(FieldText(ds, "LRR"), SysInfo.UserName);
    EXPECT_FALSE(FieldText(ds, "LRRQ").isEmpty());
}

// The flags of a row read from the server after one and two posts, and of a new row.
struct TFlagCase {
    const char* BS;
    const char* ISSEND;
    const char* AfterPost[2];
};

TEST_F(ManageForms, RowFlagsFollowTheRuleOnEveryPost)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    TClientDataSet& ds = page->cdsXsGlbz;
    const TFlagCase cases[] = {
        {"0", "0", {"2", "2"}},
        {"", "3", {"1", "3"}},
        {"2", "1", {"2", "1"}},
        {"9", "", {"9", "1"}},
    };
    for (const TFlagCase& c : cases) {
        SCOPED_TRACE(std::string("BS=") + c.BS + " ISSEND=" + c.ISSEND);
        page->UnhookDataSet(&ds); // a row as the server gives it
        ds.Append();
        const QString guid = NewGuidString();
        ds.FieldByName(QStringLiteral("GUID_ID"))->SetAsString(guid);
        ds.FieldByName(QStringLiteral("BS"))->SetAsString(QLatin1String(c.BS));
        ds.FieldByName(QStringLiteral("ISSEND"))->SetAsString(QLatin1String(c.ISSEND));
        ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("x"));
        ds.Post();
        page->RehookDataSet(&ds, true);
        ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), guid));
        for (int post = 0; post < 2; ++post) {
            ds.Edit();
            ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("y%1").arg(post));
            ds.Post();
            EXPECT_EQ(FieldText(ds, "BS"), QLatin1String(c.AfterPost[0]));
            EXPECT_EQ(FieldText(ds, "ISSEND"), QLatin1String(c.AfterPost[1]));
        }
        EXPECT_EQ(FieldText(ds, "XGR"), SysInfo.UserName);
        EXPECT_FALSE(FieldText(ds, "XGRQ").isEmpty());
    }
    // A new row leaves its first post with both flags "1".
    ds.Append();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("z"));
    ds.Post();
    EXPECT_EQ(FieldText(ds, "BS"), "1");
    EXPECT_EQ(FieldText(ds, "ISSEND"), "1");
}

// Editing, then choosing another node: each answer of the question.
struct TNodeChangeCase {
    const char* Name;
    QMessageBox::StandardButton Answer;
    bool SaveFails;
    bool Applied;      // the new node's data is shown
    bool ServerHasEdit;
    bool SelectsBack;  // the index selection goes back to the loaded node
};

class ManageNodeChange : public ManageForms, public testing::WithParamInterface<TNodeChangeCase> {};

TEST_P(ManageNodeChange, TheAnswerDecidesWhetherTheNewNodeIsApplied)
{
    const TNodeChangeCase& c = GetParam();
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    AddNote(page, QStringLiteral("S0001"), QStringLiteral("old"));
    TClientDataSet& ds = page->cdsXsGlbz;
    const QString guid = FieldText(ds, "GUID_ID");
    ds.Edit();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(c.SaveFails ? QString() : QStringLiteral("new"));
    // An empty note stays in the edit: the save posts it, and the required check refuses.
    if (!c.SaveFails)
        ds.Post();
    ASSERT_TRUE(failures.isEmpty());
    messages.clear();
    selected.clear();
    answers = {c.Answer};
    const TNaviNode other = ClassNode(QStringLiteral("20241102"));
    ChooseNode(other);

    EXPECT_EQ(messages.value(0), U("学生备注尚未保存，需要保存吗?"));
    EXPECT_EQ(messages.mid(1), c.SaveFails ? QStringList{U("备注不能为空!")} : QStringList());
    EXPECT_EQ(page->LoadedNode == other, c.Applied);
    if (c.SaveFails) {
        EXPECT_EQ(page->CurNode, ClassNode()); // the save saw the loaded node's codes
    }
    EXPECT_EQ(!selected.isEmpty() && selected.last() == ClassNode(), c.SelectsBack);
    EXPECT_EQ(ServerValue(QStringLiteral("BZ"), guid).toString(), c.ServerHasEdit ? "new" : "old");
    EXPECT_EQ(page->IsModified(), !c.Applied);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ManageNodeChange,
    testing::Values(TNodeChangeCase{"Yes", QMessageBox::Yes, false, true, true, false},
                    TNodeChangeCase{"No", QMessageBox::No, false, true, false, false},
                    TNodeChangeCase{"Cancel", QMessageBox::Cancel, false, false, false, true},
                    TNodeChangeCase{"YesButTheSaveFails", QMessageBox::Yes, true, false, false, true}),
    [](const testing::TestParamInfo<TNodeChangeCase>& info) { return std::string(info.param.Name); });

TEST_F(ManageForms, NodeChangeWithoutChangesOrWithoutSaveOption)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    EXPECT_FALSE(page->AskSaveOnNodeChange(true));
    EXPECT_TRUE(messages.isEmpty());

    AddNote(page, QStringLiteral("S0001"), QStringLiteral("old"));
    TClientDataSet& ds = page->cdsXsGlbz;
    ds.Edit();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("new"));
    ds.Post();
    answers = {QMessageBox::Cancel, QMessageBox::No};
    EXPECT_TRUE(page->AskSaveOnNodeChange(false));
    EXPECT_EQ(messages.value(0),
              U("学生备注尚未保存，如果您需要保存，请单击取消回到原录入界面保存。\r\n如果不需要保存，请单击否。"));
    EXPECT_TRUE(page->IsModified());
    EXPECT_FALSE(page->AskSaveOnNodeChange(false));
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(FieldText(ds, "BZ"), "old");
}

TEST_F(ManageForms, AskSaveShowsAFailedSaveAndAskSaveExHandsItBack)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    TClientDataSet& ds = page->cdsXsGlbz;
    ShortCut(Qt::Key_I); // an empty note: its save fails the required check
    answers = {QMessageBox::Yes};
    EXPECT_FALSE(page->AskSave());
    EXPECT_EQ(messages, QStringList({U("学生备注尚未保存，需要保存吗?"), U("备注不能为空!")}));
    EXPECT_EQ(ds.State(), dsInsert);

    messages.clear();
    answers = {QMessageBox::Yes};
    QString error;
    EXPECT_FALSE(page->AskSaveEx(U("备注页"), error));
    EXPECT_EQ(messages, QStringList{U("备注页尚未保存，需要保存吗?")});
    EXPECT_EQ(error, U("备注不能为空!"));

    answers = {QMessageBox::Cancel, QMessageBox::No};
    EXPECT_FALSE(page->AskSaveEx(U("备注页"), error));
    EXPECT_TRUE(page->AskSave());
    EXPECT_FALSE(page->IsModified());
}

TEST_F(ManageForms, DeletedRowLeavesTheServerOnSave)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    AddNote(page, QStringLiteral("S0001"), QStringLiteral("a"));
    TClientDataSet& ds = page->cdsXsGlbz;
    const QString guid = FieldText(ds, "GUID_ID");
    ShortCut(Qt::Key_D);
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(page->IsModified());
    ShortCut(Qt::Key_D); // disabled on an empty dataset
    EXPECT_EQ(ds.ChangeCount(), 1);
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_TRUE(ServerValue(QStringLiteral("GUID_ID"), guid).isNull());
}

TEST_F(ManageForms, ARowChangedMeanwhileOnTheServerIsReconciledAndStaysModified)
{
    TNotesPage* page = OpenTwoNotes();
    TClientDataSet& ds = page->cdsXsGlbz;
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), QStringLiteral("S0001")));
    const QString guid = FieldText(ds, "GUID_ID");
    gateway->Db().Exec(QStringLiteral("UPDATE XS_GLBZ SET BZ = 'other' WHERE GUID_ID = ?"), {guid});
    ds.Edit();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("mine"));
    ds.Post();

    ShortCut(Qt::Key_S);
    EXPECT_EQ(modals, 1);                     // the reconcile dialog
    EXPECT_EQ(failures, QStringList{QString()}); // the save ends with a silent abort
    EXPECT_EQ(ds.ChangeCount(), 1);
    ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), guid));
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    EXPECT_EQ(FieldText(ds, "BZ"), "mine");
    EXPECT_EQ(ServerValue(QStringLiteral("BZ"), guid).toString(), "other");
    EXPECT_TRUE(page->IsModified());
}

// A refusal of the server's rules is the rule's own message, plainly (no database error box), with
// the cursor in the field it names on the refused row; the rows held back with it pass silently,
// and everything stays unsaved for the user to correct.
TEST_F(ManageForms, ARuleRefusalIsAPlainMessageWithTheCursorInItsField)
{
    static const bool registered = [] {
        server::rights::RegisterRowContentCheck(QStringLiteral("XS_GLBZ"), [](server::Store&, const server::SessionContext&,
                                                                              const server::ChangeRow& row) {
            if (row.NewValues.value(QStringLiteral("BZ")).toString().contains(U("拒收")))
                throw AppError(U("备注中不能有“拒收”二字"));
        });
        return true;
    }();
    ASSERT_TRUE(registered);
    TNotesPage* page = OpenTwoNotes();
    TClientDataSet& ds = page->cdsXsGlbz;
    EditNote(ds, QStringLiteral("S0001"), U("改过"));
    EditNote(ds, QStringLiteral("S0002"), U("拒收"));
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), QStringLiteral("S0001")));
    page->cdbeXH->setFocus();
    messages.clear();
    ShortCut(Qt::Key_S);
    QCoreApplication::processEvents();
    EXPECT_EQ(modals, 0);
    EXPECT_EQ(messages, QStringList{U("备注中不能有“拒收”二字")});
    EXPECT_EQ(failures, QStringList{QString()}); // the save ends silently
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_EQ(FieldText(ds, "XH"), "S0002");
    EXPECT_EQ(QApplication::focusWidget(), page->cdbeBZ);
    EXPECT_TRUE(page->IsModified());
}

// The status bar's "修改" lasts as long as something is unsaved: an edit that comes back to the
// stored values (as a tick of a pick list, which is no data) leaves "正常" and nothing to save.
TEST_F(ManageForms, TheStatusBarForgetsAnEditThatLeftNothingToSave)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    AddNote(page, QStringLiteral("S0001"), QStringLiteral("a"));
    TClientDataSet& ds = page->cdsXsGlbz;
    for (bool post : {true, false}) {
        ds.Edit();
        EXPECT_EQ(State(), U("修改"));
        EXPECT_EQ(panel->StatusText(2), U("未保存记录: 1"));
        ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("a"));
        post ? ds.Post() : ds.Cancel();
        QCoreApplication::processEvents();
        EXPECT_EQ(State(), U("正常")) << post;
        EXPECT_EQ(panel->StatusText(2), U("未保存记录: 0")) << post;
        EXPECT_FALSE(page->bbtnSave->isEnabled()) << post;
    }
}

TEST_F(ManageForms, ARowEditedTwiceIsOneUnsavedRow)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    AddNote(page, QStringLiteral("S0001"), QStringLiteral("a"));
    TClientDataSet& ds = page->cdsXsGlbz;
    for (const char* text : {"b", "c"}) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QString::fromUtf8(text));
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->StatusText(2), U("未保存记录: 1")) << text;
        ds.Post();
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->StatusText(2), U("未保存记录: 1")) << text;
    }
}

TEST_F(ManageForms, CancelUndoesStepByStepUntilTheChangeLogIsEmpty)
{
    TNotesPage* page = OpenTwoNotes();
    TClientDataSet& ds = page->cdsXsGlbz;
    const auto edit = [&](const char* xh, const char* bz) { EditNote(ds, QLatin1String(xh), QLatin1String(bz)); };
    edit("S0001", "a1");
    edit("S0001", "a2");
    edit("S0002", "b1");
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), QStringLiteral("S0001")));
    ShortCut(Qt::Key_D);
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("unposted"));

    auto notes = [&] {
        QStringList texts;
        for (int row = 0; row < ds.RowCount(); ++row)
            texts << ds.TextAt(row, ds.FieldByName(QStringLiteral("BZ"))->Index());
        return texts.join(QLatin1Char(','));
    };
    ShortCut(Qt::Key_F); // the unposted edit first
    EXPECT_EQ(notes(), "b1");
    ShortCut(Qt::Key_F); // the delete: the row is back and current
    EXPECT_EQ(notes(), "a2,b1");
    EXPECT_EQ(FieldText(ds, "XH"), "S0001");
    ShortCut(Qt::Key_F);
    EXPECT_EQ(notes(), "a2,b");
    EXPECT_EQ(FieldText(ds, "XH"), "S0002");
    ShortCut(Qt::Key_F);
    EXPECT_EQ(notes(), "a1,b");
    EXPECT_EQ(ds.ChangeCount(), 1);
    ShortCut(Qt::Key_F);
    EXPECT_EQ(notes(), "a,b");
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(page->actCancel->isEnabled());
    EXPECT_EQ(State(), U("正常"));
}

// A refused save changes nothing of what 取消 means: each press takes back one step, the record
// being typed first, then the change log from its end; no press gives up more, then or later.
TEST_F(ManageForms, CancelAfterARefusedSaveTakesBackOneStepAtATime)
{
    TNotesPage* page = OpenTwoNotes();
    TClientDataSet& ds = page->cdsXsGlbz;
    for (const char* xh : {"S0001", "S0002"})
        EditNote(ds, QLatin1String(xh), QStringLiteral("x"));
    page->RefuseSave = true;
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures, QStringList{U("备注不符合要求")});
    // Typed after the refusal and not posted: only that goes.
    ds.Edit();
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("y"));
    ShortCut(Qt::Key_F);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(FieldText(ds, "BZ"), QStringLiteral("x"));
    EXPECT_EQ(ds.ChangeCount(), 2);
    // Then the log's last change, one a press.
    ShortCut(Qt::Key_F);
    EXPECT_EQ(ds.ChangeCount(), 1);
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), QStringLiteral("S0001")));
    EXPECT_EQ(FieldText(ds, "BZ"), QStringLiteral("x"));
    EXPECT_TRUE(page->actCancel->isEnabled());
}

TEST_F(ManageForms, CheckRequiredReportsTheFirstEmptyFieldOnly)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    page->MarkRequiredControls(page, &page->dsXsGlbz, QStringLiteral(",XH,BZ,NOSUCH,"));
    EXPECT_EQ(page->cdbeXH->EditLabel()->Caption(), U("*学号"));
    EXPECT_EQ(page->cdbeBZ->EditLabel()->Caption(), U("*备注")); // marked once
    ShortCut(Qt::Key_I);
    page->cdsXsGlbz.FieldByName(QStringLiteral("XH"))->Clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("学号不能为空!")});
    EXPECT_TRUE(page->cdbeXH->hasFocus() || !QApplication::focusWidget());
    // A read-only edit is not checked.
    page->cdbeXH->SetReadOnly(true);
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("备注不能为空!")});
}

TEST_F(ManageForms, CalculatedStudentColumnsComeFromTheLocalCache)
{
    TClientDataSet& students = NaviDataModule->cdsLocalStudent;
    if (!students.Active())
        students.CreateDataSet();
    const char* rows[][3] = {{"S0001", "张三", "0"}, {"S0002", "李四", "1"}, {"S0003", "王五", "9"}};
    for (const auto& r : rows) {
        students.Append();
        students.FieldByName(QStringLiteral("XH"))->SetAsString(QLatin1String(r[0]));
        students.FieldByName(QStringLiteral("XM"))->SetAsString(U(r[1]));
        students.FieldByName(QStringLiteral("XBM"))->SetAsString(QLatin1String(r[2]));
        students.Post();
    }
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    AddNote(page, QStringLiteral("S0001"), QStringLiteral("a"));
    AddNote(page, QStringLiteral("S0002"), QStringLiteral("b"));
    AddNote(page, QStringLiteral("S0003"), QStringLiteral("c"));
    AddNote(page, QStringLiteral("S0004"), QStringLiteral("d")); // not cached
    TClientDataSet& ds = page->cdsXsGlbz;
    const QStringList expected[] = {{U("张三"), U("男")}, {U("李四"), U("女")}, {U("王五"), QString()}, {QString(), QString()}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), QStringLiteral("S000%1").arg(i + 1)));
        EXPECT_EQ(QStringList({FieldText(ds, "XMCalc"), FieldText(ds, "XBCalc")}), expected[i]) << i;
    }
}

TEST_F(ManageForms, ActionsFollowTheDataAndAreOffWhileAProgressWindowIsShown)
{
    TNotesPage* page = OpenNotes();
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled()); // no data yet
    EXPECT_TRUE(page->actClose->isEnabled());
    ChooseNode(ClassNode());
    page->UpdateActions();
    EXPECT_TRUE(page->actInsert->isEnabled());
    EXPECT_FALSE(page->actDelete->isEnabled()); // empty
    EXPECT_FALSE(page->actSave->isEnabled());
    ShortCut(Qt::Key_I);
    EXPECT_TRUE(page->actSave->isEnabled());
    EXPECT_TRUE(page->actCancel->isEnabled());
    EXPECT_TRUE(page->bbtnSave->isEnabled()); // the buttons follow their actions

    CreateProgressForms();
    ProgressForm->show();
    page->UpdateActions();
    for (QAction* a : {page->actInsert, page->actDelete, page->actSave, page->actCancel, page->actClose})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    ShortCut(Qt::Key_F); // refused while the window is shown
    EXPECT_EQ(page->cdsXsGlbz.State(), dsInsert);
    ProgressForm->hide();
    FreeProgressForms();
    page->UpdateActions();
    EXPECT_TRUE(page->actCancel->isEnabled());
    EXPECT_EQ(page->actInsert->text(), U("增加(I)"));
    EXPECT_EQ(page->actInsert->toolTip(), U("增加一条记录(Ctrl+I)"));

    // The caption's letter is the button's Alt key (without the mark the key went on to the
    // focused edit as text), and the hint is the action's own, not its caption again.
    EXPECT_EQ(page->bbtnSave->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(page->bbtnSave->toolTip(), U("保存(Ctrl+S)"));
}

// A page's own action follows its rule as soon as the registry built the page, and goes off and on
// again with a progress window by itself; its handler's failure reaches the central handler.
TEST_F(ManageForms, PageActionsFollowTheirRuleAndTheProgressWindowWithoutBeingAsked)
{
    TNotesPage* page = OpenNotes();
    EXPECT_FALSE(page->actInsert->isEnabled()); // no data yet, without an update asked for
    bool allowed = false;
    int runs = 0;
    QAction* check = page->AddPageAction(U("检查"), U("检查备注"), [&] {
        ++runs;
        throw AppError(U("备注有误"));
    }, [&] { return allowed; });
    page->UpdateActions();
    EXPECT_FALSE(check->isEnabled());
    allowed = true;
    ChooseNode(ClassNode()); // the node change brings every rule up to date
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(page->actInsert->isEnabled());
    failures.clear();
    check->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(failures, QStringList{U("备注有误")});

    CreateProgressForms();
    ProgressForm->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    for (QAction* a : {check, page->actInsert, page->actClose})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    ProgressForm->hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    for (QAction* a : {check, page->actInsert, page->actClose})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    FreeProgressForms();
}

// A page that offers "返回" keeps its close button hidden, however often the close action changes.
TEST_F(ManageForms, TheCloseButtonStaysHiddenBehindReturn)
{
    TNotesPage* page = OpenNotes();
    page->AddReturnAction();
    ChooseNode(ClassNode());
    CreateProgressForms();
    ProgressForm->show();
    page->UpdateActions(); // the close action goes off ...
    ProgressForm->hide();
    FreeProgressForms();
    page->UpdateActions(); // ... and on again
    EXPECT_FALSE(page->bbtnClose->isVisibleTo(page));
}

// A base action whose button a page hides: the button stays hidden while the actions go off and on
// again with a progress window, and the key still works where the page keeps the action (Kept)
// and does nothing where the page has none (Off).
constexpr auto kKept = TManBaseNormalForm::TBaseKey::Kept;
constexpr auto kOff = TManBaseNormalForm::TBaseKey::Off;

struct THiddenCase {
    const char* Name;
    QAction* TNormalForm::*Action;
    QPushButton* TManBaseNormalForm::*Button;
    TManBaseNormalForm::TBaseKey Key;
    Qt::Key Shortcut;
    bool Modified; // a row inserted first, so that the action's rule allows it
    bool KeyWorks;
};

class ManageHiddenActions : public ManageForms, public testing::WithParamInterface<THiddenCase> {};

TEST_P(ManageHiddenActions, TheButtonStaysHiddenAndTheKeyFollowsTheChoice)
{
    const THiddenCase& c = GetParam();
    TNotesPage* page = OpenNotes();
    page->HideBaseActions({page->*c.Action}, c.Key);
    ChooseNode(ClassNode());
    if (c.Modified)
        page->actInsert->trigger();
    CreateProgressForms();
    ProgressForm->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); // the actions go off ...
    ProgressForm->hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); // ... and on again
    FreeProgressForms();
    QPushButton* const buttons[] = {page->bbtnInsert, page->bbtnDelete, page->bbtnCancel, page->bbtnSave, page->bbtnClose};
    for (QPushButton* b : buttons)
        EXPECT_EQ(b->isVisibleTo(page), b != page->*c.Button) << b->text().toStdString();

    int fired = 0;
    QObject::connect(page->*c.Action, &QAction::triggered, page, [&fired] { ++fired; });
    ShortCut(c.Shortcut);
    EXPECT_EQ(fired, c.KeyWorks ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManageHiddenActions,
    testing::Values(THiddenCase{"InsertKept", &TNormalForm::actInsert, &TManBaseNormalForm::bbtnInsert, kKept, Qt::Key_I, false, true},
                    THiddenCase{"InsertOff", &TNormalForm::actInsert, &TManBaseNormalForm::bbtnInsert, kOff, Qt::Key_I, false, false},
                    THiddenCase{"CancelKept", &TNormalForm::actCancel, &TManBaseNormalForm::bbtnCancel, kKept, Qt::Key_F, true, true},
                    THiddenCase{"SaveOff", &TNormalForm::actSave, &TManBaseNormalForm::bbtnSave, kOff, Qt::Key_S, true, false},
                    THiddenCase{"CloseOff", &TNormalForm::actClose, &TManBaseNormalForm::bbtnClose, kOff, Qt::Key_Q, false, false}),
    [](const testing::TestParamInfo<THiddenCase>& info) { return std::string(info.param.Name); });

// Where a page action's button goes: the function panel, a row of the page's own, or a row that
// is on no widget yet (its buttons must not show as windows of their own).
enum class TRow { FuncPanel, Own, Loose };
struct TPlaceCase {
    const char* Name;
    TRow Row;
    bool NoFocus;
};

class ManagePlacedButtons : public ManageForms, public testing::WithParamInterface<TPlaceCase> {};

TEST_P(ManagePlacedButtons, StandInCallOrderFollowTheirActionAndRunTheHandlerOnce)
{
    const TPlaceCase& c = GetParam();
    TNotesPage* page = OpenNotes();
    // Room for every button, so that a click lands on it.
    QWidget* sheet = page->parentWidget();
    QWidget host;
    (new QVBoxLayout(&host))->addWidget(page);
    host.resize(1400, 700);
    host.show();
    const auto giveBack = qScopeGuard([page, sheet] { page->setParent(sheet); });
    auto* panel = new QWidget(page->pnlMain);
    auto* column = new QVBoxLayout(panel);
    page->pnlMain->layout()->addWidget(panel);
    QHBoxLayout* loose = c.Row == TRow::Loose ? new QHBoxLayout : nullptr;
    TButtonPlace place = c.NoFocus ? TNormalForm::OnFuncPanelNoFocus : TNormalForm::OnFuncPanel;
    QLayout* row = page->pnlFunc->layout();
    if (c.Row == TRow::Own)
        place = TNormalForm::InRow(row = column);
    else if (c.Row == TRow::Loose)
        place = TNormalForm::InRow(row = loose, panel);
    const int before = row->count();

    bool allowed = true;
    int runs[3] = {};
    QAction* actions[3];
    for (int i = 0; i < 3; ++i)
        actions[i] = page->AddPageAction(QStringLiteral("动作%1").arg(i), QStringLiteral("提示%1").arg(i), [&runs, i] { ++runs[i]; },
                                         [&allowed] { return allowed; }, place);
    ASSERT_EQ(row->count(), before + 3);
    QPushButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = qobject_cast<QPushButton*>(row->itemAt(before + i)->widget());
        ASSERT_NE(buttons[i], nullptr);
        EXPECT_FALSE(buttons[i]->isWindow());
        EXPECT_EQ(buttons[i]->text(), actions[i]->text());
        EXPECT_EQ(buttons[i]->toolTip(), actions[i]->toolTip());
        EXPECT_EQ(buttons[i]->focusPolicy() == Qt::NoFocus, c.NoFocus);
    }
    if (c.Row == TRow::Loose)
        column->addLayout(loose);
    QApplication::processEvents();

    page->UpdateActions();
    EXPECT_TRUE(buttons[0]->isEnabled());
    allowed = false;
    page->UpdateActions();
    EXPECT_FALSE(buttons[0]->isEnabled());
    allowed = true;
    page->UpdateActions();
    actions[1]->setVisible(false);
    EXPECT_FALSE(buttons[1]->isVisibleTo(page));
    EXPECT_TRUE(buttons[2]->isVisibleTo(page));
    actions[2]->setText(QStringLiteral("改名"));
    EXPECT_EQ(buttons[2]->text(), QStringLiteral("改名"));

    QApplication::processEvents();
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(runs[0], 1);
    EXPECT_EQ(runs[1] + runs[2], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManagePlacedButtons,
    testing::Values(TPlaceCase{"FuncPanel", TRow::FuncPanel, false}, TPlaceCase{"FuncPanelNoFocus", TRow::FuncPanel, true},
                    TPlaceCase{"OwnRow", TRow::Own, false}, TPlaceCase{"LooseRow", TRow::Loose, false}),
    [](const testing::TestParamInfo<TPlaceCase>& info) { return std::string(info.param.Name); });

// However long the hint and however narrow the page, the hint line shows all its text beside the
// buttons, on more lines when needed, and leaves the page as wide as it was.
TEST_F(ManageForms, TheHintLineWrapsBesideTheButtonsInsteadOfBeingCut)
{
    TNotesPage* page = OpenNotes();
    page->lblInfo->setText(U("提示: 学校增加成功后将自动为该学校创建一个管理员帐号，帐号名是学校代码，口令与学校代码相同。"
                             "操作前请先在左边索引栏里选择年级。"));
    // The page fills a sheet of the width given.
    QWidget* sheet = page->parentWidget();
    QWidget host;
    (new QVBoxLayout(&host))->addWidget(page);
    host.show();
    for (int width : {1100, 760, 560}) {
        SCOPED_TRACE(width);
        host.resize(width, 600);
        QApplication::processEvents();
        QLabel* info = page->lblInfo;
        ASSERT_GT(info->width(), 0);
        const QRect needed = info->fontMetrics().boundingRect(QRect(0, 0, info->width(), 10000), Qt::TextWordWrap, info->text());
        EXPECT_GE(info->height(), needed.height()) << "the text is cut";
        EXPECT_LE(info->geometry().right(), page->bbtnInsert->geometry().left()) << "under the buttons";
        EXPECT_LE(host.width(), width) << "the page widened its sheet";
    }
    page->setParent(sheet);
}

TEST_F(ManageForms, GridModelStaysConsistentThroughTheCycle)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    QAbstractItemModelTester tester(page->dbgResult->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    AddNote(page, QStringLiteral("S0001"), QStringLiteral("a"));
    AddNote(page, QStringLiteral("S0002"), QStringLiteral("b"));
    ShortCut(Qt::Key_D);
    ShortCut(Qt::Key_F);
    ShortCut(Qt::Key_D);
    ShortCut(Qt::Key_S);
    EXPECT_EQ(page->dbgResult->Model()->rowCount(), 1);
    ChooseNode(SchoolNode()); // this page closes its data for a school
    ChooseNode(ClassNode(QStringLiteral("20241102")));
    EXPECT_EQ(page->dbgResult->Model()->rowCount(), 0);
}

TEST_F(ManageForms, PageActivatingClearsTheLoadedNode)
{
    TNotesPage* page = OpenNotes();
    ChooseNode(ClassNode());
    EXPECT_EQ(page->LoadedNode, ClassNode());
    page->PageActivating(nullptr);
    EXPECT_EQ(page->LoadedNode.Level, -1);
}

TEST_F(ManageForms, ADataSetThatOutlivesItsPageNoLongerCallsIt)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("XH"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("BS"), ftString, 1);
    ds.CreateDataSet();
    auto source = std::make_unique<TDataSource>(&ds);
    {
        auto page = std::make_unique<TManBaseNormalForm>(panel, 0, nullptr);
        page->SetDataSource(source.get());
        ds.Append();
        EXPECT_EQ(ds.FieldByName(QStringLiteral("BS"))->AsString(), "1");
        ds.Post();
        source.reset(); // freed before the page, as a derived form's member source is
        EXPECT_EQ(page->EditSource, nullptr);
        EXPECT_FALSE(page->IsModified());
    }
    ds.Append(); // no hook of the freed page runs
    ds.Post();
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("BS"))->IsNull());
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(ManageForms, SchoolLevelPageLoadsForSchoolsAndIsReadOnlyForOtherNodes)
{
    OpenFunction({QStringLiteral("TSchoolNotesPage")});
    auto* page = Page<TSchoolNotesPage>();
    TClientDataSet& ds = page->cdsXsGlbz;
    QAbstractItemModelTester tester(page->dbgResult->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChooseNode(SchoolNode());
    EXPECT_EQ(page->Loads, 1);
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(page->LoadedNode, SchoolNode());
    EXPECT_TRUE(page->cdbeBZ->ReadOnly()); // nothing to edit yet

    ShortCut(Qt::Key_I);
    EXPECT_FALSE(page->cdbeBZ->ReadOnly());
    ds.FieldByName(QStringLiteral("BJBH"))->SetAsString(kClass);
    ds.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("S0009"));
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("备注不能为空!")}); // the active sheet is checked
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("school"));
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(ds.ChangeCount(), 0);
    const QString guid = FieldText(ds, "GUID_ID");
    EXPECT_EQ(ServerValue(QStringLiteral("BZ"), guid).toString(), "school");
    EXPECT_FALSE(page->cdbeBZ->ReadOnly());

    ChooseNode(SchoolNode(), -1); // a reselection changes nothing
    EXPECT_EQ(page->Loads, 1);
    ChooseNode(ClassNode());
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(page->cdbeBZ->ReadOnly());
    EXPECT_EQ(page->LoadedNode, ClassNode());
    EXPECT_EQ(State(), U("关闭"));
    ChooseNode(SchoolNode());
    EXPECT_EQ(page->Loads, 2);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_FALSE(page->cdbeBZ->ReadOnly());
}

} // namespace

#include "manage_tests.moc"
