/*
 * Lets a reviewer tick module credits class by class and stamps the changed rows with his name and
 * the server date. The selector's link fills a TXSCJData with exam type and caption, DatumTaken
 * settles the page's settings from it, and ClassArriving puts the module's credit requirement
 * above the grid when a class is chosen. Rows, inherited from the base page, is the shared state:
 * the bulk buttons, the grid and the save all work on it. SaveData posts the open edit, checks and
 * stamps, sends the changed rows and merges them, in that order.
 */
#include "courses/CjShFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/StdGlbal.h"
#include "core/SystemFlags.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "exchange/XsInfoFrm.h"
#include "protocol/Modules.h"
#include "protocol/SystemSettings.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageDesc.h"
#include "shell/ShowRecordFrm.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using teqa::ffHidden;
using teqa::ffLookup;
namespace gz = protocol::open_xs_cj_gz;
namespace save = protocol::open_xs_cj_gz_save;

// Stands in lblHint while no class is open: from the start, again in DatumTaken, and once more in
// NodeLeft.
const QString kChooseClass = QStringLiteral("请先在左边索引里选择模块和班级！");

// Fields without an entry in Columns, such as XH and the three record ids, travel with the row but
// are not shown. XFLXLook only displays the name for the code in the hidden XFLXM, so a change of
// credit type has to reach XFLXM to be saved.
const teqa::PageDesc kReview = {
    .DataSet = "cdsCjRd",
    .TableName = "XS_ZHSJ_XF",
    .Fields = {{"XH", "", ftString, 21, ffHidden},
               {"BNBH", "班内编号", ftString, 10},
               {"XJFH", "学籍副号", ftString, 20, ffHidden},
               {"BJMC", "行政班", ftString, 20},
               {"XM", "姓名", ftString, 30},
               {"XFLXM", "", ftString, 1, ffHidden},
               {"XFLXLook", "学分类型", ftString, 20, ffLookup, -1, "XFLX"},
               {"XF", "当前学分", ftInteger},
               {"XF_MAX", "", ftInteger, 0, ffHidden},
               {"YHXF", "已获学分", ftString, 10},
               {"SFSH", "是否审核", ftString, 2},
               {"BZ", "备注", ftString, 50},
               {"FS", "模块成绩", ftString, 10},
               {"XXTD", "学习态度", ftString, 200},
               {"ZYQK", "作业情况", ftString, 400},
               {"XXKS", "修习课时", ftInteger},
               {"QQKS", "缺勤课时", ftInteger},
               {"QQQK", "缺勤情况", ftString, 400},
               {"SHUser", "审核人", ftString, 30},
               {"SHRQ", "审核日期", ftDateTime},
               {"RDUser", "任定人", ftString, 30},
               {"RDRQ", "任定日期", ftDateTime},
               {"XN", "任定学年", ftString, 9},
               {"XQ", "学期", ftString, 2},
               {"XGR", "", ftString, 30, ffHidden},
               {"XGRQ", "", ftDateTime, 0, ffHidden},
               {"IDCJ", "", ftInteger, 0, ffHidden},
               {"IDXX", "", ftInteger, 0, ffHidden},
               {"IDXF", "", ftInteger, 0, ffHidden}},
    .Columns = {{"BNBH"}, {"BJMC"}, {"XM"},   {"XFLXLook"}, {"XF"},     {"YHXF"},   {"SFSH", "", 70}, {"BZ"},     {"FS"}, {"XXTD"},
                {"ZYQK"}, {"XXKS"}, {"QQKS"}, {"QQQK"},     {"SHUser"}, {"SHRQ"},   {"RDUser"}, {"RDRQ"},   {"XN"}, {"XQ"}},
    .IndexLevels = {-1, -1, -1, -1, -1},
    .Info = "提示：只有在同时登记了学生模块成绩和课程修习记录后才能认定学分。",
};

// The credits a student gained: the columns of the list.
const std::vector<teqa::ColumnDesc> kGainedColumns = {{"XM", "姓名"},     {"NJLook", "年级"}, {"MKSM", "模块名"},   {"XF", "学分"},
                                                      {"XFLXLook", "学分类型"}, {"XN", "学年"}, {"XQ", "学期"},     {"BZ", "备注"},
                                                      {"SFSH", "是否审核"}, {"RDUser", "任定人"}, {"RDRQ", "任定日期"}, {"LRXXMC", "任定学校"}};

} // namespace

// ---- The selector

const teqa::SelectorDesc kCreditReviewSelector = {
    .Title = "高中新课程学分审核",
    // The conditions of a credit, then what to check before the review.
    .Links = {{"lblRD", "进入高中新课程模块学分审核",
               "高中新课程学分认定的基本条件是：(1)达到一定的课程修习时间(不少于规定学时的2/3)；(2)在学习过程中有良好的表现"
               "(依据学习过程记录、学习成果、学生互评及教师评价等)；(3)参加学校组织的考试（或考查）并成绩合格。\n"
               "语言与文学、数学、人文与社会、科学、技术、艺术、体育与健康七个学习领域课程学分认定的基本条件是：⑴修习该模块的学时达到"
               "规定要求的以上；⑵学生在课程修习过程中的表现良好，作业基本上按时、独立完成；(3)参加学校组织的考试或考查，成绩合格。\n"
               "选修Ⅱ课程的学分认定，主要依据学生的修习时间、过程表现以及学习成绩(成果)。\n"
               "学分认定前请确认在系统中已登记了学生模块测试成绩和课程修习记录。学分任定和审核在学生学完模块后的当前学期进行，"
               "如是跨学期课程，应在最后一学期进行。",
               1, "", teqa::sets<TXSCJData>([](TXSCJData& d) {
                   // SysInfo is read inside the lambda because this constant is built at program
                   // start, before a term could be known. With XN "2023-2024" and XQ "1" the
                   // caption becomes "2023-2024学年1学期高中模块学分审核".
                   d.ExamTypeCode = QStringLiteral("24");
                   d.ExamTypeName = QStringLiteral("模块测试");
                   d.PageCaption = QStringLiteral("%1学年%2学期高中模块学分审核").arg(SysInfo.XN, SysInfo.XQ);
               })}},
    .Datum = teqa::newDatum<TXSCJData>,
};

// ---- The review

TCjShManForm::TCjShManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TCjGzBaseForm(AControlForm, AIndex, ASheet, &kReview)
{
    // Hiding takes the delete action off the page, and the condition that is always false keeps it
    // disabled as well.
    HideBaseActions({actDelete});
    EnableWhen(actDelete, [] { return false; });
    for (int i = 0; i < dbgResult->ColumnCount(); ++i) {
        TColumnEh* c = dbgResult->Column(i);
        // Only these four columns can be typed into; grades and study records are read here, not
        // corrected. A field added to this list must also be among those the save sends.
        static const QStringList editable{QStringLiteral("SFSH"), QStringLiteral("BZ"), QStringLiteral("XN"), QStringLiteral("XQ")};
        c->ReadOnly = !editable.contains(c->FieldName);
        if (c->FieldName == QLatin1String("SFSH"))
            c->CheckKeys = QStringList{QStringLiteral("是"), QStringLiteral("否")};
        // Blue and underlined, the cell looks like a link; eventFilter gives it the click.
        if (c->FieldName == QLatin1String("YHXF")) {
            c->FontColor = Qt::blue;
            QFont f = dbgResult->font();
            f.setUnderline(true);
            c->Font = f;
            c->Alignment = Qt::AlignCenter;
        }
    }
    // The loop above wrote straight into the column objects, so the grid is told once, after the
    // last change.
    dbgResult->ColumnsChanged();
    // Mouse events of a Qt scroll area arrive at its viewport, so a filter on the grid itself
    // would miss the clicks.
    dbgResult->viewport()->installEventFilter(this);
    lblHint = new QLabel(kChooseClass, tabMain);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    // Index 0 puts the hint above the grid. The cast relies on tabMain having a QVBoxLayout.
    static_cast<QVBoxLayout*>(tabMain->layout())->insertWidget(0, lblHint);

    actReturn = AddReturnAction();
    // This action and the next are a pair: each is enabled only while the page is idle in the
    // other's mode, and each lets AskSave settle unsaved ticks before the mode changes.
    actMK = AddPageAction(QStringLiteral("必修模块审核"), QStringLiteral("按模块审核学分"), [this] {
        if (AskSave())
            SetEntryMode(false);
    }, [this] { return Idle() && ElectiveMode; }, OnFuncPanel);
    actXX = AddPageAction(QStringLiteral("选修模块审核"), QStringLiteral("按教学班审核学生自由选修的IB、IC、II课程"), [this] {
        if (AskSave())
            SetEntryMode(true);
    }, [this] { return Idle() && !ElectiveMode; }, OnFuncPanel);
    // One condition shared by the actions that need rows, so they go on and off together.
    const auto listed = [this] { return Listed(); };
    actSelect = AddPageAction(QStringLiteral("全选"), QStringLiteral("选择所有学生"),
                              [this] { SetFieldForAll(Rows, QStringLiteral("SFSH"), QStringLiteral("是")); }, listed, OnFuncPanel);
    actUnSelect = AddPageAction(QStringLiteral("全不选"), QStringLiteral("取消全部选择"),
                                [this] { SetFieldForAll(Rows, QStringLiteral("SFSH"), QStringLiteral("否")); }, listed, OnFuncPanel);
    // For compulsory modules the second tree level's name is handed on; in elective mode an empty
    // string goes instead.
    actXFLX = AddPageAction(QStringLiteral("修改学分类型"), QStringLiteral("修改学分类型"),
                            [this] { ChangeCreditType(ElectiveMode ? QString() : CurNode.Level2Name); }, listed, OnFuncPanel);
    actHistroy = AddPageAction(
        QStringLiteral("查看学生"), QStringLiteral("查看历史数据"),
        [this] {
            ShowXsInfo(12, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"), FieldText(Rows, "XM"),
                       FieldText(Rows, "XH"), QString());
        },
        listed, OnFuncPanel);
}

// The base runs first, so the exam type set here has the last word, whatever the opener passed.
// StudyRecordRequired is read once here and used by each later save, so a changed system setting
// counts from the next time the datum is taken.
void TCjShManForm::DatumTaken()
{
    TCjGzBaseForm::DatumTaken();
    XSCJData.ExamTypeCode = QStringLiteral("24");
    StudyRecordRequired = teqa::systemFlag(protocol::SystemSetting::StudyRecordRequired);
    lblHint->setText(kChooseClass);
}

// With caption "C", second level "A" and third level "B" this gives "C(A)-B".
QString TCjShManForm::ClassCaption() const
{
    return XSCJData.PageCaption + QStringLiteral("(") + CurNode.Level2Name + QStringLiteral(")-") + CurNode.Level3Name;
}

QString TCjShManForm::IdleCaption() const
{
    return XSCJData.PageCaption;
}

// Fetches the requirement for the chosen module and writes it into the hint. If the server returns
// no row, n gives empty strings and the hint keeps its wording with the numbers left blank.
void TCjShManForm::ClassArriving()
{
    CreditRequirement.SetData(OpenModuleData(gz::Requirement));
    const auto n = [this](const char* f) { return teqa::hasRows(CreditRequirement) ? FieldText(CreditRequirement, f) : QString(); };
    lblHint->setText(QStringLiteral("本模块学分: ") + n("XF") + QStringLiteral("个   ") + Xksm + QStringLiteral("最低学分要求：必修") + n("BXXF")
                     + QStringLiteral("个,选修IA文科") + n("WK1AXF") + QStringLiteral("个，选修IA理科") + n("LK1AXF") + QStringLiteral("个"));
}

void TCjShManForm::NodeLeft()
{
    lblHint->setText(kChooseClass);
}

// The reviewer's and the recorder's stamps count as credit fields along with the credit itself.
// The study record fields, such as XXTD and XXKS, are in neither this list nor GradeFields.
QStringList TCjShManForm::CreditFields() const
{
    return {QStringLiteral("XF"),   QStringLiteral("SFSH"),   QStringLiteral("BZ"), QStringLiteral("RDUser"), QStringLiteral("RDRQ"),
            QStringLiteral("SHUser"), QStringLiteral("SHRQ"), QStringLiteral("XFLXM"), QStringLiteral("XN"), QStringLiteral("XQ")};
}

QStringList TCjShManForm::GradeFields() const
{
    return {QStringLiteral("FS")};
}

// Each row gets the same fixed word, not a number of credits; the real list is fetched only when
// the cell is clicked.
void TCjShManForm::FillRow()
{
    Rows.FieldByName(QStringLiteral("YHXF"))->SetAsString(QStringLiteral("查看"));
}

// The click is acted on but not swallowed: the event still goes to the base filter, whose answer
// is returned.
bool TCjShManForm::eventFilter(QObject* watched, QEvent* event)
{
    // "查看" in the column of the credits gained lists them.
    if (watched == dbgResult->viewport() && event->type() == QEvent::MouseButtonRelease && teqa::hasRows(Rows)) {
        // The event's position is relative to the viewport, which is what indexAt expects. A click
        // below the last row gives an invalid index and is ignored.
        const QModelIndex index = dbgResult->indexAt(static_cast<QMouseEvent*>(event)->pos());
        if (index.isValid() && dbgResult->Column(index.column())->FieldName == QLatin1String("YHXF"))
            UiSeams::Guard([this] { ShowGainedCredits(); });
    }
    return TCjGzBaseForm::eventFilter(watched, event);
}

// Takes the student from the current row of Rows and shows his credits in a record window. The
// first call loads twice: the first load brings the fields, then the dataset is closed to add the
// lookup columns, and the second load fills it. Once NJLook exists, one load is enough.
void TCjShManForm::ShowGainedCredits()
{
    cdsCxXF.SetData(OpenModuleData(gz::StudentCredits, FieldText(Rows, "XH")));
    if (!cdsCxXF.FindField(QStringLiteral("NJLook"))) {
        cdsCxXF.Close();
        // The grade table may be unavailable; the list then opens without the grade's name.
        TDataSource* grades = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("dsNJ")) : nullptr;
        if (grades && grades->DataSet())
            teqa::addLookup(cdsCxXF, "NJLook", "NJM", grades->DataSet(), "NJM", "NJSM", 20);
        teqa::addLookup(cdsCxXF, "XFLXLook", "XFLXM", CodeTable(QStringLiteral("XFLX")), "XFLXM", "XFLXSM", 20);
        cdsCxXF.SetData(OpenModuleData(gz::StudentCredits, FieldText(Rows, "XH")));
    }
    // Labels are set on the fields that are present, so a column the server does not send is
    // passed over.
    for (const teqa::ColumnDesc& c : kGainedColumns)
        if (TField* f = cdsCxXF.FindField(QLatin1String(c.Field)))
            f->SetDisplayLabel(QString::fromUtf8(c.Caption));
    // These codes serve the lookups and the query; the reader sees the names instead.
    for (const char* hidden : {"XH", "NJM", "XFLXM"})
        if (TField* f = cdsCxXF.FindField(QLatin1String(hidden)))
            f->SetVisible(false);
    ShowRecords(&dsCxXF, &cdsCxXF, QStringLiteral("已获学分查询结果(%1)-%2").arg(Xksm, FieldText(Rows, "XM")), QStringLiteral("关闭"));
}

// Works in two passes over the changed rows. The first only checks, so a row that fails stops the
// save before any row has been stamped; the second writes reviewer and date. Unchanged rows are
// skipped in both and keep their earlier stamp.
void TCjShManForm::CheckAndStampReviews()
{
    const TBookmark mark = Rows.GetBookmark();
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        if (Rows.UpdateStatus() == usUnmodified)
            continue;
        const bool reviewed = FieldText(Rows, "SFSH") == QStringLiteral("是");
        const QString name = FieldText(Rows, "XM");
        // Check complains when its first argument is true, so the condition describes the refused
        // case: ticked, but without a grade.
        Check(reviewed && FieldText(Rows, "FS").isEmpty(), QStringLiteral("学生%1尚未录入模块成绩，不能审核通过!").arg(name), nullptr);
        // All five study fields must hold something. A stored 0 for the missed hours reads as "0"
        // and counts as filled; an empty field does not.
        bool complete = true;
        for (const char* f : {"XXTD", "ZYQK", "XXKS", "QQKS", "QQQK"})
            complete = complete && !FieldText(Rows, f).isEmpty();
        Check(reviewed && StudyRecordRequired && !complete, QStringLiteral("学生%1的课程修习情况未录入完整，不能审核通过!").arg(name), nullptr);
    }
    // The page's hooks stay off while the stamps are written, as these edits are the program's and
    // not the user's. Rehook must follow the loop.
    UnhookDataSet(&Rows);
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        if (Rows.UpdateStatus() == usUnmodified)
            continue;
        const bool reviewed = FieldText(Rows, "SFSH") != QStringLiteral("否");
        Rows.Edit();
        Rows.FieldByName(QStringLiteral("SHUser"))->SetAsString(reviewed ? SysInfo.UserName : QString());
        // Taking a review back clears the date to null, as a date field has no empty text to hold.
        if (reviewed)
            Rows.FieldByName(QStringLiteral("SHRQ"))->SetAsString(SysInfo.ServerDate);
        else
            Rows.FieldByName(QStringLiteral("SHRQ"))->Clear();
        Rows.Post();
    }
    RehookDataSet(&Rows, false);
    // Both passes leave the cursor at the end, so the reviewer is brought back to his row if it
    // still exists.
    if (Rows.BookmarkValid(mark))
        Rows.GotoBookmark(mark);
}

void TCjShManForm::SaveData()
{
    if (!Rows.Active())
        return;
    // A tick still being edited is posted first; otherwise the checks and the sending would work
    // without it.
    if (Rows.State() == dsEdit || Rows.State() == dsInsert)
        Rows.Post();
    CheckAndStampReviews();
    // The callback builds the values from the current row of Rows. The inserts replace entries of
    // the same name from RowValues: XF goes as "-1" instead of the row's credit, while BZ, XFLXM
    // and SFSH go as they stand in the row.
    SendChangedRows(false, [this] {
        QVariantMap values = RowValues(Rows);
        values.insert(QStringLiteral("BZ"), FieldText(Rows, "BZ"));
        values.insert(QStringLiteral("XF"), QStringLiteral("-1"));
        values.insert(QStringLiteral("XFLXM"), FieldText(Rows, "XFLXM"));
        values.insert(QStringLiteral("SFSH"), FieldText(Rows, "SFSH"));
        SaveModuleRecord(save::Review, values);
    });
    DeleteOrphanRecords(QStringLiteral("-1"));
    // Merging waits until the sending is over, because the pending changes are what mark a row as
    // one to send. Afterwards the next save starts from unmodified rows.
    MergeSentChanges(&Rows);
    ShowBrowseState(&Rows);
}
