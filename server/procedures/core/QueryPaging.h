#pragma once
// Pages of a query ordered by a unique, non-null key, read by the key instead of by skipping rows:
// page n starts after the last key of page n - 1 ("key > last ORDER BY key LIMIT size"), so a deep
// page costs what the first one costs. The last key of every page served (or walked past) is
// remembered per query, so the client's next page finds its start at once. A page whose start is
// not known yet (a jump ahead, a page past the end) walks the keys from the nearest known page,
// remembering every page on the way.
//
// The count the client asks before page 1 starts a browse: it forgets the query's remembered
// pages and keeps the keys of all its rows in order (up to kKeptKeys of them; for more, only its
// first and last key). With the keys kept, a page is its slice of them, read through the key's
// index, so every page costs the same whatever lies between the matching rows. Else pages read
// only between the first and last key, so the first page does not pass over the rows before the
// first match and the last page stops at the last match instead of reading to the table's end.
// Rows that join the query after the count may show only after the next count, as in the
// client's page count (taken from the same count); every row is read afresh with its condition
// and scope, so a row that left the query meanwhile is left out.
//
// What is remembered are row keys, never rows: rows changed during a browse can only shift where
// a later page begins (as they shift rows between pages read by skipping). When a page's last key
// changes, the pages remembered after it are forgotten.
#include "server/conditions/ConditionParser.h"
#include "server/core/Schema.h"

#include "platform/dataset/Fields.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <map>
#include <mutex>

namespace server {

class Store;

namespace procs {

struct KeysetQuery {
    QString Select; // the select list (pages only)
    QString From;
    SqlCondition Where;
    QString Key; // the key's expression: unique and never null
};

class PageBoundaries {
public:
    struct Known {
        int Page = 0;     // 0: none remembered
        QVariant LastKey; // the last key of that page
    };
    struct Range {
        bool Known = false;
        QVariant First, Last; // both null: the query had no rows
    };
    static constexpr int kKeptKeys = 20000; // per query

    // The highest remembered page at or below page.
    Known Nearest(const QString& query, int pageSize, int page);
    void Remember(const QString& query, int pageSize, int page, const QVariant& lastKey);
    Range KeyRange(const QString& query);
    // Starts a browse of the query: its first and last key, and all its keys when kept (empty:
    // not kept).
    void StartBrowse(const QString& query, const QVariant& first, const QVariant& last, QVariantList keys);
    // The slice of the kept keys of a page; false when the query's keys are not kept.
    bool KeptKeys(const QString& query, qint64 from, int count, QVariantList& keys);

private:
    struct Entry {
        Range Keys;
        bool HasAll = false;
        QVariantList All;
        QHash<int, std::map<int, QVariant>> Pages; // by page size
        quint64 Used = 0;
    };
    Entry& Touch(const QString& query); // under m_mutex

    std::mutex m_mutex;
    QHash<QString, Entry> m_queries;
    qsizetype m_allKept = 0; // keys kept over all queries
    quint64 m_clock = 0;
};

// What a page answers: its fields (the page number first, then the select list's) and the
// select list's column types.
struct PageAnswer {
    QList<TFieldDef> Fields;
    QList<ColumnType> Types;
};

// Page (from 1) of pageSize rows in key order, as a data packet: each row the page number, then
// the select list's values.
QByteArray KeysetPage(Store& db, PageBoundaries& boundaries, const KeysetQuery& query, int pageSize, int page, const PageAnswer& answer);

// The number of the query's rows; its first and last key are remembered for its pages.
int KeysetCount(Store& db, PageBoundaries& boundaries, const KeysetQuery& query);

} // namespace procs
} // namespace server
