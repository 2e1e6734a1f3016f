#pragma once
// The dialogs of one area that a page of another opens for a school (the utilities open the
// roll's identity-card and number checks and its photo import and export). An area includes no
// other area: the owning area registers each entry under its name when its pages are registered,
// and the opener calls it by that name.
#include <QString>

#include <functional>

namespace teqa {

using SchoolDialogEntry = std::function<void(const QString& schoolCode, const QString& schoolName)>;

void registerSchoolDialog(const QString& name, SchoolDialogEntry entry);
// Shows the dialog for the school; false when no area registered it (nothing shown).
bool openSchoolDialog(const QString& name, const QString& schoolCode, const QString& schoolName);

} // namespace teqa
