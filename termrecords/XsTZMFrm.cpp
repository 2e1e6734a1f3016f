/*
 * Runs the page where a student's yearly fitness results are entered and a class's results are
 * queried. A static description supplies the fields, query columns and open call; the form adds
 * two item panels, one for grade codes starting with 1 and one for the rest. Choosing a student
 * loads the item settings, shows the matching panel, reads the record or appends one with presets,
 * and then unlocks the edits whose items apply. Saving posts the record, which checks each
 * editable result, then stores and reloads it. The helper methods read the current node and the
 * visible panel, so both must be settled before they run.
 */
#include "termrecords/XsTZMFrm.h"
#include "termrecords/TermRecordFrm.h"
#include "termrecords/XsTZBzFrm.h"
#include "termrecords/XsTZCfgFrm.h"
#include "termrecords/XsTZDCFrm.h"
#include "termrecords/XsTZSgtzFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/DataFormUtils.h"
#include "exchange/ImportTZFrm.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/XsInfoFrm.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Fitness.h"
#include "protocol/HealthRules.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"
#include "shell/DescribedPages.h"
#include "shell/NaviDm.h"
#include "shell/PageDesc.h"
#include "shell/SelectUserOneFrm.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;
namespace pf = protocol::fitness;
namespace stsz = protocol::open_xs_stsz;

// The import kind of an item's column: decimal, whole number, minutes'seconds.
int ImportKind(const pf::Item& item)
{
    // Any type other than Decimal and Whole falls to the minutes'seconds kind, so a new item type
    // needs its own case here if it is not a time.
    switch (item.Type) {
    case pf::Decimal: return 4;
    case pf::Whole: return 5;
    default: return 15;
    }
}

// Labels of the score and grade fields live as long as the description.
struct TItemLabels {
    std::string Score;
    std::string Grade;
};
// Built once at the first call and indexed like pf::kItems: entry i belongs to item i.
// FitnessFields hands out c_str pointers into these strings, so the vector must not be added to,
// reordered or cleared afterwards.
std::vector<TItemLabels>& Labels()
{
    static std::vector<TItemLabels> labels = [] {
        std::vector<TItemLabels> l;
        for (const pf::Item& item : pf::kItems)
            l.push_back({std::string(item.Name) + "分值", std::string(item.Name) + "等级"});
        return l;
    }();
    return labels;
}
// Field names of the scores and grades, two for each catalogue item whether it is scored or not:
// item i has its score at 2*i and its grade at 2*i+1, so the item at index 2 uses entries 4 and 5.
// The same lifetime rule holds as for Labels, because the descriptions point into these strings.
std::vector<std::string>& ScoreNames()
{
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const pf::Item& item : pf::kItems) {
            n.push_back(std::string(item.Code) + "_FZ");
            n.push_back(std::string(item.Code) + "_DJ");
        }
        return n;
    }();
    return names;
}

// Puts the record's field list together in three steps: the fixed fields, then one result field
// per catalogue item with its score and grade fields if it is scored, then the audit, calculated
// and student name fields.
std::vector<teqa::FieldDesc> FitnessFields()
{
    std::vector<teqa::FieldDesc> fields{{"ID", "", ftInteger, 0, ffHidden},
                                        {"XH", "学号", ftString, 21, ffHidden},
                                        {"NJM", "", ftString, 2, ffHidden},
                                        {"SXM", "", ftString, 6, ffHidden},
                                        {"BS", "", ftString, 1, ffHidden},
                                        {"ISSEND", "", ftString, 1, ffHidden},
                                        {"GUID_ID", "", ftString, 36, ffHidden},
                                        {"XN", "学年", ftString, 9},
                                        {"XQ", "学期", ftString, 2},
                                        {"LRXXMC", "录入学校名称", ftString, 60},
                                        {"TYJS", "体育教师", ftString, 30, 0, 0},
                                        {"BZR", "班主任", ftString, 30, 0, 0},
                                        {"BZ", "备注", ftString, 200, 0, 0},
                                        {"JJFSM", "奖惩项目", ftString, 100, 0, 7},
                                        {"JJFM", "奖惩项目", ftString, 50},
                                        {"JJFFZ", "奖惩分值", ftString, 10, ffHidden},
                                        {"XNDF", "学年得分", ftString, 10},
                                        {"JFDJSM", "学年评定", ftString, 20},
                                        {"SGTZ_FZ", "身高体重分值", ftString, 10},
                                        {"SGTZ_DJ", "身高体重等级", ftString, 10}};
    int i = 0;
    for (const pf::Item& item : pf::kItems) {
        fields.push_back({item.Code, item.Caption, ftString, 10, 0, ImportKind(item)});
        if (item.Scored) {
            fields.push_back({ScoreNames()[2 * i].c_str(), Labels()[i].Score.c_str(), ftString, 10});
            fields.push_back({ScoreNames()[2 * i + 1].c_str(), Labels()[i].Grade.c_str(), ftString, 10});
        }
        // Counted for unscored items too. Moving this into the block above would shift the names
        // and labels of every item that follows an unscored one.
        ++i;
    }
    // auditFields takes the list built so far and its result replaces it, so the calculated and
    // student fields added below do not pass through it.
    fields = teqa::auditFields(fields);
    for (const char* calc : {"SFZCalc", "XJFHCalc", "BNBHCalc"})
        fields.push_back({calc, "", ftString, 30, ffCalculated | ffHidden});
    fields.push_back({"XMCalc", "姓名", ftString, 30, ffCalculated});
    fields.push_back({"XBCalc", "性别", ftString, 4, ffCalculated});
    for (const auto& [name, label] : {std::pair{"BNBH", "班内编号"}, {"XM", "姓名"}, {"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"}})
        fields.push_back({name, label});
    return fields;
}

// The query sheet: the student, the year's total, then result, score and grade of each item.
std::vector<teqa::ColumnDesc> QueryColumns()
{
    std::vector<teqa::ColumnDesc> columns{{"BNBH"}, {"XM"}, {"XNDF"}, {"JFDJSM"}, {"ShengGao", "身高"}, {"TiZhong", "体重"},
                                          {"SGTZ_FZ"}, {"SGTZ_DJ"}};
    // The items in the order the year's results are read, not the catalogue's, under the sheet's
    // short titles.
    static const std::pair<const char*, const char*> items[] = {
        {"FHL", "肺活量"},     {"LWTQQ", "坐位体前屈"}, {"M50", "50米"},     {"WL", "握力"},        {"YWQZ", "仰卧起坐"},
        {"TJSY", "台阶试验"},  {"LDTY", "立定跳远"},    {"M1000", "1000米"}, {"M800", "800米"},     {"M508", "50*8往返跑"},
        {"M400", "400米"},     {"TS", "跳绳"},          {"TJZ", "踢毽子"},   {"TSB", "投沙包"},     {"LQYQ", "篮球运球"},
        {"ZQYQ", "足球运球"},  {"PQDQ", "排球垫球"},    {"YTXS", "引体向上"}, {"ZSXQ", "掷实心球"}, {"M252", "25*2"},
        {"ZQDQ", "足球颠球"}};
    // Each code must exist in pf::kItems, since its index there is taken by pointer difference and
    // then used to find the two names in ScoreNames. The score and grade columns are added without
    // a look at Scored, so an item listed here should be a scored one.
    for (const auto& [code, title] : items) {
        const auto i = pf::FindItem(code) - pf::kItems;
        columns.push_back({code, title});
        columns.push_back({ScoreNames()[2 * i].c_str()});
        columns.push_back({ScoreNames()[2 * i + 1].c_str()});
    }
    for (const char* f : {"JJFM", "BZ", "BZR", "TYJS", "XN", "XQ", "LRR", "LRRQ", "XGR", "XGRQ", "SFZ", "XJFH", "LRXXMC"})
        columns.push_back({f});
    return columns;
}

// Built during static initialisation. The name and label lists are function statics, made when
// FitnessFields first asks for them, so they exist in time and outlive the pointers kept here. The
// order of the Open arguments is the order in which the open call receives them.
const teqa::PageDesc kFitness = {
    .DataSet = "cdsXsTZ",
    .TableName = "XS_STSZ",
    .Fields = FitnessFields(),
    .Edits = {{"cdbeXB", "XBCalc", "性别", EditKind::Text, "", -1, 2},
              {"cdbeBZR", "BZR", "班主任", EditKind::Text, "", 0, 0},
              {"cdbeTYJS", "TYJS", "体育教师", EditKind::Text, "", 0, 1},
              {"cdbeSG", "ShengGao", "身高(厘米)", EditKind::Text, "", 1, 0},
              {"cdbeTZ", "TiZhong", "体重(公斤)", EditKind::Text, "", 1, 1},
              {"cdbeSGTZFZ", "SGTZ_FZ", "分值", EditKind::Text, "", 2, 0},
              {"cdbeSGTZDJ", "SGTZ_DJ", "等级", EditKind::Text, "", 2, 1},
              {"cdbeXNDF", "XNDF", "学年总分", EditKind::Text, "", 3, 1},
              {"cdbePJDJ", "JFDJSM", "评定等级", EditKind::Text, "", 3, 2},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 4, 0, 3}},
    .Columns = {{"XMCalc"}},
    .QueryColumns = QueryColumns(),
    .Open = {&stsz::Proc,
             {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Student, Arg::Grade, Arg::Empty, Arg::Empty, Arg::Empty,
              Arg::Empty, Arg::Empty}},
};
// Enters the description under the form's class name, together with the two read operations used
// by OpenRecords: the single record and the class list.
const teqa::DescribedPageEntry kFitnessPage("TXsTZManForm", kFitness, {stsz::Record, stsz::Class});

// A result edit takes as many characters as its item allows, not the record field's width: the
// edit takes the field's width again at every entry, so the item's is given back there.
void KeepLength(TCcDBEdit* AEdit, int ALength)
{
    // The property has two uses: it holds the current length, and its presence shows that the
    // handler is already installed. The handler reads the property at each entry instead of
    // capturing ALength, so a later call with another length, as ApplyLayout makes for the dribble
    // row, takes effect without a second handler. The test must therefore come before setProperty.
    static const char* const kLength = "itemLength";
    if (!AEdit->property(kLength).isValid())
        AEdit->OnBeforeEnter = [AEdit](QObject*, bool&) { AEdit->SetEditLength(AEdit->property(kLength).toInt()); };
    AEdit->setProperty(kLength, ALength);
    AEdit->SetMaxLength(ALength);
}

// A row of an item panel: caption, field, key set, length. The rows that change with the grade or
// the sex carry their first layout here (ApplyLayout sets them).
struct TPanelRow {
    const char* Caption;
    const char* Field;
    TKeySet Keys;
    int Length;
};
// The order is the order on screen and also an index: kThrowRow and kDribbleRow below address rows
// by position. Inserting or moving a row above them means changing those constants too.
const TPanelRow kPrimaryRows[] = {
    {"坐位体前屈(厘米)", "LWTQQ", ksNone, 4}, {"50米跑(秒)", "M50", ksReal, 4},
    {"立定跳远(厘米)", "LDTY", ksReal, 3},    {"肺活量(毫升)", "FHL", ksNumber, 4},
    {"台阶试验", "TJSY", ksNumber, 3},        {"50*8往返跑(分'秒)", "M508", ksNone, 5},
    {"400米跑(分'秒)", "M400", ksNone, 5},    {"25*2往返跑(秒)", "M252", ksReal, 4},
    {"仰卧起坐(次/分钟)", "YWQZ", ksNumber, 3}, {"握力(公斤)", "WL", ksReal, 5},
    {"投沙包(米)", "TSB", ksReal, 5},         {"跳绳(次/分钟)", "TS", ksReal, 5},
    {"30秒踢键子(次)", "TJZ", ksNumber, 2},   {"足球颠球(次)", "ZQDQ", ksReal, 5},
    {"排球垫球(次)", "PQDQ", ksReal, 5},
};
// Position, counted from 0, of the row that ApplyLayout switches between TSB and ZSXQ; kDribbleRow
// is the one it switches between TJZ and LQYQ. Row 11, the skipping rope, lies between them and
// stays as it is.
constexpr int kThrowRow = 10;
constexpr int kDribbleRow = 12;
const TPanelRow kSecondaryRows[] = {
    {"坐位体前屈(厘米)", "LWTQQ", ksNone, 5},      {"50米跑(秒)", "M50", ksReal, 4},
    {"立定跳远(厘米)", "LDTY", ksReal, 4},         {"肺活量(毫升)", "FHL", ksNumber, 4},
    {"台阶试验", "TJSY", ksNumber, 2},             {"1000米(男)(分'秒)", "M1000", ksNone, 4},
    {"引体向上(次)", "YTXS", ksNumber, 2},         {"握力(公斤)", "WL", ksReal, 4},
    {"跳绳(次/分钟)", "TS", ksNumber, 3},          {"篮球运球(秒)", "LQYQ", ksReal, 4},
    {"足球运球(秒)", "ZQYQ", ksReal, 4},           {"排球垫球(次)", "PQDQ", ksNumber, 2},
    {"掷实心球(米)", "ZSXQ", ksReal, 4},
};
// Positions in kSecondaryRows of the two rows that depend on the sex: row 5 switches between M1000
// and M800, row 6 between YTXS and YWQZ. The table holds the boys' variant as the first binding.
constexpr int kRunRow = 5;
constexpr int kStrengthRow = 6;

TCcDBEdit* NewEdit(QWidget* parent, const QString& name, int width)
{
    auto* edit = new TCcDBEdit(parent);
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    return edit;
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// Turns the described page into the entry form: it adapts the base page, builds the item panels
// and adds the page actions with their enabling conditions. cdsXsTZ is a reference to the data set
// made by the base class from kFitness, so it can only be bound once the base is constructed.
TXsTZManForm::TXsTZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase4Form(AControlForm, AIndex, ASheet, &kFitness), cdsXsTZ(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlClass | nlStudent;
    FilterStudent = false;
    pgcMain->setTabText(1, QStringLiteral("按学年查询"));
    cobXQ->hide();
    // The entry sheet holds one record, which comes into being by saving and is not deleted here.
    dbgResult->hide();
    HideBaseActions({actInsert, actDelete}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete}, [] { return false; });

    BuildItemPanels();
    // Five characters are enough for one decimal place, as in 172.5.
    for (const char* measure : {"cdbeSG", "cdbeTZ"}) {
        Edit(measure)->SetKeySet(ksReal);
        KeepLength(Edit(measure), 5);
    }

    // Both conditions are evaluated again whenever an action's state is asked for, not just now.
    // The actions capture entry by value, because this local variable is gone once the constructor
    // returns.
    const auto entry = [this] { return !QuerySheetShown() && cdsXsTZ.Active(); };
    const auto student = [this] { return CurNode.Level == 3; };
    EnableWhen(actSave, [this, entry] { return entry() && HasUnsavedChanges(); });
    actBZR = AddPageAction(QStringLiteral("..."), QStringLiteral("选择班主任"), [this] { actTeacherExecute("BZR"); }, entry);
    actTYJS = AddPageAction(QStringLiteral("..."), QStringLiteral("选择体育教师"), [this] { actTeacherExecute("TYJS"); }, entry);
    teqa::placeBeside(Edit("cdbeBZR"), ActionButton(actBZR, pnlData));
    teqa::placeBeside(Edit("cdbeTYJS"), ActionButton(actTYJS, pnlData));
    // Besides a student node this needs an unlocked height edit. UpdatePanelState leaves that edit
    // locked when the student's sex is not set, and the calculation is then not offered either.
    actSGTZFHL = AddPageAction(QStringLiteral("..."), QStringLiteral("计算身高体重肺活量的分值和等级"), &TXsTZManForm::actSGTZFHLExecute,
                               [this, entry] { return entry() && CurNode.Level == 3 && !Edit("cdbeSG")->ReadOnly(); });
    QPushButton* btnSGTZ = ActionButton(actSGTZFHL, pnlData);
    btnSGTZ->setObjectName(QStringLiteral("btnSGTZ"));
    teqa::placeBeside(Edit("cdbeTZ"), btnSGTZ);

    // Not offered while changes are unsaved, because actImportExecute closes the record after a
    // successful import and typed values would be lost with it.
    actImport = AddPageAction(QStringLiteral("导入"), QStringLiteral("从Excel中导入数据"), &TXsTZManForm::actImportExecute,
                              [this, entry] { return entry() && !HasUnsavedChanges(); }, OnFuncPanel);
    actImport->setObjectName(QStringLiteral("actImport"));
    actExport = AddPageAction(QStringLiteral("导出"), QStringLiteral("导出到体卫司软件"), &TXsTZManForm::actExportExecute,
                              [this] { return CurNode.Level >= 2 && !HasUnsavedChanges(); }, OnFuncPanel);
    actExport->setObjectName(QStringLiteral("actExport"));
    actPrint = AddPageAction(QStringLiteral("表格打印"), QStringLiteral("打印学生体质健康标准登记卡"), &TXsTZManForm::actPrintExecute,
                             student, OnFuncPanel);
    actHistory = AddPageAction(QStringLiteral("查看学生"), QStringLiteral("查看历史数据"), &TXsTZManForm::actHistoryExecute,
                               student, OnFuncPanel);
    actConfig = AddPageAction(QStringLiteral("选测项目设置"), QString(), &TXsTZManForm::actConfigExecute,
                              [this] { return !QuerySheetShown() && CurNode.Level >= 1 && !HasUnsavedChanges(); }, OnFuncPanel);
    actSgbztzCx = AddPageAction(QStringLiteral("身高标准查询"), QStringLiteral("查询身高体重标准"),
                                [this] { ShowXsTZSgbz(CurNode.Level1Code); }, {}, OnFuncPanel);
    actXmbzCx = AddPageAction(QStringLiteral("项目标准查询"), QStringLiteral("查询各年级项目标准"),
                              [this] { ShowXsTZCsbz(CurNode.Level1Code); }, {}, OnFuncPanel);
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actHistory->setObjectName(QStringLiteral("actHistory"));
    actConfig->setObjectName(QStringLiteral("actConfig"));
}

// Builds the bonus box and the two item panels in one scroll area. It has to run in the
// constructor before anything that walks m_xx or m_zx, because ApplyLayout addresses their rows by
// fixed index.
void TXsTZManForm::BuildItemPanels()
{
    // The bonus item beside the year's total: its texts come from the code table.
    auto* lblJJF = new QLabel(QStringLiteral("奖惩项目"), pnlData);
    dcbJJF = new TDBComboBox(pnlData);
    dcbJJF->setObjectName(QStringLiteral("dcbJJF"));
    dcbJJF->SetDataField(QStringLiteral("JJFSM"));
    // Only a text of the code table carries the code and score the year's total counts.
    dcbJJF->SetListOnly(true);
    const QRect cell = teqa::cellRect(4, 0);
    dcbJJF->setGeometry(cell);
    lblJJF->setGeometry(cell.left() - 70, cell.top(), 66, cell.height());
    lblJJF->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlData->setMinimumHeight(pnlData->minimumHeight());

    sbxItems = new QScrollArea(tabMain);
    sbxItems->setObjectName(QStringLiteral("sbxItems"));
    sbxItems->setWidgetResizable(true);
    auto* holder = new QWidget(sbxItems);
    auto* column = new QVBoxLayout(holder);
    // Makes one panel from a row table and records its edits in out, in table order, so that
    // out[i] matches rows[i]. Object names combine the panel's name and the index: the third
    // primary row gives cdbepnlXX_2 for the result, cdbeFZpnlXX_2 for the score and cdbeDJpnlXX_2
    // for the grade.
    const auto build = [this, holder, column](const char* name, const TPanelRow* rows, int count, std::vector<TItemRow>& out) {
        auto* panel = new QWidget(holder);
        panel->setObjectName(QLatin1String(name));
        auto* grid = new QGridLayout(panel);
        int c = 0;
        for (const char* head : {"项  目", "成  绩", "分  值", "等级分"})
            grid->addWidget(new QLabel(QString::fromUtf8(head), panel), 0, c++);
        for (int i = 0; i < count; ++i) {
            TItemRow row;
            row.Caption = new QLabel(panel);
            const QString prefix = QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
            row.Result = NewEdit(panel, QStringLiteral("cdbe") + prefix, 100);
            row.Score = NewEdit(panel, QStringLiteral("cdbeFZ") + prefix, 70);
            row.Grade = NewEdit(panel, QStringLiteral("cdbeDJ") + prefix, 70);
            row.Result->SetKeySet(rows[i].Keys);
            KeepLength(row.Result, rows[i].Length);
            BindRow(row, QString::fromUtf8(rows[i].Caption), QLatin1String(rows[i].Field));
            // Grid row 0 holds the headings, so table row i goes to grid row i + 1.
            grid->addWidget(row.Caption, i + 1, 0);
            grid->addWidget(row.Result, i + 1, 1);
            grid->addWidget(row.Score, i + 1, 2);
            grid->addWidget(row.Grade, i + 1, 3);
            out.push_back(row);
        }
        // An empty fifth column takes up the spare width, which keeps the four real columns
        // together at the left.
        grid->setColumnStretch(4, 1);
        column->addWidget(panel);
        return panel;
    };
    pnlXX = build("pnlXX", kPrimaryRows, int(std::size(kPrimaryRows)), m_xx);
    pnlZx = build("pnlZx", kSecondaryRows, int(std::size(kSecondaryRows)), m_zx);
    pnlZx->hide();
    column->addStretch(1);
    // Set after the holder has its layout, as QScrollArea requires; the scroll area then owns the
    // holder and, through it, both panels.
    sbxItems->setWidget(holder);
    // The cast relies on tabMain having a vertical box layout. The stretch of 1 gives the items
    // the height that the other widgets leave over.
    static_cast<QVBoxLayout*>(tabMain->layout())->addWidget(sbxItems, 1);
}

// Points a row's three edits at one item by deriving the field names: M1000 gives M1000, M1000_FZ
// and M1000_DJ. These suffixes must match those in ScoreNames. The key set and length are not
// touched, so a caller that needs others sets them itself.
void TXsTZManForm::BindRow(TItemRow& ARow, const QString& ACaption, const QString& AField)
{
    ARow.Caption->setText(ACaption);
    ARow.Result->SetDataField(AField);
    ARow.Score->SetDataField(AField + QStringLiteral("_FZ"));
    ARow.Grade->SetDataField(AField + QStringLiteral("_DJ"));
}

// Fills the bonus list from the code table. The list stays empty if the data module, the table or
// its open data set is absent, and since the box accepts list texts only, no bonus can then be
// chosen.
void TXsTZManForm::AfterOpen()
{
    if (TDataSource* jjf = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("JJF")) : nullptr) {
        if (TClientDataSet* codes = jjf->DataSet(); codes && codes->Active()) {
            for (codes->First(); !codes->Eof(); codes->Next())
                dcbJJF->addItem(FieldText(*codes, "JJFSM"));
        }
    }
    TManBase4Form::AfterOpen();
}

// The one gateway for this page's server reads; AOp selects what comes back: record, class list,
// presets, measures, item settings or item table. All other values are taken from the node and
// term current at the time of the call, so CurNode must already be the node wanted.
QByteArray TXsTZManForm::OpenStsz(int AOp, const QString& ASchoolYear)
{
    return teqa::openProc(stsz::Proc, AOp,
                          protocol::Values<stsz::Proc>{{"school", CurNode.Level1Code}, {"class", CurNode.Level2Code},
                                                       {"year", ASchoolYear}, {"term", CurrentTerm()},
                                                       {"student", CurNode.Level3Code}, {"grade", CurNode.GradeCode},
                                                       {"name", SysInfo.UserName}, {"date", SysInfo.ServerDate}});
}

void TXsTZManForm::OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString&)
{
    // Page number 1 here means the entry sheet with its single record, whereas tab index 1 in the
    // constructor is the query sheet.
    AData = OpenStsz(APageNo == 1 ? stsz::Record : stsz::Class, ASchoolYear);
}

bool TXsTZManForm::NeedsLoad(TClientDataSet* ADataSet) const
{
    // The entry sheet holds the one student shown; the query sheet a class.
    if (!QuerySheetShown())
        return true;
    // Moving between students of the same class keeps the list already loaded; another school or
    // class, or a closed data set, causes a new read.
    return !ADataSet || !ADataSet->Active() || CurNode.Level1Code != LoadedNode.Level1Code
        || CurNode.Level2Code != LoadedNode.Level2Code;
}

QString TXsTZManForm::NodePanelCaption() const { return oneRecordCaption(*this, NodeCaption); }

// On the entry sheet a node that is not a student has no record to show, so the previous student's
// is closed instead of staying on screen.
void TXsTZManForm::LoadNode()
{
    if (!QuerySheetShown() && CurNode.Level != 3) {
        cdsXsTZ.Close();
        return;
    }
    ReloadData();
}

// Loads the sheet in a fixed order: item settings, choice of panel, the base class's read, change
// handlers, binding, and last a new row if the read found none. The settings come first because
// the later steps ask which items apply.
void TXsTZManForm::ReloadData()
{
    if (!QuerySheetShown() && CurNode.Level == 3) {
        LoadItemConfig();
        // The panel of the stage; the one hidden is unbound, so that its fields are not edited.
        const bool primary = CurNode.GradeCode.startsWith(QLatin1Char('1'));
        // Switched before the base class's reload, because DataEdits, ItemEdit and the binding
        // below tell the stage by whether pnlXX is visible.
        pnlXX->setVisible(primary);
        pnlZx->setVisible(!primary);
    }
    TManBase4Form::ReloadData();
    if (QuerySheetShown() || CurNode.Level != 3)
        return;
    // A decimal result shows one decimal place as soon as it is entered, as the server keeps it;
    // the record's fields are made anew by every load.
    for (const pf::Item& item : pf::kItems) {
        TField* field = item.Type == pf::Decimal ? cdsXsTZ.FindField(QLatin1String(item.Code)) : nullptr;
        if (!field)
            continue;
        // Assigned only when the text differs. If the assignment raises the event again, the
        // second pass finds the text already in its final form and stops, so the handler does not
        // call itself endlessly.
        field->OnChange = [](TField& AField) {
            const QString shown = pf::OneDecimal(AField.AsString());
            if (shown != AField.AsString())
                AField.SetAsString(shown);
        };
    }
    BindDataSource(pnlXX->isVisible() ? pnlZx : pnlXX, nullptr);
    BindDataSource(pnlXX->isVisible() ? pnlXX : pnlZx, DescribedSource());
    if (!cdsXsTZ.IsEmpty())
        return;
    // A student without a record this year: a new row with the presets, counted as unchanged.
    SetLoadedNode(&CurNode);
    cdsXsTZ.Append();
    // The hooks are taken off after Append, not before it: Append must still reach
    // DataSetAfterInsert, which fills in the presets, while the Post that follows is not an edit
    // by the user.
    UnhookDataSet(&cdsXsTZ);
    cdsXsTZ.Post();
    RehookDataSet(&cdsXsTZ, true);
}

// Fills a new row in two reads that share RecordDefaults: first teachers and bonus, then the
// health check's measures. The second SetData replaces the first result, so each must be copied
// before the next read. A read without rows leaves its fields as they were.
void TXsTZManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase4Form::DataSetAfterInsert(DataSet);
    RecordDefaults.SetData(OpenStsz(stsz::Presets, CurrentSchoolYear()));
    if (teqa::hasRows(RecordDefaults))
        CopySelectedFields(RecordDefaults, DataSet, {QStringLiteral("TYJS"), QStringLiteral("BZR"), QStringLiteral("JJFSM"), QStringLiteral("JJFFZ")});
    RecordDefaults.SetData(OpenStsz(stsz::Measures, CurrentSchoolYear()));
    if (teqa::hasRows(RecordDefaults))
        CopySelectedFields(RecordDefaults, DataSet, ExaminationFields());
}

// Names the fields that may be taken from a health check: height and weight in every case, lung
// capacity under a condition. Used for the presets of a new row and for the values returned by the
// calculation dialog, so both follow the same rule.
QStringList TXsTZManForm::ExaminationFields()
{
    // The lung capacity of the health check is carried over only where it is one of the pupil's
    // items: the server refuses a value for an item that does not apply.
    LoadItemConfig();
    const QString sex = NaviDataModule ? NaviDataModule->GetStudentXbm(CurNode.Level3Code) : QString();
    QStringList fields{QStringLiteral("ShengGao"), QStringLiteral("TiZhong")};
    if (FitnessItemApplies(ItemConfig, CurNode.GradeCode, sex, QStringLiteral("FHL")))
        fields << QStringLiteral("FHL");
    return fields;
}

// Keeps the settings already loaded as long as they contain a row of the current school; a
// different school or an empty result leads to a new read. Callers may therefore call this freely
// before each use of ItemConfig.
void TXsTZManForm::LoadItemConfig()
{
    if (teqa::hasRows(ItemConfig) && ItemConfig.Locate(QStringLiteral("XXDM"), CurNode.Level1Code))
        return;
    ItemConfig.SetData(OpenStsz(stsz::Config, CurrentSchoolYear()));
}

// Read once and kept while the set is open, since the item rules are looked up for each edit at
// every post.
void TXsTZManForm::LoadItemTable()
{
    if (!ItemTable.Active())
        ItemTable.SetData(OpenStsz(stsz::Items, CurrentSchoolYear()));
}

// The edits that belong to the record now shown: those of the upper panel plus the rows of the
// visible item panel. The hidden panel is left out, so its edits are neither unlocked by
// UpdatePanelState nor checked before a post.
QList<TCcDBEdit*> TXsTZManForm::DataEdits() const
{
    QList<TCcDBEdit*> edits = pnlData->findChildren<TCcDBEdit*>();
    for (const TItemRow& row : pnlXX->isVisible() ? m_xx : m_zx)
        edits << row.Result << row.Score << row.Grade;
    return edits;
}

// Finds the result edit bound to a field, ignoring case, in the visible panel only. Returns null
// when no row there shows the item, for example M800 while the boys' layout is set.
TCcDBEdit* TXsTZManForm::ItemEdit(const QString& AField) const
{
    for (const TItemRow& row : pnlXX->isVisible() ? m_xx : m_zx)
        if (SameText(row.Result->DataField(), AField))
            return row.Result;
    return nullptr;
}

// Binds the rows that vary with sex or grade. Sex code 0 gives the boys' run and strength items
// and any other code the girls'. Grades 11 and 12 get TSB and TJZ, while grade 13 gets ZSXQ and
// LQYQ. This must precede the unlocking in UpdatePanelState, which judges each edit by the field
// it is bound to.
void TXsTZManForm::ApplyLayout(const QString& ASex)
{
    const bool boy = ASex == QLatin1String("0");
    BindRow(m_zx[kRunRow], boy ? QStringLiteral("1000米(男)(分'秒)") : QStringLiteral("800米(女)(分'秒)"),
            boy ? QStringLiteral("M1000") : QStringLiteral("M800"));
    BindRow(m_zx[kStrengthRow], boy ? QStringLiteral("引体向上(次)") : QStringLiteral("仰卧起坐(次/分钟)"),
            boy ? QStringLiteral("YTXS") : QStringLiteral("YWQZ"));
    const bool early = CurNode.GradeCode == QLatin1String("11") || CurNode.GradeCode == QLatin1String("12");
    BindRow(m_xx[kThrowRow], early ? QStringLiteral("投沙包(米)") : QStringLiteral("掷实心球(米)"),
            early ? QStringLiteral("TSB") : QStringLiteral("ZSXQ"));
    BindRow(m_xx[kDribbleRow], early ? QStringLiteral("30秒踢键子(次)") : QStringLiteral("篮球运球(秒)"),
            early ? QStringLiteral("TJZ") : QStringLiteral("LQYQ"));
    TCcDBEdit* dribble = m_xx[kDribbleRow].Result;
    // The two items in this row are typed differently: a count of kicks is a whole number of at
    // most 2 digits, a dribbling time may have decimals and takes 4 characters. Key set and length
    // must change together with the field.
    dribble->SetKeySet(early ? ksNumber : ksReal);
    KeepLength(dribble, early ? 2 : 4);
}

// Decides what can be typed by locking everything first and then opening what applies. Each early
// return thus leaves the sheet read-only, as for a node that is not a student, a closed record or
// a student without a sex.
void TXsTZManForm::UpdatePanelState()
{
    if (QuerySheetShown())
        return;
    SetContainerReadOnly(pnlData, true, BtnFaceColor());
    SetContainerReadOnly(sbxItems->widget(), true, BtnFaceColor());
    if (CurNode.Level != 3 || !cdsXsTZ.Active())
        return;
    const QString sex = NaviDataModule ? NaviDataModule->GetStudentXbm(CurNode.Level3Code) : QString();
    if (sex.isEmpty()) {
        // A pending edit or insert is dropped, because without a sex it cannot be told which items
        // apply.
        if (cdsXsTZ.State() == dsEdit || cdsXsTZ.State() == dsInsert)
            cdsXsTZ.Cancel();
        // Told, and the panel stays read-only: the node itself is shown.
        const QString message = protocol::health::NoSexForFitness(CurNode.Level3Name);
        // Thrown inside Guard so that the message is reported there and control comes back to the
        // return below instead of leaving this method.
        UiSeams::Guard([&message] { throw AppError(message); });
        return;
    }
    ApplyLayout(sex);
    // Every edit is tested by its field name, including height, weight, scores and grades. Those
    // the rule does not accept simply keep the lock set above.
    for (TCcDBEdit* edit : DataEdits())
        if (FitnessItemApplies(ItemConfig, CurNode.GradeCode, sex, edit->DataField()))
            SetControlsReadOnly({edit}, false);
    // Teachers, bonus and remark are not test items, so they are opened for every student whose
    // sex is known, whatever the item settings say.
    SetControlsReadOnly({dcbJJF, Edit("cdbeBZR"), Edit("cdbeTYJS"), dmoMemo}, false);
}

// Runs before each hooked post: it derives the bonus's code and score, then checks the results. A
// failed check stops the post, so SaveData does not go on to store the record.
void TXsTZManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase4Form::DataSetBeforePost(DataSet);
    // The bonus's code and score follow its text.
    if (TDataSource* jjf = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("JJF")) : nullptr) {
        TClientDataSet* codes = jjf->DataSet();
        if (codes && codes->Active() && codes->Locate(QStringLiteral("JJFSM"), FieldText(DataSet, "JJFSM"))) {
            DataSet.FieldByName(QStringLiteral("JJFM"))->SetAsString(FieldText(*codes, "JJFM"));
            DataSet.FieldByName(QStringLiteral("JJFFZ"))->SetAsString(FieldText(*codes, "FS"));
        }
    }
    // Every value typed into an editable item is held to its item's rules before it is stored.
    for (TCcDBEdit* edit : DataEdits()) {
        // A locked edit holds nothing the user could have typed, and an unbound one has no field
        // to read, so neither is checked.
        if (edit->ReadOnly() || edit->DataField().isEmpty())
            continue;
        const QString text = FieldText(DataSet, edit->DataField().toLatin1().constData()).trimmed();
        if (pf::ClearedResult(text)) // stored as 0 and not tested, as the server keeps it
            continue;
        LoadItemTable();
        // An item without a row in the item table has no limits to be held to and is passed over.
        if (!ItemTable.Locate(QStringLiteral("CSXM"), edit->DataField(), loCaseInsensitive))
            continue;
        const QString fault = protocol::health::FitnessItemFault(FieldText(ItemTable, "CSXMSM"), FieldText(ItemTable, "DataType").toInt(),
                                                                 text, FieldText(ItemTable, "MMin").toInt(),
                                                                 FieldText(ItemTable, "MMax").toInt());
        // Check objects when its first argument is true, so any fault text stops the post; the
        // edit is passed along to identify where the fault lies.
        Check(!fault.isEmpty(), fault, edit);
    }
}

// Posts first, so that the checks run before anything is sent. The reload afterwards replaces the
// local row with what the server now holds for this student.
void TXsTZManForm::SaveData()
{
    if (cdsXsTZ.State() == dsEdit || cdsXsTZ.State() == dsInsert)
        cdsXsTZ.Post();
    StoreFitnessRecord(cdsXsTZ, CurNode.Level1Code, CurNode.Level3Code, CurNode.GradeCode);
    ReloadData();
    ShowBrowseState(&cdsXsTZ);
}

// Shared by both teacher buttons; AField says which name is filled. Cancelling the selection
// changes nothing, and a record already being edited is not put into edit state again.
void TXsTZManForm::actTeacherExecute(const char* AField)
{
    QString id, name;
    if (SelectUserOne(CurNode.Level1Code, CurNode.Level1Name, id, name) != QDialog::Accepted)
        return;
    if (cdsXsTZ.State() != dsEdit && cdsXsTZ.State() != dsInsert)
        cdsXsTZ.Edit();
    cdsXsTZ.FieldByName(QLatin1String(AField))->SetAsString(name);
}

void TXsTZManForm::actSGTZFHLExecute()
{
    QString height, weight, lung;
    if (ShowXsTzSgtz(CurNode.Level1Code, CurNode.Level2Code, CurNode.Level2Name, CurNode.Level3Code, CurNode.Level3Name,
                     CurNode.GradeCode, height, weight, lung)
        != QDialog::Accepted)
        return;
    // Fetched before the record enters edit state. If the dialog returns a lung capacity but FHL
    // is not among these fields, height and weight are still taken over and the lung value is left
    // out.
    const QStringList fields = ExaminationFields();
    if (cdsXsTZ.State() != dsEdit && cdsXsTZ.State() != dsInsert)
        cdsXsTZ.Edit();
    // A value not taken, or of an item the pupil is not tested on, leaves the record's own.
    for (const auto& [field, value] : {std::pair{"ShengGao", height}, {"TiZhong", weight}, {"FHL", lung}})
        if (!value.isEmpty() && fields.contains(QLatin1String(field)))
            cdsXsTZ.FieldByName(QLatin1String(field))->SetAsString(value);
}

void TXsTZManForm::actImportExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("警告：导入前请设置好选测项目，没选中的项目、未设置性别的学生将不被导入,一次只能导入一个年级的数据!\r\n是否继续?"),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Both tables are passed to the import dialog, which has no loading step here, so they must be
    // filled before it opens.
    LoadItemTable();
    LoadItemConfig();
    if (!ShowImportTZForm(ImeName, QStringLiteral("体育健康标准"), TableName, CurNode.GradeCode, NodeId, ItemConfig, ItemTable,
                          CurNode.Level1Name, CurNode.Level1Code, &cdsXsTZ, QStringLiteral("xsimport3.xls")))
        return;
    // The student shown may be among those imported.
    cdsXsTZ.Close();
    pgcMainChange();
}

void TXsTZManForm::actExportExecute()
{
    // The export dialog keeps a reference to ItemConfig instead of a copy, and the workbook's item
    // sheet is computed from it, so the settings of this school must be loaded first.
    LoadItemConfig();
    ShowXsTZDC(ItemConfig, CurNode.Level1Code, CurNode.GradeCode, CurNode.Level2Code);
}

void TXsTZManForm::actConfigExecute()
{
    // By the same rule as in DataSetBeforePost, a true condition is the refusal: school users get
    // the message and the dialog does not open.
    Check(protocol::IsSchoolUser(SysInfo.UserType), QString::fromUtf8(protocol::kNoOptionalItemsRight), nullptr);
    LoadItemConfig();
    // Saved choices change which items the student's panel offers.
    if (ShowXsTZConfig(ItemConfig, CurNode.Level1Code, CurNode.Level1Name, CurNode.GradeCode))
        ApplyNode();
}

// Offered on student nodes only, so the name and code passed on are those of a real selection.
// actPrintExecute relies on the same condition.
void TXsTZManForm::actHistoryExecute()
{
    ShowXsInfo(6, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"), CurNode.Level3Name,
               CurNode.Level3Code, QString());
}

void TXsTZManForm::actPrintExecute()
{
    ShowPrintTjConfig(5, QStringLiteral("学生体质健康标准登记卡"), CurNode.Level1Code, QStringLiteral("%"), QStringLiteral("%"), 23,
                      ImeName, QStringLiteral("01"), CurNode.Level3Code, CurNode.Level2Code, CurNode.Level2Name);
}
