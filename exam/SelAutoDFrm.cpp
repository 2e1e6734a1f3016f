/*
 * Asks in a modal dialog whether sites are made automatically or by hand; AskAutoSites returns the
 * dialog result and hands back the radio choice separately.
 */
#include "exam/SelAutoDFrm.h"

#include "core/forms/UiSeams.h"

#include <QAction>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TSelAutoDlgForm::TSelAutoDlgForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("是否自动生成考点"));
    BodyLayout()->addWidget(new QLabel(QStringLiteral("请选择是否自动生成考点"), Body()));
    rbAuto = new QRadioButton(QStringLiteral("自动增加考点"), Body());
    rbAuto->setObjectName(QStringLiteral("rbAuto"));
    rbManual = new QRadioButton(QStringLiteral("手动增加考点"), Body());
    rbManual->setObjectName(QStringLiteral("rbManual"));
    // By hand is the default because, as the note below says, the automatic way deletes sites
    // already set.
    rbManual->setChecked(true);
    BodyLayout()->addWidget(rbAuto);
    BodyLayout()->addWidget(rbManual);
    auto* note = new QLabel(QStringLiteral("默认将考生当前就读学校设置为考点，如果已设置过考点的会将原来的考点删除掉。"), Body());
    note->setWordWrap(true);
    BodyLayout()->addWidget(note);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
}

int AskAutoSites(bool& AAutomatic)
{
    TSelAutoDlgForm form;
    const int result = UiSeams::ExecModal(form);
    // Read whatever the result, so AAutomatic can be true after a cancel; callers must look at the
    // result first.
    AAutomatic = form.rbAuto->isChecked();
    return result;
}
