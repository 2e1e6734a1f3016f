/*
 * Collects the code, text and optional short name of a new table row and checks them against the
 * rows already there. Edits drive the OK button through actOKUpdate, and the three check buttons
 * test one value each. OK repeats all the checks in actOKExecute, so the check buttons are
 * optional. Failures travel as AppError up to CcUi::Guard, which reports them and leaves the
 * dialog open. The dialog adds no row itself: ExecuteCodeAdd2 hands the accepted code and text to
 * its caller.
 */
#include "core/widgets/CodeAdd2Frm.h"

#include "core/widgets/CcEdit.h"
#include "core/widgets/CcUi.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Core.h"

#include <QLabel>
#include <QPushButton>

// The dataset is borrowed and must outlive the dialog. Its first field must be the code and its
// second the text, since their sizes set the input limits here and the checks address them by
// position.
TCodeAdd2Form::TCodeAdd2Form(TClientDataSet* dataSet, const QString& tableName, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet), m_tableName(tableName)
{
    setFixedSize(380, 210);
    setWindowTitle(tableName + QStringLiteral("码"));
    auto* hintTitle = new QLabel(QStringLiteral("提示："), this);
    hintTitle->setGeometry(12, 10, 44, 20);
    m_lblHint = new QLabel(this);
    m_lblHint->setWordWrap(true);
    m_lblHint->setGeometry(56, 10, 312, 36);
    const TField* code = dataSet->Fields(0);
    const TField* text = dataSet->Fields(1);
    // For a table 民族 with a code column of size 2 this reads 民族码长度必须为2位。 actOKExecute throws the
    // same text when the length is wrong.
    m_lblHint->setText(QStringLiteral("%1码长度必须为%2位。").arg(tableName).arg(code->Size()));

    m_code = new TCcEdit(this);
    m_code->setObjectName(QStringLiteral("cedtCodeDM"));
    m_code->setGeometry(130, 54, 150, 24);
    m_code->SetKeySet(ksNumber);
    m_code->SetMaxLength(code->Size());
    m_code->EditLabel()->SetCaption(tableName + QStringLiteral("码"));
    m_check = new QPushButton(QStringLiteral("检查"), this);
    m_check->setGeometry(290, 53, 72, 26);

    m_text = new TCcEdit(this);
    m_text->setObjectName(QStringLiteral("cedtCodeSM"));
    m_text->setGeometry(130, 88, 150, 24);
    m_text->SetMaxLength(text->Size());
    m_text->EditLabel()->SetCaption(tableName + QStringLiteral("说明"));
    m_check2 = new QPushButton(QStringLiteral("检查"), this);
    m_check2->setGeometry(290, 87, 72, 26);

    m_pnlXKJC = new QWidget(this);
    m_pnlXKJC->setGeometry(0, 118, 380, 34);
    m_shortName = new TCcEdit(m_pnlXKJC);
    m_shortName->setObjectName(QStringLiteral("cedtXJKC"));
    m_shortName->setGeometry(130, 4, 150, 24);
    m_shortName->SetMaxLength(4);
    m_shortName->EditLabel()->SetCaption(QStringLiteral("课程简称"));
    m_check3 = new QPushButton(QStringLiteral("检查"), m_pnlXKJC);
    m_check3->setGeometry(290, 3, 72, 26);
    // The panel carries its edit and check button with it, so hiding it removes the whole short
    // name row when the table has no XKJC field.
    m_pnlXKJC->setVisible(dataSet->FindField(QStringLiteral("XKJC")) != nullptr);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("Button1"));
    m_ok->setGeometry(196, 168, 80, 28);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("bbtnCancel"));
    m_cancel->setGeometry(286, 168, 80, 28);

    connect(m_ok, &QPushButton::clicked, this, [this] { CcUi::Guard([this] { actOKExecute(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_check, &QPushButton::clicked, this, [this] { CcUi::Guard([this] { btnCheckClick(); }); });
    connect(m_check2, &QPushButton::clicked, this, [this] { CcUi::Guard([this] { btnCheck2Click(); }); });
    connect(m_check3, &QPushButton::clicked, this, [this] { CcUi::Guard([this] { btnCheck3Click(); }); });
    for (TCcEdit* edit : {m_code, m_text, m_shortName})
        connect(edit, &QLineEdit::textChanged, this, [this] { actOKUpdate(); });
    actOKUpdate();
}

void TCodeAdd2Form::actOKUpdate()
{
    // isHidden tells whether the panel itself was switched off. isVisible would also be false
    // while the dialog is not yet shown, as during the constructor's call.
    const bool shortNameNeeded = !m_pnlXKJC->isHidden();
    m_ok->setEnabled(!m_code->text().isEmpty() && !m_text->text().isEmpty()
                     && (!shortNameNeeded || !m_shortName->text().isEmpty()));
}

void TCodeAdd2Form::CheckDuplicate(int fieldIndex, const QString& fieldName, const QString& value,
                                   const QString& message)
{
    // A negative index means the column is given by name, as for XKJC, which has no fixed
    // position.
    const QString name = fieldIndex >= 0 ? m_dataSet->Fields(fieldIndex)->FieldName() : fieldName;
    const bool filtered = m_dataSet->Filtered();
    bool exists = false;
    try {
        if (filtered)
            m_dataSet->SetFiltered(false);
        // The searched column is also the one asked for, so a valid result simply means that a row
        // was found.
        exists = m_dataSet->Lookup(name, value, name).isValid();
    } catch (...) {
        // The filter goes back on before the exception travels on, or the caller's view of the
        // table would stay unfiltered.
        if (filtered)
            m_dataSet->SetFiltered(true);
        throw;
    }
    if (filtered)
        m_dataSet->SetFiltered(true);
    // Thrown only after the filter is restored, so a duplicate leaves the dataset filtered as it
    // was.
    if (exists)
        throw AppError(message);
}

void TCodeAdd2Form::actOKExecute()
{
    const QString code = m_code->text();
    const QString text = m_text->text();
    // SetMaxLength stops codes that are too long; this stops the short ones. With size 3, "12" is
    // refused.
    if (code.size() != m_dataSet->Fields(0)->Size())
        throw AppError(m_lblHint->text());
    CheckDuplicate(0, QString(), code, protocol::pub_open_mb_data::SameCodeMessage(m_tableName, code));
    CheckDuplicate(1, QString(), text, protocol::pub_open_mb_data::SameTextMessage(m_tableName, text));
    if (!m_pnlXKJC->isHidden())
        CheckDuplicate(-1, QStringLiteral("XKJC"), m_shortName->text(),
                       protocol::pub_open_mb_data::SameShortNameMessage(m_shortName->text()));
    // Reached only when no check has thrown; the first failure ends the run and later values are
    // not tested.
    accept();
}

namespace {
void SayPassed() { CcUi::MessageDlg(QStringLiteral("检查通过!"), CcUi::mtInformation); }
} // namespace

void TCodeAdd2Form::btnCheckClick()
{
    const QString code = m_code->text();
    if (code.isEmpty())
        return;
    // Throws on a duplicate, so the passed message below appears only for a code that is still
    // free.
    CheckDuplicate(0, QString(), code, protocol::pub_open_mb_data::SameCodeMessage(m_tableName, code));
    SayPassed();
}

void TCodeAdd2Form::btnCheck2Click()
{
    const QString text = m_text->text();
    if (text.isEmpty())
        return;
    CheckDuplicate(1, QString(), text, protocol::pub_open_mb_data::SameTextMessage(m_tableName, text));
    SayPassed();
}

void TCodeAdd2Form::btnCheck3Click()
{
    const QString shortName = m_shortName->text();
    if (shortName.isEmpty())
        return;
    CheckDuplicate(-1, QStringLiteral("XKJC"), shortName, protocol::pub_open_mb_data::SameShortNameMessage(shortName));
    SayPassed();
}

// text and code are written only on OK; after a cancel they keep what the caller put in. Note that
// text comes before code in the parameter list.
int ExecuteCodeAdd2(TClientDataSet* dataSet, const QString& tableName, const QString& imeName, QString& text,
                    QString& code)
{
    Q_UNUSED(imeName); // named input methods are not applied on this platform
    TCodeAdd2Form form(dataSet, tableName);
    const int result = CcUi::ExecModal(form);
    if (result == QDialog::Accepted) {
        code = form.cedtCodeDM()->text();
        text = form.cedtCodeSM()->text();
    }
    return result;
}
