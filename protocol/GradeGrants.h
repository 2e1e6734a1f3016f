#pragma once
// Who sets a teacher's grade-entry grants. The grant pages enable their actions by it and the
// server holds it for every write of them.
#include "protocol/UserKind.h"

#include <QString>

namespace protocol {

inline constexpr const char* kOwnGradeGrantRefused = "不能为自己设置成绩录入权限";

// An administrator sets anyone's grants; any other holder of the pages sets his colleagues' but
// not his own, or he would widen the grades he may enter himself.
inline bool MaySetGradeGrantsOf(const QString& userKind, const QString& userId, const QString& teacherId)
{
    const UserKind k = KindOf(userKind);
    return k == UserKind::BureauAdmin || k == UserKind::SchoolAdmin || teacherId.trimmed() != userId.trimmed();
}

} // namespace protocol
