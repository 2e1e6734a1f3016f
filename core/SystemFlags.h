#pragma once
// The county's yes/no settings as the client reads them: by their declaration, with the same
// reading of an unset or odd value as the server's.
#include "protocol/SystemSettings.h"

namespace teqa {

// Asks the server each time; a page that needs the value often keeps it.
bool systemFlag(const protocol::SystemFlag& flag);

} // namespace teqa
