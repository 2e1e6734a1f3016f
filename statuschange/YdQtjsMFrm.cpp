/*
 * Describes the other-decrease registration as data and leaves the behaviour to the base form,
 * which receives the description by pointer. Changing a caption, column, edit or procedure of this
 * page means changing the table, not the class.
 */
#include "statuschange/YdQtjsMFrm.h"
#include "protocol/StatusChange.h"

using teqa::EditKind;

namespace {

// Static, so it outlives the forms that point to it. The reason edit names QTJS as its code help,
// and its field QTJSSM must appear in both Fields and Edits to be shown and entered.
const TYdKind kQtjs = {
    .Word = "学籍减少",
    .Page = {.DataSet = "cdsXsQtjs",
             .TableName = "XS_YD_QTJS_TMP",
             .Fields = yd::Fields("减少日期", "原班级", {{"QTJSSM", "减少原因", ftString, 20}}),
             .Edits = yd::Edits({{"cdatYDRQ", "YDRQ", "减少日期", EditKind::Date, "", 1, 0},
                                 {"cdbeQTJSSM", "QTJSSM", "减少原因", EditKind::CodeHelp, "QTJS", 1, 1}},
                                2),
             .IndexLevels = {101, 201, 301, 401, 0},
             .Caption = "学生其他减少登记"},
    .MainTab = "其他减少登记",
    .QueryTab = "已减少查询",
    .TermShown = false,
    .OpPending = protocol::open_xs_yd::OtherDecreasesPending,
    .OpCompleted = protocol::open_xs_yd::OtherDecreasesDone,
    .InsertProc = &protocol::open_xs_yd_qtjs_insert::Proc,
    .InsertOp = protocol::open_xs_yd_qtjs_insert::Register,
    .DeleteProc = &protocol::open_xs_yd_qtjs_delete::Proc,
    .DeleteOp = 0,
    .DeleteNodeClass = false,
    .Print = TYdKind::PrintHidden,
};

} // namespace

TYdQtjsManForm::TYdQtjsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdBaseManForm(AControlForm, AIndex, ASheet, &kQtjs)
{
}
