#pragma once
// TProgressRun: one run of a long loop under the shared progress window (ProgressFrm.h). It starts
// the window, hides it however the run ends (an error or "终止" included) and then runs the
// caller's own clean-up (hooks, grid, current row, lists loaded again), so that the clean-up sees
// the page idle again; the clean-up's error is reported, never thrown out of the destructor over
// the run's own. Without progress windows (a test that made none) it only runs the clean-up.
#include <QString>

#include <functional>

class TProgressRun {
public:
    explicit TProgressRun(int AMax, bool AShowCancel = false, std::function<void()> AThen = {});
    ~TProgressRun();
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

    // Shows the window at APosition with AHint; true once "终止" was pressed.
    bool Step(int APosition, const QString& AHint) const;

private:
    std::function<void()> m_then;
};
