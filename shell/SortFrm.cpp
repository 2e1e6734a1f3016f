/*
 * Lets the user pick up to three sort keys and turns them into an index of the dataset. Each combo
 * entry shows a field's label and carries the field name behind it. OK first checks the choices,
 * then joins the names into two lists, all keys and the descending ones, and hands both to the new
 * index. The list builders rely on those checks having passed.
 */
#include "shell/SortFrm.h"

#include "core/forms/UiSeams.h"

#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QRadioButton>

namespace {

// Both the entry's text and the mark of an unused key: IsNone compares with it.
const QString kNone = QStringLiteral("(无)");

} // namespace

TSortForm::TSortForm(TClientDataSet* DataSet, QWidget* parent) : TDialogForm(parent), m_dataSet(DataSet)
{
    setWindowTitle(QStringLiteral("排序"));
    resize(360, 200);
    auto* grid = new QGridLayout;
    const QString captions[3] = {QStringLiteral("主要关键字"), QStringLiteral("次要关键字"), QStringLiteral("第三关键字")};
    // Addresses of the members, so that one loop can build the three rows and still fill the named
    // fields.
    QComboBox** combos[3] = {&cob1, &cob2, &cob3};
    QRadioButton** descs[3] = {&rabDesc1, &rabDesc2, &rabDesc3};
    for (int i = 0; i < 3; ++i) {
        auto* combo = new QComboBox(Body());
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setObjectName(QStringLiteral("cob%1").arg(i + 1));
        auto* asc = new QRadioButton(QStringLiteral("递增"), Body());
        auto* desc = new QRadioButton(QStringLiteral("递减"), Body());
        desc->setObjectName(QStringLiteral("rabDesc%1").arg(i + 1));
        // Radio buttons with the same parent exclude one another; a group for each row keeps the
        // three directions independent.
        auto* group = new QButtonGroup(this);
        group->addButton(asc);
        group->addButton(desc);
        asc->setChecked(true);
        grid->addWidget(new QLabel(captions[i], Body()), i, 0);
        grid->addWidget(combo, i, 1);
        grid->addWidget(asc, i, 2);
        grid->addWidget(desc, i, 3);
        *combos[i] = combo;
        *descs[i] = desc;
        FillSortCombo(combo);
    }
    BodyLayout()->addLayout(grid);
    BodyLayout()->addStretch(1);
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
}

void TSortForm::FillSortCombo(QComboBox* Combo)
{
    Combo->clear();
    Combo->addItem(kNone, QString());
    // Without a dataset the none entry is the only choice, and the first key may not be none.
    if (m_dataSet == nullptr)
        return;
    for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
        const TField* f = m_dataSet->Fields(i);
        if (!f->Visible())
            continue;
        // A lookup field is sorted by its key fields, not by the text it shows. Fields of other
        // kinds are not offered.
        if (f->FieldKind() == fkData)
            Combo->addItem(f->DisplayLabel(), f->FieldName());
        else if (f->FieldKind() == fkLookup)
            Combo->addItem(f->DisplayLabel(), f->KeyFields());
    }
    Combo->setCurrentIndex(0);
}

bool TSortForm::IsNone(const QComboBox* Combo)
{
    return Combo->currentText().isEmpty() || Combo->currentText() == kNone;
}

// The combos are editable, so the name is looked up by the text in the box, not by the current
// index. Of two entries with the same label the first is taken.
QString TSortForm::NameBehind(const QComboBox* Combo)
{
    const int index = Combo->findText(Combo->currentText(), Qt::MatchExactly);
    return index >= 0 ? Combo->itemData(index).toString() : QString();
}

void TSortForm::CheckSortCombo(QComboBox* Combo, const QString& Caption)
{
    // Focus moves before the check, so a refused text leaves the user in the box that holds it.
    Combo->setFocus();
    const QString text = Combo->currentText();
    if (!text.isEmpty() && Combo->findText(text, Qt::MatchExactly) < 0)
        throw AppError(QStringLiteral("%1无效，请从下拉框中选择!").arg(Caption));
}

// Unused keys leave no gap: A in the first box, none in the second and B in the third give "A;B".
// The first box is not tested, because actOkExecute has already refused none there.
QString TSortForm::SortFieldList() const
{
    QStringList names{NameBehind(cob1)};
    for (const QComboBox* c : {cob2, cob3})
        if (!IsNone(c))
            names << NameBehind(c);
    return names.join(QLatin1Char(';'));
}

// Holds a subset of SortFieldList's names: with A ascending and B descending it is "B". The
// direction chosen beside an unused key is ignored.
QString TSortForm::SortDescFieldList() const
{
    QStringList names;
    const QComboBox* combos[3] = {cob1, cob2, cob3};
    const QRadioButton* descs[3] = {rabDesc1, rabDesc2, rabDesc3};
    for (int i = 0; i < 3; ++i)
        if (!IsNone(combos[i]) && descs[i]->isChecked())
            names << NameBehind(combos[i]);
    return names.join(QLatin1Char(';'));
}

void TSortForm::ApplySortIndex()
{
    // The current index is let go first, as it may be the one deleted below.
    m_dataSet->SetIndexName(QString());
    TIndexDefs& defs = m_dataSet->IndexDefs();
    // Numbered by the count of definitions: with two present the name is "Index2". If that name is
    // already taken, the old index is deleted before the new one is added.
    const QString name = QStringLiteral("Index%1").arg(defs.Count());
    if (defs.IndexOf(name) >= 0)
        m_dataSet->DeleteIndex(name);
    m_dataSet->AddIndex(name, SortFieldList(), TIndexOptions(0), SortDescFieldList());
    m_dataSet->SetIndexName(name);
}

void TSortForm::actOkExecute()
{
    CheckAndRaise(IsNone(cob1), QStringLiteral("主关键字不能为空!"), cob1);
    CheckSortCombo(cob1, QStringLiteral("主要关键字"));
    CheckSortCombo(cob2, QStringLiteral("次要关键字"));
    CheckSortCombo(cob3, QStringLiteral("第三关键字"));
    const QString first = cob1->currentText(), second = cob2->currentText(), third = cob3->currentText();
    // Two unused keys are no duplicate: A, none, none passes because the second and third are
    // compared only when the second is used. The first is known to be used by now.
    CheckAndRaise(first == second || first == third || (!IsNone(cob2) && second == third),
                  QStringLiteral("不能有重复排序字段!"), nullptr);
    // Runs before accept, so an exception from the index does not close the dialog as accepted.
    ApplySortIndex();
    accept();
}

int ShowSortForm(TClientDataSet* DataSet)
{
    TSortForm form(DataSet);
    return UiSeams::ExecModal(form);
}
