/*
 * Lets the office correct the make-up, deferred and absent exam results of one student picked in
 * the index. The student's grade and class kind decide between two grids, one of course records
 * and one of module records, and ModuleMode carries that choice into loading, panel state and
 * saving. Choosing a student sets the mode first, then fetches the rows, then refreshes the panel.
 * Saving posts the open edit, walks the rows of the current grid and sends the changed ones one at
 * a time, so a refused row stops the walk after earlier rows have gone out.
 */
#include "courses/CjBkMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "courses/CjGzBaseFrm.h"
#include "courses/InitCjGzEditFrm.h"
#include "protocol/GradeScores.h"
#include "protocol/Modules.h"
#include "shell/ControlFrm.h"
#include "shell/GridEnter.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"
#include "protocol/Values.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace bk = protocol::open_xs_cj_bk;
namespace bks = protocol::open_xs_cj_bk_save;

// Each pair is a field and its title. The fields ending in Look are lookups that the constructor
// adds over the code tables; they show the text for a code held in another field.
const std::vector<teqa::ColumnDesc> kCourseColumns = {
    {"FXSM", "课程"}, {"NJLook", "年级"}, {"XQ", "学期"},     {"KSLXLook", "考试类型"}, {"FS", "考试考查"}, {"ZHPJ", "总评成绩"},
    {"CJLXLook", "成绩类型"}, {"BZ", "备注"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"XGR", "修改人"}, {"XGRQ", "修改日期"}};
const std::vector<teqa::ColumnDesc> kModuleColumns = {
    {"FXM", "模块码"},      {"FXSM", "模块"},       {"XFLXLook", "学分类型"}, {"XF", "学分"},         {"FS", "模块测试成绩"},
    {"CJLXLook", "成绩类型"}, {"XXTD", "学习态度"},   {"ZYQK", "作业情况"},     {"XXKS", "修习课时"},   {"QQKS", "缺勤课时"},
    {"QQQK", "缺勤情况"},   {"BZ", "备注"},         {"LRR", "录入人"},        {"LRRQ", "录入日期"},   {"XGR", "修改人"},
    {"XGRQ", "修改日期"}};

// The columns the office reads but does not type into.
void ProtectColumns(TDBGridEh* grid, const QStringList& shown)
{
    // Sets the flag on every column, so a column left out of the list becomes writable even if it
    // was read-only before.
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Column(i)->ReadOnly = shown.contains(grid->Column(i)->FieldName);
    grid->ColumnsChanged();
}

// Decides which grid a student gets. Both codes are compared as text: a grade code starting with 3
// with kind 02 gives modules, the same grade with kind 04 gives courses, and a kind written as 2
// would not match.
bool GeneralSenior(const TNaviNode& node)
{
    const QString kind = node.ClassKindCode;
    return node.GradeCode.startsWith(u'3') && (kind == QLatin1String("01") || kind == QLatin1String("02") || kind == QLatin1String("03"));
}

QString Text(TClientDataSet& ds, const char* field)
{
    return FieldText(ds, field);
}

} // namespace

TCjBkManForm::TCjBkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBase3Form(AControlForm, AIndex, ASheet)
{
    TakesHandOver(XSCJData);
    UsesIndex = true;
    TableName = QStringLiteral("XS_CJ");
    pnlData->hide();
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择学生。修改成绩时请同时设置成绩类型。只能登记当前学期或上一学期的补(缺、缓)考成绩。"));
    // The cast is unchecked, so tabMain must keep a vertical box layout.
    auto* sheet = static_cast<QVBoxLayout*>(tabMain->layout());
    sheet->insertWidget(0, lblInfo);
    dbgResult2 = new TDBGridEhVorendEx(tabMain);
    dbgResult2->setObjectName(QStringLiteral("dbgResult2"));
    sheet->addWidget(dbgResult2, 1);
    // Both grids have stretch 1. As only one is visible at a time and a hidden widget takes no
    // room, the visible one fills the page.
    sheet->setStretchFactor(dbgResult, 1);
    // The lookups stay over each packet the server sends.
    teqa::addLookup(cdsCjXcMod, "NJLook", "NJM", &cdsMbNJ, "NJM", "NJSM", 20);
    teqa::addLookup(cdsCjXcMod, "KSLXLook", "KSLXM", &cdsMbKSLX, "KSLXM", "KSLXSM", 20);
    teqa::addLookup(cdsCjXcMod, "CJLXLook", "CJLXM", &cdsMbCJLX, "CJLXM", "CJLXSM", 6);
    teqa::addLookup(cdsCJGzMod, "XFLXLook", "XFLXM", &cdsMbXFLX, "XFLXM", "XFLXSM", 20);
    teqa::addLookup(cdsCJGzMod, "CJLXLook", "CJLXM", &cdsMbCJLX, "CJLXM", "CJLXSM", 6);
    dbgResult->SetDataSource(&dsCjXcMod);
    teqa::buildColumns(dbgResult, kCourseColumns);
    EnterMovesToNextRow(dbgResult);
    // CJLXLook is left writable on purpose of the save rule: a changed record needs its result
    // type set as well.
    ProtectColumns(dbgResult, {QStringLiteral("FXSM"), QStringLiteral("NJLook"), QStringLiteral("XQ"), QStringLiteral("KSLXLook"),
                               QStringLiteral("LRR"), QStringLiteral("LRRQ"), QStringLiteral("XGR"), QStringLiteral("XGRQ")});
    dbgResult2->SetDataSource(&dsCJGzMod);
    teqa::buildColumns(dbgResult2, kModuleColumns);
    // XFLXLook is protected here because the credit type is changed through ChangeCreditType,
    // which asks the server first.
    ProtectColumns(dbgResult2, {QStringLiteral("FXM"), QStringLiteral("FXSM"), QStringLiteral("XFLXLook"), QStringLiteral("LRR"),
                                QStringLiteral("LRRQ"), QStringLiteral("XGR"), QStringLiteral("XGRQ")});
    // Matches the starting mode, in which the course grid is the one shown.
    dbgResult2->hide();
    // A reviewed module's records stay as reviewed: its cells are greyed and say why.
    dbgResult2->Model()->CellLock = [this](int row, int column) {
        // An empty answer means no lock, a text is the reason shown. Read-only columns get no
        // reason, and the row is checked against the count before it is read.
        const TColumnEh* c = dbgResult2->Column(column);
        const TField* reviewed = cdsCJGzMod.Active() ? cdsCJGzMod.FindField(QStringLiteral("SFSH")) : nullptr;
        if (!c || c->ReadOnly || !reviewed || row < 0 || row >= cdsCJGzMod.RowCount())
            return QString();
        return cdsCJGzMod.TextAt(row, reviewed->Index()) == QStringLiteral("是") ? QStringLiteral("成绩已审核不能修改!") : QString();
    };

    // Insert and delete are disabled as well as hidden; DataSetAfterInsert catches a row that is
    // started some other way.
    EnableWhen(actInsert, [] { return false; });
    EnableWhen(actDelete, [] { return false; });
    HideBaseActions({actInsert, actDelete, actClose});
    actReturn = AddReturnAction();
    // Works on the current module row without checking for one itself, so this condition is what
    // guarantees module mode and at least one row.
    actXFLX = AddPageAction(QStringLiteral("修改学分类型"), QStringLiteral("修改部分模块的学分类型"), [this] { ChangeCreditType(); },
                            [this] { return !ProgressShown() && ModuleMode && teqa::hasRows(cdsCJGzMod); }, OnFuncPanel);
}

void TCjBkManForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    // Without the module the code tables stay closed, which is why the filter is set only on an
    // active table.
    if (MBDataModule) {
        MBDataModule->LoadCodeTable(cdsMbCJLX, QStringLiteral("CJLX"));
        MBDataModule->LoadCodeTable(cdsMbKSLX, QStringLiteral("KSLX"));
        MBDataModule->LoadCodeTable(cdsMbXFLX, QStringLiteral("XFLX"));
        MBDataModule->LoadCodeTable(cdsMbNJ, QStringLiteral("NJ"));
    }
    // Only the ordinary, make-up, deferred and absent types are offered.
    if (cdsMbCJLX.Active()) {
        // Gives CJLXM='0' or '1' or '3' or '4'. Both grids look up their result type in this one
        // table, so the filter narrows the choice in both.
        cdsMbCJLX.SetFilter(QStringLiteral("CJLXM='%1' or CJLXM='%2' or CJLXM='%3' or CJLXM='%4'").arg(0).arg(1).arg(3).arg(4));
        cdsMbCJLX.SetFiltered(true);
    }
}

// Fetches rows for the selected student; AOp picks the kind of answer, and AFxm and AXkm matter
// when one module is asked about. The student number comes from the third level of CurNode, so a
// student must be selected.
QByteArray TCjBkManForm::OpenMakeUps(int AOp, const QString& AFxm, const QString& AXkm)
{
    // The term before 上 is 下 of the previous school year; the term before 下 is 上 of the same year.
    // Both terms are sent, since results of either may be entered.
    const bool first = SysInfo.XQ == QStringLiteral("上");
    return teqa::openProc(bk::Proc, AOp,
                          protocol::Values<bk::Proc>{{"school", CurNode.Level1Code}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                     {"lastYear", first ? PreviousSchoolYear(SysInfo.XN) : SysInfo.XN},
                                                     {"lastTerm", first ? QStringLiteral("下") : QStringLiteral("上")},
                                                     {"XH", CurNode.Level3Code}, {"FXM", AFxm}, {"XKM", AXkm}});
}

// Flag, visible grid and data source change together. Setting one alone would let the user look at
// one grid while the save works on the other.
void TCjBkManForm::SetGridMode(bool AModules)
{
    ModuleMode = AModules;
    dbgResult->setVisible(!AModules);
    dbgResult2->setVisible(AModules);
    SetDataSource(AModules ? &dsCJGzMod : &dsCjXcMod);
}

// Either dataset may hold rows from an earlier student, so both are closed whatever the mode.
void TCjBkManForm::CloseForHandOver()
{
    cdsCjXcMod.Close();
    cdsCJGzMod.Close();
    SetGridMode(false);
}

void TCjBkManForm::NodeChanged(const TNaviNode*, int AParam)
{
    // When the save question answers true, the page keeps its rows, caption and loaded node
    // untouched.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    if (CurNode.Level == 3) {
        SetPanelCaption(XSCJData.PageCaption + QStringLiteral("(") + CurNode.Level3Name + QStringLiteral(")"));
        // The mode has to be set before LoadData, which chooses the dataset to fill by it.
        SetGridMode(GeneralSenior(CurNode));
        LoadData(&CurNode);
    } else {
        // A class or a higher node has no rows of its own, so the last student's rows are closed
        // and cannot be edited under the wrong caption.
        if (TClientDataSet* ds = EditDataSet())
            ds->Close();
        SetPanelCaption(CurNode.Level == 2 ? XSCJData.PageCaption + QStringLiteral("(") + CurNode.Level2Name + QStringLiteral(")")
                                           : XSCJData.PageCaption);
    }
    SetLoadedNode(&CurNode);
    UpdatePanelState();
    ShowDataSetState(EditDataSet());
}

void TCjBkManForm::LoadData(const TNaviNode*)
{
    if (!ModuleMode) {
        cdsCjXcMod.SetData(OpenMakeUps(bk::CourseGrades));
        return;
    }
    cdsCJGzMod.SetData(OpenMakeUps(bk::ModuleRows));
    // The choices for these three columns are the second field of their code tables, hence the
    // check for more than one field. A missing table gives an empty list.
    for (const char* f : {"XXTD", "ZYQK", "QQQK"}) {
        QStringList texts;
        TDataSource* source = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("ds") + QLatin1String(f)) : nullptr;
        if (source && source->DataSet() && source->DataSet()->FieldCount() > 1)
            for (int row = 0; row < source->DataSet()->RowCount(); ++row)
                texts << source->DataSet()->TextAt(row, 1);
        SetPickList(dbgResult2, QLatin1String(f), texts);
    }
}

void TCjBkManForm::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    // Typing needs an open dataset, at least one row and a student as the current node.
    SetContainerReadOnly(pnlMain, !ds || !teqa::hasRows(*ds) || CurNode.Level != 3, BtnFaceColor());
}

void TCjBkManForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TManBase3Form::ShowDataSetState(DataSet);
    // Credit is all or nothing: the list holds 0 and the current row's XF_MAX, so a module worth 2
    // offers 0 and 2. The maximum differs by row, and SaveData accepts the same two values.
    if (ModuleMode && teqa::hasRows(cdsCJGzMod))
        SetPickList(dbgResult2, QStringLiteral("XF"), {QStringLiteral("0"), Text(cdsCJGzMod, "XF_MAX")});
}

void TCjBkManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // Rows come from the server only.
    if (FieldText(DataSet, "FXSM").isEmpty())
        DataSet.Cancel();
}

void TCjBkManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // Check refuses when its condition is true. Type 0 can be picked and shown, but a changed row
    // cannot be posted with it or with an empty type.
    Check(FieldText(DataSet, "CJLXM") == QLatin1String("0") || FieldText(DataSet, "CJLXM").isEmpty(),
          QStringLiteral("您修改了学生%1的成绩，成绩类型必须设置为补、缓或缺考").arg(CurNode.Level3Name), nullptr);
    TManBase3Form::DataSetBeforePost(DataSet);
}

void TCjBkManForm::SaveRows(TClientDataSet& ARows, const QString& AProgress, const std::function<void()>& ASend)
{
    TDBGridEh* grid = ModuleMode ? static_cast<TDBGridEh*>(dbgResult2) : dbgResult;
    // A save that went through returns to the row the user was on; one that stopped stays on the
    // row it stopped at, so that the user sees what to correct.
    bool whole = false;
    // The bookmark is taken in the capture, before First moves the cursor. The closing step also
    // runs when a row stops the save, so the grid and the hooks come back either way; whole is
    // declared earlier because that step still reads it.
    TProgressRun run(ARows.RecordCount(), false, [this, &ARows, &whole, grid, mark = ARows.GetBookmark()] {
        SetGridEnabled(grid, true);
        RehookDataSet(&ARows, false);
        if (whole && ARows.BookmarkValid(mark))
            ARows.GotoBookmark(mark);
    });
    // The walk moves through all rows, and the page's handlers should not react to each move.
    UnhookDataSet(&ARows);
    SetGridEnabled(grid, false);
    for (ARows.First(); !ARows.Eof(); ARows.Next()) {
        ProgressForm->ProgressStep(ARows.RecNo(), AProgress.arg(Text(ARows, "FXSM")));
        if (ARows.UpdateStatus() != usUnmodified)
            ASend();
    }
    // Reached only when no row was refused and no call failed.
    whole = true;
}

void TCjBkManForm::SaveData()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return;
    // Posting first brings the open edit into the rows and through DataSetBeforePost; if that
    // refuses, nothing has been sent.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    const QString name = CurNode.Level3Name;
    if (!ModuleMode) {
        SaveRows(cdsCjXcMod, QStringLiteral("正在保存%1课程信息..."), [&] {
            TClientDataSet& r = cdsCjXcMod;
            // One of the two scores is enough: an empty FS with a ZHPJ of 85 passes.
            Check(Text(r, "FS").isEmpty() && Text(r, "ZHPJ").isEmpty(), QStringLiteral("分数不能为空！"), nullptr);
            // A course record has no module ids, credit or lesson counts, so -1 goes in their
            // place.
            teqa::execProc(bks::Proc, bks::Course,
                           protocol::Values<bks::Proc>{{"ID", Text(r, "ID")}, {"IDXX", -1}, {"IDXF", -1}, {"XF", -1},
                                                       {"XGR", SysInfo.UserName}, {"XGRQ", SysInfo.ServerDate},
                                                       {"CJLXM", Text(r, "CJLXM")}, {"FS", Text(r, "FS")}, {"ZHPJ", Text(r, "ZHPJ")},
                                                       {"BZ", Text(r, "BZ")}, {"XXKS", QStringLiteral("-1")},
                                                       {"QQKS", QStringLiteral("-1")}});
        });
    } else {
        SaveRows(cdsCJGzMod, QStringLiteral("正在保存%1模块信息..."), [&] {
            TClientDataSet& r = cdsCJGzMod;
            // Compared as text with the two values of the pick list: for a maximum of 2, a credit
            // of 1 is refused.
            Check(Text(r, "XF") != QLatin1String("0") && Text(r, "XF") != Text(r, "XF_MAX"),
                  QStringLiteral("学生%1的学分信息不正确！请从下拉框中选择！").arg(name), nullptr);
            bool complete = true;
            // All six must be filled; the remark BZ may stay empty.
            for (const char* f : {"FS", "XXTD", "ZYQK", "XXKS", "QQKS", "QQQK"})
                complete = complete && !Text(r, f).isEmpty();
            Check(!complete, QStringLiteral("学生%1的成绩和课程修习情况不完整，无法保存！").arg(name), nullptr);
            const QString xflxm = Text(r, "XFLXM"), fs = Text(r, "FS");
            Check(!protocol::ModuleScoreAllowed(xflxm, fs.trimmed()),
                  QStringLiteral("学生%1的成绩\"%2\"不对：必修课和选修IA,IB模块成绩必须输入0-100之间的分数！").arg(name, fs), nullptr);
            // One module row carries three record ids, and all of them go out in a single call.
            teqa::execProc(bks::Proc, bks::Module,
                           protocol::Values<bks::Proc>{{"ID", ModuleRowId(r, "IDCJ")}, {"IDXX", ModuleRowId(r, "IDXX")},
                                                       {"IDXF", ModuleRowId(r, "IDXF")}, {"XF", Text(r, "XF")},
                                                       {"XGR", SysInfo.UserName}, {"XGRQ", SysInfo.ServerDate}, {"XFLXM", xflxm},
                                                       {"CJLXM", Text(r, "CJLXM")}, {"FS", fs}, {"BZ", Text(r, "BZ")},
                                                       {"XXTD", Text(r, "XXTD")}, {"ZYQK", Text(r, "ZYQK")}, {"XXKS", Text(r, "XXKS")},
                                                       {"QQKS", Text(r, "QQKS")}, {"QQQK", Text(r, "QQQK")}});
        });
    }
    // What was sent counts as saved; the page is not read again.
    MergeSentChanges(ds);
    ShowBrowseState(ds);
}

void TCjBkManForm::ChangeCreditType()
{
    TClientDataSet& r = cdsCJGzMod;
    TClientDataSet allowed;
    allowed.SetData(OpenMakeUps(bk::TypeChangeable, Text(r, "FXM"), Text(r, "XKM")));
    // Only a first field of 是 allows the change; a closed or empty answer counts as a refusal.
    Check(!(allowed.Active() && !allowed.IsEmpty() && allowed.Fields(0)->AsString() == QStringLiteral("是")),
          QStringLiteral("本模块课程不允许修改学分类型,只有化学、信息技术、音乐、美术、体育与健康等科目的部分模块可以修改学分类型！"), nullptr);
    TCreditTypeChoice choice;
    if (ShowModXflx(Text(r, "FXSM"), CurNode.Level3Name, false, choice) != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要修改%1的学分类型为%2吗?").arg(CurNode.Level3Name, choice.Text), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Changes the row in the grid only. The new code reaches the server with the next save, which
    // sends XFLXM and checks the score against it.
    r.Edit();
    r.FieldByName(QStringLiteral("XFLXM"))->SetAsString(choice.Code);
    r.Post();
}
