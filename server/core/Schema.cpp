/*
 * Builds the in-memory description of the database's tables and answers questions about it.
 * Schema::AddTable registers an empty table and returns it, and the chained TableDef calls then
 * fill in columns, keys and indexes, with MakeColumn shaping each column. Validate checks the
 * finished result and throws AppError at the first inconsistency. Lookups go from table name
 * through m_index to a position in m_tables, and from column name through ColumnIndex; AnyColumn
 * searches across tables and remembers answers in m_any. ColumnTextFault applies a column's
 * declared limits to a text about to be stored.
 */
#include "server/core/Schema.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"

#include <QSet>

namespace server {

namespace {

// Names, titles, codes and numbers are shown on one line everywhere (lists, trees, prints,
// exports), so their columns hold one line without each table saying so: known by the system's
// column names (…MC a name, XM and …XM a person's name, …_NM, TITLE, …M a code but not …SM a
// description, …BH and XH numbers, SFZ). A "…SM" column is prose (a note, a history, a change's
// account) unless it is one of those that hold the text of a code, a name, a type or a reason
// chosen from a list, or the certificate number BYZSH. A record's telephones (JTDH, JHRSJ) are free
// text of one line.
bool NamesOneLine(const QString& name)
{
    static const QSet<QString> namedTexts{
        QStringLiteral("XSCFSM"),  QStringLiteral("JLNRSM"),    QStringLiteral("CFYYSM"),  QStringLiteral("JSMCSM"),
        QStringLiteral("BYQXSM"),  QStringLiteral("CSXMSM"),    QStringLiteral("XKSM"),    QStringLiteral("FXSM"),
        QStringLiteral("MKSM"),    QStringLiteral("XFLXSM"),    QStringLiteral("PJFLSM"),  QStringLiteral("JFDJSM"),
        QStringLiteral("ZYSM"),    QStringLiteral("XXLXSM"),    QStringLiteral("XWDWSM"),  QStringLiteral("XSZWSM"),
        QStringLiteral("SXSM"),    QStringLiteral("XZSM"),      QStringLiteral("JTXZSM"),  QStringLiteral("SYXZSM"),
        QStringLiteral("HKSZDSM"), QStringLiteral("JTHKSZDSM"), QStringLiteral("RXFSSM"),  QStringLiteral("JHRGXSM"),
        QStringLiteral("TNCSM"),   QStringLiteral("XXSCSM"),    QStringLiteral("XXYYSM"),  QStringLiteral("TXYYSM"),
        QStringLiteral("SWYYSM"),  QStringLiteral("QTJSSM"),    QStringLiteral("QTZJSM"),  QStringLiteral("BYZSH"),
        QStringLiteral("JTDH"),    QStringLiteral("JHRSJ")};
    // Upper case first, so a column's spelling in its declaration does not matter.
    const QString n = name.toUpper();
    if (namedTexts.contains(n))
        return true;
    for (const char* suffix : {"MC", "XM", "_NM", "TITLE", "BH", "SFZ"})
        if (n.endsWith(QLatin1String(suffix)))
            return true;
    // XBM passes as a code; XBSM ends in SM and is not listed above, so it may hold several lines.
    // XH must be the whole name, while BH counts as an ending.
    return n == QLatin1String("XH") || (n.endsWith(QLatin1Char('M')) && !n.endsWith(QLatin1String("SM")));
}

ColumnDef MakeColumn(const QString& name, ColumnType type, int size, unsigned flags, const QVariant& def)
{
    ColumnDef c;
    c.Name = name;
    c.Type = type;
    c.Size = size;
    c.NotNull = flags & NotNull;
    c.ReadOnly = flags & ReadOnly;
    // The name decides for Text columns only; a column of another type is one-line only when
    // SingleLine is passed.
    c.OneLine = (flags & SingleLine) || (type == ColumnType::Text && NamesOneLine(name));
    c.Default = def;
    return c;
}

} // namespace

bool IsAuditColumn(const QString& name)
{
    return name.compare(QLatin1String(kAuditEnteredBy), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String(kAuditEnteredOn), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String(kAuditModifiedBy), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String(kAuditModifiedOn), Qt::CaseInsensitive) == 0;
}

// With size 0, Store::QueryPacket sizes the packet field by the longest value read instead of by
// the declaration.
TableDef& TableDef::Text(const QString& name, int size, unsigned flags, const QVariant& defaultValue)
{
    Columns.append(MakeColumn(name, ColumnType::Text, size, flags, defaultValue));
    return *this;
}

TableDef& TableDef::Memo(const QString& name, unsigned flags)
{
    Columns.append(MakeColumn(name, ColumnType::Memo, 0, flags, QVariant()));
    return *this;
}

TableDef& TableDef::Integer(const QString& name, unsigned flags, const QVariant& defaultValue)
{
    Columns.append(MakeColumn(name, ColumnType::Integer, 0, flags, defaultValue));
    return *this;
}

TableDef& TableDef::BigInt(const QString& name, unsigned flags)
{
    Columns.append(MakeColumn(name, ColumnType::BigInt, 0, flags, QVariant()));
    return *this;
}

// Makes the column the whole primary key, replacing one set before. A later Key() replaces it in
// turn, and Validate then refuses the table unless that key is this column alone.
TableDef& TableDef::Identity(const QString& name)
{
    Columns.append(MakeColumn(name, ColumnType::Identity, 0, NotNull | ReadOnly, QVariant()));
    PrimaryKey = QStringList{name};
    return *this;
}

TableDef& TableDef::Float(const QString& name, unsigned flags)
{
    Columns.append(MakeColumn(name, ColumnType::Float, 0, flags, QVariant()));
    return *this;
}

TableDef& TableDef::Date(const QString& name, unsigned flags)
{
    Columns.append(MakeColumn(name, ColumnType::Date, 0, flags, QVariant()));
    return *this;
}

TableDef& TableDef::DateTime(const QString& name, unsigned flags)
{
    Columns.append(MakeColumn(name, ColumnType::DateTime, 0, flags, QVariant()));
    return *this;
}

TableDef& TableDef::Blob(const QString& name, unsigned flags)
{
    Columns.append(MakeColumn(name, ColumnType::Blob, 0, flags, QVariant()));
    return *this;
}

TableDef& TableDef::Audit()
{
    // These columns carry no ReadOnly flag; IsWritable refuses them by name through IsAuditColumn.
    // The two days are Date columns, so Store::ToDb drops any time of day.
    Text(QLatin1String(kAuditEnteredBy), 30);
    Date(QLatin1String(kAuditEnteredOn));
    Text(QLatin1String(kAuditModifiedBy), 30);
    Date(QLatin1String(kAuditModifiedOn));
    return *this;
}

// Replaces the key, whereas each call of Unique, Index or PrefixIndex adds one more column list.
TableDef& TableDef::Key(const QStringList& columns)
{
    PrimaryKey = columns;
    return *this;
}

TableDef& TableDef::Unique(const QStringList& columns)
{
    UniqueKeys.append(columns);
    return *this;
}

TableDef& TableDef::Index(const QStringList& columns)
{
    Indexes.append(columns);
    return *this;
}

// The expression is kept as plain text; Validate does not look up the columns it names.
TableDef& TableDef::ExpressionIndex(const QString& name, const QString& expression)
{
    ExpressionIndexes.append({name, expression});
    return *this;
}

TableDef& TableDef::PrefixIndex(const QStringList& columns)
{
    PrefixIndexes.append(columns);
    return *this;
}

TableDef& TableDef::AllowChangeSets(bool allow)
{
    ChangeSets = allow;
    return *this;
}

TableDef& TableDef::NotLogged()
{
    Logged = false;
    return *this;
}

TableDef& TableDef::ReplaceOnInsert(const QStringList& keptColumns, const QStringList& keyColumns)
{
    KeptOnReplace = keptColumns;
    ReplaceKey = keyColumns;
    return *this;
}

int TableDef::ColumnIndex(const QString& name) const
{
    // Callers mostly spell names as declared; the exact compare is far cheaper than the folding one.
    // The first unit is compared in line: most names of a table differ there or in length.
    const qsizetype size = name.size();
    const QChar first = size > 0 ? name.front() : QChar();
    for (int i = 0; i < Columns.size(); ++i) {
        const QString& n = Columns[i].Name;
        // The size test comes first so that front() is not called on an empty name.
        if (n.size() == size && (size == 0 || n.front() == first) && n == name)
            return i;
    }
    // Reached only when no column has the exact spelling, so an exact match wins over an earlier
    // column differing in case.
    for (int i = 0; i < Columns.size(); ++i) {
        if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The result points into Columns, so do not hold it across a change to them.
const ColumnDef* TableDef::Column(const QString& name) const
{
    const int i = ColumnIndex(name);
    return i < 0 ? nullptr : &Columns[i];
}

const ColumnDef* TableDef::IdentityColumn() const
{
    for (const ColumnDef& c : Columns) {
        if (c.Type == ColumnType::Identity)
            return &c;
    }
    return nullptr;
}

// False for an unknown name too, so a caller need not check that the column exists.
bool TableDef::IsWritable(const QString& name) const
{
    const ColumnDef* c = Column(name);
    return c && !c->ReadOnly && c->Type != ColumnType::Identity && !IsAuditColumn(c->Name);
}

// For code "XB" this makes MB_XB with the columns XBM (the key), XBSM and PY. SingleLine is
// spelled out because NamesOneLine takes an unlisted SM name for prose and does not know PY.
TableDef& AddCodeTable(Schema& schema, const QString& code, int codeSize, int textSize, int pinyinSize)
{
    return schema.AddTable(QStringLiteral("MB_") + code)
        .Text(code + QLatin1Char('M'), codeSize, NotNull)
        .Text(code + QStringLiteral("SM"), textSize, SingleLine) // the code's name in every list
        .Text(QStringLiteral("PY"), pinyinSize, SingleLine) // the letters typed to find it
        .Key({code + QLatin1Char('M')});
}

TableDef& Schema::AddTable(const QString& name)
{
    if (Table(name))
        throw AppError(QStringLiteral("数据表%1重复定义").arg(name));
    TableDef t;
    t.Name = name;
    m_tables.append(t);
    // The index holds positions, not pointers, so it stays right when the tables are copied.
    m_index.insert(name.toCaseFolded(), m_tables.size() - 1);
    const std::lock_guard lock(m_anyMutex);
    // Remembered misses may be wrong once there is another table. The columns are added after
    // this, so finish the table before calling AnyColumn.
    m_any.clear();
    return m_tables.last();
}

const TableDef* Schema::Table(const QString& name) const
{
    const auto at = m_index.constFind(name.toCaseFolded());
    return at == m_index.constEnd() ? nullptr : &m_tables[*at];
}

// The cache is emptied when the table is handed out, not when it is edited: ask again for the
// table before a change that follows an AnyColumn call.
TableDef* Schema::MutableTable(const QString& name)
{
    {
        const std::lock_guard lock(m_anyMutex);
        m_any.clear();
    }
    const auto at = m_index.constFind(name.toCaseFolded());
    return at == m_index.constEnd() ? nullptr : &m_tables[*at];
}

// m_any is emptied rather than copied, since its pointers belong to the other schema's tables. The
// lock covers m_any alone; the tables and index are replaced without it, so no other thread may be
// reading this schema meanwhile.
Schema& Schema::operator=(const Schema& other)
{
    if (this != &other) {
        m_tables = other.m_tables;
        m_index = other.m_index;
        const std::lock_guard lock(m_anyMutex);
        m_any.clear();
    }
    return *this;
}

// Where several tables declare the name, the one added first wins. The name is remembered as
// spelled, and a miss is remembered as null, so it costs no second search.
const ColumnDef* Schema::AnyColumn(const QString& name) const
{
    const std::lock_guard lock(m_anyMutex);
    const auto known = m_any.constFind(name);
    if (known != m_any.constEnd())
        return *known;
    const ColumnDef* found = nullptr;
    for (const TableDef& t : m_tables) {
        if ((found = t.Column(name)))
            break;
    }
    // Names come from query answers too and could grow without end; past the limit the search
    // still works but its result is not kept.
    if (m_any.size() < 100000)
        m_any.insert(name, found);
    return found;
}

void Schema::Validate() const
{
    for (const TableDef& t : m_tables) {
        if (t.Columns.isEmpty())
            throw AppError(QStringLiteral("数据表%1没有字段").arg(t.Name));
        for (int i = 0; i < t.Columns.size(); ++i) {
            // With two columns spelled XH at 0 and 1, the lookup for the second gives 0, not 1,
            // and the table is refused.
            if (t.ColumnIndex(t.Columns[i].Name) != i)
                throw AppError(QStringLiteral("数据表%1的字段%2重复定义").arg(t.Name, t.Columns[i].Name));
        }
        auto checkColumns = [&t](const QStringList& columns) {
            for (const QString& c : columns) {
                if (!t.Column(c))
                    throw AppError(QStringLiteral("数据表%1没有字段%2").arg(t.Name, c));
            }
        };
        // Must run before the identity check below, which dereferences the key's column without
        // testing for null.
        checkColumns(t.PrimaryKey);
        for (const QStringList& u : t.UniqueKeys)
            checkColumns(u);
        for (const QStringList& x : t.Indexes)
            checkColumns(x);
        for (const QStringList& x : t.PrefixIndexes)
            checkColumns(x);
        int identities = 0;
        for (const ColumnDef& c : t.Columns)
            identities += c.Type == ColumnType::Identity ? 1 : 0;
        // An identity column with a key of two columns is refused, as is a key on some other
        // column. A table without an identity column may have any key, or none.
        if (identities > 1 || (identities == 1
                               && (t.PrimaryKey.size() != 1
                                   || t.Column(t.PrimaryKey.first())->Type != ColumnType::Identity)))
            throw AppError(QStringLiteral("数据表%1的自增字段必须是唯一的主键").arg(t.Name));
    }
}

// An empty result means the text may be stored; only Text columns are checked, so a Memo passes at
// any length.
QString ColumnTextFault(const ColumnDef& c, const QString& text)
{
    if (c.Type != ColumnType::Text)
        return QString();
    // The store asks this of every text a statement writes: one that fits is answered without
    // the refusal's words made.
    if (!protocol::TextTooLong(text, c.Size) && !(c.OneLine && protocol::HasLineBreak(text)))
        return QString();
    // Checks the same limits again, this time to get the wording of the refusal.
    const QString fault = protocol::FieldTextFault(QStringLiteral("内容"), text, c.Size, c.OneLine);
    return fault.isEmpty() ? fault : QStringLiteral("字段%1：%2").arg(c.Name, fault);
}

} // namespace server
