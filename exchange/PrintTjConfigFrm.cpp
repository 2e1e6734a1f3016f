/*
 * Adds a school stage choice to each of the three pages of the print configuration dialog and
 * prints the chosen students' document for that stage. AfterQuery presets the choice from the
 * first selected student's grade, and the user may change it. On OK the stage is checked against
 * that grade, the base class does its part, and the print function gets the selection and the
 * page's options. PageStages maps the active page to its own three buttons, so each page keeps a
 * separate choice.
 */
#include "exchange/PrintTjConfigFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintData.h"
#include "platform/dataset/AppError.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace {

// The stage choice of one page: a label and three radio buttons, 小学 checked.
void AddStageRow(QWidget* page, const char* suffix, QRadioButton*& xx, QRadioButton*& cz, QRadioButton*& gz)
{
    auto* row = new QWidget(page);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(U("选择要打印的学段"), row));
    // One group per row makes the three buttons exclude each other without touching those of the
    // other pages.
    auto* group = new QButtonGroup(row);
    auto make = [&](const char* name, const char* caption) {
        auto* r = new QRadioButton(U(caption), row);
        // The suffix keeps the object names distinct between pages: "rabXX" with "2" becomes
        // "rabXX2".
        r->setObjectName(QLatin1String(name) + QLatin1String(suffix));
        group->addButton(r);
        layout->addWidget(r);
        return r;
    };
    xx = make("rabXX", "小学");
    cz = make("rabCZ", "初中");
    gz = make("rabGZ", "高中");
    layout->addStretch(1);
    xx->setChecked(true);
    // The page must already have a QGridLayout, as the cast is unchecked. The new row goes below
    // the existing ones and spans all columns.
    auto* grid = static_cast<QGridLayout*>(page->layout());
    grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

TPrintTjConfigForm::TPrintTjConfigForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode,
                                       const QString& Stage, const QString& Vocational, int NavId,
                                       const QString& ImeName, const QString& StudentState, const QString& StudentXH,
                                       const QString& ClassCode, const QString& ClassName)
    : TPrintConfigBaseForm(Owner, Kind, Title, SchoolCode, Stage, Vocational, NavId, ImeName, StudentState, StudentXH,
                           ClassCode, ClassName)
{
    AddStageRow(tabZX, "", rabXX, rabCZ, rabGZ);
    AddStageRow(tabLX, "2", rabXX2, rabCZ2, rabGZ2);
    AddStageRow(tabBY, "3", rabXX3, rabCZ3, rabGZ3);
}

void TPrintTjConfigForm::PageStages(QRadioButton*& xx, QRadioButton*& cz, QRadioButton*& gz) const
{
    // The default case takes the first page's buttons, so the three references are set whatever
    // page is active.
    switch (ActivePage()) {
    case PageLX: xx = rabXX2, cz = rabCZ2, gz = rabGZ2; break;
    case PageBY: xx = rabXX3, cz = rabCZ3, gz = rabGZ3; break;
    default: xx = rabXX, cz = rabCZ, gz = rabGZ; break;
    }
}

QString TPrintTjConfigForm::SelectedStage() const
{
    QRadioButton *xx, *cz, *gz;
    PageStages(xx, cz, gz);
    // The group keeps one button checked, so when neither of the first two is, it is 高中.
    return xx->isChecked() ? QStringLiteral("1") : cz->isChecked() ? QStringLiteral("2") : QStringLiteral("3");
}

void TPrintTjConfigForm::AfterQuery()
{
    QRadioButton *xx, *cz, *gz;
    PageStages(xx, cz, gz);
    // The first character of a grade is its stage: "21" gives "2" and checks 初中. Anything but "1"
    // or "2", an empty grade included, checks 高中.
    const QString stage = FirstSelectedGrade().left(1);
    (stage == QLatin1String("1") ? xx : stage == QLatin1String("2") ? cz : gz)->setChecked(true);
}

void TPrintTjConfigForm::actOkExecute()
{
    // A student prints the pages of his stage and earlier ones; an empty selection compares below
    // every stage, so it ends here too.
    const QString stage = SelectedStage();
    // Stages are single digits, so comparing strings orders them like numbers. For grade "21",
    // stage "3" is refused, while "1" and "2" pass; with no grade, "1" is already greater than the
    // empty string.
    if (stage > FirstSelectedGrade().left(1))
        throw AppError(U("报表数据不存在，请正确选择要打印的学段！"));
    // Runs after the stage check, so a refused stage stops before the base handler does anything;
    // an exception thrown in it prevents the print.
    TPrintConfigBaseForm::actOkExecute();
    const QString grade = FirstSelectedGrade();
    // Kind 2 has its own print function. Both must keep the same signature, since one call below
    // serves either.
    auto print = PrintKind == 2 ? PrintStudentDocument : PrintTztjDocument;
    print(*SelectionDataSet, PrintKind, Vocational, GraduatedPage(), PageSchoolCode(), PageSchoolName(), grade,
          SysInfo.XN, SysInfo.XQ, BoolToYesNo(ckb16K->isChecked()), BoolToYesNo(ckbTD->isChecked()),
          BoolToYesNo(ckbKB->isChecked()), stage);
}

void ShowPrintTjConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                       const QString& Vocational, int NavId, const QString& ImeName, const QString& StudentState,
                       const QString& StudentXH, const QString& ClassCode, const QString& ClassName)
{
    // The form lives on the stack: the call returns after the dialog has closed, and the form is
    // destroyed with it.
    TPrintTjConfigForm form(QApplication::activeWindow(), Kind, Title, SchoolCode, Stage, Vocational, NavId, ImeName,
                            StudentState, StudentXH, ClassCode, ClassName);
    UiSeams::ExecModal(form);
}
