/*
 * Keeps the classes of one grade for the session's year and term: lists them, proposes number and
 * name for a new one, checks an entry and sends it to the server. LoadData needs the school's
 * record that NodeArriving fetches; it reads the classes and narrows the shared class-type list to
 * what school and stage allow. DataSetAfterInsert fills a new row, DataSetBeforePost normalises
 * and checks it, SaveData posts, sends and reloads. These steps share School, the strip flags and
 * cdsBJBH, which must follow the rows because new numbers are drawn from it.
 */
#include "organisation/XxBJMFrm.h"

#include "organisation/OrganisationPages.h"
#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "organisation/XxZYDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "shell/SelectUserOneFrm.h"
#include "protocol/Organisation.h"
#include "protocol/Values.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace {

using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;
using teqa::ffLookup;

// The edit names are object names that the constructor, AfterOpen, ShowStrips and UpdatePanelState
// look up, and ShowStrips matches grid columns by field name, so a rename has to be made there
// too. BJBH's eight characters hold a four-digit entry year, a two-digit grade and a two-digit
// class. The type edits write the hidden codes BJLXM and FSBLXM, while the grid shows their lookup
// fields.
const teqa::PageDesc kClasses = {
    .DataSet = "cdsXxBJ",
    .TableName = "XX_BJ",
    .Fields = teqa::auditFields({{"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},        {"BJBH", "班级编号", ftString, 8},
                                 {"BJMC", "班级名称", ftString, 20},          {"NJM", "", ftString, 2, ffHidden},
                                 {"BJLXM", "", ftString, 2, ffHidden},
                                 {"BJLXLook", "班级类型", ftString, 20, ffLookup, -1, "BJLX"},
                                 {"XSS", "学生数", ftInteger},                {"XZ", "学制", ftInteger},
                                 {"ZYM", "", ftString, 6, ffHidden},          {"ZYSM", "专业", ftString, 40},
                                 {"BZRM", "班主任", ftString, 30},            {"SFBYB", "是否毕业班", ftString, 2},
                                 {"SFBY", "是否毕业", ftString, 2},           {"SFFSB", "是否复式班", ftString, 2},
                                 {"SFZYB", "是否职业班", ftString, 2},        {"FSBLXM", "", ftString, 1, ffHidden},
                                 {"FSBLXLook", "复式班类型", ftString, 20, ffLookup, -1, "FSBLX"},
                                 {"XN", "学年", ftString, 9},                 {"XQ", "学期", ftString, 2},
                                 {"BZ", "备注", ftString, 200},               {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},       {"GUID_ID", "", ftString, 36, ffHidden}}),
    .Edits = {{"cdbeBJMC", "BJMC", "班级名称", EditKind::Text, "", 0, 0},
              {"cdbeBJBH", "BJBH", "班级编号", EditKind::Text, "", 0, 1},
              {"cdbeBJLX", "BJLXM", "班级类型", EditKind::Code, "BJLX", 0, 2},
              {"cdbeBZRM", "BZRM", "班主任名", EditKind::Text, "", 1, 0},
              // The optional strips, each on its row: vocational, major, multi-grade.
              {"dckSFZYB", "SFZYB", "职业班", EditKind::Check, "", 2, 0},
              {"cdbeZY", "ZYSM", "专业", EditKind::Text, "", 3, 0},
              {"cdbeXZ", "XZ", "学制", EditKind::Text, "", 3, 1},
              {"dckSFFSB", "SFFSB", "复式班", EditKind::Check, "", 4, 0},
              {"cdbeFSBLX", "FSBLXM", "复式班类型", EditKind::Code, "FSBLX", 4, 1},
              {"dmoBZ", "BZ", "备注", EditKind::Memo, "", 5, 0, 3}},
    .Columns = {{"BJBH"}, {"BJMC"}, {"BJLXLook"}, {"XSS"}, {"XZ"},   {"ZYSM"}, {"BZRM"}, {"SFBYB"}, {"SFBY"}, {"SFFSB"},
                {"SFZYB"}, {"FSBLXLook"}, {"XN"}, {"XQ"}, {"BZ"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}},
    .IndexLevels = {101, 201, 310, 0, 0},
    .Caption = "年级班级设置-班级设置",
    .Info = "提示: 操作前请先在左边索引栏里选择年级。",
};

void SetText(TClientDataSet& ds, const char* field, const QString& value)
{
    ds.FieldByName(QLatin1String(field))->SetAsString(value);
}

// One column of every row of the view, the cursor left where it is.
QStringList ColumnValues(TClientDataSet& ds, const char* field)
{
    QStringList values;
    const int index = ds.FieldByName(QLatin1String(field))->Index();
    for (int row = 0; row < ds.RowCount(); ++row)
        values << ds.TextAt(row, index);
    return values;
}

// Null as long as there is no MBDataModule. The list behind it is shared, so a filter set on it is
// seen outside this page too.
TDataSource* ClassTypeSource()
{
    return MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("dsBJLX")) : nullptr;
}

} // namespace

TXxBjManForm::TXxBjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kClasses), cdsXxBJ(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlClass; // the grade nodes of the index
    actReturn = AddReturnAction();
    actInsert->setText(QStringLiteral("增班(I)"));
    actInsert->setToolTip(QStringLiteral("增加一个班级(Ctrl+I)"));
    actDelete->setText(QStringLiteral("减班(D)"));
    actDelete->setToolTip(QStringLiteral("删除最末1个班级(Ctrl+D)"));
    // A "..." button beside its edit.
    const auto addPicker = [this](const QString& hint, void (TXxBjManForm::*handler)(), const char* beside) {
        QAction* a = AddPageAction(QStringLiteral("..."), hint, handler);
        const QRect edit = findChild<QWidget*>(QLatin1String(beside))->geometry();
        QPushButton* button = ActionButton(a, pnlData);
        // ShowStrips moves the major's button by this derived name, cdbeZYPicker, to keep it
        // beside its edit.
        button->setObjectName(QLatin1String(beside) + QStringLiteral("Picker"));
        button->setGeometry(edit.right() + 4, edit.top(), 28, edit.height());
        return a;
    };
    actBZR = addPicker(QStringLiteral("设置班主任"), &TXxBjManForm::actBZRExecute, "cdbeBZRM");
    actZY = addPicker(QStringLiteral("设置学校专业"), &TXxBjManForm::actZYExecute, "cdbeZY");
    const auto rows = [this] { return cdsXxBJ.Active() && !cdsXxBJ.IsEmpty(); };
    // An empty grade still allows an insertion, but a closed data set does not. That blocks entry
    // after LoadData has closed it for want of class types.
    EnableWhen(actInsert, [this] { return cdsXxBJ.Active() && !IsModified(); });
    EnableWhen(actDelete, [this, rows] { return rows() && !IsModified(); });
    EnableWhen(actZY, [this, rows] { return rows() && MajorShown; });
    EnableWhen(actBZR, rows);
    // A schooling length is one digit.
    Edit("cdbeXZ")->SetKeySet(ksNumber);
    Edit("cdbeXZ")->SetMaxLength(1);
    // No stage is known before a grade is loaded, so the optional strips start hidden. This comes
    // after the pickers because ShowStrips also places the major's button and hides its action.
    ShowStrips(QString());
}

TXxBjManForm::~TXxBjManForm()
{
    // LoadData leaves its filter on the shared list; without this, the list would stay narrowed to
    // the last grade after the page is gone.
    ClearDataSetFilter(ClassTypeSource());
}

void TXxBjManForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    // The class-type edit picks from the shared list, which the loaded grade filters; the grid's
    // type names come from the page's own unfiltered table.
    if (TDataSource* types = ClassTypeSource())
        BindCodeSource(findChild<TCcCustomEdit*>(QStringLiteral("cdbeBJLX")), types);
}

QByteArray TXxBjManForm::OpenClasses(int AOp, const QString& AP8)
{
    // Operation 1 reads the grade's classes and 2 deletes the class numbered AP8. School and grade
    // come from CurNode, year and term from the session, so the current node must be the grade
    // meant.
    return teqa::openProc(protocol::open_xx_bj::Proc, AOp,
                          protocol::Values<protocol::open_xx_bj::Proc>{
                              {"school", CurNode.Level1Code}, {"grade", CurNode.Level2Code}, {"year", SysInfo.XN},
                              {"term", SysInfo.XQ}, {"class", AP8}, {"user", SysInfo.UserName}});
}

// ---- Numbering

QString TXxBjManForm::NextClassNumber(const QStringList& AUsed, const QString& ASchoolYear, const QString& AGrade)
{
    // Only the last two digits are compared, so AUsed must hold the numbers of a single grade. A
    // number too short to have them gives 0, which blocks nothing because the search starts at 1.
    QSet<int> used;
    for (const QString& bjbh : AUsed)
        if (!bjbh.isEmpty())
            used.insert(bjbh.mid(6, 2).toInt());
    // The lowest free number wins, so gaps are filled: with 01 and 03 used the result is 02. The
    // search ends at 99.
    int i = 1;
    while (i <= 98 && used.contains(i))
        ++i;
    // The grade's second digit is its year within the stage. For school year 2023-2024 and grade
    // 13 the entry year is 2023 - 3 + 1 = 2021, and with class 1 free the number becomes 2021
    // followed by 13 * 100 + 1, that is 20211301.
    const int entryYear = ASchoolYear.left(4).toInt() - AGrade.mid(1, 1).toInt() + 1;
    return QString::number(entryYear) + QString::number(AGrade.toInt() * 100 + i);
}

QString TXxBjManForm::NextClassNumber(const QString& AGrade) const
{
    return NextClassNumber(cdsBJBH, CurrentSchoolYear(), AGrade);
}

// Starts at the class's own number and counts up past names already in use. With 一年级 and 3 it
// tries 一年级(03)班, then 一年级(04)班. The list is finite, so a free name is always reached.
QString TXxBjManForm::ProposedClassName(const QString& AGradeName, int ANumber, const QStringList& ANames)
{
    for (int n = qMax(1, ANumber);; ++n) {
        const QString name = AGradeName + QStringLiteral("(%1)班").arg(n, 2, 10, QLatin1Char('0'));
        if (!ANames.contains(name))
            return name;
    }
}

// Takes the numbers from the rows now in the view, so a row that is gone frees its number. A
// closed data set gives an empty list.
void TXxBjManForm::RefillNumbers()
{
    cdsBJBH = cdsXxBJ.Active() ? ColumnValues(cdsXxBJ, "BJBH") : QStringList();
}

// ---- Class types and strips

QString TXxBjManForm::ClassTypeFilter(const QString& AStage, const QString& AType, const TSchoolInfoResult& ASchool)
{
    // AType replaces the type from the school's record before the rules are asked. The answer is a
    // filter expression over BJLXM; an empty one makes LoadData switch filtering off.
    protocol::school::SchoolStages stages = StagesOfSchool(ASchool);
    stages.Type = AType;
    const QStringList types = protocol::school::ClassTypesOf(AStage, stages);
    if (AType == QLatin1String("81"))
        return QStringLiteral("(BJLXM= '31')");
    if (protocol::school::AnyClassType(AStage, stages))
        return QString();
    // Types 01 and 31 give "BJLXM ='01' OR BJLXM= '31'". The two spellings differ only in spacing
    // and select alike.
    QString filter;
    for (const QString& t : types) {
        if (!filter.isEmpty())
            filter += QStringLiteral(" OR ");
        const bool regular = t == QLatin1String("01") || t == QLatin1String("02") || t == QLatin1String("03");
        filter += (regular ? QStringLiteral("BJLXM ='%1'") : QStringLiteral("BJLXM= '%1'")).arg(t);
    }
    return filter;
}

void TXxBjManForm::ShowStrips(const QString& AStage)
{
    // The stage is the first digit of the grade code, and an empty one matches no test, which
    // hides all three strips. At stage 2, a school with SFZCB and SFMRB set shows the vocational
    // and major strips; the multi-grade strip belongs to stage 1 alone.
    const bool junior = School.SFZCB && AStage == QLatin1String("2");
    const bool senior = School.SFZGB && AStage == QLatin1String("3");
    MultiGradeShown = AStage == QLatin1String("1") && School.SFFSB;
    VocationalShown = (School.SFMRB || School.SFLYB || School.SFRZB || School.IsType81) && (junior || senior);
    MajorShown = junior || senior;
    const auto show = [this](const QStringList& controls, const QStringList& columns, bool shown) {
        for (const QString& name : controls)
            if (QWidget* w = pnlData->findChild<QWidget*>(name))
                w->setVisible(shown);
        for (int i = 0; i < dbgResult->ColumnCount(); ++i)
            if (columns.contains(dbgResult->Column(i)->FieldName))
                dbgResult->Column(i)->Visible = shown;
    };
    show({QStringLiteral("dckSFFSB"), QStringLiteral("cdbeFSBLX")}, {QStringLiteral("SFFSB"), QStringLiteral("FSBLXLook")}, MultiGradeShown);
    show({QStringLiteral("dckSFZYB")}, {QStringLiteral("SFZYB")}, VocationalShown);
    show({QStringLiteral("cdbeZY"), QStringLiteral("cdbeXZ")}, {QStringLiteral("ZYSM")}, MajorShown);
    dbgResult->ColumnsChanged();
    if (actZY)
        actZY->setVisible(MajorShown);
    // The shown strips close up under the class strip, and the memo under the last of them.
    const auto widget = [this](const char* name) { return pnlData->findChild<QWidget*>(QLatin1String(name)); };
    // Measured from two edits that are never moved here, so repeated calls give the same
    // positions.
    const int top = widget("cdbeBJMC")->y();
    const int rowHeight = widget("cdbeBZRM")->y() - top;
    int row = 2;
    const auto place = [&](std::initializer_list<const char*> names, bool shown) {
        if (!shown)
            return;
        for (const char* name : names)
            if (QWidget* w = widget(name))
                w->move(w->x(), top + row * rowHeight);
        ++row;
    };
    // Each shown strip takes the next row and a hidden one takes none. With vocational and major
    // shown they get rows 2 and 3 and the memo row 4; with nothing shown the memo rises to row 2.
    place({"dckSFZYB"}, VocationalShown);
    place({"cdbeZY", "cdbeXZ", "cdbeZYPicker"}, MajorShown);
    place({"dckSFFSB", "cdbeFSBLX"}, MultiGradeShown);
    place({"dmoBZ"}, true);
    pnlData->setMinimumHeight(widget("dmoBZ")->geometry().bottom() + top);
}

// ---- Nodes and loading

void TXxBjManForm::NodeArriving()
{
    // The school's record is fetched again only when the school changes, not for each of its
    // grades. SchoolCode is set after the call, so a fetch that throws is tried again at the next
    // node.
    if (CurNode.Level >= 1 && CurNode.Level1Code != SchoolCode) {
        School = RemoteServerDataModule->OpenSchoolInfo(CurNode.Level1Code);
        SchoolCode = CurNode.Level1Code;
    }
}

void TXxBjManForm::LoadData(const TNaviNode* ANode)
{
    cdsXxBJ.SetData(OpenClasses(1));
    teqa::applyFieldDesc(kClasses, cdsXxBJ);
    SetDataSource(EditSource);
    cdsXxBJ.First();
    // The next insertion draws its number from this list, so it has to be rebuilt with each new
    // set of rows.
    RefillNumbers();
    const QString stage = ANode->Level2Code.left(1);
    ShowStrips(stage);
    SetGridEnabled(dbgResult, true);
    TDataSource* types = ClassTypeSource();
    TClientDataSet* list = types ? types->DataSet() : nullptr;
    if (!list)
        return;
    // The school's type stands in its record (this page's tree begins with the county).
    const QString filter = ClassTypeFilter(stage, School.XXLXM, School);
    // Replaces the filter of the grade loaded before. DataSetAfterInsert reads the same filtered
    // list to choose a new class's type.
    list->SetFilter(filter);
    list->SetFiltered(!filter.isEmpty());
    // With no type allowed, no class could be entered here. The data set is closed before the
    // message, which leaves inserting and deleting disabled.
    if (list->IsEmpty()) {
        cdsXxBJ.Close();
        Check(true, protocol::school::NoClassKindsText(), nullptr);
    }
}

void TXxBjManForm::HandedOver()
{
    // The empty stage hides every optional strip, since no grade's stage applies at this point.
    ShowStrips(QString());
    SetGridEnabled(dbgResult, true);
    UpdatePanelState();
}

// ---- Entry

void TXxBjManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetAfterInsert(DataSet);
    SetText(DataSet, "XXDM", CurNode.Level1Code);
    SetText(DataSet, "NJM", CurNode.Level2Code);
    // The number comes first because the proposed name takes its class digits: 20211301 leads to
    // (01)班, or to the next free name.
    const QString bjbh = NextClassNumber(CurNode.Level2Code);
    SetText(DataSet, "BJBH", bjbh);
    SetText(DataSet, "BJMC", ProposedClassName(CurNode.Level2Name, bjbh.mid(6, 2).toInt(), ColumnValues(DataSet, "BJMC")));
    // A sole permitted type is preset, otherwise 01 when it is among them. In other cases the type
    // stays empty for the user to choose.
    QStringList types;
    if (TDataSource* source = ClassTypeSource(); source && source->DataSet() && source->DataSet()->Active())
        types = ColumnValues(*source->DataSet(), "BJLXM");
    if (types.size() == 1)
        SetText(DataSet, "BJLXM", types.first());
    else if (types.contains(QStringLiteral("01")))
        SetText(DataSet, "BJLXM", QStringLiteral("01"));
    SetText(DataSet, "XSS", QStringLiteral("0"));
    for (const char* flag : {"SFZYB", "SFBY", "SFFSB"})
        SetText(DataSet, flag, QStringLiteral("否"));
    SetText(DataSet, "GUID_ID", NewGuidString());
    // Reserves the number while the row is still unsaved; actCancelExecute releases it by
    // rebuilding the list.
    cdsBJBH << bjbh;
    // Keeps the user on the row being entered. LoadData after a successful save, or a cancel,
    // enables the grid again.
    SetGridEnabled(dbgResult, false);
}

void TXxBjManForm::DataSetBeforeEdit(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforeEdit(DataSet);
    SetGridEnabled(dbgResult, false);
}

void TXxBjManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    // Grade and class rules depend on the school's own record, so a gap there is reported before
    // anything is judged in the class itself.
    const QString missing = MissingSchoolInfo(School);
    Check(!missing.isEmpty(), missing, nullptr);
    // The class is kept as the server keeps it, and held to the same rule.
    const protocol::school::ClassValues cls = protocol::school::NormalisedClass(
        {FieldText(DataSet, "NJM"), FieldText(DataSet, "BJLXM"), FieldText(DataSet, "SFZYB"), FieldText(DataSet, "ZYM"),
         FieldText(DataSet, "ZYSM"), FieldText(DataSet, "XZ"), FieldText(DataSet, "SFFSB"), FieldText(DataSet, "FSBLXM"), School.YJNZM});
    // Normalised values go back into the row before the check, so what is judged is also what is
    // saved. Fields that already agree are left untouched.
    for (const auto& [field, value] : {std::pair{"FSBLXM", cls.Fsblxm}, std::pair{"ZYM", cls.Zym}, std::pair{"ZYSM", cls.Zysm},
                                       std::pair{"XZ", cls.Xz}, std::pair{"SFZYB", cls.Sfzyb}})
        if (FieldText(DataSet, field) != value)
            SetText(DataSet, field, value);
    const QString fault = protocol::school::ClassFault(cls);
    Check(!fault.isEmpty(), fault, nullptr);
    // 减班's question and every list tell the grade's classes apart by their names.
    const QString name = FieldText(DataSet, "BJMC").trimmed();
    // The row's own number keeps it from being compared with itself; without that test every class
    // would clash with its own name.
    const QString bjbh = FieldText(DataSet, "BJBH");
    const int nameIndex = DataSet.FieldByName(QStringLiteral("BJMC"))->Index();
    const int numberIndex = DataSet.FieldByName(QStringLiteral("BJBH"))->Index();
    bool taken = false;
    for (int row = 0; row < DataSet.RowCount() && !taken; ++row)
        taken = DataSet.TextAt(row, numberIndex) != bjbh && protocol::SameClassName(DataSet.TextAt(row, nameIndex), name);
    Check(taken, protocol::school::ClassNameTakenMessage(name), Edit("cdbeBJMC"));
    // Derived from the normalised class on each post, so it follows a changed grade, type or
    // schooling length and is never typed in.
    SetText(DataSet, "SFBYB", protocol::school::GraduatingClass(cls));
}

void TXxBjManForm::SaveData()
{
    // Does nothing without an open data set, or when no row is being edited and no change is
    // waiting.
    if (!cdsXxBJ.Active())
        return;
    const bool editing = cdsXxBJ.State() == dsEdit || cdsXxBJ.State() == dsInsert;
    if (!editing && cdsXxBJ.ChangeCount() == 0)
        return;
    // Decided before Post, which ends the insert state. After a refused save the row is already
    // posted, so a second attempt recognises the insertion by its usInserted status and does not
    // send it as an edit.
    const bool inserting = cdsXxBJ.State() == dsInsert || (!editing && cdsXxBJ.UpdateStatus() == usInserted);
    if (editing)
        cdsXxBJ.Post();
    const QString bjbh = FieldText(cdsXxBJ, "BJBH");
    try {
        // The class's fields go under their own names, in the session's term.
        namespace save = protocol::open_xx_bj_insertedit;
        // The row supplies its fields by name, but year and term are then set from the session,
        // whatever the row holds.
        teqa::openProc(save::Proc, inserting ? save::Insert : save::Edit,
                       save::Values([this](const char* field) { return QVariant(FieldText(cdsXxBJ, field)); })
                           .Set("XN", SysInfo.XN)
                           .Set("XQ", SysInfo.XQ));
    } catch (...) {
        // The refused class stays in the list, unsaved, for the user to correct and save again.
        UpdatePanelState();
        UpdateActions();
        throw;
    }
    // Shows the rows as the server now has them and enables the grid. LoadData goes to the first
    // row, so the saved class is found again by the number noted earlier.
    LoadData(&CurNode);
    cdsXxBJ.Locate(QStringLiteral("BJBH"), bjbh);
    UpdatePanelState();
    ShowBrowseState(&cdsXxBJ);
}

void TXxBjManForm::actDeleteExecute()
{
    // The current row is the one deleted, whichever it is; the question only advises starting from
    // the last class. Any answer but Yes changes nothing.
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1吗?\r\n删除前请确认该记录没有被其它\r\n表引用，删除后数据将不可恢复!\r\n"
                                           "为保持班级编号的连续性，建议从最后一个班开始删除。")
                                .arg(FieldText(cdsXxBJ, "BJMC")),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;
    const QString bjbh = FieldText(cdsXxBJ, "BJBH");
    // The server deletes first. If it refuses by throwing, the local row and its reserved number
    // both stay.
    OpenClasses(2, bjbh);
    // The data set is unhooked around the local Delete because the server has already done the
    // work and the page's handlers need not react to it.
    UnhookDataSet(&cdsXxBJ);
    cdsXxBJ.Delete();
    RehookDataSet(&cdsXxBJ, true);
    cdsBJBH.removeAll(bjbh);
    UpdatePanelState();
}

void TXxBjManForm::actCancelExecute()
{
    TManBase3Form::actCancelExecute();
    // A cancelled insertion gives its number back.
    RefillNumbers();
    SetGridEnabled(dbgResult, true);
}

void TXxBjManForm::actZYExecute()
{
    QString zym;
    QString zysm;
    if (ShowSchoolMajors(CurNode.Level1Code, CurNode.Level1Name, QString(), zym, zysm) != QDialog::Accepted)
        return;
    // An edit or insertion already under way is continued. Otherwise Edit is started here, because
    // the fields are about to be written.
    if (cdsXxBJ.State() != dsEdit && cdsXxBJ.State() != dsInsert)
        cdsXxBJ.Edit();
    // Code and name are set together; the name's edit is read-only, so a user cannot change one
    // without the other.
    SetText(cdsXxBJ, "ZYM", zym);
    SetText(cdsXxBJ, "ZYSM", zysm);
}

void TXxBjManForm::actBZRExecute()
{
    QString userId;
    QString fullName;
    if (SelectUserOne(CurNode.Level1Code, CurNode.Level1Name, userId, fullName) != QDialog::Accepted)
        return;
    if (cdsXxBJ.State() != dsEdit && cdsXxBJ.State() != dsInsert)
        cdsXxBJ.Edit();
    // Only the full name is kept in the class; the chosen user's id is not stored.
    SetText(cdsXxBJ, "BZRM", fullName);
}

// ---- State

void TXxBjManForm::UpdatePanelState()
{
    // Level 2 is a grade node, the only place where a class can be edited.
    const bool readOnly = !cdsXxBJ.Active() || cdsXxBJ.IsEmpty() || CurNode.Level != 2;
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
    // Must follow the container call, which would otherwise open these two on an editable page.
    // The number is generated and the major comes from its dialog.
    SetControlsReadOnly({findChild<QObject*>(QStringLiteral("cdbeBJBH")), findChild<QObject*>(QStringLiteral("cdbeZY"))}, true);
}

