#pragma once
// How wide a window must be for the frame to show its whole title: message boxes and dialogs with
// a short text or few controls were narrower than their own titles.
#include <QString>

class QWidget;

namespace CcUi {

// The width a window needs so that the frame shows its whole title beside the frame's buttons.
int WindowWidthForTitle(const QWidget& window, const QString& title);

} // namespace CcUi
