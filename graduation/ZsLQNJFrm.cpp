/*
 * Runs a modal choice with two linked combo boxes, where the chosen school decides which grades
 * are offered. The school list is filled from the caller's dataset; the grade list is either used
 * as passed in or read from the server when a school is picked. Both datasets are held by
 * reference, so they must outlive the dialog, and grades read here stay in the caller's dataset
 * after it closes. Each box shows a text and carries its code as item data, which is what the
 * caller gets back.
 */
#include "graduation/ZsLQNJFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "graduation/ZsLists.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Graduation.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

TZsLQNJForm::TZsLQNJForm(TClientDataSet& ASchools, TClientDataSet& AGrades, QWidget* parent)
    : TDialogForm(parent), m_schools(ASchools), m_grades(AGrades)
{
    setWindowTitle(QStringLiteral("新生年级选择"));
    auto* hint = new QLabel(QStringLiteral("提示：请从下面选择招生学校和年级。如果新生年级不存在，请在[年级和班级设置]中添加。"
                                           "选好新生学校和年级后点击[确定]返回。"),
                            Body());
    hint->setWordWrap(true);
    BodyLayout()->addWidget(hint);
    auto* form = new QFormLayout;
    cobXX = new QComboBox(Body());
    cobXX->setObjectName(QStringLiteral("cobXX"));
    cobNJ = new QComboBox(Body());
    cobNJ->setObjectName(QStringLiteral("cobNJ"));
    for (QComboBox* c : {cobXX, cobNJ})
        c->setMaxVisibleItems(20);
    form->addRow(QStringLiteral("招生学校"), cobXX);
    form->addRow(QStringLiteral("新生年级"), cobNJ);
    BodyLayout()->addLayout(form);
    FillComboFromDataSet(cobXX, m_schools, QStringLiteral("XXMC"), QString(), QStringLiteral("XXDM"));
    // With no grades at hand the school starts unselected, so OK is refused until the user has
    // picked one and its grades were read.
    if (SysInfo.IsSchoolUser && m_grades.Active()) {
        FillComboFromDataSet(cobNJ, m_grades, QStringLiteral("NJSM"), QString(), QStringLiteral("NJM"));
        cobNJ->setCurrentIndex(cobNJ->count() > 0 ? 0 : -1);
    } else {
        cobXX->setCurrentIndex(-1);
    }
    // The activated signal comes only from the user's own choice, so the setCurrentIndex calls
    // above start no server read.
    connect(cobXX, qOverload<int>(&QComboBox::activated), this, [this] { UiSeams::Guard([this] { cobXXSelect(); }); });
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

void TZsLQNJForm::cobXXSelect()
{
    if (cobXX->currentText().isEmpty())
        return;
    // Emptied before the server call: if the read fails, the previous school's grades can't stay
    // beside the new school.
    cobNJ->clear();
    ZsLists::TZsLqCall call;
    call.School = cobXX->currentData().toString();
    m_grades.SetData(ZsLists::OpenZsLq(protocol::open_xs_byxx_zs_lq::Grades, call));
    FillComboFromDataSet(cobNJ, m_grades, QStringLiteral("NJSM"), QString(), QStringLiteral("NJM"));
    // An empty answer leaves index -1, so actOkExecute still refuses after the message below.
    cobNJ->setCurrentIndex(cobNJ->count() > 0 ? 0 : -1);
    if (m_grades.RecordCount() == 0)
        throw AppError(QStringLiteral("无法获取所选学校的新生年级，请确认已设置好该校本学年的新生年级和班级。"));
}

void TZsLQNJForm::actOkExecute()
{
    CheckAndRaise(cobXX->currentIndex() < 0, QStringLiteral("请选择招生学校"), cobXX);
    CheckAndRaise(cobNJ->currentIndex() < 0, QStringLiteral("请选择招生年级"), cobNJ);
    accept();
}

int ShowZsLQNJForm(TClientDataSet& ASchools, TClientDataSet& AGrades, QString& ASchoolCode, QString& ASchoolName, QString& AGradeCode,
                   QString& AGradeName)
{
    TZsLQNJForm form(ASchools, AGrades);
    const int result = UiSeams::ExecModal(form);
    // On cancel the four output strings keep the values the caller passed in.
    if (result == QDialog::Accepted) {
        ASchoolCode = form.cobXX->currentData().toString();
        ASchoolName = form.cobXX->currentText();
        AGradeCode = form.cobNJ->currentData().toString();
        AGradeName = form.cobNJ->currentText();
    }
    return result;
}
