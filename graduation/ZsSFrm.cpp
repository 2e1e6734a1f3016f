#include "graduation/ZsSFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "graduation/ZsLQNJFrm.h"
#include "graduation/ZsLists.h"
#include "protocol/Graduation.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>

namespace {

namespace zs = protocol::open_xs_byxx_zs_lq;

const char* const kStep1 = "第一步:新生录取";

const teqa::SelectorDesc kAdmission = {
    .Title = "网上招生",
    .Links = {{"lblBXRQ", "录取本地毕业生",
               "本操作在新学年初进行，将低年段的毕业生录取到高年段。在录取前各低年段学校应先完成学生毕业登记，同时录取学校应在"
               "[年级班级设置]中设置好新生年级和班级。\n录取本县区毕业生(含直属学校录取招生辖区内学生)不需要教育局审核。",
               1, kStep1},
              {"lblWXRQ", "录取外地毕业生", "跨县区录取需要经过生源所在县区教育局审核，跨地市录取需要经过生源所在地市教育局审核。", 1,
               kStep1},
              {"lblQX", "新生分班",
               "本操作在录取完成并经过生源地和录取地教育局审核后进行。跨地市招生的要经过本地市教育局审核。全部审核完成的学生才可以分班。", 2,
               "第二步:新生分班"},
              {"lblXSRK", "新生入库", "本操作在新生分班完成后执行，学校迁移档案并完成招生工作。", 3, "第三步:新生入库"}},
};

} // namespace

TZsSelectForm::TZsSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TLinkSelectForm(kAdmission, AControlForm, AIndex, ASheet)
{
    cdsZsXX.SetName(QStringLiteral("cdsZsXX"));
    cdsZsNJ.SetName(QStringLiteral("cdsZsNJ"));
}

bool TZsSelectForm::ChooseSchoolAndGrade(bool AIsLocal)
{
    ZsLists::TZsLqCall call;
    call.School = SchoolInfo.XXDM;
    if (!cdsZsXX.Active())
        cdsZsXX.SetData(ZsLists::OpenZsLq(zs::Schools, call));
    if (SysInfo.IsSchoolUser) {
        cdsZsNJ.SetData(ZsLists::OpenZsLq(zs::Grades, call));
        if (cdsZsNJ.RecordCount() == 1 && cdsZsXX.RecordCount() > 0) {
            ZSData.SchoolCode = FieldText(cdsZsXX, "XXDM");
            ZSData.SchoolName = FieldText(cdsZsXX, "XXMC");
            ZSData.GradeCode = FieldText(cdsZsNJ, "NJM");
            ZSData.GradeName = FieldText(cdsZsNJ, "NJSM");
            ZSData.IsLocal = AIsLocal;
            return true;
        }
    }
    TZSData chosen = ZSData;
    if (ShowZsLQNJForm(cdsZsXX, cdsZsNJ, chosen.SchoolCode, chosen.SchoolName, chosen.GradeCode, chosen.GradeName) != QDialog::Accepted)
        return false;
    ZSData = chosen;
    ZSData.IsLocal = AIsLocal;
    return true;
}

bool TZsSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched != Link("lblClose")) {
        if (watched == Link("lblBXRQ") || watched == Link("lblWXRQ")) {
            bool chosen = false;
            UiSeams::Guard([&] { chosen = ChooseSchoolAndGrade(watched == Link("lblBXRQ")); });
            if (!chosen)
                return true;
        }
        PageParam = &ZSData;
    }
    return TLinkSelectForm::eventFilter(watched, event);
}
