/*
 * Builds the table behind the grade entry selector, where a link pairs its texts with a step that
 * fills a TXSCJData and, for all but the make-ups, a rule on the user and his school. Exam makes
 * the steps that set the exam type and stage; kMakeUp sets a page caption instead, or refuses. The
 * steps and rules are stored as callables, so building the table reads no session or school data.
 */
#include "courses/CjSFrm.h"

#include "core/StdGlbal.h"
#include "protocol/Modules.h"
#include "protocol/UserKind.h"
#include "shell/LinkSelectFrm.h"

#include "platform/dataset/AppError.h"

namespace {

// Bureau and central-school users enter every stage's grades; a school user those of the class
// kinds his school runs.
teqa::SessionRule SchoolRuns(bool (*AKinds)())
{
    // The function pointer is captured, not its result, so the school's flags are read when the
    // rule runs.
    return [AKinds] { return !protocol::IsSchool(SysInfo.UserType) || AKinds(); };
}
bool PrimaryJunior() { return SchoolInfo.SFXXB || SchoolInfo.SFCZB || SchoolInfo.SFZCB; }
bool Vocational() { return SchoolInfo.SFZGB; }
bool General() { return SchoolInfo.SFGZB; }
bool Senior() { return SchoolInfo.SFZGB || SchoolInfo.SFGZB; }

// Two links share exam code "10" and differ only here: Cleared empties StageCode, Vocational sets
// "3". Kept leaves whatever the datum already holds.
enum class Stage { Kept, Cleared, Vocational };

teqa::BeforeOpenStep Exam(const char* ACode, const char* AName, Stage AStage = Stage::Kept)
{
    return teqa::sets<TXSCJData>([=](TXSCJData& d) {
        d.ExamTypeCode = QLatin1String(ACode);
        d.ExamTypeName = QString::fromUtf8(AName);
        if (AStage == Stage::Cleared)
            d.StageCode.clear();
        else if (AStage == Stage::Vocational)
            d.StageCode = QStringLiteral("3");
    });
}

// The make-ups are entered by the academic office: the entry stands for everyone, and a teacher
// is told so when he chooses it.
const auto kMakeUp = teqa::sets<TXSCJData>([](TXSCJData& d) {
    // Thrown before the caption is set, so a refused user leaves the datum unchanged.
    if (protocol::IsSchoolUser(SysInfo.UserType))
        throw AppError(QString::fromUtf8(protocol::kMakeUpsAdminsOnly));
    d.PageCaption = QStringLiteral("补(缓、缺)考录入");
});

} // namespace

const teqa::SelectorDesc kGradeEntrySelector = {
    .Title = "学生成绩录入",
    .Links = {{"lblQMXXCZ", "期末成绩录入", "(任课教师登记每学期期末成绩)", 1, "小学初中", Exam("10", "期末考试", Stage::Cleared), SchoolRuns(PrimaryJunior)},
              {"lblZK", "中考成绩录入", "(班主任登记初中中考成绩)", 1, "小学初中", Exam("21", "中考"), SchoolRuns(PrimaryJunior)},
              {"lblBYKS", "学(毕)业成绩录入", "(任课教师登记小学和初中毕业学期成绩，也可以根据教育局或教导处统一设置登记在期末成绩里)", 1,
               "小学初中", Exam("23", "毕业考试"), SchoolRuns(PrimaryJunior)},
              {"lblMK", "新课程模块成绩与修习情况录入", "(任课教师登记模块成绩)", 2, "普高", Exam("24", "模块测试"), SchoolRuns(General)},
              {"lblGK", "高考成绩录入", "(班主任登记高三高考成绩)", 1, "普高", Exam("22", "高考"), SchoolRuns(Senior)},
              {"lblHK", "会考成绩查看", "(普高会考成绩由省会考办统一提供，学校只能查看)", 4, "普高", false, SchoolRuns(General)},
              {"lblQMGZ", "期末成绩录入", "(任课教师登记职高期末成绩)", 1, "职高", Exam("10", "期末考试", Stage::Vocational), SchoolRuns(Vocational)},
              {"lblBK", "补(缓、缺)考录入", "(教务处登记)", 3, "其他", kMakeUp}},
    .Datum = teqa::newDatum<TXSCJData>,
    .GreyOff = true,
};
