/*
 * Runs a wizard that imports student rows from an Excel sheet into one database table. Step 2
 * fixes the row limit and the key columns; OpenExcelFile then lays the chosen file into Template,
 * which the user can correct in the sheet view. actSaveExecute reads and checks the sheet before
 * ImportRows looks up each student on the server and saves a row with exactly one match. KeyTable
 * and KeyBoxes are parallel lists that decide titles and fields alike. Errors travel as AppError,
 * a user's stop as SilentAbort.
 */
#include "exchange/ImportBaseFrm.h"

#include "platform/grid/DBGridEhVorend.h"

#include "exchange/ImportChangeFrm.h"
#include "exchange/ImportSheetView.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/WaitCursor.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEh.h"
#include "platform/office/OfficeDocs.h"
#include "protocol/Core.h"
#include "protocol/StudentImport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <tuple>

namespace lookup = protocol::pub_open_stu_import;
using namespace ImportItems;

namespace {


// Works in two passes: the field definitions must be in place before CreateDataSet, and the fields
// that carry the display labels exist only after it. The labels are read as UTF-8, so the source
// text must stay in that encoding.
std::unique_ptr<TClientDataSet> ResultList(const QList<std::tuple<const char*, TFieldType, int, const char*>>& fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const auto& [name, type, size, label] : fields) ds->FieldDefs().Add(QLatin1String(name), type, size);
    ds->CreateDataSet();
    for (const auto& [name, type, size, label] : fields) ds->FieldByName(QLatin1String(name))->SetDisplayLabel(QString::fromUtf8(label));
    return ds;
}

// The pattern keeps typing to digits but allows an empty box and a number of any length, so
// whoever reads the text still has to deal with nothing, zeros and overflow.
QLineEdit* DigitsEdit(const QString& text, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    return e;
}

// A result list: read-only, with the grid's context menu, whose "数据集导出" saves the list as
// the page tells the user ("数据右键点击可以保存导入结果").
TDBGridEh* ResultGrid(TDataSource* source, QWidget* parent)
{
    auto* g = new TDBGridEhVorendEx(parent);
    g->SetDataSource(source);
    g->SetReadOnly(true);
    return g;
}

// A field the dataset does not have is passed over in silence, so callers may name columns that
// only some target tables possess.
void SetField(TClientDataSet& ds, const QString& name, const QString& value)
{
    if (TField* f = ds.FindField(name)) f->SetAsString(value);
}

} // namespace

// Makes the datasets, then the data sources over them, then the pages, because BuildPages hands
// the sources to the result grids. ATargetDataSet is kept as a plain pointer and read again later,
// so it must stay alive while the dialog works; null means no columns beyond the keys.
TImportBaseForm::TImportBaseForm(QWidget* AOwner, const QString& AImeName, const QString& Caption, const QString& ATableName,
                                 const QString& ATemplateName, TClientDataSet* ATargetDataSet, const QString& ASchoolCode,
                                 int ANavId)
    : QDialog(AOwner), ImeName(AImeName), ImportCaption(Caption), TableName(ATableName), TemplateName(ATemplateName),
      SchoolCode(ASchoolCode), TargetDataSet(ATargetDataSet), NavId(ANavId)
{
    setWindowTitle(QStringLiteral("从Excel中导入"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    cdsSuc = ResultList({{"BJMC", ftString, 20, "班级"}, {"Count", ftInteger, 0, "导入学生数"}});
    cdsNotFind = ResultList({{"ID", ftInteger, 0, "序号"}, {"XM", ftString, 30, "姓名"}, {"ROW", ftString, 20, "表格所在行"},
                             {"COL", ftInteger, 0, "表格所在列"}, {"BZ", ftString, 200, "说明"}});
    cdsDup = ResultList({{"ID", ftInteger, 0, "序号"}, {"XM", ftString, 30, "姓名"}, {"ROW", ftString, 20, "表格所在行"},
                         {"Count", ftInteger, 0, "重名记录数"}});
    cdsClass = std::make_unique<TClientDataSet>();
    cdsSchoolRight = std::make_unique<TClientDataSet>();
    FoundStudents = std::make_unique<TClientDataSet>();
    SaveDataSet = std::make_unique<TClientDataSet>();
    dsSuc = std::make_unique<TDataSource>(cdsSuc.get());
    dsNotFind = std::make_unique<TDataSource>(cdsNotFind.get());
    dsDup = std::make_unique<TDataSource>(cdsDup.get());
    dsClass = std::make_unique<TDataSource>(cdsClass.get());
    dsSchoolRight = std::make_unique<TDataSource>(cdsSchoolRight.get());
    BuildPages();
    InitSearchKeys();
    pgcMain->setCurrentWidget(tabSecond);
    pgcResult->setCurrentIndex(0);
}

// The grids are child widgets, deleted by the QWidget destructor after this class's own members,
// the datasets among them, are gone.
TImportBaseForm::~TImportBaseForm()
{
    // The grids let go of their sources before the datasets go.
    for (TDBGridEh* g : {dbgSuc, dbgNotFind, dbgDup}) g->SetDataSource(nullptr);
}

// Inserts just before the trailing stretch. With the two standard groups and the stretch the count
// is 3, so the first extra group goes to index 2.
void TImportBaseForm::AddToCommon(QWidget* widget)
{
    m_commonLayout->insertWidget(m_commonLayout->count() - 1, widget);
}

// Pages are switched by widget, so their order in the stack is free. The result tabs are chosen by
// index 0, on opening and after a run, so the list of imported rows has to be added first.
void TImportBaseForm::BuildPages()
{
    auto* root = new QVBoxLayout(this);
    pgcMain = new QStackedWidget(this);
    root->addWidget(pgcMain);

    // Step 2: parameters.
    tabSecond = new QWidget(pgcMain);
    auto* second = new QVBoxLayout(tabSecond);
    lbl4 = new QLabel(QStringLiteral("  数据导入前，系统必须先从学生档案库中找到学生。您可以选择以下一个或多个字段作为查找条件。 "), tabSecond);
    lbl4->setWordWrap(true);
    second->addWidget(lbl4);
    pgcParam = new QTabWidget(tabSecond);
    tabCommon = new QWidget(pgcParam);
    pgcParam->addTab(tabCommon, QStringLiteral("常规"));
    m_commonLayout = new QVBoxLayout(tabCommon);
    grbExcel = new QGroupBox(QStringLiteral("设置原始Excel参数"), tabCommon);
    auto* excel = new QGridLayout(grbExcel);
    cedtStartRow = DigitsEdit(QStringLiteral("1"), grbExcel);
    cedtStartCol = DigitsEdit(QStringLiteral("1"), grbExcel);
    cedtCount = DigitsEdit(QString(), grbExcel);
    excel->addWidget(new QLabel(QStringLiteral("Excel起始行号"), grbExcel), 0, 0);
    excel->addWidget(cedtStartRow, 0, 1);
    excel->addWidget(new QLabel(QStringLiteral("Excel起始列号"), grbExcel), 1, 0);
    excel->addWidget(cedtStartCol, 1, 1);
    excel->addWidget(new QLabel(QStringLiteral("最大记录数"), grbExcel), 2, 0);
    excel->addWidget(cedtCount, 2, 1);
    m_commonLayout->addWidget(grbExcel);
    grbSearchKey = new QGroupBox(QStringLiteral("选择学生查找方式"), tabCommon);
    auto* keys = new QGridLayout(grbSearchKey);
    ckbXM = new QCheckBox(QStringLiteral("姓名"), grbSearchKey);
    ckbXM->setChecked(true);
    ckbBJ = new QCheckBox(QStringLiteral("所在班级"), grbSearchKey);
    ckbSFZ = new QCheckBox(QStringLiteral("学籍主号"), grbSearchKey);
    ckbBNBH = new QCheckBox(QStringLiteral("班内编号"), grbSearchKey);
    ckbXJFH = new QCheckBox(QStringLiteral("学籍辅号"), grbSearchKey);
    ckbXNBH = new QCheckBox(QStringLiteral("义教卡号"), grbSearchKey);
    ckbXX = new QCheckBox(QStringLiteral("所在学校"), grbSearchKey);
    const QList<QCheckBox*> shown{ckbXM, ckbBJ, ckbSFZ, ckbBNBH, ckbXJFH, ckbXNBH, ckbXX};
    for (int i = 0; i < shown.size(); ++i) keys->addWidget(shown[i], i / 4, i % 4);
    m_commonLayout->addWidget(grbSearchKey);
    // The groups keep their own height; a subclass's own groups go above this (AddToCommon).
    m_commonLayout->addStretch(1);
    second->addWidget(pgcParam, 1);
    auto* secondButtons = new QHBoxLayout;
    secondButtons->addStretch();
    bbtnClose2 = new QPushButton(QStringLiteral("取消"), tabSecond);
    fbtnSecondNext = new QPushButton(QStringLiteral("下一步 >"), tabSecond);
    secondButtons->addWidget(bbtnClose2);
    secondButtons->addWidget(fbtnSecondNext);
    second->addLayout(secondButtons);
    pgcMain->addWidget(tabSecond);
    // The keys in the key table's order.
    KeyBoxes = {ckbXM, ckbBJ, ckbSFZ, ckbXJFH, ckbXNBH, ckbBNBH, ckbXX};

    // Step 3: open, correct and save.
    tabThird = new QWidget(pgcMain);
    auto* third = new QVBoxLayout(tabThird);
    grbOpen = new QGroupBox(QStringLiteral("第一步：打开Excel文件并调整数据格式"), tabThird);
    auto* openColumn = new QVBoxLayout(grbOpen);
    auto* open = new QHBoxLayout;
    openColumn->addLayout(open);
    rbtnCurrentSheet = new QRadioButton(QStringLiteral("当前工作表"), grbOpen);
    rbtnCurrentSheet->setChecked(true);
    rbtnFirstSheet = new QRadioButton(QStringLiteral("第1个工作表"), grbOpen);
    bbtnOpen = new QPushButton(QStringLiteral("打开文件"), grbOpen);
    bbtnSaveAs = new QPushButton(QStringLiteral("另存为Excel"), grbOpen);
    for (QWidget* w : std::initializer_list<QWidget*>{rbtnCurrentSheet, rbtnFirstSheet, bbtnOpen, bbtnSaveAs}) open->addWidget(w);
    open->addStretch(1);
    // The sheet is checked here, not by the template's own macro button.
    lblExelHint = new QLabel(QStringLiteral("备注：系统录入的Excel模板从服务器自动下载后保存在%1下。"
                                            "用“另存为Excel”保存的文件中的“数据校验”按钮在本系统中不起作用，"
                                            "点击“保存数据”时系统会自动校验数据。")
                                 .arg(QDir::toNativeSeparators(ClientFolder(SysInfo.AppId) + QStringLiteral("Report"))),
                             grbOpen);
    lblExelHint->setObjectName(QStringLiteral("lblExelHint"));
    lblExelHint->setWordWrap(true);
    openColumn->addWidget(lblExelHint);
    third->addWidget(grbOpen);
    SheetView = new TImportSheetView(tabThird);
    third->addWidget(SheetView, 1);
    grbSaveData = new QGroupBox(QStringLiteral("第二步：将通过校验的数据保存到数据库"), tabThird);
    auto* save = new QHBoxLayout(grbSaveData);
    bbtnSave = new QPushButton(QStringLiteral("保存数据"), grbSaveData);
    save->addWidget(bbtnSave);
    third->addWidget(grbSaveData);
    auto* thirdButtons = new QHBoxLayout;
    thirdButtons->addStretch();
    fbtnThirdPrior = new QPushButton(QStringLiteral("< 上一步"), tabThird);
    btnClose3 = new QPushButton(QStringLiteral("取消"), tabThird);
    thirdButtons->addWidget(fbtnThirdPrior);
    thirdButtons->addWidget(btnClose3);
    third->addLayout(thirdButtons);
    pgcMain->addWidget(tabThird);

    // Step 4: results.
    tabFourth = new QWidget(pgcMain);
    auto* fourth = new QVBoxLayout(tabFourth);
    lblResult = new QLabel(QStringLiteral("数据导入结束。在数据库中找不到的或重名的学生将无法导入，数据右键点击可以保存导入结果."), tabFourth);
    lblResult->setWordWrap(true);
    fourth->addWidget(lblResult);
    pgcResult = new QTabWidget(tabFourth);
    dbgSuc = ResultGrid(dsSuc.get(), pgcResult);
    dbgNotFind = ResultGrid(dsNotFind.get(), pgcResult);
    dbgDup = ResultGrid(dsDup.get(), pgcResult);
    pgcResult->addTab(dbgSuc, QStringLiteral("已导入记录"));
    pgcResult->addTab(dbgNotFind, QStringLiteral("未找到学生"));
    pgcResult->addTab(dbgDup, QStringLiteral("重名学生"));
    fourth->addWidget(pgcResult, 1);
    bbtnClose = new QPushButton(QStringLiteral("关闭"), tabFourth);
    fourth->addWidget(bbtnClose, 0, Qt::AlignRight);
    pgcMain->addWidget(tabFourth);

    // The handlers end early by throwing AppError or SilentAbort, and an exception must not escape
    // from a slot into Qt's event loop. guarded wraps a member function so that it runs inside
    // UiSeams::Guard.
    const auto guarded = [this](void (TImportBaseForm::*handler)()) {
        return [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(bbtnClose2, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClose3, &QPushButton::clicked, this, guarded(&TImportBaseForm::actCancelExecute));
    connect(fbtnSecondNext, &QPushButton::clicked, this, guarded(&TImportBaseForm::actSecondNextExecute));
    connect(bbtnOpen, &QPushButton::clicked, this, guarded(&TImportBaseForm::actOkExecute));
    connect(bbtnSave, &QPushButton::clicked, this, guarded(&TImportBaseForm::actSaveExecute));
    connect(bbtnSaveAs, &QPushButton::clicked, this, guarded(&TImportBaseForm::actSaveAsExecute));
    connect(fbtnThirdPrior, &QPushButton::clicked, this, guarded(&TImportBaseForm::actThirdPriorExecute));
    connect(dbgNotFind, &QTableView::doubleClicked, this, guarded(&TImportBaseForm::dbgNotFindDblClick));
    connect(dbgDup, &QTableView::doubleClicked, this, [this] { UiSeams::Guard([this] { ShowResultCell(*cdsDup); }); });
    // Named as the form names them, so that a script can work the wizard as a user would.
    cedtStartRow->setObjectName(QStringLiteral("cedtStartRow"));
    cedtStartCol->setObjectName(QStringLiteral("cedtStartCol"));
    cedtCount->setObjectName(QStringLiteral("cedtCount"));
    dbgSuc->setObjectName(QStringLiteral("dbgSuc"));
    dbgNotFind->setObjectName(QStringLiteral("dbgNotFind"));
    dbgDup->setObjectName(QStringLiteral("dbgDup"));
    SheetView->setObjectName(QStringLiteral("SheetView"));
    pgcResult->setObjectName(QStringLiteral("pgcResult"));
    pgcParam->setObjectName(QStringLiteral("pgcParam"));
    resize(760, 560);
}

// ---- Step 2

void TImportBaseForm::Check(bool Condition, const QString& Message, QWidget* Control)
{
    // Condition describes the fault, not the requirement: true throws, false returns. The focus
    // moves before the throw, so the user is already in the offending box; Control is null where
    // no single box is at fault.
    if (!Condition) return;
    if (Control && Control->isEnabled() && Control->focusPolicy() != Qt::NoFocus) Control->setFocus();
    throw AppError(Message);
}

// Refuses a box without a digit from 1 to 9, which covers both empty text and 000, while 05 passes
// and later reads as 5. CheckParams has to succeed before the page changes, since it sets the
// MaxCount that the sheet range depends on.
void TImportBaseForm::actSecondNextExecute()
{
    for (const auto& [edit, label] : {std::pair{cedtStartRow, QStringLiteral("Excel起始行号")}, std::pair{cedtStartCol, QStringLiteral("Excel起始列号")}})
        Check(!edit->text().contains(QRegularExpression(QStringLiteral("[1-9]"))), QStringLiteral("%1不能为空或0!").arg(label), edit);
    CheckParams();
    pgcMain->setCurrentWidget(tabThird);
}

// Stores MaxCount last, so a refused entry leaves the former value; 2000 is accepted, 2001 is not.
// Class and school are left out of the key test because neither singles out a student, so ticking
// only those two is refused.
void TImportBaseForm::CheckParams()
{
    const QString count = cedtCount->text().trimmed();
    Check(count.isEmpty() || !count.contains(QRegularExpression(QStringLiteral("[1-9]"))), QStringLiteral("最大记录数不能为空或0"),
          cedtCount);
    Check(!(ckbXM->isChecked() || ckbSFZ->isChecked() || ckbXJFH->isChecked() || ckbXNBH->isChecked() || ckbBNBH->isChecked()),
          QStringLiteral("请先设置导入学生查找字段! 您必须在\"姓名\",\"学籍主号\",\"学籍辅号\",\"义教卡号\",\"班内编号\"中选中一项，"
                         "以便系统从数据库中检索到要导入的学生。"),
          nullptr);
    // A digit string beyond the integer range is too many, not a conversion error.
    bool ok = false;
    const int n = count.toInt(&ok);
    Check(!ok || n > 2000, QStringLiteral("最大记录数不能超过2000"), cedtCount);
    MaxCount = n;
}

// ---- Step 3

void TImportBaseForm::actOkExecute()
{
    // The sheet view holds one file at a time: another is opened in its place once the user
    // agrees to close the one open (its corrections in the view go with it).
    if (TemplateOpen
        && UiSeams::MessageDlg(QStringLiteral("不能同时打开两个文件!\r\n\r\n是否关闭已打开的文件(其中的修改将不保留)，再打开另一个文件?"),
                               CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // Asked before the open sheet is closed, so cancelling the file dialog keeps it. After
    // CloseSheet there is no way back: a cancelled sheet choice or a read error leaves the wizard
    // with no file open.
    const QString file = UiSeams::GetOpenFileName(this, QStringLiteral("打开文件"), QString(),
                                                  QStringLiteral("EXCEL文件(*.xls *.xlsx)"));
    if (file.isEmpty()) return;
    CloseSheet();
    // The range comes first because OpenExcelFile sizes its copy by it; MarkTemplate comes last
    // because it hands the filled Template to the view.
    SetDataRange();
    OpenExcelFile(file);
    MarkTemplate();
    // Said before anything is read or converted: the save refuses those titles until the user
    // picks the field (or "无数据") in the title row.
    if (!HeaderMismatch.isEmpty()) UiSeams::MessageDlg(HeaderMismatch, CcUi::mtWarning, QMessageBox::Ok);
    if (!BlockHasData())
        UiSeams::MessageDlg(NoDataRowsText(), CcUi::mtWarning, QMessageBox::Yes);
}

// The view's model points straight at Template, so it is detached before the contents are
// replaced. With TemplateOpen false, saving, exporting and jumping from a result list do nothing
// until another file is opened.
void TImportBaseForm::CloseSheet()
{
    TemplateOpen = false;
    FilledTemplate = false;
    SheetView->SheetModel()->SetSheet(nullptr);
    Template = TExcelSheet();
}

// Looks at the data rows only and counts a cell of nothing but blanks as empty, so a sheet with
// titles but no rows gives false.
bool TImportBaseForm::BlockHasData() const
{
    for (int r = ImportFirstRow; r <= ImportLastRow; ++r)
        for (int c = ImportFirstCol; c <= ImportLastCol; ++c)
            if (!Template.Cell(r, c).trimmed().isEmpty()) return true;
    return false;
}

// Returns a zero-based sheet index, 0 without asking when the first-sheet button is on or the file
// has at most one sheet. Cancel throws SilentAbort, which stops the opening.
int TImportBaseForm::ChooseSheet(const QString& FileName)
{
    const TExcelBookInfo info = ReadExcelBookInfo(FileName);
    if (rbtnFirstSheet->isChecked() || info.SheetNames.size() <= 1) return 0;
    // A workbook of several sheets is asked about in every format: the sheet active when it was
    // saved (preselected where the file names one) is often a note in front of the data.
    QDialog ask(this);
    ask.setWindowTitle(QStringLiteral("选择工作表"));
    auto* layout = new QVBoxLayout(&ask);
    layout->addWidget(new QLabel(QStringLiteral("文件中有%1个工作表，请选择要导入数据的工作表：").arg(info.SheetNames.size()), &ask));
    auto* sheets = new QComboBox(&ask);
    sheets->setObjectName(QStringLiteral("cbSheets"));
    sheets->addItems(info.SheetNames);
    sheets->setCurrentIndex(qMax(0, info.ActiveSheet));
    layout->addWidget(sheets);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    layout->addWidget(buttons);
    if (UiSeams::ExecModal(ask) != QDialog::Accepted) throw SilentAbort();
    return sheets->currentIndex();
}

// Tells a filled-in template from a free sheet. Both start boxes must read exactly 1, as text, so
// 01 does not count, and row 1, column 2 must contain 数据导入 once spaces are removed: 学生 数据 导入
// matches.
bool TImportBaseForm::IsFilledTemplate(const TExcelSheet& Source)
{
    const bool startsAtTop = cedtStartRow->text() == QLatin1String("1") && cedtStartCol->text() == QLatin1String("1");
    return startsAtTop && QString(Source.Cell(1, 2)).remove(QLatin1Char(' ')).contains(QStringLiteral("数据导入"));
}

// An AppError from fetching the template or from reading the copy at temp ends in the same
// message, which names the cached path.
TExcelSheet TImportBaseForm::LoadTemplate()
{
    QString serverDir, cached, temp;
    MBDataModule->GetReportPaths(serverDir, cached, TemplateName, QString(), temp);
    try {
        FetchTemplateFile(serverDir, cached, temp);
        return ReadExcelSheet(temp);
    } catch (const AppError&) {
        throw AppError(QStringLiteral("在服务器上找不到模板文件'%1'，请咨询技术支持人员是否存在此文件。").arg(cached));
    }
}

// The order matters: SetupTemplate supplies the title list that MatchHeaderRow compares with, and
// TemplateOpen is set last, so an exception on the way leaves the sheet closed. FileHeaderRow,
// FileFirstRow and FileFirstCol are recorded for FilePlaceOf, which leads from a template cell
// back to the file.
void TImportBaseForm::OpenExcelFile(const QString& FileName)
{
    HeaderMismatch.clear();
    // The sheet question comes before the wait cursor and the progress window, which would
    // otherwise stand over a dialog that needs an answer.
    const int sheet = ChooseSheet(FileName);
    // A large workbook takes a while to read: the window says which step runs, so the wizard
    // does not look hung.
    const teqa::WaitCursor busy;
    const TProgressRun progress(100);
    progress.Step(30, QStringLiteral("正在打开Excel文件..."));
    TExcelSheet source = ReadExcelSheet(FileName, sheet);
    source.FillMergedDown();
    const bool filled = FilledTemplate = IsFilledTemplate(source);
    progress.Step(50, QStringLiteral("正在打开导入模板..."));
    Template = LoadTemplate();
    progress.Step(80, QStringLiteral("正在把Excel中的数据复制到模板..."));
    // The block is sized by the range, not by the file: a limit of 50 gives 74 - 4 + 1 = 71 rows.
    const int height = ImportLastRow - ImportFirstRow + 1, width = ImportLastCol - ImportFirstCol + 1;
    // A filled template is copied cell for cell.
    FileHeaderRow = filled ? 3 : 0;
    FileFirstRow = filled ? ImportFirstRow : cedtStartRow->text().toInt();
    FileFirstCol = filled ? 1 : cedtStartCol->text().toInt();
    if (filled) {
        for (int r = 3; r <= ImportLastRow; ++r)
            for (int c = 1; c <= width; ++c) Template.SetCell(r, c, source.Cell(r, c));
    }
    progress.Step(90, QStringLiteral("正在设置Excel..."));
    try {
        SetupTemplate();
    } catch (const AppError&) {
        throw AppError(QStringLiteral("Excel设置错误，请尝试减少导入字段! \r\n如果还有问题，请与系统支持人员联系!"));
    }
    if (!filled) {
        int row0 = cedtStartRow->text().toInt();
        const int col0 = cedtStartCol->text().toInt();
        // A header row (the start row, or the row just above it) places the columns by their
        // names; without one they keep the template's order.
        const QStringList titles = SheetView->SheetModel()->TitleList();
        const auto headerAt = [&](int row) {
            QStringList cells;
            for (int c = 0; c < width; ++c) cells << source.Cell(row, col0 + c);
            return MatchHeaderRow(cells, titles);
        };
        // The start row is tried first, and titles there push the data one row down: start row 1
        // makes headerRow 1 and row0 2. With start row 2 and titles in row 1, the second attempt
        // finds them and row0 stays 2. Row 1 has no row above it, hence the test.
        THeaderMatch header = headerAt(row0);
        int headerRow = row0;
        if (header.IsHeader) ++row0;
        else if (row0 > 1 && (header = headerAt(row0 - 1)).IsHeader) headerRow = row0 - 1;
        FileFirstRow = row0;
        if (header.IsHeader) {
            FileHeaderRow = headerRow;
            for (int c = 0; c < width; ++c) Template.SetCell(3, 1 + c, header.Titles.value(c));
            HeaderMismatch = HeaderMismatchText(headerRow, col0, header);
        }
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) Template.SetCell(ImportFirstRow + r, 1 + c, source.Cell(row0 + r, col0 + c));
    }
    TemplateOpen = true;
}

// Returns an empty string where the file has no such place. With titles in file row 1,
// FileFirstRow is 2 and template row 6 gives 2 + 6 - 4 = 4; with start column 3, template column 2
// is file column 4. Row 3 maps to the file's title row, and a FileHeaderRow of 0 means none was
// found.
QString TImportBaseForm::FilePlaceOf(int Row, int Col) const
{
    int fileRow = 0;
    if (Row >= ImportFirstRow) fileRow = FileFirstRow + Row - ImportFirstRow;
    else if (Row == 3) fileRow = FileHeaderRow;
    if (fileRow <= 0 || Col <= 0) return QString();
    return QStringLiteral("Excel文件第%1行%2列").arg(fileRow).arg(ExcelColumnName(FileFirstCol + Col - 1));
}

// An empty result means there is nothing to report. Unmatched holds offsets from the first
// imported column: with FirstCol 3, offset 2 is file column 5.
QString TImportBaseForm::HeaderMismatchText(int HeaderRow, int FirstCol, const THeaderMatch& Header)
{
    if (Header.Unmatched.isEmpty()) return QString();
    QStringList lines;
    for (int c : Header.Unmatched)
        lines << QStringLiteral("    %1列 \"%2\"").arg(TImportSheetModel::ColumnName(FirstCol + c), Header.Titles.value(c));
    // The file's titles go in with the last arg call, so a percent sign and digit inside one is
    // not taken for a placeholder.
    return QStringLiteral("Excel第%1行的以下标题与导入模板的字段不符：\r\n%2\r\n\r\n"
                          "其余的列已按标题名称对应。请在第3行标题栏中为这些列下拉选择对应的字段"
                          "(不导入的列选择\"无数据\")，然后再保存数据。")
        .arg(HeaderRow)
        .arg(lines.join(QStringLiteral("\r\n")));
}

// The list from GetTitleList starts with a comma, so 无数据 in front completes it, as in 无数据,*姓名,*班级.
// It is split at the commas again, so a field's display label must not contain one.
void TImportBaseForm::SetupTemplate()
{
    int count = 0;
    QString list;
    GetTitleList(count, list);
    SheetView->SheetModel()->SetTitleList((QStringLiteral("无数据") + list).split(QLatin1Char(',')));
    WriteTitles();
}

// The caption is appended to a template loaded afresh for each file, so it does not pile up. The
// model is given Template's address, so Template must stay in place while the model is set to it.
void TImportBaseForm::MarkTemplate()
{
    Template.SetCell(1, 1, QStringLiteral("数据校验"));
    if (!ImportCaption.isEmpty()) Template.SetCell(1, 2, Template.Cell(1, 2) + QLatin1Char('(') + ImportCaption + QLatin1Char(')'));
    Template.SetCell(2, 1, QStringLiteral("有效数据范围是\r\n(%1,%2)到(%3, %4)").arg(ImportFirstRow).arg(ImportFirstCol).arg(ImportLastRow).arg(ImportLastCol));
    TImportSheetModel* model = SheetView->SheetModel();
    model->SetSheet(&Template);
    model->SetRange({ImportFirstRow, ImportFirstCol, ImportLastRow, ImportLastCol});
    int keys = 0;
    for (QCheckBox* b : KeyBoxes) keys += b->isChecked();
    model->SetKeyColumns(keys);
}

// Exports the sheet as it stands in the wizard, without its empty cells. Row 3 gets the current
// title list as a drop-down, so the titles can be chosen in Excel too.
void TImportBaseForm::actSaveAsExecute()
{
    if (!TemplateOpen) return;
    QString file = UiSeams::GetSaveFileName(this, QStringLiteral("另存为Excel"), QStringLiteral("导入数据.xlsx"),
                                            QStringLiteral("EXCEL文件(*.xlsx)"));
    if (file.isEmpty()) return;
    EnsureFileExt(file, QStringLiteral(".xlsx"));
    TXlsxBook book;
    TXlsxSheet& sheet = book.Sheet();
    for (int r = 1; r <= Template.RowCount(); ++r)
        for (int c = 1; c <= Template.ColCount(); ++c)
            if (!Template.Cell(r, c).isEmpty()) sheet.SetCell(r, c, Template.Cell(r, c));
    for (int c = 1; c <= ImportLastCol; ++c) sheet.SetColumnText(c);
    sheet.FrameRange(ImportFirstRow, ImportFirstCol, ImportLastRow, ImportLastCol);
    SetCellValidationList(sheet, 3, ImportFirstCol, 3, ImportLastCol,
                          SheetView->SheetModel()->TitleList().join(QLatin1Char(',')), true);
    book.SaveAs(file);
}

void TImportBaseForm::actThirdPriorExecute()
{
    // Stepping back closes the open file (there is no other program to close it in).
    if (TemplateOpen) {
        if (UiSeams::MessageDlg(QStringLiteral("您已经打开了Excel文件，如果您要重新修改导入参数，\r\n请先关闭打开的文件!\r\n\r\n"
                                               "是否关闭该文件(其中的修改将不保留)并返回上一步?"),
                                CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        // The range and the titles were laid out from the settings of step 2, so the sheet cannot
        // outlast a change to them.
        CloseSheet();
    }
    pgcMain->setCurrentWidget(tabSecond);
}

void TImportBaseForm::actCancelExecute() { reject(); }

// Reads m_running only when called, so it has to follow each change of the flag. During a run it
// turns off the buttons that would replace the sheet, leave the page or start a second run.
void TImportBaseForm::actSaveUpdate()
{
    for (QPushButton* b : {bbtnOpen, bbtnSave, fbtnThirdPrior, btnClose3}) b->setEnabled(!m_running);
}

void TImportBaseForm::closeEvent(QCloseEvent* event)
{
    // The window has to stay while a run is using its members.
    if (m_running) event->ignore();
    else QDialog::closeEvent(event);
}

// ---- The key table and the titles

void TImportBaseForm::InitSearchKeys()
{
    // Row 0 holds the titles, 1 the field names, 2 the kind numbers and 3 the sizes, as
    // AddKeyFields passes them on. Entries at one position belong together: the fourth key is
    // 学籍辅号, XJFH, 0 and 20.
    SetKeyTable(0, {QStringLiteral("姓名"), QStringLiteral("班级"), QStringLiteral("学籍主号"), QStringLiteral("学籍辅号"),
                    QStringLiteral("义教卡号"), QStringLiteral("班内编号"), QStringLiteral("学校")});
    SetKeyTable(1, {"XM", "BJBH", "SFZ", "XJFH", "XNBH", "BNBH", "XXDM"});
    SetKeyTable(2, {"0", "9", "0", "0", "0", "0", "14"});
    SetKeyTable(3, {"30", "20", "21", "20", "20", "10", "60"});
}

// KeyCount follows the list passed last, while AddKeyFields reads all four rows up to it. Lists of
// unequal length could let it read past the end of the shorter one.
void TImportBaseForm::SetKeyTable(int Index, const QStringList& Values)
{
    KeyCount = int(Values.size());
    KeyTable[Index] = Values;
}

// Puts a comma before each title so that GetTitleList can simply go on appending. Count starts at
// 1 for the 无数据 entry that SetupTemplate adds: with 姓名 and 班级 ticked the list is ,*姓名,*班级 and
// Count is 3.
void TImportBaseForm::GetKeyTitles(int& Count, QString& List)
{
    Count = 1;
    List.clear();
    for (int i = 0; i < KeyCount && i < KeyBoxes.size(); ++i) {
        if (!KeyBoxes[i]->isChecked()) continue;
        List += QStringLiteral(",*") + KeyTable[0][i];
        ++Count;
    }
}

// Leaves Col at the next free column, 3 after two ticked keys. An unticked key takes no column, so
// the target fields move left.
void TImportBaseForm::WriteKeyTitles(int& Col)
{
    Col = 1;
    for (int i = 0; i < KeyCount && i < KeyBoxes.size(); ++i) {
        if (!KeyBoxes[i]->isChecked()) continue;
        Template.SetCell(3, Col++, QLatin1Char('*') + KeyTable[0][i]);
    }
}

// Uses the same filter, order and star rule as WriteTitles, and the two must agree: this one makes
// the choices for the title row, the other the titles first written there.
void TImportBaseForm::GetTitleList(int& Count, QString& List)
{
    GetKeyTitles(Count, List);
    for (int i = 0; TargetDataSet && i < TargetDataSet->FieldCount(); ++i) {
        TField* f = TargetDataSet->Fields(i);
        if (!IsImportedKind(f->Tag())) continue;
        ++Count;
        List += (IsRequiredField(f->FieldName()) ? QStringLiteral(",*") : QStringLiteral(",")) + StripLeadingStar(f->DisplayLabel());
    }
}

void TImportBaseForm::WriteTitles()
{
    int col = 1;
    WriteKeyTitles(col);
    for (int i = 0; TargetDataSet && i < TargetDataSet->FieldCount(); ++i) {
        TField* f = TargetDataSet->Fields(i);
        if (!IsImportedKind(f->Tag())) continue;
        // An existing star is stripped before one is added, so that a label cannot end up with
        // two.
        const QString name = StripLeadingStar(f->DisplayLabel());
        Template.SetCell(3, col++, IsRequiredField(f->FieldName()) ? QLatin1Char('*') + name : name);
    }
}

// Passes each key as required, and true where BuildFieldList passes false for a target field.
// SaveRow skips items marked IsKey, so a key finds the student but is not copied from the sheet
// into the target row.
void TImportBaseForm::AddKeyFields()
{
    for (int i = 0; i < KeyCount && i < KeyBoxes.size(); ++i)
        if (KeyBoxes[i]->isChecked())
            Fields().Add(KeyTable[1][i], KeyTable[0][i], QString(), KeyTable[2][i].toInt(), KeyTable[3][i].toInt(), true, true, true);
}

// Keys go in first, then the target fields that pass IsImportedKind. A field's Tag carries its
// kind, by which CheckData later picks the check for the column.
void TImportBaseForm::BuildFieldList()
{
    AddKeyFields();
    for (int i = 0; TargetDataSet && i < TargetDataSet->FieldCount(); ++i) {
        TField* f = TargetDataSet->Fields(i);
        if (IsImportedKind(f->Tag()))
            Fields().Add(f->FieldName(), f->DisplayLabel(), QString(), f->Tag(), f->Size(), IsRequiredField(f->FieldName()), false, true);
    }
}

// Needs MaxCount from CheckParams. Row 3 holds the titles, so data start in row 4. With 12 import
// fields, 7 keys and a limit of 50, the last column is 12 + 7 + 9 = 28 and the last row 50 + 24 =
// 74. Unticked keys are counted too, so the range has columns to spare.
void TImportBaseForm::SetDataRange()
{
    ImportFieldCount = TargetDataSet ? CountImportFields(*TargetDataSet) : 0;
    ImportFirstCol = 1;
    ImportFirstRow = 4;
    ImportLastCol = ImportFieldCount + KeyCount + 9;
    ImportLastRow = MaxCount + 24;
}

// Finds the row whose REQFIELDM is the target dataset's name and looks for the field between
// commas in its REQFIELDSM. The commas force a whole-name match: XM is not found in ,LRXXMC,
// although the letters occur there. With the code table missing or closed, no field counts as
// required. The search moves the table's cursor.
bool TImportBaseForm::IsRequiredField(const QString& FieldName)
{
    if (!MBDataModule || !TargetDataSet) return false;
    TDataSource* source = MBDataModule->CodeTableSource(QStringLiteral("dsReqField"));
    TClientDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || !ds->Active()) return false;
    const QString wanted = QLatin1Char(',') + FieldName.toUpper() + QLatin1Char(',');
    for (ds->First(); !ds->Eof(); ds->Next())
        if (ds->FieldByName(QStringLiteral("REQFIELDM"))->AsString().compare(TargetDataSet->Name(), Qt::CaseInsensitive) == 0 &&
            ds->FieldByName(QStringLiteral("REQFIELDSM"))->AsString().toUpper().contains(wanted))
            return true;
    return false;
}

// ---- The run

TImportUi TImportBaseForm::RunUi()
{
    // The progress callbacks stay unset when there is no ProgressForm; the other two are set
    // either way. ShowCell captures this, so the run must not outlive the dialog.
    TImportUi ui;
    if (ProgressForm) {
        ui.ProgressStart = [](int max, bool cancel) { ProgressForm->ProgressStart(max, cancel); };
        ui.ProgressStep = [](int position, const QString& hint) { return ProgressForm->ProgressStep(position, hint); };
        ui.ProgressHide = [] { ProgressForm->ProgressHide(); };
    }
    ui.ShowCell = [this](int row, int col) { ShowCell(row, col); };
    ui.AskConvert = AskImportChange;
    return ui;
}

void TImportBaseForm::ShowCell(int row, int col)
{
    // The result lists call this while the last page is on top, so the sheet's page has to be
    // brought back first.
    if (pgcMain->currentWidget() != tabThird) pgcMain->setCurrentWidget(tabThird);
    SheetView->ShowCell(row, col);
}

// Each stage is a condition for the next: titles, rows, values, and only then lookups and writing.
// RaiseFaults stands after the title check and after CheckData, so collected faults stop the run
// before a row is saved. A new TImportRun is made each time, so a second save starts afresh from
// the corrected sheet.
void TImportBaseForm::actSaveExecute()
{
    if (!TemplateOpen) return;
    Run = std::make_unique<TImportRun>(Template);
    Run->FirstRow = ImportFirstRow;
    Run->FirstCol = ImportFirstCol;
    Run->LastRow = ImportLastRow;
    Run->LastCol = ImportLastCol;
    Run->Ui = RunUi();
    Excel().ImeName = ImeName;
    // The same test decides in ImportRows, so a row that is passed over for a missing key during
    // reading is not saved either.
    Excel().OnSkipRow = [this](int row) { return IsRowSkipped(row); };
    if (ListsFileCells) {
        Run->FilePlace = [this](int row, int col) { return FilePlaceOf(row, col); };
        Run->CollectFaults = true;
    }
    m_running = true;
    actSaveUpdate();
    // The run's steps start the window again for each stage; it hides however the run ends.
    TProgressRun progress(100, true, [this] {
        // Without this a failed run would leave the wizard locked, as closeEvent and actSaveUpdate
        // both go by m_running.
        Run.reset();
        m_running = false;
        actSaveUpdate();
    });
    Run->Step(40, QStringLiteral("正在获取Excel文件信息..."));
    Run->Step(80, QStringLiteral("正在初始化..."));
    BuildFieldList();
    Excel().Title.ReadTitles();
    Excel().Title.CheckTitles();
    // Rows are read by their titles: a wrong title stops the run before them.
    Run->RaiseFaults();
    Excel().ReadRows();
    CheckData();
    Run->RaiseFaults();
    {
        // The result grids are shown after the run: repainting them for every saved row is waste.
        struct Quiet {
            // The destructor turns the controls on again even when ImportRows is left by an
            // exception, such as the SilentAbort thrown when the user gives up after a failed row.
            std::array<TClientDataSet*, 3> sets;
            ~Quiet() { for (TClientDataSet* s : sets) s->EnableControls(); }
        } quiet{{cdsSuc.get(), cdsNotFind.get(), cdsDup.get()}};
        for (TClientDataSet* s : quiet.sets) s->DisableControls();
        ImportRows();
    }
    fbtnThirdNextClick();
}

bool TImportBaseForm::IsRowSkipped(int Row)
{
    for (int i = 0; i < KeyCount && i < KeyBoxes.size(); ++i)
        if (Excel().KeyValueMissing(KeyBoxes[i]->isChecked(), Row, QLatin1Char('*') + KeyTable[0][i])) return true;
    return false;
}

// The school column goes ahead of the others because its cells must hold codes by the time
// CheckKeyColumn passes them to LoadClasses. The switch then picks a check by the column's kind; a
// column without a field, or of a kind not listed, gets none there.
void TImportBaseForm::CheckData()
{
    Excel().CheckRequired();
    Run->ProgressStart(Excel().ColCount(), true);
    if (ckbXX->isChecked()) {
        const int col = Excel().IndexOfTitle(QStringLiteral("学校"));
        if (col >= 0) Excel().CheckCodeColumn(col, GetSchoolSource(SysInfo.UserType), true);
    }
    for (int c = 0; c < Excel().ColCount(); ++c) {
        Run->Step(c + 1, QStringLiteral("正在检查数据准确性..."));
        const TFieldItem* item = Excel().ColItem(c);
        if (!item) continue;
        const auto codes = [&](const QString& table, bool storeCode) {
            if (Excel().ColumnEmpty(c)) return;
            TDataSource* source = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("ds") + table) : nullptr;
            if (source && source->DataSet()) Excel().CheckCodeColumn(c, *source->DataSet(), storeCode);
        };
        switch (item->Kind) {
        case ikYesNo: codes(QStringLiteral("PD"), false); break;
        case ikCode: codes(FieldToCodeTable(item->FieldName), true); break;
        case ikDate: Excel().CheckDate(c); break;
        case ikNumber: Excel().CheckNumber1(c); break;
        case ikInteger: Excel().CheckInteger(c); break;
        case ikDigits: Excel().CheckDigits(c); break;
        case ikCodeText: codes(TextFieldToCodeTable(item->FieldName), false); break;
        case ikClass: CheckKeyColumn(c); break;
        case ikAttendanceUnit: Excel().CheckAttendanceUnit(c); break;
        default: break;
        }
    }
}

// Turns class cells into class codes, which BuildSearchCondition later compares with BJBH. Without
// the school key one class list serves all rows; with it the list is loaded for each row's school,
// and LoadClasses spares the request while the school stays the same.
void TImportBaseForm::CheckKeyColumn(int Col)
{
    if (!ckbXX->isChecked()) LoadClasses(SchoolCode, SysInfo.UserType);
    const int schoolCol = Excel().IndexOfTitle(QStringLiteral("学校"));
    for (int r = 0; r < Excel().RowCount(); ++r) {
        if (Excel().IsSkipped(r)) continue;
        if (ckbXX->isChecked()) LoadClasses(Excel().Cell(r, schoolCol), SysInfo.UserType);
        const QString text = Excel().Cell(r, Col);
        if (text.isEmpty()) continue;
        // The name is tried before the code, so a text that is both counts as a name. Locate
        // leaves the cursor on the match, from which the code is read: a class 三年级1班 with code
        // 0301 turns the cell into 0301. Case is ignored, so a code typed in another case is
        // rewritten too.
        if (cdsClass->Locate(QStringLiteral("BJMC"), text, loCaseInsensitive) ||
            cdsClass->Locate(QStringLiteral("BJBH"), text, loCaseInsensitive)) {
            const QString code = cdsClass->FieldByName(QStringLiteral("BJBH"))->AsString();
            if (text != code) Excel().SetCell(r, Col, code);
        } else {
            // The list offered: code then name.
            TClientDataSet list;
            list.FieldDefs().Add(QStringLiteral("BJBH"), ftString, 8);
            list.FieldDefs().Add(QStringLiteral("BJMC"), ftString, 20);
            list.CreateDataSet();
            for (cdsClass->First(); !cdsClass->Eof(); cdsClass->Next()) {
                list.Append();
                list.Fields(0)->SetAsString(cdsClass->FieldByName(QStringLiteral("BJBH"))->AsString());
                list.Fields(1)->SetAsString(cdsClass->FieldByName(QStringLiteral("BJMC"))->AsString());
                list.Post();
            }
            list.First();
            Excel().AskConvert(r, Col, true, text, list);
        }
    }
}

// Skips the request when the loaded list is for the same school. An empty list cannot tell its
// school and is fetched again. UserType is not compared, so it is expected to stay the same
// between calls.
void TImportBaseForm::LoadClasses(const QString& School, const QString& UserType)
{
    if (cdsClass->Active() && !cdsClass->IsEmpty() && cdsClass->FieldByName(QStringLiteral("XXDM"))->AsString() == School) return;
    cdsClass->SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::SchoolClasses}, {"id", SysInfo.UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", School}, {"function", NavId}}));
}

// Fetched at the first call and kept; later calls return the same list whatever UserType they
// pass.
TClientDataSet& TImportBaseForm::GetSchoolSource(const QString& UserType)
{
    if (!cdsSchoolRight->Active())
        cdsSchoolRight->SetData(teqa::openWhole(lookup::Proc,
                        lookup::Values{{"operation", lookup::ImportSchools}, {"id", SysInfo.UserId}, {"kind", UserType},
                                       {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", SchoolInfo.XXDM},
                                       {"function", NavId}}));
    return *cdsSchoolRight;
}

void TImportBaseForm::BuildSearchCondition(int Row, QString& Cond)
{
    Cond.clear();
    for (int c = 0; c < Excel().ColCount(); ++c) {
        if (!Excel().ColIsKey(c)) continue;
        QString value = Excel().Cell(Row, c);
        // A quote inside an SQL literal has to be doubled; O'Neil would otherwise end the text
        // after the O.
        value.replace(QLatin1Char('\''), QStringLiteral("''"));
        // The server compares names without full-width blanks; only the column is rewritten,
        // never a text inside a literal.
        const QString field = Excel().ColFieldName(c);
        const QString column = field.compare(QLatin1String("XM"), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral("Replace(XM,'　','')")
                                   : field;
        Cond += QStringLiteral(" AND (%1='%2')").arg(column, value);
    }
    Cond = Cond.trimmed();
    if (Cond.startsWith(QLatin1String("AND"))) Cond = Cond.mid(3);
}

void TImportBaseForm::GetScopeSchool(QString& Code) { Code = SchoolCode; }

void TImportBaseForm::FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool,
                                   const QString& Cond, TClientDataSet& Data)
{
    Data.SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::FindStudents}, {"id", UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", ScopeSchool},
                                   {"function", NavId}, {"condition", Cond}}));
}

// Empties the lists but keeps their fields, so that a second save does not add to the results of
// the first.
void TImportBaseForm::ResetResults()
{
    for (TClientDataSet* ds : {cdsSuc.get(), cdsNotFind.get(), cdsDup.get()}) ds->EmptyDataSet();
}

// Deals with each row on its own, with one lookup per row. No match goes to cdsNotFind, one match
// is saved, and more go to cdsDup with the number found, since nothing tells which student is
// meant. A sheet without a 姓名 column gives an empty name in the lists.
void TImportBaseForm::ImportRows()
{
    ResetResults();
    const int nameCol = Excel().IndexOfTitle(QStringLiteral("姓名"));
    Run->ProgressStart(Excel().RowCount(), true);
    for (int r = 0; r < Excel().RowCount(); ++r) {
        const QString name = nameCol >= 0 ? Excel().Cell(r, nameCol) : QString();
        Run->Step(r + 1, QStringLiteral("正在导入%1学生数据...").arg(name));
        // The range is longer than the data, so rows with no key at all are passed over without a
        // word, while a row with only some of its keys is listed. The -1 stands for no particular
        // column.
        if (IsRowSkipped(r)) {
            if (!Excel().KeysEmpty(r))
                AddImportError(*cdsNotFind, name, r, QStringLiteral("查找字段信息不全!"), -1, ImportFirstRow, ImportFirstCol);
            continue;
        }
        // A cell longer than its field would be cut by the record: the row is listed, not stored.
        int longCol = -1;
        if (const QString why = Excel().OverlongCell(r, &longCol); !why.isEmpty()) {
            AddImportError(*cdsNotFind, name, r, why, longCol, ImportFirstRow, ImportFirstCol);
            continue;
        }
        QString scope, cond;
        GetScopeSchool(scope);
        BuildSearchCondition(r, cond);
        FindStudents(SysInfo.UserId, SysInfo.UserType, scope, cond, *FoundStudents);
        const int found = FoundStudents->RecordCount();
        if (found == 0) {
            AddImportError(*cdsNotFind, name, r, QStringLiteral("找不到记录或无权导入!"), -1, ImportFirstRow, ImportFirstCol);
        } else if (found == 1) {
            FoundStudents->First();
            SaveRow(*SaveDataSet, *FoundStudents, FoundStudents->FieldByName(QStringLiteral("BJMC"))->AsString(),
                    FoundStudents->FieldByName(QStringLiteral("XM"))->AsString(), r);
        } else {
            AddImportDuplicate(*cdsDup, name, r, found, ImportFirstRow);
        }
    }
}

// The first call fetches the table's structure with a query that returns no rows; later calls find
// Target active and only clear it. The class is counted in cdsSuc only when the save succeeds.
void TImportBaseForm::SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row)
{
    if (!Target.Active())
        Target.SetData(teqa::openProc(protocol::pub_open_execsql::Proc, protocol::pub_open_execsql::Run,
                                      {QStringLiteral("SELECT TOP 0  * FROM %1").arg(TableName)}));
    if (!Target.IsEmpty()) Target.EmptyDataSet();
    Target.Append();
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        const QString value = Excel().Cell(Row, c);
        // Key cells only served to find the student, and empty cells leave the field untouched.
        // FillRowDefaults runs afterwards, so its value stands where both set a field.
        if (item && !item->IsKey && !value.isEmpty()) SetField(Target, item->FieldName, value);
    }
    FillRowDefaults(Target, Student);
    if (TrySaveRow(Target, Student, Row, Name)) AddClassCount(*cdsSuc, ClassName, 1);
}

// Takes the identity fields from the student found on the server, not from the sheet, then stamps
// who entered the row and when. The school's name is looked up from its code only if the target
// has LRXXMC. GUID_ID gets a new value for each row.
void TImportBaseForm::FillRowDefaults(TClientDataSet& Target, TClientDataSet& Student)
{
    for (const char* f : {"NJM", "XH", "SFZ", "XXDM", "BJBH"})
        if (Target.FindField(QLatin1String(f)) && Student.FindField(QLatin1String(f)))
            SetField(Target, QLatin1String(f), Student.FieldByName(QLatin1String(f))->AsString());
    if (Target.FindField(QStringLiteral("LRXXMC")) && MBDataModule) {
        QString name;
        MBDataModule->CodeToText(QStringLiteral("XX"), QStringLiteral("XXDM"), name, QStringLiteral("XXMC"),
                                 Student.FieldByName(QStringLiteral("XXDM"))->AsString());
        SetField(Target, QStringLiteral("LRXXMC"), name);
    }
    SetField(Target, QStringLiteral("SXM"), SysInfo.SXM);
    SetField(Target, QStringLiteral("XN"), SysInfo.XN);
    SetField(Target, QStringLiteral("XQ"), SysInfo.XQ);
    for (const char* f : {"LRR", "XGR"}) SetField(Target, QLatin1String(f), SysInfo.UserName);
    for (const char* f : {"LRRQ", "XGRQ"}) SetField(Target, QLatin1String(f), SysInfo.ServerDate);
    SetField(Target, QStringLiteral("BS"), QStringLiteral("1"));
    SetField(Target, QStringLiteral("GUID_ID"), NewGuidString());
    SetField(Target, QStringLiteral("ISSEND"), QStringLiteral("1"));
    SetField(Target, QStringLiteral("SFCX"), QStringLiteral("否"));
}

// Stamps the user and date on a changed row. In BS and ISSEND, 0 becomes 2 and empty becomes 1;
// other values stay, so a second call does not alter them again.
void TImportBaseForm::StampModified(TClientDataSet& DataSet)
{
    SetField(DataSet, QStringLiteral("XGR"), SysInfo.UserName);
    SetField(DataSet, QStringLiteral("XGRQ"), SysInfo.ServerDate);
    for (const char* f : {"BS", "ISSEND"}) {
        TField* field = DataSet.FindField(QLatin1String(f));
        if (!field) continue;
        const QString v = field->AsString();
        if (v == QLatin1String("0")) field->SetAsString(QStringLiteral("2"));
        else if (v.isEmpty()) field->SetAsString(QStringLiteral("1"));
    }
}

// True means that the row was posted and applied without an error, which SaveRow relies on for the
// success list. A dataset outside the listed editing states gives false at once. A failure while
// applying is reported, and gives false if the user chooses to go on.
bool TImportBaseForm::TrySaveRow(TClientDataSet& DataSet, TClientDataSet& Student, int Row, const QString& Name)
{
    const TDataSetState state = DataSet.State();
    if (state != dsEdit && state != dsInsert && state != dsSetKey) return false;
    try {
        DataSet.Post();
    } catch (const AppError&) {
        return false;
    }
    try {
        ApplyRow(DataSet, Student);
        return true;
    } catch (const SilentAbort&) {
        // Caught ahead of AppError, so that a stop is passed on and not reported as a failed row.
        throw;
    } catch (const AppError& e) {
        ReportRowFailure(Name, Row, e.message());
        // The next row starts from an empty packet.
        DataSet.CancelUpdates();
        return false;
    }
}

// Yes lists the row and returns; No throws SilentAbort, which ends the run, while rows sent
// earlier are not taken back. The progress window is hidden first so that it does not cover the
// question.
void TImportBaseForm::ReportRowFailure(const QString& Name, int Row, const QString& Message, int Col)
{
    if (ProgressForm) ProgressForm->ProgressHide();
    if (UiSeams::MessageDlg(QStringLiteral("由于意外原因，学生%1导入保存失败! \r\n是否继续导入其它学生数据?\r\n\r\n错误原因：%2").arg(Name, Message),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
    // The refused row is listed, never lost.
    AddImportError(*cdsNotFind, Name, Row, Message, Col, ImportFirstRow, ImportFirstCol);
}

// Turns the server's refusal into an AppError that TrySaveRow can report. Imported is set before
// the attempt, so it shows that a save was tried, not that one succeeded.
void TImportBaseForm::ApplyRow(TClientDataSet& DataSet, TClientDataSet& Student)
{
    Imported = true;
    // A refused row comes back as the server's message, so that the run can list it and ask
    // whether to go on, in place of the save pages' reconcile dialog.
    QString refusal;
    auto previous = RemoteServerDataModule->OnReconcileError;
    // The handler writes to a local variable, so it must not stay installed after the return.
    // Restore puts the former one back on every way out, exceptions included.
    RemoteServerDataModule->OnReconcileError = [&refusal](TClientDataSet&, TUpdateKind, int, const QString& message) {
        refusal = message;
        return raCancel;
    };
    struct Restore {
        decltype(previous)& saved;
        ~Restore() { RemoteServerDataModule->OnReconcileError = saved; }
    } restore{previous};
    try {
        RemoteServerDataModule->SaveClientData(TableName, DataSet, SysInfo.AppId, true, QString());
    } catch (const SilentAbort&) {
        // An abort with a message in refusal comes from a refused row and is swallowed here, to be
        // thrown below as AppError. Without a message it is a real stop and goes on up.
        if (refusal.isEmpty()) throw;
    }
    if (!refusal.isEmpty()) throw AppError(refusal);
}

// Called by actSaveExecute at the end of a run. The cursors go back to the first row because
// adding results has moved them.
void TImportBaseForm::fbtnThirdNextClick()
{
    QApplication::beep();
    pgcMain->setCurrentWidget(tabFourth);
    pgcResult->setCurrentIndex(0);
    for (TClientDataSet* ds : {cdsSuc.get(), cdsNotFind.get(), cdsDup.get()})
        if (ds->Active()) ds->First();
    // The lists' context menus over their rows, ready before the first right click; each column as
    // wide as what it holds, so that a row's reason is in sight rather than past a wide name.
    for (TDBGridEh* grid : {dbgSuc, dbgNotFind, dbgDup}) {
        if (auto* g = dynamic_cast<TDBGridEhVorendEx*>(grid); g && g->MenuNeedsBuild()) g->BuildPopupMenu();
        grid->FitColumnsToContents();
    }
}

// Leads from a result row to its cell on the sheet. A list without a COL field, such as cdsDup, or
// a COL that is not positive leads to column 1. Once the sheet is closed there is no cell to go
// to, and the call does nothing.
void TImportBaseForm::ShowResultCell(TClientDataSet& list)
{
    if (!list.Active() || list.IsEmpty() || !TemplateOpen) return;
    const int row = list.FieldByName(QStringLiteral("ROW"))->AsString().toInt();
    TField* col = list.FindField(QStringLiteral("COL"));
    ShowCell(row, col && col->AsInteger() > 0 ? col->AsInteger() : 1);
}

void TImportBaseForm::dbgNotFindDblClick() { ShowResultCell(*cdsNotFind); }
