/*
 * Imports new students of one grade and class type, one for each row with a name. The cells are
 * checked first, then the relations within a row, and the faults are gathered by their place in
 * the user's file. ImportRows next builds each row in the shared StudentPacket, keeps what passes
 * as plain texts and afterwards sends the students one at a time. Rows not imported go to
 * cdsNotFind, and reasons found before sending are also counted in Refused for one closing
 * message. What is required depends on the server's rules, the bureau's option and a preset class,
 * so ClassCode must be set before the wizard runs.
 */
#include "exchange/ImportXsFrm.h"

#include "exchange/ImportSheetView.h"
#include "exchange/StudentRecordDesc.h"
#include "exchange/StudentSheetChecks.h"

#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "protocol/Roll.h"
#include "protocol/Values.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/JbxxEditUtil.h"
#include "protocol/StudentRecordRules.h"
#include "protocol/TextRules.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/office/OfficeDocs.h"
#include "core/SystemFlags.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

using namespace ImportItems;

// Reshapes the base wizard for new students: the search keys go, the bureau's option and the
// template download are added, and the result page is left with the successes and the students not
// imported.
TImportXsForm::TImportXsForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                             const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode,
                             const QString& AGradeCode, const QString& AClassTypeCode, const QString& AHkszdSelect,
                             const QString& AXzSelect, TClientDataSet* AReqFieldRules)
    : TImportBaseForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, 20), GradeCode(AGradeCode),
      ClassTypeCode(AClassTypeCode), HkszdSelect(AHkszdSelect), XzSelect(AXzSelect), ReqFieldRules(AReqFieldRules),
      StudentPacket(std::make_unique<TClientDataSet>())
{
    // A sheet of a class has many cells to correct: each named by its place in the user's file, all at once.
    ListsFileCells = true;
    // Every named row is a new student: no search keys.
    grbSearchKey->hide();
    // Hiding the group does not clear its boxes, so they are unchecked as well; a ticked one would
    // still read as a chosen key.
    for (QCheckBox* b : KeyBoxes) b->setChecked(false);
    Label2 = new QLabel(QStringLiteral("提示：不同学校、年级、不同类型的班级请分开导入。        学籍辅号和义教卡号不能导入，系统自动生成。"), tabCommon);
    Label2->setWordWrap(true);
    lblDownload = new QPushButton(QStringLiteral("Excel导入模板下载"), tabCommon);
    lblDownload->setFlat(true);
    lblDownload->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    // Every row becomes a new student: the hint on how students are found does not apply.
    lbl4->hide();
    // The hint takes the first place and the download button the second, above what the base form
    // laid out.
    CommonLayout()->insertWidget(0, Label2);
    CommonLayout()->insertWidget(1, lblDownload, 0, Qt::AlignLeft);
    const QList<QLabel*> excelLabels = grbExcel->findChildren<QLabel*>();
    // The label is found by its position among the group's labels, so a label added before it in
    // the base form would receive this text instead.
    if (excelLabels.size() >= 3) excelLabels[2]->setText(QStringLiteral("最大学生数"));
    GroupBox1 = new QGroupBox(QStringLiteral("教育局导入选项"), tabCommon);
    auto* options = new QVBoxLayout(GroupBox1);
    Label3 = new QLabel(QStringLiteral("说明：以下选项只对教育局用户有效，学校用户导入时总是进行全部校验。"), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label4 = new QLabel(QStringLiteral("选中后只要求导入姓名和班级，不检查其它必录项，也不检查性别、出生日期、入学方式、"
                                       "港澳台侨和学生类别之间的关联；已填写的数据仍检查格式和代码，身份证号仍检查是否正确和重复。"),
                        GroupBox1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setWordWrap(true);
    ckbCheck = new QCheckBox(QStringLiteral("导入时不进行数据关联性和必录性校验(最少只需导入姓名和班级)"), GroupBox1);
    options->addWidget(Label3);
    options->addWidget(ckbCheck);
    options->addWidget(Label4);
    AddToCommon(GroupBox1);
    lblSave = new QLabel(QStringLiteral("在Excel中按要求调整好格式后，点击“保存数据”。导入时将按要求进行数据有效性验证。"), grbSaveData);
    lblSave->setObjectName(QStringLiteral("lblSave"));
    lblSave->setWordWrap(true);
    grbSaveData->layout()->addWidget(lblSave);
    lblResult->setText(QStringLiteral("数据导入结束。双击未导入学生可以在Excel中找到相应的行列，数据右键点击可以保存导入结果。"));
    pgcResult->setTabText(1, QStringLiteral("未导入学生"));
    // The base form's third result page has no use here: no row is looked up among existing
    // students.
    pgcResult->removeTab(2);
    cdsNotFind->FieldByName(QStringLiteral("ROW"))->SetDisplayLabel(QStringLiteral("Excel所在行列"));
    cdsNotFind->FieldByName(QStringLiteral("BZ"))->SetDisplayLabel(QStringLiteral("错误信息"));
    connect(lblDownload, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { lblDownloadClick(); }); });
}

// Turns a code into its text through a cache, since the rows of a sheet repeat the same few codes.
// An empty answer is cached too, so an unknown code is looked up once per run.
QString TImportXsForm::CodeText(const QString& Table, const QString& KeyField, const QString& TextField, const QString& Value)
{
    // Returned before the cache is touched, so an answer given without the code tables is not
    // remembered.
    if (!MBDataModule || Value.isEmpty()) return QString();
    // The line breaks keep the parts apart: without them table AB with key C and table A with key
    // BC would share an entry.
    const QString key = Table + QLatin1Char('\n') + KeyField + QLatin1Char('\n') + TextField + QLatin1Char('\n') + Value;
    const auto found = CodeTexts.constFind(key);
    if (found != CodeTexts.constEnd()) return *found;
    QString text;
    MBDataModule->CodeToText(Table, KeyField, text, TextField, Value);
    CodeTexts.insert(key, text);
    return text;
}

// False just for a bureau user who ticked the option. For a school user the box has no effect,
// whatever its state.
bool TImportXsForm::ChecksEnabled() const { return !(SysInfo.IsBureauUser && ckbCheck->isChecked()); }

// Decides the star in the titles and the required mark of the columns. The order matters: class
// and name are settled before the bureau's option is looked at, so the option cannot waive them.
// Sex and birth date are not required as columns, since they can come from the identity number;
// CheckStudentRelations asks for them in rows without one.
bool TImportXsForm::IsStudentFieldRequired(const QString& Field)
{
    const QString f = Field.toUpper();
    // A class preset by the caller serves every row, so the column may then be missing.
    if (f == QLatin1String("BJBH")) return ClassCode.isEmpty();
    if (f == QLatin1String("XM")) return true;
    if (!ChecksEnabled() || f == QLatin1String("XBM") || f == QLatin1String("CSRQ")) return false;
    // The commas make whole names match: BZ is not found in ",BZ2,". The first and last names of
    // the list match only if it also begins and ends with a comma.
    return ServerRequiredFields().contains(QLatin1Char(',') + f + QLatin1Char(','));
}

// Gives the comma list from the first rule row that fits the stage and the vocational mark. With
// no rules, a closed dataset or no fitting row the list is empty, and nothing is required on its
// account. The rules' cursor moves.
QString TImportXsForm::ServerRequiredFields()
{
    if (!ReqFieldRules || !ReqFieldRules->Active()) return QString();
    const QString stage = GradeCode.left(1);
    // The condition covers both tests: a grade code starting with 2 or lower gives 否 whatever the
    // class type, while one starting with 3 gives 否 for a general high class and 是 otherwise.
    const QString vocational = stage <= QLatin1String("2") || IsGeneralHighClass(GradeCode, ClassTypeCode) ? QStringLiteral("否")
                                                                                                           : QStringLiteral("是");
    for (ReqFieldRules->First(); !ReqFieldRules->Eof(); ReqFieldRules->Next())
        if (ReqFieldRules->FieldByName(QStringLiteral("XDM"))->AsString() == stage &&
            ReqFieldRules->FieldByName(QStringLiteral("SFZG"))->AsString() == vocational)
            return ReqFieldRules->FieldByName(QStringLiteral("REQFIELDSM"))->AsString().toUpper();
    return QString();
}

// The list serves the check of the class column and the class names in the results, so it has to
// be loaded before the wizard runs.
void TImportXsForm::LoadClassList()
{
    cdsClass->SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::ImportClasses,
                                     protocol::Values<protocol::open_xs_jbxx::Proc>{
                                         {"school", SchoolCode}, {"grade", GradeCode}, {"classType", ClassTypeCode},
                                         {"year", SysInfo.XN}, {"term", SysInfo.XQ}}));
}

// Replaces the base form's checks and does not call them. Check takes the condition that is wrong,
// not the one that should hold.
void TImportXsForm::CheckParams()
{
    const QString count = cedtCount->text().trimmed();
    // At least one digit from 1 to 9 must appear, so an empty text, 0 and 00 are all refused here.
    Check(count.isEmpty() || !count.contains(QRegularExpression(QStringLiteral("[1-9]"))), QStringLiteral("最大学生数不能为空或0"), cedtCount);
    bool ok = false;
    const int n = count.toInt(&ok);
    // A text such as 12a passes the first test but fails the conversion, and so is refused here
    // with the message on the limit.
    Check(!ok || n > 2000, QStringLiteral("最大学生数不能超过2000"), cedtCount);
    MaxCount = n;
}

void TImportXsForm::SetDataRange()
{
    TImportBaseForm::SetDataRange();
    // Must follow the base call, whose last column it replaces. With 30 imported fields the range
    // ends at column 39.
    ImportLastCol = ImportFieldCount + 9;
}

// The checks and the import both ask this, so they agree on which rows are students. Without a
// name column every row is skipped.
bool TImportXsForm::IsRowSkipped(int Row)
{
    const int col = Excel().ColOfField(QStringLiteral("XM"));
    return col < 0 || Excel().Cell(Row, col).isEmpty();
}

// Gives each importable field its default and required mark. Both depend on ClassCode, the option
// and the rules as they are at this moment.
void TImportXsForm::BuildFieldList()
{
    for (int i = 0; TargetDataSet && i < TargetDataSet->FieldCount(); ++i) {
        TField* f = TargetDataSet->Fields(i);
        if (!IsImportedKind(f->Tag())) continue;
        const QString name = f->FieldName().toUpper();
        const bool required = IsStudentFieldRequired(name);
        QString defaultValue;
        // The entry mode gets a default only where it is required; otherwise an empty cell stays
        // empty.
        if (name == QLatin1String("RXFSSM") && required) defaultValue = GetFirstRxfs(CodeSourceData(QStringLiteral("dsRXFS")), true);
        else if (name == QLatin1String("TJM")) defaultValue = GetDefaultStudentKind(ClassTypeCode);
        else if (name == QLatin1String("MZM")) defaultValue = QStringLiteral("01");
        else if (name == QLatin1String("GATQM")) defaultValue = QStringLiteral("0");
        else if (name == QLatin1String("ZZMMM")) defaultValue = GetDefaultZzmm(GradeCode);
        else if (name == QLatin1String("BJBH")) defaultValue = ClassCode;
        Fields().Add(f->FieldName(), f->DisplayLabel(), defaultValue, f->Tag(), f->Size(), required, false, true);
    }
}

// Lists every importable field, more than WriteTitles puts into the sheet. Each entry starts with
// a comma: a required 姓名 followed by an optional 曾用名 gives ",*姓名,曾用名".
void TImportXsForm::GetTitleList(int& Count, QString& List)
{
    Count = 0;
    List.clear();
    for (int i = 0; TargetDataSet && i < TargetDataSet->FieldCount(); ++i) {
        TField* f = TargetDataSet->Fields(i);
        if (!IsImportedKind(f->Tag())) continue;
        ++Count;
        List += (IsStudentFieldRequired(f->FieldName()) ? QStringLiteral(",*") : QStringLiteral(",")) + StripLeadingStar(f->DisplayLabel());
    }
}

// Writes the shorter set of titles a new template starts with: the required fields and the usual
// optional ones. The remaining fields can still be picked from the title list.
void TImportXsForm::WriteTitles()
{
    static const QStringList defaulted{"RXFSSM", "TJM", "GATQM", "ZZMMM"};
    static const QStringList optional{"SFZ", "XZSM", "XBM", "CSRQ", "FQ", "FQDW", "MQ", "MQDW", "MZM", "JHRSJ"};
    int col = 1;
    for (int i = 0; TargetDataSet && i < TargetDataSet->FieldCount(); ++i) {
        TField* f = TargetDataSet->Fields(i);
        const QString name = f->FieldName().toUpper();
        // Fields in the defaulted list are left out even when required, because BuildFieldList
        // supplies a default for them.
        if (!IsImportedKind(f->Tag()) || defaulted.contains(name)) continue;
        const bool required = IsStudentFieldRequired(name);
        if (!required && !optional.contains(name)) continue;
        const QString title = StripLeadingStar(f->DisplayLabel());
        // The column moves on only when a title is written, so skipped fields leave no gaps.
        Template.SetCell(3, col++, required ? QLatin1Char('*') + title : title);
    }
}

// Tells a template by the drop-down list on row 3, column 1, the cell where the first title
// stands.
bool TImportXsForm::IsFilledTemplate(const TExcelSheet& Source) { return Source.ListValidationAt(3, 1) != nullptr; }

void TImportXsForm::SetupTemplate()
{
    int count = 0;
    QString list;
    GetTitleList(count, list);
    // The list begins with a comma, so putting 无数据 before it makes that the first choice, followed
    // by the fields.
    SheetView->SheetModel()->SetTitleList((QStringLiteral("无数据") + list).split(QLatin1Char(',')));
    // A filled template keeps its own titles.
    if (!FilledTemplate) WriteTitles();
}

// The cells go before the relations, because the relation check passes over rows in which a cell
// fault has been recorded.
void TImportXsForm::CheckData()
{
    Excel().CheckRequired();
    CheckStudentCells();
    CheckStudentRelations();
}

void TImportXsForm::CheckStudentCells()
{
    // A cell too long for its field is named with the others, not found only by the next run.
    Excel().CheckLengths();
    CheckStudentColumns(*Run, XzSelect, HkszdSelect, cdsClass.get());
}

void TImportXsForm::CheckStudentRelations()
{
    // Asked from the server once and kept for the form's life; an empty answer is asked for again
    // at the next check.
    if (SameSexBirthSetting.isEmpty())
        SameSexBirthSetting = protocol::FlagText(teqa::systemFlag(protocol::SystemSetting::SameSexBirth));
    TExcelList& x = Excel();
    // Emptied at the start of each run, so codes changed since the last one are read anew.
    CodeTexts.clear();
    Run->ProgressStart(x.RowCount(), true);
    // Every named row is checked, whatever the options.
    for (int r = 0; r < x.RowCount(); ++r) {
        Run->Step(r + 1, QStringLiteral("正在检查数据之间的关系..."));
        // Three counts are in use: r starts at 0 for the data, row is the line in the import's
        // sheet, and FileFirstRow + r is the line in the user's own file.
        const int row = r + ImportFirstRow;
        // A row with a faulty cell is named for that cell: relations of a wrong value say nothing more.
        if (IsRowSkipped(r) || Run->RowHasFault(row)) continue;
        const auto v = [&](const char* f) { return x.GetValue(r, QLatin1String(f)); };
        const auto colOf = [&](const char* f) {
            // A field without a column is marked at the first column, so the fault still has a
            // cell to point to.
            const int c = x.ColOfField(QLatin1String(f));
            return c < 0 ? ImportFirstCol : c + ImportFirstCol;
        };
        // A rule's message names the student, not the cell: the place and caption go before it.
        const auto fail = [&](const char* f, const QString& msg) {
            // Without a column there is no cell or caption to name, so the message gives the
            // file's row alone.
            const int c = x.ColOfField(QLatin1String(f));
            const QString where = c < 0 ? QStringLiteral("Excel文件第%1行").arg(FileFirstRow + r)
                                        : Run->CellPlace(row, c + ImportFirstCol) + QLatin1Char('(') + x.ColTitle(c) + QLatin1Char(')');
            Run->CellFault(row, colOf(f), where + QStringLiteral("：") + msg);
        };
        const auto failNamed = [&](const char* f, const QString& msg) { Run->CellFault(row, colOf(f), msg); };
        const QString name = v("XM");
        QString msg;
        // A given number is checked even when the bureau waived the other checks. Birth date and
        // sex are compared with it only if the setting is 是; otherwise empty texts are passed in
        // their place.
        if (!v("SFZ").isEmpty()) {
            int code = -1;
            const bool same = SameSexBirthSetting == QStringLiteral("是");
            if (!CheckIdCardNo(v("GATQM"), v("SFZ"), name, code, msg, same ? v("CSRQ") : QString(), same ? v("XBM") : QString()))
                fail("SFZ", msg);
        } else if (ChecksEnabled()) {
            // Without a number neither can be worked out, so they must be in the sheet. One field
            // name comes back at a time: a row lacking both is named for one of them in this run.
            const QString missing = protocol::student::MissingWithoutNumber(v("SFZ"), v("XBM"), v("CSRQ"));
            if (missing == QLatin1String("XBM"))
                failNamed("XBM", FormatMessage(QStringLiteral("学生%s没有身份证号，%s性别不能为空!"), {name, Run->CellPlace(row, colOf("XBM"))}));
            if (missing == QLatin1String("CSRQ"))
                failNamed("CSRQ",
                     FormatMessage(QStringLiteral("学生%s没有身份证号，%s出生日期不能为空!"), {name, Run->CellPlace(row, colOf("CSRQ"))}));
        }
        // Tested only when the sheet has the column, whatever the bureau's option.
        if (x.ColOfField(QStringLiteral("SXZF")) >= 0 && !CheckEntryScore(v("SXZF"), name, msg)) fail("SXZF", msg);
        // The same relations the server holds every new student to.
        protocol::student::RelationInput in = SessionRelationInput(v);
        // A run's rows repeat the same codes: the texts come from the run's own cache.
        in.Code = [this](const char* table, const char* key, const char* text, const QString& value) {
            return CodeText(QLatin1String(table), QLatin1String(key), QLatin1String(text), value);
        };
        in.Grade = GradeCode;
        in.ClassType = ClassTypeCode;
        in.XzSelect = XzSelect;
        in.HkszdSelect = HkszdSelect;
        in.ChecksEnabled = ChecksEnabled();
        // A single fault is reported for a row. The bytes from toLatin1 live until the end of the
        // statement, which is long enough because fail does not keep the pointer.
        if (const protocol::student::Fault f = protocol::student::RelationFault(in)) fail(f.Field.toLatin1().constData(), f.Message);
    }
    Run->ProgressHide();
}

// Works in two passes: every row is built and judged before the first one is sent. A SilentAbort
// from the second pass leaves at once, so the closing message is then not shown; students already
// stored stay stored.
void TImportXsForm::ImportRows()
{
    ResetResults();
    CodeTexts.clear();
    Refused.clear();
    // The empty record brings the field structure into which each row is built.
    StudentPacket->SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::EmptyRecord,
                                          protocol::Values<protocol::open_xs_jbxx::Proc>{
                                              {"school", SchoolCode}, {"grade", GradeCode}, {"classType", ClassTypeCode},
                                              {"year", SysInfo.XN}, {"term", SysInfo.XQ}}));
    // Gives the row's class code with its name. A code not in the class list keeps the code and
    // has an empty name.
    const auto classOf = [this](int r) {
        const QString code = Excel().GetValue(r, QStringLiteral("BJBH"));
        QString name;
        if (cdsClass->Active() && cdsClass->Locate(QStringLiteral("BJBH"), code))
            name = cdsClass->FieldByName(QStringLiteral("BJMC"))->AsString();
        return std::pair{code, name};
    };
    // First what the server holds every new student to, whatever the options switched off here:
    // a row it would refuse is listed with the reason and not sent. Each row is built once; what
    // passes is kept as it will be sent.
    std::vector<TBuiltStudent> built;
    Run->ProgressStart(Excel().RowCount(), true);
    for (int r = 0; r < Excel().RowCount(); ++r) {
        if (IsRowSkipped(r)) continue;
        const QString name = Excel().GetValue(r, QStringLiteral("XM"));
        Run->Step(r + 1, QStringLiteral("正在检查学生数据(%1)...").arg(name));
        // A cell longer than its field would be cut by the record: the row is listed, not sent.
        int longCol = -1;
        // Must come before the row is built, since afterwards the cut text would look like a valid
        // one.
        if (const QString why = Excel().OverlongCell(r, &longCol); !why.isEmpty()) {
            ++Refused[why];
            AddImportError(*cdsNotFind, name, r, why, longCol, ImportFirstRow, ImportFirstCol);
            continue;
        }
        const auto [code, className] = classOf(r);
        // The packet is shared by all rows and must hold the current one alone, or values of the
        // row before could be read.
        StudentPacket->EmptyDataSet();
        BuildStudentRow(r, className, code);
        if (const QString why = StudentRefusal(); !why.isEmpty()) {
            // The appended record has not been posted yet, so Cancel removes it whole.
            StudentPacket->Cancel();
            ++Refused[why];
            AddImportError(*cdsNotFind, name, r, why, -1, ImportFirstRow, ImportFirstCol);
            continue;
        }
        built.push_back(TakeStudentRow(r, className, name));
    }
    Run->ProgressStart(Excel().RowCount(), true);
    for (const TBuiltStudent& student : built) {
        Run->Step(student.Row + 1, QStringLiteral("正在保存学生数据(%1)...").arg(student.Name));
        SaveStudentRow(student);
    }
    Run->ProgressHide();
    // One account of the rows not imported, however many: each reason with its count.
    if (!Refused.isEmpty()) {
        // Students refused by the server are not in this total: SaveStudentRow has already shown
        // each of them in a question of its own.
        int total = 0;
        QStringList reasons;
        for (auto it = Refused.cbegin(); it != Refused.cend(); ++it) {
            total += it.value();
            reasons << QStringLiteral("%1(%2名)").arg(it.key()).arg(it.value());
        }
        UiSeams::MessageDlg(QStringLiteral("有%1名学生未能导入，原因：\r\n\r\n%2\r\n\r\n请在“未导入学生”中查看每名学生及其所在行，改正后重新导入这些学生。")
                                .arg(total)
                                .arg(reasons.join(QStringLiteral("\r\n"))),
                            CcUi::mtWarning, QMessageBox::Ok);
    }
}

// Fills the packet in a fixed order: defaults, then the sheet's cells over them, then what is
// worked out from both. The parameter ClassCode hides the member of that name, so the row's own
// class is used here. The record is left unposted for StudentRefusal and TakeStudentRow.
void TImportXsForm::BuildStudentRow(int Row, const QString& ClassName, const QString& ClassCode)
{
    TClientDataSet& p = *StudentPacket;
    p.Append();
    // The entry mode's default fills it wherever the server requires it.
    SetNewStudentDefaults(&p, CodeSourceData(QStringLiteral("dsRXFS")), SchoolCode,
                          ServerRequiredFields().contains(QStringLiteral(",RXFSSM,")), ClassTypeCode, ClassName, ClassCode, GradeCode);
    // As the register takes a pasted block: a line break in a one-line field becomes a space; the
    // record's remarks (its memo edits) keep theirs.
    static const QStringList multiLine = [] {
        // Taken from the description of the record's remark edits and computed once, so a memo
        // added there keeps its line breaks here without a change.
        QStringList fields;
        for (const teqa::EditDesc& e : teqa::record::remarkEdits(0, ""))
            if (e.Kind == teqa::EditKind::Memo) fields << QString::fromLatin1(e.Field);
        return fields;
    }();
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        // An empty cell is not written, which leaves the default in place.
        const QString value = Excel().Cell(Row, c);
        if (TField* f = item && !value.isEmpty() ? p.FindField(item->FieldName) : nullptr)
            f->SetAsString(multiLine.contains(f->FieldName(), Qt::CaseInsensitive) ? value : protocol::OneLine(value));
    }
    const auto text = [&](const char* f) { return p.FindField(QLatin1String(f)) ? p.FieldByName(QLatin1String(f))->AsString() : QString(); };
    // Follows the cells, because it starts from the province, town and community they may have
    // set.
    SetOutsideHkTexts(&p, CodeText(QStringLiteral("SX"), QStringLiteral("SXM"), QStringLiteral("SXSM"), text("HKSXM")), text("XZSM"),
                      XzSelect, HkszdSelect, text("HKSZDSM"));
    FillBirthSexFromIdCard(&p, text("SFZ"), CodeText(QStringLiteral("GATQ"), QStringLiteral("GATQM"), QStringLiteral("GATQSM"), text("GATQM")),
                           text("XBM"), text("CSRQ"));
    // Comes after the cells, so it sees the father and guardian the sheet may have given.
    SetDefaultGuardian(&p, text("FQ"), text("JHR"), text("JHRGXSM"));
    if (TField* py = p.FindField(QStringLiteral("PY"))) py->SetAsString(PinyinInitials(text("XM"), 6));
}

// Answers with the first required field still blank after defaults and derived values, or an empty
// text when the row may be sent. The caller must run it before the record is posted, while Cancel
// can still drop it.
QString TImportXsForm::StudentRefusal()
{
    // The bureau's light import asks only for the name and the class.
    if (!ChecksEnabled()) return QString();
    TClientDataSet& p = *StudentPacket;
    // The empty parts come from the commas around and between the names and are skipped.
    for (const QString& f : ServerRequiredFields().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        TField* field = p.FindField(f);
        // A field the packet does not have cannot be judged here and is passed over; one holding
        // only spaces counts as blank.
        if (!field || !field->AsString().trimmed().isEmpty()) continue;
        const TField* shown = TargetDataSet ? TargetDataSet->FindField(f) : nullptr;
        return QStringLiteral("%1不能为空!").arg(StripLeadingStar(shown ? shown->DisplayLabel() : field->DisplayLabel()));
    }
    return QString();
}

// Copies the built row out of the shared packet, which the next row empties. The result depends on
// no dataset, so it can wait for the second pass.
TImportXsForm::TBuiltStudent TImportXsForm::TakeStudentRow(int Row, const QString& ClassName, const QString& Name)
{
    TClientDataSet& p = *StudentPacket;
    TBuiltStudent student{Row, ClassName, Name, QString(), {}};
    try {
        p.Post();
    } catch (const AppError& e) {
        // A row the record refuses is listed with the reason when its turn to be sent comes.
        student.Refusal = e.message();
        // Takes the packet out of its edit state, so the next row can be appended.
        p.Cancel();
        return student;
    }
    // The record's fields follow the head in the declaration's order, each by its column's name.
    const auto text = [&](const char* f) { return p.FindField(QLatin1String(f)) ? p.FieldByName(QLatin1String(f))->AsString() : QString(); };
    const auto& decl = protocol::open_xs_jbxx_import::Proc;
    // A field the packet lacks adds an empty text rather than nothing, so the later values keep
    // their places in the call.
    for (auto c = decl.Values.begin() + protocol::open_xs_jbxx_import::kFirstField; c != decl.Values.end(); ++c)
        student.Fields << text(*c);
    return student;
}

// Sends one student and records the outcome. A row refused while it was built is listed and
// counted without a call; a server refusal asks the user whether to go on.
void TImportXsForm::SaveStudentRow(const TBuiltStudent& Student)
{
    const auto refuse = [&](const QString& why) {
        ++Refused[why];
        AddImportError(*cdsNotFind, Student.Name, Student.Row, why, -1, ImportFirstRow, ImportFirstCol);
    };
    if (!Student.Refusal.isEmpty()) {
        refuse(Student.Refusal);
        return;
    }
    // Set before the call, so the wizard's answer is true from the first student sent.
    Imported = true;
    // The server waives what the option waives only when the option was ticked.
    QVariantList params{ChecksEnabled() ? protocol::open_xs_jbxx_import::Checked : protocol::open_xs_jbxx_import::ChecksWaived,
                        SysInfo.UserType, SysInfo.UserId, SysInfo.XN, SysInfo.XQ};
    // The fields follow the five head values, which must fill the places before kFirstField, where
    // TakeStudentRow began to read the names.
    params += Student.Fields;
    try {
        QStringList answer;
        RemoteServerDataModule->ExecServerProc(protocol::open_xs_jbxx_import::Proc, params, SysInfo.AppId, QString(), answer);
    } catch (const AppError& e) {
        // A student the server refused is listed with its message, and the user decides whether
        // the run goes on.
        AddImportError(*cdsNotFind, Student.Name, Student.Row, e.message(), -1, ImportFirstRow, ImportFirstCol);
        // Hidden first so that it does not stand in front of the question; the next student's Step
        // reports progress again.
        if (ProgressForm) ProgressForm->ProgressHide();
        if (UiSeams::MessageDlg(QStringLiteral("由于意外原因，学生%1导入保存失败! \r\n是否继续导入其它学生数据?\r\n\r\n错误原因：%2")
                                    .arg(Student.Name, e.message()),
                                CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            throw SilentAbort();
        // Leaves before the count below, so a refused student does not appear among the class's
        // successes.
        return;
    }
    AddClassCount(*cdsSuc, Student.ClassName, 1);
}

void TImportXsForm::lblDownloadClick()
{
    QString file = UiSeams::GetSaveFileName(this, QStringLiteral("学生导入模板"), QStringLiteral("学生导入模板.xlsx"),
                                            QStringLiteral("EXCEL文件(*.xlsx)"));
    // An empty name means the user cancelled the dialog, and nothing is fetched.
    if (file.isEmpty()) return;
    QString serverDir, cached, temp;
    // Works out from the template's name where it lies on the server and in the cache; the file is
    // then fetched to the place the user chose.
    MBDataModule->GetReportPaths(serverDir, cached, TemplateName, QString(), temp);
    FetchTemplateFile(serverDir, cached, file);
}

// Answers with the form's Imported flag after the modal run, so the caller knows whether to reload
// its list.
bool ShowImportXsForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                      TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName,
                      const QString& GradeCode, const QString& GradeName, const QString& ClassTypeCode,
                      const QString& ClassTypeName, const QString& HkszdSelect, const QString& XzSelect,
                      TClientDataSet* ReqFieldRules, const QString& ClassCode)
{
    TImportXsForm form(nullptr, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, GradeCode, ClassTypeCode,
                       HkszdSelect, XzSelect, ReqFieldRules);
    // Set after construction but before the wizard runs, because the titles, the required marks
    // and the class default all read it.
    form.ClassCode = ClassCode;
    form.setWindowTitle(form.windowTitle() + Caption + QLatin1Char('(') + SchoolName + GradeName + ClassTypeName + QLatin1Char(')'));
    form.LoadClassList();
    UiSeams::ExecModal(form);
    return form.Imported;
}
