#pragma once
// The administration's pages over the demo county's server in-process, with the progress windows
// and every modal dialog handed to the test's drive.
#include "shell/tests/driven_fixture.h"

#include "admin/AdminPages.h"

namespace managetest {

class AdminTest : public DrivenPagesTest {
protected:
    void RegisterAreaPages() override { registerAdminPages(Pages()); }
};

} // namespace managetest
