#include "statuschange/YdTjMFrm.h"

namespace {

const TYdKind kTj = yd::ClassMoveKind("跳级", 24, 2, 4, nullptr);

} // namespace

TYdTjManForm::TYdTjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdLjManForm(AControlForm, AIndex, ASheet, &kTj, 26)
{
}
