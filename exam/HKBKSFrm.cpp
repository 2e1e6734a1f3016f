#include "exam/HKBKSFrm.h"

#include <QEvent>
#include <QLabel>

namespace {

const teqa::SelectorDesc kSchool = {
    .Title = "会考补考(学校)",
    .Links = {{"lblBKBM", "第一步: 补考报名", "从不及格及未考过的学生名单中选择本次要补考的学生", 1},
              {"lblBKSJYD", "第二步：补考试卷预定", "预定各补考科目的试卷", 2},
              {"lblBKHD", "第三步：补考报名核对", "查看各科目补考人数及试卷预定表", 3},
              {"lblBKQK", "补考缺考登记", "登记补考时缺考的考生", 4},
              {"lblDYBQ", "打印试场标贴及桌贴", "本校补考考生所在试场的标贴及桌贴", 5}},
};

const QHash<QString, QString> kSchoolSteps{{QStringLiteral("lblBKBM"), QStringLiteral("补考报名")},
                                           {QStringLiteral("lblBKSJYD"), QStringLiteral("补考试卷预定")},
                                           {QStringLiteral("lblBKHD"), QStringLiteral("补考报名核对")},
                                           {QStringLiteral("lblBKQK"), QStringLiteral("补考缺考登记")},
                                           {QStringLiteral("lblDYBQ"), QStringLiteral("打印试场标贴及桌贴")}};

const teqa::SelectorDesc kCounty = {
    .Title = "会考补考(县)",
    .Links = {{"lblBKSCBP", "补考试场编排", "对本次补考的考生进行试场编排", 1, "第一步"},
              {"lblXBKSJYD", "县补考试卷预定", "县教育局所需补考试卷预定", 2, "第二步"},
              {"lblBKKSSB", "补考考生信息上报", "补考考生及考场信息上报", 3, "第三步"},
              {"lblBKSJSB", "补考试卷预定信息上报", "", 4, "第三步"},
              {"lblBKDC", "补考名单导出成Execl/DBF", "列表中的某列可通过表格的“数据集导出”菜单导出，也可导出成DBF", 5},
              {"lblBKDY", "打印试场标贴及桌贴", "", 6}},
};

const QHash<QString, QString> kCountySteps{{QStringLiteral("lblBKSCBP"), QStringLiteral("补考试场编排")},
                                           {QStringLiteral("lblXBKSJYD"), QStringLiteral("县补考试卷预定")},
                                           {QStringLiteral("lblBKKSSB"), QStringLiteral("补考考生信息上报")},
                                           {QStringLiteral("lblBKSJSB"), QStringLiteral("试卷预定信息上报")},
                                           {QStringLiteral("lblBKDC"), QStringLiteral("补考名单导出成Execl")},
                                           {QStringLiteral("lblBKDY"), QStringLiteral("打印试场标贴及桌贴")}};

} // namespace

THKBKSelectForm::THKBKSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKBKSelectForm(kSchool, kSchoolSteps, AControlForm, AIndex, ASheet)
{
}

THKBKSelectForm::THKBKSelectForm(const teqa::SelectorDesc& ADesc, const QHash<QString, QString>& ASteps, TControlForm* AControlForm,
                                 int AIndex, QWidget* ASheet)
    : TLinkSelectForm(ADesc, AControlForm, AIndex, ASheet), m_links(ADesc), m_steps(ASteps)
{
}

THKBKXSelectForm::THKBKXSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKBKSelectForm(kCounty, kCountySteps, AControlForm, AIndex, ASheet)
{
}

bool THKBKSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (const teqa::SelectorLink& l : m_links.Links) {
            if (watched != Link(l.Name))
                continue;
            BKData.StepCaption = m_steps.value(QLatin1String(l.Name));
            PageParam = static_cast<const THKBMData*>(&BKData);
        }
    }
    return TLinkSelectForm::eventFilter(watched, event);
}
