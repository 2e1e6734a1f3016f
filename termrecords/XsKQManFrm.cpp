/*
 * Edits attendance as a number beside a unit, while the record stores both as one text per kind.
 * PresetRow splits the stored texts into the Tmp fields and the unit lists when a working row is
 * built; DataSetBeforePost checks the numbers and joins them with the units again before the row
 * is posted. The units live only in the combo boxes in between, so a change of unit has to put the
 * row into edit state by hand. kKinds and UnitLists run in parallel, and the loops rely on the
 * same index meaning the same kind in both.
 */
#include "termrecords/XsKQManFrm.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/HealthRules.h"
#include "protocol/TermRecords.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"
#include "protocol/SchoolCode.h"

#include <QComboBox>

namespace {

namespace kq = protocol::open_xs_kq;
using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;

const QStringList& kUnits = protocol::health::AttendanceUnits();

// The six kinds: the stored field, its number edit, its label and its first unit.
struct TKind {
    const char* Field;
    const char* Edit;
    const char* Label;
    // An index into kUnits, used as the list's choice until a record brings its own unit.
    int Unit;
};
// The constructor adds one unit list per entry in this order. The edit names must match those in
// kAttendance.Edits.
const TKind kKinds[] = {{"SJ", "cdbeSJ", "事假", 0}, {"BJ", "cdbeBJ", "病假", 0}, {"QK", "cdbeQK", "缺课", 1},
                        {"KK", "cdbeKK", "旷课", 1}, {"CD", "cdbeCD", "迟到", 2}, {"ZT", "cdbeZT", "早退", 2}};

// SJ gives TmpSJ, the field that the edit cdbeSJ is bound to in the description; the prefix has to
// stay the same in both places.
QString TmpField(const TKind& AKind) { return QStringLiteral("Tmp") + QLatin1String(AKind.Field); }

// Import kinds of the columns: 0 no check.
const teqa::PageDesc kAttendance = {
    .DataSet = "cdsXsKQ",
    .TableName = "XS_KQ",
    .Fields = termRowFields({{"ID", "", ftAutoInc, 0, ffHidden},
                             {"XH", "档案号", ftString, 21, ffHidden},
                             {"XN", "学年", ftString, 9, ffHidden},
                             {"XQ", "学期", ftString, 2, ffHidden},
                             {"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
                             {"SJ", "事假", ftString, 20, 0, 0},
                             {"BJ", "病假", ftString, 20, 0, 0},
                             {"QK", "缺课", ftString, 20, 0, 0},
                             {"KK", "旷课", ftString, 20, 0, 0},
                             {"CD", "迟到", ftString, 20, 0, 0},
                             {"ZT", "早退", ftString, 20, 0, 0},
                             {"BZ", "缺课情况", ftString, 400, 0, 0}}),
    .Edits = {{"cdbeSJ", "TmpSJ", "事假", EditKind::Text, "", 0, 0},
              {"cdbeBJ", "TmpBJ", "病假", EditKind::Text, "", 0, 1},
              {"cdbeQK", "TmpQK", "缺课", EditKind::Text, "", 1, 0},
              {"cdbeKK", "TmpKK", "旷课", EditKind::Text, "", 1, 1},
              {"cdbeCD", "TmpCD", "迟到", EditKind::Text, "", 2, 0},
              {"cdbeZT", "TmpZT", "早退", EditKind::Text, "", 2, 1},
              {"dmoMemo", "BZ", "缺课情况", EditKind::Memo, "", 3, 0, 2}},
    .QueryColumns = {{"BNBH"}, {"XM"}, {"SJ"}, {"BJ"}, {"QK"}, {"KK"}, {"CD"}, {"ZT"}, {"BZ"}, {"LRR"}, {"LRRQ"},
                     {"XGR"}, {"XGRQ"}, {"SFZ"}, {"XJFH"}},
    .Open = {&kq::Proc, {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Student, Arg::Grade}},
    .IndexLevels = {101, 201, 301, 401, 0},
    .Caption = "学生考勤登记",
};
const teqa::DescribedPageEntry kAttendancePage("TXsKQManForm", kAttendance, {kq::OfTerm, kq::Query});

} // namespace

TKqAmount SplitKqAmount(const QString& AValue)
{
    const protocol::health::Amount amount = protocol::health::SplitAmount(AValue);
    return {amount.Number, amount.Unit};
}

// A unit without a number is not stored: "2" and "天" give "2天", while an empty number gives an
// empty text whatever the unit.
QString JoinKqAmount(const QString& ANumber, const QString& AUnit)
{
    return ANumber.isEmpty() ? QString() : ANumber + AUnit;
}

TXsKQManForm::TXsKQManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TTermRecordRowForm(AControlForm, AIndex, ASheet, &kAttendance, QStringLiteral("学生考勤"), 10, kq::Query,
                         QStringLiteral("确实要删除当前学生的考勤信息吗?")),
      cdsXsKQ(*DescribedData())
{
    // The numbers being edited: never stored, never sent.
    for (const TKind& kind : kKinds)
        cdsXsKQ.AddField(TmpField(kind), ftString, 20, fkInternalCalc);
    // Builds the unit list for each kind next to its number edit and appends it to UnitLists,
    // which gives it the index of its kind.
    for (const TKind& kind : kKinds) {
        TCcDBEdit* number = Edit(kind.Edit);
        number->SetKeySet(ksReal);
        auto* units = new QComboBox(pnlData);
        units->setObjectName(QStringLiteral("cob") + QLatin1String(kind.Field));
        units->addItems(kUnits);
        units->setCurrentIndex(kind.Unit);
        units->setFixedWidth(56);
        teqa::placeBeside(number, units);
        // A unit changed alone is a change of the row.
        connect(units, &QComboBox::activated, this, [this] {
            // The activated signal comes from the user's choice alone, so the units set by
            // PresetRow do not mark a fresh row as changed. A row already in edit or insert state
            // needs no second Edit.
            if (cdsXsKQ.Active() && !cdsXsKQ.IsEmpty() && cdsXsKQ.State() == dsBrowse)
                cdsXsKQ.Edit();
            UpdateActions();
        });
        UnitLists << units;
    }
}

// Fills the parts of the working row that have no stored field of their own: the Tmp numbers and
// the unit lists.
void TXsKQManForm::PresetRow(TClientDataSet& ARow, bool AStored)
{
    // Without a record the class's first record of the term presets the units, never the numbers.
    const bool defaults = !AStored && teqa::hasRows(TermDefaults);
    for (int i = 0; i < UnitLists.size(); ++i) {
        const TKind& kind = kKinds[i];
        // Three sources in turn: the student's own record, the class's first record, or an empty
        // text when there is neither.
        const QString value = AStored ? FieldText(StoredRecord, kind.Field) : defaults ? FieldText(TermDefaults, kind.Field) : QString();
        const TKqAmount amount = SplitKqAmount(value);
        // A value without a unit leaves the list at its present choice.
        if (!amount.Unit.isEmpty())
            UnitLists[i]->setCurrentText(amount.Unit);
        // Numbers are taken from the student's own record only; otherwise the Tmp fields stay
        // empty and someone else's count does not appear as his.
        if (AStored)
            ARow.FieldByName(TmpField(kind))->SetAsString(amount.Number);
    }
}

void TXsKQManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TTermRecordRowForm::DataSetBeforePost(DataSet);
    // Lessons and times are counted whole, and no count runs past the rule the server holds too.
    for (int i = 0; i < UnitLists.size(); ++i) {
        const TKind& kind = kKinds[i];
        const QString fault = protocol::health::AttendanceNumberFault(
            QString::fromUtf8(kind.Label), FieldText(DataSet, TmpField(kind).toLatin1().constData()).trimmed(), UnitLists[i]->currentText());
        Check(!fault.isEmpty(), fault, Edit(kind.Edit));
    }
    // From here on the row carries the joined texts; an emptied number clears its stored field
    // through JoinKqAmount.
    for (int i = 0; i < UnitLists.size(); ++i) {
        const TKind& kind = kKinds[i];
        DataSet.FieldByName(QLatin1String(kind.Field))
            ->SetAsString(JoinKqAmount(FieldText(DataSet, TmpField(kind).toLatin1().constData()), UnitLists[i]->currentText()));
    }
}

void TXsKQManForm::UpdatePanelState()
{
    TTermRecordRowForm::UpdatePanelState();
    // The unit lists are bound to no field, so they are switched here: usable on the entry sheet,
    // with a working row present and a student node chosen.
    const bool editable = !QuerySheetShown() && teqa::hasRows(cdsXsKQ) && CurNode.Level == 3;
    for (QComboBox* units : UnitLists)
        units->setEnabled(editable);
}
