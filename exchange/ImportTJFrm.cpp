/*
 * Imports physical examination results for the fields the user picks, on top of the scope wizard.
 * ChosenFields is the shared source for the title list, the field list, the template's titles and
 * the column count, so these agree in number and order, with the search keys first. For each row
 * the keys become a JSON condition for finding the student; SaveRow then loads the stored
 * examination and merges the cells into it, and ApplyRow sends the finished record to the server
 * procedure. Imported, set there, becomes the answer of ShowImportTJForm.
 */
#include "exchange/ImportTJFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "exchange/ImportItemPicker.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Fitness.h"
#include "protocol/StudentImport.h"
#include "protocol/Values.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lookup = protocol::pub_open_stu_import;
using namespace ImportItems;

namespace {

namespace tj = protocol::open_xs_tzjk;
namespace tjEdit = protocol::open_xs_tzjk_edit;

QString StudentText(TClientDataSet& Student, const char* field) { return FieldText(Student, field); }

} // namespace

// ---- The wizard

TImportTJForm::TImportTJForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                             const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId)
    : TImportScopeForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId,
                       QStringLiteral("教育局或中心校用户如果要导入多个学校数据,请选择\"所有管辖学校\"。"), QStringLiteral("只限制于当前学校"))
{
    auto* rate = new QWidget(tabCommon);
    auto* rateLayout = new QVBoxLayout(rate);
    rateLayout->setContentsMargins(0, 0, 0, 0);
    ckbAutoFY = new QCheckBox(QStringLiteral("自动计算发育"), rate);
    ckbAutoFY->setObjectName(QStringLiteral("ckbAutoFY"));
    ckbAutoFY->setChecked(true);
    rateLayout->addWidget(ckbAutoFY);
    rateLayout->addWidget(new QLabel(QStringLiteral("(如果要在导入时自动计算营养与发育，身高与体重不能为空)"), rate));
    AddToCommon(rate);

    // Must exist before FillItems runs. lbSrc and lbSel are the picker's own lists under shorter
    // names, not copies.
    tabField = new TImportItemPicker(tabCommon, QStringLiteral("选择导入项目"));
    lbSrc = tabField->lbSrc;
    lbSel = tabField->lbSel;
    FillItems();
}

void TImportTJForm::FillItems()
{
    // A picker that already has entries is left alone, so a repeated call neither duplicates items
    // nor disturbs the user's choice.
    if (!TargetDataSet || !tabField->IsEmpty())
        return;
    for (int i = 0; i < TargetDataSet->FieldCount(); ++i)
        if (TField* f = TargetDataSet->Fields(i); IsImportedKind(f->Tag()))
            tabField->Offer(StripLeadingStar(f->DisplayLabel()), f->FieldName());
}

// Turns the picked names back into fields, in the picker's order. A name the dataset no longer has
// is dropped, and without a dataset the list is empty. The pointers belong to TargetDataSet, so
// they are looked up anew on each call instead of being kept.
QList<TField*> TImportTJForm::ChosenFields() const
{
    QList<TField*> fields;
    for (const QString& name : tabField->ChosenFields())
        if (TField* f = TargetDataSet ? TargetDataSet->FindField(name) : nullptr)
            fields << f;
    return fields;
}

void TImportTJForm::CheckParams()
{
    TImportBaseForm::CheckParams();
    CheckScope();
    if (lbSel->count() == 0) {
        // The page is brought forward before the throw, so the user sees the empty selection the
        // message is about.
        tabField->ShowPage();
        throw AppError(QStringLiteral("请先选择您所要导入的项目!"));
    }
    // The first arg call fills %1 to %5 in one pass and leaves %6 for the number of chosen items.
    const QString text = QStringLiteral("您要导入的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n导入范围：%4。\r\n"
                                        "检索方法：按\"%5\"字段到学生档案库中匹配。\r\n\r\n导入项目：%6 个\r\n\r\n您是否确定？")
                             .arg(cedtStartCol->text(), cedtStartRow->text(), cedtCount->text(), ScopeText(), KeyText())
                             .arg(lbSel->count());
    // Any answer but Yes abandons the import without a further message.
    if (UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

// The keys go as a JSON object of key column and cell text; the server binds each value.
void TImportTJForm::BuildSearchCondition(int Row, QString& Cond)
{
    QJsonObject keys;
    // Only key columns take part. A key field "xh" with the cell "123" gives {"XH":"123"}; an
    // empty key cell is still sent, as an empty string. Since names are put in upper case, two
    // columns differing only in case would share one entry, and the later one would win.
    for (int c = 0; c < Excel().ColCount(); ++c)
        if (Excel().ColIsKey(c))
            keys.insert(Excel().ColFieldName(c).toUpper(), Excel().Cell(Row, c));
    Cond = QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact));
}

void TImportTJForm::FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                                 TClientDataSet& Data)
{
    // The result replaces the contents of Data. Year and term come from the session, and an empty
    // ScopeSchool follows GetScopeSchool's convention for all schools.
    Data.SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::FindByKeys}, {"id", UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", ScopeSchool},
                                   {"function", NavId}, {"condition", Cond}}));
}

void TImportTJForm::GetTitleList(int& Count, QString& List)
{
    // The key titles start both the count and the text, so each chosen title can simply add a
    // comma before itself: "a,b" with count 2 and one chosen "c" becomes "a,b,c" with count 3.
    GetKeyTitles(Count, List);
    for (TField* f : ChosenFields()) {
        ++Count;
        List += QLatin1Char(',') + StripLeadingStar(f->DisplayLabel());
    }
}

void TImportTJForm::BuildFieldList()
{
    // Keys go in first, as in GetTitleList and WriteTitles; changing the order in one of the three
    // would set the field list and the titles apart.
    AddKeyFields();
    for (TField* f : ChosenFields())
        Fields().Add(f->FieldName(), StripLeadingStar(f->DisplayLabel()), QString(), f->Tag(), f->Size(), false, false, true);
}

void TImportTJForm::WriteTitles()
{
    int col = 1;
    // Moves col past the key titles, so the chosen ones continue beside them: after two keys the
    // first goes to column 3. Row 3 is the row the sheet view treats as the title row.
    WriteKeyTitles(col);
    for (TField* f : ChosenFields())
        Template.SetCell(3, col++, StripLeadingStar(f->DisplayLabel()));
}

void TImportTJForm::SetDataRange()
{
    // The base goes first because the two values below replace what it may have set.
    TImportBaseForm::SetDataRange();
    ImportFieldCount = int(ChosenFields().size());
    // With 4 chosen fields and 3 keys the last column is 4 + 3 + 9 = 16. The count is taken from
    // ChosenFields, so names missing from the dataset do not widen the range.
    ImportLastCol = ImportFieldCount + KeyCount + 9;
}

void TImportTJForm::SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row)
{
    // A stored record keeps its key and entry stamps; its empty findings take the defaults.
    const QString no = QStringLiteral("否");
    // The lookup identifies the examination by the matched student's school, class, number and
    // grade together with the session's year and term. An empty answer makes SaveIntoRecord
    // append, any other makes it edit.
    SaveIntoRecord(Target, Student,
                   teqa::openProc(tj::Proc, tj::Record,
                                  protocol::Values<tj::Proc>{{"school", StudentText(Student, "XXDM")},
                                                             {"class", StudentText(Student, "BJBH")}, {"year", SysInfo.XN},
                                                             {"term", SysInfo.XQ}, {"student", StudentText(Student, "XH")},
                                                             {"grade", StudentText(Student, "NJM")}, {"rate", no}, {"height", no},
                                                             {"weight", no}, {"lung", no}}),
                   ClassName, Name, Row);
}

void TImportTJForm::FillRowDefaults(TClientDataSet& Target, TClientDataSet& Student)
{
    TImportBaseForm::FillRowDefaults(Target, Student);
    // New records share the findings' defaults with stored ones, so the rule is kept in one place.
    FillStoredRowDefaults(Target);
}

// SaveIntoRecord calls this for a stored record before it copies the cells, so a finding in the
// sheet still overrides the default. Findings that already have text are left as they are, and
// those the dataset lacks are skipped.
void TImportTJForm::FillStoredRowDefaults(TClientDataSet& Target)
{
    // An empty finding reads as nothing found.
    for (const char* name : tj::kFindings)
        if (TField* f = Target.FindField(QLatin1String(name)); f && f->AsString().isEmpty())
            f->SetAsString(QString::fromUtf8(tj::FindingDefault(name)));
}

// Stored through the examination's procedure, which stamps the record itself; no change set.
void TImportTJForm::ApplyRow(TClientDataSet& DataSet, TClientDataSet& Student)
{
    // Positional values: these eleven must fill exactly the places before kFirstField, or every
    // field after them shifts. An empty or non-numeric ID is sent as 0.
    QVariantList values{0, SysInfo.UserId, SysInfo.UserType, SysInfo.SXM, StudentText(Student, "XXDM"),
                        ckbAutoFY->isChecked() ? QStringLiteral("是") : QStringLiteral("否"), FieldText(DataSet, "ID").toInt(),
                        StudentText(Student, "XH"), StudentText(Student, "NJM"), SysInfo.XN, SysInfo.XQ};
    int i = 0;
    // Walks the procedure's own list of names, so the fields follow in its order. The counter
    // passes over the leading names already supplied above.
    for (const char* name : tjEdit::Proc.Values)
        if (i++ >= tjEdit::kFirstField)
            values << (DataSet.FindField(QLatin1String(name)) ? FieldText(DataSet, name) : QString());
    teqa::openWhole(tjEdit::Proc, values);
    // Reached only if the call did not throw, so one stored row is enough for the wizard to report
    // a change.
    Imported = true;
}

// The caller learns only whether at least one row was stored, not how many or whether others
// failed.
bool ShowImportTJForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                      TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, int NavId)
{
    return ShowScopeForm<TImportTJForm>(ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, SchoolName, NavId);
}
