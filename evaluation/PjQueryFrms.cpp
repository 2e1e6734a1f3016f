/*
 * Shows evaluation levels in two query lists and paints their spanned column titles. One list has
 * a row per student of a class. The other has a row per class of a grade and a closing total row.
 * A hand-over picks the columns and dataset from PjData.AllItems, then a level 2 node in the index
 * starts LoadData, which calls the query procedure once for the rows and once more for each of
 * them, under a progress window that can stop the loop. The statistics list by item also needs an
 * item from the tree dialog first and stays closed without one. The spanned titles are rebuilt
 * from the header's model whenever the header paints.
 */
#include "evaluation/PjQueryFrms.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/FormMessages.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "evaluation/PjResultInfoFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridExport.h"
#include "protocol/Evaluation.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyleOptionHeader>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace query = protocol::open_pj_query;

// ---- Counting

namespace PjQuery {

// Blanks and case are ignored, other levels are left out, and a letter that never occurs is
// omitted: "A", "a ", "E" give "2A1E". An empty list gives an empty text.
QString LevelCounts(const QStringList& levels)
{
    QString text;
    for (const QChar letter : {u'A', u'P', u'E'}) {
        const auto n = std::count_if(levels.begin(), levels.end(),
                                     [&](const QString& l) { return l.trimmed().compare(QString(letter), Qt::CaseInsensitive) == 0; });
        if (n > 0)
            text += QString::number(n) + letter;
    }
    return text;
}

// The share is taken of all students, with the given number of decimals: 5 of 40 with two places
// is "5 (12.50%)". Without students the division is avoided and the text is zero whatever the
// count.
QString TotalText(int count, int students, int places)
{
    if (students == 0)
        return QStringLiteral("0 (%1%)").arg(0.0, 0, 'f', places);
    return QStringLiteral("%1 (%2%)").arg(count).arg(100.0 * count / students, 0, 'f', places);
}

} // namespace PjQuery

namespace {

// The columns of every item: code and title; the list counts a student's rows against them.
struct ItemColumn {
    // Matched with the PJFLGZM of the rows the procedure returns, by way of Field.
    const char* Code;
    // Each "|" starts a lower title line; TTitleTreeModel splits the text there.
    const char* Title;
    // Must be "X" followed by the code: LoadData builds the field name that way from the row's
    // PJFLGZM, and an item under another name would never be filled.
    const char* Field;
};
// Items under the same heading must stay side by side, because the title tree only joins a heading
// with the column directly before it. The order here is also the order of the grid's columns.
constexpr ItemColumn kItems[] = {
    {"1000", "审美与艺术|总评", "X1000"},
    {"1100", "审美与艺术|音乐|科目总评", "X1100"},
    {"1110", "审美与艺术|音乐|鉴赏", "X1110"},
    {"1120", "审美与艺术|音乐|选修", "X1120"},
    {"1200", "审美与艺术|美术|科目总评", "X1200"},
    {"1210", "审美与艺术|美术|鉴赏", "X1210"},
    {"1220", "审美与艺术|美术|选修", "X1220"},
    {"2000", "运动与健康|总评", "X2000"},
    {"2100", "运动与健康|高一", "X2100"},
    {"2200", "运动与健康|高二", "X2200"},
    {"2300", "运动与健康|高三", "X2300"},
    {"3000", "劳动与技能|总评", "X3000"},
    {"3100", "劳动与技能|物理实验技能|科目总评", "X3100"},
    {"3110", "劳动与技能|物理实验技能|过程测评", "X3110"},
    {"3120", "劳动与技能|物理实验技能|技能测评", "X3120"},
    {"3200", "劳动与技能|化学实验技能", "X3200"},
    {"3300", "劳动与技能|生物实验技能", "X3300"},
    {"3400", "劳动与技能|信息技术", "X3400"},
    {"3500", "劳动与技能|通用技术", "X3500"},
    {"4000", "实践与探究|总评", "X4000"},
    {"4100", "实践与探究|研究性学习", "X4100"},
    {"4200", "实践与探究|社会实践", "X4200"},
    {"4300", "实践与探究|社区服务", "X4300"},
};
// The number the unrated count starts from, so an item added above raises WPXM for every student.
constexpr int kItemCount = int(std::size(kItems));
// The four domain totals again, with plain titles, since the list that uses them shows no spanned
// titles.
constexpr ItemColumn kDomains[] = {{"1000", "审美与艺术", "X1000"}, {"2000", "运动与健康", "X2000"}, {"3000", "劳动与技能", "X3000"}, {"4000", "实践与探究", "X4000"}};

// The count columns the grade's total adds up when whole domains are counted. ShowList shows the
// same fields, so a column added there needs its name here too, or its total cell stays empty.
const char* const kZpCounts[] = {"A4_BL", "A3_BL", "A2_BL", "A1_BL", "E4_BL", "E3_BL", "E2_BL",
                                 "E1_BL", "QYP_BL", "YP3_BL", "YP2_BL", "YP1_BL", "QWP_BL"};

// A size of 0 stands for an integer field, any other size for a string of that length. The dataset
// is left open and empty, and its field definitions outlast a later Close.
void CreateFields(TClientDataSet& ds, const std::vector<std::pair<QString, int>>& fields)
{
    ds.Close();
    ds.FieldDefs().Clear();
    for (const auto& [name, size] : fields)
        ds.FieldDefs().Add(name, size ? ftString : ftInteger, size);
    ds.CreateDataSet();
}

// The old columns go first, since the same grid is set up anew at each hand-over and would
// otherwise gather the columns of both modes.
void ShowColumns(TDBGridEh* grid, const std::vector<teqa::ColumnDesc>& columns)
{
    grid->Model()->ClearColumns();
    teqa::buildColumns(grid, columns);
    grid->ColumnsChanged();
}

// Runs a loop under the progress window with "终止"; the grid is off meanwhile and comes back on
// the first row however the loop ends.
template <class Body>
void LoadUnderProgress(TDBGridEh* grid, TClientDataSet& shown, int max, Body body)
{
    grid->setEnabled(false);
    TProgressRun run(max, true, [grid, &shown] {
        // The statistics page closes its dataset before loading, so a stop before the first
        // class's answer leaves nothing to move in.
        if (shown.Active())
            shown.First();
        grid->setEnabled(true);
    });
    body();
}

} // namespace

// ---- The spanned titles

struct TTitleTreeModel::Node {
    QString Text;
    // First and Last are the column range the part heads, both ends included.
    int First = 0;
    int Last = 0;
    // Not owned: the parent holds this node in Children. Only the root has none.
    Node* Parent = nullptr;
    std::vector<std::unique_ptr<Node>> Children;
    // Set for the last part of a title. Such a node belongs to one column and is never widened
    // over the next.
    bool Leaf = false;
    // Searched among the siblings, as the model's parent() needs the row of a node it reaches from
    // below. The root answers 0.
    int Row() const
    {
        if (!Parent)
            return 0;
        for (int i = 0; i < int(Parent->Children.size()); ++i)
            if (Parent->Children[i].get() == this)
                return i;
        return 0;
    }
};

TTitleTreeModel::TTitleTreeModel(QObject* parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}

// Defined here, where Node is complete, because the unique_ptr must be able to delete it.
TTitleTreeModel::~TTitleTreeModel() = default;

// Turns the flat titles into a tree. "审美与艺术|总评", "审美与艺术|音乐|科目总评" and "审美与艺术|音乐|鉴赏" in columns 0 to
// 2 give one 审美与艺术 over 0 to 2, holding the leaf 总评 at 0 and 音乐 over 1 to 2, with a depth of 3.
void TTitleTreeModel::SetTitles(const QStringList& titles)
{
    // Refresh comes here on every paint, so equal titles must not cost a rebuild and a model
    // reset.
    if (titles == m_titles && m_root)
        return;
    beginResetModel();
    m_titles = titles;
    m_root = std::make_unique<Node>();
    m_depth = 0;
    for (int column = 0; column < titles.size(); ++column) {
        QStringList parts = titles[column].split(QRegularExpression(QStringLiteral("[|\\n]")));
        m_depth = qMax(m_depth, int(parts.size()));
        Node* at = m_root.get();
        for (int level = 0; level < parts.size(); ++level) {
            const bool leaf = level == parts.size() - 1;
            // Only the newest sibling can be widened; the same heading further left, with another
            // in between, stays a cell of its own.
            Node* last = at->Children.empty() ? nullptr : at->Children.back().get();
            // A part heads the column beside when the parts above it are the same and neither ends there.
            if (!leaf && last && !last->Leaf && last->Text == parts[level] && last->Last == column - 1) {
                last->Last = column;
                at = last;
                continue;
            }
            auto node = std::make_unique<Node>();
            node->Text = parts[level];
            node->First = node->Last = column;
            node->Parent = at;
            node->Leaf = leaf;
            at->Children.push_back(std::move(node));
            at = at->Children.back().get();
        }
    }
    endResetModel();
}

// An invalid index stands for the root. The pointers in the indexes hold only until SetTitles
// resets the model and frees the old nodes.
TTitleTreeModel::Node* TTitleTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex TTitleTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    Node* p = NodeOf(parent);
    if (row >= int(p->Children.size()))
        return QModelIndex();
    return createIndex(row, 0, p->Children[row].get());
}

QModelIndex TTitleTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    // The invisible root is never handed out, so the nodes directly under it report an invalid
    // parent.
    Node* p = NodeOf(child)->Parent;
    if (!p || p == m_root.get())
        return QModelIndex();
    return createIndex(p->Row(), 0, p);
}

int TTitleTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(NodeOf(parent)->Children.size());
}

int TTitleTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TTitleTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Node* n = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole: return n->Text;
    // Paint reads the first column from this role and the last from the one after it.
    case Qt::UserRole: return n->First;
    case Qt::UserRole + 1: return n->Last;
    default: return QVariant();
    }
}

TSpannedTitles::TSpannedTitles(QHeaderView* header) : QObject(header), m_header(header), m_titles(new TTitleTreeModel(this))
{
    // A header view draws on its viewport, so that is the widget whose paint events have to be
    // caught.
    header->viewport()->installEventFilter(this);
}

// Takes the titles by column index from the header's model; without a model the list is empty and
// so is the tree.
void TSpannedTitles::Refresh()
{
    QStringList titles;
    if (m_header->model())
        for (int i = 0; i < m_header->count(); ++i)
            titles << m_header->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    m_titles->SetTitles(titles);
}

bool TSpannedTitles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_header->viewport() || event->type() != QEvent::Paint)
        return false;
    // Returning true afterwards keeps the header's own painting from running over the spanned
    // cells. Every other event passes through.
    Paint();
    return true;
}

void TSpannedTitles::Paint()
{
    Refresh();
    QPainter painter(m_header->viewport());
    // Without titles the depth is 0, and the lower bound keeps the division below valid.
    const int depth = qMax(1, m_titles->Depth());
    const int rowHeight = qMax(1, m_header->height() / depth);
    // Depth first: a part's cell spans its columns; a column's last part reaches the bottom.
    std::function<void(const QModelIndex&, int)> paint = [&](const QModelIndex& parent, int level) {
        for (int row = 0; row < m_titles->rowCount(parent); ++row) {
            const QModelIndex at = m_titles->index(row, 0, parent);
            const int first = at.data(Qt::UserRole).toInt(), last = at.data(Qt::UserRole + 1).toInt();
            int left = -1, right = -1;
            for (int c = first; c <= last; ++c) {
                // Hidden columns do not widen a cell, and a part whose columns are all hidden
                // keeps left at -1 and is not drawn.
                if (m_header->isSectionHidden(c) || m_header->sectionSize(c) == 0)
                    continue;
                const int x = m_header->sectionViewportPosition(c);
                left = left < 0 ? x : qMin(left, x);
                right = qMax(right, x + m_header->sectionSize(c));
            }
            const bool leaf = m_titles->rowCount(at) == 0;
            if (left >= 0 && right > left) {
                QStyleOptionHeader option;
                option.initFrom(m_header);
                option.orientation = Qt::Horizontal;
                const int bottom = leaf ? m_header->height() : (level + 1) * rowHeight;
                option.rect = QRect(left, level * rowHeight, right - left, bottom - level * rowHeight);
                option.text = at.data().toString();
                option.textAlignment = Qt::AlignCenter;
                option.section = first;
                option.position = QStyleOptionHeader::Middle;
                m_header->style()->drawControl(QStyle::CE_Header, &option, &painter, m_header);
            }
            paint(at, level + 1);
        }
    };
    paint(QModelIndex(), 0);
}

// ---- The lists' common part

TPjListBaseForm::TPjListBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, int ALevel3)
    : TQueryListBaseForm(AControlForm, AIndex, ASheet), m_level3(ALevel3)
{
    TakesHandOver(PjData);
    actReturn->setText(QStringLiteral("返回"));
}

void TPjListBaseForm::HandedOver()
{
    m_caption = PjData.Title;
    // The columns are set for the new hand-over before its dataset is closed, so the list starts
    // empty and no rows of an earlier load remain until a node loads it.
    ShowList();
    Shown().Close();
    ShowDataSetState(&Shown());
}

void TPjListBaseForm::NodeChanged(const TNaviNode* ANode, int AParam)
{
    if (AParam == -1 || !ANode)
        return;
    // Comes before LoadData, which reads the school and the class or grade from CurNode.
    SetCurNode(ANode);
    // Level 2 is a class on the query page and a grade on the statistics page; each page's
    // LoadData passes Level2Code accordingly. At any other level the list is closed and the page
    // may show its own hint.
    if (ANode->Level == 2) {
        SetPanelCaption(QStringLiteral("%1(%2)").arg(PjData.Title, ANode->Level2Name));
        LoadData();
    } else {
        Shown().Close();
        SetPanelCaption(PjData.Title);
        NodeAboveGrade(ANode);
    }
    SetLoadedNode(ANode);
    ShowDataSetState(&Shown());
}

void TPjListBaseForm::actReturnExecute()
{
    TargetPage = 0;
    SwitchPage();
}

QString TPjListBaseForm::ExportToExcel(bool Preview, const QString& FileName)
{
    if (Preview)
        return TQueryListBaseForm::ExportToExcel(Preview, FileName);
    // The workbook is titled as the grid is, in the grid's title lines, not by the fields' names.
    const QString target = ChangeFileExt(FileName, QStringLiteral(".xlsx"));
    TXlsxSheetOptions options;
    options.SheetName = GetExportFileName();
    // Follows the grid's mode, so the "|" titles of the all-items list become title lines in the
    // workbook as well.
    options.MultiTitle = dbgResult->UseMultiTitle();
    WriteXlsxSheet(GridExportColumns(*dbgResult), target, options);
    return target;
}

// ---- The query page

TPjQueryListForm::TPjQueryListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjListBaseForm(AControlForm, AIndex, ASheet, 308)
{
    for (auto [ds, name] : {std::pair{&cdsStudents, "cdsStudents"}, {&cdsOne, "cdsOne"}, {&cdsAllPj, "cdsAllPj"}, {&cdsTotalPj, "cdsTotalPj"}})
        ds->SetName(QLatin1String(name));
    hdrResult = new TSpannedTitles(dbgResult->horizontalHeader());
    hdrResult->setObjectName(QStringLiteral("hdrResult"));
}

void TPjQueryListForm::AfterOpen()
{
    TQueryListBaseForm::AfterOpen();
    UsesIndex = true;
    std::vector<std::pair<QString, int>> all{{QStringLiteral("BNBH"), 10}, {QStringLiteral("XH"), 21}, {QStringLiteral("XM"), 30},
                                             {QStringLiteral("WPXM"), 0},  {QStringLiteral("YPXM"), 0}};
    for (const ItemColumn& i : kItems)
        all.emplace_back(QLatin1String(i.Field), 1);
    CreateFields(cdsAllPj, all);
    std::vector<std::pair<QString, int>> totals{
        {QStringLiteral("BNBH"), 10}, {QStringLiteral("XH"), 21}, {QStringLiteral("XM"), 30}, {QStringLiteral("PJJG"), 8}};
    // One character per domain holds its level, while PJJG holds the text of LevelCounts, such as
    // "2A1P1E".
    for (const ItemColumn& d : kDomains)
        totals.emplace_back(QLatin1String(d.Field), 1);
    CreateFields(cdsTotalPj, totals);
    // CreateFields leaves both datasets open. They are closed so that the page starts without a
    // list, and LoadData reopens the one it needs from the kept definitions.
    cdsAllPj.Close();
    cdsTotalPj.Close();
    SendToMainWindow(WM_FORM_READY);
}

void TPjQueryListForm::ShowList()
{
    std::vector<teqa::ColumnDesc> columns{{"BNBH", "班内编号"}, {"XM", "姓名"}};
    if (PjData.AllItems) {
        columns.insert(columns.end(), {{"WPXM", "未评项目数"}, {"YPXM", "已评项目数"}});
        for (const ItemColumn& i : kItems)
            columns.push_back({i.Field, i.Title});
    } else {
        columns.push_back({"PJJG", "评价结果"});
        for (const ItemColumn& d : kDomains)
            columns.push_back({d.Field, d.Title});
    }
    // Only the titles of kItems have parts to span; the domain list keeps a single title line.
    dbgResult->SetUseMultiTitle(PjData.AllItems);
    SetDataSource(PjData.AllItems ? &dsAllPj : &dsTotalPj);
    ShowColumns(dbgResult, columns);
    for (int i = 0; i < dbgResult->ColumnCount(); ++i)
        dbgResult->Column(i)->Alignment = Qt::AlignCenter;
    // Each hand-over lets the no-class hint appear again.
    ShowClassHint = true;
}

void TPjQueryListForm::NodeAboveGrade(const TNaviNode* ANode)
{
    // Only a level 1 node with nothing under it gets the hint, and a missing ControlPanel counts
    // as nothing under it.
    if (ANode->Level == 1 && ShowClassHint && !(ControlPanel && ControlPanel->ChildCount > 0))
        ShowIndexEmpty(QStringLiteral("本校当前学期未设置普高班或班级已毕业，请联系本校学籍管理人员在<年级与班级管理>功能中设置好班级。"),
                       ShowClassHint, QString(), true);
}

// One call fetches the students and one more each student's levels, so a class of 40 takes 41
// calls. Each answer becomes one display row.
void TPjQueryListForm::LoadData()
{
    TClientDataSet& shown = Shown();
    // The first load after opening or a hand-over finds the dataset closed; a later one finds it
    // open with the rows of the class before, which are emptied next.
    if (!shown.Active())
        shown.CreateDataSet();
    shown.EmptyDataSet();
    const auto call = [&](int op, const QString& xh) {
        return teqa::openProc(query::Proc, op, protocol::Values<query::Proc>{
                                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", CurNode.Level1Code},
                                                   {"class", CurNode.Level2Code}, {"className", CurNode.Level2Name}, {"XH", xh},
                                                   {"students", 0}});
    };
    LoadUnderProgress(dbgResult, shown, 0, [&] {
        cdsStudents.SetData(call(query::Students, QString()));
        // The number of steps is known only after the students have arrived, which is why the
        // window was opened with 0.
        ProgressForm->ProgressStart(cdsStudents.RecordCount(), true);
        int step = 0;
        for (cdsStudents.First(); !cdsStudents.Eof(); cdsStudents.Next()) {
            // A stop leaves only the inner function: the rows built so far stay, and the change
            // log below is still merged.
            if (ProgressForm->ProgressStep(++step, QStringLiteral("正在获取%1的评价信息...").arg(FieldText(cdsStudents, "XM"))))
                return;
            cdsOne.SetData(call(PjData.AllItems ? query::StudentLevels : query::DomainLevels, FieldText(cdsStudents, "XH")));
            shown.Append();
            for (const char* f : {"BNBH", "XH", "XM"})
                shown.FieldByName(QLatin1String(f))->SetAsString(FieldText(cdsStudents, f));
            QStringList levels;
            QSet<QString> filled;
            for (cdsOne.First(); !cdsOne.Eof(); cdsOne.Next()) {
                const QString level = FieldText(cdsOne, "JFDJSM");
                levels << level;
                // A row whose item has no column is skipped here, but its level is already in the
                // list that PJJG counts.
                if (TField* field = shown.FindField(QLatin1Char('X') + FieldText(cdsOne, "PJFLGZM").trimmed())) {
                    field->SetAsString(level);
                    // A set, so two rows of the same item count once among the rated ones.
                    filled.insert(field->FieldName());
                }
            }
            if (PjData.AllItems) {
                // Only an item that has its column counts: a row of any other item shows nowhere.
                shown.FieldByName(QStringLiteral("YPXM"))->SetAsInteger(int(filled.size()));
                // With 23 items and 5 of them filled, 18 remain unrated.
                shown.FieldByName(QStringLiteral("WPXM"))->SetAsInteger(kItemCount - int(filled.size()));
            } else {
                shown.FieldByName(QStringLiteral("PJJG"))->SetAsString(PjQuery::LevelCounts(levels));
            }
            shown.Post();
        }
    });
    // The rows are for display only; merging them keeps them from standing as pending changes.
    shown.MergeChangeLog();
}

// ---- The statistics page

TPjTjListForm::TPjTjListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjListBaseForm(AControlForm, AIndex, ASheet, 347)
{
    for (auto [ds, name] : {std::pair{&cdsClasses, "cdsClasses"}, {&cdsOne, "cdsOne"}, {&cdsPj, "cdsPj"}, {&cdsZP, "cdsZP"}})
        ds->SetName(QLatin1String(name));
    EnableWhen(actExport, [this] { return Shown().Active(); });
    EnableWhen(actDY, [this] { return Shown().Active(); });
    pnlSelXm = new QWidget(this);
    pnlSelXm->setObjectName(QStringLiteral("pnlSelXm"));
    auto* row = new QHBoxLayout(pnlSelXm);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel(QStringLiteral("统计项目："), pnlSelXm));
    cedtPjItem = new QLineEdit(pnlSelXm);
    cedtPjItem->setObjectName(QStringLiteral("cedtPjItem"));
    cedtPjItem->setReadOnly(true);
    row->addWidget(cedtPjItem);
    actSelectItem = AddPageAction(QStringLiteral("选择统计项目"), QStringLiteral("选择要统计的评价项目"), &TPjTjListForm::actSelectItemExecute,
                                  [this] { return CurNode.Level > 0; });
    actSelectItem->setObjectName(QStringLiteral("actSelectItem"));
    auto* button = new QPushButton(pnlSelXm);
    button->setObjectName(QStringLiteral("btnSelectItem"));
    button->setText(actSelectItem->text());
    button->setToolTip(actSelectItem->toolTip());
    connect(button, &QPushButton::clicked, actSelectItem, &QAction::trigger);
    // The button is not bound to the action, so its enabled state is copied whenever the action
    // changes, and its click triggers the action.
    connect(actSelectItem, &QAction::changed, button, [this, button] { button->setEnabled(actSelectItem->isEnabled()); });
    row->addWidget(button);
    row->addStretch(1);
    // Relies on the page's layout being a vertical box; index 1 puts the panel right after its
    // first entry.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, pnlSelXm);
}

void TPjTjListForm::AfterOpen()
{
    TQueryListBaseForm::AfterOpen();
    UsesIndex = true;
    SendToMainWindow(WM_FORM_READY);
}

void TPjTjListForm::ShowList()
{
    // An item is chosen only when single items are counted; the domain statistics need none.
    pnlSelXm->setVisible(PjData.AllItems);
    std::vector<teqa::ColumnDesc> columns{{"BJMC", "班级名称"}, {"XSS", "班级人数"}};
    if (PjData.AllItems) {
        columns.insert(columns.end(), {{"W_COUNT", "未评人数"}, {"A_BL", "A 人数"}, {"P_BL", "P 人数"}, {"E_BL", "E 人数"}});
    } else {
        columns.insert(columns.end(), {{"A4_BL", "4A 人数"}, {"A3_BL", "3A 人数"}, {"A2_BL", "2A 人数"}, {"A1_BL", "1A 人数"},
                                       {"E4_BL", "4E 人数"}, {"E3_BL", "3E 人数"}, {"E2_BL", "2E 人数"}, {"E1_BL", "1E 人数"},
                                       {"QYP_BL", "全部已评"}, {"YP3_BL", "三项已评"}, {"YP2_BL", "二项已评"}, {"YP1_BL", "一项已评"},
                                       {"QWP_BL", "全部未评"}});
    }
    SetDataSource(PjData.AllItems ? &dsPj : &dsZP);
    ShowColumns(dbgResult, columns);
    // The total stays the last row.
    dbgResult->SetAutoSortMarking(false);
}

void TPjTjListForm::actSelectItemExecute()
{
    QString code, name;
    // Cancelling keeps the item chosen before, along with its rows.
    if (ShowTjItem(code, name) != QDialog::Accepted)
        return;
    ItemCode = code;
    cedtPjItem->setText(name);
    // Above a grade there is nothing to count yet; the item is kept and used when a grade node is
    // chosen.
    if (CurNode.Level == 2)
        LoadData();
    ShowDataSetState(&Shown());
}

void TPjTjListForm::LoadData()
{
    TClientDataSet& shown = Shown();
    // Closed rather than emptied, because the first class's answer brings the fields with it.
    // Without an item the list stays closed, which also disables export and printing.
    shown.Close();
    if (PjData.AllItems && cedtPjItem->text().isEmpty())
        return;
    const QString grade = CurNode.Level2Code;
    const auto call = [&](int op, const QString& bjbh, const QString& bjmc, int students, const QString& item) {
        return teqa::openProc(query::Proc, op,
                              protocol::Values<query::Proc>{{"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                            {"school", CurNode.Level1Code}, {"grade", grade}, {"class", bjbh},
                                                            {"className", bjmc}, {"students", students}, {"item", item}});
    };
    bool complete = false;
    LoadUnderProgress(dbgResult, shown, 0, [&] {
        cdsClasses.SetData(call(query::Classes, QString(), QString(), 0, QString()));
        ProgressForm->ProgressStart(cdsClasses.RecordCount() + 2, true);
        int step = 0;
        for (cdsClasses.First(); !cdsClasses.Eof(); cdsClasses.Next()) {
            const QString bjmc = FieldText(cdsClasses, "BJMC");
            if (ProgressForm->ProgressStep(++step, QStringLiteral("正在获取%1班的评价信息...").arg(bjmc)))
                return;
            const QByteArray row = call(PjData.AllItems ? query::ItemCounts : query::DomainCounts, FieldText(cdsClasses, "BJBH"), bjmc,
                                        cdsClasses.FieldByName(QStringLiteral("XSS"))->AsInteger(),
                                        PjData.AllItems ? ItemCode : QString());
            // The first answer defines the dataset and the later ones are appended to it, so the
            // procedure must return the same fields for every class.
            if (shown.Active())
                shown.AppendData(row);
            else
                shown.SetData(row);
        }
        complete = true;
    });
    // After a stop the rows loaded so far stay without a total, which would otherwise cover only
    // some of the classes. A grade without classes never opens the dataset.
    if (!complete || !shown.Active())
        return;
    // The grade's total: the classes' counts summed, each with its share of all students.
    int students = 0, unrated = 0;
    std::vector<const char*> counted = PjData.AllItems ? std::vector<const char*>{"A_BL", "P_BL", "E_BL"}
                                                       : std::vector<const char*>(std::begin(kZpCounts), std::end(kZpCounts));
    std::vector<int> sums(counted.size(), 0);
    for (shown.First(); !shown.Eof(); shown.Next()) {
        students += shown.FieldByName(QStringLiteral("XSS"))->AsInteger();
        if (PjData.AllItems)
            unrated += shown.FieldByName(QStringLiteral("W_COUNT"))->AsInteger();
        // These cells are text, so CountOf takes the number out of each, while XSS and W_COUNT are
        // read as integers.
        for (size_t i = 0; i < counted.size(); ++i)
            sums[i] += PjResultInfo::CountOf(FieldText(shown, counted[i]));
    }
    // Appended only after the summing loop, so the total never counts itself.
    shown.Append();
    shown.FieldByName(QStringLiteral("BJMC"))->SetAsString(QStringLiteral("全年级"));
    shown.FieldByName(QStringLiteral("XSS"))->SetAsInteger(students);
    if (PjData.AllItems)
        shown.FieldByName(QStringLiteral("W_COUNT"))->SetAsInteger(unrated);
    // Counts of 12, 8 and 10 among 120 students give "30 (25.00%)" for an item and "30 (25%)" for
    // the domains.
    for (size_t i = 0; i < counted.size(); ++i)
        shown.FieldByName(QLatin1String(counted[i]))->SetAsString(PjQuery::TotalText(sums[i], students, PjData.AllItems ? 2 : 0));
    shown.Post();
    shown.MergeChangeLog();
    // The progress run went to the first row before the total existed, and the append has since
    // made the total current.
    shown.First();
}

// ---- The item tree

TPjTjItemForm::TPjTjItemForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("选择统计项目"));
    resize(360, 460);
    cdsMbPJFLGZ.SetName(QStringLiteral("cdsMbPJFLGZ"));
    BodyLayout()->addWidget(new QLabel(QStringLiteral("提示：选中项目后按确定或双击返回"), Body()));
    tvPJFLGZ = new QTreeWidget(Body());
    tvPJFLGZ->setObjectName(QStringLiteral("tvPJFLGZ"));
    tvPJFLGZ->setHeaderHidden(true);
    tvPJFLGZ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BodyLayout()->addWidget(tvPJFLGZ, 1);
    // Without the data module the table stays closed, BuildTree leaves the tree empty, and OK can
    // never be enabled.
    if (MBDataModule)
        MBDataModule->LoadCodeTable(cdsMbPJFLGZ, QStringLiteral("PJFLGZ"));
    BuildTree();
    // Switched off after the tree is filled and before the signal is connected, so only an item
    // made current later enables it.
    actOk->setEnabled(false);
    connect(tvPJFLGZ, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { actOk->setEnabled(item != nullptr); });
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
    connect(tvPJFLGZ, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click accepts under the same condition as the button.
        if (actOk->isEnabled())
            accept();
    });
}

void TPjTjItemForm::BuildTree()
{
    tvPJFLGZ->clear();
    if (!cdsMbPJFLGZ.Active())
        return;
    // The items in the table's order; a code's level is where its trailing zeros begin.
    QList<QPair<QString, QString>> rows;
    for (cdsMbPJFLGZ.First(); !cdsMbPJFLGZ.Eof(); cdsMbPJFLGZ.Next()) {
        QString name;
        // The name field is looked for regardless of case; a table without it gives items with
        // empty names.
        for (int i = 0; i < cdsMbPJFLGZ.FieldCount(); ++i) {
            const QString field = cdsMbPJFLGZ.Fields(i)->FieldName();
            if (field.compare(QLatin1String("PJFLGZSM"), Qt::CaseInsensitive) == 0)
                name = cdsMbPJFLGZ.Fields(i)->AsString();
        }
        rows.append({FieldText(cdsMbPJFLGZ, "PJFLGZM").trimmed(), name});
    }
    const auto under = [&](const QString& prefix) {
        // "prefix_" followed by zeros up to four places, other than prefix followed by zeros only.
        QList<QPair<QString, QString>> found;
        // The places left after the prefix and one more digit. For the prefix "1" that is 2, so
        // 1100 and 1200 match, while 1000 has a zero after the prefix and 1110 does not end in two
        // zeros.
        const int zeros = 3 - int(prefix.size());
        for (const auto& r : rows)
            if (r.first.size() == 4 && r.first.startsWith(prefix) && r.first.mid(prefix.size() + 1) == QString(zeros, u'0')
                && r.first.at(prefix.size()) != u'0')
                found.append(r);
        return found;
    };
    std::function<void(QTreeWidgetItem*, const QString&)> add = [&](QTreeWidgetItem* parent, const QString& prefix) {
        // A prefix of four digits has no place left for a lower level, which ends the recursion.
        if (prefix.size() > 3)
            return;
        for (const auto& [code, name] : under(prefix)) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvPJFLGZ);
            item->setText(0, QString(name).remove(QRegularExpression(QStringLiteral("\\s+$"))));
            // ShowTjItem reads the code back from this role.
            item->setData(0, Qt::UserRole, code);
            // The prefix grows by the item's own digit: under "1", item 1200 goes on with "12" and
            // finds 1210 and 1220.
            add(item, code.left(prefix.size() + 1));
        }
    };
    // The empty prefix finds the codes with one digit and three zeros, such as 1000, which become
    // the top items.
    add(nullptr, QString());
}

int ShowTjItem(QString& ACode, QString& AName)
{
    TPjTjItemForm form;
    const int result = UiSeams::ExecModal(form);
    // The code and name are written only when the dialog was accepted with an item current;
    // otherwise the caller's values stay as they were.
    if (result == QDialog::Accepted && form.tvPJFLGZ->currentItem()) {
        ACode = form.tvPJFLGZ->currentItem()->data(0, Qt::UserRole).toString();
        AName = form.tvPJFLGZ->currentItem()->text(0);
    }
    return result;
}
