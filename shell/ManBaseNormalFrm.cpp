/*
 * Carries the common behaviour of the manage pages: action buttons, dataset hooks, required-field
 * checks, the question about unsaved changes, and loading by index node. A node change runs
 * NodeChanged, which may save or discard first, then ApplyNode, which loads, filters and refreshes
 * the panel. Edits pass through the hooks of the dataset behind EditSource, and SaveData posts the
 * row and sends the change log. CurNode is the node being applied and LoadedNode the one whose
 * data is shown; much of the code depends on keeping them apart. A page description, when given,
 * supplies datasets, edits, columns and the load call.
 */
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/AppError.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcHntFrm.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/CcPageControl.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/ControlFrm.h"
#include "platform/grid/DBGridEh.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/DataSource.h"
#include "core/forms/FormMessages.h"
#include "core/CcClientDataSet.h"
#include "core/MBDM.h"
#include "core/MBDataIntf.h"
#include "shell/NaviDm.h"
#include "core/forms/ProgressFrm.h"
#include "core/RmtSvrDm.h"
#include "core/ProcCall.h"
#include "shell/PageDesc.h"
#include "shell/ShellHub.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <stdexcept>

// What a description builds: the working dataset, the query sheet's dataset and the code tables
// of the lookups, with their sources.
struct TManBaseNormalForm::TDescribed {
    // Each source is built from the address of the dataset declared before it. Members are
    // destroyed in reverse order, so a source goes before its dataset; keep the pairs in this
    // order.
    TClientDataSet Data;
    TDataSource Source{&Data};
    TClientDataSet Query;
    TDataSource QuerySource{&Query};
    // One code table with the source that lookup edits bind to. Table must stay declared before
    // Source, whose initializer reads it.
    struct TCodeTable {
        explicit TCodeTable(const QString& code) : Table(NewCodeTableDataSet(code)) {}
        std::unique_ptr<TCcClientDataSet> Table;
        TDataSource Source{Table.get()};
    };
    std::map<QString, std::unique_ptr<TCodeTable>> Codes;
};

// Keeps the actions' enabled states in step with the edited dataset, and forgets EditSource when
// the source is freed before the form (derived forms own theirs as members). After an open, a
// close, a load or an apply, a scroll and a change of state the rules are read at once, so the
// code that moved the data finds the actions right; a value typed into a field (possibly in the
// middle of a post) is followed from the event loop.
class TManBaseNormalForm::TEditLink : public TDataLink {
public:
    explicit TEditLink(TManBaseNormalForm* form) : m_form(form) {}

protected:
    void ActiveChanged() override
    {
        // Without this, EditDataSet would follow a pointer to a source that no longer exists.
        if (!DataSource()) {
            m_form->EditSource = nullptr;
            return;
        }
        Refresh();
    }
    void DataSetChanged() override { Refresh(); }
    void DataSetScrolled() override { Refresh(); }
    void StateChanged() override { Refresh(); }
    void RecordChanged(TField*) override { m_form->RequestUpdateActions(); }

private:
    void Refresh()
    {
        // A dataset going away (a member of a form being destroyed), or a rule that moved the data
        // while the rules were read: later, from the event loop.
        if (!DataSet() || m_refreshing) {
            m_form->RequestUpdateActions();
            return;
        }
        m_refreshing = true;
        // The guard clears the flag even when a rule throws; otherwise each later refresh would be
        // put off to the event loop.
        const auto done = qScopeGuard([this] { m_refreshing = false; });
        m_form->UpdateActions();
    }
    TManBaseNormalForm* m_form;
    bool m_refreshing = false;
};

namespace {

constexpr const char* kIndexHint = "提示: 操作前请先在左边索引栏里选择学生。";

// "保存(S)" promises Alt+S: without the mark the key went on to the focused edit as text.
QString MnemonicCaption(const QString& caption)
{
    // Matches one letter or digit in brackets at the end of the caption: "保存(S)" becomes "保存(&S)",
    // while "查询" stays as it is.
    static const QRegularExpression letter(QStringLiteral("\\(([A-Za-z0-9])\\)$"));
    if (caption.contains(QLatin1Char('&')))
        return caption;
    QString marked = caption;
    return marked.replace(letter, QStringLiteral("(&\\1)"));
}

} // namespace

// Makes a button that mirrors its action: text, tooltip, enabled state and visibility are copied
// now and at each change of the action, and a click triggers the action. The button is the context
// of the connection, so the copying ends when the button is destroyed.
QPushButton* TManBaseNormalForm::ActionButton(QAction* action, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    auto sync = [button, action] {
        button->setText(MnemonicCaption(action->text()));
        // Qt's tooltip of an action without one is its caption again.
        const QString tip = action->toolTip();
        // The comparison drops the "&" from the caption, so a tooltip that merely repeats the
        // caption is replaced by none.
        button->setToolTip(tip == QString(action->text()).remove(QLatin1Char('&')) ? QString() : tip);
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

namespace {

void SetActionTexts(QAction* action, const QString& caption, const QString& hint)
{
    action->setText(caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
}

// The new-row and every-post value of the change flags BS and ISSEND.
QString PostedFlag(const QString& value)
{
    // "0" becomes "2", an empty value becomes "1", and other values stay. A new row's "1"
    // therefore remains "1" however often the row is posted before it is saved.
    if (value == QLatin1String("0"))
        return QStringLiteral("2");
    if (value.isEmpty())
        return QStringLiteral("1");
    return value;
}

// What every post stamps on the row: alone they are no change of the user's.
constexpr const char* kPostStamps[] = {"BS", "ISSEND", "XGR", "XGRQ"};

bool IsPostStamp(const QString& name)
{
    for (const char* stamp : kPostStamps)
        if (name.compare(QLatin1String(stamp), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether every field a user changes holds the value of the row before its pending change.
bool OnlyStampsDiffer(const TClientDataSet& DataSet)
{
    // Calculated and client-only fields are skipped along with the stamps. One other field whose
    // value differs from its old value is enough to answer false.
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        const TField* field = DataSet.Fields(i);
        if (field->FieldKind() == fkData && !field->ClientOnly() && !IsPostStamp(field->FieldName())
            && field->Value() != field->OldValue())
            return false;
    }
    return true;
}

// A missing column is passed over, so the same defaults can be offered to datasets with different
// columns.
void SetIfField(TClientDataSet& DataSet, const char* name, const QString& value)
{
    if (TField* field = DataSet.FindField(QLatin1String(name)))
        field->SetAsString(value);
}

// A session date on a date column: the column takes "yyyy/MM/dd", whatever the separator.
void SetDateIfField(TClientDataSet& DataSet, const char* name, const QString& sessionDate)
{
    TField* field = DataSet.FindField(QLatin1String(name));
    if (!field)
        return;
    // On a date column "2024-03-05 08:00" becomes "2024/03/05": separators are unified, then the
    // first ten characters are kept. A column of another type receives the text unchanged.
    QString text = sessionDate;
    if (field->DataType() == ftDate || field->DataType() == ftDateTime) {
        text.replace(QLatin1Char('-'), QLatin1Char('/')).replace(QLatin1Char('.'), QLatin1Char('/'));
        text = text.left(10);
    }
    // An empty session date clears the field rather than writing an empty text into it.
    if (text.isEmpty())
        field->Clear();
    else
        field->SetAsString(text);
}

bool DateTextEmpty(const QString& text)
{
    if (IsEmptyDateText(text))
        return true;
    // A mask holding just separators, such as "  /  /  ", has no digit and counts as empty.
    for (const QChar c : text)
        if (c.isDigit())
            return false;
    return true;
}

// The label caption of a Cc data edit; empty when it has none.
QString EditCaption(QWidget* control)
{
    if (auto* edit = qobject_cast<TCcDBEdit*>(control))
        return edit->EditLabel() ? edit->EditLabel()->Caption() : QString();
    if (auto* date = qobject_cast<TCcDBDateEdit*>(control))
        return date->EditLabel() ? date->EditLabel()->Caption() : QString();
    return QString();
}

// Lists one level only; CheckRequired and MarkRequiredControls reach deeper by calling themselves
// on containers. Dialogs and other windows owned by the container are left out.
QList<QWidget*> DirectChildren(QWidget* container)
{
    QList<QWidget*> list;
    for (QObject* child : container->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            list.append(widget);
    return list;
}

} // namespace

// For a described page without a layout of its own: the base builds the data panel. A derived form
// with its own panel passes false to the other constructor and calls BuildDescribedPanel once that
// panel exists.
TManBaseNormalForm::TManBaseNormalForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet,
                                       const teqa::PageDesc* ADesc)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, ADesc, true)
{
}

TManBaseNormalForm::TManBaseNormalForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet,
                                       const teqa::PageDesc* ADesc, bool APlainPanel)
    : TNormalForm(AControlForm, AIndex, ASheet), m_editLink(std::make_unique<TEditLink>(this)), m_desc(ADesc)
{
    SetActionTexts(actClose, QStringLiteral("关闭(Q)"), QStringLiteral("关闭(Ctrl+Q)"));
    SetActionTexts(actSave, QStringLiteral("保存(S)"), QStringLiteral("保存(Ctrl+S)"));
    SetActionTexts(actInsert, QStringLiteral("增加(I)"), QStringLiteral("增加一条记录(Ctrl+I)"));
    SetActionTexts(actDelete, QStringLiteral("删除(D)"), QStringLiteral("删除当前记录(Ctrl+D)"));
    SetActionTexts(actCancel, QStringLiteral("取消(F)"), QStringLiteral("取消上一步操作(Ctrl+F)"));
    // The handlers are called by name from lambdas, so a derived form's override of a virtual one
    // is what runs.
    connect(actSave, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actSaveExecute(); }); });
    connect(actInsert, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actInsertExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actDeleteExecute(); }); });
    connect(actCancel, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actCancelExecute(); }); });
    // The rule asks EditDataSet each time it is read, because the source is bound later and may be
    // exchanged.
    const auto open = [this] { return EditDataSet() && EditDataSet()->Active(); };
    EnableWhen(actInsert, open);
    EnableWhen(actDelete, [this, open] { return open() && !EditDataSet()->IsEmpty(); });
    EnableWhen({actCancel, actSave}, [this] { return IsModified(); });
    EnableWhen(actClose, {});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlMain, 1);

    pnlButton = new QWidget(this);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    auto* buttonLayout = new QHBoxLayout(pnlButton);
    buttonLayout->setContentsMargins(4, 4, 4, 4);
    pnlFunc = new QWidget(pnlButton);
    pnlFunc->setObjectName(QStringLiteral("pnlFunc"));
    auto* funcLayout = new QHBoxLayout(pnlFunc);
    funcLayout->setContentsMargins(0, 0, 0, 0);
    lblInfo = new QLabel(QString::fromUtf8(kIndexHint), pnlFunc);
    // A long hint wraps onto more lines beside the buttons rather than widening the page: the
    // page's width is taken from the index pane beside it, which would shrink until its names
    // cannot be read.
    lblInfo->setWordWrap(true);
    lblInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    funcLayout->addWidget(lblInfo, 1);
    bbtnClose = ActionButton(actClose, pnlFunc);
    bbtnInsert = ActionButton(actInsert, pnlFunc);
    bbtnDelete = ActionButton(actDelete, pnlFunc);
    bbtnCancel = ActionButton(actCancel, pnlFunc);
    bbtnSave = ActionButton(actSave, pnlFunc);
    // This order, not the order of creation above, is the order of the buttons in the row, with
    // close last.
    for (QPushButton* b : {bbtnInsert, bbtnDelete, bbtnCancel, bbtnSave, bbtnClose}) {
        // A click on a button leaves the keyboard focus in the edit the user was typing in.
        b->setFocusPolicy(Qt::NoFocus);
        funcLayout->addWidget(b);
    }
    buttonLayout->addWidget(pnlFunc, 1);
    layout->addWidget(pnlButton);

    CcHintWnd = new TCcHintWnd(this);

    if (ADesc) {
        m_described = std::make_unique<TDescribed>();
        TDescribed& d = *m_described;
        d.Data.SetName(QString::fromLatin1(ADesc->DataSet));
        d.Query.SetName(QStringLiteral("cdsQuery"));
        // The tables must be in Codes before the fields are added, because addDescribedFields
        // looks them up through CodeTable. Their rows are loaded later, in AfterOpen.
        for (const QString& code : teqa::describedCodeTables(*ADesc)) {
            auto table = std::make_unique<TDescribed::TCodeTable>(code);
            d.Codes.emplace(code, std::move(table));
        }
        const auto codeTable = [this](const QString& code) { return CodeTable(code); };
        teqa::addDescribedFields(*ADesc, d.Data, codeTable);
        teqa::addDescribedFields(*ADesc, d.Query, codeTable);
        if (ADesc->Info)
            lblInfo->setText(QString::fromUtf8(ADesc->Info));
        UsesIndex = true;
        if (APlainPanel) {
            m_dataPanel = new QWidget(pnlMain);
            m_dataPanel->setObjectName(QStringLiteral("pnlData"));
            pnlMain->layout()->addWidget(m_dataPanel);
            BuildDescribedPanel(m_dataPanel, 0, nullptr);
        }
    }
}

// Needs m_desc, so it is for described pages alone. Without a grid just the edits are built.
void TManBaseNormalForm::BuildDescribedPanel(QWidget* APanel, int AFirstRow, TDBGridEh* AGrid)
{
    teqa::buildDescribedEdits(*m_desc, APanel, AFirstRow);
    if (AGrid)
        teqa::buildDescribedColumns(*m_desc, m_desc->Columns, AGrid);
}

TManBaseNormalForm::~TManBaseNormalForm()
{
    // Through the link: it knows whether the source and its dataset still exist.
    if (TClientDataSet* ds = m_editLink->DataSet())
        ClearHooks(ds);
    // The link calls back into the form, so it is detached while the form's members still exist.
    m_editLink->SetDataSource(nullptr);
    EditSource = nullptr;
}

// Adds an action that goes back to page 0 in place of closing. The close action is hidden together
// with its key, so the page is left through the question asked here.
QAction* TManBaseNormalForm::AddReturnAction()
{
    auto* action = new QAction(QStringLiteral("返回"), this);
    addAction(action);
    connect(action, &QAction::triggered, this, [this] {
        UiSeams::Guard([this] {
            // False means the user stayed or the save failed; the page then does not switch.
            if (!AskSave())
                return;
            TargetPage = 0;
            SwitchPage();
        });
    });
    HideBaseActions({actClose}, TBaseKey::Off);
    PlaceButton(action, OnFuncPanel);
    return action;
}

QPushButton* TManBaseNormalForm::PlaceButton(QAction* AAction, const TButtonPlace& APlace)
{
    // The function panel wins over a given row. Otherwise the button's parent is the one given, or
    // else the widget that owns the row's layout.
    QLayout* row = APlace.FuncPanel ? pnlFunc->layout() : APlace.Row;
    QWidget* parent = APlace.FuncPanel ? pnlFunc : APlace.Parent ? APlace.Parent : row ? row->parentWidget() : nullptr;
    // A button without a parent would show as a window of its own.
    if (!row || !parent)
        throw std::logic_error("a button needs a row on a widget, or its parent given");
    QPushButton* button = ActionButton(AAction, parent);
    if (APlace.NoFocus)
        button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    return button;
}

// Off hides the action itself, and with it the button and the key. Any other value removes the
// button alone, so DoShortCut can still trigger the action.
void TManBaseNormalForm::HideBaseActions(std::initializer_list<QAction*> AActions, TBaseKey AKey)
{
    const std::pair<QAction*, QPushButton*> buttons[] = {
        {actInsert, bbtnInsert}, {actDelete, bbtnDelete}, {actCancel, bbtnCancel}, {actSave, bbtnSave}, {actClose, bbtnClose}};
    for (QAction* action : AActions) {
        if (AKey == TBaseKey::Off) {
            // A hidden action is never enabled, and its button follows it.
            action->setVisible(false);
            continue;
        }
        for (const auto& [base, button] : buttons)
            if (base == action) {
                // The button no longer follows its action: every change of the action (a progress
                // window disables it) would show it again.
                QObject::disconnect(action, nullptr, button, nullptr);
                button->hide();
            }
    }
}

QTabWidget* TManBaseNormalForm::AddPageControl()
{
    auto* pages = new TCcPageControl(pnlMain);
    pages->setObjectName(QStringLiteral("pgcMain"));
    // A page of one sheet showed an empty, untitled tab above it.
    pages->setTabBarAutoHide(true);
    pnlMain->layout()->addWidget(pages);
    return pages;
}

QWidget* TManBaseNormalForm::AddSheet(QTabWidget* APages, const char* AName, const QString& ACaption)
{
    // Created without a parent because addTab hands the sheet to the tab widget, which then owns
    // it.
    auto* sheet = new QWidget;
    sheet->setObjectName(QLatin1String(AName));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    APages->addTab(sheet, ACaption);
    return sheet;
}

// Null when no source is set or the source has no dataset; callers test for both with one check.
TClientDataSet* TManBaseNormalForm::EditDataSet() const { return EditSource ? EditSource->DataSet() : nullptr; }

// Makes ASource the edited source: the previous dataset loses its hooks, the new one gets them,
// and required marks and actions follow. Calling it again with the same source is normal after a
// load, when the fields are new and the marks must be set again.
void TManBaseNormalForm::SetDataSource(TDataSource* ASource)
{
    if (ASource != EditSource) {
        if (TClientDataSet* old = EditDataSet())
            ClearHooks(old);
    }
    // Set before the link, whose notifications can refresh the actions at once; their rules read
    // EditDataSet.
    EditSource = ASource;
    m_editLink->SetDataSource(ASource);
    // A null source just detaches the page, leaving the rules to switch off what needs a dataset.
    if (!ASource) {
        UpdateActions();
        return;
    }
    if (TClientDataSet* ds = ASource->DataSet()) {
        HookDataSet(ds);
        MarkRequired();
        if (!ds->Active())
            ShowClosedState(ControlPanel);
    }
    UpdateActions();
}

// Assigns the hooks rather than adding to them, so a second call replaces the first. A hook
// introduced here has to be reset in ClearHooks as well.
void TManBaseNormalForm::HookDataSet(TClientDataSet* DataSet)
{
    // A dataset may outlive the form whose hooks it carries.
    const QPointer<TManBaseNormalForm> self(this);
    DataSet->AfterScroll = [self](TClientDataSet& ds) {
        if (self)
            self->ShowDataSetState(&ds);
    };
    DataSet->AfterEdit = [self](TClientDataSet& ds) {
        if (self)
            self->ShowEditState(&ds);
    };
    DataSet->AfterInsert = [self](TClientDataSet& ds) {
        if (self)
            self->DataSetAfterInsert(ds);
    };
    // The edit's "修改" stands only while it lasts: a posted tick of a pick list, or an edit
    // that came back to the stored values, leaves nothing unsaved.
    const auto settled = [self](TClientDataSet& ds) {
        if (self)
            self->ShowDataSetState(&ds);
    };
    DataSet->AfterPost = settled;
    DataSet->AfterCancel = settled;
    DataSet->BeforePost = [self](TClientDataSet& ds) {
        if (self)
            self->DataSetBeforePost(ds);
    };
    DataSet->BeforeEdit = [self](TClientDataSet& ds) {
        if (self)
            self->DataSetBeforeEdit(ds);
    };
    // Pages often bind their dataset before its first load, when it has no fields yet: the hook
    // itself looks for XH.
    DataSet->OnCalcFields = [self](TClientDataSet& ds) {
        if (self)
            self->DataSetCalcFields(ds);
    };
}

void TManBaseNormalForm::ClearHooks(TClientDataSet* DataSet)
{
    DataSet->AfterScroll = nullptr;
    DataSet->AfterEdit = nullptr;
    DataSet->AfterInsert = nullptr;
    DataSet->AfterPost = nullptr;
    DataSet->AfterCancel = nullptr;
    DataSet->BeforePost = nullptr;
    DataSet->BeforeEdit = nullptr;
    DataSet->OnCalcFields = nullptr;
}

// ---- Hooks

void TManBaseNormalForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // The defaults come from the node whose data is shown, never from a node that was refused.
    const TNaviNode& node = LoadedNode;
    // With "1" set here, PostedFlag leaves the flag alone on the first post, so the row keeps the
    // value of a new row.
    SetIfField(DataSet, "BS", QStringLiteral("1"));
    SetIfField(DataSet, "ISSEND", QStringLiteral("1"));
    SetIfField(DataSet, "LRR", SysInfo.UserName);
    // Shown until the server stamps its own date on the save.
    SetDateIfField(DataSet, "LRRQ", SysInfo.ServerDate);
    SetIfField(DataSet, "SXM", SysInfo.SXM);
    SetIfField(DataSet, "LRXXMC", node.Level1Name);
    SetIfField(DataSet, "GUID_ID", NewGuidString());
    SetIfField(DataSet, "XXDM", node.Level1Code);
    SetIfField(DataSet, "XN", CurrentSchoolYear());
    SetIfField(DataSet, "XQ", CurrentTerm());
    SetIfField(DataSet, "NJM", node.GradeCode);
    SetIfField(DataSet, "XH", node.Level3Code);
    // The dataset may have been empty and the panel read-only; now there is a row to type into.
    UpdatePanelState();
    ShowInsertState(&DataSet);
}

// Sets the change flags for a post and tells whether the row really changed. An edit that came
// back to its old values returns false, and the caller then leaves the user and date stamps alone
// too.
bool TManBaseNormalForm::StampPostedFlags(TClientDataSet& DataSet)
{
    if (DataSet.State() == dsEdit && OnlyStampsDiffer(DataSet)) {
        // The stamps go back to their old values, so no trace of the edit remains to count as a
        // change.
        for (const char* name : kPostStamps)
            if (TField* field = DataSet.FindField(QLatin1String(name)))
                field->SetValue(field->OldValue());
        return false;
    }
    // An inserted row always comes here, since the test above is for dsEdit alone. A stored row
    // with BS "0" leaves with "2".
    for (const char* name : {"BS", "ISSEND"})
        if (TField* field = DataSet.FindField(QLatin1String(name)))
            field->SetAsString(PostedFlag(field->AsString()));
    return true;
}

void TManBaseNormalForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // Field values can be written only while editing or inserting, and the stamps below write
    // some.
    if (DataSet.State() != dsEdit && DataSet.State() != dsInsert)
        DataSet.Edit();
    if (StampPostedFlags(DataSet)) {
        SetIfField(DataSet, "XGR", SysInfo.UserName);
        SetDateIfField(DataSet, "XGRQ", SysInfo.ServerDate);
    }
    // Throws when a required edit is empty. As this runs before the post, the exception stops the
    // row from being stored.
    CheckRequired(RequiredPanel());
}

// Null means no check at all, because CheckRequired returns at once on it. A page without a
// description gets no check unless it overrides this.
QWidget* TManBaseNormalForm::RequiredPanel() const { return m_desc ? DataPanel() : nullptr; }

void TManBaseNormalForm::DataSetBeforeEdit(TClientDataSet&) {}

// Fills the calculated student columns from the local student list, looked up by XH. Without that
// list or an XH field nothing is filled.
void TManBaseNormalForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    if (!DataSet.Active() || !NaviDataModule)
        return;
    TField* xh = DataSet.FindField(QStringLiteral("XH"));
    TClientDataSet& students = NaviDataModule->cdsLocalStudent;
    if (!xh || !students.Active())
        return;
    // The values come back in the order of the names listed, and the indexes below depend on it: 0
    // is XM, 4 is XBM.
    const QVariant found =
        students.Lookup(QStringLiteral("XH"), xh->AsString(), QStringLiteral("XM;XJFH;SFZ;BNBH;XBM"));
    if (!found.isValid())
        return;
    const QVariantList values = found.toList();
    auto put = [&DataSet](const char* name, const QString& value) {
        if (TField* field = DataSet.FindField(QLatin1String(name)))
            field->SetAsString(value);
    };
    put("XMCalc", values.value(0).toString());
    put("XJFHCalc", values.value(1).toString());
    put("SFZCalc", values.value(2).toString());
    put("BNBHCalc", values.value(3).toString());
    const QString xbm = values.value(4).toString();
    // "0" gives "男" and "1" gives "女"; any other value leaves the column blank.
    put("XBCalc", xbm == QLatin1String("0")   ? QStringLiteral("男")
                  : xbm == QLatin1String("1") ? QStringLiteral("女")
                                              : QString());
}

// Silences a dataset while code moves through it: no hook runs and bound controls do not repaint.
// RehookDataSet must follow, or the controls stay disabled.
void TManBaseNormalForm::UnhookDataSet(TClientDataSet* DataSet)
{
    if (!DataSet)
        return;
    DataSet->DisableControls();
    ClearHooks(DataSet);
}

void TManBaseNormalForm::RehookDataSet(TClientDataSet* DataSet, bool AMerge)
{
    if (!DataSet)
        return;
    // Merging makes the current values the stored ones, so ChangeCount starts again from nothing.
    // The cursor is left on the first row; a caller that cares must put it back.
    if (AMerge && DataSet->Active()) {
        DataSet->First();
        DataSet->MergeChangeLog();
    }
    HookDataSet(DataSet);
    DataSet->EnableControls();
}

void TManBaseNormalForm::MergeSentChanges(TClientDataSet* DataSet)
{
    if (!DataSet || !DataSet->Active())
        return;
    // The merge moves to the first row, so the position is remembered: from row 5 of 20 the cursor
    // returns to 5. A position beyond the rows left is not restored.
    const int row = DataSet->RecNo();
    UnhookDataSet(DataSet);
    RehookDataSet(DataSet, true);
    if (row > 0 && row <= DataSet->RecordCount())
        DataSet->SetRecNo(row);
}

void TManBaseNormalForm::MarkRequired() { MarkRequiredFields(this, EditSource); }

void TManBaseNormalForm::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    // Nothing can be typed without a record, so a closed or empty dataset locks the whole of
    // pnlMain. Derived forms narrow this to certain levels or to one panel.
    const bool readOnly = !ds || !ds->Active() || ds->IsEmpty();
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
}

// ---- Validation

void TManBaseNormalForm::Check(bool ACondition, const QString& AMessage, QWidget* AControl)
{
    // ACondition describes the failure, not the expectation: true throws and false returns.
    // Reversing it would reject good input.
    if (!ACondition)
        return;
    // The index goes back to the node whose data failed, which may differ from the node the user
    // has just clicked.
    if (ControlPanel)
        ControlPanel->SelectIndexNode(LoadedNode);
    // An edit on a sheet that is not shown, or one that is disabled, cannot take the focus; the
    // message alone must do then.
    if (AControl && AControl->isVisible() && AControl->isEnabled() && AControl->focusPolicy() != Qt::NoFocus)
        AControl->setFocus();
    throw AppError(AMessage);
}

// Walks the container and its nested containers and throws at the first empty required edit. Edits
// that are unbound, hidden or read-only do not count as empty, since the user could not fill them
// here.
void TManBaseNormalForm::CheckRequired(QWidget* AContainer)
{
    if (!AContainer)
        return;
    for (QWidget* control : DirectChildren(AContainer)) {
        bool empty = false;
        if (auto* edit = qobject_cast<TCcDBEdit*>(control)) {
            empty = !edit->DataField().isEmpty() && edit->isVisible() && !edit->ReadOnly()
                    && edit->text().isEmpty();
        } else if (auto* date = qobject_cast<TCcDBDateEdit*>(control)) {
            empty = !date->DataField().isEmpty() && date->isVisible() && !date->ReadOnly()
                    && DateTextEmpty(date->text());
        } else {
            CheckRequired(control);
            continue;
        }
        const QString caption = EditCaption(control);
        // A leading star on the caption is what makes an edit required: "*姓名" left empty gives
        // "姓名不能为空!".
        if (empty && caption.startsWith(QLatin1Char('*')))
            Check(true, QStringLiteral("%1不能为空!").arg(caption.mid(1)), control);
    }
}

void TManBaseNormalForm::MarkRequiredFields(QWidget* AContainer, TDataSource* ASource)
{
    if (!AContainer || !ASource || !ASource->DataSet() || !MBDataModule)
        return;
    // The table dsReqField holds one row per dataset: ReqFieldM is the dataset's name and
    // ReqFieldSM a comma list of its required fields. No table or no matching row means no marks.
    TDataSource* reqSource = MBDataModule->CodeTableSource(QStringLiteral("dsReqField"));
    TClientDataSet* req = reqSource ? reqSource->DataSet() : nullptr;
    if (!req || !req->Active())
        return;
    // The code table's rows name datasets in any case.
    const QString name = ASource->DataSet()->Name();
    TField* nameField = req->FindField(QStringLiteral("ReqFieldM"));
    TField* listField = req->FindField(QStringLiteral("ReqFieldSM"));
    if (!nameField || !listField)
        return;
    // An invalid value stands for "not found", which differs from a row whose list is empty; that
    // row still ends the search.
    QVariant list;
    for (int row = 0; row < req->RowCount() && !list.isValid(); ++row)
        if (req->TextAt(row, nameField->Index()).compare(name, Qt::CaseInsensitive) == 0)
            list = req->TextAt(row, listField->Index());
    if (!list.isValid())
        return;
    // Spaces go and case is unified so that names compare directly: "xm, xh" becomes "XM,XH".
    QString names = list.toString();
    names.remove(QLatin1Char(' '));
    MarkRequiredControls(AContainer, ASource, names.toUpper());
}

void TManBaseNormalForm::MarkRequiredControls(QWidget* AContainer, TDataSource* ASource, const QString& AList)
{
    if (!AContainer || !ASource || !ASource->DataSet())
        return;
    // The list may or may not carry its outer commas.
    QString list = AList;
    // With commas on both ends a field can be looked for as a whole name: ",XM," is found in
    // ",XM,XH," but not in ",XMPY,XH,".
    if (!list.startsWith(QLatin1Char(',')))
        list.prepend(QLatin1Char(','));
    if (!list.endsWith(QLatin1Char(',')))
        list.append(QLatin1Char(','));
    for (QWidget* control : DirectChildren(AContainer)) {
        QString field;
        if (auto* edit = qobject_cast<TCcDBEdit*>(control))
            field = edit->DataField();
        else if (auto* date = qobject_cast<TCcDBDateEdit*>(control))
            field = date->DataField();
        else {
            MarkRequiredControls(control, ASource, AList);
            continue;
        }
        // A name on the list marks an edit only if the dataset has that field, which is why the
        // marks are set again after a load.
        if (!field.isEmpty() && ASource->DataSet()->FindField(field)
            && list.contains(QLatin1Char(',') + field.toUpper() + QLatin1Char(',')))
            MarkRequiredEdit(control);
    }
}

// ---- Asking to save

bool TManBaseNormalForm::AskSave()
{
    // Returns true when the caller may go on: nothing was unsaved, or the changes were saved or
    // given up. False means stay, and a failed save has then been reported here.
    if (!IsModified())
        return true;
    QApplication::beep();
    QString error;
    const TSaveAnswer answer = AskToSave(FunctionCaption(), error);
    if (answer == TSaveAnswer::SaveFailed) {
        // The user learns why the caller stops (a silent abort has spoken already).
        if (ControlPanel)
            ControlPanel->SelectIndexNode(LoadedNode);
        if (!error.isEmpty())
            UiSeams::MessageDlg(error, CcUi::mtError);
    }
    // Saved or given up: the actions follow what is left, whoever asked.
    UpdateActions();
    return answer == TSaveAnswer::GoOn;
}

// Like AskSave, but a failure's text goes to the caller in AError, and neither the beep nor the
// index selection happens.
bool TManBaseNormalForm::AskSaveEx(const QString& ACaption, QString& AError)
{
    AError.clear();
    if (!IsModified())
        return true;
    const bool goOn = AskToSave(ACaption, AError) == TSaveAnswer::GoOn;
    UpdateActions();
    return goOn;
}

// The answer is the reverse of AskSave: true means the node change must stop, false that it may go
// on. With AWithSave false the user can discard or stay, but not save from here.
bool TManBaseNormalForm::AskSaveOnNodeChange(bool AWithSave)
{
    if (!IsModified())
        return false;
    QApplication::beep();
    auto stay = [this] {
        // The index has already moved to the new node, so staying means selecting the loaded one
        // again.
        if (ControlPanel)
            ControlPanel->SelectIndexNode(LoadedNode);
        return true;
    };
    if (!AWithSave) {
        const auto answer = UiSeams::MessageDlg(
            QStringLiteral("%1尚未保存，如果您需要保存，请单击取消回到原录入界面保存。\r\n如果不需要保存，请单击否。")
                .arg(FunctionCaption()),
            CcUi::mtConfirmation, QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::No) {
            CancelData();
            return false;
        }
        return stay();
    }
    const auto answer = UiSeams::MessageDlg(QStringLiteral("%1尚未保存，需要保存吗?").arg(FunctionCaption()),
                                            CcUi::mtConfirmation,
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No) {
        CancelData();
        return false;
    }
    // Cancel, or closing the question, counts as staying; only an explicit No discards.
    if (answer != QMessageBox::Yes)
        return stay();
    // The save and its checks see the codes of the node whose data is saved.
    const TNaviNode chosen = CurNode;
    SetCurNode(&LoadedNode);
    try {
        SaveData();
    } catch (...) {
        // The new node is not applied: CurNode stays the loaded node and the user learns why.
        const QString text = FailureText(std::current_exception());
        // The index is put back before the message, so the user reads the error with the failing
        // node selected.
        stay();
        if (!text.isEmpty())
            UiSeams::MessageDlg(text, CcUi::mtError);
        return true;
    }
    // The chosen node comes back after the save, so ApplyNode loads what the user clicked.
    SetCurNode(&chosen);
    return false;
}

// ---- The node change

void TManBaseNormalForm::NodeChanged(const TNaviNode*, int AParam)
{
    // The question stands last so that it is asked only when the page follows nodes at all and the
    // change is a real one.
    if (DataLevels == 0 || AParam == -1 || AskSaveOnNodeChange(true))
        return;
    // Runs before the load, so a derived form can close stale data and set the choices the load
    // reads.
    NodeArriving();
    ApplyNode();
}

// Brings the page in line with CurNode: loads if needed, filters, and updates caption, panel and
// status. A level the page holds no data for closes the dataset instead.
void TManBaseNormalForm::ApplyNode()
{
    TClientDataSet* ds = EditDataSet();
    const int level = CurNode.Level;
    // Each level has its own bit in DataLevels: level 2 tests 1 << 2, which is 4. The range check
    // comes first, so other levels never reach the shift.
    if (level >= 1 && level <= 3 && (DataLevels & (1u << level))) {
        if (NeedsLoad(ds)) {
            LoadNode();
            // Read again because loading may have bound another source or given the page its first
            // one.
            ds = EditDataSet();
        }
        FilterNode(ds);
    } else if (ds && ds->Active()) {
        ds->Close();
    }
    if (const QString caption = NodePanelCaption(); !caption.isEmpty())
        SetPanelCaption(caption);
    UpdatePanelState();
    // Recorded only after the load, as NeedsLoad compares CurNode with it. If the load throws, the
    // previous node stays recorded.
    SetLoadedNode(&CurNode);
    ShowDataSetState(ds);
    UpdateActions();
}

bool TManBaseNormalForm::NeedsLoad(TClientDataSet* ADataSet) const
{
    // Data that failed to load is loaded again even for the same node.
    if (!ADataSet || !ADataSet->Active())
        return true;
    // With rsClass, going from one student to another in the same class answers false and only the
    // filter changes; another class or school answers true. With rsSchool, a new class in the same
    // school still answers false.
    switch (ReloadScope) {
    case rsSchool: return CurNode.Level1Code != LoadedNode.Level1Code;
    case rsClass:
        return CurNode.Level1Code != LoadedNode.Level1Code || CurNode.Level2Code != LoadedNode.Level2Code;
    case rsEveryNode: break;
    }
    return true;
}

void TManBaseNormalForm::LoadNode()
{
    // Without a description there is nothing to call; a derived form overrides this to load its
    // own data.
    if (!m_desc)
        return;
    LoadDescribed(m_described->Data, CurNode, 1, CurrentSchoolYear(), CurrentTerm());
    // The packet brought the fields: the student columns and required marks follow them.
    if (EditSource)
        SetDataSource(EditSource);
}

void TManBaseNormalForm::FilterNode(TClientDataSet* ADataSet)
{
    if (!FilterStudent || !ADataSet)
        return;
    // A student node narrows the rows to that XH, and a class node shows them all again. This runs
    // even when nothing was loaded, which is how a change of student works on data kept for a
    // class.
    if (CurNode.Level == 3) {
        ADataSet->SetFilter(FilterEquals(QStringLiteral("XH"), CurNode.Level3Code));
        ADataSet->SetFiltered(true);
    } else {
        ADataSet->SetFiltered(false);
    }
}

// ---- Pages described as data

TClientDataSet* TManBaseNormalForm::DescribedData() const { return m_described ? &m_described->Data : nullptr; }

TDataSource* TManBaseNormalForm::DescribedSource() const { return m_described ? &m_described->Source : nullptr; }

TClientDataSet* TManBaseNormalForm::DescribedQuery() const { return m_described ? &m_described->Query : nullptr; }

TDataSource* TManBaseNormalForm::DescribedQuerySource() const
{
    return m_described ? &m_described->QuerySource : nullptr;
}

TCcDBEdit* TManBaseNormalForm::Edit(const char* AName) const
{
    // The found edit is remembered through a QPointer, which turns null when the widget is
    // destroyed, so the next call searches again instead of returning a dead pointer.
    QPointer<TCcDBEdit>& edit = m_edits[QByteArray(AName)];
    if (!edit)
        edit = findChild<TCcDBEdit*>(QLatin1String(AName));
    return edit;
}

TCcDBDateEdit* TManBaseNormalForm::DateEdit(const char* AName) const
{
    return findChild<TCcDBDateEdit*>(QLatin1String(AName));
}

TClientDataSet* TManBaseNormalForm::CodeTable(const QString& ACode) const
{
    if (!m_described)
        return nullptr;
    const auto it = m_described->Codes.find(ACode);
    // Null for a code the description does not name, and for a page without a description.
    return it == m_described->Codes.end() ? nullptr : it->second->Table.get();
}

QList<TClientDataSet*> TManBaseNormalForm::DescribedDataSets() const
{
    if (!m_described)
        return {};
    // The code tables are not among them, so CloseForHandOver closes the page's records but leaves
    // the lookups loaded.
    return {&m_described->Data, &m_described->Query};
}

void TManBaseNormalForm::LoadDescribed(TClientDataSet& ADataSet, const TNaviNode& ANode, int AOp,
                                       const QString& ASchoolYear, const QString& ATerm)
{
    // AOp goes to the procedure as the operation; LoadNode passes 1. The packet replaces the
    // dataset's contents, after which the description is applied to its fields.
    ADataSet.SetData(teqa::openProc(teqa::describedProc(m_desc->Open), AOp, teqa::describedArgs(m_desc->Open, ANode, ASchoolYear, ATerm)));
    teqa::applyFieldDesc(*m_desc, ADataSet);
}

std::array<int, 5> TManBaseNormalForm::IndexLevelsFor() const
{
    return m_desc ? m_desc->IndexLevels : std::array<int, 5>{};
}

QString TManBaseNormalForm::CaptionFor() const
{
    // The qualified call reads the description's own levels, even when a derived form overrides
    // IndexLevelsFor. If all of them are 0, or there is no description, the caption is empty.
    const std::array<int, 5> levels = TManBaseNormalForm::IndexLevelsFor();
    const bool described = std::any_of(levels.begin(), levels.end(), [](int kind) { return kind != 0; });
    return described ? QString::fromUtf8(m_desc->Caption) : QString();
}

void TManBaseNormalForm::CloseForHandOver()
{
    for (TClientDataSet* ds : DescribedDataSets())
        ds->Close();
}

// ---- Save and cancel

void TManBaseNormalForm::SaveData()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return;
    // The row being typed is posted first, so that it is in the change log when the changes are
    // counted. If the required check throws here, nothing is sent.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    // No changes, no server call: a row edited back to its old values can end here with a count of
    // 0.
    if (ds->ChangeCount() > 0)
        RemoteServerDataModule->SaveClientData(TableName, *ds, SysInfo.AppId, true, QString());
    ShowBrowseState(ds);
    UpdateActions();
}

void TManBaseNormalForm::CancelData()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return;
    // Drops every unsent change at once, posted rows included, whereas actCancelExecute takes back
    // a single step.
    ds->CancelUpdates();
    if (ControlPanel)
        ShowDataStatus(ControlPanel, QStringLiteral("正常"), ds->RecNo(), 0, ds->RecordCount());
    UpdatePanelState();
    UpdateActions();
}

bool TManBaseNormalForm::IsModified()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return false;
    // Counts posted but unsent changes as well as a row still open for editing or inserting, even
    // if nothing has been typed yet.
    return ds->ChangeCount() > 0 || ds->State() == dsEdit || ds->State() == dsInsert;
}

void TManBaseNormalForm::showEvent(QShowEvent* event)
{
    // Only the standard hint depends on UsesIndex; a text taken from the description stays
    // visible.
    if (lblInfo->text() == QString::fromUtf8(kIndexHint))
        lblInfo->setVisible(UsesIndex);
    TNormalForm::showEvent(event);
}

int TManBaseNormalForm::UnsavedRows(TClientDataSet* DataSet, int Pending)
{
    // The count is the base form's, but a page with nothing modified reports 0 without asking it.
    return IsModified() ? TNormalForm::UnsavedRows(DataSet, Pending) : 0;
}

// ---- Actions

void TManBaseNormalForm::actInsertExecute()
{
    // Append fires the insert hook, which fills the defaults and unlocks the panel, so nothing
    // more is needed here.
    if (TClientDataSet* ds = EditDataSet())
        ds->Append();
    UpdateActions();
}

void TManBaseNormalForm::actDeleteExecute()
{
    if (TClientDataSet* ds = EditDataSet()) {
        // The row leaves the local dataset now; the server learns of it when the changes are
        // saved, and until then cancel can bring it back.
        ds->Delete();
        // Deleting the last row leaves nothing to edit, so the panel must lock.
        UpdatePanelState();
    }
    UpdateActions();
}

void TManBaseNormalForm::actCancelExecute()
{
    // One step back, whatever happened before (a refused save included): the current record's
    // unposted changes, otherwise the last change of the change log.
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return;
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Cancel();
    else
        ds->UndoLastChange(true);
    // Undoing an insert can empty the dataset, and undoing a delete can fill it again; the panel's
    // lock follows either way.
    UpdatePanelState();
    ShowBrowseState(ds);
    UpdateActions();
}

void TManBaseNormalForm::actSaveExecute() { SaveData(); }

void TManBaseNormalForm::DoShortCut(int AKey)
{
    QAction* action = nullptr;
    switch (AKey) {
    // The values are the character codes of the Ctrl keys named in the hints: 73 is I, 68 D, 83 S,
    // 70 F and 81 Q. Other keys are ignored.
    case 73: action = actInsert; break;
    case 68: action = actDelete; break;
    case 83: action = actSave; break;
    case 70: action = actCancel; break;
    case 81: action = actClose; break;
    default: return;
    }
    // A value just typed updates the actions later, from the event loop. Without this refresh,
    // Ctrl+S pressed at once could find save still disabled.
    UpdateActions();
    if (action->isEnabled())
        action->trigger();
}

void TManBaseNormalForm::SetGridEnabled(TDBGridEh* AGrid, bool AEnabled)
{
    if (!AGrid)
        return;
    // Greying a grid for an edit must not cost it its own colour: the one it had before is kept
    // and given back; a grid never greyed takes the information colour.
    static const char* const kOwnColor = "teqaOwnGridColor";
    // Stored only on the step from enabled to disabled. A second disabling would otherwise keep
    // the grey as the grid's own colour.
    if (!AEnabled && AGrid->isEnabled())
        AGrid->setProperty(kOwnColor, AGrid->Color());
    const QVariant own = AGrid->property(kOwnColor);
    AGrid->SetColor(!AEnabled       ? BtnFaceColor()
                    : own.isValid() ? own.value<QColor>()
                                    : InfoColor());
    AGrid->setEnabled(AEnabled);
}

// ---- Page protocol

void TManBaseNormalForm::AfterOpen()
{
    // The base opens first; a described page then loads its code tables, binds lookups, edits and
    // grid, and makes its working source the edited one. The records themselves come later, with a
    // node.
    TNormalForm::AfterOpen();
    if (m_desc) {
        TDescribed& d = *m_described;
        if (MBDataModule)
            for (auto& [code, table] : d.Codes)
                MBDataModule->LoadShownCodeTable(*table->Table, code);
        // The callback gives null for a code without a table, and otherwise the source that
        // belongs to the table.
        teqa::bindDescribedCodeSources(*m_desc, DataPanel(), CcHintWnd, [&d](const QString& code) {
            const auto it = d.Codes.find(code);
            return it == d.Codes.end() ? nullptr : &it->second->Source;
        });
        BindDataSource(DataPanel(), &d.Source);
        if (TDBGridEh* grid = ResultGrid())
            grid->SetDataSource(&d.Source);
        // SaveData passes this name with the changes, so it must be set before the first save.
        TableName = QString::fromLatin1(m_desc->TableName);
        SetDataSource(&d.Source);
    }
    SetPanelCaption(NodeCaption);
    // Sent after the base has bound its data. A derived AfterOpen that calls this one first, as
    // TManBase4Form does, still has its own binding to do.
    SendToMainWindow(WM_FORM_READY);
}

// With the loaded node forgotten, NeedsLoad finds different codes for the next node, so even the
// node shown before is read again.
void TManBaseNormalForm::PageActivating(const void*)
{
    // The page reloads for the next node it receives.
    SetLoadedNode(nullptr);
}
