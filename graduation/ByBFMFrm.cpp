/*
 * Searches one school's graduation records by year and name, lists them read-only and passes the
 * current row on to certificate printing. The page description supplies fields, columns and index
 * levels, and cdsXsBYBF is bound to the data set that belongs to it. Moving to a node only closes
 * that set, so rows arrive solely through actSearchExecute, and actPrintExecute works on whichever
 * row is current afterwards. Searching needs a level 1 node, because its code is sent as the
 * school; printing needs at least one row.
 */
#include "graduation/ByBFMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "exchange/PrintByzsConfigFrm.h"
#include "graduation/BySearchFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "protocol/Values.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QPushButton>

namespace {

using teqa::Arg;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffReadOnly;
namespace bf = protocol::open_xs_byxx_bf;

const QString kCaption = QStringLiteral("证书补发");

// Codes such as XBM, XDM and XSZTM stay hidden while read-only lookup fields show their texts. XH,
// XDM, SFZYB, BJBH and BJMC have no column, yet actPrintExecute reads them from the row.
const teqa::PageDesc kReissue = {
    .DataSet = "cdsXsBYBF",
    .TableName = "XS_BYXX",
    .Fields = {{"SFZ", "身份证", ftString, 18, ffReadOnly},
               {"XH", "学籍主号", ftString, 21, ffHidden | ffReadOnly},
               {"XM", "姓名", ftString, 30, ffReadOnly},
               {"XBM", "", ftString, 1, ffHidden},
               {"XBLook", "性别", ftString, 4, ffLookup | ffReadOnly, -1, "XB"},
               {"XDM", "", ftString, 1, ffHidden},
               {"XDLook", "学段", ftString, 10, ffLookup | ffReadOnly, -1, "XD"},
               {"BYBJMC", "原班级", ftString, 60, ffReadOnly},
               {"BYXXMC", "毕业学校名称", ftString, 60, ffReadOnly},
               {"XSZTM", "", ftString, 2, ffHidden},
               {"XSZTLook", "毕(结)业", ftString, 10, ffLookup | ffReadOnly, -1, "XSZT"},
               {"XN", "毕业学年", ftString, 9, ffReadOnly},
               {"BYRQ", "毕业日期", ftDateTime, 0, ffReadOnly},
               {"JYRQ", "结业日期", ftDateTime, 0, ffReadOnly},
               {"BYZSH", "毕业证书号", ftString, 21, ffReadOnly},
               {"BZ", "备注", ftString, 200, ffReadOnly},
               {"LRRQ", "录入日期", ftDateTime, 0, ffReadOnly},
               {"LRR", "录入人", ftString, 30, ffReadOnly},
               {"XGR", "修改人", ftString, 30, ffReadOnly},
               {"XGRQ", "修改日期", ftDateTime, 0, ffReadOnly},
               {"BJBH", "", ftString, 8, ffHidden},
               {"BJMC", "", ftString, 30, ffHidden},
               {"SFZYB", "", ftString, 2, ffHidden}},
    .Columns = {{"SFZ"}, {"XM"}, {"XBLook"}, {"XDLook"}, {"BYBJMC"}, {"BYXXMC"}, {"XSZTLook"}, {"XN"}, {"BYRQ"}, {"JYRQ"}, {"BYZSH"},
                {"BZ"}, {"LRRQ"}, {"LRR"}, {"XGR"}, {"XGRQ"}},
    .Open = {&bf::Proc, {Arg::School, Arg::SchoolYear, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty,
                         Arg::Empty, Arg::Empty}},
    .IndexLevels = {101, 201, 0, 0, 0},
    .Caption = "证书补发",
    .Info = "提示: 补发证书前请先在索引条中选中学校，并点击查找学生。",
};
const teqa::DescribedPageEntry kReissuePage("TByBFManForm", kReissue, {bf::Search});

} // namespace

TByBFManForm::TByBFManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kReissue), cdsXsBYBF(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlSchool;
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    dbgResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    HideBaseActions({actInsert, actDelete, actCancel, actSave}, TBaseKey::Off);
    // The condition is constantly false, so these four inherited actions stay disabled whatever
    // node or row is current.
    EnableWhen({actInsert, actDelete, actCancel, actSave}, [] { return false; });
    actReturn = AddReturnAction();
    actPrint = AddPageAction(QStringLiteral("打印证书"), QString(), &TByBFManForm::actPrintExecute,
                             [this] { return teqa::hasRows(cdsXsBYBF); }, OnFuncPanel);
    actSearch = AddPageAction(QStringLiteral("查找学生"), QStringLiteral("查找要补发证书学生"), &TByBFManForm::actSearchExecute,
                              [this] { return CurNode.Level == 1; }, OnFuncPanel);
}

void TByBFManForm::UpdatePanelState() {}

// A node shows nothing by itself: every node closes the list until a search fills it.
void TByBFManForm::NodeArriving() { cdsXsBYBF.Close(); }

// Loads nothing, since a node gives only the school and the query also needs the year and name
// from the search dialog.
void TByBFManForm::LoadData(const TNaviNode*) {}

QString TByBFManForm::NodePanelCaption() const
{
    // The school's name is added at level 1 only; at other levels the plain caption stands alone.
    return CurNode.Level == 1 ? QStringLiteral("%1(%2)").arg(kCaption, GetLevel1Name()) : kCaption;
}

QString TByBFManForm::SchoolYearEndingIn(const QString& AYear)
{
    // AYear has to be numeric: toInt turns other text into 0, which makes the first half -1. The
    // second half is the text as given.
    return QStringLiteral("%1/%2").arg(AYear.toInt() - 1).arg(AYear);
}

void TByBFManForm::actSearchExecute()
{
    QString year, name;
    // A cancelled search leaves the rows of the previous one in the list.
    if (ShowBySearchForm(ImeName, GetLevel1Name(), year, name) != QDialog::Accepted)
        return;
    // The new packet replaces the earlier result. The year typed is widened to a school year
    // first, so 2010 is sent as 2009/2010.
    cdsXsBYBF.SetData(teqa::openProc(bf::Proc, bf::Search,
                                     protocol::Values<bf::Proc>{{"school", GetLevel1Code()}, {"year", SchoolYearEndingIn(year)},
                                                                {"XM", name}}));
    // Comes after SetData, because the description is applied to the fields of the packet just
    // received.
    teqa::applyFieldDesc(kReissue, cdsXsBYBF);
    if (EditSource)
        SetDataSource(EditSource);
    ShowDataSetState(&cdsXsBYBF);
}

// Relies on the enable condition of actPrint for a current row. The school comes from the selected
// node, but stage, class and school year come from the row, since the student's XN need not be the
// present school year.
void TByBFManForm::actPrintExecute()
{
    // Exactly this student, of his own school year.
    ShowPrintByzsConfig(8, QStringLiteral("补发毕业证书"), GetLevel1Code(), FieldText(cdsXsBYBF, "XDM"), FieldText(cdsXsBYBF, "SFZYB"), 35,
                        ImeName, FieldText(cdsXsBYBF, "XH"), FieldText(cdsXsBYBF, "BJBH"), FieldText(cdsXsBYBF, "BJMC"),
                        FieldText(cdsXsBYBF, "XN"));
}
