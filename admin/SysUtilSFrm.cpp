#include "admin/SysUtilSFrm.h"

#include "admin/SysCopyMFrm.h"
#include "core/StdGlbal.h"
#include "exchange/ImportCheckFrm.h"
#include "protocol/UserKind.h"
#include "shell/DialogEntries.h"

#include <QLabel>

namespace {

const teqa::SelectorDesc kUtilities = {
    .Title = "系统实用工具",
    .Links = {{"lblMDDR", "名单导入校验", "将Excel学生名单与本校学籍逐项比对，列出不一致的学生。", 0},
              {"lblSFZ", "身份证统计和校验", "统计本校学生身份证号的录入情况，检查重复和错误的身份证号。", 0},
              {"lblXJFH", "学籍辅号统计和校验", "统计和检查本校学生的学籍辅号。", 0},
              {"lblPhotoImport", "照片导入", "从文件夹批量导入本校学生照片。", 0},
              {"lblPhotoOut", "照片导出", "将本校学生照片导出到文件夹。", 0},
              {"lblBack", "学校当前学期数据备份", "将学校当前学期的全部数据备份到本地数据库，可以不连接服务器查看。", 0},
              {"lblSJLR", "数据录入进度查看", "", 0, "", true},
              {"lblCJLR", "成绩录入进度查看", "", 0, "", true},
              {"lblWXJD", "在外县区就读的本地学生", "", 0, "", true},
              {"lblXFHD", "学分核对", "", 0, "", true},
              {"lblXFQS", "学分缺失查询", "", 0, "", true},
              {"lblDKAQ", "服务器端口安全性检查", "", 0, "", true},
              {"lblJZP", "学生旧照片处理(教育局)", "", 0, "", true}},
};

// The tools that belong to the roll, by their links.
const struct {
    const char* Link;
    const char* Dialog;
} kRollDialogs[] = {{"lblSFZ", "ShowXsJbxxSFZForm"},
                    {"lblXJFH", "ShowXsJbxxXJFHForm"},
                    {"lblPhotoImport", "ShowXsJbxxPicInForm"},
                    {"lblPhotoOut", "ShowXsJbxxPicOutForm"}};

} // namespace

TSysUtilSelectForm::TSysUtilSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(kUtilities, AControlForm, AIndex, ASheet)
{
    MakeImportCheckTarget(cdsImport);
}

void TSysUtilSelectForm::AfterOpen()
{
    TLinkSelectForm::AfterOpen();
    // The copy is the administrators' (the server checks each request); the others never see it.
    const bool administrator = protocol::IsBureauAdmin(SysInfo.UserType) || protocol::IsSchoolAdmin(SysInfo.UserType);
    Link("lblBack")->setVisible(administrator);
}

void TSysUtilSelectForm::OpenLink(const teqa::SelectorLink& ALink)
{
    const QString link = QLatin1String(ALink.Name);
    if (link == QLatin1String("lblMDDR")) {
        ShowImportCheck(QString(), QStringLiteral("学生名单校验"), QStringLiteral("xs_jbxx"), QStringLiteral("xsimport3.xls"), &cdsImport);
        return;
    }
    if (link == QLatin1String("lblBack")) {
        ShowSysCopyManForm();
        return;
    }
    for (const auto& d : kRollDialogs)
        if (link == QLatin1String(d.Link))
            teqa::openSchoolDialog(QLatin1String(d.Dialog), SchoolInfo.XXDM, SchoolInfo.XXMC);
}
