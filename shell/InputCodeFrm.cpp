/*
 * Asks for one code in a modal dialog and hands it back only on OK. InputCode sets up the form
 * from its arguments, and the rule registered in the constructor keeps actOk disabled until the
 * text fits.
 */
#include "shell/InputCodeFrm.h"

#include "core/widgets/CcEdit.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TInputCodeForm::TInputCodeForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("请输入"));
    resize(320, 160);
    lblHint = new QLabel(Body());
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    auto* hint = new QHBoxLayout;
    hint->addWidget(new QLabel(QStringLiteral("提示："), Body()), 0, Qt::AlignTop);
    hint->addWidget(lblHint, 1);
    cedtCodeDM = new TCcEdit(Body());
    cedtCodeDM->setObjectName(QStringLiteral("cedtCodeDM"));
    BodyLayout()->addLayout(hint);
    BodyLayout()->addSpacing(cedtCodeDM->sizeHint().height());
    BodyLayout()->addWidget(cedtCodeDM);
    BodyLayout()->addStretch(1);
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    connect(cedtCodeDM, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // The rule reads CodeLength when it is evaluated, so InputCode can set it after construction.
    // With CodeLength 6 exactly six characters pass; with 0 any text but an empty one does.
    EnableWhen(actOk, [this] {
        const QString text = cedtCodeDM->text();
        return !text.isEmpty() && (CodeLength == 0 || text.size() == CodeLength);
    });
    FollowRules();
}

void TInputCodeForm::actOkExecute()
{
    // The rule is evaluated afresh, so a direct call cannot accept a text that does not fit.
    UpdateActions();
    if (actOk->isEnabled())
        accept();
}

int InputCode(const QString& Hint, const QString& EditLabel, const QString& ImeName, QString& Code, int Length,
              int KeySet, const QString& InitialText)
{
    TInputCodeForm form;
    form.lblHint->setText(Hint);
    form.cedtCodeDM->EditLabel()->SetCaption(EditLabel);
    form.CodeLength = Length;
    form.cedtCodeDM->SetEditLength(Length);
    form.cedtCodeDM->SetMaxLength(Length);
    // The number is cast unchecked, so the caller must pass a TKeySet value.
    form.cedtCodeDM->SetKeySet(static_cast<TKeySet>(KeySet));
    form.cedtCodeDM->setText(InitialText);
    if (!ImeName.isEmpty())
        form.SetFormIme(ImeName);
    // Needed even after setText: an empty InitialText changes nothing in the empty edit, so
    // textChanged does not fire.
    form.UpdateActions();
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted)
        Code = form.cedtCodeDM->text();
    return result;
}
