/*
 * Describes the two registration menus, the school's and the county's, as data for the shared
 * selector. Clicking a link creates a THKBMData, and kStepCaption copies the link's caption into
 * it before the step opens.
 */
#include "exam/HKBMSelectFrm.h"

#include "exam/HKUnit.h"
#include "shell/LinkSelectFrm.h"

namespace {

// The captions keep their blanks: each becomes its step's panel caption as it stands.
const teqa::BeforeOpenStep kStepCaption = teqa::sets<THKBMData>(
    [](THKBMData& d, const teqa::SelectorLink& l) { d.StepCaption = QString::fromUtf8(l.Caption); });

} // namespace

// The number ending each link runs from 1 to 6 in the order of the steps; the text before it
// explains the step to the user.
const teqa::SelectorDesc kRegistrationSelector = {
    .Title = "会考报名(学校)",
    .Links = {{"lblBMXXDR", "第一步: 核对考生报名信息", "从学籍库导入在校生", 1},
              {"lblKJBGHD", "第二步:核对考籍变更信息 ", "核对空号及本年度转入转出信息", 2},
              {"lblBKKMXZ", "第三步:选择报考科目", "选择本次会考报考科目", 3},
              {"lblBMXXHD", "第四步:核对各科目报名信息 ", "核对各科目考生报考情况，及特殊考生报名(未参加过本科目会考的高年级学生)", 4},
              {"lblSJYD", "第五步: 试卷预定", "设置各报考科目试卷数量,免考学校无须进行这步操作", 5},
              {"lblBMXXHDSB", "第六步:报名表格核对及上报", "查看报名简况表、本年度转入及转出信息表、试卷预定表，上报县教育局", 6}},
    .Datum = teqa::newDatum<THKBMData>,
    .BeforeOpen = kStepCaption,
};

// Here each link also names its group: links 1 and 2 belong to 第一步, links 3 to 7 to 第二步. The
// reports have no explanation text.
const teqa::SelectorDesc kCountyRegistrationSelector = {
    .Title = "会考报名(县)",
    .Links = {{"lblSCBP", "试场编排", "对本次会考的考生进行试场编排", 1, "第一步"},
              {"lblXSJYD", "县试卷预定", "预定县里备用的试卷、答题卡等", 2, "第一步"},
              {"lblKSXXSB", "考生报名信息上报", "", 3, "第二步"},
              {"lblKSZCSB", "考籍转出信息上报", "", 4, "第二步"},
              {"lblKSZRSB", "考籍转入信息上报", "", 5, "第二步"},
              {"lblSCXXSB", "试场信息上报", "", 6, "第二步"},
              {"lblSJYDSB", "试卷预定信息上报", "", 7, "第二步"}},
    .Datum = teqa::newDatum<THKBMData>,
    .BeforeOpen = kStepCaption,
};
