#pragma once
// The codes of the rows of a change set that the server did not apply, where the client answers
// them otherwise than a database failure (the other codes: server/core/ChangeSetResolver.h).
namespace protocol {

// A row refused by the server's rules (scope, locks, allowed values): its message says why in
// the user's words, so the client shows it as a plain message at the field it concerns.
inline constexpr int kReconcileRefused = 4200;

// A row left unapplied only because another row of the same change set failed: it has no fault
// of its own to show.
inline constexpr int kReconcileNotApplied = 0;

} // namespace protocol
