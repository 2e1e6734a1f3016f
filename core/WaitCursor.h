#pragma once
// The hourglass while a long routine runs. The client core has no windows, so the shell installs
// the function that shows and hides it; until then (the command-line programs, the server's
// in-process library) a WaitCursor shows nothing.
namespace teqa {

// show(true) when a WaitCursor begins and show(false) when it ends, in pairs that nest.
void setWaitCursorSeam(void (*show)(bool busy));

// Shows the hourglass for its lifetime, also when the routine ends by an exception.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    void (*m_show)(bool);
};

} // namespace teqa
