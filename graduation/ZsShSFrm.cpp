/*
 * Describes the selector page as data: six links lead to three pages, two links to each. The two
 * links of a page carry different Stage steps, which write "1" or "2" into the StageKind of the
 * TZSData.
 */
#include "graduation/ZsShSFrm.h"

#include "graduation/ZsData.h"
#include "shell/LinkSelectFrm.h"

namespace {

const char* const kOut = "本县区毕业生外地就读审批";
const char* const kView = "各学校毕业生升学情况查看";
const char* const kReview = "新生录取审批";

teqa::BeforeOpenStep Stage(const char* AKind)
{
    // The lambda keeps the pointer and not the text, so AKind must outlive the step; string
    // literals do.
    return teqa::sets<TZSData>([AKind](TZSData& d) { d.StageKind = QLatin1String(AKind); });
}

} // namespace

const teqa::SelectorDesc kAdmissionReviewSelector = {
    .Title = "网上招生审批",
    .Links = {{"lblBYSXX", "小学", "本操作在学校录取新生后进行，小学和初中毕业生如升学在本县区就读不需要审批，如到外县区就读需要经过教育局审批。", 1,
               kOut, Stage("1")},
              {"lblBYSCZ", "初中", "", 1, kOut, Stage("2")},
              {"lblLocalXX", "小学", "", 2, kView, Stage("1")},
              {"lblLocalCZ", "初中", "", 2, kView, Stage("2")},
              {"lblLqCZ", "初一",
               "所有就读本县区的初一和高一学生需要经过县或市教育局审批。外地毕业生需要先经过生源地教育局审批通过。新生经过录取审批后，"
               "学校才可以进行分班和入库迁移档案。",
               3, kReview, Stage("1")},
              {"lblLqGZ", "高一", "", 3, kReview, Stage("2")}},
    .Datum = teqa::newDatum<TZSData>,
};
