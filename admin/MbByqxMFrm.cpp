/*
 * Supplies a field description and a table record and hands both to the constructor of
 * TMbRxfsManForm, which brings all the behaviour.
 */
#include "admin/MbByqxMFrm.h"

#include "protocol/Admin.h"
#include "shell/PageDesc.h"

namespace {

using teqa::ffHidden;

// The base builds BYQXM and BYQXSM from the code in kByqxTable and finds the tick columns by their
// ending SY, so these names must keep that pattern.
const teqa::PageDesc kByqx = {
    .DataSet = "cdsMb",
    .TableName = "MB_BYQX",
    .Fields = {{"BYQXM", "毕业去向码", ftString, 2},
               {"BYQXSM", "毕业去向说明", ftString, 20},
               {"PY", "拼音", ftString, 6},
               {"CANM", "", ftString, 1, ffHidden},
               {"XD", "", ftString, 3, ffHidden},
               {"XXSY", "小学适用", ftString, 1},
               {"CZSY", "初中适用", ftString, 1},
               {"GZSY", "高中适用", ftString, 1}},
    .Edits = {{"cdbeCode", "BYQXM", "毕业去向码", teqa::EditKind::Text, "", 0, 0},
              {"cdbeText", "BYQXSM", "毕业去向说明", teqa::EditKind::Text, "", 0, 1}},
    .Columns = {{"BYQXM"}, {"BYQXSM"}, {"PY"}, {"XXSY"}, {"CZSY"}, {"GZSY"}},
    .Info = "",
};

// The base keeps a reference to this record, so it has to outlive the page. The 6 bytes at the end
// cover three Chinese characters.
const TMbStageTable kByqxTable{"BYQX", protocol::open_mb_code::Destinations, "毕业去向代码维护", "毕业去向", "毕业去向说明", 6};

} // namespace

TMbByqxManForm::TMbByqxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMbRxfsManForm(AControlForm, AIndex, ASheet, &kByqx, kByqxTable)
{
}
