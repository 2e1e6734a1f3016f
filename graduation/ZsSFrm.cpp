/*
 * Describes the selector page for online admission and gathers what its links pass on. Both
 * admission links run ChooseSchoolAndGrade, which fills the shared TZsChoice either straight from
 * the server's lists or through a dialog, and differ in the IsLocal flag they set. The links for
 * class placement and entry ask nothing first.
 */
#include "graduation/ZsSFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "graduation/ZsData.h"
#include "graduation/ZsLQNJFrm.h"
#include "graduation/ZsLists.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Graduation.h"
#include "shell/LinkSelectFrm.h"

#include <QDialog>

namespace {

namespace zs = protocol::open_xs_byxx_zs_lq;

// The choice of the admitting school and grade, with the lists it offers: the schools are read
// once for as long as the selector is open.
struct TZsChoice : TZSData {
    TClientDataSet cdsZsXX;
    TClientDataSet cdsZsNJ;
    TZsChoice()
    {
        cdsZsXX.SetName(QStringLiteral("cdsZsXX"));
        cdsZsNJ.SetName(QStringLiteral("cdsZsNJ"));
    }
};

// True when the school and grade are chosen for admitting (AIsLocal: the own county's graduates).
bool ChooseSchoolAndGrade(TZsChoice& z, bool AIsLocal)
{
    ZsLists::TZsLqCall call;
    call.School = SchoolInfo.XXDM;
    if (!z.cdsZsXX.Active())
        z.cdsZsXX.SetData(ZsLists::OpenZsLq(zs::Schools, call));
    if (SysInfo.IsSchoolUser) {
        // Read again at each call, unlike the schools, so a grade set up while the selector is
        // open is noticed.
        z.cdsZsNJ.SetData(ZsLists::OpenZsLq(zs::Grades, call));
        // With exactly one grade and at least one school there is nothing to ask; none or two
        // grades lead to the dialog.
        if (z.cdsZsNJ.RecordCount() == 1 && z.cdsZsXX.RecordCount() > 0) {
            z.SchoolCode = FieldText(z.cdsZsXX, "XXDM");
            z.SchoolName = FieldText(z.cdsZsXX, "XXMC");
            z.GradeCode = FieldText(z.cdsZsNJ, "NJM");
            z.GradeName = FieldText(z.cdsZsNJ, "NJSM");
            z.IsLocal = AIsLocal;
            return true;
        }
    }
    // The dialog works on a copy, so cancelling it leaves the earlier choice untouched.
    TZSData chosen = z;
    if (ShowZsLQNJForm(z.cdsZsXX, z.cdsZsNJ, chosen.SchoolCode, chosen.SchoolName, chosen.GradeCode, chosen.GradeName) != QDialog::Accepted)
        return false;
    // Assigns just the TZSData part, so the loaded lists in z survive.
    static_cast<TZSData&>(z) = chosen;
    z.IsLocal = AIsLocal;
    return true;
}

const char* const kStep1 = "第一步:新生录取";

} // namespace

const teqa::SelectorDesc kAdmissionSelector = {
    .Title = "网上招生",
    .Links = {{"lblBXRQ", "录取本地毕业生",
               "本操作在新学年初进行，将低年段的毕业生录取到高年段。在录取前各低年段学校应先完成学生毕业登记，同时录取学校应在"
               "[年级班级设置]中设置好新生年级和班级。\n录取本县区毕业生(含直属学校录取招生辖区内学生)不需要生源地教育局审核，由本县区教育局审核后方可分班。",
               1, kStep1, teqa::sets<TZsChoice>([](TZsChoice& z) { return ChooseSchoolAndGrade(z, true); })},
              {"lblWXRQ", "录取外地毕业生", "跨县区录取需要经过生源所在县区教育局审核，跨地市录取需要经过生源所在地市教育局审核。", 1,
               kStep1, teqa::sets<TZsChoice>([](TZsChoice& z) { return ChooseSchoolAndGrade(z, false); })},
              {"lblQX", "新生分班",
               "本操作在录取完成并经过生源地和录取地教育局审核后进行。跨地市招生的要经过本地市教育局审核。全部审核完成的学生才可以分班。", 2,
               "第二步:新生分班"},
              {"lblXSRK", "新生入库", "本操作在新生分班完成后执行，学校迁移档案并完成招生工作。", 3, "第三步:新生入库"}},
    .Datum = teqa::newDatum<TZsChoice, TZSData>,
};
