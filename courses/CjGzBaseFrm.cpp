/*
 * Turns a module node of the index into one editable row per student, merged from separately
 * stored grade, study and credit records, and sends the changes back row by row. A node change
 * parses the node's code, then the load fills Rows from the student list, merges the credits and
 * fetches the other two kinds student by student. The loaded record sets stay open afterwards,
 * because the orphan deletion compares their ids with those the rows carry. Requests and saves
 * take course, module and class from the current node, so its code must be parsed before loading
 * or saving.
 */
#include "courses/CjGzBaseFrm.h"
#include "core/StdUtils.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "courses/InitCjGzEditFrm.h"
#include "exchange/XsInfoFrm.h"
#include "protocol/Modules.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/GridEnter.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"

#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>

namespace {

namespace gz = protocol::open_xs_cj_gz;
namespace save = protocol::open_xs_cj_gz_save;

// Empty text becomes a null field, not an empty string, so merging a record with a blank field
// also wipes the default the row had.
void Set(TClientDataSet& ds, const char* field, const QString& value)
{
    TField* f = ds.FieldByName(QLatin1String(field));
    if (value.isEmpty())
        f->Clear();
    else
        f->SetAsString(value);
}

} // namespace

QString ModuleRowId(TClientDataSet& ARow, const char* AField)
{
    const QString id = FieldText(ARow, AField);
    return id.isEmpty() ? QStringLiteral("0") : id;
}

// Rows is another name for the dataset DescribedData returns, so closing or emptying it acts on
// the page's own data. Its stored fields have to exist before LoadData calls CreateDataSet, since
// no packet supplies them.
TCjGzBaseForm::TCjGzBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc)
    : TManBase3Form(AControlForm, AIndex, ASheet, ADesc), Rows(*DescribedData())
{
    TakesHandOver(XSCJData);
    UsesIndex = true;
    pnlData->hide();
    // The rows are built here, not loaded: their fields are the description's.
    for (const teqa::FieldDesc& f : ADesc->Fields)
        if (!(f.Flags & teqa::ffLookup) && !Rows.FindField(QLatin1String(f.Name)))
            Rows.AddField(QLatin1String(f.Name), f.Type, f.Width);
    teqa::addDescribedFields(*ADesc, Rows, [this](const QString& code) { return CodeTable(code); });
    // The hint above the grid, which takes the sheet's height.
    auto* sheet = static_cast<QVBoxLayout*>(tabMain->layout());
    // The cast above is unchecked: tabMain has to be laid out with a QVBoxLayout.
    sheet->insertWidget(0, lblInfo);
    sheet->setStretchFactor(dbgResult, 1);
    EnterMovesToNextRow(dbgResult);
    // Rows come from the class's students only.
    EnableWhen(actInsert, [] { return false; });
    HideBaseActions({actInsert, actClose});
}

bool TCjGzBaseForm::Idle() const
{
    return !ProgressShown();
}

bool TCjGzBaseForm::Listed() const
{
    return Idle() && teqa::hasRows(Rows);
}

QStringList TCjGzBaseForm::StudyFields() const
{
    return {QStringLiteral("XXTD"), QStringLiteral("ZYQK"), QStringLiteral("XXKS"), QStringLiteral("QQKS"), QStringLiteral("QQQK")};
}

// The flag is set first because IndexLevelsFor reads it to choose the levels that RestartIndex
// receives.
void TCjGzBaseForm::SetEntryMode(bool AElective)
{
    ElectiveMode = AElective;
    RestartIndex(IndexLevelsFor());
    UpdateActions();
}

void TCjGzBaseForm::DatumTaken()
{
    ShowRequiredHint = ShowElectiveHint = ShowNoStudentHint = true;
    ElectiveMode = false;
}

// The first two levels are shared; only the module and class levels differ. Elective mode gives
// 108, 208, 328, 424, 0 and the other mode 108, 208, 330, 425, 0.
std::array<int, 5> TCjGzBaseForm::IndexLevelsFor() const
{
    return {108, 208, ElectiveMode ? 328 : 330, ElectiveMode ? 424 : 425, 0};
}

void TCjGzBaseForm::CloseForHandOver()
{
    SetGridColumnVisible(dbgResult, QStringLiteral("BJMC"), ElectiveMode);
    SetDataSource(DescribedSource());
    Rows.Close();
}

// The code is cut by position: three characters of course, three of module, one of credit type.
// For example 0140213 gives Xkm 014, Mkm 021 and Xflxm 3. A shorter code leaves the later parts
// empty instead of failing. Xkm must be set before the course name is looked up with it.
void TCjGzBaseForm::ParseModuleNode()
{
    const QString code = CurNode.Level2Code;
    Xkm = code.left(3);
    Mkm = code.mid(3, 3);
    Xflxm = code.mid(6, 1);
    Xksm = ModuleCourseName(CurNode.Level1Code, Xkm);
}

QString ModuleCourseName(const QString& ASchool, const QString& AXkm)
{
    // Each school names its courses: the name is the school's.
    TDataSource* courses = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("dsXK")) : nullptr;
    if (!courses || !courses->DataSet() || !courses->DataSet()->Active())
        return QString();
    TClientDataSet& xk = *courses->DataSet();
    // A table with a school column is searched by school and course together, otherwise by course
    // alone. No match gives an invalid variant, which becomes an empty name.
    const QVariant name = xk.FindField(QStringLiteral("XXDM"))
                              ? xk.Lookup(QStringLiteral("XXDM;XKM"), QVariantList{ASchool, AXkm}, QStringLiteral("XKSM"))
                              : xk.Lookup(QStringLiteral("XKM"), AXkm, QStringLiteral("XKSM"));
    return name.toString();
}

// Year and term fall back to the current ones independently, so a caller that passes only a year
// gets it paired with the current term. The exam type comes from the handed-over XSCJData, the
// module from the last parsed node.
QByteArray TCjGzBaseForm::OpenModuleData(int AOp, const QString& AXh, const QString& AXn, const QString& AXq)
{
    return teqa::openProc(gz::Proc, AOp,
                          protocol::Values<gz::Proc>{{"school", CurNode.Level1Code}, {"class", CurNode.Level3Code},
                                                     {"year", AXn.isEmpty() ? SysInfo.XN : AXn},
                                                     {"term", AXq.isEmpty() ? SysInfo.XQ : AXq}, {"XH", AXh},
                                                     {"exam", XSCJData.ExamTypeCode}, {"XKM", Xkm}, {"MKM", Mkm},
                                                     {"node", CurNode.Level3Code}});
}

// The call is positional: the values are put in the order the procedure declares. A name missing
// from the map goes out as an empty string, and a key the procedure doesn't declare is dropped
// without an error, so a misspelt key loses its value silently.
void TCjGzBaseForm::SaveModuleRecord(int AOp, const QVariantMap& AValues)
{
    QVariantList values;
    for (const char* name : save::Proc.Values)
        values << AValues.value(QLatin1String(name), QString());
    teqa::execProc(save::Proc, AOp, values);
}

// Course and module come from the node, not from the row, so Rows must still belong to the parsed
// node. Ids not yet stored go out as "0". Each call makes a new GUID, so building the values twice
// for one row gives two different ones.
QVariantMap TCjGzBaseForm::RowValues(TClientDataSet& ARow) const
{
    const QString xn = FieldText(ARow, "XN"), xq = FieldText(ARow, "XQ");
    return {{QStringLiteral("IDCJ"), ModuleRowId(ARow, "IDCJ")},
            {QStringLiteral("IDXX"), ModuleRowId(ARow, "IDXX")},
            {QStringLiteral("IDXF"), ModuleRowId(ARow, "IDXF")},
            {QStringLiteral("XN"), xn.isEmpty() ? SysInfo.XN : xn},
            {QStringLiteral("XQ"), xq.isEmpty() ? SysInfo.XQ : xq},
            {QStringLiteral("KSLXM"), XSCJData.ExamTypeCode},
            {QStringLiteral("XKM"), Xkm},
            {QStringLiteral("XKSM"), Xksm},
            {QStringLiteral("FXM"), Mkm},
            {QStringLiteral("FXSM"), CurNode.Level2Name},
            {QStringLiteral("LRR"), SysInfo.UserName},
            {QStringLiteral("LRRQ"), SysInfo.ServerDate},
            {QStringLiteral("XGR"), SysInfo.UserName},
            {QStringLiteral("XGRQ"), SysInfo.ServerDate},
            {QStringLiteral("XXMC"), CurNode.Level1Name},
            {QStringLiteral("GUID_ID"), NewGuidString()}};
}

void TCjGzBaseForm::NodeChanged(const TNaviNode*, int AParam)
{
    // This comes before Rows is closed and the node's code is parsed, because a save needs the old
    // rows and the old Xkm and Mkm.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    Rows.Close();
    if (CurNode.Level == 3) {
        ParseModuleNode();
        SetPanelCaption(ClassCaption());
        // The derived page's hook runs after the parse, so it can use the module's codes, and
        // before the rows are built, so FillRow can use what it read.
        ClassArriving();
        LoadData(&CurNode);
    } else {
        SetPanelCaption(IdleCaption());
        NodeLeft();
    }
    // An index without children, or no index at all, means the school has nothing to choose from;
    // the hint depends on the mode.
    if (!(ControlPanel && ControlPanel->ChildCount > 0)) {
        if (ElectiveMode)
            HintNoElectiveModules(CurNode.Level, CurNode.Level1Name, ShowElectiveHint);
        else
            HintNoRequiredModules(CurNode.Level, CurNode.Level1Name, ShowRequiredHint);
    }
    // Reached only when the load did not throw, so a failed load doesn't mark the node as loaded.
    SetLoadedNode(&CurNode);
    UpdatePanelState();
    ShowDataSetState(EditDataSet());
}

// The first packet opens the dataset and later ones are added to it. LoadData closes the target
// beforehand, otherwise the previous class's records would stay in it.
void TCjGzBaseForm::AppendRecords(TClientDataSet& ATarget, int AOp, const QString& AXh, const QString& AXn, const QString& AXq)
{
    const QByteArray packet = OpenModuleData(AOp, AXh, AXn, AXq);
    if (ATarget.Active())
        ATarget.AppendData(packet);
    else
        ATarget.SetData(packet);
}

void TCjGzBaseForm::LoadData(const TNaviNode*)
{
    bool done = false;
    // Puts the hooks back when the load is left by an exception; done keeps a normal end from
    // doing it twice. The flag is declared before the run so that it outlives the callback.
    TProgressRun run(3, false, [this, &done] {
        if (!done)
            RehookDataSet(&Rows, true);
    });
    for (TClientDataSet* ds : {&GradeRows, &StudyRows, &CreditRows})
        ds->Close();
    const QString loading = QStringLiteral("正在获取%1学生成绩信息..").arg(CurNode.Level3Name);
    ProgressForm->ProgressStep(1, loading);
    StudentRows.SetData(OpenModuleData(ElectiveMode ? gz::TeachingStudents : gz::ClassStudents));
    ProgressForm->ProgressStep(2, loading);
    CreditRows.SetData(OpenModuleData(ElectiveMode ? gz::TeachingCredits : gz::ClassCredits));
    if (ElectiveMode)
        HintNoTeachingClassStudents(&StudentRows, CurNode.Level1Name, CurNode.Level2Name, ShowNoStudentHint, CurNode.Level3Name);

    // With the hooks on, DataSetAfterInsert would cancel each appended row, since its XH is still
    // empty at that moment.
    UnhookDataSet(&Rows);
    if (!Rows.Active())
        Rows.CreateDataSet();
    Rows.EmptyDataSet();
    teqa::applyFieldDesc(*Desc(), Rows);
    for (StudentRows.First(); !StudentRows.Eof(); StudentRows.Next()) {
        Rows.Append();
        for (const char* f : {"XH", "BNBH", "XJFH", "XM", "XKPXH", "BJBH", "NJM", "BJMC"})
            if (Rows.FindField(QLatin1String(f)) && StudentRows.FindField(QLatin1String(f)))
                Set(Rows, f, FieldText(StudentRows, f));
        const QString credits = FieldText(StudentRows, "XF");
        // An id of "0" marks a record not stored yet; the merges below replace it where one is
        // found. XF and XF_MAX both start from the credits in the student list.
        const std::pair<const char*, QString> defaults[] = {
            {"CJLXM", QStringLiteral("0")}, {"XKM", Xkm},       {"XKSM", Xksm},          {"FXM", Mkm},
            {"FXSM", CurNode.Level2Name},    {"XFLXM", Xflxm},   {"XF", credits},         {"XF_MAX", credits},
            {"SFSH", QStringLiteral("否")},  {"IDCJ", "0"},      {"IDXX", "0"},           {"IDXF", "0"},
            {"GUID_ID", NewGuidString()}};
        for (const auto& [f, v] : defaults)
            if (Rows.FindField(QLatin1String(f)))
                Set(Rows, f, v);
        FillRow();
        Rows.Post();
    }
    // Credits are merged before the loop below, which reads IDXF, and the year and term, from the
    // merged row.
    MergeModuleRecords(CreditRows, CreditFields(), "IDXF");

    // Each student's grade and study record; a student without a credit has neither, so only
    // the first is always asked.
    ProgressForm->ProgressStart(Rows.RecordCount(), false);
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        ProgressForm->ProgressStep(Rows.RecNo(), QStringLiteral("正在获取学生成绩(%1)").arg(FieldText(Rows, "XM")));
        const bool noCredit = ModuleRowId(Rows, "IDXF") == QLatin1String("0");
        const QString xh = FieldText(Rows, "XH"), xn = FieldText(Rows, "XN"), xq = FieldText(Rows, "XQ");
        // A closed dataset means nobody has been asked yet. With students A (IDXF 0), B (IDXF 57)
        // and C (IDXF 0), A is asked to open the dataset, B because of his credit, and C is
        // skipped.
        if (!(GradeRows.Active() && noCredit))
            AppendRecords(GradeRows, gz::StudentGrades, xh, xn, xq);
        if (!(StudyRows.Active() && noCredit))
            AppendRecords(StudyRows, gz::StudentStudy, xh, xn, xq);
    }
    // Merging waits until the loop has ended, because it moves the cursor of Rows, which the loop
    // is stepping through.
    if (GradeRows.Active())
        MergeModuleRecords(GradeRows, GradeFields(), "IDCJ");
    if (StudyRows.Active())
        MergeModuleRecords(StudyRows, StudyFields(), "IDXX");

    // The study texts are picked from their code tables and stored as text.
    for (const char* f : {"XXTD", "ZYQK", "QQQK"}) {
        QStringList texts;
        TDataSource* source = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("ds") + QLatin1String(f)) : nullptr;
        // The text is taken from the second column, hence the test for more than one field.
        // Without a table the pick list is set empty.
        if (source && source->DataSet() && source->DataSet()->FieldCount() > 1) {
            TClientDataSet& codes = *source->DataSet();
            for (int row = 0; row < codes.RowCount(); ++row)
                texts << codes.TextAt(row, 1);
        }
        SetPickList(dbgResult, QLatin1String(f), texts);
    }
    Rows.First();
    done = true;
    RehookDataSet(&Rows, true);
}

// Matches on XH and takes the first record found. A student without a record keeps the defaults
// from LoadData, including the id "0". Fields the source lacks are passed over.
void TCjGzBaseForm::MergeModuleRecords(TClientDataSet& ASource, const QStringList& AFields, const char* AIdField)
{
    const QString module = CurNode.Level2Name;
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        if (!ASource.Locate(QStringLiteral("XH"), FieldText(Rows, "XH")))
            continue;
        // Another module's record is no concern of this page: it is neither shown nor deleted.
        if (FieldText(ASource, "MKSM") != module) {
            // Only the loaded copy loses the record; DeleteOrphanRecords walks that copy, so this
            // id isn't sent.
            ASource.Delete();
            continue;
        }
        Rows.Edit();
        Set(Rows, AIdField, FieldText(ASource, "ID"));
        for (const QString& f : AFields)
            if (ASource.FindField(f))
                Set(Rows, f.toLatin1().constData(), FieldText(ASource, f.toLatin1().constData()));
        Rows.Post();
    }
}

void TCjGzBaseForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // A row the grid appended goes again at once.
    if (FieldText(DataSet, "XH").isEmpty())
        DataSet.Cancel();
}

// ASend gets no argument: it reads the current row of Rows and must leave the cursor there, or
// rows would be skipped or repeated.
void TCjGzBaseForm::SendChangedRows(bool ASkipReviewed, const std::function<void()>& ASend)
{
    // The bookmark is taken as the callback is created, before the loop moves the cursor. The
    // callback restores grid, hooks and position even when ASend throws.
    TProgressRun run(Rows.RecordCount(), false, [this, mark = Rows.GetBookmark()] {
        SetGridEnabled(dbgResult, true);
        RehookDataSet(&Rows, false);
        if (Rows.BookmarkValid(mark))
            Rows.GotoBookmark(mark);
    });
    UnhookDataSet(&Rows);
    SetGridEnabled(dbgResult, false);
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        if (Rows.UpdateStatus() == usUnmodified || (ASkipReviewed && FieldText(Rows, "SFSH") == QStringLiteral("是")))
            continue;
        ProgressForm->ProgressStep(Rows.RecNo(), QStringLiteral("正在保存%1同学成绩...").arg(FieldText(Rows, "XM")));
        ASend();
    }
}

// The ids the rows carry are collected per kind, since a grade and a credit may have equal ids.
// Reading by row index leaves the cursor of Rows alone.
void TCjGzBaseForm::DeleteOrphanRecords(const QString& AKeepCredits)
{
    QSet<QString> carried[3];
    const char* const ids[] = {"IDCJ", "IDXX", "IDXF"};
    for (int row = 0; row < Rows.RowCount(); ++row)
        for (int k = 0; k < 3; ++k)
            carried[k].insert(Rows.TextAt(row, Rows.FieldByName(QLatin1String(ids[k]))->Index()));
    // The order must match ids above: k selects the id field, the set and the dataset together.
    TClientDataSet* const loaded[] = {&GradeRows, &StudyRows, &CreditRows};
    TProgressRun run(3, false);
    for (int k = 0; k < 3; ++k) {
        ProgressForm->ProgressStep(k + 1, QStringLiteral("正在检查学生成绩..."));
        TClientDataSet& ds = *loaded[k];
        if (!ds.Active())
            continue;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const QString id = FieldText(ds, "ID");
            if (id.isEmpty() || carried[k].contains(id))
                continue;
            // Just one id is filled, so one record is addressed: grade 812 goes out as IDCJ 812
            // with IDXX and IDXF "0". Year and term are the record's own, which need not be the
            // current ones.
            QVariantMap values{{QStringLiteral("IDCJ"), "0"}, {QStringLiteral("IDXX"), "0"}, {QStringLiteral("IDXF"), "0"},
                               {QStringLiteral("XN"), FieldText(ds, "XN")}, {QStringLiteral("XQ"), FieldText(ds, "XQ")},
                               {QStringLiteral("XF"), AKeepCredits}};
            values[QLatin1String(ids[k])] = id;
            SaveModuleRecord(save::Delete, values);
        }
    }
}

// Only the rows are edited here; nothing is sent until the changed rows are saved.
void TCjGzBaseForm::ChangeCreditType(const QString& ACaptionSuffix)
{
    TClientDataSet allowed;
    allowed.SetData(OpenModuleData(gz::TypeChangeable));
    // An empty answer counts as a refusal, and the field count is tested before the first field is
    // read.
    if (!allowed.Active() || allowed.FieldCount() == 0 || allowed.IsEmpty() || allowed.Fields(0)->AsString() != QStringLiteral("是"))
        throw AppError(QStringLiteral("本模块课程不允许修改学分类型,只有化学、信息技术、音乐、美术、体育与健康等科目的部分模块可以修改学分类型！"));
    TCreditTypeChoice choice;
    if (ShowModXflx(CurNode.Level2Name, ACaptionSuffix, true, choice) != QDialog::Accepted)
        return;
    if (choice.WholeClass) {
        if (UiSeams::MessageDlg(QStringLiteral("确实要修改全班的学分类型为%1吗? 只能对未审核的学分进行修改。").arg(choice.Text),
                                CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        const TBookmark mark = Rows.GetBookmark();
        Rows.DisableControls();
        // Turns the controls on again even if a post throws. On a normal end it runs after the
        // bookmark is restored, so the grid doesn't follow the loop.
        struct Enable {
            TClientDataSet& Ds;
            ~Enable() { Ds.EnableControls(); }
        } enable{Rows};
        for (Rows.First(); !Rows.Eof(); Rows.Next()) {
            // Reviewed rows keep their credit type and stay unmodified by this change.
            if (FieldText(Rows, "SFSH") == QStringLiteral("是"))
                continue;
            Rows.Edit();
            Set(Rows, "XFLXM", choice.Code);
            Rows.Post();
        }
        if (Rows.BookmarkValid(mark))
            Rows.GotoBookmark(mark);
    } else {
        if (UiSeams::MessageDlg(QStringLiteral("确实要修改%1的学分类型为%2吗?").arg(FieldText(Rows, "XM"), choice.Text), CcUi::mtConfirmation,
                                QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        Rows.Edit();
        Set(Rows, "XFLXM", choice.Code);
        Rows.Post();
    }
}
