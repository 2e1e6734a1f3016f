#include "admin/ConfigSFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "shell/ControlFrm.h"

#include <QEvent>
#include <QLabel>

namespace {

const teqa::SelectorDesc kBureau = {
    .Title = "系统设置(教育局)",
    .Links = {{"lblCommon", "常规设置", "有关学生基本信息、学籍变更、成绩课程、普高素质评价等常用设置", 0},
              {"lblSP", "各校学籍变更审批设置", "设置各校在各类学籍变更时是否需要审批", 1},
              {"lblZS", "各校学生人数控制", "设置各校的学生总数，新学年开始时要先设置好小一、初一、高一的总人数", 2},
              {"lblXS", "各校学生基本信息字段修改设置", "设置各校管理员是否允许修改学生信息字段", 3},
              {"lblSZ", "各校小学初中职高综合素质评价项目设置", "设置小学初中职高综合素质评价项目", 4},
              {"lblPJ", "各年级普高综合素质评价等第比例设置", "设置普高各年级的综合素质评价等第比例", 5},
              {"lblZP", "各班学生照片修改设置", "设置学校管理员可以修改那些学生的照片", 6}},
};

const QList<TConfigSelectBaseForm::LinkData> kBureauData{
    {"lblZS", "%s学年各校学生人数设置", false},
    {"lblXS", "学生基本信息字段修改设置", true},
    {"lblSZ", "小学初中职高综合素质评价项目设置", false},
    {"lblZP", "学生照片修改设置", true},
};

const teqa::SelectorDesc kSchool = {
    .Title = "系统设置(学校)",
    .Links = {{"lblXS", "学生基本信息字段修改设置", "设置本校普通用户能否修改学生信息字段", 1},
              {"lblZP", "学生照片修改设置", "设置本校普通用户可以修改那些学生的照片", 2}},
};

const QList<TConfigSelectBaseForm::LinkData> kSchoolData{
    {"lblXS", nullptr, false},
    {"lblZP", nullptr, false},
};

} // namespace

// Opens the general settings dialog; defined with the dialog.
int ShowConfigCommonForm();

TConfigSelectBaseForm::TConfigSelectBaseForm(const teqa::SelectorDesc& ADesc, const QList<LinkData>& AData,
                                             TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(ADesc, AControlForm, AIndex, ASheet), m_desc(ADesc), m_data(AData)
{
}

void TConfigSelectBaseForm::PageActivated(const void* AParam, int APrevPage)
{
    TLinkSelectForm::PageActivated(AParam, APrevPage);
    ShowReadOnlyState(ControlPanel);
}

bool TConfigSelectBaseForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return TLinkSelectForm::eventFilter(watched, event);
    // The general settings are a dialog of their own, not a page of the function.
    if (watched == Link("lblCommon")) {
        UiSeams::Guard([] { ShowConfigCommonForm(); });
        return true;
    }
    for (const teqa::SelectorLink& l : m_desc.Links) {
        if (watched != Link(l.Name))
            continue;
        CfgData.Caption = QString::fromUtf8(l.Caption);
        CfgData.IsBureau = false;
        for (const LinkData& d : m_data) {
            if (qstrcmp(d.Link, l.Name) != 0)
                continue;
            if (d.Caption)
                CfgData.Caption = QString::fromUtf8(d.Caption).replace(QStringLiteral("%s"), SysInfo.XN);
            CfgData.IsBureau = d.IsBureau;
        }
        PageParam = &CfgData;
    }
    return TLinkSelectForm::eventFilter(watched, event);
}

TConfigSelectForm::TConfigSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TConfigSelectBaseForm(kBureau, kBureauData, AControlForm, AIndex, ASheet)
{
}

TConfigSelectXxForm::TConfigSelectXxForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TConfigSelectBaseForm(kSchool, kSchoolData, AControlForm, AIndex, ASheet)
{
}
