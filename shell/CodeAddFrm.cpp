/*
 * Asks for a new code on the form shared with the code hint window and hands the entries back
 * through the caller's references, which stay unchanged unless the dialog is accepted.
 */
#include "shell/CodeAddFrm.h"

#include "core/widgets/CcEdit.h"
#include "core/forms/UiSeams.h"

TCodeAddForm::TCodeAddForm(TClientDataSet* DataSet, const QString& Name, const QString& CodeTable, QWidget* parent)
    : TCodeAdd2Form(DataSet, Name, parent)
{
    setWindowTitle(QStringLiteral("增加") + Name + QStringLiteral("码"));
    pnlXKJC()->setVisible(CodeTable.compare(QLatin1String("XK"), Qt::CaseInsensitive) == 0);
    actOKUpdate();
}

int AddCode(TClientDataSet* DataSet, const QString& Name, const QString& ImeName, QString& Text, QString& Code,
            const QString& CodeTable, QString* ShortName)
{
    Q_UNUSED(ImeName); // named input methods are not applied on this platform
    TCodeAddForm form(DataSet, Name, CodeTable);
    form.cedtCodeDM()->setText(Code);
    form.cedtCodeSM()->setText(Text);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        Code = form.cedtCodeDM()->text();
        Text = form.cedtCodeSM()->text();
        // Asks isHidden, not isVisible: the dialog is closed by now, so its children count as
        // invisible, while isHidden still tells whether the constructor hid the panel.
        if (ShortName)
            *ShortName = form.pnlXKJC()->isHidden() ? QString() : form.cedtXJKC()->text();
    }
    return result;
}
