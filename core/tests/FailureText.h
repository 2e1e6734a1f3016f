#pragma once
// The message of the AppError a call raises, or "<no failure>" when it raises none.
#include "platform/dataset/AppError.h"

#include <QString>

template <class F> QString FailureText(F&& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}
