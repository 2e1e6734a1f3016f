/*
 * Sets which classes and courses (or modules) a teacher holds grade rights for, seen either by
 * class or by course. LoadTeacherRights fetches the grant rows and both lists, and RebuildRows
 * turns them into one grid row per class or course with a tick, a summary and a count. cdsRows
 * holds the grants themselves; the grid is derived from it, and ViewMode decides which column
 * links the two. The link columns edit or copy one row's grants at once, while a cleared tick
 * waits for SaveData. TGradeRightKind supplies the texts, columns and procedure that differ
 * between the kinds of rights.
 */
#include "admin/RightGradeBaseFrm.h"

#include "admin/RightGrants.h"
#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/Admin.h"
#include "protocol/GradeGrants.h"
#include "shell/ControlFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

namespace rg = protocol::open_sys_right_grade;

// Both the title of the copy action and the text of each row's CopyCalc cell.
const QString kCopyCaption = QStringLiteral("复制");

// The pick lists' columns, of classes, courses and modules alike.
const teqa::PageDesc kPicks = {
    .Fields = {{"SELECT", "选择", ftInteger},
               {"BJBH", "班级编号", ftString, 8},
               {"BJMC", "班级名称", ftString, 20},
               {"XKM", "学科码", ftString, 10},
               {"XKSM", "学科名称", ftString, 40},
               {"MKM", "模块码", ftString, 10},
               {"MKSM", "模块名称", ftString, 30}},
};
// Shown in place of a summary when a row has no grants, so that the link cell is not blank.
const QString kSet = QStringLiteral("设置");

QString Text(TClientDataSet& ds, const char* field)
{
    return FieldText(ds, field);
}

// An editable grid whose only editable column is the tick.
TDBGridEhVorendEx* NewGrid(const char* name, const teqa::PageDesc& desc, TDataSource* source)
{
    auto* grid = new TDBGridEhVorendEx;
    grid->setObjectName(QLatin1String(name));
    grid->SetShowRecNo(true);
    // Titled from the fields: they stand before a user is chosen, when no list is open to give its labels.
    teqa::buildDescribedColumns(desc, desc.Columns, grid);
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TColumnEh* c = grid->Column(i);
        // Other columns change only through the dialogs. The tick is stored as the text 1 or 0,
        // and CheckKeys lists the checked value first.
        c->ReadOnly = c->FieldName != QLatin1String("Select");
        if (!c->ReadOnly)
            c->CheckKeys = QStringList{QStringLiteral("1"), QStringLiteral("0")};
    }
    grid->SetDataSource(source);
    return grid;
}

} // namespace

TRightGradeBaseForm::TRightGradeBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TGradeRightKind& AKind)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet), K(AKind)
{
    UsesIndex = true;
    TableName = QStringLiteral("SYS_RIGHT_CJ");
    cdsByClass.SetName(QString::fromLatin1(K.ByClass.DataSet));
    cdsByCourse.SetName(QString::fromLatin1(K.ByCourse.DataSet));
    dsByClass.SetDataSet(&cdsByClass);
    dsByCourse.SetDataSet(&cdsByCourse);
    dbgBJ = NewGrid("dbgBJ", K.ByClass, &dsByClass);
    dbgKC = NewGrid(ViewModeGridName(), K.ByCourse, &dsByCourse);
    pnlMain->layout()->addWidget(dbgBJ);
    pnlMain->layout()->addWidget(dbgKC);
    dbgKC->hide();
    const QString summaryByClass = QString::fromLatin1(K.Name);
    // The summary cell opens the choice and the CopyCalc cell the copy. The base insert action is
    // hidden from the page below but still does its work through this link.
    RightGrants::LinkColumns(dbgBJ, {summaryByClass, QStringLiteral("CopyCalc")}, this, [this](const QString& field) {
        field == QLatin1String("CopyCalc") ? actCopy->trigger() : actInsert->trigger();
    });
    RightGrants::LinkColumns(dbgKC, {QStringLiteral("BJMC"), QStringLiteral("CopyCalc")}, this, [this](const QString& field) {
        field == QLatin1String("CopyCalc") ? actCopy->trigger() : actInsert->trigger();
    });
    ShowInfo();
    HideBaseActions({actClose, actInsert, actDelete, actCancel});

    // Level 4 of the index is a teacher; the other methods test the same level before they read
    // Level4Code.
    const auto user = [this] { return CurNode.Level == 4; };
    // On his own node a holder who is not an administrator sees his grants and changes none.
    const auto filled = [this] { return teqa::hasRows(Grid()) && !OwnNode(); };
    // The initialising actions reload the page after the server call, which would discard cleared
    // ticks, so they wait until nothing is unsaved.
    const auto quiet = [this] { return Grid().Active() && !IsModified() && !OwnNode(); };
    EnableWhen(actInsert, filled);
    EnableWhen(actDelete, [] { return false; });
    EnableWhen(actSave, [this] { return IsModified() && !OwnNode(); });
    actReturn = AddReturnAction();
    actClass = AddPageAction(QStringLiteral("按班级设置"), QStringLiteral("按照班级设置任教权限"), [this] { SetViewMode(0); },
                             [this, user] { return ViewMode == 1 && (user() || !ModeActionNeedsUser()); }, OnFuncPanel);
    actCourse = AddPageAction(QString::fromUtf8(K.CourseAction), QString::fromUtf8(K.CourseHint), [this] { SetViewMode(1); },
                              [this, user] { return ViewMode == 0 && (user() || !ModeActionNeedsUser()); }, OnFuncPanel);
    actBZR = AddPageAction(QStringLiteral("按班主任初始化"), QStringLiteral("按班主任方式设置成绩录入，班主任录入一个班所有成绩"),
                           &TRightGradeBaseForm::actBZRExecute, quiet, OnFuncPanel);
    actCSH = AddPageAction(QStringLiteral("默认初始化"), QString::fromUtf8(K.CshHint), &TRightGradeBaseForm::actCSHExecute,
                           quiet, OnFuncPanel);
    // The copy is made on the server from stored grants, so it is blocked while the page holds
    // unsaved ticks.
    actCopy = AddPageAction(kCopyCaption, QString(), &TRightGradeBaseForm::actCopyExecute, [this, filled] { return filled() && !IsModified(); });
    ckbBJKC = new QCheckBox(QStringLiteral("限制在班级课程中选择"), pnlFunc);
    ckbBJKC->setObjectName(QStringLiteral("ckbBJKC"));
    // Tests the first character, so the hint may be empty but must not be null. K.Info, by
    // contrast, may be null and is tested as a pointer.
    if (*K.LimitHint)
        ckbBJKC->setToolTip(QString::fromUtf8(K.LimitHint));
    // clicked comes only from the user. LimitToggled can therefore set the box back itself without
    // being called again.
    connect(ckbBJKC, &QCheckBox::clicked, this, [this] { UiSeams::Guard([this] { LimitToggled(); }); });
    auto* layout = static_cast<QBoxLayout*>(pnlFunc->layout());
    layout->insertWidget(1, ckbBJKC);
}

bool TRightGradeBaseForm::OwnNode() const
{
    // The answer depends on both the signed-in user and the chosen node, so ShowInfo has to run
    // again after each node change.
    return CurNode.Level == 4 && !protocol::MaySetGradeGrantsOf(SysInfo.UserType, SysInfo.UserId, CurNode.Level4Code);
}

// The information line says why nothing can be changed on the user's own node.
void TRightGradeBaseForm::ShowInfo()
{
    const bool own = OwnNode();
    if (own)
        lblInfo->setText(QString::fromUtf8(protocol::kOwnGradeGrantRefused));
    else if (K.Info)
        lblInfo->setText(QString::fromUtf8(K.Info));
    else
        lblInfo->clear();
    // Disabling the actions is not enough here, because the tick is edited directly in the grid.
    dbgBJ->SetReadOnly(own);
    dbgKC->SetReadOnly(own);
}

const char* TRightGradeBaseForm::ViewModeGridName() const
{
    // Comparing with a QByteArray compares the text; two plain char pointers would be compared by
    // address.
    return K.Code == QByteArrayLiteral("MKM") ? "dbgMK" : "dbgKC";
}

QByteArray TRightGradeBaseForm::Call(int AOp, const QString& ACourse, const QString& AClass, const QString& ASourceClass,
                                     const QString& ASourceCourse)
{
    // The procedure takes its values by position: school, year and term values, teacher, then
    // course, class, source class and source course, and last the user and date. Unused places are
    // passed as empty strings, and the direct execProc calls further down must keep the same
    // order.
    return teqa::openProc(*K.Proc, AOp,
                          {CurNode.Level1Code, SysInfo.XN, SysInfo.XQ, CurNode.Level4Code, ACourse, AClass, ASourceClass, ASourceCourse,
                           SysInfo.UserName, SysInfo.ServerDate});
}

void TRightGradeBaseForm::CloseForHandOver()
{
    for (TClientDataSet* ds : {&cdsByClass, &cdsByCourse, &cdsRows, &cdsClasses, &cdsCourses})
        ds->Close();
    // Each hand-over starts by class; the mode, the visible grid and the data source have to
    // change together.
    ViewMode = 0;
    dbgKC->hide();
    dbgBJ->show();
    SetDataSource(&dsByClass);
}

void TRightGradeBaseForm::NodeChanged(const TNaviNode*, int AParam)
{
    // A true answer from the save question leaves the grids and the loaded node as they were.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    if (CurNode.Level == 4) {
        SetPanelCaption(QString::fromUtf8(K.Caption) + u'-' + CurNode.Level4Name);
        LoadTeacherRights();
    } else {
        // Without a teacher no grid may stay open: the enabling rules test the open dataset, and
        // old rows would belong to the previous teacher.
        cdsByClass.Close();
        cdsByCourse.Close();
        SetPanelCaption(QString::fromUtf8(K.Caption));
    }
    SetLoadedNode(&CurNode);
    ShowInfo();
    ShowDataSetState(&Grid());
}

void TRightGradeBaseForm::LoadTeacherRights()
{
    // With the limit on, the lists contain only matching classes and courses. The grant rows are
    // fetched in full either way.
    const bool limited = ckbBJKC->isChecked();
    cdsRows.SetData(Call(rg::Rows));
    // Both lists are needed in either mode: one gives the grid its rows, the other gives the names
    // for the summaries.
    cdsClasses.SetData(Call(limited ? rg::CourseClasses : rg::Classes));
    cdsCourses.SetData(Call(limited ? rg::ClassCourses : rg::Courses));
    RebuildRows();
    UpdateActions();
}

QList<int> TRightGradeBaseForm::RowGrants(const QString& ACode)
{
    // The grant column that corresponds to a grid row: the class code by class, the course or
    // module code by course.
    const char* field = ViewMode == 0 ? "BJBH" : K.Code;
    QList<int> rows;
    for (cdsRows.First(); !cdsRows.Eof(); cdsRows.Next())
        if (Text(cdsRows, field).compare(ACode, Qt::CaseInsensitive) == 0)
            rows << cdsRows.RecNo();
    return rows;
}

void TRightGradeBaseForm::SetSummary(const QStringList& ANames, int ACount)
{
    TClientDataSet& grid = Grid();
    QString text = ANames.join(u',');
    // A grant whose name the list lacks still counts: an unticked row's grants would go at the next save.
    if (ACount == 0)
        text = kSet;
    // Writes to the grid's current row, so the caller must have placed the cursor. Tick and count
    // are set together, because IsModified reads a difference between them as a change by the
    // user.
    grid.Edit();
    grid.FieldByName(QStringLiteral("Select"))->SetAsString(ACount > 0 ? QStringLiteral("1") : QStringLiteral("0"));
    grid.FieldByName(ViewMode == 0 ? QString::fromLatin1(K.Name) : QStringLiteral("BJMC"))->SetAsString(text);
    grid.FieldByName(ViewMode == 0 ? QString::fromLatin1(K.ClassCount) : QStringLiteral("BJCount"))->SetAsInteger(ACount);
    grid.Post();
}

void TRightGradeBaseForm::RebuildRows()
{
    TClientDataSet& grid = Grid();
    const bool byClass = ViewMode == 0;
    RightGrants::CreateDescribed(byClass ? K.ByClass : K.ByCourse, grid);
    TClientDataSet& list = byClass ? cdsClasses : cdsCourses;
    Check(!teqa::hasRows(list), QString::fromUtf8(byClass ? K.NoClasses : K.NoCourses), byClass ? dbgBJ : dbgKC);
    const char* key = byClass ? "BJBH" : K.Code;
    const char* name = byClass ? "BJMC" : K.Name;
    // The rows of what is granted first.
    QStringList granted;
    for (cdsRows.First(); !cdsRows.Eof(); cdsRows.Next())
        granted << Text(cdsRows, key).toUpper();
    // Two passes over the list, granted rows first, each in the list's own order. For a list A, B,
    // C with grants on B only, the grid shows B, A, C.
    for (const bool first : {true, false}) {
        for (list.First(); !list.Eof(); list.Next()) {
            if (granted.contains(Text(list, key).toUpper()) != first)
                continue;
            grid.Append();
            grid.FieldByName(QString::fromLatin1(key))->SetAsString(Text(list, key));
            grid.FieldByName(QString::fromLatin1(name))->SetAsString(Text(list, name));
            grid.FieldByName(QStringLiteral("Select"))->SetAsString(QStringLiteral("0"));
            grid.FieldByName(QStringLiteral("CopyCalc"))->SetAsString(kCopyCaption);
            // The module view needs the subject code in its rows, as actInsertExecute reads it
            // from there to build a grant. It is copied only where both datasets have the field.
            if (!byClass && grid.FindField(QStringLiteral("XKM")) && list.FindField(QStringLiteral("XKM")))
                grid.FieldByName(QStringLiteral("XKM"))->SetAsString(Text(list, "XKM"));
            grid.Post();
        }
    }
    // Each row's summary: the names of what its grants name, in the grants' order.
    TClientDataSet& other = byClass ? cdsCourses : cdsClasses;
    const char* otherKey = byClass ? K.Code : "BJBH";
    const char* otherName = byClass ? K.Name : "BJMC";
    for (grid.First(); !grid.Eof(); grid.Next()) {
        QStringList names;
        const QList<int> rows = RowGrants(Text(grid, key));
        for (int rec : rows) {
            cdsRows.SetRecNo(rec);
            // A code missing from the other list adds an empty name, so names and rows keep the
            // same length. Two grants of which one is unknown still give a count of 2.
            names << (other.Locate(QString::fromLatin1(otherKey), Text(cdsRows, otherKey), loCaseInsensitive) ? Text(other, otherName) : QString());
        }
        SetSummary(names, int(rows.size()));
    }
    grid.First();
    // Merging the change log makes the rows just built the starting state instead of a set of
    // pending insertions.
    grid.MergeChangeLog();
}

void TRightGradeBaseForm::SetViewMode(int AMode)
{
    QString error;
    if (!AskSaveEx(QStringLiteral("当前数据"), error)) {
        // A refusal with a message is reported as an error; one without a message simply leaves
        // the view as it is.
        if (!error.isEmpty())
            throw AppError(error);
        return;
    }
    // Must change before the reload, since RebuildRows and RowGrants choose their key column by
    // it.
    ViewMode = AMode;
    dbgBJ->setVisible(AMode == 0);
    dbgKC->setVisible(AMode == 1);
    SetDataSource(AMode == 0 ? &dsByClass : &dsByCourse);
    if (CurNode.Level == 4)
        LoadTeacherRights();
}

void TRightGradeBaseForm::LimitToggled()
{
    if (CurNode.Level != 4)
        return;
    if (IsModified()) {
        // The click has already changed the box, so it is turned back before the error. Otherwise
        // it would show a limit that the loaded lists do not follow.
        ckbBJKC->setChecked(!ckbBJKC->isChecked());
        throw AppError(QStringLiteral("请先保存当前设置！"));
    }
    LoadTeacherRights();
}

// The row's courses (by class) or classes (by course) ticked where granted; on OK they become the
// row's grants and are saved.
void TRightGradeBaseForm::actInsertExecute()
{
    TClientDataSet& grid = Grid();
    const bool byClass = ViewMode == 0;
    const bool limited = ckbBJKC->isChecked();
    const QString rowCode = Text(grid, byClass ? "BJBH" : K.Code);
    const QString rowName = Text(grid, byClass ? "BJMC" : K.Name);
    TClientDataSet& pick = byClass ? cdsKC : cdsBJ;
    // The row's code goes into the class place of the call for a class and into the course place
    // for a course. With the limit on, only the courses of this class, or the classes of this
    // course, are offered.
    if (byClass)
        pick.SetData(Call(limited ? rg::CoursesOfClass : rg::Courses, QString(), rowCode));
    else
        pick.SetData(Call(limited ? rg::ClassesOfCourse : rg::Classes, rowCode));
    const char* pickKey = byClass ? K.Code : "BJBH";
    const char* grantKey = byClass ? K.Code : "BJBH";
    QStringList has;
    // Codes are gathered in upper case and compared in upper case below, matching RowGrants, which
    // ignores case too.
    for (int rec : RowGrants(rowCode)) {
        cdsRows.SetRecNo(rec);
        has << Text(cdsRows, grantKey).toUpper();
    }
    for (pick.First(); !pick.Eof(); pick.Next()) {
        pick.Edit();
        SetTicked(pick, has.contains(Text(pick, pickKey).toUpper()));
        pick.Post();
    }
    pick.First();
    teqa::applyFieldDesc(kPicks, pick);
    const QString teacher = CurNode.Level4Name;
    const QString caption = byClass ? QString::fromUtf8(K.PickCourses) : QStringLiteral("选择班级");
    const QString hint = QString::fromUtf8(byClass ? K.PickCoursesHint : K.PickClassesHint).arg(teacher, rowName);
    // Up to here only the pick list has been changed, so cancelling leaves the grants and the grid
    // as they were.
    if (ShowSelectMore(&pick, 2, caption, hint, QString()) != QDialog::Accepted)
        return;
    QList<RightGrants::Key> wanted;
    // Decides the third part of a grant key. By class, row 0301 with subject 02 and module M1
    // gives 0301, 02, M1; without modules it gives 0301, 02 and an asterisk. By course, the row
    // supplies the subject or module and each ticked entry the class.
    const bool byModule = QByteArray(K.Code) == "MKM";
    const auto keyOf = [&](const QString& bjbh, const QString& xkm, const QString& mkm) {
        return RightGrants::Key{bjbh, xkm, mkm};
    };
    // The other rows' grants stay as they are.
    for (cdsRows.First(); !cdsRows.Eof(); cdsRows.Next())
        if (Text(cdsRows, byClass ? "BJBH" : K.Code).compare(rowCode, Qt::CaseInsensitive) != 0)
            wanted << RightGrants::Key{Text(cdsRows, "BJBH"), Text(cdsRows, "XKM"), Text(cdsRows, "MKM")};
    QStringList names;
    int chosen = 0;
    for (pick.First(); !pick.Eof(); pick.Next()) {
        if (!Ticked(pick))
            continue;
        // Counted apart from the names so that the summary can show the number directly and an
        // empty choice can be recognised.
        ++chosen;
        names << Text(pick, byClass ? K.Name : "BJMC");
        if (byClass)
            wanted << keyOf(rowCode, Text(pick, "XKM"), byModule ? Text(pick, "MKM") : QStringLiteral("*"));
        else
            wanted << keyOf(Text(pick, "BJBH"), byModule ? Text(grid, "XKM") : rowCode, byModule ? rowCode : QStringLiteral("*"));
    }
    const QString none = byClass ? QString::fromUtf8(K.NoCourseChosen) : QStringLiteral("您没有选中任何班级，是否要清除当前老师的任教班级设置?");
    // An empty choice would remove every grant of this row, so it needs a confirmation; any other
    // answer ends before cdsRows is touched.
    if (chosen == 0 && UiSeams::MessageDlg(none, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Takes the complete set of the teacher's grants, not just this row's. With A1, A2 and B1
    // stored, row A open and 2 and 3 ticked, wanted is B1, A2, A3: A1 goes, A3 is appended, and
    // leaving B1 out of wanted would have deleted it.
    RightGrants::SyncRows(cdsRows, {QStringLiteral("BJBH"), QStringLiteral("XKM"), QStringLiteral("MKM")}, wanted,
                          [this](TClientDataSet& r, const RightGrants::Key&) {
                              // A new row also needs its owner: the teacher's id, marked as a
                              // user's.
                              r.FieldByName(QStringLiteral("GROUP_USER_ID"))->SetAsString(CurNode.Level4Code);
                              r.FieldByName(QStringLiteral("SFUSER"))->SetAsString(QStringLiteral("是"));
                          });
    // The grid's cursor has not moved since the choice was opened, so this updates the row that
    // was edited. Merging the log afterwards keeps the new summary from counting as a pending
    // change.
    SetSummary(names, chosen);
    grid.MergeChangeLog();
    RemoteServerDataModule->SaveClientData(TableName, cdsRows, SysInfo.AppId, true, QString());
}

// The current row's grants copied to the rows ticked, on the server.
void TRightGradeBaseForm::actCopyExecute()
{
    TClientDataSet& grid = Grid();
    const bool byClass = ViewMode == 0;
    const char* key = byClass ? "BJBH" : K.Code;
    const char* name = byClass ? "BJMC" : K.Name;
    // Remembered before the loop below moves the cursor; it is both the row to leave out and the
    // source of the copy.
    const QString current = Text(grid, key);
    cdsCopy.Close();
    // The key and name columns differ between the two views, so the list is defined anew each
    // time.
    cdsCopy.FieldDefs().Clear();
    AddTickField(cdsCopy.FieldDefs());
    cdsCopy.FieldDefs().Add(QString::fromLatin1(key), ftString, 20);
    cdsCopy.FieldDefs().Add(QString::fromLatin1(name), ftString, 60);
    cdsCopy.CreateDataSet();
    const int at = grid.RecNo();
    for (grid.First(); !grid.Eof(); grid.Next()) {
        if (Text(grid, key) == current)
            continue;
        cdsCopy.Append();
        SetTicked(cdsCopy, false);
        cdsCopy.FieldByName(QString::fromLatin1(key))->SetAsString(Text(grid, key));
        cdsCopy.FieldByName(QString::fromLatin1(name))->SetAsString(Text(grid, name));
        cdsCopy.Post();
    }
    // Returns to the row the user started from, also when the dialog is cancelled afterwards.
    grid.SetRecNo(at);
    teqa::applyFieldDesc(kPicks, cdsCopy);
    const QString teacher = CurNode.Level4Name;
    const QString caption = byClass ? QStringLiteral("选择要复制到的班级") : QString::fromUtf8(K.CopyToCourses);
    const QString hint = (byClass ? QStringLiteral("请选择%1老师任教那些班级，选中后按确定返回。") : QString::fromUtf8(K.CopyToCoursesHint)).arg(teacher);
    if (ShowSelectMore(&cdsCopy, 0, caption, hint, QString()) != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QString::fromUtf8(byClass ? K.CopyToClassesConfirm : K.CopyToCoursesConfirm), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // One server call for each ticked row. The target goes into the class or course place and the
    // current row into the matching source place; the unused pair stays empty.
    for (cdsCopy.First(); !cdsCopy.Eof(); cdsCopy.Next()) {
        if (!Ticked(cdsCopy))
            continue;
        const QString target = Text(cdsCopy, key);
        if (byClass)
            teqa::execProc(*K.Proc, rg::CopyToClass,
                           {CurNode.Level1Code, SysInfo.XN, SysInfo.XQ, CurNode.Level4Code, QString(), target, current, QString(),
                            SysInfo.UserName, SysInfo.ServerDate});
        else
            teqa::execProc(*K.Proc, rg::CopyToCourse,
                           {CurNode.Level1Code, SysInfo.XN, SysInfo.XQ, CurNode.Level4Code, target, QString(), QString(), current,
                            SysInfo.UserName, SysInfo.ServerDate});
    }
    // The grants were changed on the server only, so cdsRows and the summaries must be read again.
    LoadTeacherRights();
}

void TRightGradeBaseForm::Initialise(int AOp, const char* AConfirm)
{
    if (UiSeams::MessageDlg(QString::fromUtf8(AConfirm).arg(CurNode.Level4Name), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // No course or class is passed, so the call names only the school, the year and term values
    // and the teacher. Its result becomes visible through the reload below.
    teqa::execProc(*K.Proc, AOp,
                   {CurNode.Level1Code, SysInfo.XN, SysInfo.XQ, CurNode.Level4Code, QString(), QString(), QString(), QString(),
                    SysInfo.UserName, SysInfo.ServerDate});
    UiSeams::MessageDlg(QStringLiteral("操作成功！"), CcUi::mtInformation);
    LoadTeacherRights();
}

void TRightGradeBaseForm::actBZRExecute() { Initialise(rg::HeadTeacher, K.BzrConfirm); }

void TRightGradeBaseForm::actCSHExecute() { Initialise(rg::Default, K.CshConfirm); }

// Rows whose tick was cleared lose their grants.
void TRightGradeBaseForm::SaveData()
{
    TClientDataSet& grid = Grid();
    if (!grid.Active())
        return;
    // A tick still being edited is posted first, or the loop below might miss it.
    if (grid.State() == dsEdit || grid.State() == dsInsert)
        grid.Post();
    const char* key = ViewMode == 0 ? "BJBH" : K.Code;
    // Only cleared ticks lead to a change. Setting a tick on a row without grants adds none, and
    // the reload shows it unticked again; grants are added through actInsertExecute.
    QStringList cleared;
    for (grid.First(); !grid.Eof(); grid.Next())
        if (Text(grid, "Select") == QLatin1String("0"))
            cleared << Text(grid, key).toUpper();
    cdsRows.First();
    // Delete makes the following row current, so Next is called only when nothing was deleted;
    // calling it in both cases would skip rows.
    while (!cdsRows.Eof()) {
        if (cleared.contains(Text(cdsRows, key).toUpper()))
            cdsRows.Delete();
        else
            cdsRows.Next();
    }
    RemoteServerDataModule->SaveClientData(TableName, cdsRows, SysInfo.AppId, true, QString());
    // Builds ticks, counts and order again from the stored grants, after which IsModified finds no
    // difference.
    LoadTeacherRights();
    ShowBrowseState(&grid);
}

int TRightGradeBaseForm::Count(TClientDataSet& AGrid) const
{
    return AGrid.FieldByName(ViewMode == 0 ? QString::fromLatin1(K.ClassCount) : QStringLiteral("BJCount"))->AsInteger();
}

bool TRightGradeBaseForm::IsModified()
{
    TClientDataSet& grid = Grid();
    if (!grid.Active())
        return false;
    if (grid.State() == dsEdit || grid.State() == dsInsert)
        return true;
    // Read in place: the actions ask often, and moving the cursor would redraw the page each time.
    const int select = grid.FieldByName(QStringLiteral("Select"))->Index();
    const int count = grid.FieldByName(ViewMode == 0 ? QString::fromLatin1(K.ClassCount) : QStringLiteral("BJCount"))->Index();
    // A row is unchanged when its tick agrees with its count: ticked with 3 grants or unticked
    // with 0. Unticked with 3 means the user has cleared it and SaveData would delete those
    // grants.
    for (int row = 0; row < grid.RowCount(); ++row)
        if ((grid.TextAt(row, select) == QLatin1String("1")) != (grid.ValueAt(row, count).toInt() > 0))
            return true;
    return false;
}

void TRightGradeBaseForm::CancelData()
{
    TClientDataSet& grid = Grid();
    if (!grid.Active())
        return;
    if (grid.State() == dsEdit || grid.State() == dsInsert)
        grid.Cancel();
    // The count still tells how many grants the row has, so each tick can be restored from it
    // without asking the server.
    for (grid.First(); !grid.Eof(); grid.Next()) {
        grid.Edit();
        grid.FieldByName(QStringLiteral("Select"))->SetAsString(Count(grid) > 0 ? QStringLiteral("1") : QStringLiteral("0"));
        grid.Post();
    }
    grid.First();
}
