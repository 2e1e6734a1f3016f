#include "statuschange/YdZrXqnMFrm.h"
#include "statuschange/YdListUtils.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/NaviNode.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"
#include "statuschange/YdZrDlg2Frm.h"
#include "statuschange/YdZrDlgFrm.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "protocol/Values.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <tuple>

namespace {

void PutText(TClientDataSet& ds, const char* name, const QString& value) { ds.FieldByName(QLatin1String(name))->SetAsString(value); }

} // namespace

TYdZrXqnManForm::TYdZrXqnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdZrXqnManForm(AControlForm, AIndex, ASheet, false)
{
}

TYdZrXqnManForm::TYdZrXqnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool AProvince)
    : TYdXqnBaseManForm(AControlForm, AIndex, ASheet, false, AProvince), cdsBJ(std::make_unique<TClientDataSet>()),
      cdsZrXs(std::make_unique<TClientDataSet>()), cdsMbXB(NewCodeTableDataSet(QStringLiteral("XB"))),
      cdsMbSX(NewCodeTableDataSet(QStringLiteral("SX")))
{
    // The found students are shown by name, sex and county in words; the codes and keys the
    // registration copies stay hidden.
    teqa::addLookup(*cdsZrXs, "XBLook", "XBM", cdsMbXB.get(), "XBM", "XBSM", 10);
    teqa::addLookup(*cdsZrXs, "HKSXLook", "HKSXM", cdsMbSX.get(), "SXM", "SXSM", 60);
    cdsZrXs->AfterOpen = [](TClientDataSet& ds) {
        ShowPickColumns(ds, {{"XM", "姓名"}, {"XBLook", "性别"}, {"SFZ", "学籍主号"}, {"XJFH", "学籍副号"}, {"XXMC", "所在学校"},
                             {"BJMC", "所在班级"}, {"JHR", "监护人"}, {"JTDZ", "家庭地址"}, {"HKSXLook", "户籍所在省县"}});
    };
    // Until a search fills it the list shows nothing, rather than the two look-ups under their names.
    for (int i = 0; i < cdsZrXs->FieldCount(); ++i)
        cdsZrXs->Fields(i)->SetVisible(false);
    cdbeYXX = AddEdit("cdbeYXX", "YBJ", Province ? "*对方学校" : "对方学校", 1, 0);
    cdbeXBJ = Province ? AddEdit("cdbeXBJ", "XBJ", "*转入班级", 3, 0) : AddEdit("cdbeXBJ", "XBJ", "*转入班级", 2, 1);
    // Named as its button: the button takes the action's caption whenever the action changes.
    actSelBj = AddPageAction(QStringLiteral("选择"), Province ? QStringLiteral("选择转入班级") : QStringLiteral("选择要转入的班级"),
                             &TYdZrXqnManForm::actSelBjExecute, [this] {
                                 return Page() == pgMain && List(pgMain).Active() && List(pgMain).RecordCount() > 0
                                        && CurNode.Level == 1 && HasUnsavedChanges();
                             });
    QPushButton* pick = ActionButton(actSelBj, pnlData);
    pick->setObjectName(QStringLiteral("bbtnBJ"));
    pick->setGeometry(cdbeXBJ->geometry().right() + 2, cdbeXBJ->y(), 40, cdbeXBJ->height());
    // The approval form of a move between counties is kind 12.
    AddPrintItems(Province ? 12 : 11, Province ? "打印选中学生的转学审批表" : "打印选中学生的 转学审批表");
}

TYdZrXqnManForm::~TYdZrXqnManForm() = default;

void TYdZrXqnManForm::AfterOpen()
{
    if (MBDataModule) {
        MBDataModule->LoadShownCodeTable(*cdsMbXB, QStringLiteral("XB"));
        MBDataModule->LoadShownCodeTable(*cdsMbSX, QStringLiteral("SX"));
    }
    TYdXqnBaseManForm::AfterOpen();
}

void TYdZrXqnManForm::actInsertExecute()
{
    if (ShowYdZrDialogForm(ImeName, GetLevel1Code(), Province ? QStringLiteral("查找省内转入学生") : QStringLiteral("查找县区内转入学生"),
                           *cdsZrXs, !Province)
        != QDialog::Accepted)
        return;
    TClientDataSet& found = *cdsZrXs;
    FoundSchoolName = FieldText(found, "XXMC");
    if (UiSeams::MessageDlg(QStringLiteral("确实要从%1转入学生%2吗?").arg(FieldText(found, "YBJ"), FieldText(found, "XM")), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    TManBaseNormalForm::actInsertExecute();
    TClientDataSet& row = List(pgMain);
    for (const char* name : {"XH", "XJFH", "SFZ", "XM", "NJM", "YSXM", "YXXDM", "YBJBH", "YBJ"})
        if (TField* field = row.FindField(QLatin1String(name)))
            field->SetAsString(FieldText(found, name));
    ShowLookups();
    if (cdbeXBJ->isEnabled() && cdbeXBJ->isVisible())
        cdbeXBJ->setFocus();
}

void TYdZrXqnManForm::OpenClasses(const QString& AGradeCode)
{
    cdsBJ->SetData(teqa::openProc(protocol::open_xs_yd::Proc, protocol::open_xs_yd::ResumptionClasses,
                                  protocol::Values<protocol::open_xs_yd::Proc>{
                                      {"school", GetLevel1Code()}, {"grade", AGradeCode}, {"year", SysInfo.XN},
                                      {"term", SysInfo.XQ}}));
    QString grade;
    if (MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), grade, QStringLiteral("NJSM"), AGradeCode);
    Check(cdsBJ->RecordCount() == 0, QStringLiteral("无法转入学生! 本校同年级(%1)下的班级不存在，请先创建班级。").arg(grade), nullptr);
}

void TYdZrXqnManForm::actSelBjExecute()
{
    TClientDataSet& row = List(pgMain);
    Check(FieldText(row, "NJM").isEmpty(), QStringLiteral("请先设置好对方学校!"), nullptr);
    OpenClasses(FieldText(row, "NJM"));
    QString text, key;
    if (SelectOne(cdsBJ.get(), QStringLiteral("转入班级选择"), QStringLiteral("请选择要转入的班级"), false, text, key, QStringLiteral("BJMC"),
                  QStringLiteral("BJBH"))
        != QDialog::Accepted)
        return;
    if (row.State() != dsEdit && row.State() != dsInsert)
        row.Edit();
    PutText(row, "XBJBH", key);
    PutText(row, "XBJ", GetLevel1Name() + text);
}

void TYdZrXqnManForm::InsertTransfer(TClientDataSet& DataSet)
{
    QVariantList values;
    for (const char* name : {"XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR", "YSXM", "YXXDM"})
        values << FieldText(DataSet, name);
    values << FieldText(DataSet, "YXXDMLook");
    for (const char* name : {"YBJBH", "YBJ", "XSXM", "XXXDM"})
        values << FieldText(DataSet, name);
    values << GetLevel1Name();
    for (const char* name : {"XBJBH", "XBJ", "ZXYY", "BZ", "GUID_ID"})
        values << FieldText(DataSet, name);
    teqa::execProc(protocol::open_xs_yd_zx_insert_xqn::Proc, protocol::open_xs_yd_zx_insert_xqn::ByReceiver, values);
}

void TYdZrXqnManForm::SaveData()
{
    TClientDataSet& ds = List(pgMain);
    if (!ds.Active() || Page() != pgMain)
        return;
    // The class comes only from "选择", so its read-only edit is not among the required ones: say
    // so before the question, not after the server refuses (or, between counties, after the
    // archive moved).
    Check(FieldText(ds, "XBJBH").trimmed().isEmpty(), QStringLiteral("请先点击“选择”按钮选择要转入的班级！"), cdbeXBJ);
    // A required field left empty stops the save before the question, not after its 是.
    CheckRequired(pnlData);
    const QString xh = FieldText(ds, "XH");
    // Between counties the sending county's server is asked first whether the student may move.
    const QString sending = Province ? OtherAddress(ds) : QString();
    if (Province)
        CheckTransferable(ds, sending);
    const QString question = Province ? QStringLiteral("您确实同意%1同学%2吗? 执行该操作后有可能不能恢复.") : QStringLiteral("您确实同意%1同学%2吗? ");
    if (UiSeams::MessageDlg(question.arg(FieldText(ds, "XM"), KindWord()), CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (ds.State() == dsEdit || ds.State() == dsInsert)
        ds.Post();
    if (Province) {
        const QString njm = FieldText(ds, "NJM"), ysxm = FieldText(ds, "YSXM"), xsxm = FieldText(ds, "XSXM");
        const QString state = SideState(false, sending, FieldText(ds, "YXXDM"), njm, MakeTransferTypeCode(true, ysxm, xsxm))
                              + SideState(true, QString(), GetLevel1Code(), njm, MakeTransferTypeCode(false, ysxm, xsxm));
        RegisterOnBoth(ds, state, FoundSchoolName, GetLevel1Name());
    } else {
        InsertTransfer(ds);
    }
    ReopenAt(xh);
    UiSeams::MessageDlg(QStringLiteral("已保存%1登记, 本次学籍变更需要先经过对方学校同意!").arg(KindWord()), CcUi::mtInformation, QMessageBox::Yes);
}

void TYdZrXqnManForm::actYesExecute(bool AAgree)
{
    TClientDataSet& ds = List(Page());
    // Between counties the question warns that the step may not be undone, and is asked on the
    // decision page only; inside the county it is asked on any page.
    const QString question = (AAgree ? QStringLiteral("您确实同意学生%1的转入申请吗? 该操作执行以后%2不可恢复!")
                                     : QStringLiteral("您确实不同意学生%1的转入申请吗? 该操作执行以后%2不可恢复!"))
                                 .arg(FieldText(ds, "XM"), Province ? QStringLiteral("有可能") : QString());
    const auto ask = [&question] {
        return UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    const bool asks = !Province || Page() == pgSH;
    if (!AAgree) {
        if (Page() == pgSH && !ask())
            return;
        DecideTransfer(ds, false);
        return;
    }
    // A move approved on both sides already has its class: only its migration is left.
    if (Province && FieldText(ds, "SPLXM") == QStringLiteral("33333333")) {
        if (asks && !ask())
            return;
        DecideTransfer(ds, true);
        return;
    }
    // The class comes first, then the question, as the user decides on the whole agreement.
    OpenClasses(FieldText(ds, "NJM"));
    QString code, name, remark, date;
    if (ShowYdZrDialog2Form(*cdsBJ, true, FieldText(ds, "XM"), ImeName, code, name, remark, date) != QDialog::Accepted)
        return;
    if (asks && !ask())
        return;
    ds.Edit();
    PutText(ds, "XBJBH", code);
    PutText(ds, "XBJ", GetLevel1Name() + name);
    PutText(ds, "XXXDM", GetLevel1Code());
    PutText(ds, "BZ", remark);
    PutText(ds, "YDRQ", date);
    DecideTransfer(ds, true);
}

QString TYdZrXqnManForm::PrintExtra(int, bool ABlank) const
{
    // A filled form between counties names the receiving school with its bureau, as the other
    // county reads it.
    if (Province && !ABlank)
        return GetLevel1Name() + QStringLiteral("(") + SysInfo.UnitName + QStringLiteral(")");
    return GetLevel1Name();
}
