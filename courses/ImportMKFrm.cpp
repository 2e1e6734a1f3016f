/*
 * Imports one module's grades, credits and study records from an Excel sheet. ShowImportMK builds
 * the form, sets the module's codes and calls LoadModuleClasses before the dialog runs, since the
 * later steps read what it loads. CheckParams settles which columns count, BuildSearchCondition
 * and FindStudents match a sheet row to a student, SaveRow merges the row with what is stored, and
 * ApplyRow sends it. ByClass runs through all of it: true means administrative classes picked by
 * the user, false means teaching classes, where the registration for the module decides.
 */
#include "courses/ImportMKFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "courses/CjGzBaseFrm.h"
#include "protocol/GradeScores.h"
#include "protocol/Modules.h"

#include "platform/dataset/AppError.h"
#include "protocol/StudentImport.h"
#include "protocol/Values.h"
#include "protocol/SchoolCode.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lookup = protocol::pub_open_stu_import;
using namespace ImportItems;

namespace {

namespace gz = protocol::open_xs_cj_gz;
namespace save = protocol::open_xs_cj_gz_save;

// Writes to a dataset already in edit or insert state. A field the dataset lacks is silently
// passed over, which lets SaveRow copy records with more columns than cdsMkCJ has. Empty text
// becomes null, so an integer field is never handed "".
void Put(TClientDataSet& ds, const char* field, const QString& value)
{
    if (TField* f = ds.FindField(QLatin1String(field))) {
        if (value.isEmpty())
            f->Clear();
        else
            f->SetAsString(value);
    }
}

// The study fields the user may import besides the score and credits, each with its kind.
struct StudyColumn {
    // Also the suffix of the check box's object name, as in "ckbXXTD".
    const char* Field;
    const char* Caption;
    // The tag the target field gets when its box is ticked; an unticked box gives ikNotImported
    // instead.
    int Kind;
};
// The order must match the check box arrays in the constructor and in CheckParams. Both pair them
// by index and loop to 5, so a sixth column means changing all three places.
const StudyColumn kStudyColumns[] = {{"XXTD", "学习态度", ikNone}, {"ZYQK", "作业情况", ikNone}, {"XXKS", "修习课时", ikInteger},
                                     {"QQKS", "缺勤课时", ikInteger}, {"QQQK", "缺勤情况", ikNone}};

} // namespace

// Adds two things to the base dialog, the study record boxes and the class tab, and creates the
// working table for a student's records. The module is not known yet; LoadModuleClasses fills the
// class list later.
TImportMKForm::TImportMKForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, TClientDataSet* TargetDataSet,
                             const QString& SchoolCode, bool AByClass)
    : TImportBaseForm(AOwner, ImeName, Caption, QStringLiteral("XS_CJ"), QStringLiteral("xsimport3.xls"), TargetDataSet, SchoolCode, -1),
      ByClass(AByClass)
{
    pgcParam->setTabText(0, QStringLiteral("1 常规"));
    // Unticked before it is hidden, because a hidden box keeps its state and would still count as
    // ticked.
    ckbXX->setChecked(false);
    ckbXX->hide();
    ckbBNBH->setText(QStringLiteral("班内编号(行政班)"));
    auto* study = new QGroupBox(QStringLiteral("选择导入课程修习情况"), tabCommon);
    auto* studyLayout = new QVBoxLayout(study);
    studyLayout->addWidget(new QLabel(QStringLiteral("在导入成绩时，您可以选择是否同时导入下列字段："), study));
    auto* boxes = new QHBoxLayout;
    // Addresses of the members, so that the loop can create each box and store it in its own
    // member.
    QCheckBox** fields[] = {&ckbXXTD, &ckbZYQK, &ckbXXKS, &ckbQQKS, &ckbQQQK};
    for (int i = 0; i < 5; ++i) {
        *fields[i] = new QCheckBox(QString::fromUtf8(kStudyColumns[i].Caption), study);
        (*fields[i])->setObjectName(QStringLiteral("ckb") + QLatin1String(kStudyColumns[i].Field));
        boxes->addWidget(*fields[i]);
    }
    boxes->addStretch(1);
    studyLayout->addLayout(boxes);
    AddToCommon(study);

    tabClass = new QWidget(pgcParam);
    auto* layout = new QVBoxLayout(tabClass);
    layout->addWidget(new QLabel(QStringLiteral("选择要导入的班级："), tabClass));
    auto* row = new QHBoxLayout;
    lvClass = new QListWidget(tabClass);
    lvClass->setObjectName(QStringLiteral("lvClass"));
    row->addWidget(lvClass, 1);
    auto* buttons = new QVBoxLayout;
    // One loop makes both buttons. The lambda captures on by value, so each button keeps its own
    // meaning after the loop ends.
    for (const bool on : {true, false}) {
        auto* b = new QPushButton(on ? QStringLiteral("全选") : QStringLiteral("全不选"), tabClass);
        b->setEnabled(ByClass);
        connect(b, &QPushButton::clicked, lvClass, [this, on] {
            for (int i = 0; i < lvClass->count(); ++i)
                lvClass->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    auto* note = new QLabel(QStringLiteral("注：普通用户只能导入自己任教班级的模块，如果是学生自选课，不需要选择班级。"), tabClass);
    note->setWordWrap(true);
    layout->addWidget(note);
    pgcParam->addTab(tabClass, QStringLiteral("2 设置导入班级"));
    // The teaching classes all count: the students are found by their registration.
    lvClass->setEnabled(ByClass);

    // The columns a stored record and an imported row have in common. XGRQ is kept as text here.
    const std::pair<const char*, TFieldType> columns[] = {
        {"XH", ftString},   {"FS", ftString},   {"BZ", ftString},   {"XKPXH", ftInteger}, {"XXTD", ftString}, {"ZYQK", ftString},
        {"XXKS", ftInteger}, {"QQKS", ftInteger}, {"QQQK", ftString}, {"XF", ftInteger},    {"IDCJ", ftInteger}, {"IDXX", ftInteger},
        {"IDXF", ftInteger}, {"SFSH", ftString}, {"XFLXM", ftString}, {"ID", ftInteger},    {"MKSM", ftString}, {"XN", ftString},
        {"XQ", ftString},   {"XGR", ftString},  {"XGRQ", ftString}};
    // Text columns get a width of 400, the others 0, since a width means nothing for an integer.
    for (const auto& [name, type] : columns)
        cdsMkCJ.FieldDefs().Add(QLatin1String(name), type, type == ftString ? 400 : 0);
    // Created once; SaveRow empties it for each student instead of building it again.
    cdsMkCJ.CreateDataSet();
}

// Needs SchoolCode, Xkm, Mkm, GradeCode and ExamTypeCode to be set. Fills the class list, and also
// ModuleCredit and ModuleKind, on which CheckData and ApplyRow depend.
void TImportMKForm::LoadModuleClasses()
{
    // Every stored row names its course as the school names it.
    Xksm = ModuleCourseName(SchoolCode, Xkm);
    // The operation follows ByClass: administrative classes or the teaching classes of the module.
    ModuleClasses.SetData(teqa::openProc(gz::Proc, ByClass ? gz::ImportClasses : gz::ImportTeaching,
                                         protocol::Values<gz::Proc>{
                                             {"school", SchoolCode}, {"grade", GradeCode}, {"year", SysInfo.XN},
                                             {"term", SysInfo.XQ}, {"exam", ExamTypeCode}, {"XKM", Xkm}, {"MKM", Mkm}}));
    // The field definitions can only be replaced while the dataset is closed, and clearing them
    // first keeps a second call from adding them twice.
    cdsClass->Close();
    cdsClass->FieldDefs().Clear();
    cdsClass->FieldDefs().Add(QStringLiteral("BJBH"), ftString, 36);
    cdsClass->FieldDefs().Add(QStringLiteral("BJMC"), ftString, 40);
    cdsClass->FieldDefs().Add(QStringLiteral("XXDM"), ftString, protocol::kSchoolCodeWidth);
    cdsClass->CreateDataSet();
    lvClass->clear();
    ModuleClasses.First();
    // Credit and kind are read from the first row alone, as they belong to the module and not to a
    // class.
    ModuleCredit = FieldText(ModuleClasses, "XF");
    ModuleKind = FieldText(ModuleClasses, "KCLXM");
    for (; !ModuleClasses.Eof(); ModuleClasses.Next()) {
        const QString bjbh = FieldText(ModuleClasses, "BJBH");
        // A class may come in several rows; it is listed once, under its first.
        if (cdsClass->Locate(QStringLiteral("BJBH"), bjbh))
            continue;
        cdsClass->Append();
        Put(*cdsClass, "BJBH", bjbh);
        Put(*cdsClass, "BJMC", FieldText(ModuleClasses, "BJMC"));
        Put(*cdsClass, "XXDM", SchoolCode);
        cdsClass->Post();
        auto* item = new QListWidgetItem(FieldText(ModuleClasses, "BJMC"), lvClass);
        // The item shows the name but carries the class key, which TickedClasses returns and
        // SaveRow compares with the student's BJBH.
        item->setData(Qt::UserRole, bjbh);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

// For teaching classes the ticks are ignored and each listed class counts. The result is empty
// when the module has no class at all, which CheckParams refuses.
QStringList TImportMKForm::TickedClasses() const
{
    QStringList keys;
    for (int i = 0; i < lvClass->count(); ++i)
        if (!ByClass || lvClass->item(i)->checkState() == Qt::Checked)
            keys << lvClass->item(i)->data(Qt::UserRole).toString();
    return keys;
}

void TImportMKForm::ShowTab(QWidget* Page)
{
    pgcParam->setCurrentWidget(Page);
}

// Refuses bad settings one after another, then stores the row limit and the column tags, and last
// asks the user to confirm. Before each Check the tab with the faulty control is brought to the
// front, so that the control named in the call can be seen.
void TImportMKForm::CheckParams()
{
    bool ok = false;
    // " 2000 " passes after trimming and 2001 is refused; empty text or letters leave ok false.
    const int count = cedtCount->text().trimmed().toInt(&ok);
    const bool badCount = !ok || count < 1 || count > 2000;
    if (badCount)
        ShowTab(tabCommon);
    Check(badCount, QStringLiteral("最大学生数不能为空或0且不能超过2000"), cedtCount);
    // The school box is not among these: a school by itself does not find a student.
    const bool keyed = ckbXM->isChecked() || ckbSFZ->isChecked() || ckbXJFH->isChecked() || ckbXNBH->isChecked() || ckbBNBH->isChecked();
    if (!keyed)
        ShowTab(tabCommon);
    Check(!keyed, QStringLiteral("请先设置导入学生查找方式!"), grbSearchKey);
    const QStringList classes = TickedClasses();
    if (classes.isEmpty())
        ShowTab(tabClass);
    Check(classes.isEmpty(), QStringLiteral("请选择要导入的班级!"), lvClass);
    MaxCount = count;
    QCheckBox* const boxes[] = {ckbXXTD, ckbZYQK, ckbXXKS, ckbQQKS, ckbQQQK};
    // The tags are set anew on each run, so a box unticked since the last attempt takes its column
    // out again.
    for (int i = 0; i < 5; ++i)
        if (TField* f = TargetDataSet->FindField(QLatin1String(kStudyColumns[i].Field)))
            f->SetTag(boxes[i]->isChecked() ? kStudyColumns[i].Kind : ikNotImported);
    // In the order of KeyBoxes, as the loop below pairs them by position. The second bound stops
    // it if one list is longer.
    const QStringList words{QStringLiteral("姓名"), QStringLiteral("班级"), QStringLiteral("学籍主号"), QStringLiteral("学籍辅号"),
                            QStringLiteral("义教卡号"), QStringLiteral("班内编号"), QStringLiteral("学校")};
    QStringList keys;
    for (int i = 0; i < KeyBoxes.size() && i < words.size(); ++i)
        if (KeyBoxes[i]->isChecked())
            keys << words[i];
    // Each arg call fills the lowest numbers still open: the first takes %1 and %2, the next two
    // %3 and %4, the last %5 and %6. Reordering the calls would shift the values.
    const QString text = QStringLiteral("您要导入的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n导入班级：%4 个。\r\n"
                                        "导入模块：%5。\r\n检索方法：按\"%6\"字段到学生档案库中匹配。\r\n\r\n您是否确定？")
                             .arg(cedtStartCol->text(), cedtStartRow->text())
                             .arg(MaxCount)
                             .arg(classes.size())
                             .arg(ModuleName, keys.join(QLatin1Char(',')));
    // Anything but Yes leaves by exception, so the caller does not go on to the import.
    if (UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

// BZ is the one field for which this answers false.
bool TImportMKForm::IsRequiredField(const QString& FieldName)
{
    return FieldName != QLatin1String("BZ");
}

// Turns the key cells of one sheet row into a compact JSON object. With the name as key and the
// cell "A" that is {"XM":"A"}; a teaching class adds XKM and MKM to it.
void TImportMKForm::BuildSearchCondition(int Row, QString& Cond)
{
    // The keys and their values as such, and for a teaching class the module: the server binds
    // every value and keeps to the students registered for it this term.
    QJsonObject keys;
    for (int c = 0; c < Excel().ColCount(); ++c)
        if (Excel().ColIsKey(c))
            keys.insert(Excel().ColFieldName(c).toUpper(), Excel().Cell(Row, c));
    if (!ByClass) {
        keys.insert(QStringLiteral("XKM"), Xkm);
        keys.insert(QStringLiteral("MKM"), Mkm);
    }
    Cond = QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact));
}

// The operation has to agree with the condition built above: ModuleStudents goes with the
// conditions that carry XKM and MKM, GradeStudents with those that do not.
void TImportMKForm::FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                                 TClientDataSet& Data)
{
    Data.SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", ByClass ? lookup::GradeStudents : lookup::ModuleStudents},
                                   {"id", UserId}, {"kind", UserType}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                   {"school", ScopeSchool}, {"function", -1}, {"grade", GradeCode}, {"condition", Cond}}));
}

// Adds the checks that depend on the module to those of the base. Both use values from
// LoadModuleClasses.
void TImportMKForm::CheckData()
{
    TImportBaseForm::CheckData();
    for (int c = 0; c < Excel().ColCount(); ++c) {
        // A sheet column not assigned to a field has no item and is not checked.
        const TFieldItem* item = Excel().ColItem(c);
        if (!item)
            continue;
        if (item->Kind == ikZeroOrValue)
            Excel().CheckZeroOrValue(c, ModuleCredit);
        // Only the compulsory and elective IA and IB modules are scored 0 to 100.
        else if (item->Kind == ikPercent && protocol::IsScoredCreditType(ModuleKind))
            Excel().CheckPercent(c);
    }
}

// Loads the student's stored records, keeps those of this module, reduces them to one row, lays
// the sheet's cells over it and saves. A row that may not be imported goes to cdsNotFind with its
// reason, and the method returns without saving it.
void TImportMKForm::SaveRow(TClientDataSet&, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row)
{
    const QString xh = FieldText(Student, "XH");
    StudentRecords.SetData(teqa::openProc(gz::Proc, gz::StudentRecords, protocol::Values<gz::Proc>{
                                                                            {"school", SchoolCode}, {"grade", GradeCode},
                                                                            {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                                            {"XH", xh}, {"exam", ExamTypeCode}, {"XKM", Xkm},
                                                                            {"MKM", Mkm}}));
    cdsMkCJ.EmptyDataSet();
    for (StudentRecords.First(); !StudentRecords.Eof(); StudentRecords.Next()) {
        cdsMkCJ.Append();
        for (int f = 0; f < StudentRecords.FieldCount(); ++f)
            Put(cdsMkCJ, StudentRecords.Fields(f)->FieldName().toLatin1().constData(), StudentRecords.Fields(f)->AsString());
        cdsMkCJ.Post();
    }
    // The copied rows are the stored state, so they should not count as changes.
    cdsMkCJ.MergeChangeLog();
    if (ByClass && !TickedClasses().contains(FieldText(Student, "BJBH"))) {
        AddImportError(*cdsNotFind, Name, Row, QStringLiteral("不在要导入的班级范围内!"), 0, ImportFirstRow, ImportFirstCol);
        return;
    }
    // Delete already moves to the following row, so Next is called only when a row stays; calling
    // it in both cases would skip rows. Modules are compared by name.
    for (cdsMkCJ.First(); !cdsMkCJ.Eof();) {
        if (FieldText(cdsMkCJ, "MKSM") != ModuleName)
            cdsMkCJ.Delete();
        else
            cdsMkCJ.Next();
    }
    if (cdsMkCJ.IsEmpty()) {
        cdsMkCJ.Append();
        FillRowDefaults(cdsMkCJ, Student);
    } else {
        // The last row is the one that will be kept, so its review mark and its term decide
        // whether the import may touch it.
        cdsMkCJ.Last();
        if (FieldText(cdsMkCJ, "SFSH") == QStringLiteral("是")) {
            AddImportError(*cdsNotFind, Name, Row, QStringLiteral("成绩已审核不能修改!"), 0, ImportFirstRow, ImportFirstCol);
            return;
        }
        if (FieldText(cdsMkCJ, "XN") != SysInfo.XN || FieldText(cdsMkCJ, "XQ") != SysInfo.XQ) {
            AddImportError(*cdsNotFind, Name, Row, QStringLiteral("不能修改非当前学期的数据!"), 0, ImportFirstRow, ImportFirstCol);
            return;
        }
        // A second record of the module goes: the last row is kept. Rows share the records a
        // student has one of (one grade beside two credits), so another row sends only the ids
        // that are its own; the kept row's records stay.
        const char* const ids[] = {"IDCJ", "IDXX", "IDXF"};
        // If the kept row has the ids 5, 7 and 9 (IDCJ, IDXX, IDXF) and another row 5, 7 and 8,
        // the other sends 0, 0 and 8: only its own credit record goes.
        QHash<QString, QString> keptIds;
        for (const char* id : ids)
            keptIds.insert(QLatin1String(id), ModuleRowId(cdsMkCJ, id));
        const QString none = QStringLiteral("0");
        // Deletes from the front until one row is left, which is the last one whose ids were noted
        // above.
        for (cdsMkCJ.First(); cdsMkCJ.RecordCount() > 1;) {
            QVariantList values;
            bool own = false;
            // The procedure takes its values by position, so they are gathered in the order of its
            // own list of names.
            for (const char* name : save::Proc.Values) {
                const QString field = QLatin1String(name);
                if (keptIds.contains(field)) {
                    const QString id = ModuleRowId(cdsMkCJ, name);
                    const QString sent = id == keptIds.value(field) ? none : id;
                    own = own || sent != none;
                    values << sent;
                } else {
                    values << (field == QLatin1String("XF") ? none : QString());
                }
            }
            // A row that shares all three ids has nothing of its own on the server and is dropped
            // only from the local table.
            if (own)
                teqa::execProc(save::Proc, save::DeleteOne, values);
            cdsMkCJ.Delete();
        }
        // After the deletions the table holds one row; it must be in edit state before the
        // defaults and cells are written.
        cdsMkCJ.First();
        cdsMkCJ.Edit();
        FillRowDefaults(cdsMkCJ, Student);
        StampModified(cdsMkCJ);
    }
    // A record that does not exist yet is sent with the id "0" instead of an empty value.
    for (const char* id : {"IDCJ", "IDXX", "IDXF"})
        if (FieldText(cdsMkCJ, id).isEmpty())
            Put(cdsMkCJ, id, QStringLiteral("0"));
    // A filled cell replaces the stored value; an empty one keeps it.
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        const QString value = Excel().Cell(Row, c);
        // Key columns only serve to find the student and are not written back. A stored FS of 80
        // with an empty cell stays 80; a cell with 85 replaces it.
        if (item && !item->IsKey && item->Kind != ikNotImported && !value.isEmpty())
            Put(cdsMkCJ, item->FieldName.toLatin1().constData(), value);
    }
    // The class's count of imported students grows only when the save reports success.
    if (TrySaveRow(cdsMkCJ, Student, Row, Name))
        AddClassCount(*cdsSuc, ClassName, 1);
}

// Sends the merged row to the server as one Store call, with the module, term and user taken from
// the form and the session.
void TImportMKForm::ApplyRow(TClientDataSet& DataSet, TClientDataSet& Student)
{
    // Set before the call, so ShowImportMK returns true as soon as a store has been attempted,
    // even if it then fails.
    Imported = true;
    const QVariantMap values{{QStringLiteral("IDCJ"), FieldText(DataSet, "IDCJ")},
                             {QStringLiteral("IDXX"), FieldText(DataSet, "IDXX")},
                             {QStringLiteral("IDXF"), FieldText(DataSet, "IDXF")},
                             {QStringLiteral("XN"), SysInfo.XN},
                             {QStringLiteral("XQ"), SysInfo.XQ},
                             {QStringLiteral("XH"), FieldText(Student, "XH")},
                             {QStringLiteral("KSLXM"), ExamTypeCode},
                             {QStringLiteral("XKM"), Xkm},
                             {QStringLiteral("XKSM"), Xksm},
                             {QStringLiteral("FXM"), Mkm},
                             {QStringLiteral("FXSM"), ModuleName},
                             {QStringLiteral("NJM"), GradeCode},
                             {QStringLiteral("LRR"), SysInfo.UserName},
                             {QStringLiteral("LRRQ"), SysInfo.ServerDate},
                             {QStringLiteral("XGR"), SysInfo.UserName},
                             {QStringLiteral("XGRQ"), SysInfo.ServerDate},
                             {QStringLiteral("XKPXH"), FieldText(DataSet, "XKPXH")},
                             {QStringLiteral("CJLXM"), QStringLiteral("0")},
                             {QStringLiteral("FS"), FieldText(DataSet, "FS")},
                             {QStringLiteral("BZ"), FieldText(DataSet, "BZ")},
                             {QStringLiteral("XXMC"), SchoolCode},
                             {QStringLiteral("GUID_ID"), NewGuidString()},
                             {QStringLiteral("XXTD"), FieldText(DataSet, "XXTD")},
                             {QStringLiteral("ZYQK"), FieldText(DataSet, "ZYQK")},
                             {QStringLiteral("XXKS"), FieldText(DataSet, "XXKS")},
                             {QStringLiteral("QQKS"), FieldText(DataSet, "QQKS")},
                             {QStringLiteral("QQQK"), FieldText(DataSet, "QQQK")},
                             {QStringLiteral("XF"), FieldText(DataSet, "XF")},
                             {QStringLiteral("XFLXM"), FieldText(DataSet, "XFLXM").isEmpty() ? ModuleKind : FieldText(DataSet, "XFLXM")},
                             {QStringLiteral("SFSH"), QStringLiteral("否")}};
    // Values are looked up by the procedure's names: a name absent from the map goes as empty
    // text, and a map entry the procedure does not name is not sent. XFLXM falls back to the
    // module's kind when the row has none, and SFSH goes as "否", so an import never marks a credit
    // as reviewed.
    QVariantList list;
    for (const char* name : save::Proc.Values)
        list << values.value(QLatin1String(name), QString());
    teqa::execProc(save::Proc, save::Store, list);
}

// Runs the dialog to its end and tells whether a store was attempted. The two unnamed parameters
// are not used.
bool ShowImportMK(const QString& ImeName, const QString& Caption, const QString&, bool ByClass, const QString& ModuleName,
                  const QString& Mkm, const QString& Xkm, const QString& Njm, const QString& ExamTypeCode, const QString& SchoolName,
                  const QString& SchoolCode, TClientDataSet* ImportColumns, const QString&)
{
    TImportMKForm form(nullptr, ImeName, Caption, ImportColumns, SchoolCode, ByClass);
    form.setWindowTitle(Caption + QStringLiteral("(") + SchoolName + QStringLiteral(")-") + ModuleName);
    form.ModuleName = ModuleName;
    form.Mkm = Mkm;
    form.Xkm = Xkm;
    form.GradeCode = Njm;
    form.ExamTypeCode = ExamTypeCode;
    form.SchoolName = SchoolName;
    // Must come after the assignments above, which are its query values, and before the dialog
    // opens with the class list.
    form.LoadModuleClasses();
    UiSeams::ExecModal(form);
    return form.Imported;
}
