#include "admin/ConfigSFrm.h"

#include "admin/CfgData.h"
#include "core/StdGlbal.h"
#include "protocol/Admin.h"
#include "protocol/SystemSettings.h"
#include "shell/LinkSelectFrm.h"

// Opens the general settings dialog; defined with the dialog.
int ShowConfigCommonForm();

namespace {

// Every link: its page shows the link's caption and edits the ordinary users' column.
const teqa::BeforeOpenStep kLinkCaption = teqa::sets<TCfgData>([](TCfgData& d, const teqa::SelectorLink& l) {
    d.Caption = QString::fromUtf8(l.Caption);
    d.IsBureau = false;
});

// A page whose caption is ACaption ("%s" takes the current school year), of the administrators'
// column when ABureau.
teqa::BeforeOpenStep Sets(const char* ACaption, bool ABureau)
{
    return teqa::sets<TCfgData>([=](TCfgData& d) {
        d.Caption = QString::fromUtf8(ACaption).replace(QStringLiteral("%s"), SysInfo.XN);
        d.IsBureau = ABureau;
    });
}

} // namespace

// A school's account holding the bureau's settings keeps its own approval levels there; the
// schools' limits are set over them, and the permissions by those who set either side.
static bool KeepsLimits() { return protocol::KeepsSchoolLimits(SysInfo.UserType); }
static bool SetsPermissions() { return protocol::SetsPermissions(SysInfo.UserType); }

const teqa::SelectorDesc kBureauSettingsSelector = {
    .Title = "系统设置(教育局)",
    .Links = {{"lblCommon", "常规设置", "有关学生基本信息、学籍变更、成绩课程、普高素质评价等常用设置", teqa::kNoPage, "", false,
               [] { return protocol::KeepsCountySettings(SysInfo.UserType); }, teqa::runs([] { ShowConfigCommonForm(); })},
              {"lblSP", "各校学籍变更审批设置", "设置各校在各类学籍变更时是否需要审批", 1},
              {"lblZS", "各校学生人数控制", "设置各校的学生总数，新学年开始时要先设置好小一、初一、高一的总人数", 2, "", false, KeepsLimits,
               Sets("%s学年各校学生人数设置", false)},
              {"lblXS", "各校学生基本信息字段修改设置", "设置各校管理员是否允许修改学生信息字段", 3, "", Sets("学生基本信息字段修改设置", true),
               SetsPermissions},
              {"lblSZ", "各校小学初中职高综合素质评价项目设置", "设置小学初中职高综合素质评价项目", 4, "", false, {},
               Sets("小学初中职高综合素质评价项目设置", false)},
              {"lblPJ", "各年级普高综合素质评价等第比例设置", "设置普高各年级的综合素质评价等第比例", 5, "", false, KeepsLimits},
              {"lblZP", "各班学生照片修改设置", "设置学校管理员可以修改那些学生的照片", 6, "", Sets("学生照片修改设置", true),
               SetsPermissions}},
    .Datum = teqa::newDatum<TCfgData>,
    .BeforeOpen = kLinkCaption,
};

const teqa::SelectorDesc kSchoolSettingsSelector = {
    .Title = "系统设置(学校)",
    .Links = {{"lblXS", "学生基本信息字段修改设置", "设置本校普通用户能否修改学生信息字段", 1},
              {"lblZP", "学生照片修改设置", "设置本校普通用户可以修改那些学生的照片", 2}},
    .Datum = teqa::newDatum<TCfgData>,
    .BeforeOpen = kLinkCaption,
};
