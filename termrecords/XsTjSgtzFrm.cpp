/*
 * Carries height, weight and lung capacity from the fitness record to the physical examination,
 * for one student or a whole class. ShowXsTjSgtz creates the dialog, LoadStudent fills it, and
 * after OK the ticked values go to the caller's strings. The class button runs actAllExecute,
 * which fetches the student list and sends copy requests that can also ask for growth and
 * nutrition to be worked out again. OpenTzjk builds the requests for both paths from the school,
 * class and grade kept at construction.
 */
#include "termrecords/XsTjSgtzFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "protocol/Fitness.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"
#include "termrecords/ClassSteps.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

namespace tj = protocol::open_xs_tzjk;

QString YesOrNo(bool yes) { return yes ? QStringLiteral("是") : QStringLiteral("否"); }


} // namespace

TXsTjSgtzForm::TXsTjSgtzForm(const QString& ASchool, const QString& AClass, const QString& AClassName, const QString& AGrade,
                             const QString& AStudent, QWidget* parent)
    : TDialogForm(parent), m_school(ASchool), m_class(AClass), m_className(AClassName), m_grade(AGrade), m_student(AStudent)
{
    AddCopyHeader(*BodyLayout(), QStringLiteral("如果您在学生体育健康登记中录入了身高、体重或肺活量数据，您可以直接将之复制到体检记录中。"), lblXM, lblBJ);

    auto* one = new QGroupBox(QStringLiteral("下面是从体育健康中取出的数据，请选中要修改的项目后按确定返回。"), Body());
    auto* grid = new QGridLayout(one);
    const char* captions[] = {"身  高", "体  重", "肺活量"};
    const char* edits[] = {"cedtSG", "cedtTZ", "cedtFHL"};
    const char* boxes[] = {"ckbSG", "ckbTZ", "ckbFHL"};
    // Addresses of the members, so one loop can create and assign them; the five arrays are
    // matched by index and must keep the same order.
    QLineEdit** editOf[] = {&cedtSG, &cedtTZ, &cedtFHL};
    QCheckBox** boxOf[] = {&ckbSG, &ckbTZ, &ckbFHL};
    for (int i = 0; i < 3; ++i) {
        *boxOf[i] = Named(new QCheckBox(QString::fromUtf8(captions[i]), one), boxes[i]);
        *editOf[i] = Named(new QLineEdit(one), edits[i]);
        (*editOf[i])->setReadOnly(true);
        grid->addWidget(*boxOf[i], i, 0);
        grid->addWidget(*editOf[i], i, 1);
    }
    BodyLayout()->addWidget(one);

    auto* all = new QGroupBox(QStringLiteral("如果要把全班学生的体育健康登记中的数据复制到体检记录中，请选中后点击按钮。空数据将不会被复制。"), Body());
    auto* row = new QHBoxLayout(all);
    ckbSG2 = Named(new QCheckBox(QStringLiteral("身高"), all), "ckbSG2");
    ckbTZ2 = Named(new QCheckBox(QStringLiteral("体重"), all), "ckbTZ2");
    ckbFHL2 = Named(new QCheckBox(QStringLiteral("肺活量"), all), "ckbFHL2");
    ckbAutoFY = Named(new QCheckBox(QStringLiteral("重新计算发育与营养"), all), "ckbAutoFY");
    actAll = new QAction(QStringLiteral("更改全班学生所选项目值"), this);
    auto* btnAll = Named(new QPushButton(actAll->text(), all), "btnAll");
    for (QCheckBox* box : {ckbSG2, ckbTZ2, ckbFHL2, ckbAutoFY}) {
        box->setChecked(true);
        row->addWidget(box);
    }
    row->addWidget(btnAll);
    BodyLayout()->addWidget(all);

    bbtnCancel->setText(QStringLiteral("关闭"));
    connect(actOk, &QAction::triggered, this, [this] { accept(); });
    connect(btnAll, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actAllExecute(); }); });
    // Has to follow the creation of all boxes, since findChildren returns only those that already
    // exist.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, [this] { UpdateActions(); });
    // The button does not take its state from the action by itself, so each change of the action
    // is passed on here.
    connect(actAll, &QAction::changed, btnAll, [this, btnAll] { btnAll->setEnabled(actAll->isEnabled()); });
    EnableWhen(actOk, [this] { return ckbSG->isChecked() || ckbTZ->isChecked() || ckbFHL->isChecked(); });
    // ckbAutoFY is left out on purpose of the rule: ticked alone, it does not make the class copy
    // available.
    EnableWhen(actAll, [this] { return ckbSG2->isChecked() || ckbTZ2->isChecked() || ckbFHL2->isChecked(); });
    EnableWhen(bbtnCancel, {});
    FollowRules();
}

// AFlags is read by position: rate, height, weight, lung. QStringList::value gives an empty string
// past the end, so the queries can omit the list altogether.
QByteArray TXsTjSgtzForm::OpenTzjk(int AOp, const QString& AStudent, const QStringList& AFlags)
{
    return teqa::openProc(tj::Proc, AOp,
                          protocol::Values<tj::Proc>{{"school", m_school}, {"class", m_class}, {"year", SysInfo.XN},
                                                     {"term", SysInfo.XQ}, {"student", AStudent}, {"grade", m_grade},
                                                     {"rate", AFlags.value(0)}, {"height", AFlags.value(1)},
                                                     {"weight", AFlags.value(2)}, {"lung", AFlags.value(3)}});
}

void TXsTjSgtzForm::LoadStudent()
{
    Data.SetData(OpenTzjk(tj::FitnessValues, m_student));
    const bool any = teqa::hasRows(Data);
    // The pairs and the boxes below are matched by index. With height "150", weight "42" and no
    // lung value, the first two boxes are ticked and enabled, and the third is clear and disabled.
    // Without a row all three edits are emptied, so nothing from an earlier load remains.
    const std::pair<QLineEdit*, const char*> values[] = {{cedtSG, "ShengGao"}, {cedtTZ, "TiZhong"}, {cedtFHL, "FHL"}};
    QCheckBox* boxes[] = {ckbSG, ckbTZ, ckbFHL};
    for (int i = 0; i < 3; ++i) {
        values[i].first->setText(any ? FieldText(Data, values[i].second) : QString());
        const bool measured = !values[i].first->text().isEmpty();
        boxes[i]->setChecked(measured);
        boxes[i]->setEnabled(measured);
    }
    UpdateActions();
}

// Asks first, with a question that names the recalculation only when it is ticked; any answer but
// Yes stops before a request is sent.
void TXsTjSgtzForm::actAllExecute()
{
    const QString question = ckbAutoFY->isChecked()
                                 ? QStringLiteral("确实要把所选的体育健康数据复制到%1学生的体格检查里，并重新计算发育与营养吗?")
                                 : QStringLiteral("确实要把所选的体育健康数据复制到%1学生的体格检查里吗?");
    if (UiSeams::MessageDlg(question.arg(m_className), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    TClientDataSet students;
    students.SetData(OpenTzjk(tj::Students, QString()));
    // The order must match the positions OpenTzjk reads, so the recalculation flag comes first.
    // The list is built once, so the requests of a run carry the same choices, and it is held by
    // reference, so the callback must run before this function returns.
    const QStringList flags{YesOrNo(ckbAutoFY->isChecked()), YesOrNo(ckbSG2->isChecked()), YesOrNo(ckbTZ2->isChecked()),
                            YesOrNo(ckbFHL2->isChecked())};
    ForEachStudent(students, QStringLiteral("正在复制%1同学的体育健康数据,请稍候..."),
                   [this, &flags](const QString& xh) { OpenTzjk(tj::CopyFitness, xh, flags); });
}

// An ignored close event leaves the dialog open; once no progress window is shown, the base class
// handles closing as usual.
void TXsTjSgtzForm::closeEvent(QCloseEvent* event)
{
    // Not while the class is being copied.
    if (ProgressWindowShown())
        event->ignore();
    else
        TDialogForm::closeEvent(event);
}

// Grade comes before student here, while ShowXsTzSgtz takes the student first and the grade after
// the name. All are strings, so the compiler does not notice a swap.
int ShowXsTjSgtz(const QString& ASchool, const QString& AClass, const QString& AClassName, const QString& AGrade,
                 const QString& AStudent, const QString& AStudentName, QString& AHeight, QString& AWeight, QString& ALung)
{
    TXsTjSgtzForm form(ASchool, AClass, AClassName, AGrade, AStudent);
    form.setWindowTitle(QStringLiteral("身高体重肺活量复制(%1)").arg(AStudentName));
    form.lblXM->setText(AStudentName);
    form.lblBJ->setText(AClassName);
    form.LoadStudent();
    const int result = UiSeams::ExecModal(form);
    if (result != QDialog::Accepted)
        return result;
    // The texts are not cleared beforehand: a caller that passes "40" as AWeight still has "40" if
    // ckbTZ is unticked, and also after a cancel.
    if (form.ckbSG->isChecked())
        AHeight = form.cedtSG->text();
    if (form.ckbTZ->isChecked())
        AWeight = form.cedtTZ->text();
    if (form.ckbFHL->isChecked())
        ALung = form.cedtFHL->text();
    return result;
}
