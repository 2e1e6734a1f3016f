/*
 * Drives a score entry page for one school and subject; two small classes at the end bind it to
 * the first and the second entry table. IndexRebuilt takes the subject from MKData, LoadNode opens
 * an empty grid, and ActTQExecute fills it and keeps the stored rows in cdsStored. Edits pass
 * CheckEditable and CheckRow before a row is posted, while eventFilter moves the cursor on Enter.
 * SaveData compares the grid with cdsStored and sends the differences, so both must come from the
 * same extraction.
 */
#include "exam/MkDfBaseMFrm.h"

#include "core/CcRegIni.h"
#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "exam/MkScores.h"
#include "protocol/ExamExempt.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QAbstractItemDelegate>
#include <QChildEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <tuple>

namespace {

using teqa::ffHidden;
namespace df = protocol::open_hk_mkdf;

// Describes the grid for the base form; LoadNode creates the fields from it and ActTQExecute
// copies the extracted rows by its names. Hold and lrr have no column but must be present, because
// CheckEditable reads them.
const teqa::PageDesc kEntry = {
    .DataSet = "cdsMkDf",
    .Fields = {{"KH", "考号", ftString, 12},
               {"XM", "姓名", ftString, 30},
               {"CJ_KG", "客观成绩", ftString, 4},
               {"CJ_ZG", "主观成绩", ftString, 4},
               {"ZF", "总分", ftString, 5},
               {"Hold", "", ftString, 1, ffHidden},
               {"lrr", "录入人", ftString, 30},
               {"lrrq", "录入日期", ftDateTime, 0},
               {"xgr", "修改人", ftString, 30},
               {"xgrq", "修改日期", ftDateTime, 0}},
    .Columns = {{"KH", "考号", 14 * 8}, {"XM", "姓名", 10 * 8}, {"CJ_KG", "客观成绩", 8 * 8}, {"CJ_ZG", "主观成绩", 8 * 8}, {"ZF", "总分", 4 * 8}},
};

// Name of the stored setting for the Enter key: "1" goes to the next row, "0" to the next cell.
constexpr const char* kEnterKey = "KZEnter";

TColumnEh* GridColumnOf(TDBGridEh* grid, const char* field)
{
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Column(i)->FieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return grid->Column(i);
    return nullptr;
}

// Position of a field's column for SetSelectedIndex, or -1 when the grid has no such column.
int ColumnIndex(TDBGridEh* grid, const char* field)
{
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Column(i)->FieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Prepares the access to the client's settings without reading them: the callers run LoadItems
// before they use the item.
TCcRegIni EnterIni()
{
    TCcRegIni ini;
    ini.FileName = ClientIniFile(SysInfo.AppId);
    ini.Section = ClientRegistryKey(SysInfo.AppId);
    ini.RegItems().AddString(QLatin1String(kEnterKey), QStringLiteral("1"));
    return ini;
}

// Makes an edit that takes digits or nothing. The validator belongs to the edit and goes with it.
// It covers typing but not text set by code, and it accepts an empty field, so ActTQExecute checks
// the text again.
QLineEdit* DigitsEdit(QWidget* parent, const char* name, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    e->setFixedWidth(width);
    return e;
}

} // namespace

// Builds the page for the entry table named by ATableName. cdsMkDf is a reference to the dataset
// of the base form, which therefore has to be constructed first.
TMkDfBaseManForm::TMkDfBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const char* ATableName)
    : THKStepForm(AControlForm, AIndex, ASheet, &kEntry, kMkSchoolLevels, false), cdsMkDf(*DescribedData())
{
    TakesHandOver<TMKData, THKBMData>(MKData);
    // Kept besides TableName so that AfterOpen can put the name back after the base class has run.
    m_entryTable = QLatin1String(ATableName);
    TableName = m_entryTable;
    DataLevels = nlSchool;
    // The exempt school is chosen by itself where the user has only it, and its index is not shown:
    // the hint says what the page asks of him.
    lblInfo->setText(QStringLiteral("提示: 选择提取方式，输入考号或试场号后点击“提取”，录入成绩后保存。"));
    auto* layout = new QVBoxLayout(pnlData);
    auto* subject = new QHBoxLayout;
    subject->addWidget(new QLabel(QStringLiteral("考试科目："), pnlData));
    lblKskm = new QLabel(pnlData);
    lblKskm->setObjectName(QStringLiteral("lblKskm"));
    subject->addWidget(lblKskm, 1);
    layout->addLayout(subject);

    auto* modes = new QGridLayout;
    radbQSKH = new QRadioButton(QStringLiteral("输入考号和考生数，提取其后一定数量的考生"), pnlData);
    radbKH = new QRadioButton(QStringLiteral("输入考号,提取其所在试场所有考生"), pnlData);
    radbSC = new QRadioButton(QStringLiteral("输入考场号，提取该试场所有考生"), pnlData);
    cedtQSKH = DigitsEdit(pnlData, "cedtQSKH", 120);
    cedtKSS = DigitsEdit(pnlData, "cedtKSS", 50);
    // The same default count is set again in actReturnExecute; the two should stay equal.
    cedtKSS->setText(QStringLiteral("30"));
    cedtKH = DigitsEdit(pnlData, "cedtKH", 120);
    cedtSC = DigitsEdit(pnlData, "cedtSC", 80);
    modes->addWidget(radbQSKH, 0, 0);
    modes->addWidget(new QLabel(QStringLiteral("起始考号"), pnlData), 0, 1);
    modes->addWidget(cedtQSKH, 0, 2);
    modes->addWidget(new QLabel(QStringLiteral("考生数"), pnlData), 0, 3);
    modes->addWidget(cedtKSS, 0, 4);
    modes->addWidget(radbKH, 1, 0);
    modes->addWidget(new QLabel(QStringLiteral("考号"), pnlData), 1, 1);
    modes->addWidget(cedtKH, 1, 2);
    modes->addWidget(radbSC, 2, 0);
    modes->addWidget(new QLabel(QStringLiteral("试场号"), pnlData), 2, 1);
    modes->addWidget(cedtSC, 2, 2);
    modes->setColumnStretch(5, 1);
    layout->addLayout(modes);
    // Set before the signals are connected, so no handler runs while the actions do not exist yet;
    // the call at the end of the constructor applies the mode.
    radbQSKH->setChecked(true);

    auto* options = new QHBoxLayout;
    auto* scoreBox = new QGroupBox(QStringLiteral("登分方式"), pnlData);
    auto* scoreRow = new QHBoxLayout(scoreBox);
    rabZF = new QRadioButton(QStringLiteral("仅登总分"), scoreBox);
    rabDTF = new QRadioButton(QStringLiteral("登主客观分"), scoreBox);
    rabDTF->setChecked(true);
    scoreRow->addWidget(rabZF);
    scoreRow->addWidget(rabDTF);
    auto* enterBox = new QGroupBox(QStringLiteral("回车键控制"), pnlData);
    auto* enterRow = new QHBoxLayout(enterBox);
    rabROW = new QRadioButton(QStringLiteral("下一行"), enterBox);
    rabGRID = new QRadioButton(QStringLiteral("下一格"), enterBox);
    enterRow->addWidget(rabROW);
    enterRow->addWidget(rabGRID);
    options->addWidget(scoreBox);
    options->addWidget(enterBox);
    options->addStretch(1);
    layout->addLayout(options);
    for (auto [button, name] : {std::pair{radbQSKH, "radbQSKH"}, {radbKH, "radbKH"}, {radbSC, "radbSC"}, {rabZF, "rabZF"},
                                {rabDTF, "rabDTF"}, {rabROW, "rabROW"}, {rabGRID, "rabGRID"}})
        button->setObjectName(QLatin1String(name));

    for (QRadioButton* r : {radbQSKH, radbKH, radbSC})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // A change of mode toggles two buttons, one off and one on; reacting to the one that
            // goes on is enough.
            if (on)
                ExtractionModeChanged();
        });
    // One connection serves both score modes, since rabZF toggles whichever of the pair is chosen.
    connect(rabZF, &QRadioButton::toggled, this, [this] { UiSeams::Guard([this] { ScoreModeChanged(); }); });
    // The clicked signal is used rather than toggled: IndexRebuilt sets these buttons by code,
    // which emits no click, so loading the setting does not write it back.
    connect(rabROW, &QRadioButton::clicked, this, [this] { UiSeams::Guard([this] { EnterModeChanged(true); }); });
    connect(rabGRID, &QRadioButton::clicked, this, [this] { UiSeams::Guard([this] { EnterModeChanged(false); }); });
    // The condition of ActTQ depends on these texts, so the actions are refreshed with each
    // keystroke.
    for (QLineEdit* e : {cedtQSKH, cedtKSS, cedtKH, cedtSC})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateActions(); });

    HideBaseActions({actInsert, actDelete, actCancel});
    HideBaseActions({actClose}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete, actCancel}, [] { return false; });
    const auto filled = [this] { return teqa::hasRows(cdsMkDf); };
    EnableWhen(actSave, [this, filled] { return filled() && IsModified(); });
    ActTQ = AddPageAction(QStringLiteral("提取"), QString(), [this] { ActTQExecute(); }, [this] {
        if (CurNode.Level != 1 || !cdsMkDf.Active())
            return false;
        // The fields of the chosen mode alone count: with radbSC a filled cedtSC is enough, while
        // radbQSKH needs both the number and the count.
        for (QLineEdit* e : ModeEdits())
            if (e->text().trimmed().isEmpty())
                return false;
        return true;
    }, OnFuncPanel);
    // Offered while nothing is unsaved, because the clearing ends by merging the change log, which
    // would take typed but unsaved scores out of the pending changes.
    actDeleteAll = AddPageAction(QStringLiteral("全部清空"), QString(), [this] { actDeleteAllExecute(); },
                                 [this, filled] { return filled() && !IsModified(); }, OnFuncPanel);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), [this] { actReturnExecute(); }, {}, OnFuncPanel);
    // The grid is watched for its key presses, the viewport for the cell editors that appear in it
    // as children.
    dbgResult->installEventFilter(this);
    dbgResult->viewport()->installEventFilter(this);
    ExtractionModeChanged();
}

// The inputs that belong to the chosen extraction mode. Enabling the fields, the condition of
// ActTQ and the checks before an extraction all rest on this list, so a new mode must be added
// here.
QList<QLineEdit*> TMkDfBaseManForm::ModeEdits() const
{
    if (radbKH->isChecked())
        return {cedtKH};
    if (radbSC->isChecked())
        return {cedtSC};
    return {cedtQSKH, cedtKSS};
}

bool TMkDfBaseManForm::TotalOnly() const { return rabZF->isChecked(); }
bool TMkDfBaseManForm::EnterToNextRow() const { return rabROW->isChecked(); }

// Reads the setting from the client's storage at each call; IndexRebuilt treats "1" as next row
// and any other text as next cell.
QString TMkDfBaseManForm::ReadEnterMode()
{
    TCcRegIni ini = EnterIni();
    ini.LoadItems();
    return ini.Item(QLatin1String(kEnterKey)).GetStringValue();
}

// Loads the stored items before changing the one, so the save works on what is there.
void TMkDfBaseManForm::WriteEnterMode(const QString& AMode)
{
    TCcRegIni ini = EnterIni();
    ini.LoadItems();
    ini.Item(QLatin1String(kEnterKey)).SetStringValue(AMode);
    ini.SaveItems();
}

// TableName must name the entry table again once the base class is done, as OpenEntry and SaveData
// read and write by it.
void TMkDfBaseManForm::AfterOpen()
{
    THKStepForm::AfterOpen();
    TableName = m_entryTable;
}

// Takes the subject over before the base class goes on, so that whatever it loads already finds
// the codes set. The Enter setting is read again here as well.
void TMkDfBaseManForm::IndexRebuilt()
{
    SubjectCode = MKData.SubjectCode;
    SubjectCategory = MKData.SubjectCategory;
    SubjectName = MKData.SubjectName;
    // The upper limit that CheckRow holds a numeric total to.
    MaxTotal = 100;
    lblKskm->setText(SubjectName);
    (ReadEnterMode() == QLatin1String("1") ? rabROW : rabGRID)->setChecked(true);
    THKStepForm::IndexRebuilt();
}

// Closes the grid rows together with both extraction results, so that no stored rows of one
// subject are compared with the grid of another.
void TMkDfBaseManForm::CloseStepData()
{
    cdsMkDf.Close();
    cdsHkKs.Close();
    cdsStored.Close();
}

void TMkDfBaseManForm::LoadNode()
{
    // A school chosen: the grid anew and empty, waiting for an extraction.
    UnhookDataSet(&cdsMkDf);
    cdsMkDf.Close();
    // Cleared first, as a second school would otherwise add the same definitions again.
    cdsMkDf.FieldDefs().Clear();
    for (const teqa::FieldDesc& f : kEntry.Fields)
        cdsMkDf.FieldDefs().Add(QLatin1String(f.Name), f.Type, f.Width);
    // Leaves the dataset open with no rows, which is the state ActTQ needs to become available.
    cdsMkDf.CreateDataSet();
    teqa::applyFieldDesc(kEntry, cdsMkDf);
    RehookDataSet(&cdsMkDf, false);
    SetDataSource(EditSource);
    dbgResult->ColumnsChanged();
    // The columns are set up again, since the dataset behind the grid has just been rebuilt.
    ScoreModeChanged();
}

// Opens the panel on a school node with an open dataset and makes it read-only elsewhere.
// ExtractionModeChanged comes after the general setting, so that the fields of the other modes end
// up disabled.
void TMkDfBaseManForm::UpdatePanelState()
{
    const bool editable = CurNode.Level == 1 && cdsMkDf.Active();
    SetContainerReadOnly(pnlMain, !editable, BtnFaceColor());
    ExtractionModeChanged();
    SetGridEnabled(dbgResult, teqa::hasRows(cdsMkDf));
}

// Enables the inputs of the chosen mode and disables the rest; the texts in the disabled ones are
// kept.
void TMkDfBaseManForm::ExtractionModeChanged()
{
    const QList<QLineEdit*> shown = ModeEdits();
    for (QLineEdit* e : {cedtQSKH, cedtKSS, cedtKH, cedtSC})
        e->setEnabled(shown.contains(e));
    UpdateActions();
}

// Shows the part columns or hides them, and lets ZF be typed in total mode alone. In parts mode
// CheckRow computes ZF, so typing there would be overwritten. Number and name are read-only in
// both modes.
void TMkDfBaseManForm::ScoreModeChanged()
{
    const bool total = TotalOnly();
    for (const char* part : {"CJ_KG", "CJ_ZG"})
        if (TColumnEh* c = GridColumnOf(dbgResult, part))
            c->Visible = !total;
    if (TColumnEh* zf = GridColumnOf(dbgResult, "ZF")) {
        zf->ReadOnly = !total;
        zf->Color = total ? QColor(Qt::white) : BtnFaceColor();
    }
    for (const char* name : {"KH", "XM"})
        if (TColumnEh* c = GridColumnOf(dbgResult, name)) {
            c->ReadOnly = true;
            c->Color = BtnFaceColor();
        }
    dbgResult->ColumnsChanged();
    SetGridEnabled(dbgResult, teqa::hasRows(cdsMkDf));
}

// Saves the choice at once, so it also holds the next time the page is opened.
void TMkDfBaseManForm::EnterModeChanged(bool AToRow)
{
    WriteEnterMode(AToRow ? QStringLiteral("1") : QStringLiteral("0"));
}

// One call for all extraction operations: AOp selects the query, and count and room are sent from
// their fields whatever the mode. An empty count becomes 0, and an empty ATable stands for the
// table of this page.
QByteArray TMkDfBaseManForm::OpenEntry(int AOp, const QString& ANumber, const QString& ATable)
{
    return teqa::openWhole(df::Proc, protocol::Values<df::Proc>{{"operation", AOp}, {"subject", SubjectCode},
                                                                {"category", SubjectCategory}, {"number", ANumber},
                                                                {"count", cedtKSS->text().trimmed().toInt()},
                                                                {"room", cedtSC->text().trimmed()},
                                                                {"school", CurNode.Level1Code},
                                                                {"table", ATable.isEmpty() ? TableName : ATable}});
}

// Checks the inputs, reads the candidates and their stored scores, and copies the candidates into
// the grid. The user may refuse at the question about unsaved scores, and then nothing changes.
void TMkDfBaseManForm::ActTQExecute()
{
    // Extracting replaces the grid: scores typed and not saved are asked about first.
    if (!AskSave())
        return;
    cdsMkDf.EmptyDataSet();
    for (QLineEdit* e : ModeEdits()) {
        const QString text = e->text().trimmed();
        // Both candidate numbers must have exactly 12 characters; one of 11 is refused here. Count
        // and room have no fixed length and are held to digits only.
        if (e == cedtQSKH || e == cedtKH)
            Check(text.size() != 12, QStringLiteral("考号长度不为12位，重新输入"), e);
        // Starts as false for an empty text, which the loop alone would let through as all digits.
        bool digits = !text.isEmpty();
        for (QChar c : text)
            digits = digits && c.isDigit();
        Check(!digits, QStringLiteral("必须全部为数字"), e);
    }
    // Each mode has a pair of operations, one for the rows to show and one for the stored rows,
    // and both must cover the same candidates. The room mode passes no number, as OpenEntry sends
    // the room anyway.
    const auto [rowsOp, storedOp, number] = radbQSKH->isChecked() ? std::tuple{df::WindowRows, df::WindowStored, cedtQSKH->text().trimmed()}
                                            : radbKH->isChecked()   ? std::tuple{df::RoomOfRows, df::RoomOfStored, cedtKH->text().trimmed()}
                                                                    : std::tuple{df::RoomRows, df::RoomStored, QString()};
    cdsHkKs.SetData(OpenEntry(rowsOp, number));
    // The state SaveData compares with: a row found here is updated if its scores differ, one not
    // found is appended.
    cdsStored.SetData(OpenEntry(storedOp, number));
    // The extracted rows are no changes.
    UnhookDataSet(&cdsMkDf);
    // With the handlers on, posting would run CheckEditable, and a row marked Hold would be
    // refused while it is being loaded.
    for (cdsHkKs.First(); !cdsHkKs.Eof(); cdsHkKs.Next()) {
        cdsMkDf.Append();
        // Copies by field name what the answer contains; a field it lacks stays empty in the grid.
        for (const teqa::FieldDesc& f : kEntry.Fields)
            if (TField* from = cdsHkKs.FindField(QLatin1String(f.Name)))
                cdsMkDf.FieldByName(QLatin1String(f.Name))->SetValue(from->Value());
        cdsMkDf.Post();
    }
    RehookDataSet(&cdsMkDf, true);
    cdsMkDf.First();
    ScoreModeChanged();
    // The grid may have gone from empty to filled or back, which decides whether it is enabled.
    UpdatePanelState();
}

// Checks the scores of one row before it is posted and, in parts mode, sets ZF from the parts. A
// thrown AppError stops the post.
void TMkDfBaseManForm::CheckRow(TClientDataSet& DataSet)
{
    const auto text = [&](const char* f) { return FieldText(DataSet, f).trimmed(); };
    // All three texts are checked in either mode, so a part hidden in total mode must be valid
    // too.
    for (const char* f : {"ZF", "CJ_KG", "CJ_ZG"})
        if (!MkScoreTextValid(text(f)))
            throw AppError(QString::fromUtf8(kMkWrongScore));
    const QString kg = text("CJ_KG"), zg = text("CJ_ZG");
    if (!TotalOnly()) {
        // The parts give the total; a marked part gives its mark and nothing more is checked.
        const std::optional<QString> total = protocol::mkscores::TotalOfParts(kg, zg);
        // Without a total from the parts there is nothing to compare yet; the row may be posted,
        // and SaveData insists on a total later.
        if (!total)
            return;
        // Parts of 60 and 50 give 110, which passes on to the limit below and is refused against a
        // MaxTotal of 100.
        DataSet.FieldByName(QStringLiteral("ZF"))->SetAsString(*total);
        if (MkIsMark(*total))
            return;
    }
    // Read after the parts were added up, so in parts mode this is the computed total and in total
    // mode the typed one.
    const QString zf = text("ZF");
    // A mark typed as the total of numeric parts is refused here, as the server would at save.
    if (const auto mismatch = protocol::mkscores::TotalMismatch(kg, zg, zf))
        throw AppError(*mismatch);
    // Marks are left out of the comparison because they are codes and not amounts.
    if (!MkIsMark(zf) && MkScoreValue(zf) > MaxTotal)
        throw AppError(QStringLiteral("总分不能大于%1").arg(MaxTotal));
}

// Refuses a row by throwing, for two reasons: Hold marks the candidate as absent, or the scores
// were recorded by someone else and the user is of the kind IsSchoolUser names. Users of other
// kinds may change rows of any recorder.
void TMkDfBaseManForm::CheckEditable(TClientDataSet& DataSet)
{
    if (FieldText(DataSet, "Hold") == QLatin1String("1"))
        throw AppError(QStringLiteral("不能对缺考的考生进行修改操作！"));
    const QString by = FieldText(DataSet, "lrr");
    if (by != SysInfo.UserName && protocol::IsSchoolUser(SysInfo.UserType))
        throw AppError(QStringLiteral("您不能对成绩进行修改，只有学校管理员或录入该成绩的用户(%1)才能修改").arg(by));
}

// Refused before the row is edited, so that no refused edit stays open in the grid.
void TMkDfBaseManForm::DataSetBeforeEdit(TClientDataSet& DataSet)
{
    THKStepForm::DataSetBeforeEdit(DataSet);
    CheckEditable(DataSet);
}

// Repeats the permission check for rows that reach the post. A row that may not be changed is
// cancelled, so the edit does not stay open; a wrong score from CheckRow leaves the row in edit,
// where it can be corrected.
void TMkDfBaseManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    THKStepForm::DataSetBeforePost(DataSet);
    try {
        CheckEditable(DataSet);
    } catch (const AppError&) {
        DataSet.Cancel();
        throw;
    }
    CheckRow(DataSet);
}

// Works in three passes: post the open row, bring the totals of all rows into order, then carry
// the differences into cdsStored and send it. A missing total throws in the second pass, before
// cdsStored is touched.
void TMkDfBaseManForm::SaveData()
{
    if (cdsMkDf.State() == dsEdit || cdsMkDf.State() == dsInsert)
        cdsMkDf.Post();
    // A list is entered whole before it is saved, so that the proofreading compares whole lists;
    // the numbers go in their canonical form. The cursor stays on a row without its total.
    for (cdsMkDf.First(); !cdsMkDf.Eof(); cdsMkDf.Next()) {
        const QString zf = FieldText(cdsMkDf, "ZF").trimmed();
        Check(zf.isEmpty(), QString::fromUtf8(protocol::mkscores::kEmptyTotal), dbgResult);
        // Compared with the untrimmed field, so blanks are cleaned up too: " 85" passes CheckRow,
        // which trims, and is written back here as "85".
        if (!MkIsMark(zf) && MkCanonical(zf) != FieldText(cdsMkDf, "ZF")) {
            cdsMkDf.Edit();
            cdsMkDf.FieldByName(QStringLiteral("ZF"))->SetAsString(MkCanonical(zf));
            cdsMkDf.Post();
        }
    }
    // Only the rows whose scores differ from the stored ones go to the server.
    const QStringList scores{QStringLiteral("CJ_KG"), QStringLiteral("CJ_ZG"), QStringLiteral("ZF")};
    for (cdsMkDf.First(); !cdsMkDf.Eof(); cdsMkDf.Next()) {
        const QString kh = FieldText(cdsMkDf, "KH").trimmed();
        // The stored rows are matched by number, subject and category together.
        if (cdsStored.Locate(QStringLiteral("kh;xkm;zxzhlb"), QVariantList{kh, SubjectCode, SubjectCategory}, {})) {
            bool same = true;
            // Texts are compared exactly, which is why the totals were brought into one form
            // first; otherwise another way of writing the same total would count as a change.
            for (const QString& f : scores)
                same = same && FieldText(cdsStored, f.toUtf8().constData()) == FieldText(cdsMkDf, f.toUtf8().constData());
            if (same)
                continue;
            cdsStored.Edit();
            for (const QString& f : scores)
                cdsStored.FieldByName(f)->SetAsString(FieldText(cdsMkDf, f.toUtf8().constData()));
            // An update records who changed the row and leaves lrr, the first recorder, alone;
            // CheckEditable depends on that name.
            cdsStored.FieldByName(QStringLiteral("xgr"))->SetAsString(SysInfo.UserName);
            cdsStored.FieldByName(QStringLiteral("xgrq"))->SetValue(QDateTime::currentDateTime());
            cdsStored.Post();
        } else if (!kh.isEmpty()) {
            // First scores of this candidate in the entry table: the row gets its keys and its
            // recorder, and no modifier.
            cdsStored.Append();
            cdsStored.FieldByName(QStringLiteral("kh"))->SetAsString(kh);
            cdsStored.FieldByName(QStringLiteral("xkm"))->SetAsString(SubjectCode);
            cdsStored.FieldByName(QStringLiteral("zxzhlb"))->SetAsString(SubjectCategory);
            for (const QString& f : scores)
                cdsStored.FieldByName(f)->SetAsString(FieldText(cdsMkDf, f.toUtf8().constData()));
            cdsStored.FieldByName(QStringLiteral("XN"))->SetAsString(SysInfo.XN);
            cdsStored.FieldByName(QStringLiteral("XQ"))->SetAsString(SysInfo.XQ);
            cdsStored.FieldByName(QStringLiteral("lrr"))->SetAsString(SysInfo.UserName);
            cdsStored.FieldByName(QStringLiteral("lrrq"))->SetValue(QDateTime::currentDateTime());
            cdsStored.Post();
        }
    }
    RemoteServerDataModule->SaveClientData(TableName, cdsStored, SysInfo.AppId, true, QString());
    // The typed scores become the unchanged state, so the next check for unsaved changes starts
    // from here.
    cdsMkDf.MergeChangeLog();
    cdsMkDf.First();
    UpdateActions();
}

void TMkDfBaseManForm::actDeleteAllExecute()
{
    // Only on the page: the cleared totals are typed again before the next save.
    for (cdsMkDf.First(); !cdsMkDf.Eof(); cdsMkDf.Next()) {
        // Rows with a mark keep it; the clearing is for typed totals.
        if (MkIsMark(FieldText(cdsMkDf, "ZF").trimmed()))
            continue;
        cdsMkDf.Edit();
        cdsMkDf.FieldByName(QStringLiteral("ZF"))->SetAsString(QString());
        cdsMkDf.Post();
    }
    // The clearing itself is not to count as an unsaved change. cdsStored is left alone, so totals
    // typed afterwards are still compared with what the server holds.
    cdsMkDf.MergeChangeLog();
    cdsMkDf.First();
}

// Leaves for the selector after asking about unsaved scores; a refusal keeps the page as it is.
// Modes and inputs go back to their defaults, except the Enter setting, which is stored per
// client.
void TMkDfBaseManForm::actReturnExecute()
{
    if (!AskSave())
        return;
    rabDTF->setChecked(true);
    radbQSKH->setChecked(true);
    for (QLineEdit* e : {cedtQSKH, cedtKH, cedtSC})
        e->clear();
    cedtKSS->setText(QStringLiteral("30"));
    ReturnToSelector();
}

// Moves to the next row that can be edited and puts the cursor on its total. With rows 3 and 4 on
// Hold, it goes from row 2 to row 5; if the remaining rows are all on Hold, it stops at the end of
// the list.
void TMkDfBaseManForm::NextOpenRow()
{
    if (!cdsMkDf.Eof())
        cdsMkDf.Next();
    while (!cdsMkDf.Eof() && FieldText(cdsMkDf, "Hold") == QLatin1String("1"))
        cdsMkDf.Next();
    dbgResult->SetSelectedIndex(ColumnIndex(dbgResult, "ZF"));
}

// Handles three things in turn: Enter in the grid or its cell, new cell editors to be watched, and
// marks typed in total mode. Other events go to the base class.
bool TMkDfBaseManForm::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the grid, or in the cell being typed (seen here before its own handling).
    auto* typed = qobject_cast<QLineEdit*>(watched);
    // A cell editor is recognised by its parent, the grid's viewport, which keeps the other line
    // edits of the page out.
    const bool inCell = typed && typed->parent() == dbgResult->viewport();
    if ((watched == dbgResult || inCell) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && cdsMkDf.Active()) {
            // Moving on posts the row, and a refused score throws; the work runs under Guard
            // because exceptions must not pass through Qt's event handling.
            UiSeams::Guard([this, typed, inCell] {
                if (inCell) {
                    // The typed text goes into its row first, and the cursor stays in the grid: the
                    // cell closing by itself would hand the focus to the next control of the page.
                    emit dbgResult->itemDelegate()->commitData(typed);
                    // Closed after the commit and with no hint, so the view does not pick a next
                    // cell of its own.
                    emit dbgResult->itemDelegate()->closeEditor(typed, QAbstractItemDelegate::NoHint);
                }
                dbgResult->setFocus();
                if (EnterToNextRow()) {
                    // With totals alone there is one cell per row to type in, so rows on Hold are
                    // skipped; in parts mode the cursor moves one row down and keeps its column.
                    if (TotalOnly())
                        NextOpenRow();
                    else if (!cdsMkDf.Eof())
                        cdsMkDf.Next();
                    return;
                }
                // Enter as Tab: the next shown, editable cell, then the next row's first.
                const int current = dbgResult->SelectedIndex();
                // In parts mode this leads from CJ_KG to CJ_ZG. ZF is read-only there, so from
                // CJ_ZG the search finds nothing and the next row begins at CJ_KG.
                for (int i = current + 1; i < dbgResult->ColumnCount(); ++i) {
                    TColumnEh* c = dbgResult->Column(i);
                    if (c->Visible && !c->ReadOnly) {
                        dbgResult->SetSelectedIndex(i);
                        return;
                    }
                }
                // Leaving the row posts it; if CheckRow refuses, the exception ends the step here
                // and the selected column stays.
                cdsMkDf.Next();
                for (int i = 0; i < dbgResult->ColumnCount(); ++i)
                    if (dbgResult->Column(i)->Visible && !dbgResult->Column(i)->ReadOnly) {
                        dbgResult->SetSelectedIndex(i);
                        break;
                    }
            });
            // The key counts as handled even when the row was refused, so the grid does not act on
            // it a second time.
            return true;
        }
    }
    // The grid's cell editors are watched too, for what is typed into them.
    if (watched == dbgResult->viewport() && event->type() == QEvent::ChildPolished)
        if (auto* editor = qobject_cast<QLineEdit*>(static_cast<QChildEvent*>(event)->child()))
            editor->installEventFilter(this);
    // Total-only entry: "-1" and "-2" are whole once typed and move on by themselves; longer
    // totals move on with Enter.
    if (event->type() == QEvent::KeyRelease && TotalOnly() && cdsMkDf.Active()) {
        auto* editor = qobject_cast<QLineEdit*>(watched);
        // Tested on release, when the editor already holds the character: after "-" nothing
        // happens, after "-1" the row is finished. A total such as 85 is no mark and waits for
        // Enter.
        if (editor && editor->parent() == dbgResult->viewport() && dbgResult->SelectedIndex() == ColumnIndex(dbgResult, "ZF")
            && MkIsMark(editor->text().left(255))) {
            // Copied before the cell closes, since the editor's text is not to be relied on
            // afterwards.
            const QString typed = editor->text();
            UiSeams::Guard([this, typed, editor] {
                // The cell closes without its own commit: the row takes the mark below.
                emit dbgResult->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                dbgResult->setFocus();
                // The row may already be in edit; if not, Edit runs CheckEditable, and a refusal
                // ends the step before ZF is written.
                if (cdsMkDf.State() != dsEdit)
                    cdsMkDf.Edit();
                cdsMkDf.FieldByName(QStringLiteral("ZF"))->SetAsString(typed);
                // Moving on posts the row with its mark through CheckRow.
                NextOpenRow();
            });
        }
    }
    return THKStepForm::eventFilter(watched, event);
}

// First entry of the scores. It differs from the second in its table alone, so a rule changed in
// the base class holds for both lists.
TMkDf1ManForm::TMkDf1ManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMkDfBaseManForm(AControlForm, AIndex, ASheet, protocol::open_hk_mkdf::kFirstEntry)
{
}

// Second entry, kept in a table of its own so that the two lists can be compared afterwards.
TMkDf2ManForm::TMkDf2ManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMkDfBaseManForm(AControlForm, AIndex, ASheet, protocol::open_hk_mkdf::kSecondEntry)
{
}
