/*
 * Keeps the records of kindergarten children on two tabs, one child's record for editing and the
 * whole class for reading. The node chosen in the tree decides what is loaded: a class allows the
 * list and new entries, a child his record, and other levels close both datasets. Calls to the
 * server go through OpenYeJbxx, which adds the node and the term to each request. CurNode is the
 * node now selected and LoadedNode the one whose data the page holds; new records and the checks
 * before posting go by LoadedNode. A new child gets his numbers from the server as the last step
 * before his record is posted.
 */
#include "kindergarten/YeJbxxMFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "exchange/StudentRecordDesc.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectXzFrm.h"
#include "protocol/Kindergarten.h"
#include "protocol/Postcode.h"
#include "protocol/StudentRecordRules.h"
#include "protocol/TextRules.h"
#include "protocol/Values.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffRequired;
using teqa::record::Holder;
using teqa::record::HouseholdRows;
namespace record = teqa::record;

// Positions of the tabs in pgcInfo. They have to match the order in which the sheets are added.
constexpr int kBasicTab = 0;
constexpr int kClassTab = 1;

// The child's record: the student record's fields a kindergarten keeps, its entry date, health
// and kindergarten grade and state. Its sections take rows of their own.
const teqa::PageDesc kChild = {
    .DataSet = "cdsYeJBXX",
    .TableName = "YE_JBXX",
    .Fields = record::join<teqa::FieldDesc>({
        record::basicFields(Holder::Child),
        record::householdFields(Holder::Child),
        record::numberFields(Holder::Child),
        record::familyFields(Holder::Child),
        {{"GATQM", "港澳台侨", ftString, 1}},
        record::remarkFields(Holder::Child, "入园出园备注"),
        {{"RYRQ", "入园日期", ftDateTime},
         {"YEJKZKSM", "健康状况", ftString, 20},
         {"GUID_ID", "", ftString, 36, ffHidden},
         {"XGRQ", "", ftDateTime, 0, ffHidden},
         {"XGR", "", ftString, 30, ffHidden},
         {"LRRQ", "", ftDateTime, 0, ffHidden},
         {"LRR", "", ftString, 30, ffHidden},
         {"BS", "", ftString, 1, ffHidden},
         {"JYJSXM", "", ftString, 6, ffHidden},
         {"ISSEND", "", ftString, 1, ffHidden},
         {"XH", "", ftString, 21, ffHidden},
         {"YENJM", "", ftString, 2, ffHidden},
         {"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
         {"YEZT", "", ftString, 2, ffHidden}},
    }),
    .Edits = record::join<teqa::EditDesc>({
        record::basicEdits(1, {{"XM", "BNBH"}, {"SFZ", "", "XJFH"}, {"XBM", "CSRQ"}, {"MZM", "GATQM"}, {"RYRQ", "YEJKZKSM"}}),
        record::householdEdits(7, HouseholdRows::Places),
        record::familyEdits(9, Holder::Child),
        record::remarkEdits(14, "入园出园备注"),
    }),
    .Sections = {{"常用", 0}, {"户籍", 6}, {"家庭", 8}},
    .Caption = "幼儿基本信息登记",
    .Info = "提示: 输入幼儿前请在左边索引栏中选择班级。幼儿以班内编号排序，位数不足请在前加'0'。",
};

// The whole class as texts.
const std::vector<teqa::ColumnDesc> kClassColumns = {
    {"BNBH", "班内编号"}, {"XM", "姓名"}, {"SFZ", "学籍主号(身份证号)"}, {"XBSM", "性别"}, {"CSRQ", "出生日期"},
    {"HKSXSM", "户籍省县"}, {"XZSM", "户籍镇/街"}, {"HKSZDSM", "户籍社区/村"}, {"XJFH", "学籍辅号"},
    {"YEJKZKSM", "健康状况"}, {"RYRQ", "入园日期"}, {"MZSM", "民族"}, {"FQ", "父亲"}, {"FQDW", "父亲单位职务"},
    {"MQ", "母亲"}, {"MQDW", "母亲单位职务"}, {"JHR", "监护人"}, {"JHRSJ", "监护人手机"}, {"JHRGXSM", "监护人与学生关系"},
    {"JTDZ", "家庭地址"}, {"JTYM", "家庭邮编"}, {"JTDH", "家庭电话"}, {"GATQSM", "港澳台侨"}, {"BZ", "入园出园备注"},
    {"BZ2", "备注"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"XGR", "修改人"}, {"XGRQ", "修改日期"}};

} // namespace

// The two record members are only names for the dataset and source that the base form owns. The
// panel is built before the notes are placed and the size is set, since both work from the
// finished layout.
TYeJbxxManForm::TYeJbxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TJbxxManBaseForm(AControlForm, AIndex, ASheet, &kChild), cdsYeJBXX(RecordData), dsYeJBXX(RecordSource)
{
    setWindowTitle(QStringLiteral("YeJbxxManForm"));
    FilteredSources = {"dsXZ", "dsHKSZD"};
    cdsClass.SetName(QStringLiteral("cdsClass"));
    // Pairs the second tab with its own source, so the page knows which data belongs to it.
    PageSources[kClassTab] = &dsClass;
    actInsert->setToolTip(U("一次增加一个学生记录(Ctrl+A)"));

    // Added after the basic sheet, which gives it the position kClassTab.
    tabClass = AddSheet(pgcInfo, "tabClass", U("全班学生"));
    tabJBXX->layout()->addWidget(pnlJbxx);
    BuildRecordPanel();
    // The notes beside the number edits; the auxiliary number stands a column further right to
    // leave the first note its room.
    for (const auto& [edit, note] : {std::pair{"cdbeSFZ", "(请输入身份证号)"}, std::pair{"cdbeXJFH", "(由系统自动生成)"}}) {
        auto* label = new QLabel(U(note), pnlJbxx);
        // The note starts 6 pixels to the right of its editor and 4 below the editor's top edge,
        // so the editor must already have its final place.
        label->move(Edit(edit)->geometry().topRight() + QPoint(6, 4));
    }
    findChild<QWidget*>(QStringLiteral("cdbeRYRQ"))->setToolTip(U("幼儿进入幼儿园读书日期"));
    // Leaves 110 pixels beyond the left edge of column 3 and one more grid row of height.
    pnlJbxx->setMinimumSize(teqa::cellRect(0, 3).left() + 110, pnlJbxx->minimumHeight() + teqa::PanelGrid::RowHeight);

    dbgClass = new TDBGridEhVorendEx(tabClass);
    dbgClass->setObjectName(QStringLiteral("dbgClass"));
    dbgClass->SetUseMultiTitle(true);
    dbgClass->SetReadOnly(true);
    teqa::buildColumns(dbgClass, kClassColumns);
    tabClass->layout()->addWidget(dbgClass);

    pgcInfo->setCurrentIndex(kBasicTab);
    // A new child needs a class, given either by the class node itself or by one of its children,
    // and no unsaved changes. An open record is not required, so the first child of an empty class
    // can be entered.
    EnableWhen(actInsert, [this] { return BasicTabShown() && (CurNode.Level == 2 || CurNode.Level == 3) && !IsModified(); });
    // Deleting, in contrast, needs a record to be loaded.
    EnableWhen(actDelete, [this] { return BasicTabShown() && cdsYeJBXX.Active() && !cdsYeJBXX.IsEmpty() && !IsModified(); });
}

// The values are passed by name, with the place taken from CurNode and the term from the session.
// Callers supply only the student and one extra value, whose use depends on the operation.
QByteArray TYeJbxxManForm::OpenYeJbxx(int AOp, const QString& AXH, const QString& AValue)
{
    return teqa::openProc(protocol::open_ye_jbxx::Proc, AOp,
                          protocol::Values<protocol::open_ye_jbxx::Proc>{
                              {"student", AXH}, {"school", CurNode.Level1Code}, {"class", CurNode.Level2Code},
                              {"grade", CurNode.GradeCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"value", AValue}});
}

// The same call for the child selected in the tree.
QByteArray TYeJbxxManForm::OpenRecord(int AOp, const QString& AValue) { return OpenYeJbxx(AOp, CurNode.Level3Code, AValue); }

// Null on the class tab, whose read-only list has no required entries.
QWidget* TYeJbxxManForm::RequiredPanel() const { return BasicTabShown() ? pnlJbxx : nullptr; }

void TYeJbxxManForm::MarkRequired() { MarkRequiredFields(tabJBXX, &dsYeJBXX); }

// ---- Node and tabs

void TYeJbxxManForm::LeaveNode()
{
    // The class list stays while the node stays in its class.
    if (CurNode.Level1Code != LoadedNode.Level1Code || CurNode.Level2Code != LoadedNode.Level2Code)
        cdsClass.Close();
}

// Operation 2 reads the whole class. The page is then pointed at the list instead of the record.
void TYeJbxxManForm::LoadOtherPage()
{
    cdsClass.SetData(OpenRecord(2));
    SetDataSource(&dsClass);
}

void TYeJbxxManForm::ApplyNodeData()
{
    const int level = CurNode.Level;
    // Level 2 is a class and level 3 a child in it; both name a class, which is all the list
    // needs.
    if (level == 2 || level == 3) {
        if (!BasicTabShown()) {
            // The list is read only when closed. LeaveNode closes it on a change of class, so
            // moving between two children of one class just moves the cursor below.
            if (!cdsClass.Active())
                LoadPage();
            if (level == 3)
                cdsClass.Locate(QStringLiteral("XH"), CurNode.Level3Code);
        } else {
            // Set for a class node as well, because a new child can be entered from there without
            // a record being loaded.
            ApplyPlaceEntryModes();
            if (level == 3 && RecordToLoad())
                LoadPage();
        }
    } else {
        // Above class level nothing on the page fits the node, so old rows must not stay visible.
        cdsYeJBXX.Close();
        cdsClass.Close();
    }
}

void TYeJbxxManForm::HintEmptyIndex() { HintNoYeClass(CurNode.Level, CurNode.Level1Name, ShowEmptyHint); }

// The list has to be closed before the base handles the change, because an open list is taken as
// current and not read again.
void TYeJbxxManForm::SheetChanged()
{
    // The whole class is read again each time it is shown.
    if (!BasicTabShown())
        cdsClass.Close();
    TJbxxManBaseForm::SheetChanged();
}

// A record can be changed only while a child's own node is selected.
bool TYeJbxxManForm::RecordEditable() { return cdsYeJBXX.Active() && !cdsYeJBXX.IsEmpty() && CurNode.Level == 3; }

// ---- Opening

void TYeJbxxManForm::AfterOpen()
{
    // The code tables are requested before the base opens the page and before the editors are
    // bound to them.
    const QStringList sources{"dsXB", "dsMZ", "dsSX", "dsGATQ", "dsJHRGX", "dsYEJKZK", "dsXZ", "dsHKSZD"};
    if (MBDataModule)
        MBDataModule->CodeTableSources(sources);
    TManBaseNormalForm::AfterOpen();
    // The source's name is made from the code in the description: XB becomes dsXB, which is in the
    // list above.
    if (MBDataModule)
        teqa::bindDescribedCodeSources(kChild, pnlJbxx, CcHintWnd,
                                       [this](const QString& code) { return CodeSource(QStringLiteral("ds") + code); });
    dbgClass->SetDataSource(&dsClass);
    pgcInfo->setCurrentIndex(kBasicTab);
    // Kept in step with the tab index by hand, so the page starts with both naming the basic tab.
    m_sheet = kBasicTab;
    SetDataSource(&dsYeJBXX);
    TableName = QStringLiteral("YE_JBXX");
    UsesIndex = true;
    ShowEmptyHint = true;
}

// ---- Entry

void TYeJbxxManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBaseNormalForm::DataSetAfterInsert(DataSet);
    // The defaults come from the node whose data is on the page, so the child joins the class the
    // user sees.
    const TNaviNode& node = LoadedNode;
    NewChildDefaults(&DataSet, node.Level1Code, node.GradeCode, node.Level2Name, node.Level2Code);
    Edit("cdbeXM")->setFocus();
}

// Runs the local checks first and asks the server for numbers last, so a record refused here never
// requests any. A failed check raises, which stops the post and keeps the entries for correction.
void TYeJbxxManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBaseNormalForm::DataSetBeforePost(DataSet);
    const TNaviNode& node = LoadedNode;
    CheckIdCardNumber(DataSet);
    const auto day = [&DataSet](const char* field) {
        const TField* f = DataSet.FieldByName(QLatin1String(field));
        // An empty date becomes an invalid QDate, so the date rule can tell it from a real day.
        return f->IsNull() ? QDate() : f->AsDateTime().ToDate();
    };
    const QString dates = protocol::ChildDatesFault(day("CSRQ"), day("RYRQ"), QDate::currentDate());
    // The editor to go to is chosen by the start of the message: one beginning with "出生" leads to
    // the birth date, any other to the entry date. Rewording those messages affects this choice.
    Check(!dates.isEmpty(), dates, findChild<QWidget*>(dates.startsWith(U("出生")) ? QStringLiteral("cdbeCSRQ") : QStringLiteral("cdbeRYRQ")));
    const QString postcode = protocol::PostcodeFault(Edit("cdbeJTYM")->text());
    Check(!postcode.isEmpty(), postcode, Edit("cdbeJTYM"));
    // The child's household as the server holds it.
    protocol::student::RelationInput in = SessionRelationInput(DataSet);
    // The rule needs to know how the two places were entered, which the record's fields alone do
    // not tell.
    in.XzSelect = XzSelectMode;
    in.HkszdSelect = HkszdSelectMode;
    const protocol::student::Fault fault = protocol::student::ChildRecordFault(in);
    // No editor is named, since this rule looks at relations between fields.
    Check(bool(fault), fault.Message, nullptr);
    // A child already stored keeps his numbers when edited.
    if (DataSet.State() == dsInsert) {
        // The server gives the numbers; nothing is sent without them.
        WorkData.SetData(OpenYeJbxx(3, node.Level3Code, Edit("cdbeSFZ")->text()));
        // The student number and the auxiliary number come in the same answer, and both must be in
        // the row before it is posted.
        DataSet.FieldByName(QStringLiteral("XH"))->SetAsString(FieldText(WorkData, "XH"));
        DataSet.FieldByName(QStringLiteral("XJFH"))->SetAsString(FieldText(WorkData, "XJFH"));
    }
}

void TYeJbxxManForm::SaveData()
{
    // The whole class is only shown.
    if (BasicTabShown())
        TJbxxManBaseForm::SaveData();
}

// ---- Actions

void TYeJbxxManForm::actDeleteExecute()
{
    // The name for %1 is filled in by ConfirmDelete, and a refusal leaves everything as it was.
    if (!ConfirmDelete("确实要永久删除学生%1吗?\r\n\r\n删除该学生将同时删除与该学生有关的所有信息，删除后不可恢复。"))
        return;
    // The answer is the class's remaining children, the next one first: the tree lands on him.
    cdsYeJBXX.SetData(OpenYeJbxx(11, FieldText(cdsYeJBXX, "XH")));
    // The dataset has just been filled from a new answer, so the description's labels and hidden
    // fields are applied again.
    teqa::applyFieldDesc(kChild, cdsYeJBXX);
    // By now the current row is the next child, not the deleted one, so the tree is given the new
    // number and name.
    RefreshStudentNode(FieldText(cdsYeJBXX, "XH"), FieldText(cdsYeJBXX, "XM"), true);
    UpdatePanelState();
}

