// The template editor driven as a user drives it: band and object placement, moving and resizing
// with the grid, properties, fields, undo, the checked save and the "设计模板" button's default.
#include "platform/report/PrintReportFrm.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportDesignCanvas.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/tests/ReportFixtures.h"
#include "platform/report/ReportUi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace designer_tests {

namespace {

// Sizes are in 0.1 mm. The tests rely on the order and the numbers: the title's band has index 0,
// the data band index 1, and the name in it ends at 300, where a field added later is expected to
// start.
const QString kRoster = QStringLiteral(
    "<Band kind=\"PageHeader\" height=\"100\"><Memo left=\"0\" top=\"0\" width=\"600\" height=\"80\" bold=\"1\">名册</Memo></Band>"
    "<Band kind=\"MasterData\" name=\"Students\" dataset=\"cdsMaster\" height=\"60\">"
    "  <Memo left=\"0\" top=\"0\" width=\"300\" height=\"60\" frame=\"ltrb\">[cdsMaster.XM]</Memo>"
    "</Band>");

// Stands in for the user during a test: it records the messages, and the fields decide the
// answers. The hooks capture this, so the object must stay in place while they are set. Declared
// before the designer, it is destroyed after it, and the designer never runs without these
// answers.
struct Answers {
    QStringList information, warnings;
    bool warningAnswer = true;
    std::function<int(QDialog&)> modal;

    Answers()
    {
        // Only four hooks are filled; Set takes the others from the defaults, among them
        // DesignTemplate, which the last test needs.
        TReportUi ui;
        ui.Information = [this](QWidget*, const QString& text) { information << text; };
        ui.WarningYesNo = [this](QWidget*, const QString& text) {
            warnings << text;
            return warningAnswer;
        };
        // Without a modal function a dialog counts as accepted and is never shown.
        ui.RunModal = [this](QDialog& d) { return modal ? modal(d) : int(QDialog::Accepted); };
        ui.HandleError = [this](QWidget*, std::exception_ptr e) {
            // Only an AppError is recorded; an exception of another type leaves the hook instead
            // of passing for a message.
            try {
                std::rethrow_exception(e);
            } catch (const AppError& error) {
                information << error.message();
            }
        };
        TReportUi::Set(ui);
    }
    // The hooks are process-wide and would otherwise keep pointing into a destroyed object when
    // the next test runs.
    ~Answers() { TReportUi::Set(TReportUi::Defaults()); }
};

void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // button is the one that changed and buttons are those held after the event: a move has no
    // button but the left one held, a release has the left button and none held. sendEvent returns
    // only after the widget has handled the event.
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// A left-button drag on the canvas between two page positions (0.1 mm).
void DragUnits(TReportDesignCanvas* c, const QPoint& from, const QPoint& to, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Both ends are converted before the press, so a layout that changes during the drag does not
    // shift the target.
    const QPoint a = c->ToPixels(from), b = c->ToPixels(to);
    SendMouse(c, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, mods);
    SendMouse(c, QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton, mods);
    SendMouse(c, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, mods);
    SendMouse(c, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, mods);
}

void ClickUnits(TReportDesignCanvas* c, const QPoint& at)
{
    // A press and a release at one point, with two moves of no distance between them.
    DragUnits(c, at, at);
}

// Searches depth first and tests a band before its nested ones. The pointer leads into the given
// vector, so it holds only as long as that template is alive and unchanged; nullptr if no band has
// the kind.
const TReportBand* FindBand(const std::vector<TReportBand>& bands, TBandKind kind)
{
    for (const TReportBand& b : bands) {
        if (b.Kind == kind) return &b;
        if (const TReportBand* inner = FindBand(b.Bands, kind)) return inner;
    }
    return nullptr;
}

// The member order matters: file is computed from dir, so dir comes first, and students stands
// before data, which is given a raw pointer to it, so the data set is destroyed last of the two.
struct Roster {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("xsmc.fr3"));
    std::unique_ptr<TClientDataSet> students = MakeDataSet(
        {{"XH", ftString, 10}, {"XM", ftString, 10}}, {{QStringLiteral("1"), QStringLiteral("张三")}});
    TReportDataSets data;

    Roster()
    {
        PageTemplate(kRoster).SaveToFile(file);
        data.Assign({students.get()});
    }
};

} // namespace

// One editing session in which each step starts from the result of the one before, so steps cannot
// be reordered or dropped without changing the later numbers and the undo checks.
TEST(ReportDesigner, AddsMovesResizesEditsAndSavesWhatReloadsTheSame)
{
    Answers answers;
    Roster roster;
    TReportDesigner d(roster.file, &roster.data);
    d.show();
    d.cobZoom->setCurrentIndex(d.cobZoom->findData(300)); // a pixel under 0.1 mm: the grid, not the mouse, decides
    TReportDesignCanvas* canvas = d.Canvas;
    const TReportPage& page = d.Doc().Template().Pages[0];
    // The canvas works with page positions, an object's Left and Top with positions inside its
    // band, so the margin and the band's top are added to the mouse positions below.
    const int left = page.LeftMargin;

    // A summary band: chosen from the band menu.
    d.btnAddBand->menu()->findChild<QAction*>(QStringLiteral("actBandSummary"))->trigger();
    const TBandRef summary = canvas->SelectedBand();
    ASSERT_TRUE(summary.Valid());
    EXPECT_EQ(d.Doc().Band(summary)->Kind, TBandKind::Summary);
    // Printed after the data: the last row of the canvas.
    EXPECT_EQ(canvas->Rows().back().Ref, summary);

    // A text object placed by a click into it lands on the grid (1 mm).
    d.actMemo->trigger();
    const int top = canvas->Row(summary)->Top;
    // Inside the band the click is at 123 and 7, which round to 120 and 10 on the grid of 10
    // units.
    ClickUnits(canvas, QPoint(left + 123, top + 7));
    ASSERT_EQ(canvas->SelectedObjects().size(), 1u);
    const TObjectRef memo = canvas->SelectedObjects()[0];
    EXPECT_EQ(memo.Band, summary);
    EXPECT_EQ(d.Doc().Object(memo)->Left, 120);
    EXPECT_EQ(d.Doc().Object(memo)->Top, 10);

    // Moved by 5.7 mm and 2.2 mm: it snaps to 18 mm and 3 mm.
    DragUnits(canvas, QPoint(left + 150, top + 30), QPoint(left + 207, top + 52));
    // 120 + 57 = 177 rounds to 180, and 10 + 22 = 32 rounds to 30.
    EXPECT_EQ(d.Doc().Object(memo)->Left, 180);
    EXPECT_EQ(d.Doc().Object(memo)->Top, 30);
    // The bottom right handle: the right and lower edges snap.
    const QRect r = canvas->ObjectRect(memo);
    DragUnits(canvas, QPoint(r.left() + r.width(), r.top() + r.height()),
              QPoint(r.left() + r.width() + 42, r.top() + r.height() + 12));
    // The right edge ends at 180 + 340 = 520 and the lower one at 30 + 70 = 100, both on the grid,
    // while the left edge stays.
    EXPECT_EQ(d.Doc().Object(memo)->Width, 340);
    EXPECT_EQ(d.Doc().Object(memo)->Height, 70);
    EXPECT_EQ(d.Doc().Object(memo)->Left, 180);

    // Properties: the text, bold, a position typed in millimetres.
    auto* text = qobject_cast<QPlainTextEdit*>(d.PropertyEditor(QStringLiteral("propText")));
    ASSERT_TRUE(text);
    text->setPlainText(QStringLiteral("合计：[COUNT(Students)] 人"));
    qobject_cast<QCheckBox*>(d.PropertyEditor(QStringLiteral("propBold")))->click();
    EXPECT_TRUE(d.Doc().Object(memo)->Font.Bold);
    // The box works in millimetres, so 2.5 becomes 25 units. A typed position is not pulled to the
    // grid: 25 stays 25.
    qobject_cast<QDoubleSpinBox*>(d.PropertyEditor(QStringLiteral("propTop")))->setValue(2.5);
    EXPECT_EQ(d.Doc().Object(memo)->Top, 25);
    // Undo takes back the last steps one by one.
    d.actUndo->trigger();
    EXPECT_EQ(d.Doc().Object(memo)->Top, 30);
    d.actUndo->trigger();
    EXPECT_FALSE(d.Doc().Object(memo)->Font.Bold);
    EXPECT_EQ(d.Doc().Object(memo)->Text, QStringLiteral("合计：[COUNT(Students)] 人")); // typing is one step

    // A field of the open slot, double-clicked, becomes a text object in its data band.
    canvas->ClearSelection();
    QTreeWidgetItem* slot = d.tvFields->topLevelItem(0);
    ASSERT_TRUE(slot->text(0).startsWith(QStringLiteral("cdsMaster")));
    QTreeWidgetItem* xh = slot->child(0);
    EXPECT_EQ(xh->text(0), QStringLiteral("XH"));
    // The signal is emitted directly, so the test does not depend on where the tree draws the
    // item.
    emit d.tvFields->itemDoubleClicked(xh, 0);
    ASSERT_EQ(canvas->SelectedObjects().size(), 1u);
    const TObjectRef field = canvas->SelectedObjects()[0];
    EXPECT_EQ(d.Doc().Band(field.Band)->Name, QStringLiteral("Students"));
    EXPECT_EQ(d.Doc().Object(field)->Text, QStringLiteral("[cdsMaster.XH]"));
    EXPECT_EQ(d.Doc().Object(field)->Left, 300); // beside the name, not over it

    // Delete removes the selection.
    const size_t before = d.Doc().Band(field.Band)->Objects.size();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(canvas, &del);
    EXPECT_EQ(d.Doc().Band(field.Band)->Objects.size(), before - 1);

    d.actSave->trigger();
    // A refused save reports through Information, so any message is a failure here and is printed
    // with it.
    EXPECT_TRUE(answers.information.isEmpty()) << answers.information.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(d.Doc().Modified());
    const TReportTemplate saved = TReportTemplate::LoadFromFile(roster.file);
    // Comparing the serialised data covers the whole template; the checks below then pin down the
    // values themselves.
    EXPECT_EQ(saved.SaveToData(), d.Doc().Template().SaveToData());
    const TReportBand* band = FindBand(saved.Pages[0].Bands, TBandKind::Summary);
    ASSERT_TRUE(band);
    ASSERT_EQ(band->Objects.size(), 1u);
    const TReportObject& o = band->Objects[0];
    // Top is 30 and not 25, as the typed position was undone before the save.
    EXPECT_EQ(QRect(o.Left, o.Top, o.Width, o.Height), QRect(180, 30, 340, 70));
    EXPECT_EQ(o.Text, QStringLiteral("合计：[COUNT(Students)] 人"));
}

TEST(ReportDesigner, DragsBandEdgesCarriesObjectsIntoAnotherBandAndCopiesThem)
{
    Answers answers;
    Roster roster;
    TReportDesigner d(roster.file, &roster.data);
    d.show();
    d.cobZoom->setCurrentIndex(d.cobZoom->findData(300));
    TReportDesignCanvas* canvas = d.Canvas;
    const int left = d.Doc().Template().Pages[0].LeftMargin;
    // A reference holds the page index and then the indices leading to the band: {0, {1}} is the
    // second top-level band of the first page.
    const TBandRef header{0, {0}}, master{0, {1}};

    // The lower edge of a band sets its height on the grid.
    const TDesignBandRow masterRow = *canvas->Row(master);
    // 700 lies to the right of the band's text, so the press meets the band's edge and no object.
    // 60 + 37 = 97 rounds to a height of 100.
    DragUnits(canvas, QPoint(left + 700, masterRow.Top + masterRow.Height), QPoint(left + 700, masterRow.Top + masterRow.Height + 37));
    EXPECT_EQ(d.Doc().Band(master)->Height, 100);

    // The title dragged down over the data band moves into it, where it was let go.
    const int headerTop = canvas->Row(header)->Top;
    const int masterTop = canvas->Row(master)->Top;
    // The text is held 40 below its top, so letting go at masterTop + 17 + 40 puts its top at 17
    // inside the data band before snapping.
    DragUnits(canvas, QPoint(left + 100, headerTop + 40), QPoint(left + 100, masterTop + 17 + 40));
    EXPECT_TRUE(d.Doc().Band(header)->Objects.empty());
    ASSERT_EQ(d.Doc().Band(master)->Objects.size(), 2u);
    // Copied by value, because the paste below changes the object list that a reference would
    // point into.
    const TReportObject moved = d.Doc().Band(master)->Objects[1];
    EXPECT_EQ(moved.Text, QStringLiteral("名册"));
    // The snap is measured from the band the drag started in: the title lands 160 below the
    // header's top, and taking off masterTop turns this into a position in the data band, which
    // need not be a multiple of 10.
    EXPECT_EQ(QPoint(moved.Left, moved.Top), QPoint(0, headerTop + 160 - masterTop));
    ASSERT_EQ(canvas->SelectedObjects().size(), 1u);
    EXPECT_EQ(canvas->SelectedObjects()[0], (TObjectRef{master, 1}));

    // Ctrl+C, Ctrl+V: a copy a grid step away, selected.
    for (Qt::Key key : {Qt::Key_C, Qt::Key_V}) {
        // Sent straight to the canvas, so neither window focus nor the menu's shortcuts play a
        // part.
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(canvas, &press);
    }
    ASSERT_EQ(d.Doc().Band(master)->Objects.size(), 3u);
    const TReportObject copy = d.Doc().Band(master)->Objects[2];
    EXPECT_EQ(copy.Text, moved.Text);
    EXPECT_EQ(QPoint(copy.Left, copy.Top), QPoint(moved.Left + 10, moved.Top + 10));
    EXPECT_EQ(canvas->SelectedObjects()[0], (TObjectRef{master, 2}));

    // Undo: the copy, then the whole drag at once.
    d.actUndo->trigger();
    EXPECT_EQ(d.Doc().Band(master)->Objects.size(), 2u);
    d.actUndo->trigger();
    // A single undo both returns the title to the header and removes it from the data band.
    EXPECT_EQ(d.Doc().Band(header)->Objects.size(), 1u);
    EXPECT_EQ(d.Doc().Band(master)->Objects.size(), 1u);
    // The object at index 1 of the data band is gone after the undo, so the selection must either
    // be empty or name an object that exists.
    EXPECT_TRUE(canvas->SelectedObjects().empty() || d.Doc().Object(canvas->SelectedObjects()[0]));
}

TEST(ReportDesigner, RefusesToSaveWhatWouldNotPrintAndAsksBeforeLosingChanges)
{
    Answers answers;
    Roster roster;
    // The file's bytes before the editor opens it; each refused save is checked against them.
    const QByteArray original = [&] {
        QFile f(roster.file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const auto fileNow = [&] {
        QFile f(roster.file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    {
        // The inner scope destroys the designer before the last comparison, so a write made while
        // closing would be noticed as well.
        TReportDesigner d(roster.file, &roster.data);
        d.show();
        const TBandRef master{0, {1}};
        d.Canvas->SelectObjects({TObjectRef{master, 0}});
        // The expression breaks off after the comma, so it cannot be parsed.
        qobject_cast<QPlainTextEdit*>(d.PropertyEditor(QStringLiteral("propText")))->setPlainText(QStringLiteral("[IIF(1, ]"));
        EXPECT_FALSE(d.Save());
        ASSERT_EQ(answers.information.size(), 1);
        // Only the start is compared: heading, object, band and kind of error. The parser's own
        // wording may follow.
        EXPECT_TRUE(answers.information[0].startsWith(QStringLiteral("模板中有错误，没有保存：\n文本（主数据“Students”中）：表达式错误")))
            << answers.information[0].toStdString();
        EXPECT_EQ(fileNow(), original);

        // A group header without its condition is refused the same way.
        d.actUndo->trigger();
        d.Canvas->SelectBand(master);
        d.AddBand(TBandKind::GroupHeader);
        EXPECT_FALSE(d.Save());
        EXPECT_TRUE(answers.information.last().contains(QStringLiteral("缺少条件")));
        EXPECT_EQ(fileNow(), original);

        // Closing asks; "No" leaves the file as it was.
        answers.warningAnswer = false;
        // Esc and the window's close button end in reject too. Answering "No" still closes the
        // window; it only skips the save.
        d.reject();
        EXPECT_EQ(answers.warnings.last(), QStringLiteral("模板已修改，是否保存？"));
        EXPECT_FALSE(d.isVisible());
    }
    EXPECT_EQ(fileNow(), original);
}

// The toolbar places a formatted text, a cross-tab and a gradient; a cross-tab is saved only once
// its row, column and sum fields are chosen from the slot's fields.
TEST(ReportDesigner, PlacesFormattedTextCrossTabAndGradientAndSavesThemOnceComplete)
{
    Answers answers;
    Roster roster;
    TReportDesigner d(roster.file, &roster.data);
    d.show();
    TReportDesignCanvas* canvas = d.Canvas;
    d.btnAddBand->menu()->findChild<QAction*>(QStringLiteral("actBandSummary"))->trigger();
    const TBandRef summary = canvas->SelectedBand();
    const int left = d.Doc().Template().Pages[0].LeftMargin, top = canvas->Row(summary)->Top;
    // Selects the band again each time, because the previous placement left its object selected.
    // The x values 0, 700 and 1400 used below keep the three objects apart. The lambda returns a
    // value, so ASSERT cannot be used in it.
    const auto place = [&](QAction* action, int x) {
        canvas->SelectBand(summary);
        action->trigger();
        ClickUnits(canvas, QPoint(left + x, top + 10));
        EXPECT_EQ(canvas->SelectedObjects().size(), 1u);
        return canvas->SelectedObjects().at(0);
    };
    const TObjectRef rich = place(d.actRichText, 0);
    qobject_cast<QPlainTextEdit*>(d.PropertyEditor(QStringLiteral("propText")))->setPlainText(QStringLiteral("<b>[cdsMaster.XM]</b>"));
    const TObjectRef gradient = place(d.actGradient, 700);
    EXPECT_TRUE(d.PropertyEditor(QStringLiteral("propEndColor")));
    const TObjectRef cross = place(d.actCrossTab, 1400);
    // The new cross-tab already has the open slot as its data set; only its fields are missing.
    EXPECT_EQ(d.Doc().Object(cross)->Cross.DataSet, QStringLiteral("cdsMaster"));

    EXPECT_FALSE(d.Save());
    EXPECT_TRUE(answers.information.last().contains(QStringLiteral("交叉表“CrossTab1”：缺少行、列或汇总字段")))
        << answers.information.last().toStdString();
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is emitted by hand. A failing ASSERT leaves only this lambda, not the test.
    const auto choose = [&](const char* name, const QString& value) {
        auto* combo = qobject_cast<QComboBox*>(d.PropertyEditor(QLatin1String(name)));
        ASSERT_TRUE(combo) << name;
        const int i = combo->findData(value);
        ASSERT_GE(i, 0) << name;
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    };
    choose("propRowField", QStringLiteral("XM"));
    choose("propColumnField", QStringLiteral("XH"));
    // The entry with the data "1" is the count, as the last check on the saved template shows.
    choose("propFunction", QStringLiteral("1"));
    EXPECT_TRUE(d.Save()) << answers.information.join(u'\n').toStdString();
    // Saves a picture of the window if the variable names a directory; nothing in the test depends
    // on it. processEvents lets the new size take effect before the grab.
    if (!qEnvironmentVariableIsEmpty("TEQA_REPORT_OUT")) {
        d.resize(1400, 900);
        QApplication::processEvents();
        d.grab().save(qEnvironmentVariable("TEQA_REPORT_OUT") + QStringLiteral("/designer.png"));
    }

    const TReportTemplate saved = TReportTemplate::LoadFromFile(roster.file);
    const TReportBand* band = FindBand(saved.Pages[0].Bands, TBandKind::Summary);
    ASSERT_TRUE(band);
    ASSERT_EQ(band->Objects.size(), 3u);
    // The references taken when placing still hold: each later object went behind the earlier ones
    // and shifted no index.
    EXPECT_EQ(band->Objects[size_t(rich.Index)].Kind, TObjectKind::RichText);
    EXPECT_EQ(band->Objects[size_t(rich.Index)].Text, QStringLiteral("<b>[cdsMaster.XM]</b>"));
    EXPECT_EQ(band->Objects[size_t(gradient.Index)].Kind, TObjectKind::Gradient);
    const TCrossTab& c = band->Objects[size_t(cross.Index)].Cross;
    EXPECT_EQ(QStringList({c.RowField, c.ColumnField}), QStringList({QStringLiteral("XM"), QStringLiteral("XH")}));
    EXPECT_EQ(c.Function, TCrossFunction::Count);
}

TEST(ReportDesignDoc, PutsBandsWhereTheyBelongAndStacksThemInPrintOrder)
{
    // The bands stand out of print order on purpose of the layout check: page footer, data, title,
    // so the data band has index 1 and Layout has to do the sorting.
    TReportDesignDoc doc(PageTemplate(QStringLiteral(
        "<Band kind=\"PageFooter\" name=\"PF\" height=\"50\"/>"
        "<Band kind=\"MasterData\" name=\"M\" dataset=\"cdsMaster\" height=\"50\"/>"
        "<Band kind=\"ReportTitle\" name=\"T\" height=\"50\"/>")));
    const TBandRef master{0, {1}};
    // Bands inside a data band need one to go in.
    EXPECT_THROW(doc.AddBand(0, TBandKind::Header, TBandRef()), AppError);
    EXPECT_THROW(doc.AddBand(0, TBandKind::GroupFooter, master), AppError);
    const TBandRef footer = doc.AddBand(0, TBandKind::Footer, master);
    const TBandRef header = doc.AddBand(0, TBandKind::Header, master);
    TBandRef group = doc.AddBand(0, TBandKind::GroupHeader, master);
    // The change has to be made in the template passed to the callback, so BandOf looks the band
    // up in t.
    doc.Modify(QString(), [&](TReportTemplate& t) { TReportDesignDoc::BandOf(t, group)->Condition = QStringLiteral("cdsMaster.BJ"); });
    const TBandRef groupFooter = doc.AddBand(0, TBandKind::GroupFooter, group);
    EXPECT_THROW(doc.AddBand(0, TBandKind::GroupFooter, group), AppError); // one per group
    // The header is no data band, so the detail goes into the master that holds it, as the
    // ParentBand check below confirms.
    const TBandRef detail = doc.AddBand(0, TBandKind::DetailData, header); // from a band inside the master
    EXPECT_EQ(doc.Band(detail)->DataSet, QStringLiteral("cdsDetail"));
    const TBandRef child = doc.AddBand(0, TBandKind::Child, master);
    // A band takes one child only. The refused call must also leave no undo step, on which the
    // undo checks at the end rely.
    EXPECT_THROW(doc.AddBand(0, TBandKind::Child, master), AppError);
    EXPECT_EQ(doc.ParentBand(detail), master);

    QStringList order;
    int y = doc.Template().Pages[0].TopMargin;
    for (const TDesignBandRow& row : doc.Layout(0)) {
        order << doc.Band(row.Ref)->Name;
        // The rows join without gaps: the first caption starts at the top margin, each later one
        // where the band before it ends.
        EXPECT_EQ(row.CaptionTop, y);
        y = row.Top + row.Height;
    }
    // The added bands got their names from the document, so the expected order looks them up
    // instead of spelling them out.
    const auto name = [&](const TBandRef& r) { return doc.Band(r)->Name; };
    // The title prints first although it is last in the source. Around the master's own row come
    // its header and the group header before it, then child, detail, group footer and footer; the
    // page footer closes the page.
    EXPECT_EQ(order, (QStringList{QStringLiteral("T"), name(header), name(group), QStringLiteral("M"), name(child), name(detail),
                                  name(groupFooter), name(footer), QStringLiteral("PF")}));

    // The saved template keeps the nesting the reader expects.
    const TReportTemplate reloaded = TReportTemplate::LoadFromData(doc.Template().SaveToData());
    EXPECT_EQ(reloaded.SaveToData(), doc.Template().SaveToData());

    // Undo goes back step by step; steps of one key share one undo step.
    doc.Modify(QStringLiteral("k"), [&](TReportTemplate& t) { t.Name = QStringLiteral("a"); });
    doc.Modify(QStringLiteral("k"), [&](TReportTemplate& t) { t.Name = QStringLiteral("ab"); });
    // Both changes above share the key, so one undo skips "ab" and "a" and returns to the empty
    // name.
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Template().Name, QString());
    // The step before those is the child band; the refused second one in between has recorded
    // nothing.
    ASSERT_TRUE(doc.Undo());
    EXPECT_FALSE(doc.Band(child));
}

TEST(ReportDesigner, DesignButtonOpensTheEditorAndTheSavedTemplateReplacesTheCache)
{
    Answers answers;
    Roster roster;
    int designers = 0;
    // Entered twice, the second time from within the first: clicking the design button runs the
    // default DesignTemplate, which calls RunModal again, now with the designer.
    answers.modal = [&](QDialog& dialog) {
        if (auto* form = dynamic_cast<TPrintReportForm*>(&dialog)) {
            form->spbDesign->click();
            return int(QDialog::Accepted);
        }
        auto* designer = dynamic_cast<TReportDesigner*>(&dialog);
        // The lambda returns a value, so ASSERT is not possible; the check on the next line keeps
        // a null pointer from being used.
        EXPECT_TRUE(designer);
        if (!designer) return int(QDialog::Rejected);
        ++designers;
        // The slots handed to the preview are the ones the editor offers.
        EXPECT_TRUE(designer->tvFields->topLevelItem(0)->text(0).startsWith(QStringLiteral("cdsMaster（1 行）")));
        designer->Doc().Modify(QString(), [](TReportTemplate& t) { t.Name = QStringLiteral("edited"); });
        EXPECT_TRUE(designer->Save());
        return int(QDialog::Accepted);
    };
    {
        // The cache older than the coming save, whatever the clock's grain.
        QFile cached(roster.file);
        // ReadWrite keeps the content, which WriteOnly would truncate, and setFileTime needs an
        // open file.
        cached.open(QIODevice::ReadWrite);
        cached.setFileTime(QFileInfo(roster.file).lastModified().addSecs(-10), QFileDevice::FileModificationTime);
    }
    // Returns at once after the hook has accepted the preview, so the editing and the replacement
    // are finished when the checks below run.
    ShowPrintReport({roster.students.get()}, 20, roster.file, false, true, {});
    EXPECT_EQ(designers, 1);
    // Read from the original path, so the name shows that the edit has reached the file the
    // preview was given.
    EXPECT_EQ(TReportTemplate::LoadFromFile(roster.file).Name, QStringLiteral("edited"));
}

} // namespace designer_tests
