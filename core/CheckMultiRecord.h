#pragma once
// The duplicate-key check that manage forms run before a save: every row's key tuple is compared
// with the tuples of the rows before it (and of earlier checks with the same object).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TClientDataSet;

// How a key field is compared (one per field of TCheckMultiRecord::Check).
enum TCheckKind {
    ckValue = 0,     // the value as it is
    ckDay = 1,       // the day of a date-time (integer part)
    ckTimeOfDay = 2, // the time of day of a date-time (fractional part)
};

class TCheckMultiRecord {
public:
    TCheckMultiRecord() = default;

    // Stores a copy of the tuple.
    void Add(const QVariantList& tuple);
    void Clear();
    int Count() const { return int(m_tuples.size()); }
    // The first stored tuple whose elements Low..High equal those of tuple, or nullptr.
    const QVariantList* Find(const QVariantList& tuple) const;

    // Walks the dataset from its first row and builds each row's tuple from fieldNames[0..high]
    // by kinds[0..high]. A tuple met before raises "存在相同的<caption>(<first key>)!" or, with
    // an empty caption, "存在重复记录(<first key>)!"; an unknown kind raises "未知错误！".
    // The sort order is dropped (bookmarks stay valid) and the former current row is current
    // again afterwards, on every path. Earlier tuples are kept: Clear before a fresh check.
    void Check(TClientDataSet& dataSet, const QStringList& fieldNames, const QString& caption,
               const QList<int>& kinds, int high);

private:
    QList<QVariantList> m_tuples;
    int m_low = 0;
    int m_high = 0;
};
