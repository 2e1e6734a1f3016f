/*
 * Builds and runs the modal prompt that asks before a class's grades for one course are deleted.
 * ConfirmBulkGradeDelete fills the read-only boxes, switches the wording for a module and returns
 * the dialog's result; nothing is deleted here, so the caller acts on that result.
 */
#include "exchange/CjDelAllFrm.h"

#include "core/forms/UiSeams.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

TCjDelAllForm::TCjDelAllForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("批量删除成绩"));
    lblText = new QLabel(QStringLiteral("请确认要删除的课程，一次可以删除一个班的一门课程，删除后不能恢复。"), Body());
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    auto* form = new QFormLayout;
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(Body());
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        return e;
    };
    edtXX = edit("edtXX");
    edtBJ = edit("edtBJ");
    edtKC = edit("edtKC");
    lblKC = new QLabel(QStringLiteral("课程"), Body());
    form->addRow(QStringLiteral("学校"), edtXX);
    form->addRow(QStringLiteral("班级"), edtBJ);
    form->addRow(lblKC, edtKC);
    BodyLayout()->addWidget(lblText);
    BodyLayout()->addLayout(form);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
}

// Swaps the word in the prompt and in the row label; the window title does not contain it. A
// second call finds nothing left to replace.
void TCjDelAllForm::UseModuleWording()
{
    lblText->setText(lblText->text().replace(QStringLiteral("课程"), QStringLiteral("模块")));
    lblKC->setText(QStringLiteral("模块"));
}

int ConfirmBulkGradeDelete(const QString& School, const QString& Class, const QString& Course, bool Module)
{
    TCjDelAllForm form;
    form.edtXX->setText(School);
    form.edtBJ->setText(Class);
    form.edtKC->setText(Course);
    if (Module)
        form.UseModuleWording();
    return UiSeams::ExecModal(form);
}
