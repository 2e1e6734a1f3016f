/*
 * Builds the template editor's dialog around one document: a tool bar, the structure tree above
 * the field list, the canvas and the property panel. Commands act on the document or the canvas;
 * the document's Changed callback then brings canvas, title, undo button, tree and panel up to
 * date. Selections travel both ways between tree and canvas, and m_syncing stops one from
 * answering the other without end. m_focus tells whether the report, a page or the canvas
 * selection is being edited, which decides what Delete removes and which tree item is current.
 * Saving and closing go through checks that keep a template with errors from replacing the file.
 */
#include "platform/report/ReportDesigner.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportDesignCanvas.h"
#include "platform/report/ReportUi.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QTextDocumentFragment>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// On items of the structure tree: the index of the item's entry in m_treeTargets.
constexpr int kTargetRole = Qt::UserRole;
// On items of the field list: the text to insert. Group captions have none, which is how they are
// told from fields.
constexpr int kTextRole = Qt::UserRole + 1;

// The fields list hands the field's expression text to a drag.
class TFieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // A null result starts no drag, so group captions cannot be dragged. The caller takes over the
    // returned object.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.isEmpty() || items[0]->data(0, kTextRole).toString().isEmpty()) return nullptr;
        auto* mime = new QMimeData;
        mime->setText(items[0]->data(0, kTextRole).toString());
        return mime;
    }
};

// The tree caption of an object: its kind and name, then a short hint of its content taken from
// the member that matters for the kind.
QString ObjectItemText(const TReportObject& o)
{
    QString text = ObjectKindCaption(o.Kind) + QLatin1Char(' ') + o.Name;
    QString detail = o.Kind == TObjectKind::Memo       ? o.Text
                     : o.Kind == TObjectKind::RichText ? QTextDocumentFragment::fromHtml(o.Text).toPlainText()
                     : o.Kind == TObjectKind::CrossTab ? QStringLiteral("%1 × %2").arg(o.Cross.RowField, o.Cross.ColumnField)
                     : o.Kind == TObjectKind::Picture  ? o.DataField
                                                       : o.Expression;
    // Line breaks and runs of blanks become single blanks, to keep the item on one line. A longer
    // text is cut to 29 characters plus the ellipsis, 30 in all.
    detail = detail.simplified();
    if (detail.size() > 30) detail = detail.left(29) + QStringLiteral("…");
    if (!detail.isEmpty()) text += QStringLiteral("  ") + detail;
    return text;
}

// The order here is the order of the menu.
const TBandKind kAddableBands[] = {
    TBandKind::ReportTitle, TBandKind::PageHeader,  TBandKind::ColumnHeader, TBandKind::MasterData,
    TBandKind::DetailData,  TBandKind::Header,      TBandKind::Footer,       TBandKind::GroupHeader,
    TBandKind::GroupFooter, TBandKind::Child,       TBandKind::ColumnFooter, TBandKind::PageFooter,
    TBandKind::Summary,
};

} // namespace

// The document is loaded before the first widget is made. `data` may be null; the field list then
// offers no data set fields. The order of construction below matters in places.
TReportDesigner::TReportDesigner(const QString& fileName, const TReportDataSets* data, QWidget* parent)
    : QDialog(parent), m_doc(TReportTemplate::LoadFromFile(fileName)), m_fileName(fileName), m_data(data)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    // Must exist before BuildToolBar, which connects the show-grid action directly to it.
    Canvas = new TReportDesignCanvas(&m_doc);
    sbxCanvas = new QScrollArea;
    sbxCanvas->setObjectName(QStringLiteral("sbxCanvas"));
    // The scroll area takes ownership of the canvas.
    sbxCanvas->setWidget(Canvas);
    sbxCanvas->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    sbxCanvas->setBackgroundRole(QPalette::Dark);

    tlbMain = new QToolBar(this);
    tlbMain->setObjectName(QStringLiteral("tlbMain"));
    tlbMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BuildToolBar();

    tvReport = new QTreeWidget;
    tvReport->setObjectName(QStringLiteral("tvReport"));
    tvReport->setHeaderLabel(QStringLiteral("模板结构"));
    tvFields = new TFieldTree;
    tvFields->setObjectName(QStringLiteral("tvFields"));
    tvFields->setHeaderLabel(QStringLiteral("数据字段（双击或拖到数据带上插入）"));
    tvFields->setDragEnabled(true);
    // The list gives fields away but accepts no drops, so its items cannot be rearranged by
    // accident.
    tvFields->setDragDropMode(QAbstractItemView::DragOnly);
    BuildFields();

    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(tvReport);
    left->addWidget(tvFields);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 2);

    sbxProps = new QScrollArea;
    sbxProps->setObjectName(QStringLiteral("sbxProps"));
    sbxProps->setWidgetResizable(true);
    sbxProps->setMinimumWidth(330);
    sbxProps->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(sbxCanvas);
    split->addWidget(sbxProps);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({240, 780, 350});

    lblPosition = new QLabel;
    lblPosition->setObjectName(QStringLiteral("lblPosition"));
    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    status->addWidget(lblPosition, 1);
    status->addPermanentWidget(new QLabel(QStringLiteral("拖动时按住 Shift 不对齐网格；方向键移动，Shift+方向键改变大小；Ctrl+单击多选，Ctrl+C/Ctrl+V 复制")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tlbMain);
    layout->addWidget(split, 1);
    layout->addWidget(status);

    // Set once the widgets exist, because DocChanged uses them.
    m_doc.Changed = [this] { DocChanged(); };
    connect(Canvas, &TReportDesignCanvas::SelectionChanged, this, [this] {
        // Whatever is picked on the canvas takes the focus away from the page or report, so that
        // Delete no longer means the page.
        m_focus = Focus::Selection;
        SelectionChanged();
    });
    // During a drag DocChanged leaves the tree and the panel alone; this is where they catch up.
    connect(Canvas, &TReportDesignCanvas::DragFinished, this, [this] {
        RebuildTree();
        RebuildProps();
    });
    connect(Canvas, &TReportDesignCanvas::PositionText, lblPosition, &QLabel::setText);
    connect(Canvas, &TReportDesignCanvas::Failed, this,
            [this](const QString& message) { TReportUi::Current().Information(this, message); });
    // Rebuilding the tree also changes its current item. Without the test, that would be taken for
    // a click and would select on the canvas again.
    connect(tvReport, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing) Guard([&] { TreeSelected(item); });
    });
    // Works only while the tree itself has the keyboard focus, so Delete in a text field of the
    // property panel still deletes a character.
    auto* del = new QShortcut(QKeySequence::Delete, tvReport, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, actDelete, &QAction::trigger);
    connect(tvFields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString text = item->data(0, kTextRole).toString();
        if (!text.isEmpty()) Guard([&] { InsertField(text); });
    });

    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Nine tenths of the free screen area, at most 1500 wide: a width of 1920 gives 1728 and
        // so 1500, a height of 1000 gives 900.
        resize(std::min(area.width() * 9 / 10, 1500), area.height() * 9 / 10);
    }
    RebuildTree();
    RebuildProps();
    UpdateTitle();
    // Lets the arrow keys act on the canvas from the start.
    Canvas->setFocus();
}

TReportDesigner::~TReportDesigner()
{
    // The callback captures this dialog; it is removed so that it cannot run while the dialog is
    // being taken down.
    m_doc.Changed = nullptr;
}

// Commands that may raise AppError, such as adding a band without a suitable selection, run
// through here, so their errors are dealt with in one place.
void TReportDesigner::Guard(const std::function<void()>& f)
{
    ReportGuard(this, f);
}

// ---------------------------------------------------------------- tool bar

void TReportDesigner::BuildToolBar()
{
    // Makes an action that runs its handler under Guard. The handler is captured by value, since
    // it is called long after this function has returned.
    const auto add = [this](const char* name, const QString& text, const QString& tip, auto handler) {
        QAction* a = tlbMain->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, [this, handler] { Guard(handler); });
        return a;
    };
    actSave = add("actSave", QStringLiteral("保存"), QStringLiteral("保存模板 (Ctrl+S)"), [this] { Save(); });
    actSave->setShortcut(QKeySequence::Save);
    actUndo = add("actUndo", QStringLiteral("撤销"), QStringLiteral("撤销上一步 (Ctrl+Z)"), [this] { m_doc.Undo(); });
    actUndo->setShortcut(QKeySequence::Undo);
    actDelete = add("actDelete", QStringLiteral("删除"), QStringLiteral("删除选中的对象、数据带或页面 (Del)"), [this] {
        // With a page in focus the page itself goes; otherwise the canvas removes its selected
        // objects or band. DeletePage throws for the last page, and the canvas then stays as it
        // is.
        if (m_focus == Focus::Page) {
            m_doc.DeletePage(Canvas->PageIndex());
            // Page 0 is sure to exist after a delete, while the old index may now lie past the
            // end.
            Canvas->SetPageIndex(0);
            Canvas->Refresh();
        } else {
            Canvas->DeleteSelection();
        }
    });
    tlbMain->addSeparator();

    btnAddBand = new QToolButton(tlbMain);
    btnAddBand->setObjectName(QStringLiteral("btnAddBand"));
    btnAddBand->setText(QStringLiteral("添加数据带"));
    btnAddBand->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(btnAddBand);
    // The action's object name uses BandKindName and not the caption, so it does not depend on the
    // displayed language.
    for (TBandKind kind : kAddableBands) {
        QAction* a = menu->addAction(BandKindCaption(kind));
        a->setObjectName(QStringLiteral("actBand") + BandKindName(kind));
        connect(a, &QAction::triggered, this, [this, kind] { Guard([&] { AddBand(kind); }); });
    }
    btnAddBand->setMenu(menu);
    tlbMain->addWidget(btnAddBand);
    actAddPage = add("actAddPage", QStringLiteral("添加页面"), QStringLiteral("添加一个页面"), [this] {
        // The document's callback has already rebuilt the tree, but with the old page still shown.
        // Hence the second rebuild after the page and the focus are set.
        const int page = m_doc.AddPage();
        Canvas->SetPageIndex(page);
        // Comes after the canvas call, because a selection signal from the canvas would set the
        // focus back to Selection.
        m_focus = Focus::Page;
        RebuildTree();
        RebuildProps();
    });
    tlbMain->addSeparator();

    // The action only arms the canvas; the object is made by the next click or drag on a band.
    const auto place = [this, &add](const char* name, TObjectKind kind, const QString& tip) {
        return add(name, ObjectKindCaption(kind), tip, [this, kind] { Canvas->BeginPlace(kind); });
    };
    actMemo = place("actMemo", TObjectKind::Memo, QStringLiteral("在数据带上单击或拖出一个文本框"));
    actLine = place("actLine", TObjectKind::Line, QStringLiteral("在数据带上从起点拖到终点画一条直线"));
    actShape = place("actShape", TObjectKind::Shape, QStringLiteral("在数据带上单击或拖出一个矩形"));
    actPicture = place("actPicture", TObjectKind::Picture, QStringLiteral("在数据带上单击或拖出一个图片框"));
    actCheckBox = place("actCheckBox", TObjectKind::CheckBox, QStringLiteral("在数据带上单击放一个复选框"));
    actRichText = place("actRichText", TObjectKind::RichText, QStringLiteral("在数据带上单击或拖出一个格式文本框"));
    actCrossTab = place("actCrossTab", TObjectKind::CrossTab, QStringLiteral("在数据带上单击放一个交叉表，再选行、列和汇总字段"));
    actGradient = place("actGradient", TObjectKind::Gradient, QStringLiteral("在数据带上单击或拖出一块渐变色"));
    tlbMain->addSeparator();

    tlbMain->addWidget(new QLabel(QStringLiteral(" 网格 ")));
    cobGrid = new QComboBox;
    cobGrid->setObjectName(QStringLiteral("cobGrid"));
    // The steps are in 0.1 mm, the captions in millimetres: 5 is shown as 0.5 and 25 as 2.5. The
    // step itself is kept as the item's data.
    for (int step : {5, 10, 25, 50, 100}) cobGrid->addItem(QStringLiteral("%1 毫米").arg(step / 10.0), step);
    // Index 1 is the step of 10, the document's own default. Keep the two in agreement: this is
    // set before the signal is connected, so it does not reach the document.
    cobGrid->setCurrentIndex(1);
    connect(cobGrid, &QComboBox::currentIndexChanged, this, [this] {
        m_doc.SetGridStep(cobGrid->currentData().toInt());
        // A new step changes the drawn grid and later snapping; objects already placed stay where
        // they are.
        Canvas->update();
    });
    tlbMain->addWidget(cobGrid);
    actSnap = tlbMain->addAction(QStringLiteral("对齐网格"));
    actSnap->setObjectName(QStringLiteral("actSnap"));
    actSnap->setCheckable(true);
    // Matches the document's default, as the signal is connected only afterwards.
    actSnap->setChecked(true);
    connect(actSnap, &QAction::toggled, this, [this](bool on) { m_doc.SetSnapToGrid(on); });
    actShowGrid = tlbMain->addAction(QStringLiteral("显示网格"));
    actShowGrid->setObjectName(QStringLiteral("actShowGrid"));
    actShowGrid->setCheckable(true);
    actShowGrid->setChecked(true);
    connect(actShowGrid, &QAction::toggled, Canvas, &TReportDesignCanvas::SetShowGrid);
    tlbMain->addWidget(new QLabel(QStringLiteral(" 缩放 ")));
    cobZoom = new QComboBox;
    cobZoom->setObjectName(QStringLiteral("cobZoom"));
    for (int zoom : {50, 75, 100, 125, 150, 200, 300}) cobZoom->addItem(QStringLiteral("%1%").arg(zoom), zoom);
    // Index 2 is 100 percent, the zoom the canvas starts with.
    cobZoom->setCurrentIndex(2);
    connect(cobZoom, &QComboBox::currentIndexChanged, this, [this] { Canvas->SetZoom(cobZoom->currentData().toInt()); });
    tlbMain->addWidget(cobZoom);
    tlbMain->addSeparator();
    add("actClose", QStringLiteral("关闭"), QStringLiteral("关闭设计窗口"), [this] { close(); });
}

// ---------------------------------------------------------------- fields

void TReportDesigner::BuildFields()
{
    tvFields->clear();
    // Adds one entry that can be inserted. Its tool tip is the text itself unless another is
    // given, as for variables, which show their expression.
    const auto item = [](QTreeWidgetItem* parent, const QString& caption, const QString& text, const QString& tip = QString()) {
        auto* it = new QTreeWidgetItem(parent, {caption});
        it->setData(0, kTextRole, text);
        it->setToolTip(0, tip.isEmpty() ? text : tip);
        return it;
    };
    if (m_data) {
        for (int slot = 0; slot < TReportDataSets::SlotCount; ++slot) {
            TClientDataSet* ds = m_data->Slot(slot);
            // Slots that are empty or whose data set is not open are left out, so the list shows
            // fields of loaded data only.
            if (!ds || !ds->Active()) continue;
            const QString name = TReportDataSets::SlotName(slot);
            auto* top = new QTreeWidgetItem(tvFields, {QStringLiteral("%1（%2 行）").arg(name).arg(ds->RecordCount())});
            for (int i = 0; i < ds->FieldCount(); ++i) {
                TField* f = ds->Fields(i);
                // A label equal to the field name adds nothing, so the name is then shown once.
                const QString caption = f->DisplayLabel() == f->FieldName()
                                            ? f->FieldName()
                                            : QStringLiteral("%1  %2").arg(f->FieldName(), f->DisplayLabel());
                // InsertField reads the slot name back out of this form, from the bracket to the
                // dot; the two must be changed together.
                item(top, caption, QStringLiteral("[%1.%2]").arg(name, f->FieldName()));
            }
        }
    }
    auto* system = new QTreeWidgetItem(tvFields, {QStringLiteral("系统变量")});
    item(system, QStringLiteral("Page  页码"), QStringLiteral("[Page]"));
    item(system, QStringLiteral("TotalPages  总页数"), QStringLiteral("[TotalPages]"));
    item(system, QStringLiteral("第 n 页 共 m 页"), QStringLiteral("第 [Page] 页  共 [TotalPages] 页"));
    item(system, QStringLiteral("Date  打印日期"), QStringLiteral("[FormatDate('yyyy年mm月dd日', Date)]"));
    item(system, QStringLiteral("Line  行号"), QStringLiteral("[Line]"));
    if (!m_doc.Template().Variables.empty()) {
        auto* vars = new QTreeWidgetItem(tvFields, {QStringLiteral("报表变量")});
        for (const TReportVariable& v : m_doc.Template().Variables)
            item(vars, v.Name, QStringLiteral("[%1]").arg(v.Name), v.Expression);
    }
    // Opens the data sets and variable groups, so that their entries are visible at once.
    tvFields->expandToDepth(0);
}

void TReportDesigner::InsertField(const QString& text)
{
    // Inserts a field in one of two ways: a single selected text object that is still empty takes
    // the text, otherwise a new text object is made and selected.
    const std::vector<TObjectRef>& selected = Canvas->SelectedObjects();
    if (selected.size() == 1) {
        const TReportObject* o = m_doc.Object(selected[0]);
        if (o && o->Kind == TObjectKind::Memo && o->Text.isEmpty()) {
            // A copy, because `selected` refers to the canvas's own list, which may change when
            // the document reports the edit.
            const TObjectRef ref = selected[0];
            m_doc.Modify(QString(), [&](TReportTemplate& t) { TReportDesignDoc::ObjectOf(t, ref)->Text = text; });
            RebuildProps();
            return;
        }
    }
    // A new text object: in the current band, or the data band of the field's slot.
    TBandRef band = Canvas->SelectedBand().Valid() || !selected.empty() ? Canvas->CurrentBand() : TBandRef();
    if (!band.Valid()) {
        // Cuts the slot name out of the text: in [A.City] the dot is at 2, so one character from
        // position 1 gives A. A text without a dot, such as [Page], yields no slot name.
        const int dot = int(text.indexOf(QLatin1Char('.')));
        const QString slot = dot > 1 ? text.mid(1, dot - 1) : QString();
        // The rows are in print order, so the topmost data band of the slot on the shown page
        // wins. If there is none, the canvas's current band is used.
        for (const TDesignBandRow& row : Canvas->Rows()) {
            const TReportBand* b = m_doc.Band(row.Ref);
            if (b->IsDataBand() && b->DataSet.compare(slot, Qt::CaseInsensitive) == 0) {
                band = row.Ref;
                break;
            }
        }
        if (!band.Valid()) band = Canvas->CurrentBand();
    }
    const TReportBand* b = m_doc.Band(band);
    const TReportPage* page = m_doc.Page(band.Page);
    if (!b || !page) throw AppError(QStringLiteral("请先添加一个数据带"));
    // To the right of what the band holds; on a new line below when the row is full.
    const int usable = page->Width() - page->LeftMargin - page->RightMargin;
    // x becomes the right edge of what stands at the top of the band. Objects further down and
    // lines do not count.
    int x = 0, y = 0;
    for (const TReportObject& o : b->Objects)
        if (o.Top <= 0 && o.Kind != TObjectKind::Line) x = std::max(x, o.Left + o.Width);
    x = m_doc.Snap(x);
    // New objects are 30 mm wide. With 1900 usable, an x of 1600 still fits exactly, while 1610
    // starts a new line at the bottom of the band.
    if (x + 300 > usable) {
        x = 0;
        y = m_doc.Snap(b->Height);
    }
    // Fits the object into the band where there is room: a band 50 high gives 50, one of 80 gives
    // 60. Below 40 the object gets its full 60 and the band grows.
    const int height = b->Height >= 40 && y < b->Height ? std::min(60, b->Height - y) : 60;
    const TObjectRef ref = m_doc.AddObject(band, TObjectKind::Memo, QRect(x, y, 300, height), text);
    // b is still good here: AddObject lengthens the band's object list but does not move the band.
    // The growth is an undo step of its own.
    if (y + height > b->Height) m_doc.SetBandHeight(band, y + height);
    Canvas->SelectObjects({ref});
}

// ---------------------------------------------------------------- tree

void TReportDesigner::RebuildTree()
{
    // Clearing the tree and setting its current item both emit currentItemChanged, which must not
    // act as a click of the user.
    m_syncing = true;
    tvReport->clear();
    // The entries belong to the items just deleted; indexes stored in the new items start again at
    // 0.
    m_treeTargets.clear();
    // Ties an item to what selecting it does: the function goes into m_treeTargets and its index
    // into the item, where TreeSelected finds it.
    const auto target = [this](QTreeWidgetItem* item, std::function<void()> select) {
        item->setData(0, kTargetRole, int(m_treeTargets.size()));
        m_treeTargets.emplace_back(item, std::move(select));
    };
    const TReportTemplate& t = m_doc.Template();
    auto* root = new QTreeWidgetItem(tvReport, {QStringLiteral("报表 %1").arg(t.Name)});
    target(root, [this] {
        Canvas->ClearSelection();
        // Set after ClearSelection, whose signal would otherwise leave the focus on Selection. The
        // page items below keep to the same order.
        m_focus = Focus::Report;
    });
    QTreeWidgetItem* current = nullptr;
    const std::vector<TObjectRef>& objects = Canvas->SelectedObjects();
    const TBandRef& selectedBand = Canvas->SelectedBand();
    if (m_focus == Focus::Report) current = root;
    // A std::function, because the lambda has to call itself for nested bands.
    std::function<void(QTreeWidgetItem*, const TReportBand&, const TBandRef&)> band;
    // Follows the order stored in the template, not the print order of the canvas: nested bands
    // first, then the band's own objects. The indexes must be the stored ones to make valid
    // references.
    band = [&](QTreeWidgetItem* parent, const TReportBand& b, const TBandRef& ref) {
        QString caption = BandKindCaption(b.Kind) + QLatin1Char(' ') + b.Name;
        if (b.IsDataBand()) caption += QStringLiteral("  [%1]").arg(b.DataSet);
        auto* item = new QTreeWidgetItem(parent, {caption});
        // The reference is captured by value, since the function runs long after this loop has
        // ended.
        target(item, [this, ref] { Canvas->SelectBand(ref); });
        if (m_focus == Focus::Selection && objects.empty() && ref == selectedBand) current = item;
        for (size_t i = 0; i < b.Bands.size(); ++i) {
            TBandRef child = ref;
            child.Path.push_back(int(i));
            band(item, b.Bands[i], child);
        }
        for (size_t i = 0; i < b.Objects.size(); ++i) {
            auto* o = new QTreeWidgetItem(item, {ObjectItemText(b.Objects[i])});
            const TObjectRef oref{ref, int(i)};
            target(o, [this, oref] { Canvas->SelectObjects({oref}); });
            // With several objects selected, the first one stands for them in the tree.
            if (m_focus == Focus::Selection && !objects.empty() && objects[0] == oref) current = o;
        }
    };
    for (size_t p = 0; p < t.Pages.size(); ++p) {
        const TReportPage& page = t.Pages[p];
        auto* item = new QTreeWidgetItem(root, {QStringLiteral("页面 %1  %2 %3").arg(p + 1).arg(page.Paper,
                                                    page.Landscape ? QStringLiteral("横向") : QStringLiteral("纵向"))});
        const int index = int(p);
        target(item, [this, index] {
            Canvas->SetPageIndex(index);
            Canvas->ClearSelection();
            m_focus = Focus::Page;
        });
        if (m_focus == Focus::Page && index == Canvas->PageIndex()) current = item;
        for (size_t b = 0; b < page.Bands.size(); ++b) band(item, page.Bands[b], TBandRef{index, {int(b)}});
    }
    // The report is level 0, pages 1 and their bands 2, so the content of the bands directly on a
    // page is visible.
    tvReport->expandToDepth(2);
    // With nothing selected there may be no item to mark; the tree then keeps its position at the
    // top.
    if (current) {
        tvReport->setCurrentItem(current);
        tvReport->scrollToItem(current);
    }
    m_syncing = false;
}

void TReportDesigner::TreeSelected(QTreeWidgetItem* item)
{
    if (!item) return;
    // The index is checked against the list before use, as the item holds nothing but a number.
    const int index = item->data(0, kTargetRole).toInt();
    if (index < 0 || index >= int(m_treeTargets.size())) return;
    // A copy, so the function stays alive even if m_treeTargets is changed while it runs.
    const std::function<void()> select = m_treeTargets[size_t(index)].second;
    m_syncing = true; // the canvas's selection signal must not rebuild the tree under us
    select();
    m_syncing = false;
    // SelectionChanged returned early because of m_syncing, so the panel has to be refreshed here.
    RebuildProps();
}

// ---------------------------------------------------------------- changes

void TReportDesigner::DocChanged()
{
    // Comes first: after an undo or a delete the selection may name objects that are gone, and the
    // steps below use it.
    Canvas->ValidateSelection();
    Canvas->Refresh();
    UpdateTitle();
    actUndo->setEnabled(m_doc.CanUndo());
    if (Canvas->Dragging()) return; // the tree and the panel follow when the drag ends
    RebuildTree();
    // While an edit comes from the panel itself, the panel is left standing instead of being
    // rebuilt under the user's hands.
    if (!m_editingProps) RebuildProps();
}

void TReportDesigner::SelectionChanged()
{
    // The change came from the tree, which is already in the right place; TreeSelected refreshes
    // the panel.
    if (m_syncing) return;
    RebuildTree();
    RebuildProps();
}

void TReportDesigner::UpdateTitle()
{
    setWindowTitle(QStringLiteral("设计模板 - %1%2").arg(QFileInfo(m_fileName).fileName(),
                                                       m_doc.Modified() ? QStringLiteral(" *") : QString()));
}

void TReportDesigner::AddBand(TBandKind kind)
{
    // The place to add to is the selected band or else the band of the first selected object. With
    // neither, kinds that need a parent band end in an AppError from the document.
    TBandRef near = Canvas->SelectedBand();
    if (!near.Valid() && !Canvas->SelectedObjects().empty()) near = Canvas->SelectedObjects()[0].Band;
    const TBandRef ref = m_doc.AddBand(Canvas->PageIndex(), kind, near);
    // Only now is the reference known; the document's callback has already refreshed the canvas,
    // so the new band can be selected.
    Canvas->SelectBand(ref);
}

// Returns true only when the file was written. The template passes two checks first: its
// expressions must compile, and its saved form must load again.
bool TReportDesigner::Save()
{
    const QStringList problems = m_doc.CheckExpressions();
    if (!problems.isEmpty()) {
        // Shows at most eight problems; with nine or more a line of dots tells that there are
        // others.
        QStringList shown = problems.mid(0, 8);
        if (problems.size() > 8) shown << QStringLiteral("……");
        TReportUi::Current().Information(this, QStringLiteral("模板中有错误，没有保存：\n") + shown.join(QLatin1Char('\n')));
        return false;
    }
    // What the reader refuses (a group without its condition ...) is refused here, before the file changes.
    const QByteArray data = m_doc.Template().SaveToData();
    try {
        // The loaded template is thrown away; only whether loading succeeds matters.
        TReportTemplate::LoadFromData(data, QFileInfo(m_fileName).fileName());
    } catch (const AppError& e) {
        TReportUi::Current().Information(this, QStringLiteral("模板中有错误，没有保存：\n") + e.message());
        return false;
    }
    m_doc.Template().SaveToFile(m_fileName);
    // Reached only if writing raised no error, so a failed write leaves the document marked as
    // modified. SetModified does not run the Changed callback, hence the title update that
    // follows.
    m_doc.SetModified(false);
    UpdateTitle();
    return true;
}

// Tells whether the dialog may close. Answering no to the question closes without saving.
bool TReportDesigner::ConfirmClose()
{
    if (!m_doc.Modified()) return true;
    if (!TReportUi::Current().WarningYesNo(this, QStringLiteral("模板已修改，是否保存？"))) return true;
    // Stays false when Save refuses the template or throws inside Guard, so the dialog remains
    // open and the edits are not lost.
    bool saved = false;
    Guard([&] { saved = Save(); });
    return saved;
}

// QDialog by default turns both Escape and closing the window into reject, so the question about
// unsaved changes is asked here.
void TReportDesigner::reject()
{
    if (ConfirmClose()) QDialog::reject();
}
