/*
 * A modal picker that gathers modules from several courses into a data set owned by the caller.
 * Choosing a course in the tree loads its modules into cdsUser on the left; the buttons move
 * ticked rows into the result on the right or take them out again. Confirming asks the server
 * about each chosen module but opens none: that is left to the caller once ShowKkSelect returns
 * accepted. Ticks mean something different on each side: to add on the left, to remove on the
 * right.
 */
#include "courses/KcKkSFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/WaitCursor.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "protocol/Modules.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {

namespace kk = protocol::open_xx_bjkc_mk;

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Both grids get their columns here, so a module looks the same before and after it is chosen.
void ModuleColumns(TDBGridEhVorendEx* grid, TDataSource* source)
{
    teqa::buildColumns(grid, {teqa::tickColumn(), {"MKSM", "模块说明"}, {"KCLXSM", "课程类型"}});
    grid->ColumnsChanged();
    grid->SetDataSource(source);
    grid->Loaded();
}

} // namespace

void EmptyModuleList(TClientDataSet& AResult)
{
    // A set without fields gets the five that the picker copies and shows. One that already has
    // fields, from an earlier use or a server packet, is recreated instead of being given the same
    // fields twice.
    if (AResult.FieldCount() == 0) {
        AddTickField(AResult.FieldDefs());
        for (const auto& [name, size] : {std::pair{"MKM", 3}, {"MKSM", 30}, {"XKM", 3}, {"KCLXSM", 20}})
            AResult.FieldDefs().Add(QLatin1String(name), ftString, size);
        AResult.CreateDataSet();
    } else {
        RecreateClientDataSet(AResult);
    }
}

// AResult is kept as a pointer and stays the caller's, so it must outlive the dialog. It should
// come in with its fields defined, which ShowKkSelect sees to, because a grid is bound to it here.
TKcKkSForm::TKcKkSForm(TClientDataSet* AResult, const QString& ASchool, const QString& AClass, const QString& AGrade, QWidget* parent)
    : TDialogForm(parent), dsUser(&cdsUser), dsResult(AResult), m_result(AResult), m_school(ASchool), m_class(AClass), m_grade(AGrade)
{
    setWindowTitle(QStringLiteral("选择模块"));
    setSizeGripEnabled(true);
    resize(760, 480);
    tvKCMK = new QTreeWidget(Body());
    tvKCMK->setObjectName(QStringLiteral("tvKCMK"));
    tvKCMK->setHeaderHidden(true);
    tvKCMK->setMaximumWidth(160);
    dbgUser = new TDBGridEhVorendEx(Body());
    dbgUser->setObjectName(QStringLiteral("dbgUser"));
    dbgResult = new TDBGridEhVorendEx(Body());
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    auto* hint = new QLabel(QStringLiteral("提示：已登记为学生自选课的不能选择。同一模块名不能重复开设，如要开设，请在学校模块代码设置中先登记新模块名。"),
                            Body());
    hint->setWordWrap(true);
    actAdd = new QAction(QStringLiteral("添加"), this);
    actDel = new QAction(QStringLiteral("删除"), this);
    QPushButton* add = Button(Body(), "btnAdd", actAdd->text());
    QPushButton* del = Button(Body(), "btnDel", actDel->text());
    connect(add, &QPushButton::clicked, actAdd, &QAction::trigger);
    connect(del, &QPushButton::clicked, actDel, &QAction::trigger);
    // A QPushButton does not follow a QAction by itself: the click is forwarded above, and the
    // enabled state is carried back whenever the action changes.
    connect(actAdd, &QAction::changed, add, [add, this] { add->setEnabled(actAdd->isEnabled()); });
    connect(actDel, &QAction::changed, del, [del, this] { del->setEnabled(actDel->isEnabled()); });

    auto* grids = new QGridLayout;
    grids->addWidget(tvKCMK, 0, 0, 2, 1);
    grids->addWidget(dbgUser, 0, 1);
    grids->addWidget(dbgResult, 0, 3);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(add);
    middle->addWidget(del);
    middle->addStretch(1);
    grids->addLayout(middle, 0, 2);
    // Builds the pair of buttons that tick or clear a whole list, once for each grid.
    const auto allOrNone = [this](TClientDataSet* ds, const char* all, const char* none) {
        auto* row = new QHBoxLayout;
        for (const auto& [name, ticked] : {std::pair{all, true}, {none, false}}) {
            QPushButton* b = Button(Body(), name, ticked ? QStringLiteral("全选") : QStringLiteral("全不选"));
            // The data set pointer and the tick are captured by value, since the loop variables
            // are gone by the time the button is clicked.
            connect(b, &QPushButton::clicked, this, [ds, tick = ticked] {
                UiSeams::Guard([ds, tick] { TickAll(*ds, tick); });
            });
            row->addWidget(b);
        }
        row->addStretch(1);
        return row;
    };
    grids->addLayout(allOrNone(&cdsUser, "btnSrcAll", "btnSrcNo"), 1, 1);
    grids->addLayout(allOrNone(m_result, "btnDstAll", "btnDstNo"), 1, 3);
    BodyLayout()->addLayout(grids, 1);
    BodyLayout()->addWidget(hint);

    // The candidate set needs its fields before the grid is bound, as no course has been chosen
    // yet.
    EmptyModuleList(cdsUser);
    ModuleColumns(dbgUser, &dsUser);
    ModuleColumns(dbgResult, &dsResult);
    // A course chosen by the mouse or the keys shows its modules.
    connect(tvKCMK, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The tree reports a null item when it loses its current one, for instance when
        // FillCourses clears it.
        if (item)
            UiSeams::Guard([this, item] { CourseClicked(item->data(0, Qt::UserRole).toString()); });
    });
    connect(actAdd, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actAddExecute(); }); });
    connect(actDel, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actDelExecute(); }); });
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    // The result also reports data changes, because rows come and go while it stays open. The
    // candidates have no such handler, which is why CourseClicked updates the buttons itself.
    dsUser.OnStateChange = [this](TDataSource&) { UpdateButtons(); };
    dsResult.OnStateChange = [this](TDataSource&) { UpdateButtons(); };
    dsResult.OnDataChange = [this](TDataSource&, TField*) { UpdateButtons(); };
    UpdateButtons();
}

TKcKkSForm::~TKcKkSForm()
{
    // The handlers capture this form, while the result set lives on with the caller. They are
    // detached before the members are destroyed, so no late notice reaches a form that is half
    // gone.
    dsUser.OnStateChange = nullptr;
    dsResult.OnStateChange = nullptr;
    dsResult.OnDataChange = nullptr;
}

// The school, class and grade are those given to the constructor, so the calls do not depend on
// the page's current node.
QByteArray TKcKkSForm::Call(int AOp, const QString& AXkm, const QString& AMkm) const
{
    return teqa::openProc(kk::Proc, AOp,
                          protocol::Values<kk::Proc>{{"school", m_school}, {"class", m_class}, {"year", SysInfo.XN},
                                                     {"term", SysInfo.XQ}, {"grade", m_grade}, {"XKM", AXkm}, {"MKM", AMkm},
                                                     {"name", SysInfo.UserName}, {"date", SysInfo.ServerDate}});
}

void TKcKkSForm::UpdateButtons()
{
    // Rows are what counts, not ticks: with nothing ticked the buttons stay enabled and the
    // actions change nothing.
    actAdd->setEnabled(teqa::hasRows(cdsUser));
    actDel->setEnabled(teqa::hasRows(*m_result));
}

void TKcKkSForm::FillCourses()
{
    teqa::WaitCursor busy;
    TClientDataSet courses;
    courses.SetData(Call(kk::Courses));
    tvKCMK->clear();
    // Each course carries the index's node picture.
    const QIcon course = ThemeIcon("folder", QStyle::SP_DirIcon);
    for (courses.First(); !courses.Eof(); courses.Next()) {
        auto* item = new QTreeWidgetItem(tvKCMK, {FieldText(courses, "XKSM")});
        // The course code travels with the item; the handler for the current item reads it back to
        // load the modules.
        item->setData(0, Qt::UserRole, FieldText(courses, "XKM"));
        item->setIcon(0, course);
    }
}

void TKcKkSForm::CourseClicked(const QString& AXkm)
{
    cdsUser.SetData(Call(kk::CourseModules, AXkm));
    // Each course starts with nothing ticked, so ticks left on the course shown before are not
    // carried along.
    TickAll(cdsUser, false);
    dbgUser->SetDataSource(&dsUser);
    UpdateButtons();
}

void TKcKkSForm::actAddExecute()
{
    for (cdsUser.First(); !cdsUser.Eof(); cdsUser.Next()) {
        // Modules already chosen are passed over, so adding twice makes no duplicates: with 001
        // chosen and 001 and 002 of the same course ticked, just 002 is appended. Both codes are
        // compared, as a module code may recur under another course.
        if (!Ticked(cdsUser) || m_result->Locate(QStringLiteral("MKM;XKM"), QVariantList{FieldText(cdsUser, "MKM"), FieldText(cdsUser, "XKM")}))
            continue;
        m_result->Append();
        // A tick on this side marks a row for removal, so a new one starts without it.
        SetTicked(*m_result, false);
        CopySelectedFields(cdsUser, *m_result, {QStringLiteral("MKM"), QStringLiteral("MKSM"), QStringLiteral("XKM"), QStringLiteral("KCLXSM")});
        m_result->Post();
    }
    cdsUser.First();
    m_result->First();
    // The choice is a plain list, not a set of edits to send, so its change log is folded in.
    m_result->MergeChangeLog();
}

void TKcKkSForm::actDelExecute()
{
    m_result->First();
    // Deleting moves the cursor on to the following row, so Next is called just for rows that
    // stay; calling it after a delete as well would skip one.
    while (!m_result->Eof()) {
        if (Ticked(*m_result))
            m_result->Delete();
        else
            m_result->Next();
    }
    m_result->First();
    m_result->MergeChangeLog();
}

void TKcKkSForm::actOkExecute()
{
    CheckAndRaise(!teqa::hasRows(*m_result), QStringLiteral("请先选择要增加的模块"), nullptr);
    // Re-enables the grid on every way out, including an exception from one of the calls below.
    struct Enable {
        TDBGridEhVorendEx* Grid;
        ~Enable() { Grid->setEnabled(true); }
    } enable{dbgResult};
    dbgResult->setEnabled(false);
    // The answers are not read; an exception for any module leaves before accept, so the dialog
    // stays open with the choice intact.
    for (m_result->First(); !m_result->Eof(); m_result->Next())
        Call(kk::MayOpen, FieldText(*m_result, "XKM"), FieldText(*m_result, "MKM"));
    m_result->First();
    accept();
}

int ShowKkSelect(TClientDataSet* AResult, const QString& ACaption, const QString& ASchool, const QString& AClass, const QString& AGrade)
{
    // Must come before the form is built, which binds a grid to these fields. It also drops an
    // earlier choice, even if the user then cancels.
    EmptyModuleList(*AResult);
    TKcKkSForm form(AResult, ASchool, AClass, AGrade);
    form.setWindowTitle(ACaption);
    form.FillCourses();
    return UiSeams::ExecModal(form);
}
