/*
 * Shows a warning that the user can silence with a check box; ShowWarningOnce keeps the answer in
 * a flag owned by the caller and, once it is set, returns Accepted without showing anything.
 */
#include "courses/ShowErrorFrm.h"

#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TShowErrorForm::TShowErrorForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("提示"));
    // With bbtnCancel hidden below as well, the dialog keeps one visible button of its own,
    // bbtnOk.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    resize(420, 180);
    auto* icon = new QLabel(Body());
    icon->setPixmap(StandardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    lblMessage = new QLabel(Body());
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    chkNoMore = new QCheckBox(QStringLiteral("下次不再提示"), Body());
    chkNoMore->setObjectName(QStringLiteral("chkNoMore"));
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(lblMessage, 1);
    BodyLayout()->addLayout(row, 1);
    BodyLayout()->addWidget(chkNoMore);
    bbtnOk->setText(QStringLiteral("是"));
    bbtnCancel->hide();
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
}

int ShowWarningOnce(const QString& AMessage, bool& ASuppressed)
{
    if (ASuppressed)
        return QDialog::Accepted;
    QApplication::beep();
    TShowErrorForm form;
    form.lblMessage->setText(AMessage);
    const int result = UiSeams::ExecModal(form);
    // The form is still alive here, so the box can be read after the dialog has closed; it is
    // taken over whatever the result.
    ASuppressed = form.chkNoMore->isChecked();
    return result;
}
