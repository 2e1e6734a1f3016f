/*
 * Offers a fixed list of blank forms as radio buttons and returns the print kind of the chosen
 * one. A button's position in the list decides its kind, so the array, rbKinds and ChosenKind
 * depend on the same order.
 */
#include "exchange/PrtYdFrm.h"

#include "core/forms/UiSeams.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kFirstKind = 9;
// The kind is kFirstKind plus the position: 肄业证书 at index 4 is 9 + 4 = 13. Inserting or moving an
// entry shifts the kinds after it.
const char* const kForms[] = {"休学审批表", "退学审批表", "转学审批表(县区内)", "转学审批表(县区外)", "肄业证书", "休学证书", "转学证书"};

} // namespace

TPrintYdConfigForm::TPrintYdConfigForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("打印表格"));
    auto* text = new QLabel(QStringLiteral("在Word中打印各类学籍变更表格空表。根据需要可以自行修改表格模板。"), Body());
    text->setWordWrap(true);
    BodyLayout()->addWidget(text);
    auto* group = new QGroupBox(QStringLiteral("表格类型选择"), Body());
    auto* column = new QVBoxLayout(group);
    for (const char* form : kForms) {
        auto* button = new QRadioButton(QString::fromUtf8(form), group);
        column->addWidget(button);
        rbKinds.append(button);
    }
    // One button is checked from the start, so OK can accept without checking for a choice.
    rbKinds.first()->setChecked(true);
    BodyLayout()->addWidget(group);
    connect(actOk, &QAction::triggered, this, [this] { accept(); });
}

int TPrintYdConfigForm::ChosenKind() const
{
    for (int i = 0; i < rbKinds.size(); ++i)
        if (rbKinds[i]->isChecked())
            return kFirstKind + i;
    return kFirstKind;
}

int SelectYdPrintKind()
{
    TPrintYdConfigForm form;
    return UiSeams::ExecModal(form) == QDialog::Accepted ? form.ChosenKind() : -1;
}
