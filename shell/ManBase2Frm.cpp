/*
 * Shows the student records of a class in a small panel of bound edits above a result grid, and
 * decides when they can be edited. Choosing a node reaches LoadData, which fills the data set of a
 * described page, picks the student-number column and then binds the controls again. A derived
 * form has to open its own data before calling it, because the column is looked up among the
 * fields already present. The static helpers keep no state, so other class forms can share them.
 */
#include "shell/ManBase2Frm.h"

#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/widgets/DBCtrls.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/DataSource.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

TCcDBEdit* LabelledEdit(QWidget* parent, const char* name, const QString& caption, const QString& field,
                        const QRect& geometry)
{
    auto* edit = new TCcDBEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    edit->EditLabel()->SetCaption(caption);
    edit->SetDataField(field);
    return edit;
}

} // namespace

TManBase2Form::TManBase2Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet,
                             const teqa::PageDesc* ADesc)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, ADesc, false)
{
    setWindowTitle(QStringLiteral("ManBase2Form"));
    DataLevels = nlClass | nlStudent;
    ReloadScope = rsClass;
    FilterStudent = true;
    // Inserting needs an open data set and a level 3 node; on level 2 existing rows can be edited
    // but none added.
    EnableWhen(actInsert, [this] { return EditDataSet() && EditDataSet()->Active() && CurNode.Level == 3; });
    pgcMain = AddPageControl();
    tabMain = AddSheet(pgcMain, "tabMain", QString());
    // The cast is unchecked, so AddSheet must give the sheet a QVBoxLayout. The panel goes in
    // first and the grid follows with stretch 1, taking the spare height.
    auto* tabLayout = static_cast<QVBoxLayout*>(tabMain->layout());
    pnlData = BuildStudentPanel(tabMain, cdbeXH, cdbeXM, dmoMemo);

    dbgResult = new TDBGridEhVorendEx(tabMain);
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    tabLayout->addWidget(dbgResult, 1);
    connect(dbgResult, &QAbstractItemView::doubleClicked, this,
            [this] { UiSeams::Guard([this] { dbgResultDblClick(); }); });
    if (ADesc)
        BuildDescribedPanel(pnlData, 1, dbgResult);
}

TManBase2Form::~TManBase2Form() = default;

QWidget* TManBase2Form::BuildStudentPanel(QWidget* ASheet, TCcDBEdit*& AXH, TCcDBEdit*& AXM, TDBMemo*& AMemo)
{
    // Laid out by position, as derived forms place their own edits in it.
    auto* panel = new QWidget(ASheet);
    panel->setObjectName(QStringLiteral("pnlData"));
    // The memo ends at 40 + 52 = 92, so a height of 100 leaves 8 pixels below it.
    panel->setMinimumHeight(100);
    AXH = LabelledEdit(panel, "cdbeXH", QStringLiteral("学籍主号"), QStringLiteral("SFZ"), QRect(70, 8, 160, 24));
    AXM = LabelledEdit(panel, "cdbeXM", QStringLiteral("姓名"), QStringLiteral("XMCalc"), QRect(300, 8, 120, 24));
    AMemo = new TDBMemo(panel);
    AMemo->setObjectName(QStringLiteral("dmoMemo"));
    AMemo->setGeometry(70, 40, 350, 52);
    AMemo->SetDataField(QStringLiteral("BZ"));
    ASheet->layout()->addWidget(panel);
    return panel;
}

void TManBase2Form::SetStudentPanelReadOnly(QWidget* APanel, bool AReadOnly, TCcDBEdit* AXH, TCcDBEdit* AXM)
{
    // The order matters: unlocking the container reaches the number and name too, so they are
    // locked again afterwards.
    SetContainerReadOnly(APanel, AReadOnly, BtnFaceColor());
    if (!AReadOnly)
        SetControlsReadOnly({AXH, AXM}, true);
}

void TManBase2Form::FocusStudentName(TCcDBEdit* AXM)
{
    // Return is posted only if the name can take the focus. Being queued, it is handled after the
    // current insert has returned to the event loop.
    if (AXM->isVisible() && AXM->isEnabled() && AXM->focusPolicy() != Qt::NoFocus) {
        AXM->setFocus();
        // The name is not typed here: Enter moves the focus on to the first field to fill.
        QCoreApplication::postEvent(AXM, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    }
}

void TManBase2Form::ShowNumberColumn(TClientDataSet* ADataSet, TCcDBEdit* ANumberEdit, const QString& AGradeCode)
{
    if (!ADataSet)
        return;
    // All three are hidden first, so the column chosen for a previous grade does not stay beside
    // the new one.
    for (const char* name : {"XJFHCalc", "SFZCalc", "BNBHCalc"})
        if (TField* field = ADataSet->FindField(QLatin1String(name)))
            field->SetVisible(false);
    if (!RemoteServerDataModule)
        return;
    QString caption;
    QString fieldName;
    RemoteServerDataModule->GetShowCodeSetting(AGradeCode, caption, fieldName);
    if (TField* field = ADataSet->FindField(fieldName))
        field->SetVisible(true);
    if (ANumberEdit) {
        ANumberEdit->SetDataField(fieldName);
        ANumberEdit->EditLabel()->SetCaption(caption);
    }
}

void TManBase2Form::LoadData(const TNaviNode* ANode)
{
    // A null node stands for CurNode, here and in the choice of column below.
    if (Desc())
        LoadDescribed(*DescribedData(), ANode ? *ANode : CurNode, 1, CurrentSchoolYear(), CurrentTerm());
    ShowNumberColumn(EditDataSet(), cdbeXH, ANode ? ANode->GradeCode : CurNode.GradeCode);
    // The packet brought the fields: the student columns and required marks follow them.
    if (EditSource)
        SetDataSource(EditSource);
}

TDBGridEh* TManBase2Form::ResultGrid() const { return dbgResult; }

QWidget* TManBase2Form::RequiredPanel() const { return pgcMain->currentWidget(); }

void TManBase2Form::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    // An open data set with rows is editable at levels 2 and 3; an empty one is read-only even
    // there. The null test must come first, as the later ones use the pointer.
    const bool readOnly =
        !ds || !ds->Active() || ds->IsEmpty() || (CurNode.Level != 2 && CurNode.Level != 3);
    SetStudentPanelReadOnly(pnlMain, readOnly, cdbeXH, cdbeXM);
}

void TManBase2Form::actInsertExecute()
{
    TManBaseNormalForm::actInsertExecute();
    FocusStudentName(cdbeXM);
}
