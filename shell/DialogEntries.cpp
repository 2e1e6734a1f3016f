/*
 * Links areas through a table of callbacks by name; registering a name again replaces its earlier
 * callback.
 */
#include "shell/DialogEntries.h"

#include <QHash>

namespace teqa {

namespace {

QHash<QString, SchoolDialogEntry>& Entries()
{
    static QHash<QString, SchoolDialogEntry> entries;
    return entries;
}

} // namespace

void registerSchoolDialog(const QString& name, SchoolDialogEntry entry)
{
    Entries().insert(name, std::move(entry));
}

bool openSchoolDialog(const QString& name, const QString& schoolCode, const QString& schoolName)
{
    const auto it = Entries().constFind(name);
    // An empty function counts as not registered, since calling it would throw.
    if (it == Entries().constEnd() || !*it)
        return false;
    (*it)(schoolCode, schoolName);
    return true;
}

} // namespace teqa
