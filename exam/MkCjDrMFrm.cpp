/*
 * Imports final scores from an Excel sheet into the grid of one subject and sends them to the
 * server on save. LoadSubject must run first: it loads the stored rows into cdsDF and the
 * registered candidates into cdsHkKs, and ImportFile looks a number up in the first and then in
 * the second. SaveData sends the changed rows as text in one call and replaces cdsDF with the
 * answer.
 */
#include "exam/MkCjDrMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "exam/MkScores.h"
#include "protocol/ExamExempt.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/office/ExcelFiles.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using teqa::ffHidden;
namespace jd = protocol::open_hk_mkfsjd;

// The scores are texts as the entry tables keep them ("-1", "-2", "85.5").
const teqa::PageDesc kImport = {
    .DataSet = "cdsDF",
    .TableName = "HK_MK_FS1",
    .Fields = {{"KH", "考号", ftString, 12},
               {"CJ_KG", "客观成绩", ftString, 6},
               {"CJ_ZG", "主观成绩", ftString, 6},
               {"ZF", "总分", ftString, 6},
               {"XN", "", ftString, 9, ffHidden},
               {"XQ", "", ftString, 2, ffHidden},
               {"XKM", "", ftString, 3, ffHidden},
               {"ZXZHLB", "", ftString, 1, ffHidden},
               {"LRR", "", ftString, 30, ffHidden},
               {"LRRQ", "", ftDateTime, 0, ffHidden},
               {"xgr", "", ftString, 30, ffHidden},
               {"xgrq", "", ftDateTime, 0, ffHidden},
               {"isjd", "", ftString, 1, ffHidden}},
    .Columns = {{"KH", "考号", 14 * 8}, {"CJ_KG", "客观成绩", 80}, {"CJ_ZG", "主观成绩", 80}, {"ZF", "总分", 80}},
};

void SetCell(TClientDataSet& ds, const char* field, const QString& text) { ds.FieldByName(QLatin1String(field))->SetAsString(text); }

} // namespace

// The base form's insert action is reused as the import: it gets a new caption and key, and the
// override of actInsertExecute does the work.
TMkCjDrManForm::TMkCjDrManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMkStepForm(AControlForm, AIndex, ASheet, &kImport), cdsDF(*DescribedData())
{
    TableName = QStringLiteral("HK_MK_FS1");
    auto* layout = new QVBoxLayout(pnlData);
    auto* hint = new QLabel(QStringLiteral("要导入的EXCEL表头次序：考号，客观成绩，主观成绩，总分。缺考用（-1），空号用（-2）表示"), pnlData);
    hint->setObjectName(QStringLiteral("lblHint"));
    layout->addWidget(hint);
    // Scores enter by import alone; the grid is for looking.
    dbgResult->SetReadOnly(true);
    actInsert->setText(QStringLiteral("导入(A)"));
    actInsert->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    bbtnInsert->setText(QStringLiteral("导入(A)"));
    HideBaseActions({actDelete, actCancel});
    EnableWhen({actDelete, actCancel}, [] { return false; });
    // Needs an open cdsDF, as ImportFile both searches and extends it.
    EnableWhen(actInsert, [this] { return !CurNode.Level2Code.isEmpty() && cdsDF.Active(); });
    EnableWhen(actSave, [this] { return cdsDF.Active() && IsModified(); });
    PlaceButton(actReturn, OnFuncPanel);
}

void TMkCjDrManForm::CloseStepData()
{
    cdsDF.Close();
    cdsHkKs.Close();
}

// Loads in two steps under a progress display; a true answer from ProgressStep ends the load with
// SilentAbort.
void TMkCjDrManForm::LoadSubject()
{
    const auto open = [this](int op) { return teqa::openWhole(jd::Proc, {op, SubjectCode, SubjectCategory, CurNode.Level1Code, QString()}); };
    TProgressRun run(3, true);
    if (ProgressForm->ProgressStep(1, QStringLiteral("正在获取成绩信息")))
        throw SilentAbort();
    cdsDF.SetData(open(jd::ImportRows));
    teqa::applyFieldDesc(kImport, cdsDF);
    SetDataSource(EditSource);
    if (ProgressForm->ProgressStep(2, QStringLiteral("正在获取考生报名信息,(可能需要几分钟)请稍候...")))
        throw SilentAbort();
    // Kept apart from the grid: ImportFile uses these rows to tell a registered candidate from an
    // unknown number.
    cdsHkKs.SetData(open(jd::Registered));
}

void TMkCjDrManForm::actInsertExecute()
{
    const QString file = UiSeams::GetOpenFileName(this, QStringLiteral("导入"), QString(),
                                                  QStringLiteral("EXCEL文件 (*.xls *.xlsx)"));
    if (file.isEmpty())
        return;
    ImportFile(file);
}

// Takes the sheet row by row into cdsDF. A number that occurs twice in the sheet is found by
// Locate the second time, so the later row replaces the scores of the earlier one.
void TMkCjDrManForm::ImportFile(const QString& AFileName)
{
    const TExcelSheet sheet = ReadExcelSheet(AFileName, 0);
    const int last = sheet.RowCount();
    // Row 1 holds the titles, so a sheet of 31 rows makes 30 steps; the lower bound of 1 covers a
    // sheet with no data rows.
    TProgressRun run(std::max(1, last - 1), true);
    const QString examSchool = ExamSchoolCode;
    for (int r = 2; r <= last; ++r) {
        const QString kh = sheet.Cell(r, 1).trimmed();
        // A row without a number is passed over, whatever its other cells hold.
        if (kh.isEmpty())
            continue;
        // The number and the scores are checked before cdsDF is touched, so a refused row leaves
        // no half-filled record.
        if (const auto refusal = protocol::mkscores::ImportNumberRefusal(kh, examSchool))
            throw AppError(*refusal);
        const QString kg = sheet.Cell(r, 2).trimmed(), zg = sheet.Cell(r, 3).trimmed(), zf = sheet.Cell(r, 4).trimmed();
        for (const QString& score : {kg, zg, zf})
            CheckFinalScore(score);
        if (cdsDF.Locate(QStringLiteral("kh"), kh, {})) {
            // An update keeps the row's first recorder.
            cdsDF.Edit();
            SetCell(cdsDF, "xgr", SysInfo.UserName);
            cdsDF.FieldByName(QStringLiteral("xgrq"))->SetValue(QDateTime::currentDateTime());
        } else {
            // The lookup precedes Append, so an unknown number leaves no open insert behind.
            if (!cdsHkKs.Locate(QStringLiteral("kh"), kh, {}))
                throw AppError(QStringLiteral("考生基本信息中不存在考号为（%1）的考生").arg(kh));
            cdsDF.Append();
            SetCell(cdsDF, "kh", kh);
            SetCell(cdsDF, "xkm", SubjectCode);
            SetCell(cdsDF, "zxzhlb", SubjectCategory);
            SetCell(cdsDF, "XN", SysInfo.XN);
            SetCell(cdsDF, "XQ", SysInfo.XQ);
            SetCell(cdsDF, "lrr", SysInfo.UserName);
            cdsDF.FieldByName(QStringLiteral("lrrq"))->SetValue(QDateTime::currentDateTime());
        }
        SetCell(cdsDF, "CJ_KG", kg);
        SetCell(cdsDF, "CJ_ZG", zg);
        SetCell(cdsDF, "zf", zf);
        SetCell(cdsDF, "isjd", QStringLiteral("1"));
        cdsDF.Post();
        // Sheet row 2 reports step 1. The row is already posted here, so stopping keeps it in the
        // grid with those before it.
        if (ProgressForm->ProgressStep(r - 1, QStringLiteral("已导入(%1/%2)条记录...").arg(r - 1).arg(last - 1)))
            throw SilentAbort();
    }
}

void TMkCjDrManForm::SaveData()
{
    // An open edit must be posted first, or its values would be missing from the changed rows
    // gathered below.
    if (cdsDF.State() == dsEdit || cdsDF.State() == dsInsert)
        cdsDF.Post();
    // The server runs the import itself: only so does a first entry stand proofread without a
    // second one. It answers the subject's stored rows.
    QStringList rows;
    // A line holds the number, both parts and the total split by tabs, for example 40, 45 and 85
    // after the number; lines are split by newlines. The recorder fields, dates and isjd set in
    // the grid are not sent.
    for (cdsDF.First(); !cdsDF.Eof(); cdsDF.Next())
        if (cdsDF.UpdateStatus() != usUnmodified)
            rows << QStringList{FieldText(cdsDF, "kh"), FieldText(cdsDF, "CJ_KG"), FieldText(cdsDF, "CJ_ZG"), FieldText(cdsDF, "zf")}.join(
                QLatin1Char('\t'));
    // With nothing changed the server is not called. Otherwise its answer replaces the grid,
    // including the fields ImportFile filled locally.
    if (!rows.isEmpty())
        cdsDF.SetData(teqa::openWhole(jd::Proc, {jd::Import, SubjectCode, SubjectCategory, CurNode.Level1Code, rows.join(QLatin1Char('\n'))}));
    ShowBrowseState(&cdsDF);
}
