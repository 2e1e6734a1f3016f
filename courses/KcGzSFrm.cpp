#include "courses/KcGzSFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "protocol/UserKind.h"

#include "platform/dataset/AppError.h"

#include <QEvent>
#include <QLabel>

namespace {

const char* const kGeneral = "普高";
const char* const kFirstStep = "第一步 非自选模块设置(必修、选修IA和部分IB模块)";
const char* const kSecondStep = "第二步 自选模块设置（选修IB、IC、II）";
const char* const kVocational = "职高";
constexpr int kNoPage = -1;

const teqa::SelectorDesc kSeniorCourseSetting = {
    .Title = "课程设置(高中)",
    .Links = {{"lblGZMK", "本校新课程模块代码维护", "学校在教育局初始化好的新课程必修模块基础上，增设本校开设的选修模块。", 1, kGeneral},
              {"lblGZKK", "1 当前学期班级模块开设", "(每学期设置一次)", 2, kFirstStep},
              {"lblRight", "2 成绩录入权限设置", "(指定成绩录入人,以行政班为单位录入成绩)", 6, kFirstStep},
              {"lblXXB", "1 选修班设置", "(教务处开设选修班，设置任课教师)", 3, kSecondStep},
              {"lblXKDJ", "2 学生选课登记", "(教务处登记学生选课结果，教师以教学班为单位录入成绩)", 4, kSecondStep},
              // The statistics of the electives open no page of this function.
              {"lblTjjs", "按模块和教师统计选课", "", kNoPage, kSecondStep},
              {"lblTjbj", "按班级统计选课", "", kNoPage, kSecondStep},
              {"Label4", "第一步: 职高课程设置", "", 5, kVocational},
              {"lblRightZG", "第二步: 成绩录入权限设置", "", 7, kVocational}},
};

// The caption each link hands its page.
struct Step {
    const char* Link;
    const char* Caption;
    bool General; // one of the general senior classes' steps
};
const Step kSteps[] = {{"lblGZMK", "本校新课程模块代码维护", true},
                       {"lblGZKK", "班级模块开设(非自选模块)", true},
                       {"lblRight", "成绩录入权限登记(非自选模块)", true},
                       {"lblXXB", "选修班设置", true},
                       {"lblXKDJ", "学生选课登记", true},
                       {"Label4", "职高课程设置", false},
                       {"lblRightZG", "成绩录入权限登记", false}};

} // namespace

TKcGzSelectForm::TKcGzSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(kSeniorCourseSetting, AControlForm, AIndex, ASheet)
{
    QLabel* close = Link("lblClose");
    NewPlacedLabel(this, "lblNote", QStringLiteral("注：在成绩录入前，教务处先设置好本校当前学期开设的课程(模块)及录入权限。"), close->x() - 20,
                   close->y() + 40, false);
}

void TKcGzSelectForm::AfterOpen()
{
    TLinkSelectForm::AfterOpen();
    const bool enabled = !protocol::IsSchool(SysInfo.UserType) || SchoolInfo.SFGZB;
    for (const Step& s : kSteps) {
        if (!s.General)
            continue;
        Link(s.Link)->setEnabled(enabled);
        if (auto* explain = findChild<QLabel*>(QLatin1String(s.Link) + QStringLiteral("Explain")))
            explain->setEnabled(enabled);
    }
}

void TKcGzSelectForm::OpenLink(const teqa::SelectorLink& ALink)
{
    if (ALink.TargetPage != kNoPage)
        TLinkSelectForm::OpenLink(ALink);
}

bool TKcGzSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (!link || event->type() != QEvent::MouseButtonRelease || link == Link("lblClose"))
        return TLinkSelectForm::eventFilter(watched, event);
    if (!link->isEnabled())
        return true;
    if (link == Link("lblGZMK")) {
        bool refused = false;
        UiSeams::Guard([&refused] {
            refused = protocol::IsSchoolUser(SysInfo.UserType);
            if (refused)
                throw AppError(QStringLiteral("普高新课程模块由管理员(教务处)设置，学校普通用户不能操作!"));
        });
        if (refused)
            return true;
    }
    for (const Step& s : kSteps) {
        if (link != Link(s.Link))
            continue;
        KcData.Caption = QString::fromUtf8(s.Caption);
        if (link == Link("Label4"))
            KcData.Mode = QStringLiteral("3");
    }
    PageParam = &KcData;
    return TLinkSelectForm::eventFilter(watched, event);
}
