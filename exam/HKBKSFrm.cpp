/*
 * Describes the two make-up menus, the school's and the county's, as tables of links to numbered
 * pages. Choosing a link runs its Step, which writes a caption into the THKBKData record made by
 * the menu's Datum entry.
 */
#include "exam/HKBKSFrm.h"

#include "shell/LinkSelectFrm.h"

namespace {

// The returned step keeps the pointer, not a copy of the text, and converts it only when run.
// AText must therefore outlive the table, as the string literals below do.
teqa::BeforeOpenStep Step(const char* AText)
{
    return teqa::sets<THKBKData>([AText](THKBKData& d) { d.StepCaption = QString::fromUtf8(AText); });
}

} // namespace

const teqa::SelectorDesc kMakeupSelector = {
    .Title = "会考补考(学校)",
    .Links = {{"lblBKBM", "第一步: 补考报名", "从不及格及未考过的学生名单中选择本次要补考的学生", 1, "", Step("补考报名")},
              {"lblBKSJYD", "第二步：补考试卷预定", "预定各补考科目的试卷", 2, "", Step("补考试卷预定")},
              {"lblBKHD", "第三步：补考报名核对", "查看各科目补考人数及试卷预定表", 3, "", Step("补考报名核对")},
              {"lblBKQK", "补考缺考登记", "登记补考时缺考的考生", 4, "", Step("补考缺考登记")},
              {"lblDYBQ", "打印试场标贴及桌贴", "本校补考考生所在试场的标贴及桌贴", 5, "", Step("打印试场标贴及桌贴")}},
    .Datum = teqa::newDatum<THKBKData, THKBMData>,
};

const teqa::SelectorDesc kCountyMakeupSelector = {
    .Title = "会考补考(县)",
    .Links = {{"lblBKSCBP", "补考试场编排", "对本次补考的考生进行试场编排", 1, "第一步", Step("补考试场编排")},
              {"lblXBKSJYD", "县补考试卷预定", "县教育局所需补考试卷预定", 2, "第二步", Step("县补考试卷预定")},
              {"lblBKKSSB", "补考考生信息上报", "补考考生及考场信息上报", 3, "第三步", Step("补考考生信息上报")},
              {"lblBKSJSB", "补考试卷预定信息上报", "", 4, "第三步", Step("试卷预定信息上报")},
              {"lblBKDC", "补考名单导出成Excel/DBF", "列表中的某列可通过表格的“数据集导出”菜单导出，也可导出成DBF", 5, "", false, {},
               Step("补考名单导出成Excel")},
              {"lblBKDY", "打印试场标贴及桌贴", "", 6, "", Step("打印试场标贴及桌贴")}},
    .Datum = teqa::newDatum<THKBKData, THKBMData>,
};
