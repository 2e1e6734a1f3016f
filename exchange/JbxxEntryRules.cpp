/*
 * Checks a student record at entry and runs the four place pickers, for pages whose edits share
 * the same names. CheckStudentRecordEntry stops at the first failing rule, because Check raises,
 * and writes to the dataset only after all of them have passed. Each picker takes the level above
 * as its limit (a county code, or a township's code looked up from its text), opens the selection
 * dialog with it and hands an accepted choice to StorePicked. That changes a field of the open
 * record; posting it stays with the page.
 */
#include "exchange/JbxxEntryRules.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/JbxxEditUtil.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Postcode.h"
#include "protocol/StudentRecordRules.h"
#include "shell/ManBaseNormalFrm.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectXzFrm.h"

#include <QDialog>

namespace teqa {

namespace {

// Gives null for a name the panel does not hold. Most callers below dereference the result at
// once, so the panel must hold the edits they name.
TCcDBEdit* Edit(QWidget* APanel, const char* AName) { return APanel->findChild<TCcDBEdit*>(QLatin1String(AName)); }

void StorePicked(TClientDataSet& ds, const char* AField, const QString& AText)
{
    // A field can only be written in edit or insert state; a record being added keeps its insert
    // state.
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
    ds.FieldByName(QLatin1String(AField))->SetAsString(AText);
}

QString TownCode(const QString& townText)
{
    // The record holds the township as text while the community dialog is limited by code, hence
    // this lookup.
    return CodeOfText(QStringLiteral("XZ"), QStringLiteral("XZSM"), QStringLiteral("XZM"), townText);
}

} // namespace

void CheckStudentRecordEntry(TManBaseNormalForm& APage, QWidget* APanel, TClientDataSet& ADataSet, const QString& AGrade,
                             const QString& AClassType, const QString& AXzSelectMode, const QString& AHkszdSelectMode)
{
    const QString name = Edit(APanel, "cdbeXM")->text();
    QString message;
    APage.Check(!CheckEntryScore(Edit(APanel, "cdbeSXZF")->text(), name, message), message, Edit(APanel, "cdbeSXZF"));
    const QString postcode = protocol::PostcodeFault(Edit(APanel, "cdbeJTYM")->text());
    // The first argument of Check is the failure, not the success: an empty fault text means the
    // postcode passed.
    APage.Check(!postcode.isEmpty(), postcode, Edit(APanel, "cdbeJTYM"));
    // The record's relations as the server holds them, from the household county to the kind of pupil.
    protocol::student::RelationInput in = SessionRelationInput(ADataSet);
    // These four come from the class and the page's settings, so they are set over whatever the
    // dataset's input left there, before the rules are judged.
    in.Grade = AGrade;
    in.ClassType = AClassType;
    in.XzSelect = AXzSelectMode;
    in.HkszdSelect = AHkszdSelectMode;
    const protocol::student::Fault fault = protocol::student::RelationFault(in);
    // Only a fault on TJM is tied to an edit; the others are reported without one.
    APage.Check(bool(fault), fault.Message, fault.Field == QLatin1String("TJM") ? Edit(APanel, "cdbeTJ") : nullptr);

    TField* xm = ADataSet.FindField(QStringLiteral("XM"));
    // Comes last, so a refused record keeps its old PY. An existing record whose name equals the
    // stored one keeps PY as it is.
    if (ADataSet.State() == dsInsert || (xm && name != xm->OldValue().toString()))
        ADataSet.FieldByName(QStringLiteral("PY"))->SetAsString(PinyinInitials(name, 6));
}

void PickHouseholdTown(TManBaseNormalForm& APage, QWidget* APanel, TClientDataSet& ADataSet)
{
    const QString county = FieldText(ADataSet, "HKSXM");
    APage.Check(county.isEmpty(), U("请先设置好户籍省县！"), nullptr);
    QString town;
    // The edit's county text is only for the title; the county code is what limits the list.
    if (SelectXz(QString(), SysInfo.AppId, U("户籍所在乡镇/街道选择(%1)").arg(Edit(APanel, "cdbeHKSX")->text()), town, county)
        == QDialog::Accepted)
        StorePicked(ADataSet, "XZSM", town);
}

void PickHouseholdCommunity(TManBaseNormalForm& APage, QWidget* APanel, TClientDataSet& ADataSet)
{
    const QString townText = FieldText(ADataSet, "XZSM");
    APage.Check(townText.isEmpty(), U("请先设置好户籍所在镇/街！"), nullptr);
    const QString countyText = Edit(APanel, "cdbeHKSX")->text();
    const QString suffix = countyText.isEmpty() ? QString() : QLatin1Char('(') + countyText + QLatin1Char(')');
    QString place;
    if (SelectHkszd(QString(), SysInfo.AppId, U("户籍所在村/居委会选择%1").arg(suffix), place, TownCode(townText),
                    FieldText(ADataSet, "HKSXM"))
        == QDialog::Accepted)
        StorePicked(ADataSet, "HKSZDSM", place);
}

void PickFamilyTown(TClientDataSet& ADataSet)
{
    QString town;
    // The family's places belong to the session's own county, so there is no county to ask for
    // first.
    if (SelectXz(QString(), SysInfo.AppId, U("家庭所在乡镇/街道选择(%1)").arg(SysInfo.UnitName), town, SysInfo.SXM) == QDialog::Accepted)
        StorePicked(ADataSet, "JTXZSM", town);
}

void PickFamilyCommunity(TManBaseNormalForm& APage, TClientDataSet& ADataSet)
{
    const QString townText = FieldText(ADataSet, "JTXZSM");
    APage.Check(townText.isEmpty(), U("请先设置好家庭所在乡镇/街道！"), nullptr);
    QString place;
    if (SelectHkszd(QString(), SysInfo.AppId, U("家庭所在社区/村居委会选择(%1)").arg(SysInfo.UnitName), place, TownCode(townText),
                    SysInfo.SXM)
        == QDialog::Accepted)
        StorePicked(ADataSet, "JTHKSZDSM", place);
}

} // namespace teqa
