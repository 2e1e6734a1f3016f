/*
 * Describes a selector page as plain data: a title, a note and a list of links gathered under
 * headings, each link with a page number and a step to run before that page opens. The steps fill
 * a fresh TXxKCData with the caption, and in one case the mode, that the opened page reads. One
 * shared rule decides for whom the links to the general classes apply.
 */
#include "courses/KcGzSFrm.h"

#include "core/StdGlbal.h"
#include "courses/KcData.h"
#include "protocol/UserKind.h"
#include "shell/LinkSelectFrm.h"

#include "platform/dataset/AppError.h"

namespace {

const char* const kGeneral = "普高";
const char* const kFirstStep = "第一步 非自选模块设置(必修、选修IA和部分IB模块)";
const char* const kSecondStep = "第二步 自选模块设置（选修IB、IC、II）";
const char* const kVocational = "职高";

// SysInfo and SchoolInfo are read when the rule is called, not when this constant is built. A user
// whose type is not a school passes whatever SFGZB says; a school passes when SFGZB is true.
const teqa::SessionRule kGeneralClasses = [] { return !protocol::IsSchool(SysInfo.UserType) || SchoolInfo.SFGZB; };

// The step's page shows ACaption; AMode "3" makes it the vocational classes' page.
teqa::BeforeOpenStep Step(const char* ACaption, const char* AMode = nullptr)
{
    // The lambda copies the two pointers, not the text, so callers must pass strings that outlive
    // it, such as literals. With AMode null the datum keeps the mode it came with.
    return teqa::sets<TXxKCData>([=](TXxKCData& d) {
        d.Caption = QString::fromUtf8(ACaption);
        if (AMode)
            d.Mode = QLatin1String(AMode);
    });
}

// The school's own modules are the administrators' (the academic office's).
const auto kSchoolModules = teqa::sets<TXxKCData>([](TXxKCData& d) {
    // The throw comes before the caption is set, so a refused user leaves the datum untouched.
    if (protocol::IsSchoolUser(SysInfo.UserType))
        throw AppError(QStringLiteral("普高新课程模块由管理员(教务处)设置，学校普通用户不能操作!"));
    d.Caption = QStringLiteral("本校新课程模块代码维护");
});

} // namespace

const teqa::SelectorDesc kSeniorCourseSelector = {
    .Title = "课程设置(高中)",
    .Links = {{"lblGZMK", "本校新课程模块代码维护", "学校在教育局初始化好的新课程必修模块基础上，增设本校开设的选修模块。", 1, kGeneral, kSchoolModules, kGeneralClasses},
              {"lblGZKK", "1 当前学期班级模块开设", "(每学期设置一次)", 2, kFirstStep, Step("班级模块开设(非自选模块)"), kGeneralClasses},
              {"lblRight", "2 成绩录入权限设置", "(指定成绩录入人,以行政班为单位录入成绩)", 6, kFirstStep, Step("成绩录入权限登记(非自选模块)"), kGeneralClasses},
              {"lblXXB", "1 选修班设置", "(教务处开设选修班，设置任课教师)", 3, kSecondStep, Step("选修班设置"), kGeneralClasses},
              {"lblXKDJ", "2 学生选课登记", "(教务处登记学生选课结果，教师以教学班为单位录入成绩)", 4, kSecondStep, Step("学生选课登记"), kGeneralClasses},
              // The statistics open no page of this function: shown greyed, not as links that do nothing.
              {"lblTjjs", "按模块和教师统计选课", "", teqa::kNoPage, kSecondStep, true},
              {"lblTjbj", "按班级统计选课", "", teqa::kNoPage, kSecondStep, true},
              {"Label4", "第一步: 职高课程设置", "", 5, kVocational, Step("职高课程设置", "3")},
              {"lblRightZG", "第二步: 成绩录入权限设置", "", 7, kVocational, Step("成绩录入权限登记")}},
    .Datum = teqa::newDatum<TXxKCData>,
    .Note = "注：在成绩录入前，教务处先设置好本校当前学期开设的课程(模块)及录入权限。",
};
