#pragma once
// The status-change pages' fixture: the manage forms' fixture with this area's pages registered,
// the page classes of function 33 and the county's settings written as the bureau would.
#include "core/DataUtils.h"
#include "platform/grid/DBGridEh.h"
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
    // Every list of the page numbers its rows; the record's id, which means nothing to a reader,
    // is no column.
    static void ExpectListsNumberTheirRows(QWidget* page)
    {
        const QList<TDBGridEh*> grids = page->findChildren<TDBGridEh*>();
        ASSERT_FALSE(grids.isEmpty());
        for (TDBGridEh* grid : grids) {
            if (!grid->DataSource())
                continue; // a base's grid the page does not use
            QStringList titles;
            for (int c = 0; c < grid->ColumnCount(); ++c)
                if (!grid->isColumnHidden(c))
                    titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_TRUE(grid->ShowRecNo()) << grid->objectName().toStdString();
            EXPECT_FALSE(titles.contains(QStringLiteral("序号"))) << grid->objectName().toStdString() << ": " << titles.join(u' ').toStdString();
        }
    }
};

} // namespace yctest
