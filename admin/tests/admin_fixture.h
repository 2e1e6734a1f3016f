#pragma once
// The administration's pages over the demo county's server in-process, with the progress windows
// and every modal dialog handed to the test's drive.
#include "shell/tests/driven_fixture.h"

#include "admin/AdminPages.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DataSetModel.h"

#include <QTest>

namespace managetest {

class AdminTest : public DrivenPagesTest {
protected:
    void RegisterAreaPages() override { registerAdminPages(Pages()); }

    // A mouse click on the field's cell of a row of the grid, or on that cell's ellipsis button.
    static void ClickCell(TDBGridEh* grid, int row, const char* field, bool onButton = false)
    {
        const QModelIndex cell = grid->Model()->index(row, grid->Model()->ColumnOfField(QLatin1String(field)));
        ASSERT_TRUE(cell.isValid()) << field;
        static_cast<QAbstractItemView*>(grid)->scrollTo(cell);
        const QRect rect = grid->visualRect(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onButton ? TDBGridEh::CellButtonRect(rect).center() : rect.center());
    }
    // The titles of the grid's shown columns, in order.
    static QStringList ShownColumns(TDBGridEh* grid)
    {
        QStringList titles;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Model()->ColumnShown(i))
                titles << grid->Column(i)->Title.Caption;
        return titles;
    }
};

} // namespace managetest
