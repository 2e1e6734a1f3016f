#pragma once
// The term record pages' fixture: the manage fixture with the area's pages registered and the
// demo class's first pupil by number, whose records the tests work on.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "shell/LinkSelectFrm.h"
#include "termrecords/TermRecordPages.h"

#include <QLabel>
#include <QTest>

namespace termtest {

class TermPageTest : public managetest::ManageTest {
protected:
    QString xh, name;

    void SetUp() override
    {
        ManageTest::SetUp();
        registerTermRecordPages(Pages());
        const QVariantList first = gateway->Db()
                                       .Rows(QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH, XH"),
                                             {managetest::kClass})
                                       .value(0);
        xh = first.value(0).toString();
        name = first.value(1).toString();
    }
    // Opens "期末评语及考勤登记" and follows the selector's link to its page.
    template <class T>
    T* OpenCommentsAttendance(const char* link, int page)
    {
        OpenFunction({QStringLiteral("TXsPyKqSelectForm"), QStringLiteral("TXsPYManForm"), QStringLiteral("TXsKQManForm")},
                     U("期末评语及考勤登记"), 26);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        EXPECT_EQ(panel->ActivePageIndex, page);
        return Page<T>(page);
    }
};

} // namespace termtest
