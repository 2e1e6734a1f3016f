#pragma once
// The graduation pages over the demo county's server in-process (manage_fixture.h), with the
// progress windows and every modal dialog handed to the test's drive.
#include "shell/tests/manage_fixture.h"

#include "core/forms/ProgressFrm.h"
#include "graduation/GraduationPages.h"

#include <QDialog>

#include <functional>

namespace managetest {

inline const QString kGraduationPages =
    QStringLiteral("TBySelectForm,TByXCManForm,TBYGZManForm,TByJYManForm,TByBFManForm,TByQXManForm");

class GraduationTest : public ManageTest {
protected:
    std::function<int(QDialog&)> drive; // the next modal dialogs; none: rejected

    void SetUp() override
    {
        ManageTest::SetUp();
        registerGraduationPages(Pages());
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
    void OpenGraduation() { OpenFunction(kGraduationPages.split(u','), QStringLiteral("毕业信息登记"), 35); }
};

} // namespace managetest
