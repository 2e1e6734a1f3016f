#include "courses/XsZhsjSFrm.h"

#include "core/StdGlbal.h"
#include "core/widgets/StdCtrlUtils.h"

#include <QLabel>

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

TZHSJData KindData(int AKindNo, const QString& ACaption)
{
    TZHSJData d;
    for (const Kind& k : kKinds)
        if (k.No == AKindNo) {
            d.KindName = QString::fromUtf8(k.Name);
            d.KindNo = k.No;
            d.KindCode = QString::number(k.No);
        }
    d.Caption = ACaption;
    return d;
}

// A wrapped label under the page's last link.
QLabel* ConditionsLabel(QWidget* page, const char* name, int x, int y)
{
    QLabel* label = NewPlacedLabel(page, name, QString(), x, y, false);
    label->setWordWrap(true);
    label->setFixedWidth(520);
    return label;
}

} // namespace

TZHSJData PracticeKindOf(const QString& ACaption)
{
    for (const Kind& k : kKinds)
        if (ACaption.contains(QString::fromUtf8(k.Name)))
            return KindData(k.No, ACaption);
    return {};
}

QString PracticeConditions(int AKindNo)
{
    for (const Kind& k : kKinds)
        if (k.No == AKindNo)
            return QString::fromUtf8(k.Conditions);
    return QString();
}

namespace {

// A link's caption as the function shows it: in the kind's own word.
QString ShownCaption(const TZHSJData& d, const teqa::SelectorLink& l)
{
    const QString caption = QString::fromUtf8(l.Caption);
    return d.KindNo == 0 ? caption : QString(caption).replace(QString::fromUtf8(kResearch), d.KindName, Qt::CaseInsensitive);
}

teqa::BeforeOpenStep ReviewOf(int AKindNo)
{
    return teqa::sets<TZHSJData>([AKindNo](TZHSJData& d, const teqa::SelectorLink& l) { d = KindData(AKindNo, QString::fromUtf8(l.Caption)); });
}

} // namespace

const teqa::SelectorDesc kPracticeSelector = {
    .Title = "研究性学习登记",
    .Links = {{"lblDJ", "研究性学习登记", "登记学生当前学期的研究性学习情况。", 1, "", false, {},
               teqa::sets<TZHSJData>([](TZHSJData& d, const teqa::SelectorLink& l) { d.Caption = ShownCaption(d, l); })},
              {"lblRD", "研究性学习学分认定", "", 2, "", false, {}, teqa::sets<TZHSJData>([](TZHSJData& d, const teqa::SelectorLink& l) {
                   d.Caption = SysInfo.XN + QStringLiteral("学年") + ShownCaption(d, l);
               })}},
    .Datum = teqa::newDatum<TZHSJData>,
};

// Each link's explanation holds its kind's conditions.
const teqa::SelectorDesc kPracticeReviewSelector = {
    .Title = "综合实践活动学分审核",
    .Links = {{"lblYJXXX", "研究性学习学分审核", kKinds[0].Conditions, 1, "", false, {}, ReviewOf(1)},
              {"lblSQFW", "社区服务学分审核", kKinds[2].Conditions, 1, "", false, {}, ReviewOf(3)},
              {"lblSHSJ", "社会实践学分审核", kKinds[1].Conditions, 1, "", false, {}, ReviewOf(2)}},
    .Datum = teqa::newDatum<TZHSJData>,
};

TXsZhsjSelectForm::TXsZhsjSelectForm(const teqa::SelectorDesc& ADesc, TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(ADesc, AControlForm, AIndex, ASheet)
{
    QLabel* rd = Link("lblRD");
    lblXFRD = ConditionsLabel(this, "lblXFRD", rd->x() + 10, rd->y() + 20);
    // The conditions take a few lines: the closing link goes below them.
    Link("lblClose")->move(rd->x(), rd->y() + 130);
}

void TXsZhsjSelectForm::AfterOpen()
{
    TLinkSelectForm::AfterOpen();
    // The labels are written for research learning; the other kinds' functions show their own word.
    const QString caption = NodeCaption;
    for (const char* other : {"社区服务", "社会实践"}) {
        if (!caption.contains(QString::fromUtf8(other)))
            continue;
        for (QLabel* label : findChildren<QLabel*>())
            label->setText(label->text().replace(QString::fromUtf8(kResearch), QString::fromUtf8(other), Qt::CaseInsensitive));
        setWindowTitle(windowTitle().replace(QString::fromUtf8(kResearch), QString::fromUtf8(other)));
        break;
    }
    TZHSJData& kind = *static_cast<TZHSJData*>(Datum().Value.get());
    kind = PracticeKindOf(caption);
    lblXFRD->setText(PracticeConditions(kind.KindNo));
    lblXFRD->adjustSize();
}
