/*
 * Configures the inherited increases page for transfers in from outside the province through the
 * kFromOutside record and adds printing of the approval form. The button opens a menu with two
 * actions, which both end in actZXSPExecute: one prints from the pending list, the other a blank
 * form. Only the first depends on the state of the page.
 */
#include "statuschange/YdZrSwMFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintData.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/StatusChange.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace {

const TIncreaseListKind kFromOutside{"省外转入", "省外转入登记", "已转入查询", "XS_YD_ZX_TMP", protocol::open_xs_yd::FromOutsidePending,
                                     protocol::open_xs_yd::FromOutsideDone, &protocol::open_xs_yd_zx_delete::Proc,
                                     protocol::open_xs_yd_zx_delete::FromOutside, false,
                                     11, "修改学生资料", "ZXYY", "转学日期", "转学原因"};

// The same kind number the page for moves between counties uses for its approval form.
constexpr int kTransferApprovalForm = 12;

} // namespace

TYdZrSwManForm::TYdZrSwManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdQTZJManForm(AControlForm, AIndex, ASheet, kFromOutside)
{
    actZXSP = new QAction(QStringLiteral("1 转学审批表"), this);
    actZXSPKB = new QAction(QStringLiteral("2 转学审批表(空表)"), this);
    ppmPrint = new QMenu(this);
    ppmPrint->setObjectName(QStringLiteral("ppmPrint"));
    ppmPrint->addAction(actZXSP);
    ppmPrint->addAction(actZXSPKB);
    connect(actZXSP, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actZXSPExecute(false); }); });
    connect(actZXSPKB, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actZXSPExecute(true); }); });
    // The filled form takes its data from cdsPending, so it needs the first tab, at least one row
    // and no unsaved edits.
    EnableWhen(actZXSP, [this] { return pgcMain->currentIndex() == 0 && cdsPending->Active() && cdsPending->RecordCount() > 0 && !IsModified(); });
    // No condition: the blank form reads no record.
    EnableWhen(actZXSPKB, {});
    bbtnReport = new QPushButton(QStringLiteral("表格打印"), pnlFunc);
    bbtnReport->setObjectName(QStringLiteral("bbtnReport"));
    bbtnReport->setFocusPolicy(Qt::NoFocus);
    pnlFunc->layout()->addWidget(bbtnReport);
    connect(bbtnReport, &QPushButton::clicked, this, [this] { ppmPrint->popup(bbtnReport->mapToGlobal(QPoint(0, 22))); });
}

void TYdZrSwManForm::actZXSPExecute(bool ABlank)
{
    // A null dataset together with the flag 是 asks for the blank form. The last argument is then
    // the plain school name; for a filled form the unit follows in brackets, so school A of unit B
    // gives A(B).
    PrintYdDocument(ABlank ? nullptr : cdsPending.get(), kTransferApprovalForm, QStringLiteral("%"), GetLevel1Code(), GetLevel1Name(), QString(),
                    SysInfo.XN, SysInfo.XQ, QStringLiteral("否"), ABlank ? QStringLiteral("是") : QStringLiteral("否"),
                    ABlank ? GetLevel1Name() : QStringLiteral("%1(%2)").arg(GetLevel1Name(), SysInfo.UnitName));
}

