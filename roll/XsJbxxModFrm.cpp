/*
 * Changes chosen fields of many students at once in three steps: pick the fields, pick classes of
 * one grade and class type, then edit a sheet. GoStep3 turns both choices into Sheet.Columns and
 * loads the records into Students; sheet row r and record r + 1 are the same student, and checking
 * and saving depend on that order. Cells hold the texts a user reads, and CellText and StoredValue
 * translate codes on the way in and out. An edited cell sets SheetModified and clears
 * SheetChecked, and a save runs CheckSheet first unless that flag still stands. Each changed
 * student is then sent separately. ShowXsJbxxModForm must set the form's inputs before it fills
 * the two lists.
 */
#include "roll/XsJbxxModFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "protocol/Roll.h"
#include "protocol/Values.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/JbxxEditUtil.h"
#include "exchange/ImportChangeFrm.h"
#include "exchange/StudentSheetChecks.h"
#include "platform/dataset/AppError.h"
#include "platform/office/ExcelFiles.h"
#include "shell/InputCodeFrm.h"
#include "core/SystemFlags.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ImportItems;

namespace {

const QString kYes = QStringLiteral("是");

// Columns whose inner blanks are typing slips: numbers and people's names. Free text keeps them.
bool BlanksDropped(const QString& field)
{
    static const QStringList fields{QStringLiteral("SFZ"), QStringLiteral("JTYM"), QStringLiteral("BNBH"), QStringLiteral("CYM"),
                                    QStringLiteral("FQ"),  QStringLiteral("MQ"),   QStringLiteral("JHR")};
    return fields.contains(field, Qt::CaseInsensitive);
}

// The fields the relation checks read besides the sheet's columns.
const QStringList& RelationFields()
{
    // XM is a fixed column of the sheet; each of the others becomes an extra column of the checked
    // copy when the user did not pick it.
    static const QStringList f = QStringLiteral("XH XM SFZ GATQM XBM CSRQ SXZF JTYM HKSXM SXM XZSM HKSZDSM JTXZSM JTHKSZDSM RXFSSM TJM")
                                     .split(QLatin1Char(' '));
    return f;
}

// The kinds whose cells show a text while the record holds a code. CellText and StoredValue hand
// back values of other kinds unchanged.
bool CodeKind(int kind) { return kind == ikCode || kind == ikHkCounty || kind == ikRegion; }

} // namespace

// ---- The sheet model

void TModSheetModel::Reset(const QList<QStringList>& ARows)
{
    // Reset does not call OnCellChanged, so a fresh load does not count as an edit. Columns must
    // be complete before this, since the view asks columnCount again after the reset.
    beginResetModel();
    m_rows = ARows;
    endResetModel();
}

// One row more than there are students, because model row 0 shows the titles. With 30 students
// there are 31 rows, and data row 0 sits in model row 1; methods that take ARow count data rows.
int TModSheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()) + 1; }

int TModSheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns.Count(); }

// A column without an item counts as locked too.
bool TModSheetModel::Locked(int ACol) const
{
    const TFieldItem* item = Columns.Items(ACol);
    return !item || !item->Editable;
}

// value() yields an empty text outside the list, so a short row or a wrong index reads as blank.
QString TModSheetModel::Cell(int ARow, int ACol) const { return m_rows.value(ARow).value(ACol); }

void TModSheetModel::SetCell(int ARow, int ACol, const QString& AText)
{
    // Writing the text a cell already has ends here without a signal. A check that settles nothing
    // new therefore leaves the sheet unmarked as changed.
    if (ARow < 0 || ARow >= m_rows.size() || ACol < 0 || ACol >= Columns.Count() || m_rows[ARow].value(ACol) == AText)
        return;
    // A row may hold fewer cells than there are columns. With 2 cells and ACol 4, three blanks are
    // added so that position 4 exists.
    while (m_rows[ARow].size() <= ACol)
        m_rows[ARow].append(QString());
    m_rows[ARow][ACol] = AText;
    const QModelIndex at = index(ARow + 1, ACol);
    emit dataChanged(at, at);
    // Runs for cells written by code as well as for typed ones, so pasting, cutting and filling
    // also invalidate the last check.
    if (OnCellChanged)
        OnCellChanged();
}

QVariant TModSheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TFieldItem* item = Columns.Items(index.column());
    if (index.row() == 0) {
        switch (role) {
        // actSaveAsExecute writes this display text, so the star of a required column appears in
        // the Excel file as well.
        case Qt::DisplayRole: return item->Required ? QLatin1Char('*') + item->Title : item->Title;
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        case Qt::BackgroundRole: return QColor(0xDD, 0xE6, 0xF0);
        case Qt::ForegroundRole: return item->Required ? QColor(Qt::red) : QVariant();
        default: return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    // The editor starts from the same text the cell shows; for a code column that is the
    // description, not the code.
    case Qt::EditRole: return Cell(index.row() - 1, index.column());
    case Qt::BackgroundRole: return Locked(index.column()) ? QColor(0xE4, 0xE4, 0xE4) : QVariant();
    default: return {};
    }
}

bool TModSheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The lock is enforced here for typed input only. SetCell does not test it, so code that
    // writes cells directly has to ask Locked first, as cutting and pasting do.
    if (role != Qt::EditRole || index.row() < 1 || Locked(index.column()))
        return false;
    SetCell(index.row() - 1, index.column(), value.toString());
    return true;
}

Qt::ItemFlags TModSheetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Titles and locked cells can still be selected, which lets locked values be copied.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.row() > 0 && !Locked(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- The dialog

TXsJbxxModForm::TXsJbxxModForm(QWidget* parent) : TDialogForm(parent)
{
    // Builds the three pages in the order of their indexes 0, 1 and 2, which the step buttons use
    // as plain numbers. No data is read here: the school, the grade and the data sets are assigned
    // after construction.
    setObjectName(QStringLiteral("XsJbxxModForm"));
    setWindowTitle(U("批量修改学生信息"));
    resize(1000, 640);
    // The form's result is taken from DataSaved, so there is nothing for an OK button to confirm.
    bbtnOk->hide();
    bbtnCancel->setText(U("关闭"));
    pgcStep = new QStackedWidget(Body());
    BodyLayout()->addWidget(pgcStep, 1);
    // Returns the button so that a caller can go on with it, as the 初始化 button and the tool tip of
    // the last 上一步 do. The action is copied into the connection, because the parameter ends with
    // this call.
    const auto button = [this](QWidget* parent, QBoxLayout* row, const char* name, const char* caption, auto run) {
        auto* b = new QPushButton(U(caption), parent);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [run] { UiSeams::Guard(run); });
        return b;
    };

    // Each step's page carries its title; only the current step shows.
    const auto stepPage = [this](const char* title) {
        auto* page = new QWidget(pgcStep);
        auto* layout = new QVBoxLayout(page);
        auto* caption = new QLabel(U(title), page);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        layout->addWidget(caption);
        return std::pair{page, layout};
    };

    // Step 1: the fields.
    auto [step1, l1] = stepPage("第1/3步：选择要修改的字段");
    auto* lists = new QHBoxLayout;
    l1->addLayout(lists, 1);
    const auto listColumn = [&](const char* name, const char* title) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(U(title), step1));
        auto* list = new QListWidget(step1);
        list->setObjectName(QLatin1String(name));
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        column->addWidget(list, 1);
        return std::pair{list, column};
    };
    auto [src, srcColumn] = listColumn("lstSrcField", "待选字段");
    auto [dst, dstColumn] = listColumn("lstDstField", "已选字段");
    lstSrcField = src;
    lstDstField = dst;
    auto* moves = new QVBoxLayout;
    const auto move = [](QListWidget* from, QListWidget* to, bool all) {
        // The items are collected before the first one is taken out, so the shrinking list does
        // not disturb the loop. takeItem gives up ownership of an item and addItem passes it to
        // the other list, along with the field name stored in it.
        const QList<QListWidgetItem*> items = all ? from->findItems(QStringLiteral("*"), Qt::MatchWildcard) : from->selectedItems();
        for (QListWidgetItem* item : items)
            to->addItem(from->takeItem(from->row(item)));
    };
    // Up and down move the chosen field, and with it the sheet's column.
    const auto shift = [this](int by) {
        const int row = lstDstField->currentRow();
        // Nothing selected gives row -1; the other two tests stop a move above the first or below
        // the last field.
        if (row < 0 || row + by < 0 || row + by >= lstDstField->count())
            return;
        // The field is taken out before insertItem runs, so the target counts in the shortened
        // list. With A, B, C and A moved down, B, C remain and A goes in at 1, giving B, A, C.
        lstDstField->insertItem(row + by, lstDstField->takeItem(row));
        lstDstField->setCurrentRow(row + by);
    };
    lists->addLayout(srcColumn, 1);
    lists->addLayout(moves);
    lists->addLayout(dstColumn, 1);
    auto* order = new QVBoxLayout;
    lists->addLayout(order);
    moves->addStretch();
    button(step1, moves, "btnAdd", "选择->", [this, move] { move(lstSrcField, lstDstField, false); });
    button(step1, moves, "btnAddAll", "全选->>", [this, move] { move(lstSrcField, lstDstField, true); });
    button(step1, moves, "btnRemove", "<-不选", [this, move] { move(lstDstField, lstSrcField, false); });
    button(step1, moves, "btnRemoveAll", "<<-全不选", [this, move] { move(lstDstField, lstSrcField, true); });
    moves->addStretch();
    order->addStretch();
    for (const auto& [name, arrow, by] : {std::tuple{"btnUp", Qt::UpArrow, -1}, std::tuple{"btnDown", Qt::DownArrow, 1}}) {
        auto* b = new QToolButton(step1);
        b->setObjectName(QLatin1String(name));
        b->setArrowType(arrow);
        order->addWidget(b);
        // by comes from a structured binding, which not every language standard lets a lambda
        // capture directly, so it is copied under its own name.
        connect(b, &QToolButton::clicked, this, [shift, by = by] { shift(by); });
    }
    order->addStretch();
    // A double click moves one item across.
    connect(lstSrcField, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        lstDstField->addItem(lstSrcField->takeItem(lstSrcField->row(item)));
    });
    connect(lstDstField, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        lstSrcField->addItem(lstDstField->takeItem(lstDstField->row(item)));
    });
    auto* note1 = new QLabel(U("提示：只能修改管理员允许修改的字段，部分字段之间具有关联关系(如户籍省县、镇街和社区)，建议同时选择。按住Ctrl键可选择多列。"),
                             step1);
    note1->setWordWrap(true);
    l1->addWidget(note1);
    auto* row1 = new QHBoxLayout;
    l1->addLayout(row1);
    row1->addStretch();
    button(step1, row1, "btnStep1Next", "下一步", [this] {
        // The condition passed to CheckAndRaise describes the fault, not the requirement. Step 3
        // relies on this test: with at least one field chosen, column 2 of the sheet exists.
        CheckAndRaise(lstDstField->count() == 0, U("请选择要修改的字段"), lstSrcField);
        pgcStep->setCurrentIndex(1);
    });
    pgcStep->addWidget(step1);

    // Step 2: the classes.
    auto [step2, l2] = stepPage("第2/3步：选择班级");
    dbgClass = new QTableWidget(step2);
    dbgClass->setObjectName(QStringLiteral("dbgClass"));
    dbgClass->setColumnCount(5);
    dbgClass->setHorizontalHeaderLabels({U("选择"), U("班级名称"), U("班主任名"), U("班级类型"), U("学生数")});
    dbgClass->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l2->addWidget(dbgClass, 1);
    auto* note2 = new QLabel(U("提示：一次只能修改同年级同类型的班级，如果操作速度过慢，请尝试减少字段和班级选择。"), step2);
    note2->setWordWrap(true);
    l2->addWidget(note2);
    auto* row2 = new QHBoxLayout;
    l2->addLayout(row2);
    const auto tickAll = [this](Qt::CheckState state) {
        for (int r = 0; r < dbgClass->rowCount(); ++r)
            if (QTableWidgetItem* pick = dbgClass->item(r, 0))
                pick->setCheckState(state);
    };
    button(step2, row2, "btnSelectAll", "全选", [tickAll] { tickAll(Qt::Checked); });
    button(step2, row2, "btnSelectNo", "全不选", [tickAll] { tickAll(Qt::Unchecked); });
    row2->addStretch();
    button(step2, row2, "btnStep2Back", "上一步", [this] { pgcStep->setCurrentIndex(0); });
    button(step2, row2, "btnStep2Next", "下一步", [this] { GoStep3(); });
    pgcStep->addWidget(step2);

    // Step 3: the sheet.
    auto [step3, l3] = stepPage("第3/3步：批量修改信息");
    auto* row3 = new QHBoxLayout;
    l3->addLayout(row3);
    button(step3, row3, "btnCheck", "检查", [this] { actCheckExecute(); });
    button(step3, row3, "btnSave", "保存", [this] { actSaveExecute(); });
    button(step3, row3, "btnSaveAs", "另存为Excel", [this] { actSaveAsExecute(); });
    button(step3, row3, "btnRowHeight", "设置行高", [this] { actRowHeightExecute(); });
    button(step3, row3, "btnColWidth", "设置列宽", [this] { actColWidthExecute(); });
    // The action is empty here because the menu does not exist yet; the click that opens it is
    // connected after the entries are added.
    QPushButton* init = button(step3, row3, "btnInit", "初始化", [] {});
    auto* tools = new QMenu(this);
    tools->setObjectName(QStringLiteral("ppmInit"));
    const auto tool = [this, tools](const char* caption, auto run) {
        connect(tools->addAction(U(caption)), &QAction::triggered, this, [run] { UiSeams::Guard(run); });
    };
    tool("根据身份证初始化性别", [this] { actInitSexExecute(); });
    tool("根据身份证初始化出生日期", [this] { actInitBirthExecute(); });
    tool("设置外地省县、镇街和社区", [this] { actInitPlacesExecute(); });
    connect(init, &QPushButton::clicked, this, [tools, init] { tools->popup(init->mapToGlobal(QPoint(60, -60))); });
    button(step3, row3, "btnStep3Back", "上一步", [this] { BackToStep2(); })->setToolTip(U("返回上一窗体"));
    row3->addStretch();
    sheet = new QTableView(step3);
    sheet->setObjectName(QStringLiteral("sheet"));
    // The view reads the form's own model, so code that changes a cell through Sheet shows up at
    // once by way of dataChanged.
    sheet->setModel(&Sheet);
    // Selections stay one rectangular block, so the bounds that Selection() works out contain no
    // cell the user did not select.
    sheet->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sheet->horizontalHeader()->setDefaultSectionSize(85);
    sheet->verticalHeader()->setDefaultSectionSize(20);
    // As a spreadsheet of this kind: 宋体 9 with word wrap, rows not sized to their text, row
    // headers 30 wide.
    QFont sheetFont(QStringLiteral("宋体"));
    sheetFont.setPointSize(9);
    sheet->setFont(sheetFont);
    sheet->setWordWrap(true);
    sheet->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sheet->verticalHeader()->setFixedWidth(30);
    l3->addWidget(sheet, 1);
    pgcStep->addWidget(step3);
    // The sheet's own menu, as a spreadsheet's: the same actions as the keys.
    const std::tuple<const char*, QKeySequence, void (TXsJbxxModForm::*)()> keys[] = {
        {"剪切(&X)", QKeySequence::Cut, &TXsJbxxModForm::actCutExecute},
        {"复制(&C)", QKeySequence::Copy, &TXsJbxxModForm::actCopyExecute},
        {"粘贴(&V)", QKeySequence::Paste, &TXsJbxxModForm::actPasteExecute}};
    sheet->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const auto& [caption, key, handler] : keys) {
        auto* a = new QAction(U(caption), sheet);
        a->setShortcut(key);
        // The keys act only while the sheet or a child of it has the focus, so a paste elsewhere
        // in the dialog does not fill cells.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        sheet->addAction(a);
        connect(a, &QAction::triggered, this, [this, h = handler] { UiSeams::Guard([this, h] { (this->*h)(); }); });
    }
    Sheet.OnCellChanged = [this] { CellsChanged(); };
}

TXsJbxxModForm::~TXsJbxxModForm() = default;

void TXsJbxxModForm::CellsChanged()
{
    // Any change of a cell, typed, pasted, cut or filled, needs the checks again.
    SheetModified = true;
    SheetChecked = false;
}

bool TXsJbxxModForm::CanEditField(const QString& AFieldName) const
{
    // These are refused before AllEditable is looked at, so even a user with all rights sees them
    // as locked.
    static const QStringList never{QStringLiteral("XJFH"), QStringLiteral("XNBH"), QStringLiteral("XM"), QStringLiteral("BJBH"),
                                   QStringLiteral("BJMC")};
    if (never.contains(AFieldName.toUpper()))
        return false;
    // Without a loaded rights table nothing is restricted.
    if (AllEditable || !FieldRights || !FieldRights->Active())
        return true;
    // The search moves the cursor of FieldRights, which belongs to the caller. The first row for
    // this school, grade and field decides, and only "1" allows editing; a field without a row
    // stays editable, so the rows serve to restrict.
    for (FieldRights->First(); !FieldRights->Eof(); FieldRights->Next()) {
        if (FieldRights->FieldByName(QStringLiteral("XXDM"))->AsString() == SchoolCode
            && FieldRights->FieldByName(QStringLiteral("NJM"))->AsString() == GradeCode
            && FieldRights->FieldByName(QStringLiteral("FIELD"))->AsString().compare(AFieldName, Qt::CaseInsensitive) == 0)
            return FieldRights->FieldByName(QStringLiteral("CanEdit"))->AsString() == QLatin1String("1");
    }
    return true;
}

bool TXsJbxxModForm::IsRequiredModifyField(const QString& AFieldName) const
{
    if (!RequiredFields || !RequiredFields->Active())
        return false;
    const QString stage = GradeCode.left(1);
    // The comparison is between texts of one character: grade code "11" gives stage "1", which is
    // not above "2", so 否 is looked up. For higher stages the class type decides between 否 and 是.
    const QString sfzg = stage <= QLatin1String("2") || IsGeneralHighClass(GradeCode, ClassType) ? U("否") : kYes;
    for (RequiredFields->First(); !RequiredFields->Eof(); RequiredFields->Next()) {
        if (RequiredFields->FieldByName(QStringLiteral("XDM"))->AsString() == stage
            && RequiredFields->FieldByName(QStringLiteral("SFZG"))->AsString() == sfzg)
            return RequiredFields->FieldByName(QStringLiteral("REQFIELDSM"))->AsString().toUpper().contains(
                QLatin1Char(',') + AFieldName.toUpper() + QLatin1Char(','));
    }
    return false;
}

void TXsJbxxModForm::ListModifiableFields()
{
    lstSrcField->clear();
    lstDstField->clear();
    if (!StudentDataSet)
        return;
    for (int i = 0; i < StudentDataSet->FieldCount(); ++i) {
        const TField* f = StudentDataSet->Fields(i);
        const QString name = f->FieldName().toUpper();
        // BJMC and XM are left out because GoStep3 puts them in front of the chosen fields in any
        // case.
        if (name == QLatin1String("XM") || name == QLatin1String("BJBH") || name == QLatin1String("BJMC"))
            continue;
        // XJFH and XNBH are offered whatever their tag is. CanEditField refuses both, so when
        // chosen they appear as locked columns beside the editable ones.
        if ((f->Tag() == -1 || f->Tag() == 110) && name != QLatin1String("XJFH") && name != QLatin1String("XNBH"))
            continue;
        auto* item = new QListWidgetItem(f->DisplayLabel(), lstSrcField);
        // GoStep3 finds the field again by this name, not by the caption. The name travels with
        // the item when it moves between the lists.
        item->setData(Qt::UserRole, f->FieldName());
    }
    if (lstSrcField->count() > 0)
        lstSrcField->setCurrentRow(0);
}

void TXsJbxxModForm::LoadClasses()
{
    // The request names one grade and one class type, which keeps a sheet from mixing classes with
    // different rights or required fields.
    cdsClass.SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::SheetClasses,
                                    protocol::Values<protocol::open_xs_jbxx::Proc>{
                                        {"school", SchoolCode}, {"grade", GradeCode}, {"classType", ClassType},
                                        {"year", SysInfo.XN}, {"term", SysInfo.XQ}}));
    dbgClass->setRowCount(cdsClass.RecordCount());
    int r = 0;
    for (cdsClass.First(); !cdsClass.Eof(); cdsClass.Next(), ++r) {
        auto* pick = new QTableWidgetItem;
        pick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        pick->setCheckState(Qt::Unchecked);
        // The class code is kept in the tick cell itself, so GoStep3 needs only the table and not
        // the position in cdsClass.
        pick->setData(Qt::UserRole, cdsClass.FieldByName(QStringLiteral("BJBH"))->AsString());
        dbgClass->setItem(r, 0, pick);
        int c = 1;
        for (const char* f : {"BJMC", "BZRM", "BJLXSM", "STU_COUNT"})
            dbgClass->setItem(r, c++, new QTableWidgetItem(cdsClass.FieldByName(QLatin1String(f))->AsString()));
    }
}

QString TXsJbxxModForm::CodeTableOf(const TFieldItem& AItem) const
{
    // Meant for the kinds CodeKind accepts: a plain code column has a table of its own, found by
    // field name, while the other two kinds share the table SX.
    return AItem.Kind == ikCode ? FieldToCodeTable(AItem.FieldName) : QStringLiteral("SX");
}

QString TXsJbxxModForm::CellText(const TFieldItem& AItem, const QString& AValue) const
{
    if (!CodeKind(AItem.Kind) || AValue.isEmpty() || !MBDataModule)
        return AValue;
    const QString table = CodeTableOf(AItem);
    QString text;
    // Looks in the table's column ending in M for the code and returns the one ending in SM, so
    // for SX it goes from SXM to SXSM. A code the table does not know is shown as it is, which
    // keeps it from being lost on saving.
    MBDataModule->CodeToText(table, table + QLatin1Char('M'), text, table + QStringLiteral("SM"), AValue);
    return text.isEmpty() ? AValue : text;
}

QString TXsJbxxModForm::StoredValue(const TFieldItem& AItem, const QString& AText) const
{
    if (!CodeKind(AItem.Kind) || AText.isEmpty() || !MBDataModule)
        return AText;
    const QString table = CodeTableOf(AItem);
    QString code;
    // The same lookup with the two columns exchanged. A text that is not in the table passes
    // through unchanged, so a cell that still shows an unknown code gives back that very code and
    // is not taken for a change.
    MBDataModule->CodeToText(table, table + QStringLiteral("SM"), code, table + QLatin1Char('M'), AText);
    return code.isEmpty() ? AText : code;
}

void TXsJbxxModForm::GoStep3()
{
    // Columns change further down, well before Sheet.Reset tells the view about it. The view stays
    // hidden until both fit together again.
    sheet->hide();
    QStringList classes, names;
    for (int r = 0; r < dbgClass->rowCount(); ++r) {
        if (dbgClass->item(r, 0)->checkState() == Qt::Checked) {
            classes << dbgClass->item(r, 0)->data(Qt::UserRole).toString();
            names << dbgClass->item(r, 1)->text();
        }
    }
    CheckAndRaise(classes.isEmpty(), U("请至少选择一个班级!"), dbgClass);
    // A new sheet starts with no edits, no check and no save of its own.
    SheetModified = SheetChecked = DataSaved = false;

    Sheet.Columns.Clear();
    // The class and the name take columns 0 and 1 and are never editable, so the first chosen
    // field is column 2.
    Sheet.Columns.Add(QStringLiteral("BJMC"), U("班级"), QString(), ikNone, 20, true, false, false);
    Sheet.Columns.Add(QStringLiteral("XM"), U("姓名"), QString(), ikNone, 30, true, false, false);
    // The titles are written under a progress window that cannot be cancelled.
    ProgressForm->ProgressStart(lstDstField->count(), false);
    const auto hideTitles = qScopeGuard([] { ProgressForm->ProgressHide(); });
    for (int i = 0; i < lstDstField->count(); ++i) {
        ProgressForm->ProgressStep(i + 1, U("正在初始化表格..."));
        const QString name = lstDstField->item(i)->data(Qt::UserRole).toString();
        const TField* f = StudentDataSet->FieldByName(name);
        // The field's tag serves as the kind of the column and decides how its cells are
        // translated and checked. Required and editable are worked out once per column here; the
        // model, the check and the save then read them from the item.
        Sheet.Columns.Add(name, f->DisplayLabel(), QString(), f->Tag(), f->Size(), IsRequiredModifyField(name), false, CanEditField(name));
    }

    Students.Close();
    ProgressForm->ProgressStart(classes.size(), true);
    {
        const auto hide = qScopeGuard([] { ProgressForm->ProgressHide(); });
        for (int i = 0; i < classes.size(); ++i) {
            // ProgressStep returns true once the user cancels. The exception leaves the dialog on
            // step 2, and the scope guard takes the progress window away.
            if (ProgressForm->ProgressStep(i + 1, U("正在获取学生数据(%1)...").arg(names[i])))
                throw SilentAbort();
            const QByteArray packet = teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::SheetStudents,
                                                     protocol::Values<protocol::open_xs_jbxx::Proc>{
                                                         {"school", SchoolCode}, {"class", classes[i]}, {"grade", GradeCode},
                                                         {"classType", ClassType}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}});
            // The first packet opens the set and each later one is added at the end, so the
            // students follow the order of the ticked classes.
            if (Students.Active())
                Students.AppendData(packet);
            else
                Students.SetData(packet);
        }
    }
    // After the merge none of the loaded rows counts as a pending change.
    Students.MergeChangeLog();
    CheckAndRaise(!Students.Active() || Students.IsEmpty(), U("您所选的班级学生不存在，请重新选择班级！"), dbgClass);

    QList<QStringList> rows;
    ProgressForm->ProgressStart(Students.RecordCount(), true);
    const auto hide = qScopeGuard([] { ProgressForm->ProgressHide(); });
    // The rows are built in record order, and ColumnValue and actSaveExecute later go from sheet
    // row r to record r + 1. Sorting either side alone would give one student's cells to another.
    for (Students.First(); !Students.Eof(); Students.Next()) {
        if (ProgressForm->ProgressStep(Students.RecNo(), U("正在初始化学生数据(%1)...").arg(FieldText(Students, "XM"))))
            throw SilentAbort();
        QStringList row;
        for (int c = 0; c < Sheet.Columns.Count(); ++c) {
            const TFieldItem* item = Sheet.Columns.Items(c);
            // A chosen field that the student packet lacks gives an empty cell instead of an
            // error.
            const TField* f = Students.FindField(item->FieldName);
            QString value;
            // Dates are written the way SaveStudentRow compares and parses them: 4 December 1996
            // becomes 1996/12/04.
            if (f && item->Kind == ikDate && !f->IsNull())
                value = f->Value().toDate().toString(QStringLiteral("yyyy/MM/dd"));
            else if (f)
                value = f->AsString();
            row << CellText(*item, value);
        }
        rows << row;
    }
    Sheet.Reset(rows);
    // A telephone or an identity number wider than the default is shown whole; "设置列宽" still
    // sets every column.
    const int narrowest = sheet->horizontalHeader()->defaultSectionSize();
    for (int c = 0; c < Sheet.columnCount(); ++c) {
        sheet->resizeColumnToContents(c);
        // With a default of 85, a column that needs 130 gets 130, and one that needs 40 stays at
        // 85.
        sheet->setColumnWidth(c, qMax(narrowest, sheet->columnWidth(c)));
    }
    pgcStep->setCurrentIndex(2);
    sheet->show();
    // Puts the cursor on the first student's first chosen field, after the two fixed columns.
    SelectCell(0, 2);
}

void TXsJbxxModForm::BackToStep2()
{
    if (SheetModified) {
        QApplication::beep();
        if (UiSeams::MessageDlg(U("您已经修改了数据，确实要返回到上一页面吗? "), CcUi::mtConfirmation,
                                QMessageBox::Yes | QMessageBox::Cancel)
            != QMessageBox::Yes)
            return;
        // The edits are given up at this point, so closing the dialog from step 2 must not ask
        // about them again. The sheet itself is rebuilt by the next GoStep3.
        SheetModified = false;
    }
    pgcStep->setCurrentIndex(1);
}

void TXsJbxxModForm::reject()
{
    // While the progress window shows, a load, a check or a save is still running on this form, so
    // closing is refused without a message.
    if (ProgressForm && ProgressForm->isVisible())
        return;
    if (SheetModified) {
        QApplication::beep();
        if (UiSeams::MessageDlg(U("您已经修改了数据，确实要退出吗? "), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::Cancel)
            != QMessageBox::Yes)
            return;
        SheetModified = false;
    }
    TDialogForm::reject();
}

QString TXsJbxxModForm::ReadCell(int ARow, int ACol) const
{
    // Every cell loses its outer blanks. In the listed fields the inner ones go too, both the
    // plain and the full-width space, so "12 34" is read as "1234". The cell itself stays as typed
    // until CheckSheet writes its settled values back.
    QString text = Sheet.Cell(ARow, ACol).trimmed();
    const TFieldItem* item = Sheet.Columns.Items(ACol);
    if (item && BlanksDropped(item->FieldName)) {
        text.remove(QLatin1Char(' '));
        text.remove(QChar(0x3000));
    }
    return text;
}

QString TXsJbxxModForm::ColumnValue(int ARow, const QString& AFieldName) const
{
    const int col = Sheet.Columns.IndexOfField(AFieldName);
    // A field that has a column is read from the sheet, because the cell may be newer than the
    // record. Its text is turned into the stored code, so callers get the same form from either
    // source.
    if (col >= 0)
        return StoredValue(*Sheet.Columns.Items(col), ReadCell(ARow, col));
    // The method is const, yet reading the record moves the cursor of Students. Callers must not
    // rely on the current record after this call. Record numbers start at 1, so row 0 is record 1.
    TClientDataSet& records = const_cast<TClientDataSet&>(Students);
    records.SetRecNo(ARow + 1);
    const TField* f = records.FindField(AFieldName);
    if (!f || f->IsNull())
        return QString();
    return f->DataType() == ftDate || f->DataType() == ftDateTime ? f->Value().toDate().toString(QStringLiteral("yyyy/MM/dd"))
                                                                  : f->AsString();
}

void TXsJbxxModForm::SelectCell(int ARow, int ACol)
{
    // ARow counts students, so the title row is added: data row 4 is model row 5. A column of -1,
    // as IndexOfField gives for a missing field, falls back to the first cell.
    const QModelIndex at = Sheet.index(ARow + 1, qMax(ACol, 0));
    sheet->setCurrentIndex(at);
    sheet->scrollTo(at);
}

void TXsJbxxModForm::RaiseSheetCellError(int ARow, int ACol, const QString& AText)
{
    // The progress window goes first so that the marked cell can be seen. The function ends by
    // throwing, which is why the checks that call it need no return.
    ProgressForm->ProgressHide();
    SelectCell(ARow, ACol);
    throw AppError(AText);
}

void TXsJbxxModForm::CheckSheet()
{
    // The sheet's cells in the import engine's list, sheet rows from 2 (row 1 the titles), with the
    // record's other values the relations read as further columns.
    TExcelSheet copy;
    // The checks work on a copy. What they rewrite reaches the real sheet only through settle
    // below.
    TImportRun run(copy);
    run.DateExamples = QStringLiteral("1996/12/04或1996-12-04或1996.12.4");
    QStringList titles;
    for (int c = 0; c < Sheet.Columns.Count(); ++c) {
        const TFieldItem* item = Sheet.Columns.Items(c);
        // A required column that is locked is not demanded, since the user could not fill a blank
        // in it.
        run.Fields.Add(item->FieldName, item->Title, QString(), item->Kind, item->Length, item->Required && item->Editable, false, true);
        titles << item->Title;
    }
    QStringList extras;
    for (const QString& f : RelationFields()) {
        // Fields the user did not pick still take part in the relation checks. They follow the
        // sheet's own columns, in the order of extras.
        if (Sheet.Columns.IndexOfField(f) < 0) {
            extras << f;
            run.Fields.Add(f, QLatin1Char('#') + f, QString(), ikNone, 0, false, false, false);
            titles << QLatin1Char('#') + f;
        }
    }
    // Student r of the sheet takes row r + 2 of the copy, so 30 students fill rows 2 to 31.
    run.FirstRow = 2;
    run.FirstCol = 1;
    run.LastCol = int(titles.size());
    run.LastRow = Sheet.DataRows() + 1;
    for (int c = 0; c < titles.size(); ++c)
        copy.SetCell(3, c + 1, titles[c]);
    run.Ui.ProgressStart = [](int max, bool cancel) { ProgressForm->ProgressStart(max, cancel); };
    run.Ui.ProgressStep = [](int position, const QString& hint) { return ProgressForm->ProgressStep(position, hint); };
    run.Ui.ProgressHide = [] { ProgressForm->ProgressHide(); };
    // Turns a place in the copy back into one in the sheet: row 5, column 3 is data row 3, column
    // 2.
    run.Ui.ShowCell = [this](int row, int col) { SelectCell(row - 2, col - 1); };
    run.Ui.AskConvert = AskImportChange;
    run.Excel.ImeName = ImeName;
    run.Excel.Title.ReadTitles();
    run.Excel.Title.CheckTitles();
    // The cells are copied as ReadCell returns them, already without stray blanks. The extra
    // columns come from the loaded record and hold codes rather than texts.
    for (int r = 0; r < Sheet.DataRows(); ++r) {
        for (int c = 0; c < Sheet.Columns.Count(); ++c)
            copy.SetCell(r + 2, c + 1, ReadCell(r, c));
        for (int e = 0; e < extras.size(); ++e)
            copy.SetCell(r + 2, Sheet.Columns.Count() + e + 1, ColumnValue(r, extras[e]));
    }
    run.Excel.ReadRows();
    const auto hide = qScopeGuard([] { ProgressForm->ProgressHide(); });

    run.Excel.CheckRequired();
    // What the column checks settled (dates rewritten, texts converted) goes back into the sheet,
    // also when a later column fails: a conversion the user chose is not asked again; code
    // columns stay texts there.
    const auto settle = [&] {
        for (int c = 0; c < Sheet.Columns.Count(); ++c) {
            const TFieldItem* item = Sheet.Columns.Items(c);
            // Locked columns are not written back, so they keep the text they were loaded with.
            if (!item->Editable)
                continue;
            for (int r = 0; r < Sheet.DataRows(); ++r)
                Sheet.SetCell(r, c, CellText(*item, run.Excel.Cell(r, c)));
        }
    };
    try {
        CheckStudentColumns(run, XzSelectMb, HkszdSelectMb, nullptr, false);
    } catch (...) {
        settle();
        throw;
    }
    settle();

    // The setting is fetched once and reused by later checks in the same dialog, as long as the
    // answer is not empty.
    if (SameSexBirth.isEmpty())
        SameSexBirth = protocol::FlagText(teqa::systemFlag(protocol::SystemSetting::SameSexBirth));
    const auto has = [this](const char* f) { return Sheet.Columns.IndexOfField(QLatin1String(f)) >= 0; };
    const auto colOf = [this](const char* f) { return Sheet.Columns.IndexOfField(QLatin1String(f)); };
    ProgressForm->ProgressStart(Sheet.DataRows(), true);
    // Every row is checked, in every grade.
    for (int r = 0; r < Sheet.DataRows(); ++r) {
        if (ProgressForm->ProgressStep(r + 1, U("正在检查数据之间的关系...")))
            throw SilentAbort();
        const auto v = [&](const char* f) { return run.Excel.GetValue(r, QLatin1String(f)); };
        const QString name = v("XM");
        QString msg;
        // The identity number is checked when the sheet shows at least one of the four fields
        // involved, even if the number itself is not among them. The missing ones are taken from
        // the extra columns.
        if (has("SFZ") || has("GATQM") || has("XBM") || has("CSRQ")) {
            int code = -1;
            // Sex and birth date are handed over for comparison only when the setting is 是;
            // otherwise blanks go in their place.
            const bool same = SameSexBirth == kYes;
            if (!CheckIdCardNo(v("GATQM"), v("SFZ"), name, code, msg, same ? v("CSRQ") : QString(), same ? v("XBM") : QString()))
                RaiseSheetCellError(r, 0, msg);
            if (has("SFZ") && !v("SFZ").isEmpty()) {
                QString text;
                // The number is looked up once for every student who has one, with his XH passed
                // along; a count above 0 stops the check at that cell.
                if (RemoteServerDataModule->GetSfzCount(v("XH"), v("SFZ"), text) > 0)
                    RaiseSheetCellError(r, colOf("SFZ"), text);
            }
        }
        if (has("SXZF") && !CheckEntryScore(v("SXZF"), name, msg))
            RaiseSheetCellError(r, colOf("SXZF"), msg);
        // The relations the server holds a changed record to, each asked where the sheet shows a
        // field it reads.
        protocol::student::RelationInput in = SessionRelationInput(v);
        in.Grade = GradeCode;
        in.ClassType = ClassType;
        in.XzSelect = XzSelectMb;
        in.HkszdSelect = HkszdSelectMb;
        in.Asks = [&has](std::initializer_list<const char*> fields) { return std::any_of(fields.begin(), fields.end(), has); };
        // A fault of the record as a whole, or of a field the sheet does not show, marks the row's first cell.
        if (const protocol::student::Fault f = protocol::student::RelationFault(in))
            RaiseSheetCellError(r, colOf(f.Field.toLatin1().constData()), f.Message);
    }
    // Set last, because settle() may have changed cells, and every changed cell clears the flag
    // through CellsChanged.
    SheetChecked = true;
}

void TXsJbxxModForm::actCheckExecute()
{
    // A fault leaves by exception, so the message below appears only after a complete pass.
    CheckSheet();
    ProgressForm->ProgressHide();
    UiSeams::MessageDlg(U("检查通过!"), CcUi::mtInformation, QMessageBox::Ok);
}

void TXsJbxxModForm::actSaveExecute()
{
    // A failed check throws, so nothing is sent while a single row is still at fault.
    if (!SheetChecked)
        CheckSheet();
    // Each changed student goes as his own change set on a work row: one the server refuses
    // stops no other, and is named at the end with the server's reason.
    TClientDataSet work;
    work.SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::EmptyRecord,
                                protocol::Values<protocol::open_xs_jbxx::Proc>{
                                    {"school", SchoolCode}, {"grade", GradeCode}, {"classType", ClassType}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}}));
    QStringList refused;
    int firstRefused = -1;
    int passed = 0;
    bool stopped = false;
    {
        ProgressForm->ProgressStart(Sheet.DataRows(), true);
        const auto hide = qScopeGuard([] { ProgressForm->ProgressHide(); });
        for (int r = 0; r < Sheet.DataRows(); ++r) {
            if (ProgressForm->ProgressStep(r + 1, U("正在保存数据到数据库,请稍候......"))) {
                stopped = true; // the students saved so far stay saved
                break;
            }
            // SaveStudentRow reads the current record of Students, so the cursor must stand on
            // this row's student before the call.
            Students.SetRecNo(r + 1);
            const QString refusal = SaveStudentRow(work, r);
            if (!refusal.isEmpty()) {
                // Named by the row the sheet shows him on: two classes may hold one name.
                refused << U("第%1行%2：%3").arg(r + 2).arg(FieldText(Students, "XM"), refusal);
                if (firstRefused < 0)
                    firstRefused = r;
            }
            // Counts each row that was worked through, refused and unchanged ones included. With
            // 10 rows passed and 2 refused, 8 are reported as saved.
            ++passed;
        }
    }
    // The stored values were copied into Students on the way; merging keeps them from counting as
    // pending changes there.
    Students.MergeChangeLog();
    // An earlier successful save is kept even if this one stores nothing.
    DataSaved = DataSaved || passed > int(refused.size());
    if (!refused.isEmpty()) {
        // The refused students' cells stay as typed: the next save sends them again. The cursor
        // goes to the first of them, as a check's refusal goes to its cell.
        SelectCell(firstRefused, 2);
        UiSeams::MessageDlg(U("成功保存%1条数据!\r\n\r\n以下%2名学生的数据没有保存：\r\n%3")
                                .arg(passed - int(refused.size()))
                                .arg(refused.size())
                                .arg(refused.join(QStringLiteral("\r\n"))),
                            CcUi::mtWarning, QMessageBox::Ok);
        // SheetModified stays set here and after a cancel, so leaving the sheet still asks about
        // what was not stored.
        return;
    }
    if (stopped)
        return;
    SheetModified = false;
    // Every row passed through counts, unchanged students included.
    UiSeams::MessageDlg(U("成功保存%1条数据!").arg(passed), CcUi::mtInformation, QMessageBox::Ok);
}

// Returns an empty text when the student was stored or had no changes, and otherwise the reason
// for the refusal. ARow and the current record of Students must belong to the same student.
QString TXsJbxxModForm::SaveStudentRow(TClientDataSet& AWork, int ARow)
{
    // The loaded record copied into the work row counts as unchanged.
    while (!AWork.IsEmpty())
        AWork.Delete();
    // Clears the deletion, and whatever a refused save left pending, from the change log, so that
    // it does not go out with this student.
    AWork.MergeChangeLog();
    AWork.Append();
    CopyRecordFields(Students, AWork);
    // The second merge makes the copied record the baseline. Only what the loop below changes ends
    // up in the change set.
    AWork.MergeChangeLog();
    bool changed = false;
    for (int c = 0; c < Sheet.Columns.Count(); ++c) {
        const TFieldItem* item = Sheet.Columns.Items(c);
        // Locked columns are never sent, and a field the work row does not have is skipped.
        TField* f = item->Editable ? AWork.FindField(item->FieldName) : nullptr;
        if (!f)
            continue;
        const QString value = StoredValue(*item, ReadCell(ARow, c));
        const bool date = f->DataType() == ftDate || f->DataType() == ftDateTime;
        // The record's value is brought into the form the cell uses, with null as an empty text,
        // so that a mere difference in format does not count as a change.
        const QString current = date ? (f->IsNull() ? QString() : f->Value().toDate().toString(QStringLiteral("yyyy/MM/dd"))) : f->AsString();
        if (value == current)
            continue;
        // Editing starts at the first real difference, so an unchanged student leaves below
        // without a post.
        if (!changed)
            AWork.Edit();
        changed = true;
        // An emptied cell stores null, not an empty text. A date has to be in exactly this form by
        // now: 1996-12-04 would not parse with slashes and would give an invalid date.
        if (value.isEmpty())
            f->SetValue(QVariant());
        else if (date)
            f->SetValue(QDate::fromString(value, QStringLiteral("yyyy/MM/dd")));
        else
            f->SetAsString(value);
    }
    if (!changed)
        return QString(); // an unchanged student: nothing is sent
    // Reached only for a changed student, so the user name and the server date are not written to
    // the others. Either field is set only if the work row has it.
    for (const auto& [field, value] : {std::pair{"XGR", SysInfo.UserName}, {"XGRQ", SysInfo.ServerDate}})
        if (TField* f = AWork.FindField(QLatin1String(field)))
            f->SetAsString(value);
    // "0" becomes "2" and an empty value becomes "1"; a value that is already "1" or "2" stays.
    for (const char* flag : {"BS", "ISSEND"}) {
        if (TField* f = AWork.FindField(QLatin1String(flag))) {
            const QString now = f->AsString();
            if (now == QLatin1String("0"))
                f->SetAsString(QStringLiteral("2"));
            else if (now.isEmpty())
                f->SetAsString(QStringLiteral("1"));
        }
    }
    AWork.Post();
    // The server's refusal comes back as its text, in place of a dialog per student.
    QString refusal;
    auto& reconcile = RemoteServerDataModule->OnReconcileError;
    // The handler is shared with the rest of the program, so it is copied before being replaced.
    // The scope guard puts it back on every way out; left in place, the temporary one would write
    // into a local variable that no longer exists.
    const auto shown = reconcile;
    reconcile = [&refusal](TClientDataSet&, TUpdateKind, int, const QString& message) {
        refusal = message;
        return raCancel;
    };
    const auto restore = qScopeGuard([&reconcile, shown] { reconcile = shown; });
    try {
        RemoteServerDataModule->SaveClientData(QStringLiteral("XS_JBXX"), AWork, SysInfo.AppId, false, QString());
    } catch (const SilentAbort&) {
        // An abort that comes with a reason is this student's refusal, and the save goes on with
        // the next one. An abort without a reason is passed on and ends the whole save.
        if (refusal.isEmpty())
            throw;
    } catch (const AppError& e) {
        refusal = e.message();
    }
    // On a refusal Students keeps the old values, so the next save finds the same differences and
    // sends them again.
    if (!refusal.isEmpty())
        return refusal;
    // Later checks and saves see the stored values.
    Students.Edit();
    CopyRecordFields(AWork, Students);
    return QString();
}

void TXsJbxxModForm::actSaveAsExecute()
{
    QString file = UiSeams::GetSaveFileName(this, U("另存为Excel"), QString(), U("Excel文件(*.xlsx)"));
    if (file.isEmpty())
        return;
    // A name typed without the extension gets it; the comparison ignores case, so ".XLSX" is not
    // doubled.
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");
    TXlsxBook book;
    TXlsxSheet& out = book.Sheet();
    for (int r = 0; r < Sheet.rowCount(); ++r)
        for (int c = 0; c < Sheet.columnCount(); ++c) {
            // The column is made text before the cell is written. Excel keeps only 15 digits of a
            // number, so an 18-digit identity number would otherwise lose its end.
            out.SetColumnText(c + 1);
            out.SetCell(r + 1, c + 1, Sheet.data(Sheet.index(r, c), Qt::DisplayRole).toString());
        }
    book.SaveAs(file);
}

void TXsJbxxModForm::actRowHeightExecute()
{
    QString value;
    // toInt gives 0 for an empty or unreadable entry, so such input leaves the height as it was.
    if (InputCode(U("请输入行高(缺省是20)"), U("行高"), ImeName, value, 0, ksNumber, QString()) == QDialog::Accepted && value.toInt() > 0)
        sheet->verticalHeader()->setDefaultSectionSize(value.toInt());
}

void TXsJbxxModForm::actColWidthExecute()
{
    QString value;
    if (InputCode(U("请输入列宽(缺省是85)"), U("列宽"), ImeName, value, 0, ksNumber, QString()) == QDialog::Accepted && value.toInt() > 0)
        sheet->horizontalHeader()->setDefaultSectionSize(value.toInt());
}

bool TXsJbxxModForm::Selection(int& ATop, int& ALeft, int& ABottom, int& ARight) const
{
    const QModelIndexList cells = sheet->selectionModel() ? sheet->selectionModel()->selectedIndexes() : QModelIndexList();
    if (cells.isEmpty())
        return false;
    // The bounds are inclusive and count students, hence the row less one. A selection of model
    // rows 0 to 2 gives -1 to 1 and is cut to 0 to 1, so the titles drop out. With the title row
    // alone the result is 0 to -1, and the function returns false.
    ATop = ABottom = cells[0].row() - 1;
    ALeft = ARight = cells[0].column();
    for (const QModelIndex& i : cells) {
        ATop = qMin(ATop, i.row() - 1);
        ABottom = qMax(ABottom, i.row() - 1);
        ALeft = qMin(ALeft, i.column());
        ARight = qMax(ARight, i.column());
    }
    ATop = qMax(ATop, 0);
    return ABottom >= ATop;
}

void TXsJbxxModForm::actCopyExecute()
{
    int top, left, bottom, right;
    if (!Selection(top, left, bottom, right))
        return;
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int c = left; c <= right; ++c)
            cells << Sheet.Cell(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    // The text is laid out as spreadsheets do it, with tabs between cells and a line break after
    // every row, the last included.
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TXsJbxxModForm::actCutExecute()
{
    // The copy takes the whole block, locked cells included; the loop below then empties only the
    // open ones.
    actCopyExecute();
    int top, left, bottom, right;
    if (!Selection(top, left, bottom, right))
        return;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            if (!Sheet.Locked(c))
                Sheet.SetCell(r, c, QString());
}

void TXsJbxxModForm::actPasteExecute()
{
    QString text = QApplication::clipboard()->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Exactly one closing line break is dropped. "a\nb\n" would otherwise count as three lines,
    // and the empty third would blank out the cell of the next student.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.isEmpty())
        return;
    const QModelIndex at = sheet->currentIndex();
    // With the cursor on the title row, or nowhere, pasting starts at the first student.
    const int top = qMax(at.row() - 1, 0);
    const int left = qMax(at.column(), 0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Lines and cells that reach past the sheet are dropped; pasting never adds students or
    // columns.
    for (int i = 0; i < lines.size() && top + i < Sheet.DataRows(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        // A locked column is skipped but still uses up its value, so the rest stay aligned. Three
        // values pasted at column 2 with column 3 locked fill columns 2 and 4.
        for (int j = 0; j < cells.size() && left + j < Sheet.columnCount(); ++j)
            if (!Sheet.Locked(left + j))
                Sheet.SetCell(top + i, left + j, cells[j]);
    }
}

void TXsJbxxModForm::FillFromIdCard(const char* AField, const char* ANotChosen, const char* ALocked, const char* AQuestion,
                                    const char* ADone, bool ASex)
{
    const int col = Sheet.Columns.IndexOfField(QLatin1String(AField));
    // The column must be known to exist before its lock is asked, since a missing column would
    // also count as locked and give the wrong message.
    CheckAndRaise(col < 0, U(ANotChosen), nullptr);
    CheckAndRaise(Sheet.Locked(col), U(ALocked), nullptr);
    if (UiSeams::MessageDlg(U(AQuestion), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Faulty numbers are passed over.
    for (int r = 0; r < Sheet.DataRows(); ++r) {
        // Taken from the sheet if the number is one of its columns, and otherwise from the loaded
        // record, so the number need not have been picked.
        const QString sfz = ColumnValue(r, QStringLiteral("SFZ"));
        int code = -1;
        QString msg, sex, birth;
        // A row is filled only if the number passes the check and code keeps its starting value of
        // -1. Other rows keep what they have.
        if (sfz.isEmpty() || !CheckIdCardNo(QString(), sfz, QString(), code, msg) || code != -1)
            continue;
        SfzToBirthDate(sfz, sex, birth);
        // The sex comes as a code and is turned into its text, like any other cell of a code
        // column; the birth date is written as it comes.
        Sheet.SetCell(r, col, ASex ? CellText(*Sheet.Columns.Items(col), sex) : birth);
    }
    UiSeams::MessageDlg(U(ADone), CcUi::mtInformation, QMessageBox::Ok);
}

void TXsJbxxModForm::actInitSexExecute()
{
    FillFromIdCard("XBM", "性别字段没选中编辑!", "性别字段不可编辑!",
                   "确实要根据身份证初始化所有学生的性别字段吗？初始化时将忽略错误的身份证号码。", "初始化性别完毕！", true);
}

void TXsJbxxModForm::actInitBirthExecute()
{
    FillFromIdCard("CSRQ", "出生日期字段没选中编辑!", "出生日期字段不可编辑!",
                   "确实要根据身份证初始化所有学生的出生日期字段吗？初始化时将忽略错误的身份证号码。", "初始化出生日期完毕！！", false);
}

void TXsJbxxModForm::actInitPlacesExecute()
{
    const int town = Sheet.Columns.IndexOfField(QStringLiteral("XZSM"));
    const int community = Sheet.Columns.IndexOfField(QStringLiteral("HKSZDSM"));
    CheckAndRaise(town < 0 && community < 0, U("您需要选中户籍乡镇或户籍所在社区/村字段!"), nullptr);
    // One open column is enough to go on; the loop fills only those that are open.
    const bool townOpen = town >= 0 && !Sheet.Locked(town);
    const bool communityOpen = community >= 0 && !Sheet.Locked(community);
    CheckAndRaise(!townOpen && !communityOpen, U("户籍乡镇或户籍所在社区/村字段不可编辑!"), nullptr);
    // Refused only if neither field is taken from a code table. If just one of them is, the loop
    // leaves the other alone: with XzSelectMb 是 and HkszdSelectMb 否, only XZSM is filled.
    CheckAndRaise(XzSelectMb != kYes && HkszdSelectMb != kYes,
                  U("操作失败！目前系统设置户籍乡镇和户籍所在社区/村字段可以自由录入，不需要从代码表中选择!"), nullptr);
    if (UiSeams::MessageDlg(U("确实要初始化非本地学生的户籍乡镇或户籍所在社区/村字段吗？本操作只对需要代码录入的户籍乡镇或社区/村字段有效。"),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    for (int r = 0; r < Sheet.DataRows(); ++r) {
        // HKSXM is read from the sheet or the record as a code. An empty result means there is
        // nothing to fill in for this student, and his cells stay as they are.
        const QString kind = HkRegionKindText(ColumnValue(r, QStringLiteral("HKSXM")));
        if (kind.isEmpty())
            continue;
        if (XzSelectMb == kYes && townOpen)
            Sheet.SetCell(r, town, kind);
        if (HkszdSelectMb == kYes && communityOpen)
            Sheet.SetCell(r, community, kind);
    }
    UiSeams::MessageDlg(U("操作完毕！！"), CcUi::mtInformation, QMessageBox::Ok);
}

int ShowXsJbxxModForm(const QString& ImeName, const QString& SchoolCode, const QString& GradeCode, const QString& ClassType,
                      const QString& HkszdSelectMb, const QString& XzSelectMb, bool AllEditable, TClientDataSet* StudentDataSet,
                      TClientDataSet* FieldRights, TClientDataSet* RequiredFields)
{
    TXsJbxxModForm form;
    // The data sets are borrowed and must live until the dialog closes. StudentDataSet supplies
    // only the fields with their labels, tags and sizes; the students themselves are loaded in
    // step 3.
    form.ImeName = ImeName;
    form.SchoolCode = SchoolCode;
    form.GradeCode = GradeCode;
    form.ClassType = ClassType;
    form.HkszdSelectMb = HkszdSelectMb;
    form.XzSelectMb = XzSelectMb;
    form.AllEditable = AllEditable;
    form.StudentDataSet = StudentDataSet;
    form.FieldRights = FieldRights;
    form.RequiredFields = RequiredFields;
    // Both calls read the values assigned above, so they cannot move before them.
    form.ListModifiableFields();
    form.LoadClasses();
    form.pgcStep->setCurrentIndex(0);
    UiSeams::ExecModal(form);
    // Accepted stands for a save in the dialog and does not depend on how it was closed, so a
    // caller can use it to decide about reloading.
    return form.DataSaved ? QDialog::Accepted : QDialog::Rejected;
}
