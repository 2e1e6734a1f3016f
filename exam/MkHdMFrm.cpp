/*
 * Sets grade cut-offs for one subject of a school, has the server grade by them, and shows the
 * score distribution and the graded results. Every server request goes through one helper that
 * adds the subject and school of the current node. The cut-offs travel from the stored bands into
 * three edits, and back to the band table when grading starts. The distribution is built
 * separately, score by score, for display only.
 */
#include "exam/MkHdMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/ExamExempt.h"
#include "shell/PageDesc.h"
#include "shell/ShowRecordFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

namespace hd = protocol::open_hk_mkcjhd;

// Describes the distribution grid, not the cut-off rows: a score, its share and the cumulative
// share. The constructor hands it to the base form, and actInsertExecute applies it again once
// data has arrived.
const teqa::PageDesc kBands = {
    .DataSet = "cdsFsbl",
    .TableName = "HK_MK_DDFSD",
    .Fields = {{"ZF", "总分", ftInteger, 0}, {"BL", "比例", ftFloat, 0}, {"LJBL", "累计比例", ftFloat, 0}},
    .Columns = {{"ZF", "总分", 60}, {"BL", "比例", 80}, {"LJBL", "累计比例", 80}},
};

// The order matches the edit arrays in the constructor, LoadCutOffs and CheckCutOffs, which share
// one index, so index 1 is B throughout.
const char* const kLetters[] = {"A", "B", "C"};

} // namespace

TMkHdManForm::TMkHdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMkStepForm(AControlForm, AIndex, ASheet, &kBands), cdsFsbl(*DescribedData())
{
    TableName = QString::fromLatin1(hd::kBandTable);
    auto* layout = new QVBoxLayout(pnlData);
    auto* title = new QLabel(QStringLiteral("等第分数线"), pnlData);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("考试科目："), pnlData), 0, 0);
    lblKSKM = new QLabel(pnlData);
    lblKSKM->setObjectName(QStringLiteral("lblKSKM"));
    grid->addWidget(lblKSKM, 0, 1, 1, 5);
    // Holds the addresses of the member pointers, so the loop can assign each new edit to its
    // member.
    QLineEdit** edits[] = {&cedtAdfsx, &cedtBdfsx, &cedtCdfsx};
    const char* names[] = {"cedtAdfsx", "cedtBdfsx", "cedtCdfsx"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("%1等分数线：").arg(QLatin1String(kLetters[i])), pnlData), 1, i * 2);
        auto* e = new QLineEdit(pnlData);
        e->setObjectName(QLatin1String(names[i]));
        // Lets through digits only but also an empty text, so emptiness and range are left to
        // CheckCutOffs.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
        e->setFixedWidth(60);
        grid->addWidget(e, 1, i * 2 + 1);
        *edits[i] = e;
    }
    grid->setColumnStretch(6, 1);
    layout->addLayout(grid);
    dbgResult->SetReadOnly(true);

    // The inherited insert action is reused to compute the distribution; no record is inserted by
    // hand here.
    actInsert->setText(QStringLiteral("求比例"));
    actInsert->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    bbtnInsert->setText(QStringLiteral("求比例(B)"));
    HideBaseActions({actDelete, actClose});
    // Both codes are needed because Open sends the school code and the actions work on one
    // subject.
    const auto school = [this] { return !CurNode.Level1Code.isEmpty() && !CurNode.Level2Code.isEmpty(); };
    EnableWhen(actInsert, school);
    // The ordinary save stays off: cut-offs are written by SaveBands as part of grading.
    EnableWhen({actDelete, actSave, actCancel}, [] { return false; });
    actHD = AddPageAction(QStringLiteral("划等"), QString(), [this] { actHdExecute(); }, school, OnFuncPanel);
    actCK = AddPageAction(QStringLiteral("查看划等结果"), QString(), [this] { actCKExecute(); }, school, OnFuncPanel);
    PlaceButton(actReturn, OnFuncPanel);
}

// ANumber carries the score for a distribution request; the other requests pass -1.
QByteArray TMkHdManForm::Open(int AOp, int ANumber)
{
    return teqa::openWhole(hd::Proc, {AOp, SubjectCode, SubjectCategory, CurNode.Level1Code, ANumber});
}

void TMkHdManForm::CloseStepData()
{
    cdsFsbl.Close();
    cdsBands.Close();
    for (QLineEdit* e : {cedtAdfsx, cedtBdfsx, cedtCdfsx})
        e->clear();
    lblKSKM->clear();
}

void TMkHdManForm::UpdatePanelState()
{
    // The cut-offs are editable on a subject only.
    SetControlsReadOnly({cedtAdfsx, cedtBdfsx, cedtCdfsx}, CurNode.Level != 2);
    // Away from a subject the edits are emptied, so the previous subject's cut-offs don't linger.
    if (CurNode.Level != 2) {
        lblKSKM->clear();
        for (QLineEdit* e : {cedtAdfsx, cedtBdfsx, cedtCdfsx})
            e->clear();
    }
}

void TMkHdManForm::LoadSubject()
{
    lblKSKM->setText(CurNode.Level2Name);
    // The distribution belongs to the subject just left and has to be computed again on demand.
    cdsFsbl.Close();
    LoadCutOffs();
}

void TMkHdManForm::LoadCutOffs()
{
    cdsBands.SetData(Open(hd::Bands, -1));
    QLineEdit* edits[] = {cedtAdfsx, cedtBdfsx, cedtCdfsx};
    // An edit shows the lowest score of its band. A letter with no stored row leaves the edit
    // empty, which CheckCutOffs later refuses.
    for (int i = 0; i < 3; ++i)
        edits[i]->setText(cdsBands.Locate(QStringLiteral("DDM"), QLatin1String(kLetters[i]), {}) ? FieldText(cdsBands, "ZDF") : QString());
}

void TMkHdManForm::CheckCutOffs()
{
    QLineEdit* edits[] = {cedtAdfsx, cedtBdfsx, cedtCdfsx};
    for (int i = 0; i < 3; ++i)
        Check(edits[i]->text().trimmed().isEmpty(), QStringLiteral("%1等分数线为空，请重新输入！").arg(QLatin1String(kLetters[i])), edits[i]);
    const int a = cedtAdfsx->text().toInt(), b = cedtBdfsx->text().toInt(), c = cedtCdfsx->text().toInt();
    // Check raises its message when the condition is true, hence the negation. 85, 70, 60 pass;
    // 60, 70, 85 are refused.
    Check(!(0 <= c && c <= b && b <= a && a <= 100), QStringLiteral("分数线不正确，请重新输入！"), cedtAdfsx);
}

// Replaces the subject's bands with four new rows. It relies on cdsBands having been opened by
// LoadCutOffs, and on CheckCutOffs having run first.
void TMkHdManForm::SaveBands()
{
    const int a = cedtAdfsx->text().toInt(), b = cedtBdfsx->text().toInt(), c = cedtCdfsx->text().toInt();
    // No step to the next row is needed, as a deletion moves the cursor on to the following one.
    for (cdsBands.First(); !cdsBands.IsEmpty();)
        cdsBands.Delete();
    // Each band ends one point below the band above. Cut-offs 85, 70, 60 give A 100 to 85, B 84 to
    // 70, C 69 to 60 and E 59 to 0.
    const struct {
        const char* Letter;
        int Top, Bottom;
    } bands[] = {{"A", 100, a}, {"B", a - 1, b}, {"C", b - 1, c}, {"E", c - 1, 0}};
    for (const auto& band : bands) {
        cdsBands.Append();
        cdsBands.FieldByName(QStringLiteral("XKM"))->SetAsString(SubjectCode);
        cdsBands.FieldByName(QStringLiteral("ZXZHLB"))->SetAsString(SubjectCategory);
        cdsBands.FieldByName(QStringLiteral("HKXXDM"))->SetAsString(ExamSchoolCode);
        cdsBands.FieldByName(QStringLiteral("DDM"))->SetAsString(QLatin1String(band.Letter));
        cdsBands.FieldByName(QStringLiteral("ZGF"))->SetAsInteger(band.Top);
        cdsBands.FieldByName(QStringLiteral("ZDF"))->SetAsInteger(band.Bottom);
        cdsBands.FieldByName(QStringLiteral("LRR"))->SetAsString(SysInfo.UserName);
        cdsBands.FieldByName(QStringLiteral("LRRQ"))->SetValue(QDateTime::currentDateTime());
        cdsBands.FieldByName(QStringLiteral("XN"))->SetAsString(SysInfo.XN);
        cdsBands.FieldByName(QStringLiteral("XQ"))->SetAsString(SysInfo.XQ);
        cdsBands.Post();
    }
    RemoteServerDataModule->SaveClientData(TableName, cdsBands, SysInfo.AppId, true, QString());
}

// Asks the server for each score from 0 to 100 in turn, 101 requests, and gathers the answers in
// one grid.
void TMkHdManForm::actInsertExecute()
{
    TProgressRun run(101, true);
    if (cdsFsbl.Active())
        cdsFsbl.Close();
    TClientDataSet row;
    try {
        for (int n = 0; n <= 100; ++n) {
            if (ProgressForm->ProgressStep(n, QStringLiteral("正在求 (%1) 的例...").arg(n)))
                throw SilentAbort();
            // Fetched into a set of its own, since loading data into cdsFsbl would replace the
            // rows already gathered.
            row.SetData(Open(hd::Distribution, n));
            // The first answer opens the grid's set and gives it its field layout; later answers
            // are appended to it.
            if (!cdsFsbl.Active()) {
                cdsFsbl.SetData(Open(hd::Distribution, n));
                teqa::applyFieldDesc(kBands, cdsFsbl);
                SetDataSource(EditSource);
                continue;
            }
            cdsFsbl.Append();
            for (const char* f : {"ZF", "BL", "LJBL"})
                cdsFsbl.FieldByName(QLatin1String(f))->SetValue(row.FieldByName(QLatin1String(f))->Value());
            cdsFsbl.Post();
        }
    } catch (...) {
        // The rows fetched before a cancel or a failure are shown, never changes to be saved.
        if (cdsFsbl.Active())
            cdsFsbl.MergeChangeLog();
        throw;
    }
    // Appended rows count as pending changes until merged, though they are only for display.
    cdsFsbl.MergeChangeLog();
    cdsFsbl.First();
}

void TMkHdManForm::actHdExecute()
{
    CheckCutOffs();
    TProgressRun run(2, true);
    // The bands must be stored before grading, because the grading request carries no cut-offs.
    // Cancelling at the next step leaves the new bands saved but the grading not requested.
    SaveBands();
    if (ProgressForm->ProgressStep(1, QStringLiteral("正在处理，请稍等...")))
        throw SilentAbort();
    Open(hd::Grade, -1);
    ProgressForm->ProgressHide();
    UiSeams::MessageDlg(QStringLiteral("划等已完成!"), CcUi::mtInformation, QMessageBox::Ok);
}

void TMkHdManForm::actCKExecute()
{
    cdsHDJG.SetData(Open(hd::Results, -1));
    // A column absent from the answer is skipped, so only the fields found get a Chinese heading.
    for (const auto& [field, label] : {std::pair{"KH", "考号"}, {"XM", "姓名"}, {"ZF", "总分"}, {"DD", "等第"}})
        if (TField* f = cdsHDJG.FindField(QLatin1String(field)))
            f->SetDisplayLabel(QString::fromUtf8(label));
    TDataSource source(&cdsHDJG);
    ShowRecords(&source, &cdsHDJG, CurNode.Level2Name + QStringLiteral("划等结果"), QStringLiteral("关闭"));
}
