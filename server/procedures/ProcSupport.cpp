/*
 * Shared groundwork for the server's procedures. Query rows become client packets through column
 * descriptions, code tables and files are entered in their lists, and settings are read and
 * checked against registered keys. Incoming change rows are tested by the Require functions, which
 * throw an AppError with the text for the user and otherwise return silently. The registries of
 * setting keys, checks and statement shapes are process-wide and guarded by mutexes; they must be
 * filled before the lookups that depend on them.
 */
#include "server/procedures/ProcSupport.h"
#include "server/procedures/ProcShared.h"

#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"
#include "protocol/ServerAddress.h"
#include "protocol/TextRules.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "server/rights/StudentRowGuard.h"
#include "protocol/SchoolCode.h"
#include "protocol/Shell.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <mutex>

#include <minizip/zip.h>

namespace server::procs {

TFieldDef Field(const QString& name, ColumnType type, int size)
{
    TFieldDef f;
    f.Name = name;
    switch (type) {
    case ColumnType::Text: f.DataType = ftString; break;
    case ColumnType::Memo: f.DataType = ftMemo; break;
    case ColumnType::Integer: f.DataType = ftInteger; break;
    case ColumnType::BigInt: f.DataType = ftLargeint; break;
    case ColumnType::Identity: f.DataType = ftAutoInc; break;
    case ColumnType::Float: f.DataType = ftFloat; break;
    case ColumnType::Date: f.DataType = ftDate; break;
    case ColumnType::DateTime: f.DataType = ftDateTime; break;
    case ColumnType::Blob: f.DataType = ftBlob; break;
    }
    // Only text columns carry a size, and at least 1, so a column described with size 0 still gets
    // a valid definition.
    f.Size = type == ColumnType::Text ? std::max(1, size) : 0;
    f.ReadOnly = type == ColumnType::Identity;
    return f;
}

// Cells are matched to types by position, so the query must select its columns in the order of the
// fields. Nulls skip the conversion and stay null; cells beyond the last type are dropped.
QByteArray Packet(Store& db, const QList<TFieldDef>& fields, const QList<ColumnType>& types,
                  const QList<QVariantList>& rows)
{
    TPacketWriter writer(fields);
    QVariantList values;
    for (const QVariantList& row : rows) {
        values.clear();
        for (int i = 0; i < row.size() && i < types.size(); ++i)
            values.append(row[i].isNull() ? QVariant() : db.FromDb(types[i], row[i]));
        writer.AddRow(values);
    }
    return writer.Packet();
}

// Appends to both lists in step and clears neither, so callers pass them in empty or at equal
// length.
void FieldsOf(const QList<AnswerColumn>& columns, QList<TFieldDef>& fields, QList<ColumnType>& types)
{
    for (const AnswerColumn& c : columns) {
        fields.append(Field(c.Name, c.Type, c.Size));
        types.append(c.Type);
    }
}

// The select list and the packet fields come from the same columns, which keeps their positions
// equal. rest is the SQL from FROM onwards and is pasted in as it stands; values belong in binds.
QByteArray SelectPacket(Store& db, const QList<AnswerColumn>& columns, const QString& rest, const QVariantList& binds)
{
    QStringList select;
    for (const AnswerColumn& c : columns)
        select.append(c.Expr);
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    return Packet(db, fields, types, db.Rows(QStringLiteral("SELECT %1 %2").arg(select.join(QStringLiteral(", ")), rest), binds));
}

// Inserts without looking for an existing entry, so a caller that may run twice has to check
// first, as EnsureSystemCodes does.
void ListCodeTable(Store& db, const QString& code, const QString& name, bool editable, const QString& sql)
{
    db.Exec(QStringLiteral("INSERT INTO %1 (CODE, NAME, MBSQL, CANMAN, Ver) VALUES (?, ?, ?, ?, ?)")
                .arg(QLatin1String(core::kCodeTableList)),
            {code, name, sql, editable ? QStringLiteral("1") : QStringLiteral("0"), 1});
}

// A version 5 UUID is computed from the namespace and the key, so the same key gives the same text
// on every run and every machine. Changing the namespace would change all of them.
QString DemoGuid(const QString& key)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("{6b1f0c1e-6f0a-4c55-9d3c-2a4e1f7d0b21}"));
    return QUuid::createUuidV5(space, key).toString(QUuid::WithoutBraces);
}

// Table and column names are built from the code: ABC gives table MB_ABC with the columns ABCM,
// ABCSM and PY. The rows are inserted unchecked, so this is for a table that does not hold these
// codes yet; EnsureSystemCodes is the form that can be repeated.
void AddDemoCodes(Store& db, const QString& code, const QString& name, const QList<DemoCode>& rows)
{
    // The code is this program's own constant, never a request's.
    QSqlQuery q = db.Prepare(QStringLiteral("INSERT INTO MB_%1 (%1M, %1SM, PY) VALUES (?, ?, ?)").arg(code));
    for (const DemoCode& r : rows)
        db.Run(q, {QString::fromUtf8(r.Code), QString::fromUtf8(r.Text), QString::fromUtf8(r.Py)});
    ListCodeTable(db, code, name, false, QStringLiteral("SELECT %1M, %1SM, PY FROM MB_%1 ORDER BY %1M").arg(code));
}

// Adds the codes that are missing and leaves existing rows alone, even when their text differs
// from the given one.
void EnsureSystemCodes(Store& db, const QString& code, const QString& name, const QList<DemoCode>& rows)
{
    // The code is this program's own constant, never a request's.
    QSqlQuery q = db.Prepare(QStringLiteral("INSERT INTO MB_%1 (%1M, %1SM, PY) VALUES (?, ?, ?)").arg(code));
    int added = 0;
    for (const DemoCode& r : rows) {
        if (db.Scalar(QStringLiteral("SELECT 1 FROM MB_%1 WHERE %1M = ?").arg(code), {QString::fromUtf8(r.Code)}).isNull()) {
            db.Run(q, {QString::fromUtf8(r.Code), QString::fromUtf8(r.Text), QString::fromUtf8(r.Py)});
            ++added;
        }
    }
    // A table not listed yet starts at version 1. A listed one goes up by one per call, however
    // many codes were added: three new codes take version 4 to 5, and none leaves it at 4.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE CODE = ?").arg(QLatin1String(core::kCodeTableList)), {code}).isNull())
        ListCodeTable(db, code, name, false, QStringLiteral("SELECT %1M, %1SM, PY FROM MB_%1 ORDER BY %1M").arg(code));
    else if (added > 0)
        db.Exec(QStringLiteral("UPDATE %1 SET Ver = Ver + 1 WHERE CODE = ?").arg(QLatin1String(core::kCodeTableList)), {code});
}

void ListServerFile(Store& db, const QString& name)
{
    if (!db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_FILE WHERE LFileName = ?"), {name}).toInt())
        db.Exec(QStringLiteral("INSERT INTO SYS_FILE (LFileName, Ver) VALUES (?, 1)"), {name});
}

namespace {
std::mutex settingKeysMutex;
// The map is created on first use, so registration does not depend on the order in which static
// objects are built. Callers hold settingKeysMutex.
QHash<QString, SettingKey>& SettingKeys()
{
    static QHash<QString, SettingKey> keys;
    return keys;
}
} // namespace

void RegisterSettingKeys(const QList<SettingKey>& keys)
{
    std::lock_guard<std::mutex> lock(settingKeysMutex);
    // A key registered again replaces its earlier entry.
    for (const SettingKey& k : keys)
        SettingKeys().insert(k.Key, k);
}

// Returns a copy, which stays valid after the lock is released even if the key is registered anew.
std::optional<SettingKey> FindSettingKey(const QString& key)
{
    std::lock_guard<std::mutex> lock(settingKeysMutex);
    const auto it = SettingKeys().constFind(key);
    if (it == SettingKeys().constEnd())
        return std::nullopt;
    return *it;
}

// A stored empty text counts as not set, just like a missing row, and gives the registered
// default. A key nobody registered gives an empty text.
QString Setting(Store& db, const QString& key)
{
    const QVariant v = SettingsScope::Value(db, key);
    const QString value = v.isNull() ? QString() : v.toString();
    if (value.isEmpty())
        if (const std::optional<SettingKey> k = FindSettingKey(key))
            return k->Default;
    return value;
}

namespace {
std::mutex settingChecksMutex;
QList<SettingCheck>& SettingChecks()
{
    static QList<SettingCheck> checks;
    return checks;
}
} // namespace

void RegisterSettingCheck(SettingCheck check)
{
    std::lock_guard<std::mutex> lock(settingChecksMutex);
    if (!SettingChecks().contains(check))
        SettingChecks().append(check);
}

void CheckSettingValue(Store& db, const QString& key, const QString& value)
{
    const std::optional<SettingKey> k = FindSettingKey(key);
    // Unknown keys are refused, so a setting must be registered before it can pass. A yes/no value
    // has to be exactly one of the two words; kinds not named here are left to the registered
    // checks.
    if (!k || (k->Kind == SettingKind::YesNo && value != QStringLiteral("是") && value != QStringLiteral("否"))
        || (k->Kind == SettingKind::Address && !protocol::AddressSettingFits(value)))
        throw AppError(QStringLiteral("系统设置的名称或值不正确"));
    QList<SettingCheck> checks;
    {
        // The list is copied under the lock and run without it. The mutex is not recursive, so a
        // check that came back to the registration functions would otherwise deadlock.
        std::lock_guard<std::mutex> lock(settingChecksMutex);
        checks = SettingChecks();
    }
    for (SettingCheck check : checks)
        check(db, key, value);
}

namespace {
QList<StatementShape>& StatementShapes()
{
    static QList<StatementShape> shapes;
    return shapes;
}
} // namespace

void RegisterStatementShape(StatementShape shape)
{
    // The mutex of the setting checks guards this list as well.
    std::lock_guard<std::mutex> lock(settingChecksMutex);
    if (!StatementShapes().contains(shape))
        StatementShapes().append(shape);
}

std::optional<QByteArray> StatementShapePacket(const ProcCall& call, const QString& text)
{
    QList<StatementShape> shapes;
    {
        std::lock_guard<std::mutex> lock(settingChecksMutex);
        shapes = StatementShapes();
    }
    // Shapes are asked in the order of registration and the first one that returns a packet wins.
    // No match is reported as nullopt, not as an error.
    for (StatementShape shape : shapes)
        if (auto packet = shape(call, text))
            return packet;
    return std::nullopt;
}

// Reads many keys with one query. Unlike Setting it fills in no defaults: missing and null
// settings are absent from the result, while a stored empty text is present as empty.
QHash<QString, QString> Settings(Store& db, const QStringList& keys)
{
    QHash<QString, QString> values;
    if (keys.isEmpty())
        return values;
    // Three keys give "?,?,?," and the last comma is cut off. The early return above matters
    // because PostgreSQL rejects an empty IN list.
    const QString marks = QStringLiteral("?,").repeated(keys.size()).chopped(1);
    QVariantList binds;
    for (const QString& k : keys)
        binds.append(k);
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CONFIG_KEY, CONFIG_VALUE FROM %1 WHERE CONFIG_KEY IN (%2)")
                                             .arg(QLatin1String(core::kConfigTable), marks),
                                         binds)) {
        if (!r.value(1).isNull())
            values.insert(r.value(0).toString(), r.value(1).toString());
    }
    return values;
}

QString SfzCountText(int count, const QString& sfz)
{
    return QStringLiteral("经检查，在本县区内已有%1名学生使用身份证号码(%2)！").arg(count).arg(Shown(sfz));
}

// Binds only delegated sessions, which may touch records of their own county alone. Other sessions
// pass whatever county is given.
void RequireOtherSide(const ProcCall& call, const QString& otherCounty)
{
    if (call.Session.Delegated() && otherCounty != call.Session.SXM)
        throw AppError(QStringLiteral("县区%1的用户不能使用县区%2的记录").arg(call.Session.SXM, Shown(otherCounty)));
}

// True only for a modification that sends the column with a different value; inserts and deletes
// give false. Null and empty text are the same here: null to "" is no change, null to "A" is one.
bool ChangesColumn(const ChangeRow& row, const QString& column)
{
    if (row.Kind != ukModify || !row.NewValues.contains(column))
        return false;
    const auto empty = [](const QVariant& v) { return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()); };
    const QVariant& a = row.OldValues.value(column);
    const QVariant& b = row.NewValues.value(column);
    if (empty(a) || empty(b))
        return empty(a) != empty(b);
    return a != b;
}

void RequireEntryFields(const ChangeRow& row, std::span<const protocol::EntryField> fields)
{
    if (row.Kind == ukDelete)
        return;
    for (const protocol::EntryField& f : fields) {
        const QString column = QLatin1String(f.Field);
        // Only columns that were sent are checked, and in a modification only those that change.
        // An old value that breaks a rule therefore does not block an edit of other columns.
        if (!row.NewValues.contains(column) || (row.Kind == ukModify && !ChangesColumn(row, column)))
            continue;
        const QVariant& v = row.NewValues.value(column);
        // A number sent as a number reads as the page would have shown it, never in exponent form.
        const QString text = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float
                                 ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest)
                                 : TextOf(v);
        if (const QString fault = protocol::EntryFieldFault(f, text); !fault.isEmpty())
            throw AppError(fault);
    }
}

// An insert is checked whenever it has a code, a modification only when the code changes, a
// deletion not at all. A table the schema does not have is skipped, since the query would fail on
// it. Table and key become part of the SQL text and must come from the program; only the code is
// bound.
void RequireTableCode(Store& db, const ChangeRow& row, const QString& column, const QString& label, const QString& table,
                      const QString& key)
{
    const QString code = TextOf(row.NewValues.value(column)).trimmed();
    if ((row.Kind != ukInsert && !ChangesColumn(row, column)) || code.isEmpty() || !db.GetSchema().Table(table))
        return;
    if (db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, key), {code}).toInt() == 0)
        throw AppError(QStringLiteral("%1的值“%2”不是代码表中的值").arg(label, Shown(code)));
}

void RequireCodedColumns(Store& db, const ChangeRow& row, std::initializer_list<CodedColumn> columns)
{
    for (const CodedColumn& c : columns)
        RequireTableCode(db, row, QLatin1String(c.Column), QString::fromUtf8(c.Label), QLatin1String(c.Table), QLatin1String(c.Key));
}

// Shortens text that is echoed in messages, so that a long input cannot fill the whole message.
// The ellipsis shows that something was cut.
QString Shown(const QString& text)
{
    return protocol::TextTooLong(text, 40) ? protocol::TextLeft(text, 40) + QStringLiteral("…") : text;
}

// Goes through Setting, so a flag that was never saved is judged by its registered default.
bool Flag(Store& db, const protocol::SystemFlag& flag)
{
    return protocol::FlagOf(Setting(db, protocol::KeyOf(flag)), flag);
}

AppError ValueTaken(const QString& text)
{
    return AppError(text, QLatin1String(protocol::usererror::ValueTaken));
}

// Null and blank both become empty text, and outer spaces go, so padded column values compare
// equal to plain constants.
QString TextOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString().trimmed();
}

namespace {

bool Frozen(const QString& state)
{
    // The query in GraduatedAmong reads only states containing a 9. A further state without that
    // digit would be missed there unless its filter changes too.
    return state == QLatin1String("98") || state == QLatin1String("99");
}

// RequireNotGraduated's question for many students: those of xhs it would refuse.
QSet<QString> GraduatedAmong(Store& db, const QStringList& xhs)
{
    // Limits the bound values per statement: 1200 students are read in queries of 500, 500 and
    // 200.
    constexpr qsizetype kChunk = 500;
    QSet<QString> frozen;
    for (qsizetype first = 0; first < xhs.size(); first += kChunk) {
        const QStringList chunk = xhs.mid(first, kChunk);
        const QVariantList binds(chunk.begin(), chunk.end());
        // Only a state with a 9 in it can be frozen: the rest of a sheet's students are not read.
        const QString marks = QStringLiteral("?, ").repeated(chunk.size()).chopped(2);
        // The LIKE only narrows the rows and Frozen decides: a state 19 is read but not reported.
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH, XSZT FROM XS_JBXX WHERE XH IN (") + marks
                                                 + QStringLiteral(") AND XSZT LIKE '%9%'"),
                                             binds))
            if (Frozen(TextOf(r.value(1))))
                frozen.insert(r.value(0).toString());
    }
    return frozen;
}

} // namespace

// A student without a row, or with no state, reads as empty text and passes.
void RequireNotGraduated(Store& db, const QString& xh)
{
    if (Frozen(TextOf(db.Scalar(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {xh}))))
        throw AppError(QString::fromUtf8(kGraduateFrozenText));
}

void InstallGraduateFreeze()
{
    // Hands over the single and the bulk form of one question. Both rest on Frozen and must go on
    // refusing the same students.
    rights::SetStudentRowGuard(RequireNotGraduated, GraduatedAmong);
}

QVariant Today(Store& db)
{
    return db.ToDb(ColumnType::Date, QDate::currentDate());
}

QByteArray ScopeSchoolsPacket(const ProcCall& call, const QString& asked)
{
    // With schools A and B in scope, asking for B gives B alone, while asking for C, which is
    // outside, gives both. The bureau's code is removed after this narrowing, so asking for it
    // gives no school at all.
    QStringList schools = rights::SchoolScope(call.Db, call.Session);
    if (schools.contains(asked))
        schools = {asked};
    schools.removeAll(QLatin1String(core::kBureauSchoolCode));
    QStringList marks;
    QVariantList binds;
    for (const QString& s : schools) {
        marks.append(QStringLiteral("?"));
        binds.append(s);
    }
    // An empty scope still runs a query that matches nothing, so the client receives a packet with
    // its columns and no rows.
    const QString where = schools.isEmpty() ? QStringLiteral("1 = 0") : QStringLiteral("x.XXDM IN (%1)").arg(marks.join(QStringLiteral(", ")));
    return SelectPacket(call.Db,
                        {{"x.XXDM", "XXDM", ColumnType::Text, protocol::kSchoolCodeWidth}, {"x.XXMC", "XXMC", ColumnType::Text, 60}, {"x.XXLXM", "XXLXM", ColumnType::Text, 2}},
                        QStringLiteral("FROM %1 x WHERE %2 ORDER BY x.XXDM").arg(QLatin1String(core::kSchoolTable), where), binds);
}

bool WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto& e : entries) {
        zip_fileinfo info{};
        const QByteArray name = e.first.toUtf8();
        // Once a step fails, ok stays false and the short circuit skips all further zip calls for
        // this and the later entries.
        ok = ok && zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, e.second.constData(), unsigned(e.second.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands first so that it runs after a failure too and releases the handle. It also
    // writes the archive's directory, so its own result counts.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The part is added before the test, and reaching the limit exactly is allowed: with a limit of
// 1048576 bytes, 1000000 and then 48576 pass, and one more byte is refused.
void AnswerBudget::Take(const QByteArray& part)
{
    m_used += part.size();
    if (m_used > m_max)
        throw AppError(QStringLiteral("查找结果超过%1MB，请减少一次查找的行数").arg(m_max / (1024 * 1024)));
}

QJsonArray BatchArray(const QString& text, int maxItems, int perItem, const QString& refusal)
{
    // The length is tested before parsing, so an oversized text costs no parse. With 100 items of
    // 50, 5000 characters pass and 5001 are refused. The cast keeps the product from overflowing
    // an int.
    if (text.size() > qsizetype(maxItems) * perItem)
        throw AppError(refusal);
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Invalid JSON yields a document that is no array and gets the same refusal. An empty array
    // passes, and the kind of each element is left to the caller.
    if (!doc.isArray() || doc.array().size() > maxItems)
        throw AppError(refusal);
    return doc.array();
}

QString ClassPupilOrder()
{
    // Rows with a BNBH come first, ordered by it; those where it is null or empty follow, ordered
    // by XH. The CASE fixes that place, since databases differ in where they sort nulls.
    return QStringLiteral("CASE WHEN COALESCE(BNBH, '') = '' THEN 1 ELSE 0 END, BNBH, XH");
}

} // namespace server::procs
