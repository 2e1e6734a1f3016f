/*
 * Describes the hardship support page and narrows the generic term record form to it. Most of the
 * page comes from kHardship; the constructor only renames a tab, hides the term box, ties the
 * history action to a student node and restricts the amount edit. The column lists also name
 * fields that the own list lacks, such as XN and SFZCalc, which termRecordFields has to supply.
 */
#include "termrecords/XsKNBZManFrm.h"

#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/TermRecords.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"

#include <QComboBox>
#include <QTabWidget>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;

// Import kinds of the columns: 0 no check, 3 date, 7 description.
const teqa::PageDesc kHardship = {
    .DataSet = "cdsXsKNBZ",
    .TableName = "XS_KNBZ",
    .Fields = termRecordFields({{"ID", "", ftAutoInc, 0, ffHidden},
                                {"XH", "档案号", ftString, 21, ffHidden},
                                {"PKLBSM", "贫困类别", ftString, 20, 0, 7},
                                {"PKYYSM", "贫困原因", ftString, 20, 0, 7},
                                {"ZKXSSM", "助困形式", ftString, 20, 0, 7},
                                {"JTNSR", "家庭年收入/人口", ftString, 20, 0, 0},
                                {"BZRQ", "补助日期", ftDate, 0, 0, 3},
                                {"BZJE", "补助金额", ftString, 10, 0, 0},
                                {"BZ", "备注", ftString, 200, 0, 0}}),
    .Edits = {{"cdbePKLB", "PKLBSM", "贫困类别", EditKind::CodeHelp, "PKLB", 0, 0},
              {"cdbePKYY", "PKYYSM", "贫困原因", EditKind::CodeHelp, "PKYY", 0, 1},
              {"cdbeZKXS", "ZKXSSM", "助困形式", EditKind::CodeHelp, "ZKXS", 0, 2},
              {"CcDBEdit3", "JTNSR", "家庭年收入/人口", EditKind::Text, "", 1, 0},
              {"cdatBZRQ", "BZRQ", "资助日期", EditKind::Date, "", 1, 1},
              {"cdbeBZJE", "BZJE", "资助金额(元)", EditKind::Text, "", 1, 2},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 2, 0, 3}},
    .Columns = {{"SFZCalc"}, {"XJFHCalc"}, {"BNBHCalc"}, {"XMCalc"}, {"PKLBSM"}, {"PKYYSM"}, {"ZKXSSM"}, {"JTNSR"},
                {"BZRQ"}, {"BZJE"}, {"BZ"}},
    .QueryColumns = {{"SFZ"}, {"XM"}, {"XN"}, {"XQ"}, {"NJSMLook"}, {"PKLBSM"}, {"PKYYSM"}, {"ZKXSSM"}, {"JTNSR"},
                     {"BZRQ"}, {"BZJE"}, {"BZ"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}, {"BNBH"}, {"XJFH"}, {"LRXXMC"}},
    .Open = {&protocol::open_xs_knbz::Proc, {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Grade}},
};
// Ties the class name to the description and to the entry and query ops of open_xs_knbz. It
// follows kHardship because objects of one file are initialized in written order.
const teqa::DescribedPageEntry kHardshipPage("TXsKNBZManForm", kHardship,
                                             {protocol::open_xs_knbz::Entry, protocol::open_xs_knbz::Query});

} // namespace

// The base must have built the page before the body runs, since the body changes its tabs, actions
// and edits.
TXsKNBZManForm::TXsKNBZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TTermRecordForm(AControlForm, AIndex, ASheet, &kHardship, QStringLiteral("经济困难学生与资助导入"), 8),
      cdsXsKNBZ(*DescribedData())
{
    // The query sheet asks by school year; the term it sends stays the session's.
    pgcMain->setTabText(1, QStringLiteral("按学年查询"));
    cobXQ->hide();
    // ViewedStudent takes the student from the index node, so the action needs a student node,
    // which is level 3.
    EnableWhen(actHistory, [this] { return CurNode.Level == 3; });
    // The amount in yuan: digits (and spaces) only, eight at most.
    auto* amount = findChild<TCcDBEdit*>(QStringLiteral("cdbeBZJE"));
    // The edit is found by its name in kHardship.Edits, so a change of name there has to be made
    // here too. BZJE is a text field of 10 characters, which would not keep letters out by itself.
    amount->SetKeySet(ksNumber);
    // The bound field is wider: the edit takes the field's length on every entry unless told.
    amount->OnBeforeEnter = [amount](QObject*, bool&) { amount->SetEditLength(8); };
}

// Answers from the index node and not from the current row, so it works for a student without any
// record as well.
bool TXsKNBZManForm::ViewedStudent(QString& AXh, QString& AName) const
{
    return NodeStudent(AXh, AName);
}
