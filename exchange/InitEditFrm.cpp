/*
 * Runs a dialog that writes one value into one field of many student records at once. It works on
 * two datasets: a private list of students with ticks, and the caller's target, which is edited
 * only once the user has confirmed. Choosing an item fills the combo from that item's code table,
 * and the apply step then walks the ticked students and finds each in the target by XH. The
 * students have to be loaded before the dialog is shown, and an item chosen before a value can be
 * applied.
 */
#include "exchange/InitEditFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/MBDataIntf.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "shell/PageDesc.h"
#include "shell/SelectCodeFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/DataSetModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TInitEditForm::TInitEditForm(TClientDataSet* Target, const QList<TInitEditItem>& Items, QWidget* parent)
    : TDialogForm(parent), dsStudent(&cdsStudent), m_target(Target), m_items(Items)
{
    resize(640, 460);
    // The tick field and the three text fields must be defined before CreateDataSet, which builds
    // the in-memory table from these definitions.
    AddTickField(cdsStudent.FieldDefs());
    cdsStudent.FieldDefs().Add(QStringLiteral("XM"), ftString, 30);
    cdsStudent.FieldDefs().Add(QStringLiteral("XH"), ftString, 21);
    cdsStudent.FieldDefs().Add(QStringLiteral("BNBH"), ftString, 10);
    cdsStudent.CreateDataSet();

    auto* students = new QGroupBox(QStringLiteral("选择需要设置的学生"), Body());
    dbgResult = new TDBGridEhVorendEx(students);
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    teqa::buildColumns(dbgResult, {teqa::tickColumn(), {"BNBH", "班内编号"}, {"XM", "姓名"}, {"XH", "学号"}});
    // Column 3 is XH, counting the tick column as 0. It is hidden from the user, but the field
    // stays in the dataset because actInitExecute finds the target record by it.
    dbgResult->Column(3)->Visible = false;
    dbgResult->ColumnsChanged();
    dbgResult->SetDataSource(&dsStudent);
    dbgResult->Loaded();
    btnSelect = new QPushButton(QStringLiteral("全选"), students);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnUnSelect = new QPushButton(QStringLiteral("全不选"), students);
    btnUnSelect->setObjectName(QStringLiteral("btnUnSelect"));
    auto* left = new QVBoxLayout(students);
    left->addWidget(dbgResult, 1);
    auto* pick = new QHBoxLayout;
    pick->addWidget(btnSelect);
    pick->addWidget(btnUnSelect);
    pick->addStretch(1);
    left->addLayout(pick);

    auto* settings = new QGroupBox(QStringLiteral("选择设置项目"), Body());
    pnlItem = new QWidget(settings);
    pnlItem->setObjectName(QStringLiteral("pnlItem"));
    // The items spread evenly down the panel, as many gaps as items and one more.
    auto* itemLayout = new QVBoxLayout(pnlItem);
    for (int i = 0; i < m_items.size(); ++i) {
        auto* radio = new QRadioButton(m_items[i].Caption, pnlItem);
        radio->setObjectName(QStringLiteral("rabItem%1").arg(i));
        itemLayout->addStretch(1);
        itemLayout->addWidget(radio);
        // The index is captured by value, so each button keeps its own position in m_items after
        // the loop has ended. Radios and m_items therefore have to stay in the same order.
        connect(radio, &QRadioButton::clicked, this, [this, i] { UiSeams::Guard([this, i] { SelectItem(i); }); });
        Radios.append(radio);
    }
    itemLayout->addStretch(1);
    cobInit = new QComboBox(settings);
    cobInit->setObjectName(QStringLiteral("cobInit"));
    cobInit->setEditable(true);
    cobInit->setMaxVisibleItems(20);
    btnMan = new QPushButton(QStringLiteral("代码维护"), settings);
    btnMan->setObjectName(QStringLiteral("btnMan"));
    btnInit = new QPushButton(QStringLiteral("开始批量设置"), settings);
    btnInit->setObjectName(QStringLiteral("btnInit"));
    auto* right = new QVBoxLayout(settings);
    right->addWidget(pnlItem, 1);
    right->addWidget(new QLabel(QStringLiteral("设置值"), settings));
    right->addWidget(cobInit);
    right->addWidget(btnMan);
    right->addWidget(btnInit);

    auto* columns = new QHBoxLayout;
    columns->addWidget(students, 3);
    columns->addWidget(settings, 2);
    BodyLayout()->addLayout(columns, 1);
    // The dialog sets and stays open: "应用" stands disabled, "关闭" closes.
    actOk->setText(QStringLiteral("应用"));
    actOk->setEnabled(false);
    bbtnCancel->setText(QStringLiteral("关闭"));

    connect(btnSelect, &QPushButton::clicked, this,
            [this] { UiSeams::Guard([this] { TickAll(cdsStudent, true); }); });
    connect(btnUnSelect, &QPushButton::clicked, this,
            [this] { UiSeams::Guard([this] { TickAll(cdsStudent, false); }); });
    connect(btnInit, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actInitExecute(); }); });
    connect(btnMan, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actManExecute(); }); });
    // The test for a chosen item comes first because it guards the index into m_items. SelectItem
    // calls UpdateActions so that the button follows each new choice.
    EnableWhen(btnMan, [this] { return SelectedItem >= 0 && m_items[SelectedItem].AllowMaintain; });
    FollowRules();
}

TInitEditForm::~TInitEditForm() = default;

// Copies the students into the dialog's own list, so ticking never touches the caller's dataset.
// The caller's position is saved first and restored after the walk.
void TInitEditForm::FillStudents(TClientDataSet& Students)
{
    const TBookmark mark = SaveBookmark(Students);
    for (Students.First(); !Students.Eof(); Students.Next()) {
        cdsStudent.Append();
        // Every student starts ticked, so the user only has to untick the exceptions.
        SetTicked(cdsStudent, true);
        for (const char* f : {"XH", "XM", "BNBH"})
            cdsStudent.FieldByName(QLatin1String(f))->SetAsString(FieldText(Students, f));
        cdsStudent.Post();
    }
    RestoreBookmark(Students, mark);
    cdsStudent.First();
    // A single item needs no choosing.
    if (Radios.size() == 1) {
        Radios[0]->setChecked(true);
        // Qt does not emit clicked for setChecked, so the item has to be selected explicitly here.
        SelectItem(0);
    }
}

// Returns the code dataset of item i with its filter applied. Without a usable table the result
// depends on required: false gives null, so the user simply types a value, and true raises an
// AppError naming the item.
TClientDataSet* TInitEditForm::ItemCodes(int i, bool required)
{
    const TInitEditItem& item = m_items[i];
    if (item.CodeTable.isEmpty() && !required)
        return nullptr;
    // The client's code tables, where no other module was installed for the widgets.
    IMBDataModule* module = CodeTableModule() ? CodeTableModule() : MBDataModule;
    // Without an explicit Source, the name is "ds" plus the table name less its first three
    // characters: a table "AB_XYZ" would give "dsXYZ".
    const QString name = item.Source.isEmpty() ? QStringLiteral("ds") + item.CodeTable.mid(3) : item.Source;
    TDataSource* source = module && !item.CodeTable.isEmpty() ? module->CodeTableSource(name) : nullptr;
    if (!source || !source->DataSet()) {
        if (required)
            throw AppError(QStringLiteral("%1没有相应的代码表，请直接输入初始化值！").arg(item.Caption));
        return nullptr;
    }
    TClientDataSet* codes = source->DataSet();
    // The filter stays on the source, as the callers expect.
    codes->SetFilter(item.Filter);
    // Filter text and switch are both set on every call, so an item that uses no filter also turns
    // off one left by an earlier item on the same source.
    codes->SetFiltered(item.UseFilter);
    return codes;
}

void TInitEditForm::FillCombo(TClientDataSet* codes)
{
    cobInit->clear();
    // The offered texts come from the second field, so a dataset with fewer than two fields leaves
    // the combo empty.
    if (!codes || codes->FieldCount() < 2)
        return;
    for (codes->First(); !codes->Eof(); codes->Next())
        cobInit->addItem(codes->Fields(1)->AsString());
    // Qt makes the first entry added to an empty combo current. Resetting the index keeps that
    // entry from passing as the user's choice.
    cobInit->setCurrentIndex(-1);
}

void TInitEditForm::OfferValues(int i)
{
    FillCombo(ItemCodes(i, false));
}

// Here the text is stored exactly as shown in the combo, whichever item is chosen.
QString TInitEditForm::StoredValue(int, const QString& text)
{
    return text;
}

void TInitEditForm::SelectItem(int i)
{
    SelectedItem = i;
    cobInit->clear();
    cobInit->setEditText(QString());
    OfferValues(i);
    // Cleared again after the fill, so a new item starts with an empty value whatever OfferValues
    // left in the edit.
    cobInit->setEditText(QString());
    UpdateActions();
}

void TInitEditForm::actInitExecute()
{
    // The checks run before anything is changed, and this one also protects the index into m_items
    // below.
    CheckAndRaise(SelectedItem < 0, QStringLiteral("请选择要初始化的项目!"), pnlItem);
    RequireSelection(cdsStudent, QStringLiteral("请先选中学生!"));
    const TInitEditItem& item = m_items[SelectedItem];
    const QString value = cobInit->currentText();
    // Refusal is optional. It returns the reason a value is not acceptable, and an empty string
    // lets the value through.
    if (item.Refusal) {
        const QString refusal = item.Refusal(value);
        CheckAndRaise(!refusal.isEmpty(), refusal, cobInit);
    }
    // An empty value is allowed and means clearing the field, so the question shows it as 空
    // instead of a pair of empty quotes.
    const QString shown = value.isEmpty() ? QStringLiteral("空") : QStringLiteral("'%1'").arg(value);
    if (UiSeams::MessageDlg(QStringLiteral("确实要将所选中的学生的%1设置为%2吗?").arg(item.Caption, shown), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next()) {
        if (!Ticked(cdsStudent))
            continue;
        // A student the target lacks is passed over.
        if (!m_target->Locate(QStringLiteral("XH"), FieldText(cdsStudent, "XH")))
            continue;
        m_target->Edit();
        TField* f = m_target->FieldByName(item.Field);
        // The decision to clear rests on the converted value, not on the typed one. An empty
        // result clears the field to null instead of storing an empty string.
        const QString stored = StoredValue(SelectedItem, value);
        if (stored.isEmpty())
            f->Clear();
        else
            f->SetAsString(stored);
    }
    cdsStudent.First();
}

void TInitEditForm::actManExecute()
{
    if (SelectedItem < 0)
        return;
    const TInitEditItem& item = m_items[SelectedItem];
    // Asks with required set, so an item without a code table ends here with the error before the
    // code dialog opens.
    TClientDataSet* codes = ItemCodes(SelectedItem, true);
    QString text, code;
    if (SelectCode(codes->Data(), nullptr, item.CodeTable, text, code, true, true, true, SchoolInfo.XXDM, FormImeName,
                   item.CodeTable.mid(3), item.Caption)
        != QDialog::Accepted)
        return;
    // The list is rebuilt because the codes may have changed in the dialog. FillCombo also empties
    // the edit, so the picked text has to be set after it.
    FillCombo(ItemCodes(SelectedItem, true));
    cobInit->setEditText(text);
    CodesMaintained = true;
}

// Turns parallel lists into items, with Fields setting the count. A shorter list reads as empty
// text or false: with three Fields and AllowMaintain holding only "1", just the first item can be
// maintained. Source and Refusal stay empty, so the source name is derived and no value is
// refused.
QList<TInitEditItem> InitEditItems(const QStringList& Fields, const QStringList& CodeTables, const QStringList& UseFilter,
                                   const QStringList& Filters, const QStringList& Captions, const QStringList& AllowMaintain)
{
    const auto at = [](const QStringList& list, int i) { return i < list.size() ? list[i] : QString(); };
    QList<TInitEditItem> items;
    for (int i = 0; i < Fields.size(); ++i)
        items.append({Fields[i], at(CodeTables, i), at(UseFilter, i) == QLatin1String("1"), at(Filters, i), at(Captions, i),
                      at(AllowMaintain, i) == QLatin1String("1"), QString(), {}});
    return items;
}

// The result tells whether a code dialog was accepted while the form was open, not whether any
// student was changed.
bool RunInitEdit(TInitEditForm& Form, const QString& Caption, TClientDataSet* Students)
{
    Form.setWindowTitle(Caption);
    Form.FillStudents(*Students);
    UiSeams::ExecModal(Form);
    return Form.CodesMaintained;
}

bool ShowInitEdit(const QString& Caption, TClientDataSet* Target, TClientDataSet* Students, const QStringList& Fields,
                  const QStringList& CodeTables, const QStringList& UseFilter, const QStringList& Filters,
                  const QStringList& Captions, const QStringList& AllowMaintain)
{
    TInitEditForm form(Target, InitEditItems(Fields, CodeTables, UseFilter, Filters, Captions, AllowMaintain));
    return RunInitEdit(form, Caption, Students);
}
