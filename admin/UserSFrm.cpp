/*
 * Two tables describe the hub pages for users and rights, one for a school and one for the
 * education bureau. A link may carry a step made by Sets, which writes that link's caption and
 * flags into a TUserData record, and each table's Datum supplies the record. A step touches only
 * the fields its link names, so the others keep what they had.
 */
#include "admin/UserSFrm.h"

#include "admin/UserData.h"
#include "core/StdGlbal.h"
#include "shell/LinkSelectFrm.h"

namespace {

// What a link sets in the record; a later click overwrites only what its link sets.
struct TUserLink {
    const char* Caption = nullptr; // nullptr: the caption stays
    int IsStudent = -1;            // -1: left alone
    int IsSchool = -1;
    bool SetsAppId = false;
};

// The link is captured by value because the step outlives this call and its parameter.
teqa::BeforeOpenStep Sets(TUserLink ALink)
{
    return teqa::sets<TUserData>([ALink](TUserData& d) {
        if (ALink.Caption)
            d.Caption = QString::fromUtf8(ALink.Caption);
        // The int holds three states: -1 skips the field, 0 writes false, 1 writes true. The
        // parents' link passes 0 and not -1, so it clears the true left by an earlier click on the
        // students' link.
        if (ALink.IsStudent >= 0)
            d.IsStudent = ALink.IsStudent == 1;
        if (ALink.IsSchool >= 0)
            d.IsSchool = ALink.IsSchool == 1;
        // Read when the step runs, not when the tables are built during static initialisation.
        if (ALink.SetsAppId)
            d.AppId = SysInfo.AppId;
    });
}

const char* const kUsers = "第一步:用户与组管理";
const char* const kRights = "第二步:权限管理";

} // namespace

const teqa::SelectorDesc kSchoolUsersSelector = {
    .Title = "用户与权限管理(学校)",
    .Links = {{"lblGroup", "用户组管理", "学校用户组的增加、修改、删除、排序和组中用户的增减。", 1, kUsers},
              {"lblUser", "1.学校用户管理", "学校教职工用户的增加、修改和删除，用户在组中的增减。", 2, kUsers},
              {"lblStudent", "2.学生用户管理", "学生通过WEB访问系统的帐号，按班级批量生成。", 3, kUsers, Sets({.Caption = "学生用户管理", .IsStudent = 1})},
              {"lblParent", "3.家长用户管理", "家长通过WEB访问系统的帐号，按班级批量生成。", 3, kUsers, Sets({.Caption = "家长用户管理", .IsStudent = 0})},
              {"lblFunc", "功能权限分配", "把学籍系统的功能授权给用户组或用户。", 4, kRights,
               Sets({.Caption = "学籍系统功能权限分配", .IsSchool = 1, .SetsAppId = true})},
              {"lblClass", "班级管理权限分配", "设置用户在各功能中能管理的班级。", 5, kRights, Sets({.Caption = "班级管理权限设置"})},
              {"lblKC", "成绩录入权限分配(小学初中职高)", "设置教师录入哪些班级哪些课程的成绩。", 6, kRights, Sets({.Caption = "成绩录入权限设置"})},
              {"lblMK", "成绩录入权限分配(普高必修和IA模块)", "设置教师录入哪些班级哪些模块的成绩。", 7, kRights, Sets({.Caption = "模块成绩录入权限设置"})}},
    .Datum = teqa::newDatum<TUserData>,
};

// lblFunc and lblGLY set the same flag and AppId; in the record they differ only by Caption.
const teqa::SelectorDesc kBureauUsersSelector = {
    .Title = "用户与权限管理(教育局)",
    .Links = {{"lblGroup", "用户组管理", "教育局用户组的增加、删除和排序。", 1, kUsers, Sets({.Caption = "教育局用户组管理"})},
              {"lblUser", "用户管理", "教育局和中心校用户的增加、修改和删除，用户在组中的增减。", 2, kUsers, Sets({.Caption = "教育局用户管理"})},
              {"lblSchool", "学校管理权限(教育局普通用户和中心校用户)", "设置教育局普通用户和中心校用户能管理的学校。", 3,
               "第二步:学校管理权限", Sets({.Caption = "学校管理权限"})},
              {"lblFunc", "教育局普通用户", "把学籍系统的功能授权给教育局普通用户。", 4, "第三步:功能分配",
               Sets({.Caption = "教育局普通用户功能分配", .IsSchool = 0, .SetsAppId = true})},
              {"lblGLY", "学校管理员和中心校", "设置所有学校管理员和中心校用户具有的功能。", 5, "第三步:功能分配",
               Sets({.Caption = "学校管理员和中心校用户功能授权", .IsSchool = 0, .SetsAppId = true})}},
    .Datum = teqa::newDatum<TUserData>,
};
