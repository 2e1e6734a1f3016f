/*
 * Sets up the four entry pages of domain '2' as constant descriptions, which thin form classes
 * hand to TPjManBaseForm. A description names the page's fields and columns, the result sets to
 * load from the domain's procedure, and how each set is used. Two pages go by a kind, "1" or "2",
 * and two by an item code. The forms themselves add little: labels for the batch dialog, the
 * joining of the fitness scores once the display is built, and the choice of the year's item
 * before the base class loads a node.
 */
#include "evaluation/PjYdjkFrms.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "protocol/Evaluation.h"
#include "protocol/Values.h"

#include <QHash>

namespace {

using namespace PjForms;
namespace ydjk = protocol::open_pj_ydjk;

// Three descriptions use this set; the fourth writes its own because its sets name their items.
// Constants of one source file are initialised from top to bottom, so this one and kGrade must
// stand above the descriptions that use them.
const ResultSet kStudents{ydjk::Students, "学生", Use::Rows};
// The kinds kept a school year name the class's grade beside each student.
const teqa::FieldDesc kGrade{"NJLook", "年级", ftString, 20};
// The levels of this page are stored by kind "1", so ItemCoded is false and the levels come from
// KindLevels. It has no Derive caption: its level is entered, singly or by batch.
const FormDesc kKwhd{
    .Page = {.DataSet = "cdsKwhd",
             .TableName = "XS_PJ_YDJK",
             .Fields = displayFields({kGrade}),
             .Columns = withStamps({{"BNBH", "班内编号"}, {"XM", "姓名"}, {"NJLook", "年级"}, {"DD_ZP", "学生自评"}, {"DD_HP", "学生互评"},
                                    {"JFDJSM", "测评结果"}, {"BZ", "备注(不合格要注明原因)"}}),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ydjk::Proc,
    .Domain = '2',
    .Sets = {kStudents,
             selfEvaluations(ydjk::SelfEvaluations),
             peerEvaluations(ydjk::PeerEvaluations),
             {ydjk::KindLevels, "评价", Use::Evaluations}},
    .ProgressMax = 6,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "21"}},
    .Limits = false,
    .ItemCoded = false,
    .InitHint = "批量设置测评结果",
    .Stats = nullptr,
    .ItemKind = "1",
};

// The DF_XM fields are texts because they hold the score together with the item's name.
// CheckValues reads DF_XM1 to DF_XM3 and ZF by these names for kind "2"; after a renaming here it
// would send empty texts without an error.
const FormDesc kTncsZh{
    .Page = {.DataSet = "cdsTncsZh",
             .TableName = "XS_PJ_YDJK",
             .Fields = displayFields({kGrade,
                                      {"ZF", "体能测试总分", ftInteger},
                                      {"DF_XM1", "必测项目得分", ftString, 50},
                                      {"DF_XM2", "规定项目得分", ftString, 50},
                                      {"DF_XM3", "个人选测得分", ftString, 50}}),
             .Columns = withStamps({{"BNBH", "班内编号"}, {"XM", "姓名"}, {"NJLook", "年级"}, {"JFDJSM", "体能测试总评"}, {"BZ", "备注"},
                                    {"ZF", "体能测试总分"}, {"DF_XM1", "必测项目得分"}, {"DF_XM2", "规定项目得分"},
                                    {"DF_XM3", "个人选测得分"}}),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ydjk::Proc,
    .Domain = '2',
    // The fitness scores are read by DisplayBuilt, not copied as they come.
    .Sets = {kStudents, {ydjk::ItemScores, "体能测试", Use::Columns}, {ydjk::KindLevels, "评价", Use::Evaluations}},
    .ProgressMax = 5,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "23"}},
    .Limits = false,
    .ItemCoded = false,
    .Derive = "自动计算等第",
    .DeriveHint = "按照教育厅文件要求自动计算等第",
    .Stats = nullptr,
    .ItemKind = "2",
};

// The sets name no item here: the class's grade decides it in LoadNode. The six added fields bear
// the names that CheckValues sends for items 2100 to 2300, so both places must change together.
const FormDesc kYdjkXn{
    .Page = {.DataSet = "cdsYdjkXn",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"TYJKKC", "体育与健康课学分", ftInteger},
                                      {"TZJKBZ", "体质健康标准", ftString, 20},
                                      {"KWTYHD", "课外体育活动", ftString, 8},
                                      {"TNCSZP", "体能测试总评", ftString, 8},
                                      {"TNCSDX", "单项最低分", ftInteger},
                                      {"HJQK", "获奖情况", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"JFDJSM", "学年评定"},
                                    {"BZ", "备注"},
                                    {"TYJKKC", "体育与健康课学分"},
                                    {"TZJKBZ", "体质健康标准"},
                                    {"KWTYHD", "课外体育活动"},
                                    {"TNCSZP", "体能测试总评"},
                                    {"TNCSDX", "单项最低分"},
                                    {"HJQK", "获奖情况"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"}},
                                   true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &ydjk::Proc,
    .Domain = '2',
    .Sets = {kStudents,
             {ydjk::Credits, "模块修习", Use::Columns, {{"TYJKKC", "TYJKKC"}}},
             {ydjk::HealthStandard, "体质健康标准", Use::Columns, {{"TZJKBZ", "TZJKBZ"}}},
             {ydjk::Extracurricular, "课外体育活动", Use::Columns, {{"KWTYHD", "KWTYHD"}}},
             {ydjk::FitnessTotal, "体能测试总评", Use::Columns, {{"TNCSZP", "TNCSZP"}}},
             {ydjk::LowestItem, "体能测试单项", Use::Columns, {{"TNCSDX", "TNCSDX"}}},
             {ydjk::YearAwards, "体育获奖", Use::Detail},
             selfEvaluations(ydjk::YearSelfEvaluations),
             peerEvaluations(ydjk::YearPeerEvaluations),
             {ydjk::Evaluations, "评价", Use::Evaluations}},
    .ProgressMax = 11,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "17"}},
    .Derive = "自动合成等第",
    .Detail = awardsDetail("本学年体育获奖情况"),
};

// One result set, ComponentLevels, is loaded three times, under items 2100, 2200 and 2300, and its
// JFDJSM goes into DD_31, DD_32 and DD_33. A student with P under 2100 and E under 2300 thus shows
// P in DD_31 and E in DD_33. Each set names its item because one page here draws on four of them.
const FormDesc kYdjkZh{
    .Page = {.DataSet = "cdsYdjkZh",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"DD_31", "高一等第", ftString, 8},
                                      {"DD_32", "高二等第", ftString, 8},
                                      {"DD_33", "高三等第", ftString, 8},
                                      {"TNCS_33", "高三体测", ftString, 20},
                                      {"HJQK", "获奖情况", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"JFDJSM", "合成等第"},
                                    {"BZ", "备注"},
                                    {"DD_31", "高一等第"},
                                    {"DD_32", "高二等第"},
                                    {"DD_33", "高三等第"},
                                    {"TNCS_33", "高三体测"},
                                    {"HJQK", "获奖情况"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"}},
                                   true),
             .IndexLevels = {108, 208, 360, 0, 0}},
    .Proc = &ydjk::Proc,
    .Domain = '2',
    .Sets = {{ydjk::Students, "学生", Use::Rows, {}, "2000"},
             {ydjk::ComponentLevels, "高一评价等第", Use::Columns, {{"JFDJSM", "DD_31"}}, "2100"},
             {ydjk::ComponentLevels, "高二评价等第", Use::Columns, {{"JFDJSM", "DD_32"}}, "2200"},
             {ydjk::ComponentLevels, "高三评价等第", Use::Columns, {{"JFDJSM", "DD_33"}}, "2300"},
             {ydjk::LastHealthStandard, "高三体质健康标准", Use::Columns, {{"TNCS_33", "TNCS_33"}}, "2000"},
             {ydjk::Awards, "体育获奖", Use::Detail, {}, "2000"},
             selfEvaluations(ydjk::YearSelfEvaluations, "2000"),
             peerEvaluations(ydjk::YearPeerEvaluations, "2000"),
             {ydjk::Evaluations, "评价", Use::Evaluations, {}, "2000"}},
    .ProgressMax = 11,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "17", ""}},
    .Derive = "自动合成等第",
    .Detail = awardsDetail("体育获奖情况"),
    .NoClass = "本校当前学期未设置普高毕业班或学生已毕业，请联系本校学籍管理人员在<年级与班级管理>功能中设置好班级。",
};

} // namespace

// There is no failure value: an empty or unknown code also gives 2300, so the caller must pass the
// grade of a real class.
QString YdjkYearItem(const QString& gradeCode)
{
    return gradeCode == QLatin1String("31") ? QStringLiteral("2100") : gradeCode == QLatin1String("32") ? QStringLiteral("2200")
                                                                                                         : QStringLiteral("2300");
}

TPjKwhdManForm::TPjKwhdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kKwhd)
{
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择班级，课外体育活动参与情况每学年登记一次。"));
}

// Built from NodeCaption at each call, so the text follows the node that is chosen.
QString TPjKwhdManForm::BatchLabel() const { return NodeCaption + QStringLiteral("等第"); }
QString TPjKwhdManForm::BatchCaption() const { return NodeCaption + QStringLiteral("批量设置"); }

TPjTncsZhManForm::TPjTncsZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kTncsZh)
{
}

QString TPjTncsZhManForm::BatchLabel() const { return QStringLiteral("体能测试总评等第"); }

// Gathers the scores in a hash first and then walks the display once, so the order in which the
// scores arrive does not matter. The cursor of cdsDisplay ends behind the last row.
void TPjTncsZhManForm::DisplayBuilt()
{
    // Each test class's score with its item's name, "78(1000米跑)", and the sum of the three.
    TClientDataSet* loaded = LoadedSet(ydjk::ItemScores);
    // Without the score set the rows stay as they were loaded, ZF included.
    if (!loaded)
        return;
    TClientDataSet& scores = *loaded;
    QHash<QString, QPair<QString, QString>> of; // XH + test class: (score, item)
    // For a repeated student and test class the later score replaces the earlier one. The look-up
    // below appends a plain digit, so CSLXM has to read "1", "2" or "3"; "01" would not be found.
    for (scores.First(); !scores.Eof(); scores.Next())
        of.insert(FieldText(scores, "XH") + FieldText(scores, "CSLXM"), {FieldText(scores, "DF"), FieldText(scores, "TNCSSM")});
    for (cdsDisplay.First(); !cdsDisplay.Eof(); cdsDisplay.Next()) {
        cdsDisplay.Edit();
        int total = 0;
        for (int testClass = 1; testClass <= 3; ++testClass) {
            const auto found = of.constFind(FieldText(cdsDisplay, "XH") + QString::number(testClass));
            TField* field = cdsDisplay.FieldByName(QStringLiteral("DF_XM%1").arg(testClass));
            // A missing score empties its field and adds nothing, but the other test classes still
            // count.
            if (found == of.constEnd()) {
                field->Clear();
                continue;
            }
            // CheckValues cuts this text at the first bracket to get the score back, so the score
            // must stand first with the bracket right behind it. Scores of 78 and 85 with no third
            // one give a total of 163.
            field->SetAsString(QStringLiteral("%1(%2)").arg(found->first, found->second.trimmed()));
            total += found->first.toInt();
        }
        // A student without any score gets 0 here, not an empty field.
        cdsDisplay.FieldByName(QStringLiteral("ZF"))->SetAsInteger(total);
        cdsDisplay.Post();
    }
}

TPjYdjkXnManForm::TPjYdjkXnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kYdjkXn)
{
}

void TPjYdjkXnManForm::LoadNode()
{
    // The item must be set before the base class loads, since the sets of kYdjkXn name none. A
    // class of grade "32" is loaded and saved under 2200.
    PjData.ItemCode = YdjkYearItem(CurNode.GradeCode);
    TPjManBaseForm::LoadNode();
}

TPjYdjkZhManForm::TPjYdjkZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kYdjkZh)
{
}
