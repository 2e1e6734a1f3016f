/*
 * Edits the largest A and E shares of the evaluation items for one grade of a school, shown as a
 * tree. LoadNode() merges the item table, the stored shares, the county's shares and the head
 * counts into cdsPJBL; TPjblTreeModel shows those rows and writes edits back into them; SaveData()
 * checks them, rebuilds cdsStored from them and sends it. The model remembers row numbers and
 * hears nothing of changes made directly in the dataset, so these must be followed by
 * ReopenTree(). A small dialog at the end collects the shares for setting all items at once.
 */
#include "admin/ConfigPjblMFrm.h"

#include "admin/RightGrants.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "protocol/Admin.h"
#include "protocol/Evaluation.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {

namespace pj = protocol::open_sys_pj_bl;

// Fills the county columns where no share came back. It is not a number, so the tree shows it
// unchanged, and the save check receives it as the county's share.
const QString kNotSet = QStringLiteral("未设置");

struct TreeColumn {
    const char* Field;
    const char* Caption;
    bool Editable;
    const char* Pick = nullptr; // a school's share: shown with two decimals, its editor offers this value
};

// The position in this array is the model's column number, and Field must name a field that the
// form's constructor adds to cdsPJBL. Column 0 carries the tree's branches.
const TreeColumn kColumns[] = {{"PJFLGZSM", "评价项目", false},     {"A_MAX", "本校A比例", true, "25"},
                               {"E_MAX", "本校E比例", true, "5"},   {"STU_COUNT", "本校人数", false},
                               {"A_MAX_ALL", "全县区A比例", false}, {"E_MAX_ALL", "全县区E比例", false},
                               {"STU_COUNT_ALL", "全县区总人数", false}};

// A share cell is edited in a box that offers its column's usual value and takes any text, which
// the save checks as typed.
class TShareDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const char* pick = kColumns[index.column()].Pick;
        if (!pick)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItem(QLatin1String(pick));
        return box;
    }
    // The text is set directly because the list holds just the usual value; a stored 30 could not
    // be selected from a list containing 25.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setEditText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

// The ratio rows as the items' tree (parent by SJPJFLM). It reads the rows where they are and
// writes an edited share into its row; Rebuild follows changes made in bulk.
class TPjblTreeModel : public QAbstractItemModel {
public:
    // Keeps a reference to the dataset, not a copy, and has no nodes until the first Rebuild().
    TPjblTreeModel(TClientDataSet& ADataSet, QObject* parent) : QAbstractItemModel(parent), m_ds(ADataSet) {}

    // Works in two passes, since a parent may stand after its child: the first makes a node for
    // each row and maps codes to rows, the second links them. If row 0 has code 10 and row 1 has
    // code 11 with parent 10, node 1 gets parent 0 and position 0. A closed dataset gives an empty
    // tree.
    void Rebuild()
    {
        beginResetModel();
        m_nodes.clear();
        m_roots.clear();
        if (m_ds.Active()) {
            const int code = m_ds.FieldByName(QStringLiteral("PJFLGZM"))->Index();
            const int parent = m_ds.FieldByName(QStringLiteral("SJPJFLM"))->Index();
            QHash<QString, int> byCode;
            for (int r = 0; r < m_ds.RowCount(); ++r) {
                m_nodes.append({r, -1, 0, {}});
                // When a code occurs twice, the later row replaces the earlier one in the map and
                // receives the children.
                byCode.insert(m_ds.TextAt(r, code), r);
            }
            for (int r = 0; r < m_nodes.size(); ++r) {
                const int p = byCode.value(m_ds.TextAt(r, parent), -1);
                // An unknown or own parent makes the item a root, so no item is lost from view.
                Node& n = m_nodes[r];
                n.Parent = p == r ? -1 : p;
                QList<int>& siblings = n.Parent < 0 ? m_roots : m_nodes[n.Parent].Children;
                // Read before the append, so it equals the node's index among its siblings;
                // parent() depends on this to rebuild the parent's row.
                n.Position = int(siblings.size());
                siblings.append(r);
            }
        }
        endResetModel();
    }

    // The index carries the node's number as its internal id. That number is also the dataset row,
    // so the other methods get from an index to its data without a search.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        const QList<int>& list = parent.isValid() ? m_nodes[int(parent.internalId())].Children : m_roots;
        if (row < 0 || row >= list.size() || column < 0 || column >= columnCount())
            return {};
        return createIndex(row, column, quintptr(list[row]));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        const int p = m_nodes[int(child.internalId())].Parent;
        // A parent index is given in column 0, which is where rowCount() reports children.
        return p < 0 ? QModelIndex() : createIndex(m_nodes[p].Position, 0, quintptr(p));
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        return int((parent.isValid() ? m_nodes[int(parent.internalId())].Children : m_roots).size());
    }
    int columnCount(const QModelIndex& = {}) const override { return int(std::size(kColumns)); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
            return QString::fromUtf8(kColumns[section].Caption);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return kColumns[index.column()].Editable ? base | Qt::ItemIsEditable : base;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        // Read live from the dataset, so an edited cell needs no copy in the model.
        const QString text = m_ds.TextAt(m_nodes[int(index.internalId())].Row, FieldIndex(index.column()));
        // A share shows as a percentage with two decimals; a text that is no number shows as typed.
        bool number = false;
        const double share = text.toDouble(&number);
        // Rounding is for display: a stored 25 shows as 25.00, while the edit role still returns
        // 25, so opening an editor cannot alter the share. The county columns have no Pick and
        // show their text as stored.
        if (role == Qt::DisplayRole && kColumns[index.column()].Pick && number)
            return QString::number(share, 'f', 2);
        return text;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || !kColumns[index.column()].Editable)
            return false;
        const QString text = value.toString().trimmed();
        const int row = m_nodes[int(index.internalId())].Row;
        // An unchanged text ends here, so opening and leaving a cell does not put the row into the
        // change log.
        if (m_ds.TextAt(row, FieldIndex(index.column())) == text)
            return false;
        // Record numbers count from 1 and nodes from 0. This also moves the dataset's current
        // record to the edited row.
        m_ds.SetRecNo(row + 1);
        m_ds.Edit();
        m_ds.FieldByName(QLatin1String(kColumns[index.column()].Field))->SetAsString(text);
        m_ds.Post();
        emit dataChanged(index, index);
        return true;
    }

private:
    struct Node {
        int Row;      // the row's position in the dataset
        int Parent;   // the parent node, -1 for a root
        int Position; // among its siblings
        QList<int> Children;
    };
    int FieldIndex(int column) const { return m_ds.FieldByName(QLatin1String(kColumns[column].Field))->Index(); }

    TClientDataSet& m_ds;
    QList<Node> m_nodes; // one per dataset row, in row order
    QList<int> m_roots;
};

TConfigPjblManForm::TConfigPjblManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    UsesIndex = true;
    DataLevels = nlClass; // a grade under a school
    TableName = QStringLiteral("SYS_PJ_BL");
    cdsPJBL.SetName(QStringLiteral("cdsPJBL"));
    const struct {
        const char* Name;
        int Size;
    } fields[] = {{"PJFLGZM", 4}, {"PJFLGZSM", 30}, {"SJPJFLM", 4},    {"A_MAX", 6},         {"E_MAX", 6},
                  {"STU_COUNT", 10}, {"A_MAX_ALL", 6}, {"E_MAX_ALL", 6}, {"STU_COUNT_ALL", 10}};
    // The shares stay text, as stored: a share is checked as typed, never rounded on the way.
    for (const auto& f : fields)
        cdsPJBL.AddField(QLatin1String(f.Name), ftString, f.Size);
    dsPJBL.SetDataSet(&cdsPJBL);

    // The model must be set on the view with its dataset's fields already defined; it stays empty
    // until LoadNode() has filled the rows.
    TreeModel = new TPjblTreeModel(cdsPJBL, this);
    tvResult = new QTreeView(pnlMain);
    tvResult->setObjectName(QStringLiteral("tvResult"));
    tvResult->setModel(TreeModel);
    tvResult->setItemDelegate(new TShareDelegate(tvResult));
    tvResult->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    tvResult->header()->resizeSection(0, 260);
    tvResult->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cast relies on the panel having a box layout; the stretch of 1 lets the tree take the
    // spare height.
    static_cast<QBoxLayout*>(pnlMain->layout())->addWidget(tvResult, 1);

    // Items come from the code table: the grade's rows are never added or deleted here.
    HideBaseActions({actInsert, actDelete}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete}, [] { return false; });
    const auto open = [this] { return cdsPJBL.Active(); };
    // Copying is barred while there are unsaved edits: the call sends just the school and grade
    // codes, so the edits on screen would not be part of what the server copies.
    actCopy = AddPageAction(QStringLiteral("复制到..."), QString(), &TConfigPjblManForm::actCopyExecute,
                            [this, open] { return open() && !IsModified(); }, OnFuncPanel);
    actAllSet = AddPageAction(QStringLiteral("批量设置"), QString(), &TConfigPjblManForm::actAllSetExecute, open, OnFuncPanel);
    actClearAll = AddPageAction(QStringLiteral("清除所有"), QString(), &TConfigPjblManForm::actClearAllExecute, open, OnFuncPanel);
    AddReturnAction();
}

TConfigPjblManForm::~TConfigPjblManForm() = default;

// School code, then grade code: the positional parameters of all four operations used here, the
// three reads and the copy.
QVariantList TConfigPjblManForm::Values() const
{
    return {CurNode.Level1Code, CurNode.Level2Code};
}

// The tree is reopened after the dataset is closed, because Rebuild() then finds it inactive and
// drops nodes that would point at rows no longer there.
void TConfigPjblManForm::CloseForHandOver()
{
    SetDataSource(&dsPJBL);
    cdsPJBL.Close();
    ReopenTree();
    lblInfo->setText(QStringLiteral("提示: 请在表格内输入0-100的最大A和E比例，全县区最大A比例和E比例由地市教育局设置。"));
}

QString TConfigPjblManForm::NodePanelCaption() const
{
    const QString caption = QStringLiteral("各年级普高综合素质评价等第比例设置");
    return CurNode.Level == 2 ? caption + QStringLiteral("(") + CurNode.Level1Name + CurNode.Level2Name + QStringLiteral(")") : caption;
}

// Resetting the model makes the view forget which branches were open, so they are expanded again.
void TConfigPjblManForm::ReopenTree()
{
    TreeModel->Rebuild();
    tvResult->expandAll();
}

// The rows come from the item table, so an item without a stored share still appears, with empty
// cells. The other sets are then laid over these rows by item code, which is why the table has to
// be read first.
void TConfigPjblManForm::LoadNode()
{
    cdsCounts.SetData(teqa::openProc(pj::Proc, pj::Counts, Values()));
    cdsCounty.SetData(teqa::openProc(pj::Proc, pj::CountyShares, Values()));
    // The dataset stays unhooked from the form until the fill is complete; RehookDataSet() below
    // is the other half of the pair.
    UnhookDataSet(&cdsPJBL);
    cdsStored.SetData(teqa::openProc(pj::Proc, pj::Stored, Values()));
    // The first node finds the dataset closed and creates it; later ones recreate it, which
    // removes the previous grade's rows.
    if (cdsPJBL.Active())
        RecreateClientDataSet(cdsPJBL);
    else
        cdsPJBL.CreateDataSet();
    TClientDataSet* items = MBDataModule->CodeTableSource(QStringLiteral("dsPJFLGZ"))->DataSet();
    for (items->First(); !items->Eof(); items->Next()) {
        cdsPJBL.Append();
        for (const char* f : {"PJFLGZM", "PJFLGZSM", "SJPJFLM"})
            cdsPJBL.FieldByName(QLatin1String(f))->SetAsString(FieldText(*items, f));
        cdsPJBL.Post();
    }
    // Copies two shares from a result set into the row with the same item code. A code missing
    // from the item table is passed over.
    const auto copy = [this](TClientDataSet& from, const char* a, const char* e) {
        for (from.First(); !from.Eof(); from.Next()) {
            if (!cdsPJBL.Locate(QStringLiteral("PJFLGZM"), FieldText(from, "PJFLGZM")))
                continue;
            cdsPJBL.Edit();
            cdsPJBL.FieldByName(QLatin1String(a))->SetAsString(FieldText(from, a));
            cdsPJBL.FieldByName(QLatin1String(e))->SetAsString(FieldText(from, e));
            cdsPJBL.Post();
        }
    };
    copy(cdsStored, "A_MAX", "E_MAX");
    copy(cdsCounty, "A_MAX_ALL", "E_MAX_ALL");
    // Must follow the copying of the county's shares, so that the text goes only into the gaps.
    for (cdsPJBL.First(); !cdsPJBL.Eof(); cdsPJBL.Next())
        for (const char* f : {"A_MAX_ALL", "E_MAX_ALL"})
            if (FieldText(cdsPJBL, f).trimmed().isEmpty()) {
                cdsPJBL.Edit();
                cdsPJBL.FieldByName(QLatin1String(f))->SetAsString(kNotSet);
                cdsPJBL.Post();
            }
    // Both counts apply to the whole grade, so the same number is written to all rows.
    SetFieldForAll(cdsPJBL, QStringLiteral("STU_COUNT"), FieldText(cdsCounts, "STU_COUNT"));
    SetFieldForAll(cdsPJBL, QStringLiteral("STU_COUNT_ALL"), FieldText(cdsCounts, "STU_COUNT_ALL"));
    RehookDataSet(&cdsPJBL, true);
    cdsPJBL.First();
    ReopenTree();
}

// For one item the checks run A, E without the county's share and then A, E with it. The order
// holds within an item, so a fault in an earlier row is found before those in later rows.
void TConfigPjblManForm::CheckRatios()
{
    for (cdsPJBL.First(); !cdsPJBL.Eof(); cdsPJBL.Next()) {
        const QString item = FieldText(cdsPJBL, "PJFLGZSM");
        const struct {
            const char* Own;
            const char* County;
            const char* Letter;
        } shares[] = {{"A_MAX", "A_MAX_ALL", "A"}, {"E_MAX", "E_MAX_ALL", "E"}};
        // Both legal first, so that a wrong number is named before a missing one.
        for (bool legalOnly : {true, false})
            for (const auto& s : shares) {
                const QString fault = protocol::SchoolShareFault(item, s.Letter, FieldText(cdsPJBL, s.Own),
                                                                 legalOnly ? QString() : FieldText(cdsPJBL, s.County));
                Check(!fault.isEmpty(), fault, tvResult);
            }
    }
}

// Replaces the stored set instead of updating it: the loaded rows are deleted and one new row is
// added for each item, with a new GUID. The county's shares and the head counts are not copied, as
// they are display only.
void TConfigPjblManForm::BuildSaveRows()
{
    // Deleting the first row until none is left avoids stepping through a set that shrinks under
    // the loop.
    while (!cdsStored.IsEmpty()) {
        cdsStored.First();
        cdsStored.Delete();
    }
    for (cdsPJBL.First(); !cdsPJBL.Eof(); cdsPJBL.Next()) {
        cdsStored.Append();
        const auto set = [this](const char* f, const QString& v) { cdsStored.FieldByName(QLatin1String(f))->SetAsString(v); };
        set("XXDM", CurNode.Level1Code);
        set("NJM", CurNode.Level2Code);
        set("LRR", SysInfo.UserName);
        set("LRRQ", SysInfo.ServerDate);
        set("GUID_ID", NewGuidString());
        set("BS", QStringLiteral("1"));
        set("ISSEND", QStringLiteral("1"));
        for (const char* f : {"PJFLGZM", "A_MAX", "E_MAX"})
            set(f, FieldText(cdsPJBL, f).trimmed());
        cdsStored.Post();
    }
}

void TConfigPjblManForm::SaveData()
{
    if (!cdsPJBL.Active())
        return;
    // A row still being edited is posted first, so that the checks and the saved rows work on a
    // finished record.
    if (cdsPJBL.State() == dsEdit || cdsPJBL.State() == dsInsert)
        cdsPJBL.Post();
    // The tree is blocked and the controls are cut off because the checks and the row building
    // move through the records; both are restored on success and on failure.
    tvResult->setEnabled(false);
    cdsPJBL.DisableControls();
    try {
        CheckRatios();
        BuildSaveRows();
        RemoteServerDataModule->SaveClientData(TableName, cdsStored, SysInfo.AppId, true, QString());
    } catch (...) {
        cdsPJBL.EnableControls();
        tvResult->setEnabled(true);
        // A refused save keeps the stored set as the server has it for the next try.
        cdsStored.CancelUpdates();
        throw;
    }
    // Runs after a successful save alone, making the saved shares the new unchanged state. After a
    // failure the edits stay pending in cdsPJBL.
    cdsPJBL.MergeChangeLog();
    cdsPJBL.EnableControls();
    tvResult->setEnabled(true);
    ShowBrowseState(&cdsPJBL);
}

void TConfigPjblManForm::CancelData()
{
    TManBaseNormalForm::CancelData();
    // The base works on the dataset without telling the model, so the tree is rebuilt afterwards.
    ReopenTree();
}

// The server does the copying; nothing changes in the rows shown here. Any answer but Yes ends it.
void TConfigPjblManForm::actCopyExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要把%1的评价比例设置复制到本县区其他高中学校吗?").arg(CurNode.Level1Name), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    teqa::execProc(pj::Proc, pj::Copy, Values());
    UiSeams::MessageDlg(QStringLiteral("复制成功!"), CcUi::mtInformation, QMessageBox::Ok);
}

void TConfigPjblManForm::actAllSetExecute()
{
    QString a, e;
    if (ShowCfgPjInitForm(a, e) != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要批量设置所有的测评项目吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // An empty text means that the share was not chosen, so its column keeps its values. The new
    // shares go into the local rows and reach the server with the next save.
    if (!a.isEmpty())
        SetFieldForAll(cdsPJBL, QStringLiteral("A_MAX"), a);
    if (!e.isEmpty())
        SetFieldForAll(cdsPJBL, QStringLiteral("E_MAX"), e);
    ReopenTree();
}

// Empties the school's two share columns and leaves the county's alone. It changes the local rows;
// the server's are untouched until a save.
void TConfigPjblManForm::actClearAllExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要全部清除已有的的评价比例设置吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    SetFieldForAll(cdsPJBL, QStringLiteral("A_MAX"), QString());
    SetFieldForAll(cdsPJBL, QStringLiteral("E_MAX"), QString());
    ReopenTree();
}

// ---- The batch dialog

TCfgPjInitForm::TCfgPjInitForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("批量设置评价比例"));
    bbtnCancel->setText(QStringLiteral("关闭"));
    auto* grid = new QGridLayout;
    // A real number of up to six characters each.
    const auto share = [this](const char* name) {
        auto* edit = new QLineEdit(Body());
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(6);
        // Permits digits with at most one point, so 25 and 2.5 can be typed but no sign or
        // exponent. It sets no upper limit; the size of a share is judged by CheckRatios() on
        // saving.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), edit));
        return edit;
    };
    ckbAMax = new QCheckBox(QStringLiteral("A最大比例"), Body());
    ckbAMax->setObjectName(QStringLiteral("ckbAMax"));
    ckbEMax = new QCheckBox(QStringLiteral("E最大比例"), Body());
    ckbEMax->setObjectName(QStringLiteral("ckbEMax"));
    edtAMax = share("edtAMax");
    edtEMax = share("edtEMax");
    grid->addWidget(ckbAMax, 0, 0);
    grid->addWidget(edtAMax, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), Body()), 0, 2);
    grid->addWidget(ckbEMax, 1, 0);
    grid->addWidget(edtEMax, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), Body()), 1, 2);
    BodyLayout()->addLayout(grid);
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

// A ticked box needs a value, while text beside an unticked one is ignored. The dialog is accepted
// after all three conditions have been passed.
void TCfgPjInitForm::actOkExecute()
{
    CheckAndRaise(!ckbAMax->isChecked() && !ckbEMax->isChecked(), QStringLiteral("请先选择选择要设置的项目"), ckbAMax);
    CheckAndRaise(ckbAMax->isChecked() && edtAMax->text().trimmed().isEmpty(), QStringLiteral("A最大比例不能为空"), edtAMax);
    CheckAndRaise(ckbEMax->isChecked() && edtEMax->text().trimmed().isEmpty(), QStringLiteral("E最大比例不能为空"), edtEMax);
    accept();
}

// Both texts are set on every return: they are empty after a cancel, and the text of an unticked
// box is dropped, so the caller can take an empty text as "leave this column".
int ShowCfgPjInitForm(QString& AA, QString& AE)
{
    TCfgPjInitForm form;
    const int result = UiSeams::ExecModal(form);
    AA = result == QDialog::Accepted && form.ckbAMax->isChecked() ? form.edtAMax->text().trimmed() : QString();
    AE = result == QDialog::Accepted && form.ckbEMax->isChecked() ? form.edtEMax->text().trimmed() : QString();
    return result;
}
