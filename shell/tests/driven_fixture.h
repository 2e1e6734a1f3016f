#pragma once
// An area's pages over the demo county's server in-process (manage_fixture.h), with the progress
// windows and every modal dialog handed to the test's drive. The area registers its pages in
// RegisterAreaPages (after the sign-in, which it may change there).
#include "shell/tests/manage_fixture.h"

#include "core/forms/ProgressFrm.h"

#include <QDialog>

#include <functional>

namespace managetest {

class DrivenPagesTest : public ManageTest {
protected:
    std::function<int(QDialog&)> drive; // the next modal dialogs; none: rejected

    virtual void RegisterAreaPages() = 0;

    void SetUp() override
    {
        ManageTest::SetUp();
        RegisterAreaPages();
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
