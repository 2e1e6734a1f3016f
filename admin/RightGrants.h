#pragma once
// What the rights pages share about grant rows: the stored rows brought to the wanted set by
// their keys (rows kept as they are, the others deleted, the missing ones appended with the entry
// stamps), so that a save sends only what changed; and the pages' own datasets made from their
// field tables.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TClientDataSet;

namespace teqa {
struct PageDesc;
}

namespace RightGrants {

// A row's key: the values of keyFields, compared without regard to case.
using Key = QStringList;

// Deletes the rows whose key is not wanted (and repeats of a key), appends a row for each wanted
// key without one: its key fields, then where the rows have them LRR, LRRQ, GUID_ID (new), BS "1"
// and ISSEND "1", then fillNew. Nothing changes for a wanted key already stored.
void SyncRows(TClientDataSet& rows, const QStringList& keyFields, const QList<Key>& wanted,
              const std::function<void(TClientDataSet&, const Key&)>& fillNew = {});

// An empty dataset of the description's fields, labelled as it says.
void CreateDescribed(const teqa::PageDesc& desc, TClientDataSet& dataSet);

} // namespace RightGrants

class QObject;
class TDBGridEh;

namespace RightGrants {

// The columns of these fields drawn as links (blue, underlined); a click on one of their cells
// runs onClick with the field's name, under the central error handler.
void LinkColumns(TDBGridEh* grid, const QStringList& fields, QObject* owner, const std::function<void(const QString&)>& onClick);

} // namespace RightGrants
