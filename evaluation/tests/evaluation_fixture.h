#pragma once
// The evaluation's pages and routines over the demo county's server in-process, signed in as the
// first senior school's administrator, with the progress windows and every modal dialog handed
// to the test's drive.
#include "shell/tests/driven_fixture.h"

#include "evaluation/EvaluationPages.h"

namespace managetest {

class EvaluationTest : public DrivenPagesTest {
protected:
    void RegisterAreaPages() override
    {
        SignIn(server::demo::kSchool3Admin);
        registerEvaluationPages(Pages());
    }
};

} // namespace managetest
