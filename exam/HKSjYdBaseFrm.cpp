/*
 * Holds the order logic shared by the pages that order exam papers, answer cards, tapes, dongles
 * and discs. LoadOrders fetches the candidate counts and then the rows; the calculated fields join
 * the two, and SetOrderEditing opens or closes the edits by the subject of the current row.
 * UpdatePanelState decides first whether the panel may be edited at all and then narrows that by
 * subject. The hksjyd functions describe the fields, edits and headings, with a flag that adds the
 * county's totals. Field and edit names are tied together by the "cdbe" prefix.
 */
#include "exam/HKSjYdBaseFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Exam.h"
#include "protocol/ExamRules.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QPushButton>

namespace hksjyd {

namespace {

// A missing field and a null one both count as 0, so the sums work on rows without answer cards
// and on rows not filled in yet.
int Count(const TClientDataSet& ARow, const char* AField)
{
    const TField* f = ARow.FindField(QLatin1String(AField));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Writing to a field the row lacks does nothing, which lets CalcOrderFields serve rows of
// different shapes.
void Put(TClientDataSet& ARow, const char* AField, const QString& AValue)
{
    if (TField* f = ARow.FindField(QLatin1String(AField)))
        f->SetAsString(AValue);
}

void Put(TClientDataSet& ARow, const char* AField, int AValue)
{
    if (TField* f = ARow.FindField(QLatin1String(AField)))
        f->SetAsInteger(AValue);
}

} // namespace

// With packs of 30, 15 and 5, a row with 2 large, 1 small and 1 spare pack makes 60 + 15 + 5 = 80
// papers.
int Papers(const TClientDataSet& ARow)
{
    return protocol::hkrules::Papers(Count(ARow, "SJ_DD"), Count(ARow, "SJ_XD"), Count(ARow, "SJ_BY"));
}

// 2 large and 1 small pack make 60 + 15 = 75 cards; there is no spare pack for cards.
int Cards(const TClientDataSet& ARow) { return protocol::hkrules::Cards(Count(ARow, "DTK_DD"), Count(ARow, "DTK_XD")); }

void CalcOrderFields(TClientDataSet& ARow, TClientDataSet& ASubjects, TClientDataSet& AGrades)
{
    // Subject and category together form the key, because the subject table is searched by this
    // display key and not by XKM alone.
    const QString key = HkDisplayKey(FieldText(ARow, "XKM"), FieldText(ARow, "ZXZHLB"));
    if (ASubjects.Active())
        Put(ARow, "XKMCalc", ASubjects.Lookup(QStringLiteral("HKXKM"), key, QStringLiteral("HKXKSM")).toString());
    // Rows without a grade field skip the lookup altogether.
    if (AGrades.Active() && ARow.FindField(QStringLiteral("NJM")))
        Put(ARow, "NJMCalc", AGrades.Lookup(QStringLiteral("NJM"), FieldText(ARow, "NJM"), QStringLiteral("NJSM")).toString());
    Put(ARow, "SJCalc", Papers(ARow));
    Put(ARow, "DTKCalc", Cards(ARow));
}

std::vector<teqa::FieldDesc> OrderFields(bool ACounty)
{
    using teqa::ffCalculated;
    using teqa::ffHidden;
    // The fields marked ffCalculated are filled by the DataSetCalcFields chain. The pack fields
    // hold numbers of packs, while SJCalc and DTKCalc hold single papers and cards.
    std::vector<teqa::FieldDesc> fields = {
        {"HKXXDM", "", ftString, 6, ffHidden},        {"NJM", "", ftString, 2, ffHidden},
        {"XKM", "", ftString, 3, ffHidden},           {"ZXZHLB", "", ftString, 1, ffHidden},
        {"NJMCalc", "年级", ftString, 10, ffCalculated}, {"XKMCalc", "学科", ftString, 20, ffCalculated},
        {"KSRSCalc", "考生人数", ftInteger, 0, ffCalculated},
        {"SJ_DD", "试卷大袋", ftInteger},             {"SJ_XD", "试卷小袋", ftInteger},
        {"SJ_BY", "试卷备用袋", ftInteger},           {"SJCalc", "预定试卷", ftInteger, 0, ffCalculated},
        {"DTK_DD", "答题卡大袋", ftInteger},          {"DTK_XD", "答题卡小袋", ftInteger},
        {"DTKCalc", "预定答题卡", ftInteger, 0, ffCalculated},
        {"TL", "英语听力磁带", ftInteger},            {"GP", "信息技术光盘", ftInteger},
        {"BMG", "信息技术保密狗", ftInteger},         {"SFJYJ", "", ftString, 2, ffHidden},
        {"XN", "学年", ftString, 9, ffHidden},        {"XQ", "学期", ftString, 2, ffHidden},
        {"BS", "", ftString, 1, ffHidden},            {"ISSEND", "", ftString, 1, ffHidden},
        {"GUID_ID", "", ftString, 36, ffHidden}};
    // These fields get no caption here; CountyOrderColumns gives them their column titles.
    if (ACounty)
        for (const char* f : {"SJXXCalc", "DTKXXCalc", "TLXXCalc", "BMGXXCalc", "GPXXCalc", "SJZSCalc", "DTKZSCalc", "TLZSCalc",
                              "BMGZSCalc", "GPZSCalc"})
            fields.push_back({f, "", ftInteger, 0, ffCalculated});
    return teqa::auditFields(fields);
}

std::vector<teqa::EditDesc> OrderEdits(bool ACounty)
{
    using teqa::EditKind;
    // Each quantity edit must be named "cdbe" plus its field, since SetOrderEditing builds the
    // names that way and passes over an edit it cannot find. The two trailing numbers are the
    // position; rows 1, 3 and 7 stay free for the headings of OrderSections.
    std::vector<teqa::EditDesc> edits = {
        {"cdbeXKM", "XKMCalc", "学科", EditKind::Text, "", 0, 0},
        {"cdbeKSRS", "KSRSCalc", "考生人数", EditKind::Text, "", 0, 1},
        {"cdbeSJ_DD", "SJ_DD", "大袋(30份)", EditKind::Text, "", 2, 0},
        {"cdbeSJ_XD", "SJ_XD", "小袋(15份)", EditKind::Text, "", 2, 1},
        {"cdbeSJ_BY", "SJ_BY", "备用袋(5份)", EditKind::Text, "", 2, 2},
        {"cdbeDTK_DD", "DTK_DD", "大袋(30份)", EditKind::Text, "", 4, 0},
        {"cdbeDTK_XD", "DTK_XD", "小袋(15份)", EditKind::Text, "", 4, 1},
        {"cdbeSJ", "SJCalc", "预定试卷(份)", EditKind::Text, "", 5, 0},
        {"cdbeDTK", "DTKCalc", "预定答题卡(份)", EditKind::Text, "", 5, 1},
        {"cdbeTL", "TL", "听力磁带(盒)", EditKind::Text, "", 6, 0},
        {"cdbeBMG", "BMG", "保密狗(个)", EditKind::Text, "", 6, 1},
        {"cdbeGP", "GP", "光盘(张)", EditKind::Text, "", 6, 2}};
    // The bound fields end in "Calc", which is what makes UpdatePanelState keep these edits
    // read-only.
    if (ACounty)
        edits.insert(edits.end(), {{"cdbeSJZS", "SJZSCalc", "试卷", EditKind::Text, "", 8, 0},
                                   {"cdbeDTKZS", "DTKZSCalc", "答题卡", EditKind::Text, "", 8, 1},
                                   {"cdbeTLZS", "TLZSCalc", "听力磁带", EditKind::Text, "", 8, 2},
                                   {"cdbeBMGZS", "BMGZSCalc", "保密狗", EditKind::Text, "", 9, 0},
                                   {"cdbeGPZS", "GPZSCalc", "光盘", EditKind::Text, "", 9, 1}});
    return edits;
}

std::vector<teqa::SectionDesc> OrderSections(bool ACounty)
{
    std::vector<teqa::SectionDesc> sections = {{"试卷", 1}, {"答题卡", 3}};
    if (ACounty)
        sections.push_back({"总数", 7});
    return sections;
}

} // namespace hksjyd

THKSjYdBaseForm::THKSjYdBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                                 bool AUsesPeriod)
    : THKStepForm(AControlForm, AIndex, ASheet, ADesc, kHkSchoolLevels, AUsesPeriod), cdsHkSjyd(*DescribedData())
{
    // Quantities are entered in the panel, where the subject's rule applies.
    dbgResult->SetReadOnly(true);
    // Only a page that describes a hint keeps one.
    if (!ADesc || !ADesc->Info || !*ADesc->Info)
        lblInfo->setText(QString());
    // actSave is left out on purpose of this list and the next: existing rows are edited and
    // saved, but rows are neither added nor removed here.
    HideBaseActions({actInsert, actDelete, actCancel, actClose}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete}, [] { return false; });
}

void THKSjYdBaseForm::AfterOpen()
{
    if (MBDataModule) {
        MBDataModule->LoadCodeTable(cdsMbHKXK, QStringLiteral("HKXK"));
        MBDataModule->LoadCodeTable(cdsMbNJ, QStringLiteral("NJ"));
    }
    THKStepForm::AfterOpen();
    UpdatePanelState();
    // UpdatePanelState skips this call when the panel is read-only, so it is made here to close
    // the tape, dongle and disc edits while there are no rows.
    SetOrderEditing();
}

QByteArray THKSjYdBaseForm::OpenOrders(int AOp, const QString& ASchool)
{
    // The last two arguments are passed empty. ExamSchoolCode must already belong to ASchool, so a
    // page with schools looks it up before loading.
    return teqa::openProc(protocol::open_hk_xx_xk::Proc, AOp, {ASchool, ExamSchoolCode, QString(), QString()});
}

int THKSjYdBaseForm::CountsOp() const { return protocol::open_hk_xx_xk::Counts; }

void THKSjYdBaseForm::LoadOrders(int AOrdersOp, const QString& ASchool)
{
    // The counts come first because KSRSCalc reads them while the order rows are calculated. In
    // the other order the rows could show the previous school's candidates, or 0.
    cdsKsrs.SetData(OpenOrders(CountsOp(), ASchool));
    cdsHkSjyd.SetData(OpenOrders(AOrdersOp, ASchool));
    teqa::applyFieldDesc(*Desc(), cdsHkSjyd);
    SetDataSource(EditSource);
    SetOrderEditing();
}

void THKSjYdBaseForm::SetOrderEditing()
{
    // Without rows the subject is empty, and the rule is asked with that empty code.
    const bool rows = teqa::hasRows(cdsHkSjyd);
    const QString xkm = rows ? FieldText(cdsHkSjyd, "XKM") : QString();
    const auto orders = [&xkm](const char* field) { return protocol::hkrules::OrdersQuantity(xkm, QLatin1String(field)); };
    // AClose: the edit is disabled, not only read-only, where it does not apply. The fields stay
    // writable: "清空" empties them all.
    const auto set = [this](const char* edit, bool writable, bool close) {
        // A page may describe fewer edits than the rule knows, so a missing one is passed over.
        if (TCcDBEdit* e = Edit(edit)) {
            SetControlsReadOnly({e}, !writable);
            if (close)
                e->setEnabled(writable);
        }
    };
    set("cdbeTL", orders("TL"), true);
    set("cdbeBMG", orders("BMG"), true);
    set("cdbeGP", orders("GP"), true);
    // The pack edits become read-only but stay enabled, unlike the three above.
    for (const protocol::hkrules::OrderPack& p : protocol::hkrules::kOrderPacks)
        set((QByteArray("cdbe") + p.Field).constData(), orders(p.Field), false);
}

void THKSjYdBaseForm::UpdatePanelState()
{
    // On a page with an index tree, orders can be edited on a level 1 node only. Without a tree,
    // having rows is enough.
    const bool readOnly = !teqa::hasRows(cdsHkSjyd) || (UsesIndex && CurNode.Level != 1);
    // This sets the whole panel at once, so the exceptions must follow it: first the computed
    // edits, then the subject's rule. Run earlier, they would be overwritten.
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
    // The computed quantities are only shown.
    for (const teqa::EditDesc& e : Desc()->Edits)
        if (QByteArray(e.Field).endsWith("Calc"))
            if (TCcDBEdit* edit = Edit(e.Name))
                SetControlsReadOnly({edit}, true);
    if (!readOnly)
        SetOrderEditing();
}

int THKSjYdBaseForm::Candidates(const TClientDataSet& ARow)
{
    // Closed counts give 0 candidates, so rows can be calculated before the counts are loaded.
    if (!cdsKsrs.Active())
        return 0;
    // The XKM column of the counts holds the display key, not the bare subject code, so the row's
    // category has to be part of the search.
    return cdsKsrs.Lookup(QStringLiteral("XKM"), HkDisplayKey(FieldText(ARow, "XKM"), FieldText(ARow, "ZXZHLB")), QStringLiteral("KSRS"))
        .toInt();
}

void THKSjYdBaseForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    hksjyd::CalcOrderFields(DataSet, cdsMbHKXK, cdsMbNJ);
    if (TField* f = DataSet.FindField(QStringLiteral("KSRSCalc")))
        f->SetAsInteger(Candidates(DataSet));
}

void THKSjYdBaseForm::ShowDataSetState(TClientDataSet* DataSet)
{
    THKStepForm::ShowDataSetState(DataSet);
    // The edits follow the current row once the data set is browsing; during an edit they are left
    // as they are.
    if (DataSet == &cdsHkSjyd && DataSet->State() == dsBrowse)
        SetOrderEditing();
}
