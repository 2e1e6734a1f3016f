/*
 * Registers a student's transfer to a school outside the province, where the user types the school
 * and class as text and picks only the county by code. The base form builds the page from kZcSw
 * and calls the overrides here. Inserting a row fills in where the student comes from, posting
 * refuses a destination inside the province, and InsertRegistration sends the row to the server.
 * The row is the shared state: what DataSetAfterInsert puts into YBJ is what InsertRegistration
 * later reads.
 */
#include "statuschange/YdZcSwMFrm.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"
#include "protocol/SchoolCode.h"

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;

namespace {

// The hidden fields don't all have an edit, yet XXXDM and XBJBH can't be dropped, because
// InsertRegistration reads them by name. XSXMLook is derived from XSXM through the "SX" list, so
// the edit sets the code while the grids and PrintExtra show the name.
const TYdKind kZcSw = {
    .Word = "转往省外",
    .Page = {.DataSet = "cdsXsZcSXW",
             .TableName = "XS_YD_ZX_TMP",
             .Fields = yd::Fields("转学日期", "原学校班级",
                                  {{"ZXLXM", "", ftString, 2, ffHidden},
                                   {"XBJ", "转往学校班级", ftString, 80},
                                   {"XSXM", "", ftString, 6, ffHidden},
                                   {"XSXMLook", "转往省县", ftString, 60, ffLookup, -1, "SX", "XSXM"},
                                   {"ZXYY", "转学原因", ftString, 100},
                                   {"XXXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
                                   {"XBJBH", "", ftString, 8, ffHidden},
                                   {"YSXM", "", ftString, 6, ffHidden}}),
             .Edits = yd::Edits({{"cdatYDRQ", "YDRQ", "转学日期", EditKind::Date, "", 1, 0},
                                 {"cdbeXBJ", "XBJ", "*转往学校班级", EditKind::Text, "", 1, 1},
                                 {"cdbeZXYY", "ZXYY", "转学原因", EditKind::Text, "", 2, 0},
                                 {"cdbeZWSX", "XSXM", "转往省县", EditKind::Code, "SX", 2, 1}},
                                3),
             .IndexLevels = {101, 201, 301, 401, 0},
             .Caption = "转往省外"},
    .MainTab = "转出省外登记",
    .QueryTab = "已转出查询",
    .TermShown = false,
    .OpPending = protocol::open_xs_yd::OutOfProvincePending,
    .OpCompleted = protocol::open_xs_yd::OutOfProvinceDone,
    .InsertProc = &protocol::open_xs_yd_zx_insert_sw_zc::Proc,
    .InsertOp = protocol::open_xs_yd_zx_insert_sw_zc::Register,
    .DeleteProc = &protocol::open_xs_yd_zx_delete::Proc,
    .DeleteOp = protocol::open_xs_yd_zx_delete::OutOfProvince,
    .DeleteNodeClass = true,
    .Print = TYdKind::PrintMenu,
    .PrintItems = {{"1 转学审批表", "", 12, 0},
                   {"2 转学审批表(空表)", "", 12, -1},
                   {"3 转学证书", "", 15, 1},
                   {"4 转学证书(空表)", "", 15, -1}},
    .QueryLabels = {{"XBJ", "现学校班级"}, {"XSXMLook", "现所在省县"}, {"SPLXLook", ""}},
    .PendingOrder = {"ID", "SFZ", "XJFH", "BNBH", "XM", "SPLXLook", "YDRQ", "YBJ", "XBJ", "XSXMLook", "ZXYY", "XN", "XQ", "LRR",
                     "LRRQ", "SPBZ", "XGR", "XGRQ", "BZ"},
    .QueryOrder = {"ID", "XJFH", "XM", "YBJ", "XBJ", "XSXMLook", "SPBZ", "ZXYY", "YDRQ", "XN", "XQ", "BZ", "XGR", "XGRQ", "LRR", "LRRQ",
                   "SFZ"},
};

} // namespace

TYdZcSwManForm::TYdZcSwManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdBaseManForm(AControlForm, AIndex, ASheet, &kZcSw)
{
    // This edit comes from the base class and isn't among kZcSw's edits. It is used without a null
    // test, so the base constructor must have created it.
    cdbeYBJ->EditLabel()->SetCaption(QStringLiteral("所在班级"));
}

void TYdZcSwManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // The base fills its defaults first, so that they can't overwrite the two values set below.
    TYdBaseManForm::DataSetAfterInsert(DataSet);
    // The names are joined without a separator: "甲中学" and "三年级2班" give "甲中学三年级2班".
    DataSet.FieldByName(QStringLiteral("YBJ"))->SetAsString(LoadedNode.Level1Name + LoadedNode.Level2Name);
    DataSet.FieldByName(QStringLiteral("YSXM"))->SetAsString(SysInfo.SXM);
}

void TYdZcSwManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // The base checks run first, so their messages come before the one about the province.
    TYdBaseManForm::DataSetBeforePost(DataSet);
    // Only the first two digits count: "470102" is refused, "110101" passes. An empty code passes
    // too, because it doesn't start with "47"; this test doesn't make the county a required field.
    Check(DataSet.FieldByName(QStringLiteral("XSXM"))->AsString().startsWith(QLatin1String("47")),
          QStringLiteral("泓屿省内的学生转学请使用转往省内功能"), pnlData->findChild<QWidget*>(QStringLiteral("cdbeZWSX")));
}

// Takes its values from three places: the selected node gives the school, class code and student's
// name, the row gives what was entered, and SysInfo gives the user, the server date and the home
// county. The school's code is sent twice, as "school" and as "YXXDM", because the registering
// school is also the one being left. The entry and change stamps start out equal.
void TYdZcSwManForm::InsertRegistration(TClientDataSet& DataSet)
{
    auto row = [&DataSet](const char* name) { return DataSet.FieldByName(QLatin1String(name))->AsString(); };
    // InsertProc is a pointer and is dereferenced unchecked, so kZcSw must always set it, together
    // with the matching InsertOp.
    teqa::execProc(*Kind.InsertProc, Kind.InsertOp,
                   protocol::Values<protocol::open_xs_yd_zx_insert_sw_zc::Proc>{
                       {"school", GetLevel1Code()}, {"schoolname", GetLevel1Name()}, {"XM", GetLevel3Name()}, {"XH", row("XH")},
                       {"XN", row("XN")}, {"XQ", row("XQ")}, {"NJM", row("NJM")}, {"YDRQ", row("YDRQ")},
                       {"LRRQ", SysInfo.ServerDate}, {"LRR", SysInfo.UserName}, {"XGRQ", SysInfo.ServerDate},
                       {"XGR", SysInfo.UserName}, {"YSXM", SysInfo.SXM}, {"YXXDM", GetLevel1Code()}, {"YBJBH", GetLevel2Code()},
                       {"YBJ", row("YBJ")}, {"XSXM", row("XSXM")}, {"XXXDM", row("XXXDM")}, {"XBJBH", row("XBJBH")},
                       {"XBJ", row("XBJ")}, {"ZXYY", row("ZXYY")}, {"BZ", row("BZ")}, {"GUID_ID", row("GUID_ID")}});
}

// The item is ignored, so the filled-in forms all get the same text.
QString TYdZcSwManForm::PrintExtra(const TYdPrintItem&, bool ABlank) const
{
    TClientDataSet* ds = EditDataSet();
    // A blank form gets no text. The null test has to stand before Active(), as EditDataSet may
    // return no dataset.
    if (ABlank || !ds || !ds->Active())
        return QString();
    // "丙中学初二3班" and "丁县" give "丙中学初二3班(丁县)". With an empty lookup name the brackets remain.
    return ds->FieldByName(QStringLiteral("XBJ"))->AsString() + QStringLiteral("(")
           + ds->FieldByName(QStringLiteral("XSXMLook"))->AsString() + QStringLiteral(")");
}
