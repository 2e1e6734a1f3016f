/*
 * Prints the chosen students' card with the options set in the base dialog, adding only the OK
 * step to it. ShowPrintXxkConfig creates the form on the stack and runs it modally.
 */
#include "exchange/PrintXxkConfigFrm.h"

#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintData.h"

#include <QApplication>
#include <QCheckBox>

void TPrintXxkConfigForm::actOkExecute()
{
    // The base handler comes first; if it throws, nothing is printed. The page, grade and check
    // box values are read only after it returns.
    TPrintConfigBaseForm::actOkExecute();
    PrintStudentCard(*SelectionDataSet, PrintKind, Vocational, GraduatedPage(), PageSchoolCode(), PageSchoolName(),
                     FirstSelectedGrade(), SysInfo.XN, SysInfo.XQ, BoolToYesNo(ckb16K->isChecked()),
                     BoolToYesNo(ckbTD->isChecked()), BoolToYesNo(ckbKB->isChecked()));
}

void ShowPrintXxkConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                        const QString& Vocational, int NavId, const QString& ImeName, const QString& StudentState,
                        const QString& StudentXH, const QString& ClassCode, const QString& ClassName)
{
    TPrintXxkConfigForm form(QApplication::activeWindow(), Kind, Title, SchoolCode, Stage, Vocational, NavId, ImeName,
                             StudentState, StudentXH, ClassCode, ClassName);
    UiSeams::ExecModal(form);
}
