/*
 * Registers a student's suspension by handing the table kXx to the base form, and adds one rule of
 * its own: what happens to the sick-leave fields depends on the reason. While the reason is being
 * changed, a signal connection redraws the "*" on their labels. When the row is posted, the same
 * fields are either checked or emptied before the base class takes its turn. Both paths walk
 * kSickLeave and read the settings cached in the form's members, which LoadXxSettings has to fill
 * first.
 */
#include "statuschange/YdXxMFrm.h"

#include "core/RmtSvrDm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/StatusChange.h"

using teqa::EditKind;

namespace {

// The control and field names in this table are looked up again as plain strings by kSickLeave and
// the form's methods. Rename one here alone and findChild returns null, so the "*" marks stop
// without a message.
const TYdKind kXx = {
    .Word = "休学",
    .Page = {.DataSet = "cdsXsXx",
             .TableName = "XS_YD_XX_TMP",
             .Fields = yd::Fields("休学日期", "原班级",
                                  {{"XXYYSM", "休学原因", ftString, 20},
                                   {"XXSCSM", "休学时长", ftString, 10},
                                   {"BXBZ", "病休病种", ftString, 50},
                                   {"BXJYYY", "病休就医医院", ftString, 60},
                                   {"BXBS", "病休病史", ftString, 100},
                                   {"SFFX", "是否复学", ftString, 2}}),
             .Edits = yd::Edits({{"cdatYDRQ", "YDRQ", "休学日期", EditKind::Date, "", 1, 0},
                                 {"cdbeXXYY", "XXYYSM", "休学原因", EditKind::CodeHelp, "XXYY", 1, 1},
                                 {"cdbeXXSC", "XXSCSM", "休学时长", EditKind::CodeHelp, "XXSC", 1, 2},
                                 {"cdbeBXBZ", "BXBZ", "病休病种", EditKind::Text, "", 2, 0},
                                 {"cdbeBXJYYY", "BXJYYY", "就医医院", EditKind::Text, "", 2, 1},
                                 {"dmoBXBS", "BXBS", "病休病史", EditKind::Memo, "", 3, 0, 2}},
                                5),
             .IndexLevels = {101, 201, 301, 401, 0},
             .Caption = "学生休学登记"},
    .MainTab = "休学登记",
    .QueryTab = "已休学查询",
    .TermShown = false,
    .OpPending = protocol::open_xs_yd::SuspensionsPending,
    .OpCompleted = protocol::open_xs_yd::SuspensionsDone,
    .InsertProc = &protocol::open_xs_yd_xx_insert::Proc,
    .InsertOp = protocol::open_xs_yd_xx_insert::Register,
    .DeleteProc = &protocol::open_xs_yd_xx_delete::Proc,
    .DeleteOp = 0,
    .DeleteNodeClass = false,
    .Print = TYdKind::PrintMenu,
    .PrintHint = "打印休学审批表和休学证书",
    .PrintItems = {{"1 休学审批表", "打印当前学生的休学审批表", 9, 0},
                   {"2 休学审批表(空表)", "", 9, -1},
                   {"3 休学证书", "打印选中学生的休学证书", 14, 1},
                   {"4 休学证书(空表)", "", 14, -1}},
    .Defaults = {{"XXSCSM", "1年"}, {"XXYYSM", "患病"}},
    .QueryLabels = {{"XN", "休学学年"}, {"XQ", "休学学期"}, {"BXJYYY", "就医医院"}},
};

// Writes through the reference into the form's own member, so a non-empty answer is asked for once
// per form. Without a data module the text stays empty, which MarkSickLeaveFields takes as "not
// required", and a later call tries again.
QString Setting(QString& cached, const char* key)
{
    // An empty setting counts as the default "是".
    if (cached.isEmpty() && RemoteServerDataModule)
        cached = RemoteServerDataModule->GetSysConfig(QLatin1String(key), QStringLiteral("是"));
    return cached;
}


// The sick-leave fields on the page: the field, its setting as read, its control and its label
// (the rule and the names in messages are protocol::registration's).
struct SickLeaveField {
    const char* Field;
    // Also the key by which CheckSickLeave finds the table row for the rule that failed, so it
    // must match the protocol's spelling.
    const char* Setting;
    // A pointer to member lets one static table serve every form: this->*Member reaches that
    // form's own cached text.
    QString TYdXxManForm::*Member;
    // A memo's label is searched under this name plus "Label", for example "dmoBXBSLabel".
    const char* Control;
    const char* Label;
};
const SickLeaveField kSickLeave[] = {{"BXBZ", "SF_INPUT_XX_BXBZ", &TYdXxManForm::SettingBXBZ, "cdbeBXBZ", "病休病种"},
                                     {"BXJYYY", "SF_INPUT_XX_BXJYYY", &TYdXxManForm::SettingBXJYYY, "cdbeBXJYYY", "就医医院"},
                                     {"BXBS", "SF_INPUT_XX_BXBS", &TYdXxManForm::SettingBXBS, "dmoBXBS", "病休病史"}};

bool Ill(const QString& reason) { return protocol::registration::ForIllness(reason); }

} // namespace

TYdXxManForm::TYdXxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdBaseManForm(AControlForm, AIndex, ASheet, &kXx)
{
    // textChanged, unlike textEdited, also fires when code sets the text, so the marks don't
    // depend on typing alone. The base constructor must have built the panel by now; without the
    // edit no connection is made.
    if (auto* reason = pnlData->findChild<TCcDBEdit*>(QStringLiteral("cdbeXXYY")))
        connect(reason, &QLineEdit::textChanged, this, [this] { UiSeams::Guard([this] { MarkSickLeaveFields(); }); });
}

// Example: with an illness as the reason, SettingBXBZ "是" and SettingBXBS "否", the labels read
// "*病休病种" and "病休病史". Change the reason to something else and both lose the mark.
void TYdXxManForm::MarkSickLeaveFields()
{
    auto* reason = pnlData->findChild<TCcDBEdit*>(QStringLiteral("cdbeXXYY"));
    const bool ill = reason && Ill(reason->text());
    // For other reasons the settings can't change a caption, so they aren't asked for.
    if (ill)
        LoadXxSettings();
    for (const SickLeaveField& f : kSickLeave) {
        const QString caption = (ill && this->*f.Member == QStringLiteral("是") ? QStringLiteral("*") : QString())
                                + QString::fromUtf8(f.Label);
        TBoundLabel* label = nullptr;
        // A text edit owns its label. The memo isn't a TCcDBEdit, so this lookup gives null for it
        // and the label is found by name instead.
        if (auto* edit = pnlData->findChild<TCcDBEdit*>(QLatin1String(f.Control)))
            label = edit->EditLabel();
        else
            label = pnlData->findChild<TBoundLabel*>(QLatin1String(f.Control) + QStringLiteral("Label"));
        // This runs on each change of the reason's text, so captions that are already right are
        // left alone.
        if (label && label->Caption() != caption)
            label->SetCaption(caption);
    }
}

void TYdXxManForm::LoadXxSettings()
{
    for (const SickLeaveField& f : kSickLeave)
        Setting(this->*f.Member, f.Setting);
}

void TYdXxManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // Before the panel's marked fields: these messages name the fields in full.
    CheckSickLeave(DataSet);
    TYdBaseManForm::DataSetBeforePost(DataSet);
}

// Reads the row being posted, not the controls, so it judges what will be stored.
void TYdXxManForm::CheckSickLeave(TClientDataSet& DataSet)
{
    LoadXxSettings();
    // If the reason was an illness, the fields were filled and the reason was then changed, the
    // old illness details would still be in the row. They are emptied here so that they aren't
    // posted with the new reason.
    if (!Ill(DataSet.FieldByName(QStringLiteral("XXYYSM"))->AsString())) {
        for (const SickLeaveField& f : kSickLeave)
            DataSet.FieldByName(QLatin1String(f.Field))->SetAsString(QString());
        return;
    }
    // The shared rule asks for settings by key; this answers from the cached members, and with an
    // empty text for a key that isn't in kSickLeave.
    const auto setting = [this](const char* key) {
        for (const SickLeaveField& f : kSickLeave)
            if (qstrcmp(f.Setting, key) == 0)
                return this->*f.Member;
        return QString();
    };
    const auto* missing = protocol::registration::MissingSickLeaveField(
        DataSet.FieldByName(QStringLiteral("XXYYSM"))->AsString(),
        [&DataSet](const char* name) { return DataSet.FieldByName(QLatin1String(name))->AsString(); }, setting);
    if (!missing)
        return;
    // Leads from the failed rule back to this page's control. kSickLeave must hold every setting
    // the rule can report, because a key without a row here would raise no message and the post
    // would go on.
    for (const SickLeaveField& f : kSickLeave)
        if (qstrcmp(f.Setting, missing->Setting) == 0)
            Check(true, protocol::registration::MissingMessage(*missing), pnlData->findChild<QWidget*>(QLatin1String(f.Control)));
}
