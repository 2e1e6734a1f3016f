/*
 * Edits the look of a grid while it stays visible, with no copy of the settings held in the
 * dialog. Check boxes and the row height box pass their new value straight to a grid setter, while
 * the colour and font buttons first open a picker and apply only an accepted choice. In the other
 * direction MirrorGrid loads the controls from the grid, on each show and after SetDefaults, with
 * signals blocked so that loading is not taken for an edit. SetGrid should be called before the
 * dialog is shown; until then the controls have nothing to act on.
 */
#include "platform/grid/DBGridEhStyleSetFrm.h"

#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridUi.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QCheckBox* NamedCheck(const QString& text, const char* name, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}
} // namespace

TDBGridEhStyleSetForm::TDBGridEhStyleSetForm(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // This font is also what SetDefaults gives to the grid's titles and cells through font(), so
    // changing it here changes the default look of the grid too.
    setFont(QFont(QStringLiteral("宋体"), 9));

    QWidget* top = DialogHeader(QStringLiteral("表格设置"), QStyle::SP_FileDialogDetailedView, this);

    PageControl = new QTabWidget(this);
    auto* page = new QWidget(PageControl);
    PageControl->addTab(page, QStringLiteral("表格设置"));

    SpinEditRowHeight = new QSpinBox(page);
    SpinEditRowHeight->setObjectName(QStringLiteral("SpinEditRowHeight"));
    // The box clamps what it is given: a grid row height of 120 would be shown as 100, while the
    // grid keeps 120 until the user edits the value.
    SpinEditRowHeight->setRange(1, 100);
    CB_dgRowLines = NamedCheck(QStringLiteral("显示行分割线"), "CB_dgRowLines", page);
    CB_dgColLines = NamedCheck(QStringLiteral("显示列分割线"), "CB_dgColLines", page);
    CB_dgIndicator = NamedCheck(QStringLiteral("显示表格记录指示器"), "CB_dgIndicator", page);
    CB_Flat = NamedCheck(QStringLiteral("表格平面显示"), "CB_Flat", page);
    CB_dghFixed3D = NamedCheck(QStringLiteral("表格边框三维显示"), "CB_dghFixed3D", page);

    auto* tableGroup = new QGroupBox(QStringLiteral("表格风格设置"), page);
    ButtonTableTitleFont = NamedButton(QStringLiteral("标题字体"), "ButtonTableTitleFont", tableGroup);
    ButtonTableFont = NamedButton(QStringLiteral("表格字体"), "ButtonTableFont", tableGroup);
    ButtonTableBackColor = NamedButton(QStringLiteral("表格背景色"), "ButtonTableBackColor", tableGroup);
    ButtonTableBorderColor = NamedButton(QStringLiteral("表格边框色"), "ButtonTableBorderColor", tableGroup);
    ButtonTableTitleBackColor = NamedButton(QStringLiteral("标题背景色"), "ButtonTableTitleBackColor", tableGroup);
    auto* tableLayout = new QVBoxLayout(tableGroup);
    for (QPushButton* b : {ButtonTableTitleFont, ButtonTableFont, ButtonTableBackColor, ButtonTableBorderColor,
                           ButtonTableTitleBackColor})
        tableLayout->addWidget(b);

    auto* columnGroup = new QGroupBox(QStringLiteral("列风格设置"), page);
    BitBtn1 = NamedButton(QStringLiteral("标题字体"), "BitBtn1", columnGroup);
    BitBtn2 = NamedButton(QStringLiteral("单元格字体"), "BitBtn2", columnGroup);
    ButtonCellBackColor = NamedButton(QStringLiteral("单元格背景色"), "ButtonCellBackColor", columnGroup);
    ButtonCellTitleBackColor = NamedButton(QStringLiteral("标题背景色"), "ButtonCellTitleBackColor", columnGroup);
    auto* columnLayout = new QVBoxLayout(columnGroup);
    for (QPushButton* b : {BitBtn1, BitBtn2, ButtonCellBackColor, ButtonCellTitleBackColor}) columnLayout->addWidget(b);

    auto* pageLayout = new QGridLayout(page);
    auto* heightRow = new QHBoxLayout;
    heightRow->addWidget(new QLabel(QStringLiteral("表格行高："), page));
    heightRow->addWidget(SpinEditRowHeight);
    heightRow->addStretch();
    pageLayout->addLayout(heightRow, 0, 0, 1, 2);
    // Row 0 holds the height line, the five check boxes take rows 1 to 5 across both columns, and
    // row ends at 6, where the two groups stand side by side.
    int row = 1;
    for (QCheckBox* c : {CB_dgRowLines, CB_dgColLines, CB_dgIndicator, CB_Flat, CB_dghFixed3D})
        pageLayout->addWidget(c, row++, 0, 1, 2);
    pageLayout->addWidget(tableGroup, row, 0);
    pageLayout->addWidget(columnGroup, row, 1);

    ButtonOK = NamedButton(QStringLiteral("确定"), "ButtonOK", this);
    ButtonCancel = NamedButton(QStringLiteral("取消"), "ButtonCancel", this);
    ButtonDefault = NamedButton(QStringLiteral("缺省设置"), "ButtonDefault", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonDefault);
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    // Each control acts on the grid at once.
    auto onGrid = [this](auto f) {
        // Wraps a grid setter as a slot. The setter f is copied into the lambda because the
        // connection outlives the constructor, and m_grid is read when the signal arrives, so a
        // later SetGrid takes effect without reconnecting.
        return [this, f](auto... args) {
            if (m_grid) GridGuard(this, [&] { f(*m_grid, args...); });
        };
    };
    connect(CB_dgRowLines, &QCheckBox::toggled, this, onGrid([](TDBGridEh& g, bool on) { g.SetRowLines(on); }));
    connect(CB_dgColLines, &QCheckBox::toggled, this, onGrid([](TDBGridEh& g, bool on) { g.SetColLines(on); }));
    connect(CB_dgIndicator, &QCheckBox::toggled, this, onGrid([](TDBGridEh& g, bool on) { g.SetIndicator(on); }));
    connect(CB_Flat, &QCheckBox::toggled, this, onGrid([](TDBGridEh& g, bool on) { g.SetFlat(on); }));
    connect(CB_dghFixed3D, &QCheckBox::toggled, this, onGrid([](TDBGridEh& g, bool on) { g.SetFixed3D(on); }));
    connect(SpinEditRowHeight, &QSpinBox::valueChanged, this, onGrid([](TDBGridEh& g, int h) { g.SetRowHeight(h); }));

    // Opens the colour picker on a copy of start and calls apply only when the picker reports a
    // choice, so a cancelled picker leaves the grid untouched. The slots below capture these
    // helpers by value, since the locals are gone once the constructor returns.
    auto pickColor = [this](QColor start, auto apply) {
        if (!m_grid) return;
        QColor color = start;
        if (TGridUi::Current().PickColor(this, color)) apply(*m_grid, color);
    };
    auto pickFont = [this](QFont start, auto apply) {
        if (!m_grid) return;
        QFont font = start;
        if (TGridUi::Current().PickFont(this, font)) apply(*m_grid, font);
    };
    // Looks the column up at each click from the index given to SetGrid. A null result, for want
    // of a grid or a column, makes the column buttons do nothing.
    auto currentColumn = [this]() { return m_grid ? m_grid->Column(m_column) : nullptr; };

    connect(ButtonTableBackColor, &QPushButton::clicked, this, [=, this] {
        // The argument is evaluated before pickColor makes its own check, so a missing grid has to
        // be tested here as well; the invalid colour passed then is never used.
        pickColor(m_grid ? m_grid->Color() : QColor(), [](TDBGridEh& g, const QColor& c) { g.SetColor(c); });
    });
    connect(ButtonTableBorderColor, &QPushButton::clicked, this, [=, this] {
        pickColor(m_grid ? m_grid->FixedColor() : QColor(), [](TDBGridEh& g, const QColor& c) { g.SetFixedColor(c); });
    });
    connect(ButtonTableTitleBackColor, &QPushButton::clicked, this, [=, this] {
        // Titles carry their colour per column, so there is no single current colour to start from
        // and the picker gets an invalid one. The loop writes plain fields, and one ColumnsChanged
        // after it announces them all together.
        pickColor(QColor(), [](TDBGridEh& g, const QColor& c) {
            for (int i = 0; i < g.ColumnCount(); ++i) g.Column(i)->Title.Color = c;
            g.ColumnsChanged();
        });
    });
    connect(ButtonTableTitleFont, &QPushButton::clicked, this, [=, this] {
        pickFont(m_grid ? m_grid->TitleFont() : font(), [](TDBGridEh& g, const QFont& f) { g.SetTitleFont(f); });
    });
    connect(ButtonTableFont, &QPushButton::clicked, this, [=, this] {
        pickFont(m_grid ? m_grid->font() : font(), [](TDBGridEh& g, const QFont& f) { g.SetGridFont(f); });
    });
    connect(ButtonCellBackColor, &QPushButton::clicked, this, [=, this] {
        if (TColumnEh* c = currentColumn())
            pickColor(c->Color.isValid() ? c->Color : m_grid->Color(), [c](TDBGridEh& g, const QColor& color) {
                c->Color = color;
                g.ColumnsChanged();
            });
    });
    connect(ButtonCellTitleBackColor, &QPushButton::clicked, this, [=, this] {
        if (TColumnEh* c = currentColumn())
            pickColor(c->Title.Color.isValid() ? c->Title.Color : m_grid->FixedColor(), [c](TDBGridEh& g, const QColor& color) {
                c->Title.Color = color;
                g.ColumnsChanged();
            });
    });
    connect(BitBtn2, &QPushButton::clicked, this, [=, this] {
        if (TColumnEh* c = currentColumn())
            pickFont(c->Font ? *c->Font : m_grid->font(), [c](TDBGridEh& g, const QFont& f) {
                c->Font = f;
                g.ColumnsChanged();
            });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [=, this] {
        if (TColumnEh* c = currentColumn())
            pickFont(c->Title.Font ? *c->Title.Font : m_grid->TitleFont(), [c](TDBGridEh& g, const QFont& f) {
                c->Title.Font = f;
                g.ColumnsChanged();
            });
    });

    connect(ButtonDefault, &QPushButton::clicked, this, [this] { SetDefaults(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        // The caption is set before accept() so that it is already in place when the dialog closes
        // and its caller reads it.
        setWindowTitle(QStringLiteral("OK"));
        accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] {
        // Cancelling does not take back changes already made to the grid. Esc goes to reject()
        // without passing here, so it leaves the caption alone.
        setWindowTitle(m_defaultUsed ? QStringLiteral("DEFAULT") : QStringLiteral("CANCEL"));
        reject();
    });
}

void TDBGridEhStyleSetForm::SetGrid(TDBGridEh* grid, int columnIndex)
{
    // Only stores the target; the controls are filled in showEvent, so calling this on a visible
    // dialog leaves them showing the previous values.
    m_grid = grid;
    m_column = columnIndex;
    PageControl->setCurrentIndex(0);
}

void TDBGridEhStyleSetForm::showEvent(QShowEvent* event)
{
    // Reading the grid at each show picks up changes made elsewhere while the dialog was hidden.
    MirrorGrid();
    QDialog::showEvent(event);
}

void TDBGridEhStyleSetForm::MirrorGrid()
{
    if (!m_grid) return;
    // The blockers must be named variables to last until the end of the method. Without them each
    // setter below would emit its signal and write back to the grid.
    const QSignalBlocker b1(CB_dgRowLines), b2(CB_dgColLines), b3(CB_dgIndicator), b4(CB_Flat), b5(CB_dghFixed3D),
        b6(SpinEditRowHeight);
    CB_dgRowLines->setChecked(m_grid->RowLines());
    CB_dgColLines->setChecked(m_grid->ColLines());
    CB_dgIndicator->setChecked(m_grid->Indicator());
    CB_Flat->setChecked(m_grid->Flat());
    CB_dghFixed3D->setChecked(m_grid->Fixed3D());
    // A height of 1 or less is shown as 16 instead. With the box's signals blocked this is display
    // only: a grid at 1 stays at 1 until the user changes the number.
    SpinEditRowHeight->setValue(m_grid->RowHeight() <= 1 ? 16 : m_grid->RowHeight());
}

void TDBGridEhStyleSetForm::SetDefaults()
{
    // Set before the grid check, so a later cancel reports "DEFAULT" even when there was no grid
    // to reset.
    m_defaultUsed = true;
    if (!m_grid) return;
    TDBGridEh& g = *m_grid;
    g.SetRowHeight(15);
    g.SetColor(palette().color(QPalette::Base));
    g.SetFixedColor(palette().color(QPalette::Button));
    // Each title gets an explicit colour, the same as the fixed colour set above, so the column
    // title picker then starts from the title's own colour and not from FixedColor.
    for (int i = 0; i < g.ColumnCount(); ++i) g.Column(i)->Title.Color = palette().color(QPalette::Button);
    g.ColumnsChanged();
    g.SetRowLines(true);
    g.SetColLines(true);
    g.SetIndicator(true);
    g.SetFixed3D(true);
    g.SetFlat(true);
    g.SetTitleFont(font());
    g.SetGridFont(font());
    // The setters above bypass the controls, so they are reloaded here to show the new state.
    MirrorGrid();
}
