/*
 * Exports students' fitness results to an Excel workbook laid out for the national software. The
 * dialog picks the scope and the file, loads the records, derives the items of each grade and sex
 * from the school's configuration, takes the column titles from a server template and writes two
 * sheets: the students and the item table. ItemRows must run before Write, because each student's
 * result columns are chosen through Items. The two delete buttons change nothing and only tell the
 * user what to delete in the other software.
 */
#include "termrecords/XsTZDCFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/office/ExcelFiles.h"
#include "platform/office/OfficeDocs.h"
#include "protocol/Fitness.h"
#include "protocol/Values.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

namespace dc = protocol::OpenXsTZNew;

// The national software's item numbers and the selection group (the workbook's column pair and
// the item table's prj column) of each item; 0: no group.
struct TNational {
    // Code is also the name of the result field in the student records. Group is 1 to 3 for
    // selectable items and decides both the place in TPrjRow::Prj and the column pair in the
    // student sheet.
    const char* Code;
    int Number;
    int Group;
};
const TNational kNational[] = {{"ShengGao", 1, 0}, {"TiZhong", 2, 0}, {"TJSY", 3, 1},  {"FHL", 4, 0},   {"M50", 5, 3},
                               {"LDTY", 6, 3},     {"LWTQQ", 7, 2},   {"WL", 8, 2},    {"M508", 9, 1},  {"M800", 10, 1},
                               {"M1000", 11, 1},   {"YWQZ", 12, 2},   {"M400", 13, 1}, {"YTXS", 14, 2}, {"ZSXQ", 15, 2},
                               {"TSB", 16, 2},     {"M252", 17, 3},   {"TS", 18, 3},   {"LQYQ", 19, 3}, {"ZQYQ", 20, 3},
                               {"PQDQ", 21, 3},    {"TJZ", 22, 3},    {"ZQDQ", 23, 3}, {"OneHour", 61, 0}, {"NLXMBJG", 62, 0},
                               {"QQCSCB", 63, 0},  {"MC", 64, 0}};

// Gives nullptr for a number outside the table, including 0, so callers have to test the result.
const TNational* ByNumber(int number)
{
    for (const TNational& n : kNational)
        if (n.Number == number)
            return &n;
    return nullptr;
}

const QString kBoy = QStringLiteral("男");
const QString kGirl = QStringLiteral("女");
const QString kTemplate = QStringLiteral("xsstsz.xls");
const QString kPathKey = QStringLiteral("Common/TZJKPath");
const QString kSoftware = QStringLiteral("国家学生体质健康标准数据管理系统");

// Finds the row of a grade and sex or appends it, so rows keep the order in which grades first
// appear. Appending can move the list's contents: use the reference at once and do not hold it
// across another call.
TPrjRow& RowOf(QList<TPrjRow>& rows, const QString& nj, const QString& xb)
{
    for (TPrjRow& r : rows)
        if (r.Nj == nj && r.Xb == xb)
            return r;
    rows.append({nj, xb});
    return rows.last();
}

// A measure worth a cell: neither empty nor 0, which stands for not tested.
bool Measured(const QString& text) { return !text.isEmpty() && text != QLatin1String("0"); }

constexpr int kDialogWidth = 640;

// The settings object is made anew for each call and writes its changes out when it is destroyed.
QSettings ClientSettings() { return QSettings(ClientIniFile(SysInfo.AppId), QSettings::IniFormat); }

} // namespace

// The code is compared without regard to case. AGroup may be nullptr; otherwise it is always set,
// to 0 for an unknown code, so no old value is left in it.
int TXsTZDCDataModule::ItemNumber(const QString& ACode, int* AGroup)
{
    for (const TNational& n : kNational)
        if (ACode.compare(QLatin1String(n.Code), Qt::CaseInsensitive) == 0) {
            if (AGroup)
                *AGroup = n.Group;
            return n.Number;
        }
    if (AGroup)
        *AGroup = 0;
    return 0;
}

QList<TPrjRow> TXsTZDCDataModule::ItemRows(TClientDataSet& AConfig)
{
    QList<TPrjRow> rows;
    // Without an open configuration there are no rows: the item sheet then has titles only and the
    // students get no item columns.
    if (!AConfig.Active())
        return rows;
    // The walk moves the configuration's cursor and leaves it at the end.
    for (AConfig.First(); !AConfig.Eof(); AConfig.Next()) {
        if (FieldText(AConfig, "IsSelect") != QLatin1String("1"))
            continue;
        const QString grade = FieldText(AConfig, "NJM");
        // Both sexes' rows of a grade come with its first chosen item.
        RowOf(rows, grade, kBoy);
        RowOf(rows, grade, kGirl);
        int group = 0;
        const int number = ItemNumber(FieldText(AConfig, "CSXM"), &group);
        // An item outside the three groups has no place in the item table.
        if (group == 0)
            continue;
        const QString sex = FieldText(AConfig, "XBM");
        // Sex "*" fills both rows, "0" the boys' and "1" the girls'. A chosen M800 has number 10
        // and group 1, so it sets Prj[0] to 10. A later chosen row of the same group, grade and
        // sex replaces the earlier number.
        if (sex == QLatin1String("*") || sex == QLatin1String("0"))
            RowOf(rows, grade, kBoy).Prj[group - 1] = number;
        if (sex == QLatin1String("*") || sex == QLatin1String("1"))
            RowOf(rows, grade, kGirl).Prj[group - 1] = number;
    }
    return rows;
}

void TXsTZDCDataModule::Load(int AOp, const QString& ASchool, const QString& AGrade, const QString& AClass)
{
    // School, grade and class are all passed whatever the scope is; AOp tells the server which
    // scope is wanted. The year and the user's identity come from the session.
    cdsXsStsz.SetData(teqa::openWhole(dc::Proc, protocol::Values<dc::Proc>{
                                                    {"op", AOp}, {"kindNo", SysInfo.UserTypeNo}, {"user", SysInfo.UserId},
                                                    {"kind", SysInfo.UserType}, {"county", SysInfo.SXM}, {"year", SysInfo.XN},
                                                    {"school", ASchool}, {"grade", AGrade}, {"class", AClass}}));
}

void TXsTZDCDataModule::WriteRow(TXlsxSheet& ASheet, int ARow)
{
    TClientDataSet& ds = cdsXsStsz;
    const auto text = [&ds](const char* field) { return FieldText(ds, field); };
    int col = 1;
    // The order of the fields is the order of columns 1 to 6 and has to match the template's
    // titles.
    for (const char* f : {"NJM", "BJBh", "BJMC", "SFZ", "MZM", "XM"})
        ASheet.SetCell(ARow, col++, text(f));
    // Written without leading zeros, so 5 March 2012 becomes 2012/3/5. A missing or invalid date
    // leaves column 8 empty.
    const QDate born = ds.FieldByName(QStringLiteral("CSRQ"))->Value().toDate();
    if (born.isValid())
        ASheet.SetCell(ARow, 8, QStringLiteral("%1/%2/%3").arg(born.year()).arg(born.month()).arg(born.day()));
    ASheet.SetCell(ARow, 9, text("JTDZ"));
    for (const auto& [field, column] : {std::pair{"ShengGao", 10}, {"TiZhong", 11}})
        if (Measured(text(field)))
            ASheet.SetNumber(ARow, column, text(field).toDouble());
    if (Measured(text("FHL")))
        ASheet.SetNumber(ARow, 12, text("FHL").toInt());
    const QString sex = text("XBM");
    // With any other sex code, neither the sex column nor the item columns can be filled; the rest
    // of the row is still written.
    if (sex == QLatin1String("0") || sex == QLatin1String("1")) {
        // The workbook counts the sexes from 1, the records from 0: "0" becomes 1 and "1" becomes
        // 2.
        ASheet.SetCell(ARow, 7, sex == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("2"));
        const QString xb = sex == QLatin1String("0") ? kBoy : kGirl;
        // The student's grade and sex select the item row, so pupils of one class can have
        // different items in the same column pair.
        for (const TPrjRow& r : Items) {
            if (r.Nj != text("NJM") || r.Xb != xb)
                continue;
            for (int number : r.Prj) {
                const TNational* n = ByNumber(number);
                // Number 0 finds no item and leaves its pair empty. Group 0 must be skipped too:
                // the formula below would give columns 11 and 12, which hold weight and FHL.
                if (!n || n->Group == 0)
                    continue;
                // Group 1 uses columns 13 and 14, group 2 columns 15 and 16, group 3 columns 17
                // and 18: first the item's number, then the student's result as text. An item
                // number is written even when the result is empty.
                ASheet.SetNumber(ARow, 11 + 2 * n->Group, n->Number);
                ASheet.SetCell(ARow, 12 + 2 * n->Group, text(n->Code));
            }
        }
    }
    // A bonus code that is no whole number is left out, the row is not lost.
    bool whole = false;
    // Codes such as "07" are written as the number 7, while "00" is left out by the test below.
    const int bonus = text("JJFM").trimmed().toInt(&whole);
    if (whole && text("JJFM").trimmed() != QLatin1String("00"))
        ASheet.SetNumber(ARow, 19, bonus);
}

// Returns false when AStep asks to stop. That happens before SaveAs, so a cancelled export leaves
// no file and does not touch an existing one.
bool TXsTZDCDataModule::Write(const QString& AFileName, const QStringList& ATitles, const std::function<bool(int)>& AStep)
{
    TXlsxBook book;
    TXlsxSheet& sheet = book.Sheet();
    for (int c = 0; c < ATitles.size(); ++c)
        sheet.SetCell(1, c + 1, ATitles[c]);
    // These columns hold codes and long digit strings. As numbers, Excel would drop leading zeros
    // and keep no more than 15 digits.
    for (int c : {1, 2, 4, 5})
        sheet.SetColumnText(c);
    int row = 2;
    // Row 1 holds the titles, so the first student goes to row 2.
    for (cdsXsStsz.First(); !cdsXsStsz.Eof(); cdsXsStsz.Next(), ++row) {
        // AStep gets the count from 1: sheet row 2 is student 1. An empty function means no
        // progress and no way to stop.
        if (AStep && AStep(row - 1))
            return false;
        WriteRow(sheet, row);
    }
    // The second sheet carries the item choice itself, one row per grade and sex, with the three
    // group numbers in columns 3 to 5.
    TXlsxSheet& items = book.AddSheet();
    items.Name = QStringLiteral("prjzb");
    int col = 1;
    for (const char* title : {"nj", "xb", "prj1", "prj2", "prj3"})
        items.SetCell(1, col++, QLatin1String(title));
    row = 2;
    for (const TPrjRow& r : Items) {
        items.SetCell(row, 1, r.Nj);
        items.SetCell(row, 2, r.Xb);
        for (int g = 0; g < 3; ++g)
            items.SetNumber(row, 3 + g, r.Prj[g]);
        ++row;
    }
    // The book is written to a temporary file that takes the name only when complete.
    book.SaveAs(AFileName);
    return true;
}

TXsTZDCForm::TXsTZDCForm(TClientDataSet& AConfig, const QString& ASchool, const QString& AGrade, const QString& AClass, QWidget* parent)
    : TDialogForm(parent), m_config(AConfig), m_school(ASchool), m_grade(AGrade), m_class(AClass)
{
    setWindowTitle(QStringLiteral("导出"));
    // The export writes a workbook for the national software to import: what is chosen here is the
    // folder the save dialog opens in, not that software's database.
    setMinimumWidth(kDialogWidth);
    auto* lblPath = new QLabel(QStringLiteral("选择导出工作簿的保存文件夹(选的是文件夹，不是该软件的数据库：本系统不读写那个数据库，"
                                              "导出后在\"国家学生体质健康标准数据管理系统\"中导入该工作簿):"),
                               Body());
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setWordWrap(true);
    BodyLayout()->addWidget(lblPath);
    auto* path = new QHBoxLayout;
    edtPathName = new QLineEdit(Body());
    edtPathName->setObjectName(QStringLiteral("edtPathName"));
    // The path changes only through 选择, which also stores it, so the field and the saved setting
    // stay the same.
    edtPathName->setReadOnly(true);
    edtPathName->setText(ClientSettings().value(kPathKey).toString());
    actSelect = new QAction(QStringLiteral("选择"), this);
    auto* sbtnSelect = new QPushButton(actSelect->text(), Body());
    sbtnSelect->setObjectName(QStringLiteral("sbtnSelect"));
    sbtnSelect->setToolTip(QStringLiteral("选择导出工作簿的保存文件夹"));
    path->addWidget(edtPathName, 1);
    path->addWidget(sbtnSelect);
    BodyLayout()->addLayout(path);

    auto* gbEmport = new QGroupBox(Body());
    gbEmport->setObjectName(QStringLiteral("gbEmport"));
    auto* box = new QVBoxLayout(gbEmport);
    auto* scope = new QHBoxLayout;
    rbSchool = new QRadioButton(QStringLiteral("学校"), gbEmport);
    rbGrade = new QRadioButton(QStringLiteral("年级"), gbEmport);
    rbClass = new QRadioButton(QStringLiteral("班级"), gbEmport);
    rbSchool->setObjectName(QStringLiteral("rbSchool"));
    rbGrade->setObjectName(QStringLiteral("rbGrade"));
    rbClass->setObjectName(QStringLiteral("rbClass"));
    rbSchool->setChecked(true);
    // A scope can be picked only when its code was given; otherwise the query would go out with an
    // empty grade or class.
    rbGrade->setEnabled(!AGrade.isEmpty());
    rbClass->setEnabled(!AClass.isEmpty());
    for (QRadioButton* b : {rbSchool, rbGrade, rbClass})
        scope->addWidget(b);
    scope->addStretch(1);
    box->addLayout(scope);
    actOk2 = new QAction(QStringLiteral("导出数据"), this);
    actDelete = new QAction(QStringLiteral("删除数据"), this);
    actAll = new QAction(QStringLiteral("删除数据和测试项目"), this);
    // Builds one line of the box: a button that triggers the action, with its explanation beside
    // it. The actions carry the behaviour, so the buttons need no handlers of their own.
    const auto row = [this, box](QAction* action, const char* name, const QString& explain) {
        auto* line = new QHBoxLayout;
        auto* button = new QPushButton(action->text(), this);
        button->setObjectName(QLatin1String(name));
        button->setFixedWidth(140);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        auto* label = new QLabel(explain, this);
        // Word wrap has to be on before the height is asked for, since a label without it has no
        // height for a width. The width used is 640 - 140 - 60 = 440 pixels.
        label->setWordWrap(true);
        // A wrapped label asks for the height of its lines at the width it gets, or it is cut.
        label->setMinimumHeight(label->heightForWidth(kDialogWidth - 140 - 60));
        line->addWidget(button);
        line->addWidget(label, 1);
        box->addLayout(line);
    };
    row(actOk2, "btnEmport",
        QStringLiteral("把数据导到符合“国家学生体质健康标准数据管理系统”要求的EXCEL模版中，导出前请先在上面选择数据范围，导出时会自动同步2个软件的测试项目设置。"));
    row(actDelete, "btnDel", QStringLiteral("删除“国家学生体质健康标准数据管理系统”软件中已导入的全部测试数据。"));
    row(actAll, "btnAll", QStringLiteral("删除“国家学生体质健康标准数据管理系统”软件中已导入的全部测试数据，同时删除测试项目。"));
    BodyLayout()->addWidget(gbEmport);
    auto* lblClose = new QLabel(QStringLiteral("第三步: 关闭    导出数据成功后关闭！"), Body());
    lblClose->setWordWrap(true);
    BodyLayout()->addWidget(lblClose);
    // The export has its own button, and actOkExecute accepts the dialog itself when it succeeds.
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));

    connect(sbtnSelect, &QPushButton::clicked, actSelect, &QAction::trigger);
    connect(actSelect, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actSelectExecute(); }); });
    connect(actOk2, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actDeleteExecute(); }); });
    connect(actAll, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actAllExecute(); }); });
}

// Fetches the report template to a temporary path and returns its first row. Taking the titles
// from the template lets their wording change on the server, but WriteRow's column numbers are
// fixed, so the order has to stay.
QStringList TXsTZDCForm::TemplateTitles()
{
    QString serverDir, cached, temp;
    MBDataModule->GetReportPaths(serverDir, cached, kTemplate, QString(), temp);
    TExcelSheet sheet;
    try {
        FetchTemplateFile(serverDir, cached, temp);
        sheet = ReadExcelSheet(temp);
    } catch (const AppError&) {
        throw AppError(QStringLiteral("在服务器上找不到模板文件'%1'，请咨询技术支持人员是否存在此文件。").arg(cached));
    }
    QStringList titles;
    // Sheet columns count from 1. An empty title is kept, because dropping it would shift the
    // titles after it to the left.
    for (int c = 1; c <= sheet.ColCount(); ++c)
        titles << sheet.Cell(1, c);
    return titles;
}

void TXsTZDCForm::actSelectExecute()
{
    // The folder the workbooks go to; the save dialog opens there.
    const QString folder = UiSeams::GetExistingDirectory(this, QStringLiteral("选择路径"), edtPathName->text());
    // A cancelled dialog returns an empty path; the stored folder is kept.
    if (folder.isEmpty())
        return;
    edtPathName->setText(folder);
    QSettings settings = ClientSettings();
    settings.setValue(kPathKey, folder);
}

void TXsTZDCForm::actOkExecute()
{
    // The buttons share one parent, so exactly one scope applies; the school is what remains when
    // neither class nor grade is checked.
    const int op = rbClass->isChecked() ? dc::Class : rbGrade->isChecked() ? dc::Grade : dc::School;
    // The data is loaded before the file is asked for, so a server error shows up before the user
    // has chosen a name.
    Data.Load(op, m_school, m_grade, m_class);
    Data.Items = TXsTZDCDataModule::ItemRows(m_config);
    // A file name is always proposed: in the chosen folder, or in the home folder before one was chosen.
    const QString folder = edtPathName->text().isEmpty() ? QDir::homePath() : edtPathName->text();
    const QString start = QDir(folder).filePath(QStringLiteral("xsstsz.xlsx"));
    QString file = UiSeams::GetSaveFileName(this, QStringLiteral("导出"), start, QStringLiteral("EXCEL文件(*.xlsx)"));
    if (file.isEmpty())
        return;
    // A name typed without the extension gets it: "a" becomes "a.xlsx", and "a.xls" becomes
    // "a.xls.xlsx".
    if (!file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");
    // Read before the progress display starts, so a missing template is reported without one.
    const QStringList titles = TemplateTitles();
    TProgressRun run(Data.cdsXsStsz.RecordCount(), true);
    const bool done = Data.Write(file, titles, [](int n) {
        // Without a progress form the test gives false, which means go on; true comes from
        // ProgressStep and stops the export.
        return ProgressForm && ProgressForm->ProgressStep(n, QStringLiteral("正在导出第%1条数据").arg(n));
    });
    // After a stop the dialog stays open, so the user can change the scope or start again.
    if (!done)
        return;
    // The user learns how many went out before the dialog closes.
    UiSeams::MessageDlg(QStringLiteral("导出完成，共%1人。").arg(Data.cdsXsStsz.RecordCount()), CcUi::mtInformation);
    accept();
}

// Both delete buttons come here; the flag adds prjzb, the item table, to the tables named and
// changes the wording to match.
void TXsTZDCForm::AskDelete(bool AWithItems)
{
    // That software's database cannot be written from here: nothing is deleted, so nothing is
    // asked; the user is told what to delete in that software.
    const QString tables = AWithItems ? QStringLiteral("prjzb、stu_main、stu_objectdata、stu_report、stu_resultdata")
                                      : QStringLiteral("stu_main、stu_objectdata、stu_report、stu_resultdata");
    const QString what = AWithItems ? QStringLiteral("已导入的全部测试数据和测试项目") : QStringLiteral("已导入的全部测试数据");
    // The three texts are passed to one arg call, which fills both places of %1 with the
    // software's name and does not look for markers inside the inserted texts.
    UiSeams::MessageDlg(QStringLiteral("本系统不能修改“%1”的数据库，没有删除任何数据。\r\n\r\n请在“%1”中删除%2(数据表%3)，再导入本系统导出的工作簿。")
                            .arg(kSoftware, what, tables),
                        CcUi::mtInformation);
}

void TXsTZDCForm::actDeleteExecute() { AskDelete(false); }

void TXsTZDCForm::actAllExecute() { AskDelete(true); }

// Runs the dialog modally and returns nothing; the user has already been told the result inside
// it.
void ShowXsTZDC(TClientDataSet& AConfig, const QString& ASchool, const QString& AGrade, const QString& AClass)
{
    TXsTZDCForm form(AConfig, ASchool, AGrade, AClass);
    UiSeams::ExecModal(form);
}
