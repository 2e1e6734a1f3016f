/*
 * Brings a dataset of stored rows to a wanted list of keys, and prepares datasets and link columns
 * for the pages. SyncRows deletes in a first pass and appends in a second, with one set of key
 * texts carrying over what was kept. It changes just the dataset handed in; sending the result is
 * the caller's step.
 */
#include "admin/RightGrants.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "shell/ControlFrm.h"
#include "shell/NormalFrm.h"
#include "shell/PageDesc.h"
#include "core/forms/UiSeams.h"

#include "platform/grid/DBGridEh.h"

#include "platform/dataset/ClientDataSet.h"

#include <QSet>

namespace RightGrants {

namespace {

QString KeyText(const Key& key)
{
    // The separator keeps field borders apart: without it the keys 1,23 and 12,3 would both read
    // 123. Upper case makes codes that differ only in case equal.
    return key.join(QChar(0x1f)).toUpper();
}

} // namespace

void SyncRows(TClientDataSet& rows, const QStringList& keyFields, const QList<Key>& wanted,
              const std::function<void(TClientDataSet&, const Key&)>& fillNew)
{
    QSet<QString> want;
    for (const Key& k : wanted)
        want.insert(KeyText(k));
    QSet<QString> stored;
    rows.First();
    while (!rows.Eof()) {
        Key key;
        for (const QString& f : keyFields)
            key << rows.FieldByName(f)->AsString();
        const QString text = KeyText(key);
        // A repeat of a key already kept falls to the delete branch too: stored A, B, B with
        // wanted B, C keeps one B here and gets C appended below.
        if (want.contains(text) && !stored.contains(text)) {
            stored.insert(text);
            rows.Next();
        } else {
            // Delete leaves the cursor on the following row, so a Next here would skip one.
            rows.Delete();
        }
    }
    const auto setIfField = [&rows](const char* name, const QString& value) {
        if (TField* f = rows.FindField(QLatin1String(name)))
            f->SetAsString(value);
    };
    for (const Key& key : wanted) {
        const QString text = KeyText(key);
        if (stored.contains(text))
            continue;
        // Noted before the append, so a key listed twice in wanted still gives one row.
        stored.insert(text);
        rows.Append();
        for (qsizetype i = 0; i < keyFields.size(); ++i)
            rows.FieldByName(keyFields[i])->SetAsString(key.value(i));
        setIfField("LRR", SysInfo.UserName);
        setIfField("LRRQ", SysInfo.ServerDate);
        setIfField("GUID_ID", NewGuidString());
        setIfField("BS", QStringLiteral("1"));
        setIfField("ISSEND", QStringLiteral("1"));
        // Runs after the stamps and before Post, so it may overwrite them and its values go in
        // with the same row.
        if (fillNew)
            fillNew(rows, key);
        rows.Post();
    }
}

void CreateDescribed(const teqa::PageDesc& desc, TClientDataSet& dataSet)
{
    dataSet.Close();
    // Without the clear, a second call on the same dataset would add the fields again.
    dataSet.FieldDefs().Clear();
    for (const teqa::FieldDesc& f : desc.Fields)
        dataSet.FieldDefs().Add(QLatin1String(f.Name), f.Type, f.Type == ftString ? f.Width : 0);
    dataSet.CreateDataSet();
    teqa::applyFieldDesc(desc, dataSet);
}

void LinkColumns(TDBGridEh* grid, const QStringList& fields, QObject* owner, const std::function<void(const QString&)>& onClick)
{
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TColumnEh* c = grid->Column(i);
        if (!fields.contains(c->FieldName, Qt::CaseInsensitive))
            continue;
        c->FontColor = Qt::blue;
        QFont f = grid->font();
        f.setUnderline(true);
        c->Font = f;
    }
    grid->ColumnsChanged();
    QObject::connect(grid, &QAbstractItemView::clicked, owner, [grid, fields, onClick](const QModelIndex& index) {
        if (!index.isValid() || index.column() >= grid->ColumnCount())
            return;
        const QString field = grid->Column(index.column())->FieldName;
        if (fields.contains(field, Qt::CaseInsensitive))
            UiSeams::Guard([&] { onClick(field); });
    });
}

} // namespace RightGrants
