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
    // A loop within a loop on the two-bar window (Progress2Form): the first bar counts the outer
    // loop, the second the inner one, which counts to Max2.
    struct TwoBars {
        int Max2;
        QString Caption1 = {}; // both empty: the bars keep the captions they have
        QString Caption2 = {};
    };

    explicit TProgressRun(int AMax, bool AShowCancel = false, std::function<void()> AThen = {});
    TProgressRun(int AMax, const TwoBars& ABars, bool AShowCancel = false, std::function<void()> AThen = {});
    ~TProgressRun();
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

    // Shows the window at APosition with AHint; true once "终止" was pressed.
    bool Step(int APosition, const QString& AHint) const;
    // The same on both bars; a negative position leaves its bar.
    bool Step(int APosition, int APosition2, const QString& AHint) const;

private:
    std::function<void()> m_then;
    bool m_twoBars = false;
};
