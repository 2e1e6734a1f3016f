#include "courses/KcXczSFrm.h"

#include "core/StdGlbal.h"
#include "protocol/UserKind.h"

#include <QEvent>
#include <QLabel>

namespace {

const teqa::SelectorDesc kCourseSetting = {
    .Title = "课程设置(小学初中)",
    .Links = {{"lblXXKC", "第一步: 小学初中课程设置", "学校设置当前学期各班级开设的课程。每学期成绩录入前设置好。", 1},
              {"lblFXCJ", "第二步：小学初中成绩分项设置",
               "如果本校某些课程采用课程分项登记成绩，则需要事先设置好，每学期成绩录入前设置好。", 2},
              {"lblRight", "第三步：成绩录入权限设置",
               "指定成绩录入人，缺省情况下任课教师为成绩录入人，也可以指定班主任录入本班所有成绩。学校管理员录入不需要设置。", 3}},
};

// The caption each step's page shows.
const QList<QPair<const char*, QString>>& StepCaptions()
{
    static const QList<QPair<const char*, QString>> captions{{"lblXXKC", QStringLiteral("课程设置")},
                                                             {"lblFXCJ", QStringLiteral("成绩分项设置")},
                                                             {"lblRight", QStringLiteral("成绩录入权限登记")}};
    return captions;
}

} // namespace

TKcXczSelectForm::TKcXczSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(kCourseSetting, AControlForm, AIndex, ASheet)
{
}

void TKcXczSelectForm::AfterOpen()
{
    TLinkSelectForm::AfterOpen();
    const bool school = protocol::IsSchool(SysInfo.UserType);
    const bool enabled = !school || SchoolInfo.SFXXB || SchoolInfo.SFCZB || SchoolInfo.SFZCB;
    for (const auto& [name, caption] : StepCaptions()) {
        Link(name)->setEnabled(enabled);
        if (auto* explain = findChild<QLabel*>(QLatin1String(name) + QStringLiteral("Explain")))
            explain->setEnabled(enabled);
    }
}

bool TKcXczSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (const auto& [name, caption] : StepCaptions()) {
            if (watched != Link(name))
                continue;
            if (!Link(name)->isEnabled())
                return true;
            KcData.Caption = caption;
            // The first step's page works on the primary and junior classes.
            if (QLatin1String(name) == QLatin1String("lblXXKC"))
                KcData.Mode.clear();
            PageParam = &KcData;
        }
    }
    return TLinkSelectForm::eventFilter(watched, event);
}
