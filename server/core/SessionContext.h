#pragma once
// Who calls: the identity of a signed-in session as the server knows it. Procedures and the
// change-set resolver take identity from here only, never from request parameters.
#include <QString>

namespace server {

struct SessionContext {
    QString UserId;       // USER_ID of the account (GUID text)
    QString LoginName;    // USER_NM as signed in
    QString FullName;     // USER_FULL_NM; stamped into LRR / XGR
    QString UserKind;     // "1" bureau admin, "2" bureau user, "3" school admin, "4" school user, "5" central school
    QString XXDM;         // unit code: the school, "999990" for bureau accounts
    QString SXM;          // county (region) code of the unit
    QString PeerAddress;  // client address, written into the change log
    QString SessionToken;
    // PasswordStamp of the account's hash at the sign-in (empty: not checked, as for a ticket's
    // session): a password changed since then has ended the session.
    QString PasswordStamp;
    // A user of another county signed in with a delegation ticket of that county's server (SXM is
    // then that county): only procedures callable from another county, for DelegatedFunction.
    QString DelegatedFrom;
    int DelegatedFunction = 0;
    bool Delegated() const { return !DelegatedFrom.isEmpty(); }
};

} // namespace server
