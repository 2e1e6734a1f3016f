#pragma once
// The status-change pages' fixture: the manage forms' fixture with this area's pages registered,
// the page classes of function 33 and the county's settings written as the bureau would.
#include "core/DataUtils.h"
#include "shell/tests/manage_fixture.h"

#include "statuschange/StatusChangePages.h"

namespace yctest {

inline const QStringList kFunction33 = {
    "TYdSelectForm",  "TYdXxManForm",    "TYdTxManForm",   "TYdSwManForm",    "TYdQtjsManForm", "TYdZcXqnManForm",
    "TYdZcSnManForm", "TYdZcSwManForm",  "TYdFxManForm",   "TYdZrXqnManForm", "TYdZrSnManForm", "TYdZrSwManForm",
    "TYdQTZJManForm", "TYdHBManForm",    "TYdLjManForm",   "TYdTjManForm",    "TYdXsJbxxManForm"};

class StatusChangeTest : public managetest::ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        registerStatusChangePages(Pages());
    }
};

} // namespace yctest
