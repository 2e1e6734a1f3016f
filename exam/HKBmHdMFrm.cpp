/*
 * Shows a grade's candidates with a tick for each subject and writes changed ticks back to the
 * stored registrations. LoadNode fetches the subjects, the students and the check data;
 * FillCheckGrid turns stored codes into 是 and 否, and SaveData turns them back through WriteTicks
 * into cdsStored, the set that is sent. The grid itself is never sent. For grade 33 the optional
 * subject can also be exported to an Excel sheet and read back, which only changes ticks and
 * leaves saving to the user.
 */
#include "exam/HKBmHdMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "exam/HKBmUtils.h"
#include "exam/SelectTsKsFrm.h"
#include "protocol/Exam.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/office/ExcelFiles.h"
#include "platform/office/OfficeDocs.h"

#include <QAction>
#include <QColor>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace {

namespace hd = protocol::open_hk_bmxxhd;

// The grid's tick columns hold these two texts; the fill and the import both write them.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
// Serves as the sheet's name, its title and the file name in the import's error message, so the
// three agree.
const QString kSheetTitle = QStringLiteral("自选综合信息报名表");
// The sheet's columns, its heading row and its first row of candidates.
constexpr int kNameCol = 1, kNumberCol = 2, kChoiceCol = 3;
// Export and import share these positions. Candidate n goes to row n + 3, so the first lands in
// row 4.
constexpr int kHeadRow = 3, kFirstRow = 4;
const QString kSheetNote = QStringLiteral(
    "备注：1、请勿修改姓名与学籍辅号，否则可能导致此表无法导回学籍系统；2、请在“自选综合”列填写“0”、“1”或“2”（不包括“”，"
    "0代表不参加自行综合考试，1代表人文与社会领域，2代表科学领域）");

} // namespace

// No page description is passed: the columns are built by hkbm::BuildCheckColumns and the datasets
// are filled by LoadCheckData.
THKBmHdManForm::THKBmHdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, nullptr, kHkGradeLevels, true)
{
    DataLevels = nlClass; // the grade's node
    cdsHkBmmd.SetName(QStringLiteral("cdsHkBmmd"));
    cdsHkTSBmmd.SetName(QStringLiteral("cdsHkTSBmmd"));
    // Both grids take the students' details from cdsXS, which must therefore be loaded before they
    // are filled.
    hkbm::AddStudentLookups(cdsHkBmmd, &cdsXS);
    hkbm::AddStudentLookups(cdsHkTSBmmd, &cdsXS);
    pnlData->hide();
    hkbm::BuildCheckColumns(*dbgResult);
    dbgResult->SetDataSource(&dsHkBmmd);
    lblInfo->setText(QStringLiteral("如要导出保存，请在选中一列数据后，点鼠标右健，再点“数据集导出”来导出数据"));

    const auto open = [this] { return cdsHkBmmd.Active(); };
    const auto known = [this] { return !ExamSchoolCode.isEmpty(); };
    // Grade 33 separates the actions: the sheet's export and import need it, while special
    // registration is closed to it.
    const auto senior3 = [this] { return CurNode.Level2Code == QLatin1String("33"); };
    HideBaseActions({actInsert, actDelete, actCancel, actClose}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete}, [] { return false; });
    EnableWhen(actSave, [this, open] { return open() && IsModified() && InPeriod; });
    // An accepted special registration reloads the main grid, which would drop unsaved ticks, so
    // the action waits until there are none. It also needs at least one subject field.
    actTSXSBM = AddPageAction(QStringLiteral("特殊学生报名"), QString(), &THKBmHdManForm::actTSXSBMExecute, [=, this] {
        return open() && !IsModified() && !senior3() && !m_fields.isEmpty() && known() && InPeriod;
    }, OnFuncPanel);
    auto* optional = new QGroupBox(QStringLiteral("自选综合"), pnlFunc);
    optional->setObjectName(QStringLiteral("gbZXZH"));
    auto* row = new QHBoxLayout(optional);
    row->setContentsMargins(4, 0, 4, 0);
    actDCKSMD = AddPageAction(QStringLiteral("导出考生名单"), QString(), &THKBmHdManForm::actDCKSMDExecute,
                              [=] { return open() && senior3() && known(); }, InRow(row));
    actDRHKMD = AddPageAction(QStringLiteral("导入会考名单"), QString(), &THKBmHdManForm::actDRHKMDExecute,
                              [=, this] { return open() && senior3() && known() && InPeriod; }, InRow(row));
    pnlFunc->layout()->addWidget(optional);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] {
                                  hkbm::HideAllColumns(*dbgResult);
                                  ReturnToSelector();
                              }), {}, OnFuncPanel);
}

// The table name and the data source are set here because this page has no description to supply
// them.
void THKBmHdManForm::DatumTaken()
{
    TableName = QStringLiteral("HK_KS_JBXX");
    SetDataSource(&dsHkBmmd);
}

void THKBmHdManForm::HandedOver() { hkbm::HideAllColumns(*dbgResult); }

void THKBmHdManForm::CloseStepData() { cdsHkBmmd.Close(); }

// The order matters. The filter needs the entry year, the filter and the ticks need m_fields,
// which goes with the subject columns, and the grid's lookups need the students. LoadCheckData
// therefore comes after all of them.
void THKBmHdManForm::LoadNode()
{
    EntryYear = GradeEntryYear(CurNode.Level2Code);
    const auto open = [this](int op, const QString& condition) {
        return teqa::openProc(hd::Proc, op, {CurNode.Level1Code, ExamSchoolCode, CurNode.Level2Code, EntryYear, condition});
    };
    cdsSubjects.SetData(open(hd::Subjects, QString()));
    hkbm::HideAllColumns(*dbgResult);
    ShowSubjectColumns();
    cdsXS.SetData(open(hd::Students, QString()));
    LoadCheckData(cdsStored, cdsHkBmmd, 3, false);
    SetGridEnabled(dbgResult, teqa::hasRows(cdsHkBmmd));
    dbgResult->FitColumnsToContents();
}

void THKBmHdManForm::ShowSubjectColumns() { hkbm::ShowSubjectColumns(*dbgResult, cdsSubjects, m_fields); }

// Only the first half of m_fields holds the fields read here: with six entries i runs from 0 to 2.
// mid(5) cuts off the prefix, as KSCS_997 would give 997.
QString THKBmHdManForm::BuildCandidateFilter(bool ASpecial, int AState) const
{
    QStringList subjects;
    for (int i = 0; i < m_fields.size() / 2; ++i)
        subjects << m_fields[i].mid(5);
    return hkbm::BuildCandidateFilter(subjects, EntryYear, ASpecial, AState);
}

// Both answers are fetched with the same filter, so the stored rows and the grid describe the same
// selection. The main list uses state 3, the special list state 0 with ASpecial set.
void THKBmHdManForm::LoadCheckData(TClientDataSet& AStored, TClientDataSet& AGrid, int AState, bool ASpecial)
{
    const QString filter = BuildCandidateFilter(ASpecial, AState);
    const auto open = [this, &filter](int op) {
        return teqa::openProc(hd::Proc, op, {CurNode.Level1Code, ExamSchoolCode, CurNode.Level2Code, EntryYear, filter});
    };
    AStored.SetData(open(hd::Stored));
    AGrid.SetData(open(hd::Check));
    FillCheckGrid(AStored, AGrid, ASpecial);
    // The ticks just filled in are the starting point; unmerged they would look like the user's
    // changes.
    AGrid.MergeChangeLog();
    AGrid.First();
}

void THKBmHdManForm::FillCheckGrid(TClientDataSet& AStored, TClientDataSet& AGrid, bool ASpecial)
{
    // The rows are filled, not entered: no check runs on them, and the stored cursor stays ours.
    AGrid.DisableControls();
    // BeforePost is taken off while the capture is built, before the first row is posted. The
    // callback puts it back and enables the controls that were disabled above.
    TProgressRun run(AStored.RecordCount(), true, [&AGrid, beforePost = std::exchange(AGrid.BeforePost, nullptr)] {
        AGrid.BeforePost = beforePost;
        AGrid.EnableControls();
    });
    const int count = m_fields.size() / 2;
    const auto put = [&AGrid](const QString& field, bool on) { AGrid.FieldByName(field)->SetAsString(on ? kYes : kNo); };
    for (AStored.First(); !AStored.Eof(); AStored.Next()) {
        const QString kh = FieldText(AStored, "KH");
        // Stopping keeps the rows filled so far; the caller goes on with a partial grid.
        if (ProgressForm->ProgressStep(AStored.RecNo(), QStringLiteral("正在获取考号为%1的考生报考信息").arg(kh)))
            break;
        // The check answer may already hold the candidate, and editing that row avoids a second
        // one with the same number.
        if (AGrid.Locate(QStringLiteral("KH"), kh))
            AGrid.Edit();
        else
            AGrid.Append();
        for (const char* f : {"KH", "XH", "SFZR", "SFZC", "SFKH"})
            AGrid.FieldByName(QLatin1String(f))->SetAsString(FieldText(AStored, f));
        for (int i = 0; i < count; ++i) {
            const QString stored = AStored.FieldByName(m_fields[i])->AsString().trimmed();
            // A stored 3 gives a tick in both lists. An empty value or 0 is ticked only in the
            // special list, so those subjects start out selected there; a 1 is ticked in neither.
            put(m_fields[i], stored == QLatin1String("3") || (ASpecial && (stored.isEmpty() || stored == QLatin1String("0"))));
        }
        // The single stored category is spread over two columns: 1 ticks KSCS_997, 2 ticks
        // KSCS_998, and anything else ticks neither.
        const QString category = FieldText(AStored, "ZXZHLB");
        put(QStringLiteral("KSCS_997"), category == QLatin1String("1"));
        put(QStringLiteral("KSCS_998"), category == QLatin1String("2"));
        AGrid.Post();
    }
}

// After the base's own check, a message from SatBeforeMessage refuses the post. Posts made by the
// import pass through here too, whereas FillCheckGrid removes the handler first.
void THKBmHdManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    const QString refused = hkbm::SatBeforeMessage(DataSet, cdsStored, m_fields);
    Check(!refused.isEmpty(), refused, nullptr);
}

void THKBmHdManForm::SaveData()
{
    if (!cdsHkBmmd.Active())
        return;
    // A row still being edited is posted first, so the last tick is included and checked.
    if (cdsHkBmmd.State() == dsEdit || cdsHkBmmd.State() == dsInsert)
        cdsHkBmmd.Post();
    {
        // The destructor hooks the dataset up again even when WriteTicks throws; the block ends
        // before anything is sent.
        struct TRehook {
            THKBmHdManForm* Page;
            ~TRehook() { Page->RehookDataSet(&Page->cdsHkBmmd, false); }
        } rehook{this};
        UnhookDataSet(&cdsHkBmmd);
        hkbm::WriteTicks(cdsHkBmmd, cdsStored, m_fields);
    }
    // Only cdsStored is sent, and only if WriteTicks left changes in it.
    if (cdsStored.ChangeCount() > 0)
        RemoteServerDataModule->SaveClientData(QStringLiteral("HK_KS_JBXX"), cdsStored, SysInfo.AppId, true, QString());
    // Merged after the save: if sending throws, the grid still counts as modified and the user can
    // try again.
    cdsHkBmmd.MergeChangeLog();
    ShowBrowseState(&cdsHkBmmd);
}

void THKBmHdManForm::UpdatePanelState()
{
    // The grid is the page: nothing of the base's detail panel shows.
}

// The special candidates have datasets of their own, so opening the dialog does not disturb the
// main grid. That grid is reloaded only after an accepted dialog with a non-empty stored set.
void THKBmHdManForm::actTSXSBMExecute()
{
    LoadCheckData(cdsTSStored, cdsHkTSBmmd, 0, true);
    if (SelectTsKs(cdsTSStored, cdsHkTSBmmd, cdsSubjects) == QDialog::Accepted && !cdsTSStored.IsEmpty())
        LoadCheckData(cdsStored, cdsHkBmmd, 3, false);
}

// Writes names and numbers of the listed candidates and leaves the choice column blank for the
// user. The import skips blank choices, so a sheet read back unchanged alters no tick.
void THKBmHdManForm::actDCKSMDExecute()
{
    const QString chosen =
        UiSeams::GetSaveFileName(this, QString(), QString(), QStringLiteral("Excel文件 (*.xls *.xlsx);;所有文件 (*)"));
    if (chosen.isEmpty())
        return;
    TXlsxBook book;
    TXlsxSheet& sheet = book.Sheet();
    sheet.Name = kSheetTitle;
    // Headings and note in Excel's colour value FF0000, blue (Excel keeps blue in the high byte).
    TXlsxStyle heading;
    heading.FontColor = QColor(0x00, 0x00, 0xFF);
    heading.VCenter = true;
    // The title covers rows 1 and 2 over columns 1 to 7, directly above the heading row.
    sheet.MergeCells(1, 1, 2, 7, kSheetTitle, heading);
    TXlsxStyle coloured = heading;
    coloured.VCenter = false;
    for (const auto& [col, text] : {std::pair{kNameCol, "姓  名"}, {kNumberCol, "学籍辅号"}, {kChoiceCol, "自选综合"}}) {
        sheet.SetCell(kHeadRow, col, QString::fromUtf8(text));
        sheet.SetCellStyle(kHeadRow, col, coloured);
    }
    TXlsxStyle note = coloured;
    note.Wrap = true;
    // The note sits to the right of the three data columns, in columns 4 to 7, so it does not take
    // a candidate's row.
    sheet.MergeCells(3, 4, 7, 7, kSheetNote, note);
    // Column 2 holds the numbers. As text they keep leading zeros and all their digits in Excel.
    sheet.SetColumnText(2);
    const int count = cdsHkBmmd.RecordCount();
    cdsHkBmmd.DisableControls();
    // The record number is captured before the loop moves the cursor, and the callback returns to
    // it.
    TProgressRun run(count, true, [this, recNo = cdsHkBmmd.RecNo()] {
        cdsHkBmmd.SetRecNo(recNo);
        cdsHkBmmd.EnableControls();
    });
    int n = 0;
    for (cdsHkBmmd.First(); !cdsHkBmmd.Eof(); cdsHkBmmd.Next()) {
        ++n;
        // Stopping throws before SaveAs is reached, so no half-filled sheet is written.
        if (ProgressForm->ProgressStep(n, QStringLiteral("已导出(%1/%2)条记录...").arg(n).arg(count)))
            throw SilentAbort();
        sheet.SetCell(n + kHeadRow, kNameCol, FieldText(cdsHkBmmd, "XMLook"));
        sheet.SetCell(n + kHeadRow, kNumberCol, FieldText(cdsHkBmmd, "KH"));
    }
    book.SaveAs(ExcelDocumentName(chosen));
}

// Reads the choices back in two passes: the first checks the rows and collects choices and errors,
// the second sets the ticks and is reached only when no error was found.
void THKBmHdManForm::actDRHKMDExecute()
{
    const QString chosen = UiSeams::GetOpenFileName(this, QStringLiteral("导入会考名单"), QString(),
                                                    QStringLiteral("Excel文件 (*.xlsx *.xls);;所有文件 (*)"));
    if (chosen.isEmpty())
        return;
    const TExcelSheet sheet = ReadExcelSheet(chosen);
    // Only the sheet this page writes is read back: its headings say so.
    const auto plain = [](QString text) { return text.remove(QLatin1Char(' ')).remove(QChar(0x3000)).trimmed(); };
    // Ordinary and full-width blanks are removed before comparing, so the exported heading 姓  名
    // matches 姓名.
    Check(plain(sheet.Cell(kHeadRow, kNameCol)) != QStringLiteral("姓名") || plain(sheet.Cell(kHeadRow, kNumberCol)) != QStringLiteral("学籍辅号")
              || plain(sheet.Cell(kHeadRow, kChoiceCol)) != QStringLiteral("自选综合"),
          QStringLiteral("所选文件不是“导出考生名单”导出的%1：第%2行应为“姓  名”、“学籍辅号”、“自选综合”三列。").arg(kSheetTitle).arg(kHeadRow),
          nullptr);

    // Every cell is checked before any tick changes: a sheet with a bad cell changes nothing.
    struct TChoice {
        QString Number;
        QString Category; // "0", "1" or "2"
    };
    QList<TChoice> choices;
    QStringList bad;
    // Maps a number to the row where it first appeared. If rows 5 and 9 share one, the message for
    // row 9 points to row 5.
    QHash<QString, int> seen;
    const auto cell = [](int row, int col) { return QStringLiteral("单元格(%1,%2)").arg(row).arg(col); };
    for (int r = kFirstRow; r <= sheet.RowCount(); ++r) {
        const QString name = sheet.Cell(r, kNameCol).trimmed(), number = sheet.Cell(r, kNumberCol).trimmed();
        const QString category = sheet.Cell(r, kChoiceCol).trimmed();
        // Only a row blank in all three columns is passed over. A name without a number goes on to
        // the lookup below.
        if (name.isEmpty() && number.isEmpty() && category.isEmpty())
            continue;
        // Besides testing the number, this moves the grid's cursor to the candidate whose name is
        // compared below.
        if (!cdsHkBmmd.Locate(QStringLiteral("KH"), number)) {
            bad << QStringLiteral("%1学籍辅号“%2”不是本年级的考生!").arg(cell(r, kNumberCol), number);
            continue;
        }
        if (seen.contains(number)) {
            bad << QStringLiteral("%1学籍辅号“%2”与第%3行重复!").arg(cell(r, kNumberCol), number).arg(seen.value(number));
            continue;
        }
        seen.insert(number, r);
        const QString listed = FieldText(cdsHkBmmd, "XMLook");
        // The name is compared before the choice, so a wrong name is reported even where the
        // choice is blank.
        if (name != listed)
            bad << QStringLiteral("%1姓名“%2”与学籍辅号%3的考生“%4”不符!").arg(cell(r, kNameCol), name, number, listed);
        else if (category.isEmpty())
            continue; // not filled in: the candidate's choice stays as it is
        else if (category != QLatin1String("0") && category != QLatin1String("1") && category != QLatin1String("2"))
            bad << QStringLiteral("%1自选综合“%2”格式不正确! 应为0、1或2。").arg(cell(r, kChoiceCol), category);
        else
            choices.append({number, category});
    }
    if (!bad.isEmpty()) {
        // The heading gives the full count while the list is cut: 25 errors show 20 lines and an
        // ellipsis.
        const int shown = 20;
        QString text = QStringLiteral("会考名单中有%1处错误，未导入任何考生：\r\n").arg(bad.size()) + bad.mid(0, shown).join(QStringLiteral("\r\n"));
        if (bad.size() > shown)
            text += QStringLiteral("\r\n……");
        throw AppError(text);
    }

    // The ticks the sheet names, as the user would tick them; "保存(S)" writes them.
    const int recNo = cdsHkBmmd.RecNo();
    cdsHkBmmd.DisableControls();
    try {
        for (const TChoice& c : choices) {
            cdsHkBmmd.Locate(QStringLiteral("KH"), c.Number);
            cdsHkBmmd.Edit();
            // Both columns are written for each choice, so 1 and 2 exclude each other and 0 clears
            // both.
            cdsHkBmmd.FieldByName(QStringLiteral("KSCS_997"))->SetAsString(c.Category == QLatin1String("1") ? kYes : kNo);
            cdsHkBmmd.FieldByName(QStringLiteral("KSCS_998"))->SetAsString(c.Category == QLatin1String("2") ? kYes : kNo);
            cdsHkBmmd.Post();
        }
    } catch (...) {
        // A refused post leaves the row in edit state; it is cancelled and the controls enabled
        // before the error goes on to the user.
        cdsHkBmmd.Cancel();
        cdsHkBmmd.EnableControls();
        throw;
    }
    cdsHkBmmd.SetRecNo(recNo);
    cdsHkBmmd.EnableControls();
    // The posted ticks count as modifications, so the actions are refreshed to let saving become
    // available.
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("已从会考名单读入%1名考生的自选综合，请核对后点“保存”。").arg(choices.size()), CcUi::mtInformation,
                        QMessageBox::Ok);
}
