/*
 * Compares a student list kept in Excel with the stored records inside the import wizard, and
 * collects the differences instead of saving rows. The constructor reshapes the pages of
 * TImportBaseForm and adds a class page, which FillSchools and cobXXSelect fill. CheckParams turns
 * the user's choices into SchoolCode, cdsClass and MaxCount, state it shares with the base form.
 * CheckData resolves the class columns, GetScopeSchool and FindStudents supply the records, and
 * SaveRow compares one row with one record. Its outcomes go to three lists: cdsNotFind for rows
 * outside the ticked classes, cdsError for differing cells, cdsSuc for counts of fully matching
 * rows.
 */
#include "exchange/ImportCheckFrm.h"

#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/ExchangeUi.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/ProcCall.h"
#include "protocol/StudentImport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

namespace lookup = protocol::pub_open_stu_import;
using namespace ImportItems;

namespace {

const QString kCountMessage = QStringLiteral("班平均学生数不能为空或0且不能超过100");

// A page's heading and, under it, what the user does there, above the page's own widgets.
void AddHeading(QWidget* page, const QString& heading, const QString& hint)
{
    // The cast is unchecked, so a page passed here must already have a box layout; a grid layout
    // would not do.
    auto* layout = static_cast<QBoxLayout*>(page->layout());
    auto* title = new QLabel(heading, page);
    title->setObjectName(QStringLiteral("lblHeading"));
    QFont bold = title->font();
    bold.setBold(true);
    // Scales from the page's own font, so a 10 point font gives a 12 point heading.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    layout->insertWidget(0, title);
    if (hint.isEmpty())
        return;
    auto* text = new QLabel(hint, page);
    text->setObjectName(QStringLiteral("lblHeadingHint"));
    text->setWordWrap(true);
    layout->insertWidget(1, text);
}

} // namespace

TImportCheckForm::TImportCheckForm(QWidget* AOwner, const QString& AImeName, const QString& Caption,
                                   const QString& ATableName, const QString& ATemplateName,
                                   TClientDataSet* ATargetDataSet)
    : TImportBaseForm(AOwner, AImeName, Caption, ATableName, ATemplateName, ATargetDataSet, QString(), -1)
{
    // The error list: a row per differing cell.
    cdsError = std::make_unique<TClientDataSet>();
    // One table drives both loops below: name, type and size define the columns, and the label is
    // what the grid shows as heading.
    const QList<std::tuple<const char*, TFieldType, int, const char*>> fields{
        {"ID", ftInteger, 0, "序号"},        {"XM", ftString, 30, "姓名"},          {"ROW", ftInteger, 0, "所在行"},
        {"COL", ftInteger, 0, "所在列"},     {"ErrorField", ftString, 30, "不符字段"}, {"GoodValue", ftString, 200, "正确值"},
        {"ExcelValue", ftString, 200, "错误值"}};
    for (const auto& [name, type, size, label] : fields)
        cdsError->FieldDefs().Add(QLatin1String(name), type, size);
    cdsError->CreateDataSet();
    // The labels need a second pass because the field objects exist only once CreateDataSet has
    // run.
    for (const auto& [name, type, size, label] : fields)
        cdsError->FieldByName(QLatin1String(name))->SetDisplayLabel(QString::fromUtf8(label));
    dsError = std::make_unique<TDataSource>(cdsError.get());

    // Parameters: the average class size in place of the record count, the school and classes on
    // a page of their own.
    pgcParam->setTabText(0, QStringLiteral("1.常规"));
    // The label is found by its exact text, so a changed wording in the base form would leave the
    // old caption standing without an error.
    for (QLabel* label : grbExcel->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("最大记录数"))
            label->setText(QStringLiteral("班平均学生数"));
    cedtCount->setText(QStringLiteral("60"));
    lbl4->setText(QStringLiteral("请在下面选择学生档案查找匹配字段。为避免重名，请尽可能选用学籍主号等具有唯一性的字段。"
                                 "另外您所选择的字段在原始Excel文件必须存在，并且准确无误，以避免因在数据库中无法检索到学生而无法导入。"));
    // Unticked as well as hidden: the school comes from cobXX here, so the base form's school box
    // must not stay on where the user cannot see it.
    ckbXX->setChecked(false);
    ckbXX->hide();
    tabClass = new QWidget(pgcParam);
    tabClass->setObjectName(QStringLiteral("tabClass"));
    auto* classes = new QGridLayout(tabClass);
    cobXX = new QComboBox(tabClass);
    cobXX->setObjectName(QStringLiteral("cobXX"));
    lvClass = new QListWidget(tabClass);
    lvClass->setObjectName(QStringLiteral("lvClass"));
    actSelectAll = new QAction(QStringLiteral("全选"), this);
    actSelectAll->setObjectName(QStringLiteral("actSelectAll"));
    actSelectAllNot = new QAction(QStringLiteral("全不选"), this);
    actSelectAllNot->setObjectName(QStringLiteral("actSelectAllNot"));
    classes->addWidget(new QLabel(QStringLiteral("学校"), tabClass), 0, 0);
    classes->addWidget(cobXX, 0, 1);
    classes->addWidget(new QLabel(QStringLiteral("班级"), tabClass), 1, 0, Qt::AlignTop);
    classes->addWidget(lvClass, 1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ActionButton(actSelectAll, tabClass));
    buttons->addWidget(ActionButton(actSelectAllNot, tabClass));
    buttons->addStretch(1);
    classes->addLayout(buttons, 1, 2);
    pgcParam->addTab(tabClass, QStringLiteral("2.选择班级"));
    // Reads lvClass at each call, so the two actions work on whatever classes the list holds at
    // that moment, including none.
    const auto tickAll = [this](bool ticked) {
        for (int i = 0; i < lvClass->count(); ++i)
            lvClass->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    };
    connect(actSelectAll, &QAction::triggered, this, [tickAll] { tickAll(true); });
    connect(actSelectAllNot, &QAction::triggered, this, [tickAll] { tickAll(false); });
    // activated fires only on the user's own choice, not when FillSchools fills the box or resets
    // its index.
    connect(cobXX, qOverload<int>(&QComboBox::activated), this, [this] { UiSeams::Guard([this] { cobXXSelect(); }); });

    // The sheet and result pages speak of a check; each page says what it is for.
    AddHeading(tabSecond, QStringLiteral("设置名单检查参数"), QStringLiteral("设置要名单检查参数后，单击 下一步 继续。"));
    AddHeading(tabThird, QStringLiteral("检查名单"), QStringLiteral("打开Excel文件并调整文件格式，然后点击数据检查。"));
    AddHeading(tabFourth, QStringLiteral("检查结束"), QString());
    bbtnSave->setText(QStringLiteral("检查数据"));
    // The title and the hint are set only if the button sits directly in a group box; otherwise
    // the page keeps its wording.
    if (auto* group = qobject_cast<QGroupBox*>(bbtnSave->parentWidget())) {
        group->setTitle(QStringLiteral("第二步：对通过校验的名单数据进行检查"));
        auto* how = new QLabel(QStringLiteral("在Excel中按要求调整好格式后，点击“数据检查”。"), group);
        how->setObjectName(QStringLiteral("lblCheckHint"));
        static_cast<QBoxLayout*>(group->layout())->insertWidget(0, how);
    }
    lblResult->setText(QStringLiteral("数据检查结束，检查结果如下所示。双击学生可在excel中找到字段。"));
    pgcResult->setTabText(0, QStringLiteral("检查结果"));
    dbgError = new TDBGridEhVorendEx(pgcResult);
    dbgError->setObjectName(QStringLiteral("dbgError"));
    dbgError->SetDataSource(dsError.get());
    dbgError->SetReadOnly(true);
    // Goes in as the second tab, so tabs of the base form from index 1 on move one place to the
    // right.
    pgcResult->insertTab(1, dbgError, QStringLiteral("信息不符学生"));
    connect(dbgError, &QTableView::doubleClicked, this, [this] { UiSeams::Guard([this] { ShowResultCell(*cdsError); }); });
}

// The members dsError and cdsError are destroyed before the base class deletes its child widgets.
// The grid is such a child and would outlive its data source, so it is detached first.
TImportCheckForm::~TImportCheckForm() { dbgError->SetDataSource(nullptr); }

// Refills the box from the school list for the user's type. The name is shown and the code is kept
// as item data, which is what cobXXSelect, CheckParams and GetScopeSchool read.
void TImportCheckForm::FillSchools()
{
    TClientDataSet& schools = GetSchoolSource(SysInfo.UserType);
    cobXX->clear();
    for (schools.First(); !schools.Eof(); schools.Next())
        cobXX->addItem(FieldText(schools, "XXMC"), FieldText(schools, "XXDM"));
    // Qt selects the first entry added to an empty box. Without this reset a school would look
    // chosen while its classes had never been loaded, because activated does not fire for it.
    cobXX->setCurrentIndex(-1);
}

// Loads the school's classes into cdsClass and mirrors them in lvClass, with the class code as
// item data. From then on the list widget is the full set, since CheckParams cuts cdsClass down to
// the ticked classes.
void TImportCheckForm::cobXXSelect()
{
    lvClass->clear();
    if (cobXX->currentIndex() < 0)
        return;
    LoadClasses(cobXX->currentData().toString(), SysInfo.UserType);
    for (cdsClass->First(); !cdsClass->Eof(); cdsClass->Next()) {
        auto* item = new QListWidgetItem(FieldText(*cdsClass, "BJMC"), lvClass);
        item->setData(Qt::UserRole, FieldText(*cdsClass, "BJBH"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

// Compares the code behind each entry rather than its text, so two classes of the same name stay
// distinct. It reads the ticks as they are at the time of the call.
bool TImportCheckForm::IsClassChecked(const QString& ClassCode) const
{
    for (int i = 0; i < lvClass->count(); ++i)
        if (lvClass->item(i)->checkState() == Qt::Checked && lvClass->item(i)->data(Qt::UserRole).toString() == ClassCode)
            return true;
    return false;
}

// Validates the two parameter pages, then rebuilds the shared state from the widgets and asks for
// confirmation. Each failing test brings the page concerned to the front before Check reports, so
// the user sees where to correct the input.
void TImportCheckForm::CheckParams()
{
    bool ok = false;
    const int average = cedtCount->text().trimmed().toInt(&ok);
    // Accepts whole numbers from 1 to 100. Empty text or "abc" fails through ok, "0" and "101"
    // through the range.
    if (!ok || average <= 0 || average > 100) {
        pgcParam->setCurrentWidget(tabCommon);
        Check(true, kCountMessage, cedtCount);
    }
    // The class box ckbBJ is left out on purpose of this test: ticked alone it does not pass,
    // because a class does not single out a student. It is still named among the keys in the
    // question below.
    if (!(ckbXM->isChecked() || ckbSFZ->isChecked() || ckbXJFH->isChecked() || ckbXNBH->isChecked() || ckbBNBH->isChecked())) {
        pgcParam->setCurrentWidget(tabCommon);
        Check(true, QStringLiteral("请先设置导入学生查找方式!"), nullptr);
    }
    QList<QListWidgetItem*> ticked;
    for (int i = 0; i < lvClass->count(); ++i)
        if (lvClass->item(i)->checkState() == Qt::Checked)
            ticked << lvClass->item(i);
    if (ticked.isEmpty()) {
        pgcParam->setCurrentWidget(tabClass);
        Check(true, QStringLiteral("请选择要检查的班级!"), nullptr);
    }
    // The wizard resolves class names against its class list of its school: the ticked classes
    // of the school chosen here.
    SchoolCode = cobXX->currentData().toString();
    // Rebuilding from lvClass rather than filtering cdsClass lets the user go back and tick more
    // classes: those dropped in an earlier pass are still in the widget.
    cdsClass->EmptyDataSet();
    for (QListWidgetItem* item : ticked) {
        cdsClass->Append();
        cdsClass->FieldByName(QStringLiteral("BJBH"))->SetAsString(item->data(Qt::UserRole).toString());
        cdsClass->FieldByName(QStringLiteral("BJMC"))->SetAsString(item->text());
        cdsClass->FieldByName(QStringLiteral("XXDM"))->SetAsString(SchoolCode);
        cdsClass->Post();
    }
    // Makes the appended rows the dataset's base data, so they do not remain as pending inserts in
    // its change log.
    cdsClass->MergeChangeLog();
    // The limit grows with the selection: 3 ticked classes at an average of 60 give 180 records.
    MaxCount = int(ticked.size()) * average;
    QStringList keys;
    const QList<std::pair<QCheckBox*, const char*>> named{{ckbXM, "姓名"},     {ckbBJ, "班级"},     {ckbSFZ, "学籍主号"},
                                                           {ckbXJFH, "学籍辅号"}, {ckbXNBH, "义教卡号"}, {ckbBNBH, "班内编号"}};
    for (const auto& [box, name] : named)
        if (box->isChecked())
            keys << QString::fromUtf8(name);
    const QString question = QStringLiteral("您要检查名单的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n检查范围：%4。\r\n"
                                            "检索方法：按\"%5\"字段到学生档案库中匹配。\r\n\r\n您是否确定？")
                                 .arg(cedtStartCol->text(), cedtStartRow->text(), QString::number(MaxCount),
                                      QStringLiteral("%1%2个班级").arg(cobXX->currentText()).arg(ticked.size()),
                                      keys.join(QLatin1Char(',')));
    // Any answer but Yes, closing the box included, ends the step. SchoolCode, cdsClass and
    // MaxCount are already set by then, and the next pass simply sets them again.
    if (UiSeams::MessageDlg(question, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

// Clears the mismatches together with the base form's results, so a repeated check does not add to
// the list of the previous one.
void TImportCheckForm::ResetResults()
{
    TImportBaseForm::ResetResults();
    cdsError->EmptyDataSet();
}

void TImportCheckForm::CheckData()
{
    // Only the rows' classes are resolved: the check reads the other cells as they stand.
    Run->ProgressStart(100, true);
    Run->Step(10, QStringLiteral("正在检查数据..."));
    Excel().CheckRequired();
    const int columns = Excel().ColCount();
    for (int c = 0; c < columns; ++c) {
        // Spreads the columns over the range from 10 up to below 100: with 4 columns the steps are
        // 10, 32, 55 and 77, as the division drops fractions.
        Run->Step(10 + c * 90 / std::max(columns, 1), QStringLiteral("正在检查数据..."));
        if (Excel().ColKind(c) == ikClass)
            CheckKeyColumn(c);
    }
}

// Called with the record found for a sheet row. The target dataset stays unnamed because nothing
// is written to it. A row adds one entry to cdsError per differing cell, or one to its class's
// count in cdsSuc when no cell differs.
void TImportCheckForm::SaveRow(TClientDataSet&, TClientDataSet& Student, const QString& ClassName, const QString& Name,
                               int Row)
{
    // Tests the class in the student's record, not the class name given in the sheet, so a student
    // found in an unticked class is reported and not compared.
    if (!IsClassChecked(FieldText(Student, "BJBH"))) {
        AddImportError(*cdsNotFind, Name, Row, QStringLiteral("不在要检查的班级范围内!"), -1, ImportFirstRow, ImportFirstCol);
        return;
    }
    bool same = true;
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        // Columns without an item have nothing to compare with, and key columns have already
        // served to find the record.
        if (!item || item->IsKey)
            continue;
        TField* field = Student.FindField(item->FieldName);
        const QString good = field ? field->AsString() : QString();
        const QString sheet = Excel().Cell(Row, c);
        // Exact text comparison: "01" and "1" differ, as does a trailing space. A field the record
        // lacks counts as empty text, so it matches only an empty cell.
        if (good == sheet)
            continue;
        same = false;
        AddMismatch(Name, Row, c, Excel().ColTitle(c), good, sheet);
    }
    if (same)
        AddClassCount(*cdsSuc, ClassName, 1);
}

void TImportCheckForm::AddMismatch(const QString& Name, int Row, int Col, const QString& Title, const QString& Good,
                                   const QString& Sheet)
{
    cdsError->Append();
    cdsError->FieldByName(QStringLiteral("ID"))->SetAsInteger(cdsError->RecordCount() + 1);
    cdsError->FieldByName(QStringLiteral("XM"))->SetAsString(Name);
    // Row and Col count from 0 within the data area; adding the first row and column gives the
    // place in the sheet. With data starting at row 6, Row 2 is stored as 8.
    cdsError->FieldByName(QStringLiteral("ROW"))->SetAsInteger(Row + ImportFirstRow);
    cdsError->FieldByName(QStringLiteral("COL"))->SetAsInteger(Col + ImportFirstCol);
    cdsError->FieldByName(QStringLiteral("ErrorField"))->SetAsString(Title);
    cdsError->FieldByName(QStringLiteral("GoodValue"))->SetAsString(Good);
    cdsError->FieldByName(QStringLiteral("ExcelValue"))->SetAsString(Sheet);
    cdsError->Post();
}

// Limits the student search to the school chosen on the class page; the code is empty while none
// is chosen.
void TImportCheckForm::GetScopeSchool(QString& Code) { Code = cobXX->currentData().toString(); }

// Replaces the contents of Data with the answer to the CheckNames operation. Year and term come
// from SysInfo, so records are looked up for the current session's term, and Cond is passed on
// unchanged.
void TImportCheckForm::FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool,
                                    const QString& Cond, TClientDataSet& Data)
{
    Data.SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::CheckNames}, {"id", UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", ScopeSchool},
                                   {"function", -1}, {"condition", Cond}}));
}

bool ShowImportCheck(const QString& ImeName, const QString& Caption, const QString& TableName,
                     const QString& TemplateName, TClientDataSet* TargetDataSet)
{
    TImportCheckForm form(nullptr, ImeName, Caption, TableName, TemplateName, TargetDataSet);
    form.setWindowTitle(form.windowTitle() + Caption);
    // The constructor leaves the school box empty, so it has to be filled before the dialog is
    // shown.
    form.FillSchools();
    UiSeams::ExecModal(form);
    return form.Imported;
}

// Adds its definitions to those the dataset already has, so it expects one that is closed and has
// none. Each column is text of size 60, whatever the record's own type, which suits a comparison
// by text.
void MakeImportCheckTarget(TClientDataSet& DataSet)
{
    const QList<std::tuple<const char*, const char*, int>> fields{
        {"XH", "", -1},      {"XM", "*姓名", -1},    {"XJFH", "学籍辅号", -1},     {"BNBH", "班内编号", -1},
        {"SFZ", "学籍主号", -1}, {"BJMC", "", -1},      {"BJBh", "", -1},            {"XNBH", "", -1},
        {"NJSM", "年级", 0}, {"SXSM", "户籍省县", 0}, {"HKLBSM", "户口类别", 0}, {"HKBZ", "户籍备注", 0}};
    for (const auto& [name, label, tag] : fields)
        DataSet.FieldDefs().Add(QLatin1String(name), ftString, 60);
    DataSet.CreateDataSet();
    for (const auto& [name, label, tag] : fields) {
        TField* f = DataSet.FieldByName(QLatin1String(name));
        // A column given no label here keeps the field's own display label.
        if (*label)
            f->SetDisplayLabel(QString::fromUtf8(label));
        f->SetTag(tag);
    }
}
