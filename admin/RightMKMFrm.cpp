/*
 * Supplies the compulsory-module variant of the grade-entry rights page as a constant table for
 * the base form; beyond the table, the class differs from the course page only in its
 * ModeActionNeedsUser answer, which is false.
 */
#include "admin/RightMKMFrm.h"

#include "protocol/Admin.h"

namespace {

using teqa::ffHidden;

// The entries have to stay in the order TGradeRightKind declares them, as C++ demands of
// designated initialisers. MKM, MKSM and MKCount must also be spelled as in the descriptions
// below, since the base knows these fields by the names given here. ByCourse carries an extra XKM,
// hidden and without a column, beside the module's own code. Unlike the course table, Info is set
// here, so this page has an information line.
const TGradeRightKind kModules = {
    .Proc = &protocol::open_sys_right_mk::Proc,
    .Code = "MKM",
    .Name = "MKSM",
    .ClassCount = "MKCount",
    .Levels = {108, 208, 344, 431, 513},
    .Caption = "成绩录入权限设置(必修、IA模块)",
    .CourseAction = "按模块设置",
    .CourseHint = "",
    .CshHint = "根据用户缺省的任教年级和任教模块来设置",
    .NoClasses = "教师任教班级不存在，无法设置教师任教模块。如果您设置了\"限制在班级课程中选择\"选项，请尝试去掉该选项。",
    .NoCourses = "教师任教模块不存在，无法设置教师任教班级。\r\n\r\n如果您设置了\"限制在班级课程中选择\"选项，请尝试去掉该选项。",
    .PickCourses = "选择模块",
    .PickCoursesHint = "请选择%1老师任教%2的那些模块，选中后按确定返回。",
    .NoCourseChosen = "您没有选中任何模块，是否要清除当前老师的任教模块设置?",
    .PickClassesHint = "请选择%1老师任教那些班级的%2模块，选中后按确定返回。",
    .CopyToClassesConfirm = "是否确定将当前任教模块复制到选中的班级?",
    .CopyToCourses = "选择要复制到的模块",
    .CopyToCoursesHint = "请选择%1老师任教那些模块(非自选)，选中后按确定返回。",
    .CopyToCoursesConfirm = "是否确定当前任教班级复制到选中的模块?",
    .BzrConfirm = "按班主任初始化将采用由班主任录入一个班所有成绩的方式，保存后将清除%1的当前任教班级和模块设置，是否继续?\r\n\r\n"
                  "本功能只对班主任有效，在操作前请先设置好班级必修模块。",
    .CshConfirm = "默认初始化将根据用户信息中的主教学科和任教年级设置任教情况，保存后将清除%1的当前任教班级和课程设置，是否继续?\r\n\r\n"
                  "在操作前请先设置好班级必修模块。",
    .Info = "提示：本功能只针对非自选模块设置录入权限，学生自选模块按教学班录入。",
    .LimitHint = "如果您已经设置好了班级课程，选中后可以限制模块或班级时选择时的范围",
    .ByClass = {.DataSet = "cdsBJMK",
                .Fields = {{"Select", "选择", ftString, 1},
                           {"BJBH", "", ftString, 8, ffHidden},
                           {"BJMC", "任教班级", ftString, 20},
                           {"MKSM", "任教模块", ftString, 500},
                           {"MKCount", "任教课数", ftInteger},
                           {"CopyCalc", "操作", ftString, 4}},
                .Columns = {{"Select"}, {"BJMC"}, {"MKSM", "", 360}, {"MKCount"}, {"CopyCalc"}}},
    .ByCourse = {.DataSet = "cdsMKBJ",
                 .Fields = {{"Select", "选择", ftString, 1},
                            {"MKM", "模块码", ftString, 10},
                            {"MKSM", "任教模块", ftString, 30},
                            {"BJCount", "班级数目", ftInteger},
                            {"BJMC", "任教班级", ftString, 500},
                            {"CopyCalc", "操作", ftString, 4},
                            {"XKM", "", ftString, 10, ffHidden}},
                 .Columns = {{"Select"}, {"MKM"}, {"MKSM"}, {"BJCount"}, {"BJMC", "", 360}, {"CopyCalc"}}},
};

} // namespace

// Passes the table by reference, and the base keeps that reference for its whole life, so a
// temporary or local table would be left dangling here.
TRightMKManForm::TRightMKManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TRightGradeBaseForm(AControlForm, AIndex, ASheet, kModules)
{
}
