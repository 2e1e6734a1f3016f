#include "graduation/BySFrm.h"

#include "core/StdGlbal.h"
#include "graduation/ByData.h"
#include "protocol/UserKind.h"
#include "shell/LinkSelectFrm.h"
#include "shell/SelectXNFrm.h"

#include <QDialog>

namespace {

const char* const kStep1 = "第一步:毕(结)业登记";
const char* const kStep2 = "第二步:毕业去向登记";
const teqa::SessionRule kBureau = [] { return protocol::IsBureau(SysInfo.UserType); };
// A school registers the graduation of the class kinds it runs; a central school that runs no
// general senior classes has none of them to register.
const teqa::SessionRule kOtherClasses = [] {
    return protocol::IsBureau(SysInfo.UserType) || protocol::IsCentralSchool(SysInfo.UserType) || SchoolInfo.SFXXB || SchoolInfo.SFCZB
           || SchoolInfo.SFZCB || SchoolInfo.SFZGB;
};
const teqa::SessionRule kGeneralSenior = [] { return protocol::IsBureau(SysInfo.UserType) || SchoolInfo.SFGZB; };

} // namespace

const teqa::SelectorDesc kGraduationSelector = {
    .Title = "毕业信息登记",
    .Links = {{"lblBYXC", "毕(结)业登记(小学初中职高)",
               "本操作在学年末进行。学生毕业后，其学籍和档案信息不能再进行修改。在所有学校的毕业班学生毕结业后，整个系统才能升级到新的学年。",
               1, kStep1, false, kOtherClasses},
              {"lblBYGZ", "毕(结)业登记(普高)", "", 2, kStep1, false, kGeneralSenior},
              {"lblJY", "结业转毕业(教育局)", "", 3, kStep1, false, kBureau, teqa::sets<TBYData>([](TBYData& d) {
                   return SelectXN(QStringLiteral("请选择学生结业学年，选中后按确定返回。"), d.SchoolYear) == QDialog::Accepted;
               })},
              {"lblBF", "补发毕(结)业证书(教育局)",
               "如果学生补考通过，可以重新将该生设置为毕业并补发毕业证书。学校用户不能使用此功能。", 4, kStep1, false, kBureau},
              {"lblQX", "毕业去向登记", "本操作在学年初进行，在操作前需先进行毕结业登记。", 5, kStep2}},
    .Datum = teqa::newDatum<TBYData>,
    .GreyOff = true,
};
