/*
 * Supplies the course variant of the grade-entry rights page: one constant table of procedure,
 * field names, texts and two grid descriptions, which the constructor hands to the base form
 * without adding behaviour of its own.
 */
#include "admin/RightKCMFrm.h"

#include "protocol/Admin.h"

namespace {

using teqa::ffHidden;

// Code, Name and ClassCount have to match field names in the descriptions below: XKM is in
// ByCourse, XKCount in ByClass, XKSM in both. XKSM is 500 wide in ByClass, where a row lists the
// courses of a class, but 40 in ByCourse, where it names one course and BJMC takes the long list.
// BJBH is hidden and absent from Columns, so it travels with the row unseen.
const TGradeRightKind kCourses = {
    .Proc = &protocol::open_sys_right_cj::Proc,
    .Code = "XKM",
    .Name = "XKSM",
    .ClassCount = "XKCount",
    .Levels = {138, 241, 344, 431, 513},
    .Caption = "成绩录入权限设置",
    .CourseAction = "按课程设置",
    .CourseHint = "按照课程设置任教权限",
    .CshHint = "根据用户缺省的任教年级和任教课程来设置",
    .NoClasses = "教师任教班级不存在，无法设置教师任教课程。如果您设置了\"限制在班级课程中选择\"选项，请尝试去掉该选项。",
    .NoCourses = "教师任教课程不存在，无法设置教师任教班级。\r\n\r\n如果您设置了\"限制在班级课程中选择\"选项，请尝试去掉该选项。",
    .PickCourses = "选择课程",
    .PickCoursesHint = "请选择%1老师任教%2的那些课程，选中后按确定返回。",
    .NoCourseChosen = "您没有选中任何课程，是否要清除当前老师的任教课程设置?",
    .PickClassesHint = "请选择%1老师任教那些班级的%2课程，选中后按确定返回。",
    .CopyToClassesConfirm = "是否确定将当前任教课程复制到选中的班级?",
    .CopyToCourses = "选择要复制到的课程",
    .CopyToCoursesHint = "请选择%1老师任教那些课程，选中后按确定返回。",
    .CopyToCoursesConfirm = "是否确定当前任教班级复制到选中的课程?",
    .BzrConfirm = "按班主任初始化将采用由班主任录入一个班所有成绩的方式，保存后将清除%1的当前任教班级和课程设置，是否继续?\r\n\r\n"
                  "本功能只对班主任有效，在操作前请先设置好班级课程。",
    .CshConfirm = "默认初始化将根据用户信息中的主教学科和任教年级设置任教情况，保存后将清除%1的当前任教班级和课程设置，是否继续?\r\n\r\n"
                  "在操作前请先设置好班级课程。",
    .Info = nullptr,
    .LimitHint = "",
    .ByClass = {.DataSet = "cdsBJKC",
                .Fields = {{"Select", "选择", ftString, 1},
                           {"BJBH", "", ftString, 8, ffHidden},
                           {"BJMC", "任教班级", ftString, 20},
                           {"XKCount", "任教课数", ftInteger},
                           {"XKSM", "任教课程", ftString, 500},
                           {"CopyCalc", "操作", ftString, 4}},
                .Columns = {{"Select"}, {"BJMC"}, {"XKCount"}, {"XKSM", "", 360}, {"CopyCalc"}}},
    .ByCourse = {.DataSet = "cdsKCBJ",
                 .Fields = {{"Select", "选择", ftString, 1},
                            {"XKM", "学科码", ftString, 10},
                            {"XKSM", "任教课程", ftString, 40},
                            {"BJCount", "任教班数", ftInteger},
                            {"BJMC", "任教班级", ftString, 500},
                            {"CopyCalc", "操作", ftString, 4}},
                 .Columns = {{"Select"}, {"XKM"}, {"XKSM"}, {"BJCount"}, {"BJMC", "", 360}, {"CopyCalc"}}},
};

} // namespace

// The base stores a reference to the table, not a copy, so the table has to outlive the form; at
// namespace scope it does.
TRightKCManForm::TRightKCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TRightGradeBaseForm(AControlForm, AIndex, ASheet, kCourses)
{
}
