/*
 * Fills and saves a grid with one row per pupil of the chosen class and module, in either the
 * required or the elective entry mode. The dataset Rows is the shared state: loading fills it, the
 * grid, the batch dialog and actDeleteExecute change it, and SaveData sends the changed rows to
 * the server. A save runs in a fixed order: post the open row, check the changed rows, store them,
 * delete orphans, reload. Bulk delete and import go past the grid's pending changes, so both are
 * offered only while nothing is unsaved, and both reload afterwards.
 */
#include "courses/CjMGzFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "courses/ImportMKFrm.h"
#include "courses/InitCjGzEditFrm.h"
#include "exchange/CjDelAllFrm.h"
#include "exchange/XsInfoFrm.h"
#include "protocol/GradeScores.h"
#include "protocol/Modules.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

#include <tuple>

namespace {

using teqa::ffHidden;
using teqa::ffLookup;
namespace gz = protocol::open_xs_cj_gz;
namespace save = protocol::open_xs_cj_gz_save;

// Several hidden fields carry the rules of the page. XF_MAX holds the module's credit, which feeds
// the XF pick list and the check of a save. IDCJ, IDXX and IDXF hold the numbers of the stored
// records, and a row with "0" in all three is skipped by the bulk delete.
const teqa::PageDesc kModuleGrades = {
    .DataSet = "cdsMkCJ",
    .TableName = "XS_CJ",
    .Fields = teqa::auditFields({{"XH", "", ftString, 21, ffHidden},
                                 {"XM", "姓名", ftString, 30},
                                 {"BNBH", "班内编号", ftString, 10},
                                 {"XJFH", "学籍副号", ftString, 20, ffHidden},
                                 {"BJBH", "", ftString, 8, ffHidden},
                                 {"BJMC", "行政班", ftString, 20},
                                 {"NJM", "", ftString, 2, ffHidden},
                                 {"XKPXH", "", ftInteger, 0, ffHidden},
                                 {"XKM", "", ftString, 3, ffHidden},
                                 {"XKSM", "", ftString, 20, ffHidden},
                                 {"FXM", "", ftString, 3, ffHidden},
                                 {"FXSM", "", ftString, 30, ffHidden},
                                 {"CJLXM", "", ftString, 1, ffHidden},
                                 {"CJLXLook", "成绩类型", ftString, 6, ffLookup, -1, "CJLX"},
                                 {"FS", "模块测试成绩", ftString, 10},
                                 {"BZ", "备注", ftString, 40},
                                 {"XXTD", "学习态度", ftString, 200},
                                 {"ZYQK", "作业情况", ftString, 400},
                                 {"XXKS", "修习课时", ftInteger},
                                 {"QQKS", "缺勤课时", ftInteger},
                                 {"QQQK", "缺勤情况", ftString, 400},
                                 {"XFLXM", "", ftString, 1, ffHidden},
                                 {"XFLXLook", "学分类型", ftString, 20, ffLookup, -1, "XFLX"},
                                 {"XF", "学分", ftInteger},
                                 {"XF_MAX", "", ftInteger, 0, ffHidden},
                                 {"SFSH", "是否审核", ftString, 2},
                                 {"IDCJ", "", ftInteger, 0, ffHidden},
                                 {"IDXX", "", ftInteger, 0, ffHidden},
                                 {"IDXF", "", ftInteger, 0, ffHidden},
                                 {"XN", "录入学年", ftString, 9},
                                 {"XQ", "学期", ftString, 2},
                                 {"GUID_ID", "", ftString, 36, ffHidden},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden}}),
    .Columns = {{"BNBH"}, {"XM"},   {"BJMC"}, {"FS"}, {"CJLXLook"}, {"XF"}, {"XFLXLook"}, {"XXTD"}, {"ZYQK"}, {"XXKS"},
                {"QQKS"}, {"QQQK"}, {"BZ"},   {"SFSH"}, {"XN"},     {"XQ"}, {"LRR"},      {"LRRQ"}, {"XGR"},  {"XGRQ"}},
    // Set by the page from its entry mode.
    .IndexLevels = {-1, -1, -1, -1, -1},
    .Info = "提示: 录入前请先设置好班级模块及选修教学班。",
};

// The columns the user reads but does not type into.
void ProtectColumns(TDBGridEh* grid)
{
    // XFLXLook is in this list, so the credit type cannot be typed in the grid; it changes through
    // actXFLX instead. CJLXLook is not, so the grade type stays editable.
    static const QStringList shown{QStringLiteral("BNBH"), QStringLiteral("XM"),  QStringLiteral("BJMC"), QStringLiteral("XFLXLook"),
                                   QStringLiteral("SFSH"), QStringLiteral("XN"),  QStringLiteral("XQ"),   QStringLiteral("LRR"),
                                   QStringLiteral("LRRQ"), QStringLiteral("XGR"), QStringLiteral("XGRQ")};
    // The flag is assigned for every column, not only set for the listed ones, so a column missing
    // from the list becomes editable here whatever it was before.
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Column(i)->ReadOnly = shown.contains(grid->Column(i)->FieldName);
    grid->ColumnsChanged();
}



// CheckModuleRows compares its count of filled fields with 6, the length of this list. A field
// added or removed here needs that number changed too, or no fully entered row would count as
// complete.
const char* const kEntered[] = {"FS", "XXTD", "ZYQK", "XXKS", "QQKS", "QQQK"};

} // namespace

TCjManGzForm::TCjManGzForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TCjGzBaseForm(AControlForm, AIndex, ASheet, &kModuleGrades)
{
    // Runs after the base constructor, which is given the description whose columns this loop
    // walks.
    ProtectColumns(dbgResult);
    actReturn = AddReturnAction();
    // The two mode buttons exclude each other: each is enabled only in the other mode. AskSave
    // comes first because the switch leaves the rows on show, and when it returns false the mode
    // stays as it is.
    actMK = AddPageAction(QStringLiteral("必修模块录入"), QStringLiteral("必修和选修IA模块按班级录入成绩"), [this] {
        if (AskSave())
            SetEntryMode(false);
    }, [this] { return Idle() && ElectiveMode; }, OnFuncPanel);
    actXX = AddPageAction(QStringLiteral("选修模块录入"), QStringLiteral("按教学班录入学生自由选修的IB、IC、II课程"), [this] {
        if (AskSave())
            SetEntryMode(true);
    }, [this] { return Idle() && !ElectiveMode; }, OnFuncPanel);
    // Batch setting, bulk delete and the change of credit type need listed rows and no unsaved
    // changes. The bulk delete reloads the grid at its end, which would drop edits not yet stored.
    const auto settled = [this] { return Listed() && !IsModified(); };
    actInit = AddPageAction(QStringLiteral("批量设置"), QString(), &TCjManGzForm::actInitExecute, settled, OnFuncPanel);
    actDelAll = AddPageAction(QStringLiteral("批量删除"), QString(), &TCjManGzForm::actDelAllExecute, settled, OnFuncPanel);
    actXFLX = AddPageAction(QStringLiteral("修改学分类型"), QString(), [this] { ChangeCreditType(CurNode.Level2Name); },
                            settled, OnFuncPanel);
    // Asks only for an open dataset, not for rows in it, so the import is also offered on an empty
    // list.
    actImport = AddPageAction(QStringLiteral("导入"), QStringLiteral("从Excel中导入成绩"), &TCjManGzForm::actImportExecute,
                              [this] { return Idle() && Rows.Active() && !IsModified(); }, OnFuncPanel);
    actHistroy = AddPageAction(
        QStringLiteral("查看学生"), QStringLiteral("查看历史数据"),
        [this] {
            ShowXsInfo(12, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"), FieldText(Rows, "XM"),
                       FieldText(Rows, "XH"), QString());
        },
        [this] { return Listed(); }, OnFuncPanel);
    // The import's columns with their checks: the score 0 to 100, the credits 0 or the module's.
    const std::tuple<const char*, const char*, TFieldType, int, int> columns[] = {
        {"FS", "模块成绩", ftString, 10, ImportItems::ikPercent},   {"XF", "学分", ftInteger, 0, ImportItems::ikZeroOrValue},
        {"XXTD", "学习态度", ftString, 200, ImportItems::ikNone},   {"ZYQK", "作业情况", ftString, 400, ImportItems::ikNone},
        {"XXKS", "修习课时", ftInteger, 0, ImportItems::ikInteger}, {"QQKS", "缺勤课时", ftInteger, 0, ImportItems::ikInteger},
        {"QQQK", "缺勤情况", ftString, 400, ImportItems::ikNone},   {"BZ", "备注", ftString, 40, ImportItems::ikNone}};
    // Two passes are needed: the field definitions must be complete before CreateDataSet, while
    // labels and tags belong to the field objects, which are looked up only after it. The tag
    // carries the kind of check, for example ikPercent on FS.
    for (const auto& [name, caption, type, width, kind] : columns)
        cdsImport.FieldDefs().Add(QLatin1String(name), type, width);
    cdsImport.CreateDataSet();
    for (const auto& [name, caption, type, width, kind] : columns) {
        cdsImport.FieldByName(QLatin1String(name))->SetDisplayLabel(QString::fromUtf8(caption));
        cdsImport.FieldByName(QLatin1String(name))->SetTag(kind);
    }
}

QString TCjManGzForm::ClassCaption() const
{
    // On this page level 2 of the tree is the module and level 3 the class, so the caption reads
    // module first and class in brackets. The delete questions below use the same two levels.
    return CurNode.Level2Name + QStringLiteral("成绩录入") + QStringLiteral("(") + CurNode.Level3Name + QStringLiteral(")");
}

QString TCjManGzForm::IdleCaption() const
{
    return QStringLiteral("成绩录入");
}

QStringList TCjManGzForm::CreditFields() const
{
    return {QStringLiteral("XFLXM"), QStringLiteral("XF"), QStringLiteral("SFSH"), QStringLiteral("XN"), QStringLiteral("XQ")};
}

QStringList TCjManGzForm::GradeFields() const
{
    return {QStringLiteral("CJLXM"), QStringLiteral("FS"), QStringLiteral("BZ"), QStringLiteral("LRR"), QStringLiteral("LRRQ"),
            QStringLiteral("XGR"), QStringLiteral("XGRQ")};
}

void TCjManGzForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // Check refuses when its first argument is true. The reviewed row is refused before the base
    // class does its own work on the post, so nothing else happens for a locked row.
    Check(FieldText(DataSet, "SFSH") == QStringLiteral("是"), QStringLiteral("该条记录已审核通过，不能修改"), nullptr);
    TCjGzBaseForm::DataSetBeforePost(DataSet);
}

void TCjManGzForm::ShowDataSetState(TClientDataSet* DataSet)
{
    // The pick list is filled again on each call because XF_MAX is read from the current row. With
    // XF_MAX 2 the list offers 0 and 2.
    TCjGzBaseForm::ShowDataSetState(DataSet);
    // The credits are 0 or the module's.
    if (teqa::hasRows(Rows))
        SetPickList(dbgResult, QStringLiteral("XF"), {QStringLiteral("0"), FieldText(Rows, "XF_MAX")});
}

bool TCjManGzForm::CheckModuleRows()
{
    // The question about incomplete rows is put once per save: after a yes the remaining rows are
    // still checked for wrong scores and credits, but no longer asked about.
    bool asked = false;
    // The bookmark is used only when all rows have passed. After a refusal or a no, the grid stays
    // on the row that caused it.
    const TBookmark mark = Rows.GetBookmark();
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        // Only changed rows are judged, so an old stored row that would fail today's checks does
        // not block the saving of others.
        if (Rows.UpdateStatus() == usUnmodified)
            continue;
        // The refusal names the pupil and what was typed: the grid stays on his row.
        const QString name = FieldText(Rows, "XM");
        const QString fs = FieldText(Rows, "FS");
        // The module node's credit type judges the score, whatever type the pupil's row took.
        Check(!protocol::ModuleScoreAllowed(Xflxm, fs.trimmed()),
              QStringLiteral("学生%1的成绩\"%2\"不对：必修课和选修IA,IB模块成绩必须输入0-100之间的分数！").arg(name, fs), nullptr);
        const QString xf = FieldText(Rows, "XF");
        // Compared as text, so the credit must be exactly "0" or the text of XF_MAX. An empty
        // credit is refused here unless XF_MAX is empty too.
        Check(xf != QLatin1String("0") && xf != FieldText(Rows, "XF_MAX"),
              QStringLiteral("学生%1的学分\"%2\"不对：请在下拉框中选择学分（0或%3）！").arg(name, xf, FieldText(Rows, "XF_MAX")), nullptr);
        int filled = 0;
        for (const char* f : kEntered)
            filled += FieldText(Rows, f).isEmpty() ? 0 : 1;
        // A row is complete when nothing is entered and the credit is the module's, or when all
        // six fields are filled. With XF_MAX 2, a row with no entries and credit 2 passes
        // silently, as does one with six entries and credit 0; three entries, or no entries with
        // credit 0, bring the question.
        const bool complete = (filled == 0 && xf == FieldText(Rows, "XF_MAX")) || (filled == 6 && !xf.isEmpty());
        if (!complete && !asked) {
            asked = true;
            if (UiSeams::MessageDlg(QStringLiteral("部分学生的成绩和课程修习情况未录入完整，可能无法通过学分审核，是否继续?"), CcUi::mtWarning,
                                    QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes)
                return false;
        }
    }
    if (Rows.BookmarkValid(mark))
        Rows.GotoBookmark(mark);
    return true;
}

void TCjManGzForm::SaveModuleRows()
{
    // The lambda runs for the current row of Rows, so it reads the row through FieldText at the
    // moment of the call. The named fields replace what RowValues gave for them.
    SendChangedRows(true, [this] {
        QVariantMap values = RowValues(Rows);
        for (const char* f : {"XH", "NJM", "XKPXH", "CJLXM", "FS", "BZ", "XXTD", "ZYQK", "XXKS", "QQKS", "QQQK", "XF", "XFLXM"})
            values.insert(QLatin1String(f), FieldText(Rows, f));
        // Each stored row goes out as not reviewed, whatever SFSH holds. Reviewed rows do not get
        // this far through the grid, as DataSetBeforePost refuses their posting.
        values.insert(QStringLiteral("SFSH"), QStringLiteral("否"));
        SaveModuleRecord(save::Store, values);
    });
}

void TCjManGzForm::SaveData()
{
    if (!Rows.Active())
        return;
    // A row still being edited must be posted first, which also runs DataSetBeforePost; otherwise
    // its typed values would not be among the changed rows.
    if (Rows.State() == dsEdit || Rows.State() == dsInsert)
        Rows.Post();
    // Checked over all changed rows before the first one is sent, so a wrong score in the last row
    // stops the save with nothing stored.
    if (!CheckModuleRows())
        return;
    // The student number is kept as text because the reload replaces the rows. Locate then finds
    // the same student again even if his position has changed.
    const QString current = FieldText(Rows, "XH");
    SaveModuleRows();
    DeleteOrphanRecords(QStringLiteral("0"));
    // The grid again as the server holds it, on the row it showed.
    LoadData(&CurNode);
    Rows.Locate(QStringLiteral("XH"), current);
    ShowBrowseState(&Rows);
}

void TCjManGzForm::actDeleteExecute()
{
    if (!teqa::hasRows(Rows))
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1的%2成绩记录吗? ").arg(FieldText(Rows, "XM"), CurNode.Level2Name), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Asked before Edit, so a reviewed row is refused without being left in edit state.
    // DataSetBeforePost would refuse it as well, but only after the fields had been emptied.
    Check(FieldText(Rows, "SFSH") == QStringLiteral("是"), QStringLiteral("该条记录已审核通过，不能修改"), nullptr);
    // The row is emptied, not deleted: the next save stores it so.
    Rows.Edit();
    for (const char* f : {"FS", "XXTD", "ZYQK", "XXKS", "QQKS", "QQQK", "LRR", "LRRQ", "XGR", "XGRQ", "BZ"})
        Rows.FieldByName(QLatin1String(f))->Clear();
    // With all entries empty and the credit back at XF_MAX, the row meets the first complete case
    // of CheckModuleRows, so clearing a pupil does not bring up the question about missing
    // entries.
    Rows.FieldByName(QStringLiteral("CJLXM"))->SetAsString(QStringLiteral("0"));
    Rows.FieldByName(QStringLiteral("XF"))->SetAsString(FieldText(Rows, "XF_MAX"));
    Rows.Post();
}

void TCjManGzForm::actDelAllExecute()
{
    // Two confirmations in a row: this one names level 1, the class and the module, and the
    // message box after it warns once more. Leaving either one ends the action before any call is
    // made.
    if (ConfirmBulkGradeDelete(CurNode.Level1Name, CurNode.Level3Name, CurNode.Level2Name, true) != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要全部删除%1的%2模块成绩吗? 删除后如要重新录入，请重新选中左边班级。")
                                .arg(CurNode.Level3Name, CurNode.Level2Name),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Every row goes, reviewed or not: the review's lock holds against ordinary changes only.
    {
        // The destructor puts the hooks back on every way out of the block, also when
        // SaveModuleRecord fails halfway through the rows.
        struct Restore {
            TCjManGzForm* Page;
            ~Restore() { Page->RehookDataSet(&Page->Rows, true); }
        } restore{this};
        // The handlers are off while the loop moves through the rows, so the walk does not refresh
        // the page for each record.
        UnhookDataSet(&Rows);
        for (Rows.First(); !Rows.Eof(); Rows.Next()) {
            QVariantMap values = RowValues(Rows);
            // A row with "0" in all three record numbers has nothing stored, so no call is spent
            // on it. One number other than "0" is enough to send it.
            if (values.value(QStringLiteral("IDCJ")) == QLatin1String("0") && values.value(QStringLiteral("IDXX")) == QLatin1String("0")
                && values.value(QStringLiteral("IDXF")) == QLatin1String("0"))
                continue;
            values.insert(QStringLiteral("XF"), QStringLiteral("0"));
            SaveModuleRecord(save::Delete, values);
        }
    }
    // Rows still holds the deleted grades here, since only the server was told; the reload brings
    // the grid into step.
    LoadData(&CurNode);
    UpdateActions();
}

void TCjManGzForm::actInitExecute()
{
    // The lists are parallel: position n of each describes the same item. The third one is field
    // CJLXM with table MB_CJLX, caption 成绩类型 and flag "0". A new item needs an entry at the same
    // place in each filled list. XF has the current row's XF_MAX where others name a table.
    ShowInitCjGzEdit(QStringLiteral("模块成绩批量设置"), &Rows, &Rows,
                     {QStringLiteral("FS"), QStringLiteral("XF"), QStringLiteral("CJLXM"), QStringLiteral("XXTD"), QStringLiteral("ZYQK"),
                      QStringLiteral("XXKS"), QStringLiteral("QQKS"), QStringLiteral("QQQK")},
                     {QString(), FieldText(Rows, "XF_MAX"), QStringLiteral("MB_CJLX"), QStringLiteral("MB_XXTD"), QStringLiteral("MB_ZYQK"),
                      QString(), QString(), QStringLiteral("MB_QQQK")},
                     {}, {},
                     {QStringLiteral("模块成绩"), QStringLiteral("学分"), QStringLiteral("成绩类型"), QStringLiteral("学习态度"),
                      QStringLiteral("作业情况"), QStringLiteral("修习课时"), QStringLiteral("缺勤课时"), QStringLiteral("缺勤情况")},
                     {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"),
                      QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")});
    // The dialog leaves the last row it set for the page to post.
    if (Rows.State() == dsEdit)
        Rows.Post();
    Rows.First();
}

void TCjManGzForm::actImportExecute()
{
    // The mode decides which query supplies NJM and NJSM, by teaching class or by ordinary class.
    // This must come before the dialog, whose title and grade code are read from GradeInfo.
    GradeInfo.SetData(OpenModuleData(ElectiveMode ? gz::TeachingGrade : gz::ClassGrade));
    // The grid is reloaded only when the dialog reports success; after a cancel the rows on show
    // stay as they are.
    if (ShowImportMK(QString(), FieldText(GradeInfo, "NJSM") + QStringLiteral("模块成绩"), TableName, !ElectiveMode, CurNode.Level2Name,
                     Mkm, Xkm, FieldText(GradeInfo, "NJM"), XSCJData.ExamTypeCode, CurNode.Level1Name, CurNode.Level1Code, &cdsImport,
                     QStringLiteral("xsimport3.xls")))
        NodeChanged(&CurNode, 0);
}
