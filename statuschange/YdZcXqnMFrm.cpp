#include "statuschange/YdZcXqnMFrm.h"
#include "statuschange/YdListUtils.h"

#include "core/DataUtils.h"
#include "core/NaviNode.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ManBase2Frm.h"
#include "shell/SelectOneFrm.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "protocol/Values.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace {

} // namespace

TYdZcXqnManForm::TYdZcXqnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdXqnBaseManForm(AControlForm, AIndex, ASheet, true), cdsMbXX(std::make_unique<TClientDataSet>())
{
    cdbeYBJ = AddEdit("cdbeYBJ", "YBJ", "所在班级", 1, 0);
    cdbeZWXX = AddEdit("cdbeZWXX", "XXXDMLooK", "*转往学校", 2, 1);
    actSelectXX = AddPageAction(QStringLiteral("选择"), QString(), &TYdZcXqnManForm::actSelectXXExecute,
                                [this] { return Page() == pgMain && List(pgMain).Active() && HasUnsavedChanges(); });
    QPushButton* pick = ActionButton(actSelectXX, pnlData);
    pick->setObjectName(QStringLiteral("bbtnBJ"));
    pick->setGeometry(cdbeZWXX->geometry().right() + 2, cdbeZWXX->y(), 40, cdbeZWXX->height());
    AddPrintItems(11, "打印选中学生转学审批表", 15, "打印已转学学生的转学证书");
}

TYdZcXqnManForm::~TYdZcXqnManForm() = default;

void TYdZcXqnManForm::actInsertExecute()
{
    TManBaseNormalForm::actInsertExecute();
    TManBase2Form::FocusStudentName(cdbeSPM);
}

void TYdZcXqnManForm::actSelectXXExecute()
{
    cdsMbXX->SetData(teqa::openProc(protocol::open_xs_yd::Proc, protocol::open_xs_yd::TargetSchools,
                                    protocol::Values<protocol::open_xs_yd::Proc>{
                                        {"school", GetLevel1Code()}, {"grade", CurNode.GradeCode}, {"class", CurNode.Level2Code},
                                        {"classname", CurNode.Level2Name}}));
    // The list's titles, not its field names: the records administrator's contact is shown so
    // that the sending school knows whom to call about the move.
    // Widths in characters, so that the short name's and the contact's titles come into view
    // beside the school's name instead of centred far off in a column as wide as its field.
    const struct {
        const char* Field;
        const char* Title;
        int Width;
    } titles[] = {{"XXDM", "学校代码", 12},     {"XXMC", "学校名称", 24},   {"PY", "学校简称", 10},
                  {"XJGLY_XM", "学籍管理员", 10}, {"XJGLY_LXFS", "联系方式", 14}, {"XJGLY_DZYJ", "电子邮件", 20}};
    for (const auto& t : titles)
        if (TField* field = cdsMbXX->FindField(QLatin1String(t.Field))) {
            field->SetDisplayLabel(QString::fromUtf8(t.Title));
            field->SetDisplayWidth(t.Width);
        }
    QString text, key;
    if (SelectOne(cdsMbXX.get(), QStringLiteral("选择要转往的学校"), QStringLiteral("请选择学生要转往的学校，选中后点确定或双击返回。"), false, text,
                  key, QStringLiteral("XXMC"), QStringLiteral("XXDM"))
        != QDialog::Accepted)
        return;
    TClientDataSet& ds = List(pgMain);
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
    ds.FieldByName(QStringLiteral("XXXDM"))->SetAsString(key);
    // The edit shows the school's name through its lookup: refresh it now, not at the save.
    ShowLookups();
}

void TYdZcXqnManForm::InsertTransfer(TClientDataSet& DataSet)
{
    QVariantList values{GetLevel3Name()};
    for (const char* name : {"XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR"})
        values << FieldText(DataSet, name);
    values << SysInfo.ServerDate << SysInfo.UserName << FieldText(DataSet, "YSXM") << FieldText(DataSet, "YXXDM") << GetLevel1Name();
    for (const char* name : {"YBJBH", "YBJ", "XSXM", "XXXDM"})
        values << FieldText(DataSet, name);
    values << FieldText(DataSet, "XXXDMLooK");
    for (const char* name : {"XBJBH", "XBJ", "ZXYY", "BZ", "GUID_ID"})
        values << FieldText(DataSet, name);
    teqa::execProc(protocol::open_xs_yd_zx_insert_xqn::Proc, protocol::open_xs_yd_zx_insert_xqn::BySender, values);
}

void TYdZcXqnManForm::SaveData()
{
    TClientDataSet& ds = List(pgMain);
    if (!ds.Active() || Page() != pgMain)
        return;
    // A cancelled pick leaves no receiving school: say so before the question, not after the server refuses.
    Check(FieldText(ds, "XXXDM").trimmed().isEmpty(), QStringLiteral("请先点击“选择”按钮选择要转往的学校！"), cdbeZWXX);
    // A required field left empty stops the save before the question, not after its 是.
    CheckRequired(pnlData);
    if (UiSeams::MessageDlg(QStringLiteral("您确实同意%1同学%2吗? ").arg(GetLevel3Name(), KindWord()), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (ds.State() == dsEdit || ds.State() == dsInsert)
        ds.Post();
    InsertTransfer(ds);
    ReopenAt(FieldText(ds, "XH"));
    UiSeams::MessageDlg(QStringLiteral("已保存%1登记, 本次学籍变更需要先经过对方学校同意!").arg(KindWord()), CcUi::mtInformation, QMessageBox::Yes);
}

void TYdZcXqnManForm::actYesExecute(bool AAgree)
{
    TClientDataSet& ds = List(Page());
    if (Page() == pgSH
        && UiSeams::MessageDlg((AAgree ? QStringLiteral("您确实同意学生%1的转出申请吗? 该操作执行以后不可恢复!")
                                       : QStringLiteral("您确实不同意学生%1的转出申请吗? 该操作执行以后不可恢复!"))
                                   .arg(FieldText(ds, "XM")),
                               CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    DecideTransfer(ds, AAgree);
}

QString TYdZcXqnManForm::PrintExtra(int AKind, bool) const
{
    return AKind == 11 ? cdbeZWXX->text() : FieldText(List(Page()), "XBJ");
}

