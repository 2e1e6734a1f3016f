/*
 * Asks the user what to do with an imported value that its list of allowed values does not hold:
 * convert it, convert all, keep it or end the import. AskImportChange wraps the request's dataset
 * in a data source, ShowImportChange binds the dialog to it and runs it, and the answer goes back
 * with a code and a text. The dataset's own cursor is the shared state: grid, search and proposal
 * all move it, and the result is read from its current row. A separate flag, m_chosen, tells
 * whether that row was really picked, since a dataset with rows has a current one anyway. Bind
 * must come before Propose, which looks the old value up in the bound list.
 */
#include "exchange/ImportChangeFrm.h"

#include "core/widgets/DataFormUtils.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/grid/DataSetModel.h"

#include "core/widgets/StdCtrlUtils.h"

#include "core/DataUtils.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEh.h"

#include <QGridLayout>
#include <QItemSelectionModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Keeps the "转换成" label on the text of the list's current row.
class TCurrentTextLink : public TDataLink {
public:
    explicit TCurrentTextLink(std::function<void()> changed) : m_changed(std::move(changed)) {}

protected:
    // Opening or closing the list, changed data and a moved cursor can each alter the current
    // row's text, so all three run the same callback.
    void ActiveChanged() override { m_changed(); }
    void DataSetChanged() override { m_changed(); }
    void DataSetScrolled() override { m_changed(); }

private:
    std::function<void()> m_changed;
};

} // namespace

TImportChangeForm::TImportChangeForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("数据转换"));
    setSizeGripEnabled(true);
    // The dialog has its own four answers in place of the base's two.
    bbtnOk->hide();
    bbtnCancel->hide();

    lblWarning = new QLabel(Body());
    Label5 = new QLabel(QStringLiteral("请在下面列表中选择转换数据,双击后全部转换。"), Body());
    auto* values = new QGridLayout;
    values->addWidget(new QLabel(QStringLiteral("原数据："), Body()), 0, 0);
    lblOld = new QLabel(Body());
    lblOld->setStyleSheet(QStringLiteral("color: red;"));
    values->addWidget(lblOld, 0, 1);
    values->addWidget(new QLabel(QStringLiteral("转换成："), Body()), 1, 0);
    dbtNew = new QLabel(Body());
    values->addWidget(dbtNew, 1, 1);
    dbgNew = new TDBGridEh(Body());
    dbgNew->SetReadOnly(true);
    dbgNew->setSelectionBehavior(QAbstractItemView::SelectRows);
    SetControlColor(dbgNew, InfoColor());

    auto* search = new QGroupBox(QStringLiteral("查找选项"), Body());
    auto* searchLayout = new QGridLayout(search);
    rabSM = new QRadioButton(QStringLiteral("说明"), search);
    rabDM = new QRadioButton(QStringLiteral("代码"), search);
    edtSM = new QLineEdit(search);
    edtDM = new QLineEdit(search);
    MarkEditInput(edtSM, eiChinese);
    MarkEditInput(edtDM, eiCode);
    bbtnSearch = new QPushButton(QStringLiteral("查找"), search);
    searchLayout->addWidget(rabSM, 0, 0);
    searchLayout->addWidget(edtSM, 0, 1);
    searchLayout->addWidget(rabDM, 1, 0);
    searchLayout->addWidget(edtDM, 1, 1);
    searchLayout->addWidget(bbtnSearch, 0, 2, 2, 1);

    auto* buttons = new QHBoxLayout;
    dbgNew->setObjectName(QStringLiteral("dbgNew"));
    bbtnChange = new QPushButton(QStringLiteral("转换"), Body());
    bbtnOk2 = new QPushButton(QStringLiteral("全部转换"), Body());
    bbtnCancel2 = new QPushButton(QStringLiteral("不转换"), Body());
    bbtnAbort = new QPushButton(QStringLiteral("终止导入"), Body());
    for (QPushButton* b : {bbtnChange, bbtnOk2, bbtnCancel2, bbtnAbort}) buttons->addWidget(b);

    BodyLayout()->addWidget(lblWarning);
    BodyLayout()->addWidget(Label5);
    BodyLayout()->addLayout(values);
    BodyLayout()->addWidget(dbgNew, 1);
    BodyLayout()->addWidget(search);
    BodyLayout()->addLayout(buttons);

    // A press counts even on the row that is already current, where no row change would be
    // signalled.
    connect(dbgNew, &QAbstractItemView::pressed, this, [this] { Choose(); });
    // Both converting answers stay disabled until a row is chosen; Propose and Choose therefore
    // call UpdateActions after setting the flag.
    for (QPushButton* b : {bbtnChange, bbtnOk2})
        EnableWhen(b, [this] { return m_chosen; });
    // The dialog's result carries the answer: mrOk converts, mrYes converts all, mrCancel keeps
    // the text and mrAbort ends the import.
    connect(bbtnChange, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(bbtnOk2, &QPushButton::clicked, this, [this] { done(mrYes); });
    // The first press of the double click has already run Choose, so the row under it is the
    // chosen one when the dialog closes.
    connect(dbgNew, &QTableView::doubleClicked, this, [this] { done(mrYes); });
    connect(bbtnCancel2, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(bbtnAbort, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(bbtnSearch, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { bbtnSearch2Click(); }); });
    SearchOnEnter(edtDM, bbtnSearch);
    SearchOnEnter(edtSM, bbtnSearch);
    connect(rabSM, &QRadioButton::clicked, this, &TImportChangeForm::rabSMClick);
    connect(rabDM, &QRadioButton::clicked, this, &TImportChangeForm::rabDMClick);
    // Setting the button from code does not emit clicked, so the handler is called by hand to set
    // which edit is read-only.
    rabSM->setChecked(true);
    rabSMClick();
    resize(420, 460);
    FollowRules();
}

// Looks for a first suggestion and decides whether the dialog opens with a row chosen. It needs a
// list with at least two fields, the second being the text; without one nothing is chosen.
void TImportChangeForm::Propose(const QString& oldValue)
{
    TClientDataSet* ds = m_source ? m_source->DataSet() : nullptr;
    // The partial key also accepts a longer text that begins with the cell's: "ab" finds "abc",
    // but "abc" does not find "ab". A hit moves the cursor to that row and counts as chosen
    // without a click.
    m_chosen = ds && ds->Active() && ds->FieldCount() > 1 && ds->Locate(ds->Fields(1)->FieldName(), oldValue, loPartialKey);
    // A list left on its first entry would convert the cell into a value nobody chose. The search,
    // holding the cell's text, takes the focus: the list's first entry is not drawn as chosen.
    if (!m_chosen) {
        dbgNew->clearSelection();
        edtSM->setFocus();
    }
    ShowCurrent();
    UpdateActions();
}

// Does not move the cursor: it declares the row the dataset stands on as chosen, so the caller
// must have positioned it first.
void TImportChangeForm::Choose()
{
    m_chosen = true;
    ShowCurrent();
    UpdateActions();
}

void TImportChangeForm::Bind(TDataSource* source)
{
    m_source = source;
    dbgNew->SetDataSource(source);
    // The list's code and text under the words the search options use, not its field names
    // (BJBH, BJMC); its other fields (the class's school and kind) say nothing here.
    TClientDataSet* ds = source ? source->DataSet() : nullptr;
    // Field order is the contract here: field 0 is the code and field 1 the text, whatever they
    // are called. Propose, the search and the returned result rely on the same order.
    if (ds && ds->Active() && ds->FieldCount() >= 2) {
        const QString code = ds->Fields(0)->FieldName(), text = ds->Fields(1)->FieldName();
        // Columns are added only to a grid that has none; existing ones are kept, and the loop
        // below hides those that are neither code nor text.
        if (dbgNew->ColumnCount() == 0)
            dbgNew->AddColumns({{code, QStringLiteral("代码")}, {text, QStringLiteral("说明")}});
        for (int c = 0; c < dbgNew->ColumnCount(); ++c) {
            TColumnEh* column = dbgNew->Column(c);
            const bool isCode = column->FieldName.compare(code, Qt::CaseInsensitive) == 0;
            const bool isText = column->FieldName.compare(text, Qt::CaseInsensitive) == 0;
            column->Visible = isCode || isText;
            if (isCode || isText) column->Title.Caption = isCode ? QStringLiteral("代码") : QStringLiteral("说明");
        }
        dbgNew->ColumnsChanged();
    }
    // A row the user moves to in the list with the keys is his choice too.
    if (QItemSelectionModel* rows = dbgNew->selectionModel())
        connect(rows, &QItemSelectionModel::currentRowChanged, this, [this] {
            // The focus test separates the user's keys from moves made by code, such as the lookup
            // in Propose, which must not count as a choice.
            if (dbgNew->hasFocus())
                Choose();
        });
    // The link is given no owner, so the form's destroyed signal deletes it.
    auto* link = new TCurrentTextLink([this] { ShowCurrent(); });
    link->SetDataSource(source);
    connect(this, &QObject::destroyed, [link] { delete link; });
    ShowCurrent();
}

// Shows an empty text until a row is chosen, so the label never suggests the list's first entry.
// The data link may call it while Propose is still moving the cursor, before the flag is updated,
// which is why Propose calls it again at the end.
void TImportChangeForm::ShowCurrent()
{
    TClientDataSet* ds = m_source ? m_source->DataSet() : nullptr;
    dbtNew->setText(m_chosen && ds && ds->Active() && ds->FieldCount() > 1 && !ds->IsEmpty() ? ds->Fields(1)->AsString() : QString());
}

// The edit of the other search mode reads as not editable by its colour too.
void TImportChangeForm::rabSMClick()
{
    SetControlsReadOnly({edtDM}, true);
    SetControlsReadOnly({edtSM}, false);
}

void TImportChangeForm::rabDMClick()
{
    SetControlsReadOnly({edtSM}, true);
    SetControlsReadOnly({edtDM}, false);
}

// Finds the first row whose text or code contains the wanted string anywhere, matching case. The
// scan starts at the first row each time, so the same search lands on the same row. An empty
// search or a list with fewer than two fields does nothing.
void TImportChangeForm::bbtnSearch2Click()
{
    const bool byText = rabSM->isChecked();
    const QString wanted = byText ? edtSM->text() : edtDM->text();
    TClientDataSet* ds = m_source ? m_source->DataSet() : nullptr;
    if (wanted.isEmpty() || !ds || !ds->Active() || ds->FieldCount() < 2) return;
    TField* field = ds->Fields(byText ? 1 : 0);
    // Keeps the grid and label from following the cursor through every row of the scan.
    ds->DisableControls();
    const TBookmark saved = SaveBookmark(*ds);
    bool found = false;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (field->AsString().contains(wanted, Qt::CaseSensitive)) {
            found = true;
            break;
        }
    }
    // Without a hit the cursor returns to its earlier row, so a choice made before the search
    // still points at the same entry.
    if (!found) RestoreBookmark(*ds, saved);
    ds->EnableControls();
    if (found) Choose();
}

// Runs the dialog for one value and returns mrOk, mrYes, mrCancel or mrAbort. After a conversion,
// code and text come from the chosen row; after mrAbort both are empty.
int ShowImportChange(const QString& imeName, const QString& place, QString& text, QString& code, const QString& oldValue,
                     TDataSource* source)
{
    TImportChangeForm form;
    form.SetFormIme(imeName);
    form.Bind(source);
    form.Propose(oldValue);
    TClientDataSet* ds = source ? source->DataSet() : nullptr;
    // Award contents, positions and the fitness bonus items may be texts the list lacks.
    const bool freeText = ds && (ds->FindField(QStringLiteral("JLNRM")) || ds->FindField(QStringLiteral("XSZWM"))
                                 || ds->FindField(QStringLiteral("JJFM")));
    // Keeping the text is offered only for lists that allow free text; elsewhere the user must
    // convert or end the import.
    form.bbtnCancel2->setEnabled(freeText);
    form.lblWarning->setText(
        (freeText ? QStringLiteral("提示：%1的数据不在列表范围内，如果需要转换,") : QStringLiteral("警告：%1的数据不符合要求，需要进行转换才能导入,"))
            .arg(place));
    form.lblOld->setText(oldValue);
    form.rabSM->setChecked(true);
    form.rabSMClick();
    // The search starts with the rejected text, so the user can shorten it to a part that the list
    // contains.
    form.edtSM->setText(oldValue);
    // The raw result is narrowed below. Closing the window gives Rejected, which becomes mrCancel
    // for a list with a JLNRM field, say, but mrAbort for one with just BJBH and BJMC.
    int result = UiSeams::ExecModal(form);
    // Closing the dialog keeps the text only where the list allows free text; a code column
    // must not keep a text that is no code, so there it ends the import.
    if (result != mrOk && result != mrYes && !(result == mrCancel && freeText))
        result = result == QDialog::Rejected && freeText ? mrCancel : mrAbort;
    // Converting takes the chosen row: with none chosen the cell is not given another's value.
    if ((result == mrOk || result == mrYes) && !form.Chosen())
        result = mrAbort;
    const bool current = ds && ds->Active() && ds->FieldCount() > 1 && !ds->IsEmpty();
    code = result != mrAbort && current ? ds->Fields(0)->AsString() : QString();
    text = result == mrAbort || !current ? QString() : result == mrCancel ? oldValue : ds->Fields(1)->AsString();
    return result;
}

// Turns a conversion request into the dialog and its result code into the importer's answer. The
// data source is a local here and outlives the form, which exists only inside ShowImportChange.
ImportItems::TConvertResult AskImportChange(const ImportItems::TConvertRequest& request)
{
    TDataSource source(request.Source);
    QString text, code;
    const int answer = ShowImportChange(request.ImeName, request.Place, text, code, request.OldValue, &source);
    ImportItems::TConvertResult result;
    // Any result besides the three named ones counts as Abort, so an unexpected code ends the
    // import instead of converting.
    result.Answer = answer == mrOk       ? ImportItems::TConvertAnswer::Convert
                    : answer == mrYes    ? ImportItems::TConvertAnswer::ConvertAll
                    : answer == mrCancel ? ImportItems::TConvertAnswer::Keep
                                         : ImportItems::TConvertAnswer::Abort;
    result.Code = code;
    result.Text = text;
    return result;
}
