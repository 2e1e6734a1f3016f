/*
 * Moves ticked students between the class of the current node and a second class picked in a combo
 * box. LoadNode fills the combo and then calls LoadData, which reads the left list and ends in
 * cobBJSelect for the right one. Both directions share ChangeClass, which walks one list and has
 * both reloaded through the callback of its progress run. The right list is open only while a
 * class is picked, and the actions rely on that. Ticks and the sex text exist only on the client,
 * in fields added before the first load.
 */
#include "statuschange/YdHbMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/forms/ProgressRun.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"
#include "statuschange/ImportHBFrm.h"
#include "statuschange/YdListUtils.h"
#include "statuschange/YdTwoLists.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kHbTitle = QStringLiteral("学生换班");

// A student list: the tick column (the only one the user edits) and the student's numbers.
TDBGridEhVorendEx* NewStudentGrid(const char* name, TDataSource* source, QWidget* parent)
{
    auto* grid = new TDBGridEhVorendEx(parent);
    grid->setObjectName(QLatin1String(name));
    teqa::buildColumns(grid, {teqa::tickColumn(40), {"BNBH", "班内编号", 64}, {"XM", "姓名", 70}, {"XBLook", "性别", 40},
                              {"SFZ", "学籍主号", 150}, {"XJFH", "学籍辅号", 140}});
    // Keeps the tick column in place while the wider number columns are scrolled sideways.
    grid->SetFrozenCols(1);
    grid->SetDataSource(source);
    return grid;
}

// "0" is shown as 男 and "1" as 女.
void CalcSex(TClientDataSet& ds)
{
    const QString xbm = FieldText(ds, "XBM");
    // Any other code, an empty one included, gives an empty text rather than a guess.
    ds.FieldByName(QStringLiteral("XBLook"))->SetAsString(xbm == QLatin1String("0") ? U("男") : xbm == QLatin1String("1") ? U("女") : QString());
}

// A row without a student is not kept.
void DropBlankRow(TClientDataSet& ds)
{
    // A row just inserted has no XH yet, so it is cancelled at once. This keeps the grid from
    // growing an empty line when the user moves past the last student.
    if (FieldText(ds, "XH").isEmpty())
        ds.Cancel();
}

// Both lists get the same extra fields and handlers, so TickAll and ChangeClass can work on
// either. It has to run before the lists receive data.
void PrepareList(TClientDataSet& ds, const char* name)
{
    ds.SetName(QLatin1String(name));
    AddTickField(ds);
    ds.AddField(QStringLiteral("XBLook"), ftString, 2, fkCalculated)->SetDisplayLabel(U("性别"));
    ds.OnCalcFields = CalcSex;
    ds.AfterInsert = DropBlankRow;
}

} // namespace

TYdHBManForm::TYdHBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet), cdsXsSrc(std::make_unique<TClientDataSet>()),
      cdsXsDst(std::make_unique<TClientDataSet>()), cdsBJ(std::make_unique<TClientDataSet>()), cdsXsHB(std::make_unique<TClientDataSet>()),
      dsXsSrc(std::make_unique<TDataSource>(cdsXsSrc.get())), dsXsDst(std::make_unique<TDataSource>(cdsXsDst.get()))
{
    TakesHandOver(YdData);
    setWindowTitle(kHbTitle);
    DataLevels = nlClass;
    ReloadScope = rsEveryNode;
    PrepareList(*cdsXsSrc, "cdsXsSrc");
    PrepareList(*cdsXsDst, "cdsXsDst");
    // The import's single target column: the new class, a class column of the import.
    cdsXsHB->SetName(QStringLiteral("cdsXsHB"));
    cdsXsHB->FieldDefs().Add(QStringLiteral("NewBJBH"), ftString, 20);
    // Creates the empty data set from the definition above. The field objects that FieldByName
    // returns below exist only from here on.
    cdsXsHB->CreateDataSet();
    cdsXsHB->FieldByName(QStringLiteral("NewBJBH"))->SetDisplayLabel(U("新班级"));
    cdsXsHB->FieldByName(QStringLiteral("NewBJBH"))->SetTag(9);
    // Nothing is edited here: the inherited editing actions are hidden with their buttons.
    // "返回" leaves the page in place of the close button.
    HideBaseActions({actInsert, actDelete, actCancel, actSave, actClose}, TBaseKey::Off);
    lblInfo->clear();

    // These two conditions are shared by the actions of each side: a class node and at least one
    // row in that side's list.
    const auto source = [this] { return CurNode.Level == 2 && teqa::hasRows(*cdsXsSrc); };
    const auto target = [this] { return CurNode.Level == 2 && teqa::hasRows(*cdsXsDst); };
    actReturn = AddPageAction("返回", "返回前一窗体", &TYdHBManForm::actReturnExecute);
    // An open right list stands for a picked class, since cobBJSelect opens it only for a code
    // that is not empty. Rows are not required there: a class with 0 students can still receive
    // some.
    actPutOut = AddPageAction("换出->", "将本班学生换到其他班去", &TYdHBManForm::actPutOutExecute,
                              [this, source] { return source() && cdsXsDst->Active(); });
    // The mirror case: the right list must have rows, while the node's own class may be empty as
    // long as its list is open.
    actGetIn = AddPageAction("<-换进", "将其他班学生换进本班来", &TYdHBManForm::actGetInExecute,
                             [this, target] { return target() && cdsXsSrc->Active(); });
    actImport = AddPageAction("导入", "", &TYdHBManForm::actImportExecute, source);
    actSrcAll = AddPageAction("全选", "", [this] { TickAll(*cdsXsSrc, true); }, source);
    actSrcNoAll = AddPageAction("全不选", "", [this] { TickAll(*cdsXsSrc, false); }, source);
    actDstAll = AddPageAction("全选", "", [this] { TickAll(*cdsXsDst, true); }, target);
    actDstNoAll = AddPageAction("全不选", "", [this] { TickAll(*cdsXsDst, false); }, target);

    Lists = std::make_unique<TYdTwoLists>(pnlMain, TYdTwoListsText{"本班名称:", "lblYBJ", "班级名称:", "cobBJ", "人数:"});
    // The labels and the combo are built by TYdTwoLists; the members of the form are only
    // shortcuts to them.
    lblYBJ = Lists->SourceName;
    lblYCount = Lists->SourceCount;
    cobBJ = Lists->Pick;
    lblXCount = Lists->TargetCount;
    dbgSrcBJ = NewStudentGrid("dbgSrcBJ", dsXsSrc.get(), Lists->SourcePanel);
    Lists->Source->addWidget(dbgSrcBJ, 1);
    auto* srcFoot = new QHBoxLayout;
    PlaceButton(actSrcAll, InRow(srcFoot, Lists->SourcePanel));
    PlaceButton(actSrcNoAll, InRow(srcFoot, Lists->SourcePanel));
    srcFoot->addStretch(1);
    Lists->Source->addLayout(srcFoot);
    Lists->AddButtons({ActionButton(actReturn, Lists->Buttons), ActionButton(actPutOut, Lists->Buttons), ActionButton(actGetIn, Lists->Buttons),
                       ActionButton(actImport, Lists->Buttons)});
    dbgDstBJ = NewStudentGrid("dbgDstBJ", dsXsDst.get(), Lists->TargetPanel);
    Lists->Target->addWidget(dbgDstBJ, 1);
    auto* dstFoot = new QHBoxLayout;
    dstFoot->addStretch(1);
    PlaceButton(actDstNoAll, InRow(dstFoot, Lists->TargetPanel));
    PlaceButton(actDstAll, InRow(dstFoot, Lists->TargetPanel));
    Lists->Target->addLayout(dstFoot);

    // activated is emitted for a choice by the user, not for clear, addItem or setCurrentIndex.
    // Refilling the combo therefore loads nothing, and code that sets the index must call
    // cobBJSelect itself.
    connect(cobBJ, qOverload<int>(&QComboBox::activated), this, [this] { UiSeams::Guard([this] { cobBJSelect(); }); });
    // Only the right list needs this hook. The left one is the data source of the base form and
    // reports through ShowDataSetState.
    cdsXsDst->AfterScroll = [this](TClientDataSet&) { UpdateTargetCount(); };
}

TYdHBManForm::~TYdHBManForm()
{
    // The handler captures the form and writes to a label, so it is removed before the teardown
    // can move the list's cursor.
    cdsXsDst->AfterScroll = nullptr;
    // The grids outlive the data sources held by this class, because Qt deletes child widgets only
    // in the base destructor.
    for (TDBGridEhVorendEx* grid : {dbgSrcBJ, dbgDstBJ})
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

void TYdHBManForm::AfterOpen()
{
    TableName = QStringLiteral("XS_YD_ZX_HB");
    UsesIndex = true;
    TManBaseNormalForm::AfterOpen();
}

void TYdHBManForm::CloseForHandOver()
{
    CloseLists();
    // Makes the left list the one the base form works with, which ShowDataSetState depends on for
    // the count.
    SetDataSource(dsXsSrc.get());
}

QString TYdHBManForm::CaptionFor() const { return kHbTitle; }

// AOp 27 reads the students of a class, 28 the classes for the combo. Only the class code varies;
// the remaining values come from the node and the current school year and term.
QByteArray TYdHBManForm::OpenYdData(int AOp, const QString& AClassCode) const
{
    return teqa::openProc(protocol::open_xs_yd::Proc, AOp,
                          protocol::Values<protocol::open_xs_yd::Proc>{
                              {"school", GetLevel1Code()}, {"grade", CurNode.GradeCode}, {"class", AClassCode},
                              {"classname", GetLevel2Name()}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}});
}

QString TYdHBManForm::ChosenClassCode() const { return Lists->PickedCode(); }

void TYdHBManForm::CloseLists()
{
    for (TClientDataSet* ds : {cdsXsSrc.get(), cdsXsDst.get()})
        if (ds->Active())
            ds->Close();
    // With the combo empty no class counts as chosen. The counts are refreshed last, when both
    // lists are already closed.
    cobBJ->clear();
    UpdateSourceCount();
    UpdateTargetCount();
}

void TYdHBManForm::ApplyNode()
{
    // Closing comes first and at every level, so neither students nor a picked class of the
    // previous node survive into the next one.
    CloseLists();
    TManBaseNormalForm::ApplyNode();
}

void TYdHBManForm::LoadNode()
{
    lblYBJ->setText(GetLevel2Name());
    // The combo must be filled before LoadData, which ends by loading the picked class. On a new
    // node nothing is picked yet, so the right list stays closed until the user chooses.
    LoadClassList();
    LoadData();
}

QString TYdHBManForm::NodePanelCaption() const
{
    return CurNode.Level == 2 ? QStringLiteral("%1(%2)").arg(kHbTitle, GetLevel1Name()) : kHbTitle;
}

void TYdHBManForm::LoadClassList()
{
    TClientDataSet& classes = *cdsBJ;
    classes.SetData(OpenYdData(28, GetLevel2Code()));
    cobBJ->clear();
    // The name is shown and the code is kept as item data, so the text and code later sent to the
    // server belong to the same class.
    for (classes.First(); !classes.Eof(); classes.Next())
        cobBJ->addItem(FieldText(classes, "BJMC"), FieldText(classes, "BJBH"));
    // QComboBox selects the first item added to an empty box. Without this reset a class would
    // seem chosen while its list is still closed.
    cobBJ->setCurrentIndex(-1);
}

// Leaves the combo alone, so after a move both lists are read again for the same pair of classes.
void TYdHBManForm::LoadData()
{
    cdsXsSrc->SetData(OpenYdData(27, GetLevel2Code()));
    // A reload starts with no student ticked, so an earlier selection cannot be moved a second
    // time by mistake.
    TickAll(*cdsXsSrc, false);
    cdsXsSrc->First();
    UpdateSourceCount();
    cobBJSelect();
}

void TYdHBManForm::cobBJSelect()
{
    const QString code = ChosenClassCode();
    // Reached with nothing picked whenever a node is loaded; the right list is then left as it is.
    if (code.isEmpty())
        return;
    cdsXsDst->SetData(OpenYdData(27, code));
    TickAll(*cdsXsDst, false);
    cdsXsDst->First();
    UpdateTargetCount();
    // The open right list enables the move to the right, so the actions are evaluated again.
    UpdateActions();
}

void TYdHBManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    // Applies the same rule as the handler set in PrepareList, so XBLook is filled whichever of
    // the two is called.
    TManBaseNormalForm::DataSetCalcFields(DataSet);
    CalcSex(DataSet);
}

void TYdHBManForm::DataSetAfterInsert(TClientDataSet& DataSet) { DropBlankRow(DataSet); }

void TYdHBManForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TManBaseNormalForm::ShowDataSetState(DataSet);
    // lblYCount is null until the constructor has built the panels, and a call may come before
    // that. Other data sets are ignored.
    if (lblYCount && DataSet == cdsXsSrc.get())
        UpdateSourceCount();
}

void TYdHBManForm::UpdateSourceCount() { ShowRowPosition(lblYCount, *cdsXsSrc, QStringLiteral("人")); }

void TYdHBManForm::UpdateTargetCount() { ShowRowPosition(lblXCount, *cdsXsDst, QStringLiteral("人")); }

// The caller sets the direction by the list and the order of the classes; the method itself knows
// no left or right.
void TYdHBManForm::ChangeClass(TClientDataSet& AList, const QString& AOldClassCode, const QString& AOldClassName, const QString& ANewClassCode,
                               const QString& ANewClassName)
{
    // Both lists show what the server holds afterwards, also when a student failed.
    const TProgressRun run(AList.RecordCount(), false, [this] {
        LoadData();
        UpdateActions();
    });
    int row = 0;
    for (AList.First(); !AList.Eof(); AList.Next()) {
        // Counts every row, ticked or not, because the run's maximum is the record count. With 30
        // students of whom the 4th and 9th are ticked, there are two calls, shown as steps 4 and 9
        // of 30.
        ++row;
        if (!Ticked(AList))
            continue;
        run.Step(row, QStringLiteral("正在进行%1同学的换班操作!").arg(FieldText(AList, "XM")));
        namespace hb = protocol::open_xs_yd_zx_insert_hb;
        // One call per student, each with its own GUID_ID and nothing that joins them into a unit.
        // The current user fills both LRR and XGR, and the server date all three dates.
        teqa::execProc(hb::Proc, hb::Move,
                       protocol::Values<hb::Proc>{{"school", GetLevel1Code()}, {"schoolname", GetLevel1Name()},
                                                  {"XM", FieldText(AList, "XM")}, {"XH", FieldText(AList, "XH")}, {"XN", SysInfo.XN},
                                                  {"XQ", SysInfo.XQ}, {"NJM", CurNode.GradeCode}, {"YDRQ", SysInfo.ServerDate},
                                                  {"LRRQ", SysInfo.ServerDate}, {"LRR", SysInfo.UserName}, {"XGRQ", SysInfo.ServerDate},
                                                  {"XGR", SysInfo.UserName}, {"XXDM", GetLevel1Code()}, {"YBJBH", AOldClassCode},
                                                  {"YBJ", AOldClassName}, {"XBJBH", ANewClassCode}, {"XBJ", ANewClassName},
                                                  {"GUID_ID", NewGuidString()}});
    }
}

void TYdHBManForm::actPutOutExecute()
{
    RequireSelection(*cdsXsSrc, U("请在左边选择要换班的学生!"));
    // The two-argument form of arg replaces both places in one pass, so a percent sign in a class
    // name cannot be taken for a placeholder.
    if (UiSeams::MessageDlg(QStringLiteral("您确实要将%1所选学生换班到%2吗? ").arg(GetLevel2Name(), cobBJ->currentText()), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Outward move: the node's class is the old one, the picked class the new one.
    ChangeClass(*cdsXsSrc, GetLevel2Code(), GetLevel2Name(), ChosenClassCode(), cobBJ->currentText());
    UiSeams::MessageDlg(U("换班操作成功!"), CcUi::mtInformation, QMessageBox::Yes);
}

void TYdHBManForm::actGetInExecute()
{
    RequireSelection(*cdsXsDst, U("请在右边选择要换班的学生!"));
    if (UiSeams::MessageDlg(QStringLiteral("您确实要将%1所选学生换班到%2吗? ").arg(cobBJ->currentText(), GetLevel2Name()), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Inward move: the same call with the two classes exchanged and the right list as the source.
    ChangeClass(*cdsXsDst, ChosenClassCode(), cobBJ->currentText(), GetLevel2Code(), GetLevel2Name());
    UiSeams::MessageDlg(U("换班操作成功!"), CcUi::mtInformation, QMessageBox::Yes);
}

void TYdHBManForm::actImportExecute()
{
    QString gradeName;
    // Without the data module the grade name stays empty and the import window still opens; the
    // grade code is passed separately.
    if (MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), gradeName, QStringLiteral("NJSM"), CurNode.GradeCode);
    if (!ShowImportHBForm(ImeName, kHbTitle, QString(), QStringLiteral("xsimport3.xls"), cdsXsHB.get(), GetLevel1Code(), GetLevel1Name(),
                          CurNode.GradeCode, gradeName, NodeId))
        return;
    // Reloaded as for a newly chosen node, keeping the chosen class on the right.
    const QString chosen = ChosenClassCode();
    ApplyNode();
    // If the class is no longer listed, findData gives -1, the combo shows no choice and
    // cobBJSelect returns without loading.
    cobBJ->setCurrentIndex(cobBJ->findData(chosen));
    cobBJSelect();
}

void TYdHBManForm::actReturnExecute()
{
    // A refusal here keeps the user on the page with the node and both lists unchanged.
    if (!AskSave())
        return;
    SetCurNode(nullptr);
    TargetPage = 0;
    SwitchPage();
}

void TYdHBManForm::resizeEvent(QResizeEvent* event)
{
    // The base handles the new size first, and the two panels are then spread over it.
    TManBaseNormalForm::resizeEvent(event);
    Lists->Spread();
}
