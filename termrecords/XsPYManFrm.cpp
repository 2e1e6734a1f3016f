/*
 * Builds the page on which one student's term comment is entered, and describes its fields, edits
 * and query columns in kComments for the base form. The base form loads and posts the row; the
 * code here adds the teacher and library buttons, the font bar and the school's list of grades.
 * ReloadData brings the grade list up to date before the row is read. Both buttons write into
 * cdsXsPY, which must be in edit or insert state first. The memo's font travels between this page
 * and the library picker through the local settings, so it is saved before the picker opens and
 * loaded again afterwards.
 */
#include "termrecords/XsPYManFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/RmtSvrDm.h"
#include "core/ScoringLevels.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/TermRecords.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"
#include "shell/SelectUserOneFrm.h"
#include "termrecords/XsPYFontBar.h"
#include "termrecords/XsPYSelectFrm.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>

#include <algorithm>

namespace {

namespace py = protocol::open_xs_py;
using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;

const char* const kCaption = "学生评语登记";
// The grading type of a school without the setting.
const QString kDefaultGrading = QStringLiteral("18");

// Import kinds of the columns: 0 no check, 7 description.
const teqa::PageDesc kComments = {
    .DataSet = "cdsXsPY",
    .TableName = "XS_PY",
    .Fields = termRowFields({{"ID", "", ftAutoInc, 0, ffHidden},
                             {"XN", "学年", ftString, 9},
                             {"XQ", "学期", ftString, 2},
                             {"XH", "档案号", ftString, 21, ffHidden},
                             {"BZR", "班主任", ftString, 30, 0, 0},
                             {"JFDJSM", "评语等级", ftString, 20, 0, 7},
                             {"QMPY", "评语", ftString, 4000, 0, 0}}),
    .Edits = {{"cdbeBZR", "BZR", "班主任", EditKind::Text, "", 0, 0},
              {"dcbPJDJ", "JFDJSM", "评语等级", EditKind::List, "", 0, 1},
              {"dmoMemo", "QMPY", "品德评语", EditKind::Memo, "", 2, 0, 3}},
    .QueryColumns = {{"BNBH"}, {"XM"}, {"JFDJSM"}, {"BZR"}, {"QMPY"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}, {"XN"},
                     {"XQ"}, {"SFZ"}, {"XJFH"}},
    .Open = {&py::Proc, {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Student, Arg::Grade, Arg::Empty, Arg::Empty}},
    .IndexLevels = {101, 201, 301, 401, 0},
    .Caption = kCaption,
    .Info = "提示: 操作前请先在左边索引栏里选择学生。评语内容在2000字以内。",
};
const teqa::DescribedPageEntry kCommentsPage("TXsPYManForm", kComments, {py::OfTerm, py::Query});

} // namespace

TXsPYManForm::TXsPYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TTermRecordRowForm(AControlForm, AIndex, ASheet, &kComments, QStringLiteral("学生评语"), 9, py::Query,
                         QStringLiteral("确实要删除当前学生的评语信息吗?")),
      cdsXsPY(*DescribedData())
{
    SchoolGradeConfig.SetName(QStringLiteral("SchoolGradeConfig"));
    cdsJFDJ.SetName(QStringLiteral("cdsJFDJ"));
    dcbPJDJ = findChild<QComboBox*>(QStringLiteral("dcbPJDJ"));
    Edit("cdbeBZR")->SetMaxLength(30);
    actImport->setToolTip(QStringLiteral("从Excel中导入评语"));
    actHistory->setToolTip(QStringLiteral("查看学生历史数据"));

    // Both buttons change the current row, so they need the entry sheet in front, a row to change
    // and a student (level 3) selected in the index tree.
    const auto entryRow = [this] { return !QuerySheetShown() && teqa::hasRows(cdsXsPY) && CurNode.Level == 3; };
    actBZR = AddPageAction(QStringLiteral("..."), QStringLiteral("选择班主任"), &TXsPYManForm::btnBZRClick, entryRow);
    actBZR->setObjectName(QStringLiteral("actBZR"));
    QPushButton* teacher = ActionButton(actBZR, pnlData);
    teacher->setObjectName(QStringLiteral("btnBZR"));
    teqa::placeBeside(Edit("cdbeBZR"), teacher);
    actSelect = AddPageAction(QStringLiteral("评语库"), QStringLiteral("从评语库中选择"), &TXsPYManForm::actSelectExecute, entryRow);
    actSelect->setObjectName(QStringLiteral("actSelect"));
    QPushButton* library = ActionButton(actSelect, pnlData);
    library->setObjectName(QStringLiteral("btnSelect"));

    // The font bar in the row above the memo, the memo three rows high below it.
    FontBar = new TXsPYFontBar(pnlData, dmoMemo);
    // The bar leaves 90 pixels for the library button. With a cell at x 100 and width 400 the bar
    // ends at 410, and the button runs from 419 to 499, which leaves a gap of 9.
    const QRect bar = teqa::cellRect(2, 0, 2);
    FontBar->setGeometry(bar.x(), bar.y(), bar.width() - 90, bar.height());
    library->setGeometry(bar.right() - 80, bar.y(), 80, bar.height());
    // Placed once by hand for the panel's present width; the event filter installed next repeats
    // it on later resizes.
    PlaceMemo();
    pnlData->installEventFilter(this);
    pnlData->setMinimumHeight(teqa::cellRect(8, 0).y());
    FontBar->LoadSettings();
}

TXsPYManForm::~TXsPYManForm()
{
    // The font is stored when the page goes away, not at each change. The body runs before the
    // base class is destroyed, so FontBar must not be deleted earlier by other code.
    FontBar->SaveSettings();
}

void TXsPYManForm::PlaceMemo()
{
    // The memo, five rows high below the font bar, reaches to the panel's right edge, however wide
    // the window is, so that a long comment is read without scrolling sideways.
    constexpr int kMargin = 8;
    // The least width in pixels. With the cell at x 80, a panel 600 wide gives 600 - 80 - 8 = 512,
    // while one 300 wide gives 212 and is raised to 240.
    constexpr int kLeast = 240;
    const QRect cells = teqa::cellRect(3, 0, 3, 5);
    QWidget* memo = dmoMemo;
    memo->setGeometry(cells.x(), cells.y(), std::max(kLeast, pnlData->width() - cells.x() - kMargin), cells.height());
}

bool TXsPYManForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlData && event->type() == QEvent::Resize)
        PlaceMemo();
    // The resize is only observed, never swallowed: the base filter still decides what becomes of
    // the event.
    return TTermRecordRowForm::eventFilter(watched, event);
}

QString TXsPYManForm::CaptionText() const
{
    // The last term of a general senior grade three writes the comprehensive comment.
    if ((CurNode.Level == 2 || CurNode.Level == 3) && CurNode.GradeCode == QStringLiteral("33")
        && IsGeneralHighClass(CurNode.GradeCode, CurNode.ClassKindCode))
        return QStringLiteral("普高综合评语登记");
    return QString::fromUtf8(kCaption);
}

void TXsPYManForm::LoadGradeList()
{
    const QString school = GetLevel1Code();
    // The loaded setting is the cache key: when its XXDM is this school, the list on screen is
    // already right. FindField comes first because Locate needs the field to exist. A school whose
    // setting came back without a row is asked for again at the next reload.
    if (SchoolGradeConfig.Active() && SchoolGradeConfig.FindField(QStringLiteral("XXDM"))
        && SchoolGradeConfig.Locate(QStringLiteral("XXDM"), school))
        return;
    SchoolGradeConfig.SetData(RemoteServerDataModule->OpenSchoolConfig(QStringLiteral("XS_PY_JFLXM"), school, QStringLiteral("*")));
    QString grading = teqa::hasRows(SchoolGradeConfig) ? FieldText(SchoolGradeConfig, "CONFIGVALUE").trimmed() : QString();
    if (grading.isEmpty())
        grading = kDefaultGrading;
    // The code table does not depend on the school, so one load serves them all; ScoringLevels
    // picks this grading type's entries from it.
    if (!cdsJFDJ.Active() && MBDataModule)
        MBDataModule->LoadCodeTable(cdsJFDJ, QStringLiteral("JFDJ"));
    dcbPJDJ->clear();
    dcbPJDJ->addItems(ScoringLevels(cdsJFDJ, grading));
}

void TXsPYManForm::ReloadData()
{
    // The list is filled before the base class reads the row, so that the stored grade meets the
    // right choices. The query sheet does not use it.
    if (!QuerySheetShown())
        LoadGradeList();
    TTermRecordRowForm::ReloadData();
}

void TXsPYManForm::PresetRow(TClientDataSet& ARow, bool AStored)
{
    // A new comment starts with the class teacher of the class's first comment of the term.
    if (!AStored)
        ARow.FieldByName(QStringLiteral("BZR"))->SetAsString(teqa::hasRows(TermDefaults) ? FieldText(TermDefaults, "BZR") : QString());
}

void TXsPYManForm::btnBZRClick()
{
    QString id, name;
    // Leaving here on cancel, before Edit, keeps an untouched row out of edit state.
    if (SelectUserOne(GetLevel1Code(), GetLevel1Name(), id, name) != QDialog::Accepted)
        return;
    if (cdsXsPY.State() != dsEdit && cdsXsPY.State() != dsInsert)
        cdsXsPY.Edit();
    cdsXsPY.FieldByName(QStringLiteral("BZR"))->SetAsString(name);
}

void TXsPYManForm::actSelectExecute()
{
    // The picker loads its font from the settings, so the bar's present font must be there first.
    // The picker stores its own only on 确定; after a cancel the load below brings back what is
    // saved here.
    FontBar->SaveSettings();
    QString comment = FieldText(cdsXsPY, "QMPY");
    const int result = ShowXsPYSelect(GetLevel3Name(), comment);
    // The picker may have changed the shared font.
    FontBar->LoadSettings();
    if (result != QDialog::Accepted)
        return;
    // A row already being edited or inserted keeps its state and its other unsaved fields; only a
    // browsed row needs Edit before a field can be set.
    if (cdsXsPY.State() != dsEdit && cdsXsPY.State() != dsInsert)
        cdsXsPY.Edit();
    cdsXsPY.FieldByName(QStringLiteral("QMPY"))->SetAsString(comment);
}
