/*
 * Describes the exempt schools' selector as data: five links, each with a step that fills the
 * shared TMKData before its page opens.
 */
#include "exam/MkSelectFrm.h"

#include "exam/SelectXKDlgFrm.h"
#include "shell/LinkSelectFrm.h"

#include <QDialog>

namespace {

// AAsksSubject: the step first asks for its subject; cancelled, the selector stays.
teqa::BeforeOpenStep Step(const char* ACaption, bool AAsksSubject = false)
{
    // The lambda keeps ACaption as a bare pointer, so it must outlive the selector, as the string
    // literals below do.
    return teqa::sets<TMKData>([=](TMKData& d) {
        if (AAsksSubject) {
            // The choice goes into a local first, so a cancelled dialog leaves the datum's subject
            // and caption as they were.
            TXkChoice choice;
            if (SelectXk(choice) != QDialog::Accepted)
                return false;
            d.SubjectName = choice.SubjectName;
            d.SubjectCode = choice.SubjectCode;
            d.SubjectCategory = choice.SubjectCategory;
        }
        d.StepCaption = QString::fromUtf8(ACaption);
        return true;
    });
}

} // namespace

const teqa::SelectorDesc kExemptSelector = {
    .Title = "免考成绩处理",
    .Links = {{"lblDF1", "第一步:第一次登分", "选择科目，按考号或试场提取考生，录入第一次成绩", 1, "", Step("免考第一次登分", true)},
              {"lblDF2", "第二步:第二次登分", "选择科目，由另一人独立录入第二次成绩", 2, "", Step("免考第二次登分", true)},
              {"lblJD", "第三步:二次登分校对", "逐个考生比较两次登分，确定最后成绩", 3, "", Step("免考二次登分校对")},
              {"lblDR", "免考成绩导入", "从EXCEL表导入最后成绩，代替两次登分和校对", 4, "", Step("免考成绩导入")},
              {"lblHD", "第四步:总分划等", "设置A、B、C等分数线，将校对后的总分划为A、B、C、E四等", 5, "", Step("总分划等")}},
    .Datum = teqa::newDatum<TMKData, THKBMData>,
};
