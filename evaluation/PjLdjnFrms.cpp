/*
 * Describes six entry pages as constant tables and hands each to TPjManBaseForm, which does the
 * work. A table names the fields and grid columns, the result sets to fetch, and what the batch,
 * derive and detail functions offer. The base loads the sets in the order given, joins them by XH
 * into one row for a student, and on saving picks the checks by the Domain character, '3'
 * throughout here. The tables are built at program start and outlive the pages that refer to them.
 */
#include "evaluation/PjLdjnFrms.h"

#include "protocol/Evaluation.h"

namespace {

using namespace PjForms;
namespace ldjn = protocol::open_pj_ldjn;

// Must stand above the descriptions: they are initialized in the order of this file, and each
// passes these modes to pageSets.
const DomainSets kLdjnSets{ldjn::Students, ldjn::SelfEvaluations, ldjn::PeerEvaluations, ldjn::Evaluations};

// Describes a set that brings the level of another item into a column of this page. The item is
// fixed here, so SetItem does not fall back on the page's own. Component("3110", ..., "DD_GC")
// fetches item 3110 and puts its level into DD_GC of the row with the same XH.
ResultSet Component(const char* item, const char* label, const char* column)
{
    // The level arrives as JFDJSM, which is also the name of the page's own level. Without the
    // renaming it would overwrite that one, as the column sets are copied after the evaluations.
    return {ldjn::ComponentLevels, label, Use::Columns, {{"JFDJSM", column}}, item};
}

// The plain case: no sets beyond the usual four. Loading them and building the display takes five
// progress steps, and ProgressMax stays one above that. The other pages keep the same margin, so a
// further set calls for raising it by one.
const FormDesc kLdjn{
    .Page = {.DataSet = "cdsLdjn",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({}),
             .Columns = withStamps({{"BNBH", "班内编号"}, {"XM", "姓名"}, {"DD_ZP", "学生自评"}, {"DD_HP", "学生互评"}, {"JFDJSM", "等第"}, {"BZ", "备注"}},
                                   true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ldjn::Proc,
    .Domain = '3',
    .Sets = pageSets(kLdjnSets, {}),
    .ProgressMax = 6,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "24"}},
};

// Adds the levels of items 3110 and 3120 beside the page's own total. Both columns must be among
// the fields as well, since a value without a display field is dropped when the sets are joined.
// Setting Derive is what makes the base create the button for automatic grades.
const FormDesc kLjwlzp{
    .Page = {.DataSet = "cdsLjwlzp",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"DD_GC", "实验过程测评", ftString, 8}, {"DD_JN", "实验技能考查", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"},
                                    {"DD_GC", "实验过程测评"},
                                    {"DD_JN", "实验技能考查"},
                                    {"JFDJSM", "总评等第"},
                                    {"BZ", "备注"}},
                                   true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ldjn::Proc,
    .Domain = '3',
    .Sets = pageSets(kLdjnSets, {Component("3110", "实验过程测评", "DD_GC"), Component("3120", "实验技能考查", "DD_JN")}),
    .ProgressMax = 8,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "24", "物理实验总评等第"}},
    .Derive = "自动生成等第",
};

// Credits and exam level arrive under the names they are shown by, so their pairs map a name to
// itself. The awards are not copied into columns: they fill the detail grid, and their number goes
// into HJQK as text, such as "2次" for two awards or "无" for none. That is why HJQK is a string
// field here and must stay in the list, as CountDetail writes it without testing for it.
const FormDesc kLjxx{
    .Page = {.DataSet = "cdsLjxx",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"DD_HK", "会考等第", ftString, 8},
                                      {"BXXF", "必修学分", ftInteger},
                                      {"XXXF", "选修学分", ftInteger},
                                      {"HJQK", "获奖情况", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"DD_HK", "会考等第"},
                                    {"BXXF", "必修学分"},
                                    {"XXXF", "选修学分"},
                                    {"HJQK", "获奖情况"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"},
                                    {"JFDJSM", "测评等第"},
                                    {"BZ", "备注"}},
                                   true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ldjn::Proc,
    .Domain = '3',
    .Sets = pageSets(kLdjnSets, {{ldjn::CompulsoryCredits, "必修模块", Use::Columns, {{"BXXF", "BXXF"}}},
                                 {ldjn::ElectiveCredits, "选修模块", Use::Columns, {{"XXXF", "XXXF"}}},
                                 {ldjn::ExamLevel, "会考", Use::Columns, {{"DD_HK", "DD_HK"}}},
                                 {ldjn::ItAwards, "获奖", Use::Detail}}),
    .ProgressMax = 10,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "17", "信息技术等第"}},
    .Detail = awardsDetail("信息技术获奖情况"),
};

// The project has a table of its own with six levels in one row, so ProjectRows takes the place of
// the usual evaluation set, and ItemCoded is off because no item code is written to the rows. A
// further part has to be named in Fields, Columns, Editable, Shown, Merged and LevelFields alike.
// Left out of Shown it would not appear after loading, out of Merged it would not reach the
// upload, and out of LevelFields a row holding just that part would be deleted before saving.
const FormDesc kLjtycp{
    .Page = {.DataSet = "cdsLjtycp",
             .TableName = "XS_PJ_LDJN_TYJSCP",
             .Fields = displayFields({{"NR_FXWT", "发现与明确问题", ftString, 8},
                                      {"NR_ZDFA", "制定设计方案", ftString, 8},
                                      {"NR_GZTY", "绘制技术图样", ftString, 8},
                                      {"NR_ZZMX", "制作模型或原型", ftString, 8},
                                      {"NR_JSBG", "技术试验及报告", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"JFDJSM", "最终测试水平"},
                                    {"NR_FXWT", "发现与明确问题"},
                                    {"NR_ZDFA", "制定设计方案"},
                                    {"NR_GZTY", "绘制技术图样"},
                                    {"NR_ZZMX", "制作模型或原型"},
                                    {"NR_JSBG", "技术试验及报告"},
                                    {"BZ", "备注"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"}}),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ldjn::Proc,
    .Domain = '3',
    .Sets = pageSets(kLdjnSets, {}, {{ldjn::ProjectRows, "评价", Use::Evaluations}}),
    .ProgressMax = 6,
    .Editable = {"JFDJSM", "NR_FXWT", "NR_ZDFA", "NR_GZTY", "NR_ZZMX", "NR_JSBG", "BZ"},
    .Shown = {"JFDJSM", "BZ", "XGR", "XGRQ", "SFSH", "BS", "ISSEND", "XN", "XQ", "LRR", "LRRQ", "NR_FXWT", "NR_ZDFA", "NR_GZTY",
              "NR_ZZMX", "NR_JSBG"},
    .Merged = {"XH", "JFDJSM", "BZ", "NR_FXWT", "NR_ZDFA", "NR_GZTY", "NR_ZZMX", "NR_JSBG", "XGR", "XGRQ", "BS", "ISSEND"},
    .Batch = {{"JFDJSM", "22", "最终测评水平"},
              {"NR_FXWT", "22", "发现与明确问题"},
              {"NR_ZDFA", "22", "制定设计方案"},
              {"NR_GZTY", "22", "绘制技术图样"},
              {"NR_ZZMX", "22", "制作模型或原型"},
              {"NR_JSBG", "22", "技术试验及报告"}},
    .Limits = false,
    .ItemCoded = false,
    .LevelFields = {"JFDJSM", "NR_FXWT", "NR_ZDFA", "NR_GZTY", "NR_ZZMX", "NR_JSBG"},
    .Derive = "自动合成比例",
    .Stats = nullptr,
};

// Three sources beside the evaluations: credits go to XF, the project's level to CSSP, and the
// awards to the detail grid and the count in HJQK. Seven sets and the building step make eight
// steps, under a ProgressMax of 9.
const FormDesc kLjty{
    .Page = {.DataSet = "cdsLjty",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"XF", "所获学分", ftInteger}, {"CSSP", "测试水平", ftString, 8}, {"HJQK", "获奖情况", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"XF", "所获学分"},
                                    {"CSSP", "测试水平"},
                                    {"HJQK", "获奖情况"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"},
                                    {"JFDJSM", "测评等第"},
                                    {"BZ", "备注"}},
                                   true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ldjn::Proc,
    .Domain = '3',
    .Sets = pageSets(kLdjnSets, {{ldjn::Credits, "学分", Use::Columns, {{"XF", "XF"}}},
                                 {ldjn::ProjectLevel, "项目测评", Use::Columns, {{"CSSP", "CSSP"}}},
                                 {ldjn::TechnologyAwards, "获奖", Use::Detail}}),
    .ProgressMax = 9,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "17", "通用技术等第"}},
    .Detail = awardsDetail("通用技术获奖情况"),
};

// The five component levels come from items 3100 to 3500 through the same mode and differ by item
// and target column. The columns are written out because withStamps would put SFSH after the self
// and peer levels, while here it stands before them. The last set is the usual evaluation set
// under another label, which shows in the progress text. Nine sets and the building step make ten
// steps, under a ProgressMax of 11.
const FormDesc kLdjnZh{
    .Page = {.DataSet = "cdsLdjnZH",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"DD_WL", "物理等第", ftString, 8},
                                      {"DD_HX", "化学等第", ftString, 8},
                                      {"DD_SW", "生物等第", ftString, 8},
                                      {"DD_XXJS", "信息技术", ftString, 8},
                                      {"DD_TYJS", "通用技术", ftString, 8}}),
             .Columns = {{"BNBH", "班内编号"},
                         {"XM", "姓名"},
                         {"DD_WL", "物理等第"},
                         {"DD_HX", "化学等第"},
                         {"DD_SW", "生物等第"},
                         {"DD_XXJS", "信息技术"},
                         {"DD_TYJS", "通用技术"},
                         {"JFDJSM", "合成等第"},
                         {"BZ", "备注"},
                         {"SFSH", "是否审核"},
                         {"DD_ZP", "学生自评"},
                         {"DD_HP", "学生互评"},
                         {"XN", "评价学年"},
                         {"XQ", "评价学期"},
                         {"XGR", "修改人"},
                         {"XGRQ", "修改日期"},
                         {"LRR", "录入人"},
                         {"LRRQ", "录入日期"}},
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ldjn::Proc,
    .Domain = '3',
    .Sets = pageSets(kLdjnSets,
                     {Component("3100", "物理", "DD_WL"), Component("3200", "化学", "DD_HX"), Component("3300", "生物", "DD_SW"),
                      Component("3400", "信息技术", "DD_XXJS"), Component("3500", "通用技术", "DD_TYJS")},
                     {{ldjn::Evaluations, "总等第", Use::Evaluations}}),
    .ProgressMax = 11,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "17", "劳动技能等第"}},
    .Derive = "自动合成等第",
    .DeriveHint = "根据教育厅文件合成等第",
};

} // namespace

// The description names no item: the code handed over in PjData decides which rows are loaded and
// saved, so this one class can serve several items with the same layout.
TPjLdjnManForm::TPjLdjnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kLdjn)
{
}

TPjLjwlzpManForm::TPjLjwlzpManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kLjwlzp)
{
}

TPjLjxxManForm::TPjLjxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kLjxx)
{
}

// The one page here without a statistics button, as its description sets Stats to null.
TPjLjtycpManForm::TPjLjtycpManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kLjtycp)
{
}

TPjLjtyManForm::TPjLjtyManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kLjty)
{
}

TPjLdjnZhManForm::TPjLdjnZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kLdjnZh)
{
}
