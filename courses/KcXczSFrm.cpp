/*
 * Describes the menu of three course-setting steps, each of which fills a TXxKCData for the page
 * it opens and is subject to the same rule on the user and school.
 */
#include "courses/KcXczSFrm.h"

#include "core/StdGlbal.h"
#include "courses/KcData.h"
#include "protocol/UserKind.h"
#include "shell/LinkSelectFrm.h"

namespace {

// Evaluated when called, so it sees the session's current user; for a school, one of the three
// flags is enough.
const teqa::SessionRule kRunsClasses = [] {
    return !protocol::IsSchool(SysInfo.UserType) || SchoolInfo.SFXXB || SchoolInfo.SFCZB || SchoolInfo.SFZCB;
};

teqa::BeforeOpenStep Step(const char* ACaption)
{
    // Keeps the bare pointer, so ACaption must outlive the step, as a literal does.
    return teqa::sets<TXxKCData>([ACaption](TXxKCData& d) { d.Caption = QString::fromUtf8(ACaption); });
}

} // namespace

const teqa::SelectorDesc kCourseSettingSelector = {
    .Title = "课程设置(小学初中)",
    .Links = {{"lblXXKC", "第一步: 小学初中课程设置", "学校设置当前学期各班级开设的课程。每学期成绩录入前设置好。", 1, "", false, kRunsClasses,
               // The first step's page works on the primary and junior classes.
               teqa::sets<TXxKCData>([](TXxKCData& d) {
                   d.Caption = QStringLiteral("课程设置");
                   d.Mode.clear();
               })},
              {"lblFXCJ", "第二步：小学初中成绩分项设置", "如果本校某些课程采用课程分项登记成绩，则需要事先设置好，每学期成绩录入前设置好。", 2,
               "", false, kRunsClasses, Step("成绩分项设置")},
              {"lblRight", "第三步：成绩录入权限设置",
               "指定成绩录入人，缺省情况下任课教师为成绩录入人，也可以指定班主任录入本班所有成绩。学校管理员录入不需要设置。", 3, "", false,
               kRunsClasses, Step("成绩录入权限登记")}},
    .Datum = teqa::newDatum<TXxKCData>,
};
