/*
 * Builds the page for student positions from one constant description: kPositions names the table,
 * fields, editors, columns and opening procedure, and the base form receives its address. The
 * constructor adds what the description does not hold, a pick button beside the position editor
 * and the condition for the history action. The pick action fetches the school's list, lets the
 * user choose, and writes the chosen text into the record being edited; it does not post, so
 * saving stays with the page's usual path.
 */
#include "termrecords/XsRZQKManFrm.h"

#include "core/StdGlbal.h"
#include "core/ProcCall.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/TermRecords.h"
#include "protocol/Core.h"
#include "protocol/Values.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"
#include "shell/SelectCodeFrm.h"

#include <QAction>
#include <QPushButton>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;

// Import kinds of the columns: 0 no check, 3 date.
const teqa::PageDesc kPositions = {
    .DataSet = "cdsXsRZQK",
    .TableName = "XS_RZQK",
    .Fields = termRecordFields({{"ID", "", ftAutoInc, 0, ffHidden},
                                {"XH", "档案号", ftString, 21, ffHidden},
                                {"XSZWSM", "担任职务", ftString, 20, 0, 0},
                                {"RZKSRQ", "任职开始日期", ftDate, 0, 0, 3},
                                {"RZJSRQ", "任职结束日期", ftDate, 0, 0, 3},
                                {"BZ", "备注", ftString, 200, 0, 0}}),
    .Edits = {{"cdbeXsZW", "XSZWSM", "职务", EditKind::Text, "", 0, 0},
              {"cdatRzSJB", "RZKSRQ", "任职起始日期", EditKind::Date, "", 1, 0},
              {"cdatRzSJE", "RZJSRQ", "任职结束日期", EditKind::Date, "", 1, 1},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 2, 0, 3}},
    .Columns = {{"SFZCalc"}, {"XJFHCalc"}, {"BNBHCalc"}, {"XMCalc"}, {"XSZWSM"}, {"RZKSRQ"}, {"RZJSRQ"}, {"BZ"}},
    .QueryColumns = {{"SFZ"}, {"XM"}, {"XN"}, {"XQ"}, {"NJSMLook"}, {"XSZWSM"}, {"RZKSRQ"}, {"RZJSRQ"}, {"BZ"},
                     {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}, {"BNBH"}, {"XJFH"}, {"LRXXMC"}},
    .Open = {&protocol::open_xs_rzqk::Proc, {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Grade}},
};
// Must stay below kPositions: objects at namespace scope are initialised from top to bottom within
// a file, so the description is filled before the entry is built from it.
const teqa::DescribedPageEntry kPositionsPage("TXsRZQKManForm", kPositions,
                                              {protocol::open_xs_rzqk::Entry, protocol::open_xs_rzqk::Query});

} // namespace

TXsRZQKManForm::TXsRZQKManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TTermRecordForm(AControlForm, AIndex, ASheet, &kPositions, QStringLiteral("学生任职情况"), 7),
      cdsXsRZQK(*DescribedData())
{
    // The condition also protects actZWExecute, which uses EditDataSet() without a null check and
    // needs a current record to write to.
    actZW = AddPageAction(QStringLiteral("选择"), QStringLiteral("选择职务"), &TXsRZQKManForm::actZWExecute,
                          [this] { return EditDataSet() && teqa::hasRows(*EditDataSet()) && !QuerySheetShown(); });
    actZW->setObjectName(QStringLiteral("actZW"));
    // History is shown for one student, whom ViewedStudent takes from the index node, so a
    // third-level node must be selected.
    EnableWhen(actHistory, [this] { return CurNode.Level == 3; });
    // "选择" sits at the end of the position it fills.
    QPushButton* select = ActionButton(actZW, pnlData);
    select->setObjectName(QStringLiteral("btnSelectZW"));
    // The editor is found by the name given in kPositions.Edits; renaming it there means renaming
    // it here too.
    teqa::placeBeside(findChild<TCcDBEdit*>(QStringLiteral("cdbeXsZW")), select);
}

void TXsRZQKManForm::actZWExecute()
{
    const QString school = GetLevel1Code();
    const QByteArray packet = teqa::openProc(protocol::pub_open_mb_data::Proc, protocol::pub_open_mb_data::Rows,
                                             protocol::Values<protocol::pub_open_mb_data::Proc>{
                                                 {"school", school}, {"year", CurrentSchoolYear()}, {"term", CurrentTerm()},
                                                 {"table", QStringLiteral("MB_XSZW")}});
    QString text;
    QString code;
    // Cancelling leaves the record untouched. On acceptance only the text is used; the code is
    // dropped, because the record has no field for it.
    if (SelectCode(packet, nullptr, QStringLiteral("MB_XSZW"), text, code, true, true, true, school, ImeName,
                   QStringLiteral("XSZW"), QStringLiteral("学生职务"))
        != QDialog::Accepted)
        return;
    TClientDataSet* ds = EditDataSet();
    // A field can be set only in an edit or insert state. A record already being inserted must
    // stay so, hence Edit() is called only from other states.
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    ds->FieldByName(QStringLiteral("XSZWSM"))->SetAsString(text);
}

bool TXsRZQKManForm::ViewedStudent(QString& AXh, QString& AName) const
{
    return NodeStudent(AXh, AName);
}
