/*
 * Describes the awards page as a table of fields, edits and columns, and adds the actions that the
 * table does not hold. The constructor hands kAwards to TTermRecordForm and then works on the
 * widgets and data set the base made from it, so it looks them up by the names in the table.
 * Picking an award content runs from actSelectExecute through a server query for the school's
 * contents and a selection dialog into JLNRSM of the current row. Nothing is saved at that point:
 * the row is only left in edit state with the new text.
 */
#include "termrecords/XSJLManFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "shell/SelectCodeFrm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/ProcCall.h"
#include "shell/PageDesc.h"
#include "shell/DescribedPages.h"
#include "protocol/TermRecords.h"
#include "protocol/Core.h"
#include "protocol/Values.h"

#include <QAction>
#include <QPushButton>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;
using teqa::ffLookup;

// Import kinds of the columns: 0 no check, 2 code, 3 date, 7 description. No field is required:
// a sheet without the level or type columns imports.
const teqa::PageDesc kAwards = {
    .DataSet = "cdsXsJl",
    .TableName = "XS_JL",
    .Fields = teqa::auditFields({{"ID", "", ftInteger, 0, ffHidden},
                                 {"XH", "学号", ftString, 21, ffHidden},
                                 {"JLNRSM", "奖励内容", ftString, 50, 0, 0},
                                 {"JLJBM", "奖励级别", ftString, 2, ffHidden, 2},
                                 {"JLJBLook", "奖励级别", ftString, 20, ffLookup, -1, "JLJB"},
                                 {"JSMCSM", "获奖名次", ftString, 20, 0, 7},
                                 {"JLLXM", "奖励类型", ftString, 2, ffHidden, 2},
                                 {"JLLXLook", "奖励类型", ftString, 20, ffLookup, -1, "JLLX"},
                                 {"JLRQ", "奖励日期", ftDate, 0, 0, 3},
                                 {"BJDW", "颁奖单位", ftString, 60, 0, 0},
                                 {"BZ", "备注", ftString, 200, 0, 0},
                                 {"XN", "学年", ftString, 9},
                                 {"XQ", "学期", ftString, 2},
                                 {"NJM", "", ftString, 2, ffHidden},
                                 {"NJLook", "年级", ftString, 20, ffLookup, -1, "NJ"},
                                 {"SXM", "", ftString, 6, ffHidden},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},
                                 {"GUID_ID", "", ftString, 36, ffHidden},
                                 {"LRXXMC", "录入学校名称", ftString, 60},
                                 {"SFZCalc", "学籍主号", ftString, 30, ffCalculated | ffHidden},
                                 {"XJFHCalc", "学籍辅号", ftString, 30, ffCalculated | ffHidden},
                                 {"BNBHCalc", "班内编号", ftString, 30, ffCalculated | ffHidden},
                                 {"XMCalc", "姓名", ftString, 30, ffCalculated},
                                 {"BNBH", "班内编号"},
                                 {"XM", "姓名"},
                                 {"SFZ", "学籍主号"},
                                 {"XJFH", "学籍辅号"}}),
    .Edits = {{"cdbeJLNR", "JLNRSM", "奖励内容", EditKind::Text, "", 0, 0, 2},
              {"cdbeJLJB", "JLJBM", "奖励级别", EditKind::Code, "JLJB", 1, 0},
              {"cdbeJLLX", "JLLXM", "奖励类型", EditKind::Code, "JLLX", 1, 1},
              {"cdbeJSMC", "JSMCSM", "获奖名次", EditKind::CodeHelp, "JSMC", 1, 2},
              {"CcDBDateEdit1", "JLRQ", "奖励日期", EditKind::Date, "", 2, 0},
              {"cdbeBJDW", "BJDW", "颁奖单位", EditKind::Text, "", 2, 1, 2},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 3, 0, 3}},
    .Columns = {{"SFZCalc"}, {"XJFHCalc"}, {"BNBHCalc"}, {"XMCalc"}, {"JLNRSM"}, {"JLJBLook"}, {"JSMCSM"},
                {"JLLXLook"}, {"JLRQ"}, {"BJDW"}, {"BZ"}},
    .QueryColumns = {{"BNBH"}, {"XM"}, {"XN"}, {"XQ"}, {"NJLook"}, {"JLRQ"}, {"BJDW"}, {"JLNRSM"},
                     {"JLLXLook"}, {"JLJBLook"}, {"JSMCSM"}, {"LRXXMC"}, {"BZ"}, {"LRR"}, {"LRRQ"},
                     {"XGR"}, {"XGRQ"}, {"SFZ"}, {"XJFH"}},
    .Open = {&protocol::open_xs_jl::Proc, {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Grade}},
    .IndexLevels = {101, 201, 301, 401, 0},
    .Caption = "学生奖励登记",
    .Info = "提示: 学校可增加、删除本校的奖励内容代码",
};
// Ties the class name to the description and to two ops of open_xs_jl, one for the entry sheet and
// one for the query sheet. It stands after kAwards because namespace-scope objects of one file are
// initialized in the order they are written.
const teqa::DescribedPageEntry kAwardsPage("TXSJLManForm", kAwards, {protocol::open_xs_jl::Entry, protocol::open_xs_jl::Query});

} // namespace

TXSJLManForm::TXSJLManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TTermRecordForm(AControlForm, AIndex, ASheet, &kAwards, QStringLiteral("学生奖励"), 3), cdsXsJl(*DescribedData())
{
    const QString schoolOwn = QStringLiteral("每个学校有独立的奖励内容代码表");
    // The data set may be missing, closed or empty, and the tests run in that order so that none
    // touches a null pointer. The lambda holds only the page pointer, so a copy kept by an action
    // reads the page's state at the time it is called.
    const auto rows = [this] { return EditDataSet() && EditDataSet()->Active() && !EditDataSet()->IsEmpty(); };
    actSelect = AddPageAction(QStringLiteral("选择"), schoolOwn, &TXSJLManForm::actSelectExecute, rows);
    actReturn = AddReturnAction();
    // Rows alone are not enough here: the query sheet shows records for reading, so deleting is
    // held back while it is in front.
    EnableWhen(actDelete, [this, rows] { return rows() && !QuerySheetShown(); });
    // Level 3 is the student node, the one from which ViewedStudent takes the number and name.
    EnableWhen(actHistory, [this] { return CurNode.Level == 3; });
    // The name must match the first entry of kAwards.Edits; the result is used without a null
    // test.
    findChild<QWidget*>(QStringLiteral("cdbeJLNR"))->setToolTip(schoolOwn);
    // "选择" sits beside the content it fills.
    QPushButton* select = ActionButton(actSelect, pnlData);
    select->setObjectName(QStringLiteral("ButtonMoreHKSZD"));
    select->setToolTip(schoolOwn);
    select->setGeometry(600, 40, 60, 24);
}

void TXSJLManForm::actSelectExecute()
{
    // The rows are fetched on every call and not kept, so the dialog works on what the server
    // holds now for this school, school year and term.
    const QByteArray packet = teqa::openProc(protocol::pub_open_mb_data::Proc, protocol::pub_open_mb_data::Rows,
                                             protocol::Values<protocol::pub_open_mb_data::Proc>{
                                                 {"school", GetLevel1Code()}, {"year", CurrentSchoolYear()},
                                                 {"term", CurrentTerm()}, {"table", QStringLiteral("MB_JLNR")}});
    QString text;
    QString code;
    // Any result but Accepted returns before the row is touched, so a dismissed dialog does not
    // put the row into edit state.
    if (SelectCode(packet, nullptr, QStringLiteral("MB_JLNR"), text, code, true, true, false, GetLevel1Code(),
                   QString(), QStringLiteral("JLNR"), QStringLiteral("奖励内容"))
        != QDialog::Accepted)
        return;
    TClientDataSet* ds = EditDataSet();
    // A row being edited or inserted keeps its state; a row that is only browsed must be opened
    // for editing before a field can be set.
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    // The row stores the chosen text and not its code. JLNRSM is a plain text field of 50
    // characters with its own edit, so the user can still reword it before saving.
    ds->FieldByName(QStringLiteral("JLNRSM"))->SetAsString(text);
}

// Taken from the index node and not from the current row, in line with the level condition on
// actHistory.
bool TXSJLManForm::ViewedStudent(QString& AXh, QString& AName) const
{
    return NodeStudent(AXh, AName);
}

