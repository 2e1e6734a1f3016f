#pragma once
// A new record GUID as the server stores it: 36 characters, no braces, upper case, the form the
// client's pages make too (core/StdUtils.h, NewGuidString).
#include <QString>
#include <QUuid>

namespace server {

inline QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace server
