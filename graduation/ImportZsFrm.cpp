/*
 * Fits the shared import wizard to graduates who are being admitted to a school. The caller fills
 * in the school, grade and source county before the dialog runs; the overridden hooks then send
 * their lookups to SourceAddress, and SaveRow turns a found graduate into an admission. Imported
 * records whether at least one admission went through, and ShowImportZsForm returns it.
 */
#include "graduation/ImportZsFrm.h"

#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "graduation/ZsLists.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEh.h"
#include "protocol/Graduation.h"
#include "core/ProcCall.h"
#include "protocol/StudentImport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace lookup = protocol::pub_open_stu_import;
using namespace ImportItems;

namespace {
namespace zs = protocol::open_xs_byxx_zs_lq;
}

TImportZsForm::TImportZsForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                             const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId)
    : TImportBaseForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId),
      cdsRecord(std::make_unique<TClientDataSet>())
{
    grbSearchKey->setTitle(QStringLiteral("选择毕业生查找方式"));
    // The students sought are graduates: the page's explanation says how to find them.
    lbl4->setText(QStringLiteral("请在下面选择查找毕业生的字段。为避免重名，请尽可能选用学籍主号等具有唯一性的字段。另外您所选择的字段在原始Excel文件"
                                 "必须存在，并且准确无误，以避免因在数据库中无法检索到学生而无法导入。"));
    const std::pair<QCheckBox*, const char*> captions[] = {{ckbXM, "姓名"},     {ckbBJ, "毕业班级"}, {ckbSFZ, "学籍主号"}, {ckbBNBH, "班内编号"},
                                                           {ckbXJFH, "学籍辅号"}, {ckbXNBH, "义教卡号"}, {ckbXX, "毕业学校"}};
    for (const auto& [box, caption] : captions)
        box->setText(QString::fromUtf8(caption));
    // The tab is found by asking which page contains dbgNotFind, so no fixed index is assumed.
    // Without either widget the captions stay as the base class left them.
    if (pgcResult && dbgNotFind)
        for (int i = 0; i < pgcResult->count(); ++i)
            if (pgcResult->widget(i)->isAncestorOf(dbgNotFind))
                pgcResult->setTabText(i, QStringLiteral("未导入学生"));
}

TImportZsForm::~TImportZsForm() = default;

// Each ticked box adds its name with a leading comma, and mid(1) drops the first: 姓名 and 学籍主号
// ticked give ",姓名,学籍主号" and then "姓名,学籍主号". The order is the table's, not that of ticking;
// nothing ticked gives an empty string.
QString TImportZsForm::KeyList() const
{
    const std::pair<QCheckBox*, const char*> keys[] = {{ckbXM, ",姓名"},     {ckbBJ, ",班级"},     {ckbSFZ, ",学籍主号"}, {ckbXJFH, ",学籍辅号"},
                                                       {ckbXNBH, ",义教卡号"}, {ckbBNBH, ",班内编号"}, {ckbXX, ",学校"}};
    QString list;
    for (const auto& [box, text] : keys)
        if (box->isChecked())
            list += QString::fromUtf8(text);
    return list.mid(1);
}

void TImportZsForm::CheckParams()
{
    TImportBaseForm::CheckParams();
    // Check raises its message when the condition is true, so a class key without the school key
    // stops the import before the confirmation is asked.
    Check(ckbBJ->isChecked() && !ckbXX->isChecked(),
          QStringLiteral("您要导入的数据范围是所有学校，如果您要\r\n使用班级作为查找条件，学校也应该作为\r\n查找条件，以便最大限度减少重名!"), grbSearchKey);
    const QString text = QStringLiteral("您要导入新生的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n生源省县：%4。\r\n"
                                        "检索方法：按\"%5\"字段到学生档案库中匹配。\r\n\r\n您是否确定？")
                             .arg(cedtStartCol->text(), cedtStartRow->text(), cedtCount->text(), SourceCountyName, KeyList());
    if (UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

bool TImportZsForm::IsRequiredField(const QString&) { return false; }

void TImportZsForm::LoadClasses(const QString& School, const QString& UserType)
{
    // Loaded classes are kept while the current row's XXDM is the school asked for. An empty
    // answer is not kept and is fetched again on the next call.
    if (cdsClass->Active() && !cdsClass->IsEmpty() && cdsClass->FieldByName(QStringLiteral("XXDM"))->AsString() == School)
        return;
    cdsClass->SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::GraduatedClasses}, {"id", SysInfo.UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", School}, {"function", NavId},
                                   {"grade", GradeCode}}, SourceAddress));
}

TClientDataSet& TImportZsForm::GetSchoolSource(const QString& UserType)
{
    // The schools are fetched once and kept for the life of the form, so a later call gets the
    // same dataset whatever UserType it passes.
    if (!cdsSchoolRight->Active())
        cdsSchoolRight->SetData(teqa::openWhole(lookup::Proc,
                        lookup::Values{{"operation", lookup::GraduateSchools}, {"id", SysInfo.UserId},
                                       {"kind", UserType}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                       {"function", NavId}, {"grade", GradeCode}}, SourceAddress));
    return *cdsSchoolRight;
}

void TImportZsForm::FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                                 TClientDataSet& Data)
{
    Data.SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::FindByKeys}, {"id", UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", ScopeSchool},
                                   {"function", -1}, {"grade", GradeCode}, {"condition", Cond}}, SourceAddress));
}

void TImportZsForm::SaveRow(TClientDataSet&, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row)
{
    // Decides which way the graduate is admitted. IsLocal is the caller's own setting and is
    // merely passed along with the call.
    const bool local = SourceCounty == SysInfo.SXM;
    ZsLists::TZsLqCall call;
    call.School = SchoolCode;
    call.SchoolName = SchoolName;
    call.Grade = GradeCode;
    call.SourceCounty = SourceCounty;
    call.Local = IsLocal;
    call.Count = 1;
    call.Id = -1;
    // A refused quota ends the run here.
    ZsLists::OpenZsLq(zs::QuotaCheck, call);
    TClientDataSet state;
    state.SetData(ZsLists::OpenZsLq(zs::InitialState, call));
    // The starting state joins two halves of two characters. If this server answers "1200",
    // admitting is "00" and a local graduate starts as "3300"; if another county answers "2130",
    // its graduate starts as "2100". The dataset is reused for the second answer, so this half
    // must be read first.
    const QString admitting = FieldText(state, "ZSSPM").mid(2, 2);
    QString source = QStringLiteral("33");
    if (!local) {
        state.SetData(ZsLists::OpenZsLq(zs::InitialState, call, SourceAddress));
        source = FieldText(state, "ZSSPM").left(2);
    }
    // A field missing from the search answer reads as empty, so only an explicit 是 in SFLQ turns
    // the row away.
    const auto text = [&Student](const char* f) {
        const TField* field = Student.FindField(QLatin1String(f));
        return field ? field->AsString() : QString();
    };
    if (text("SFLQ") == QStringLiteral("是")) {
        AddImportError(*cdsNotFind, Name, Row, QStringLiteral("已被录取不能导入"), -1, ImportFirstRow, ImportFirstCol);
        return;
    }
    call.Xh = text("XH");
    call.Xm = text("XM");
    call.SourceSchool = text("XXDM");
    call.State = text("ZSSPM");
    call.Initial = source + admitting;
    // Only an AppError from the admission itself becomes a listed row. The quota check and state
    // queries stand outside the try, so their errors leave SaveRow.
    try {
        if (local) {
            ZsLists::OpenZsLq(zs::AdmitLocal, call);
        } else {
            ZsLists::AdmitFromOtherCounty(call, SourceAddress, *cdsRecord, IsLocal);
        }
    } catch (const AppError& e) {
        AddImportError(*cdsNotFind, Name, Row, e.message(), -1, ImportFirstRow, ImportFirstCol);
        return;
    }
    Imported = true;
    AddClassCount(*cdsSuc, ClassName, 1);
}

bool ShowImportZsForm(const QString& ImeName, const QString& CaptionPart, const QString& TableName, const QString& TemplateName,
                      TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& GradeCode,
                      const QString& SourceCounty, const QString& SourceCountyName, const QString& SourceAddress, bool IsLocal)
{
    // The fields must be filled before ExecModal, because the lookups and SaveRow read them while
    // the wizard runs.
    TImportZsForm form(nullptr, ImeName, CaptionPart, TableName, TemplateName, TargetDataSet, SchoolCode, -1);
    form.setWindowTitle(form.windowTitle() + CaptionPart + QLatin1Char('(') + SchoolName + QLatin1Char(')'));
    form.SchoolName = SchoolName;
    form.GradeCode = GradeCode;
    form.SourceCounty = SourceCounty;
    form.SourceCountyName = SourceCountyName;
    form.SourceAddress = SourceAddress;
    form.IsLocal = IsLocal;
    UiSeams::ExecModal(form);
    return form.Imported;
}
