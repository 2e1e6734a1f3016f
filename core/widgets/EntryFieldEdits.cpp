/*
 * Applies a table of entry fields to the record edits below a root widget: one function restricts
 * typing, the other checks the stored values. Both find the edits by field name without regard to
 * case, so an entry may match several edits or none.
 */
#include "core/widgets/EntryFieldEdits.h"

#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QWidget>

namespace {

TKeySet KeySetOf(protocol::EntryKind kind)
{
    switch (kind) {
    case protocol::EntryKind::Digits:
        return ksNumber;
    case protocol::EntryKind::Real:
        return ksReal;
    case protocol::EntryKind::Phone:
        return ksPhone;
    }
    return ksNone;
}

// The edits under root bound to field, in the order they stand.
QList<TCcDBEdit*> EditsOf(QWidget* root, const char* field)
{
    QList<TCcDBEdit*> edits;
    for (TCcDBEdit* edit : root->findChildren<TCcDBEdit*>())
        if (edit->DataField().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            edits << edit;
    return edits;
}

} // namespace

void SetEntryKinds(QWidget* root, std::span<const protocol::EntryField> fields)
{
    for (const protocol::EntryField& f : fields)
        for (TCcDBEdit* edit : EditsOf(root, f.Field)) {
            edit->SetKeySet(KeySetOf(f.Kind));
            // A size of zero leaves the edit's existing length limit untouched.
            if (f.Size > 0)
                edit->SetMaxLength(f.Size);
        }
}

TCcDBEdit* BadEntryEdit(QWidget* root, std::span<const protocol::EntryField> fields, QString& message)
{
    for (const protocol::EntryField& f : fields)
        for (TCcDBEdit* edit : EditsOf(root, f.Field)) {
            TDataSource* source = edit->DataSource();
            TClientDataSet* ds = source ? source->DataSet() : nullptr;
            TField* field = ds && ds->Active() ? ds->FindField(QLatin1String(f.Field)) : nullptr;
            // An edit without a source, an open dataset or a matching field has no value to check
            // and counts as passing.
            if (!field)
                continue;
            // The order of the entries decides which fault is reported first, then the order of
            // the edits. The message is written only on a fault.
            if (QString fault = protocol::EntryFieldFault(f, field->AsString()); !fault.isEmpty()) {
                message = fault;
                return edit;
            }
        }
    return nullptr;
}
