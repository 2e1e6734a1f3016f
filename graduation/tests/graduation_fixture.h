#pragma once
// The graduation pages over the demo county's server in-process, with the progress windows and
// every modal dialog handed to the test's drive.
#include "shell/tests/driven_fixture.h"

#include "graduation/GraduationPages.h"

namespace managetest {

inline const QString kGraduationPages =
    QStringLiteral("TBySelectForm,TByXCManForm,TBYGZManForm,TByJYManForm,TByBFManForm,TByQXManForm");

inline const QString kAdmissionPages = QStringLiteral("TZsSelectForm,TZsLQManForm,TZsFBManForm,TZsRKManForm");
inline const QString kReviewPages = QStringLiteral("TZsShSelectForm,TZsShBysManForm,TZsShBys2ManForm,TZsShLqManForm");

class GraduationTest : public DrivenPagesTest {
protected:
    void RegisterAreaPages() override { registerGraduationPages(Pages()); }
    void OpenGraduation() { OpenFunction(kGraduationPages.split(u','), QStringLiteral("毕业信息登记"), 35); }
    void OpenAdmission() { OpenFunction(kAdmissionPages.split(u','), QStringLiteral("网上招生"), 37); }
    void OpenReview() { OpenFunction(kReviewPages.split(u','), QStringLiteral("网上招生审批"), 38); }
};

} // namespace managetest
