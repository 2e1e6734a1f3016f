#include "admin/SysUtilSFrm.h"

#include "admin/SysCopyMFrm.h"
#include "core/StdGlbal.h"
#include "exchange/ImportCheckFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/UserKind.h"
#include "shell/DialogEntries.h"
#include "shell/LinkSelectFrm.h"

namespace {

// The name-list check's target, kept for as long as the selector is open.
struct TImportTarget {
    TClientDataSet cdsImport;
    TImportTarget() { MakeImportCheckTarget(cdsImport); }
};

// A tool that belongs to the roll, for the signed-in user's school.
teqa::BeforeOpenStep RollDialog(const char* ADialog)
{
    return teqa::runs([ADialog] { teqa::openSchoolDialog(QLatin1String(ADialog), SchoolInfo.XXDM, SchoolInfo.XXMC); });
}

// The copy is the administrators' (the server checks each request); the others never see it.
const teqa::SessionRule kAdministrator = [] {
    return protocol::IsBureauAdmin(SysInfo.UserType) || protocol::IsSchoolAdmin(SysInfo.UserType);
};

const int kNone = teqa::kNoPage;

// The name list is checked against the school's roll in a dialog; the selector stays.
const auto kImportCheck = teqa::sets<TImportTarget>([](TImportTarget& t) {
    ShowImportCheck(QString(), QStringLiteral("学生名单校验"), QStringLiteral("xs_jbxx"), QStringLiteral("xsimport3.xls"), &t.cdsImport);
    return false;
});

} // namespace

const teqa::SelectorDesc kUtilitiesSelector = {
    .Title = "系统实用工具",
    .Links = {{"lblMDDR", "名单导入校验", "将Excel学生名单与本校学籍逐项比对，列出不一致的学生。", kNone, "", kImportCheck},
              {"lblSFZ", "身份证统计和校验", "统计本校学生身份证号的录入情况，检查重复和错误的身份证号。", kNone, "", RollDialog("ShowXsJbxxSFZForm")},
              {"lblXJFH", "学籍辅号统计和校验", "统计和检查本校学生的学籍辅号。", kNone, "", RollDialog("ShowXsJbxxXJFHForm")},
              {"lblPhotoImport", "照片导入", "从文件夹批量导入本校学生照片。", kNone, "", RollDialog("ShowXsJbxxPicInForm")},
              {"lblPhotoOut", "照片导出", "将本校学生照片导出到文件夹。", kNone, "", RollDialog("ShowXsJbxxPicOutForm")},
              {"lblBack", "学校当前学期数据备份", "将学校当前学期的全部数据备份到本地数据库，可以不连接服务器查看。", kNone, "", teqa::runs(ShowSysCopyManForm), {}, kAdministrator},
              {"lblSJLR", "数据录入进度查看", "", kNone, "", true},
              {"lblCJLR", "成绩录入进度查看", "", kNone, "", true},
              {"lblWXJD", "在外县区就读的本地学生", "", kNone, "", true},
              {"lblXFHD", "学分核对", "", kNone, "", true},
              {"lblXFQS", "学分缺失查询", "", kNone, "", true},
              {"lblDKAQ", "服务器端口安全性检查", "", kNone, "", true},
              {"lblJZP", "学生旧照片处理(教育局)", "", kNone, "", true}},
    .Datum = teqa::newDatum<TImportTarget>,
};
