/*
 * Fills and shows a modal dialog that sets a grade's results for one item, class by class, beside
 * the largest A and E counts allowed. ShowPjResultInfo hands over the codes, LoadData asks the
 * server for the maxima, then the classes, then one row per class, and adds a total row built from
 * those rows. The helpers in PjResultInfo turn counts into cell text and back, because the class
 * rows carry count and share together as text.
 */
#include "evaluation/PjResultInfoFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Evaluation.h"
#include "protocol/Values.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace result = protocol::open_pj_result;

namespace PjResultInfo {

QString MaximumText(int students, const QString& share)
{
    // A negative maximum means no limit; 0 is a real limit and is shown as 0人.
    const int most = protocol::LevelMaximum(students, share);
    return most < 0 ? QStringLiteral("不限制") : QStringLiteral("%1人(%2%)").arg(most).arg(share.trimmed());
}

int CountOf(const QString& text)
{
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    // Catches both -1 (no bracket) and 0 (nothing before it). Blanks before the bracket pass this
    // test, so " (5%)" reaches toInt as an empty text and throws.
    if (paren <= 0)
        return 0;
    bool ok = false;
    const int n = text.left(paren).trimmed().toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("'%1'不是有效的整数").arg(text.left(paren).trimmed()));
    return n;
}

QString TotalText(int count, int students)
{
    // Without this the division below would be 0.0 / 0 and print as "nan".
    if (students == 0)
        return QStringLiteral("0 (0.00%)");
    // Starting with 100.0 keeps the whole calculation in floating point: 7 of 90 gives "7
    // (7.78%)", where 7 / 90 in integers would give 0.
    return QStringLiteral("%1 (%2%)").arg(count).arg(100.0 * count / students, 0, 'f', 2);
}

} // namespace PjResultInfo

TPjResultInfoForm::TPjResultInfoForm(QWidget* parent) : TDialogForm(parent)
{
    setSizeGripEnabled(true);
    resize(640, 400);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("教育局设置的本校最大A等比例：")));
    lblA = new QLabel(Body());
    lblA->setObjectName(QStringLiteral("lblA"));
    top->addWidget(lblA);
    top->addSpacing(30);
    top->addWidget(new QLabel(QStringLiteral("最大E等比例：")));
    lblE = new QLabel(Body());
    lblE->setObjectName(QStringLiteral("lblE"));
    top->addWidget(lblE);
    top->addStretch(1);
    BodyLayout()->addLayout(top);
    dbgBlxx = new TDBGridEhVorendEx(Body());
    dbgBlxx->setObjectName(QStringLiteral("dbgBlxx"));
    dbgBlxx->SetReadOnly(true);
    dbgBlxx->AddColumn(QStringLiteral("BJMC"), QStringLiteral("班级名称"));
    dbgBlxx->AddColumn(QStringLiteral("XSS"), QStringLiteral("学生数"));
    dbgBlxx->AddColumn(QStringLiteral("W_COUNT"), QStringLiteral("未评人数"));
    dbgBlxx->AddColumn(QStringLiteral("A_BL"), QStringLiteral("A等"));
    dbgBlxx->AddColumn(QStringLiteral("P_BL"), QStringLiteral("P等"));
    dbgBlxx->AddColumn(QStringLiteral("E_BL"), QStringLiteral("E等"));
    // The grid reads cdsBL through dsBl, so the field names above must match those of the class
    // rows LoadData puts there.
    dbgBlxx->SetDataSource(&dsBl);
    BodyLayout()->addWidget(dbgBlxx, 1);
    // The dialog only displays, so there is nothing to confirm and the cancel button serves as the
    // close button.
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
}

TPjResultInfoForm::~TPjResultInfoForm() = default;

void TPjResultInfoForm::LoadData()
{
    TProgressRun run(30, false);
    const QString step = QStringLiteral("正在获取评价统计信息...");
    // Every request goes to the same procedure with the same parameters; Maxima and Classes pass
    // an empty class and 0 students, and only ClassRow fills them.
    const auto call = [&](int op, const QString& bjbh, const QString& bjmc, int students) {
        return teqa::openProc(result::Proc, op, protocol::Values<result::Proc>{
                                                    {"school", SchoolCode}, {"grade", GradeCode}, {"year", SysInfo.XN},
                                                    {"term", SysInfo.XQ}, {"class", bjbh}, {"className", bjmc},
                                                    {"students", students}, {"item", ItemCode}});
    };
    ProgressForm->ProgressStep(1, step);
    TClientDataSet maxima;
    maxima.SetData(call(result::Maxima, QString(), QString(), 0));
    // The maxima count from the grade's students as the server counts them.
    const int students = maxima.FieldByName(QStringLiteral("STU_COUNT"))->AsInteger();
    lblA->setText(PjResultInfo::MaximumText(students, FieldText(maxima, "A_MAX")));
    lblE->setText(PjResultInfo::MaximumText(students, FieldText(maxima, "E_MAX")));

    ProgressForm->ProgressStep(2, step);
    TClientDataSet classes;
    classes.SetData(call(result::Classes, QString(), QString(), 0));
    // Closing drops the rows of an earlier load and makes Active() below mean "a class row has
    // arrived"; left open, new rows would be added behind the old total.
    cdsBL.Close();
    for (classes.First(); !classes.Eof(); classes.Next()) {
        ProgressForm->ProgressStep(classes.RecNo() + 2, step);
        const QByteArray row = call(result::ClassRow, FieldText(classes, "BJBH"), FieldText(classes, "BJMC"),
                                    classes.FieldByName(QStringLiteral("XSS"))->AsInteger());
        if (cdsBL.Active())
            cdsBL.AppendData(row);
        else
            cdsBL.SetData(row);
    }
    // A grade without classes ends here with the maxima shown and no total row.
    if (!cdsBL.Active())
        return;
    // Shares of classes of different size cannot be added, so the counts are summed and the share
    // is worked out anew: 12(30.00%) of 40 and 10(20.00%) of 50 give "22 (24.44%)" of 90. The sums
    // must be finished before the total row is appended, or it would count itself.
    int total = 0, unrated = 0, a = 0, p = 0, e = 0;
    for (cdsBL.First(); !cdsBL.Eof(); cdsBL.Next()) {
        total += cdsBL.FieldByName(QStringLiteral("XSS"))->AsInteger();
        unrated += cdsBL.FieldByName(QStringLiteral("W_COUNT"))->AsInteger();
        a += PjResultInfo::CountOf(FieldText(cdsBL, "A_BL"));
        p += PjResultInfo::CountOf(FieldText(cdsBL, "P_BL"));
        e += PjResultInfo::CountOf(FieldText(cdsBL, "E_BL"));
    }
    cdsBL.Append();
    cdsBL.FieldByName(QStringLiteral("BJMC"))->SetAsString(QStringLiteral("全年级"));
    cdsBL.FieldByName(QStringLiteral("XSS"))->SetAsString(QString::number(total));
    cdsBL.FieldByName(QStringLiteral("W_COUNT"))->SetAsString(QString::number(unrated));
    cdsBL.FieldByName(QStringLiteral("A_BL"))->SetAsString(PjResultInfo::TotalText(a, total));
    cdsBL.FieldByName(QStringLiteral("P_BL"))->SetAsString(PjResultInfo::TotalText(p, total));
    cdsBL.FieldByName(QStringLiteral("E_BL"))->SetAsString(PjResultInfo::TotalText(e, total));
    cdsBL.Post();
    // Makes the total row part of the loaded data instead of a pending insert.
    cdsBL.MergeChangeLog();
}

void ShowPjResultInfo(const QString& SchoolCode, const QString& GradeCode, const QString& ItemCode, const QString& Caption)
{
    // The codes must be set before LoadData, which sends them with each request. An exception
    // while loading leaves before the dialog is shown.
    TPjResultInfoForm form;
    form.setWindowTitle(Caption);
    form.SchoolCode = SchoolCode;
    form.GradeCode = GradeCode;
    form.ItemCode = ItemCode;
    form.LoadData();
    UiSeams::ExecModal(form);
}
