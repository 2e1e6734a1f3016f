/*
 * Keeps one process-wide hold function and the exempt procedure names behind a shared mutex, and
 * turns the function's text into a refused write unless the calling procedure is exempt.
 */
#include "server/rights/WriteHold.h"

#include "platform/dataset/AppError.h"

#include <QSet>

#include <mutex>
#include <shared_mutex>

namespace server::rights {

namespace {

struct HoldState {
    std::shared_mutex Lock;
    WriteHold Hold;
    QSet<QString> Exempt; // lower case
};

HoldState& State()
{
    static HoldState state;
    return state;
}

} // namespace

void SetWriteHold(WriteHold hold)
{
    HoldState& s = State();
    std::unique_lock lock(s.Lock);
    s.Hold = std::move(hold);
}

void ExemptFromWriteHold(const QString& procedure)
{
    HoldState& s = State();
    std::unique_lock lock(s.Lock);
    s.Exempt.insert(procedure.toLower());
}

QString HeldWritesText(Store& db, const QString& procedure)
{
    // Copied under the shared lock and called after its release, so a hold that queries slowly
    // does not block the setters, nor deadlock by calling them.
    WriteHold hold;
    {
        HoldState& s = State();
        std::shared_lock lock(s.Lock);
        if (!procedure.isEmpty() && s.Exempt.contains(procedure.toLower()))
            return QString();
        hold = s.Hold;
    }
    return hold ? hold(db) : QString();
}

void CheckWriteHold(Store& db, const QString& procedure)
{
    const QString refusal = HeldWritesText(db, procedure);
    if (!refusal.isEmpty())
        throw AppError(refusal);
}

} // namespace server::rights
