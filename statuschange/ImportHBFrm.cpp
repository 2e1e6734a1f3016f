/*
 * Runs the import that moves students to new classes from an Excel sheet, built on the generic
 * wizard of TImportBaseForm. ShowImportHBForm creates the form, gives it the school name and
 * grade, and runs it modally. The overrides then narrow the student search to that grade, ask for
 * confirmation, load the grade's classes and handle each row. SaveRow finds the new class code in
 * the row and passes it to ChangeClassByImport, which calls the server and sets Moved, the flag
 * the caller gets back at the end.
 */
#include "statuschange/ImportHBFrm.h"

#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/StatusChange.h"
#include "protocol/StudentImport.h"
#include "protocol/Values.h"

#include <QCheckBox>
#include <QLineEdit>

namespace lookup = protocol::pub_open_stu_import;
using namespace ImportItems;

TImportHBForm::TImportHBForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                             const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId)
    : TImportBaseForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId)
{
    // Each faulty cell is named where the user finds it in his file, all at once.
    ListsFileCells = true;
    // The students are looked for in the page's school only.
    ckbXX->setChecked(false);
    ckbXX->hide();
}

void TImportHBForm::BuildSearchCondition(int Row, QString& Cond)
{
    // The base condition has to come first, because the grade is appended with AND. For grade 03
    // the added text is " AND (NJM='03')". A quote in the code is doubled so that it stays inside
    // the literal, and the copy keeps GradeCode itself unchanged.
    TImportBaseForm::BuildSearchCondition(Row, Cond);
    Cond += QStringLiteral(" AND (NJM='%1')").arg(QString(GradeCode).replace(QLatin1Char('\''), QStringLiteral("''")));
}

void TImportHBForm::CheckParams()
{
    // The base checks run before the question, so the user confirms only parameters that have
    // passed them. Any answer but Yes throws SilentAbort, which keeps the caller from going on.
    TImportBaseForm::CheckParams();
    QStringList keys;
    for (int i = 0; i < KeyCount && i < KeyBoxes.size(); ++i)
        if (KeyBoxes[i]->isChecked()) keys << KeyTable[0][i];
    // Column first, then row, as the other imports' confirmations say.
    const QString text = QStringLiteral("您要导入换班学生的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n"
                                        "检索方法：按\"%4\"字段到学生档案库中匹配。\r\n\r\n您是否确定？")
                             .arg(cedtStartCol->text(), cedtStartRow->text(), cedtCount->text(), keys.join(QLatin1Char(',')));
    if (UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

bool TImportHBForm::IsRequiredField(const QString&) { return true; }

void TImportHBForm::LoadClasses(const QString& School, const QString& UserType)
{
    // The loaded list is reused while it belongs to the same school; an empty one is fetched
    // again. The grade is not compared, so GradeCode must be set before the first load.
    if (cdsClass->Active() && !cdsClass->IsEmpty() && cdsClass->FieldByName(QStringLiteral("XXDM"))->AsString() == School) return;
    cdsClass->SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::GradeClasses}, {"id", SysInfo.UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", School}, {"function", NavId},
                                   {"grade", GradeCode}}));
}

// The result counts the pupils each class gave up; a row naming the pupil's own class changed
// nothing and is counted apart.
void TImportHBForm::SaveRow(TClientDataSet&, TClientDataSet& Student, const QString&, const QString& Name, int Row)
{
    // Only the first non-key column mapped to NewBJBH is used, and the return after it ends the
    // row. A row without such a column changes nothing and is not counted.
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        if (!item || item->Kind == -1 || item->IsKey || item->FieldName.compare(QLatin1String("NewBJBH"), Qt::CaseInsensitive) != 0)
            continue;
        const QString left = Student.FieldByName(QStringLiteral("BJMC"))->AsString();
        try {
            const bool moved = ChangeClassByImport(Student, Excel().Cell(Row, c));
            AddClassCount(*cdsSuc, moved ? left : QStringLiteral("已在所填班级，未换班"), 1);
        } catch (const AppError& e) {
            // An AppError is reported against this row and column instead of being passed on, so
            // one refused student does not stop the rows after him.
            ReportRowFailure(Name, Row, e.message(), c);
        }
        return;
    }
}

bool TImportHBForm::ChangeClassByImport(TClientDataSet& Student, const QString& NewClassCode)
{
    const auto text = [&Student](const char* f) { return Student.FieldByName(QLatin1String(f))->AsString(); };
    // A code that is not in the loaded list gives an invalid QVariant, and XBJ is then sent empty.
    const QVariant name = cdsClass->Active() ? cdsClass->Lookup(QStringLiteral("BJBH"), NewClassCode, QStringLiteral("BJMC")) : QVariant();
    if (text("BJBH") == NewClassCode)
        return false;
    namespace hb = protocol::open_xs_yd_zx_insert_hb;
    teqa::execProc(hb::Proc, hb::Move,
                   protocol::Values<hb::Proc>{{"school", SchoolCode}, {"schoolname", SchoolName}, {"XM", text("XM")}, {"XH", text("XH")},
                                              {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ}, {"NJM", GradeCode}, {"YDRQ", SysInfo.ServerDate},
                                              {"LRRQ", SysInfo.ServerDate}, {"LRR", SysInfo.UserName}, {"XGRQ", SysInfo.ServerDate},
                                              {"XGR", SysInfo.UserName}, {"XXDM", SchoolCode}, {"YBJBH", text("BJBH")},
                                              {"YBJ", text("BJMC")}, {"XBJBH", NewClassCode},
                                              {"XBJ", name.isValid() ? name.toString() : QString()}, {"GUID_ID", NewGuidString()}});
    // Set only once the server call has returned, and not cleared here, so a single moved student
    // is enough for the caller to be told.
    Moved = true;
    return true;
}

bool ShowImportHBForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                      TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& GradeCode,
                      const QString& GradeName, int NavId)
{
    TImportHBForm form(nullptr, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId);
    form.setWindowTitle(form.windowTitle() + Caption + QLatin1Char('(') + SchoolName + GradeName + QLatin1Char(')'));
    // Both members must be set before the modal run: the search, the class list and the server
    // call read them.
    form.SchoolName = SchoolName;
    form.GradeCode = GradeCode;
    UiSeams::ExecModal(form);
    return form.Moved;
}
