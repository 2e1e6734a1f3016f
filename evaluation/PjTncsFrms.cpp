/*
 * Runs the fitness test pages: entering results by class, item and sex, choosing the prescribed
 * items, and deleting a group's results. For a chosen node, ReadItem takes the item's rule from
 * the code table, LoadNode fetches students and results, and BuildTncsDisplay joins them. Posting
 * a display row checks and scores its result; SaveData merges the display into cdsEvaluations,
 * saves, and copies the saved rows back. ReadItem must come first, since the later steps use
 * m_item, m_sex and m_rule. The choice dialog edits datasets its caller owns and reports whether
 * the index tree needs refreshing.
 */
#include "evaluation/PjTncsFrms.h"
#include "core/StdUtils.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "evaluation/PjUtils.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Evaluation.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/IndexHints.h"
#include "shell/ShowRecordFrm.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace {

using namespace PjForms;
namespace ydjk = protocol::open_pj_ydjk;
namespace tncs = protocol::tncs;

// Sets is empty because LoadNode fetches the data itself, and the -1 among the levels is a
// placeholder that IndexLevelsFor replaces. Just the result and the remark are editable: DF and
// JFDJSM come from scoring in DataSetBeforePost.
const FormDesc kTncs{
    .Page = {.DataSet = "cdsTncs",
             .TableName = "XS_PJ_YDJK_TNCS",
             .Fields = displayFields({{"NJM", "年级", ftString, 2, teqa::ffHidden},
                                      {"NJLook", "年级", ftString, 20},
                                      {"CJ", "成绩", ftString, 10},
                                      {"DF", "得分", ftInteger}}),
             .Columns = {{"BNBH", "班内编号"}, {"XM", "姓名"}, {"NJLook", "年级"}, {"CJ", "成绩"}, {"BZ", "备注"}, {"DF", "得分"},
                         {"JFDJSM", "等第"}, {"SFSH", "是否审核"}, {"XN", "测试学年"}, {"XQ", "测试学期"}, {"LRR", "录入人"},
                         {"LRRQ", "录入日期"}, {"XGR", "修改人"}, {"XGRQ", "修改日期"}},
             // The fourth level, the test items of the class, follows the test class.
             .IndexLevels = {108, 208, 308, -1, 0}},
    .Proc = &ydjk::Proc,
    .Domain = '2',
    .Sets = {},
    .ProgressMax = 4,
    .Editable = {"CJ", "BZ"},
    .Stats = nullptr,
};

// The stored values a display row shows, by test class: the first two list every student of the
// class and sex, the third only the rows stored.
const char* const kShown[] = {"CJ", "DF", "JFDJSM", "BZ", "XGR", "XGRQ", "SFSH", "BS", "ISSEND", "XN", "XQ", "LRR", "LRRQ"};
// Rows of the third class start from the stored result and not from a student, so the student
// number and the grade have to be copied from it as well.
const char* const kShownOwn[] = {"XH", "CJ", "DF", "JFDJSM", "BZ", "XGR", "XGRQ", "SFSH", "BS", "ISSEND", "XN", "XQ", "NJM"};

// Does nothing when either side lacks the field, so one list of names can serve sets with
// different fields.
void CopyValue(TClientDataSet& from, TClientDataSet& to, const QString& name)
{
    TField* source = from.FindField(name);
    TField* target = to.FindField(name);
    if (source && target)
        target->SetValue(source->Value());
}

// An empty text clears the field instead of storing an empty string. Unlike CopyValue it makes no
// test for a missing field, so the name must exist in the dataset.
void SetText(TClientDataSet& ds, const char* name, const QString& value)
{
    TField* field = ds.FieldByName(QLatin1String(name));
    if (value.isEmpty())
        field->Clear();
    else
        field->SetAsString(value);
}

// Gives an empty name while the code tables' module doesn't exist.
QString GradeText(const QString& grade)
{
    QString name;
    if (MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), name, QStringLiteral("NJSM"), grade);
    return name;
}

// An empty text, or one that is not a whole number, counts as 0. ReadItem uses it for the decimal
// places and for both limits.
int PlacesOf(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// Sets up the page's actions. Their conditions are functions that run later, when the actions are
// updated, so they follow the node and the test class of that moment and not those at
// construction.
TPjTncsManForm::TPjTncsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kTncs)
{
    for (auto [ds, name] : {std::pair{&cdsStandards, "cdsStandards"}, {&cdsChoices, "cdsChoices"}, {&cdsImport, "cdsImport"}})
        ds->SetName(QLatin1String(name));
    DataLevels = nlStudent;
    lblInfo->setText(QStringLiteral("提示: 登记第2类测试项目成绩前前先设置选测项目。"));
    // No batch levels here: each result is scored from the standards.
    EnableWhen(actInit, [] { return false; });
    actInit->setVisible(false);

    const auto open = [this] { return cdsDisplay.Active(); };
    const auto rows = [this] { return teqa::hasRows(cdsDisplay); };
    const auto own = [this] { return PjData.TestClass == QLatin1String("3"); };
    // Students are added and removed in the third class alone, where the display holds just the
    // stored rows. In the other classes the rows are the class list itself.
    EnableWhen(actInsert, [=] { return open() && own(); });
    EnableWhen(actDelete, [=] { return rows() && own(); });
    actInsert->setVisible(true);
    actDelete->setVisible(true);
    actImport = AddPageAction(QStringLiteral("从体标中导入"), QStringLiteral("从体质健康标准标中导入数据"), &TPjTncsManForm::actImportExecute,
                              rows, OnFuncPanel);
    // Needs an editable source, a node below the root and the second test class, the one whose
    // items a school prescribes.
    actConfig = AddPageAction(QStringLiteral("设置选测项目"), QStringLiteral("设置选测项目"), &TPjTncsManForm::actConfigExecute,
                              [this] { return EditSource && CurNode.Level > 0 && PjData.TestClass == QLatin1String("2"); },
                              OnFuncPanel);
}

// Closing cdsStudents makes the next LoadNode fetch the students again, because its test for
// reusing them starts with an open dataset. Both hints are allowed again for the new page.
void TPjTncsManForm::DatumTaken()
{
    cdsStudents.Close();
    ShowClassHint = ShowGradeHint = true;
    TPjManBaseForm::DatumTaken();
}

std::array<int, 5> TPjTncsManForm::IndexLevelsFor() const
{
    // The students of the test class handed over.
    std::array<int, 5> levels = TPjManBaseForm::IndexLevelsFor();
    // Replaces the -1 of kTncs: test class "1" gives 420, "2" gives 421 and "3" gives 422.
    levels[3] = 419 + PjData.TestClass.toInt();
    return levels;
}

// Puts the plain title back, since ApplyNode may have left the unit of an earlier item in it.
void TPjTncsManForm::HandedOver()
{
    TPjManBaseForm::HandedOver();
    PjUtils::SetColumnTitle(*dbgResult, QStringLiteral("CJ"), QStringLiteral("成绩"));
}

// A node of level 3 stands for one item of one class, so the caption names both; higher nodes show
// just the page's title.
QString TPjTncsManForm::NodePanelCaption() const
{
    if (CurNode.Level == 3)
        return QStringLiteral("%1(%2)-%3").arg(PjData.Title, CurNode.Level2Name, CurNode.Level3Name);
    return PjData.Title;
}

// The title needs m_unit, which ReadItem sets, so it is written after the base's part. Above level
// 3 no item is chosen and the unit is left out.
void TPjTncsManForm::ApplyNode()
{
    TPjManBaseForm::ApplyNode();
    PjUtils::SetColumnTitle(*dbgResult, QStringLiteral("CJ"),
                            CurNode.Level == 3 ? QStringLiteral("成绩(%1)").arg(m_unit) : QStringLiteral("成绩"));
    // In the second test class the items below a class come from the school's choices, so a class
    // node without children means that none are set for the grade. actConfigExecute turns
    // ShowGradeHint off to keep this hint back while it refreshes the tree.
    if (CurNode.Level == 2 && ShowGradeHint && PjData.TestClass == QLatin1String("2") && !(ControlPanel && ControlPanel->ChildCount > 0))
        ShowIndexEmpty(QStringLiteral("请先设置本校%1学年%2第二类规定选测项目！").arg(SysInfo.XN, GradeText(CurNode.GradeCode)), ShowGradeHint,
                       QString(), true);
}

// Splits the node's code into item and sex and looks up the item's rule: "051" gives item "05" and
// sex "1". Rule, unit and health field are reset before the lookup, so nothing of the previous
// item is left when it fails.
void TPjTncsManForm::ReadItem()
{
    m_item = CurNode.Level3Code.left(2);
    m_sex = CurNode.Level3Code.mid(2, 1);
    m_rule = tncs::ItemRule{};
    m_rule.Name = CurNode.Level3Name;
    m_unit.clear();
    m_healthField.clear();
    TDataSource* source = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("dsTNCS")) : nullptr;
    TClientDataSet* items = source ? source->DataSet() : nullptr;
    // Without the table or the item, the rule keeps its defaults and the node's name.
    // m_healthField stays empty, and actImportExecute then refuses to import.
    if (!items || !items->Active() || !items->Locate(QStringLiteral("TNCSM"), m_item))
        return;
    m_rule.DataType = FieldText(*items, "DataType").trimmed();
    m_rule.Places = PlacesOf(FieldText(*items, "XSD"));
    m_rule.Min = PlacesOf(FieldText(*items, "MMin"));
    m_rule.Max = PlacesOf(FieldText(*items, "MMax"));
    m_rule.Run = FieldText(*items, "ISRUN") == QStringLiteral("是");
    m_rule.Desc = FieldText(*items, "ISDESC") == QStringLiteral("是");
    m_unit = FieldText(*items, "DW").trimmed();
    m_healthField = FieldText(*items, "BZ_FIELD").trimmed();
}

// Fetches what the node needs and rebuilds the display. The results are fetched every time, the
// students just when class or sex differ, so going to another item of the same class and sex costs
// one query less.
void TPjTncsManForm::LoadNode()
{
    // Has to come before the queries: values() reads m_item and m_sex when it is called.
    ReadItem();
    TProgressRun run(kTncs.ProgressMax, false);
    const QString className = CurNode.Level2Name;
    // These values go by position, so the empty strings hold the places of parameters this page
    // leaves blank. The other queries of the page pass their values by name.
    const auto values = [&](const QString& field = QString()) {
        return QVariantList{CurNode.Level1Code, CurrentSchoolYear(), CurrentTerm(), CurNode.GradeCode, CurNode.Level2Code,
                            QString(),         m_item,              QString(),     m_sex,             field};
    };
    // The class's students of the sex stay while class and sex stay.
    if (cdsStudents.Active())
        cdsStudents.First();
    // The comparison reads the current row, hence the move to the first one above:
    // BuildTncsDisplay leaves the cursor elsewhere. An empty set has no row to compare and is
    // fetched again.
    if (!cdsStudents.Active() || cdsStudents.IsEmpty() || FieldText(cdsStudents, "BJBH") != CurNode.Level2Code
        || FieldText(cdsStudents, "XBM") != m_sex) {
        ProgressForm->ProgressStep(1, QStringLiteral("正在获取%1的%2信息...").arg(className, QStringLiteral("学生")));
        cdsStudents.SetData(teqa::openProc(ydjk::Proc, ydjk::SexStudents, values()));
    }
    ProgressForm->ProgressStep(2, QStringLiteral("正在获取%1的%2信息...").arg(className, QStringLiteral("评价")));
    cdsEvaluations.SetData(teqa::openProc(ydjk::Proc, ydjk::Results, values()));
    ProgressForm->ProgressStep(3, QStringLiteral("正在处理%1的%2信息...").arg(className, QStringLiteral("评价")));
    BuildTncsDisplay();
    cdsDisplay.First();
    dbgResult->FitColumnsToContents(200);
}

// Fills the display in one of two ways. For the first two test classes each student gets a row,
// with the stored result if there is one; for the third each stored result gets a row, with the
// student's name added.
void TPjTncsManForm::BuildTncsDisplay()
{
    // The rows are filled between unhooking and rehooking the dataset, so that they don't count as
    // entries made by the user.
    UnhookDataSet(&cdsDisplay);
    // The structure is created once; later nodes just empty the dataset and fill it again.
    if (!cdsDisplay.Active()) {
        cdsDisplay.CreateDataSet();
        dbgResult->ColumnsChanged();
    }
    cdsDisplay.EmptyDataSet();
    teqa::applyFieldDesc(kTncs.Page, cdsDisplay);
    const QString gradeName = GradeText(CurNode.GradeCode);
    // Maps a student number to its record number, so a join is a lookup and a jump. The record
    // numbers hold as long as no row of the set is added or removed, which is the case in this
    // method.
    QHash<QString, int> studentRow;
    for (cdsStudents.First(); !cdsStudents.Eof(); cdsStudents.Next())
        studentRow.insert(FieldText(cdsStudents, "XH"), cdsStudents.RecNo());
    const auto student = [&](const char* name) { return FieldText(cdsStudents, name); };
    if (PjData.TestClass != QLatin1String("3")) {
        QHash<QString, int> stored;
        for (cdsEvaluations.First(); !cdsEvaluations.Eof(); cdsEvaluations.Next())
            stored.insert(FieldText(cdsEvaluations, "XH"), cdsEvaluations.RecNo());
        for (cdsStudents.First(); !cdsStudents.Eof(); cdsStudents.Next()) {
            cdsDisplay.Append();
            for (const char* f : {"BNBH", "XH", "XM"})
                SetText(cdsDisplay, f, student(f));
            // A student without a stored result keeps a row with empty values, where the result
            // can be entered.
            if (const auto row = stored.constFind(student("XH")); row != stored.constEnd()) {
                cdsEvaluations.SetRecNo(*row);
                for (const char* f : kShown)
                    CopyValue(cdsEvaluations, cdsDisplay, QLatin1String(f));
            }
            SetText(cdsDisplay, "NJM", CurNode.GradeCode);
            SetText(cdsDisplay, "NJLook", gradeName);
            cdsDisplay.Post();
        }
    } else {
        for (cdsEvaluations.First(); !cdsEvaluations.Eof(); cdsEvaluations.Next()) {
            cdsDisplay.Append();
            for (const char* f : kShownOwn)
                CopyValue(cdsEvaluations, cdsDisplay, QLatin1String(f));
            // A result whose student is not in the class list is still shown, but without name and
            // number in the class.
            if (const auto row = studentRow.constFind(FieldText(cdsEvaluations, "XH")); row != studentRow.constEnd()) {
                cdsStudents.SetRecNo(*row);
                SetText(cdsDisplay, "XM", student("XM"));
                SetText(cdsDisplay, "BNBH", student("BNBH"));
            }
            // The grade's name comes from the result's own NJM copied above, whereas the other
            // branch takes the grade of the node.
            SetText(cdsDisplay, "NJLook", GradeText(FieldText(cdsDisplay, "NJM")));
            cdsDisplay.Post();
        }
    }
    RehookDataSet(&cdsDisplay, true);
}

// Turns a missing value into an error, so the caller gets a number or an exception. m_rule.Run is
// passed on because it affects how the text is read.
double TPjTncsManForm::ParseFitnessResult(const QString& AText) const
{
    const std::optional<double> value = tncs::ParseFitnessResult(AText, m_rule.Run);
    if (!value)
        throw AppError(tncs::UnreadableResult());
    return *value;
}

// Check stops when its condition is true, so an empty fault text lets the value through and any
// other text becomes the message.
void TPjTncsManForm::ValidateFitnessValue(const QString& AValue)
{
    const QString fault = tncs::ResultFault(m_rule, AValue);
    Check(!fault.isEmpty(), fault, dbgResult);
}

// Keeps the standards of the last item, grade and sex, so that entering a whole class asks the
// server once. The key looks like "05/31/1".
void TPjTncsManForm::LoadStandards()
{
    // The same item and grade for the other sex has standards of its own.
    const QString key = m_item + QLatin1Char('/') + CurNode.GradeCode + QLatin1Char('/') + m_sex;
    if (cdsStandards.Active() && key == m_standardsKey)
        return;
    // Cleared before the fetch and set after it: if the fetch fails, no key is left and the next
    // call asks again.
    m_standardsKey.clear();
    cdsStandards.SetData(teqa::openProc(ydjk::Proc, ydjk::Standards,
                                        protocol::Values<ydjk::Proc>{
                                            {"school", CurNode.Level1Code}, {"year", CurrentSchoolYear()},
                                            {"term", CurrentTerm()}, {"grade", CurNode.GradeCode}, {"class", CurNode.Level2Code},
                                            {"TNCSM", m_item}, {"XBM", m_sex}}));
    m_standardsKey = key;
}

// Hands the standards' pairs of result and score to ScoreResult together with the item's rule.
// Both output texts are set just on success; an unreadable result throws and leaves them
// untouched.
void TPjTncsManForm::LookupFitnessScore(const QString& AValue, QString& AScore, QString& AGrade)
{
    LoadStandards();
    QList<tncs::Standard> standards;
    for (cdsStandards.First(); !cdsStandards.Eof(); cdsStandards.Next())
        standards.append({FieldText(cdsStandards, "CJ"), FieldText(cdsStandards, "DF")});
    const std::optional<tncs::Scored> scored = tncs::ScoreResult(m_rule, AValue, standards);
    if (!scored)
        throw AppError(tncs::UnreadableResult());
    AScore = QString::number(scored->Score);
    AGrade = scored->Grade;
}

// Scores a display row each time it is posted, whether the result was typed or imported. An
// exception from the check or the scoring comes before the fields are written, so score and level
// don't change for a refused result.
void TPjTncsManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TPjManBaseForm::DataSetBeforePost(DataSet);
    // The hook gets other datasets of the page too, and those have no result to score.
    if (&DataSet != &cdsDisplay)
        return;
    const QString cj = FieldText(DataSet, "CJ").trimmed();
    // An emptied result takes its score and level with it. The row stays in the display, and
    // SaveData later deletes its stored counterpart by the empty CJ.
    if (cj.isEmpty()) {
        for (const char* f : {"CJ", "DF", "JFDJSM"})
            DataSet.FieldByName(QLatin1String(f))->Clear();
        return;
    }
    ValidateFitnessValue(cj);
    QString score, grade;
    LookupFitnessScore(cj, score, grade);
    // Writes the trimmed text back, so " 45 " is stored as "45", the same text that was checked
    // and scored.
    DataSet.FieldByName(QStringLiteral("CJ"))->SetAsString(cj);
    DataSet.FieldByName(QStringLiteral("DF"))->SetAsString(score);
    DataSet.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(grade);
}

// Merges the display into cdsEvaluations, completes and prunes those rows, saves them and then
// brings the display up to date. The order matters: pruning needs the merged results, and the copy
// back needs the saved rows.
void TPjTncsManForm::SaveData()
{
    RunSave([this] {
        PjUtils::MergeEvaluationRows(cdsDisplay, cdsEvaluations,
                                     {"XH", "JFDJSM", "BZ", "CJ", "DF", "XGR", "XGRQ", "BS", "ISSEND"}, CurNode.Level1Code,
                                     CurNode.Level1Name, CurNode.GradeCode, SysInfo.XN, SysInfo.XQ);
        // The display has no TNCSM field, so the merged rows get their item here, before they are
        // saved.
        PjUtils::SetFieldInAllRows(cdsEvaluations, QStringLiteral("TNCSM"), m_item);
        // A cleared result deletes the stored row; a student without one sends nothing.
        PjUtils::DeleteRowsWithEmptyField(cdsEvaluations, QStringLiteral("CJ"));
        RemoteServerDataModule->SaveClientData(QString::fromLatin1(kTncs.Page.TableName), cdsEvaluations, SysInfo.AppId, true, QString());
        // The server scores every row again and keeps the review flags and stamps: the stored
        // row is the one shown.
        QHash<QString, int> shown;
        // Maps student numbers to display rows before the copying starts; the copying edits rows
        // but adds none, so the record numbers stay valid.
        for (cdsDisplay.First(); !cdsDisplay.Eof(); cdsDisplay.Next())
            shown.insert(FieldText(cdsDisplay, "XH"), cdsDisplay.RecNo());
        for (cdsEvaluations.First(); !cdsEvaluations.Eof(); cdsEvaluations.Next()) {
            const auto row = shown.constFind(FieldText(cdsEvaluations, "XH"));
            if (row == shown.constEnd())
                continue;
            cdsDisplay.SetRecNo(*row);
            cdsDisplay.Edit();
            // BS and ISSEND are in kShown, so the display takes over the saved rows' flags along
            // with score and level.
            for (const char* f : kShown)
                CopyValue(cdsEvaluations, cdsDisplay, QLatin1String(f));
            cdsDisplay.Post();
        }
    });
}

// Offers the students who can still take the item and adds the ticked ones as rows without a
// result. Nothing is stored here: the rows reach the server with a save once a result is entered.
void TPjTncsManForm::actInsertExecute()
{
    cdsChoices.SetData(teqa::openProc(ydjk::Proc, ydjk::ThirdClassChoices,
                                      protocol::Values<ydjk::Proc>{
                                          {"school", CurNode.Level1Code}, {"year", CurrentSchoolYear()}, {"term", CurrentTerm()},
                                          {"grade", CurNode.GradeCode}, {"class", CurNode.Level2Code}, {"TNCSM", m_item},
                                          {"XBM", m_sex}}));
    QSet<QString> shown;
    for (cdsDisplay.First(); !cdsDisplay.Eof(); cdsDisplay.Next())
        shown.insert(FieldText(cdsDisplay, "XH"));
    // The list with the tick column of our own, without the students already shown.
    TClientDataSet offered;
    // Adding the tick column means defining the dataset's fields anew, which loses its rows. They
    // wait in this copy meanwhile.
    offered.SetData(cdsChoices.Data());
    cdsChoices.Close();
    cdsChoices.FieldDefs().Clear();
    // Added before the server's fields, so the tick becomes the first field.
    AddTickField(cdsChoices.FieldDefs());
    for (int i = 0; i < offered.FieldCount(); ++i)
        cdsChoices.FieldDefs().Add(offered.Fields(i)->FieldName(), offered.Fields(i)->DataType(), offered.Fields(i)->Size());
    cdsChoices.CreateDataSet();
    for (offered.First(); !offered.Eof(); offered.Next()) {
        if (shown.contains(FieldText(offered, "XH")))
            continue;
        cdsChoices.Append();
        for (int i = 0; i < offered.FieldCount(); ++i)
            cdsChoices.FieldByName(offered.Fields(i)->FieldName())->SetValue(offered.Fields(i)->Value());
        SetTicked(cdsChoices, false);
        cdsChoices.Post();
    }
    // Makes the copied rows the starting state, so that they don't count as insertions.
    cdsChoices.MergeChangeLog();
    for (const auto& [field, label] : {std::pair{"SELECT", "选择"}, {"BNBH", "班内编号"}, {"XM", "姓名"}})
        cdsChoices.FieldByName(QLatin1String(field))->SetDisplayLabel(QString::fromUtf8(label));
    // Hidden but kept: the display row made from a ticked student needs the student number.
    cdsChoices.FieldByName(QStringLiteral("XH"))->SetVisible(false);
    if (ShowSelectMore(&cdsChoices, 0, QStringLiteral("个人选测学生选择"),
                       QStringLiteral("提示：每个学生只能选测一项，如果学生已经选过其他项目，则不在下面列表中显示。"),
                       QStringLiteral("请先选择学生"))
        != QDialog::Accepted)
        return;
    // From here on the display changes; cancelling the selection returned earlier and left it
    // alone.
    UnhookDataSet(&cdsDisplay);
    const QString gradeName = GradeText(CurNode.GradeCode);
    for (cdsChoices.First(); !cdsChoices.Eof(); cdsChoices.Next()) {
        if (!Ticked(cdsChoices))
            continue;
        cdsDisplay.Append();
        for (const char* f : {"XH", "XM", "BNBH"})
            SetText(cdsDisplay, f, FieldText(cdsChoices, f));
        SetText(cdsDisplay, "NJM", CurNode.GradeCode);
        SetText(cdsDisplay, "NJLook", gradeName);
        SetText(cdsDisplay, "SFSH", QStringLiteral("否"));
        SetText(cdsDisplay, "XN", SysInfo.XN);
        SetText(cdsDisplay, "XQ", SysInfo.XQ);
        cdsDisplay.Post();
    }
    // A student added counts as unchanged until his result is entered.
    RehookDataSet(&cdsDisplay, true);
    ShowDataSetState(&cdsDisplay);
}

// Removes the current student from both sets. cdsEvaluations comes first, because the row to look
// for is found by the display's current student number; a student added and not yet saved has no
// row there.
void TPjTncsManForm::actDeleteExecute()
{
    if (!teqa::hasRows(cdsDisplay))
        return;
    if (cdsEvaluations.Active() && cdsEvaluations.Locate(QStringLiteral("XH"), FieldText(cdsDisplay, "XH")))
        cdsEvaluations.Delete();
    // Removed from the display without a question; the stored row goes with the next save.
    cdsDisplay.Delete();
}

// Takes the class's results for this item from the health standard records: it shows them, asks,
// and then enters them row by row. The display is changed but not saved.
void TPjTncsManForm::actImportExecute()
{
    const QString item = CurNode.Level3Name;
    // The code table names the field of the health records that matches the item. An item without
    // one cannot be imported.
    Check(m_healthField.isEmpty(), QStringLiteral("在体质健康标准中找不到与%1相对应的测试项目！").arg(item), dbgResult);
    cdsImport.SetData(teqa::openProc(ydjk::Proc, ydjk::HealthRecords,
                                     protocol::Values<ydjk::Proc>{
                                         {"school", CurNode.Level1Code}, {"year", CurrentSchoolYear()}, {"term", CurrentTerm()},
                                         {"grade", CurNode.GradeCode}, {"class", CurNode.Level2Code}, {"TNCSM", m_item},
                                         {"XBM", m_sex}, {"BZ_FIELD", m_healthField}}));
    // The item's name is not in the records themselves; it is filled in for the list, and merging
    // the log afterwards keeps it from counting as a change.
    PjUtils::SetFieldInAllRows(cdsImport, QStringLiteral("BZName"), item);
    cdsImport.MergeChangeLog();
    Check(cdsImport.IsEmpty(),
          QStringLiteral("%1%2学年的%3体质健康标准数据不存在，请确认在[学生成长档案管理\\体育健康标准登记]中已录入了数据！")
              .arg(CurNode.Level2Name, SysInfo.XN, item),
          dbgResult);
    const std::pair<const char*, const char*> labels[] = {{"BNBH", "班内编号"}, {"XM", "姓名"}, {"NJM", "年级"}, {"BZName", "项目名"},
                                                          {"BZCJ", "项目成绩"}, {"XN", "学年"},    {"XQ", "学期"}, {"LRR", "录入人"},
                                                          {"LRRQ", "录入日期"}};
    // Hides every field first, so the list shows the labelled ones alone. A labelled field that
    // the server didn't send is skipped by the null test.
    for (int i = 0; i < cdsImport.FieldCount(); ++i)
        cdsImport.Fields(i)->SetVisible(false);
    for (const auto& [field, label] : labels)
        if (TField* f = cdsImport.FindField(QLatin1String(field))) {
            f->SetVisible(true);
            f->SetDisplayLabel(QString::fromUtf8(label));
        }
    ShowRecords(&dsImport, nullptr, QStringLiteral("从体质健康标准中导入%1学年%2数据(%3)").arg(SysInfo.XN, item, CurNode.Level2Name),
                QStringLiteral("确定"));
    if (UiSeams::MessageDlg(QStringLiteral("确实要从体质健康标准中导入数据吗？"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    SetGridEnabled(dbgResult, false);
    // The destructor enables the grid and updates the actions however the method ends, also when
    // posting a row throws.
    struct Enable {
        TPjTncsManForm* Form;
        ~Enable()
        {
            Form->SetGridEnabled(Form->dbgResult, true);
            Form->UpdateActions();
        }
    } enable{this};
    // Each result is posted as if typed: the first that fails stops the import with its message.
    QHash<QString, int> shown;
    for (cdsDisplay.First(); !cdsDisplay.Eof(); cdsDisplay.Next())
        shown.insert(FieldText(cdsDisplay, "XH"), cdsDisplay.RecNo());
    for (cdsImport.First(); !cdsImport.Eof(); cdsImport.Next()) {
        // Students who are not in the display are left out, so the import fills existing rows and
        // adds none.
        const auto row = shown.constFind(FieldText(cdsImport, "XH"));
        if (row == shown.constEnd())
            continue;
        cdsDisplay.SetRecNo(*row);
        cdsDisplay.Edit();
        cdsDisplay.FieldByName(QStringLiteral("CJ"))->SetAsString(FieldText(cdsImport, "BZCJ"));
        // Posting runs the check and the scoring of DataSetBeforePost. If a row is refused, the
        // rows posted before it keep their imported results.
        cdsDisplay.Post();
    }
    cdsDisplay.First();
}

// Lets a school user choose the prescribed items, then rebuilds the tree and loads the node again
// if the dialog changed something.
void TPjTncsManForm::actConfigExecute()
{
    Check(protocol::IsSchoolUser(SysInfo.UserType), QStringLiteral("您没有权限设置规定选测项目，只有管理员级以上用户才能操作!"), nullptr);
    TClientDataSet choices, tested;
    {
        // The inner block ends the progress display before the dialog opens; the two datasets are
        // declared outside because the dialog works on them.
        TProgressRun run(3, false);
        const protocol::Values<ydjk::Proc> values{
            {"school", CurNode.Level1Code}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"grade", CurNode.GradeCode}};
        ProgressForm->ProgressStep(1, QStringLiteral("正在获取%1的%2信息...").arg(CurNode.Level1Name, QStringLiteral("规定选测项目")));
        choices.SetData(teqa::openProc(ydjk::Proc, ydjk::Choices, values));
        ProgressForm->ProgressStep(2, QStringLiteral("正在获取%1的%2信息...").arg(CurNode.Level1Name, QStringLiteral("已有的测试项目")));
        tested.SetData(teqa::openProc(ydjk::Proc, ydjk::TestedGroups, values));
    }
    if (!ShowTncsConfig(choices, tested, CurNode.Level1Code, CurNode.GradeCode, CurNode.Level1Name))
        return;
    // The class's items follow the new choices: the tree anew from the school, this node again.
    ShowGradeHint = false;
    if (ControlPanel)
        ControlPanel->RefreshIndexNode(CurNode, 1, 1);
    ApplyNode();
    ShowGradeHint = true;
}

// ---- The prescribed optional items

TPjTncsConfigForm::TPjTncsConfigForm(TClientDataSet& AChoices, TClientDataSet& ATested, const QString& ASchoolCode,
                                     const QString& AGradeCode, const QString& ASchoolName, QWidget* parent)
    : TDialogForm(parent), m_choices(AChoices), m_school(ASchoolCode)
{
    // Builds one tab per grade with a column for boys and one for girls, then applies the stored
    // choices, locks the groups that have results and opens the tab of the grade handed over.
    setWindowTitle(SysInfo.XN + QStringLiteral("体能测试规定选测项目设置(%1)").arg(ASchoolName));
    pgcMain = new QTabWidget(Body());
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    const std::pair<const char*, const char*> grades[] = {{"31", "高一"}, {"32", "高二"}, {"33", "高三"}};
    for (const auto& [grade, caption] : grades) {
        auto* page = new QWidget(pgcMain);
        page->setObjectName(QStringLiteral("tab%1").arg(QLatin1String(grade)));
        auto* row = new QHBoxLayout(page);
        for (const char* sex : {"0", "1"}) {
            const bool boys = *sex == '0';
            auto* column = new QVBoxLayout;
            auto* group = new QGroupBox(boys ? QStringLiteral("男生选测") : QStringLiteral("女生选测"), page);
            group->setObjectName(QStringLiteral("grb%1_%2").arg(QLatin1String(grade), QLatin1String(sex)));
            // Radio buttons with the same parent exclude each other, so a group holds one choice
            // for its grade and sex. Boys and girls have item codes and captions of their own.
            auto* radios = new QVBoxLayout(group);
            for (const TTncsChoice& c : kTncsChoices) {
                const QString item = QLatin1String(boys ? c.Boys : c.Girls);
                auto* radio = new QRadioButton(QString::fromUtf8(boys ? c.BoysCaption : c.GirlsCaption), group);
                radio->setObjectName(QStringLiteral("rab%1_%2_%3").arg(item, QLatin1String(grade), QLatin1String(sex)));
                radios->addWidget(radio);
                // The key is item, grade and sex in a row, as in "05311" for "05", "31" and "1".
                // Radio() must join them in the same order.
                m_radios.insert(item + QLatin1String(grade) + QLatin1String(sex), radio);
                // The lambda keeps its own copies, since the loop's variables are gone by the time
                // of the click.
                connect(radio, &QRadioButton::clicked, this,
                        [this, item, g = QString::fromLatin1(grade), s = QString::fromLatin1(sex)] {
                            UiSeams::Guard([&] { RadioClicked(item, g, s); });
                        });
            }
            m_groups.insert(QLatin1String(grade) + QLatin1String(sex), group);
            column->addWidget(group);
            auto* remove = new QPushButton(QStringLiteral("删除已有的选测数据"), page);
            remove->setObjectName(QStringLiteral("btnDel%1_%2").arg(QLatin1String(grade), QLatin1String(sex)));
            // The button knows just its sex; DeleteGroup takes the grade from the tab that is
            // open.
            connect(remove, &QPushButton::clicked, this,
                    [this, s = QString::fromLatin1(sex)] { UiSeams::Guard([&] { DeleteGroup(s); }); });
            column->addWidget(remove);
            row->addLayout(column);
        }
        pgcMain->addTab(page, QString::fromUtf8(caption));
    }
    BodyLayout()->addWidget(pgcMain);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("提示：如果本校某个项目已有数据，则必须先删除数据才能重新设置其他选测项目。"), Body()));

    // The stored choices, without running the click handler.
    for (m_choices.First(); !m_choices.Eof(); m_choices.Next())
        if (QRadioButton* radio = Radio(FieldText(m_choices, "TNCSM"), FieldText(m_choices, "NJM"), FieldText(m_choices, "XBM")))
            radio->setChecked(true);
    // A group with results keeps its choice until they are deleted.
    for (ATested.First(); !ATested.Eof(); ATested.Next())
        if (QGroupBox* group = Group(FieldText(ATested, "NJM"), FieldText(ATested, "XBM"))) {
            // Just the radio group is disabled. The delete button stands outside it and stays
            // usable, which is the way to free the group again.
            group->setTitle(group->title() + QStringLiteral("(禁选)"));
            group->setEnabled(false);
        }
    // The second digit picks the tab: "31" gives 0, "32" gives 1 and "33" gives 2. A code without
    // such a digit, or with one beyond the tabs, opens the first.
    const int page = AGradeCode.size() >= 2 && AGradeCode.at(1).isDigit() ? AGradeCode.at(1).digitValue() - 1 : 0;
    pgcMain->setCurrentIndex(page >= 0 && page < pgcMain->count() ? page : 0);

    // The usual buttons give way to two others because saving here leaves the dialog open, and
    // closing may first have to ask.
    bbtnOk->hide();
    bbtnCancel->hide();
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    BodyLayout()->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { btnSaveClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { btnCloseClick(); }); });
    UpdateSave();
}

// Gives null for a grade and sex without a group, as Radio does for an unknown item. The
// constructor relies on this to skip stored rows that the dialog has no place for.
QGroupBox* TPjTncsConfigForm::Group(const QString& AGrade, const QString& ASex) const { return m_groups.value(AGrade + ASex); }

QRadioButton* TPjTncsConfigForm::Radio(const QString& AItem, const QString& AGrade, const QString& ASex) const
{
    return m_radios.value(AItem + AGrade + ASex);
}

// A row still being edited counts as well as the changes already posted, so closing asks about
// both.
bool TPjTncsConfigForm::Pending() const
{
    return m_choices.Active() && (m_choices.State() == dsEdit || m_choices.State() == dsInsert || m_choices.ChangeCount() > 0);
}

void TPjTncsConfigForm::UpdateSave() { btnSave->setEnabled(Pending()); }

// Keeps one row for each grade and sex: a new choice overwrites the item in that row, and a row is
// added, with an identifier of its own, just when there is none. The change stays local until
// Save.
void TPjTncsConfigForm::RadioClicked(const QString& AItem, const QString& AGrade, const QString& ASex)
{
    // Found, the row of the grade and sex is changed in place, the last one of the set included.
    if (m_choices.Locate(QStringLiteral("NJM;XBM"), QVariantList{AGrade, ASex})) {
        m_choices.Edit();
    } else {
        m_choices.Append();
        m_choices.FieldByName(QStringLiteral("GUID_ID"))->SetAsString(NewGuidString());
    }
    m_choices.FieldByName(QStringLiteral("XXDM"))->SetAsString(m_school);
    m_choices.FieldByName(QStringLiteral("XN"))->SetAsString(SysInfo.XN);
    m_choices.FieldByName(QStringLiteral("NJM"))->SetAsString(AGrade);
    m_choices.FieldByName(QStringLiteral("XBM"))->SetAsString(ASex);
    m_choices.FieldByName(QStringLiteral("TNCSM"))->SetAsString(AItem);
    m_choices.Post();
    UpdateSave();
}

// Replaces any failure by one general message, after setting the save button by what is still
// pending. Changed is set on success alone and is not taken back, so an earlier save still counts
// when later changes are dropped.
void TPjTncsConfigForm::Save()
{
    try {
        RemoteServerDataModule->SaveClientData(QStringLiteral("XS_PJ_YDJK_GDXC"), m_choices, SysInfo.AppId, true, QString());
    } catch (...) {
        UpdateSave();
        throw AppError(QStringLiteral("选测项目保存失败！请咨询有关人员."));
    }
    Changed = true;
    UpdateSave();
}

void TPjTncsConfigForm::btnSaveClick() { Save(); }

// With changes pending, Cancel returns to the dialog, Yes saves and No drops them. If saving
// throws, the lines below are not reached and the dialog stays open.
void TPjTncsConfigForm::btnCloseClick()
{
    if (Pending()) {
        const auto answer = UiSeams::MessageDlg(QStringLiteral("%1尚未保存，需要保存吗?").arg(windowTitle()), CcUi::mtWarning,
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes)
            Save();
        else
            m_choices.CancelUpdates();
    }
    // Set before the dialog ends, so that reject() goes straight through instead of asking again.
    m_closing = true;
    done(Changed ? QDialog::Accepted : QDialog::Rejected);
}

void TPjTncsConfigForm::reject()
{
    // Escape and the window's close button ask as "关闭" does.
    if (m_closing)
        TDialogForm::reject();
    else
        UiSeams::Guard([this] { btnCloseClick(); });
}

// Deletes the stored results of one sex in the open tab's grade after the user has seen them
// listed, then ends the dialog so that the page refreshes its tree.
void TPjTncsConfigForm::DeleteGroup(const QString& ASex)
{
    // The first tab gives "31", the second "32" and the third "33". This holds as long as the tabs
    // follow the order of the grades in the constructor.
    const QString grade = QString::number(31 + pgcMain->currentIndex());
    int count = 0;
    if (ShowTncsDelete(m_school, grade, ASex, count) != QDialog::Accepted)
        return;
    teqa::execProc(ydjk::Proc, ydjk::DeleteGroupResults,
                   protocol::Values<ydjk::Proc>{{"school", m_school}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                {"grade", grade}, {"XBM", ASex}});
    // Counts as a change even without a saved choice, so the caller refreshes.
    Changed = true;
    m_closing = true;
    done(QDialog::Accepted);
    UiSeams::MessageDlg(QStringLiteral("已删除 %1 条记录。请重新设置规定体测项目！").arg(count), CcUi::mtInformation, QMessageBox::Yes);
}

// Returns whether something was saved or deleted. The form works on the caller's datasets by
// reference, so edits to the choices are made in the caller's own set.
bool ShowTncsConfig(TClientDataSet& AChoices, TClientDataSet& ATested, const QString& ASchoolCode, const QString& AGradeCode,
                    const QString& ASchoolName)
{
    TPjTncsConfigForm form(AChoices, ATested, ASchoolCode, AGradeCode, ASchoolName);
    UiSeams::ExecModal(form);
    return form.Changed;
}

// ---- The deletion of a group's results

TPjTncsDelForm::TPjTncsDelForm(const QString& ASchoolCode, const QString& AGradeCode, const QString& ASexCode, QWidget* parent)
    : TDialogForm(parent), m_gradeName(GradeText(AGradeCode))
{
    // Fetches and lists the results that would go, so the user sees them before confirming; the
    // sex and the grade narrow the query.
    setWindowTitle(QStringLiteral("本学年已有的规定选测数据"));
    resize(760, 420);
    cdsResults.SetName(QStringLiteral("cdsResults"));
    cdsResults.SetData(teqa::openProc(ydjk::Proc, ydjk::GroupResults,
                                      protocol::Values<ydjk::Proc>{
                                          {"school", ASchoolCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                          {"grade", AGradeCode}, {"XBM", ASexCode}}));
    dbgResult = teqa::newListGrid("dbgResult",
                                  {{"XM", "姓名"}, {"XBSM", "性别"}, {"BJMC", "班级"}, {"TNCSSM", "测试项目"}, {"DF", "项目得分"},
                                   {"CJ", "成绩"}, {"JFDJSM", "等级分"}, {"XN", "学年"}, {"XQ", "学期"}, {"SFSH", "是否审核"},
                                   {"LRR", "录入人"}, {"LRRQ", "录入日期"}},
                                  &dsResults);
    dbgResult->setParent(Body());
    BodyLayout()->addWidget(dbgResult, 1);
    // The OK button deletes: it shows "全部删除" and asks once more.
    actDelete = actOk;
    actDelete->setText(QStringLiteral("全部删除"));
    actDelete->setToolTip(QStringLiteral("确定删除"));
    // With nothing to delete the button stays off.
    actDelete->setEnabled(teqa::hasRows(cdsResults));
    connect(actDelete, &QAction::triggered, this, &TPjTncsDelForm::actDeleteExecute);
}

// Deletes nothing itself: after the question, accept() tells DeleteGroup to run the deletion. Any
// answer but Yes keeps the list open.
void TPjTncsDelForm::actDeleteExecute()
{
    if (!teqa::hasRows(cdsResults))
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要全部删除服务器上%1学年已存在的%2年级体能测试规定选测数据吗？").arg(SysInfo.XN, m_gradeName),
                            CcUi::mtInformation, QMessageBox::Yes)
        == QMessageBox::Yes)
        accept();
}

// Counts the rows before the dialog runs, so ACount is set even when the user cancels, and
// DeleteGroup can name the number after the form is gone.
int ShowTncsDelete(const QString& ASchoolCode, const QString& AGradeCode, const QString& ASexCode, int& ACount)
{
    TPjTncsDelForm form(ASchoolCode, AGradeCode, ASexCode);
    ACount = form.cdsResults.Active() ? form.cdsResults.RecordCount() : 0;
    return UiSeams::ExecModal(form);
}
