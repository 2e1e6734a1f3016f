/*
 * Offers school years in a combo box, newest first. SelectXN fills the combo before it shows the
 * dialog and cuts the answer out of the selected caption.
 */
#include "shell/SelectXNFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

TSelectXNForm::TSelectXNForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("学年选择"));
    resize(289, 140);
    lblHint = new QLabel(Body());
    lblHint->setObjectName(QStringLiteral("lblHint"));
    cobXN = new QComboBox(Body());
    cobXN->setObjectName(QStringLiteral("cobXN"));
    BodyLayout()->addWidget(lblHint);
    BodyLayout()->addWidget(cobXN);
    BodyLayout()->addStretch(1);
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
}

void TSelectXNForm::FillXNCombo()
{
    cobXN->clear();
    const int first = SysInfo.XN.left(4).toInt();
    // A session year of "2006/2007" gives entries starting in 2006, 2005 and 2004. Text that does
    // not begin with a number gives 0 and leaves the combo empty.
    for (int year = first; year >= 2004; --year)
        cobXN->addItem(QStringLiteral("%1/%2学年").arg(year).arg(year + 1));
    // With index -1, actOkExecute refuses to close.
    cobXN->setCurrentIndex(cobXN->count() > 0 ? 0 : -1);
}

void TSelectXNForm::actOkExecute()
{
    CheckAndRaise(cobXN->currentIndex() < 0, QStringLiteral("请选择学年!"), cobXN);
    accept();
}

int SelectXN(const QString& Hint, QString& SchoolYear)
{
    TSelectXNForm form;
    form.FillXNCombo();
    form.lblHint->setText(Hint);
    const int result = UiSeams::ExecModal(form);
    // The first nine characters, as in "2006/2007", drop the suffix of the caption.
    if (result == QDialog::Accepted)
        SchoolYear = form.cobXN->currentText().left(9);
    return result;
}
