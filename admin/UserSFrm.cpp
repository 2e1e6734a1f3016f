#include "admin/UserSFrm.h"

#include "core/StdGlbal.h"
#include "shell/ControlFrm.h"

#include <QEvent>
#include <QLabel>

namespace {

const teqa::SelectorDesc kSchool = {
    .Title = "用户与权限管理(学校)",
    .Links = {{"lblGroup", "用户组管理", "学校用户组的增加、修改、删除、排序和组中用户的增减。", 1, "第一步:用户与组管理"},
              {"lblUser", "1.学校用户管理", "学校教职工用户的增加、修改和删除，用户在组中的增减。", 2, "第一步:用户与组管理"},
              {"lblStudent", "2.学生用户管理", "学生通过WEB访问系统的帐号，按班级批量生成。", 3, "第一步:用户与组管理"},
              {"lblParent", "3.家长用户管理", "家长通过WEB访问系统的帐号，按班级批量生成。", 3, "第一步:用户与组管理"},
              {"lblFunc", "功能权限分配", "把学籍系统的功能授权给用户组或用户。", 4, "第二步:权限管理"},
              {"lblClass", "班级管理权限分配", "设置用户在各功能中能管理的班级。", 5, "第二步:权限管理"},
              {"lblKC", "成绩录入权限分配(小学初中职高)", "设置教师录入哪些班级哪些课程的成绩。", 6, "第二步:权限管理"},
              {"lblMK", "成绩录入权限分配(普高必修和IA模块)", "设置教师录入哪些班级哪些模块的成绩。", 7, "第二步:权限管理"}},
};

const QList<TUserSelectBaseForm::LinkData> kSchoolData{
    {.Link = "lblGroup"},
    {.Link = "lblUser"},
    {.Link = "lblStudent", .Caption = "学生用户管理", .IsStudent = 1},
    {.Link = "lblParent", .Caption = "家长用户管理", .IsStudent = 0},
    {.Link = "lblFunc", .Caption = "学籍系统功能权限分配", .IsSchool = 1, .SetsAppId = true},
    {.Link = "lblClass", .Caption = "班级管理权限设置"},
    {.Link = "lblKC", .Caption = "成绩录入权限设置"},
    {.Link = "lblMK", .Caption = "模块成绩录入权限设置"},
};

const teqa::SelectorDesc kBureauSelector = {
    .Title = "用户与权限管理(教育局)",
    .Links = {{"lblGroup", "用户组管理", "教育局用户组的增加、删除和排序。", 1, "第一步:用户与组管理"},
              {"lblUser", "用户管理", "教育局和中心校用户的增加、修改和删除，用户在组中的增减。", 2, "第一步:用户与组管理"},
              {"lblSchool", "学校管理权限(教育局普通用户和中心校用户)", "设置教育局普通用户和中心校用户能管理的学校。", 3,
               "第二步:学校管理权限"},
              {"lblFunc", "教育局普通用户", "把学籍系统的功能授权给教育局普通用户。", 4, "第三步:功能分配"},
              {"lblGLY", "学校管理员和中心校", "设置所有学校管理员和中心校用户具有的功能。", 5, "第三步:功能分配"}},
};

const QList<TUserSelectBaseForm::LinkData> kBureauData{
    {.Link = "lblGroup", .Caption = "教育局用户组管理"},
    {.Link = "lblUser", .Caption = "教育局用户管理"},
    {.Link = "lblSchool", .Caption = "学校管理权限"},
    {.Link = "lblFunc", .Caption = "教育局普通用户功能分配", .IsSchool = 0, .SetsAppId = true},
    {.Link = "lblGLY", .Caption = "学校管理员和中心校用户功能授权", .IsSchool = 0, .SetsAppId = true},
};

} // namespace

TUserSelectBaseForm::TUserSelectBaseForm(const teqa::SelectorDesc& ADesc, const QList<LinkData>& AData, TControlForm* AControlForm,
                                         int AIndex, QWidget* ASheet)
    : TLinkSelectForm(ADesc, AControlForm, AIndex, ASheet), m_data(AData)
{
}

void TUserSelectBaseForm::PageActivated(const void* AParam, int APrevPage)
{
    TLinkSelectForm::PageActivated(AParam, APrevPage);
    ShowReadOnlyState(ControlPanel);
}

bool TUserSelectBaseForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (const LinkData& d : m_data) {
            if (watched != Link(d.Link))
                continue;
            if (d.Caption)
                UserData.Caption = QString::fromUtf8(d.Caption);
            if (d.IsStudent >= 0)
                UserData.IsStudent = d.IsStudent == 1;
            if (d.IsSchool >= 0)
                UserData.IsSchool = d.IsSchool == 1;
            if (d.SetsAppId)
                UserData.AppId = SysInfo.AppId;
            PageParam = &UserData;
        }
    }
    return TLinkSelectForm::eventFilter(watched, event);
}

TUserSelectForm::TUserSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TUserSelectBaseForm(kSchool, kSchoolData, AControlForm, AIndex, ASheet)
{
}

TUserSelectJyjForm::TUserSelectJyjForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TUserSelectBaseForm(kBureauSelector, kBureauData, AControlForm, AIndex, ASheet)
{
}
