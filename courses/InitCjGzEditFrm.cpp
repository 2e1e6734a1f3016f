/*
 * Supplies the value lists and the stored values of the batch grade setting, and runs the dialog
 * that picks a new credit type. For each item the first form decides what its combo box offers
 * and, for the grade type, turns the chosen text back into its code; the rest is left to the base
 * form. The credit type dialog only collects a choice: it is filled from the shared code table,
 * run modally, and read out on OK. That table belongs to the data module, so its filter is
 * borrowed and put back.
 */
#include "courses/InitCjGzEditFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kCredits = QStringLiteral("学分");

// The prefix test is case-sensitive: "MB_XXTD" names a code table, while a credit figure such as
// "2" or an empty source does not.
bool IsCodeTable(const QString& source)
{
    return source.startsWith(QLatin1String("MB"));
}

} // namespace

void TInitCjGzEditForm::OfferValues(int i)
{
    // For the credits item CodeTable carries the figure itself, not a table name, so this case
    // comes before the prefix test. With "2" the list is 0 and 2; with an empty source it is 0
    // alone.
    const TInitEditItem& item = Item(i);
    if (item.Caption == kCredits) {
        cobInit->clear();
        cobInit->addItem(QStringLiteral("0"));
        if (!item.CodeTable.isEmpty())
            cobInit->addItem(item.CodeTable);
        // The first entry added would otherwise be current, and 0 credits would look chosen before
        // the user picked anything.
        cobInit->setCurrentIndex(-1);
        return;
    }
    if (IsCodeTable(item.CodeTable))
        TInitEditForm::OfferValues(i);
}

QString TInitCjGzEditForm::StoredValue(int i, const QString& text)
{
    // The grade type is stored as the code of the text chosen; a text the table lacks, as none.
    if (Item(i).Field != QLatin1String("CJLXM") || text.isEmpty())
        return text;
    // The loop below needs a code in field 0 and its text in field 1, hence the test for two
    // fields. It moves the table's cursor and stops at the first matching text, so of two equal
    // texts the earlier code is stored.
    TClientDataSet* codes = ItemCodes(i, false);
    if (!codes || codes->FieldCount() < 2)
        return QString();
    for (codes->First(); !codes->Eof(); codes->Next())
        if (codes->Fields(1)->AsString() == text)
            return codes->Fields(0)->AsString();
    return QString();
}

bool ShowInitCjGzEdit(const QString& Caption, TClientDataSet* Target, TClientDataSet* Students, const QStringList& FieldNames,
                      const QStringList& ValueSources, const QStringList& FilterFlags, const QStringList& FilterTexts,
                      const QStringList& Captions, const QStringList& MaintainFlags)
{
    TInitCjGzEditForm form(Target, InitEditItems(FieldNames, ValueSources, FilterFlags, FilterTexts, Captions, MaintainFlags));
    return RunInitEdit(form, Caption, Students);
}

TCjModXflxForm::TCjModXflxForm(QWidget* parent) : TDialogForm(parent)
{
    resize(420, 260);
    auto* grid = new QGridLayout;
    cedtMK = new QLineEdit(Body());
    cedtMK->setObjectName(QStringLiteral("cedtMK"));
    cedtMK->setReadOnly(true);
    cobXFLX = new QComboBox(Body());
    cobXFLX->setObjectName(QStringLiteral("cobXFLX"));
    rbAll = new QRadioButton(QStringLiteral("修改全班"), Body());
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbAll->setChecked(true);
    rbStu = new QRadioButton(QStringLiteral("只修改当前学生"), Body());
    rbStu->setObjectName(QStringLiteral("rbStu"));
    grid->addWidget(new QLabel(QStringLiteral("模块"), Body()), 0, 0);
    grid->addWidget(cedtMK, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("修改后的学分类型"), Body()), 1, 0);
    grid->addWidget(cobXFLX, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("修改方式"), Body()), 2, 0);
    auto* how = new QHBoxLayout;
    how->addWidget(rbAll);
    how->addWidget(rbStu);
    how->addStretch(1);
    grid->addLayout(how, 2, 1);
    BodyLayout()->addLayout(grid);
    auto* note = new QLabel(QStringLiteral("请选择要修改的学分类型，化学、信息技术、美术、音乐、体育科目的必修模块，由学校在在规定的IB模块中选择。"), Body());
    note->setWordWrap(true);
    BodyLayout()->addWidget(note);
    BodyLayout()->addStretch(1);
    // OK follows the combo box's text. The direct call at the end sets the starting state, since
    // no change signal has come yet: the box is still empty, so OK stays disabled until an entry
    // becomes current.
    const auto update = [this] { actOk->setEnabled(!cobXFLX->currentText().isEmpty()); };
    connect(cobXFLX, &QComboBox::currentTextChanged, this, update);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
    update();
}

int ShowModXflx(const QString& AModuleName, const QString& ACaptionSuffix, bool AWholeAllowed, TCreditTypeChoice& AChoice)
{
    TCjModXflxForm form;
    // The two radio buttons share a parent and so exclude each other: checking the student one
    // also clears rbAll, which the constructor checked. WholeClass then reads false.
    if (!AWholeAllowed) {
        form.rbAll->setEnabled(false);
        form.rbStu->setChecked(true);
    }
    form.cedtMK->setText(AModuleName);
    form.setWindowTitle(QStringLiteral("修改学分类型-") + ACaptionSuffix);
    // Only the compulsory and elective IB types are offered.
    if (TDataSource* source = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("dsXFLX")) : nullptr;
        source && source->DataSet()) {
        TClientDataSet& codes = *source->DataSet();
        // The filter and its on/off state are both saved, because other users of this shared table
        // would otherwise see only the two types left by the filter below, codes 1 and 3.
        const bool wasFiltered = codes.Filtered();
        const QString filter = codes.Filter();
        codes.SetFilter(QStringLiteral("XFLXM='%1' or XFLXM='%2'").arg(1).arg(3));
        codes.SetFiltered(true);
        FillComboFromDataSet(form.cobXFLX, codes, QStringLiteral("XFLXSM"), QStringLiteral("必修"), QStringLiteral("XFLXM"));
        codes.SetFilter(filter);
        codes.SetFiltered(wasFiltered);
    }
    const int result = UiSeams::ExecModal(form);
    // On cancel AChoice keeps what the caller put in it, so the result must be tested before the
    // choice is used.
    if (result == QDialog::Accepted) {
        AChoice.Code = form.cobXFLX->currentData().toString();
        AChoice.Text = form.cobXFLX->currentText();
        AChoice.WholeClass = form.rbAll->isChecked();
    }
    return result;
}
