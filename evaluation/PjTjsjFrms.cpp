/*
 * Describes the item page and the total page as data and adds what depends on the item opened. One
 * description serves three items, so kTjsj leaves its detail columns out; DetailColumns chooses
 * them from PjData.ItemCode, and BatchLabel makes its text from the page's title. The total page
 * adds no behaviour: its description fetches the three items' levels by code.
 */
#include "evaluation/PjTjsjFrms.h"

#include "protocol/Evaluation.h"

namespace {

using namespace PjForms;
namespace tjsj = protocol::open_pj_tjsj;

const DomainSets kTjsjSets{tjsj::Students, tjsj::SelfEvaluations, tjsj::PeerEvaluations, tjsj::Evaluations};

// TJSJCount is text, unlike the whole number XXCount of the elective pages, because its CountUnit
// 条 goes with the figure. The stamp columns are written out here in an order of their own instead
// of coming from withStamps.
const FormDesc kTjsj{
    .Page = {.DataSet = "cdsTjsj",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"XF", "所获学分", ftInteger}, {"TJSJCount", "记录数", ftString, 10}}),
             .Columns = {{"BNBH", "班内编号"},
                         {"XM", "姓名"},
                         {"TJSJCount", "记录数"},
                         {"XF", "所获学分"},
                         {"JFDJSM", "测评等第"},
                         {"BZ", "备注"},
                         {"SFSH", "是否审核"},
                         {"XN", "评价学年"},
                         {"XQ", "评价学期"},
                         {"DD_ZP", "学生自评"},
                         {"DD_HP", "学生互评"},
                         {"XGR", "修改人"},
                         {"XGRQ", "修改日期"},
                         {"LRR", "录入人"},
                         {"LRRQ", "录入日期"}},
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &tjsj::Proc,
    .Domain = '4',
    .Sets = pageSets(kTjsjSets, {{tjsj::Records, "详细记录", Use::Detail},
                                 {tjsj::Credits, "学分", Use::Columns, {{"XF", "XF"}}}}),
    .ProgressMax = 9,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM"}},
    .Detail = DetailDesc{.Caption = "详细记录", .CountField = "TJSJCount", .CountUnit = "条"},
};

// ComponentLevels is asked for once per item, "4100", "4200" and "4300", and each answer's JFDJSM
// goes to a display field of its own. The plain JFDJSM stays free for the total.
const FormDesc kTjsjZh{
    .Page = {.DataSet = "cdsTjsjZH",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"DD_YJXXX", "研究性学习等第", ftString, 8},
                                      {"DD_SHSJ", "社会实践等第", ftString, 8},
                                      {"DD_SQFW", "社区服务等第", ftString, 8},
                                      {"HJQK", "获奖情况", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"DD_YJXXX", "研究性学习等第"},
                                    {"DD_SHSJ", "社会实践等第"},
                                    {"DD_SQFW", "社区服务等第"},
                                    {"HJQK", "获奖情况"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"},
                                    {"JFDJSM", "测评等第"},
                                    {"BZ", "备注"}},
                                   true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &tjsj::Proc,
    .Domain = '4',
    .Sets = pageSets(kTjsjSets, {{tjsj::ComponentLevels, "研究性学习评价", Use::Columns, {{"JFDJSM", "DD_YJXXX"}}, "4100"},
                                 {tjsj::ComponentLevels, "社会实践评价", Use::Columns, {{"JFDJSM", "DD_SHSJ"}}, "4200"},
                                 {tjsj::ComponentLevels, "社区服务评价", Use::Columns, {{"JFDJSM", "DD_SQFW"}}, "4300"},
                                 {tjsj::Awards, "获奖", Use::Detail}}),
    .ProgressMax = 10,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "17", "探究与实践总等第"}},
    .Derive = "自动合成等第",
    .Detail = awardsDetail(),
};

} // namespace

TPjTjsjManForm::TPjTjsjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kTjsj)
{
}

// Works on a copy, since replace changes the string it is called on. For school year Y the title
// "Y学年社会实践" becomes " 社会实践等第"; a title without the year just gains 等第.
QString TPjTjsjManForm::BatchLabel() const
{
    QString title = PjData.Title;
    return title.replace(CurrentSchoolYear() + QStringLiteral("学年"), QStringLiteral(" ")) + QStringLiteral("等第");
}

// Puts the columns together in three parts: number and name, the item's own fields, and the tail
// that the items share.
std::vector<teqa::ColumnDesc> TPjTjsjManForm::DetailColumns() const
{
    const std::vector<teqa::ColumnDesc> tail{{"PJ", "评价"}, {"NJLook", "年级"}, {"XN", "学年"}, {"XQ", "学期"},
                                             {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"BZ", "备注"}};
    std::vector<teqa::ColumnDesc> columns{{"ID", "序号"}, {"XM", "姓名"}};
    // The last branch takes every code other than "4100" and "4200", so a further item would show
    // the community service columns until it gets a branch.
    if (PjData.ItemCode == QLatin1String("4100"))
        columns.insert(columns.end(), {{"KTMC", "课题名称"}, {"KTCY", "课题成员"}, {"CDRW", "承担任务"}, {"CGXS", "成果形式"}, {"WCRQ", "完成时间"}});
    else if (PjData.ItemCode == QLatin1String("4200"))
        columns.insert(columns.end(), {{"SJNR", "实践内容"}, {"SJDD", "实践地点"}, {"SJDW", "实践单位"}, {"SJRQ", "实践时间"}});
    else
        columns.insert(columns.end(), {{"FWNR", "服务内容"}, {"FWDD", "服务地点"}, {"JNDW", "接纳单位"}, {"FWRQ", "服务时间"}});
    columns.insert(columns.end(), tail.begin(), tail.end());
    return columns;
}

TPjTjsjZhManForm::TPjTjsjZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kTjsjZh)
{
}
