/*
 * Registers student deaths by handing one constant description of texts, fields, edits and server
 * operations to the base form; the class adds no behaviour of its own.
 */
#include "statuschange/YdSwMFrm.h"
#include "protocol/StatusChange.h"

using teqa::EditKind;

namespace {

// The base form receives the address of this object, so it has static storage and outlives the
// forms that use it. The initialisers must keep the order in which TYdKind declares its members.
// Both defaults use 否, which is one of the two values listed for the check edits of the same
// fields.
const TYdKind kSw = {
    .Word = "死亡",
    .Page = {.DataSet = "cdsXsSw",
             .TableName = "XS_YD_SW_TMP",
             .Fields = yd::Fields("死亡日期", "原班级",
                                  {{"SWYYSM", "死亡原因", ftString, 20},
                                   {"SFFZCSW", "是否非正常死亡", ftString, 2},
                                   {"SFXXFZ", "是否校方负责", ftString, 2}}),
             .Edits = yd::Edits({{"cdatYDRQ", "YDRQ", "死亡日期", EditKind::Date, "", 1, 0},
                                 {"cdbeSWYY", "SWYYSM", "死亡原因", EditKind::CodeHelp, "SWYY", 1, 1},
                                 {"dckFZCSW", "SFFZCSW", "非正常死亡", EditKind::Check, "是;否", 2, 0},
                                 {"dckXX", "SFXXFZ", "学校负责", EditKind::Check, "是;否", 2, 1}},
                                3),
             .IndexLevels = {101, 201, 301, 401, 0},
             .Caption = "学生死亡登记"},
    .MainTab = "死亡登记",
    .QueryTab = "已死亡查询",
    .TermShown = true,
    .OpPending = protocol::open_xs_yd::DeathsPending,
    .OpCompleted = protocol::open_xs_yd::DeathsDone,
    .InsertProc = &protocol::open_xs_yd_sw_insert::Proc,
    .InsertOp = protocol::open_xs_yd_sw_insert::Register,
    .DeleteProc = &protocol::open_xs_yd_sw_delete::Proc,
    .DeleteOp = 0,
    .DeleteNodeClass = false,
    .Print = TYdKind::PrintInert,
    .Defaults = {{"SFFZCSW", "否"}, {"SFXXFZ", "否"}},
};

} // namespace

TYdSwManForm::TYdSwManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdBaseManForm(AControlForm, AIndex, ASheet, &kSw)
{
}
