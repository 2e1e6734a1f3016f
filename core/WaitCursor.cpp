#include "core/WaitCursor.h"

#include <atomic>

namespace teqa {
namespace {
std::atomic<void (*)(bool)> g_show{nullptr};
}

void setWaitCursorSeam(void (*show)(bool busy))
{
    g_show.store(show);
}

// The guard keeps the function it began with, so a seam changed meanwhile never gets an unpaired end.
WaitCursor::WaitCursor() : m_show(g_show.load())
{
    if (m_show)
        m_show(true);
}

WaitCursor::~WaitCursor()
{
    if (m_show)
        m_show(false);
}

} // namespace teqa
