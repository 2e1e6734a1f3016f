/*
 * Shows a grade's empty numbers, transfers out or transfers in, one list at a time, from three
 * datasets that each have their own grid and read-only panel. List maps ListMode to the matching
 * dataset, source, grid, pick list and table name, and the other methods go through it instead of
 * naming a dataset. LoadNode starts a grade on the empty numbers, ShowList switches and loads on
 * demand, and SetListMode brings widgets, TableName and data source into line. Adding and removing
 * go to the server first and are then repeated in the local rows, with the dataset's hooks taken
 * off meanwhile.
 */
#include "exam/HKKJBGMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "exam/SelectHkXjFrm.h"
#include "protocol/Exam.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <tuple>
#include <QMessageBox>

namespace {

namespace kj = protocol::open_hk_kjbg;

const std::vector<teqa::ColumnDesc> kEmptyColumns{{"KH", "空号学生"}};
// The names ending in Look are no server columns: the constructor adds them as lookup fields, and
// a name here has to match the one given there.
const std::vector<teqa::ColumnDesc> kMovedOutColumns{{"XM", "姓名", 70},     {"KH", "学籍辅号"},       {"HKZCYYLook", "转出原因"},
                                                {"HKZCLXLook", "转出类型"}, {"ydrq", "学籍变更日期"}, {"XN", "学年"},
                                                {"XQ", "学期"}};
const std::vector<teqa::ColumnDesc> kMovedInColumns{{"XM", "姓名", 70},       {"KH", "学籍辅号"},         {"YXXMC", "原学校名称"},
                                               {"YKH", "原学籍辅号"},     {"HKZRLXLook", "转入类别"}, {"HKZRYYLook", "转入原因"},
                                               {"ydrq", "学籍变更日期"}, {"XN", "学年"},             {"XQ", "学期"}};

// The current row of each list, read-only above it.
using teqa::EditKind;
// Each entry names the edit, the field, its caption and kind. Its field names have to exist in the
// dataset that the constructor pairs with this panel.
const teqa::PageDesc kEmptyPanel = {.Edits = {{"cdbeKhKH", "KH", "空号学生", EditKind::Text, "", 0, 0}}};
const teqa::PageDesc kOutPanel = {.Edits = {{"cdbeZcXM", "XM", "姓名", EditKind::Text, "", 0, 0},
                                            {"cdbeZcKH", "KH", "学籍辅号", EditKind::Text, "", 0, 1},
                                            {"cdbeZcYDRQ", "ydrq", "学籍变更日期", EditKind::Text, "", 0, 2},
                                            {"cdbeZcYY", "HKZCYYLook", "转出原因", EditKind::Text, "", 1, 0},
                                            {"cdbeZcLX", "HKZCLXLook", "转出类型", EditKind::Text, "", 1, 1}}};
const teqa::PageDesc kInPanel = {.Edits = {{"cdbeZrXM", "XM", "姓名", EditKind::Text, "", 0, 0},
                                           {"cdbeZrKH", "KH", "学籍辅号", EditKind::Text, "", 0, 1},
                                           {"cdbeZrYDRQ", "ydrq", "学籍变更日期", EditKind::Text, "", 0, 2},
                                           {"cdbeZrYXXMC", "YXXMC", "原学校名称", EditKind::Text, "", 1, 0},
                                           {"cdbeZrYKH", "YKH", "原学籍辅号", EditKind::Text, "", 1, 1},
                                           {"cdbeZrLX", "HKZRLXLook", "转入类别", EditKind::Text, "", 2, 0},
                                           {"cdbeZrYY", "HKZRYYLook", "转入原因", EditKind::Text, "", 2, 1}}};

} // namespace

THKKJBGManForm::THKKJBGManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, nullptr, kHkGradeLevels, true)
{
    setWindowTitle(QStringLiteral("核对考籍变更信息"));
    DataLevels = nlClass;
    dsHKKhxx.SetDataSet(&cdsHKKhxx);
    dsHKZcxx.SetDataSet(&cdsHKZcxx);
    dsHKZrxx.SetDataSet(&cdsHKZrxx);
    // The row holds only the code (HKZCYYM); the lookup finds it in the code table and shows the
    // text (HKZCYYSM). The code tables stay without data until AfterOpen loads them.
    teqa::addLookup(cdsHKZcxx, "HKZCYYLook", "HKZCYYM", &cdsHKZCYY, "HKZCYYM", "HKZCYYSM", 20);
    teqa::addLookup(cdsHKZcxx, "HKZCLXLook", "HKZCLXM", &cdsHKZCLX, "HKZCLXM", "HKZCLXSM", 20);
    teqa::addLookup(cdsHKZrxx, "HKZRLXLook", "HKZRLXM", &cdsHKZRLX, "HKZRLXM", "HKZRLXSM", 20);
    teqa::addLookup(cdsHKZrxx, "HKZRYYLook", "HKZRYYM", &cdsHKZRYY, "HKZRYYM", "HKZRYYSM", 20);

    // The lists stand where the base's grid and panel stood; one shows at a time.
    pnlData->hide();
    dbgResult->hide();
    dbgKhxx = teqa::newListGrid("dbgKhxx", kEmptyColumns, &dsHKKhxx);
    dbgZcxx = teqa::newListGrid("dbgZcxx", kMovedOutColumns, &dsHKZcxx);
    dbgZrxx = teqa::newListGrid("dbgZrxx", kMovedInColumns, &dsHKZrxx);
    auto* column = static_cast<QVBoxLayout*>(tabMain->layout());
    // The third element is the address of the member pointer, so the loop both creates the panel
    // and stores it in pnlKhxx, pnlZcxx or pnlZrxx for SetListMode.
    const std::tuple<const teqa::PageDesc*, TDataSource*, QWidget**, const char*> panels[] = {
        {&kEmptyPanel, &dsHKKhxx, &pnlKhxx, "pnlKhxx"}, {&kOutPanel, &dsHKZcxx, &pnlZcxx, "pnlZcxx"}, {&kInPanel, &dsHKZrxx, &pnlZrxx, "pnlZrxx"}};
    for (const auto& [desc, source, panel, name] : panels) {
        *panel = new QWidget(tabMain);
        (*panel)->setObjectName(QLatin1String(name));
        (*panel)->setFixedHeight(teqa::buildDescribedEdits(*desc, *panel, 0));
        BindDataSource(*panel, source);
        SetContainerReadOnly(*panel, true, BtnFaceColor());
        column->addWidget(*panel);
    }
    for (TDBGridEhVorendEx* grid : {dbgKhxx, dbgZcxx, dbgZrxx}) {
        grid->setParent(tabMain);
        // All three grids get stretch 1, but a hidden widget takes no room in a Qt layout, so the
        // visible one fills the page.
        column->addWidget(grid, 1);
    }
    // Seven buttons leave the button row no room: the long hint stands above the lists.
    lblInfo->setText(QStringLiteral("如果要增加本次转出的信息,请先点\"本次转出信息\"再点\"增加\"进行增加。增加本次转入信息也一样,先点\"本次转入信息\",再点\"增加\"进行增加"));
    lblInfo->setWordWrap(true);
    lblInfo->setParent(tabMain);
    column->insertWidget(0, lblInfo);
    HideBaseActions({actDelete, actCancel, actSave, actClose});
    for (QAction* a : {actDelete, actCancel, actSave})
        EnableWhen(a, [] { return false; });
    const auto lists = [this] { return ListsEnabled(); };
    // Captures lists by value, since these conditions are evaluated long after the constructor's
    // locals are gone. The empty numbers are left out because that list has neither a pick list
    // nor a table.
    const auto adding = [this, lists] { return lists() && InPeriod && (ListMode == lmOut || ListMode == lmIn); };
    EnableWhen(actInsert, adding);
    actPrint = AddPageAction(QStringLiteral("打印"), QString(), [this] {
        // Indexed by ListMode, whose values start at 1; the blank first entry only fills position
        // 0. Mode 2 prints under 本次转出信息.
        static const char* const titles[] = {"", "空号信息", "本次转出信息", "本次转入信息"};
        PrintGrid(List(ListMode).Grid, QString::fromUtf8(titles[ListMode]),
                  QStringLiteral("%1  年级：%2").arg(SchoolUnit(), CurNode.Level2Name));
    }, [this] { return EditDataSet() && teqa::hasRows(*EditDataSet()); }, OnFuncPanel);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), [this] {
        CloseStepData();
        ReturnToSelector();
    }, {}, OnFuncPanel);
    actZCXX = AddPageAction(QStringLiteral("本次转出信息"), QString(), [this] { ShowList(lmOut); }, lists, OnFuncPanel);
    actZRXX = AddPageAction(QStringLiteral("本次转入信息"), QString(), [this] { ShowList(lmIn); }, lists, OnFuncPanel);
    actKHXX = AddPageAction(QStringLiteral("显示空号信息"), QString(), [this] { ShowList(lmEmpty); }, lists, OnFuncPanel);
    actYC = AddPageAction(QStringLiteral("移除"), QStringLiteral("移除当前记录"), &THKKJBGManForm::actYCExecute,
                          [this, adding] { return adding() && EditDataSet() && !EditDataSet()->IsEmpty(); }, OnFuncPanel);
    // Has to come last: SetListMode uses the grids and panels created above without checking them
    // for null.
    SetListMode(lmEmpty);
}

// Without MBDataModule the lists still open, but the reason and type lookups have no code table to
// read from.
void THKKJBGManForm::AfterOpen()
{
    THKStepForm::AfterOpen();
    if (!MBDataModule)
        return;
    MBDataModule->LoadCodeTable(cdsHKZCYY, QStringLiteral("HKZCYY"));
    MBDataModule->LoadCodeTable(cdsHKZCLX, QStringLiteral("HKZCLX"));
    MBDataModule->LoadCodeTable(cdsHKZRLX, QStringLiteral("HKZRLX"));
    MBDataModule->LoadCodeTable(cdsHKZRYY, QStringLiteral("HKZRYY"));
}

// The one place that ties a mode to its objects; a new list is added here. Any mode other than
// lmOut and lmIn falls to the empty numbers, whose null Pick stops actInsertExecute and whose
// empty table name ends up in TableName.
THKKJBGManForm::TList THKKJBGManForm::List(int AMode) const
{
    // In a const method the datasets' addresses would be pointers to const, while the callers need
    // to open and edit them.
    auto* self = const_cast<THKKJBGManForm*>(this);
    switch (AMode) {
    case lmOut: return {&self->cdsHKZcxx, &self->dsHKZcxx, dbgZcxx, &self->cdsHKZcInsert, "HK_KS_ZCXX"};
    case lmIn: return {&self->cdsHKZrxx, &self->dsHKZrxx, dbgZrxx, &self->cdsHKZrInsert, "HK_KS_ZRXX"};
    default: return {&self->cdsHKKhxx, &self->dsHKKhxx, dbgKhxx, nullptr, ""};
    }
}

bool THKKJBGManForm::ListsEnabled() const
{
    const TClientDataSet* shown = EditDataSet();
    // Level 2 is the grade node: only there do Level1Code and Level2Code give the school and the
    // grade that every request sends.
    return shown && shown->Active() && CurNode.Level == 2 && !ExamSchoolCode.isEmpty();
}

// Reads one list for the current school and grade; AOp picks which. The three list reads leave
// AKey and ATable empty.
QByteArray THKKJBGManForm::OpenList(int AOp, const QString& AKey, const QString& ATable)
{
    return teqa::openProc(kj::Proc, AOp,
                          protocol::Values<kj::Proc>{{"school", CurNode.Level1Code}, {"examSchool", ExamSchoolCode},
                                                     {"entryYear", EntryYear}, {"key", AKey}, {"table", ATable},
                                                     {"origin", QStringLiteral("否")}, {"schoolName", CurNode.Level1Name},
                                                     {"grade", CurNode.Level2Code}});
}

void THKKJBGManForm::SetListMode(int AMode)
{
    ListMode = AMode;
    const TList list = List(AMode);
    // Follows the shown list because the pick dialog and the removal both send TableName, which
    // tells the server which of the two transfer tables is meant.
    TableName = QLatin1String(list.Table);
    for (TDBGridEhVorendEx* grid : {dbgKhxx, dbgZcxx, dbgZrxx})
        grid->setVisible(grid == list.Grid);
    pnlKhxx->setVisible(AMode == lmEmpty);
    pnlZcxx->setVisible(AMode == lmOut);
    pnlZrxx->setVisible(AMode == lmIn);
    SetDataSource(list.Source);
}

void THKKJBGManForm::CloseStepData()
{
    for (TClientDataSet* ds : {&cdsHKKhxx, &cdsHKZcxx, &cdsHKZrxx, &cdsHKZcInsert, &cdsHKZrInsert})
        ds->Close();
}

// Closing comes first so that no list of the previous grade stays open for ShowList to reuse.
// EntryYear has to be set before OpenList, which sends it. The two transfer lists are not loaded
// until their button is pressed.
void THKKJBGManForm::LoadNode()
{
    CloseStepData();
    EntryYear = GradeEntryYear(CurNode.Level2Code);
    cdsHKKhxx.SetData(OpenList(kj::EmptyNumbers));
    SetListMode(lmEmpty);
}

void THKKJBGManForm::ShowList(int AMode)
{
    // Closed before the check below, so pressing the button of the list already on show fetches it
    // afresh, and going back to an earlier list reads it again as well.
    if (TClientDataSet* shown = EditDataSet())
        shown->Close();
    // The lists close with every grade node: an open one is this grade's.
    const TList list = List(AMode);
    if (!list.Data->Active())
        list.Data->SetData(OpenList(AMode == lmOut ? kj::TransfersOut : AMode == lmIn ? kj::TransfersIn : kj::EmptyNumbers));
    SetListMode(AMode);
    ShowDataSetState(list.Data);
}

// Lets the user pick candidates in a dialog working on the mode's pick list, then copies the
// ticked rows into the shown list. Nothing is appended unless the dialog was accepted.
void THKKJBGManForm::actInsertExecute()
{
    const TList list = List(ListMode);
    if (!list.Pick)
        return;
    if (SelectHkXj(ExamSchoolCode, EntryYear, CurNode.Level1Code, ListMode, *list.Pick, TableName, CurNode.Level2Code)
        != QDialog::Accepted)
        return;
    // The server stored them already: the rows join the list as they are.
    TClientDataSet& shown = *list.Data;
    // The hooks would treat these rows as the user's own edits. They go back with true here, where
    // the server already has the rows; the subject page passes false because SaveData still has to
    // send its changes.
    UnhookDataSet(&shown);
    for (list.Pick->First(); !list.Pick->Eof(); list.Pick->Next()) {
        if (!Ticked(*list.Pick))
            continue;
        shown.Append();
        for (int i = 0; i < shown.FieldCount(); ++i) {
            TField* f = shown.Fields(i);
            // Lookup fields are skipped, as they follow from the codes: copying HKZCYYM is enough
            // for HKZCYYLook to show its text.
            if (f->FieldKind() != fkData)
                continue;
            // Fields are matched by name, not position, so the two datasets may differ in layout;
            // one absent from the pick list is left unset in the new row.
            if (TField* from = list.Pick->FindField(f->FieldName()))
                f->SetValue(from->Value());
        }
        shown.Post();
    }
    RehookDataSet(&shown, true);
    ShowDataSetState(&shown);
}

// Removes the current row after a confirmation. KH and TableName tell the server which candidate
// leaves which list.
void THKKJBGManForm::actYCExecute()
{
    TClientDataSet& shown = *List(ListMode).Data;
    if (UiSeams::MessageDlg(QStringLiteral("是否要将学生%1从本次的出入表中移除!").arg(FieldText(shown, "XM")), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The server goes first: if the call throws, the code below is not reached and the row stays
    // in the list.
    teqa::execProc(kj::Proc, kj::Change,
                   protocol::Values<kj::Proc>{{"school", CurNode.Level1Code}, {"examSchool", ExamSchoolCode},
                                              {"entryYear", EntryYear}, {"key", FieldText(shown, "KH")}, {"table", TableName},
                                              {"origin", QStringLiteral("否")}, {"schoolName", CurNode.Level1Name},
                                              {"grade", CurNode.Level2Code}});
    UnhookDataSet(&shown);
    shown.Delete();
    RehookDataSet(&shown, true);
    ShowDataSetState(&shown);
}
