/*
 * Edits the permissions of one school grade, held in two data sets: one row of add and delete
 * rights shown as four check boxes, and one row per field shown in the grid. CfgData.IsBureau
 * picks the side being edited, and EditedColumn, EditedAdd and EditedDel turn it into a column or
 * box for the rest of the code. LoadNode fills both sets, then ApplyMode locks the other side and
 * ShowBoxes copies the row into the boxes. Changes collect in the sets until SaveData stores them
 * and loads the node again.
 */
#include "admin/ConfigXSMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using teqa::ffHidden;
using teqa::ffReadOnly;
namespace ae = protocol::open_xs_jbxx_config_addedit;

const teqa::PageDesc kFields = {
    .DataSet = "cdsXsJbxxEdit",
    .TableName = "XS_JBXX_CONFIG_EDIT",
    .Fields = {{"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
               {"NJM", "", ftString, 2, ffHidden},
               {"FIELD", "", ftString, 30, ffHidden},
               {"FIELDNAME", "字段名称", ftString, 30, ffReadOnly},
               {"SCHOOL_ADM", "学校管理员修改权", ftString, 1},
               {"SCHOOL_USER", "学校普通用户修改权", ftString, 1}},
    .Columns = {{"FIELDNAME"}, {"SCHOOL_ADM"}, {"SCHOOL_USER"}},
    .IndexLevels = {101, 201, 318, 0, 0},
    .Info = "提示: 如果禁止学校管理员操作，则学校普通用户也被禁止操作，系统管理员不受设置影响。",
};

// The same two values serve as the grid's check keys and as the stored state of the boxes, so
// loading, clicking and the select-all actions must agree on them.
const QString kAllowed = QStringLiteral("1");
const QString kForbidden = QStringLiteral("0");

// The row flags of a row sent again: "0" (as loaded) becomes "2", empty "1".
void MarkRowFlags(TClientDataSet& ADataSet)
{
    ADataSet.Edit();
    for (const char* f : {"BS", "ISSEND"}) {
        // Either flag may be absent from a table; it is then passed over.
        TField* field = ADataSet.FindField(QLatin1String(f));
        if (!field)
            continue;
        // Other values stay as they are: a flag turned from "0" into "2" is still "2" if the row
        // is marked again before a reload.
        if (field->AsString() == QLatin1String("0"))
            field->SetAsString(QStringLiteral("2"));
        else if (field->AsString().isEmpty())
            field->SetAsString(QStringLiteral("1"));
    }
    ADataSet.Post();
}

} // namespace

TConfigXsManForm::TConfigXsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kFields), cdsXsJbxxEdit(*DescribedData())
{
    TakesHandOver(CfgData);
    UsesIndex = true;
    DataLevels = nlClass; // a grade under a school
    // The rows come from the server, one for each field, so the page neither adds nor removes
    // them.
    HideBaseActions({actInsert, actDelete}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete}, [] { return false; });
    auto* boxes = new QWidget(pnlData);
    auto* boxesLayout = new QHBoxLayout(boxes);
    // The caller's member pointers are passed by reference and set here, so both groups must be
    // built before the boxes are connected below.
    const auto group = [&](const QString& caption, QCheckBox*& add, QCheckBox*& del, const char* addName, const char* delName) {
        auto* g = new QGroupBox(caption, boxes);
        auto* l = new QHBoxLayout(g);
        add = new QCheckBox(QStringLiteral("允许增加"), g);
        add->setObjectName(QLatin1String(addName));
        del = new QCheckBox(QStringLiteral("允许删除"), g);
        del->setObjectName(QLatin1String(delName));
        l->addWidget(add);
        l->addWidget(del);
        boxesLayout->addWidget(g);
    };
    group(QStringLiteral("学生增删权设置(学校管理员和中心校用户)"), dckAdd, dckDel, "dckAdd", "dckDel");
    group(QStringLiteral("学生增删权设置(学校普通用户)"), dckAdd2, dckDel2, "dckAdd2", "dckDel2");
    auto* panelLayout = pnlData->layout() ? pnlData->layout() : new QVBoxLayout(pnlData);
    panelLayout->addWidget(boxes);
    panelLayout->addWidget(new QLabel(QStringLiteral("注: 如果允许增加某年级学生时，则缺省允许修改学生信息。"), pnlData));
    const struct {
        QCheckBox* Box;
        const char* Field;
    } binds[] = {{dckAdd, "SCHOOL_ADM_ADD"}, {dckDel, "SCHOOL_ADM_DEL"}, {dckAdd2, "SCHOOL_USER_ADD"}, {dckDel2, "SCHOOL_USER_DEL"}};
    // Box and field are copied into locals because the handler runs long after this array is gone.
    // The clicked signal is used since setChecked in ShowBoxes does not emit it, so showing loaded
    // values does not write them back.
    for (const auto& b : binds) {
        QCheckBox* box = b.Box;
        const char* field = b.Field;
        connect(box, &QCheckBox::clicked, this, [this, box, field] { UiSeams::Guard([this, box, field] { BoxClicked(box, field); }); });
    }

    const auto level2 = [this] { return CurNode.Level == 2; };
    // Setting a whole column needs a grade node, rows, a side the user may set, and an enabled
    // grid; the grid is off while the edited group may add pupils.
    const auto rows = [this, level2] { return level2() && teqa::hasRows(cdsXsJbxxEdit) && dbgResult->isEnabled() && !EditedColumn().isEmpty(); };
    actAll = AddPageAction(QStringLiteral("全选"), QString(), &TConfigXsManForm::actAllExecute, rows, OnFuncPanel);
    actNotAll = AddPageAction(QStringLiteral("不全选"), QString(), &TConfigXsManForm::actNotAllExecute, rows, OnFuncPanel);
    // Copying to other schools belongs to the bureau's side only, and waits until pending changes
    // are saved or cancelled.
    actCopy = AddPageAction(QStringLiteral("复制"), QStringLiteral("复制当前学校的设置到其他学校"), &TConfigXsManForm::actCopyExecute,
                            [this, level2] { return CfgData.IsBureau && !EditedColumn().isEmpty() && level2() && !IsModified(); }, OnFuncPanel);
    EnableWhen(actCancel, [this] { return IsModified(); });
    AddReturnAction();
}

// The server takes these by position: school, grade, two flags and the side. Loading and copying
// leave the flags empty; only StoreAddDelete fills them.
QVariantList TConfigXsManForm::Values(const QString& AFlag1, const QString& AFlag2) const
{
    // The page's side tells the server whose permissions a central school sets.
    return {CurNode.Level1Code, CurNode.Level2Code, AFlag1, AFlag2, CfgData.IsBureau ? QStringLiteral("1") : QStringLiteral("0")};
}

QString TConfigXsManForm::EditedColumn() const
{
    // An empty name is the sign for "nothing to edit": ApplyMode then locks both columns and all
    // four boxes, and the page actions are disabled.
    if (protocol::PermissionGroupOf(SysInfo.UserType, CfgData.IsBureau) == protocol::PermissionGroup::None)
        return QString(); // this side is not the user's to set: everything stays read-only
    return CfgData.IsBureau ? QStringLiteral("SCHOOL_ADM") : QStringLiteral("SCHOOL_USER");
}

// Closing the set drops the rights of the node shown before, so they neither stay in the boxes'
// source nor count as a change in IsModified.
void TConfigXsManForm::DatumTaken() { cdsXsJbxxAddDel.Close(); }

// The hand-over may have switched the side, so the locks and colours are worked out again.
void TConfigXsManForm::HandedOver() { ApplyMode(); }

QString TConfigXsManForm::NodePanelCaption() const
{
    return CurNode.Level == 2 ? CfgData.Caption + QStringLiteral("-") + CurNode.Level1Name + CurNode.Level2Name : CfgData.Caption;
}

void TConfigXsManForm::ApplyMode()
{
    for (int i = 0; i < dbgResult->ColumnCount(); ++i) {
        TColumnEh* c = dbgResult->Column(i);
        const bool level = c->FieldName == QLatin1String("SCHOOL_ADM") || c->FieldName == QLatin1String("SCHOOL_USER");
        if (level)
            c->Width = 130; // room for the caption
        if (level)
            c->CheckKeys = {kAllowed, kForbidden};
        // With SCHOOL_ADM as the edited column, FIELDNAME and SCHOOL_USER are locked. An empty
        // edited column matches no field, so everything is locked.
        const bool locked = !level || c->FieldName.compare(EditedColumn(), Qt::CaseInsensitive) != 0;
        c->ReadOnly = locked;
        // Grey marks only a permission column the user cannot set; the field name is locked too
        // but keeps the normal colour.
        c->Color = locked && level ? BtnFaceColor() : QColor();
    }
    dbgResult->ColumnsChanged();
    const bool open = cdsXsJbxxAddDel.Active() && !cdsXsJbxxAddDel.IsEmpty();
    const bool sets = open && !EditedColumn().isEmpty();
    // On the bureau's side the first pair can be clicked and the second is only shown; on the
    // school's side it is the reverse. Without a loaded row all four are off.
    dckAdd->setEnabled(sets && CfgData.IsBureau);
    dckDel->setEnabled(sets && CfgData.IsBureau);
    dckAdd2->setEnabled(sets && !CfgData.IsBureau);
    dckDel2->setEnabled(sets && !CfgData.IsBureau);
}

void TConfigXsManForm::ShowBoxes()
{
    const bool open = cdsXsJbxxAddDel.Active() && !cdsXsJbxxAddDel.IsEmpty();
    const struct {
        QCheckBox* Box;
        const char* Field;
    } binds[] = {{dckAdd, "SCHOOL_ADM_ADD"}, {dckDel, "SCHOOL_ADM_DEL"}, {dckAdd2, "SCHOOL_USER_ADD"}, {dckDel2, "SCHOOL_USER_DEL"}};
    // A closed or empty set clears every box, so ticks of an earlier grade do not remain.
    for (const auto& b : binds)
        b.Box->setChecked(open && FieldText(cdsXsJbxxAddDel, b.Field) == kAllowed);
    // While the edited group may add pupils, it may change every field: the grid has nothing to say.
    SetGridEnabled(dbgResult, !EditedAdd()->isChecked());
}

void TConfigXsManForm::BoxClicked(QCheckBox* ABox, const char* AField)
{
    if (!cdsXsJbxxAddDel.Active() || cdsXsJbxxAddDel.IsEmpty())
        return;
    // The click is posted into the set at once. It then counts in ChangeCount, which is how
    // IsModified notices it and the cancel action becomes available.
    cdsXsJbxxAddDel.Edit();
    cdsXsJbxxAddDel.FieldByName(QLatin1String(AField))->SetAsString(ABox->isChecked() ? kAllowed : kForbidden);
    cdsXsJbxxAddDel.Post();
    // Only the adding box of the edited side controls the grid; the delete boxes and the other
    // side leave it alone.
    if (ABox == EditedAdd())
        SetGridEnabled(dbgResult, !ABox->isChecked());
    UpdateActions();
}

void TConfigXsManForm::LoadNode()
{
    // Both sets are filled before ApplyMode and ShowBoxes, which read the add and delete row to
    // enable and tick the boxes.
    cdsXsJbxxAddDel.SetData(teqa::openProc(ae::Proc, ae::AddDelete, Values()));
    cdsXsJbxxEdit.SetData(teqa::openProc(ae::Proc, ae::Fields, Values()));
    teqa::applyFieldDesc(kFields, cdsXsJbxxEdit);
    SetDataSource(DescribedSource());
    ApplyMode();
    ShowBoxes();
}

void TConfigXsManForm::UpdatePanelState()
{
    // Above grade level there is no single grade whose rights could be shown, so the row is
    // dropped and the boxes are cleared.
    if (CurNode.Level != 2) {
        cdsXsJbxxAddDel.Close();
        ShowBoxes();
        SetGridEnabled(dbgResult, true);
    }
    ApplyMode();
}

bool TConfigXsManForm::IsModified()
{
    const auto changed = [](TClientDataSet& ds) {
        // A row still in edit state counts as well, because ChangeCount alone may not show it
        // before it is posted.
        return ds.Active() && (ds.ChangeCount() > 0 || ds.State() == dsEdit || ds.State() == dsInsert);
    };
    return changed(cdsXsJbxxEdit) || changed(cdsXsJbxxAddDel);
}

void TConfigXsManForm::StoreAddDelete()
{
    // This call takes 是 and 否, not the "1" and "0" kept in the data sets. It reads the boxes, so
    // they have to match the row when it runs.
    const QString yes = QStringLiteral("是"), no = QStringLiteral("否");
    teqa::execProc(ae::Proc, ae::StoreAddDelete,
                   Values(EditedAdd()->isChecked() ? yes : no, EditedDel()->isChecked() ? yes : no));
}

void TConfigXsManForm::SaveData()
{
    StoreAddDelete();
    const struct {
        TClientDataSet* DataSet;
        const char* Table;
    } sets[] = {{&cdsXsJbxxAddDel, "XS_JBXX_CONFIG_ADDDEL"}, {&cdsXsJbxxEdit, "XS_JBXX_CONFIG_EDIT"}};
    for (const auto& s : sets) {
        TClientDataSet& ds = *s.DataSet;
        if (!ds.Active())
            continue;
        if (ds.State() == dsEdit || ds.State() == dsInsert)
            ds.Post();
        // The count is taken after posting and before MarkRowFlags, whose own edit would make an
        // untouched set look changed and send it.
        if (ds.ChangeCount() == 0)
            continue;
        MarkRowFlags(ds);
        RemoteServerDataModule->SaveClientData(QLatin1String(s.Table), ds, SysInfo.AppId, true, QString());
    }
    // Loading again replaces the local rows and their change log with what the server now holds.
    LoadNode();
    ShowBrowseState(&cdsXsJbxxEdit);
}

void TConfigXsManForm::CancelData()
{
    // The boxes are not bound to the data set: its changes are undone here, and ShowBoxes must
    // follow to put the ticks and the grid back.
    cdsXsJbxxAddDel.CancelUpdates();
    TManBase3Form::CancelData();
    ShowBoxes();
}

void TConfigXsManForm::SetEditedColumn(const QString& AValue)
{
    // The column name is not tested here; both callers are actions enabled only while EditedColumn
    // is not empty.
    SetFieldForAll(cdsXsJbxxEdit, EditedColumn(), AValue);
}

void TConfigXsManForm::actAllExecute() { SetEditedColumn(kAllowed); }

void TConfigXsManForm::actNotAllExecute() { SetEditedColumn(kForbidden); }

void TConfigXsManForm::actCopyExecute()
{
    // The group's adding and deleting are stored first, whatever the answer.
    StoreAddDelete();
    if (UiSeams::MessageDlg(QStringLiteral("是否将%1%2设置复制到其他学校相同年级?").arg(CurNode.Level1Name, CurNode.Level2Name),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The flags stay empty in this call, since StoreAddDelete has already sent the rights in the
    // boxes.
    teqa::execProc(ae::Proc, ae::Copy, Values());
    UiSeams::MessageDlg(QStringLiteral("操作成功!"), CcUi::mtInformation, QMessageBox::Ok);
}
