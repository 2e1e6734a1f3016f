/*
 * Lets a class's term evaluations be entered in two views: the items of one student, or the
 * students of a class for one item. Loading builds one working row per item or student and lays
 * the stored results over them. Saving goes the other way: CheckRows validates the working rows,
 * WriteRows merges them into StoredResults, and only that set is sent to the server. EditMode
 * decides which working set, grid, index depth and matching key apply, so it may change only after
 * pending edits are settled. The working set is unhooked while code fills or walks it, and hooked
 * again afterwards.
 */
#include "termrecords/XsSZManFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/ScoringLevels.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "exchange/XsInfoFrm.h"
#include "platform/grid/CellCheck.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"
#include "protocol/TermRecords.h"
#include "shell/ControlFrm.h"
#include "shell/GridEnter.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

namespace sz = protocol::open_xs_sz;

const QString kSzCaption = QStringLiteral("学生素质评价登记");
// SetEditMode copies these in order into NaviLevel1 to NaviLevel5. Both paths share the first
// three entries and part at the fourth, which is why a student is loaded at level 3 and an item at
// level 4.
const std::array<int, 5> kStudentLevels{138, 241, 362, 401, 0};
const std::array<int, 5> kItemLevels{138, 241, 362, 432, 514};

// A field the data set lacks is skipped silently, so a wrong field name raises no error here.
void Set(TClientDataSet& ADataSet, const char* AName, const QVariant& AValue)
{
    if (TField* field = ADataSet.FindField(QLatin1String(AName)))
        field->SetValue(AValue);
}

// "0" becomes "2" (changed), empty "1" (new); others stay.
QString Posted(const QString& AFlag)
{
    if (AFlag == QStringLiteral("0"))
        return QStringLiteral("2");
    return AFlag.isEmpty() ? QStringLiteral("1") : AFlag;
}

// A size of 0 makes a date-time field, any other size a string of that length: {"XM", 30} is text
// of 30, {"XGRQ", 0} a date. PJSZID is therefore text in the working rows and is turned into a
// number in WriteRows.
void MakeRows(TClientDataSet& ADataSet, const std::vector<std::pair<const char*, int>>& AFields)
{
    ADataSet.Close();
    // AddFieldDefIfMissing keeps a definition that is already there, so old ones are cleared first
    // for the given sizes to apply.
    ADataSet.FieldDefs().Clear();
    for (const auto& [name, size] : AFields)
        AddFieldDefIfMissing(ADataSet.FieldDefs(), QLatin1String(name), size ? ftString : ftDateTime, size);
    ADataSet.CreateDataSet();
}

} // namespace

TXsSZManForm::TXsSZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBase3Form(AControlForm, AIndex, ASheet)
{
    for (auto [ds, name] : {std::pair{&cdsXsSZ, "cdsXsSZ"}, {&cdsXsSZ2, "cdsXsSZ2"}, {&ItemList, "ItemList"},
                            {&ClassStudents, "ClassStudents"}, {&StoredResults, "StoredResults"}, {&cdsJFDJ, "cdsJFDJ"}})
        ds->SetName(QLatin1String(name));
    dsXsSZ.SetDataSet(&cdsXsSZ);
    dsXsSZ2.SetDataSet(&cdsXsSZ2);
    DataLevels = nlStudent;
    // Entry happens in the grids alone, so the base form's data panel is collapsed.
    pnlData->setFixedHeight(0);
    dbgResult2 = new TDBGridEhVorendEx(tabMain);
    dbgResult2->setObjectName(QStringLiteral("dbgResult2"));
    static_cast<QVBoxLayout*>(tabMain->layout())->addWidget(dbgResult2, 1);
    dbgResult->SetDataSource(&dsXsSZ);
    dbgResult2->SetDataSource(&dsXsSZ2);
    // Both grids are filled down: a letter picks the level, Enter goes to the next row.
    for (TDBGridEh* grid : {static_cast<TDBGridEh*>(dbgResult), static_cast<TDBGridEh*>(dbgResult2)}) {
        // The filter sits on both grids, but eventFilter reacts only to the grid of the current
        // mode.
        grid->installEventFilter(this);
        EnterMovesToNextRow(grid);
        // A result that is no level of the row's scoring is refused as its cell is left.
        SetCellCheck(grid->Model(), [this, grid](int row, int column, const QString& text) {
            TColumnEh* c = grid->Column(column);
            TClientDataSet* ds = grid->DataSet();
            const QString value = text.trimmed();
            // An empty answer accepts the cell. Other columns, blank results and rows outside the
            // data pass here; a blank result is refused later by CheckRows, so a user can leave a
            // cell empty while still working.
            if (!c || c->FieldName.compare(QStringLiteral("JFDJSM"), Qt::CaseInsensitive) != 0 || value.isEmpty() || !ds
                || !ds->Active() || row < 0 || row >= ds->RowCount() || !ds->FindField(QStringLiteral("JFLXM")))
                return QString();
            // The scoring type is read from the row being checked, not from the current record,
            // since rows of one student may use different scorings.
            const QStringList levels = Levels(ds->TextAt(row, ds->FieldByName(QStringLiteral("JFLXM"))->Index()));
            // With no levels known for the type nothing can be compared, so the cell passes;
            // CheckRows still refuses the value at saving.
            if (levels.isEmpty() || levels.contains(value, Qt::CaseInsensitive))
                return QString();
            const TField* who = ds->FindField(EditMode == emStudent ? QStringLiteral("PJNR") : QStringLiteral("XM"));
            return sz::WrongResultText(who ? ds->TextAt(row, who->Index()) : QString(), value);
        });
    }

    // The rows come from the items or the students only.
    EnableWhen(actInsert, [] { return false; });
    HideBaseActions({actInsert}, TBaseKey::Off);
    UsesIndex = true;
    actDelete->setText(QStringLiteral("全部删除(D)"));
    actDelete->setToolTip(QStringLiteral("删除当前全部记录(Ctrl+D)"));
    // Both bulk actions wait until edits are saved. Deleting reloads the node, which would drop
    // pending changes.
    const auto rows = [this] { return teqa::hasRows(Working()) && !IsModified(); };
    EnableWhen(actDelete, rows);
    actInit = AddPageAction(QStringLiteral("批量设置评价"), QStringLiteral("批量设置学生多个评价项目"), &TXsSZManForm::actInitExecute,
                            rows, OnFuncPanel);
    // The condition matches where actShowExecute finds its student: the index node in student
    // mode, the current grid row in item mode.
    actShow = AddPageAction(QStringLiteral("查看学生"), QStringLiteral("查看学生历史评价"), &TXsSZManForm::actShowExecute, [this] {
        return EditMode == emStudent ? CurNode.Level == 3 : teqa::hasRows(cdsXsSZ2);
    }, OnFuncPanel);
    actStudent = AddPageAction(QStringLiteral("按照学生编辑"), QString(), [this] { SetEditMode(emStudent); },
                               [this] { return EditMode == emItem; }, OnFuncPanel);
    actItem = AddPageAction(QStringLiteral("按照项目编辑"), QString(), [this] { SetEditMode(emItem); },
                            [this] { return EditMode == emStudent; }, OnFuncPanel);
    // The names are paired with the actions by position, so both lists must keep the same order.
    int i = 0;
    for (QAction* action : {actInit, actShow, actStudent, actItem})
        action->setObjectName(QLatin1String(std::array{"actInit", "actShow", "actStudent", "actItem"}[size_t(i++)]));
}

void TXsSZManForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    // Without the code table CheckRows finds no level for a result, and saving rows is refused.
    if (MBDataModule)
        MBDataModule->LoadCodeTable(cdsJFDJ, QStringLiteral("JFDJ"));
    // PJSZID, the item's number, places the result on the report card.
    MakeRows(cdsXsSZ, {{"PJFLSM", 30}, {"PJNR", 100}, {"JFDJSM", 10}, {"JFLXM", 2}, {"PJSZID", 10}, {"BZ", 400}, {"BS", 1},
                       {"ISSEND", 1}, {"XGR", 30}, {"XGRQ", 0}});
    MakeRows(cdsXsSZ2, {{"BNBH", 10}, {"XH", 21}, {"XM", 30}, {"JFDJSM", 10}, {"JFLXM", 2}, {"PJSZID", 10}, {"BZ", 400}, {"BS", 1},
                        {"ISSEND", 1}, {"XGR", 30}, {"XGRQ", 0}});
    // The item (or the student) is the row's; only the result and the remark are typed.
    constexpr auto kFixed = teqa::ColumnKind::ReadOnly;
    teqa::buildColumns(dbgResult, {{"PJFLSM", "评价项目分类", 90, kFixed}, {"PJNR", "评价项目", 160, kFixed}, {"JFDJSM", "评价结果", 80},
                                   {"BZ", "备注", 180}});
    teqa::buildColumns(dbgResult2, {{"BNBH", "班内编号", 70, kFixed}, {"XM", "姓名", 90, kFixed}, {"JFDJSM", "评价结果", 80}, {"BZ", "备注", 180}});
    // The columns are built while the sets are open. Closing them leaves the grids empty until a
    // node is loaded, and the field definitions remain for CreateDataSet in the loaders.
    cdsXsSZ.Close();
    cdsXsSZ2.Close();
    TableName = QStringLiteral("XS_SZ");
    SetPanelCaption(kSzCaption);
    // Comes last because it closes the working set, shows one grid and rebuilds the index, all of
    // which rely on the setup above.
    SetEditMode(emStudent);
}

TDBGridEh* TXsSZManForm::ModeGrid() const { return EditMode == emStudent ? static_cast<TDBGridEh*>(dbgResult) : dbgResult2; }

void TXsSZManForm::SetEditMode(TEditMode AMode)
{
    // Asked while EditMode still has its old value: a save started from here reads its rows, grid
    // and matching key through it. Cancelling leaves the mode as it was.
    if (!AskSave())
        return;
    EditMode = AMode;
    const std::array<int, 5>& levels = AMode == emStudent ? kStudentLevels : kItemLevels;
    int* target[] = {&IndexLevels.NaviLevel1, &IndexLevels.NaviLevel2, &IndexLevels.NaviLevel3, &IndexLevels.NaviLevel4,
                     &IndexLevels.NaviLevel5};
    for (int i = 0; i < 5; ++i)
        *target[i] = levels[size_t(i)];
    // Working() now means the set of the new mode, so rows left from an earlier visit to that mode
    // are dropped.
    Working().Close();
    SetDataSource(AMode == emStudent ? &dsXsSZ : &dsXsSZ2);
    dbgResult->setVisible(AMode == emStudent);
    dbgResult2->setVisible(AMode == emItem);
    // The old node belongs to the other index, where level 3 or 4 means something else, so it is
    // forgotten before the index is rebuilt.
    SetCurNode(nullptr);
    SetLoadedNode(nullptr);
    SetPanelCaption(kSzCaption);
    if (ControlPanel)
        ControlPanel->RebuildIndex(nullptr, 0);
}

// The order is that of the procedure's parameters. The fifth value, the level 3 code, is the
// student in student mode and the item's category in item mode; the last, the item's text, is
// empty in student mode.
QVariantList TXsSZManForm::SzValues() const
{
    return {GetLevel1Code(), GetLevel2Code(), CurrentSchoolYear(), CurrentTerm(), GetLevel3Code(), CurNode.GradeCode,
            EditMode == emItem ? CurNode.Level4Name : QString()};
}

QByteArray TXsSZManForm::OpenSz(int AOp) const { return teqa::openProc(sz::Proc, AOp, SzValues()); }

void TXsSZManForm::ApplyNode()
{
    TClientDataSet& ds = Working();
    // Only a node at this depth fixes what the grid shows: a student at level 3, an item at level
    // 4. Any other node closes the set.
    const int level = EditMode == emStudent ? 3 : 4;
    if (CurNode.Level == level) {
        if (EditMode == emStudent)
            LoadByStudent();
        else
            LoadByItem();
        SetPanelCaption(kSzCaption + QStringLiteral("-") + (EditMode == emStudent ? CurNode.Level3Name : CurNode.Level4Name));
    } else {
        ds.Close();
        SetPanelCaption(kSzCaption);
    }
    UpdatePanelState();
    SetLoadedNode(&CurNode);
    // Runs after loading so that the pick list offers the levels of the row that is now current.
    ShowDataSetState(&ds);
}

void TXsSZManForm::LoadByStudent()
{
    StoredResults.SetData(OpenSz(sz::OfStudent));
    // DataSetAfterInsert cancels a row whose key column is empty, which is the state of each row
    // just after Append. The hooks must be off while the rows are built.
    UnhookDataSet(&cdsXsSZ);
    if (!cdsXsSZ.Active())
        cdsXsSZ.CreateDataSet();
    cdsXsSZ.EmptyDataSet();
    LoadItems();
    // Results refer to items by text, so the text is the key. If two items differ only in case,
    // the later row replaces the earlier one here and receives the result.
    QHash<QString, int> rowOf; // item text without regard to case -> row
    for (ItemList.First(); !ItemList.Eof(); ItemList.Next()) {
        cdsXsSZ.Append();
        for (const char* name : {"JFLXM", "PJNR", "PJFLSM"})
            Set(cdsXsSZ, name, FieldText(ItemList, name));
        Set(cdsXsSZ, "PJSZID", FieldText(ItemList, "ID"));
        cdsXsSZ.Post();
        rowOf.insert(FieldText(ItemList, "PJNR").toUpper(), cdsXsSZ.RecNo());
    }
    // The loop has no step of its own: Delete already makes the following row current, and a
    // further Next would skip one.
    for (StoredResults.First(); !StoredResults.Eof();) {
        const auto row = rowOf.constFind(FieldText(StoredResults, "PJNR").toUpper());
        if (row == rowOf.constEnd()) {
            // The grade no longer has the item: its result goes with the next save.
            StoredResults.Delete();
            continue;
        }
        cdsXsSZ.SetRecNo(*row);
        cdsXsSZ.Edit();
        // BS and ISSEND are carried along because WriteRows copies them back from the working row
        // in student mode. Value() keeps XGRQ a date instead of text.
        for (const char* name : {"JFDJSM", "BZ", "BS", "ISSEND", "XGR", "XGRQ"})
            Set(cdsXsSZ, name, StoredResults.FieldByName(QLatin1String(name))->Value());
        cdsXsSZ.Post();
        StoredResults.Next();
    }
    // True marks the filled rows as unchanged, so leaving the page does not ask to save them;
    // SaveData passes false after a refusal.
    RehookDataSet(&cdsXsSZ, true);
}

// The items are kept until a node of another grade is chosen. A grade without items is requested
// again on each load, since no row can match it.
void TXsSZManForm::LoadItems()
{
    if (!ItemList.Active() || !ItemList.Locate(QStringLiteral("NJM"), CurNode.GradeCode))
        ItemList.SetData(OpenSz(sz::Items));
}

void TXsSZManForm::LoadByItem()
{
    StoredResults.SetData(OpenSz(sz::OfItem));
    UnhookDataSet(&cdsXsSZ2);
    if (!cdsXsSZ2.Active())
        cdsXsSZ2.CreateDataSet();
    cdsXsSZ2.EmptyDataSet();
    // The student list is kept while the school and class stay the same, so moving between items
    // of one class fetches only the results.
    if (!ClassStudents.Active()
        || !ClassStudents.Locate(QStringLiteral("XXDM;BJBH"), QVariantList{GetLevel1Code(), GetLevel2Code()}))
        ClassStudents.SetData(OpenSz(sz::Students));
    // The node names its item by its text; the grade's items give its number.
    LoadItems();
    // If the grade's items do not contain this text the number stays empty, and WriteRows then
    // leaves the stored number alone.
    const QString item = ItemList.Locate(QStringLiteral("PJNR"), CurNode.Level4Name, loCaseInsensitive) ? FieldText(ItemList, "ID") : QString();
    QHash<QString, int> rowOf;
    for (ClassStudents.First(); !ClassStudents.Eof(); ClassStudents.Next()) {
        cdsXsSZ2.Append();
        for (const char* name : {"BNBH", "XH", "XM"})
            Set(cdsXsSZ2, name, FieldText(ClassStudents, name));
        // The item node's code is its scoring type. Each row carries it, because the cell check,
        // the pick list and CheckRows look up levels by row.
        Set(cdsXsSZ2, "JFLXM", CurNode.Level4Code);
        Set(cdsXsSZ2, "PJSZID", item);
        cdsXsSZ2.Post();
        rowOf.insert(FieldText(ClassStudents, "XH"), cdsXsSZ2.RecNo());
    }
    for (StoredResults.First(); !StoredResults.Eof(); StoredResults.Next()) {
        const auto row = rowOf.constFind(FieldText(StoredResults, "XH"));
        // A result of someone outside the class list gets no row but stays in StoredResults.
        // Unlike in LoadByStudent it is not deleted, so a save leaves it in place.
        if (row == rowOf.constEnd())
            continue;
        cdsXsSZ2.SetRecNo(*row);
        cdsXsSZ2.Edit();
        for (const char* name : {"JFDJSM", "BZ", "BS", "ISSEND", "XGR", "XGRQ"})
            Set(cdsXsSZ2, name, StoredResults.FieldByName(QLatin1String(name))->Value());
        cdsXsSZ2.Post();
    }
    RehookDataSet(&cdsXsSZ2, true);
}

void TXsSZManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // No free rows: a row the grid adds past the last one goes at once.
    if (FieldText(DataSet, EditMode == emStudent ? "PJNR" : "XH").isEmpty())
        DataSet.Cancel();
}

void TXsSZManForm::UpdatePanelState()
{
    // Without rows there is nothing to type into, and a read-only panel keeps the grid from
    // starting a new one.
    SetContainerReadOnly(pnlMain, !teqa::hasRows(Working()), BtnFaceColor());
}

QStringList TXsSZManForm::Levels(const QString& AType) { return ScoringLevels(cdsJFDJ, AType); }

void TXsSZManForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TManBase3Form::ShowDataSetState(DataSet);
    // The list is set again for the current row, since neighbouring items may be scored by
    // different types. Other or closed data sets are ignored.
    if (DataSet && DataSet == &Working() && DataSet->Active())
        SetPickList(ModeGrid(), QStringLiteral("JFDJSM"), Levels(FieldText(*DataSet, "JFLXM")));
}

// Writes the level belonging to the letter and moves down, so a column can be filled with one key
// per row. False means the key was not used, and eventFilter passes it on to the grid.
bool TXsSZManForm::MatchLevel(QChar ALetter)
{
    TDBGridEh* grid = ModeGrid();
    TClientDataSet& ds = Working();
    const int column = grid->SelectedIndex();
    if (!teqa::hasRows(ds) || column < 0 || grid->Column(column)->FieldName.toUpper() != QStringLiteral("JFDJSM"))
        return false;
    const QString level = LevelForLetter(Levels(FieldText(ds, "JFLXM")), ALetter);
    if (level.isEmpty())
        return false;
    // A row already being edited is kept as it is; Post then completes it before Next leaves the
    // row.
    if (ds.State() == dsBrowse)
        ds.Edit();
    ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(level);
    ds.Post();
    ds.Next();
    return true;
}

bool TXsSZManForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == ModeGrid()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is allowed, as the key code is the same for both cases: "b" and "B" each give
        // Key_B, one past Key_A, and so the letter B. Ctrl and Alt combinations stay free for
        // shortcuts.
        if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            bool handled = false;
            // Qt does not support exceptions leaving an event handler, so the edit runs under
            // Guard. The flag is set only when MatchLevel returns.
            UiSeams::Guard([&] { handled = MatchLevel(QChar(u'A' + (key->key() - Qt::Key_A))); });
            if (handled)
                return true;
        }
    }
    return TManBase3Form::eventFilter(watched, event);
}

// Stops at the first bad row by throwing from Check. It moves the cursor, which SaveData puts
// back.
void TXsSZManForm::CheckRows(TClientDataSet& ARows)
{
    const int type = cdsJFDJ.Active() ? cdsJFDJ.FieldByName(QStringLiteral("JFLXM"))->Index() : -1;
    const int name = cdsJFDJ.Active() ? cdsJFDJ.FieldByName(QStringLiteral("JFDJSM"))->Index() : -1;
    for (ARows.First(); !ARows.Eof(); ARows.Next()) {
        const QString whose = FieldText(ARows, EditMode == emStudent ? "PJNR" : "XM");
        const QString result = FieldText(ARows, "JFDJSM");
        Check(result.isEmpty(), sz::EmptyResultText(whose), ModeGrid());
        bool exact = false;
        QString folded;
        // An exact match ends the search; otherwise the first match that ignores case is
        // remembered. Typing "b" where the level is "B" leaves exact false and folded "B", so the
        // row passes and is rewritten as "B".
        for (int row = 0; row < cdsJFDJ.RowCount() && !exact; ++row) {
            // Only levels of the row's own scoring type count; the same word under another type
            // does not make a result valid.
            if (type < 0 || cdsJFDJ.TextAt(row, type) != FieldText(ARows, "JFLXM"))
                continue;
            const QString level = cdsJFDJ.TextAt(row, name);
            exact = level == result;
            if (folded.isEmpty() && level.compare(result, Qt::CaseInsensitive) == 0)
                folded = level;
        }
        Check(!exact && folded.isEmpty(), sz::WrongResultText(whose, result), ModeGrid());
        if (!exact) {
            // A level typed in another case is stored in upper case.
            ARows.Edit();
            ARows.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(result.toUpper());
            ARows.Post();
        }
    }
}

// Merges the working rows into StoredResults: a row whose key is already stored updates that
// record, any other is appended. The key is the item's text in student mode and the student's XH
// in item mode, the same as in loading.
void TXsSZManForm::WriteRows(TClientDataSet& ARows)
{
    const bool byStudent = EditMode == emStudent;
    QHash<QString, int> stored; // item text without regard to case, or student -> row
    for (StoredResults.First(); !StoredResults.Eof(); StoredResults.Next())
        stored.insert(byStudent ? FieldText(StoredResults, "PJNR").toUpper() : FieldText(StoredResults, "XH"), StoredResults.RecNo());
    for (ARows.First(); !ARows.Eof(); ARows.Next()) {
        const auto at = stored.constFind(byStudent ? FieldText(ARows, "PJNR").toUpper() : FieldText(ARows, "XH"));
        if (at != stored.constEnd()) {
            StoredResults.SetRecNo(*at);
            StoredResults.Edit();
            Set(StoredResults, "XGR", ARows.FieldByName(QStringLiteral("XGR"))->Value());
            Set(StoredResults, "XGRQ", ARows.FieldByName(QStringLiteral("XGRQ"))->Value());
            // In student mode the flags come from the working row. In item mode they are derived
            // from the stored record: "0" becomes "2", while "1" stays "1", so a record not yet
            // sent remains new.
            if (byStudent) {
                Set(StoredResults, "BS", FieldText(ARows, "BS"));
                Set(StoredResults, "ISSEND", FieldText(ARows, "ISSEND"));
            } else {
                Set(StoredResults, "BS", Posted(FieldText(StoredResults, "BS")));
                Set(StoredResults, "ISSEND", Posted(FieldText(StoredResults, "ISSEND")));
            }
        } else {
            // The values that identify a new record are set only here. The student or the item,
            // whichever the whole grid shares, comes from the node, and the other from the row.
            StoredResults.Append();
            Set(StoredResults, "XN", CurrentSchoolYear());
            Set(StoredResults, "XQ", CurrentTerm());
            Set(StoredResults, "NJM", CurNode.GradeCode);
            Set(StoredResults, "LRR", SysInfo.UserName);
            Set(StoredResults, "LRRQ", SysInfo.ServerDate);
            Set(StoredResults, "BS", QStringLiteral("1"));
            Set(StoredResults, "ISSEND", QStringLiteral("1"));
            Set(StoredResults, "GUID_ID", NewGuidString());
            Set(StoredResults, "SXM", SysInfo.SXM);
            Set(StoredResults, "LRXXMC", GetLevel1Name());
            Set(StoredResults, "XH", byStudent ? GetLevel3Code() : FieldText(ARows, "XH"));
            Set(StoredResults, "PJFLSM", byStudent ? FieldText(ARows, "PJFLSM") : CurNode.Level3Name);
            Set(StoredResults, "PJNR", byStudent ? FieldText(ARows, "PJNR") : CurNode.Level4Name);
        }
        // Result and remark are written for updated and new records alike.
        Set(StoredResults, "BZ", FieldText(ARows, "BZ"));
        Set(StoredResults, "JFDJSM", FieldText(ARows, "JFDJSM"));
        // A result stored before without its item's number takes it now.
        const QString item = FieldText(ARows, "PJSZID");
        // An empty number is skipped so that it cannot erase a stored one.
        if (!item.isEmpty() && FieldText(StoredResults, "PJSZID") != item)
            Set(StoredResults, "PJSZID", item.toInt());
        StoredResults.Post();
        // Registers the new record, so a second working row with the same key would update it
        // instead of adding a duplicate.
        if (at == stored.constEnd())
            stored.insert(byStudent ? FieldText(ARows, "PJNR").toUpper() : FieldText(ARows, "XH"), StoredResults.RecNo());
    }
}

void TXsSZManForm::SaveData()
{
    TClientDataSet& rows = Working();
    if (!rows.Active())
        return;
    // An edit still open in the grid is posted first, while the hooks are active, so its value
    // takes part in the checks.
    if (rows.State() == dsEdit || rows.State() == dsInsert)
        rows.Post();
    // CheckRows and WriteRows both walk the whole set; the row is remembered so that the user
    // returns to it whether the save succeeds or not.
    const int at = rows.RecNo();
    UnhookDataSet(&rows);
    bool saved = false;
    try {
        CheckRows(rows);
        WriteRows(rows);
        // Also carries the deletions made by LoadByStudent. If the server refuses, the merged
        // records remain in StoredResults, and the next attempt finds them by key and updates
        // them.
        RemoteServerDataModule->SaveClientData(TableName, StoredResults, SysInfo.AppId, true, QString());
        saved = true;
    } catch (...) {
        // Refused or stopped by a check: the rows keep their values and stay unsaved, so that
        // leaving still asks.
        rows.SetRecNo(at);
        RehookDataSet(&rows, false);
        UpdateActions();
        throw;
    }
    rows.SetRecNo(at);
    RehookDataSet(&rows, saved);
    rows.SetRecNo(at);
    ShowBrowseState(&rows);
}

void TXsSZManForm::actDeleteExecute()
{
    const QString question = EditMode == emStudent
                                 ? QStringLiteral("确实要删除学生%1的当前学期所有评价记录吗?").arg(GetLevel3Name())
                                 : QStringLiteral("确实要删除%1学生当前学期的当前评价(%2)吗?").arg(GetLevel2Name(), CurNode.Level4Name);
    if (UiSeams::MessageDlg(question, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The delete answers no rows.
    teqa::execProc(sz::Proc, EditMode == emStudent ? sz::DeleteStudent : sz::DeleteItem, SzValues());
    // The delete acts on the server at once, so the node is loaded again to bring both the grid
    // and StoredResults in line with it.
    ApplyNode();
}

void TXsSZManForm::actInitExecute()
{
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("批量设置素质评价"));
    input.setLabelText(QStringLiteral("评价结果：   "));
    if (UiSeams::ExecModal(input) != QDialog::Accepted)
        return;
    // A blank entry counts as cancelling, so this action cannot clear results.
    const QString value = input.textValue().trimmed();
    if (value.isEmpty()
        || UiSeams::MessageDlg(QStringLiteral("确实要批量设置当前所有记录的素质评价结果为\"%1\"吗?").arg(value), CcUi::mtConfirmation,
                               QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    TClientDataSet& rows = Working();
    // Overwrites results already entered as well as empty ones. The value is not compared with the
    // levels here; CheckRows does that at saving, row by row, so a value valid for one item may be
    // refused for another.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        rows.Edit();
        rows.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(value);
        rows.Post();
    }
    rows.First();
}

void TXsSZManForm::actShowExecute()
{
    // In item mode the student is that of the current grid row, in student mode that of the index
    // node.
    const bool byItem = EditMode == emItem;
    ShowXsInfo(11, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"),
               byItem ? FieldText(cdsXsSZ2, "XM") : GetLevel3Name(), byItem ? FieldText(cdsXsSZ2, "XH") : GetLevel3Code(), QString());
}
