#include "courses/CjSFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "protocol/UserKind.h"

#include "platform/dataset/AppError.h"

#include <QEvent>
#include <QLabel>

namespace {

const teqa::SelectorDesc kCjGradeEntry = {
    .Title = "学生成绩录入",
    .Links = {{"lblQMXXCZ", "期末成绩录入", "(任课教师登记每学期期末成绩)", 1, "小学初中"},
              {"lblZK", "中考成绩录入", "(班主任登记初中中考成绩)", 1, "小学初中"},
              {"lblBYKS", "学(毕)业成绩录入",
               "(任课教师登记小学和初中毕业学期成绩，也可以根据教育局或教导处统一设置登记在期末成绩里)", 1, "小学初中"},
              {"lblMK", "新课程模块成绩与修习情况录入", "(任课教师登记模块成绩)", 2, "普高"},
              {"lblGK", "高考成绩录入", "(班主任登记高三高考成绩)", 1, "普高"},
              {"lblHK", "会考成绩查看", "(普高会考成绩由省会考办统一提供，学校只能查看)", 4, "普高"},
              {"lblQMGZ", "期末成绩录入", "(任课教师登记职高期末成绩)", 1, "职高"},
              {"lblBK", "补(缓、缺)考录入", "(教务处登记)", 3, "其他"}},
};

// What each entry sets in the record; an entry not listed changes nothing.
struct Entry {
    const char* Link;
    const char* ExamTypeCode;
    const char* ExamTypeName;
    int Stage; // 0 leaves StageCode, 1 clears it, 2 sets 
};
const Entry kEntries[] = {{"lblQMXXCZ", "10", "期末考试", 1}, {"lblQMGZ", "10", "期末考试", 2}, {"lblBYKS", "23", "毕业考试", 0},
                          {"lblZK", "21", "中考", 0},         {"lblGK", "22", "高考", 0},       {"lblMK", "24", "模块测试", 0}};

} // namespace

TCjSelectForm::TCjSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(kCjGradeEntry, AControlForm, AIndex, ASheet)
{
}

void TCjSelectForm::AfterOpen()
{
    TLinkSelectForm::AfterOpen();
    // Bureau and central-school users enter every stage's grades.
    const bool school = protocol::IsSchool(SysInfo.UserType);
    const bool primaryJunior = SchoolInfo.SFXXB || SchoolInfo.SFCZB || SchoolInfo.SFZCB;
    const std::pair<const char*, bool> rules[] = {{"lblQMXXCZ", primaryJunior},
                                                  {"lblZK", primaryJunior},
                                                  {"lblBYKS", primaryJunior},
                                                  {"lblQMGZ", SchoolInfo.SFZGB},
                                                  {"lblMK", SchoolInfo.SFGZB},
                                                  {"lblHK", SchoolInfo.SFGZB},
                                                  {"lblGK", SchoolInfo.SFZGB || SchoolInfo.SFGZB}};
    for (const auto& [name, runs] : rules) {
        Link(name)->setEnabled(!school || runs);
        // The link's own colour would hide that it is off.
        Link(name)->setStyleSheet(!school || runs ? QStringLiteral("color: blue") : QStringLiteral("color: gray"));
        if (auto* explain = findChild<QLabel*>(QLatin1String(name) + QStringLiteral("Explain")))
            explain->setEnabled(!school || runs);
    }
}

bool TCjSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (!link || event->type() != QEvent::MouseButtonRelease)
        return TLinkSelectForm::eventFilter(watched, event);
    if (!link->isEnabled())
        return true;
    if (link == Link("lblBK")) {
        bool refused = false;
        UiSeams::Guard([&refused] {
            refused = protocol::IsSchoolUser(SysInfo.UserType);
            if (refused)
                throw AppError(QStringLiteral("补(缓、缺)考只能由管理员(教务处)录入，学校普通用户不能操作!"));
        });
        if (refused)
            return true;
        XSCJData.PageCaption = QStringLiteral("补(缓、缺)考录入");
    }
    for (const Entry& e : kEntries) {
        if (link != Link(e.Link))
            continue;
        XSCJData.ExamTypeCode = QString::fromLatin1(e.ExamTypeCode);
        XSCJData.ExamTypeName = QString::fromUtf8(e.ExamTypeName);
        if (e.Stage == 1)
            XSCJData.StageCode.clear();
        else if (e.Stage == 2)
            XSCJData.StageCode = QStringLiteral("3");
    }
    if (link != Link("lblClose"))
        PageParam = &XSCJData;
    return TLinkSelectForm::eventFilter(watched, event);
}
