#include "exam/MkSelectFrm.h"

#include "core/forms/UiSeams.h"
#include "exam/SelectXKDlgFrm.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>

namespace {

const teqa::SelectorDesc kExemptSteps = {
    .Title = "免考成绩处理",
    .Links = {{"lblDF1", "第一步:第一次登分", "选择科目，按考号或试场提取考生，录入第一次成绩", 1},
              {"lblDF2", "第二步:第二次登分", "选择科目，由另一人独立录入第二次成绩", 2},
              {"lblJD", "第三步:二次登分校对", "逐个考生比较两次登分，确定最后成绩", 3},
              {"lblDR", "免考成绩导入", "从EXCEL表导入最后成绩，代替两次登分和校对", 4},
              {"lblHD", "第四步:总分划等", "设置A、B、C等分数线，将校对后的总分划为A、B、C、E四等", 5}},
};

struct TStep {
    const char* Link;
    const char* Caption;
    bool AsksSubject;
};
constexpr TStep kSteps[] = {{"lblDF1", "免考第一次登分", true}, {"lblDF2", "免考第二次登分", true}, {"lblJD", "免考二次登分校对", false},
                            {"lblDR", "免考成绩导入", false},    {"lblHD", "总分划等", false}};

} // namespace

TMkSelectForm::TMkSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(kExemptSteps, AControlForm, AIndex, ASheet)
{
}

bool TMkSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (const TStep& s : kSteps) {
            if (watched != Link(s.Link))
                continue;
            if (s.AsksSubject) {
                bool chosen = false;
                UiSeams::Guard([this, &chosen] {
                    TXkChoice choice;
                    chosen = SelectXk(choice) == QDialog::Accepted;
                    if (chosen) {
                        MKData.SubjectName = choice.SubjectName;
                        MKData.SubjectCode = choice.SubjectCode;
                        MKData.SubjectCategory = choice.SubjectCategory;
                    }
                });
                // Cancelled: the selector stays.
                if (!chosen)
                    return true;
            }
            MKData.StepCaption = QString::fromUtf8(s.Caption);
            PageParam = static_cast<const THKBMData*>(&MKData);
        }
    }
    return TLinkSelectForm::eventFilter(watched, event);
}
