/*
 * Lets a school compare the two entries of a subject row by row and settle one final score per
 * candidate. LoadSubject builds an empty cdsCheck; actXDExecute fills it from the server and reads
 * both stored entries into cdsFirst and cdsSecond. The final scores come from typing, TakeEntry or
 * TakeAgreeing, and DataSetBeforePost checks them and derives the total from the parts. SaveData
 * has ApplyFinal write them into both entries, so the comparison must run before a save. The mode
 * buttons, read through TotalMode, decide which server operations, columns and checks apply.
 */
#include "exam/MkCheckMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "exam/MkScores.h"
#include "protocol/ExamExempt.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using teqa::ffHidden;
namespace jd = protocol::open_hk_mkfsjd;

// Passed to the base form for cdsCheck and read again in LoadSubject to create the fields. The
// scores are texts, so an empty score stays distinct from 0 and the marks -1 and -2 fit the same
// field.
const teqa::PageDesc kCheck = {
    .DataSet = "cdsCheck",
    .Fields = {{"KH", "考号", ftString, 12},
               {"KG1", "客观分1", ftString, 5},
               {"ZG1", "主观分1", ftString, 5},
               {"ZF1", "总分1", ftString, 5},
               {"KG2", "客观分2", ftString, 5},
               {"ZG2", "主观分2", ftString, 5},
               {"ZF2", "总分2", ftString, 5},
               {"LastKG", "最后客观分", ftString, 5},
               {"LastZG", "最后主观分", ftString, 5},
               {"Last", "最后总分", ftString, 5},
               {"ISJD", "", ftString, 1, ffHidden},
               {"JDR", "", ftString, 30, ffHidden},
               {"JDRQ", "", ftDateTime, 0, ffHidden}},
    .Columns = {{"KH", "考号", 77},        {"KG1", "客观分1", 64}, {"KG2", "客观分2", 64}, {"LastKG", "最后客观分", 80},
                {"ZG1", "主观分1", 64},    {"ZG2", "主观分2", 64}, {"LastZG", "最后主观分", 80}, {"ZF1", "总分1", 64},
                {"ZF2", "总分2", 64},      {"Last", "最后总分", 80}},
};

// Finds a column by its field name without regard to case; null when the grid has none, which the
// callers test.
TColumnEh* ColumnOf(TDBGridEh* grid, const char* field)
{
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Column(i)->FieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return grid->Column(i);
    return nullptr;
}

void SetText(TClientDataSet& ds, const char* field, const QString& text) { ds.FieldByName(QLatin1String(field))->SetAsString(text); }

const QColor kDifferingRow(255, 255, 160);

// Both entries hold the same scores (the totals alone in total mode), as "text" reads a column;
// a missing entry agrees with nothing.
template <class F>
bool Agree(const F& text, bool ATotalMode)
{
    const auto canonical = [&](const char* f) { return MkCanonical(text(f).trimmed()); };
    // The total must be present: two empty totals would be equal, yet such a row has nothing to
    // take.
    bool same = !canonical("ZF1").isEmpty() && canonical("ZF1") == canonical("ZF2");
    // Equal totals can hide different parts: 40 + 45 and 50 + 35 both give 85, so they agree in
    // total mode and differ here. Two empty parts count as equal.
    if (!ATotalMode)
        same = same && canonical("KG1") == canonical("KG2") && canonical("ZG1") == canonical("ZG2");
    return same;
}

} // namespace

// cdsCheck is a reference to the dataset of the base form, so the base must be constructed first.
TMkCheckManForm::TMkCheckManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMkStepForm(AControlForm, AIndex, ASheet, &kCheck), cdsCheck(*DescribedData())
{
    auto* layout = new QVBoxLayout(pnlData);
    auto* group = new QGroupBox(QStringLiteral("校对模式"), pnlData);
    auto* row = new QHBoxLayout(group);
    rabZF = new QRadioButton(QStringLiteral("仅校对总分"), group);
    rabZF->setObjectName(QStringLiteral("rabZF"));
    rabZKG = new QRadioButton(QStringLiteral("校对主客观分"), group);
    rabZKG->setObjectName(QStringLiteral("rabZKG"));
    rabZKG->setChecked(true);
    row->addWidget(rabZF);
    row->addWidget(rabZKG);
    row->addStretch(1);
    layout->addWidget(group);
    // The two buttons exclude each other, so the toggled signal of rabZF reports a change in
    // either direction.
    connect(rabZF, &QRadioButton::toggled, this, [this] { UiSeams::Guard([this] { ModeChanged(); }); });

    HideBaseActions({actInsert, actDelete, actCancel});
    // Rows come from the comparison alone, so inserting and deleting are switched off as well as
    // hidden.
    EnableWhen({actInsert, actDelete}, [] { return false; });
    const auto rows = [this] { return teqa::hasRows(cdsCheck); };
    EnableWhen(actSave, [this, rows] { return rows() && IsModified(); });
    PlaceButton(actReturn, OnFuncPanel);
    // Asks for no rows, unlike the three actions below, since this action is what brings the rows
    // in.
    actXD = AddPageAction(QStringLiteral("校对(D)"), QStringLiteral("校对(Ctrl+D)"), [this] { actXDExecute(); },
                          [this] { return !CurNode.Level2Code.isEmpty(); }, OnFuncPanel);
    actFirst = AddPageAction(QStringLiteral("取第一次"), QString(), [this] { TakeEntry(1); }, rows, OnFuncPanel);
    actSecond = AddPageAction(QStringLiteral("取第二次"), QString(), [this] { TakeEntry(2); }, rows, OnFuncPanel);
    actAgreeing = AddPageAction(QStringLiteral("取一致成绩"), QStringLiteral("两次登分一致的考生全部取其成绩"), [this] { TakeAgreeing(); },
                                rows, OnFuncPanel);
    // The rows whose two entries differ are the ones to look at.
    dbgResult->OnGetCellParams = [this](TDBGridEh& g, int row, int, TCellParamsEh& params) {
        // The row being painted is read through the grid, because the dataset's cursor need not
        // stand on it. The mode is asked at each call, so a repaint after a mode change colours by
        // the new rule.
        if (!Agree([&](const char* f) { return g.CellValue(row, QLatin1String(f)).toString(); }, TotalMode()))
            params.Background = kDifferingRow;
    };
}

// Same rule as the row colouring, but read from the dataset's current record; actXDExecute counts
// with it and TakeAgreeing selects with it.
bool TMkCheckManForm::EntriesAgree(const TClientDataSet& ARow) const
{
    return Agree([&](const char* f) { return FieldText(ARow, f); }, TotalMode());
}

// Walks the whole dataset and fills the final scores where EntriesAgree holds and Last is still
// empty. Each Post runs DataSetBeforePost, so scores taken in bulk pass the same checks as typed
// ones.
void TMkCheckManForm::TakeAgreeing()
{
    // The rows already settled keep their final scores.
    const int at = cdsCheck.RecNo();
    for (cdsCheck.First(); !cdsCheck.Eof(); cdsCheck.Next()) {
        if (!EntriesAgree(cdsCheck) || !FieldText(cdsCheck, "Last").trimmed().isEmpty())
            continue;
        cdsCheck.Edit();
        // In parts mode the parts are what counts: the post derives Last from them again.
        if (!TotalMode()) {
            SetText(cdsCheck, "LastKG", FieldText(cdsCheck, "KG1"));
            SetText(cdsCheck, "LastZG", FieldText(cdsCheck, "ZG1"));
        }
        SetText(cdsCheck, "Last", FieldText(cdsCheck, "ZF1"));
        cdsCheck.Post();
    }
    // The walk moved the cursor; it goes back to the row the user was on.
    cdsCheck.SetRecNo(at);
}

bool TMkCheckManForm::TotalMode() const { return rabZF->isChecked(); }

void TMkCheckManForm::CloseStepData()
{
    cdsCheck.Close();
    cdsFirst.Close();
    cdsSecond.Close();
    // The mode returns to its default together with the data, so the next subject starts like the
    // first.
    rabZKG->setChecked(true);
}

// Rebuilds cdsCheck as an empty dataset with the fields of kCheck. No candidate is read here; the
// rows arrive with actXDExecute, which relies on the dataset being open.
void TMkCheckManForm::LoadSubject()
{
    UnhookDataSet(&cdsCheck);
    cdsCheck.Close();
    // Definitions left from an earlier subject would otherwise be added a second time.
    cdsCheck.FieldDefs().Clear();
    for (const teqa::FieldDesc& f : kCheck.Fields)
        cdsCheck.FieldDefs().Add(QLatin1String(f.Name), f.Type, f.Width);
    cdsCheck.CreateDataSet();
    teqa::applyFieldDesc(kCheck, cdsCheck);
    RehookDataSet(&cdsCheck, false);
    SetDataSource(EditSource);
    dbgResult->ColumnsChanged();
    ModeChanged();
}

void TMkCheckManForm::UpdatePanelState()
{
    SetContainerReadOnly(pnlMain, CurNode.Level != 2, BtnFaceColor());
}

// Adapts the columns to the mode and leaves the rows alone: the scores shown are those of the last
// comparison.
void TMkCheckManForm::ModeChanged()
{
    const bool total = TotalMode();
    for (const char* part : {"KG1", "ZG1", "LastKG", "KG2", "ZG2", "LastZG"})
        if (TColumnEh* c = ColumnOf(dbgResult, part))
            c->Visible = !total;
    for (const char* loaded : {"KH", "KG1", "ZG1", "ZF1", "KG2", "ZG2", "ZF2"})
        if (TColumnEh* c = ColumnOf(dbgResult, loaded)) {
            c->ReadOnly = true;
            c->Color = BtnFaceColor();
        }
    // Last takes typing in total mode. In parts mode LastKG and LastZG are typed instead, and a
    // typed total would be overwritten by DataSetBeforePost.
    if (TColumnEh* last = ColumnOf(dbgResult, "Last")) {
        last->ReadOnly = !total; // derived from the parts
        last->Color = total ? QColor(Qt::white) : BtnFaceColor();
    }
    dbgResult->ColumnsChanged();
}

// Reads three results for the same subject and school: the comparison for the grid and the stored
// rows of both entries for ApplyFinal. The mode picks the totals or the parts variant of all
// three, so they match.
void TMkCheckManForm::actXDExecute()
{
    const auto open = [this](int op) {
        return teqa::openWhole(jd::Proc, {op, SubjectCode, SubjectCategory, CurNode.Level1Code, QString()});
    };
    const bool total = TotalMode();
    TClientDataSet compared;
    compared.SetData(open(total ? jd::CompareTotals : jd::Compare));
    // With the handlers on, Append would reach DataSetAfterInsert, which cancels a row whose KH is
    // still empty, and no row could be filled.
    UnhookDataSet(&cdsCheck);
    cdsCheck.EmptyDataSet();
    for (compared.First(); !compared.Eof(); compared.Next()) {
        cdsCheck.Append();
        // The final scores are not among the copied fields, so a row starts unsettled even if its
        // ISJD says it was proofread.
        for (const char* f : {"KH", "KG1", "ZG1", "ZF1", "KG2", "ZG2", "ZF2", "ISJD"})
            SetText(cdsCheck, f, FieldText(compared, f));
        cdsCheck.Post();
    }
    RehookDataSet(&cdsCheck, true);
    cdsFirst.SetData(open(total ? jd::FirstTotals : jd::FirstRows));
    cdsSecond.SetData(open(total ? jd::SecondTotals : jd::SecondRows));
    cdsCheck.First();
    UpdateActions();
    int differing = 0;
    // The count follows the rule of the coloured rows, so the number in the message matches what
    // the grid shows.
    for (cdsCheck.First(); !cdsCheck.Eof(); cdsCheck.Next())
        differing += EntriesAgree(cdsCheck) ? 0 : 1;
    cdsCheck.First();
    dbgResult->viewport()->update();
    UiSeams::MessageDlg(QStringLiteral("校对已完成!共%1名考生，其中%2名考生两次登分不一致(已用黄色标出)。").arg(cdsCheck.RecordCount()).arg(differing),
                        CcUi::mtInformation, QMessageBox::Ok);
}

// Copies one entry's scores into the final fields of the current row; an AEntry of 1 means the
// first entry, other values the second. Repeated clicks work down the list, since the cursor moves
// on each time.
void TMkCheckManForm::TakeEntry(int AEntry)
{
    const char* kg = AEntry == 1 ? "KG1" : "KG2";
    const char* zg = AEntry == 1 ? "ZG1" : "ZG2";
    const char* zf = AEntry == 1 ? "ZF1" : "ZF2";
    cdsCheck.Edit();
    if (!TotalMode()) {
        SetText(cdsCheck, "LastKG", FieldText(cdsCheck, kg));
        SetText(cdsCheck, "LastZG", FieldText(cdsCheck, zg));
    }
    SetText(cdsCheck, "Last", FieldText(cdsCheck, zf));
    // Moving on posts the row through its check; on the last row it is posted in place.
    const int before = cdsCheck.RecNo();
    cdsCheck.Next();
    // Next on the last row leaves RecNo unchanged. The state is tested as well, because Next may
    // have posted the row already.
    if (cdsCheck.RecNo() == before && (cdsCheck.State() == dsEdit))
        cdsCheck.Post();
}

void TMkCheckManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TMkStepForm::DataSetAfterInsert(DataSet);
    // The grid takes no rows of its own.
    if (FieldText(DataSet, "KH").isEmpty())
        DataSet.Cancel();
}

// Guards a final score, whether typed or taken: a thrown AppError keeps the row from being posted.
// In parts mode it also sets Last, trying in this order equal marks, refused pairs and the sum,
// and leaving it empty otherwise.
void TMkCheckManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TMkStepForm::DataSetBeforePost(DataSet);
    if (TotalMode()) {
        CheckFinalScore(FieldText(DataSet, "Last").trimmed());
        return;
    }
    const QString kg = FieldText(DataSet, "LastKG").trimmed(), zg = FieldText(DataSet, "LastZG").trimmed();
    CheckFinalScore(kg);
    CheckFinalScore(zg);
    // A mark is not a number to add: -1 in both parts gives -1, where a sum would give -2, the
    // other mark. This is why the marks are handled before the addition.
    for (const char* mark : {"-2", "-1"}) {
        if (kg == QLatin1String(mark) && zg == QLatin1String(mark)) {
            SetText(DataSet, "Last", QLatin1String(mark));
            return;
        }
    }
    if (const auto refusal = protocol::mkscores::FinalPartsRefusal(kg, zg)) {
        // The old total is cleared before the refusal, so that it cannot stand beside parts it
        // does not belong to.
        SetText(DataSet, "Last", QString());
        throw AppError(*refusal);
    }
    if (!kg.isEmpty() && !zg.isEmpty()) {
        // For example, 40 and 45.5 give 85.5. The sum is checked again, since parts that pass
        // singly say nothing about their sum.
        const QString sum = MkNumberText(MkScoreValue(kg) + MkScoreValue(zg));
        SetText(DataSet, "Last", sum);
        CheckFinalScore(sum);
        return;
    }
    // At least one part is still missing; the empty Last makes SaveData refuse the row until it is
    // filled.
    SetText(DataSet, "Last", QString());
}

// Carries the settled rows of cdsCheck into one entry's dataset, matched by number, and leaves the
// sending to SaveData. Changed and new rows are stamped with the current user and the time of the
// client's clock.
void TMkCheckManForm::ApplyFinal(TClientDataSet& AEntries)
{
    const bool total = TotalMode();
    for (cdsCheck.First(); !cdsCheck.Eof(); cdsCheck.Next()) {
        const QString kh = FieldText(cdsCheck, "KH").trimmed();
        const QString kg = FieldText(cdsCheck, "LastKG"), zg = FieldText(cdsCheck, "LastZG"), last = FieldText(cdsCheck, "Last");
        // The skip below compares the texts exactly, so 85 and 85.0 count as different and the row
        // is written again.
        if (AEntries.Locate(QStringLiteral("kh"), kh, {})) {
            // A row already proofread with these scores stays; one that agrees but was never
            // proofread is marked, so that its total is graded.
            if (kg == FieldText(AEntries, "CJ_KG") && zg == FieldText(AEntries, "CJ_ZG") && last == FieldText(AEntries, "zf")
                && FieldText(AEntries, "ISJD") == QLatin1String("1"))
                continue;
            AEntries.Edit();
        } else if (kh.isEmpty()) {
            continue;
        } else {
            // This entry lacks the candidate, so a row is created with its key fields, and both
            // entries end up holding the number.
            AEntries.Append();
            SetText(AEntries, "kh", kh);
            SetText(AEntries, "xkm", SubjectCode);
            SetText(AEntries, "zxzhlb", SubjectCategory);
            SetText(AEntries, "XN", SysInfo.XN);
            SetText(AEntries, "XQ", SysInfo.XQ);
        }
        SetText(AEntries, "zf", last);
        SetText(AEntries, "ISJD", QStringLiteral("1"));
        SetText(AEntries, "JDR", SysInfo.UserName);
        AEntries.FieldByName(QStringLiteral("JDRQ"))->SetValue(QDateTime::currentDateTime());
        // In total mode the stored parts stay as they are, since LastKG and LastZG are not settled
        // there.
        if (!total) {
            SetText(AEntries, "CJ_KG", kg);
            SetText(AEntries, "CJ_ZG", zg);
        }
        AEntries.Post();
    }
}

// Posts the open edit, checks that every row is settled, then writes the first entry and after it
// the second. The check comes before any write, so an unsettled row stops the save with nothing
// sent.
void TMkCheckManForm::SaveData()
{
    if (cdsCheck.State() == dsEdit)
        cdsCheck.Post();
    // The throw leaves the cursor on the unsettled row, where the user can go on.
    for (cdsCheck.First(); !cdsCheck.Eof(); cdsCheck.Next())
        if (FieldText(cdsCheck, "Last").trimmed().isEmpty())
            throw AppError(QStringLiteral("考号为%1的考生没有处理过，请修改完成后再保存!").arg(FieldText(cdsCheck, "KH")));
    // The server marks both rows of a candidate proofread as soon as one of them agrees with the
    // other: each entry's rows are read again before they are written, and after.
    const bool total = TotalMode();
    const auto reload = [this](TClientDataSet& AEntries, int APartsOp, int ATotalsOp, bool ATotal) {
        AEntries.SetData(teqa::openWhole(jd::Proc, {ATotal ? ATotalsOp : APartsOp, SubjectCode, SubjectCategory, CurNode.Level1Code, QString()}));
    };
    ApplyFinal(cdsFirst);
    RemoteServerDataModule->SaveClientData(QString::fromLatin1(protocol::open_hk_mkdf::kFirstEntry), cdsFirst, SysInfo.AppId, true, QString());
    reload(cdsSecond, jd::SecondRows, jd::SecondTotals, total);
    ApplyFinal(cdsSecond);
    RemoteServerDataModule->SaveClientData(QString::fromLatin1(protocol::open_hk_mkdf::kSecondEntry), cdsSecond, SysInfo.AppId, true,
                                           QString());
    // Read for the next save, which applies the scores to cdsFirst without reading it beforehand;
    // cdsSecond is read anew within each save.
    reload(cdsFirst, jd::FirstRows, jd::FirstTotals, total);
    // The settled scores become the unchanged state and no longer count as pending changes.
    cdsCheck.MergeChangeLog();
    cdsCheck.First();
}

// Ctrl+D, which the main window hands to the page, is the check's key as its hint says; the page
// deletes nothing.
void TMkCheckManForm::DoShortCut(int AKey)
{
    if (AKey != Qt::Key_D) {
        TMkStepForm::DoShortCut(AKey);
        return;
    }
    // The enabled state may be out of date when the key arrives, and the key must obey the same
    // condition as the button.
    UpdateActions();
    if (actXD->isEnabled())
        actXD->trigger();
}
