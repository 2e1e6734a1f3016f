/*
 * Builds the grade-skip description from the shared class-move one and passes it, with the
 * operation for the target classes, to the form it derives from.
 */
#include "statuschange/YdTjMFrm.h"
#include "protocol/StatusChange.h"

namespace {

const TYdKind kTj = yd::ClassMoveKind("跳级", protocol::open_xs_yd::SkipsPending, protocol::open_xs_yd_zx_insert_ljtj::Skip,
                                     protocol::open_xs_yd_zx_delete::Skip, nullptr);

} // namespace

TYdTjManForm::TYdTjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdLjManForm(AControlForm, AIndex, ASheet, &kTj, protocol::open_xs_yd::SkipClasses)
{
}
