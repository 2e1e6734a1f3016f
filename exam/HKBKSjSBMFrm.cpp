/*
 * Shows the make-up paper orders of the current subject and sends them to the upper exam server in
 * one batch. The term, the upper table and the upper call come from the candidate report page; the
 * list, the upper view and the reporting step are replaced here. Report asks first, then reads the
 * county's rows and the upper rows and merges the former into the latter.
 */
#include "exam/HKBKSjSBMFrm.h"

#include "core/forms/UiSeams.h"
#include "exam/HKBKUtils.h"
#include "protocol/ExamMakeup.h"
#include "protocol/ExamUpper.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>

namespace {

namespace sb = protocol::open_hk_bk_sb;
namespace up = protocol::upper;

const teqa::PageDesc kMakeupOrders = {
    .DataSet = "cdsBMXX",
    .TableName = "HK_BK_SJYD_D",
    .Fields = {{"xxmc", "学校名称", ftString, 60},
               {"HKXXDM", "", ftString, 6, teqa::ffHidden},
               {"SJ_DD", "试卷大袋", ftInteger},
               {"SJ_XD", "试卷小袋", ftInteger},
               {"SJ_BY", "试卷备用袋", ftInteger},
               {"TL", "英语听力磁带", ftInteger},
               {"BMG", "信息技术保密狗", ftInteger},
               {"GP", "信息技术光盘", ftInteger},
               {"xksm", "", ftString, 20, teqa::ffHidden}},
};

} // namespace

THKBKSjSBManForm::THKBKSjSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKBKXXSBManForm(AControlForm, AIndex, ASheet, &kMakeupOrders, QStringLiteral("HK_BK_SJYD"))
{
    // The county's orders go up as a whole: no school's detail.
    actCK->setVisible(false);
    lblInfo->hide();
}

QByteArray THKBKSjSBManForm::LoadList() { return hkbk::Open(sb::Proc, sb::OrderList, {QString(), QString(), CurNode.Level1Code}); }

// The school argument keeps its empty default, so the view is asked for by county and subject
// alone.
QByteArray THKBKSjSBManForm::UpperView(QString& ACaption)
{
    ACaption = QStringLiteral("%1上报情况表").arg(CurNode.Level1Name + QStringLiteral("补考试卷预定"));
    return OpenMakeupUpper(up::MakeupOrdersView);
}

void THKBKSjSBManForm::Report()
{
    // Held for the whole method, so an early return after No ends it as well.
    TRun run(*this);
    if (UiSeams::MessageDlg(QStringLiteral("确实要上报补考试卷预定信息吗? \r\n如果您已经上报过一次，再次上报将覆盖您上次的信息。"),
                            CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    TClientDataSet local, upper;
    local.SetData(hkbk::Open(sb::Proc, sb::OrderRows, {QString(), QString(), CurNode.Level1Code}));
    upper.SetData(OpenMakeupUpper(up::MakeupOrders));
    // The county's reserve is held under its exam region code already: every row goes up under
    // its own code.
    MergeTermRows(local, upper, {QStringLiteral("HKXXDM"), QStringLiteral("XKM")});
    // The number shown counts the county's own rows, not the rows changed on the upper server.
    ShowReported(local.RecordCount(), QStringLiteral("条补考试卷预定"));
}
