/*
 * Holds the common behaviour of the status-change pages, each of which differs mainly by the
 * TYdKind record handed to the constructor. That record supplies captions, fields, edits, column
 * orders, procedures and print items, while yd::Fields and yd::Edits build its lists around a
 * shared core. A page has two sheets: pending registrations for the current term, and completed
 * changes for a chosen year and term. A new registration is prefilled from the student's node,
 * confirmed, sent to the server, and the list is then reloaded. Whether the student still appears
 * there tells if the change awaits approval or took effect at once.
 */
#include "statuschange/YdBMFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/widgets/InputMethodUtils.h"
#include "exchange/PrintData.h"
#include "exchange/XsInfoFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/ManBase2Frm.h"
#include "shell/NaviDm.h"
#include "statuschange/YdListUtils.h"
#include "statuschange/YdSpStateFrm.h"
#include "statuschange/YdSpViewFrm.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

using teqa::EditDesc;
using teqa::EditKind;
using teqa::FieldDesc;
using teqa::ffHidden;
using teqa::ffLookup;

namespace {

// The base's own edits of the detail panel; the others belong to the kind.
const char* const kBaseEdits[] = {"cdbeXH", "cdbeXM", "cdbeYBJ", "cdbeSPM", "dmoSPBZ"};

// Writes a field only if the dataset has it, so the same prefill works for kinds whose packets
// lack some columns. An empty value clears the field to null instead of storing an empty string.
void SetText(TClientDataSet& DataSet, const char* AName, const QString& AValue)
{
    if (TField* field = DataSet.FindField(QLatin1String(AName))) {
        if (AValue.isEmpty())
            field->Clear();
        else
            field->SetAsString(AValue);
    }
}

} // namespace

namespace yd {

// Puts the kind's own columns between a shared head and tail. The head has 11 entries, so the
// first kind column lands at index 11. This is also the fallback order of the lists, since
// ArrangeColumns starts from it. Hidden entries are still needed: deletion reads YXXDM, SPLXM and
// GUID_ID from the record.
std::vector<FieldDesc> Fields(const char* ADateLabel, const char* AFormerClassLabel,
                              std::initializer_list<FieldDesc> AKindFields)
{
    std::vector<FieldDesc> fields = {
        {"ID", "序号", ftInteger},
        {"SFZ", "学籍主号", ftString, 18, ffHidden},
        {"XJFH", "学籍辅号", ftString, 20, ffHidden},
        {"BNBH", "班内编号", ftString, 10, ffHidden},
        {"XM", "姓名", ftString, 30},
        {"XH", "编号", ftString, 21, ffHidden},
        {"NJM", "", ftString, 2, ffHidden},
        {"SPLXM", "", ftString, 8, ffHidden},
        {"SPLXLook", "审核状态", ftString, 100, ffLookup, -1, "SPLX"},
        {"YDRQ", ADateLabel, ftDate},
        {"YBJ", AFormerClassLabel, ftString, 80},
    };
    fields.insert(fields.end(), AKindFields);
    const std::initializer_list<FieldDesc> tail = {
        {"YXXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},   {"YBJBH", "", ftString, 8, ffHidden},
        {"SPBZ", "审核情况", ftString, 400},    {"BZ", "备注", ftString, 400},
        {"BS", "", ftString, 1, ffHidden},      {"ISSEND", "", ftString, 1, ffHidden},
        {"XN", "学年", ftString, 9},            {"XQ", "学期", ftString, 2},
        {"LRR", "录入人", ftString, 30},        {"LRRQ", "录入日期", ftDate},
        {"XGR", "审核人", ftString, 30},        {"XGRQ", "审核日期", ftDate},
        {"GUID_ID", "", ftString, 36, ffHidden},
    };
    fields.insert(fields.end(), tail);
    return fields;
}

// The kind's edits go between the two shared fields of row 0 and the two memos, which share row
// AMemoRow. The kind has to pass a row that its own edits leave free.
std::vector<EditDesc> Edits(std::initializer_list<EditDesc> AKindEdits, int AMemoRow)
{
    std::vector<EditDesc> edits = {
        {"cdbeYBJ", "YBJ", "所在班级", EditKind::Text, "", 0, 0},
        {"cdbeSPM", "SPLXLook", "审核状态", EditKind::Text, "", 0, 1},
    };
    edits.insert(edits.end(), AKindEdits);
    edits.push_back({"dmoSPBZ", "SPBZ", "审核情况", EditKind::Memo, "", AMemoRow, 0, 1});
    edits.push_back({"dmoMemo", "BZ", "备注", EditKind::Memo, "", AMemoRow, 1, 2});
    return edits;
}

} // namespace yd

TYdBaseManForm::TYdBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TYdKind* AKind)
    : TManBase4Form(AControlForm, AIndex, ASheet, &AKind->Page), Kind(*AKind)
{
    TakesHandOver(YdData);
    setWindowTitle(Title());
    DataLevels = nlSchool | nlClass | nlStudent;
    ReloadScope = rsSchool;
    FilterStudent = false;
    pgcMain->setTabText(0, U(Kind.MainTab));
    pgcMain->setTabText(1, U(Kind.QueryTab));
    cobXQ->setVisible(Kind.TermShown);
    cdbeXM->SetDataField(QStringLiteral("XM"));
    cdbeYBJ = pnlData->findChild<TCcDBEdit*>(QStringLiteral("cdbeYBJ"));
    cdbeSPM = pnlData->findChild<TCcDBEdit*>(QStringLiteral("cdbeSPM"));
    // Not every kind has these edits, so a missing one is skipped.
    for (const char* name : {"cdbeZXYY", "dmoMemo"})
        if (QWidget* edit = pnlData->findChild<QWidget*>(QLatin1String(name)))
            MarkEditInput(edit, eiChinese);

    // A registration can be started only from a student's node (level 3), on the pending sheet,
    // with the list open and nothing unsaved. DataSetAfterInsert relies on this, as it takes the
    // student from the node.
    EnableWhen(actInsert, [this] {
        TClientDataSet* ds = PageSource ? PageSource->DataSet() : nullptr;
        return ds && ds->Active() && CurNode.Level == 3 && PendingShown() && !HasUnsavedChanges();
    });
    EnableWhen(actQuery, [this] { return CurNode.Level >= 1 && !cobXN->currentText().isEmpty(); });
    // Evaluated each time an action's state is updated, so it follows whichever dataset
    // EditDataSet returns at that moment.
    const auto rows = [this] { return EditDataSet() && EditDataSet()->Active() && !EditDataSet()->IsEmpty(); };
    actSPLX = AddPageAction("...", "查看审核状态", &TYdBaseManForm::actSPLXExecute, [this] { return Allowed(actDelete); });
    actRefresh = AddPageAction("刷新", "", nullptr, {}, OnFuncPanelNoFocus);
    if (cdbeSPM) {
        // The small button sits 2 pixels to the right of the status edit and takes its height, so
        // it is made only where that edit exists.
        QPushButton* more = ActionButton(actSPLX, pnlData);
        more->setObjectName(QStringLiteral("btnSPLX"));
        more->setGeometry(cdbeSPM->geometry().right() + 2, cdbeSPM->y(), 24, cdbeSPM->height());
    }

    // The inherited close button gives way to "返回".
    HideBaseActions({actClose}, TBaseKey::Off);
    bbtnReport = new QPushButton(QStringLiteral("表格打印"), pnlFunc);
    bbtnReport->setObjectName(QStringLiteral("bbtnReport"));
    bbtnReport->setToolTip(U(Kind.PrintHint));
    bbtnReport->setVisible(Kind.Print != TYdKind::PrintHidden);
    if (Kind.Print == TYdKind::PrintMenu) {
        ppmPrint = new QMenu(this);
        ppmPrint->setObjectName(QStringLiteral("ppmPrint"));
        for (const TYdPrintItem& item : Kind.PrintItems) {
            QAction* a = ppmPrint->addAction(U(item.Caption));
            a->setToolTip(U(item.Hint));
            // The handler keeps a reference to the element in Kind.PrintItems, so that list must
            // not change while the form lives.
            connect(a, &QAction::triggered, this, [this, &item] { UiSeams::Guard([this, &item] { Print(item); }); });
            // A filled form prints the saved rows of its own sheet; a blank one always.
            EnableWhen(a, [this, rows, page = item.Page] {
                return page < 0 || (page == pgcMain->currentIndex() && rows() && !HasUnsavedChanges());
            });
        }
        // The actions are updated just before the menu opens, so its entries match the current
        // sheet and unsaved state.
        connect(bbtnReport, &QPushButton::pressed, this, [this] {
            UpdateActions();
            ppmPrint->popup(bbtnReport->mapToGlobal(QPoint(0, 22)));
        });
    }
    bbtnReport->setFocusPolicy(Qt::NoFocus);
    pnlFunc->layout()->addWidget(bbtnReport);
    actReturn = AddPageAction("返回", "返回前一窗体", nullptr, {}, OnFuncPanelNoFocus);
    connect(actReturn, &QAction::triggered, this, [this] {
        UiSeams::Guard([this] {
            if (!AskSave())
                return;
            // The node is cleared and the page switched only after AskSave agrees; otherwise the
            // user stays with his edits.
            SetCurNode(nullptr);
            TargetPage = 0;
            SwitchPage();
        });
    });
    actSPView = AddPageAction("查看审核设置", "查看本校各项学籍变更的审核设置", &TYdBaseManForm::actSPViewExecute,
                              [this] { return CurNode.Level > 0; }, OnFuncPanelNoFocus);
    actHistory = AddPageAction("查看学生", "查看学生历史数据", &TYdBaseManForm::actHistoryExecute,
                                [this, rows] { return QuerySheetShown() ? rows() : CurNode.Level == 3; }, OnFuncPanelNoFocus);
}

TYdBaseManForm::~TYdBaseManForm() = default;

QString TYdBaseManForm::Title() const { return U(Kind.Page.Caption); }

QString TYdBaseManForm::KindWord() const { return YdData.KindName.isEmpty() ? U(Kind.Word) : YdData.KindName; }

// Returns the edits a user may fill in for this kind, found by leaving out the names in
// kBaseEdits. dmoMemo is not among those names, so the remark stays writable although yd::Edits
// adds it for every kind.
QList<QObject*> TYdBaseManForm::KindEdits() const
{
    QList<QObject*> edits;
    for (const EditDesc& e : Kind.Page.Edits) {
        if (std::find_if(std::begin(kBaseEdits), std::end(kBaseEdits),
                         [&e](const char* name) { return qstrcmp(name, e.Name) == 0; })
            != std::end(kBaseEdits))
            continue;
        if (QObject* edit = pnlData->findChild<QObject*>(QLatin1String(e.Name)))
            edits << edit;
    }
    return edits;
}

// ---- Loading

void TYdBaseManForm::OpenRecords(int AOpPending, int AOpCompleted)
{
    TClientDataSet* ds = PageSource ? PageSource->DataSet() : nullptr;
    if (!ds)
        return;
    // The visible sheet decides both the operation and the period. The completed list follows the
    // year and term boxes, the pending one stays with the current year and term whatever the boxes
    // show.
    const bool completed = QuerySheetShown();
    const int op = completed ? AOpCompleted : AOpPending;
    const QString year = completed ? cobXN->currentText() : CurrentSchoolYear();
    const QString term = completed ? cobXQ->currentText() : CurrentTerm();
    ds->SetData(teqa::openProc(protocol::open_xs_yd::Proc, op,
                               protocol::Values<protocol::open_xs_yd::Proc>{
                                   {"school", GetLevel1Code()}, {"grade", CurNode.GradeCode}, {"class", GetLevel2Code()},
                                   {"classname", GetLevel2Name()}, {"year", year}, {"term", term}}));
    // The descriptions are applied after the data is set and before the visibility changes below,
    // which are meant to override them.
    teqa::applyFieldDesc(Kind.Page, *ds);
    if (completed) {
        // The completed changes always show both numbers, the auxiliary one as it was before.
        for (const char* name : {"SFZ", "XJFH"})
            if (TField* field = ds->FindField(QLatin1String(name)))
                field->SetVisible(true);
        if (TField* field = ds->FindField(QStringLiteral("XJFH")))
            field->SetDisplayLabel(QStringLiteral("原学籍辅号"));
        // An empty label hides the column; any other text shows it under that label.
        for (const auto& [name, label] : Kind.QueryLabels)
            if (TField* field = ds->FindField(QLatin1String(name))) {
                field->SetVisible(*label);
                if (*label)
                    field->SetDisplayLabel(U(label));
            }
        return;
    }
    // The number column the settings choose for the grade, without the cache's "Calc".
    QString caption;
    QString fieldName;
    if (RemoteServerDataModule)
        RemoteServerDataModule->GetShowCodeSetting(CurNode.GradeCode, caption, fieldName);
    // The setting may name a calculated field of the navigation cache, while this dataset has the
    // plain one: XJFHCalc becomes XJFH. The number edit is then bound to the same field, so the
    // list and the panel show the same number.
    if (fieldName.endsWith(QLatin1String("Calc")))
        fieldName.chop(4);
    if (TField* field = ds->FindField(fieldName)) {
        field->SetVisible(true);
        cdbeXH->SetDataField(fieldName);
        cdbeXH->EditLabel()->SetCaption(caption);
    }
}

// The order matters: the records are opened first, the columns are arranged on the fields they
// brought, and the data source is attached again last.
void TYdBaseManForm::ReloadData()
{
    OpenRecords(Kind.OpPending, Kind.OpCompleted);
    ArrangeColumns();
    // The packet brought the fields: the hooks and required marks follow them.
    SetDataSource(PageSource);
}

void TYdBaseManForm::ArrangeColumns()
{
    TClientDataSet* ds = PageSource ? PageSource->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    // The lists show their columns in the kind's order, whatever order the server answers in;
    // what the kind does not describe (the county code, the entering school) is not shown.
    QList<TField*> described;
    for (const teqa::FieldDesc& f : Kind.Page.Fields)
        if (TField* field = ds->FindField(QLatin1String(f.Name)))
            described << field;
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (!described.contains(ds->Fields(i)))
            ds->Fields(i)->SetVisible(false);
    // The fields were collected as pointers beforehand, because their indexes shift while they are
    // being moved.
    for (int i = 0; i < described.size(); ++i)
        described.at(i)->SetIndex(i);
    // The names the kind lists for this sheet now move to the front. With described columns A, B,
    // C, D and the order C, A the list shows C, A, B, D. A name the dataset lacks uses up no
    // position.
    int at = 0;
    for (const char* name : QuerySheetShown() ? Kind.QueryOrder : Kind.PendingOrder)
        if (TField* field = ds->FindField(QLatin1String(name)))
            field->SetIndex(at++);
}

// Closes the list of the sheet that is not shown, because its records belong to the node being
// left and would otherwise reappear when the user changes sheets.
void TYdBaseManForm::NodeArriving()
{
    TDataSource* other = QuerySheetShown() ? dbgResult->DataSource() : dbgQuery->DataSource();
    if (other && other->DataSet() && other->DataSet()->Active())
        other->DataSet()->Close();
}

// Without a node only the title is shown. The student's name is added for a student's node on the
// pending sheet; in all other cases the school's name is, as the completed list is not tied to one
// student.
QString TYdBaseManForm::NodePanelCaption() const
{
    if (CurNode.Level < 1)
        return Title();
    if (CurNode.Level == 3 && PendingShown())
        return QStringLiteral("%1(%2)").arg(Title(), GetLevel3Name());
    return QStringLiteral("%1(%2)").arg(Title(), GetLevel1Name());
}

void TYdBaseManForm::ApplyNode()
{
    TManBase4Form::ApplyNode();
    // Lifts the lock DataSetAfterInsert puts on the grid.
    SetGridEnabled(dbgResult, true);
    // The list holds the whole school: the panel moves to the chosen student's registration
    // rather than go on showing the one chosen before.
    TClientDataSet* pending = DescribedData();
    // The cursor moves only in browse state, so a record being edited or inserted is not left by
    // this.
    if (CurNode.Level == 3 && pgcMain->currentIndex() == 0 && pending && pending->Active() && pending->State() == dsBrowse)
        pending->Locate(QStringLiteral("XH"), CurNode.Level3Code);
}

// ---- Registration

void TYdBaseManForm::InsertRegistration(TClientDataSet& DataSet)
{
    // The parameters are positional. The first three come from the node, and each later one is
    // read from the record field that bears the parameter's name. If the fourth name is XH, for
    // example, the fourth value is the record's XH. The procedure must therefore declare at least
    // those three, in this order.
    const protocol::Procedure& proc = *Kind.InsertProc;
    QVariantList values{GetLevel1Code(), GetLevel1Name(), GetLevel3Name()}; // school, schoolname, XM
    for (auto name = proc.Values.begin() + values.size(); name != proc.Values.end(); ++name)
        values << FieldText(DataSet, *name);
    teqa::execProc(proc, Kind.InsertOp, values);
}

void TYdBaseManForm::DeleteRegistration(int APageNo, TClientDataSet& DataSet)
{
    // Some kinds take the class name from the node, the others from the former class stored in the
    // record.
    const QString className = Kind.DeleteNodeClass ? GetLevel2Name() : FieldText(DataSet, "YBJ");
    const QVariantList values{FieldText(DataSet, "YXXDM"), GetLevel1Name(), className, FieldText(DataSet, "XM"),
                              FieldText(DataSet, "XH"),    FieldText(DataSet, "XN"), FieldText(DataSet, "XQ"), SysInfo.ServerDate,
                              SysInfo.UserName,       FieldText(DataSet, "SPLXM"), FieldText(DataSet, "GUID_ID")};
    // A DeleteOp of zero means the operation follows the sheet: actDeleteExecute passes 1 for the
    // pending sheet and 2 for the completed one.
    teqa::execProc(*Kind.DeleteProc, Kind.DeleteOp ? Kind.DeleteOp : APageNo, values);
}

void TYdBaseManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase4Form::DataSetAfterInsert(DataSet);
    // The values come from LoadedNode, the node the list was loaded for, so the new record matches
    // the list it is added to.
    const TNaviNode& node = LoadedNode;
    SetText(DataSet, "YXXDM", node.Level1Code);
    SetText(DataSet, "YBJBH", node.Level2Code);
    SetText(DataSet, "YBJ", node.Level2Name);
    if (TField* field = DataSet.FindField(QStringLiteral("YDRQ"))) {
        // The session date in the separator the date columns take.
        QString date = SysInfo.ServerDate.left(10);
        // A server date of 2024-03-05 08:00:00 has already been cut to its first ten characters
        // and becomes 2024/03/05; dots are replaced in the same way.
        date.replace(QLatin1Char('-'), QLatin1Char('/')).replace(QLatin1Char('.'), QLatin1Char('/'));
        if (!date.isEmpty())
            field->SetAsString(date);
    }
    SetText(DataSet, "XM", node.Level3Name);
    if (NaviDataModule) {
        SetText(DataSet, "SFZ", NaviDataModule->GetStudentSfz(node.Level3Code));
        SetText(DataSet, "XJFH", NaviDataModule->GetStudentXjfh(node.Level3Code));
        SetText(DataSet, "BNBH", NaviDataModule->GetStudentBnbh(node.Level3Code));
    }
    // The kind's defaults come last, so they win over the values prefilled above.
    for (const auto& [name, value] : Kind.Defaults)
        SetText(DataSet, name, U(value));
    const QList<QObject*> edits = KindEdits();
    // UpdatePanelState leaves the whole panel read-only; only the kind's own edits are opened for
    // the new record.
    SetControlsReadOnly(edits, false);
    for (QObject* edit : edits)
        if (auto* widget = qobject_cast<QWidget*>(edit))
            widget->setEnabled(true);
    // Keeps the user from moving to another row while the registration is unfinished. ApplyNode,
    // SaveData and actCancelExecute enable the grid again.
    SetGridEnabled(dbgResult, false);
}

void TYdBaseManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // Not the base's stamps: XGR and XGRQ name the reviewer in these lists.
    if (DataSet.State() != dsEdit && DataSet.State() != dsInsert)
        DataSet.Edit();
    StampPostedFlags(DataSet);
    CheckRequired(RequiredPanel());
}

// Posts the record locally, asks for confirmation, sends it, reloads, and judges the outcome from
// the reloaded list. If the user declines, SilentAbort is thrown before anything goes to the
// server, and the posted record stays in the local dataset.
void TYdBaseManForm::SaveData()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return;
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    // Both are read now because ReloadData replaces the records, and they are needed afterwards to
    // find and name the student.
    const QString xh = FieldText(*ds, "XH");
    const QString xm = FieldText(*ds, "XM");
    if (UiSeams::MessageDlg(QStringLiteral("您确实同意%1同学%2吗? 执行该操作后有可能不能恢复.").arg(xm, KindWord()),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        throw SilentAbort();
    InsertRegistration(*ds);
    ReloadData();
    ds = EditDataSet();
    SetGridEnabled(dbgResult, true);
    UpdatePanelState();
    // A student who is in the pending list after the reload still needs approval. If he is not
    // there, the code below treats the change as completed.
    if (ds && ds->Locate(QStringLiteral("XH"), xh)) {
        UiSeams::MessageDlg(
            QStringLiteral("已保存%1登记, 本次学籍变更需要经过上级部门审核才能正式完成!").arg(KindWord()),
            CcUi::mtInformation, QMessageBox::Yes);
        return;
    }
    // The change took effect at once: the student has left the class.
    if (ControlPanel)
        ControlPanel->RefreshIndexNode(CurNode, 2, 1);
    // The completed list was loaded before this change, so it is closed rather than left showing
    // old records.
    if (TClientDataSet* completed = dbgQuery->DataSource() ? dbgQuery->DataSource()->DataSet() : nullptr)
        completed->Close();
    if (ds)
        ds->First();
    const QString kind = KindWord();
    // The message names the tab to look in. For 学籍减少 the tab text uses only 减少, giving 已减少学生; any
    // other kind word is used whole, so 休学 gives 已休学学生.
    const QString word = kind == QStringLiteral("学籍减少") ? QStringLiteral("减少") : kind;
    UiSeams::MessageDlg(QStringLiteral("%1登记成功! \r\n请到\"已%2学生\"页面中查看。").arg(kind, word),
                        CcUi::mtInformation, QMessageBox::Yes);
}

// ---- Page

void TYdBaseManForm::AfterOpen()
{
    NodeCaption = Title();
    TManBase4Form::AfterOpen();
    UsesIndex = true;
}

// Fills the period boxes with the current year and term. OpenRecords reads them for the completed
// sheet, and the query action stays disabled while the year is empty.
void TYdBaseManForm::HandedOver()
{
    FillSchoolYearCombo(CurrentSchoolYear(), cobXN);
    FillTermCombo(CurrentTerm(), cobXQ);
}

// The sheet changes only if AskSaveEx allows it. Its message is shown separately, since it can be
// filled whatever the answer.
void TYdBaseManForm::pgcMainChanging(bool& AllowChange)
{
    QString message;
    AllowChange = AskSaveEx(pgcMain->tabText(pgcMain->currentIndex()), message);
    if (!message.isEmpty())
        UiSeams::MessageDlg(message, CcUi::mtError, QMessageBox::Ok);
}

// The panel is read-only in every state this is called for; DataSetAfterInsert then opens what a
// new registration needs. Existing records are therefore not edited here.
void TYdBaseManForm::UpdatePanelState() { SetContainerReadOnly(pnlData, true, BtnFaceColor()); }

// ---- Actions

void TYdBaseManForm::actInsertExecute()
{
    // Names TManBaseNormalForm's version directly, unlike actCancelExecute, which goes through
    // TManBase4Form.
    TManBaseNormalForm::actInsertExecute();
    TManBase2Form::FocusStudentName(cdbeSPM);
}

void TYdBaseManForm::actDeleteExecute()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除学生%1的%2申请吗?").arg(FieldText(*ds, "XM"), KindWord()),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The record is not removed locally. The server deletes it and the reload brings the new
    // state; the sheet index plus one is the operation for kinds without a DeleteOp.
    DeleteRegistration(pgcMain->currentIndex() + 1, *ds);
    ReloadData();
}

void TYdBaseManForm::actCancelExecute()
{
    TManBase4Form::actCancelExecute();
    // Cancelling ends the insert, so the list has to be usable again.
    SetGridEnabled(dbgResult, true);
}

void TYdBaseManForm::actSPLXExecute()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return;
    ShowYdSpStateForm(QStringLiteral("%1审核状态查看(%2)").arg(Title(), FieldText(*ds, "XM")), FieldText(*ds, "SPLXM"));
}

void TYdBaseManForm::actSPViewExecute() { ShowYdSpViewForm(GetLevel1Code(), GetLevel1Name(), CurNode.GradeCode); }

void TYdBaseManForm::actHistoryExecute()
{
    // On the pending sheet the student is the one of the current node. On the completed sheet he
    // is taken from the selected record, because the node may be a whole class or school there;
    // without a dataset both values are empty.
    QString xh = GetLevel3Code();
    QString xm = GetLevel3Name();
    QString scope = QStringLiteral("89");
    if (QuerySheetShown()) {
        TClientDataSet* ds = EditDataSet();
        xh = ds ? FieldText(*ds, "XH") : QString();
        xm = ds ? FieldText(*ds, "XM") : QString();
        scope = QStringLiteral("01");
    }
    ShowXsInfo(16, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), scope, xm, xh, QString());
}

void TYdBaseManForm::Print(const TYdPrintItem& AItem)
{
    // A negative page marks a blank form: it gets no dataset and the flag 是 in place of 否. A
    // filled form takes the dataset of the current sheet, which the menu has already checked to be
    // the item's own, with rows and nothing unsaved.
    const bool blank = AItem.Page < 0;
    TClientDataSet* ds = blank ? nullptr : EditDataSet();
    PrintYdDocument(ds, AItem.Kind, BoolToYesNo(IsVocationalHighClass(CurNode.GradeCode, CurNode.ClassKindCode)),
                    GetLevel1Code(), GetLevel1Name(), CurNode.GradeCode, SysInfo.XN, SysInfo.XQ, QStringLiteral("否"),
                    blank ? QStringLiteral("是") : QStringLiteral("否"), PrintExtra(AItem, blank));
}

