/*
 * Asks for the field class, code and name of a new major and checks them against each other and
 * against the list handed in. The dialog itself stores nothing: ShowNewMajorDialog returns the
 * entry through its reference arguments, and the caller adds the row. A failed check raises out of
 * actOkExecute before accept, and the guard around the handler leaves the dialog open for another
 * try.
 */
#include "organisation/XxZYDlg3Frm.h"

#include "core/MBDM.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/LineLimit.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Walks the rows by number and uses no cursor call such as First or Next. The match is exact, so
// names differing in case or inner spaces count as different; an empty list gives false.
bool Listed(TClientDataSet& list, const char* field, const QString& value)
{
    const int index = list.FieldByName(QLatin1String(field))->Index();
    for (int row = 0; row < list.RowCount(); ++row)
        if (list.TextAt(row, index) == value)
            return true;
    return false;
}

} // namespace

TXxZYDlg3Form::TXxZYDlg3Form(TClientDataSet& AList, QWidget* parent) : TDialogForm(parent), m_list(AList)
{
    setWindowTitle(QStringLiteral("增加新专业"));
    bbtnCancel->setText(QStringLiteral("关闭"));
    auto* form = new QFormLayout;
    cbZYKL = new QComboBox(Body());
    cbZYKL->setObjectName(QStringLiteral("cbZYKL"));
    edtZYM = new QLineEdit(Body());
    edtZYM->setObjectName(QStringLiteral("edtZYM"));
    edtZYM->setMaxLength(6);
    // The validator accepts digits and the length limit stops at six, but a shorter code still
    // gets through, hence the length check in actOkExecute.
    edtZYM->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtZYM));
    edtZYSM = new QLineEdit(Body());
    edtZYSM->setObjectName(QStringLiteral("edtZYSM"));
    TLineLimit::Install(edtZYSM, 40);
    form->addRow(QStringLiteral("*所属科类"), cbZYKL);
    form->addRow(QStringLiteral("*专业代码"), edtZYM);
    form->addRow(QStringLiteral("*专业名称"), edtZYSM);
    BodyLayout()->addLayout(form);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("专业代码长度为6, 头2位与科类代码保持一致, 以避免重复."), Body()));
    // Every field class as "name(code)", the code kept with the item.
    if (TDataSource* classes = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("dsZYKL")) : nullptr) {
        TClientDataSet& ds = *classes->DataSet();
        const int code = ds.FieldByName(QStringLiteral("ZYKLM"))->Index();
        const int name = ds.FieldByName(QStringLiteral("ZYKLSM"))->Index();
        for (int row = 0; row < ds.RowCount(); ++row)
            cbZYKL->addItem(QStringLiteral("%1(%2)").arg(ds.TextAt(row, name), ds.TextAt(row, code)), ds.TextAt(row, code));
    }
    // A combo box selects its first item when it is filled; resetting it to -1 makes FieldClass
    // return an empty string until the user chooses, which the first check reports.
    cbZYKL->setCurrentIndex(-1);
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

QString TXxZYDlg3Form::FieldClass() const
{
    return cbZYKL->currentIndex() < 0 ? QString() : cbZYKL->currentData().toString();
}

void TXxZYDlg3Form::actOkExecute()
{
    const QString zym = edtZYM->text().trimmed();
    const QString zysm = edtZYSM->text().trimmed();
    // CheckAndRaise raises when its condition is true, so the first failing check decides the
    // message. For class 06, 06020 fails on length, 070102 on its first two digits, 060000 on its
    // last four and 060101 if it is already listed; 060201 passes if it is new.
    CheckAndRaise(FieldClass().isEmpty(), QStringLiteral("专业科类不能为空"), cbZYKL);
    CheckAndRaise(zym.isEmpty(), QStringLiteral("专业代码不能为空"), edtZYM);
    CheckAndRaise(zysm.isEmpty(), QStringLiteral("专业名称不能为空"), edtZYSM);
    CheckAndRaise(zym.size() != 6, QStringLiteral("专业代码长度必须为6!"), edtZYM);
    CheckAndRaise(zym.left(2) != FieldClass(), QStringLiteral("专业代码的前2位必须与专业科类码相同"), edtZYM);
    CheckAndRaise(zym.mid(2) == QLatin1String("0000"), QStringLiteral("专业代码的后4位不能是'0000'"), edtZYM);
    CheckAndRaise(Listed(m_list, "ZYM", zym), QStringLiteral("已存在专业代码'%1'").arg(zym), nullptr);
    CheckAndRaise(Listed(m_list, "ZYSM", zysm), QStringLiteral("已存在专业名称'%1'").arg(zysm), nullptr);
    accept();
}

int ShowNewMajorDialog(TClientDataSet& AList, const QString& AIme, QString& AZyklm, QString& AZym, QString& AZysm,
                       QString& APy)
{
    TXxZYDlg3Form form(AList);
    form.SetFormIme(AIme);
    const int result = UiSeams::ExecModal(form);
    // The reference arguments are written only on OK and keep the caller's values on cancel. Code
    // and name are trimmed again because the checks trimmed copies, not the edits.
    if (result == QDialog::Accepted) {
        AZyklm = form.FieldClass();
        AZym = form.edtZYM->text().trimmed();
        AZysm = form.edtZYSM->text().trimmed();
        APy = PinyinInitials(AZysm, 12);
    }
    return result;
}
