/*
 * Lets the user take height, weight and lung capacity out of the physical examination, for one
 * student or for a whole class. ShowXsTzSgtz builds the dialog, has LoadStudent fetch the
 * student's values, runs it modally and reads the ticked edits back into the caller's strings;
 * that path only hands texts back. The class button goes through actAllExecute instead, which asks
 * for the student list and sends a copy request from its per-student callback. Both paths send
 * their requests through GetRemoteData, and the two group boxes keep separate terms and ticks.
 */
#include "termrecords/XsTZSgtzFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "protocol/Fitness.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"
#include "termrecords/ClassSteps.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

namespace stsz = protocol::open_xs_stsz;

// The copy request carries its flags as these words, so they are data for the server and not
// captions to reword.
QString YesNo(bool yes) { return yes ? QStringLiteral("是") : QStringLiteral("否"); }


// The edit's text is also what ShowXsTzSgtz returns, so it is read-only to keep the returned value
// equal to the measured one.
QLineEdit* ShownValue(QWidget* parent, const char* name)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setReadOnly(true);
    edit->setFixedWidth(80);
    return edit;
}

} // namespace

TXsTzSgtzForm::TXsTzSgtzForm(const QString& ASchool, const QString& AClass, const QString& AClassName, const QString& AStudent,
                             const QString& AGrade, QWidget* parent)
    : TDialogForm(parent), m_school(ASchool), m_class(AClass), m_className(AClassName), m_student(AStudent), m_grade(AGrade)
{
    AddCopyHeader(*BodyLayout(), QStringLiteral("如果您在学生体格检查登记中录入了身高、体重或肺活量数据，您可以直接将之复制到体育健康记录中。"), lblXM, lblBJ);

    auto* one = new QGroupBox(QStringLiteral("下面是从体格检查中取出的数据，请选中要修改的项目后按确定返回。"), Body());
    auto* grid = new QGridLayout(one);
    rabSXQ1 = Named(new QRadioButton(QStringLiteral("上学期"), one), "rabSXQ1");
    rabXXQ1 = Named(new QRadioButton(QStringLiteral("下学期"), one), "rabXXQ1");
    // Set before the toggled signal is connected below, so rabSXQ1Click does not run while the
    // edits are still empty; LoadStudent calls it once they are filled.
    rabSXQ1->setChecked(true);
    grid->addWidget(rabSXQ1, 0, 1);
    grid->addWidget(rabXXQ1, 0, 2);
    cedtSGS = ShownValue(one, "cedtSGS");
    cedtTZS = ShownValue(one, "cedtTZS");
    cedtSGX = ShownValue(one, "cedtSGX");
    cedtTZX = ShownValue(one, "cedtTZX");
    cedtFHL = ShownValue(one, "cedtFHL");
    ckbSGS = Named(new QCheckBox(one), "ckbSGS");
    ckbTZS = Named(new QCheckBox(one), "ckbTZS");
    ckbSGX = Named(new QCheckBox(one), "ckbSGX");
    ckbTZX = Named(new QCheckBox(one), "ckbTZX");
    ckbFHL = Named(new QCheckBox(one), "ckbFHL");
    // Box and value share one grid cell, which lets column 1 stand for the first term and column 2
    // for the second.
    const auto pair = [grid](QCheckBox* box, QLineEdit* edit) {
        auto* cell = new QHBoxLayout;
        cell->addWidget(box);
        cell->addWidget(edit);
        return cell;
    };
    grid->addWidget(new QLabel(QStringLiteral("身  高")), 1, 0);
    grid->addLayout(pair(ckbSGS, cedtSGS), 1, 1);
    grid->addLayout(pair(ckbSGX, cedtSGX), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("体  重")), 2, 0);
    grid->addLayout(pair(ckbTZS, cedtTZS), 2, 1);
    grid->addLayout(pair(ckbTZX, cedtTZX), 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("肺活量")), 3, 0);
    // There is a single lung value for both terms, so its box does not follow the term buttons
    // although it sits in column 1.
    grid->addLayout(pair(ckbFHL, cedtFHL), 3, 1);
    BodyLayout()->addWidget(one);

    auto* all = new QGroupBox(QStringLiteral("如果要把全班学生的体格检查登记中的数据复制到体育健康记录中，同时重新计算得分。请选中后点击按钮，空数据将不会被复制。"), Body());
    auto* row = new QHBoxLayout(all);
    rabSXQ2 = Named(new QRadioButton(QStringLiteral("上学期"), all), "rabSXQ2");
    rabXXQ2 = Named(new QRadioButton(QStringLiteral("下学期"), all), "rabXXQ2");
    rabSXQ2->setChecked(true);
    ckbSG2 = Named(new QCheckBox(QStringLiteral("身高"), all), "ckbSG2");
    ckbTZ2 = Named(new QCheckBox(QStringLiteral("体重"), all), "ckbTZ2");
    ckbFHL2 = Named(new QCheckBox(QStringLiteral("肺活量"), all), "ckbFHL2");
    for (QCheckBox* box : {ckbSG2, ckbTZ2, ckbFHL2})
        box->setChecked(true);
    actAll = new QAction(QStringLiteral("更改全班学生所选项目值"), this);
    auto* btnAll = Named(new QPushButton(actAll->text(), all), "btnAll");
    for (QWidget* w : std::initializer_list<QWidget*>{rabSXQ2, rabXXQ2, ckbSG2, ckbTZ2, ckbFHL2, btnAll})
        row->addWidget(w);
    BodyLayout()->addWidget(all);

    bbtnCancel->setText(QStringLiteral("关闭"));
    connect(actOk, &QAction::triggered, this, [this] { accept(); });
    connect(btnAll, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actAllExecute(); }); });
    // The two buttons of the group exclude each other, so toggled on this one fires for a change
    // in either direction and the second button needs no connection.
    connect(rabSXQ1, &QRadioButton::toggled, this, [this] { rabSXQ1Click(); });
    // findChildren sees only what exists by now, so a box created after this loop would not
    // refresh the actions.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, [this] { UpdateActions(); });
    // The button is not bound to the action and calls actAllExecute itself, so the action's
    // enabled state has to be carried over by hand.
    connect(actAll, &QAction::changed, btnAll, [this, btnAll] { btnAll->setEnabled(actAll->isEnabled()); });
    // OK needs at least one tick among the student's five boxes. The boxes of the term not chosen
    // are kept clear by rabSXQ1Click and so cannot enable it.
    EnableWhen(actOk, [this] {
        bool one = false;
        for (QCheckBox* box : {ckbSGS, ckbTZS, ckbSGX, ckbTZX, ckbFHL})
            one = one || box->isChecked();
        return one;
    });
    EnableWhen(actAll, [this] { return ckbSG2->isChecked() || ckbTZ2->isChecked() || ckbFHL2->isChecked(); });
    FollowRules();
}

// The height, weight and lung arguments are the 是/否 flags of a copy, not measurements; the two
// queries leave them empty. The school year is the session's, whereas the term is the caller's
// choice.
QByteArray TXsTzSgtzForm::GetRemoteData(int AOp, const QString& AStudent, const QString& ATerm, const QString& AHeight,
                                        const QString& AWeight, const QString& ALung)
{
    return teqa::openProc(stsz::Proc, AOp,
                          protocol::Values<stsz::Proc>{{"school", m_school}, {"class", m_class}, {"year", SysInfo.XN},
                                                       {"term", ATerm}, {"student", AStudent}, {"grade", m_grade},
                                                       {"name", SysInfo.UserName}, {"date", SysInfo.ServerDate},
                                                       {"height", AHeight}, {"weight", AWeight}, {"lung", ALung}});
}

// Fills the edits first and derives the boxes from them afterwards, because rabSXQ1Click decides
// by whether an edit has text. Without a row all edits are emptied, and every one of the student's
// boxes ends up clear and disabled.
void TXsTzSgtzForm::LoadStudent()
{
    Data.SetData(GetRemoteData(stsz::Examination, m_student, QString()));
    const bool any = teqa::hasRows(Data);
    const auto show = [this, any](QLineEdit* edit, const char* field) { edit->setText(any ? FieldText(Data, field) : QString()); };
    show(cedtSGS, "SGS");
    show(cedtTZS, "TZS");
    show(cedtSGX, "SGX");
    show(cedtTZX, "TZX");
    show(cedtFHL, "FHL");
    rabSXQ1Click();
    ckbFHL->setChecked(!cedtFHL->text().isEmpty());
    ckbFHL->setEnabled(!cedtFHL->text().isEmpty());
    UpdateActions();
}

void TXsTzSgtzForm::rabSXQ1Click()
{
    // Only the chosen term's values can be taken, and only those measured.
    const bool first = rabSXQ1->isChecked();
    // A box is ticked and enabled together, or neither. With the first term chosen, SGS "152.5"
    // and TZS empty, ckbSGS is ticked while ckbTZS is clear and locked, as are both second-term
    // boxes. Since the ticks are set anew each time, one removed by hand returns after switching
    // the term away and back.
    const auto offer = [](QCheckBox* box, QLineEdit* edit, bool on) {
        const bool usable = on && !edit->text().isEmpty();
        box->setChecked(usable);
        box->setEnabled(usable);
    };
    offer(ckbSGS, cedtSGS, first);
    offer(ckbTZS, cedtTZS, first);
    offer(ckbSGX, cedtSGX, !first);
    offer(ckbTZX, cedtTZX, !first);
    if (!first) {
        ckbSGS->setEnabled(false);
        ckbTZS->setEnabled(false);
    } else {
        ckbSGX->setEnabled(false);
        ckbTZX->setEnabled(false);
    }
    UpdateActions();
}

void TXsTzSgtzForm::actAllExecute()
{
    // Any answer but Yes ends here, before a request has been sent.
    if (UiSeams::MessageDlg(QStringLiteral("确实要把所选的体格检查数据复制到%1学生的体育健康里吗?").arg(m_className), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    TClientDataSet students;
    students.SetData(GetRemoteData(stsz::Students, QString(), QString()));
    // The class part has its own term buttons; the term chosen for the single student has no
    // effect here. The callback holds this text by reference, so it must run before the function
    // returns.
    const QString term = rabSXQ2->isChecked() ? QStringLiteral("上") : QStringLiteral("下");
    ForEachStudent(students, QStringLiteral("正在复制%1同学的体格检查数据,请稍候..."), [this, &term](const QString& xh) {
        GetRemoteData(stsz::CopyExamination, xh, term, YesNo(ckbSG2->isChecked()), YesNo(ckbTZ2->isChecked()), YesNo(ckbFHL2->isChecked()));
    });
}

// The three texts are cleared first, so after a cancel, or for an unticked item, the caller gets
// an empty string and never its own old value. Callers must therefore check the result and skip
// empty texts before writing to a row.
int ShowXsTzSgtz(const QString& ASchool, const QString& AClass, const QString& AClassName, const QString& AStudent,
                 const QString& AStudentName, const QString& AGrade, QString& AHeight, QString& AWeight, QString& ALung)
{
    AHeight.clear();
    AWeight.clear();
    ALung.clear();
    TXsTzSgtzForm form(ASchool, AClass, AClassName, AStudent, AGrade);
    form.setWindowTitle(QStringLiteral("身高体重肺活量复制(%1)").arg(AStudentName));
    form.lblXM->setText(AStudentName);
    form.lblBJ->setText(AClassName);
    form.LoadStudent();
    const int result = UiSeams::ExecModal(form);
    if (result != QDialog::Accepted)
        return result;
    // The chosen term picks both the box to test and the edit to read: with the second term,
    // height comes from cedtSGX and only if ckbSGX is ticked.
    const bool first = form.rabSXQ1->isChecked();
    if (first ? form.ckbSGS->isChecked() : form.ckbSGX->isChecked())
        AHeight = (first ? form.cedtSGS : form.cedtSGX)->text();
    if (first ? form.ckbTZS->isChecked() : form.ckbTZX->isChecked())
        AWeight = (first ? form.cedtTZS : form.cedtTZX)->text();
    if (form.ckbFHL->isChecked())
        ALung = form.cedtFHL->text();
    return result;
}
