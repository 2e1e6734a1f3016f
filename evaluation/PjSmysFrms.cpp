/*
 * Describes the arts pages as data: a FormDesc names a page's dataset, fields, columns, result
 * sets and batch fields, and each form class hands its description to TPjManBaseForm. Two forms
 * add behaviour of their own. The music appreciation page unpacks one string of flags per student
 * into three display columns and packs it again for saving, so DisplayBuilt and SaveBefore must
 * agree on its layout. The combined-level page rewrites music's item codes as fine art's, which
 * lets one description serve both subjects.
 */
#include "evaluation/PjSmysFrms.h"

#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "protocol/Evaluation.h"

#include <QHash>

namespace {

using namespace PjForms;
namespace smys = protocol::open_pj_smys;

// The sets that every description below passes to pageSets first, so a page lists just what it
// adds to them.
const DomainSets kSmysSets{smys::Students, smys::SelfEvaluations, smys::PeerEvaluations, smys::Evaluations};

// Each pair is the field in the result set and the display field it goes to. Here both names
// agree; in kYymsZh they differ, as in JFDJSM to DD_BX.
const std::vector<std::pair<const char*, const char*>> kCourseStudy{
    {"XXTD", "XXTD"}, {"ZYQK", "ZYQK"}, {"XXKS", "XXKS"}, {"QQKS", "QQKS"}, {"QQQK", "QQQK"}};

// The compulsory module's credit, score and study record, which both compulsory pages show after
// their levels.
const std::vector<teqa::FieldDesc> kModuleFields{{"XF", "所获学分", ftInteger},       {"FS", "模块成绩", ftString, 10},
                                                 {"XXTD", "学习态度", ftString, 200}, {"ZYQK", "作业情况", ftString, 400},
                                                 {"XXKS", "修习课时", ftInteger},     {"QQKS", "缺勤课时", ftInteger},
                                                 {"QQQK", "缺勤情况", ftString, 400}};
// DD_ZP and DD_HP are shown although kModuleFields doesn't declare them: like BNBH and XM, they
// are left to displayFields.
const std::vector<teqa::ColumnDesc> kModuleColumns{{"XF", "所获学分"},   {"FS", "模块成绩"},   {"XXTD", "学习态度"},
                                                   {"ZYQK", "作业情况"}, {"XXKS", "修习课时"}, {"QQKS", "缺勤课时"},
                                                   {"QQQK", "缺勤情况"}, {"DD_ZP", "学生自评"}, {"DD_HP", "学生互评"}};
const std::vector<ResultSet> kModuleSets{{smys::Credits, "学分", Use::Columns, {{"XF", "XF"}}},
                                         {smys::ModuleScores, "模块成绩", Use::Columns, {{"FS", "FS"}}},
                                         {smys::CourseStudy, "课程修习", Use::Columns, kCourseStudy}};

// Appends tail to a copy of head, so the shared constants stay as they are. A braced list gives
// the compiler no T to deduce, so at least one argument must be a real vector: kYyBx passes its
// fields with the vector first and its columns with the vector last.
template <class T>
std::vector<T> Joined(std::vector<T> head, const std::vector<T>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The criteria are display fields holding 是 or 否, two characters at most. They are editable beside
// the level and the remark, but DisplayBuilt fills them and SaveBefore stores them, in a table
// other than the page's XS_PJ_DD.
const FormDesc kYyBx{
    .Page = {.DataSet = "cdsYybx",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields(Joined(kModuleFields, {{"SELECT1", "测评标准1", ftString, 2},
                                                            {"SELECT2", "测评标准2", ftString, 2},
                                                            {"SELECT3", "测评标准3", ftString, 2}})),
             .Columns = withStamps(Joined({{"BNBH", "班内编号"},
                                           {"XM", "姓名"},
                                           {"SELECT1", "测评标准1"},
                                           {"SELECT2", "测评标准2"},
                                           {"SELECT3", "测评标准3"},
                                           {"JFDJSM", "等第"},
                                           {"BZ", "备注"}},
                                          kModuleColumns)),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &smys::Proc,
    .Domain = '1',
    .Sets = pageSets(kSmysSets, kModuleSets,
                     {{smys::Criteria, "测评标准", Use::Criteria}, {smys::Evaluations, "评价", Use::Evaluations}}),
    .ProgressMax = 10,
    .Editable = {"SELECT1", "SELECT2", "SELECT3", "JFDJSM", "BZ"},
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "17", "音乐鉴赏模块等第"},
              {"select1", "", "测评标准1", "MB_PD"},
              {"select2", "", "测评标准2", "MB_PD"},
              {"select3", "", "测评标准3", "MB_PD"}},
    .Derive = "自动生成等第",
    .Stats = "查看等第统计",
    .StatsCaption = "%1结果统计(%2)",
};

// In this file ProgressMax grows with the page's own sets: 7 for one, 8 for two, 9 for the three
// here, and 10 for kYyBx with its criteria. Keep it in step when a set is added.
const FormDesc kMsBx{
    .Page = {.DataSet = "cdsMsbx",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields(kModuleFields),
             .Columns = withStamps(Joined({{"BNBH", "班内编号"}, {"XM", "姓名"}, {"JFDJSM", "等第"}, {"BZ", "备注"}}, kModuleColumns), true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &smys::Proc,
    .Domain = '1',
    .Sets = pageSets(kSmysSets, kModuleSets),
    .ProgressMax = 9,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM"}},
};

// The elective forms differ only in their dataset.
FormDesc Elective(const char* dataSet)
{
    // XXCount has to carry the same name in three places: the declared field, the column and the
    // detail's CountField.
    return {
        .Page = {.DataSet = dataSet,
                 .TableName = "XS_PJ_DD",
                 .Fields = displayFields({{"XXCount", "选修模块数", ftInteger}}),
                 .Columns = withStamps({{"BNBH", "班内编号"},
                                        {"XM", "姓名"},
                                        {"JFDJSM", "等第"},
                                        {"BZ", "备注"},
                                        {"XXCount", "选修模块数"},
                                        {"DD_ZP", "学生自评"},
                                        {"DD_HP", "学生互评"}}),
                 .IndexLevels = {108, 208, 308, 0, 0}},
        .Proc = &smys::Proc,
        .Domain = '1',
        .Sets = pageSets(kSmysSets, {{smys::Electives, "模块成绩和修习情况", Use::Detail}}),
        .ProgressMax = 7,
        .Shown = shownFields(),
        .Batch = {{"JFDJSM"}},
        .Detail = DetailDesc{.Caption = "选修情况记载",
                             .Columns = {{"MKSM", "模块名"},
                                         {"FS", "模块成绩"},
                                         {"XF", "所获学分"},
                                         {"XFLXLook", "学分类型"},
                                         {"XXKS", "修习课时"},
                                         {"QQKS", "缺勤课时"},
                                         {"NJLook", "修习年级"},
                                         {"XN", "修习学年"},
                                         {"XQ", "修习学期"},
                                         {"BZ", "备注"}},
                             .CountField = "XXCount"},
    };
}
// Elective runs while the program starts and reads kSmysSets. Variables at namespace scope are
// initialised in the order they stand in a file, so these two must stay below it.
const FormDesc kYyXx = Elective("cdsYyxx");
const FormDesc kMsXx = Elective("cdsYyms2");

// One query is asked for twice, with items "1110" and "1120", and its JFDJSM goes to DD_BX the
// first time and to DD_XX the second. Without the renaming a module's level would land in JFDJSM,
// the subject's own level.
const FormDesc kYymsZh{
    .Page = {.DataSet = "cdsYymsZH",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"HJQK", "获奖情况", ftString, 8}, {"DD_BX", "鉴赏模块等第", ftString, 8}, {"DD_XX", "选修模块等第", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"JFDJSM", "等第"},
                                    {"BZ", "备注"},
                                    {"HJQK", "获奖情况"},
                                    {"DD_BX", "鉴赏模块等第"},
                                    {"DD_XX", "选修模块等第"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"}},
                                   true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &smys::Proc,
    .Domain = '1',
    // Music's modules; fine art's for "1200" (SetItem).
    .Sets = pageSets(kSmysSets, {{smys::ComponentLevels, "鉴赏模块", Use::Columns, {{"JFDJSM", "DD_BX"}}, "1110"},
                                 {smys::ComponentLevels, "选修模块", Use::Columns, {{"JFDJSM", "DD_XX"}}, "1120"},
                                 {smys::Awards, "审美和艺术获奖", Use::Detail}}),
    .ProgressMax = 9,
    .Shown = shownFields(),
    .Merged = {"XH", "SFZ", "JFDJSM", "BZ", "XGR", "XGRQ", "BS", "ISSEND"},
    .Batch = {{"JFDJSM", "17", ""}},
    .Derive = "自动生成等第",
    .DeriveHint = "按照教育厅文件要求自动生成等第",
    .Detail = awardsDetail(),
};

// The same renaming one step higher: items "1100" and "1200" are the subjects that
// TPjYymsZhManForm grades, and their levels appear here as DD_YY and DD_MS beside the domain's own
// JFDJSM.
const FormDesc kSmysZh{
    .Page = {.DataSet = "cdsSmysZH",
             .TableName = "XS_PJ_DD",
             .Fields = displayFields({{"DD_YY", "音乐等第", ftString, 8}, {"DD_MS", "美术等第", ftString, 8}}),
             .Columns = withStamps({{"BNBH", "班内编号"},
                                    {"XM", "姓名"},
                                    {"JFDJSM", "合成等第"},
                                    {"BZ", "备注"},
                                    {"DD_YY", "音乐等第"},
                                    {"DD_MS", "美术等第"},
                                    {"DD_ZP", "学生自评"},
                                    {"DD_HP", "学生互评"}},
                                   true),
             .IndexLevels = {108, 208, 308, 0, 0}},
    .Proc = &smys::Proc,
    .Domain = '1',
    .Sets = pageSets(kSmysSets, {{smys::ComponentLevels, "音乐等第", Use::Columns, {{"JFDJSM", "DD_YY"}}, "1100"},
                                 {smys::ComponentLevels, "美术等第", Use::Columns, {{"JFDJSM", "DD_MS"}}, "1200"}}),
    .ProgressMax = 8,
    .Shown = shownFields(),
    .Batch = {{"JFDJSM", "17", ""}},
    .Derive = "自动生成等第",
};

// A name's place in this array is its place in the stored SelectZ string, for reading and for
// writing. A new order would give the stored flags to the wrong criteria.
const char* const kCriteria[] = {"SELECT1", "SELECT2", "SELECT3"};

// "0" (stored) becomes "2" (changed), empty "1" (new); "1" and "2" stay.
QString Changed(const QString& flag)
{
    return flag == QLatin1String("0") ? QStringLiteral("2") : flag.isEmpty() ? QStringLiteral("1") : flag;
}

// A field the dataset lacks is passed over without an error, so the caller can list more fields
// than the server's set has; a misspelt name goes unnoticed in the same way.
void SetIfPresent(TClientDataSet& ds, const char* name, const QString& value)
{
    if (TField* f = ds.FindField(QLatin1String(name)))
        f->SetAsString(value);
}

} // namespace

TPjYyBxManForm::TPjYyBxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kYyBx)
{
}

// Reads the criteria rows into a hash by student number first and then walks the display, so the
// rows are gone through once and not searched for each student.
void TPjYyBxManForm::DisplayBuilt()
{
    QHash<QString, QString> flags;
    // With no criteria set open the hash stays empty and every student shows 否 three times.
    if (cdsCriteria.Active())
        for (cdsCriteria.First(); !cdsCriteria.Eof(); cdsCriteria.Next())
            flags.insert(FieldText(cdsCriteria, "XH"), FieldText(cdsCriteria, "SelectZ"));
    for (cdsDisplay.First(); !cdsDisplay.Eof(); cdsDisplay.Next()) {
        // A student without a row gets an empty string, and mid past the end of a string is empty
        // too, so a missing flag reads as 否. "101" gives 是, 否, 是; "1" gives 是, 否, 否.
        const QString z = flags.value(FieldText(cdsDisplay, "XH"));
        cdsDisplay.Edit();
        for (int i = 0; i < 3; ++i)
            cdsDisplay.FieldByName(QLatin1String(kCriteria[i]))->SetAsString(z.mid(i, 1) == QLatin1String("1") ? QStringLiteral("是") : QStringLiteral("否"));
        cdsDisplay.Post();
    }
}

// Does the reverse of DisplayBuilt: the three columns of each display row become SelectZ again, in
// the student's stored row or in a new one.
void TPjYyBxManForm::SaveBefore()
{
    // One criteria row per student, written again on every save.
    for (cdsDisplay.First(); !cdsDisplay.Eof(); cdsDisplay.Next()) {
        const QString xh = FieldText(cdsDisplay, "XH");
        if (cdsCriteria.Locate(QStringLiteral("XH"), xh)) {
            cdsCriteria.Edit();
            // A stored row keeps its year, term, GUID_ID and entry stamps. Just its flags move, so
            // "0" turns into "2", while a row still marked as new stays "1".
            SetIfPresent(cdsCriteria, "BS", Changed(FieldText(cdsCriteria, "BS")));
            SetIfPresent(cdsCriteria, "ISSEND", Changed(FieldText(cdsCriteria, "ISSEND")));
        } else {
            // A new row needs what a stored one already has: year, term, grade, who entered it and
            // when, both flags at "1" and an identifier of its own.
            cdsCriteria.Append();
            SetIfPresent(cdsCriteria, "XN", CurrentSchoolYear());
            SetIfPresent(cdsCriteria, "XQ", CurrentTerm());
            SetIfPresent(cdsCriteria, "NJM", CurNode.GradeCode);
            SetIfPresent(cdsCriteria, "LRR", SysInfo.UserName);
            SetIfPresent(cdsCriteria, "LRRQ", SysInfo.ServerDate.left(10).replace(u'-', u'/'));
            SetIfPresent(cdsCriteria, "BS", QStringLiteral("1"));
            SetIfPresent(cdsCriteria, "ISSEND", QStringLiteral("1"));
            SetIfPresent(cdsCriteria, "GUID_ID", NewGuidString());
        }
        SetIfPresent(cdsCriteria, "XH", xh);
        // Whatever is not 是 counts as 0, an empty column included, so the string has three
        // characters for each student: 是, empty, 是 becomes "101".
        QString z;
        for (const char* c : kCriteria)
            z += FieldText(cdsDisplay, c) == QStringLiteral("是") ? u'1' : u'0';
        SetIfPresent(cdsCriteria, "SelectZ", z);
        cdsCriteria.Post();
    }
    // Sent once for the whole class after the loop, when each displayed student has a posted row.
    RemoteServerDataModule->SaveClientData(QStringLiteral("XS_PJ_YY_RESULT"), cdsCriteria, SysInfo.AppId, true, QString());
}

TPjMsBxManForm::TPjMsBxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kMsBx)
{
}

TPjYyXxManForm::TPjYyXxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kYyXx)
{
}

TPjMsXxManForm::TPjMsXxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kMsXx)
{
}

TPjYymsZhManForm::TPjYymsZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kYymsZh)
{
}

// Keeps the base's item code for music and changes the second digit for the other subject: on the
// page for "1200", "1110" becomes "1210" and "1120" becomes "1220". A code of exactly "1100" stays
// as it is. PjData is read at each call, so the answer follows the item handed over.
QString TPjYymsZhManForm::SetItem(const PjForms::ResultSet& ASet) const
{
    QString item = TPjManBaseForm::SetItem(ASet);
    // Fine art's modules are "1210" and "1220".
    if (PjData.ItemCode != QLatin1String("1100") && item.startsWith(QLatin1String("11")) && item != QLatin1String("1100"))
        item[1] = u'2';
    return item;
}

// Any item other than "1100" is titled as fine art.
QString TPjYymsZhManForm::LevelTitle() const
{
    return PjData.ItemCode == QLatin1String("1100") ? QStringLiteral("音乐等第") : QStringLiteral("美术等第");
}

TPjSmysZhManForm::TPjSmysZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TPjManBaseForm(AControlForm, AIndex, ASheet, kSmysZh)
{
}
