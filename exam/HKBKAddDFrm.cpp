/*
 * Looks up a make-up candidate while his exam number is typed and registers him on OK. The data
 * set cdsKS is the shared state: each change of the number closes it, a complete number fills it
 * again, and the display, the OK action and Candidate read from it. AddMakeupCandidate runs the
 * dialog and hands the candidate back once it has been accepted.
 */
#include "exam/HKBKAddDFrm.h"

#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exam/HKBKUtils.h"
#include "protocol/ExamMakeup.h"

#include "platform/dataset/AppError.h"

#include <QAction>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace bk = protocol::open_hk_ks_bkxx;

THKBKAddDlgForm::THKBKAddDlgForm(const QString& ASubjectCode, const QString& ASchoolCode, const QString& AExamSchoolCode,
                                 const QString& ASchoolYear, const QString& ATerm, QWidget* parent)
    : TDialogForm(parent), m_subject(ASubjectCode), m_school(ASchoolCode), m_examSchool(AExamSchoolCode), m_year(ASchoolYear), m_term(ATerm)
{
    setWindowTitle(QStringLiteral("单个增加补考考生"));
    auto* form = new QFormLayout;
    BodyLayout()->addLayout(form);
    const auto edit = [&](const char* name, const char* caption) {
        auto* e = new QLineEdit(Body());
        e->setObjectName(QLatin1String(name));
        form->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    edtKH = edit("edtKH", "考号");
    edtKH->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtKH));
    edtSFZ = edit("edtSFZ", "身份证");
    edtXM = edit("edtXM", "姓名");
    edtBJMC = edit("edtBJMC", "班级");
    for (QLineEdit* e : {edtSFZ, edtXM, edtBJMC})
        e->setReadOnly(true);
    // The handlers throw AppError for a bad number, and Qt does not support exceptions that leave
    // a slot, so both run under Guard.
    connect(edtKH, &QLineEdit::textChanged, this, [this] { UiSeams::Guard([this] { edtKHChange(); }); });
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    actOk->setEnabled(false);
}

void THKBKAddDlgForm::ShowCandidate()
{
    const bool found = cdsKS.Active() && !cdsKS.IsEmpty();
    edtSFZ->setText(found ? FieldText(cdsKS, "SFZ") : QString());
    edtXM->setText(found ? FieldText(cdsKS, "XM") : QString());
    edtBJMC->setText(found ? FieldText(cdsKS, "BJMC") : QString());
    actOk->setEnabled(found);
}

void THKBKAddDlgForm::edtKHChange()
{
    // Closed and shown empty before any check, so that a previous candidate cannot be confirmed
    // under a changed number, even when a check below throws.
    cdsKS.Close();
    ShowCandidate();
    const QString kh = edtKH->text();
    if (kh.size() > 12)
        throw AppError(QStringLiteral("考号大于12位"));
    if (kh.size() != 12)
        return;
    // Characters 3 to 8 of the number name the exam school: 330102030001 gives 010203.
    if (kh.mid(2, 6) != m_examSchool)
        throw AppError(QStringLiteral("该考生的考号不属于这个学校"));
    cdsKS.SetData(hkbk::Open(bk::Proc, bk::Candidate, {m_school, m_examSchool, m_subject, kh}));
    ShowCandidate();
}

TMakeupCandidate THKBKAddDlgForm::Candidate() const
{
    auto& ds = const_cast<TClientDataSet&>(cdsKS);
    return {FieldText(ds, "xjfh"), FieldText(ds, "xh"), FieldText(ds, "XM"), FieldText(ds, "BJMC"), FieldText(ds, "SFZ"), FieldText(ds, "DD")};
}

void THKBKAddDlgForm::actOkExecute()
{
    if (!cdsKS.Active() || cdsKS.IsEmpty())
        return;
    TClientDataSet rows;
    rows.SetData(hkbk::Open(bk::Proc, bk::Empty, {m_school, m_examSchool, m_subject, QString()}));
    rows.Append();
    // Names and values are matched by position, nine of each. The exam number comes from the
    // candidate's xjfh but is stored as kh.
    SetFieldValues(rows, {QStringLiteral("xh"), QStringLiteral("kh"), QStringLiteral("xkm"), QStringLiteral("xn"), QStringLiteral("xq"),
                          QStringLiteral("lrr"), QStringLiteral("lrrq"), QStringLiteral("bs"), QStringLiteral("issend")},
                   {FieldText(cdsKS, "xh"), FieldText(cdsKS, "xjfh"), m_subject, m_year, m_term, SysInfo.UserName, SysInfo.ServerDate,
                    QStringLiteral("1"), QStringLiteral("1")});
    rows.Post();
    RemoteServerDataModule->SaveClientData(QStringLiteral("hk_ks_bkxx"), rows, SysInfo.AppId, true, QString());
    // Reached only if the save did not throw; otherwise the dialog stays open with the candidate
    // still shown.
    accept();
}

int AddMakeupCandidate(TMakeupCandidate& ACandidate, const QString& ASubjectCode, const QString& ASchoolCode,
                       const QString& AExamSchoolCode, const QString& ASchoolYear, const QString& ATerm)
{
    THKBKAddDlgForm form(ASubjectCode, ASchoolCode, AExamSchoolCode, ASchoolYear, ATerm);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted)
        ACandidate = form.Candidate();
    return result;
}
