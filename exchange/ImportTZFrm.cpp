/*
 * Brings one grade's fitness results from a sheet into the students' records of the year and term.
 * The opening call builds the wizard, fills the list of offered fields from the target dataset and
 * runs it modally. The items chosen in lbSel then decide the template's titles, the column list
 * and the checks, so those walk the list in the same order. For each row the keys go to the server
 * as a JSON text, the student's stored record is loaded, overlaid with the row's filled cells and
 * sent back whole. The configuration and item datasets are held by reference and scanned by moving
 * their cursors, so they must outlive the form and no caller may count on their position.
 */
#include "exchange/ImportTZFrm.h"

#include "exchange/ImportItemPicker.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/XsTzUtil.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "protocol/Fitness.h"
#include "protocol/StudentImport.h"
#include "protocol/Values.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lookup = protocol::pub_open_stu_import;
using namespace ImportItems;

namespace {

namespace pf = protocol::fitness;
namespace stsz = protocol::open_xs_stsz;
namespace stszEdit = protocol::open_xs_stsz_edit;

// The fields always offered, whatever the configuration.
const QStringList& TextFields()
{
    // FillSource compares these names without regard to case. A name listed here must still be a
    // data field of an accepted kind in the target to be offered.
    static const QStringList f{QStringLiteral("TYJS"), QStringLiteral("BZR"), QStringLiteral("JJFSM"), QStringLiteral("BZ")};
    return f;
}

// The import kinds the fitness record offers: text, decimal, whole number, code text, minutes'seconds.
bool FitnessKind(int kind) { return kind == 0 || kind == 4 || kind == 5 || kind == 7 || kind == 15; }

// A field the dataset lacks is passed over silently, so a record without the bonus columns needs
// no test at the call.
void Put(TClientDataSet& ds, const char* field, const QString& value)
{
    if (TField* f = ds.FindField(QLatin1String(field)))
        f->SetAsString(value);
}

// A missing field reads as an empty text, so callers handle it like a blank one.
QString Text(TClientDataSet& ds, const QString& field)
{
    TField* f = ds.FindField(field);
    return f ? f->AsString() : QString();
}

} // namespace

// Walks the configuration from its first row and stops at the first that fits, which leaves the
// cursor on that row, or at the end when none fits.
bool FitnessItemApplies(TClientDataSet& AConfig, const QString& AGrade, const QString& ASex, const QString& AItem)
{
    // With a closed configuration no item applies to anyone.
    if (!AConfig.Active())
        return false;
    for (AConfig.First(); !AConfig.Eof(); AConfig.Next()) {
        if (pf::ConfigRowApplies(FieldText(AConfig, "NJM"), FieldText(AConfig, "CSXM"), FieldText(AConfig, "XBM"), AGrade, ASex, AItem))
            return true;
    }
    return false;
}

// The procedure takes its values by position. The head is written out by hand and the rest follows
// the order of the procedure's own declaration, each value read from the record's field of the
// same name.
void StoreFitnessRecord(TClientDataSet& ARecord, const QString& ASchool, const QString& AStudent, const QString& AGrade)
{
    // These ten values must fill exactly the places before kFirstField, since the loop below skips
    // that many names. A missing or blank ID becomes 0 through toInt.
    QVariantList values{1, SysInfo.UserId, SysInfo.UserType, SysInfo.SXM, ASchool, Text(ARecord, QStringLiteral("ID")).toInt(),
                        AStudent, SysInfo.XN, SysInfo.XQ, AGrade};
    int i = 0;
    for (const char* name : stszEdit::Proc.Values) {
        // Counts the names passed so far: the first kFirstField of them are already covered by the
        // head.
        if (i++ < stszEdit::kFirstField)
            continue;
        // A field the record lacks still adds a value, empty or 0, so the values after it keep
        // their places.
        const QString text = Text(ARecord, QLatin1String(name)).trimmed();
        // The item's type decides how the text is sent: "8.5" of a decimal item goes as the number
        // 8.5. JJFFZ is named separately so that it goes as a whole number whether or not the item
        // table knows it.
        const pf::Item* item = pf::FindItem(name);
        if (item && item->Type == pf::Decimal)
            values << text.toDouble();
        else if ((item && item->Type == pf::Whole) || qstrcmp(name, "JJFFZ") == 0)
            values << qint32(text.toInt());
        else
            values << text;
    }
    teqa::openWhole(stszEdit::Proc, values);
}

TImportTZForm::TImportTZForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                             const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId,
                             const QString& AGradeCode, TClientDataSet& AConfig, TClientDataSet& AItems)
    : TImportBaseForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId), GradeCode(AGradeCode),
      m_config(AConfig), m_items(AItems)
{
    // One school, one grade.
    ckbXX->setChecked(false);
    // Unchecked before it is hidden, because a hidden box keeps its state and code reading it
    // would still see a tick.
    ckbXX->hide();
    auto* grade = new QWidget(tabCommon);
    auto* gradeRow = new QHBoxLayout(grade);
    gradeRow->setContentsMargins(0, 0, 0, 0);
    gradeRow->addWidget(new QLabel(QStringLiteral("当前导入年级："), grade));
    lblNJ = new QLabel(grade);
    lblNJ->setObjectName(QStringLiteral("lblNJ"));
    gradeRow->addWidget(lblNJ);
    gradeRow->addStretch(1);
    AddToCommon(grade);
    auto* note = new QLabel(QStringLiteral("注：一次只能导入一个年级数据，没设置的选测项目将不被导入。由于要根据性别计算身高体重指标，未设置性别的学生"
                                           "不能导入。导入后自动计算各项目等级和分数。"),
                            tabCommon);
    note->setWordWrap(true);
    AddToCommon(note);
    // Without the code tables the label stays blank; the requests use GradeCode itself and do not
    // depend on it.
    if (MBDataModule) {
        QString name;
        MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), name, QStringLiteral("NJSM"), GradeCode);
        lblNJ->setText(name);
    }

    // "设置导入项目": the items offered and those the sheet holds.
    tabField = new TImportItemPicker(tabCommon, QStringLiteral("设置导入项目"));
    // The lists and buttons belong to the picker. These members are shortcuts to them, so they
    // must not be deleted through the form.
    lbSrc = tabField->lbSrc;
    lbSel = tabField->lbSel;
    spdAdd = tabField->spdAdd;
    spdAddAll = tabField->spdAddAll;
    spdDel = tabField->spdDel;
    spdDelAll = tabField->spdDelAll;
}

// Runs at every showing, but FillSource returns at once when the lists are already filled, so the
// user's choice survives hiding and showing the form again.
void TImportTZForm::showEvent(QShowEvent* event)
{
    TImportBaseForm::showEvent(event);
    FillSource();
}

// A field is offered when its kind can be imported, it is a data field, and it is either one of
// TextFields or named by a configuration row of this grade. The sex is left aside here because a
// sheet may hold both; SaveRow decides that for each student.
void TImportTZForm::FillSource()
{
    // Both lists are tested: once the user has moved everything to lbSel, lbSrc is empty, and
    // filling it again would offer each item twice.
    if (lbSrc->count() > 0 || lbSel->count() > 0 || !TargetDataSet)
        return;
    for (int i = 0; i < TargetDataSet->FieldCount(); ++i) {
        TField* f = TargetDataSet->Fields(i);
        if (!FitnessKind(f->Tag()) || f->FieldKind() != fkData)
            continue;
        bool offered = TextFields().contains(f->FieldName(), Qt::CaseInsensitive);
        // The offered flag in the loop's condition ends the scan at the first match and skips it
        // altogether for a text field.
        for (m_config.First(); !offered && !m_config.Eof(); m_config.Next())
            offered = FieldText(m_config, "CSXM") == f->FieldName() && FieldText(m_config, "NJM") == GradeCode;
        if (!offered)
            continue;
        // The caption loses its leading star for display, while the field name goes along as the
        // entry's data, from which BuildFieldList finds the field again.
        tabField->Offer(StripLeadingStar(f->DisplayLabel()), f->FieldName());
    }
}

// The base form's checks come first, then the choice of items, then the user's confirmation, so
// the question is asked only about settings that have passed.
void TImportTZForm::CheckParams()
{
    TImportBaseForm::CheckParams();
    if (lbSel->count() == 0) {
        // The picker's page is brought forward before the error is raised, so the user sees where
        // the choice is missing.
        tabField->ShowPage();
        throw AppError(QStringLiteral("请先选择您所要导入的项目!"));
    }
    // Gathered for the message alone. The loop is bounded by the number of boxes as well as by
    // KeyCount.
    QStringList keys;
    for (int i = 0; i < KeyCount && i < KeyBoxes.size(); ++i)
        if (KeyBoxes[i]->isChecked())
            keys << KeyTable[0][i];
    // The first arg call fills %1 to %5 together; the second fills the lowest marker left, %6,
    // with the number of items.
    const QString text = QStringLiteral("您要导入的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n导入范围：%4。\r\n"
                                        "检索方法：按\"%5\"字段到学生档案库中匹配。\r\n\r\n导入项目：%6 个\r\n\r\n您是否确定？")
                             .arg(cedtStartCol->text(), cedtStartRow->text(), cedtCount->text(), lblNJ->text(), keys.join(QLatin1Char(',')))
                             .arg(lbSel->count());
    // Any answer but Yes leaves through SilentAbort, so the import does not go on.
    if (UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

// The key titles come first and each chosen item adds a comma and its caption. BuildFieldList and
// WriteTitles use the same order of keys and then lbSel; a change to one must be made in all
// three.
void TImportTZForm::GetTitleList(int& Count, QString& List)
{
    GetKeyTitles(Count, List);
    for (int i = 0; i < lbSel->count(); ++i) {
        List += QLatin1Char(',') + lbSel->item(i)->text();
        ++Count;
    }
}

void TImportTZForm::BuildFieldList()
{
    AddKeyFields();
    for (int i = 0; i < lbSel->count(); ++i) {
        // The field's Tag travels into the column list as its kind, and CheckData later picks the
        // check by it.
        TField* f = TargetDataSet->FieldByName(lbSel->item(i)->data(Qt::UserRole).toString());
        Fields().Add(f->FieldName(), lbSel->item(i)->text(), QString(), f->Tag(), f->Size(), false, false, true);
    }
}

void TImportTZForm::WriteTitles()
{
    // The item titles go on in row 3 from the column where the key titles end.
    int col = 1;
    WriteKeyTitles(col);
    for (int i = 0; i < lbSel->count(); ++i)
        Template.SetCell(3, col++, lbSel->item(i)->text());
}

// Required columns are checked first, then each column by the kind BuildFieldList gave it. Number
// and time columns are held to the rules in m_items, code columns to their code table and key
// columns to CheckKeyColumn.
void TImportTZForm::CheckData()
{
    Excel().CheckRequired();
    Run->ProgressStart(Excel().ColCount(), true);
    // The item checks read the import's sheet through these.
    TTzImportColumns sheet;
    // The functions stored here capture this form and work on its live sheet, so a SetCell made by
    // a check changes what is imported afterwards.
    sheet.RowCount = Excel().RowCount();
    sheet.FirstRow = ImportFirstRow;
    sheet.FirstCol = ImportFirstCol;
    sheet.IsSkipped = [this](int row) { return Excel().IsSkipped(row); };
    sheet.Cell = [this](int row, int col) { return Excel().Cell(row, col); };
    sheet.SetCell = [this](int row, int col, const QString& text) { Excel().SetCell(row, col, text); };
    sheet.Title = [this](int col) { return Excel().ColTitle(col); };
    sheet.RaiseCellError = [this](int row, int col, const QString& message) { Run->RaiseCellError(row, col, message); };
    for (int c = 0; c < Excel().ColCount(); ++c) {
        Run->Step(c + 1, QStringLiteral("正在检查数据准确性..."));
        const TFieldItem* item = Excel().ColItem(c);
        if (!item)
            continue;
        // A kind without a case, such as plain text (0), gets no check in this loop.
        switch (item->Kind) {
        case 4: CheckFloatColumn(m_items, sheet, c, item->FieldName); break;
        case 5: CheckIntColumn(m_items, sheet, c, item->FieldName); break;
        case 15: CheckMinSecColumn(m_items, sheet, c, item->FieldName); break;
        case 7:
            // An empty column is passed over before its code table is looked up, and a field whose
            // table is not found goes unchecked here.
            if (!Excel().ColumnEmpty(c) && MBDataModule)
                if (TDataSource* source = MBDataModule->CodeTableSource(QStringLiteral("ds") + TextFieldToCodeTable(item->FieldName));
                    source && source->DataSet())
                    Excel().CheckCodeColumn(c, *source->DataSet(), false);
            break;
        case 9: CheckKeyColumn(c); break;
        default: break;
        }
    }
}

// The row's keys as key column and value, each value bound by the server: no text of the sheet
// becomes part of a statement.
void TImportTZForm::BuildSearchCondition(int Row, QString& Cond)
{
    // A key column named XH whose cell holds 0012 gives {"XH":"0012"}: the value stays a text, so
    // leading zeros are kept.
    QJsonObject keys;
    for (int c = 0; c < Excel().ColCount(); ++c)
        if (Excel().ColIsKey(c))
            keys.insert(Excel().ColFieldName(c).toUpper(), Excel().Cell(Row, c));
    Cond = QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact));
}

// The grade goes along with the row's keys, so the lookup is asked about this grade's students.
void TImportTZForm::FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                                 TClientDataSet& Data)
{
    Data.SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::GradeStudents}, {"id", UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", ScopeSchool},
                                   {"function", NavId}, {"grade", GradeCode}, {"condition", Cond}}));
}

void TImportTZForm::LoadClasses(const QString& School, const QString& UserType)
{
    // The loaded list is reused while its current row belongs to the school asked for. An empty
    // list is requested again at each call.
    if (cdsClass->Active() && !cdsClass->IsEmpty() && cdsClass->FieldByName(QStringLiteral("XXDM"))->AsString() == School)
        return;
    cdsClass->SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::GradeClasses}, {"id", SysInfo.UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", School}, {"function", NavId},
                                   {"grade", GradeCode}}));
}

// First looks for the field among the items. A field not found there is written for every student;
// one that is found needs a configuration row for the grade and sex. Both datasets' cursors move.
bool TImportTZForm::Applies(const QString& AField, const QString& ASex)
{
    bool item = false;
    for (m_items.First(); !item && !m_items.Eof(); m_items.Next())
        item = FieldText(m_items, "CSXM").compare(AField, Qt::CaseInsensitive) == 0;
    return !item || FitnessItemApplies(m_config, GradeCode, ASex, AField);
}

void TImportTZForm::SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row)
{
    // The items depend on the sex: a student without one would get the wrong ones.
    const QString sex = FieldText(Student, "XBM");
    if (sex.isEmpty()) {
        // The row is listed with its reason and nothing is loaded or stored for it.
        AddImportError(*cdsNotFind, Name, Row, QStringLiteral("性别未设置，不能导入!"), -1, ImportFirstRow, ImportFirstCol);
        return;
    }
    // The stored record is loaded first because the whole record is sent back: fields the sheet
    // does not hold must go out with their old values.
    Target.SetData(teqa::openProc(stsz::Proc, stsz::Record,
                                  protocol::Values<stsz::Proc>{{"school", SchoolCode}, {"class", FieldText(Student, "BJBH")},
                                                               {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                               {"student", FieldText(Student, "XH")},
                                                               {"grade", FieldText(Student, "NJM")},
                                                               {"name", QStringLiteral("否")}, {"date", QStringLiteral("否")},
                                                               {"height", QStringLiteral("否")}}));
    if (Target.IsEmpty()) {
        Target.Append();
        FillRowDefaults(Target, Student);
    } else {
        // A stored record keeps its entry stamps; it is only marked as changed.
        Target.Edit();
        StampModified(Target);
    }
    // Stays null when the bonus table is not to be had; a bonus text is then stored without
    // looking up its code and score.
    TClientDataSet* codes = nullptr;
    if (MBDataModule)
        if (TDataSource* source = MBDataModule->CodeTableSource(QStringLiteral("JJF")))
            codes = source->DataSet();
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        // Keys only served to find the student, and an item that does not apply to this sex is
        // left out even when its cell is filled.
        if (!item || item->IsKey || !Applies(item->FieldName, sex))
            continue;
        const QString cell = Excel().Cell(Row, c);
        // A bonus text the code table knows brings its code and score; an unknown one leaves them.
        if (item->FieldName.compare(QLatin1String("JJFSM"), Qt::CaseInsensitive) == 0 && !cell.isEmpty() && codes && codes->Active()
            && codes->Locate(QStringLiteral("JJFSM"), cell)) {
            // Only the code and score are set here; the text itself is stored by the general step
            // below.
            Put(Target, "JJFM", FieldText(*codes, "JJFM"));
            Put(Target, "JJFFZ", FieldText(*codes, "FS"));
        }
        // An empty cell never clears what is stored.
        if (TField* f = Target.FindField(item->FieldName); f && !cell.isEmpty() && cell != f->AsString())
            f->SetAsString(cell);
    }
    // A row counts for its class only when TrySaveRow reports success.
    if (TrySaveRow(Target, Student, Row, Name))
        AddClassCount(*cdsSuc, ClassName, 1);
}

// Runs for a new record only, before the sheet's cells are applied. The base's defaults go first
// and blanks alone are filled, so a new student without a bonus gets 00, 无 and 0, while a bonus in
// the sheet replaces them later.
void TImportTZForm::FillRowDefaults(TClientDataSet& Target, TClientDataSet& Student)
{
    TImportBaseForm::FillRowDefaults(Target, Student);
    if (Text(Target, QStringLiteral("JJFM")).isEmpty())
        Put(Target, "JJFM", QStringLiteral("00"));
    if (Text(Target, QStringLiteral("JJFSM")).isEmpty())
        Put(Target, "JJFSM", QStringLiteral("无"));
    if (Text(Target, QStringLiteral("JJFFZ")).isEmpty())
        Put(Target, "JJFFZ", QStringLiteral("0"));
}

void TImportTZForm::ApplyRow(TClientDataSet& DataSet, TClientDataSet& Student)
{
    // The school is taken from the student's own row, not from the form.
    StoreFitnessRecord(DataSet, FieldText(Student, "XXDM"), FieldText(Student, "XH"), GradeCode);
    // Set after the store has returned, so a failed call does not mark the import as done.
    Imported = true;
}

bool ShowImportTZForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& GradeCode, int NavId,
                      TClientDataSet& Config, TClientDataSet& Items, const QString& SchoolName, const QString& SchoolCode,
                      TClientDataSet* TargetDataSet, const QString& TemplateName)
{
    // The form has no owner and lives on the stack; Config, Items and the target are used until
    // the modal run ends.
    TImportTZForm form(nullptr, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId, GradeCode, Config, Items);
    form.setWindowTitle(form.windowTitle() + Caption + QLatin1Char('(') + SchoolName + QLatin1Char(')'));
    form.FillSource();
    UiSeams::ExecModal(form);
    return form.Imported;
}
