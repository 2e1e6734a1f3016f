/*
 * Runs two dialogs over a library of ready-made comment sentences: a picker that assembles a
 * student's comment and an editor that maintains the sentences. Both group sentences by type or by
 * category, as ByType says, and take the group names from two directories that the picker loads
 * and lends to the editor. The picker's path is tab, fetched list, double click, memo, and
 * ShowXsPYSelect hands the text back only on acceptance. The editor sends each change to the
 * server before settling it locally, and reports through LibraryChanged whether the picker must
 * fetch again.
 */
#include "termrecords/XsPYSelectFrm.h"
#include "core/StdUtils.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/MBDataIntf.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/TermRecords.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"
#include "termrecords/XsPYFontBar.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QStyle>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace {

namespace py = protocol::open_xs_py;
namespace detail = protocol::open_xs_py_detail;

// The library's two tree pictures, by index; an item shows one, and the other while selected.
QIcon CommentPicture(int ANode, int ASelected)
{
    // Both arguments are indexes into this array, so only 0 and 1 are valid. The key below keeps
    // the pairs apart: (0, 1) gives 1 and (1, 0) gives 2.
    static const QStyle::StandardPixmap kPictures[] = {QStyle::SP_DirOpenIcon, QStyle::SP_DirClosedIcon};
    // Made once each: the pixmap cache keeps every icon's drawn sizes for good.
    static QHash<int, QIcon> made;
    auto it = made.find(ANode * 2 + ASelected);
    if (it == made.end()) {
        QIcon icon;
        for (int size : {16, 24, 32}) {
            icon.addPixmap(StandardIcon(kPictures[ANode]).pixmap(size), QIcon::Normal);
            // QIcon draws the Selected pixmap by itself when the row is selected, so the trees
            // need no code to swap pictures.
            icon.addPixmap(StandardIcon(kPictures[ASelected]).pixmap(size), QIcon::Selected);
        }
        it = made.insert(ANode * 2 + ASelected, icon);
    }
    return *it;
}

QPushButton* Button(QAction* AAction, QWidget* AParent, QBoxLayout* ALayout)
{
    auto* b = new QPushButton(AAction->text(), AParent);
    b->setToolTip(AAction->toolTip());
    QObject::connect(b, &QPushButton::clicked, AAction, &QAction::trigger);
    // A QPushButton does not follow a QAction by itself. The enabled state is copied at each
    // change of the action, while text and hint are copied once above and do not follow later
    // changes. With the button as context, the connection ends when the button is deleted.
    QObject::connect(AAction, &QAction::changed, b, [b, AAction] { b->setEnabled(AAction->isEnabled()); });
    ALayout->addWidget(b);
    return b;
}

QAction* NewAction(QObject* AOwner, const char* AName, const QString& AText, const QString& AHint = QString())
{
    auto* a = new QAction(AText, AOwner);
    a->setObjectName(QLatin1String(AName));
    a->setToolTip(AHint);
    return a;
}

void LoadDirectories(TClientDataSet& ATypes, TClientDataSet& ACategories)
{
    // Without the module both datasets stay as they are; the callers check Active before reading
    // rows.
    if (!MBDataModule)
        return;
    MBDataModule->LoadCodeTable(ATypes, QStringLiteral("PYLX"));
    MBDataModule->LoadCodeTable(ACategories, QStringLiteral("PYLB"));
}

} // namespace

// ---- The picker

TXsPYSelectForm::TXsPYSelectForm(const QString& AStudentName, const QString& AComment, QWidget* AParent)
    : TDialogForm(AParent)
{
    setObjectName(QStringLiteral("XsPYSelectForm"));
    setWindowTitle(QStringLiteral("评语库选择(%1)").arg(AStudentName));
    cdsPYDetail.SetName(QStringLiteral("cdsPYDetail"));
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    tcDetail = new QTabBar(Body());
    tcDetail->setObjectName(QStringLiteral("tcDetail"));
    tvDetail = new QTreeWidget(Body());
    tvDetail->setObjectName(QStringLiteral("tvDetail"));
    tvDetail->setHeaderHidden(true);
    Memo = new QPlainTextEdit(Body());
    Memo->setObjectName(QStringLiteral("Memo"));
    // The bar restyles the memo it is given, so Memo has to exist first, although the layout puts
    // the bar above it.
    FontBar = new TXsPYFontBar(Body(), Memo);
    auto* clearRow = new QHBoxLayout;
    clearRow->addWidget(FontBar, 1);
    left->addWidget(tcDetail);
    left->addWidget(tvDetail, 3);
    left->addLayout(clearRow);
    left->addWidget(Memo, 2);
    auto* right = new QVBoxLayout;
    actMode = NewAction(this, "actMode", QStringLiteral("切换模式"), QStringLiteral("改变评语分类方式"));
    actNewOpinion = NewAction(this, "actNewOpinion", QStringLiteral("评语库维护"), QStringLiteral("修改本地评语库"));
    actClear = NewAction(this, "actClear", QStringLiteral("全部清除"));
    Button(actClear, Body(), clearRow)->setObjectName(QStringLiteral("btnClear"));
    // Every button in the right column: 确定 first, 取消 last (not the frame's bottom row).
    QPushButton* ok = Button(actOk, Body(), right);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    Button(actMode, Body(), right)->setObjectName(QStringLiteral("btnSwitchMode"));
    Button(actNewOpinion, Body(), right)->setObjectName(QStringLiteral("btnNewOpinion"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), Body());
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    right->addWidget(cancel);
    right->addStretch(1);
    row->addLayout(left, 1);
    row->addLayout(right);
    BodyLayout()->addLayout(row);
    bbtnOk->hide();
    bbtnCancel->hide();
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    connect(actMode, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actModeExecute(); }); });
    connect(actNewOpinion, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actNewOpinionExecute(); }); });
    // Clears the memo alone. The stored comment changes only if the dialog is then accepted, and
    // an empty memo does clear it.
    connect(actClear, &QAction::triggered, Memo, &QPlainTextEdit::clear);
    connect(tvDetail, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { UiSeams::Guard([this, item] { tvDetailDblClick(item); }); });
    connect(tcDetail, &QTabBar::currentChanged, this, [this] { UiSeams::Guard([this] { FillTree(); }); });

    // A comment of spaces only is no comment.
    if (!AComment.trimmed().isEmpty())
        Memo->setPlainText(AComment);
    // The order matters: the tabs are made from the directories, and FillTabs goes on to fetch the
    // sentences of the first tab.
    LoadDirectories(cdsMbPYLX, cdsMbPYLB);
    FillTabs();
    FontBar->LoadSettings();
    // The comment is assembled over a long library: the picker takes the whole screen.
    resize(900, 640);
    setWindowState(windowState() | Qt::WindowMaximized);
}

QString TXsPYSelectForm::CommentText() const
{
    // toPlainText separates lines with a single line feed. The result uses CR LF and closes the
    // last line too: "A\nB" becomes "A\r\nB\r\n". An empty memo gives an empty string, not a lone
    // line break.
    const QString text = Memo->toPlainText();
    if (text.isEmpty())
        return QString();
    return text.split(QLatin1Char('\n')).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TXsPYSelectForm::FillTabs()
{
    // Removing and adding tabs changes the current tab, and each change would run FillTree and
    // perhaps a fetch. Signals stay blocked, and FillTree is called once at the end.
    const QSignalBlocker block(tcDetail);
    while (tcDetail->count() > 0)
        tcDetail->removeTab(0);
    TClientDataSet& directory = Directory();
    if (directory.Active())
        for (int r = 0; r < directory.RowCount(); ++r) {
            // Column 0 of a directory is the code and column 1 its text. The code travels as tab
            // data, from which FillTree reads it.
            const int tab = tcDetail->addTab(directory.TextAt(r, 1));
            tcDetail->setTabData(tab, directory.TextAt(r, 0));
        }
    tcDetail->setCurrentIndex(0);
    FillTree();
}

void TXsPYSelectForm::FillTree()
{
    tvDetail->clear();
    // No tab means an empty directory; the tree has been cleared by then and stays empty.
    if (tcDetail->currentIndex() < 0)
        return;
    const QString code = tcDetail->tabData(tcDetail->currentIndex()).toString();
    const QString field = ByType ? QStringLiteral("PYLXM") : QStringLiteral("PYLBM");
    // The filter of the tab shown before must go first, or Locate would search only that tab's
    // rows and miss those already loaded for this one.
    cdsPYDetail.SetFiltered(false);
    if (!cdsPYDetail.Active() || !cdsPYDetail.Locate(field, code)) {
        const QByteArray packet = teqa::openProc(py::Proc, ByType ? py::ByType : py::ByCategory,
                                                 protocol::Values<py::Proc>{
                                                     {"type", ByType ? code : QString()},
                                                     {"category", ByType ? QString() : code}});
        // Appending keeps the rows of tabs visited earlier, so the dataset holds several groups at
        // once and the filter below narrows it to the current one.
        if (cdsPYDetail.Active())
            cdsPYDetail.AppendData(packet);
        else
            cdsPYDetail.SetData(packet);
    }
    cdsPYDetail.SetFilter(FilterEquals(field, code));
    cdsPYDetail.SetFiltered(true);
    int n = 0;
    for (cdsPYDetail.First(); !cdsPYDetail.Eof(); cdsPYDetail.Next()) {
        // The running number is for display only and ends at the first dot. tvDetailDblClick
        // relies on this format to get the sentence back, so the two must change together.
        auto* sentence = new QTreeWidgetItem(tvDetail, {QStringLiteral("%1.%2").arg(++n).arg(FieldText(cdsPYDetail, "PY"))});
        sentence->setIcon(0, CommentPicture(1, 0));
    }
}

void TXsPYSelectForm::tvDetailDblClick(QTreeWidgetItem* AItem)
{
    if (!AItem)
        return;
    const QString text = AItem->text(0);
    // The number holds no dot, so the first one is the separator, and dots within the sentence
    // survive: "3.Kind. Diligent." gives "Kind. Diligent.".
    const QString sentence = text.mid(text.indexOf(QLatin1Char('.')) + 1);
    if (sentence.trimmed().isEmpty())
        return;
    // Every pick continues one paragraph.
    QString memo = Memo->toPlainText();
    // Line breaks already in the memo go too, including typed ones: "A\nB" and a picked "C" become
    // "ABC". The sentence is added at the end, wherever the cursor stands.
    memo.remove(QLatin1Char('\r'));
    memo.remove(QLatin1Char('\n'));
    Memo->setPlainText(memo + sentence);
}

void TXsPYSelectForm::actModeExecute()
{
    // The other directory has other codes, so the tabs are rebuilt and the first one is shown.
    ByType = !ByType;
    FillTabs();
}

void TXsPYSelectForm::actNewOpinionExecute()
{
    // The editor gets ByType by value: switching the mode there leaves the picker's mode alone. If
    // nothing was saved or deleted, the loaded rows are still good.
    if (!ShowXsPYEdit(cdsMbPYLX, cdsMbPYLB, ByType))
        return;
    // The next views fetch again.
    cdsPYDetail.Close();
    FillTree();
}

void TXsPYSelectForm::actOkExecute()
{
    // The font is stored on 确定 only; a cancelled picker leaves the shared setting as it was.
    FontBar->SaveSettings();
    accept();
}

int ShowXsPYSelect(const QString& AStudentName, QString& AComment)
{
    TXsPYSelectForm form(AStudentName, AComment);
    const int result = UiSeams::ExecModal(form);
    // On cancel AComment keeps the caller's text, since CommentText would already have rewritten
    // its line ends.
    if (result == QDialog::Accepted)
        AComment = form.CommentText();
    return result;
}

// ---- The editor

TXsPYEditForm::TXsPYEditForm(TClientDataSet& ATypes, TClientDataSet& ACategories, bool AByType, QWidget* AParent)
    : TDialogForm(AParent), ByType(AByType), m_types(ATypes), m_categories(ACategories)
{
    // m_types and m_categories are references to the caller's datasets, which must outlive this
    // dialog because the lookups and FillDirectory read them throughout.
    setObjectName(QStringLiteral("XsPYEditForm"));
    setWindowTitle(QStringLiteral("评语维护"));
    cdsPYDetail.SetName(QStringLiteral("cdsPYDetail"));
    // The lists carry the codes; their texts come from the directories.
    teqa::addLookup(cdsPYDetail, "PYLXSM", "PYLXM", &m_types, "PYLXM", "PYLXSM", 20);
    teqa::addLookup(cdsPYDetail, "PYLBSM", "PYLBM", &m_categories, "PYLBM", "PYLBSM", 20);
    dsPYDetail.SetDataSet(&cdsPYDetail);
    auto* row = new QHBoxLayout;
    tvDirectory = new QTreeWidget(Body());
    tvDirectory->setObjectName(QStringLiteral("tvDirectory"));
    tvDirectory->setHeaderHidden(true);
    auto* middle = new QVBoxLayout;
    dbgDetail = teqa::newListGrid("dbgDetail",
                                  {{"ID", "序号", 50}, {"PYLBSM", "评语类别", 90}, {"PYLXSM", "评语类型", 90}, {"PY", "评语", 360},
                                   {"LRR", "录入人", 80}},
                                  &dsPYDetail);
    dbgDetail->setParent(Body());
    auto* group = new QGroupBox(QStringLiteral("评语编辑区"), Body());
    auto* groupLayout = new QVBoxLayout(group);
    memoPY = new TDBMemo(group);
    memoPY->setObjectName(QStringLiteral("memoPY"));
    memoPY->SetDataSource(&dsPYDetail);
    memoPY->SetDataField(QStringLiteral("PY"));
    groupLayout->addWidget(memoPY);
    middle->addWidget(dbgDetail, 3);
    middle->addWidget(group, 1);
    auto* right = new QVBoxLayout;
    actMode = NewAction(this, "actMode", QStringLiteral("切换模式"), QStringLiteral("改变评语分类方式"));
    actInsert = NewAction(this, "actInsert", QStringLiteral("新增"));
    actDel = NewAction(this, "actDel", QStringLiteral("删除"));
    actSave = NewAction(this, "actSave", QStringLiteral("保存"), QStringLiteral("将修改过的评语保存在本地"));
    actCancel = NewAction(this, "actCancel", QStringLiteral("取消"));
    actExit = NewAction(this, "actExit", QStringLiteral("关闭"));
    for (QAction* a : {actMode, actInsert, actDel, actSave, actCancel, actExit})
        Button(a, Body(), right);
    right->addStretch(1);
    row->addWidget(tvDirectory, 1);
    row->addLayout(middle, 3);
    row->addLayout(right);
    BodyLayout()->addLayout(row);
    // The editor closes with its own "关闭".
    bbtnOk->hide();
    bbtnCancel->hide();

    // Wraps a handler so that the buttons are brought up to date after each run, whatever it did
    // to the row. The inner lambda takes no arguments, which lets it serve triggered and
    // currentItemChanged alike.
    const auto guarded = [this](void (TXsPYEditForm::*handler)()) {
        return [this, handler] {
            UiSeams::Guard([this, handler] { (this->*handler)(); });
            UpdateActions();
        };
    };
    connect(actMode, &QAction::triggered, this, [this] {
        ByType = !ByType;
        // FillDirectory updates the actions itself, so this handler does without the guarded
        // wrapper.
        UiSeams::Guard([this] { FillDirectory(); });
    });
    connect(actInsert, &QAction::triggered, this, guarded(&TXsPYEditForm::actInsertExecute));
    connect(actDel, &QAction::triggered, this, guarded(&TXsPYEditForm::actDelExecute));
    connect(actSave, &QAction::triggered, this, guarded(&TXsPYEditForm::actSaveExecute));
    connect(actCancel, &QAction::triggered, this, guarded(&TXsPYEditForm::actCancelExecute));
    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    connect(tvDirectory, &QTreeWidget::currentItemChanged, this, guarded(&TXsPYEditForm::tvDirectoryChange));
    // Typing puts the row into edit state without any button being pressed; these hooks are what
    // then enables 保存 and 取消.
    cdsPYDetail.AfterEdit = [this](TClientDataSet&) { UpdateActions(); };
    cdsPYDetail.AfterInsert = [this](TClientDataSet&) { UpdateActions(); };
    connect(memoPY, &QPlainTextEdit::textChanged, this, [this] { UpdateActions(); });
    // A pending change is saved or cancelled before the list may move on.
    EnableWhen(dbgDetail, [this] { return !Pending(); });
    // A new sentence takes its type or category from the selected node, so one must be selected
    // and its list open.
    EnableWhen(actInsert, [this] { return cdsPYDetail.Active() && tvDirectory->currentItem() && !Pending(); });
    EnableWhen(actDel, [this] { return teqa::hasRows(cdsPYDetail) && !Pending(); });
    EnableWhen({actSave, actCancel}, [this] { return Pending(); });
    FollowRules();
    // Run after the hooks and rules are in place, so that the first list already sets the buttons
    // correctly.
    FillDirectory();
    resize(900, 600);
}

bool TXsPYEditForm::Pending() const
{
    // Two kinds of unsaved work count: a row still being edited or inserted, and a row posted
    // locally whose change is still in the log. MergeChangeLog empties the log after the server
    // has taken the change.
    return cdsPYDetail.Active()
           && (cdsPYDetail.ChangeCount() > 0 || cdsPYDetail.State() == dsEdit || cdsPYDetail.State() == dsInsert);
}

QString TXsPYEditForm::NodeCode() const
{
    QTreeWidgetItem* node = tvDirectory->currentItem();
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

void TXsPYEditForm::FillDirectory()
{
    // clear and setCurrentItem would each emit currentItemChanged and could fetch a list. With
    // signals blocked, the explicit call to tvDirectoryChange fetches once.
    const QSignalBlocker block(tvDirectory);
    tvDirectory->clear();
    TClientDataSet& directory = ByType ? m_types : m_categories;
    if (directory.Active())
        for (int r = 0; r < directory.RowCount(); ++r) {
            auto* node = new QTreeWidgetItem(tvDirectory, {directory.TextAt(r, 1)});
            node->setData(0, Qt::UserRole, directory.TextAt(r, 0));
            node->setIcon(0, CommentPicture(0, 1));
        }
    if (tvDirectory->topLevelItemCount() > 0)
        tvDirectory->setCurrentItem(tvDirectory->topLevelItem(0));
    tvDirectoryChange();
    UpdateActions();
}

void TXsPYEditForm::tvDirectoryChange()
{
    if (!tvDirectory->currentItem())
        return;
    const QString code = NodeCode();
    // The code goes into both fields, and the action, ByType or ByCategory, tells which grouping
    // is meant. SetData replaces the whole list, so unlike the picker the editor holds one group
    // at a time.
    cdsPYDetail.SetData(teqa::openProc(detail::Proc, ByType ? detail::ByType : detail::ByCategory,
                                       protocol::Values<detail::Proc>{
                                           {"ID", -1}, {"PYLXM", code}, {"PYLBM", code}, {"name", SysInfo.UserName}}));
}

void TXsPYEditForm::actInsertExecute()
{
    QTreeWidgetItem* node = tvDirectory->currentItem();
    // A node coded "-1" stands for no type or category: nothing is added under it.
    if (!node || NodeCode() == QStringLiteral("-1"))
        return;
    // Append leaves the row in insert state, which actSaveExecute later reads as a new sentence.
    // The GUID set below is the row's only key until the server has given it an ID.
    cdsPYDetail.Append();
    const auto set = [this](const char* field, const QString& value) {
        // FindField returns null for a field the list does not carry, and that value is then
        // skipped instead of raising an error.
        if (TField* f = cdsPYDetail.FindField(QLatin1String(field)))
            f->SetAsString(value);
    };
    set("GUID_ID", NewGuidString());
    set("BS", QStringLiteral("1"));
    set("ISSEND", QStringLiteral("1"));
    set("LRR", SysInfo.UserName);
    set("IsLocal", QStringLiteral("1"));
    set(ByType ? "PYLXM" : "PYLBM", NodeCode());
    memoPY->setFocus();
}

void TXsPYEditForm::actSaveExecute()
{
    if (!cdsPYDetail.Active())
        return;
    // What is typed counts even while the memo keeps the focus (a save from the keyboard).
    memoPY->FieldLink().UpdateRecord();
    // An empty sentence stops the save here by an exception, before the server is called. done
    // depends on that to keep the dialog open.
    CheckAndRaise(FieldText(cdsPYDetail, "PY").trimmed().isEmpty(), QStringLiteral("请输入评语内容!"), memoPY);
    // Settled before Post, which ends the insert state. The test for an empty ID also catches a
    // new row that was already posted locally but never reached the server.
    const bool added = cdsPYDetail.State() == dsInsert || FieldText(cdsPYDetail, "ID").isEmpty();
    // Kept in a variable because the reload below replaces the rows it is read from.
    const QString guid = FieldText(cdsPYDetail, "GUID_ID");
    // The server comes first: if this call throws, the row stays pending and can be saved again or
    // cancelled.
    teqa::openProc(detail::Proc, added ? detail::Add : detail::Change,
                   protocol::Values<detail::Proc>{{"ID", added ? -1 : FieldText(cdsPYDetail, "ID").toInt()},
                                                  {"PY", FieldText(cdsPYDetail, "PY")},
                                                  {"PYLXM", FieldText(cdsPYDetail, "PYLXM")},
                                                  {"PYLBM", FieldText(cdsPYDetail, "PYLBM")},
                                                  {"PYDJ", FieldText(cdsPYDetail, "PYDJ")},
                                                  {"IsLocal", FieldText(cdsPYDetail, "IsLocal")}, {"name", SysInfo.UserName},
                                                  {"GUID_ID", guid}});
    if (cdsPYDetail.State() == dsEdit || cdsPYDetail.State() == dsInsert)
        cdsPYDetail.Post();
    // The server has the change now, so the log is emptied; otherwise Pending would stay true and
    // the grid stay disabled.
    cdsPYDetail.MergeChangeLog();
    LibraryChanged = true;
    if (added) {
        // The local copy of a new sentence has no server ID, which a later change or delete must
        // send. The list is fetched again and the GUID finds the same sentence in it.
        tvDirectoryChange();
        cdsPYDetail.Locate(QStringLiteral("GUID_ID"), guid);
    }
}

void TXsPYEditForm::actDelExecute()
{
    if (!teqa::hasRows(cdsPYDetail)
        || UiSeams::MessageDlg(QStringLiteral("确认要删除当前选中的评语?"), CcUi::mtWarning, QMessageBox::Yes | QMessageBox::Cancel)
               != QMessageBox::Yes)
        return;
    // Deleted on the server first, so a failure leaves the row in the list.
    teqa::openProc(detail::Proc, detail::Delete,
                   protocol::Values<detail::Proc>{{"ID", FieldText(cdsPYDetail, "ID").toInt()},
                                                  {"IsLocal", FieldText(cdsPYDetail, "IsLocal")}, {"name", SysInfo.UserName}});
    cdsPYDetail.Delete();
    // The deletion is final: without this merge it would count as a pending change, and 取消 could
    // bring the row back on screen.
    cdsPYDetail.MergeChangeLog();
    LibraryChanged = true;
}

void TXsPYEditForm::actCancelExecute()
{
    // Cancel ends an open edit or insert. With none open, the last change in the log is undone,
    // one change per press.
    if (cdsPYDetail.State() == dsEdit || cdsPYDetail.State() == dsInsert)
        cdsPYDetail.Cancel();
    else if (cdsPYDetail.ChangeCount() > 0)
        cdsPYDetail.UndoLastChange(true);
}

// QDialog routes accept and reject through done, so 关闭 passes here as well. Returning without the
// base call keeps the dialog open.
void TXsPYEditForm::done(int r)
{
    if (Pending()) {
        QApplication::beep();
        const auto answer = UiSeams::MessageDlg(QStringLiteral("%1尚未保存，需要保存吗?").arg(QStringLiteral("评语")),
                                                CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes) {
            // Becomes true only when actSaveExecute returns normally. An empty sentence or a
            // failed server call throws past the assignment, and the dialog stays open with the
            // text still there.
            bool saved = false;
            UiSeams::Guard([this, &saved] {
                actSaveExecute();
                saved = true;
            });
            if (!saved)
                return;
        } else {
            // Drops the open edit and every logged change, so nothing is pending when the dialog
            // closes.
            cdsPYDetail.CancelUpdates();
        }
    }
    TDialogForm::done(r);
}

bool ShowXsPYEdit(TClientDataSet& ATypes, TClientDataSet& ACategories, bool AByType)
{
    TXsPYEditForm form(ATypes, ACategories, AByType);
    UiSeams::ExecModal(form);
    // The dialog's result code is of no use here, as 关闭 is a reject even after successful saves;
    // the flag tells whether anything was saved or deleted.
    return form.LibraryChanged;
}
