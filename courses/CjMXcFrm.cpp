/*
 * Enters exam scores in three layouts: one student's courses, one course's students, or one course
 * split into sub-items. EntryMode picks the grid and its dataset, and most methods branch on it.
 * Choosing a level 3 node runs NodeChanged and LoadData, which fetch the class lists and the
 * stored grades and build one row per list entry, with ServerGrades merged in. SaveData compares
 * the edited rows with that same ServerGrades, so it must not be refreshed between building and
 * saving. Scores are checked on leaving the cell, on posting a row and in the batch dialog,
 * through one ScoreRefusal.
 */
#include "courses/CjMXcFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "core/MBDM.h"
#include "core/ScoringLevels.h"
#include "core/StdUtils.h"
#include "exchange/CjDelAllFrm.h"
#include "exchange/ImportCJFrm.h"
#include "exchange/InitEditFrm.h"
#include "exchange/XsInfoFrm.h"
#include "protocol/GradeScores.h"
#include "protocol/Grades.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/DescribedPages.h"
#include "shell/GridEnter.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"

#include "platform/grid/CellCheck.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QUuid>

namespace {

using teqa::Arg;
using teqa::ffHidden;
using teqa::ffLookup;
namespace cj = protocol::open_xs_cj;
namespace cjsave = protocol::open_xs_cj_save;

// Stands in FXM for a grade of the whole course, where a sub-item grade has the sub-item's code.
const QString kWhole = QStringLiteral("*");

// The field list serves both the by-student and the by-course dataset, through MakeGradeFields.
// The columns given here are those of the by-student grid only; kXcCourseColumns holds the
// by-course ones, and the sub-item grid is made at run time.
const teqa::PageDesc kGradeEntry = {
    .DataSet = "cdsXsCJ",
    .TableName = "XS_CJ",
    .Fields = teqa::auditFields({{"ID", "ID成绩", ftInteger, 0, ffHidden},
                                 {"XH", "", ftString, 21, ffHidden},
                                 {"XM", "姓名", ftString, 30},
                                 {"BNBH", "班内编号", ftString, 10},
                                 {"XKM", "", ftString, 3, ffHidden},
                                 {"XKSM", "课程", ftString, 20},
                                 {"FXM", "", ftString, 3, ffHidden},
                                 {"FXSM", "", ftString, 20, ffHidden},
                                 {"XN", "", ftString, 9, ffHidden},
                                 {"XQ", "", ftString, 2, ffHidden},
                                 {"CJLXM", "", ftString, 1, ffHidden},
                                 {"CJLXLook", "成绩类型", ftString, 6, ffLookup, -1, "CJLX"},
                                 {"KSLXM", "", ftString, 2, ffHidden},
                                 {"NJM", "", ftString, 2, ffHidden},
                                 {"FS", "考试成绩", ftString, 10},
                                 {"ZHPJ", "总评成绩", ftString, 10},
                                 {"QTPJ", "平时成绩", ftString, 10},
                                 {"KSXH", "准考证号", ftString, 12},
                                 {"BZ", "备注", ftString, 40},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},
                                 {"SXM", "", ftString, 6, ffHidden},
                                 {"XKPXH", "", ftInteger, 0, ffHidden},
                                 {"LRXXMC", "", ftString, 60, ffHidden},
                                 {"GUID_ID", "", ftString, 36, ffHidden}}),
    .Columns = {{"XKSM"}, {"FS"}, {"QTPJ"}, {"ZHPJ"}, {"CJLXLook"}, {"KSXH"}, {"BZ"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}},
    // The page loads its rows itself (LoadData); this is the by-student load.
    .Open = {&cj::Proc,
             {Arg::School, Arg::SchoolYear, Arg::Term, Arg::Class, Arg::Student, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Grade}},
    // Set by the page from its exam type and entry mode.
    .IndexLevels = {-1, -1, -1, -1, -1},
    .Info = "提示: 录入前请先设置好班级课程，录入分项成绩前须设置好成绩分项.",
};
const teqa::DescribedPageEntry kGradeEntryPage("TCjManXcForm", kGradeEntry, {cj::StudentGrades});

// Here the number in class and the name identify a row, in place of the course column, since each
// row is another student of one course.
const std::vector<teqa::ColumnDesc> kXcCourseColumns = {{"BNBH"}, {"XM"},  {"FS"},  {"QTPJ"}, {"ZHPJ"}, {"CJLXLook"},
                                                      {"KSXH"}, {"BZ"}, {"LRR"}, {"LRRQ"}, {"XGR"},  {"XGRQ"}};

// The columns a grade row carries over from its stored row.
const char* const kStoredColumns[] = {"ID",     "CJLXM",  "FS",  "QTPJ", "ZHPJ", "BZ",  "KSXH",
                                      "BS",     "ISSEND", "GUID_ID", "LRR", "LRRQ", "XGR", "XGRQ"};

// The grid datasets' fields, as the description lists them.
void MakeGradeFields(TClientDataSet& ds, TClientDataSet* cjlx)
{
    // Fields that are already there are passed over, so the function also works on the page's
    // described dataset. Lookup fields are left to addDescribedFields, which gets the grade type
    // table to draw on.
    for (const teqa::FieldDesc& f : kGradeEntry.Fields)
        if (!(f.Flags & ffLookup) && !ds.FindField(QLatin1String(f.Name)))
            ds.AddField(QLatin1String(f.Name), f.Type, f.Width);
    teqa::addDescribedFields(kGradeEntry, ds, [cjlx](const QString&) { return cjlx; });
}

// The columns the user reads but does not type into.
void ProtectXcColumns(TDBGridEh* grid)
{
    static const QStringList shown{QStringLiteral("XKSM"), QStringLiteral("XM"),  QStringLiteral("BNBH"), QStringLiteral("LRR"),
                                   QStringLiteral("LRRQ"), QStringLiteral("XGR"), QStringLiteral("XGRQ")};
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Column(i)->ReadOnly = shown.contains(grid->Column(i)->FieldName);
    grid->ColumnsChanged();
}

// The columns under their Chinese captions while no class is chosen yet (no field is bound to
// give its label then).
void CaptionXcColumns(TDBGridEh* grid)
{
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TColumnEh* c = grid->Column(i);
        // Only an empty caption is filled, and only from a field with a label, so captions set
        // elsewhere stay.
        for (const teqa::FieldDesc& f : kGradeEntry.Fields)
            if (c->Title.Caption.isEmpty() && c->FieldName == QLatin1String(f.Name) && *f.Label)
                c->Title.Caption = QString::fromUtf8(f.Label);
    }
    grid->ColumnsChanged();
}

void PutText(TClientDataSet& ds, const char* field, const QString& value) { ds.FieldByName(QLatin1String(field))->SetAsString(value); }

// The index tree's kinds of levels 0 to 2 for an exam type, and of level 3 by course.
struct TreeLevels {
    // The three exam levels come first and the course level last; IndexLevelsFor swaps only that
    // last one when entry is by student.
    int Level0, Level1, Level2, Courses;
};
TreeLevels LevelsOf(const QString& exam, const QString& stage)
{
    // The exam type is tested before the stage, so the stage matters only for codes other than 21,
    // 22 and 23. Exam "10" in stage "3" gives 127, 235, 357, 414, while exam "23" in the same
    // stage gives 104, 204, 306, 414.
    if (exam == QLatin1String("21"))
        return {107, 207, 307, 405};
    if (exam == QLatin1String("22"))
        return {108, 208, 352, 434};
    if (exam == QLatin1String("23"))
        return {104, 204, 306, 414};
    if (stage == QLatin1String("3"))
        return {127, 235, 357, 414};
    return {104, 204, 309, 414};
}

} // namespace

TCjManXcForm::TCjManXcForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kGradeEntry), cdsXsCJ(*DescribedData())
{
    TakesHandOver(XSCJData);
    UsesIndex = true;
    pnlData->hide();
    // The fields must exist before the lookups, checks and row builders use them by name. Each
    // dataset gets its own set, because the two layouts are filled separately.
    MakeGradeFields(cdsXsCJ, CodeTable(QStringLiteral("CJLX")));
    MakeGradeFields(cdsXsCJ2, CodeTable(QStringLiteral("CJLX")));
    cdsXsCJ2.SetName(QStringLiteral("cdsXsCJ2"));
    // The extra grids share the sheet with dbgResult and start hidden. ShowGrid later makes
    // exactly one of the three visible.
    dbgResult2 = new TDBGridEhVorendEx(tabMain);
    dbgResult2->setObjectName(QStringLiteral("dbgResult2"));
    auto* sheet = static_cast<QVBoxLayout*>(tabMain->layout());
    sheet->addWidget(dbgResult2, 1);
    dbgResult2->SetDataSource(&dsXsCJ2);
    teqa::buildColumns(dbgResult2, kXcCourseColumns);
    dbgResult2->hide();
    // No columns are built for this grid here: they depend on the sub-items of the chosen course
    // and are made in BuildSubItemRows.
    dbgResult3 = new TDBGridEhVorendEx(tabMain);
    dbgResult3->setObjectName(QStringLiteral("dbgResult3"));
    sheet->addWidget(dbgResult3, 1);
    // The hint above the grids: beside this page's many buttons it had no width to wrap in.
    sheet->insertWidget(0, lblInfo);
    dbgResult3->SetDataSource(&dsXsCJ3);
    dbgResult3->hide();
    cdsXsCJ3.SetName(QStringLiteral("cdsXsCJ3"));
    ProtectXcColumns(dbgResult);
    ProtectXcColumns(dbgResult2);
    CaptionXcColumns(dbgResult);
    CaptionXcColumns(dbgResult2);
    // The event filter is put on all three grids; eventFilter itself then acts only on the one of
    // the current mode.
    for (TDBGridEh* grid : {static_cast<TDBGridEh*>(dbgResult), static_cast<TDBGridEh*>(dbgResult2), static_cast<TDBGridEh*>(dbgResult3)}) {
        grid->installEventFilter(this);
        EnterMovesToNextRow(grid);
    }
    // A score out of its range is refused as the cell is left (typed or pasted), naming whose it
    // is, not only by the save.
    for (TDBGridEh* grid : {static_cast<TDBGridEh*>(dbgResult), static_cast<TDBGridEh*>(dbgResult2), static_cast<TDBGridEh*>(dbgResult3)})
        SetCellCheck(grid->Model(), [this, grid](int row, int column, const QString& text) {
            // The check answers with the text of the refusal, or an empty string to accept. A
            // column without a field, a closed dataset or a row outside the list is accepted, as
            // there is nothing to judge.
            TColumnEh* c = grid->Column(column);
            TClientDataSet* ds = grid->DataSet();
            if (!c || !ds || !ds->Active() || row < 0 || row >= ds->RowCount())
                return QString();
            // ScoreFields follows the entry mode, so one check serves fixed score columns and
            // sub-item columns alike. Columns not in its list, such as the remark, fall through to
            // the accepting return.
            for (const auto& [field, caption] : ScoreFields()) {
                if (field.compare(c->FieldName, Qt::CaseInsensitive) != 0)
                    continue;
                const QString refusal = ScoreRefusal(field, caption, text.trimmed());
                if (refusal.isEmpty())
                    return QString();
                // By student the message begins with the course name, otherwise with 学生 and the
                // student's name. The name is read by row number, so the current row does not move
                // during the check.
                const TField* who = ds->FindField(EntryMode == emStudent ? QStringLiteral("XKSM") : QStringLiteral("XM"));
                const QString name = who ? ds->TextAt(row, who->Index()) : QString();
                return (EntryMode == emStudent ? name : QStringLiteral("学生") + name) + QStringLiteral("的") + refusal;
            }
            return QString();
        });
    // By student the rows of the courses the user may not enter stay as they are, greyed.
    dbgResult->Model()->CellLock = [this](int row, int column) {
        // An empty answer leaves the cell open. Read-only columns and the other two modes are
        // never locked here; the course code is taken from the row asked about, not from the
        // current one.
        TColumnEh* c = dbgResult->Column(column);
        if (!c || c->ReadOnly || EntryMode != emStudent || !cdsXsCJ.Active() || row < 0 || row >= cdsXsCJ.RowCount())
            return QString();
        return CourseLock(cdsXsCJ.TextAt(row, cdsXsCJ.FieldByName(QStringLiteral("XKM"))->Index()));
    };

    // Rows come from the class lists only.
    EnableWhen(actInsert, [] { return false; });
    // While a progress window is up, the page's actions stay disabled, so none of them can start
    // in the middle of a save.
    const auto idle = [] { return !ProgressShown(); };
    // Each mode button saves or discards pending edits through AskSave before the tree restarts.
    // This one is enabled only by student; the next one in both course layouts, since emSubItem
    // also differs from emStudent.
    actXK = AddPageAction(QStringLiteral("按课程录入"), QStringLiteral("按课程录入成绩"), [this] {
        if (AskSave())
            SetEntryMode(emCourse);
    }, [this, idle] { return idle() && EntryMode == emStudent; }, OnFuncPanel);
    actXS = AddPageAction(QStringLiteral("按学生录入"), QStringLiteral("按学生录入成绩"), [this] {
        if (AskSave())
            SetEntryMode(emStudent);
    }, [this, idle] { return idle() && EntryMode != emStudent; }, OnFuncPanel);
    actReturn = AddReturnAction();
    // Bulk delete and batch setting work on one course of one class, so they are not offered by
    // student, nor on an empty list.
    const auto listed = [this, idle] { return idle() && EntryMode != emStudent && EditDataSet() && teqa::hasRows(*EditDataSet()); };
    actDelAll = AddPageAction(QStringLiteral("批量删除"), QString(), &TCjManXcForm::actDelAllExecute, listed, OnFuncPanel);
    actInit = AddPageAction(QStringLiteral("批量设置"), QString(), &TCjManXcForm::actInitExecute, listed, OnFuncPanel);
    // Unsaved edits block the import, because NodeChanged reloads the rows after it.
    actImport = AddPageAction(QStringLiteral("导入"), QStringLiteral("从Excel中导入成绩"), &TCjManXcForm::actImportExecute, [this, idle] {
        return idle() && EditDataSet() && EditDataSet()->Active() && !IsModified();
    }, OnFuncPanel);
    actHistory = AddPageAction(
        QStringLiteral("查看学生"), QStringLiteral("查看历史数据"),
        [this] {
            // By student the person is the chosen tree node, as the rows are his courses; in the
            // other modes he is the current row. That is why the enabling test asks for rows only
            // outside student mode.
            const bool byStudent = EntryMode == emStudent;
            TClientDataSet* ds = EditDataSet();
            const QString name = byStudent ? CurNode.Level3Name : FieldText(*ds, "XM");
            const QString xh = byStudent ? CurNode.Level3Code : FieldText(*ds, "XH");
            ShowXsInfo(12, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"), name, xh, QString());
        },
        [this, idle] {
            return idle() && CurNode.Level == 3 && (EntryMode == emStudent || (EditDataSet() && teqa::hasRows(*EditDataSet())));
        },
        OnFuncPanel);
}

TCjManXcForm::~TCjManXcForm()
{
    // Taken at the opening: a destructor runs no server call, and a module replaced meanwhile
    // (a new sign-in) holds sources of its own.
    if (MBDataModule && MBDataModule == m_levelsModule)
        ClearDataSetFilter(m_sharedLevels);
}

void TCjManXcForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    if (MBDataModule) {
        // The page keeps its own copy of the level table in cdsJFDJ, from which Levels reads. The
        // shared source and the module it came from are remembered for the destructor, which
        // compares the module before touching the source.
        MBDataModule->LoadCodeTable(cdsJFDJ, QStringLiteral("JFDJ"));
        m_levelsModule = MBDataModule;
        m_sharedLevels = MBDataModule->CodeTableSource(QStringLiteral("dsJFDJ"));
    }
}

TDBGridEh* TCjManXcForm::ModeGrid() const
{
    if (EntryMode == emStudent)
        return dbgResult;
    // Any mode other than student and course gets the sub-item grid.
    return EntryMode == emCourse ? static_cast<TDBGridEh*>(dbgResult2) : dbgResult3;
}

bool TCjManXcForm::NodeHasChildren() const { return ControlPanel && ControlPanel->ChildCount > 0; }

QByteArray TCjManXcForm::OpenGrades(int AOp, const QString& ACourse)
{
    // One procedure serves each query of the page; AOp picks which. The class, node and grade come
    // from the current tree node, so a call made after the node has moved asks for the new one.
    // ACourse is given just for the operations on a single course.
    return teqa::openProc(cj::Proc, AOp,
                          protocol::Values<cj::Proc>{{"school", CurNode.Level1Code}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                     {"class", CurNode.Level2Code}, {"node", CurNode.Level3Code},
                                                     {"exam", XSCJData.ExamTypeCode}, {"course", ACourse},
                                                     {"grade", CurNode.GradeCode}});
}

void TCjManXcForm::DatumTaken()
{
    // TermExam must be set before ApplyColumnRules, which shows or hides columns by it. The three
    // hint flags are raised again so that each hint can appear once more for the new exam type.
    TermExam = XSCJData.ExamTypeCode == QLatin1String("10") || XSCJData.ExamTypeCode == QLatin1String("23");
    ApplyColumnRules();
    ShowClassHint = ShowStudentHint = ShowCourseHint = true;
    // Every activation starts by course.
    EntryMode = emCourse;
}

std::array<int, 5> TCjManXcForm::IndexLevelsFor() const
{
    const TreeLevels levels = LevelsOf(XSCJData.ExamTypeCode, XSCJData.StageCode);
    // Exam "21" gives 107, 207, 307, 405, 0 by course and 107, 207, 307, 401, 0 by student: the
    // upper levels stay, and only the leaves change from courses to students.
    return {levels.Level0, levels.Level1, levels.Level2, EntryMode == emStudent ? 401 : levels.Courses, 0};
}

void TCjManXcForm::CloseForHandOver()
{
    // HoldsClass compares school, class and course but not the exam type, so lists left open would
    // be taken over wrongly after a change of exam. Closing them forces LoadData to fetch them
    // again.
    cdsKSKC.Close();
    cdsMbXS.Close();
    ShowGrid(EntryMode);
}

QString TCjManXcForm::CaptionFor() const { return XSCJData.ExamTypeName + QStringLiteral("成绩录入"); }

void TCjManXcForm::ApplyColumnRules()
{
    // For exam "10" the usual score and the overall score show and the exam number is hidden. For
    // "22" both of those are hidden and the exam number shows. The sub-item grid has none of these
    // columns.
    for (TDBGridEh* grid : {static_cast<TDBGridEh*>(dbgResult), static_cast<TDBGridEh*>(dbgResult2)}) {
        SetGridColumnVisible(grid, QStringLiteral("ZHPJ"), XSCJData.ExamTypeCode != QLatin1String("22"));
        SetGridColumnVisible(grid, QStringLiteral("QTPJ"), TermExam);
        SetGridColumnVisible(grid, QStringLiteral("KSXH"), !TermExam);
    }
}

void TCjManXcForm::ShowGrid(int AMode)
{
    dbgResult->setVisible(AMode == emStudent);
    dbgResult2->setVisible(AMode == emCourse);
    dbgResult3->setVisible(AMode == emSubItem);
    // All three datasets are closed, not only the ones going out of sight, so whoever calls this
    // must load or build rows afterwards.
    for (TClientDataSet* ds : {&cdsXsCJ, &cdsXsCJ2, &cdsXsCJ3})
        ds->Close();
    dbgResult3->Model()->ClearColumns();
    // Indexed by the mode itself, so the order of this array must follow the values of emStudent,
    // emCourse and emSubItem.
    TDataSource* sources[] = {DescribedSource(), &dsXsCJ2, &dsXsCJ3};
    SetDataSource(sources[AMode]);
}

void TCjManXcForm::SetEntryMode(int AMode)
{
    // The mode is set first because IndexLevelsFor reads it. Nothing is asked about unsaved rows
    // here; the actions call AskSave before.
    EntryMode = AMode;
    RestartIndex(IndexLevelsFor());
    UpdateActions();
}

void TCjManXcForm::NodeChanged(const TNaviNode*, int AParam)
{
    // AskSaveOnNodeChange comes before anything is closed: when it returns true the old rows must
    // stay untouched.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    // The old rows go at once, so a node above level 3, which loads nothing, does not keep showing
    // the previous class.
    if (TClientDataSet* ds = EditDataSet())
        ds->Close();
    const QString caption = XSCJData.ExamTypeName + QStringLiteral("成绩录入");
    if (CurNode.Level == 3) {
        SetPanelCaption(caption + QStringLiteral("(") + CurNode.Level3Name + QStringLiteral(")"));
        // The pick lists follow the load, because LoadData may change EntryMode and fetches the
        // evaluation types the lists are chosen by.
        LoadData(&CurNode);
        SetPickLists();
    } else {
        SetPanelCaption(caption);
    }
    // The hints are for dead ends of the tree only. The flags go along with the calls, and
    // DatumTaken raises them again.
    if (!NodeHasChildren()) {
        HintNoScoreClass(CurNode.Level, XSCJData.ExamTypeCode, XSCJData.StageCode, ShowClassHint, CurNode.Level1Name);
        if (EntryMode == emStudent)
            HintNoStudents(CurNode.Level, CurNode.Level1Name, CurNode.Level2Name, ShowStudentHint);
        else
            HintNoCourses(CurNode.Level, XSCJData.ExamTypeCode, CurNode.Level2Name, ShowCourseHint);
    }
    SetLoadedNode(&CurNode);
    UpdatePanelState();
    ShowDataSetState(EditDataSet());
}

void TCjManXcForm::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    // Typing is possible only at level 3 and with rows present; elsewhere the whole panel is
    // read-only.
    SetContainerReadOnly(pnlMain, !ds || !teqa::hasRows(*ds) || CurNode.Level != 3, BtnFaceColor());
}

// The class lists are kept while the node stays in the same class.
static bool HoldsClass(const TClientDataSet& ds, const TNaviNode& node, const QString& xkm = QString())
{
    // A list is kept when it contains a row with the wanted keys. An open but empty list has no
    // such row and is fetched again each time. With a course code given, the row must also match
    // that course.
    if (!ds.Active())
        return false;
    QStringList fields{QStringLiteral("XXDM"), QStringLiteral("BJBH")};
    QVariantList values{node.Level1Code, node.Level2Code};
    if (!xkm.isEmpty()) {
        fields << QStringLiteral("XKM");
        values << xkm;
    }
    return const_cast<TClientDataSet&>(ds).Lookup(fields.join(u';'), values, QStringLiteral("BJBH")).isValid();
}

void TCjManXcForm::LoadData(const TNaviNode*)
{
    // By student there is a row per course of the class and no question of sub-items, so the
    // branch ends here. The course list is reused while the tree moves between students of one
    // class.
    if (EntryMode == emStudent) {
        ServerGrades.SetData(OpenGrades(cj::StudentGrades));
        if (!HoldsClass(cdsKSKC, CurNode))
            cdsKSKC.SetData(OpenGrades(cj::ClassCourses));
        BuildStudentRows();
        return;
    }
    const QString xkm = CurNode.Level3Code;
    // The student list does not depend on the course, so moving from course to course in one class
    // costs no new query for it.
    if (!HoldsClass(cdsMbXS, CurNode))
        cdsMbXS.SetData(OpenGrades(cj::ClassStudents));
    TClientDataSet divided;
    divided.SetData(OpenGrades(cj::HasSubItems, xkm));
    // The server's answer for this course, not the user, decides between the two course layouts.
    // The mode can therefore change on each new node.
    const int mode = FieldText(divided, "HasFX") == QStringLiteral("是") ? emSubItem : emCourse;
    // ShowGrid must come before the rows are built: it closes the datasets and clears the sub-item
    // columns. It is skipped when the mode stays, so the visible grid is not torn down for
    // nothing.
    if (mode != EntryMode) {
        EntryMode = mode;
        ShowGrid(mode);
    }
    if (mode == emCourse) {
        ServerGrades.SetData(OpenGrades(cj::CourseGrades, xkm));
    } else {
        // The sub-items are needed before BuildSubItemRows, which makes both the fields and the
        // columns from them.
        cdsFX.SetData(OpenGrades(cj::SubItems, xkm));
        ServerGrades.SetData(OpenGrades(cj::SubItemGrades, xkm));
        SetPanelCaption(XSCJData.ExamTypeName + QStringLiteral("成绩分项录入(") + CurNode.Level3Name + QStringLiteral(")"));
    }
    // The course is part of the key here, unlike above: the list is fetched for one course, so
    // another course of the same class needs its own.
    if (!HoldsClass(cdsKSKC, CurNode, xkm))
        cdsKSKC.SetData(OpenGrades(cj::CoursesOfClass, xkm));
    if (mode == emSubItem) {
        BuildSubItemRows();
        return;
    }
    // Without a matching course row the lookup gives an empty value, and the rows are built with
    // an empty order number.
    const QVariant order = cdsKSKC.Lookup(QStringLiteral("XKM"), xkm, QStringLiteral("XKPXH"));
    BuildCourseRows(xkm, order.toString(), CurNode.Level3Name);
}

void TCjManXcForm::CopyStoredGrade(TClientDataSet& ARow)
{
    // Student and course together identify the stored grade. Without one the row keeps the
    // defaults BuildRows gave it, and its empty ID marks it as not stored yet. If several match,
    // only the one Locate stops at is taken over, and RemoveOrphanGrades deals with the rest.
    if (!ServerGrades.Locate(QStringLiteral("XH;XKM"), QVariantList{FieldText(ARow, "XH"), FieldText(ARow, "XKM")}))
        return;
    // Null values are passed over so that they do not wipe the defaults already on the row, such
    // as the new GUID_ID.
    for (const char* name : kStoredColumns) {
        TField* from = ServerGrades.FindField(QLatin1String(name));
        if (from && !from->IsNull())
            ARow.FieldByName(QLatin1String(name))->SetValue(from->Value());
    }
}

void TCjManXcForm::BuildRows(TClientDataSet& AGrid, TClientDataSet& AList, const std::function<void()>& AFill)
{
    // The hooks must be off before Append: DataSetAfterInsert cancels a row whose student or
    // course is empty, and each row is empty until AFill has run.
    UnhookDataSet(&AGrid);
    // The structure is created only once; later builds empty the existing dataset and apply the
    // field descriptions again.
    if (!AGrid.Active())
        AGrid.CreateDataSet();
    AGrid.EmptyDataSet();
    teqa::applyFieldDesc(kGradeEntry, AGrid);
    for (AList.First(); !AList.Eof(); AList.Next()) {
        AGrid.Append();
        // The order matters: AFill sets the student and course that CopyStoredGrade searches by,
        // and the defaults come before the stored values so that these win. A stored grade type
        // "1" replaces the "0"; a student without a grade keeps "0" and an empty ID.
        AFill();
        PutText(AGrid, "CJLXM", QStringLiteral("0"));
        PutText(AGrid, "BS", QStringLiteral("1"));
        PutText(AGrid, "ISSEND", QStringLiteral("1"));
        PutText(AGrid, "GUID_ID", NewGuidString());
        CopyStoredGrade(AGrid);
        AGrid.Post();
    }
    // The rows as built count as unchanged.
    RehookDataSet(&AGrid, true);
}

void TCjManXcForm::BuildStudentRows()
{
    // Each row is one course of the class list. The student is the same on all of them and comes
    // from the tree node, because cdsKSKC describes courses only.
    BuildRows(cdsXsCJ, cdsKSKC, [this] {
        PutText(cdsXsCJ, "XH", CurNode.Level3Code);
        PutText(cdsXsCJ, "XM", CurNode.Level3Name);
        for (const char* name : {"XKM", "XKSM", "XKPXH"})
            PutText(cdsXsCJ, name, FieldText(cdsKSKC, name));
    });
}

void TCjManXcForm::BuildCourseRows(const QString& AXkm, const QString& AXkpxh, const QString& AXksm)
{
    // The reverse of BuildStudentRows: the student varies by row, while course code, name and
    // order are the same for the whole grid and passed in.
    BuildRows(cdsXsCJ2, cdsMbXS, [&] {
        for (const char* name : {"XH", "XM", "BNBH"})
            PutText(cdsXsCJ2, name, FieldText(cdsMbXS, name));
        PutText(cdsXsCJ2, "XKM", AXkm);
        PutText(cdsXsCJ2, "XKSM", AXksm);
        PutText(cdsXsCJ2, "XKPXH", AXkpxh);
    });
}

void TCjManXcForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // Rows come from the class lists: a row the grid appended goes again at once.
    if (FieldText(DataSet, "XH").isEmpty() || FieldText(DataSet, "XKM").isEmpty())
        DataSet.Cancel();
}

void TCjManXcForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    const QString whose = EntryMode == emStudent ? FieldText(DataSet, "XKSM") : QStringLiteral("学生") + FieldText(DataSet, "XM");
    for (const auto& [field, caption] : ScoreFields()) {
        // This covers values that did not come through a cell, such as those set by the batch
        // dialog or by a letter key. The value is trimmed for the test only; the row keeps what
        // was typed.
        const QString refusal = ScoreRefusal(field, caption, DataSet.FieldByName(field)->AsString().trimmed());
        if (refusal.isEmpty())
            continue;
        TDBGridEh* grid = ModeGrid();
        // The offending column is selected before the refusal, so the user lands on the cell the
        // message speaks of.
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Column(i)->FieldName.compare(field, Qt::CaseInsensitive) == 0)
                grid->SetSelectedIndex(i);
        Check(true, whose + QStringLiteral("的") + refusal, grid);
    }
}

QString TCjManXcForm::CourseLock(const QString& AXkm)
{
    // An empty result means the course may be entered. Without a course list or without the column
    // KLR nothing is locked, and only the value 否 locks; an unknown course or an empty KLR leaves
    // the row open.
    if (!cdsKSKC.Active() || !cdsKSKC.FindField(QStringLiteral("KLR")))
        return QString();
    return cdsKSKC.Lookup(QStringLiteral("XKM"), AXkm, QStringLiteral("KLR")).toString() == QStringLiteral("否")
               ? QStringLiteral("您没有录入该班级该课程成绩的权限")
               : QString();
}

void TCjManXcForm::actDeleteExecute()
{
    // The grade is cleared, not deleted: the next save stores it empty.
    TClientDataSet* ds = EditDataSet();
    if (!ds || !teqa::hasRows(*ds))
        return;
    // The lock is tested again because the action writes to the dataset directly, past the grid's
    // CellLock. It comes before Edit, so a refusal leaves the row in browse state.
    if (EntryMode == emStudent) {
        const QString locked = CourseLock(FieldText(*ds, "XKM"));
        Check(!locked.isEmpty(), locked, ModeGrid());
    }
    ds->Edit();
    // In the sub-item dataset each score field is named after the sub-item's code, and the grade
    // type is held as its name, not its code. The other branch can therefore not be shared.
    if (EntryMode == emSubItem) {
        for (cdsFX.First(); !cdsFX.Eof(); cdsFX.Next())
            ds->FieldByName(FieldText(cdsFX, "FXM"))->Clear();
        PutText(*ds, "CJLXSM", GradeTypeName(QStringLiteral("0")));
        ds->Post();
        return;
    }
    // ID is left in place on purpose of the save: SaveCourseGrades passes over empty rows only
    // when they have no ID, so this cleared grade is sent and overwrites the stored one. Exam
    // number and remark stay.
    for (const char* name : {"FS", "QTPJ", "ZHPJ", "LRR", "LRRQ", "XGR", "XGRQ"})
        ds->FieldByName(QLatin1String(name))->Clear();
    PutText(*ds, "CJLXM", QStringLiteral("0"));
    ds->Post();
}

void TCjManXcForm::SaveData()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return;
    // Posting also runs the score check, so a bad value in the open row stops the save before any
    // call.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    if (EntryMode == emSubItem) {
        const QString current = FieldText(cdsXsCJ3, "XH");
        // Each grade type is checked before the first row is stored. The three steps after it use
        // the ServerGrades of the last load; only then is it fetched again and the grid rebuilt.
        CheckGradeTypes();
        SaveSubItemGrades();
        RemoveDuplicateSubItems();
        ServerGrades.SetData(OpenGrades(cj::SubItemGrades, CurNode.Level3Code));
        BuildSubItemRows();
        cdsXsCJ3.Locate(QStringLiteral("XH"), current);
    } else {
        // Storing comes before the orphan check, which ends with a LoadData of its own. Run the
        // other way round, that reload would throw away the edits.
        SaveCourseGrades();
        RemoveOrphanGrades();
    }
    SetPickLists();
    ShowBrowseState(EditDataSet());
}

TCjManXcForm::TGradeValues TCjManXcForm::WholeCourseValues(TClientDataSet& ARow)
{
    const auto f = [&ARow](const char* name) { return FieldText(ARow, name); };
    // The values stand in the order of the members of TGradeValues, so a change there must be
    // followed here and in SaveSubItemGrades. The whole-course mark goes in as the sub-item code
    // and the course name as the sub-item name.
    return {f("ID"), f("XH"), f("XKM"), f("XKSM"), kWhole, f("XKSM"), f("XKPXH"), f("CJLXM"),
            f("FS"), f("QTPJ"), f("ZHPJ"), f("KSXH"), f("BZ")};
}

void TCjManXcForm::StoreGrade(const TGradeValues& v)
{
    // An empty ID is sent as "-1", the sign for a grade with no stored record yet; any other ID
    // goes out unchanged. Year, term, exam type and grade are taken from the page's current state,
    // not from the row.
    teqa::execProc(cjsave::Proc, cjsave::Store,
                   cjsave::Values{{"ID", v.Id.isEmpty() ? QStringLiteral("-1") : v.Id}, {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ},
                                  {"XH", v.Xh}, {"KSLXM", XSCJData.ExamTypeCode}, {"XKM", v.Xkm}, {"XKSM", v.Xksm},
                                  {"FXM", v.Fxm}, {"FXSM", v.Fxsm}, {"NJM", CurNode.GradeCode}, {"XKPXH", v.Xkpxh},
                                  {"CJLXM", v.Cjlxm}, {"FS", v.Fs}, {"QTPJ", v.Qtpj}, {"ZHPJ", v.Zhpj}, {"KSXH", v.Ksxh},
                                  {"BZ", v.Bz}});
}

void TCjManXcForm::DeleteGrade(const QString& AId)
{
    // Only the ID names the record; the other values tell which term, exam type and grade it
    // belongs to.
    teqa::execProc(cjsave::Proc, cjsave::Delete,
                   cjsave::Values{{"ID", AId}, {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ}, {"KSLXM", XSCJData.ExamTypeCode},
                                  {"NJM", CurNode.GradeCode}});
}

void TCjManXcForm::SaveCourseGrades()
{
    TClientDataSet& ds = *EditDataSet();
    TDBGridEh* grid = ModeGrid();
    const TBookmark mark = ds.GetBookmark();
    // Stays false when a call fails in the loop. The closing callback then leaves the grid on the
    // row that failed instead of going back to the bookmark.
    bool complete = false;
    // The callback undoes the unhooking and the disabling below when the run ends, so an early
    // exit does not leave the grid dead. It captures complete by reference to see its final value.
    TProgressRun run(ds.RecordCount(), false, [this, &ds, grid, &mark, &complete] {
        SetGridEnabled(grid, true);
        RehookDataSet(&ds, false);
        if (complete && ds.BookmarkValid(mark))
            ds.GotoBookmark(mark);
    });
    UnhookDataSet(&ds);
    SetGridEnabled(grid, false);
    const bool byCourse = EntryMode == emCourse;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ProgressForm->ProgressStep(ds.RecNo(), byCourse ? QStringLiteral("正在保存%1同学成绩...").arg(FieldText(ds, "XM"))
                                                        : QStringLiteral("正在保存%1学科成绩...").arg(FieldText(ds, "XKSM")));
        // Unchanged rows still move the progress on, since the step above counts all rows, but
        // cost no server call.
        if (ds.UpdateStatus() == usUnmodified)
            continue;
        // Nothing was entered on a row not stored yet.
        if (FieldText(ds, "ID").isEmpty() && FieldText(ds, "FS").isEmpty() && FieldText(ds, "QTPJ").isEmpty()
            && FieldText(ds, "ZHPJ").isEmpty() && FieldText(ds, "CJLXM") == QLatin1String("0"))
            continue;
        // A row with an ID is sent even when all its scores are empty: that is how a grade cleared
        // by actDeleteExecute reaches the server.
        StoreGrade(WholeCourseValues(ds));
    }
    complete = true;
}

void TCjManXcForm::RemoveOrphanGrades()
{
    TClientDataSet& ds = *EditDataSet();
    // By student the rows differ by course, otherwise by student, so this is the field by which
    // the current row is found again after the reload.
    const QString key = EntryMode == emStudent ? QStringLiteral("XKM") : QStringLiteral("XH");
    const QString current = FieldText(ds, key.toLatin1().constData());
    QSet<QString> carried;
    // Record numbers start at 1, hence row + 1. The loop collects the IDs the grid shows; new rows
    // add an empty one.
    for (int row = 0; row < ds.RecordCount(); ++row) {
        ds.SetRecNo(row + 1);
        carried.insert(FieldText(ds, "ID"));
    }
    {
        // The inner block ends the progress run before LoadData starts to reload the page.
        TProgressRun run(ServerGrades.RecordCount(), false);
        for (ServerGrades.First(); !ServerGrades.Eof(); ServerGrades.Next()) {
            ProgressForm->ProgressStep(ServerGrades.RecNo(), QStringLiteral("正在检查学生%1成绩...").arg(FieldText(ServerGrades, "XH")));
            const QString id = FieldText(ServerGrades, "ID");
            // ServerGrades is still the list from before the save. If it holds 11, 12 and 13 and
            // the grid carries 11 and 13, record 12 is deleted: it belongs to no listed row, or is
            // a second grade for one of them.
            if (!carried.contains(id))
                DeleteGrade(id);
        }
    }
    // The grid again as the server holds it, on the row it showed.
    LoadData(&CurNode);
    ds.Locate(key, current);
}

// ---- Sub-items

QString TCjManXcForm::GradeTypeName(const QString& ACode)
{
    TClientDataSet* cjlx = CodeTable(QStringLiteral("CJLX"));
    // A missing or closed code table gives an empty name, as does an unknown code.
    return cjlx && cjlx->Active() ? cjlx->Lookup(QStringLiteral("CJLXM"), ACode, QStringLiteral("CJLXSM")).toString() : QString();
}

QString TCjManXcForm::GradeTypeCode(const QString& AName)
{
    TClientDataSet* cjlx = CodeTable(QStringLiteral("CJLX"));
    if (!cjlx || !cjlx->Active())
        return QString();
    // The reverse of GradeTypeName, without regard to case. An empty result means the name is
    // unknown, which is what CheckGradeTypes refuses. The search moves the current row of the code
    // table.
    for (int row = 0; row < cjlx->RecordCount(); ++row) {
        cjlx->SetRecNo(row + 1);
        if (FieldText(*cjlx, "CJLXSM").compare(AName, Qt::CaseInsensitive) == 0)
            return FieldText(*cjlx, "CJLXM");
    }
    return QString();
}

void TCjManXcForm::BuildSubItemRows()
{
    // The set of fields changes with the course, so the dataset is closed and defined anew instead
    // of being emptied as in BuildRows. The hooks are off until all rows are in.
    UnhookDataSet(&cdsXsCJ3);
    cdsXsCJ3.Close();
    cdsXsCJ3.FieldDefs().Clear();
    cdsXsCJ3.FieldDefs().Add(QStringLiteral("BNBH"), ftString, 10);
    cdsXsCJ3.FieldDefs().Add(QStringLiteral("XH"), ftString, 21);
    cdsXsCJ3.FieldDefs().Add(QStringLiteral("XM"), ftString, 30);
    // The sub-item's code becomes the field name. This lets a grid column be looked up in cdsFX by
    // its FieldName alone, as EvaluationTypeOf and MatchGradeLevel do.
    for (cdsFX.First(); !cdsFX.Eof(); cdsFX.Next())
        cdsXsCJ3.FieldDefs().Add(FieldText(cdsFX, "FXM"), ftString, 20);
    cdsXsCJ3.FieldDefs().Add(QStringLiteral("CJLXSM"), ftString, 4);
    cdsXsCJ3.FieldDefs().Add(QStringLiteral("BZ"), ftString, 40);
    cdsXsCJ3.CreateDataSet();

    TDataSetModel& model = *dbgResult3->Model();
    model.ClearColumns();
    // Widths in characters: the name twice the others.
    const int unit = dbgResult3->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // With a digit 8 pixels wide, a column of the default 10 characters is 80 pixels and the name
    // column, at 20, is 160. Read-only columns take the button colour to tell them from those to
    // fill in.
    const auto column = [this, unit](const QString& field, const QString& caption, bool readOnly, int chars = 10) {
        TColumnEh* c = dbgResult3->AddColumn(field, caption, chars * unit);
        c->ReadOnly = readOnly;
        c->Color = readOnly ? BtnFaceColor() : QColor(Qt::white);
        return c;
    };
    column(QStringLiteral("BNBH"), QStringLiteral("班内编号"), true);
    column(QStringLiteral("XM"), QStringLiteral("姓名"), true, 20);
    for (cdsFX.First(); !cdsFX.Eof(); cdsFX.Next()) {
        // The label is more than a heading: SaveSubItemGrades reads it back as the sub-item's name
        // when it stores the grade.
        cdsXsCJ3.FieldByName(FieldText(cdsFX, "FXM"))->SetDisplayLabel(FieldText(cdsFX, "FXSM"));
        column(FieldText(cdsFX, "FXM"), FieldText(cdsFX, "FXSM"), false);
    }
    QStringList types;
    if (TClientDataSet* cjlx = CodeTable(QStringLiteral("CJLX")); cjlx && cjlx->Active())
        for (cjlx->First(); !cjlx->Eof(); cjlx->Next())
            types << FieldText(*cjlx, "CJLXSM");
    column(QStringLiteral("CJLXSM"), QStringLiteral("成绩类型"), false);
    SetPickList(dbgResult3, QStringLiteral("CJLXSM"), types);
    column(QStringLiteral("BZ"), QStringLiteral("备注"), false);
    dbgResult3->ColumnsChanged();

    // Type "0" is the start value of every row, so a student without stored grades still passes
    // CheckGradeTypes.
    const QString ordinary = GradeTypeName(QStringLiteral("0"));
    for (cdsMbXS.First(); !cdsMbXS.Eof(); cdsMbXS.Next()) {
        cdsXsCJ3.Append();
        for (const char* name : {"XH", "XM", "BNBH"})
            PutText(cdsXsCJ3, name, FieldText(cdsMbXS, name));
        PutText(cdsXsCJ3, "CJLXSM", ordinary);
        for (cdsFX.First(); !cdsFX.Eof(); cdsFX.Next()) {
            const QString fxm = FieldText(cdsFX, "FXM");
            // A sub-item grade is found by student and sub-item code, and its score is kept in
            // ZHPJ. A sub-item without a grade leaves its cell empty.
            if (!ServerGrades.Locate(QStringLiteral("XH;FXM"), QVariantList{FieldText(cdsMbXS, "XH"), fxm}))
                continue;
            // A later sub-item's grade type and remark stand for the row.
            cdsXsCJ3.FieldByName(fxm)->SetAsString(FieldText(ServerGrades, "ZHPJ"));
            PutText(cdsXsCJ3, "CJLXSM", GradeTypeName(FieldText(ServerGrades, "CJLXM")));
            PutText(cdsXsCJ3, "BZ", FieldText(ServerGrades, "BZ"));
        }
        cdsXsCJ3.Post();
    }
    RehookDataSet(&cdsXsCJ3, true);
}

QStringList TCjManXcForm::StoredIds(const QString& AXh, const QString& AFxm)
{
    QStringList ids;
    // The IDs come back in the order of ServerGrades. Callers treat the first as the grade to keep
    // and the rest as duplicates, so both must go through this same order.
    for (int row = 0; row < ServerGrades.RecordCount(); ++row) {
        ServerGrades.SetRecNo(row + 1);
        if (FieldText(ServerGrades, "XH") == AXh && FieldText(ServerGrades, "FXM") == AFxm)
            ids << FieldText(ServerGrades, "ID");
    }
    return ids;
}

void TCjManXcForm::CheckGradeTypes()
{
    // The save turns the type name back into a code, and a name without one would be stored with
    // an empty type. Row movement stops at the refused student, so the grid stands on him.
    for (cdsXsCJ3.First(); !cdsXsCJ3.Eof(); cdsXsCJ3.Next())
        Check(GradeTypeCode(FieldText(cdsXsCJ3, "CJLXSM")).isEmpty(),
              QStringLiteral("学生%1的成绩类型不正确，请从下拉框中选择!").arg(FieldText(cdsXsCJ3, "XM")), nullptr);
}

void TCjManXcForm::SaveSubItemGrades()
{
    TClientDataSet& ds = cdsXsCJ3;
    // The callback turns the grid and the hooks back on when the run ends, also after a failed
    // call. It does not restore the row, because SaveData finds the student again after
    // rebuilding.
    TProgressRun run(ds.RecordCount(), false, [this] {
        SetGridEnabled(dbgResult3, true);
        RehookDataSet(&cdsXsCJ3, false);
    });
    UnhookDataSet(&ds);
    SetGridEnabled(dbgResult3, false);
    // Looked up once, since the course and its order number are the same for every row.
    const QString order = cdsKSKC.Lookup(QStringLiteral("XKM"), CurNode.Level3Code, QStringLiteral("XKPXH")).toString();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ProgressForm->ProgressStep(ds.RecNo(), QStringLiteral("正在保存学生%1成绩...").arg(FieldText(ds, "XM")));
        if (ds.UpdateStatus() == usUnmodified)
            continue;
        const QString xh = FieldText(ds, "XH");
        const QString cjlxm = GradeTypeCode(FieldText(ds, "CJLXSM"));
        // A changed row sends all its sub-items, empty ones too, because grade type and remark
        // stand once on the row but are stored with each grade. Five changed students with three
        // sub-items make fifteen Store calls.
        for (cdsFX.First(); !cdsFX.Eof(); cdsFX.Next()) {
            const QString fxm = FieldText(cdsFX, "FXM");
            // With stored IDs 41 and 57, takeFirst removes 41 for the update and leaves 57 to be
            // deleted below. With none, the empty ID makes StoreGrade create the grade.
            QStringList ids = StoredIds(xh, fxm);
            const QString id = ids.isEmpty() ? QString() : ids.takeFirst();
            // The score goes in the place of Zhpj, where BuildSubItemRows reads it from; Fs, Qtpj
            // and Ksxh are passed empty. The values follow the member order of TGradeValues.
            StoreGrade({id, xh, CurNode.Level3Code, CurNode.Level3Name, fxm, ds.FieldByName(fxm)->DisplayLabel(), order, cjlxm, QString(),
                        QString(), FieldText(ds, fxm.toLatin1().constData()), QString(), FieldText(ds, "BZ")});
            for (const QString& extra : ids)
                DeleteGrade(extra);
        }
    }
}

void TCjManXcForm::RemoveDuplicateSubItems()
{
    TProgressRun run(cdsXsCJ3.RecordCount(), false);
    UnhookDataSet(&cdsXsCJ3);
    for (cdsXsCJ3.First(); !cdsXsCJ3.Eof(); cdsXsCJ3.Next()) {
        ProgressForm->ProgressStep(cdsXsCJ3.RecNo(), QStringLiteral("正在检查 学生%1成绩...").arg(FieldText(cdsXsCJ3, "XM")));
        // Changed rows had their duplicates deleted in SaveSubItemGrades. ServerGrades still lists
        // those IDs, so taking these rows again would send the same deletes twice.
        if (cdsXsCJ3.UpdateStatus() != usUnmodified)
            continue;
        for (cdsFX.First(); !cdsFX.Eof(); cdsFX.Next()) {
            const QStringList ids = StoredIds(FieldText(cdsXsCJ3, "XH"), FieldText(cdsFX, "FXM"));
            // Starts at 1 to keep the first grade, the same one SaveSubItemGrades would update.
            for (int i = 1; i < ids.size(); ++i)
                DeleteGrade(ids[i]);
        }
    }
    RehookDataSet(&cdsXsCJ3, false);
}

// ---- Grade levels

QStringList TCjManXcForm::Levels(const QString& AType) { return ScoringLevels(cdsJFDJ, AType); }

QList<QPair<QString, QString>> TCjManXcForm::ScoreFields()
{
    QList<QPair<QString, QString>> fields;
    // actInitExecute swaps the second and third entry by position, so the order here matters to
    // it.
    if (EntryMode != emSubItem)
        return {{QStringLiteral("FS"), QStringLiteral("考试成绩")},
                {QStringLiteral("QTPJ"), QStringLiteral("平时成绩")},
                {QStringLiteral("ZHPJ"), QStringLiteral("总评成绩")}};
    if (cdsFX.Active())
        for (int row = 0; row < cdsFX.RowCount(); ++row)
            fields.append({cdsFX.TextAt(row, cdsFX.FieldByName(QStringLiteral("FXM"))->Index()),
                           cdsFX.TextAt(row, cdsFX.FieldByName(QStringLiteral("FXSM"))->Index())});
    return fields;
}

QString TCjManXcForm::ScoreRefusal(const QString& AField, const QString& ACaption, const QString& AValue)
{
    Q_UNUSED(AField);
    // An empty result accepts the value. The field name is not used in the judgement; only the
    // caption goes into the message.
    return protocol::ScoreRefusal(ACaption, AValue);
}

QString TCjManXcForm::EvaluationTypeOf(const QString& AField)
{
    // A sub-item carries its own evaluation type in cdsFX. An answer of "-1", here and below, says
    // that no type was found.
    if (EntryMode == emSubItem) {
        const QVariant type = cdsFX.Active() ? cdsFX.Lookup(QStringLiteral("FXM"), AField, QStringLiteral("JFLXM")) : QVariant();
        return type.isValid() ? type.toString() : QStringLiteral("-1");
    }
    // A whole course has one type for each score: by course, QTPJ is judged by JFLXM2 of the
    // course in cdsKSKC. A field outside this table gets "-1".
    static const QHash<QString, QString> typeFields{{QStringLiteral("FS"), QStringLiteral("JFLXM")},
                                                    {QStringLiteral("QTPJ"), QStringLiteral("JFLXM2")},
                                                    {QStringLiteral("ZHPJ"), QStringLiteral("JFLXM3")}};
    const QString typeField = typeFields.value(AField.toUpper());
    TClientDataSet* ds = EditDataSet();
    if (typeField.isEmpty() || !cdsKSKC.Active() || !ds || !ds->Active())
        return QStringLiteral("-1");
    // By course the tree node names the course; by student each row is another course, so the
    // current row decides.
    const QString xkm = EntryMode == emCourse ? CurNode.Level3Code : FieldText(*ds, "XKM");
    const QVariant type = cdsKSKC.Lookup(QStringLiteral("XKM"), xkm, typeField);
    return type.isValid() ? type.toString() : QStringLiteral("-1");
}

void TCjManXcForm::FillLevelPickList(TDBGridEh* AGrid, const QString& AField)
{
    SetPickList(AGrid, AField, Levels(EvaluationTypeOf(AField)));
}

void TCjManXcForm::SetPickLists()
{
    if (CurNode.Level != 3)
        return;
    // By student nothing is done here: the types change from row to row, and ShowDataSetState
    // fills the lists each time.
    if (EntryMode == emCourse) {
        for (const char* field : {"FS", "QTPJ", "ZHPJ"})
            FillLevelPickList(dbgResult2, QLatin1String(field));
    } else if (EntryMode == emSubItem && cdsFX.Active()) {
        for (cdsFX.First(); !cdsFX.Eof(); cdsFX.Next())
            FillLevelPickList(dbgResult3, FieldText(cdsFX, "FXM"));
    }
}

void TCjManXcForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TManBase3Form::ShowDataSetState(DataSet);
    // By student every row is another course, with its own evaluation types.
    if (EntryMode == emStudent && cdsKSKC.Active() && cdsXsCJ.Active())
        for (const char* field : {"FS", "QTPJ", "ZHPJ"})
            FillLevelPickList(dbgResult, QLatin1String(field));
}

bool TCjManXcForm::MatchGradeLevel(QChar ALetter)
{
    TDBGridEh* grid = ModeGrid();
    TClientDataSet* ds = EditDataSet();
    const int column = grid->SelectedIndex();
    // False hands the key back to the grid as ordinary typing. Read-only columns and locked rows
    // are sorted out here because the value is written to the dataset directly, where CellLock
    // does not apply.
    if (!ds || !teqa::hasRows(*ds) || column < 0 || grid->Column(column)->ReadOnly
        || !grid->Model()->CellLockReason(ds->CurrentRow(), column).isEmpty())
        return false;
    const QString field = grid->Column(column)->FieldName;
    static const QStringList scores{QStringLiteral("FS"), QStringLiteral("QTPJ"), QStringLiteral("ZHPJ")};
    // In the sub-item layout a column counts as a score when its name is a sub-item code, which
    // keeps letters typed in the grade type or remark columns as plain text.
    const bool score = EntryMode == emSubItem ? cdsFX.Active() && cdsFX.Lookup(QStringLiteral("FXM"), field, QStringLiteral("FXM")).isValid()
                                              : scores.contains(field.toUpper());
    if (!score)
        return false;
    // The levels are those of the field's own evaluation type. A letter that begins none of them
    // is left to be typed.
    const QString level = LevelForLetter(Levels(EvaluationTypeOf(field)), ALetter);
    if (level.isEmpty())
        return false;
    // A row already being edited keeps its other typed values; Edit is called only from browse
    // state.
    if (ds->State() == dsBrowse)
        ds->Edit();
    ds->FieldByName(field)->SetAsString(level);
    // The post runs the usual score check. Only after it does the cursor go down a row, so a whole
    // column can be filled with one letter per student.
    ds->Post();
    ds->Next();
    return true;
}

bool TCjManXcForm::eventFilter(QObject* watched, QEvent* event)
{
    // A letter over a score picks the level it begins; digits (the keypad's too) are typed.
    if (event->type() == QEvent::KeyPress && watched == ModeGrid()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QChar letter;
        // Key_A to Key_Z are consecutive, so Key_C gives 'A' + 2, which is 'C'. The result is a
        // capital whether or not Shift is held.
        if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
            letter = QChar(u'A' + (key->key() - Qt::Key_A));
        else if (key->key() == 0 && key->text().size() == 1 && key->text()[0].isLetter() && key->text()[0].unicode() < 0x80)
            letter = key->text()[0]; // typed text without a key code (an input method, a script)
        // A null letter means the key was no letter. Ctrl and Alt combinations pass through, so
        // copy and paste keep working over a score.
        if (!letter.isNull() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Stays false unless MatchGradeLevel reports a value set, and then the event goes on
            // to the base class. Guard surrounds the call because its post can be refused inside
            // an event handler.
            bool handled = false;
            UiSeams::Guard([&] { handled = MatchGradeLevel(letter); });
            if (handled)
                return true;
        }
    }
    return TManBase3Form::eventFilter(watched, event);
}

// ---- Bulk delete and batch setting

void TCjManXcForm::actDelAllExecute()
{
    // Here level 2 is the class and level 3 the course, so the arguments stand the other way round
    // from a page whose level 2 is the module.
    if (ConfirmBulkGradeDelete(CurNode.Level1Name, CurNode.Level2Name, CurNode.Level3Name, false) != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1的%2成绩吗? 删除后将不可恢复。").arg(CurNode.Level2Name, CurNode.Level3Name),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The call is made for its effect, and the data it returns is dropped. The server deletes in
    // one step, unlike the orphan check with its call per record; NodeChanged then shows what is
    // left.
    OpenGrades(cj::DeleteAll, CurNode.Level3Code);
    NodeChanged(&CurNode, 0);
}

void TCjManXcForm::actInitExecute()
{
    QStringList fields, tables, filters, captions, flags, maintain;
    // Each call adds one entry to all six lists, which keeps them parallel. For a score of
    // evaluation type 3 the filter becomes JFLXM='3', so the dialog offers only that type's
    // levels.
    const auto add = [&](const QString& field, const QString& caption) {
        fields << field;
        tables << QStringLiteral("MB_JFDJ");
        flags << QStringLiteral("1");
        filters << QStringLiteral("JFLXM='%1'").arg(EvaluationTypeOf(field));
        captions << caption;
        maintain << QStringLiteral("0");
    };
    QList<QPair<QString, QString>> scores = ScoreFields();
    // The dialog's order: 考试成绩, 总评成绩, 平时成绩.
    if (EntryMode != emSubItem)
        scores.swapItemsAt(1, 2);
    for (const auto& [field, caption] : scores)
        add(field, caption);
    TClientDataSet* ds = EditDataSet();
    QList<TInitEditItem> items = InitEditItems(fields, tables, flags, filters, captions, maintain);
    // Field and caption are captured by value, because the lambda is called later from the dialog.
    // It gives the batch values the same judgement as typed ones.
    for (TInitEditItem& item : items)
        item.Refusal = [this, field = item.Field, caption = item.Caption](const QString& value) {
            return ScoreRefusal(field, caption, value.trimmed());
        };
    TInitEditForm form(ds, items);
    RunInitEdit(form, QStringLiteral("成绩批量设置"), &cdsMbXS);
    ds->First();
}

// ---- Import

void TCjManXcForm::actImportExecute()
{
    // The term is checked against the exam type before any dialog opens; an empty text means the
    // import may go on.
    const QString refusal = protocol::open_xs_cj_save::ImportTermRefusal(XSCJData.ExamTypeCode, SysInfo.XQ);
    Check(!refusal.isEmpty(), refusal, nullptr);
    QString grade;
    // Fills grade with the name of the grade code for the title. Without the data module it stays
    // empty and the title starts with the exam type.
    if (MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), grade, QStringLiteral("NJSM"), CurNode.GradeCode);
    const QString title = grade + XSCJData.ExamTypeName + QStringLiteral("成绩");
    // Term exams, and school users for each exam type, get ShowImportCJ; other users importing
    // other exams get ShowImportCJ2. Both are called through one pointer, so their parameter lists
    // must stay the same.
    const auto show = TermExam || protocol::IsSchool(SysInfo.UserType) ? &ShowImportCJ : &ShowImportCJ2;
    if (show(QString(), title, TableName, QStringLiteral("xsimport3.xls"), &cdsImport, CurNode.Level1Code, CurNode.Level1Name,
             XSCJData.ExamTypeCode, CurNode.GradeCode, TermExam))
        NodeChanged(&CurNode, 0);
}
