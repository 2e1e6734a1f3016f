#include "exchange/JbxxEntryRules.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/JbxxEditUtil.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/ManBaseNormalFrm.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectXzFrm.h"

#include <QDialog>

namespace teqa {

namespace {

TCcDBEdit* Edit(QWidget* APanel, const char* AName) { return APanel->findChild<TCcDBEdit*>(QLatin1String(AName)); }

void StorePicked(TClientDataSet& ds, const char* AField, const QString& AText)
{
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
    ds.FieldByName(QLatin1String(AField))->SetAsString(AText);
}

QString TownCode(const QString& townText)
{
    return CodeOfText(QStringLiteral("XZ"), QStringLiteral("XZSM"), QStringLiteral("XZM"), townText);
}

} // namespace

void CheckStudentRecordEntry(TManBaseNormalForm& APage, QWidget* APanel, TClientDataSet& ADataSet, const QString& AGrade,
                             const QString& AClassType, const QString& AXzSelectMode, const QString& AHkszdSelectMode)
{
    const QString name = Edit(APanel, "cdbeXM")->text();
    QString message;
    APage.Check(!CheckEntryScore(Edit(APanel, "cdbeSXZF")->text(), name, message), message, Edit(APanel, "cdbeSXZF"));
    const QString postcode = Edit(APanel, "cdbeJTYM")->text();
    APage.Check(!postcode.isEmpty() && postcode.size() != 6, U("邮政编码长度应为6位"), Edit(APanel, "cdbeJTYM"));
    QString phoneFault;
    TCcDBEdit* badPhone = BadPhoneEdit(APanel, phoneFault);
    APage.Check(badPhone != nullptr, phoneFault, badPhone);
    APage.Check(!HouseholdCountyTextFits(Edit(APanel, "cdbeHKSX")->text()),
                U("户籍省县不符要求!\r\n\r\n本省内学生的户籍省县必须是县(市、区)级行政区划，\r\n不能为省、地级市、市辖区或市辖县"), nullptr);
    const QString native = Edit(APanel, "cdbeJG")->text();
    if (!native.isEmpty()) {
        const QString sxm = CodeOfText(QStringLiteral("SX"), QStringLiteral("SXSM"), QStringLiteral("SXM"), native);
        const QString kind = CodeOfText(QStringLiteral("SX"), QStringLiteral("SXSM"), QStringLiteral("SXSM2"), native);
        APage.Check(!IsValidNativeCounty(sxm, kind), U("籍贯不符要求!\r\n\r\n籍贯不能为市辖区或市辖县名称"), nullptr);
    }
    const QString hksxm = FieldText(ADataSet, "HKSXM");
    const THkCodes codes = AXzSelectMode == YesText || AHkszdSelectMode == YesText ? HouseholdCodes(ADataSet, true) : THkCodes();
    APage.Check(!CheckHkRelations(AXzSelectMode, AHkszdSelectMode, hksxm, message, name, codes), message, nullptr);
    APage.Check(!CheckLocalEntryMode(AGrade, hksxm, FieldText(ADataSet, "RXFSSM"), message, name), message, nullptr);
    APage.Check(!CheckGatqForHk(hksxm, FieldText(ADataSet, "GATQM"), name, message), message, nullptr);
    APage.Check(!CheckStudentKindForClass(AClassType, FieldText(ADataSet, "TJM"), message), message, Edit(APanel, "cdbeTJ"));

    TField* xm = ADataSet.FindField(QStringLiteral("XM"));
    if (ADataSet.State() == dsInsert || (xm && name != xm->OldValue().toString()))
        ADataSet.FieldByName(QStringLiteral("PY"))->SetAsString(PinyinInitials(name, 6));
}

void PickHouseholdTown(TManBaseNormalForm& APage, QWidget* APanel, TClientDataSet& ADataSet)
{
    const QString county = FieldText(ADataSet, "HKSXM");
    APage.Check(county.isEmpty(), U("请先设置好户籍省县！"), nullptr);
    QString town;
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
