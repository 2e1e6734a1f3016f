#pragma once
// Who writes the grade-entry grants (SYS_RIGHT_CJ): the change sets of the grant pages and their
// procedures hold to one rule.
#include <QString>

#include <initializer_list>

namespace server {

class Store;
struct SessionContext;

namespace rights {

// The school's users-and-rights function: its holders write grants as the administrators do.
inline constexpr int kSchoolRightsNode = 821;
// The functions whose pages write grade-entry grants: the school's users and rights, and the two
// course set-up functions (高中, 小学初中), which show the same grant pages.
inline constexpr std::initializer_list<int> kGradeGrantNodes = {kSchoolRightsNode, 1299, 1301};
// Grade-entry grants of the account targetUserId are written by an administrator or a holder of
// a function of kGradeGrantNodes, never by the holder himself (protocol::MaySetGradeGrantsOf).
// AppError otherwise.
void RequireGradeGrantWriter(Store& db, const SessionContext& session, const QString& targetUserId);

} // namespace rights

} // namespace server
