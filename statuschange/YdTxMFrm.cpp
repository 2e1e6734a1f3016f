/*
 * Registers drop-outs by handing one constant description of texts, fields, edits, server
 * operations and print items to the base form; the class adds no behaviour of its own.
 */
#include "statuschange/YdTxMFrm.h"
#include "protocol/StatusChange.h"

using teqa::EditKind;

namespace {

// The base form receives the address of this object, so it must outlive the form. The print items
// come in pairs, a filled form and its blank one: both share the third value, and the blank one
// has -1 as its last.
const TYdKind kTx = {
    .Word = "退学",
    .Page = {.DataSet = "cdsXsTx",
             .TableName = "XS_YD_TX_TMP",
             .Fields = yd::Fields("退学日期", "原班级", {{"TXYYSM", "退学原因", ftString, 20}}),
             .Edits = yd::Edits({{"cdatYDRQ", "YDRQ", "退学日期", EditKind::Date, "", 1, 0},
                                 {"cdbeTXYY", "TXYYSM", "退学原因", EditKind::CodeHelp, "TXYY", 1, 1}},
                                2),
             .IndexLevels = {101, 201, 301, 401, 0},
             .Caption = "学生退学登记"},
    .MainTab = "退学登记",
    .QueryTab = "已退学查询",
    .TermShown = true,
    .OpPending = protocol::open_xs_yd::DropOutsPending,
    .OpCompleted = protocol::open_xs_yd::DropOutsDone,
    .InsertProc = &protocol::open_xs_yd_tx_insert::Proc,
    .InsertOp = protocol::open_xs_yd_tx_insert::Register,
    .DeleteProc = &protocol::open_xs_yd_tx_delete::Proc,
    .DeleteOp = 0,
    .DeleteNodeClass = false,
    .Print = TYdKind::PrintMenu,
    .PrintItems = {{"1 退学审批", "打印当前学生的退学审批表", 10, 0},
                   {"2 退学审批(空表)", "", 10, -1},
                   {"3 肄业证书", "打印选中学生的肄业证书", 13, 1},
                   {"4 肄业证书(空表)", "", 13, -1}},
    .Defaults = {{"TXYYSM", "患病"}},
};

} // namespace

TYdTxManForm::TYdTxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdBaseManForm(AControlForm, AIndex, ASheet, &kTx)
{
}
