/*
 * Shows the students of one class with two tick columns of photo rights and lets the user change
 * the one column that belongs to his side. Choosing a class runs LoadNode, which fills the grid
 * and the label; EditedColumn then decides which column the grid, the two fill actions and the
 * save work on. SaveData does not send the grid's own rows: it reads the stored rows into cdsSave,
 * merges the ticks into them by XH and sends those. The hidden RIGHT_ fields keep the rights as
 * loaded, so that a save can tell a stored right from a tick that is merely shown.
 */
#include "admin/ConfigZPMFrm.h"
#include "core/StdUtils.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QUuid>

namespace {

using teqa::ffHidden;
using teqa::ffReadOnly;
namespace zp = protocol::open_xs_jbxx_config_zp;

// RIGHT_ADM and RIGHT_USER bring the stored rights and stay hidden; SCHOOL_ADM and SCHOOL_USER are
// the working columns, filled from them in LoadNode and shown as boxes.
const teqa::PageDesc kPhotos = {
    .DataSet = "cdsShowZP",
    .TableName = "xs_jbxx_config_zp",
    .Fields = {{"XH", "", ftString, 21, ffHidden},
               {"BNBH", "班内编号", ftString, 10, ffReadOnly},
               {"XM", "姓名", ftString, 30, ffReadOnly},
               {"RIGHT_ADM", "", ftString, 1, ffHidden},
               {"RIGHT_USER", "", ftString, 1, ffHidden},
               {"SCHOOL_ADM", "允许学校管理员修改", ftString, 1},
               {"SCHOOL_USER", "允许普通用户修改", ftString, 1}},
    .Columns = {{"BNBH"}, {"XM"}, {"SCHOOL_ADM"}, {"SCHOOL_USER"}},
    .IndexLevels = {101, 201, 301, 0, 0},
    .Info = "提示: 只有在教育局允许学校修改照片的情况，这里的修改设置才有效。",
};

} // namespace

TConfigZPManForm::TConfigZPManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kPhotos), cdsShowZP(*DescribedData())
{
    TakesHandOver(CfgData);
    UsesIndex = true;
    DataLevels = nlClass;
    // The rows are the students of the class, so this page neither adds nor removes any: both
    // actions are hidden and also get a condition that is never true.
    HideBaseActions({actInsert, actDelete}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete}, [] { return false; });
    auto* status = new QWidget(pnlData);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->addWidget(new QLabel(QStringLiteral("目前教育局设置的照片修改权限："), status));
    lblAllow = new QLabel(QStringLiteral("请先在左边索引栏里选择班级"), status);
    lblAllow->setObjectName(QStringLiteral("lblAllow"));
    statusLayout->addWidget(lblAllow, 1);
    // Qt allows one layout per widget, so an existing layout is used again and a new one is made
    // only when the panel has none.
    auto* panelLayout = pnlData->layout() ? pnlData->layout() : new QHBoxLayout(pnlData);
    panelLayout->addWidget(status);
    // The fill actions need a class node, at least one student and a column this user may set.
    // Without the last condition they would hand an empty field name to SetFieldForAll.
    const auto rows = [this] { return CurNode.Level == 2 && teqa::hasRows(cdsShowZP) && !EditedColumn().isEmpty(); };
    actAll = AddPageAction(QStringLiteral("全选"), QString(), &TConfigZPManForm::actAllExecute, rows, OnFuncPanel);
    actNotAll = AddPageAction(QStringLiteral("全不选"), QString(), &TConfigZPManForm::actNotAllExecute, rows, OnFuncPanel);
    AddReturnAction();
}

// The empty result matters to the callers: it disables the fill actions, and in UpdatePanelState
// it equals neither tick column, so both are locked.
QString TConfigZPManForm::EditedColumn() const
{
    if (protocol::PermissionGroupOf(SysInfo.UserType, CfgData.IsBureau) == protocol::PermissionGroup::None)
        return QString(); // this side is not the user's to set: everything stays read-only
    return CfgData.IsBureau ? QStringLiteral("SCHOOL_ADM") : QStringLiteral("SCHOOL_USER");
}

// The key of the chosen class, shared by the calls for the students, the class right and the
// stored rows. It is a plain list, so the order of the three codes counts.
QVariantList TConfigZPManForm::Values() const
{
    return {CurNode.Level1Code, CurNode.GradeCode, CurNode.Level2Code};
}

// Besides building the caption, this resets lblAllow when no class is chosen, so that the right of
// an earlier class does not stay on screen. With a class chosen the label is left to LoadNode.
QString TConfigZPManForm::NodePanelCaption() const
{
    if (CurNode.Level != 2) {
        lblAllow->setText(QStringLiteral("请先在左边索引栏里选择班级"));
        return CfgData.Caption;
    }
    return CfgData.Caption + QStringLiteral("-") + CurNode.Level1Name + CurNode.Level2Name;
}

void TConfigZPManForm::LoadNode()
{
    cdsShowZP.SetData(teqa::openProc(zp::Proc, zp::Students, Values()));
    teqa::applyFieldDesc(kPhotos, cdsShowZP);
    // The working columns start from the stored rights, ticked where nobody has forbidden yet, as
    // the server reads them; the load counts as unchanged.
    UnhookDataSet(&cdsShowZP);
    // The loop must stay between unhooking and rehooking, because it edits and posts each row
    // although the user has changed nothing.
    for (cdsShowZP.First(); !cdsShowZP.Eof(); cdsShowZP.Next()) {
        cdsShowZP.Edit();
        cdsShowZP.FieldByName(QStringLiteral("SCHOOL_ADM"))->SetAsString(protocol::PermissionTick(FieldText(cdsShowZP, "RIGHT_ADM")));
        cdsShowZP.FieldByName(QStringLiteral("SCHOOL_USER"))->SetAsString(protocol::PermissionTick(FieldText(cdsShowZP, "RIGHT_USER")));
        cdsShowZP.Post();
    }
    cdsShowZP.First();
    RehookDataSet(&cdsShowZP, true);
    TClientDataSet right;
    right.SetData(teqa::openProc(zp::Proc, zp::ClassRight, Values()));
    // Only "0" means forbidden. An empty value reads as allowed, in line with the ticks above.
    const bool allowed = FieldText(right, CfgData.IsBureau ? "SCHOOL_ADM" : "SCHOOL_USER") != QLatin1String("0");
    lblAllow->setText((allowed ? QStringLiteral("允许") : QStringLiteral("不允许"))
                      + (CfgData.IsBureau ? QStringLiteral("学校管理员修改") : QStringLiteral("学校普通用户修改")));
    SetDataSource(DescribedSource());
}

void TConfigZPManForm::UpdatePanelState()
{
    for (int i = 0; i < dbgResult->ColumnCount(); ++i) {
        TColumnEh* c = dbgResult->Column(i);
        const bool level = c->FieldName == QLatin1String("SCHOOL_ADM") || c->FieldName == QLatin1String("SCHOOL_USER");
        if (level)
            c->Width = 130; // room for the caption
        // The first key is the ticked value and the second the unticked one, the same "1" and "0"
        // the fill actions write.
        if (level)
            c->CheckKeys = {QStringLiteral("1"), QStringLiteral("0")};
        // For a bureau user EditedColumn gives SCHOOL_ADM, so SCHOOL_USER is locked and drawn in
        // the button colour. BNBH and XM are locked too, but get no colour of their own.
        const bool locked = !level || c->FieldName != EditedColumn();
        c->ReadOnly = locked;
        c->Color = locked && level ? BtnFaceColor() : QColor();
    }
    // The column objects were changed directly, so the grid is told once, after the loop.
    dbgResult->ColumnsChanged();
}

// This changes the working column in cdsShowZP; the stored rows follow when SaveData merges the
// ticks.
void TConfigZPManForm::actAllExecute()
{
    SetFieldForAll(cdsShowZP, EditedColumn(), QStringLiteral("1"));
}

void TConfigZPManForm::actNotAllExecute()
{
    SetFieldForAll(cdsShowZP, EditedColumn(), QStringLiteral("0"));
}

void TConfigZPManForm::SaveData()
{
    // An edit still open on the current row is posted first, because the loop below leaves that
    // row and reads the ticks from the data set.
    if (cdsShowZP.State() == dsEdit)
        cdsShowZP.Post();
    // The stored rows are read again right before the merge, so a student is matched against what
    // the server holds now and not against what it held when the class was loaded.
    cdsSave.SetData(teqa::openProc(zp::Proc, zp::Stored, Values()));
    const int position = cdsShowZP.RecNo();
    for (cdsShowZP.First(); !cdsShowZP.Eof(); cdsShowZP.Next()) {
        const QString xh = FieldText(cdsShowZP, "XH");
        // XH decides between changing and appending: a student found among the stored rows keeps
        // his row, any other gets a new one.
        if (cdsSave.Locate(QStringLiteral("XH"), xh)) {
            cdsSave.Edit();
            // A "0" becomes "2", an empty value becomes "1", and other values stay. A row with "0"
            // therefore holds "2" after one save and still "2" after the next.
            for (const char* f : {"BS", "ISSEND"}) {
                TField* field = cdsSave.FieldByName(QLatin1String(f));
                if (field->AsString() == QLatin1String("0"))
                    field->SetAsString(QStringLiteral("2"));
                else if (field->AsString().isEmpty())
                    field->SetAsString(QStringLiteral("1"));
            }
        } else {
            // A new row takes BS and ISSEND from the student's loaded row if they are filled
            // there, otherwise "1". LRR and GUID_ID are written in this branch alone, so a located
            // row keeps its own.
            cdsSave.Append();
            cdsSave.FieldByName(QStringLiteral("XH"))->SetAsString(xh);
            cdsSave.FieldByName(QStringLiteral("LRR"))->SetAsString(SysInfo.UserName);
            cdsSave.FieldByName(QStringLiteral("BS"))->SetAsString(FieldText(cdsShowZP, "BS").isEmpty() ? QStringLiteral("1") : FieldText(cdsShowZP, "BS"));
            cdsSave.FieldByName(QStringLiteral("ISSEND"))->SetAsString(FieldText(cdsShowZP, "ISSEND").isEmpty() ? QStringLiteral("1")
                                                                                                             : FieldText(cdsShowZP, "ISSEND"));
            cdsSave.FieldByName(QStringLiteral("GUID_ID"))->SetAsString(NewGuidString());
        }
        // The edited column stores what its box shows; the other side's column keeps what that side
        // stored, unset on a new row until that side sets it.
        cdsSave.FieldByName(EditedColumn())->SetAsString(cdsShowZP.FieldByName(EditedColumn())->AsString());
        // Suppose a bureau user saves: SCHOOL_ADM takes the box, and SCHOOL_USER takes RIGHT_USER.
        // If RIGHT_USER is empty the grid may show a tick, but nothing is written, so a shown
        // default does not turn into a stored right.
        const QString other = CfgData.IsBureau ? QStringLiteral("SCHOOL_USER") : QStringLiteral("SCHOOL_ADM");
        const QString stored = FieldText(cdsShowZP, CfgData.IsBureau ? "RIGHT_USER" : "RIGHT_ADM");
        if (!stored.isEmpty())
            cdsSave.FieldByName(other)->SetAsString(stored);
        cdsSave.Post();
    }
    // The loop has moved the cursor to the end, so the user's row is restored, provided there was
    // one.
    if (position > 0)
        cdsShowZP.SetRecNo(position);
    // Without changes, as with a class that has no students, the server is not called.
    if (cdsSave.ChangeCount() > 0)
        RemoteServerDataModule->SaveClientData(QStringLiteral("xs_jbxx_config_zp"), cdsSave, SysInfo.AppId, true, QString());
    // The ticks left as changes in cdsShowZP have been stored by way of cdsSave, so the grid's
    // data set is rehooked as after a load and counts as unchanged.
    UnhookDataSet(&cdsShowZP);
    RehookDataSet(&cdsShowZP, true);
    ShowBrowseState(&cdsShowZP);
}
