#pragma once
// Functions opened and left again and again as a user works through a day: the demo county's
// server in-process, every area's pages registered, and each function opened as the navigator
// opens it (the open one closed, its pages cleared, the next one's pages created and shown on the
// head teacher's class). Pages are cleared with deleteLater, so what a round leaves alive is only
// known once deferred deletions have run, as they do when the main loop gets control back.
#include "shell/tests/manage_fixture.h"

#include "app/Areas.h"
#include "platform/dataset/LiveDataSets.h"
#include "shell/FuncFormTable.h"

#include <QApplication>

namespace functionrounds {

class FunctionRounds : public managetest::ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        static const bool registered = [] {
            registerAreaPages(::Pages());
            return true;
        }();
        (void)registered;
    }

    // The navigator's order: close, clear, open; then a class chosen in the index.
    void Open(int nodeId)
    {
        if (!panel->isHidden())
            HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        panel->ClearPages();
        OpenFunction(FunctionPages(nodeId).Classes, QStringLiteral("功能"), nodeId);
        if (panel->PageCount() > 0)
            ChooseNode(managetest::ClassNode());
    }

    // What the main loop does between two user actions.
    static void ReturnToLoop()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static int LivePages()
    {
        int pages = 0;
        for (QWidget* widget : QApplication::allWidgets())
            if (qobject_cast<TNormalForm*>(widget))
                ++pages;
        return pages;
    }
};

} // namespace functionrounds
