// The code-table hint window (placement, maintenance labels, adding and deleting rows through the
// server) and the code add dialog.
#include "core/widgets/CcHntFrm.h"
#include "core/widgets/CodeAdd2Frm.h"
#include "core/widgets/CcEdit.h"
#include "platform/grid/DataSetModel.h"
#include "core/widgets/HlSortDBGrid.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QTemporaryDir>

// Its own namespace: the test files of a binary are compiled together.
namespace cc_hint_tests {

namespace {

// A gateway that records the procedure calls and answers them, or fails when told to.
class RecordingGateway : public IServerGateway {
public:
    // Procedure name and parameters of the calls that succeeded, in call order. A call made while
    // Fail is set throws before it is recorded, so the size counts what the server really carried
    // out.
    QList<QPair<QString, QVariantList>> Calls;
    bool Fail = false;
    // The remaining methods give fixed neutral answers; the tests here look only at ExecMidasProc.
    QStringList ServerLogin(const TServerTarget&, const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    qint32 ServerLogOut(const TServerTarget&) override { return 0; }
    QByteArray OpenMidasProc(const TServerTarget&, const QString&, const QVariantList&) override { return {}; }
    std::optional<QStringList> ExecMidasProc(const TServerTarget&, const QString& procName,
                                             const QVariantList& params) override
    {
        if (Fail)
            throw AppError("服务器拒绝了请求");
        Calls.append({procName, params});
        return QStringList{"1"};
    }
    QByteArray SaveMidasData(const TServerTarget&, const QString&, const QByteArray&, bool) override { return {}; }
    QByteArray SaveMidasDataV(const TServerTarget&, const QString&, const QByteArray&, bool) override { return {}; }
    qint32 DownloadChunk(const TServerTarget&, const QString&, const QString&, qint64, qint64&, QByteArray&) override
    {
        return 1;
    }
    qint32 UploadChunk(const TServerTarget&, const QString&, const QString&, qint64, bool, const QByteArray&) override
    {
        return 1;
    }
    bool DelServerFile(const TServerTarget&, const QString&, const QString&) override { return false; }
};

// The server data module of the run over the recording gateway, with a signed-in session.
struct FakeServer {
    // Declared before the module, so the module is destroyed first and the directory is removed
    // only after it.
    QTemporaryDir dir;
    std::unique_ptr<TRemoteServerDataModule> module;
    // The module owns the gateway from SetGateway on; this plain pointer is kept for looking at
    // the calls and is valid as long as the module lives.
    RecordingGateway* gateway = new RecordingGateway;
    FakeServer()
    {
        // The environment and the session values are set before the module is created. The session
        // values come back as the parameters in front of the table name in each expected call, so
        // changing one here means changing the lists in the tests.
        qputenv("TEQA_CLIENT_DIR", dir.path().toUtf8());
        SysInfo.UserType = "3";
        SysInfo.UserId = "u1";
        SysInfo.SXM = "470102";
        SysInfo.XN = "2008/2009";
        SysInfo.XQ = "上";
        SysInfo.ServerIP = "127.0.0.1";
        SchoolInfo.XXDM = "201001";
        module = std::make_unique<TRemoteServerDataModule>();
        module->SetGateway(std::unique_ptr<IServerGateway>(gateway));
        RemoteServerDataModule = module.get();
    }
    // Runs before the members are destroyed, so the global pointer never refers to a module that
    // is gone.
    ~FakeServer() { RemoteServerDataModule = nullptr; }
};

// A hint window over one code table, as a code edit shows it.
struct HintOver {
    THintForm form;
    explicit HintOver(TDataSource* source)
    {
        form.dbgHint()->SetDataSource(source);
        // Called by hand once the source is set, since the tests read the labels and the title
        // directly after construction.
        form.FormShow();
    }
    TClientDataSet* Table() { return form.dbgHint()->DataModel()->DataSet(); }
};

// Answers the add dialog with the given texts.
void AnswerAddDialog(const QString& code, const QString& text, bool ok = true)
{
    // The hook stands in for the modal loop and runs later, from inside the click that opens the
    // dialog; it therefore copies the texts. The cast holds only if the add dialog is the one
    // dialog opened while the hook is set.
    CcUi::SetModalHook([=](QDialog& dialog) {
        auto& form = static_cast<TCodeAdd2Form&>(dialog);
        form.cedtCodeDM()->setText(code);
        form.cedtCodeSM()->setText(text);
        if (!ok)
            return int(QDialog::Rejected);
        form.Button1()->click();
        // When the dialog's checks refuse the texts, the click leaves the result at 0, which is
        // the value of Rejected.
        return form.result();
    });
}

} // namespace

// The window goes to the right of the edit if it fits within the form, otherwise to its left, and
// it is moved or shortened to stay within the form and the screen. The expected rectangles include
// the window's frame.
TEST(HintForm, PlacementBesideTheEditStaysOnTheScreen)
{
    FakeCodeTables tables;
    HintOver hint(tables.CodeTableSource("dsMZ"));
    // This first placement only shows the window: the required width read next includes the frame,
    // and the cases are built from that width.
    hint.form.PlaceBeside(QRect(0, 0, 10, 10), QRect(0, 0, 800, 600));
    const int w = hint.form.RequiredWidth(); // the frame counts once the window is shown
    ASSERT_GT(w, 60);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // 468 is the full height the cases expect, so on a lower screen they could not hold.
    ASSERT_GE(screen.height(), 468);
    struct Case {
        const char* name;
        QRect form, control, expected;
    } cases[] = {
        {"room at the right", QRect(0, 0, 800, 600), QRect(100, 50, 120, 24), QRect(220, 50, w, 468)},
        {"edit near the right edge", QRect(0, 0, 800, 600), QRect(700, 50, 80, 24), QRect(700 - w, 50, w, 468)},
        {"edit low in the form", QRect(0, 0, 800, 600), QRect(100, 560, 120, 24), QRect(220, 600 - 468, w, 468)},
        {"form above the screen's top", QRect(0, -300, 800, 600), QRect(100, -280, 120, 24), QRect(220, 0, w, 300)},
        {"no room beside the edit", QRect(10, 20, w, 600), QRect(15, 60, w - 10, 24), QRect(10, 60, w, 468)},
    };
    // Examples: the edit at x 100, 120 wide, puts the window at 220. The edit ending at 780 leaves
    // no room in a form 800 wide, so the window ends at 700, where the edit begins. The form with
    // its top at -300 ends at 300, so the window starts at 0 and is cut to 300.
    for (const Case& c : cases) {
        hint.form.PlaceBeside(c.control, c.form);
        EXPECT_EQ(hint.form.frameGeometry(), c.expected) << c.name;
        EXPECT_TRUE(hint.form.isVisible()) << "open data shows the window";
    }
    hint.form.dbgHint()->SetDataSource(nullptr);
    hint.form.PlaceBeside(cases[0].control, cases[0].form);
    EXPECT_FALSE(hint.form.isVisible()) << "no data hides it";
}

// Given the rectangles of the other controls, the window looks for a place that covers the fewest
// of them, and in each case it must stay on the screen and off the edit itself. In the last case
// the two strips leave a gap of only 140 pixels around the edit, so one of them has to be covered,
// but never both.
TEST(HintForm, PlacementLeavesTheFormsOtherControlsFree)
{
    FakeCodeTables tables;
    HintOver hint(tables.CodeTableSource("dsMZ"));
    // The form fills the screen, so that no place outside it is free.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    hint.form.PlaceBeside(QRect(0, 0, 10, 10), screen);
    const QRect edit(screen.x() + 100, screen.y() + 50, 120, 24);
    const int x = screen.x(), y = screen.y();
    struct Case {
        const char* name;
        QList<QRect> others;
        int covered; // the fewest the window can cover
    } cases[] = {
        {"a field at its right", {QRect(x + 230, y + 50, 120, 24)}, 0},
        {"fields all round the edit", {QRect(x + 230, y + 50, 120, 24), QRect(x + 100, y + 80, 120, 24), QRect(x, y + 20, 90, 24)}, 0},
        {"fields everywhere beside it", {QRect(x + 230, y, screen.width() - 230, screen.height()), QRect(x, y, 90, screen.height())}, 1},
    };
    for (const Case& c : cases) {
        hint.form.PlaceBeside(edit, screen, c.others);
        const QRect window = hint.form.frameGeometry();
        int covered = 0;
        for (const QRect& r : c.others)
            covered += window.intersects(r) ? 1 : 0;
        EXPECT_EQ(covered, c.covered) << c.name;
        EXPECT_FALSE(window.intersects(edit)) << c.name;
        EXPECT_TRUE(screen.contains(window)) << c.name;
    }
}

// It stays on top of every window, so a modal message would be hidden under it: it steps aside
// while the message is up and comes back after, unless its edit hid it meanwhile.
TEST(HintForm, StepsAsideForAModalMessage)
{
    FakeCodeTables tables;
    HintOver hint(tables.CodeTableSource("dsMZ"));
    hint.form.PlaceBeside(QRect(100, 50, 120, 24), QRect(0, 0, 800, 600));
    ASSERT_TRUE(hint.form.isVisible());
    // The order matters: the first pass ends with the window visible again, which the second needs
    // as its start. The other way round, the window would already be hidden when the second
    // message opens.
    for (bool hiddenByItsEdit : {false, true}) {
        // The message is shown and not executed, so the test keeps control; processEvents lets the
        // window react to its opening and closing.
        QMessageBox message(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("出生日期不能为空!"));
        message.setWindowModality(Qt::ApplicationModal);
        message.show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(hint.form.isVisible()) << hiddenByItsEdit;
        // The window is already out of sight here, yet this call must still count as the edit's
        // own wish, or closing the message would bring the window back.
        if (hiddenByItsEdit) hint.form.hide();
        message.close();
        QCoreApplication::processEvents();
        EXPECT_EQ(hint.form.isVisible(), !hiddenByItsEdit);
    }
}

// Whether users may add and delete rows, and the window's title, come from the list of code
// tables: 性别代码 is closed to them, 民族代码 is open. A table missing from the list keeps the default
// title.
TEST(HintForm, MaintenanceLabelsFollowTheCodeTableList)
{
    FakeCodeTables tables;
    struct Case {
        const char* source;
        bool enabled;
        const char* caption;
    } cases[] = {
        {"dsXB", false, "性别代码"}, // a fixed table
        {"dsMZ", true, "民族代码"},  // users may maintain it
    };
    for (const Case& c : cases) {
        HintOver hint(tables.CodeTableSource(c.source));
        EXPECT_EQ(hint.form.lblAdd()->isEnabled(), c.enabled) << c.source;
        EXPECT_EQ(hint.form.lblDel()->isEnabled(), c.enabled) << c.source;
        EXPECT_EQ(hint.form.windowTitle(), c.caption);
        // Wide enough for its title and the title bar's buttons, however narrow the columns.
        EXPECT_GE(hint.form.RequiredWidth(), QFontMetrics(hint.form.font()).horizontalAdvance(c.caption) + 60) << c.source;
    }
    // The school table stays closed to users even when the list allows it.
    TCcClientDataSet xx;
    LoadRows(xx, {Def("XXM", ftString, 10), Def("XXMC", ftString, 20)}, {{"1", "一中"}});
    TDataSource xxSource(&xx);
    HintOver school(&xxSource);
    EXPECT_FALSE(school.form.lblAdd()->isEnabled());
    // An unlisted table leaves the labels as they were.
    HintOver unlisted(tables.CodeTableSource("dsGATQ"));
    EXPECT_TRUE(unlisted.form.lblAdd()->isEnabled());
    EXPECT_EQ(unlisted.form.windowTitle(), "代码表提示");
}

// One click runs the whole path: the dialog asks for code and text, the server procedure is
// called, and only then does the row appear in the local table.
TEST(HintForm, AddingARowCallsTheServerAndKeepsNoPendingChange)
{
    UiRecorder ui;
    FakeCodeTables tables;
    FakeServer server;
    HintOver hint(tables.CodeTableSource("dsMZ"));
    // Installed before the click, because the click does not return until the dialog has been
    // answered.
    AnswerAddDialog("06", "壮族");
    hint.form.lblAdd()->Click();
    ASSERT_TRUE(ui.Errors.isEmpty()) << ui.Errors.join('|').toStdString();
    ASSERT_EQ(server.gateway->Calls.size(), 1);
    // The first parameter is 11 for adding, against 12 for deleting below; the session values, the
    // table, the code and the text follow. ZZ was typed by nobody: it is the pinyin initials
    // formed from 壮族.
    EXPECT_EQ(server.gateway->Calls[0].first, "pub_open_mb_data");
    EXPECT_EQ(server.gateway->Calls[0].second,
              QVariantList({11, "3", "u1", "470102", "201001", "2008/2009", "上", "MB_MZ", "06", "壮族", "ZZ", ""}));
    TClientDataSet* table = hint.Table();
    ASSERT_TRUE(table->Locate("MZM", "06"));
    EXPECT_EQ(table->FieldByName("MZSM")->AsString(), "壮族");
    EXPECT_EQ(table->FieldByName("PY")->AsString(), "ZZ");
    // The server has the row through the procedure call already, so the local table must not hold
    // it as a change still to be saved.
    EXPECT_EQ(table->ChangeCount(), 0);
    EXPECT_EQ(tables.Refreshed, QStringList({"MZ"}));
}

// The same row is tried three times: refused at the question, failed at the server, then deleted.
// The first two attempts must leave the table and the current row alone, or the third would not
// find 03 to delete.
TEST(HintForm, DeletingAsksFirstAndAFailedCallChangesNothing)
{
    UiRecorder ui;
    FakeCodeTables tables;
    FakeServer server;
    HintOver hint(tables.CodeTableSource("dsMZ"));
    TClientDataSet* table = hint.Table();
    // The current row is the one that gets deleted, and its code and text appear in the question.
    table->Locate("MZM", "03");
    ui.Answer = QMessageBox::No;
    hint.form.lblDel()->Click();
    EXPECT_EQ(ui.Messages, QStringList({"确实要删除代码为'03',值为'回族'的记录吗?"}));
    EXPECT_TRUE(server.gateway->Calls.isEmpty());

    ui.Answer = QMessageBox::Yes;
    server.gateway->Fail = true;
    hint.form.lblDel()->Click();
    EXPECT_EQ(ui.Errors, QStringList({"服务器拒绝了请求"}));
    EXPECT_EQ(table->RecordCount(), 6);

    server.gateway->Fail = false;
    hint.form.lblDel()->Click();
    // One call after three clicks: the answer No stops before the server, and the failed call is
    // not recorded.
    ASSERT_EQ(server.gateway->Calls.size(), 1);
    EXPECT_EQ(server.gateway->Calls[0].second,
              QVariantList({12, "3", "u1", "470102", "201001", "2008/2009", "上", "MB_MZ", "03", "回族", "", ""}));
    EXPECT_FALSE(table->Locate("MZM", "03"));
    EXPECT_EQ(table->ChangeCount(), 0);
    EXPECT_EQ(tables.Refreshed, QStringList({"MZ"}));
}

TEST(HintForm, HelpExplainsTheKeys)
{
    UiRecorder ui;
    THintForm form;
    form.lblHelp()->Click();
    ASSERT_EQ(ui.Captions, QStringList({"代码表帮助"}));
    EXPECT_TRUE(ui.Messages[0].startsWith("请在代码表里鼠标双击选中记录。"));
    EXPECT_TRUE(ui.Messages[0].contains("按\"/\"键可打开或关闭代码表提示窗体。"));
}

TEST(CodeAddDialog, RefusesWrongLengthAndDuplicatesEvenWhenFilteredOut)
{
    UiRecorder ui;
    FakeCodeTables tables;
    TCcClientDataSet& mz = tables.Table("MZ");
    // The filter leaves out code 11, so the duplicate check has to look past it to find 满族. It
    // must then put the filter back, because the hint window's grid works on the same table.
    mz.SetTag(0);
    mz.SetFilterText("0");
    mz.SetFiltered(true); // the grid shows 01..05 only
    TCodeAdd2Form form(&mz, "民族");
    EXPECT_EQ(form.windowTitle(), "民族码");
    EXPECT_EQ(form.lblHint()->text(), "民族码长度必须为2位。");
    // The short-name panel belongs to tables with a column XKJC, which this one lacks. isVisibleTo
    // is used because the dialog itself is never shown here.
    EXPECT_FALSE(form.pnlXKJC()->isVisibleTo(&form));
    EXPECT_FALSE(form.Button1()->isEnabled());
    struct Case {
        const char* code;
        const char* text;
        const char* error; // "" = accepted
    } cases[] = {
        {"6", "壮族", "民族码长度必须为2位。"},
        {"01", "壮族", "已存在民族码: '01'!"},
        {"06", "满族", "已存在民族: '满族'!"}, // 11 满族 is filtered out of the grid
        {"06", "壮族", ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that value(0) is this case's own error, or empty when the
        // texts were accepted.
        ui.Errors.clear();
        form.cedtCodeDM()->setText(c.code);
        form.cedtCodeSM()->setText(c.text);
        // Two filled fields are enough to enable the button; length and duplicates are checked
        // only on the click.
        ASSERT_TRUE(form.Button1()->isEnabled());
        form.Button1()->click();
        EXPECT_EQ(ui.Errors.value(0), c.error) << c.code << " " << c.text;
        EXPECT_EQ(form.result(), *c.error ? 0 : int(QDialog::Accepted));
    }
    EXPECT_TRUE(mz.Filtered()) << "the filter is back";
    // Five rows also show that the dialog only checks and does not insert: the accepted code 06
    // would pass the filter 0 and make it six.
    EXPECT_EQ(mz.RecordCount(), 5);
}

// With a column XKJC the short name becomes a third required value. Each check button tests its
// own field alone: code 003 is free and gives the message, the short name 数 belongs to 002 and
// gives the error.
TEST(CodeAddDialog, CheckButtonsAndTheCourseShortName)
{
    UiRecorder ui;
    TCcClientDataSet courses;
    LoadRows(courses, {Def("KCM", ftString, 3), Def("KCMC", ftString, 20), Def("XKJC", ftString, 4)},
             {{"001", "语文", "语"}, {"002", "数学", "数"}});
    TCodeAdd2Form form(&courses, "课程");
    EXPECT_TRUE(form.pnlXKJC()->isVisibleTo(&form));
    form.cedtCodeDM()->setText("003");
    form.cedtCodeSM()->setText("英语");
    EXPECT_FALSE(form.Button1()->isEnabled()) << "the short name is required too";
    form.cedtXJKC()->setText("数");
    EXPECT_TRUE(form.Button1()->isEnabled());
    form.btnCheck()->click();
    form.btnCheck3()->click();
    EXPECT_EQ(ui.Messages, QStringList({"检查通过!"}));
    EXPECT_EQ(ui.Errors, QStringList({"已存在课程简称: '数'!"}));
    form.cedtCodeSM()->clear();
    form.btnCheck2()->click();
    EXPECT_EQ(ui.Messages.size(), 1) << "an empty value is not checked";

    QString text, code;
    // The hook fills in both texts and then cancels, so the empty code below shows that a
    // cancelled dialog hands nothing back to its caller.
    AnswerAddDialog("003", "英语", false);
    EXPECT_EQ(ExecuteCodeAdd2(&courses, "课程", "", text, code), int(QDialog::Rejected));
    EXPECT_TRUE(code.isEmpty());
}

} // namespace cc_hint_tests
