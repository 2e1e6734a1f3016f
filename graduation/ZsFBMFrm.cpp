/*
 * Moves admitted students in and out of the classes of a new grade. Choosing a grade in the index
 * loads its classes into the combo box and its unassigned students into the left list; picking a
 * class loads the right list. Both directions run through Move, which sends one server call for
 * each ticked student and then reloads the lists from the server, so the screen shows what was
 * stored. Open builds the calls from the current index node, which therefore has to be a grade
 * when students are loaded or moved.
 */
#include "graduation/ZsFBMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/NaviNode.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "graduation/ZsLists.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "shell/ControlFrm.h"
#include "protocol/Values.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
namespace fb = protocol::open_xs_byxx_zs_fb;
const QString kFbCaption = QStringLiteral("新生分班");

} // namespace

TZsFBManForm::TZsFBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    TakesHandOver(ZSData);
    setWindowTitle(kFbCaption);
    ZsLists::PrepareRows(cdsWFB, "cdsWFB");
    ZsLists::PrepareRows(cdsYFB, "cdsYFB");
    cdsBJ.SetName(QStringLiteral("cdsBJ"));
    pnlButton->hide();

    // The grids are created further down and their pointers are null until then, so this condition
    // must not be evaluated before the constructor has built them.
    const auto grids = [this] { return dbgWFB->isEnabled() && dbgYFB->isEnabled(); };
    actReturn = AddPageAction(QStringLiteral("返回"), QStringLiteral("返回前一窗体"), &TZsFBManForm::actReturnExecute);
    actInsert->setText(QStringLiteral("分班->"));
    actDelete->setText(QStringLiteral("<-不分班"));
    // The right list is loaded only once a class has been picked, so its being active is what
    // shows that there is a class to assign to.
    EnableWhen(actInsert, [this, grids] { return teqa::hasRows(cdsWFB) && cdsYFB.Active() && grids(); });
    EnableWhen(actDelete, [this, grids] { return teqa::hasRows(cdsYFB) && cdsWFB.Active() && grids(); });
    const auto left = [this, grids] { return teqa::hasRows(cdsWFB) && grids(); };
    const auto right = [this, grids] { return teqa::hasRows(cdsYFB) && grids(); };
    actSelectAll = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(cdsWFB, true); }, left);
    actNotSelectAll = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(cdsWFB, false); }, left);
    actAllBJ = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(cdsYFB, true); }, right);
    actNoAllBJ = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(cdsYFB, false); }, right);

    auto* body = new QWidget(pnlMain);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    pnlMain->layout()->addWidget(body);
    const auto foot = [this](QAction* a, QAction* b) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(ActionButton(a, pnlMain));
        row->addWidget(ActionButton(b, pnlMain));
        row->addStretch(1);
        return row;
    };
    const std::vector<teqa::ColumnDesc> common = {{"XM", "姓名"},       {"XBLook", "性别"},   {"BYXXMC", "毕业学校"}, {"HKSXLOOK", "户籍省县"},
                                                  {"XZSM", "户籍镇街"}, {"JTDZ", "家庭地址"}, {"SFZ", "学籍主号"},    {"LQR", "录取人"},
                                                  {"LQRQ", "录取日期"}};
    std::vector<teqa::ColumnDesc> assigned = common;
    // Position 3 is just after 毕业学校, so the right grid reads 姓名, 性别, 毕业学校, 审核情况, 是否入库 and then
    // goes on with the common columns.
    assigned.insert(assigned.begin() + 3, {{"ZSSPLook", "审核情况"}, {"SFRK", "是否入库"}});

    auto* leftColumn = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    lblHint = new QLabel(QStringLiteral("请先在左边索引栏选择新生年级"), pnlMain);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblWFB = new QLabel(QStringLiteral("未分班学生"), pnlMain);
    lblWFB->setObjectName(QStringLiteral("lblWFB"));
    auto* countCaption = new QLabel(QStringLiteral("人数:"), pnlMain);
    countCaption->setObjectName(QStringLiteral("lblWFBCountCaption"));
    lblWFBCount = new QLabel(QStringLiteral("0"), pnlMain);
    lblWFBCount->setObjectName(QStringLiteral("lblWFBCount"));
    head->addWidget(lblHint);
    head->addWidget(lblWFB, 1);
    head->addWidget(countCaption);
    head->addWidget(lblWFBCount);
    leftColumn->addLayout(head);
    dbgWFB = ZsLists::NewGrid("dbgWFB", &dsWFB, common, true);
    leftColumn->addWidget(dbgWFB, 1);
    leftColumn->addLayout(foot(actSelectAll, actNotSelectAll));
    columns->addLayout(leftColumn, 1);

    auto* middle = new QWidget(pnlMain);
    middle->setObjectName(QStringLiteral("pnlFunction"));
    auto* buttons = new QVBoxLayout(middle);
    auto* info = new QLabel(QStringLiteral("提示：分班前请先设置好新生班级,只能对已审核通过的学生进行分班。"), middle);
    info->setWordWrap(true);
    info->setMaximumWidth(120);
    buttons->addWidget(info);
    buttons->addStretch(1);
    for (QAction* a : {actReturn, actInsert, actDelete})
        buttons->addWidget(ActionButton(a, middle));
    buttons->addStretch(1);
    columns->addWidget(middle);

    auto* rightColumn = new QVBoxLayout;
    auto* pick = new QHBoxLayout;
    pick->addWidget(new QLabel(QStringLiteral("新生班级:"), pnlMain));
    cobBJ = new QComboBox(pnlMain);
    cobBJ->setObjectName(QStringLiteral("cobBJ"));
    cobBJ->setMaxVisibleItems(10);
    pick->addWidget(cobBJ, 1);
    pick->addWidget(new QLabel(QStringLiteral("人数:"), pnlMain));
    lblYFBCount = new QLabel(QStringLiteral("0"), pnlMain);
    lblYFBCount->setObjectName(QStringLiteral("lblYFBCount"));
    pick->addWidget(lblYFBCount);
    rightColumn->addLayout(pick);
    dbgYFB = ZsLists::NewGrid("dbgYFB", &dsYFB, assigned, true);
    rightColumn->addWidget(dbgYFB, 1);
    rightColumn->addLayout(foot(actAllBJ, actNoAllBJ));
    columns->addLayout(rightColumn, 1);

    // activated is emitted for a choice by the user, not for clear() or setCurrentIndex(), so
    // filling the combo box does not load a class.
    connect(cobBJ, qOverload<int>(&QComboBox::activated), this, [this] { UiSeams::Guard([this] { cobBJSelect(); }); });
}

TZsFBManForm::~TZsFBManForm()
{
    // The datasets and data sources are members and are destroyed right after this body, while the
    // grids are child widgets that can outlive them. Hooks and grids are therefore detached first.
    HookPositions(false);
    for (TDBGridEhVorendEx* grid : {dbgWFB, dbgYFB})
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

void TZsFBManForm::AfterOpen()
{
    // Set ahead of the base call so that the base class already finds it when it opens the page.
    UsesIndex = true;
    TManBaseNormalForm::AfterOpen();
}

// While hooked, each scroll of a list rewrites its position label. Move unhooks both lists so that
// walking the ticked rows does not do this for every row; hooking them again also refreshes both
// labels at once.
void TZsFBManForm::HookPositions(bool AOn)
{
    using Hook = TClientDataSet::TDataSetNotifyEvent;
    cdsWFB.AfterScroll = AOn ? Hook([this](TClientDataSet&) { ShowRowPosition(lblWFBCount, cdsWFB, QStringLiteral("人")); }) : Hook();
    cdsYFB.AfterScroll = AOn ? Hook([this](TClientDataSet&) { ShowRowPosition(lblYFBCount, cdsYFB, QStringLiteral("人")); }) : Hook();
    if (AOn)
        ShowPositions();
}

void TZsFBManForm::ShowPositions()
{
    ShowRowPosition(lblWFBCount, cdsWFB, QStringLiteral("人"));
    ShowRowPosition(lblYFBCount, cdsYFB, QStringLiteral("人"));
}

// Serves each operation of this page with one parameter set. School and grade come from levels 1
// and 2 of the current node; what an operation does not need stays at its default, and an empty
// class in an Assign call takes the student out of his class.
QByteArray TZsFBManForm::Open(int AOp, const QString& AXh, const QString& AClass, const QString& AClassName, int AId) const
{
    return teqa::openProc(fb::Proc, AOp,
                          protocol::Values<fb::Proc>{{"XH", AXh}, {"loginCounty", SysInfo.SXM}, {"school", GetLevel1Code()},
                                                     {"schoolName", GetLevel1Name()}, {"class", AClass}, {"className", AClassName},
                                                     {"grade", GetLevel2Code()}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                     {"name", SysInfo.UserName}, {"date", SysInfo.ServerDate}, {"ID", AId}});
}

void TZsFBManForm::CloseForHandOver()
{
    ZsLists::CloseRows(cdsWFB);
    ZsLists::CloseRows(cdsYFB);
    HookPositions(true);
    cobBJ->clear();
    lblHint->show();
    // The count's caption has no member of its own and is looked up by object name, which must
    // stay the same as in the constructor.
    for (QLabel* l : {lblWFB, lblWFBCount, findChild<QLabel*>(QStringLiteral("lblWFBCountCaption"))})
        l->hide();
    SetDataSource(&dsWFB);
    setWindowTitle(kFbCaption);
}

QString TZsFBManForm::CaptionFor() const { return kFbCaption; }

void TZsFBManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    const bool grade = CurNode.Level == 2;
    lblHint->setVisible(!grade);
    for (QLabel* l : {lblWFB, lblWFBCount, findChild<QLabel*>(QStringLiteral("lblWFBCountCaption"))})
        l->setVisible(grade);
    if (grade) {
        lblWFB->setText(GetLevel2Name() + QStringLiteral("未分班新生"));
        // Stays false when anything inside the guard throws. The method then returns without
        // SetLoadedNode, so the grade is not recorded as the loaded one.
        bool loaded = false;
        // An empty grade is reported and the index goes back to the node shown before.
        UiSeams::Guard([&] {
            cdsBJ.SetData(Open(fb::Classes));
            FillComboFromDataSet(cobBJ, cdsBJ, QStringLiteral("BJMC"), QString(), QStringLiteral("BJBH"));
            // No class is preselected and the right list is closed, so assigning stays disabled
            // until the user picks a class.
            cobBJ->setCurrentIndex(-1);
            ZsLists::CloseRows(cdsYFB);
            ZsLists::LoadRows(cdsWFB, Open(fb::Unassigned));
            ShowPositions();
            Check(cdsWFB.RecordCount() == 0, QStringLiteral("不存在未分班学生！可能已录取的学生未通过审核或您已全部分班。"), nullptr);
            loaded = true;
        });
        if (!loaded) {
            return;
        }
        SetPanelCaption(QStringLiteral("%1(%2)").arg(kFbCaption, GetLevel1Name()));
    } else {
        ZsLists::CloseRows(cdsWFB);
        ZsLists::CloseRows(cdsYFB);
        cobBJ->clear();
        SetPanelCaption(kFbCaption);
        lblYFBCount->setText(QStringLiteral("0"));
    }
    SetLoadedNode(&CurNode);
}

void TZsFBManForm::cobBJSelect()
{
    if (cobBJ->currentText().isEmpty())
        return;
    // The combo box carries the class code as item data and the class name as text, and the server
    // call takes both.
    ZsLists::LoadRows(cdsYFB, Open(fb::OfClass, {}, cobBJ->currentData().toString(), cobBJ->currentText()));
    ShowPositions();
    UpdateActions();
}

// The left list is always fetched again, the right one only when a class is picked. The student is
// looked for in both, since after a move he may stand on either side.
void TZsFBManForm::Reload(const QString& AAtXh)
{
    ZsLists::LoadRows(cdsWFB, Open(fb::Unassigned));
    if (!cobBJ->currentText().isEmpty())
        ZsLists::LoadRows(cdsYFB, Open(fb::OfClass, {}, cobBJ->currentData().toString(), cobBJ->currentText()));
    if (!AAtXh.isEmpty()) {
        cdsWFB.Locate(QStringLiteral("XH"), AAtXh);
        if (cdsYFB.Active())
            cdsYFB.Locate(QStringLiteral("XH"), AAtXh);
    }
}

// Handles both directions: AList supplies the ticked rows and AAssign decides whether the picked
// class or an empty one is sent. Students go one by one, so with three ticked and a stop before
// the third, the first two keep their new class.
void TZsFBManForm::Move(TClientDataSet& AList, TDBGridEhVorendEx* AGrid, const QString& AMessage, bool AAssign)
{
    HookPositions(false);
    AGrid->setEnabled(false);
    QString last;
    // Its destructor runs however the method ends, including when nothing is ticked or a call
    // throws: the grid is enabled again, the lists are reloaded and the hooks restored. It holds a
    // reference to last, which must be declared before it so as to outlive it.
    const struct Done {
        TZsFBManForm* f;
        TDBGridEhVorendEx* grid;
        QString& last;
        ~Done()
        {
            grid->setEnabled(true);
            // The guard keeps a failed reload from throwing out of a destructor, which would end
            // the program.
            UiSeams::Guard([this] { f->Reload(last); });
            f->HookPositions(true);
            f->UpdateActions();
        }
    } done{this, AGrid, last};
    RequireSelection(AList, AMessage);
    const QString code = AAssign ? cobBJ->currentData().toString() : QString();
    const QString name = AAssign ? cobBJ->currentText() : QString();
    ZsLists::TRun run(AList.RecordCount(), true, {});
    ZsLists::ForTicked(AList, [&](int row) {
        const QString step = AAssign ? QStringLiteral("正在将学生%1分班到%2...").arg(FieldText(AList, "XM"), name)
                                     : QStringLiteral("正在将取消学生%1分班...").arg(FieldText(AList, "XM"));
        if (!run.Step(row, step))
            return false;
        // Set before the call, so if the call throws, the reload goes to the student it failed
        // for.
        last = FieldText(AList, "XH");
        Open(fb::Assign, last, code, name, AList.FieldByName(QStringLiteral("ID"))->AsInteger());
        return true;
    });
}

void TZsFBManForm::actInsertExecute() { Move(cdsWFB, dbgWFB, QStringLiteral("请先在左边选择需要分班的学生!"), true); }

void TZsFBManForm::actDeleteExecute() { Move(cdsYFB, dbgYFB, QStringLiteral("请先在右边选择需要取消分班的学生!"), false); }

void TZsFBManForm::actReturnExecute()
{
    // The node and the target page are set before SwitchPage leaves for the first page.
    SetCurNode(nullptr);
    TargetPage = 0;
    SwitchPage();
}
