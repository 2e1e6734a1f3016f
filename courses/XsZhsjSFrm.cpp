#include "courses/XsZhsjSFrm.h"

#include "core/StdGlbal.h"

namespace {

const char* const kResearch = "研究性学习";

struct Kind {
    const char* Name;
    int No;
    const char* Conditions;
};
const Kind kKinds[] = {
    {"研究性学习", 1,
     "研究性学习学分认定条件：⑴开题报告或活动方案；⑵过程记录；⑶成果；⑷学生自评、学生互评及教师评价记录；⑸实际参加活动的时间每1学分不少于12学"
     "时。以学生参与完成的研究性学习课题或项目为认定学分的主要依据。\r\n研究性学习每学年末认定一次学分，三年至少要求获得15个学分。"},
    {"社会实践", 2,
     "社会实践学分认定条件：⑴学生的活动计划、记录、总结；⑵学校或相关单位提供的证明材料；⑶每学年参加社会实践的时间不少于1周。\r\n社会实践每学"
     "年末认定一次学分，三年至少要求获得6个学分。"},
    {"社区服务", 3,
     "社区服务学分认定条件：⑴学生的活动计划、记录、总结；⑵社区提供的证明材料；⑶三年内参加社区服务不少于10个工作日。\r\n社区服务每学年末认定一"
     "次学分，三年至少要求获得2个学分。"},
};

// The kind a caption names ("研究性学习" tested first, then "社会实践", then "社区服务"); KindNo 0
// when it names none.
TZHSJData PracticeKindOf(const QString& ACaption)
{
    TZHSJData d;
    d.Caption = ACaption;
    for (const Kind& k : kKinds)
        if (ACaption.contains(QString::fromUtf8(k.Name))) {
            d.KindName = QString::fromUtf8(k.Name);
            d.KindNo = k.No;
            d.KindCode = QString::number(k.No);
            break;
        }
    return d;
}

// The texts are written for research learning: the other kinds' functions show their own word,
// and their own credit's conditions in place of research learning's.
QString InKindOf(const QString& AText, const QString& AFunction)
{
    if (AText == QString::fromUtf8(kKinds[0].Conditions)) {
        const int kind = PracticeKindOf(AFunction).KindNo; // the kinds stand in the order of their numbers
        return kind == 0 ? QString() : QString::fromUtf8(kKinds[kind - 1].Conditions);
    }
    for (const char* other : {"社区服务", "社会实践"})
        if (AFunction.contains(QString::fromUtf8(other)))
            return QString(AText).replace(QString::fromUtf8(kResearch), QString::fromUtf8(other), Qt::CaseInsensitive);
    return AText;
}

// The page's record names the kind its link names; the credits' page shows the year in its caption.
const auto kEntry = teqa::sets<TZHSJData>([](TZHSJData& d, const teqa::SelectorLink& l) { d = PracticeKindOf(QString::fromUtf8(l.Caption)); });
const auto kCredits = teqa::sets<TZHSJData>([](TZHSJData& d, const teqa::SelectorLink& l) {
    d = PracticeKindOf(QString::fromUtf8(l.Caption));
    d.Caption = SysInfo.XN + QStringLiteral("学年") + d.Caption;
});

} // namespace

const teqa::SelectorDesc kPracticeSelector = {
    .Title = "研究性学习登记",
    .Links = {{"lblDJ", "研究性学习登记", "登记学生当前学期的研究性学习情况。", 1, "", kEntry},
              {"lblRD", "研究性学习学分认定", kKinds[0].Conditions, 2, "", kCredits}},
    .Datum = teqa::newDatum<TZHSJData>,
    .Wording = InKindOf,
};

// Each link's explanation holds its kind's conditions.
const teqa::SelectorDesc kPracticeReviewSelector = {
    .Title = "综合实践活动学分审核",
    .Links = {{"lblYJXXX", "研究性学习学分审核", kKinds[0].Conditions, 1, "", kEntry},
              {"lblSQFW", "社区服务学分审核", kKinds[2].Conditions, 1, "", kEntry},
              {"lblSHSJ", "社会实践学分审核", kKinds[1].Conditions, 1, "", kEntry}},
    .Datum = teqa::newDatum<TZHSJData>,
};
