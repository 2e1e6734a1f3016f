/*
 * Gives a dataset grid sortable titles, a context menu, clipboard copies, dialogs and a stored
 * style. Loaded prepares the columns first and then lays the style file over them. The menu is
 * built when it first opens over an open dataset, and its commands run through GridGuard into the
 * dataset or a modal dialog. A title click passes through SortByColumn before the base class
 * handles it, and two remembered sort strings tell the grid's own order from one set elsewhere.
 * Style values travel as key and value text through TStyleFile, which also carries the file's
 * other sections through a save.
 */
#include "platform/grid/DBGridEhVorend.h"

#include "platform/grid/DBGridEhExportFrm.h"
#include "platform/grid/DBGridEhStyleSetFrm.h"
#include "platform/grid/FieldMenuCustomizableFrm.h"
#include "platform/grid/GridUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>

// ---- TDBGridEhVorend

TDBGridEhVorend::TDBGridEhVorend(QWidget* parent) : TDBGridEh(parent)
{
    SetAutoSortMarking(true);
    SetRowSizingAllowed(true);
    // Columns that the model builds by itself in Rebind start as title buttons, so the titles can
    // be clicked even before PrepareColumns has run.
    Model()->SetAutoTitleButtons(true);
}

void TDBGridEhVorend::PrepareColumns()
{
    TClientDataSet* ds = DataSet();
    if (!DataSource() || !ds) return;
    // The count is tested beside the flag because a call made while the dataset has no fields ends
    // with zero columns that are already marked as kept. With the flag alone, the next call would
    // leave the grid without columns.
    if (ColumnCount() == 0 || !Model()->CustomColumns()) {
        // One column per field, made the grid's own.
        Model()->ClearColumns();
        for (int i = 0; i < ColumnCount(); ++i) {
            TColumnEh* c = Column(i);
            c->Title.Caption = c->Field() ? c->Field()->DisplayLabel() : c->FieldName;
            c->Title.SortMarker = smNoneEh;
        }
        // From here on the model treats these columns like hand-made ones: when the field list
        // changes it binds them again by name instead of building a new set, so captions and order
        // set by a form stay.
        Model()->KeepColumns();
    }
    for (int i = 0; i < ColumnCount(); ++i) Column(i)->Title.TitleButton = true;
    ColumnsChanged();
}

// ---- TDBGridEhVorendEx

namespace {
const char* const kHelpContext = "HelpContext";
const QString kSection = QStringLiteral("DBGridEhVorend-BASE");
const QString kGridIndexPrefix = QStringLiteral("$grid:"); // the grid's own index definitions

// Returned by reference so that SetStyleDirectory can replace the value in place. There is one
// folder for the whole process, shared by all grids, so a change affects later loads and saves of
// grids that already exist.
QString& StyleDirectory()
{
    static QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return dir;
}

// An action without the property reads as 0, so a form's items count as foreign unless the form
// itself sets this property to 8. Such an item would be removed at the next rebuild.
bool IsOwnAction(const QAction* a)
{
    return a->property(kHelpContext).toInt() == TDBGridEhVorendEx::OwnItemHelpContext;
}
} // namespace

TDBGridEhVorendEx::TDBGridEhVorendEx(QWidget* parent)
    : TDBGridEhVorend(parent), m_menu(new QMenu(this)), m_columnMenu(new QMenu(QStringLiteral("显示所有列(&A)"), this))
{
    m_menu->setToolTipsVisible(true);
    m_columnMenu->setToolTipsVisible(true);
}

TDBGridEhVorendEx::~TDBGridEhVorendEx() = default;

// The order matters: LoadStyle writes the title colour into each existing column, so columns made
// after it would miss that colour.
void TDBGridEhVorendEx::Loaded()
{
    PrepareColumns();
    LoadStyle();
}

// The flag is cleared after the build, so a build that throws is tried again at the next opening.
// Nothing sets it again later, so options changed after the first opening show up once
// BuildPopupMenu is called directly. With the own menu switched off, the form's items are returned
// alone.
QMenu* TDBGridEhVorendEx::ContextMenu()
{
    if (!DataSetActive()) throw SilentAbort();
    if (m_ownMenu && m_menuNeedsBuild) {
        BuildPopupMenu();
        m_menuNeedsBuild = false;
    }
    return m_menu;
}

namespace {

// One picture per option of the grid's menu, drawn on a 16 by 16 square.
QPixmap DrawMenuPicture(const QString& name)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x33, 0x33, 0x33);
    const QColor blue(0x2f, 0x6f, 0xd8);
    const QColor green(0x2e, 0x9e, 0x3e);
    const QColor red(0xd0, 0x30, 0x30);
    // Coordinates end in .5 so that a pen one unit wide fills whole pixels: a line at 1.5 covers
    // the pixel from 1 to 2, where one at 1.0 would be smeared over two pixels by the
    // antialiasing.
    auto row = [&](const QColor& fill) {
        p.setPen(ink);
        p.setBrush(fill);
        p.drawRect(QRectF(1.5, 4.5, 9, 6));
    };
    auto pen = [&](const QColor& color, qreal width) { p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap)); };
    if (name == QLatin1String("DataRowAllowInsert")) {
        row(Qt::white);
        pen(green, 2);
        p.drawLine(QPointF(12.5, 8), QPointF(12.5, 15));
        p.drawLine(QPointF(9, 11.5), QPointF(16, 11.5));
    } else if (name == QLatin1String("FDataRowAllowEdit")) {
        row(Qt::white);
        pen(blue, 2.5);
        p.drawLine(QPointF(8, 14), QPointF(14.5, 7.5));
        pen(ink, 1);
        p.drawLine(QPointF(6.5, 15.5), QPointF(8, 14));
    } else if (name == QLatin1String("DataRowAllowDelete")) {
        row(Qt::white);
        pen(red, 2);
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
    } else if (name == QLatin1String("DataRowAllowPost")) {
        row(Qt::white);
        pen(green, 2);
        p.drawLine(QPointF(8.5, 12), QPointF(11, 14.5));
        p.drawLine(QPointF(11, 14.5), QPointF(15.5, 8.5));
    } else if (name == QLatin1String("DataRowAllowCopy")) {
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.setBrush(QColor(0xdd, 0xe8, 0xf8));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
    } else if (name == QLatin1String("DataAllowExport")) {
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 3.5, 9, 11));
        pen(green, 2);
        p.drawLine(QPointF(6, 9), QPointF(15, 9));
        p.drawLine(QPointF(12, 6), QPointF(15, 9));
        p.drawLine(QPointF(12, 12), QPointF(15, 9));
    } else if (name == QLatin1String("AutoFitColWidths")) {
        pen(ink, 1);
        p.drawLine(QPointF(1.5, 2), QPointF(1.5, 14));
        p.drawLine(QPointF(14.5, 2), QPointF(14.5, 14));
        pen(blue, 1.5);
        p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
        p.drawLine(QPointF(3.5, 8), QPointF(6, 5.5));
        p.drawLine(QPointF(3.5, 8), QPointF(6, 10.5));
        p.drawLine(QPointF(12.5, 8), QPointF(10, 5.5));
        p.drawLine(QPointF(12.5, 8), QPointF(10, 10.5));
    } else if (name == QLatin1String("DBGridEhVorendStyle")) {
        p.setPen(ink);
        const QColor fills[4] = {QColor(0xff, 0xe0, 0x80), Qt::white, Qt::white, QColor(0xc8, 0xe0, 0xff)};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(fills[i]);
            // The four cells lie in two columns and two rows: i % 2 gives the column and i / 2 the
            // row, so cell 3 starts at 8.5, 8.5 and cell 1 at 8.5, 1.5.
            p.drawRect(QRectF(1.5 + 7 * (i % 2), 1.5 + 7 * (i / 2), 6, 6));
        }
    } else if (name == QLatin1String("FieldMenuDisplay")) {
        p.setPen(ink);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(i == 1 ? QColor(0xc8, 0xe0, 0xff) : Qt::white);
            p.drawRect(QRectF(1.5 + 5 * i, 1.5, 4, 13));
        }
    } else if (name == QLatin1String("FieldMenuCustomizable")) {
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 4, 13));
        p.drawRect(QRectF(6.5, 1.5, 4, 13));
        p.setBrush(QColor(0xff, 0xb0, 0x30));
        p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
    } else {
        // A name that matches none of the branches still gets a picture, the bare row. The
        // comparison is exact and includes case, so a misspelt name shows up as this plain picture
        // and not as an error.
        row(Qt::white);
    }
    return picture;
}

} // namespace

QIcon GridMenuIcon(const QString& resourceName)
{
    // Each picture is drawn once per name and shared by the menus of all grids. The cache holds
    // pixmaps and has no lock, so it belongs to the GUI thread and needs a running application
    // object.
    static QHash<QString, QIcon> made;
    auto it = made.find(resourceName);
    if (it == made.end())
        it = made.insert(resourceName, QIcon(DrawMenuPicture(resourceName)));
    return *it;
}

// The resource name serves as picture key and as object name. Two items that share a picture
// therefore share their object name too, as the row copy and the column copy do, so a search by
// name can't tell them apart.
QAction* TDBGridEhVorendEx::AddOwnAction(const QString& text, const QString& resourceName)
{
    QAction* a = m_menu->addAction(GridMenuIcon(resourceName), text);
    a->setObjectName(resourceName);
    a->setProperty(kHelpContext, OwnItemHelpContext);
    return a;
}

void TDBGridEhVorendEx::AddOwnSeparator()
{
    QAction* a = m_menu->addSeparator();
    a->setProperty(kHelpContext, OwnItemHelpContext);
}

// Can be called again at any time: it takes out what an earlier call added and appends the items
// anew behind those of the form. Options are read here and not when an item is clicked, so a later
// change of an option leaves the present items as they are.
void TDBGridEhVorendEx::BuildPopupMenu()
{
    // 1. Own items go; a form's items stay.
    for (QAction* a : m_menu->actions())
        if (IsOwnAction(a)) {
            // actions() hands out a copy of the list, so removing from the menu inside the loop
            // doesn't disturb the iteration.
            m_menu->removeAction(a);
            // The submenu's action belongs to m_columnMenu, which lives as long as the grid and is
            // added again below. Deleting it would break the next addMenu. The other actions go
            // through deleteLater, so one that is still emitting its signal stays valid until
            // control returns to the event loop.
            if (a->menu() != m_columnMenu) a->deleteLater();
        }
    // 8. A separator in front of the first own item (after a form's items).
    QAction* lead = nullptr;
    if (!m_menu->actions().isEmpty()) {
        AddOwnSeparator();
        lead = m_menu->actions().last();
    }

    const TDBGridEhPopupMenuOptions& o = m_menuOptions;
    // The command is copied into the returned closure, so it outlives this method together with
    // the connection. It must not capture locals of this method by reference.
    auto guarded = [this](auto f) {
        return [this, f] { GridGuard(this, [&] { f(); }); };
    };
    // 2. Row group.
    bool any = false;
    if (o.DataRowAllowInsert) {
        connect(AddOwnAction(QStringLiteral("添加数据行(&I)"), QStringLiteral("DataRowAllowInsert")), &QAction::triggered,
                this, guarded([this] {
                    if (DataSetActive()) DataSet()->Insert();
                }));
        any = true;
    }
    if (o.DataRowAllowEdit) {
        connect(AddOwnAction(QStringLiteral("修改数据行(&U)"), QStringLiteral("FDataRowAllowEdit")), &QAction::triggered,
                this, guarded([this] {
                    // Edit on an empty dataset would have no row to work on, so the click does
                    // nothing then. Insert above has no such test, since a first row must be
                    // possible.
                    if (DataSetActive() && !DataSet()->IsEmpty()) DataSet()->Edit();
                }));
        any = true;
    }
    if (o.DataRowAllowDelete) {
        connect(AddOwnAction(QStringLiteral("删除当前行(&D)"), QStringLiteral("DataRowAllowDelete")), &QAction::triggered,
                this, guarded([this] { DeleteCurrentRow(); }));
        any = true;
    }
    if (o.DataRowAllowPost) {
        connect(AddOwnAction(QStringLiteral("保存数据行(&S)"), QStringLiteral("DataRowAllowPost")), &QAction::triggered,
                this, guarded([this] {
                    TClientDataSet* ds = DataSet();
                    if (DataSetActive() && !ds->IsEmpty() && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Post();
                }));
        any = true;
    }
    // The flag is reset before the next group, so a separator follows just those groups that put
    // in at least one item. With insert and delete allowed, one separator comes after both.
    if (any) AddOwnSeparator();

    // 3. Copy group.
    any = false;
    if (o.DataRowAllowCopy) {
        connect(AddOwnAction(QStringLiteral("复制当前行"), QStringLiteral("DataRowAllowCopy")), &QAction::triggered, this,
                guarded([this] { CopyCurrentRow(); }));
        any = true;
    }
    if (o.DataColumnAllowCopy) {
        connect(AddOwnAction(QStringLiteral("复制当前列"), QStringLiteral("DataRowAllowCopy")), &QAction::triggered, this,
                guarded([this] { CopyCurrentColumn(); }));
        any = true;
    }
    if (o.DataRowAllowExport) {
        connect(AddOwnAction(QStringLiteral("数据集导出"), QStringLiteral("DataAllowExport")), &QAction::triggered, this,
                guarded([this] { ExportDataSet(); }));
        any = true;
    }
    if (any) AddOwnSeparator();

    // 4./5. Widths and style.
    if (o.DBGridEhVorendStyle) {
        QAction* fit = AddOwnAction(QStringLiteral("自动排列宽度"), QStringLiteral("AutoFitColWidths"));
        fit->setCheckable(true);
        fit->setChecked(false);
        connect(fit, &QAction::toggled, this, [this](bool on) { GridGuard(this, [&] { SetAutoFitColWidths(on); }); });
        AddOwnSeparator();
        if (m_otherOptions.ApplyGridStyle)
            connect(AddOwnAction(QStringLiteral("表格显示设置"), QStringLiteral("DBGridEhVorendStyle")),
                    &QAction::triggered, this, guarded([this] { ShowStyleDialog(); }));
    }

    // 6. Column submenu: one item per field (indexes match the fields). The items are kept even
    //    when the submenu is not offered, so that the column dialog can still apply its choice.
    m_columnMenu->clear();
    TClientDataSet* ds = DataSet();
    // One item is added for every field, including those not offered, so that item i stands for
    // field i. ApplyFieldVisibility and CustomizeFields rely on this; leaving out a hidden field
    // would shift the choices of all fields after it.
    for (int i = 0; ds && i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        // The tag takes the field out of the user's reach: its item is invisible,
        // ApplyFieldVisibility passes over it and the column dialog leaves it out. Fields that
        // remain untagged are visible at this point, which is why their items can start ticked.
        if (!f->Visible()) f->SetTag(HiddenFieldTag);
        QAction* item = m_columnMenu->addAction(f->DisplayLabel());
        item->setCheckable(true);
        item->setChecked(true);
        item->setToolTip(f->FieldName());
        item->setStatusTip(f->FieldName());
        item->setVisible(f->Visible() && f->Tag() != HiddenFieldTag);
        connect(item, &QAction::triggered, this, [this] { GridGuard(this, [this] { ApplyFieldVisibility(); }); });
    }
    if (o.FieldMenuDisplay) {
        QAction* sub = m_menu->addMenu(m_columnMenu);
        sub->setObjectName(QStringLiteral("FieldMenuDisplay"));
        sub->setIcon(GridMenuIcon(sub->objectName()));
        sub->setProperty(kHelpContext, OwnItemHelpContext);
    }
    // 7. Column dialog.
    if (o.FieldMenuCustomizable)
        connect(AddOwnAction(QStringLiteral("自定义列(&V)..."), QStringLiteral("FieldMenuCustomizable")),
                &QAction::triggered, this, guarded([this] { CustomizeFields(); }));
    // If no own item followed the leading separator, it would close the menu with an empty line.
    // This happens when a form has added items and the options allow nothing.
    if (lead && m_menu->actions().last() == lead) {
        m_menu->removeAction(lead);
        lead->deleteLater();
    }
}

// The ticks of the submenu are the source and the fields follow them. The loop stops at the
// shorter of the two lists, so fields added since the last build keep their visibility until the
// menu is built again.
void TDBGridEhVorendEx::ApplyFieldVisibility()
{
    TClientDataSet* ds = DataSet();
    if (!ds) return;
    const QList<QAction*> items = m_columnMenu->actions();
    for (int i = 0; i < ds->FieldCount() && i < items.size(); ++i) {
        TField* f = ds->Fields(i);
        if (f->Tag() != HiddenFieldTag) f->SetVisible(items[i]->isChecked());
    }
}

// The dialog's choice passes through the submenu's ticks, so both places show the same state
// afterwards. The items come from BuildPopupMenu, which must have run before; with an empty
// submenu the choice has nowhere to go.
void TDBGridEhVorendEx::CustomizeFields()
{
    TClientDataSet* ds = DataSet();
    if (!m_menuOptions.FieldMenuCustomizable || !ds) return;
    TFieldMenuCustomizableFrm dialog(this);
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        if (f->Tag() != HiddenFieldTag) dialog.AddField(f->DisplayLabel(), i, f->Visible());
    }
    TGridUi::Current().RunModal(dialog);
    // The dialog reports its outcome through its window title. Any text other than OK counts as
    // cancelled and leaves ticks and fields as they were.
    if (dialog.windowTitle() != QLatin1String("OK")) return;
    const QList<QAction*> items = m_columnMenu->actions();
    for (int line = 0; line < dialog.FieldCount(); ++line) {
        const int index = dialog.FieldIndexAt(line);
        if (index < items.size()) items[index]->setChecked(dialog.CheckedAt(line));
    }
    ApplyFieldVisibility();
}

void TDBGridEhVorendEx::DeleteCurrentRow()
{
    if (!DataSetActive() || DataSet()->IsEmpty()) return;
    if (TGridUi::Current().AskYesNo(this, ApplicationTitle(), QStringLiteral("确认要删除当前行吗？")))
        DataSet()->Delete();
}

// The modifiers must be exactly Ctrl, so Ctrl+Shift+Del goes to the base class. An open cell
// editor also rules the shortcut out, so that the key can't remove a row while its text is being
// edited.
void TDBGridEhVorendEx::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Del deletes the row wherever the menu offers to.
    if (m_menuOptions.DataRowAllowDelete && event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier
        && state() != QAbstractItemView::EditingState) {
        GridGuard(this, [this] { DeleteCurrentRow(); });
        event->accept();
        return;
    }
    TDBGridEhVorend::keyPressEvent(event);
}

void TDBGridEhVorendEx::CopyCurrentRow()
{
    TClientDataSet* ds = DataSet();
    if (!DataSetActive() || ds->IsEmpty()) return;
    // Always TAB-joined, so that empty values keep their places.
    QStringList values;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        // Every dataset field is copied in field order, hidden ones too. Binary content leaves an
        // empty place: a row with 7, a picture and OK gives 7, two tabs and OK.
        values << (IsBlobType(f->DataType()) && !IsTextType(f->DataType()) ? QString() : f->AsString());
    }
    TGridUi::Current().SetClipboardText(values.join(QLatin1Char('\t')));
}

void TDBGridEhVorendEx::CopyCurrentColumn()
{
    TClientDataSet* ds = DataSet();
    const TColumnEh* c = Column(SelectedIndex());
    if (!DataSetActive() || !c || c->FieldName.isEmpty() || !c->Field()) return;
    // Rows are read by position, so the cursor never moves; CR LF keeps empty values in place.
    const int index = c->FieldIndex();
    QStringList values;
    const int rows = ds->RowCount();
    values.reserve(rows);
    for (int r = 0; r < rows; ++r) values << ds->TextAt(r, index);
    TGridUi::Current().SetClipboardText(values.join(QStringLiteral("\r\n")));
}

void TDBGridEhVorendEx::ExportDataSet()
{
    if (!DataSetActive()) return;
    TDBGridEhExportForm dialog(this);
    dialog.SetGrid(this);
    TGridUi::Current().RunModal(dialog);
}

void TDBGridEhVorendEx::ShowStyleDialog()
{
    TDBGridEhStyleSetForm dialog(this);
    dialog.setWindowTitle(ApplicationTitle());
    dialog.SetGrid(this, SelectedIndex());
    TGridUi::Current().RunModal(dialog);
    // The window title carries the answer here as well. OK stores what the grid shows now, DEFAULT
    // reads the stored file back over it, and any other title does neither.
    const QString result = dialog.windowTitle();
    if (result == QLatin1String("OK")) SaveStyle();
    else if (result == QLatin1String("DEFAULT")) LoadStyle();
}

// ---- title sorting

void TDBGridEhVorendEx::TitleBtnClick(int column)
{
    // Sorting comes first because SortByColumn decides by the marker as it stood before this
    // click. The base class is called even when sorting failed.
    try {
        SortByColumn(column);
    } catch (...) {
        // Sorting failures are not the user's concern: the order simply stays.
    }
    TDBGridEhVorend::TitleBtnClick(column);
}

// Needs a dataset, which SortByColumn has checked. It takes back the order just when that order is
// still the grid's own; one that a page has set in the meantime stays in force.
void TDBGridEhVorendEx::DropGridOrder()
{
    TClientDataSet* ds = DataSet();
    // Compared before the remembered names are cleared, since afterwards nothing could be
    // recognised. The field list counts just while no index name is set.
    const bool ours = (!m_sortIndexName.isEmpty() && ds->IndexName().compare(m_sortIndexName, Qt::CaseInsensitive) == 0) ||
                      (!m_sortFieldNames.isEmpty() && ds->IndexName().isEmpty() && ds->IndexFieldNames() == m_sortFieldNames);
    m_sortIndexName.clear();
    m_sortFieldNames.clear();
    // The order is released before the definitions go, so that the index being deleted is no
    // longer the active one. The loop then runs backwards because each deletion moves the later
    // definitions down by one.
    if (ours) ds->SetIndexFieldNames(QString());
    for (int i = ds->IndexDefs().Count() - 1; i >= 0; --i)
        if (ds->IndexDefs().Items(i).Name.startsWith(kGridIndexPrefix)) ds->IndexDefs().Delete(i);
}

void TDBGridEhVorendEx::SortByColumn(int column)
{
    TClientDataSet* ds = DataSet();
    TColumnEh* c = Column(column);
    TField* f = c ? c->Field() : nullptr;
    if (!DataSetActive() || !f) return;
    if (ds->State() == dsEdit || ds->State() == dsInsert) {
        c->Title.SortMarker = smNoneEh;
        DropGridOrder();
        return;
    }
    if (f->IsBlob() || f->FieldKind() == fkCalculated)
        TGridUi::Current().Message(this, TGridMsgKind::Warning, ApplicationTitle(), QStringLiteral("无法排序."));
    // A lookup field has no stored value of its own to index, so its key fields are used. The rows
    // are then ordered by code, which can differ from the alphabetical order of the texts shown.
    const QString key = f->FieldKind() == fkLookup ? f->KeyFields() : f->FieldName();
    DropGridOrder();
    // An unmarked title is treated like one marked smDownEh and sorts ascending through the plain
    // field list. Another marker takes the second branch: for a field QTY it defines the
    // descending index $grid:QTY and selects it. The prefix lets DropGridOrder find the definition
    // again.
    if (c->Title.SortMarker == smNoneEh) c->Title.SortMarker = smDownEh;
    if (c->Title.SortMarker == smDownEh) {
        ds->SetIndexFieldNames(key);
        m_sortFieldNames = key;
    } else {
        const QString name = kGridIndexPrefix + key;
        ds->AddIndex(name, key, ixDescending);
        ds->SetIndexName(name);
        m_sortIndexName = name;
    }
}

// ---- grid style file

namespace {
// Colour numbers of the style file: $00BBGGRR, system colours $800000nn (negative as signed values).
constexpr qint64 clBtnFace = qint64(int(0x8000000F));
constexpr qint64 clInfoBk = qint64(int(0x80000018));
constexpr qint64 clWindowText = qint64(int(0x80000008));

// Red ends up in the lowest byte: pure red gives 255 and pure blue 16711680. The result is never
// negative, so a system colour that was loaded is saved as the fixed colour it had at that moment.
qint64 ToColorNumber(const QColor& c) { return (qint64(c.blue()) << 16) | (qint64(c.green()) << 8) | c.red(); }

QColor FromColorNumber(qint64 v, const QPalette& pal)
{
    // A negative number names a system colour in its low byte, so -2147483633 gives 0x0F and takes
    // the palette's button colour. Codes not listed fall back to the base colour.
    if (v < 0) {
        switch (int(v & 0xFF)) {
        case 0x0F: return pal.color(QPalette::Button);
        case 0x18: return pal.color(QPalette::ToolTipBase);
        case 0x08: return pal.color(QPalette::WindowText);
        case 0x05: return pal.color(QPalette::Base);
        case 0x12: return pal.color(QPalette::ButtonText);
        default: return pal.color(QPalette::Base);
        }
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The INI file as lines; keys of our section looked up without regard to case.
struct TStyleFile {
    QStringList lines;
    int sectionStart = -1; // line of "[DBGridEhVorend-BASE]"
    int sectionEnd = -1;   // first line after the section
    QMap<QString, QString> values; // lower-case key -> value

    // A file that can't be opened reads as an empty one, so callers get their fallback values. The
    // first section of the right name counts and ends at the next header of any name. When a key
    // occurs twice in it, the later line wins.
    void Read(const QString& fileName)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) return;
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (QString& l : lines)
            if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        for (int i = 0; i < lines.size(); ++i) {
            const QString t = lines[i].trimmed();
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
                if (sectionStart >= 0 && sectionEnd < 0) sectionEnd = i;
                if (t.mid(1, t.size() - 2).trimmed().compare(kSection, Qt::CaseInsensitive) == 0 && sectionStart < 0)
                    sectionStart = i;
                continue;
            }
            if (sectionStart >= 0 && sectionEnd < 0) {
                const int eq = t.indexOf(QLatin1Char('='));
                if (eq > 0) values.insert(t.left(eq).trimmed().toLower(), t.mid(eq + 1).trimmed());
            }
        }
        if (sectionStart >= 0 && sectionEnd < 0) sectionEnd = int(lines.size());
    }

    QString Get(const QString& key, const QString& fallback) const { return values.value(key.toLower(), fallback); }
    // A missing key, an empty value and text that is not a whole number all give the fallback, so
    // a damaged entry acts like an absent one.
    qint64 GetInt(const QString& key, qint64 fallback) const
    {
        bool ok = false;
        const qint64 v = Get(key, QString()).toLongLong(&ok);
        return ok ? v : fallback;
    }
    // Just the text 1 means on. The fallback applies to a missing key alone; a present value such
    // as true or an empty one reads as off.
    bool GetFlag(const QString& key, bool fallback) const
    {
        const QString v = Get(key, fallback ? QStringLiteral("1") : QStringLiteral("0"));
        return v == QLatin1String("1");
    }
};

struct TFontKeys {
    QFont font;
    QColor color;
};

void PutFont(QList<QPair<QString, QString>>& out, const QString& prefix, const QFont& font, const QColor& color)
{
    // A font sized in pixels reports a point size of -1, so its size is computed at 96 dots per
    // inch: 12 pixels give 9 points. Sizes are stored as whole points, and 9 points are written
    // back as a height of -12.
    const int size = qRound(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0);
    out.append({prefix + QStringLiteral("-Name"), font.family()});
    out.append({prefix + QStringLiteral("-Color"), QString::number(ToColorNumber(color))});
    out.append({prefix + QStringLiteral("-Height"), QString::number(-qRound(size * 96.0 / 72.0))});
    out.append({prefix + QStringLiteral("-Size"), QString::number(size)});
    out.append({prefix + QStringLiteral("-STYLE-fsBold"), font.bold() ? QStringLiteral("1") : QStringLiteral("0")});
    out.append({prefix + QStringLiteral("-STYLE-fsItalic"), font.italic() ? QStringLiteral("1") : QStringLiteral("0")});
    out.append({prefix + QStringLiteral("-STYLE-fsUnderline"), font.underline() ? QStringLiteral("1") : QStringLiteral("0")});
    out.append({prefix + QStringLiteral("-STYLE-fsStrikeOut"), font.strikeOut() ? QStringLiteral("1") : QStringLiteral("0")});
}

TFontKeys GetFont(const TStyleFile& file, const QString& prefix, const QPalette& pal)
{
    TFontKeys k;
    k.font = QFont(file.Get(prefix + QStringLiteral("-Name"), QStringLiteral("宋体")));
    k.color = FromColorNumber(file.GetInt(prefix + QStringLiteral("-Color"), clWindowText), pal);
    // The height is applied first and the size after it, so the size wins.
    const qint64 height = file.GetInt(prefix + QStringLiteral("-Height"), -12);
    // The stored height remains in effect just where the stored size is 0 or less. A missing size
    // counts as 9 points and so overrides the height too.
    if (height != 0) k.font.setPixelSize(int(qAbs(height)));
    const qint64 size = file.GetInt(prefix + QStringLiteral("-Size"), 9);
    if (size > 0) k.font.setPointSize(int(size));
    k.font.setBold(file.GetFlag(prefix + QStringLiteral("-STYLE-fsBold"), false));
    k.font.setItalic(file.GetFlag(prefix + QStringLiteral("-STYLE-fsItalic"), false));
    k.font.setUnderline(file.GetFlag(prefix + QStringLiteral("-STYLE-fsUnderline"), false));
    k.font.setStrikeOut(file.GetFlag(prefix + QStringLiteral("-STYLE-fsStrikeOut"), false));
    return k;
}
} // namespace

void TDBGridEhVorendEx::SetStyleDirectory(const QString& directory) { StyleDirectory() = directory; }

QString TDBGridEhVorendEx::StyleFileName()
{
    return QDir(StyleDirectory()).filePath(QStringLiteral("DBGridEhConfigFile.dll"));
}

void TDBGridEhVorendEx::SaveStyle()
{
    const QString fileName = StyleFileName();
    TStyleFile file;
    file.Read(fileName);
    const TColumnEh* first = Column(0);
    // LoadStyle gives all columns one title colour, so the first column can speak for the rest.
    // Without a column, or without a colour set on it, the colour of the fixed cells is stored.
    const QColor titleColor = first && first->Title.Color.isValid() ? first->Title.Color : FixedColor();
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    QList<QPair<QString, QString>> keys;
    keys.append({QStringLiteral("TABLE-ROWHEIGHT"), QString::number(RowHeight())});
    keys.append({QStringLiteral("TABLE-BACKCOLOR"), QString::number(ToColorNumber(Color()))});
    keys.append({QStringLiteral("TABLE-TITLECOLOR"), QString::number(ToColorNumber(titleColor))});
    keys.append({QStringLiteral("TABLE-BORDERCOLOR"), QString::number(ToColorNumber(FixedColor()))});
    PutFont(keys, QStringLiteral("TABLE-TITLEFONT"), TitleFont(), TitleFontColor());
    PutFont(keys, QStringLiteral("TABLE-FONT"), font(), FontColor());
    keys.append({QStringLiteral("TABLE-dgRowLines"), flag(RowLines())});
    keys.append({QStringLiteral("TABLE-dgColLines"), flag(ColLines())});
    keys.append({QStringLiteral("TABLE-dgIndicator"), flag(Indicator())});
    keys.append({QStringLiteral("TABLE-dghFixed3D"), flag(Fixed3D())});
    keys.append({QStringLiteral("TABLE-Flat"), flag(Flat())});

    QStringList section{QLatin1Char('[') + kSection + QLatin1Char(']')};
    for (const auto& k : keys) section << k.first + QLatin1Char('=') + k.second;
    QStringList lines = file.lines;
    if (file.sectionStart >= 0) {
        // The old section is cut out and the new one put in at the same place, so other sections
        // keep their text and position. Lines inside the section that are not among the keys above
        // are dropped.
        lines.erase(lines.begin() + file.sectionStart, lines.begin() + file.sectionEnd);
        for (int i = 0; i < section.size(); ++i) lines.insert(file.sectionStart + i, section[i]);
    } else {
        lines += section;
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one in commit, so a failed write
    // leaves the earlier file whole. Write errors surface in commit, which is why its result is
    // checked.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) throw AppError(QStringLiteral("文件写入失败：%1").arg(fileName));
    out.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    if (!out.commit()) throw AppError(QStringLiteral("文件写入失败：%1").arg(fileName));
}

// Keys missing from the file are not skipped but set to their defaults, so loading an incomplete
// file also resets what the grid had before. The row height is the exception: absent or 0 leaves
// it alone.
void TDBGridEhVorendEx::LoadStyle()
{
    if (!m_otherOptions.ApplyGridStyle) return;
    const QString fileName = StyleFileName();
    if (!QFileInfo::exists(fileName)) return;
    TStyleFile file;
    file.Read(fileName);
    const QPalette pal = palette();
    // The row height is stored too; a grid built again gets it back.
    const qint64 rowHeight = file.GetInt(QStringLiteral("TABLE-ROWHEIGHT"), 0);
    if (rowHeight > 0) SetRowHeight(int(rowHeight));
    SetColor(FromColorNumber(file.GetInt(QStringLiteral("TABLE-BACKCOLOR"), clInfoBk), pal));
    const QColor titleColor = FromColorNumber(file.GetInt(QStringLiteral("TABLE-TITLECOLOR"), clBtnFace), pal);
    for (int i = 0; i < ColumnCount(); ++i) Column(i)->Title.Color = titleColor;
    SetFixedColor(FromColorNumber(file.GetInt(QStringLiteral("TABLE-BORDERCOLOR"), clBtnFace), pal));
    // The prefixes are spelt differently here than in SaveStyle, which works because TStyleFile
    // keeps and looks up keys in lower case.
    const TFontKeys title = GetFont(file, QStringLiteral("TABLE-TitleFont"), pal);
    SetTitleFont(title.font);
    SetTitleFontColor(title.color);
    const TFontKeys cells = GetFont(file, QStringLiteral("TABLE-Font"), pal);
    SetGridFont(cells.font);
    SetFontColor(cells.color);
    SetRowLines(file.GetFlag(QStringLiteral("TABLE-dgRowLines"), true));
    SetColLines(file.GetFlag(QStringLiteral("TABLE-dgColLines"), true));
    SetIndicator(file.GetFlag(QStringLiteral("TABLE-dgIndicator"), true));
    SetFixed3D(file.GetFlag(QStringLiteral("TABLE-dghFixed3D"), true));
    SetFlat(file.GetFlag(QStringLiteral("TABLE-Flat"), true));
    ColumnsChanged();
}
