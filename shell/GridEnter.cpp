/*
 * Makes a plain Enter in a grid save the current row and step to the next, through an event filter
 * that works on the grid's dataset. Other keys, Enter with a modifier and grids without an active
 * dataset keep their usual handling.
 */
#include "shell/GridEnter.h"

#include "core/forms/UiSeams.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEh.h"

#include <QKeyEvent>

namespace {

class EnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier)
            return false;
        // The cast relies on the filter being installed on a TDBGridEh only, as
        // EnterMovesToNextRow does.
        TClientDataSet* ds = static_cast<TDBGridEh*>(watched)->DataSet();
        if (!ds || !ds->Active())
            return false;
        UiSeams::Guard([ds] {
            if (ds->State() == dsEdit || ds->State() == dsInsert)
                ds->Post();
            ds->Next();
        });
        // The key ends here, so the grid does not handle it a second time.
        return true;
    }
};

} // namespace

void EnterMovesToNextRow(TDBGridEh* AGrid)
{
    // The grid is the filter's parent and deletes it.
    AGrid->installEventFilter(new EnterFilter(AGrid));
}
