#pragma once
// The evaluation's pages and routines over the demo county's server in-process
// (manage_fixture.h), signed in as the first senior school's administrator, with the progress
// windows and every modal dialog handed to the test's drive.
#include "shell/tests/manage_fixture.h"

#include "core/forms/ProgressFrm.h"
#include "evaluation/EvaluationPages.h"

#include <QDialog>

#include <functional>

namespace managetest {

class EvaluationTest : public ManageTest {
protected:
    std::function<int(QDialog&)> drive; // the next modal dialogs; none: rejected

    void SetUp() override
    {
        ManageTest::SetUp();
        SignIn(server::demo::kSchool3Admin);
        registerEvaluationPages(Pages());
        CreateProgressForms();
        UiSeams::SetModalHook([this](QDialog& d) {
            d.show();
            const int answer = drive ? drive(d) : int(QDialog::Rejected);
            d.hide();
            return answer;
        });
    }
    void TearDown() override
    {
        FreeProgressForms();
        ManageTest::TearDown();
    }
};

} // namespace managetest
