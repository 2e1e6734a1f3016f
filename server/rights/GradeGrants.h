#pragma once
// Who writes the grade-entry grants (SYS_RIGHT_CJ): the change sets of the grant pages and their
// procedures hold to one rule.
#include <QString>

namespace server {

class Store;
struct SessionContext;

namespace rights {

// The school's users-and-rights function: its holders write grants as the administrators do.
inline constexpr int kSchoolRightsNode = 821;
inline constexpr const char* kOwnGrantRefused = "不能为自己设置成绩录入权限";
// Grade-entry grants of the account targetUserId are written by an administrator or a holder of
// the school's rights function, never by the account itself; the course set-up functions only
// read them. AppError otherwise.
void RequireGradeGrantWriter(Store& db, const SessionContext& session, const QString& targetUserId);

} // namespace rights

} // namespace server
