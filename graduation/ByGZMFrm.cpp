/*
 * Registers graduation for a senior-high class and judges its students by credits, exams and
 * evaluations. DatumTaken reads the thresholds into Criteria, LoadClassStudents joins the student
 * rows with their counts, and InitialState compares the current row with Criteria to give 98 or
 * 99, so the thresholds have to be there before anything is judged. actSpecExecute sets the state
 * of one student by hand, and actInfoExecute lists the records behind a count. The count field
 * names tie these steps together: the columns, the calls, the cell buttons and the judgement use
 * the same ones.
 */
#include "graduation/ByGZMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "graduation/ByGridUi.h"
#include "graduation/ByExceptionFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "protocol/UserKind.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

using teqa::Arg;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffReadOnly;
namespace byxx = protocol::open_xs_byxx;

const QString kGzCaption = QStringLiteral("-高中毕(结)业登记");

// The detail lists of a student's counts: their captions, and the codes shown by their texts.
const teqa::PageDesc kCreditRows{"cdsXFInfo", "",
                                 {{"MKSM", "模块名", ftString, 30},
                                  {"XH", "", ftString, 21, ffHidden},
                                  {"NJM", "", ftString, 2, ffHidden},
                                  {"NJLook", "年级", ftString, 20, ffLookup, -1, "NJ"},
                                  {"XQ", "学期", ftString, 2},
                                  {"XF", "学分", ftString, 10},
                                  {"XFLXM", "", ftString, 1, ffHidden},
                                  {"XFLXLook", "学分类型", ftString, 20, ffLookup, -1, "XFLX"},
                                  {"SFSH", "是否审核", ftString, 2},
                                  {"LRXXMC", "认定学校", ftString, 60},
                                  {"RDUser", "认定人", ftString, 30},
                                  {"RDRQ", "认定日期", ftDate},
                                  {"SFZHSJ", "", ftString, 2, ffHidden}}};
const teqa::PageDesc kExamRows{"cdsHKInfo", "", {{"XKSM", "科目", ftString, 20}, {"CJ", "等第成绩", ftString, 10}}};
const teqa::PageDesc kEvaluationRows{"cdsPJInfo", "", {{"XKSM", "评价科目", ftString, 30}, {"CJ", "评价结果", ftString, 10}, {"SFSH", "是否审核", ftString, 8}}};

// The graduation fields and the counts the criteria judge.
std::vector<teqa::FieldDesc> seniorFields()
{
    std::vector<teqa::FieldDesc> fields = graduationFields(ffReadOnly);
    // Only the first entry spells out std::pair; it fixes the element type for the brace lists
    // that follow.
    for (const auto& [name, label] : {std::pair{"XF_BX", "必修学分"}, {"XF_XXIA", "选修IA"}, {"XF_XXIB", "选修IB"}, {"XF_XXIC", "选修IC"},
                                      {"XF_XXII", "选修II"}, {"XF_ZF", "总学分"}, {"HKBJG", "会考不及格科目数"}, {"HKQKS", "会考缺考科目数"},
                                      {"PJBJG", "综合素质评价不合格项目数"}})
        fields.push_back({name, label, ftInteger, 0, ffReadOnly});
    return fields;
}

const teqa::PageDesc kSeniorRegistration = {
    .DataSet = "cdsXsBYXXGZ",
    .TableName = "XS_BYXX",
    .Fields = teqa::auditFields(seniorFields()),
    .Columns = {{"BNBH", "班内编号", 32}, {"XM"}, {"XBLook"}, {"XSZTLook"}, {"BYZSH"}, {"BYRQ"}, {"BZ"}, {"XF_BX"}, {"XF_XXIA"},
                {"XF_XXIB"}, {"XF_XXIC"}, {"XF_XXII"}, {"XF_ZF"}, {"HKBJG"}, {"HKQKS"}, {"PJBJG"}, {"LRR"}, {"LRRQ"}, {"XGR"},
                {"XGRQ"}},
    .Open = {&byxx::Proc, {Arg::School, Arg::SchoolYear, Arg::Term, Arg::Class, Arg::Empty, Arg::Empty}},
    .IndexLevels = {108, 208, 304, 0, 0},
    .Info = "提示: 操作前请先在左边索引栏里选择毕业班级，点击[初始化]将按高中毕业条件为所有学生设置毕业或结业和毕业证书号。",
};
const teqa::DescribedPageEntry kSeniorRegistrationPage("TBYGZManForm", kSeniorRegistration, {byxx::Students});

// The counts as each call names them; a student without such records gets the default, which
// fails the criteria (no evaluation, no exam taken).
struct CountCall {
    int Op;
    // One call may fill several fields, as the credits call does with six.
    QStringList Fields;
    // Written only where the call left a field empty; a real 0 from the server stays.
    int Default;
};
const CountCall kCounts[] = {
    {byxx::FailedEvaluations, {QStringLiteral("PJBJG")}, 4},
    {byxx::FailedExams, {QStringLiteral("HKBJG")}, 11},
    {byxx::MissedExams, {QStringLiteral("HKQKS")}, 11},
    {byxx::Credits,
     {QStringLiteral("XF_BX"), QStringLiteral("XF_XXIA"), QStringLiteral("XF_XXIB"), QStringLiteral("XF_XXIC"), QStringLiteral("XF_XXII"),
      QStringLiteral("XF_ZF")},
     0},
};
// One text for each entry of kCounts, in the same order. LoadClassStudents picks it by position,
// so a further call needs a further text here.
const char* const kProgress[] = {"正在获取学生评价信息...", "正在获取学生会考成绩信息...", "正在获取学生会考缺考信息...", "正在获取学生学分信息..."};

// Empty text and text that is no whole number read as 0.
int IntOf(const TClientDataSet& ds, const char* field) { return FieldText(ds, field).toInt(); }

// The credits of the rows the filter keeps; a credit that is not a number counts 0. The filter
// stays on for the list shown.
int SumCredits(TClientDataSet& ds, const QString& filter)
{
    // An empty filter switches filtering off, so the sum runs over all rows and all of them stay
    // visible.
    ds.SetFilter(filter);
    ds.SetFiltered(!filter.isEmpty());
    int sum = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        sum += FieldText(ds, "XF").toInt();
    // The summing leaves the cursor behind the last row; the list shown afterwards should begin at
    // the top.
    ds.First();
    return sum;
}

} // namespace

// Credits are lower limits and the failure counts upper limits, each inclusive. IA and IB credits
// are pooled: against a limit of 22, 10 of IA and 12 of IB are enough though neither is alone. IC
// credits and the total play no part.
bool MeetsCriteria(const TByCounts& c, const TByCriteria& k)
{
    return c.XF_BX >= k.XF_BX && c.XF_XXII >= k.XF_XXII && c.XF_XXIA + c.XF_XXIB >= k.XF_XXIAB && c.PJBJG <= k.PJBJG
           && c.HKBJG <= k.HKBJG && c.HKQKS <= k.HKQKS;
}

TBYGZManForm::TBYGZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TByXCManForm(AControlForm, AIndex, ASheet, kSeniorRegistration)
{
    actInsert->setToolTip(QStringLiteral("初试化毕业信息"));
    actBYZS->setText(QStringLiteral("打印毕业证书"));
    actBYZS->setToolTip(QStringLiteral("打印小学、初中、高中毕业证书"));
    actBYMC->setText(QStringLiteral("打印毕业名册"));
    actBYMC->setToolTip(QStringLiteral("打印毕业生名册"));
    actReturn->setText(QStringLiteral("返回"));
    actHistroy->setToolTip(QStringLiteral("查看学生历史数据"));
    // Shared by both actions below: they need a row, and they rest while the progress display is
    // up, when the rows are still being put together.
    const auto rows = [this] { return !ProgressShown() && teqa::hasRows(cdsXSBY); };
    actSpec = AddPageAction(QStringLiteral("特殊学生毕业"), QStringLiteral("特殊学生设置毕业或结业，此功能针对高中由教育局使用"),
                            &TBYGZManForm::actSpecExecute, rows);
    // Before "查看学生", in the button column.
    auto* buttons = static_cast<QBoxLayout*>(pnlFunc->layout());
    for (int i = 0; i < buttons->count(); ++i) {
        auto* b = qobject_cast<QPushButton*>(buttons->itemAt(i)->widget());
        if (b && b->text() == QStringLiteral("查看学生")) {
            buttons->insertWidget(i, ActionButton(actSpec, pnlFunc));
            // Needed for the loop to end: the insertion pushes the button just found to i + 1,
            // where the next pass would find it again and insert once more, without end.
            break;
        }
    }
    actInfo = AddPageAction(QStringLiteral("显示详细信息"), QString(), &TBYGZManForm::actInfoExecute, rows);
    // Each count's details open from the button in its cells.
    for (const CountCall& c : kCounts)
        for (const QString& field : c.Fields)
            dbgResult->SetCellButton(field, [this] {
                // The handler passes no field name on; actInfoExecute works it out from the
                // selected column.
                if (actInfo->isEnabled())
                    actInfo->trigger();
            });
    // What the user types stands out: the remark white, the columns he cannot type grey.
    for (int i = 0; i < dbgResult->ColumnCount(); ++i) {
        TColumnEh* c = dbgResult->Column(i);
        if (c->FieldName == QLatin1String("BZ"))
            c->Color = QColor(Qt::white);
        else if (c->FieldName != QLatin1String("BYZSH") && c->FieldName != QLatin1String("BYRQ"))
            c->Color = BtnFaceColor();
    }
    dbgResult->ColumnsChanged();
    cdsXFInfo.SetName(QStringLiteral("cdsXFInfo"));
    cdsHKInfo.SetName(QStringLiteral("cdsHKInfo"));
    cdsPJInfo.SetName(QStringLiteral("cdsPJInfo"));
    // Each code other than NJ gets the credit type table. That holds because kCreditRows has just
    // these two lookups; a third needs its own case here. The tables themselves are loaded on
    // first use in actInfoExecute.
    teqa::addDescribedFields(kCreditRows, cdsXFInfo, [this](const QString& code) { return code == QLatin1String("NJ") ? &cdsMbNJ : &cdsMbXFLX; });

    lblCon = new QLabel(tabMain);
    lblCon->setObjectName(QStringLiteral("lblCon"));
    lblCon->setWordWrap(true);
    // The long criteria text must not dictate the page's width, so its horizontal size hint is
    // ignored and it wraps to the room there is.
    lblCon->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    static_cast<QBoxLayout*>(tabMain->layout())->insertWidget(0, lblCon);
}

void TBYGZManForm::DatumTaken()
{
    TClientDataSet criteria;
    criteria.SetData(OpenByxx(byxx::Criteria));
    // The values are assigned by position and all are integers, so a swapped pair would compile
    // and judge students by the wrong limits. The order has to follow the members of TByCriteria.
    Criteria = {IntOf(criteria, "XF_BX"), IntOf(criteria, "XF_XXIAB"), IntOf(criteria, "XF_XXII"),
                IntOf(criteria, "PJBJG"),  IntOf(criteria, "HKBJG"),    IntOf(criteria, "HKQKS")};
    lblCon->setText(QStringLiteral("高中毕业条件:")
                    + QStringLiteral("必修学分(综合实践学分大于23，计23)不能低于%1，选修IA、IB总和不能低于%2，选修II不能低于%3，"
                                     "素质评价不合格数不能大于%4，会考不及格门数不能大于%5，会考缺考门数不能大于%6。")
                          .arg(Criteria.XF_BX)
                          .arg(Criteria.XF_XXIAB)
                          .arg(Criteria.XF_XXII)
                          .arg(Criteria.PJBJG)
                          .arg(Criteria.HKBJG)
                          .arg(Criteria.HKQKS));
}

QString TBYGZManForm::NodePanelCaption() const
{
    // The panel shows the function's caption with the page's after it, once.
    const QString shown = FunctionCaption();
    return shown.endsWith(kGzCaption) ? shown : shown + kGzCaption;
}

// Five calls feed one data set: the first gives the students, the other four fill in counts
// matched by XH, and defaults close the gaps. Only the finished packet reaches cdsXSBY, so the
// grid does not see half-filled rows from here.
void TBYGZManForm::LoadClassStudents()
{
    // actInfoExecute reuses these rows when it finds the student in them. Closing them makes it
    // ask again after a reload instead of showing old credits.
    cdsXFInfo.Close();
    TProgressRun run(15, false);
    if (ProgressForm)
        ProgressForm->ProgressStep(1, QStringLiteral("正在获取学生毕业信息..."));
    TClientDataSet scratch;
    scratch.SetData(OpenByxx(byxx::Students));
    // The rows are put together apart, the students' fields and the counts beside them, and shown
    // as one packet.
    TClientDataSet work;
    TFieldDefs& defs = work.FieldDefs();
    // Only stored fields are taken over; lookup and calculated ones hold no data of their own to
    // copy.
    for (int i = 0; i < scratch.FieldCount(); ++i)
        if (scratch.Fields(i)->FieldKind() == fkData)
            defs.Add(scratch.Fields(i)->FieldName(), scratch.Fields(i)->DataType(), scratch.Fields(i)->Size());
    // The count fields must be defined before CreateDataSet fixes the structure. A name that
    // already came with the students' packet is not added twice.
    for (const CountCall& c : kCounts)
        for (const QString& field : c.Fields)
            AddFieldDefIfMissing(defs, field, ftInteger, 0);
    work.CreateDataSet();
    AppendCopySelected(scratch, work,
                       {QStringLiteral("BNBH"), QStringLiteral("XH"), QStringLiteral("XM"), QStringLiteral("XBM"), QStringLiteral("XSZTM"),
                        QStringLiteral("BYZSH"), QStringLiteral("BYRQ"), QStringLiteral("BZ"), QStringLiteral("BS"), QStringLiteral("LRR"),
                        QStringLiteral("LRRQ"), QStringLiteral("XGR"), QStringLiteral("XGRQ"), QStringLiteral("SFZ"), QStringLiteral("XNBH"),
                        QStringLiteral("XJFH")});
    // The last copied student may still be in insert state and has to be posted before the counts
    // are matched against the rows.
    if (work.State() == dsInsert)
        work.Post();
    // The four calls report positions 11 to 14; less 11, these are the indexes 0 to 3 of
    // kProgress.
    int position = 11;
    for (const CountCall& c : kCounts) {
        if (ProgressForm)
            ProgressForm->ProgressStep(position, QString::fromUtf8(kProgress[position - 11]));
        ++position;
        scratch.SetData(OpenByxx(c.Op));
        // A student for whom the call returned no row keeps empty count fields, which the loop
        // below recognises.
        UpdateMatchingRecords(scratch, work, QStringLiteral("XH"), c.Fields);
        if (work.State() == dsEdit)
            work.Post();
    }
    // Tells no record from a good record: a student with exams and no failures has 0 in HKBJG and
    // keeps it, while one without an exam record is empty there and gets 11.
    for (work.First(); !work.Eof(); work.Next())
        for (const CountCall& c : kCounts)
            for (const QString& field : c.Fields)
                if (work.FieldByName(field)->AsString().isEmpty()) {
                    work.Edit();
                    work.FieldByName(field)->SetAsInteger(c.Default);
                    work.Post();
                }
    // Folds the inserts and edits made here into the data. Otherwise the packet would carry each
    // assembled row as a change of the user's still waiting to be saved.
    work.MergeChangeLog();
    ShowClassRows(*this, cdsXSBY, kSeniorRegistration, work.Data());
}

QString TBYGZManForm::InitQuestion() const
{
    return QStringLiteral("确实要初始化%1学生的毕业信息吗? 系统将按照有关文件规定自动判断是否达到毕业条件。").arg(GetLevel2Name());
}

// Judges the current row of cdsXSBY, so the caller must stand on the student meant. The counts are
// passed by position in the member order of TByCounts, and the defaults set while loading take
// part like real counts.
QString TBYGZManForm::InitialState() const
{
    const TByCounts counts{IntOf(cdsXSBY, "XF_BX"), IntOf(cdsXSBY, "XF_XXIA"), IntOf(cdsXSBY, "XF_XXIB"), IntOf(cdsXSBY, "XF_XXII"),
                           IntOf(cdsXSBY, "PJBJG"), IntOf(cdsXSBY, "HKBJG"),   IntOf(cdsXSBY, "HKQKS")};
    return MeetsCriteria(counts, Criteria) ? QStringLiteral("98") : QStringLiteral("99");
}

void TBYGZManForm::actSpecExecute()
{
    // The action's enable condition looks only at rows and progress, so the kind of user is
    // checked here, before the dialog opens.
    Check(!protocol::IsBureau(SysInfo.UserType), QStringLiteral("此功能只能由教育局用户使用！"), nullptr);
    QString state, reason;
    if (ShowBySpecForm(ImeName, state, reason) != QDialog::Accepted)
        return;
    // Changes the current row only. The reason takes the place of whatever remark stood in BZ; the
    // old text is not kept.
    cdsXSBY.Edit();
    cdsXSBY.FieldByName(QStringLiteral("XSZTM"))->SetAsString(state);
    cdsXSBY.FieldByName(QStringLiteral("BZ"))->SetAsString(reason);
    cdsXSBY.Post();
}

// The selected column chooses the list: XF_ fields open the credits, HK fields the exams, PJBJG
// the evaluations. With another column, or none, nothing is shown.
void TBYGZManForm::actInfoExecute()
{
    const int column = dbgResult->SelectedIndex();
    const QString field = column >= 0 && dbgResult->Column(column) ? dbgResult->Column(column)->FieldName : QString();
    const QString xh = FieldText(cdsXSBY, "XH"), name = FieldText(cdsXSBY, "XM");
    TClientDataSet* shown = nullptr;
    if (field.startsWith(QLatin1String("XF_"))) {
        // The rows of the student on show are read once.
        cdsXFInfo.SetFiltered(false);
        // The filter of the last view has to be off by now, or Locate could miss a student whose
        // rows it hides. Locating his XH tells whether the rows held are his. A student without
        // credit rows is never found and is asked for each time.
        if (!cdsXFInfo.Active() || !cdsXFInfo.Locate(QStringLiteral("XH"), xh)) {
            // The code tables are loaded once, before the credit rows whose grade and type codes
            // they turn into texts.
            if (!cdsMbNJ.Active() && MBDataModule) {
                MBDataModule->LoadCodeTable(cdsMbNJ, QStringLiteral("NJ"));
                MBDataModule->LoadCodeTable(cdsMbXFLX, QStringLiteral("XFLX"));
            }
            cdsXFInfo.SetData(OpenByxx(byxx::CreditRows, xh));
            teqa::applyFieldDesc(kCreditRows, cdsXFInfo);
        }
        // Each call also leaves its filter on cdsXFInfo, so the last one made decides which rows
        // the dialog lists. Keep the order of the calls in the branches below.
        const auto sum = [this](const QString& filter) { return SumCredits(cdsXFInfo, filter); };
        // Practice credits count up to 23 towards the compulsory ones.
        const int practice = std::min(23, sum(QStringLiteral("XFLXM='1' and SFZHSJ='是' ")));
        // With 100 module credits and 27 of practice, practice is cut to 23 and the text reports
        // 123 earned.
        if (field == QLatin1String("XF_BX")) {
            const int modules = sum(QStringLiteral("XFLXM='1' and SFZHSJ='否' "));
            const int unreviewed = sum(QStringLiteral("XFLXM='1' and SFSH='否'"));
            // Called for its filter alone: the list is to show the compulsory credits, both module
            // and practice.
            sum(QStringLiteral("XFLXM='1' "));
            InfoCaption = QStringLiteral("必修学分查看(%1)").arg(name);
            InfoText = QStringLiteral("已获必修学分%1个(高中毕业最低要求%2)，其中模块学分%3个，综合实践学分%4个(如果综合实践学分超过23，计23)。已认定未审核必修学分%5个。")
                           .arg(modules + practice)
                           .arg(Criteria.XF_BX)
                           .arg(modules)
                           .arg(practice)
                           .arg(unreviewed);
        } else if (field == QLatin1String("XF_ZF")) {
            const int others = sum(QStringLiteral("SFZHSJ='否'"));
            const int unreviewed = sum(QStringLiteral("SFSH='否'"));
            // The empty filter brings every credit row back into the list after the partial sums.
            sum(QString());
            InfoCaption = QStringLiteral("总学分查看(%1)").arg(name);
            InfoText = QStringLiteral("已获总学分%1个，其中综合实践学分%2个，已认定未审核学分%3个。").arg(others + practice).arg(practice).arg(unreviewed);
        } else {
            struct Elective {
                const char* Field;
                const char* Type;
                const char* Caption;
                const char* Text;
                int Criterion; // -1: none
            };
            // IA and IB carry the same limit because they are judged together. The texts with a
            // limit have three placeholders, the IC text two.
            const Elective electives[] = {
                {"XF_XXIA", "2", "选修IA学分查看(%1)", "已获选修IA学分%1个(高中毕业选修IA、IB相加最低要求%2)，已认定未审核选修IA学分%3个。", Criteria.XF_XXIAB},
                {"XF_XXIB", "3", "选修IB学分查看(%1)", "已获选修IB学分%1个(高中毕业选修IA、IB相加最低要求%2)，已认定未审核选修IB学分%3个。", Criteria.XF_XXIAB},
                {"XF_XXIC", "4", "选修IC学分查看(%1)", "已获选修IC学分%1个，已认定未审核选修IC学分%2个。", -1},
                {"XF_XXII", "5", "选修II学分查看(%1)", "已获选修II学分%1个(高中毕业选修II最低要求%2)，已认定未审核选修II学分%3个。", Criteria.XF_XXII},
            };
            for (const Elective& e : electives) {
                if (field != QLatin1String(e.Field))
                    continue;
                const QString type = QLatin1String(e.Type);
                const int unreviewed = sum(QStringLiteral("XFLXM='%1' and SFSH='%2'").arg(type, QStringLiteral("否")));
                // Summed after the unreviewed credits, so that the list keeps all rows of the type
                // and not just the unreviewed ones.
                const int earned = sum(QStringLiteral("XFLXM='%1' ").arg(type));
                InfoCaption = QString::fromUtf8(e.Caption).arg(name);
                // Without a limit the unreviewed credits belong in %2, so the limit must be left
                // out there; passing -1 would print it as a credit figure.
                InfoText = e.Criterion < 0 ? QString::fromUtf8(e.Text).arg(earned).arg(unreviewed)
                                           : QString::fromUtf8(e.Text).arg(earned).arg(e.Criterion).arg(unreviewed);
            }
        }
        shown = &cdsXFInfo;
    } else if (field.startsWith(QLatin1String("HK"))) {
        // Both exam counts open the same list, and the text gives the two of them together. These
        // rows are read anew at each opening, unlike the credits.
        InfoCaption = QStringLiteral("会考成绩查看(%1)").arg(name);
        InfoText = QStringLiteral("会考不合格科目数%1个，会考缺考科目数%2个(高中毕业要求缺考科目数为0，会考不合格科目数不能大于%3)。")
                       .arg(IntOf(cdsXSBY, "HKBJG"))
                       .arg(IntOf(cdsXSBY, "HKQKS"))
                       .arg(Criteria.HKBJG);
        cdsHKInfo.SetData(OpenByxx(byxx::ExamRows, xh));
        teqa::applyFieldDesc(kExamRows, cdsHKInfo);
        shown = &cdsHKInfo;
    } else if (field == QLatin1String("PJBJG")) {
        InfoCaption = QStringLiteral("综合实践评价查看(%1)").arg(name);
        InfoText = QStringLiteral("综合实践评价不合格科目数%1个(高中毕业要求不合格科目数不能大于%2)。").arg(IntOf(cdsXSBY, "PJBJG")).arg(Criteria.PJBJG);
        cdsPJInfo.SetData(OpenByxx(byxx::EvaluationRows, xh));
        teqa::applyFieldDesc(kEvaluationRows, cdsPJInfo);
        shown = &cdsPJInfo;
    }
    if (!shown)
        return;
    // SelectOne takes variables for a choice made in the list. The details are only looked at, so
    // both are dropped.
    QString text, key;
    SelectOne(shown, InfoCaption, InfoText, false, text, key, QString(), QString());
}
