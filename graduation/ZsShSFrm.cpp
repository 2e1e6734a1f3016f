#include "graduation/ZsShSFrm.h"

#include <QEvent>

namespace {

const char* const kOut = "本县区毕业生外地就读审批";
const char* const kView = "各学校毕业生升学情况查看";
const char* const kReview = "新生录取审批";

const teqa::SelectorDesc kAdmissionReview = {
    .Title = "网上招生审批",
    .Links = {{"lblBYSXX", "小学", "本操作在学校录取新生后进行，小学和初中毕业生如升学在本县区就读不需要审批，如到外县区就读需要经过教育局审批。", 1, kOut},
              {"lblBYSCZ", "初中", "", 1, kOut},
              {"lblLocalXX", "小学", "", 2, kView},
              {"lblLocalCZ", "初中", "", 2, kView},
              {"lblLqCZ", "初一",
               "所有就读本县区的初一和高一学生需要经过县或市教育局审批。外地毕业生需要先经过生源地教育局审批通过。新生经过录取审批后，"
               "学校才可以进行分班和入库迁移档案。",
               3, kReview},
              {"lblLqGZ", "高一", "", 3, kReview}},
};

} // namespace

TZsShSelectForm::TZsShSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(kAdmissionReview, AControlForm, AIndex, ASheet)
{
}

bool TZsShSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched != Link("lblClose")) {
        for (const char* primary : {"lblBYSXX", "lblLocalXX", "lblLqCZ"})
            if (watched == Link(primary))
                ZSData.StageKind = QStringLiteral("1");
        for (const char* junior : {"lblBYSCZ", "lblLocalCZ", "lblLqGZ"})
            if (watched == Link(junior))
                ZSData.StageKind = QStringLiteral("2");
        PageParam = &ZSData;
    }
    return TLinkSelectForm::eventFilter(watched, event);
}
