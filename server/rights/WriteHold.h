#pragma once
// Writes held while a county-wide job changes what every record stands on (the term rollover):
// while the hold answers a text, every procedure that writes and every change set is refused with
// it, inside the write's own transaction, except the procedures exempted (the job's own, the
// backup, a password change, the messages between users).
#include <QString>

#include <functional>

namespace server {
class Store;
}

namespace server::rights {

// The refusal's text while writes are held, empty while they go on.
using WriteHold = std::function<QString(Store&)>;
void SetWriteHold(WriteHold hold);
// A procedure (its name, without regard to case) that writes whatever the hold says.
void ExemptFromWriteHold(const QString& procedure);
// The hold's text while writes are held and the procedure (empty: a change set) is not exempt.
QString HeldWritesText(Store& db, const QString& procedure);
// Raises AppError with that text.
void CheckWriteHold(Store& db, const QString& procedure);

} // namespace server::rights
