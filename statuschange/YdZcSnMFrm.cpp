/*
 * Registers a student's move to a school in another county of the province and handles the
 * decisions on such moves. The county is picked first, then a school from that county's list, and
 * both picks write into the current row of List(pgMain). SaveData checks and posts that row, then
 * hands it to RegisterOnBoth with a state text made from both sides. Decisions go through
 * DecideTransfer, and a completed one refreshes the class in the index. Both picks load their
 * choices into cdsPick, so its content belongs to the latest pick only.
 */
#include "statuschange/YdZcSnMFrm.h"

#include "core/DataUtils.h"
#include "core/NaviNode.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/SelectOneFrm.h"
#include "statuschange/YdListUtils.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace {

void Set(TClientDataSet& ds, const char* name, const QString& value) { ds.FieldByName(QLatin1String(name))->SetAsString(value); }

} // namespace

TYdZcSnManForm::TYdZcSnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdXqnBaseManForm(AControlForm, AIndex, ASheet, true, true), cdsPick(std::make_unique<TClientDataSet>())
{
    cdbeYBJ = AddEdit("cdbeYBJ", "YBJ", "所在班级", 1, 0);
    // Bound to the lookup text, while the county's code is kept in XSXM. The pick writes the code,
    // and ShowLookups brings the name into view.
    cdbeZWSX = AddEdit("cdbeZWSX", "XSXMLook", "*转往县区", 2, 1);
    // Here the bound field XBJ holds the school's name itself; its code goes separately into
    // XXXDM.
    cdbeZWXX = AddEdit("cdbeZWXX", "XBJ", "*转往学校", 3, 0);
    // The picks write straight into the current row, so they are offered only while there is a row
    // and it is being changed.
    const auto editing = [this] { return List(pgMain).Active() && !List(pgMain).IsEmpty() && HasUnsavedChanges(); };
    // Takes the action pointer by reference so that one lambda can fill both members. The button
    // is placed from its edit's geometry, so the edit must exist first. QRect::right() is x +
    // width - 1: an edit at x 100 with width 200 gives 299, the button starts at 301, and one
    // pixel stays free.
    const auto pick = [this, editing](QAction*& action, const char* name, TCcDBEdit* edit, void (TYdZcSnManForm::*handler)()) {
        action = AddPageAction(QStringLiteral("选择"), QString(), handler, editing);
        action->setObjectName(QLatin1String(name));
        QPushButton* button = ActionButton(action, pnlData);
        button->setGeometry(edit->geometry().right() + 2, edit->y(), 40, edit->height());
    };
    pick(actSelSX, "actSelSX", cdbeZWSX, &TYdZcSnManForm::actSelSXExecute);
    pick(actSelXX, "actSelXX", cdbeZWXX, &TYdZcSnManForm::actSelXXExecute);
    AddPrintItems(12, "", 15);
}

TYdZcSnManForm::~TYdZcSnManForm() = default;

void TYdZcSnManForm::actInsertExecute()
{
    TManBaseNormalForm::actInsertExecute();
    // The county comes first: the schools to choose from are that county's.
    if (cdbeZWSX->isVisible())
        cdbeZWSX->setFocus();
}

void TYdZcSnManForm::actSelSXExecute()
{
    cdsPick->SetData(teqa::openProc(protocol::open_xs_yd::Proc, protocol::open_xs_yd::Counties,
                                    protocol::Values<protocol::open_xs_yd::Proc>{
                                        {"grade", CurNode.GradeCode}, {"class", CurNode.Level2Code},
                                        {"classname", CurNode.Level2Name}}));
    ShowCountyPickColumns(*cdsPick);
    // SelectOne fills both, but only the key is used here, since the county's name reaches the
    // edit through the lookup.
    QString text, key;
    if (SelectOne(cdsPick.get(), QStringLiteral("选择转往县区"), QStringLiteral("请选择学生要转往的省内教育局，选中后按确定或双击返回。"), false,
                  text, key, QStringLiteral("SXSM2"), QStringLiteral("SXM"))
        != QDialog::Accepted)
        return;
    TClientDataSet& ds = List(pgMain);
    // Reached only after a confirmed choice, so a cancelled pick doesn't put the row into edit
    // state.
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
    // Another county: the school chosen before belongs to the county left.
    Set(ds, "XSXM", key);
    Set(ds, "XBJ", QString());
    Set(ds, "XXXDM", QString());
    ShowLookups();
}

void TYdZcSnManForm::actSelXXExecute()
{
    TClientDataSet& ds = List(pgMain);
    // The county must be known before the request: its code is sent as "extra", and OtherAddress
    // takes the same row to find the server to ask.
    Check(FieldText(ds, "XSXM").isEmpty(), QStringLiteral("请先选择转往县区"), cdbeZWSX);
    cdsPick->SetData(teqa::openProc(protocol::open_xs_yd::Proc, protocol::open_xs_yd::CountySchools,
                                    protocol::Values<protocol::open_xs_yd::Proc>{
                                        {"school", GetLevel1Code()}, {"grade", CurNode.GradeCode}, {"class", CurNode.Level2Code},
                                        {"classname", CurNode.Level2Name}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                        {"extra", FieldText(ds, "XSXM")}},
                                    OtherAddress(ds)));
    ShowSchoolPickColumns(*cdsPick, "学校编号");
    QString text, key;
    if (SelectOne(cdsPick.get(), QStringLiteral("选择转往学校"), QStringLiteral("请选择学生要转往的学校,选中后按确定或双击返回。"), false, text, key,
                  QStringLiteral("XXMC"), QStringLiteral("XXDM"))
        != QDialog::Accepted)
        return;
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
    // Code and name are set as a pair: SaveData tests the code and passes the name on to
    // RegisterOnBoth, so changing one alone would register a mismatched school.
    Set(ds, "XXXDM", key);
    Set(ds, "XBJ", text);
}

void TYdZcSnManForm::UpdatePanelState()
{
    // The base goes first so that its own colouring can't replace the two colours set below.
    TYdXqnBaseManForm::UpdatePanelState();
    // The two fields filled through "选择" stand out from the grey panel.
    SetControlColor(cdbeZWSX, InfoColor());
    SetControlColor(cdbeZWXX, InfoColor());
}

// Order matters: the checks come first, then the question, then the post, and only then the
// registration on both sides. A "否" therefore leaves the row unposted and nothing registered.
void TYdZcSnManForm::SaveData()
{
    TClientDataSet& ds = List(pgMain);
    if (!ds.Active() || Page() != pgMain)
        return;
    // The county and the school come only from their "选择": each is named before the question,
    // not found missing by the other county's server after its 是.
    Check(FieldText(ds, "XSXM").trimmed().isEmpty(), QStringLiteral("请先选择转往县区"), cdbeZWSX);
    Check(FieldText(ds, "XXXDM").trimmed().isEmpty(), QStringLiteral("请先点击“选择”按钮选择要转往的学校！"), cdbeZWXX);
    // A required field left empty stops the save before the question, not after its 是.
    CheckRequired(pnlData);
    CheckTransferable(ds, QString());
    if (UiSeams::MessageDlg(QStringLiteral("您确实同意%1同学%2吗? 执行该操作后有可能不能恢复.").arg(GetLevel3Name(), KindWord()), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Posting first means that the values read below are those of the finished row, including
    // anything the post handlers filled in.
    if (ds.State() == dsEdit || ds.State() == dsInsert)
        ds.Post();
    const QString ysxm = FieldText(ds, "YSXM"), xsxm = FieldText(ds, "XSXM");
    // The sending side comes first, with an empty address and this school's code, then the
    // receiving side with its address and the chosen school. Both get the same pair of counties;
    // only the side flag passed to MakeTransferTypeCode differs.
    const QString state = SideState(true, QString(), GetLevel1Code(), CurNode.GradeCode, MakeTransferTypeCode(true, ysxm, xsxm))
                          + SideState(false, OtherAddress(ds), FieldText(ds, "XXXDM"), CurNode.GradeCode, MakeTransferTypeCode(false, ysxm, xsxm));
    RegisterOnBoth(ds, state, GetLevel1Name(), FieldText(ds, "XBJ"));
    ReopenAt(FieldText(ds, "XH"));
    UiSeams::MessageDlg(QStringLiteral("已保存%1登记, 本次学籍变更需要先经过对方学校同意!").arg(KindWord()), CcUi::mtInformation, QMessageBox::Yes);
}

void TYdZcSnManForm::actYesExecute(bool AAgree)
{
    TClientDataSet& ds = List(Page());
    // Only pgSH asks for confirmation here; from another page the decision goes straight on to
    // DecideTransfer.
    if (Page() == pgSH
        && UiSeams::MessageDlg((AAgree ? QStringLiteral("您确实同意学生%1的转出申请吗? 该操作执行以后有可能不可恢复!")
                                       : QStringLiteral("您确实不同意学生%1的转出申请吗? 该操作执行以后有可能不可恢复!"))
                                   .arg(FieldText(ds, "XM")),
                               CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // A copy taken before the decision, so that the refresh still names the right class if
    // LoadedNode changes meanwhile.
    const TNaviNode node = LoadedNode;
    // The student left his class: the index shows it without him.
    if (DecideTransfer(ds, AAgree) == QStringLiteral("33333333") && ControlPanel)
        ControlPanel->RefreshIndexNode(node, 2, 1);
}

QString TYdZcSnManForm::PrintExtra(int AKind, bool) const
{
    // Kind 12 prints what the edits show; other kinds print the current row of the page in view.
    // School "甲中学" and county "乙县" give "甲中学(乙县)" either way.
    if (AKind == 12)
        return QStringLiteral("%1(%2)").arg(cdbeZWXX->text(), cdbeZWSX->text());
    const TClientDataSet& ds = List(Page());
    return QStringLiteral("%1(%2)").arg(FieldText(ds, "XBJ"), FieldText(ds, "XSXMLook"));
}

