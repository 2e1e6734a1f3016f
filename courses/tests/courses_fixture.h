#pragma once
// The courses area's pages over the demo county's server in-process, with the progress windows
// and every modal dialog handed to the test's drive.
#include "shell/tests/driven_fixture.h"

#include "courses/CoursesPages.h"

namespace managetest {

class CoursesTest : public DrivenPagesTest {
protected:
    void RegisterAreaPages() override { registerCoursesPages(Pages()); }
};

} // namespace managetest
