#pragma once
// The graduation pages over the demo county's server in-process, with the progress windows and
// every modal dialog handed to the test's drive.
#include "shell/tests/driven_fixture.h"

#include "graduation/GraduationPages.h"

namespace managetest {

inline const QString kGraduationPages =
    QStringLiteral("TBySelectForm,TByXCManForm,TBYGZManForm,TByJYManForm,TByBFManForm,TByQXManForm");

class GraduationTest : public DrivenPagesTest {
protected:
    void RegisterAreaPages() override { registerGraduationPages(Pages()); }
    void OpenGraduation() { OpenFunction(kGraduationPages.split(u','), QStringLiteral("毕业信息登记"), 35); }
};

} // namespace managetest
