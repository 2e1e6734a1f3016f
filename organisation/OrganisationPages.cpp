#include "organisation/OrganisationPages.h"

#include "organisation/XxBJMFrm.h"
#include "organisation/XxJYJMFrm.h"
#include "organisation/XxNjMFrm.h"
#include "organisation/XxXXCMFrm.h"
#include "organisation/XxXXMFrm.h"
#include "core/RmtSvrDm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

namespace {

// The grade and class setup in two steps: the grades of the school year, then the classes of the term.
const teqa::SelectorDesc kGradesClasses = {
    .Title = "年级班级设置",
    .Links = {{"lblNJ", "第一步: 年级设置", "设置当前学期的学校年级，每学年设置一次。", 1},
              {"lblBJ", "第二步: 班级设置",
               "设置当前学期学校开设的班级，每学期设置一次，在设置班级前必须先设置好年级。设置好班级后才能录入学生。", 2}},
};

} // namespace

void registerOrganisationPages(PageRegistry& registry)
{
    registry.registerPage<TXxJYJManForm, TManBase3Form>();
    registry.registerPage<TXxXXCodeManForm, TManBase3Form>();
    registry.registerPage<TXxXXManForm, TManBase3Form>();
    registry.registerSelector(QStringLiteral("TXxNJBJSelectForm"), kGradesClasses);
    registry.registerPage<TXxNjManForm, TManBase3Form>();
    registry.registerPage<TXxBjManForm, TManBase3Form>();
}

QString NoClassTypesText()
{
    return QStringLiteral("学校信息不全(附设教育类型不正确)。\r\n\r\n请咨询本地教育局学籍管理员，在[学校代码管理]中为本校选择附设教育类型");
}

QString MissingSchoolInfo(const TSchoolInfoResult& school)
{
    const QString text = QStringLiteral("学校信息不全(%1)。\r\n\r\n请先在[学校信息管理]中登记相应信息");
    if (school.QTDM.isEmpty() && school.SFGZB)
        return text.arg(QStringLiteral("高中会考学校代码未设置"));
    if (school.YJNZM.isEmpty() && (school.SFXXB || school.SFCZB || school.SFZCB))
        return text.arg(QStringLiteral("义务教育年制未设置"));
    return QString();
}
