#include "server/procedures/core/QueryPaging.h"

#include "server/core/Store.h"

#include "platform/dataset/Packet.h"

namespace server::procs {

namespace {

// Bounds of the memory: queries kept (the least recently used goes first), pages per query and
// page size, and the keys kept over all queries (those of the least recently used go first).
constexpr int kMaxQueries = 256;
constexpr size_t kMaxPages = 100000;
constexpr qsizetype kMaxKeptKeys = 500000;

QString Identity(Store& db, const KeysetQuery& query)
{
    QString id = QString::number(quintptr(&db), 16) + u'\x1f' + db.Description() + u'\x1f' + query.From + u'\x1f' +
                 query.Where.Sql + u'\x1f' + query.Key;
    for (const QVariant& v : query.Where.Binds)
        id += u'\x1f' + QString::number(v.typeId()) + u':' + v.toString();
    return id;
}

// The query's condition, its rows limited to keys after lastKey (when valid) and to its key
// range (when known).
SqlCondition Between(const KeysetQuery& query, const QVariant& lastKey, const PageBoundaries::Range& range)
{
    SqlCondition keys;
    QStringList parts;
    if (lastKey.isValid()) {
        parts << query.Key + QStringLiteral(" > ?");
        keys.Binds << lastKey;
    } else if (range.Known) {
        parts << query.Key + QStringLiteral(" >= ?");
        keys.Binds << range.First;
    }
    if (range.Known) {
        parts << query.Key + QStringLiteral(" <= ?");
        keys.Binds << range.Last;
    }
    keys.Sql = parts.join(QStringLiteral(" AND "));
    return AndScope(query.Where, keys);
}

} // namespace

PageBoundaries::Entry& PageBoundaries::Touch(const QString& query)
{
    auto entry = m_queries.find(query);
    if (entry == m_queries.end()) {
        if (m_queries.size() >= kMaxQueries) {
            auto oldest = m_queries.begin();
            for (auto it = m_queries.begin(); it != m_queries.end(); ++it) {
                if (it->Used < oldest->Used)
                    oldest = it;
            }
            m_allKept -= oldest->All.size();
            m_queries.erase(oldest);
        }
        entry = m_queries.insert(query, Entry());
    }
    entry->Used = ++m_clock;
    return *entry;
}

PageBoundaries::Known PageBoundaries::Nearest(const QString& query, int pageSize, int page)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_queries.find(query);
    if (entry == m_queries.end())
        return {};
    entry->Used = ++m_clock;
    const auto pages = entry->Pages.find(pageSize);
    if (pages == entry->Pages.end())
        return {};
    auto at = pages->upper_bound(page);
    if (at == pages->begin())
        return {};
    --at;
    return {at->first, at->second};
}

void PageBoundaries::Remember(const QString& query, int pageSize, int page, const QVariant& lastKey)
{
    const std::lock_guard lock(m_mutex);
    std::map<int, QVariant>& pages = Touch(query).Pages[pageSize];
    const auto known = pages.find(page);
    if (known != pages.end()) {
        if (known->second == lastKey)
            return;
        // The rows moved since: the pages after this one start elsewhere now.
        pages.erase(std::next(known), pages.end());
        known->second = lastKey;
        return;
    }
    if (pages.size() < kMaxPages)
        pages.emplace(page, lastKey);
}

PageBoundaries::Range PageBoundaries::KeyRange(const QString& query)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_queries.find(query);
    return entry == m_queries.end() ? Range() : entry->Keys;
}

void PageBoundaries::StartBrowse(const QString& query, const QVariant& first, const QVariant& last, QVariantList keys)
{
    const std::lock_guard lock(m_mutex);
    Entry& entry = Touch(query);
    entry.Keys = {true, first, last};
    entry.Pages.clear();
    m_allKept += keys.size() - entry.All.size();
    entry.HasAll = !keys.isEmpty();
    entry.All = std::move(keys);
    while (m_allKept > kMaxKeptKeys) {
        auto oldest = m_queries.end();
        for (auto it = m_queries.begin(); it != m_queries.end(); ++it) {
            if (!it->All.isEmpty() && (oldest == m_queries.end() || it->Used < oldest->Used))
                oldest = it;
        }
        m_allKept -= oldest->All.size();
        oldest->All.clear();
        oldest->HasAll = false;
    }
}

bool PageBoundaries::KeptKeys(const QString& query, qint64 from, int count, QVariantList& keys)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_queries.find(query);
    if (entry == m_queries.end() || !entry->HasAll)
        return false;
    entry->Used = ++m_clock;
    keys = from < entry->All.size() ? entry->All.mid(from, count) : QVariantList();
    return true;
}

QByteArray KeysetPage(Store& db, PageBoundaries& boundaries, const KeysetQuery& query, int pageSize, int page, const PageAnswer& answer)
{
    const QVariantList pageNo{page};
    const auto packet = [&](const QString& sql, const QVariantList& binds, QVariantList* lastKey) {
        return db.RowsPacket(answer.Fields, answer.Types, pageNo, sql, binds, lastKey);
    };
    const auto none = [&] { return TPacketWriter(answer.Fields).TakePacket(); };
    const QString id = Identity(db, query);
    QVariantList kept;
    if (boundaries.KeptKeys(id, qint64(page - 1) * pageSize, pageSize, kept)) {
        if (kept.isEmpty())
            return none();
        QStringList marks;
        for (qsizetype i = 0; i < kept.size(); ++i)
            marks << QStringLiteral("?");
        SqlCondition in;
        in.Sql = query.Key + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + u')';
        in.Binds = kept;
        // The rows are found by their keys; the condition only confirms each of them. On SQLite
        // it goes in as one value: a name's start bound in it would have the engine plan the
        // whole statement anew on every run, for an index the keys make needless.
        SqlCondition confirm = query.Where;
        if (db.Engine() == DbEngine::SQLite && !confirm.IsEmpty())
            confirm.Sql = QStringLiteral("+(") + confirm.Sql + u')';
        const SqlCondition where = AndScope(confirm, in);
        return packet(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4").arg(query.Select, query.From, where.Where(), query.Key),
                      where.Binds, nullptr);
    }
    const PageBoundaries::Range range = boundaries.KeyRange(id);
    if (range.Known && range.Last.isNull())
        return none(); // the query had no rows when it was counted
    PageBoundaries::Known start;
    if (page > 1)
        start = boundaries.Nearest(id, pageSize, page - 1);
    if (start.Page < page - 1) {
        // Walk the keys from the nearest known page to the end of the page before this one.
        const qint64 skip = qint64(page - 1 - start.Page) * pageSize;
        const SqlCondition where = Between(query, start.LastKey, range);
        const QList<QVariantList> keys =
            db.Rows(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %1 LIMIT ?").arg(query.Key, query.From, where.Where()),
                    where.Binds + QVariantList{skip});
        for (qsizetype n = pageSize; n <= keys.size(); n += pageSize)
            boundaries.Remember(id, pageSize, start.Page + int(n / pageSize), keys[n - 1].value(0));
        if (keys.size() < skip) {
            // The query ends before this page; its last, short page is remembered as its end.
            if (keys.size() % pageSize != 0)
                boundaries.Remember(id, pageSize, start.Page + int(keys.size() / pageSize) + 1, keys.last().value(0));
            return none();
        }
        start = {page - 1, keys.last().value(0)};
    }
    const SqlCondition where = Between(query, start.LastKey, range);
    QVariantList lastKey;
    QByteArray rows = packet(QStringLiteral("SELECT %1, %2 FROM %3%4 ORDER BY %2 LIMIT ?").arg(query.Select, query.Key, query.From, where.Where()),
                             where.Binds + QVariantList{pageSize}, &lastKey);
    if (!lastKey.isEmpty())
        boundaries.Remember(id, pageSize, page, lastKey.first());
    return rows;
}

int KeysetCount(Store& db, PageBoundaries& boundaries, const KeysetQuery& query)
{
    const QString id = Identity(db, query);
    // The keys as the engine finds the matching rows cheapest (the scope's index, or the table as
    // it is stored), counted and put in order as they are read: one pass, with no sort of them by
    // the engine and no second pass for the count of a query of more rows than are kept.
    if (std::optional<Store::KeyScan> scan =
            db.ScanKeys(QStringLiteral("SELECT %1 FROM %2%3").arg(query.Key, query.From, query.Where.Where()), query.Where.Binds,
                        PageBoundaries::kKeptKeys)) {
        boundaries.StartBrowse(id, scan->First, scan->Last, std::move(scan->Keys));
        return int(scan->Count);
    }
    // The keys are found the way the engine finds the matching rows cheapest and sorted after.
    // Asked in key order with a limit, SQLite walks the key's index over the whole table instead
    // and looks up every row it passes; the "+" keeps the outer order out of the inner query's
    // plan.
    const QString order = db.Engine() == DbEngine::PostgreSQL ? QStringLiteral("K") : QStringLiteral("+K");
    QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT K FROM (SELECT %1 AS K FROM %2%3 LIMIT ?) AS Q ORDER BY %4")
                    .arg(query.Key, query.From, query.Where.Where(), order),
                query.Where.Binds + QVariantList{PageBoundaries::kKeptKeys + 1});
    if (rows.size() <= PageBoundaries::kKeptKeys) {
        QVariantList keys;
        keys.reserve(rows.size());
        for (QVariantList& row : rows)
            keys.append(std::move(row[0]));
        const QVariant first = keys.value(0), last = keys.isEmpty() ? QVariant() : keys.last();
        boundaries.StartBrowse(id, first, last, keys);
        return int(rows.size());
    }
    rows = db.Rows(QStringLiteral("SELECT COUNT(*), MIN(%1), MAX(%1) FROM %2%3").arg(query.Key, query.From, query.Where.Where()),
                   query.Where.Binds);
    const QVariantList row = rows.value(0);
    boundaries.StartBrowse(id, row.value(1), row.value(2), {});
    return row.value(0).toInt();
}

} // namespace server::procs
