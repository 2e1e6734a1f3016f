/*
 * Gathers users from several groups into one list. A click in the group tree loads that group's
 * users into cdsUser, the left grid; the add buttons copy rows from there into cdsResult, the
 * right grid, which keeps them while the user moves on to other groups. After a confirmed OK,
 * ShowSelectUserAll has CommitTo write the list into the caller's dataset. The flags m_appending
 * and m_closing hold back the hook that removes posted rows without a user. LoadTopLevel has to
 * run before the dialog is shown.
 */
#include "shell/SelectUserAllFrm.h"
#include "core/ProcCall.h"
#include "protocol/Shell.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "shell/PickTree.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include "platform/grid/DBGridEh.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Only the tick column takes input. It stands first, where it is seen without scrolling, and
// the columns are as wide as their texts.
void TickOnly(TDBGridEh* grid)
{
    // Stays -1 for a grid without a SELECT column, and then no column is moved.
    int tick = -1;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TColumnEh* column = grid->Column(i);
        column->ReadOnly = column->FieldName.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0;
        if (!column->ReadOnly)
            tick = i;
    }
    grid->ColumnsChanged();
    // moveSection counts in visual positions, so the column's logical index is translated first;
    // the two differ once a column has been moved.
    if (tick >= 0)
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(tick), 0);
    grid->FitColumnsToContents();
}

const QString kBureauBranch = QStringLiteral("00");
// AddUsers pairs these names by position with its own list of field indexes, so a change of order
// or length here must be made there too.
const QStringList kCopied{QStringLiteral("USER_ID"), QStringLiteral("USER_NM"), QStringLiteral("USER_FULL_NM"),
                          QStringLiteral("USERLXSM")};

// The user operation of a group of the bureau's branch, chosen by its name.
int BureauGroupOp(const QString& caption)
{
    // The comparison is with the node's shown text, so a group under any other name falls through
    // to 5, the operation that groups of a school use as well.
    if (caption == QStringLiteral("教育局管理员组"))
        return 12;
    if (caption == QStringLiteral("教育局普通用户组"))
        return 13;
    if (caption == QStringLiteral("中心校用户组"))
        return 14;
    if (caption == QStringLiteral("教育局组"))
        return 15;
    return 5;
}

} // namespace

TSelectUserAllForm::TSelectUserAllForm(int Population, QWidget* parent)
    : TDialogForm(parent), dsUser(&cdsUser), dsResult(&cdsResult), m_population(Population)
{
    setWindowTitle(QStringLiteral("选择用户"));
    resize(1060, 520);
    actOk->setText(QStringLiteral("确定并返回"));

    // The field definitions have to be complete before CreateDataSet, which builds the empty list
    // from them.
    AddTickField(cdsResult.FieldDefs());
    cdsResult.FieldDefs().Add(QStringLiteral("USER_ID"), ftString, 36);
    cdsResult.FieldDefs().Add(QStringLiteral("USER_NM"), ftString, 30);
    cdsResult.FieldDefs().Add(QStringLiteral("USER_FULL_NM"), ftString, 30);
    cdsResult.FieldDefs().Add(QStringLiteral("USERLXSM"), ftString, 10);
    cdsResult.CreateDataSet();
    LabelPickUserFields(cdsResult);

    tvGroup = new TPickTree(Body());
    tvGroup->setFixedWidth(220);
    dbgUser = new TDBGridEh(Body());
    dbgUser->SetDataSource(&dsUser);
    dbgResult = new TDBGridEh(Body());
    dbgResult->SetDataSource(&dsResult);
    const auto button = [this](const QString& text) { return new QPushButton(text, Body()); };
    btnAdd = button(QStringLiteral("添加->"));
    btnAddAll = button(QStringLiteral("添加全部"));
    btnDel = button(QStringLiteral("<-删除"));
    btnSrcAll = button(QStringLiteral("全选"));
    btnSrcNo = button(QStringLiteral("全不选"));
    btnDstAll = button(QStringLiteral("全选"));
    btnDstNo = button(QStringLiteral("全不选"));

    auto* grid = new QGridLayout;
    grid->addWidget(tvGroup, 0, 0, 2, 1);
    auto* srcTicks = new QHBoxLayout;
    srcTicks->addWidget(btnSrcAll);
    srcTicks->addWidget(btnSrcNo);
    srcTicks->addStretch(1);
    grid->addLayout(srcTicks, 0, 1);
    grid->addWidget(dbgUser, 1, 1);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(btnAdd);
    moves->addWidget(btnAddAll);
    moves->addWidget(btnDel);
    moves->addStretch(1);
    grid->addLayout(moves, 1, 2);
    auto* dstTicks = new QHBoxLayout;
    dstTicks->addWidget(btnDstAll);
    dstTicks->addWidget(btnDstNo);
    dstTicks->addStretch(1);
    grid->addLayout(dstTicks, 0, 3);
    grid->addWidget(dbgResult, 1, 3);
    // The group tree keeps its width; the room goes to the two lists, whose columns it takes whole.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    BodyLayout()->addLayout(grid, 1);
    // The right grid's fields are fixed from here on, so once is enough; the left grid is set up
    // again in LoadUsers with each packet.
    TickOnly(dbgResult);

    // Turns a handler without arguments into a slot that runs under UiSeams::Guard, as the lambdas
    // with arguments do by hand.
    const auto guarded = [this](void (TSelectUserAllForm::*handler)()) {
        return [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(tvGroup, &TPickTree::NodeClicked, this, [this](QTreeWidgetItem* node) { UiSeams::Guard([&] { tvGroupClick(node); }); });
    connect(btnAdd, &QPushButton::clicked, this, guarded(&TSelectUserAllForm::actAddExecute));
    connect(btnAddAll, &QPushButton::clicked, this, guarded(&TSelectUserAllForm::actAddAllExecute));
    connect(btnDel, &QPushButton::clicked, this, guarded(&TSelectUserAllForm::actDelExecute));
    connect(dbgUser, &QAbstractItemView::doubleClicked, this, guarded(&TSelectUserAllForm::dbgUserDblClick));
    connect(dbgResult, &QAbstractItemView::doubleClicked, this, guarded(&TSelectUserAllForm::dbgResultDblClick));
    connect(btnSrcAll, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { dbgUser->SetAllChecked(true); }); });
    connect(btnSrcNo, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { dbgUser->SetAllChecked(false); }); });
    connect(btnDstAll, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { dbgResult->SetAllChecked(true); }); });
    connect(btnDstNo, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { dbgResult->SetAllChecked(false); }); });
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });

    cdsUser.AfterPost = [this](TClientDataSet& ds) { DropEmptyRow(ds); };
    cdsResult.AfterPost = [this](TClientDataSet& ds) { DropEmptyRow(ds); };
    dsUser.OnDataChange = [this](TDataSource&, TField*) { UpdateActions(); };
    dsUser.OnStateChange = [this](TDataSource&) { UpdateActions(); };
    dsResult.OnDataChange = [this](TDataSource&, TField*) { UpdateActions(); };
    // These tests run again whenever the data source hooks above call UpdateActions, so the
    // buttons follow loading, adding and deleting.
    for (QWidget* b : std::initializer_list<QWidget*>{btnAdd, btnAddAll})
        EnableWhen(b, [this] { return cdsUser.Active() && !cdsUser.IsEmpty(); });
    EnableWhen(btnDel, [this] { return cdsResult.Active() && !cdsResult.IsEmpty(); });
    FollowRules();
}

TSelectUserAllForm::~TSelectUserAllForm()
{
    // The hooks end with the dialog.
    dsUser.OnDataChange = nullptr;
    dsUser.OnStateChange = nullptr;
    dsResult.OnDataChange = nullptr;
    cdsUser.AfterPost = nullptr;
    cdsResult.AfterPost = nullptr;
}

void TSelectUserAllForm::DropEmptyRow(TClientDataSet& ds)
{
    // AddUsers skips empty ids itself and must not lose a row in the middle of its loop; once the
    // dialog is closing the list has to stay as confirmed.
    if (m_appending || m_closing)
        return;
    if (ds.FieldByName(QStringLiteral("USER_ID"))->AsString().isEmpty())
        ds.Delete();
}

// The path of all the dialog's queries. The meaning of P4 to P7 depends on Op, and the population
// given to the constructor goes along as the last argument each time. Without a server module it
// throws before anything is sent.
QByteArray TSelectUserAllForm::CallGroupUser(int Op, const QString& P4, const QString& P5, const QString& P6,
                                             const QString& P7)
{
    if (RemoteServerDataModule == nullptr)
        throw AppError(QStringLiteral("服务器数据模块不存在"));
    return teqa::openProc(protocol::pub_open_sys_group_user::Proc, Op, {P4, P5, P6, P7, m_population});
}

void TSelectUserAllForm::AddChildNodes(QTreeWidgetItem* node, const QByteArray& packet)
{
    TClientDataSet rows;
    rows.SetData(packet);
    for (rows.First(); !rows.Eof(); rows.Next())
        TPickTree::AddNode(tvGroup, node, rows.Fields(1)->AsString(), rows.Fields(0)->AsString(), 0);
    // A null node means the top level, which has no parent to mark.
    if (node)
        TPickTree::SetFetched(node);
}

void TSelectUserAllForm::LoadTopLevel()
{
    tvGroup->clear();
    AddChildNodes(nullptr, CallGroupUser(1, QString(), QString(), QString(), QString()));
}

bool TSelectUserAllForm::IsBureauBranch(QTreeWidgetItem* node)
{
    // The top ancestor decides, so the answer is the same at every depth of the branch.
    return TPickTree::NodeCode(TPickTree::TopAncestor(node)) == kBureauBranch;
}

QString TSelectUserAllForm::SchoolCodeOf(QTreeWidgetItem* node)
{
    // Climbs to level 1, where the schools stand: a group at level 3 gives the code two steps up.
    // A top-level node belongs to no school and gives an empty string.
    while (node && TPickTree::Level(node) > 1)
        node = node->parent();
    return TPickTree::Level(node) == 1 ? TPickTree::NodeCode(node) : QString();
}

void TSelectUserAllForm::LoadUsers(int Op, const QString& P4, const QString& P5)
{
    cdsUser.SetData(CallGroupUser(Op, P4, P5, QString(), QString()));
    LabelPickUserFields(cdsUser);
    cdsUser.FieldByName(QStringLiteral("ID"))->SetVisible(false);
    TickOnly(dbgUser);
    if (!cdsUser.IsEmpty()) {
        // Each group starts unticked. Merging the log afterwards makes that the base state, so
        // that the unticking does not count as a change by the user.
        TickAll(cdsUser, false);
        cdsUser.MergeChangeLog();
    }
    // The current row matters: with nothing ticked, actAddExecute copies it.
    cdsUser.First();
}

// Fetches the node's children on the first click, but its users on each click. The branch and the
// level together choose the operation and its arguments.
void TSelectUserAllForm::tvGroupClick(QTreeWidgetItem* node)
{
    const int level = TPickTree::Level(node);
    const bool bureau = IsBureauBranch(node);
    const QString code = TPickTree::NodeCode(node);
    if (!TPickTree::Fetched(node)) {
        tvGroup->setEnabled(false);
        try {
            // Where the clicked node is itself no group, "-1" is sent in place of a group code:
            // for the bureau's top node and for a school. Other top nodes ask for their schools
            // with operation 2.
            if (bureau)
                AddChildNodes(node, CallGroupUser(11, QString(), QString(), QString(), level == 0 ? QStringLiteral("-1") : code));
            else if (level == 0)
                AddChildNodes(node, CallGroupUser(2, QString(), QString(), code, QString()));
            else
                AddChildNodes(node, CallGroupUser(3, SchoolCodeOf(node), QString(), QString(), level == 1 ? QStringLiteral("-1") : code));
        } catch (...) {
            // The node is still unmarked here, so the next click fetches again.
            tvGroup->setEnabled(true);
            throw;
        }
        tvGroup->setEnabled(true);
        node->setExpanded(true);
    }
    // Top nodes have no users of their own; closing the dataset empties the left grid and switches
    // the add buttons off.
    if (level == 0) {
        cdsUser.Close();
        return;
    }
    // A school at level 1 uses operation 4 and sends its own code twice, as SchoolCodeOf returns
    // the same node's code; a group below it uses 5 with the school's code and its own.
    if (bureau)
        LoadUsers(BureauGroupOp(node->text(0)), QString(), code);
    else
        LoadUsers(level == 1 ? 4 : 5, SchoolCodeOf(node), code);
}

// Collects the row numbers first and then copies by number, so the left grid's current row does
// not move.
void TSelectUserAllForm::AddUsers(Rows which)
{
    if (!cdsUser.Active() || cdsUser.IsEmpty())
        return;
    // Ends an edit still open in the grid, so that a tick just set is seen below.
    cdsUser.CheckBrowseMode();
    QList<int> rows;
    if (which == Rows::Current) {
        rows.append(cdsUser.CurrentRow());
    } else {
        const int select = cdsUser.FieldByName(QStringLiteral("SELECT"))->Index();
        for (int row = 0; row < cdsUser.RowCount(); ++row) {
            if (which == Rows::All || cdsUser.ValueAt(row, select).toInt() == 1)
                rows.append(row);
        }
    }
    // Looked up once, in the order of kCopied.
    const QList<int> fields{cdsUser.FieldByName(QStringLiteral("USER_ID"))->Index(), cdsUser.FieldByName(QStringLiteral("USER_NM"))->Index(),
                            cdsUser.FieldByName(QStringLiteral("USER_FULL_NM"))->Index(),
                            cdsUser.FieldByName(QStringLiteral("USERLXSM"))->Index()};
    m_appending = true;
    try {
        for (int row : rows) {
            const QString id = cdsUser.TextAt(row, fields[0]);
            // Users are told apart by id without regard to case, so one who belongs to two groups
            // is listed once however often the groups are added.
            if (id.isEmpty() || cdsResult.Locate(QStringLiteral("USER_ID"), id, loCaseInsensitive))
                continue;
            cdsResult.Append();
            // Copies start unticked even if the source row was ticked; otherwise the delete button
            // would take them straight out again.
            SetTicked(cdsResult, false);
            for (int i = 0; i < kCopied.size(); ++i)
                cdsResult.FieldByName(kCopied[i])->SetAsString(cdsUser.TextAt(row, fields[i]));
            cdsResult.Post();
        }
    } catch (...) {
        // The unfinished row is dropped, while the rows posted before the error stay in the list.
        // The flag is reset first so that the hook works again after the throw.
        m_appending = false;
        if (cdsResult.State() == dsInsert)
            cdsResult.Cancel();
        cdsResult.MergeChangeLog();
        throw;
    }
    m_appending = false;
    cdsResult.MergeChangeLog();
    dbgResult->FitColumnsToContents();
}

void TSelectUserAllForm::actAddExecute()
{
    // The ticked rows; with none ticked, the row the user has selected.
    if (cdsUser.Active())
        cdsUser.CheckBrowseMode();
    // With no group loaded this is -1, the loop is skipped and AddUsers returns at once.
    const int select = cdsUser.Active() ? cdsUser.FieldByName(QStringLiteral("SELECT"))->Index() : -1;
    bool ticked = false;
    for (int row = 0; select >= 0 && row < cdsUser.RowCount() && !ticked; ++row)
        ticked = cdsUser.ValueAt(row, select).toInt() == 1;
    AddUsers(ticked ? Rows::Ticked : Rows::Current);
}
void TSelectUserAllForm::actAddAllExecute() { AddUsers(Rows::All); }
// A double click takes the row it landed on, even when other rows are ticked.
void TSelectUserAllForm::dbgUserDblClick() { AddUsers(Rows::Current); }

void TSelectUserAllForm::actDelExecute()
{
    if (cdsResult.IsEmpty())
        return;
    cdsResult.CheckBrowseMode();
    const int select = cdsResult.FieldByName(QStringLiteral("SELECT"))->Index();
    // Runs from the last row up, because a deletion moves the later rows down: after row 1 goes,
    // the old row 2 is row 1 and a rising loop would skip it. Record numbers start at 1, hence row
    // + 1.
    for (int row = cdsResult.RowCount() - 1; row >= 0; --row) {
        if (cdsResult.ValueAt(row, select).toInt() == 1) {
            cdsResult.SetRecNo(row + 1);
            cdsResult.Delete();
        }
    }
    cdsResult.MergeChangeLog();
}

void TSelectUserAllForm::dbgResultDblClick()
{
    if (cdsResult.IsEmpty())
        return;
    // Removes the current row whatever is ticked, the counterpart of the double click on the left.
    cdsResult.Delete();
    cdsResult.MergeChangeLog();
}

void TSelectUserAllForm::actOkExecute()
{
    CheckAndRaise(!cdsResult.Active() || cdsResult.IsEmpty(), QStringLiteral("请先选择用户"), nullptr);
    if (UiSeams::MessageDlg(QStringLiteral("您共选中%1位用户，是否确定并返回前一窗体?").arg(cdsResult.RecordCount()),
                            UiSeams::TMsgDlgType::mtInformation, QMessageBox::Yes | QMessageBox::No, QString(), this)
        != QMessageBox::Yes)
        return;
    // Set after the Yes, so that a No returns to a dialog whose hook still works.
    m_closing = true;
    accept();
}

void TSelectUserAllForm::actCancelExecute()
{
    // Asks just when there is a list to lose; an empty one closes without a question.
    if (cdsResult.Active() && !cdsResult.IsEmpty()
        && UiSeams::MessageDlg(QStringLiteral("确实要取消吗?"), UiSeams::TMsgDlgType::mtConfirmation,
                               QMessageBox::Yes | QMessageBox::No, QString(), this)
               != QMessageBox::Yes)
        return;
    m_closing = true;
    // The base class is named on purpose: this form's own reject() calls actCancelExecute, so
    // calling it here would never end.
    TDialogForm::reject();
}

void TSelectUserAllForm::reject()
{
    // Escape and the window's close button reach a Qt dialog through reject(), so they get the
    // same question as the cancel button.
    UiSeams::Guard([this] { actCancelExecute(); });
}

void TSelectUserAllForm::CommitTo(TClientDataSet& ResultDataSet)
{
    // An open dataset is emptied and one with fields is built anew, so both keep the caller's
    // structure; one without fields takes over that of cdsResult.
    if (ResultDataSet.Active())
        ResultDataSet.EmptyDataSet();
    else if (ResultDataSet.FieldCount() > 0)
        RecreateClientDataSet(ResultDataSet);
    else
        ResultDataSet.CopyDataSet(cdsResult);
    // A dataset filled by CopyDataSet already has its rows and must not get them twice: with 3
    // users chosen it arrives here with 3 and the loop is skipped.
    if (ResultDataSet.RecordCount() == 0) {
        for (int row = 0; row < cdsResult.RowCount(); ++row) {
            ResultDataSet.Append();
            SetTicked(ResultDataSet, false);
            // A caller's dataset with its own structure needs each field of kCopied, as the values
            // are set by name.
            for (const QString& name : kCopied)
                ResultDataSet.FieldByName(name)->SetAsString(cdsResult.TextAt(row, cdsResult.FieldByName(name)->Index()));
            ResultDataSet.Post();
        }
    }
    // The caller gets the rows as base data, without pending changes, and stands on the first.
    ResultDataSet.MergeChangeLog();
    ResultDataSet.First();
}

int ShowSelectUserAll(TClientDataSet& ResultDataSet, int Population)
{
    TSelectUserAllForm form(Population);
    form.LoadTopLevel();
    const int result = UiSeams::ExecModal(form);
    // The caller's dataset is first touched here, so a cancelled dialog leaves its earlier rows in
    // place.
    if (result == QDialog::Accepted)
        form.CommitTo(ResultDataSet);
    return result;
}
