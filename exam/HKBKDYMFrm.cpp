/*
 * Lists the make-up candidates of one subject with their rooms and seats, and prints labels or
 * exports files from that list. The base form rebuilds cdsMd when the node changes. The derived
 * forms tell it which node level holds the subject and fill the rows in LoadRows through AddRow.
 * The county forms collect the rows school by school, while the school form joins its
 * registrations with its students. The label builders depend on the order NodeChanged gives the
 * list and on CountyRooms, which only the school form fills.
 */
#include "exam/HKBKDYMFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exam/HKBKUtils.h"
#include "exchange/PrintData.h"
#include "protocol/ExamMakeup.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/ExportWriters.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMessageBox>

namespace {

namespace bksb = protocol::open_hk_bk_sb;
namespace bkxx = protocol::open_hk_ks_bkxx;

// The DBF keeps the field names: ten ASCII characters at most.
const teqa::PageDesc kSeated = {
    .DataSet = "cdsMd",
    .Fields = {{"XXMC", "学校名称", ftString, 60},
               {"KH", "考号", ftString, 12},
               {"XM", "姓名", ftString, 30},
               {"SFZ", "身份证", ftString, 18},
               {"KD", "考点", ftString, 40},
               {"SCBH", "试场编号", ftString, 10},
               {"ZWH", "座位号", ftString, 2},
               {"XKSM", "学科", ftString, 20},
               {"BJMC", "", ftString, 60, teqa::ffHidden}},
    .Columns = {{"XXMC", "", 20 * 8}, {"KH", "", 13 * 8}, {"XM", "", 8 * 8}, {"SFZ", "", 19 * 8}, {"KD", "", 16 * 8},
                {"SCBH", "", 8 * 8}, {"ZWH", "", 6 * 8}, {"XKSM", "", 10 * 8}},
    .Info = "列表中的某列可通过表格的“数据集导出”菜单导出，也可导出成DBF",
};

constexpr int kMakeupRoomLabels = 24;
constexpr int kMakeupDeskLabels = 26; // without photos: the candidates of a room come from several schools

// Gives a new data set its text fields and creates it empty, ready for the label builders to
// append to.
void MakeLabelSet(TClientDataSet& ds, const QList<std::pair<const char*, int>>& fields)
{
    for (const auto& [name, size] : fields)
        ds.FieldDefs().Add(QLatin1String(name), ftString, size);
    ds.CreateDataSet();
}

} // namespace

THKBKMdBaseForm::THKBKMdBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const std::array<int, 5>& ALevels)
    : THKStepForm(AControlForm, AIndex, ASheet, &kSeated, ALevels, false), cdsMd(*DescribedData())
{
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    dbgResult->SetShowRecNo(true);
    lblInfo->setWordWrap(true);
    HideBaseActions({actInsert, actDelete, actCancel, actSave, actClose}, TBaseKey::Off);
    // The condition is constantly false, so the editing actions stay disabled: the list is for
    // viewing, printing and export.
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
}

void THKBKMdBaseForm::AddLabelActions()
{
    // The labels pages write no DBF: they keep the main exam's labels hint, not the export's.
    lblInfo->setText(QStringLiteral("提示:如要导出保存，请在选中一列数据后，点鼠标右健，再点“数据集导出”来导出数据"));
    const auto seated = [this] { return HasSeats(); };
    QAction* actDYSCBT = AddPageAction(QStringLiteral("打印试场标贴"), QString(), &THKBKMdBaseForm::actDYSCBTExecute,
                                       seated, OnFuncPanel);
    actDYSCBT->setObjectName(QStringLiteral("actDYSCBT"));
    QAction* actDYZT = AddPageAction(QStringLiteral("打印桌贴"), QStringLiteral("打印桌贴"), &THKBKMdBaseForm::actDYZTExecute,
                                     seated, OnFuncPanel);
    actDYZT->setObjectName(QStringLiteral("actDYZT"));
}

// The county's LoadRows compares each school code with this region code to leave out the total
// row.
void THKBKMdBaseForm::HandedOver()
{
    SXM2 = GetRegionCode2();
}

// Any row is enough here, even one without a room. A list in which nobody has a room is caught
// later, by the Check at the end of each label builder.
bool THKBKMdBaseForm::HasSeats() const
{
    auto& ds = const_cast<TClientDataSet&>(cdsMd);
    return teqa::hasRows(ds) && SubjectSelected();
}

// Values go into the fields by position, so each caller must keep the field order of kSeated.
// Missing values leave the last fields unset: the county passes eight of nine, which leaves BJMC
// empty. Surplus values are ignored.
void THKBKMdBaseForm::AddRow(const QStringList& AValues)
{
    cdsMd.Append();
    for (int i = 0; i < AValues.size() && i < cdsMd.FieldCount(); ++i)
        cdsMd.Fields(i)->SetAsString(AValues[i]);
    cdsMd.Post();
}

void THKBKMdBaseForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    cdsMd.Close();
    // Cleared along with the rows, or room ranges of the school or subject shown before would find
    // their way onto the new labels.
    CountyRooms.clear();
    if (SubjectSelected()) {
        // The definitions are built anew from the page description on each load; without the clear
        // they would be added a second time.
        cdsMd.FieldDefs().Clear();
        for (const teqa::FieldDesc& f : Desc()->Fields)
            cdsMd.FieldDefs().Add(QString::fromUtf8(f.Name), f.Type, f.Width);
        cdsMd.CreateDataSet();
        teqa::applyFieldDesc(*Desc(), cdsMd);
        cdsMd.DisableControls();
        // A failed load must still enable the controls again, or the grid would stay frozen after
        // the error.
        try {
            LoadRows();
        } catch (...) {
            cdsMd.EnableControls();
            throw;
        }
        // The rooms in their order, the seats in theirs; who has no seat yet comes first.
        cdsMd.SetIndexFieldNames(QStringLiteral("SCBH;ZWH;KH"));
        // The rows were appended one by one and would otherwise count as pending inserts.
        cdsMd.MergeChangeLog();
        cdsMd.First();
        cdsMd.EnableControls();
        SetDataSource(EditSource);
    }
    // Set after the load, so a load that throws does not mark its node as loaded. Without a
    // subject the list stays closed, but the node is still recorded.
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsMd);
}

// Fills both sets in one pass over the sorted list: ALabels gets one row per room, APairs the
// room's candidates two to a row, and SCBH ties them together. The bookmark and the disabled
// controls keep the user's place in the grid while the pass moves the cursor.
void THKBKMdBaseForm::BuildRoomLabels(TClientDataSet& ALabels, TClientDataSet& APairs)
{
    MakeLabelSet(ALabels, {{"XXMC", 60}, {"XKSM", 500}, {"SCBH", 10}, {"QSH", 12}, {"JSH", 12}, {"SC", 60}, {"KHLB", 800}});
    MakeLabelSet(APairs, {{"SCBH", 10}, {"KH", 12}, {"SCXH", 2}, {"XM", 30}, {"KH2", 12}, {"XM2", 30}, {"SCXH2", 2}});
    const TBookmark mark = SaveBookmark(cdsMd);
    cdsMd.DisableControls();
    QString room;
    int rooms = 0, seat = 0;
    for (cdsMd.First(); !cdsMd.Eof(); cdsMd.Next()) {
        const QString scbh = FieldText(cdsMd, "SCBH");
        if (scbh.isEmpty())
            continue;
        if (scbh != room) {
            // The seat count starts again with each room, so a room never begins in the second
            // half of another room's row.
            room = scbh;
            seat = 0;
            ALabels.Append();
            const QString site = FieldText(cdsMd, "KD");
            ++rooms;
            // A room the list holds in part is labelled with the county's whole range and number.
            const auto county = CountyRooms.constFind(scbh);
            // With a county entry, the first number, last number and room number come from it.
            // Without one, the room starts at its first listed candidate, its end is still open,
            // and its number is the running count of rooms in this list.
            const bool part = county != CountyRooms.cend();
            SetFieldValues(ALabels, {QStringLiteral("XXMC"), QStringLiteral("XKSM"), QStringLiteral("SCBH"), QStringLiteral("QSH"),
                                     QStringLiteral("JSH"), QStringLiteral("SC")},
                           {site.isEmpty() ? FieldText(cdsMd, "XXMC") : site, QStringLiteral("%1补考").arg(SubjectName()), scbh,
                            part ? county->First : FieldText(cdsMd, "KH"), part ? county->Last : QString(),
                            QStringLiteral("第%1试场").arg(part ? county->Number : rooms)});
            ALabels.Post();
        }
        // Each further candidate overwrites the end number, so the last one in seat order remains:
        // for 01, 02 and 03 the label runs from 01 to 03.
        if (!CountyRooms.contains(scbh)) {
            ALabels.Edit();
            ALabels.FieldByName(QStringLiteral("JSH"))->SetAsString(FieldText(cdsMd, "KH"));
            ALabels.Post();
        }
        // Two candidates a row: the odd places open a row, the even ones fill its second half.
        ++seat;
        const QString number = FieldText(cdsMd, "ZWH");
        // The running count decides the half, not ZWH, so gaps in the seat numbers do no harm.
        // Five candidates give three rows, the last with an empty second half.
        if (seat % 2 == 1) {
            APairs.Append();
            SetFieldValues(APairs, {QStringLiteral("SCBH"), QStringLiteral("KH"), QStringLiteral("XM"), QStringLiteral("SCXH")},
                           {scbh, FieldText(cdsMd, "KH"), FieldText(cdsMd, "XM"), number});
        } else {
            // The row posted last is still the current one, so this edit completes the pair opened
            // by the candidate before.
            APairs.Edit();
            SetFieldValues(APairs, {QStringLiteral("KH2"), QStringLiteral("XM2"), QStringLiteral("SCXH2")},
                           {FieldText(cdsMd, "KH"), FieldText(cdsMd, "XM"), number});
        }
        APairs.Post();
    }
    RestoreBookmark(cdsMd, mark);
    cdsMd.EnableControls();
    // Comes after the controls are enabled again, so that stopping here does not leave the grid
    // frozen.
    Check(ALabels.IsEmpty(), QStringLiteral("没有试场信息"), nullptr);
}

// One label for each candidate with a room, in list order. BJMC is filled only from the school's
// list, because the county's rows carry no class.
void THKBKMdBaseForm::BuildDeskLabels(TClientDataSet& ALabels)
{
    MakeLabelSet(ALabels, {{"SCBH", 10}, {"SCXH", 4}, {"SJLX", 2}, {"XM", 30}, {"KH", 12}, {"XXMC", 60}, {"BJMC", 60}});
    const TBookmark mark = SaveBookmark(cdsMd);
    cdsMd.DisableControls();
    for (cdsMd.First(); !cdsMd.Eof(); cdsMd.Next()) {
        if (FieldText(cdsMd, "SCBH").isEmpty())
            continue;
        ALabels.Append();
        SetFieldValues(ALabels, {QStringLiteral("SCBH"), QStringLiteral("SCXH"), QStringLiteral("XM"), QStringLiteral("KH"), QStringLiteral("XXMC"),
                                 QStringLiteral("BJMC")},
                       {FieldText(cdsMd, "SCBH"), FieldText(cdsMd, "ZWH"), FieldText(cdsMd, "XM"), FieldText(cdsMd, "KH"),
                        FieldText(cdsMd, "XXMC"), FieldText(cdsMd, "BJMC")});
        ALabels.Post();
    }
    RestoreBookmark(cdsMd, mark);
    cdsMd.EnableControls();
    Check(ALabels.IsEmpty(), QStringLiteral("没有试场信息"), nullptr);
}

void THKBKMdBaseForm::actDYSCBTExecute()
{
    TClientDataSet labels, pairs;
    BuildRoomLabels(labels, pairs);
    RunPrintReport({{&labels, &pairs}, kMakeupRoomLabels, QStringLiteral("hksc.fr3"), false, true, {}});
}

void THKBKMdBaseForm::actDYZTExecute()
{
    TClientDataSet labels;
    BuildDeskLabels(labels);
    RunPrintReport({{&labels}, kMakeupDeskLabels, QStringLiteral("hkztwzp.fr3"), false, true, {}});
}

// ---- the county

THKBKDCManForm::THKBKDCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKBKDCManForm(AControlForm, AIndex, ASheet, false)
{
}

// One list serves two pages: ALabels selects the printing of labels, and without it the page
// offers the export instead.
THKBKDCManForm::THKBKDCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool ALabels)
    : THKBKMdBaseForm(AControlForm, AIndex, ASheet, kHkCountyMakeupLevels)
{
    DataLevels = nlSchool; // level 1: the make-up subjects
    if (ALabels) {
        AddLabelActions();
    } else {
        actDC = AddPageAction(QStringLiteral("导出Excel/DBF"), QStringLiteral("补考名单导出成Excel和DBF"), &THKBKDCManForm::actDCExecute,
                              [this] { return teqa::hasRows(cdsMd) && SubjectSelected(); }, OnFuncPanel);
    }
    AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }), {}, OnFuncPanel);
}

bool THKBKDCManForm::SubjectSelected() const { return CurNode.Level == 1 && !CurNode.Level1Code.isEmpty(); }
QString THKBKDCManForm::SubjectCode() const { return CurNode.Level1Code; }
QString THKBKDCManForm::SubjectName() const { return CurNode.Level1Name; }

// Takes the subject's schools first and then asks for each school's candidates in a request of its
// own, so the number of requests grows with the number of schools.
void THKBKDCManForm::LoadRows()
{
    TClientDataSet schools, rows;
    schools.SetData(hkbk::Open(bksb::Proc, bksb::List, {QString(), QString(), SubjectCode()}));
    for (schools.First(); !schools.Eof(); schools.Next()) {
        const QString school = FieldText(schools, "hkxxdm");
        // Without this the total row would be queried as if it were a school.
        if (school == SXM2) // the county's total
            continue;
        rows.SetData(hkbk::Open(bksb::Proc, bksb::Detail, {QString(), school, SubjectCode()}));
        for (rows.First(); !rows.Eof(); rows.Next())
            AddRow({FieldText(schools, "xxmc"), FieldText(rows, "kh"), FieldText(rows, "xm"), FieldText(rows, "sfz"), FieldText(rows, "KD"),
                    FieldText(rows, "scbh"), FieldText(rows, "zwh"), SubjectName()});
    }
}

void THKBKDCManForm::actDCExecute()
{
    const QString chosen = UiSeams::GetSaveFileName(this, QStringLiteral("补考名单导出成Excel/DBF"), QStringLiteral("%1补考名单.xlsx").arg(SubjectName()),
                                                    QStringLiteral("Excel文件 (*.xlsx)"));
    if (chosen.isEmpty())
        return;
    // Both files take the chosen path and differ only in extension: choosing list.xlsx writes
    // list.xlsx and list.dbf side by side.
    const QString xlsx = ChangeFileExt(chosen, QStringLiteral(".xlsx"));
    const QString dbf = ChangeFileExt(chosen, QStringLiteral(".dbf"));
    TXlsxSheetOptions options;
    options.SheetName = QStringLiteral("%1补考名单").arg(SubjectName());
    WriteXlsxSheet(DataSetTextColumns(cdsMd), xlsx, options);
    WriteDbfTable(cdsMd, dbf);
    UiSeams::MessageDlg(QStringLiteral("导出成功! 共%1名考生，数据已保存在:\r\n%2\r\n%3")
                            .arg(cdsMd.RecordCount())
                            .arg(QDir::toNativeSeparators(xlsx), QDir::toNativeSeparators(dbf)),
                        CcUi::mtInformation, QMessageBox::Ok);
}

// The county's list again, with label printing in place of the export.
THKBKDYXManForm::THKBKDYXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKBKDCManForm(AControlForm, AIndex, ASheet, true)
{
}

// ---- a school

THKBKDYManForm::THKBKDYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKBKMdBaseForm(AControlForm, AIndex, ASheet, kHkMakeupLevels)
{
    DataLevels = nlClass; // level 2: the school's make-up subjects
    AddLabelActions();
    AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }), {}, OnFuncPanel);
}

// The school sits at level 1 here, so the subject is one level deeper than on the county pages.
bool THKBKDYManForm::SubjectSelected() const { return CurNode.Level == 2 && !CurNode.Level2Code.isEmpty(); }
QString THKBKDYManForm::SubjectCode() const { return CurNode.Level2Code; }
QString THKBKDYManForm::SubjectName() const { return CurNode.Level2Name; }

void THKBKDYManForm::LoadRows()
{
    // The exam school belongs to the school, so moving between subjects of one school reuses the
    // code already found.
    if (SchoolChanged() || ExamSchoolCode.isEmpty())
        LookupExamSchool();
    TClientDataSet students, rows;
    // The same four values serve both requests. The last is the exam number, left blank to get the
    // whole list.
    const QVariantList values{CurNode.Level1Code, ExamSchoolCode, SubjectCode(), QString()};
    students.SetData(hkbk::Open(bkxx::Proc, bkxx::Students, values));
    rows.SetData(hkbk::Open(bkxx::Proc, bkxx::Registered, values));
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString xh = FieldText(rows, "XH");
        // Keeps the room's full range and number, as this school may hold only some of its seats.
        // Candidates of the same room write to the same entry.
        if (const QString scbh = FieldText(rows, "SCBH"); !scbh.isEmpty())
            CountyRooms.insert(scbh, {FieldText(rows, "SCQSH"), FieldText(rows, "SCJSH"), FieldText(rows, "SCXH").toInt()});
        // A registration whose student is not in the list is kept, with name, identity number and
        // class left blank.
        const bool found = students.Locate(QStringLiteral("XH"), xh);
        AddRow({CurNode.Level1Name, FieldText(rows, "KH"), found ? FieldText(students, "XM") : QString(),
                found ? FieldText(students, "sfz") : QString(), FieldText(rows, "KD"), FieldText(rows, "SCBH"), FieldText(rows, "ZWH"), SubjectName(),
                found ? FieldText(students, "BJMC") : QString()});
    }
}
