/*
 * Runs an evaluation entry page from its FormDesc. Opening the page defines the display's fields,
 * and a hand-over fits the level lists and titles to the chosen item. Choosing a class makes
 * LoadNode fetch the described sets, which BuildDisplay joins by XH into cdsDisplay, one row for a
 * student. Users edit that joined set; saving checks it, merges it back into cdsEvaluations and
 * uploads the latter. The page's handlers are detached while the display is built or saved,
 * because they are meant for a user's edits.
 */
#include "evaluation/PjManBaseFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "evaluation/PjResultInfoFrm.h"
#include "evaluation/PjUtils.h"
#include "exchange/InitEditFrm.h"
#include "exchange/XsInfoFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"
#include "protocol/UserKind.h"
#include "shell/ControlFrm.h"
#include "shell/GridEnter.h"
#include "shell/IndexHints.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace PjForms {

// Lists the fields of cdsDisplay, with the page's own between the remark and the self evaluation.
// The list also decides what can be shown: CopyByXh skips a value whose target field is missing.
std::vector<teqa::FieldDesc> displayFields(std::vector<teqa::FieldDesc> own)
{
    std::vector<teqa::FieldDesc> fields{{"BNBH", "班内编号", ftString, 10}, {"XH", "学号", ftString, 21},
                                        {"SFZ", "身份证号", ftString, 18, teqa::ffHidden}, {"XM", "姓名", ftString, 30},
                                        {"JFDJSM", "等第", ftString, 8}, {"BZ", "备注", ftString, 200}};
    fields.insert(fields.end(), own.begin(), own.end());
    for (teqa::FieldDesc f : std::initializer_list<teqa::FieldDesc>{
             {"DD_ZP", "学生自评", ftString, 8}, {"DD_HP", "学生互评", ftString, 8}, {"XGR", "修改人", ftString, 30},
             {"XGRQ", "修改日期", ftDateTime}, {"LRR", "录入人", ftString, 30}, {"LRRQ", "录入日期", ftDateTime},
             {"SFSH", "是否审核", ftString, 2}, {"BS", "", ftString, 1, teqa::ffHidden}, {"ISSEND", "", ftString, 1, teqa::ffHidden},
             {"XN", "评价学年", ftString, 9}, {"XQ", "评价学期", ftString, 2}, {"GUID_ID", "", ftString, 36, teqa::ffHidden}})
        fields.push_back(f);
    return fields;
}

// The fields copied from the evaluation rows under their own names. Number and name come from the
// students, and the self and peer levels from sets of their own.
std::vector<const char*> shownFields()
{
    return {"JFDJSM", "BZ", "XGR", "XGRQ", "SFSH", "BS", "ISSEND", "XN", "XQ", "LRR", "LRRQ"};
}

// The list is built on the first call. Page descriptions in other files ask for it while the
// program's globals are still being initialized, when a global list in this file might not exist
// yet. The names ending in Look are lookup fields that AfterOpen adds to the detail set.
const std::vector<teqa::ColumnDesc>& awardColumns()
{
    static const std::vector<teqa::ColumnDesc> columns{
        {"XM", "姓名"},         {"JLNRSM", "奖励内容"}, {"JLLXLook", "奖励类型"}, {"JLJBLook", "奖励级别"}, {"JSMCSM", "获奖名次"},
        {"BJDW", "颁奖单位"},   {"JLRQ", "奖励日期"},   {"NJLook", "获奖年级"},   {"XN", "获奖学年"},       {"XQ", "获奖学期"},
        {"BZ", "备注"},         {"LRR", "录入人"},      {"LRRQ", "录入日期"},     {"XGR", "修改人"},        {"XGRQ", "修改日期"}};
    return columns;
}

// A null item stands for the page's own item, which SetItem fills in when the set is loaded.
ResultSet selfEvaluations(int mode, const char* item)
{
    return {mode, "自评", Use::Columns, {{"DD_ZP", "DD_ZP"}}, item};
}

ResultSet peerEvaluations(int mode, const char* item)
{
    return {mode, "互评", Use::Columns, {{"DD_HP", "DD_HP"}}, item};
}

// Puts a page's sets in loading order: students, the page's own, self, peer, then the evaluations.
// With two own sets and no last ones that makes six. The order matters where two column sets write
// the same field, as the later one wins.
std::vector<ResultSet> pageSets(const DomainSets& modes, std::vector<ResultSet> own, std::vector<ResultSet> last)
{
    if (last.empty())
        last = {{modes.Evaluations, "评价", Use::Evaluations}};
    std::vector<ResultSet> sets{{modes.Students, "学生", Use::Rows}};
    sets.insert(sets.end(), own.begin(), own.end());
    sets.insert(sets.end(), {selfEvaluations(modes.Self), peerEvaluations(modes.Peer)});
    sets.insert(sets.end(), last.begin(), last.end());
    return sets;
}

// A page that uses this must list HJQK among its fields, since the number of awards is written
// there.
DetailDesc awardsDetail(const char* title)
{
    return {.Caption = "获奖情况", .Title = title, .Columns = awardColumns(), .CountField = "HJQK", .CountUnit = "次"};
}

// Appends the audit mark, year and term, then both pairs of stamps. With changedFirst the end
// reads SFSH, XN, XQ, XGR, XGRQ, LRR, LRRQ; without it LRR and LRRQ come before XGR and XGRQ.
std::vector<teqa::ColumnDesc> withStamps(std::vector<teqa::ColumnDesc> own, bool changedFirst)
{
    const std::vector<teqa::ColumnDesc> entered{{"LRR", "录入人"}, {"LRRQ", "录入日期"}};
    const std::vector<teqa::ColumnDesc> changed{{"XGR", "修改人"}, {"XGRQ", "修改日期"}};
    own.insert(own.end(), {{"SFSH", "是否审核"}, {"XN", "评价学年"}, {"XQ", "评价学期"}});
    for (const auto* part : changedFirst ? std::array{&changed, &entered} : std::array{&entered, &changed})
        own.insert(own.end(), part->begin(), part->end());
    return own;
}

} // namespace PjForms

namespace {

using namespace PjForms;

// The detail grids' code texts: the lookup field, its key and the code table.
struct DetailLookup {
    const char* Name;
    // The key has the same name in the detail rows and in the code table.
    const char* Key;
    const char* Code;
    const char* Text;
};
// For example, JLLXLook shows the JLLXSM of the code row whose JLLXM equals that of the award.
constexpr DetailLookup kDetailLookups[] = {{"NJLook", "NJM", "NJ", "NJSM"},
                                           {"XFLXLook", "XFLXM", "XFLX", "XFLXSM"},
                                           {"JLLXLook", "JLLXM", "JLLX", "JLLXSM"},
                                           {"JLJBLook", "JLJBM", "JLJB", "JLJBSM"}};

const QString kNoClass = QStringLiteral(
    "本校当前学期未设置普高班或班级已毕业，请联系本校学籍管理人员在<年级与班级管理>功能中设置好班级。");
const QString kDeriveQuestion = QStringLiteral("确实要根据教育厅有关文件规定的等第认定条件自动生成等第？该操作执行后将覆盖现有数据。");

// Latin-1 is enough for field names, which are plain ASCII. The descriptions' Chinese labels have
// to go through fromUtf8 instead.
QStringList Texts(const std::vector<const char*>& names)
{
    QStringList list;
    for (const char* n : names)
        list << QLatin1String(n);
    return list;
}

// A field the set lacks is passed over, and an empty text clears the field to null instead of
// storing an empty string.
void SetText(TClientDataSet& ds, const QString& name, const QString& value)
{
    TField* field = ds.FindField(name);
    if (!field)
        return;
    if (value.isEmpty())
        field->Clear();
    else
        field->SetAsString(value);
}

} // namespace

// cdsDisplay is a reference to the data set the base class made from the description, so the
// base's actions and the code here work on the same rows. The base has to be constructed first for
// that. Buttons and the detail grid are created only where the description asks for them.
TPjManBaseForm::TPjManBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const FormDesc& ADesc)
    : TManBase3Form(AControlForm, AIndex, ASheet, &ADesc.Page), cdsDisplay(*DescribedData()), m_form(ADesc)
{
    TakesHandOver(PjData);
    for (auto [ds, name] : {std::pair{&cdsStudents, "cdsStudents"}, {&cdsEvaluations, "cdsEvaluations"}, {&cdsDetail, "cdsDetail"},
                            {&cdsCriteria, "cdsCriteria"}, {&cdsAnswer, "cdsAnswer"}})
        ds->SetName(QLatin1String(name));
    DataLevels = nlClass;
    UsesIndex = true;
    pnlData->setFixedHeight(0);
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择班级。"));
    dbgResult->SetShowRecNo(true);
    EnterMovesToNextRow(dbgResult);

    // The rows are the class's students: none is added or removed here.
    const auto never = [] { return false; };
    EnableWhen(actInsert, never);
    EnableWhen(actDelete, never);
    HideBaseActions({actInsert, actDelete}, TBaseKey::Off);
    // Cancel needs unsaved changes as well as an open set.
    EnableWhen(actCancel, [this] { return cdsDisplay.Active() && IsModified(); });

    const auto rows = [this] { return teqa::hasRows(cdsDisplay); };
    actReturn = AddReturnAction();
    actInit = AddPageAction(QStringLiteral("批量设置"), QString::fromUtf8(m_form.InitHint), &TPjManBaseForm::actInitExecute, rows, OnFuncPanel);
    if (m_form.Derive)
        actZdsc = AddPageAction(QString::fromUtf8(m_form.Derive), QString::fromUtf8(m_form.DeriveHint), &TPjManBaseForm::actZdscExecute,
                                rows, OnFuncPanel);
    if (m_form.Stats)
        actBL = AddPageAction(QString::fromUtf8(m_form.Stats), QString::fromUtf8(m_form.Stats), &TPjManBaseForm::actBLExecute,
                              rows, OnFuncPanel);
    actXsInfo = AddPageAction(QStringLiteral("查看学生"), QStringLiteral("查看学生"), &TPjManBaseForm::actXsInfoExecute,
                              rows, OnFuncPanel);

    if (m_form.Detail) {
        lblDetail = new QLabel(QString::fromUtf8(m_form.Detail->Title ? m_form.Detail->Title : m_form.Detail->Caption), tabMain);
        lblDetail->setObjectName(QStringLiteral("lblDetail"));
        // Created without columns; HandedOver builds them, as they may depend on what the link
        // hands over.
        dbgDetail = teqa::newListGrid("dbgDetail", {}, &dsDetail);
        dbgDetail->setParent(tabMain);
        dbgDetail->setMaximumHeight(180);
        // The cast is unchecked: tabMain must already have a vertical box layout.
        auto* layout = static_cast<QVBoxLayout*>(tabMain->layout());
        layout->addWidget(lblDetail);
        layout->addWidget(dbgDetail);
    }
}

TPjManBaseForm::~TPjManBaseForm() = default;

// Replaces the display's field definitions with the described ones and prepares columns and
// lookups. The rows themselves come later, when BuildDisplay creates the set from these
// definitions.
void TPjManBaseForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    cdsDisplay.Close();
    cdsDisplay.FieldDefs().Clear();
    // Only strings take a width; the other types are given size 0.
    for (const teqa::FieldDesc& f : m_form.Page.Fields)
        cdsDisplay.FieldDefs().Add(QLatin1String(f.Name), f.Type, f.Type == ftString ? f.Width : 0);
    // The levels and remarks are typed; what the school recorded elsewhere is shown on grey.
    const QStringList editable = Texts(m_form.Editable);
    for (int i = 0; i < dbgResult->ColumnCount(); ++i) {
        TColumnEh* column = dbgResult->Column(i);
        // The comparison is in upper case, so a name in Editable written otherwise would leave its
        // column read-only.
        const QString field = column->FieldName.toUpper();
        if (!editable.contains(field)) {
            column->ReadOnly = true;
            column->Color = BtnFaceColor();
        }
        if (field.startsWith(QLatin1String("SELECT")))
            column->CheckKeys = QStringList{QStringLiteral("是"), QStringLiteral("否")};
    }
    dbgResult->ColumnsChanged();
    if (m_form.Detail && MBDataModule) {
        for (const DetailLookup& l : kDetailLookups) {
            auto table = std::make_unique<TClientDataSet>();
            MBDataModule->LoadCodeTable(*table, QLatin1String(l.Code));
            // The lookup gets a bare pointer to the code table, so m_codes has to keep the table
            // alive. Moving the owner into the list does not move the table itself.
            teqa::addLookup(cdsDetail, l.Name, l.Key, table.get(), l.Key, l.Text, 20);
            m_codes.push_back(std::move(table));
        }
    }
}

// Closed, not just emptied: saving and filtering the awards do nothing until BuildDisplay creates
// the set again.
void TPjManBaseForm::DatumTaken() { cdsDisplay.Close(); }

// Can run again for another item on the same page, so it sets afresh what depends on PjData.
// Domain '2' takes its levels by the kind of item; the others look the item up, and an unknown
// code leaves the pick lists as they were.
void TPjManBaseForm::HandedOver()
{
    // The level column offers the item's levels (the parts of the project too).
    if (m_form.Domain == '2') {
        SetPickList(dbgResult, QStringLiteral("JFDJSM"), protocol::YdjkLevels(QLatin1String(m_form.ItemKind)));
    } else if (const protocol::EvaluationItem* item = protocol::FindEvaluationItem(PjData.ItemCode)) {
        const QStringList levels = protocol::LevelsOf(item->Set);
        // Every editable field but the remark gets the same list, which is how the project's five
        // parts and its total share one set of levels.
        for (const char* f : m_form.Editable)
            if (QLatin1String(f) != QLatin1String("BZ"))
                SetPickList(dbgResult, QLatin1String(f), levels);
    }
    if (const QString title = LevelTitle(); !title.isEmpty())
        PjUtils::SetColumnTitle(*dbgResult, QStringLiteral("JFDJSM"), title);
    if (dbgDetail) {
        // Without clearing first, a second hand-over would add the columns again.
        dbgDetail->Model()->ClearColumns();
        teqa::buildColumns(dbgDetail, DetailColumns());
        dbgDetail->ColumnsChanged();
    }
}

std::vector<teqa::ColumnDesc> TPjManBaseForm::DetailColumns() const
{
    return m_form.Detail ? m_form.Detail->Columns : std::vector<teqa::ColumnDesc>{};
}

// A set with a fixed item, such as component "3110", keeps it; one without follows the item the
// link handed over.
QString TPjManBaseForm::SetItem(const PjForms::ResultSet& ASet) const
{
    return ASet.Item ? QLatin1String(ASet.Item) : PjData.ItemCode;
}

QString TPjManBaseForm::NodePanelCaption() const
{
    return CurNode.Level == 2 ? QStringLiteral("%1(%2)").arg(PjData.Title, CurNode.Level2Name) : PjData.Title;
}

// Closes the awards before the base reacts to the node. At a school with no class below it, the
// page then shows a hint in place of an empty index; a missing ControlPanel counts as having no
// classes.
void TPjManBaseForm::ApplyNode()
{
    // Away from a class the awards of its students go with the rows.
    if (CurNode.Level != 2)
        cdsDetail.Close();
    TManBase3Form::ApplyNode();
    if (CurNode.Level == 1 && ShowClassHint && !(ControlPanel && ControlPanel->ChildCount > 0))
        ShowIndexEmpty(m_form.NoClass ? QString::fromUtf8(m_form.NoClass) : kNoClass, ShowClassHint, QString(), true);
}

// Four roles have a fixed data set, so a second set of the same role would replace the first one's
// rows. A column set gets a new one, stored with its description for BuildDisplay. The returned
// pointer stays good while the list grows, because the list holds owners and not the data sets
// themselves.
TClientDataSet* TPjManBaseForm::SetData(const ResultSet& ASet)
{
    switch (ASet.Role) {
    case Use::Rows: return &cdsStudents;
    case Use::Evaluations: return &cdsEvaluations;
    case Use::Detail: return &cdsDetail;
    case Use::Criteria: return &cdsCriteria;
    case Use::Columns: break;
    }
    m_columnSets.emplace_back(&ASet, std::make_unique<TClientDataSet>());
    return m_columnSets.back().second.get();
}

// Finds column sets only, and the first one where several share a mode, as the component levels of
// different items do. The result is null if there is none, and it becomes invalid at the next
// LoadNode.
TClientDataSet* TPjManBaseForm::LoadedSet(int AMode) const
{
    for (const auto& [set, data] : m_columnSets)
        if (set->Mode == AMode)
            return data.get();
    return nullptr;
}

// Fetches the described sets one after another for the current class, then joins them. The display
// is built after the loop because it draws on all of them.
void TPjManBaseForm::LoadNode()
{
    TProgressRun run(m_form.ProgressMax, false);
    // Drops the previous class's column sets; otherwise BuildDisplay would copy from both classes'
    // lists.
    m_columnSets.clear();
    const QString className = CurNode.Level2Name;
    int step = 0;
    for (const ResultSet& set : m_form.Sets) {
        ProgressForm->ProgressStep(++step, QStringLiteral("正在获取%1的%2信息...").arg(className, QString::fromUtf8(set.Label)));
        TClientDataSet* target = SetData(set);
        // The values go to the procedure by position: school, year, term, grade, class, item.
        QVariantList values{CurNode.Level1Code, CurrentSchoolYear(), CurrentTerm(), CurNode.GradeCode, CurNode.Level2Code, SetItem(set)};
        if (m_form.Domain == '2') // the fitness item, the kind, the sex and the import's field
            values << QString() << QLatin1String(m_form.ItemKind) << QString() << QString();
        target->SetData(teqa::openProc(*m_form.Proc, set.Mode, values));
    }
    ProgressForm->ProgressStep(++step, QStringLiteral("正在处理%1的%2信息...").arg(className, QStringLiteral("评价")));
    BuildDisplay();
    cdsDisplay.First();
    dbgResult->FitColumnsToContents(200);
    if (dbgDetail)
        dbgDetail->FitColumnsToContents(200);
}

// Makes one row for each student first, so that those without an evaluation can be graded too,
// then fills in levels, column sets and counts. The set is created once and afterwards only
// emptied.
void TPjManBaseForm::BuildDisplay()
{
    // With the handlers attached, DataSetAfterInsert would cancel each new row, whose XH is still
    // empty, and DataSetBeforePost would refuse audited rows to a school.
    UnhookDataSet(&cdsDisplay);
    if (!cdsDisplay.Active()) {
        cdsDisplay.CreateDataSet();
        // The columns find their fields again.
        dbgResult->ColumnsChanged();
    }
    cdsDisplay.EmptyDataSet();
    teqa::applyFieldDesc(m_form.Page, cdsDisplay);
    // Not every student set brings SFZ, so its presence is tested once, before the loop.
    const bool sfz = cdsStudents.FindField(QStringLiteral("SFZ")) != nullptr;
    // The class's students share its grade.
    const bool grade = cdsDisplay.FindField(QStringLiteral("NJLook")) != nullptr;
    const QString gradeName = grade ? GradeName() : QString();
    for (cdsStudents.First(); !cdsStudents.Eof(); cdsStudents.Next()) {
        cdsDisplay.Append();
        for (const char* f : {"BNBH", "XH", "XM"})
            SetText(cdsDisplay, QLatin1String(f), FieldText(cdsStudents, f));
        if (sfz)
            SetText(cdsDisplay, QStringLiteral("SFZ"), FieldText(cdsStudents, "SFZ"));
        if (grade)
            SetText(cdsDisplay, QStringLiteral("NJLook"), gradeName);
        cdsDisplay.Post();
    }
    std::vector<std::pair<const char*, const char*>> shown;
    for (const char* f : m_form.Shown)
        shown.emplace_back(f, f);
    // The evaluations go first. A column set that names the same target overwrites them.
    CopyByXh(cdsEvaluations, shown);
    for (const auto& [set, data] : m_columnSets)
        CopyByXh(*data, set->Copy);
    if (m_form.Detail && m_form.Detail->CountField)
        CountDetail();
    DisplayBuilt();
    // True takes the built rows as saved, so that merely opening a class does not count as a
    // change.
    RehookDataSet(&cdsDisplay, true);
}

// Joins a set to the display by XH through a map from XH to row number, which avoids searching the
// display for each source row. Source rows of students not shown are skipped; if a student has
// several, the last one wins. A null in the source also replaces what the display held.
void TPjManBaseForm::CopyByXh(TClientDataSet& ASource, const std::vector<std::pair<const char*, const char*>>& AFields)
{
    if (!ASource.Active())
        return;
    // The row numbers hold only while the display is not sorted, filtered or added to, so the map
    // is built anew for each call.
    QHash<QString, int> rowOf;
    for (cdsDisplay.First(); !cdsDisplay.Eof(); cdsDisplay.Next())
        rowOf.insert(FieldText(cdsDisplay, "XH"), cdsDisplay.RecNo());
    for (ASource.First(); !ASource.Eof(); ASource.Next()) {
        const auto row = rowOf.constFind(FieldText(ASource, "XH"));
        if (row == rowOf.constEnd())
            continue;
        cdsDisplay.SetRecNo(*row);
        cdsDisplay.Edit();
        for (const auto& [from, to] : AFields) {
            // A field missing on either side is skipped, so one list of names can serve sets with
            // different columns.
            if (TField* source = ASource.FindField(QLatin1String(from))) {
                if (TField* target = cdsDisplay.FindField(QLatin1String(to)))
                    target->SetValue(source->Value());
            }
        }
        cdsDisplay.Post();
    }
}

// Counts the detail rows by XH and writes the number as text. With the unit "次", three rows give
// "3次" and no row gives "无"; without a unit, no row gives "0".
void TPjManBaseForm::CountDetail()
{
    QHash<QString, int> counts;
    if (cdsDetail.Active())
        for (cdsDetail.First(); !cdsDetail.Eof(); cdsDetail.Next())
            ++counts[FieldText(cdsDetail, "XH")];
    const char* unit = m_form.Detail->CountUnit;
    for (cdsDisplay.First(); !cdsDisplay.Eof(); cdsDisplay.Next()) {
        const int n = counts.value(FieldText(cdsDisplay, "XH"));
        cdsDisplay.Edit();
        cdsDisplay.FieldByName(QLatin1String(m_form.Detail->CountField))
            ->SetAsString(!unit ? QString::number(n) : n ? QString::number(n) + QString::fromUtf8(unit) : QStringLiteral("无"));
        cdsDisplay.Post();
    }
}

// Lets the detail grid follow the current student, except while actZdscExecute walks through the
// rows.
void TPjManBaseForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TManBase3Form::ShowDataSetState(DataSet);
    if (DataSet == &cdsDisplay && m_followDetail)
        FilterDetail();
}

void TPjManBaseForm::FilterDetail()
{
    if (!dbgDetail || !cdsDetail.Active() || !cdsDisplay.Active())
        return;
    const QString name = FieldText(cdsDisplay, "XM");
    // With no student current the rows last filtered stay.
    if (!cdsDisplay.IsEmpty()) {
        // Quotes are doubled so that an XH containing one does not end the text early: A'1 becomes
        // XH='A''1'.
        cdsDetail.SetFilter(QStringLiteral("XH='%1'").arg(FieldText(cdsDisplay, "XH").replace(u'\'', QStringLiteral("''"))));
        cdsDetail.SetFiltered(true);
    }
    const QString caption = QString::fromUtf8(m_form.Detail->Caption);
    lblDetail->setText(name.isEmpty() ? caption : QStringLiteral("%1(%2)").arg(caption, name));
}

void TPjManBaseForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // The rows are the class's students: a row the grid adds past the last one goes at once.
    if (FieldText(DataSet, "XH").isEmpty())
        DataSet.Cancel();
}

// Refuses the post of an audited row unless the user belongs to the bureau. It works on posts made
// with the handlers attached, which is why RunSave posts a pending edit before detaching them.
void TPjManBaseForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    Check(FieldText(DataSet, "SFSH") == QStringLiteral("是") && !protocol::IsBureau(SysInfo.UserType),
          QStringLiteral("学生%1的数据已审核，学校无法修改！").arg(FieldText(DataSet, "XM")), dbgResult);
}

// Turns the edited display into the rows to upload. The merge comes first, so that item code and
// kind also reach rows it adds, and rows without a level are then removed.
void TPjManBaseForm::PrepareUpload()
{
    PjUtils::MergeEvaluationRows(cdsDisplay, cdsEvaluations, Texts(m_form.Merged), CurNode.Level1Code, CurNode.Level1Name,
                                 CurNode.GradeCode, CurrentSchoolYear(), CurrentTerm());
    if (m_form.ItemCoded)
        PjUtils::SetFieldInAllRows(cdsEvaluations, QStringLiteral("PJFLGZM"), PjData.ItemCode);
    if (m_form.ItemKind)
        PjUtils::SetFieldInAllRows(cdsEvaluations, QStringLiteral("YDJKM"), QLatin1String(m_form.ItemKind));
    cdsEvaluations.First();
    while (!cdsEvaluations.Eof()) {
        // Starts as empty and is cleared by the first level found. A remark alone does not keep a
        // row unless BZ is listed in LevelFields, and with no LevelFields at all every row would
        // go.
        bool empty = true;
        for (const char* f : m_form.LevelFields)
            empty = empty && FieldText(cdsEvaluations, f).isEmpty();
        // Delete already moves on to the following row; calling Next as well would skip one.
        if (empty)
            cdsEvaluations.Delete();
        else
            cdsEvaluations.Next();
    }
}

// Limits and row checks run before cdsEvaluations is touched, so a failed check leaves it as
// loaded. A Domain other than '1', '2' or '3' gets the checks of the remaining domain.
void TPjManBaseForm::SaveData()
{
    RunSave([this] {
        const QString item = PjData.ItemCode;
        if (m_form.Limits)
            PjUtils::CheckEvaluationLimits(cdsDisplay, CurNode.Level1Code, CurNode.GradeCode, CurNode.Level2Code, item);
        switch (m_form.Domain) {
        case '1': PjUtils::ValidateSmysRows(cdsDisplay, item); break;
        case '2': PjUtils::ValidateYdjkRows(cdsDisplay, item, QLatin1String(m_form.ItemKind)); break;
        case '3': PjUtils::ValidateLdjnRows(cdsDisplay, item); break;
        default: PjUtils::ValidateTjsjRows(cdsDisplay, item); break;
        }
        // The merge should read posted values, so a row still in edit is posted first.
        if (cdsDisplay.State() == dsEdit)
            cdsDisplay.Post();
        PrepareUpload();
        SaveBefore();
        RemoteServerDataModule->SaveClientData(QString::fromLatin1(m_form.Page.TableName), cdsEvaluations, SysInfo.AppId, true, QString());
    });
}

// Wraps a save so that handlers, grids, row position and progress window are put back whether it
// succeeds or throws. Without an open display it does nothing. An exception is passed on after the
// clean-up, so the caller still learns of it.
void TPjManBaseForm::RunSave(const std::function<void()>& ASave)
{
    if (!cdsDisplay.Active())
        return;
    if (cdsDisplay.State() == dsEdit || cdsDisplay.State() == dsInsert)
        cdsDisplay.Post();
    // The checks and the merge move through the rows, so the user's place is noted here.
    const int at = cdsDisplay.RecNo();
    UnhookDataSet(&cdsDisplay);
    SetGridEnabled(dbgResult, false);
    SetGridEnabled(dbgDetail, false);
    const auto restore = [&](bool saved) {
        ProgressForm->ProgressHide();
        cdsDisplay.SetRecNo(at);
        RehookDataSet(&cdsDisplay, saved);
        SetGridEnabled(dbgResult, true);
        SetGridEnabled(dbgDetail, true);
        UpdateActions();
    };
    try {
        ASave();
    } catch (...) {
        // The display keeps its unsaved changes, so that leaving still asks.
        restore(false);
        throw;
    }
    restore(true);
    ShowBrowseState(&cdsDisplay);
}

QString TPjManBaseForm::BatchLabel() const { return PjData.Title + QStringLiteral("等第"); }
QString TPjManBaseForm::BatchCaption() const { return PjData.Title + QStringLiteral("批量设置"); }

// Builds one entry of the batch dialog for each described column and lets the dialog write into
// cdsDisplay. Nothing is uploaded here; the changes wait for a save.
void TPjManBaseForm::actInitExecute()
{
    QList<TInitEditItem> items;
    for (const BatchColumn& c : m_form.Batch) {
        TInitEditItem item;
        item.Field = QLatin1String(c.Field);
        item.CodeTable = QLatin1String(c.CodeTable);
        // Only the level table is filtered, since it holds several sets of levels. With a LevelSet
        // of "24" the filter reads JFLXM='24'.
        const bool levels = item.CodeTable == QLatin1String("MB_JFDJ");
        item.UseFilter = levels;
        if (levels) {
            item.Filter = QStringLiteral("JFLXM='%1'").arg(QLatin1String(c.LevelSet));
            // A copy of the levels of our own: the filter stays on it, not on the shared one.
            item.Source = QStringLiteral("dsJFDJ1");
        }
        // Three cases: no label takes BatchLabel(), an empty one the page's title, and other text
        // is used as it stands.
        item.Caption = !c.Label ? BatchLabel() : *c.Label ? QString::fromUtf8(c.Label) : PjData.Title;
        items << item;
    }
    TInitEditForm form(&cdsDisplay, items);
    RunInitEdit(form, BatchCaption(), &cdsStudents);
    // The last row the dialog set is posted like any other edit.
    if (cdsDisplay.State() == dsEdit)
        cdsDisplay.Post();
}

// Asks first, as the derived grades replace those in the display, then runs the routine of the
// page's domain. The method itself uploads nothing.
void TPjManBaseForm::actZdscExecute()
{
    if (UiSeams::MessageDlg(kDeriveQuestion, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // A pending edit is posted first, so that the run starts from what the user has typed.
    if (cdsDisplay.State() == dsEdit || cdsDisplay.State() == dsInsert)
        cdsDisplay.Post();
    const int at = cdsDisplay.RecNo();
    SetGridEnabled(dbgResult, false);
    // Not refiltered for every row the run passes.
    m_followDetail = false;
    const auto restore = [&] {
        m_followDetail = true;
        // A run that failed may have left a row in edit, and moving to another row would post it.
        if (cdsDisplay.State() == dsBrowse)
            cdsDisplay.SetRecNo(at);
        ProgressForm->ProgressHide();
        SetGridEnabled(dbgResult, true);
        // The awards did not follow while the run passed through the rows, so they are matched to
        // the current student here.
        FilterDetail();
        UpdateActions();
    };
    try {
        switch (m_form.Domain) {
        case '1': PjUtils::DeriveSmysGrades(cdsDisplay, cdsAnswer, PjData.ItemCode); break;
        case '2': PjUtils::DeriveYdjkGrades(cdsDisplay, cdsAnswer, PjData.ItemCode, QLatin1String(m_form.ItemKind)); break;
        case '3': PjUtils::DeriveLdjnGrades(cdsDisplay, cdsAnswer, PjData.ItemCode); break;
        default: PjUtils::DeriveTjsjGrades(cdsDisplay, cdsAnswer, PjData.ItemCode); break;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    UiSeams::MessageDlg(QStringLiteral("操作成功！"), CcUi::mtConfirmation, QMessageBox::Yes);
}

// Empty if the code tables are not available.
QString TPjManBaseForm::GradeName() const
{
    QString name;
    if (MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), name, QStringLiteral("NJSM"), CurNode.GradeCode);
    return name;
}

void TPjManBaseForm::actBLExecute()
{
    // The caption is a pattern in which %1 becomes the page's title and %2 the grade's name. Both
    // are filled in one call, so a percent sign in the title is not taken for a placeholder.
    ShowPjResultInfo(CurNode.Level1Code, CurNode.GradeCode, PjData.ItemCode,
                     QString::fromUtf8(m_form.StatsCaption).arg(PjData.Title, GradeName()));
}

void TPjManBaseForm::actXsInfoExecute()
{
    ShowXsInfo(18, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"), FieldText(cdsDisplay, "XM"),
               FieldText(cdsDisplay, "XH"), QString());
}
