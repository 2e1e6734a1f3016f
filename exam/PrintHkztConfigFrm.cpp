/*
 * Lets the user pick one exam room, tick its students and print their desk labels. FormShow
 * fetches the rooms and leaves none chosen; choosing one runs cobSCSelect, which fetches that
 * room's students into cdsStudent, and actOkExecute hands this dataset and the radio choices to
 * PrintHkzt. cdsStudent is the shared state: the grid edits its ticks, and OK and the two tick
 * buttons depend on its having rows. FormShow has to run before the dialog is shown, since the
 * constructor asks the server for nothing.
 */
#include "exam/PrintHkztConfigFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintData.h"
#include "protocol/Print.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

namespace hk = protocol::pub_open_print_hk;

// Text and tooltip are copied once, when the button is made; later changes of the action carry
// over only its enabled state.
QPushButton* Button(QAction* action, QWidget* parent)
{
    auto* b = new QPushButton(action->text(), parent);
    b->setToolTip(action->toolTip());
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    return b;
}

// Qt makes radio buttons with the same parent exclusive, so each pair needs a group box of its own
// as parent; otherwise the A/B choice and the photo choice would cancel each other.
QRadioButton* Radio(const QString& caption, const char* name, QWidget* parent, QVBoxLayout* layout)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QLatin1String(name));
    layout->addWidget(r);
    return r;
}

// The layout is installed here as a QVBoxLayout, which is what makes the casts of ab->layout() and
// photo->layout() in the constructor valid.
QGroupBox* Group(const QString& caption, QWidget* parent)
{
    auto* g = new QGroupBox(caption, parent);
    new QVBoxLayout(g);
    return g;
}

} // namespace

TPrintHkztConfigForm::TPrintHkztConfigForm(const THkztContext& AContext, QWidget* parent)
    : TDialogForm(parent), Context(AContext), dsStudent(&cdsStudent)
{
    resize(640, 520);
    pgcMain = new QTabWidget(Body());
    BodyLayout()->addWidget(pgcMain, 1);

    auto* tabGeneral = new QWidget;
    auto* general = new QVBoxLayout(tabGeneral);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("选择要打印的试场"), tabGeneral));
    cobSC = new QComboBox(tabGeneral);
    cobSC->setObjectName(QStringLiteral("cobSC"));
    cobSC->setToolTip(QStringLiteral("试场选择"));
    cobSC->setMaxVisibleItems(20);
    cobSC->setMinimumWidth(120);
    top->addWidget(cobSC);
    top->addWidget(new QLabel(QStringLiteral("学校"), tabGeneral));
    edtXX = new QLineEdit(tabGeneral);
    edtXX->setObjectName(QStringLiteral("edtXX"));
    edtXX->setReadOnly(true);
    edtXX->setText(Context.SchoolName);
    top->addWidget(edtXX, 1);
    general->addLayout(top);
    dbgStudent = teqa::newListGrid("dbgStudent", {{"SELECT", "选择"}, {"XM", "姓名"}, {"BJMC", "班级名称"}, {"XJFH", "考号"}, {"SFZ", "身份证 "}},
                                   &dsStudent);
    dbgStudent->setParent(tabGeneral);
    // The ticks are set in the grid itself, so it has to accept edits.
    dbgStudent->SetReadOnly(false);
    general->addWidget(dbgStudent, 1);
    actAll = new QAction(QStringLiteral("全选"), this);
    actAll->setToolTip(QStringLiteral("全选所有"));
    actNotAll = new QAction(QStringLiteral("全不选"), this);
    auto* selection = new QHBoxLayout;
    selection->addStretch(1);
    for (QAction* a : {actAll, actNotAll})
        selection->addWidget(Button(a, tabGeneral));
    general->addLayout(selection);
    pgcMain->addTab(tabGeneral, QStringLiteral("常规"));

    auto* tabOther = new QWidget;
    auto* other = new QVBoxLayout(tabOther);
    QGroupBox* ab = Group(QStringLiteral("AB标志"), tabOther);
    rbNoAB = Radio(QStringLiteral("桌贴上无AB标志"), "rbNoAB", ab, static_cast<QVBoxLayout*>(ab->layout()));
    rbAB = Radio(QStringLiteral("桌贴上有AB标志"), "rbAB", ab, static_cast<QVBoxLayout*>(ab->layout()));
    rbAB->setChecked(true);
    QGroupBox* photo = Group(QStringLiteral("学生照片"), tabOther);
    rbNoPhoto = Radio(QStringLiteral("不打印照片"), "rbNoPhoto", photo, static_cast<QVBoxLayout*>(photo->layout()));
    rbPhoto = Radio(QStringLiteral("同时打印照片"), "rbPhoto", photo, static_cast<QVBoxLayout*>(photo->layout()));
    rbPhoto->setChecked(true);
    other->addWidget(ab);
    other->addWidget(photo);
    other->addStretch(1);
    pgcMain->addTab(tabOther, QStringLiteral("其他设置"));

    actOk->setText(QStringLiteral("预览并打印"));
    bbtnOk->setText(actOk->text());
    // OK runs the print and does not call accept, so the dialog remains for another room.
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    connect(actAll, &QAction::triggered, this, [this] { TickAll(cdsStudent, true); });
    connect(actNotAll, &QAction::triggered, this, [this] { TickAll(cdsStudent, false); });
    connect(cobSC, &QComboBox::activated, this, [this] { UiSeams::Guard([this] { cobSCSelect(); }); });
    // The hook belongs to the dataset, so each newly opened room starts with all students ticked,
    // and ticks removed in an earlier room are not carried over.
    cdsStudent.AfterOpen = [](TClientDataSet& d) { TickAll(d, true); };
    EnableWhen({actOk, actAll, actNotAll}, [this] { return teqa::hasRows(cdsStudent); });
    FollowRules();
}

// Both operations send the same context and differ only in the operation and the room: the room
// list passes an empty room, the student list the number chosen in cobSC.
QByteArray TPrintHkztConfigForm::OpenRooms(int AOp, const QString& ARoom)
{
    return teqa::openProc(hk::Proc, AOp,
                          protocol::Values<hk::Proc>{{"school", Context.SchoolCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                     {"grade", Context.GradeCode}, {"subject", Context.SubjectCode},
                                                     {"category", Context.SubjectCategory}, {"entryYear", Context.EntryYear},
                                                     {"examSchool", Context.ExamSchoolCode}, {"room", ARoom}});
}

void TPrintHkztConfigForm::FormShow()
{
    pgcMain->setCurrentIndex(0);
    cdsSC.SetData(OpenRooms(hk::Rooms, QString()));
    cobSC->clear();
    for (cdsSC.First(); !cdsSC.Eof(); cdsSC.Next())
        cobSC->addItem(FieldText(cdsSC, "SCBH"));
    // Qt selects the first item added to an empty combo box, so the selection is taken back; the
    // user must pick a room before any students load. Filling the box loads nothing either,
    // because activated is emitted only for a user's choice.
    cobSC->setCurrentIndex(-1);
    UpdateActions();
}

void TPrintHkztConfigForm::cobSCSelect()
{
    // Closed before anything is asked, so a failed or empty answer cannot leave the previous
    // room's students under the new room's number.
    cdsStudent.Close();
    if (!edtXX->text().isEmpty() && cobSC->currentIndex() >= 0) {
        const QByteArray students = OpenRooms(hk::Students, cobSC->currentText());
        // The answer is tested in a dataset of its own; an empty one never reaches cdsStudent,
        // which then stays closed.
        TClientDataSet answer;
        answer.SetData(students);
        if (!answer.IsEmpty())
            cdsStudent.SetData(students);
    }
    // The student set may have been opened or closed above, which decides whether OK and the tick
    // buttons are available.
    UpdateActions();
}

void TPrintHkztConfigForm::actOkExecute()
{
    // The row test comes first, so Locate is not tried without students. One row with SELECT = 1
    // is enough to go on.
    const bool chosen = teqa::hasRows(cdsStudent) && cdsStudent.Locate(QStringLiteral("SELECT"), 1);
    CheckAndRaise(!chosen, QStringLiteral("请先选择学生!"), dbgStudent);
    // The whole dataset is handed over, unticked rows included. The second argument is 25 with
    // photos and 26 without.
    PrintHkzt(cdsStudent, rbPhoto->isChecked() ? 25 : 26, Context.SchoolCode, SysInfo.XN, SysInfo.XQ, Context.GradeCode, Context.SubjectCode,
              Context.SubjectCategory, Context.EntryYear, Context.ExamSchoolCode, cobSC->currentText(), BoolToYesNo(rbAB->isChecked()));
}

void ShowPrintHkztConfig(const QString& ATitle, const THkztContext& AContext, const QString& AImeName)
{
    TPrintHkztConfigForm form(AContext);
    form.setWindowTitle(ATitle + QStringLiteral("打印选择"));
    form.SetFormIme(AImeName);
    // Called outside a guard and before the modal loop, so an error while fetching the rooms
    // reaches the caller and the dialog is not shown.
    form.FormShow();
    UiSeams::ExecModal(form);
}
