/*
 * Registers punishments for a whole school at once and narrows the loaded rows to the node chosen
 * in the index. LoadNode fills StudentList first and the records second, since DataSetCalcFields
 * takes names and numbers from that list by XH. Starting an edit or an insert locks the grid; a
 * completed save or a cancel unlocks it, so the row under the edits stays the same in between.
 * SaveData checks the dates, asks before a punishment is cancelled, saves, reloads and drops the
 * query result. Deleting is limited to rows of the current school year and term.
 */
#include "termrecords/XsCFManFrm.h"

#include "core/DataUtils.h"
#include "platform/dataset/AppError.h"
#include "core/widgets/CcMaskEdit.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/MBDataIntf.h"
#include "shell/NaviDm.h"
#include "core/forms/UiSeams.h"
#include "core/ProcCall.h"
#include "shell/ManBase2Frm.h"
#include "shell/PageDesc.h"
#include "shell/DescribedPages.h"
#include "protocol/TermRecords.h"

#include <QComboBox>
#include <QTabWidget>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffRequired;

// Shared by the description and NodePanelCaption, so the sheet and the node panel show the same
// title.
const char* const kCaption = "学生处分登记";

// Import kinds of the columns: 0 no check, 3 date, 7 description.
const teqa::PageDesc kPunishments = {
    .DataSet = "cdsXsCF",
    .TableName = "XS_CF",
    .Fields = teqa::auditFields({{"ID", "", ftAutoInc, 0, ffHidden},
                                 {"XH", "档案号", ftString, 21, ffHidden},
                                 {"XSCFSM", "处分类型", ftString, 8, 0, 7},
                                 {"CFYYSM", "处分原因", ftString, 20, 0, 7},
                                 {"CFRQ", "处分日期", ftDate, 0, ffRequired, 3},
                                 {"DQRQ", "到期日期", ftDate, 0, 0, 3},
                                 {"CXRQ", "撤消日期", ftDate},
                                 {"SFCX", "是否撤消处分", ftString, 2},
                                 {"BZ", "备注", ftString, 200, 0, 0},
                                 {"XN", "处分学年", ftString, 9},
                                 {"XQ", "学期", ftString, 2},
                                 {"NJM", "", ftString, 2, ffHidden},
                                 {"NJSMLook", "处分年级", ftString, 20, ffLookup, -1, "NJ", "NJM"},
                                 {"BJMC", "现所在班级"},
                                 {"SXM", "", ftString, 6, ffHidden},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},
                                 {"GUID_ID", "", ftString, 36, ffHidden},
                                 {"LRXXMC", "录入学校名称", ftString, 60},
                                 {"XMCalc", "姓名", ftString, 30, ffCalculated},
                                 {"BNBHCalc", "班内编号", ftString, 30, ffCalculated | ffHidden},
                                 {"XJFHCalc", "学籍辅号", ftString, 30, ffCalculated | ffHidden},
                                 {"SFZCalc", "学籍主号", ftString, 30, ffCalculated | ffHidden},
                                 {"XM", "姓名"},
                                 {"SFZ", "学籍主号"},
                                 {"BNBH", "班内编号"},
                                 {"XJFH", "学籍辅号"}}),
    .Edits = {{"cdbeXSCF", "XSCFSM", "处分类型", EditKind::CodeHelp, "XSCF", 0, 0},
              {"cdbeCFYY", "CFYYSM", "处分原因", EditKind::CodeHelp, "CFYY", 0, 1},
              {"cdatCFRQ", "CFRQ", "处分日期", EditKind::Date, "", 1, 0},
              {"cdatDQRQ", "DQRQ", "到期日期", EditKind::AnyDate, "", 1, 1},
              {"cdatCXRQ", "CXRQ", "撤消日期", EditKind::Date, "", 1, 2},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 2, 0, 3}},
    .Columns = {{"SFZCalc"}, {"XJFHCalc"}, {"BNBHCalc"}, {"XMCalc"}, {"XSCFSM"}, {"CFYYSM"}, {"CFRQ"}, {"DQRQ"},
                {"CXRQ"}, {"SFCX"}, {"XN"}, {"XQ"}, {"BZ"}},
    .QueryColumns = {{"XH"}, {"SFZ"}, {"XM"}, {"NJSMLook"}, {"BJMC"}, {"XSCFSM"}, {"CFYYSM"}, {"CFRQ"},
                     {"DQRQ"}, {"CXRQ"}, {"SFCX"}, {"XN"}, {"XQ"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"},
                     {"BZ"}, {"BNBH"}, {"XJFH"}, {"LRXXMC"}},
    .Open = {&protocol::open_xs_cf::Proc, {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Grade}},
    // The fifth level is left as it is.
    .IndexLevels = {101, 201, 301, 401, -1},
    .Caption = kCaption,
    .Info = "提示: 如要撤消处分，请填写撤消日期。增加记录前请先在左边索引选中学生。",
};
// Ties the class name to the description and to the entry and query ops of open_xs_cf. A third op
// of the same procedure, Students, is called by LoadNode itself.
const teqa::DescribedPageEntry kPunishmentsPage("TXsCFManForm", kPunishments, {protocol::open_xs_cf::Entry, protocol::open_xs_cf::Query});

} // namespace

// The base builds the page from kPunishments before cdsXsCF is bound to its data set; the body
// then changes what the base has set up.
TXsCFManForm::TXsCFManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TTermRecordForm(AControlForm, AIndex, ASheet, &kPunishments, QStringLiteral("学生处分"), 4), cdsXsCF(*DescribedData())
{
    StudentList.SetName(QStringLiteral("StudentList"));
    // School, class and student nodes show the school's rows, loaded again only for another school.
    DataLevels = nlSchool | nlClass | nlStudent;
    // Since moving between nodes of one school does not load again, FilterNode has to narrow the
    // rows to the chosen student.
    ReloadScope = rsSchool;
    pgcMain->setTabText(1, QStringLiteral("按学年查询"));
    cobXQ->hide();
    actReturn = AddReturnAction();
    const auto open = [this] { return EditDataSet() && EditDataSet()->Active(); };
    // A new row needs a student to belong to, hence level 3. IsModified keeps a second insert from
    // starting while changes are still unsaved.
    EnableWhen(actInsert, [this, open] { return open() && CurNode.Level == 3 && !QuerySheetShown() && !IsModified(); });
    // No level is required here, unlike for insert: the student is read from the current row, so
    // an open set with at least one row is enough.
    EnableWhen(actHistory, [this, open] { return open() && !EditDataSet()->IsEmpty(); });
}

// The list must be in place before ReloadData, because the calculated columns of the loaded
// records are looked up in it. School year and term go in empty; the arguments follow the order of
// the description's Open entry: school, class, school year, term, grade.
void TXsCFManForm::LoadNode()
{
    StudentList.SetData(teqa::openProc(protocol::open_xs_cf::Proc, protocol::open_xs_cf::Students,
                                       {GetLevel1Code(), GetLevel2Code(), QString(), QString(), CurNode.GradeCode}));
    ReloadData();
}

void TXsCFManForm::FilterNode(TClientDataSet* ADataSet)
{
    if (!ADataSet)
        return;
    // On the entry sheet a student node shows that student's rows alone. In the other cases the
    // filter is taken off, which also brings back the full school after a student node was left.
    if (CurNode.Level == 3 && !QuerySheetShown()) {
        ADataSet->SetFilter(FilterEquals(QStringLiteral("XH"), GetLevel3Code()));
        ADataSet->SetFiltered(true);
        return;
    }
    ADataSet->SetFiltered(false);
    // The query sheet keeps its whole result and only moves to the student's first row; if he has
    // none there, Locate finds nothing and the rows stay as they are.
    if (CurNode.Level == 3)
        ADataSet->Locate(QStringLiteral("XH"), GetLevel3Code());
}

QString TXsCFManForm::NodePanelCaption() const
{
    const QString caption = QString::fromUtf8(kCaption);
    switch (CurNode.Level) {
    case 1:
    // The three values go into one arg call, which replaces the placeholders in a single pass, so
    // a percent sign in a name is not taken for another placeholder.
    case 2: return QStringLiteral("%1(%2%3)").arg(caption, GetLevel1Name(), GetLevel2Name());
    case 3: return QStringLiteral("%1(%2)").arg(caption, GetLevel3Name());
    default: return caption;
    }
}

// Fills the display columns of one record from StudentList, keyed by XH. Without an open list or a
// matching student it returns early and sets nothing.
void TXsCFManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    TField* xh = DataSet.FindField(QStringLiteral("XH"));
    if (!DataSet.Active() || !xh || !StudentList.Active())
        return;
    // The result holds the values in the order of the field list given here: 0 is XM, 1 XJFH, 2
    // SFZ, 3 BNBH and 4 XBM. The names array and the index 4 below depend on that order, so all
    // three change together.
    const QVariant found =
        StudentList.Lookup(QStringLiteral("XH"), xh->AsString(), QStringLiteral("XM;XJFH;SFZ;BNBH;XBM"));
    if (!found.isValid())
        return;
    const QVariantList values = found.toList();
    const char* names[] = {"XMCalc", "XJFHCalc", "SFZCalc", "BNBHCalc"};
    for (int i = 0; i < 4; ++i)
        if (TField* field = DataSet.FindField(QLatin1String(names[i])))
            field->SetAsString(values.value(i).toString());
    // Written only where the data set has such a field; code "0" shows as 男, any other value as 女.
    if (TField* xb = DataSet.FindField(QStringLiteral("XBCalc")))
        xb->SetAsString(values.value(4).toString() == QLatin1String("0") ? QStringLiteral("男") : QStringLiteral("女"));
}

// Completes StudentList before the base handler runs, then gives the new row its starting values
// and locks the grid until it is saved or cancelled.
void TXsCFManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // A student new to the list (entered after the load) is taken from the navigator's cache.
    const QString xh = LoadedNode.Level3Code;
    // The order of the tests matters: the list is searched only when open, and the navigator's
    // module is used only when it exists. A student already in the list is not added twice.
    if (StudentList.Active() && NaviDataModule && !StudentList.Locate(QStringLiteral("XH"), xh)) {
        TClientDataSet& cache = NaviDataModule->GetLocalStudents();
        if (cache.Active() && cache.Locate(QStringLiteral("XH"), xh)) {
            StudentList.Append();
            for (const char* name : {"XH", "XM", "XJFH", "SFZ", "BNBH", "XBM"})
                if (TField* to = StudentList.FindField(QLatin1String(name)))
                    if (TField* from = cache.FindField(QLatin1String(name)))
                        to->SetAsString(from->AsString());
            StudentList.Post();
            // Folds the added row into the list's base data, so that it does not remain there as a
            // pending change.
            StudentList.MergeChangeLog();
        }
    }
    TManBase4Form::DataSetAfterInsert(DataSet);
    // A new punishment starts as not cancelled; SaveData turns this to 是 after the user has
    // confirmed.
    DataSet.FieldByName(QStringLiteral("SFCX"))->SetAsString(QStringLiteral("否"));
    SetGridEnabled(dbgResult, false);
}

void TXsCFManForm::DataSetBeforeEdit(TClientDataSet&)
{
    // While a row is edited the grid cannot move to another; saving and 取消 enable it again.
    SetGridEnabled(dbgResult, false);
}

void TXsCFManForm::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    // The edits need a current record and a node from level 1 to 3; if either is missing, the
    // panel is read-only.
    const bool readOnly = !ds || !ds->Active() || ds->IsEmpty() || CurNode.Level < 1 || CurNode.Level > 3;
    TManBase2Form::SetStudentPanelReadOnly(pnlData, readOnly, cdbeXH, cdbeXM);
}

// Each refusal leaves by an exception before the base save, so the row stays in edit state and the
// grid stays locked until the user corrects or cancels.
void TXsCFManForm::SaveData()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active())
        return;
    // The dates as their "yyyy/MM/dd" texts show them; an empty punishment date is the required
    // check's business.
    const auto date = [&](const char* field) { return QDate::fromString(FieldText(*ds, field), QStringLiteral("yyyy/MM/dd")); };
    const QString cxrq = FieldText(*ds, "CXRQ");
    const protocol::PunishmentDatesFault fault = protocol::PunishmentDatesFaultOf(date("CFRQ"), date("DQRQ"), date("CXRQ"));
    // The fault names the field it concerns, and the edits are named after their fields: CFRQ
    // leads to cdatCFRQ, the widget handed over with the message.
    Check(!fault.Message.isEmpty(), fault.Message, findChild<QWidget*>(QStringLiteral("cdat") + QLatin1String(fault.Field)));
    // The question concerns an existing record on the entry sheet that carries a cancellation
    // date. A row being inserted is in dsInsert and passes without it.
    if (!QuerySheetShown() && ds->State() == dsEdit && !cxrq.isEmpty()) {
        // The record's own checks come before the question: a refusal after "是" would have asked
        // for nothing.
        DataSetBeforePost(*ds);
        if (UiSeams::MessageDlg(QStringLiteral("确实要撤消该生的处分吗？撤消后将不能再看到该学生的处分信息。"),
                                CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            throw SilentAbort();
        // Set only after the answer 是, so a declined question leaves the mark as it was.
        ds->FieldByName(QStringLiteral("SFCX"))->SetAsString(QStringLiteral("是"));
    }
    TManBase4Form::SaveData();
    // The reload comes after the save, and the grid is released last, when the fresh rows are in
    // place.
    ReloadData();
    SetGridEnabled(dbgResult, true);
    // An earlier query result may still show the record as it was before the save, so it is closed
    // and has to be asked for again.
    if (TClientDataSet* query = DescribedQuery())
        query->Close();
}

void TXsCFManForm::actDeleteExecute()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // One difference is enough to refuse: a row of the same term number but an earlier school year
    // is not deleted. The test comes before the base delete, so a refused row stays untouched.
    Check(FieldText(*ds, "XN") != CurrentSchoolYear() || FieldText(*ds, "XQ") != CurrentTerm(),
          QStringLiteral("操作失败！不能删除非当前学期的记录，如要撤消处分，请填写撤消日期。"), nullptr);
    TManBase4Form::actDeleteExecute();
}

// The base cancels first; the grid is released only afterwards, when moving to another row can no
// longer disturb the edit.
void TXsCFManForm::actCancelExecute()
{
    TManBase4Form::actCancelExecute();
    SetGridEnabled(dbgResult, true);
}

// Reads the student from the current row, because a school or class node shows rows of many
// students. Without a current row it returns false and leaves both output values alone.
bool TXsCFManForm::ViewedStudent(QString& AXh, QString& AName) const
{
    TClientDataSet* ds = EditDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return false;
    AXh = FieldText(*ds, "XH");
    // The query sheet's rows carry the name; the entry sheet's take it from the student list.
    AName = FieldText(*ds, QuerySheetShown() ? "XM" : "XMCalc");
    return true;
}
