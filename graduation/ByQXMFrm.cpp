#include "graduation/ByQXMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "exchange/InitEditFrm.h"
#include "graduation/ByGridUi.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "protocol/Shell.h"
#include "protocol/Values.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>

namespace {

using teqa::Arg;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffReadOnly;
namespace qx = protocol::open_xs_byqx;

const QString kQxCaption = QStringLiteral("毕业去向登记");
// The index kind of the year's graduated classes, the page's third level.
constexpr int kGraduatedClasses = 305;

const teqa::PageDesc kDestinations = {
    .DataSet = "cdsXsBYQX",
    .TableName = "XS_BYXX",
    .Fields = {{"BNBH", "班内编号", ftString, 10, ffReadOnly},
               {"XH", "档案号", ftString, 21, ffHidden | ffReadOnly},
               {"XM", "姓名", ftString, 30, ffReadOnly},
               {"XBM", "", ftString, 2, ffHidden},
               {"XBLOOK", "性别", ftString, 4, ffLookup | ffReadOnly, -1, "XB"},
               {"XSZTM", "", ftString, 2, ffHidden},
               {"XSZTLook", "毕(结)业", ftString, 10, ffLookup | ffReadOnly, -1, "XSZT"},
               {"BYQXSM", "毕业去向", ftString, 30},
               {"LQXXMC", "录取学校", ftString, 60},
               {"BZ", "备注", ftString, 200},
               {"SFLQ", "是否录取", ftString, 2, ffReadOnly}},
    .Columns = {{"BNBH", "班内编号", 64}, {"XM"}, {"XBLOOK"}, {"XSZTLook"}, {"BYQXSM"}, {"LQXXMC"}, {"BZ"}, {"SFLQ"}},
    .Open = {&qx::Proc, {Arg::School, Arg::SchoolYear, Arg::Term, Arg::Class, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty,
                         Arg::Empty, Arg::Empty, Arg::Empty}},
    .IndexLevels = {101, 201, kGraduatedClasses, 0, 0},
    .Caption = "毕业去向登记",
    .Info = "提示: 操作前请先在左边索引栏里选择毕业班级，点击[批量设置]可以为选中的学生统一设置毕业去向。",
};
const teqa::DescribedPageEntry kDestinationsPage("TByQXManForm", kDestinations, {qx::Graduates});

} // namespace

TByQXManForm::TByQXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kDestinations), cdsXsBYQX(*DescribedData())
{
    TakesHandOver(ByData);
    UsesIndex = true;
    DataLevels = nlClass;
    ReloadScope = rsEveryNode;
    pnlData->hide();
    HideBaseActions({actDelete}, TBaseKey::Off);
    cdsMbBYQX.SetName(QStringLiteral("cdsMbBYQX"));
    actInsert->setText(QStringLiteral("批量设置"));
    actInsert->setToolTip(QStringLiteral("批量设置毕业去向"));
    const auto rows = [this] { return teqa::hasRows(cdsXsBYQX); };
    EnableWhen(actInsert, rows);
    EnableWhen(actDelete, [] { return false; });
    actReturn = AddReturnAction();
    // The destination column's picker, from the button in its cells.
    actBYQX = new QAction(QStringLiteral("毕业去向设置"), this);
    addAction(actBYQX);
    connect(actBYQX, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actBYQXExecute(); }); });
    EnableWhen(actBYQX, rows);
    dbgResult->SetCellButton(QStringLiteral("BYQXSM"), [this] {
        if (actBYQX->isEnabled())
            actBYQX->trigger();
    });
    EnterMovesToNextRow(dbgResult);
}

QString TByQXManForm::GraduationYear()
{
    return CurrentTerm() == QStringLiteral("上") ? PreviousSchoolYear(CurrentSchoolYear()) : CurrentSchoolYear();
}

void TByQXManForm::UpdatePanelState()
{
    // Before any class of the year graduated the school has no class under it to choose: the hint
    // says what to do first instead of asking for a class that is not there.
    bool none = false;
    if (CurNode.Level == 1) {
        const QVariantList levels{kGraduatedClasses, SysInfo.UserId,  SysInfo.UserType,  SysInfo.SXM, SchoolInfo.XXDM,
                                  NodeId,            SysInfo.XN,      SysInfo.XQ,        CurNode.Level0Code,
                                  CurNode.Level1Code, QString()};
        TClientDataSet classes;
        classes.SetData(teqa::openWhole(protocol::pub_open_data_third::Proc, levels));
        none = classes.IsEmpty();
    }
    lblInfo->setText(none ? QStringLiteral("提示: 尚无已毕业班级，请先进行毕(结)业登记。") : QString::fromUtf8(kDestinations.Info));
}

QString TByQXManForm::NodePanelCaption() const
{
    return CurNode.Level == 2 ? QStringLiteral("%1(%2)").arg(kQxCaption, GetLevel2Name()) : kQxCaption;
}

QByteArray TByQXManForm::OpenByqx(int AOp, const QStringList& ARow) const
{
    return teqa::openProc(qx::Proc, AOp,
                          protocol::Values<qx::Proc>{{"school", GetLevel1Code()}, {"year", GraduationYear()},
                                                     {"term", CurrentTerm()}, {"class", CurNode.Level2Code}, {"stage", Stage()},
                                                     {"XH", ARow.value(0)}, {"BYQXSM", ARow.value(1)}, {"LQXXMC", ARow.value(2)},
                                                     {"BZ", ARow.value(3)}, {"name", SysInfo.UserName},
                                                     {"date", SysInfo.ServerDate}});
}

void TByQXManForm::LoadData(const TNaviNode*) { ShowClassRows(*this, cdsXsBYQX, kDestinations, OpenByqx(qx::Graduates)); }

void TByQXManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // The class's graduates are all listed: a row the grid appends below them is nobody.
    if (FieldText(DataSet, "XH").isEmpty())
        DataSet.Cancel();
}

TClientDataSet& TByQXManForm::StageDestinations()
{
    if (!cdsMbBYQX.Active())
        MBDataModule->LoadCodeTable(cdsMbBYQX, QStringLiteral("BYQX"));
    // Character n of XD marks the destinations of stage n.
    if (Stage() >= QLatin1String("1") && Stage() <= QLatin1String("3")) {
        cdsMbBYQX.SetFilter(QStringLiteral("SUBSTRING(XD,%1,1)='1'").arg(Stage()));
        cdsMbBYQX.SetFiltered(true);
    }
    return cdsMbBYQX;
}

void TByQXManForm::actBYQXExecute()
{
    QString text, key;
    if (SelectOne(&StageDestinations(), QStringLiteral("毕业去向设置"), QStringLiteral("选择学生的毕业去向"), true, text, key,
                  QStringLiteral("BYQXSM"), QString())
        != QDialog::Accepted)
        return;
    cdsXsBYQX.Edit();
    cdsXsBYQX.FieldByName(QStringLiteral("BYQXSM"))->SetAsString(text);
    cdsXsBYQX.Post();
}

void TByQXManForm::actInsertExecute()
{
    if (ShowInitEdit(QStringLiteral("毕业去向批量设置"), &cdsXsBYQX, &cdsXsBYQX, {QStringLiteral("BYQXSM"), QStringLiteral("LQXXMC")},
                     {QStringLiteral("MB_BYQX"), QString()}, {QStringLiteral("1"), QStringLiteral("1")},
                     {QStringLiteral("SUBSTRING(XD,%1,1)='1'").arg(Stage()), QString()},
                     {QStringLiteral("毕业去向说明"), QStringLiteral("录取学校")}, {QStringLiteral("0"), QStringLiteral("0")}))
        cdsXsBYQX.First();
}

void TByQXManForm::SaveData()
{
    if (!cdsXsBYQX.Active())
        return;
    if (cdsXsBYQX.State() == dsEdit || cdsXsBYQX.State() == dsInsert)
        cdsXsBYQX.Post();
    const TBookmark mark = cdsXsBYQX.GetBookmark();
    TProgressRun run(cdsXsBYQX.RecordCount(), false, [this, &mark] {
        if (cdsXsBYQX.BookmarkValid(mark))
            cdsXsBYQX.GotoBookmark(mark);
        cdsXsBYQX.EnableControls();
    });
    cdsXsBYQX.DisableControls();
    for (cdsXsBYQX.First(); !cdsXsBYQX.Eof(); cdsXsBYQX.Next())
        Check(FieldText(cdsXsBYQX, "BYQXSM").isEmpty(),
              QStringLiteral("学生%1的毕业去向不能为空!").arg(FieldText(cdsXsBYQX, "XM")), dbgResult);
    // Only the changed rows cost a call.
    for (cdsXsBYQX.First(); !cdsXsBYQX.Eof(); cdsXsBYQX.Next()) {
        if (ProgressForm)
            ProgressForm->ProgressStep(cdsXsBYQX.RecNo(), QStringLiteral("正在保存学生%1的毕业去向...").arg(FieldText(cdsXsBYQX, "XM")));
        if (cdsXsBYQX.UpdateStatus() == usUnmodified)
            continue;
        OpenByqx(qx::Save, {FieldText(cdsXsBYQX, "XH"), FieldText(cdsXsBYQX, "BYQXSM"), FieldText(cdsXsBYQX, "LQXXMC"),
                            FieldText(cdsXsBYQX, "BZ")});
    }
    cdsXsBYQX.MergeChangeLog();
}
