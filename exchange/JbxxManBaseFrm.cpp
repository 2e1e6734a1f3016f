/*
 * Runs the record tab that the student registers share: it builds the edits, loads one record per
 * tree node, locks or opens the panel, and saves. NodeArriving comes before ApplyNode; it either
 * closes the record or marks it stale, and ApplyNode then lets the derived page load through
 * ApplyNodeData and closes a record that is still stale at the end. Tab clicks pass through
 * SheetRequested, which refuses to leave unsaved data. SaveData notes before saving whether
 * anything the index tree shows has changed, and RefreshStudentNode uses that note afterwards.
 */
#include "exchange/JbxxManBaseFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "exchange/JbxxEntryRules.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"
#include "core/SystemFlags.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

constexpr int kBasicTab = 0;

// Compares the field with its value before the pending change; a field the data does not have
// counts as unchanged.
bool ValueChanged(TClientDataSet& ds, const char* name)
{
    TField* field = ds.FindField(QLatin1String(name));
    return field && field->AsString() != field->OldValue().toString();
}

} // namespace

// RecordData and RecordSource are references to the described data, bound once here, so the base
// constructor must already have made both objects.
TJbxxManBaseForm::TJbxxManBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, ADesc, false), RecordData(*DescribedData()),
      RecordSource(*DescribedSource())
{
    DataLevels = nlClass | nlStudent;
    WorkData.SetName(QStringLiteral("WorkData"));
    // The second entry stays null until the derived page sets it, which must happen before its tab
    // can be chosen: SheetChanged passes the entry on as it is.
    PageSources[kBasicTab] = &RecordSource;
    pgcInfo = AddPageControl();
    pgcInfo->setObjectName(QStringLiteral("pgcInfo"));
    tabJBXX = AddSheet(pgcInfo, "tabJBXX", U("基本信息"));
    pnlJbxx = new QWidget(tabJBXX);
    pnlJbxx->setObjectName(QStringLiteral("pnlJbxx"));
    // Connected after the first sheet was added, so the signal for that sheet does not arrive
    // here. m_switching mutes the signals that SheetRequested causes itself.
    connect(pgcInfo, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_switching)
            UiSeams::Guard([this, index] { SheetRequested(index); });
    });
}

TJbxxManBaseForm::~TJbxxManBaseForm()
{
    // The code tables' sources live for the run: the filters this page set go with it.
    if (MBDataModule)
        for (const QString& name : FilteredSources) {
            // Caught per source: an exception must not leave a destructor, and one failing source
            // must not keep the others from being cleared.
            try {
                ClearDataSetFilter(MBDataModule->CodeTableSource(name));
            } catch (...) {
                // A source that cannot load has no filter of this page.
            }
        }
}

TDataSource* TJbxxManBaseForm::CodeSource(const QString& AName) const
{
    return MBDataModule ? MBDataModule->CodeTableSource(AName) : nullptr;
}

bool TJbxxManBaseForm::BasicTabShown() const { return pgcInfo->currentIndex() == kBasicTab; }

// ---- The record's panel

void TJbxxManBaseForm::BuildRecordPanel()
{
    // Must come first, since the lookups below find the edits it makes. Edits used without a null
    // check (cdbeXM, cdbeSFZ, cdbeFQ, cdbeHKSX, cdbeXZ) have to be in every description; those
    // that are tested may be missing.
    BuildDescribedPanel(pnlJbxx, 0, nullptr);
    Edit("cdbeXM")->setToolTip(U("中间不能有空格"));
    if (TCcDBEdit* edit = Edit("cdbeJTYM"))
        edit->SetKeySet(ksNumber);
    for (const char* county : {"cdbeHKSX", "cdbeJG"})
        if (TCcDBEdit* edit = Edit(county))
            edit->SetKeyMode(kmSX);

    // The place pickers ("选") at the right end of their edits.
    const std::tuple<QAction**, const char*, const char*, const char*, void (TJbxxManBaseForm::*)()> pickers[] = {
        {&actSelXZ, "actSelXZ", "cdbeXZ", "选择户口所在乡镇或街道", &TJbxxManBaseForm::actSelXZExecute},
        {&actSelHKSZD, "actSelHKSZD", "cdbeHKSZD", "选择户口所在的社区或村", &TJbxxManBaseForm::actSelHKSZDExecute},
        {&actSelJTXZ, "actSelJTXZ", "cdbeJTXZ", "选择家庭所在乡镇或街道", &TJbxxManBaseForm::actSelJTXZExecute},
        {&actSelJTHKSZD, "actSelJTHKSZD", "cdbeJTHKSZD", "选择家庭所在的社区或村", &TJbxxManBaseForm::actSelJTHKSZDExecute}};
    // A picker whose edit is missing is skipped and its action stays null, so users of these
    // actions must allow for that.
    for (const auto& [slot, name, editName, hint, handler] : pickers) {
        TCcDBEdit* edit = Edit(editName);
        if (!edit)
            continue;
        QAction*& action = *slot;
        // The township pickers by the township mode, the community pickers by the community mode.
        const QString* mode = slot == &actSelXZ || slot == &actSelJTXZ ? &XzSelectMode : &HkszdSelectMode;
        // The mode is captured by pointer because the settings may be read only after the panel is
        // built; the condition then sees the value of the moment.
        action = AddPageAction(U("选"), U(hint), handler, [this, editName = editName, mode] { return PlacePickerEnabled(editName, *mode); });
        action->setObjectName(QLatin1String(name));
        QPushButton* button = ActionButton(action, pnlJbxx);
        // Without focus of its own the button leaves the cursor in the edit, so a click does not
        // set off the exit reactions.
        button->setFocusPolicy(Qt::NoFocus);
        teqa::placeBeside(edit, button);
    }

    Edit("cdbeSFZ")->OnExit = [this](QObject*) { UiSeams::Guard([this] { cdbeSFZExit(); }); };
    Edit("cdbeFQ")->OnAfterExit = [this](QObject*) { UiSeams::Guard([this] { cdbeFqAfterExit(); }); };
    Edit("cdbeHKSX")->OnAfterExit = [this](QObject*) { UiSeams::Guard([this] { cdbeHKSXAfterExit(); }); };
    // Narrowed on entering rather than once, as the county beside it may have changed since the
    // last visit.
    Edit("cdbeXZ")->OnBeforeEnter = [this](QObject*, bool&) {
        if (Edit("cdbeXZ")->KeyMode() != kmNone)
            FilterXzByCounty(Edit("cdbeHKSX"), Edit("cdbeXZ"));
    };
    // Each community edit offers the communities of the township beside it.
    for (const auto& [community, town] : {std::pair{"cdbeHKSZD", "cdbeXZ"}, std::pair{"cdbeJTHKSZD", "cdbeJTXZ"}})
        if (TCcDBEdit* edit = Edit(community))
            edit->OnBeforeEnter = [this, edit, town = town](QObject*, bool&) {
                if (edit->KeyMode() != kmNone)
                    SetHkTownDefaults(edit, Edit(town));
            };
    for (const char* name : {"cdbeSFZ", "cdbeXZ", "cdbeHKSZD", "cdbeJTXZ", "cdbeJTHKSZD", "cdbeJHRGX"})
        if (TCcDBEdit* edit = Edit(name))
            edit->installEventFilter(this);
}

bool TJbxxManBaseForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    auto* edit = qobject_cast<TCcDBEdit*>(AWatched);
    // Other objects, other events and read-only edits take the base's way; only key presses in a
    // writable edit are handled here.
    if (!edit || AEvent->type() != QEvent::KeyPress || edit->ReadOnly())
        return TManBaseNormalForm::eventFilter(AWatched, AEvent);
    bool taken = false;
    // taken starts as false, so a key the handler did not finish with still reaches the edit.
    UiSeams::Guard([&] { taken = RecordEditKeyPress(edit, static_cast<QKeyEvent*>(AEvent), RecordData, edit == Edit("cdbeSFZ")); });
    return taken;
}

void TJbxxManBaseForm::cdbeSFZExit()
{
    // The number fills sex and birth date as a pair, so one locked edit stops both rather than
    // leaving a half-filled record.
    if (!RecordData.Active() || Edit("cdbeXB")->ReadOnly() || DateEdit("cdbeCSRQ")->ReadOnly())
        return;
    FillBirthSexFromIdCard(&RecordData, Edit("cdbeSFZ")->text(), Edit("cdbeGATQ")->text(), Edit("cdbeXB")->text(),
                           DateEdit("cdbeCSRQ")->text(), &BirthFilledFromNumber);
}

void TJbxxManBaseForm::cdbeFqAfterExit()
{
    if (!RecordData.Active() || Edit("cdbeJHR")->ReadOnly() || Edit("cdbeJHRGX")->ReadOnly())
        return;
    SetDefaultGuardian(&RecordData, Edit("cdbeFQ")->text(), Edit("cdbeJHR")->text(), Edit("cdbeJHRGX")->text());
}

void TJbxxManBaseForm::cdbeHKSXAfterExit()
{
    // The county's reaction concerns township and community together; if either is locked, neither
    // is touched.
    if (!RecordData.Active() || Edit("cdbeXZ")->ReadOnly() || Edit("cdbeHKSZD")->ReadOnly())
        return;
    SetOutsideHkTexts(&RecordData, Edit("cdbeHKSX")->text(), Edit("cdbeXZ")->text(), XzSelectMode, HkszdSelectMode,
                      Edit("cdbeHKSZD")->text());
}

void TJbxxManBaseForm::ApplyPlaceEntryModes()
{
    if (!BasicTabShown() || CurNode.Level < 2)
        return;
    ReadPlaceEntryModes(XzSelectMode, HkszdSelectMode);
    // Each edit of a pair filters its own copy of the table.
    const std::tuple<const char*, const char*, const QString*> modes[] = {
        {"cdbeHKSZD", "dsHKSZD", &HkszdSelectMode},
        {"cdbeJTHKSZD", "dsHKSZD2", &HkszdSelectMode},
        {"cdbeXZ", "dsXZ", &XzSelectMode},
        {"cdbeJTXZ", "dsXZ2", &XzSelectMode}};
    // YesText makes the edit take codes from its table, and PlacePickerEnabled switches the button
    // off for that same value, so an edit offers either typing by code or the picker.
    for (const auto& [name, source, mode] : modes)
        if (TCcDBEdit* edit = Edit(name))
            SetCodeEditMode(edit, *mode == YesText, CodeSource(QLatin1String(source)));
}

// ---- Pickers

bool TJbxxManBaseForm::PlacePickerEnabled(const char* AEdit, const QString& AMode) const
{
    // The edit needs no null check: an action with this condition is made only where its edit
    // exists.
    return BasicTabShown() && AMode != YesText && !Edit(AEdit)->ReadOnly() && RecordData.Active();
}

void TJbxxManBaseForm::actSelXZExecute() { teqa::PickHouseholdTown(*this, pnlJbxx, RecordData); }

void TJbxxManBaseForm::actSelHKSZDExecute() { teqa::PickHouseholdCommunity(*this, pnlJbxx, RecordData); }

void TJbxxManBaseForm::actSelJTXZExecute() { teqa::PickFamilyTown(RecordData); }

void TJbxxManBaseForm::actSelJTHKSZDExecute() { teqa::PickFamilyCommunity(*this, RecordData); }

// ---- Node and tabs

void TJbxxManBaseForm::NodeArriving()
{
    // From one record to the next the record stays until the next one replaces it, so that every
    // edit changes once instead of emptying first; ApplyNode drops it when the new one does not
    // come.
    m_recordStale = CurNode.Level == 3 && BasicTabShown() && RecordData.Active() && RecordData.State() == dsBrowse;
    // A record in edit or insert state is never kept over to the next node; only one that is
    // merely being browsed is.
    if (!m_recordStale)
        CloseRecord();
    LeaveNode();
}

void TJbxxManBaseForm::CloseRecord() { RecordData.Close(); }

bool TJbxxManBaseForm::RecordToLoad() const { return !RecordData.Active() || m_recordStale; }

void TJbxxManBaseForm::LoadPage()
{
    if (!BasicTabShown()) {
        LoadOtherPage();
        return;
    }
    RecordData.SetData(OpenRecord(1));
    teqa::applyFieldDesc(*Desc(), RecordData);
    // Cleared only once the new data is in. If OpenRecord raises, the flag stays set and ApplyNode
    // closes the old record.
    m_recordStale = false;
    SetDataSource(&RecordSource);
    RecordLoaded();
}

void TJbxxManBaseForm::ApplyNode()
{
    // The previous record is never left under this node.
    const auto dropStale = qScopeGuard([this] {
        // Runs on every way out of ApplyNode, including an exception and a derived page that chose
        // not to load.
        if (!m_recordStale)
            return;
        m_recordStale = false;
        CloseRecord();
    });
    ApplyNodeData();
    // At record level (3) the caption still names the class, as Level2Name; above class level
    // there is no suffix.
    const QString suffix = CurNode.Level >= 2 ? QLatin1Char('(') + CurNode.Level2Name + QLatin1Char(')') : QString();
    SetPanelCaption(QString::fromUtf8(Desc()->Caption) + suffix);
    HintEmptyIndex();
    // Follows the loading, because the panel's state is worked out from the state of RecordData.
    UpdatePanelState();
    SetLoadedNode(&CurNode);
    ShowDataSetState(EditDataSet());
    UpdateActions();
}

void TJbxxManBaseForm::SheetRequested(int AIndex)
{
    // The tab widget has switched already: the old tab is put back while the page decides.
    if (AIndex == m_sheet)
        return;
    // Going from tab 0 to tab 1: the widget already shows 1, is put back to 0 so that IsModified
    // is judged with tab 0 showing, and goes to 1 only if nothing is unsaved. The flag keeps both
    // moves from calling this method again.
    m_switching = true;
    pgcInfo->setCurrentIndex(m_sheet);
    m_switching = false;
    if (IsModified()) {
        UiSeams::MessageDlg(U("请先保存当前窗体数据！"), CcUi::mtError, QMessageBox::Ok);
        return;
    }
    m_switching = true;
    pgcInfo->setCurrentIndex(AIndex);
    m_switching = false;
    // Set before SheetChanged, which picks its data source by m_sheet.
    m_sheet = AIndex;
    SheetChanged();
}

void TJbxxManBaseForm::SheetChanged()
{
    SetDataSource(PageSources[m_sheet]);
    ApplyNode();
}

bool TJbxxManBaseForm::RecordEditable()
{
    // Away from a single record (level 3) the panel stays open only while there are unsaved
    // changes.
    return RecordData.Active() && !RecordData.IsEmpty() && (CurNode.Level == 3 || IsModified());
}

void TJbxxManBaseForm::UpdatePanelState()
{
    if (!BasicTabShown())
        return;
    // The numbers are the server's: always read-only, so the panel passes leave them out
    // rather than switch their colour back and forth on every record.
    QList<QWidget*> numbers;
    for (const char* name : {"cdbeXJFH", "cdbeXNBH"})
        if (TCcDBEdit* edit = Edit(name))
            numbers << edit;
    // A record being added opens the whole panel without asking for the user's rights; those apply
    // to existing records only.
    const bool inserting = RecordData.Active() && RecordData.State() == dsInsert;
    if (inserting) {
        SetContainerReadOnly(pnlJbxx, false, BtnFaceColor(), numbers);
    } else if (!RecordEditable()) {
        SetContainerReadOnly(pnlJbxx, true, BtnFaceColor(), numbers);
    } else {
        // Everything is opened first and then narrowed. The other way round, this pass would undo
        // what the rights had locked.
        SetContainerReadOnly(pnlJbxx, false, BtnFaceColor(), numbers);
        ApplyEditRights(numbers);
    }
    for (QWidget* number : numbers) {
        static_cast<TCcDBEdit*>(number)->SetReadOnly(true);
        SetControlColor(number, BtnFaceColor());
    }
}

// ---- Adding, checks, saving

void TJbxxManBaseForm::actInsertExecute()
{
    // Adding needs an open dataset with its fields. At a class no record may be loaded yet, so the
    // page is loaded first.
    if (BasicTabShown() && CurNode.Level == 2 && !RecordData.Active())
        LoadPage();
    TManBaseNormalForm::actInsertExecute();
    // Repeated after the base's insert, since only the new dsInsert state unlocks the panel.
    UpdatePanelState();
}

void TJbxxManBaseForm::CheckIdCardNumber(TClientDataSet& DataSet)
{
    // Read from the server at the first check and kept as text, so later checks cost no call.
    if (SameSexBirth.isEmpty())
        SameSexBirth = protocol::FlagText(teqa::systemFlag(protocol::SystemSetting::SameSexBirth));
    const bool compareSexBirth = SameSexBirth == YesText;
    int code = -1;
    QString message;
    // With the setting off, birth date and sex are passed as empty texts, so the record's own
    // values take no part in the check.
    Check(!CheckIdCardNo(FieldText(DataSet, "GATQM"), Edit("cdbeSFZ")->text(), Edit("cdbeXM")->text(), code, message,
                         compareSexBirth ? DateFieldText(DataSet, "CSRQ") : QString(),
                         compareSexBirth ? FieldText(DataSet, "XBM") : QString()),
          message, Edit("cdbeSFZ"));
}

bool TJbxxManBaseForm::ConfirmDelete(const char* AQuestion)
{
    QApplication::beep();
    // The question must contain %1, where the name goes.
    const QString text = U(AQuestion).arg(Edit("cdbeXM")->text());
    return UiSeams::MessageDlg(text, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TJbxxManBaseForm::SaveData()
{
    if (!BasicTabShown()) {
        TManBaseNormalForm::SaveData();
        return;
    }
    // Posted first so that the change count and the old values below include what is still being
    // typed.
    if (RecordData.Active() && (RecordData.State() == dsEdit || RecordData.State() == dsInsert))
        RecordData.Post();
    // What the index tree shows of the record: its number, name, in-class number and sex.
    m_nodeTextsChanged = false;
    if (RecordData.Active() && RecordData.ChangeCount() > 0) {
        // Worked out before the base saves, while the old values can still be compared. An added
        // record always counts as changed; for an edited one, one of the four fields is enough.
        m_nodeTextsChanged = RecordData.UpdateStatus() == usInserted;
        for (const char* name : {"SFZ", "XM", "BNBH", "XBM"})
            m_nodeTextsChanged = m_nodeTextsChanged || ValueChanged(RecordData, name);
    }
    TManBaseNormalForm::SaveData();
    UpdatePanelState();
    // Reached only when the save did not raise, so the tree never shows a refused name.
    RefreshStudentNode(FieldText(RecordData, "XH"), FieldText(RecordData, "XM"), false);
}

void TJbxxManBaseForm::RefreshStudentNode(const QString& AXH, const QString& AXM, bool AForce)
{
    if (!AForce && !m_nodeTextsChanged)
        return;
    m_nodeTextsChanged = false;
    // The copy keeps school and class from the current node; only the record level is replaced.
    // After an addition at a class this gives the tree the new record's number and name.
    RefreshNode = CurNode;
    RefreshNode.Level3Code = AXH;
    RefreshNode.Level3Name = AXM;
    if (ControlPanel)
        ControlPanel->RefreshIndexNode(RefreshNode, 2, 0);
}
