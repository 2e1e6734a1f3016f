#pragma once
// Shared between the rights units; not part of the public interface.
#include "server/rights/Rights.h"

namespace server::rights {

const FunctionNode* FindFunction(int id);

extern const QString kYes;
extern const QString kNo;

// A required-right string taken apart: "login", "admin" and node ids; Valid is false when a token
// is none of these (or the string is empty).
struct ParsedRight {
    bool Valid = false;
    bool Login = false;
    bool Admin = false;
    QList<int> NodeIds;
};
ParsedRight ParseRight(const QString& requiredRight);

// A stored value as text; NULL reads as empty.
inline QString Text(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace server::rights
