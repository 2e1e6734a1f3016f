#include "server/rights/RightsInternal.h"
#include "server/rights/StudentRowGuard.h"
#include "server/rights/WriteHold.h"
#include "server/rights/DelegatedSaves.h"
#include "server/rights/Units.h"
#include "server/rights/GradeGrants.h"

#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/PasswordHash.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "platform/remoting/ServiceInterface.h"
#include "protocol/Admin.h"
#include "protocol/GradeGrants.h"
#include "protocol/Shell.h"
#include "protocol/UserKind.h"
#include "protocol/SchoolCode.h"

#include <optional>
#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <utility>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace server::rights {

using Clock = std::chrono::steady_clock;

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

namespace {

const QString kKindBureauAdmin = QStringLiteral("1");
const QString kKindBureauUser = QStringLiteral("2");
const QString kKindSchoolAdmin = QStringLiteral("3");
const QString kKindSchoolUser = QStringLiteral("4");
const QString kKindCentralSchool = QStringLiteral("5");

QString Placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

// Node ids granted to the user (own rows and the rows of the user's groups with their parent
// groups, plus the administrators' set for kinds 3 and 5), as stored.
QSet<int> GrantedIds(Store& db, const SessionContext& s)
{
    QString sql = QStringLiteral(
                      "WITH RECURSIVE G(ID) AS ("
                      " SELECT GROUP_ID FROM %1 WHERE USER_ID = ?"
                      " UNION SELECT P.PARENT_ID FROM %2 P JOIN G ON P.GROUP_ID = G.ID WHERE P.PARENT_ID <> '-1') "
                      "SELECT CPN_ID FROM %3 WHERE APP_ID = ? AND ((SFUSER = ? AND GROUP_USER_ID = ?) OR "
                      "(SFUSER = ? AND GROUP_USER_ID IN (SELECT ID FROM G)))")
                      .arg(QLatin1String(kGroupUserTable), QLatin1String(kGroupTable), QLatin1String(kRightFuncTable));
    QVariantList binds{s.UserId, QLatin1String(kAppId), kYes, s.UserId, kNo};
    if (s.UserKind == kKindSchoolAdmin || s.UserKind == kKindCentralSchool) {
        sql += QStringLiteral(" UNION SELECT CPN_ID FROM %1 WHERE APP_ID = ?").arg(QLatin1String(kAdminFuncTable));
        binds.append(QLatin1String(kAppId));
    }
    QSet<int> ids;
    for (const QVariantList& r : db.Rows(sql, binds))
        ids.insert(r.value(0).toInt());
    return ids;
}

// The table registrations of change sets.
struct TableRegistration {
    QString Right;
    ScopeColumns Scope;
    ExtraRowCheck Extra;
};

struct TableRegistry {
    std::shared_mutex Lock;
    QHash<QString, TableRegistration> Tables; // key: upper-case table name
    QHash<QString, QString> StudentOnly;      // per-student tables without change sets: their student column
    QHash<QString, ExtraRowCheck> Contents;   // what the rows must hold, whoever saves them
    QHash<QString, QPair<int, ExtraRowCheck>> Delegated; // saved through a ticket for the function
    QHash<QString, std::function<bool(Store&, const SessionContext&)>> GuardPassed; // see PassStudentRowGuard
    QHash<QString, QStringList> RequiredBy; // the pages' datasets whose required fields MB_REQFIELD keeps
};

TableRegistry& Tables()
{
    static TableRegistry registry;
    return registry;
}

bool FindRegistration(const QString& table, TableRegistration& out)
{
    TableRegistry& r = Tables();
    std::shared_lock lock(r.Lock);
    const auto it = r.Tables.constFind(table.toUpper());
    if (it == r.Tables.constEnd())
        return false;
    out = *it;
    return true;
}

// A required right as parsed. The rights that procedures and tables require are few and the
// catalogue they name is fixed, so each is parsed once per thread instead of on every call.
ParsedRight KeptParse(const QString& requiredRight)
{
    thread_local QHash<QString, ParsedRight> kept;
    auto it = kept.constFind(requiredRight);
    if (it == kept.cend()) {
        if (kept.size() >= 1024)
            kept.clear();
        it = kept.insert(requiredRight, ParseRight(requiredRight));
    }
    return *it;
}

// Whether the caller's functions cover a valid right. held: the caller's functions when already
// read.
bool HoldsRight(Store& db, const SessionContext& s, const ParsedRight& p, const QSet<int>* held)
{
    if (p.Login || (p.Admin && IsAdministrator(s)))
        return true;
    return !p.NodeIds.isEmpty()
           && (held ? std::any_of(p.NodeIds.begin(), p.NodeIds.end(), [held](int id) { return held->contains(id); })
                    : HoldsAnyFunction(db, s, p.NodeIds));
}

// The refusal of a call or a change set that the caller's functions do not cover. what(): the
// call's name, built only for a refusal.
template <class What>
void CheckParsedRightOf(Store& db, const SessionContext& s, const ParsedRight& p, const QSet<int>* held, What&& what)
{
    if (s.UserId.isEmpty())
        throw AppError(QStringLiteral("请先登录"));
    if (!p.Valid)
        throw AppError(QStringLiteral("%1没有登记使用权限，操作被拒绝").arg(what()));
    if (HoldsRight(db, s, p, held))
        return;
    throw AppError(QString::fromUtf8(p.NodeIds.isEmpty() ? kAdminOnly : kNoFunctionRight));
}

void CheckParsedRight(Store& db, const SessionContext& s, const ParsedRight& p, const QString& what)
{
    CheckParsedRightOf(db, s, p, nullptr, [&what] { return what; });
}

// Whether CheckParsedRight lets the caller pass.
bool CoversRight(Store& db, const SessionContext& s, const ParsedRight& p)
{
    return !s.UserId.isEmpty() && p.Valid && HoldsRight(db, s, p, nullptr);
}

// The tables the session's functions are read from.
const QStringList& GrantsTables();

// What the gate asks of the caller's account besides its functions.
struct AccountState {
    bool InitialPassword = false; // still the password someone else set
    bool PasswordChanged = false; // changed since the session signed in: the session has ended
};

AccountState ReadAccountState(Store& db, const SessionContext& s)
{
    AccountState state;
    const TableDef* users = db.GetSchema().Table(QLatin1String(core::kUserTable));
    if (s.UserId.isEmpty() || !users || !users->Column(QStringLiteral("SFCSMM")) || !users->Column(QStringLiteral("USER_PWD_HASH")))
        return state;
    const QList<QVariantList> rows = db.Rows(
        QStringLiteral("SELECT SFCSMM, USER_PWD_HASH FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)), {s.UserId});
    state.InitialPassword = !rows.isEmpty() && Text(rows[0].value(0)) == QStringLiteral("是");
    state.PasswordChanged = !s.PasswordStamp.isEmpty() && (rows.isEmpty() || PasswordStamp(Text(rows[0].value(1))) != s.PasswordStamp);
    return state;
}

AccountState SessionAccountState(Store& db, const SessionContext& s);

void RefuseBy(const AccountState& state)
{
    if (state.PasswordChanged)
        throw AppError(QString::fromUtf8(kPasswordChangedSession), QString::fromLatin1(remoting::errorclass::SessionNotFound));
    if (state.InitialPassword)
        throw AppError(QString::fromUtf8(kInitialPassword));
}

// The value of a scope column in old or new values; refuses a change set that leaves it out,
// since the row could not be placed otherwise.
QString ScopeValue(const TableDef& table, const RowValues& values, const ColumnDef* column, const char* label)
{
    const qsizetype i = column ? values.indexOf(column->Name) : -1;
    if (i < 0)
        throw AppError(QStringLiteral("保存数据表%1时缺少%2，保存被拒绝").arg(table.Name, QString::fromUtf8(label)));
    return Text(values.valueAt(i)).trimmed();
}

// The sides of a row, old first: asked twice for every row of a change set, so no list is made.
struct RowSides {
    const RowValues* Side[2] = {nullptr, nullptr};
    int Count = 0;
    const RowValues* const* begin() const { return Side; }
    const RowValues* const* end() const { return Side + Count; }
};

RowSides Sides(const ChangeRow& row)
{
    RowSides sides;
    if (row.Kind != ukInsert)
        sides.Side[sides.Count++] = &row.OldValues;
    if (row.Kind != ukDelete)
        sides.Side[sides.Count++] = &row.NewValues;
    return sides;
}

// A per-student record is placed by its student: his school and class in the student record.
void CheckStudentScope(Store& db, const SessionContext& s, const QString& right, const QString& xh)
{
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT XXDM, BJBH FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(xh.left(40)));
    if (!InSchoolScope(db, s, Text(rows[0].value(0))))
        throw AppError(QString::fromUtf8(kOtherSchool));
    if (!InClassScope(db, s, right, Text(rows[0].value(1))))
        throw AppError(QString::fromUtf8(kOtherClass));
}

MigrationAdmission& Admission()
{
    static MigrationAdmission admit;
    return admit;
}

void CheckRowContent(Store& db, const SessionContext& s, const TableDef& table, const ChangeRow& row)
{
    ExtraRowCheck check;
    {
        TableRegistry& r = Tables();
        std::shared_lock lock(r.Lock);
        check = r.Contents.value(table.Name.toUpper());
    }
    if (check && row.Kind != ukDelete)
        check(db, s, row);
}

StudentRowGuard& Guard()
{
    static StudentRowGuard guard;
    return guard;
}

StudentRowsGuard& GuardMany()
{
    static StudentRowsGuard guard;
    return guard;
}

// The guard asked once for the students a change set names in one row only (either side): only
// a student's own row could change what the guard reads of him, and it is checked before it is
// written. A student named by several rows is asked when his row comes.
struct GuardAhead {
    QSet<QString> Asked;
    QSet<QString> Refused;
};

const GuardAhead& GuardAheadOf(Store& db, ChangeSetMemo& memo, const QString& column)
{
    // By column under one key: a key made of the column cost a text on every row.
    std::unordered_map<QString, std::optional<GuardAhead>>& byColumn =
        memo.State<std::unordered_map<QString, std::optional<GuardAhead>>>(QStringLiteral("rights:guard-ahead"));
    std::optional<GuardAhead>& ahead = byColumn[column];
    if (ahead)
        return *ahead;
    ahead.emplace();
    const QList<ChangeSetMemo::RowTexts> texts = memo.ColumnTexts(column);
    // Each side in upper case once, for the count and the choice alike.
    QList<ChangeSetMemo::RowTexts> upper;
    const QHash<QString, int> naming = ChangeSetMemo::Naming(texts, &upper);
    QStringList once;
    once.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const ChangeSetMemo::RowTexts& t = texts[i];
        if (!t.Old.isEmpty() && naming.value(upper[i].Old) == 1)
            once.append(t.Old);
        // A side that keeps its text was judged with the old one.
        if (!t.New.isEmpty() && t.New != t.Old && naming.value(upper[i].New) == 1)
            once.append(t.New);
    }
    once.removeDuplicates();
    ahead->Refused = GuardMany()(db, once);
    ahead->Asked = QSet<QString>(once.begin(), once.end());
    return *ahead;
}

// The student column the guard reads: the table's student scope, its registration as a
// per-student table, or the student records' own number.
QString GuardedColumn(const TableDef& table, const TableRegistration& reg)
{
    if (!reg.Scope.Student.isEmpty())
        return reg.Scope.Student;
    if (table.Name.compare(QLatin1String("XS_JBXX"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("XH");
    TableRegistry& r = Tables();
    std::shared_lock lock(r.Lock);
    return r.StudentOnly.value(table.Name.toUpper());
}


QString Value(const RowValues& values, const char* column);

// Who changed which record of the administration's tables: one system-log entry per record a
// change set touches (the event is short; the record stands where a sign-in names its computer).
QString AdministrativeEvent(const QString& table, TUpdateKind kind)
{
    static const QHash<QString, const char*> changed{
        {QLatin1String(kRightFuncTable), kEventRightsChanged},  {QLatin1String(kRightClassTable), kEventRightsChanged},
        {QLatin1String(kRightGradeTable), kEventRightsChanged}, {QLatin1String(kRightSchoolTable), kEventRightsChanged},
        {QLatin1String(kAdminFuncTable), kEventRightsChanged},  {QLatin1String(kGroupTable), kEventGroupChanged},
        {QStringLiteral("SYS_YD_SP_FZX"), kEventSettingsChanged}, {QStringLiteral("SYS_YD_SP_ZX"), kEventSettingsChanged},
        {QStringLiteral("SYS_PJ_BL"), kEventSettingsChanged},     {QStringLiteral("XS_JBXX_CONFIG_ZS"), kEventSettingsChanged},
        {QStringLiteral("XS_JBXX_CONFIG_ADDDEL"), kEventSettingsChanged}, {QStringLiteral("XS_JBXX_CONFIG_EDIT"), kEventSettingsChanged},
        {QStringLiteral("XS_JBXX_CONFIG_ZP"), kEventSettingsChanged},     {QStringLiteral("XS_SZ_ITEM"), kEventSettingsChanged},
    };
    const QString name = table.toUpper();
    const char* event = changed.value(name, "");
    if (name == QLatin1String("SYS_NEWS"))
        event = kind == ukInsert ? kEventNewsPublished : kind == ukDelete ? kEventNewsDeleted : kEventNewsChanged;
    else if (name == QLatin1String(core::kSchoolTable))
        event = kind == ukInsert ? kEventSchoolAdded : kind == ukDelete ? kEventSchoolDeleted : kEventSchoolChanged;
    else if (name.startsWith(QLatin1String("MB_")))
        event = kEventCodeChanged;
    return QString::fromUtf8(event);
}

// The record a row names, as a reader of the log knows it.
QString AdministrativeRecord(Store& db, const TableDef& table, const ChangeRow& row)
{
    const RowValues& values = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    const RowValues& other = row.Kind == ukDelete ? row.NewValues : row.OldValues;
    const auto value = [&](const char* column) {
        const QString v = Value(values, column);
        return v.isEmpty() ? Value(other, column) : v;
    };
    const QString name = table.Name.toUpper();
    if (values.contains(QStringLiteral("GROUP_USER_ID")) || other.contains(QStringLiteral("GROUP_USER_ID"))) {
        const QString id = value("GROUP_USER_ID");
        const QString user = Text(db.Scalar(QStringLiteral("SELECT USER_NM FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)), {id}));
        return user.isEmpty() ? Text(db.Scalar(QStringLiteral("SELECT GROUP_NM FROM %1 WHERE GROUP_ID = ?").arg(QLatin1String(kGroupTable)), {id}))
                              : user;
    }
    if (name == QLatin1String(kGroupTable))
        return Text(db.Scalar(QStringLiteral("SELECT GROUP_NM FROM %1 WHERE GROUP_ID = ?").arg(QLatin1String(kGroupTable)), {value("GROUP_ID")}));
    if (name == QLatin1String(kAdminFuncTable))
        return QStringLiteral("管理员功能");
    if (name == QLatin1String("SYS_NEWS"))
        return value("TITLE");
    if (name.startsWith(QLatin1String("MB_")))
        return name + u' ' + value(qPrintable(name.mid(3) + u'M'));
    if (values.contains(QStringLiteral("XXDM")) || other.contains(QStringLiteral("XXDM")))
        return name + u' ' + value("XXDM");
    return name;
}

// The system log's own, below.
bool HasSystemLog(Store& db);
QVariantList SystemLogEntry(const SessionContext& s, const QString& unit, const QVariant& when, const QString& event,
                            const QString& computer);
void InsertSystemLog(Store& db, const QList<QVariantList>& entries);

void LogAdministrativeRow(Store& db, const SessionContext& s, const TableDef& table, const ChangeRow& row, const QString& event)
{
    if (!row.Memo || event.isEmpty())
        return;
    const QString record = AdministrativeRecord(db, table, row);
    if (std::exchange(row.Memo->State<bool>(QStringLiteral("rights:logged:") + event + u'/' + record), true))
        return;
    if (!HasSystemLog(db))
        return;
    // A change set's entries share the caller's unit and one time, read once for all its records.
    auto& shared = row.Memo->State<std::optional<QPair<QString, QVariant>>>(QStringLiteral("rights:log-unit-time"));
    if (!shared)
        shared = qMakePair(UnitName(db, s.XXDM, s.SXM), db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime()));
    InsertSystemLog(db, {SystemLogEntry(s, shared->first, shared->second, event, record)});
}

// What the registry holds for a table (registered at start-up), found once a change set: a
// sheet's rows asked it again for every row.
struct TableChecks {
    bool Found = false;
    bool Registered = false;
    TableRegistration Reg;
    ParsedRight Right;
    ExtraRowCheck Content;
    std::function<bool(Store&, const SessionContext&)> GuardPassed;
    QString Events[3]; // the system log's event by the row's kind
    // The table's columns of the scope (student, school, class) and the guard's; null for none.
    const ColumnDef* Scope[3] = {};
    const ColumnDef* Guarded = nullptr;
    QStringList RequiredBy; // the datasets whose required fields the table's rows hold
};

const TableChecks& ChecksOf(const TableDef& table, const ChangeRow& row, TableChecks& alone)
{
    TableChecks& t = row.Memo ? row.Memo->State<TableChecks>(QStringLiteral("rights:table-checks")) : alone;
    if (t.Found)
        return t;
    t.Found = true;
    t.Registered = FindRegistration(table.Name, t.Reg);
    t.Right = ParseRight(t.Reg.Right);
    {
        TableRegistry& r = Tables();
        std::shared_lock lock(r.Lock);
        t.Content = r.Contents.value(table.Name.toUpper());
        t.GuardPassed = r.GuardPassed.value(table.Name.toUpper());
        t.RequiredBy = r.RequiredBy.value(table.Name.toUpper());
    }
    for (TUpdateKind kind : {ukModify, ukInsert, ukDelete})
        t.Events[kind] = AdministrativeEvent(table.Name, kind);
    const QString* scope[3] = {&t.Reg.Scope.Student, &t.Reg.Scope.School, &t.Reg.Scope.Class};
    for (int i = 0; i < 3; ++i)
        t.Scope[i] = scope[i]->isEmpty() ? nullptr : table.Column(*scope[i]);
    const QString guarded = GuardedColumn(table, t.Reg);
    t.Guarded = guarded.isEmpty() ? nullptr : table.Column(guarded);
    return t;
}

// The fields the code table of required fields (MB_REQFIELD) names for the datasets that save
// into the table: a new row must fill each, a changed row must not empty one (the stored value
// stands for a field the change leaves alone), as the page's check before its save asks.
void CheckRequiredFields(Store& db, const TableDef& table, const ChangeRow& row, const QStringList& datasets)
{
    if (datasets.isEmpty() || !db.GetSchema().Table(QLatin1String(kRequiredFieldTable)))
        return;
    static const QStringList codeTables{QLatin1String(kRequiredFieldTable)};
    const QStringList required = Remembered<QStringList>(row, {QStringLiteral("rights:required"), table.Name}, codeTables, [&] {
        QStringList fields;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT REQFIELDM, REQFIELDSM FROM %1").arg(QLatin1String(kRequiredFieldTable))))
            if (datasets.contains(Text(r.value(0)).trimmed(), Qt::CaseInsensitive))
                for (const QString& f : Text(r.value(1)).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    if (const ColumnDef* c = table.Column(f.trimmed()))
                        fields.append(c->Name);
        return fields;
    });
    for (const QString& field : required) {
        const QVariant value = row.NewValues.contains(field) ? row.NewValues.value(field) : row.OldValues.value(field);
        if (Text(value).trimmed().isEmpty())
            throw AppError(QStringLiteral("%1不能为空!").arg(field));
    }
}

void CheckChangeRow(Store& db, const SessionContext& s, const TableDef& table, const ChangeRow& row)
{
    // Held writes are refused whoever sends them, an archive that moves here included; a
    // change set asks once.
    const QString held =
        Remembered<QString>(row, QStringLiteral("rights:write-hold"), {}, [&] { return HeldWritesText(db, QString()); });
    if (!held.isEmpty())
        throw AppError(held);
    // An archive that moves here skips the rights of the county's own users, never what its
    // rows must hold.
    if (Admission() && Admission()(db, s, table, row)) {
        CheckRowContent(db, s, table, row);
        return;
    }
    if (s.Delegated()) {
        QPair<int, ExtraRowCheck> delegated;
        {
            TableRegistry& r = Tables();
            std::shared_lock lock(r.Lock);
            delegated = r.Delegated.value(table.Name.toUpper());
        }
        if (!delegated.second || delegated.first != s.DelegatedFunction)
            throw AppError(QStringLiteral("其他县区的委托登录不能使用此功能"));
        delegated.second(db, s, row);
        CheckRowContent(db, s, table, row);
        return;
    }
    TableChecks alone;
    const TableChecks& checks = ChecksOf(table, row, alone);
    if (!checks.Registered)
        throw AppError(QStringLiteral("数据表%1不接受客户端保存").arg(table.Name));
    const TableRegistration& reg = checks.Reg;
    // What a change set's rows share (the account, the table's right, its schools and classes) is
    // asked once a change set, again only after a write to the tables it comes from.
    static const QStringList accountTables{QLatin1String(core::kUserTable)};
    RefuseBy(Remembered<AccountState>(row, QStringLiteral("rights:account-state"), accountTables, [&] { return ReadAccountState(db, s); }));
    // Refused, the right is asked again for the refusal's message.
    if (!Remembered<bool>(row, QStringLiteral("rights:table-right"), GrantsTables(), [&] { return CoversRight(db, s, checks.Right); }))
        CheckParsedRight(db, s, checks.Right, QStringLiteral("数据表") + table.Name);
    const auto inSchool = [&](const QString& xxdm) {
        static const QStringList tables{QLatin1String(core::kSchoolTable), QLatin1String(kRightSchoolTable)};
        return Remembered<bool>(row, {QStringLiteral("rights:school"), xxdm}, tables, [&] { return InSchoolScope(db, s, xxdm); });
    };
    const auto inClass = [&](const QString& bjbh) {
        static const QStringList tables{QLatin1String(kRightClassTable), QLatin1String(kGroupUserTable),
                                        QLatin1String(kGroupTable),      QLatin1String(kRightFuncTable),
                                        QLatin1String(kAdminFuncTable),  QLatin1String(core::kUserTable)};
        return Remembered<bool>(row, MemoKey({QStringLiteral("rights:class"), reg.Right, bjbh}), tables,
                                [&] { return InClassScope(db, s, reg.Right, bjbh); });
    };

    // Old values place the row that is changed or deleted; new values place it afterwards. A
    // place already checked on the old side is not asked again.
    std::optional<QString> student, school, cls;
    auto unchecked = [](std::optional<QString>& checked, const QString& value) {
        if (checked && *checked == value)
            return false;
        checked = value;
        return true;
    };
    for (const RowValues* values : Sides(row)) {
        if (!reg.Scope.Student.isEmpty()) {
            const QString xh = ScopeValue(table, *values, checks.Scope[0], "学号");
            if (unchecked(student, xh))
                CheckStudentScope(db, s, reg.Right, xh);
        }
        if (!reg.Scope.School.isEmpty()) {
            const QString xxdm = ScopeValue(table, *values, checks.Scope[1], "学校代码");
            if (unchecked(school, xxdm) && !inSchool(xxdm))
                throw AppError(QString::fromUtf8(kOtherSchool));
        }
        if (!reg.Scope.Class.isEmpty() && s.UserKind == kKindSchoolUser) {
            const QString bjbh = ScopeValue(table, *values, checks.Scope[2], "班级编号");
            if (unchecked(cls, bjbh) && !inClass(bjbh))
                throw AppError(QString::fromUtf8(kOtherClass));
        }
    }
    if (Guard() && !(checks.GuardPassed && checks.GuardPassed(db, s))) {
        const ColumnDef* c = checks.Guarded;
        const GuardAhead* ahead = c && row.Memo && GuardMany() ? &GuardAheadOf(db, *row.Memo, c->Name) : nullptr;
        std::optional<QString> guarded;
        for (const RowValues* values : Sides(row)) {
            const qsizetype at = c ? values->indexOf(c->Name) : -1;
            if (at < 0)
                continue;
            const QString xh = Text(values->valueAt(at)).trimmed();
            if (xh.isEmpty() || !unchecked(guarded, xh))
                continue;
            if (ahead && ahead->Asked.contains(xh) && !ahead->Refused.contains(xh))
                continue;
            Guard()(db, xh); // refuses with its own message
        }
    }
    if (row.Kind != ukDelete)
        CheckRequiredFields(db, table, row, checks.RequiredBy);
    if (reg.Extra)
        reg.Extra(db, s, row);
    if (checks.Content && row.Kind != ukDelete)
        checks.Content(db, s, row);
    LogAdministrativeRow(db, s, table, row, checks.Events[row.Kind]);
}

// ---- Checks of the rights tables' own rows

QString Value(const RowValues& values, const char* column)
{
    return Text(values.value(QLatin1String(column))).trimmed();
}

void RequireBureauAdministrator(const SessionContext& s)
{
    if (s.UserKind != kKindBureauAdmin)
        throw AppError(QStringLiteral("只有教育局管理员才能进行此操作"));
}

// A user whose rights the caller may change: an account of a school (or unit) in the caller's scope.
void RequireUserInScope(Store& db, const SessionContext& s, const QString& userId)
{
    const QVariant xxdm = db.Scalar(QStringLiteral("SELECT XXDM FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)),
                                    {userId});
    if (!xxdm.isValid())
        throw AppError(QStringLiteral("授权的用户不存在"));
    if (!InSchoolScope(db, s, Text(xxdm)))
        throw AppError(QString::fromUtf8(kOtherSchool));
}

void RequireGroupInScope(Store& db, const SessionContext& s, const QString& groupId)
{
    const QVariant xxdm = db.Scalar(QStringLiteral("SELECT XXDM FROM %1 WHERE GROUP_ID = ?").arg(QLatin1String(kGroupTable)),
                                    {groupId});
    if (!xxdm.isValid())
        throw AppError(QStringLiteral("授权的用户组不存在"));
    if (!InSchoolScope(db, s, Text(xxdm)))
        throw AppError(QString::fromUtf8(kOtherSchool));
}

// Every side of a grant row names a target (user or group) the caller administers.
void CheckGrantTarget(Store& db, const SessionContext& s, const RowValues& values, bool usersOnly)
{
    const QString id = Value(values, "GROUP_USER_ID");
    const QString isUser = values.contains(QStringLiteral("SFUSER")) ? Value(values, "SFUSER") : kYes;
    if (isUser == kYes)
        RequireUserInScope(db, s, id);
    else if (isUser == kNo && !usersOnly)
        RequireGroupInScope(db, s, id);
    else
        throw AppError(QStringLiteral("授权对象不正确"));
}

void RequireKnownFunction(const RowValues& values)
{
    const FunctionNode* f = FindFunction(Value(values, "CPN_ID").toInt());
    if (!f)
        throw AppError(QStringLiteral("功能%1不存在").arg(Value(values, "CPN_ID")));
    if (!protocol::IsGrantableFunction(f->Id))
        throw AppError(QStringLiteral("功能\"%1\"只供教育局管理员使用，不能授权").arg(f->Name));
    if (values.contains(QStringLiteral("APP_ID")) && !Value(values, "APP_ID").isEmpty()
        && Value(values, "APP_ID") != QLatin1String(kAppId))
        throw AppError(QStringLiteral("应用程序编号不正确"));
}

QString BureauOnlyRefusal(const FunctionNode& f)
{
    return QStringLiteral("功能\"%1\"只供教育局用户使用，不能授权").arg(f.Name);
}

// A function that refuses every account outside the bureau goes to the bureau's own users only.
void RequireBureauTarget(Store& db, const SessionContext& s, const RowValues& values)
{
    const FunctionNode* f = FindFunction(Value(values, "CPN_ID").toInt());
    if (!f || !protocol::IsBureauOnlyFunction(f->Id))
        return;
    bool bureau = protocol::IsBureau(s.UserKind);
    if (bureau && Value(values, "SFUSER") != kNo)
        bureau = protocol::IsBureau(Text(db.Scalar(QStringLiteral("SELECT USERLXM FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)),
                                                   {Value(values, "GROUP_USER_ID")})));
    if (!bureau)
        throw AppError(BureauOnlyRefusal(*f));
}

// A function an account's kind may not hold goes to no such account.
void RequireHoldingTarget(Store& db, const RowValues& values)
{
    const FunctionNode* f = FindFunction(Value(values, "CPN_ID").toInt());
    if (!f || Value(values, "SFUSER") == kNo)
        return;
    const QString kind = Text(db.Scalar(QStringLiteral("SELECT USERLXM FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)),
                                        {Value(values, "GROUP_USER_ID")}));
    if (!protocol::MayHoldFunction(f->Id, kind))
        throw AppError(QStringLiteral("功能\"%1\"只供%2使用，不能授权给该用户").arg(f->Name, protocol::FunctionHolders(f->Id)));
}

void CheckFunctionGrant(Store& db, const SessionContext& s, const ChangeRow& row)
{
    RequireSchoolRightsKeeper(s);
    for (const RowValues* values : Sides(row))
        CheckGrantTarget(db, s, *values, false);
    if (row.Kind == ukDelete)
        return;
    RequireKnownFunction(row.NewValues);
    // An administrator hands out only functions he holds himself.
    if (!EffectiveFunctions(db, s).contains(Value(row.NewValues, "CPN_ID").toInt()))
        throw AppError(QString::fromUtf8(kNoFunctionRight));
    RequireBureauTarget(db, s, row.NewValues);
    RequireHoldingTarget(db, row.NewValues);
}

void CheckAdminFunction(Store&, const SessionContext& s, const ChangeRow& row)
{
    RequireBureauAdministrator(s);
    if (row.Kind == ukDelete)
        return;
    RequireKnownFunction(row.NewValues);
    const FunctionNode* f = FindFunction(Value(row.NewValues, "CPN_ID").toInt());
    if (protocol::IsBureauOnlyFunction(f->Id))
        throw AppError(BureauOnlyRefusal(*f));
}

void CheckManagedSchool(Store& db, const SessionContext& s, const ChangeRow& row)
{
    RequireBureauAdministrator(s);
    for (const RowValues* values : Sides(row)) {
        CheckGrantTarget(db, s, *values, true);
        const QVariant kind = db.Scalar(
            QStringLiteral("SELECT USERLXM FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)),
            {Value(*values, "GROUP_USER_ID")});
        if (Text(kind) != kKindBureauUser && Text(kind) != kKindCentralSchool)
            throw AppError(QStringLiteral("只能为教育局普通用户和中心校用户分配管理学校"));
    }
}

void CheckUserGrant(Store& db, const SessionContext& s, const ChangeRow& row)
{
    for (const RowValues* values : Sides(row))
        CheckGrantTarget(db, s, *values, true);
}

// The school of the account a grant row names.
QString TargetSchool(Store& db, const RowValues& values)
{
    return Text(db.Scalar(QStringLiteral("SELECT XXDM FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)),
                          {Value(values, "GROUP_USER_ID")}));
}

// A class of the school in the current term.
void RequireCurrentClass(Store& db, const QString& xxdm, const QString& bjbh)
{
    const QString config = QLatin1String(core::kConfigTable);
    const QString term = QStringLiteral("(SELECT CONFIG_VALUE FROM %1 WHERE CONFIG_KEY = ?)").arg(config);
    if (!db.GetSchema().Table(QStringLiteral("XX_BJ"))
        || db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = %1 AND XQ = %1").arg(term),
                     {xxdm, bjbh, QLatin1String(core::kCfgSchoolYear), QLatin1String(core::kCfgTerm)})
               .isNull())
        throw AppError(QStringLiteral("班级%1不是该用户所在学校本学期的班级").arg(bjbh.left(20)));
}

void CheckClassGrant(Store& db, const SessionContext& s, const ChangeRow& row)
{
    RequireSchoolRightsKeeper(s);
    CheckUserGrant(db, s, row);
    if (row.Kind == ukDelete)
        return;
    const FunctionNode* f = FindFunction(Value(row.NewValues, "CPN_ID").toInt());
    if (!f)
        throw AppError(QStringLiteral("功能%1不存在").arg(Value(row.NewValues, "CPN_ID")));
    // Only a class-managed function limits a teacher to classes.
    if (!f->ClassManaged)
        throw AppError(QStringLiteral("功能%1不按班级管理").arg(f->Name));
    RequireCurrentClass(db, TargetSchool(db, row.NewValues), Value(row.NewValues, "BJBH"));
}

void CheckGradeGrant(Store& db, const SessionContext& s, const ChangeRow& row)
{
    CheckUserGrant(db, s, row);
    for (const RowValues* values : Sides(row))
        RequireGradeGrantWriter(db, s, Value(*values, "GROUP_USER_ID"));
    if (row.Kind != ukDelete)
        CheckGradeGrantRow(db, TargetSchool(db, row.NewValues), Value(row.NewValues, "BJBH"), Value(row.NewValues, "XKM"),
                           Value(row.NewValues, "MKM"));
}

// The group editor's sort dialog saves the new order; everything else about groups goes through
// the administration procedures.
void CheckGroupOrder(Store&, const SessionContext& s, const ChangeRow& row)
{
    RequireSchoolRightsKeeper(s);
    if (row.Kind != ukModify)
        throw AppError(QStringLiteral("用户组只能在用户组管理中增加或删除"));
    for (auto it = row.OldValues.constBegin(); it != row.OldValues.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("GROUP_ORDER"), Qt::CaseInsensitive) == 0 || IsAuditColumn(it.key()))
            continue;
        if (row.NewValues.contains(it.key()) && Text(row.NewValues.value(it.key())) != Text(it.value()))
            throw AppError(QStringLiteral("这里只能修改用户组的顺序"));
    }
}

void RegisterRightsTables()
{
    const QString admin = QLatin1String(kRightAdmin);
    // A central school holds the school rights function as the administrators' functions give it;
    // the checks let only those who keep a school's rights write them.
    const QString keepers = admin + QStringLiteral(",") + Nodes({kSchoolRightsNode});
    const ScopeColumns none{QString(), QString()};
    RegisterChangeSetTable(QLatin1String(kRightFuncTable), keepers, none, CheckFunctionGrant);
    RegisterChangeSetTable(QLatin1String(kAdminFuncTable), admin, none, CheckAdminFunction);
    RegisterChangeSetTable(QLatin1String(kRightSchoolTable), admin, ScopeColumns(), CheckManagedSchool);
    RegisterChangeSetTable(QLatin1String(kRightClassTable), keepers, none, CheckClassGrant);
    RegisterChangeSetTable(QLatin1String(kRightGradeTable), admin + QStringLiteral(",") + Nodes(kGradeGrantNodes), none, CheckGradeGrant);
    RegisterChangeSetTable(QLatin1String(kGroupTable), keepers, ScopeColumns(), CheckGroupOrder);
}

// "login_open_main_node": the caller's tree.
ProcResult OpenMainNode(const ProcCall& call)
{
    const SessionContext& s = call.Session;
    if (call.Text("id") != s.UserId || call.Text("kind") != s.UserKind || call.Text("county") != s.SXM)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));
    if (call.Text("app") != QLatin1String(kAppId))
        throw AppError(QStringLiteral("本服务器不提供应用程序%1的功能").arg(call.Text("app")));
    return ProcResult::FromPacket(MainNodePacket(call.Db, s));
}

} // namespace

// ---- Names and parsing

QString Nodes(std::initializer_list<int> nodeIds)
{
    QStringList parts;
    for (int id : nodeIds)
        parts.append(QString::number(id));
    return parts.join(QLatin1Char(','));
}

bool IsSystemAccount(const QString& loginName)
{
    return loginName.trimmed().compare(QLatin1String(kSystemAccount), Qt::CaseInsensitive) == 0;
}

ParsedRight ParseRight(const QString& requiredRight)
{
    ParsedRight p;
    const QStringList tokens = requiredRight.split(QLatin1Char(','));
    for (const QString& raw : tokens) {
        const QString token = raw.trimmed();
        if (token.compare(QLatin1String(kRightLogin), Qt::CaseInsensitive) == 0) {
            p.Login = true;
            continue;
        }
        if (token.compare(QLatin1String(kRightAdmin), Qt::CaseInsensitive) == 0) {
            p.Admin = true;
            continue;
        }
        bool ok = false;
        const int id = token.toInt(&ok);
        if (!ok || !FindFunction(id))
            return ParsedRight();
        p.NodeIds.append(id);
    }
    p.Valid = p.Login || p.Admin || !p.NodeIds.isEmpty();
    return p;
}

QStringList InvalidRequiredRights(const ProcedureRegistry& registry)
{
    QStringList names;
    for (const QString& name : registry.Names()) {
        const ProcedureDef* def = registry.Find(name);
        if (!def)
            continue;
        bool valid = ParseRight(def->RequiredRight).Valid;
        for (const OpDef& op : def->Ops)
            valid = valid && (op.RequiredRight.isEmpty() || ParseRight(op.RequiredRight).Valid);
        if (!valid)
            names.append(name);
    }
    return names;
}

// ---- Effective functions

namespace {

// The tables a user's functions are read from, and the accounts: a write to any other table
// leaves them as held.
const QStringList& GrantsTables()
{
    static const QStringList tables{QLatin1String(kGroupUserTable), QLatin1String(kGroupTable),
                                    QLatin1String(kRightFuncTable), QLatin1String(kAdminFuncTable),
                                    QLatin1String(core::kUserTable)};
    return tables;
}

quint64 GrantsGeneration(const Store& db)
{
    return db.TablesGeneration(GrantsTables());
}

// What every call's gate asks of a signed-in session: its effective functions and whether its
// account still holds the initial password.
struct KeptRights {
    QSet<int> Held;
    AccountState Account;
};

// The kept rights of signed-in sessions. An entry is read again after a write through the store
// to the grants, groups or accounts, when older than a minute (writes made around this store),
// and is dropped when its session ends.
class HeldFunctions {
public:
    bool Find(const Store& db, const SessionContext& s, KeptRights& held)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_entries.constFind(s.SessionToken);
        if (it == m_entries.constEnd() || it->Db != &db || it->Generation != GrantsGeneration(db)
            || it->UserId != s.UserId || it->UserKind != s.UserKind || Clock::now() - it->ReadAt > kMaxAge)
            return false;
        held = it->Held;
        return true;
    }
    void Keep(const Store& db, const SessionContext& s, quint64 generation, Clock::time_point readAt, const KeptRights& held)
    {
        const std::lock_guard lock(m_mutex);
        if (m_entries.size() >= kMaxEntries)
            m_entries.clear();
        m_entries.insert(s.SessionToken, Entry{&db, generation, readAt, s.UserId, s.UserKind, held});
    }
    void Forget(const QString& token)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.remove(token);
    }

private:
    static constexpr auto kMaxAge = std::chrono::minutes(1);
    static constexpr int kMaxEntries = 10000;
    struct Entry {
        const Store* Db;
        quint64 Generation;
        Clock::time_point ReadAt;
        QString UserId, UserKind;
        KeptRights Held;
    };
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries; // by session token
};

HeldFunctions& Held()
{
    static HeldFunctions held;
    return held;
}

QSet<int> ReadEffectiveFunctions(Store& db, const SessionContext& s);

// The session's kept rights, read now when none are kept or they are stale.
KeptRights SessionRights(Store& db, const SessionContext& s)
{
    KeptRights held;
    if (Held().Find(db, s, held))
        return held;
    // The generation before the reading: a write meanwhile makes this entry stale at once.
    const quint64 generation = GrantsGeneration(db);
    const Clock::time_point readAt = Clock::now();
    held.Held = ReadEffectiveFunctions(db, s);
    held.Account = ReadAccountState(db, s);
    Held().Keep(db, s, generation, readAt, held);
    return held;
}

AccountState SessionAccountState(Store& db, const SessionContext& s)
{
    if (s.SessionToken.isEmpty() || s.UserId.isEmpty())
        return ReadAccountState(db, s);
    return SessionRights(db, s).Account;
}

} // namespace

QSet<int> EffectiveFunctions(Store& db, const SessionContext& s)
{
    if (s.SessionToken.isEmpty() || s.UserId.isEmpty())
        return ReadEffectiveFunctions(db, s);
    return SessionRights(db, s).Held;
}

void RequireAccountStands(Store& db, const SessionContext& s)
{
    // A bare host keeps no functions to read along with the account.
    RefuseBy(db.GetSchema().Table(QLatin1String(kFunctionTable)) ? SessionAccountState(db, s) : ReadAccountState(db, s));
}

void ForgetSession(const QString& sessionToken)
{
    Held().Forget(sessionToken);
}

namespace {

QSet<int> ReadEffectiveFunctions(Store& db, const SessionContext& s)
{
    QSet<int> result;
    if (s.UserId.isEmpty())
        return result;
    if (s.UserKind == kKindBureauAdmin) {
        for (const FunctionNode& n : FunctionCatalogue())
            result.insert(n.Id);
        return result;
    }
    // Grants of nodes the catalogue no longer has are dropped, and those the account's kind may not
    // hold (a grant made before that was refused); ancestors join their children.
    for (int id : GrantedIds(db, s)) {
        if (!protocol::MayHoldFunction(id, s.UserKind))
            continue;
        for (const FunctionNode* n = FindFunction(id); n && !result.contains(n->Id); n = FindFunction(n->ParentId))
            result.insert(n->Id);
    }
    return result;
}

} // namespace

bool HoldsAnyFunction(Store& db, const SessionContext& s, const QList<int>& nodeIds)
{
    const QSet<int> held = EffectiveFunctions(db, s);
    return std::any_of(nodeIds.begin(), nodeIds.end(), [&held](int id) { return held.contains(id); });
}

namespace {

// A kindergarten keeps no pupils' school records: its tree leaves out the functions over them
// (each such node with everything under it), which would only answer with refusals.
const QSet<int> kPupilRecordNodes{20, 21, 22, 23, 24, 25, 26, 27, 3, 4, 5, 7, 8, 606, 607, 710};

bool KindergartenOnly(Store& db, const QString& xxdm)
{
    if (xxdm.isEmpty() || !db.GetSchema().Table(QLatin1String(core::kSchoolTable)))
        return false;
    const QVariantList f = db.Rows(QStringLiteral("SELECT SFYEB, SFXQB, SFXXB, SFCZB, SFGZB, SFZCB, SFZGB, SFMRB, SFLYB, SFRZB "
                                                  "FROM %1 WHERE XXDM = ?")
                                       .arg(QLatin1String(core::kSchoolTable)),
                                   {xxdm})
                               .value(0);
    if (f.isEmpty())
        return false;
    const auto yes = [&f](int i) { return f.value(i).toString() == kYes; };
    bool schoolClasses = false;
    for (int i = 2; i < f.size(); ++i)
        schoolClasses = schoolClasses || yes(i);
    return (yes(0) || yes(1)) && !schoolClasses;
}

// What a unit's classes let it use: a school's own kinds, a central school's schools' together.
// A bureau reaches every kind and is given every function.
struct UnitKinds {
    bool Bounded = false;      // false: a bureau, nothing is left out
    bool Kindergarten = false; // kindergarten or preschool classes
    bool GeneralSenior = false; // general senior-high classes
};

UnitKinds KindsOfUnit(Store& db, const SessionContext& s)
{
    UnitKinds k;
    if (!(protocol::IsSchool(s.UserKind) || protocol::IsCentralSchool(s.UserKind))
        || !db.GetSchema().Table(QLatin1String(core::kSchoolTable)))
        return k;
    const QStringList schools = protocol::IsSchool(s.UserKind) ? QStringList{s.XXDM} : SchoolScope(db, s);
    if (schools.isEmpty())
        return k;
    k.Bounded = true;
    for (const QString& xxdm : schools) {
        const QVariantList f = db.Rows(QStringLiteral("SELECT SFYEB, SFXQB, SFGZB FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)),
                                       {xxdm})
                                   .value(0);
        k.Kindergarten = k.Kindergarten || f.value(0).toString() == kYes || f.value(1).toString() == kYes;
        k.GeneralSenior = k.GeneralSenior || f.value(2).toString() == kYes;
    }
    return k;
}

// The functions a unit cannot use, each node with everything under it: the kindergarten's
// registers without kindergarten classes, the senior high's courses, credits, evaluation and
// proficiency exam without general senior classes, and the approval of status changes, which is
// the upper levels' (schools are turned away from it).
QSet<int> UnusableNodes(Store& db, const SessionContext& s)
{
    QSet<int> nodes;
    const UnitKinds k = KindsOfUnit(db, s);
    if (!k.Bounded)
        return nodes;
    if (!k.Kindergarten)
        nodes += QSet<int>{2010, 2020, 2030};
    if (!k.GeneralSenior)
        nodes += QSet<int>{1299, 1304, 7, 8};
    if (protocol::IsSchool(s.UserKind))
        nodes.insert(40);
    return nodes;
}

void LeaveOut(QSet<int>& held, const QSet<int>& nodes)
{
    const auto under = [&nodes](int id) {
        for (const FunctionNode* n = FindFunction(id); n; n = n->ParentId ? FindFunction(n->ParentId) : nullptr)
            if (nodes.contains(n->Id))
                return true;
        return false;
    };
    for (auto it = held.begin(); it != held.end();)
        it = under(*it) ? held.erase(it) : std::next(it);
    DropEmptyFolders(held);
}

} // namespace

void DropEmptyFolders(QSet<int>& ids)
{
    // Children come after their folders in the catalogue, so the inner folders are settled first
    // from the end.
    const QList<FunctionNode>& all = FunctionCatalogue();
    for (auto f = all.crbegin(); f != all.crend(); ++f) {
        const FunctionNode& folder = *f;
        bool parent = false, kept = false;
        for (const FunctionNode& n : all)
            if (n.ParentId == folder.Id) {
                parent = true;
                kept = kept || ids.contains(n.Id);
            }
        if (parent && !kept)
            ids.remove(folder.Id);
    }
}

QByteArray MainNodePacket(Store& db, const SessionContext& s)
{
    QSet<int> held = EffectiveFunctions(db, s);
    QSet<int> unusable = UnusableNodes(db, s);
    // A grant of the bureau's rights function made before it was refused opens nothing.
    if (!protocol::IsBureauAdmin(s.UserKind))
        unusable.insert(protocol::kBureauRightsFunction);
    if (!protocol::IsBureau(s.UserKind))
        for (const FunctionNode& n : FunctionCatalogue())
            if (protocol::IsBureauOnlyFunction(n.Id))
                unusable.insert(n.Id);
    if (KindergartenOnly(db, s.XXDM))
        unusable += kPupilRecordNodes;
    if (!unusable.isEmpty())
        LeaveOut(held, unusable);
    QList<int> ids(held.begin(), held.end());
    std::sort(ids.begin(), ids.end());
    QVariantList binds{QLatin1String(kAppId)};
    for (int id : ids)
        binds.append(id);
    // CPN_ORDER follows the catalogue, which lists parents before their children.
    const QString filter = ids.isEmpty() ? QStringLiteral(" AND 1 = 0")
                                         : QStringLiteral(" AND CPN_ID IN (%1)").arg(Placeholders(int(ids.size())));
    return db.QueryPacket(QStringLiteral("SELECT CPN_ID, CPN_NM, PARENT_FOLDER_ID, NaviLevel1, NaviLevel2, NaviLevel3, "
                                         "NaviLevel4, NaviLevel5, EXPLAIN FROM %1 WHERE APP_ID = ?%2 ORDER BY CPN_ORDER")
                              .arg(QLatin1String(kFunctionTable), filter),
                          binds);
}

// ---- Scope

bool IsAdministrator(const SessionContext& s)
{
    return s.UserKind == kKindBureauAdmin || s.UserKind == kKindSchoolAdmin;
}

void RequireGradeGrantWriter(Store& db, const SessionContext& s, const QString& targetUserId)
{
    if (!IsAdministrator(s) && !HoldsAnyFunction(db, s, QList<int>(kGradeGrantNodes)))
        throw AppError(QString::fromUtf8(kNoFunctionRight));
    if (!protocol::MaySetGradeGrantsOf(s.UserKind, s.UserId, targetUserId))
        throw AppError(QString::fromUtf8(protocol::kOwnGradeGrantRefused));
}

void RequireAdministrator(const SessionContext& s)
{
    if (!IsAdministrator(s))
        throw AppError(QString::fromUtf8(kAdminOnly));
}

bool KeepsSchoolRights(const SessionContext& s)
{
    return protocol::KeepsSchoolRights(s.UserKind);
}

void RequireSchoolRightsKeeper(const SessionContext& s)
{
    if (!KeepsSchoolRights(s))
        throw AppError(QString::fromUtf8(kAdminOnly));
}

bool InSchoolScope(Store& db, const SessionContext& s, const QString& xxdm)
{
    const QString code = xxdm.trimmed();
    if (code.isEmpty() || s.UserId.isEmpty())
        return false;
    if (code == s.XXDM)
        return true;
    if (s.UserKind == kKindBureauAdmin) {
        return db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XXDM = ? AND JYJSXM = ?").arg(QLatin1String(core::kSchoolTable)),
                         {code, s.SXM})
            .isValid();
    }
    if (s.UserKind == kKindBureauUser || s.UserKind == kKindCentralSchool) {
        return db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND XXDM = ?")
                             .arg(QLatin1String(kRightSchoolTable)),
                         {s.UserId, kYes, code})
            .isValid();
    }
    return false;
}

void RequireSchoolScope(Store& db, const SessionContext& s, const QString& xxdm)
{
    if (!InSchoolScope(db, s, xxdm))
        throw AppError(QString::fromUtf8(kOtherSchool));
}

QStringList SchoolScope(Store& db, const SessionContext& s)
{
    QList<QVariantList> rows;
    if (s.UserKind == kKindBureauAdmin) {
        rows = db.Rows(QStringLiteral("SELECT XXDM FROM %1 WHERE JYJSXM = ?").arg(QLatin1String(core::kSchoolTable)), {s.SXM});
    } else if (s.UserKind == kKindBureauUser || s.UserKind == kKindCentralSchool) {
        rows = db.Rows(QStringLiteral("SELECT XXDM FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ?")
                           .arg(QLatin1String(kRightSchoolTable)),
                       {s.UserId, kYes});
    } else if (!s.XXDM.isEmpty()) {
        rows.append(QVariantList{s.XXDM});
    }
    QStringList codes;
    for (const QVariantList& r : rows)
        codes.append(Text(r.value(0)));
    codes.sort();
    codes.removeDuplicates();
    return codes;
}

namespace {

// The class-managed functions of requiredRight that limit the caller; nullopt when none limits him.
std::optional<QList<int>> LimitingFunctions(Store& db, const SessionContext& s, const QString& requiredRight)
{
    if (s.UserKind != kKindSchoolUser)
        return std::nullopt;
    const ParsedRight p = ParseRight(requiredRight);
    if (p.NodeIds.isEmpty())
        return std::nullopt; // not a function of its own: "login" / "admin" calls are not class-managed
    const QSet<int> held = EffectiveFunctions(db, s);
    QList<int> managed;
    for (int id : p.NodeIds) {
        if (!held.contains(id))
            continue;
        const FunctionNode* n = FindFunction(id);
        if (!n->ClassManaged)
            return std::nullopt; // the call is allowed through a function without class limits
        managed.append(id);
    }
    return managed;
}

} // namespace

std::optional<QStringList> ClassLimit(Store& db, const SessionContext& s, const QString& requiredRight)
{
    const std::optional<QList<int>> managed = LimitingFunctions(db, s, requiredRight);
    if (!managed)
        return std::nullopt;
    QStringList classes;
    if (managed->isEmpty())
        return classes;
    QVariantList binds{s.UserId, kYes};
    for (int id : *managed)
        binds.append(id);
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT BJBH FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND CPN_ID IN (%2)")
                                             .arg(QLatin1String(kRightClassTable), Placeholders(int(managed->size()))),
                                         binds))
        classes.append(Text(r.value(0)));
    classes.sort();
    classes.removeDuplicates();
    return classes;
}

bool InClassScope(Store& db, const SessionContext& s, const QString& requiredRight, const QString& bjbh)
{
    const std::optional<QList<int>> limiting = LimitingFunctions(db, s, requiredRight);
    if (!limiting)
        return true;
    const QList<int>& managed = *limiting;
    if (managed.isEmpty() || bjbh.trimmed().isEmpty())
        return false;
    QVariantList binds{s.UserId, kYes, bjbh.trimmed()};
    for (int id : managed)
        binds.append(id);
    return db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND BJBH = ? AND CPN_ID IN (%2)")
                         .arg(QLatin1String(kRightClassTable), Placeholders(int(managed.size()))),
                     binds)
        .isValid();
}

void RequireClassScope(Store& db, const SessionContext& s, const QString& requiredRight, const QString& bjbh)
{
    if (!InClassScope(db, s, requiredRight, bjbh))
        throw AppError(QString::fromUtf8(kOtherClass));
}

std::optional<QStringList> GradeEntryClasses(Store& db, const SessionContext& s, const QString& xn, const QString& xq)
{
    if (s.UserKind != kKindSchoolUser)
        return std::nullopt;
    QStringList classes;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT BJBH FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ?")
                                             .arg(QLatin1String(kRightGradeTable)),
                                         {s.UserId, kYes}))
        classes.append(Text(r.value(0)));
    // The courses and the senior modules a class opens name their teachers.
    for (const auto& [table, teacher] : {std::pair{"XX_BJKC", "GUID_RKJS"}, std::pair{"XX_BJKC_MK", "RKJS_GUID"}}) {
        if (!db.GetSchema().Table(QLatin1String(table)))
            continue;
        QString sql = QStringLiteral("SELECT DISTINCT BJBH FROM %1 WHERE %2 = ?").arg(QLatin1String(table), QLatin1String(teacher));
        QVariantList binds{s.UserId};
        if (!xn.isEmpty()) {
            sql += QStringLiteral(" AND XN = ? AND XQ = ?");
            binds << xn << xq;
        }
        for (const QVariantList& r : db.Rows(sql, binds))
            classes.append(Text(r.value(0)));
    }
    classes.sort();
    classes.removeDuplicates();
    return classes;
}

std::optional<QStringList> StudentFindingClasses(Store& db, const SessionContext& s)
{
    if (s.UserKind != kKindSchoolUser)
        return std::nullopt;
    // The query finds any student of the school; the grade entry reaches the classes of its
    // grants; the class-managed functions their granted classes. Other functions find no student.
    constexpr int kQueryFolder = 9;
    const auto inQuery = [](int id) {
        for (const FunctionNode* n = FindFunction(id); n; n = n->ParentId ? FindFunction(n->ParentId) : nullptr)
            if (n->Id == kQueryFolder)
                return true;
        return false;
    };
    // A folder of the tree (held with its functions) opens no page of its own.
    const auto isFolder = [](int id) {
        const QList<FunctionNode>& all = FunctionCatalogue();
        return std::any_of(all.begin(), all.end(), [id](const FunctionNode& n) { return n.ParentId == id; });
    };
    const QSet<int> held = EffectiveFunctions(db, s);
    QStringList managed;
    for (int id : held) {
        if (inQuery(id) && !isFolder(id))
            return std::nullopt;
        const FunctionNode* n = FindFunction(id);
        if (n && n->ClassManaged)
            managed.append(QString::number(id));
    }
    QStringList classes;
    if (!managed.isEmpty())
        classes = ClassLimit(db, s, managed.join(QLatin1Char(','))).value_or(QStringList());
    if (held.contains(kGradeEntryNode))
        classes += *GradeEntryClasses(db, s);
    classes.sort();
    classes.removeDuplicates();
    return classes;
}

void RequireStudentFindingClass(Store& db, const SessionContext& session, const QString& bjbh)
{
    if (session.Delegated())
        return;
    if (const auto classes = StudentFindingClasses(db, session); classes && !classes->contains(bjbh.trimmed()))
        throw AppError(QString::fromUtf8(kOtherClass));
}

void CheckGradeGrantRow(Store& db, const QString& xxdm, const QString& bjbh, const QString& xkm, const QString& mkm)
{
    RequireCurrentClass(db, xxdm, bjbh);
    if (mkm.isEmpty() || mkm == QLatin1String("*")) {
        if (db.GetSchema().Table(QStringLiteral("MB_XK"))
            && db.Scalar(QStringLiteral("SELECT 1 FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {xxdm, xkm}).isNull())
            throw AppError(QStringLiteral("课程%1不是该班级所在学校的课程").arg(xkm.left(10)));
    } else if (db.GetSchema().Table(QStringLiteral("XX_KC_MK"))
               && db.Scalar(QStringLiteral("SELECT 1 FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"), {xxdm, xkm, mkm}).isNull()) {
        throw AppError(QStringLiteral("模块%1不是该班级所在学校的模块").arg(mkm.left(10)));
    }
}

void RequireGradeEntryScope(Store& db, const SessionContext& s, const QString& bjbh, const QString& xkm,
                            const QString& mkm, const QString& xn, const QString& xq)
{
    if (s.UserKind != kKindSchoolUser)
        return;
    bool granted = db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND BJBH = ? "
                                            "AND XKM = ? AND MKM = ?")
                                 .arg(QLatin1String(kRightGradeTable)),
                             {s.UserId, kYes, bjbh.trimmed(), xkm.trimmed(), mkm.trimmed()})
                       .isValid();
    if (!granted && mkm.trimmed() == QLatin1String("*") && db.GetSchema().Table(QStringLiteral("XX_BJKC"))) {
        QString sql = QStringLiteral("SELECT 1 FROM XX_BJKC WHERE BJBH = ? AND XKM = ? AND GUID_RKJS = ?");
        QVariantList binds{bjbh.trimmed(), xkm.trimmed(), s.UserId};
        if (!xn.isEmpty()) {
            sql += QStringLiteral(" AND XN = ? AND XQ = ?");
            binds << xn << xq;
        }
        granted = db.Scalar(sql, binds).isValid();
    }
    if (!granted)
        throw AppError(QStringLiteral("您没有录入该班级该课程成绩的权限"));
}

// ---- Change sets and the gate

namespace {
std::atomic<quint64> g_studentTables{0};
} // namespace

void RegisterChangeSetTable(const QString& table, const QString& requiredRight, const ScopeColumns& scope,
                            ExtraRowCheck extra)
{
    TableRegistry& r = Tables();
    std::unique_lock lock(r.Lock);
    r.Tables.insert(table.toUpper(), TableRegistration{requiredRight, scope, std::move(extra)});
    ++g_studentTables;
}

void RegisterDelegatedChangeSetTable(const QString& table, int function, ExtraRowCheck check)
{
    TableRegistry& r = Tables();
    std::unique_lock lock(r.Lock);
    r.Delegated.insert(table.toUpper(), {function, std::move(check)});
}

void RegisterRequiredFields(const QString& table, const QString& dataset)
{
    TableRegistry& r = Tables();
    std::unique_lock lock(r.Lock);
    r.RequiredBy[table.toUpper()].append(dataset);
}

void RegisterRowContentCheck(const QString& table, ExtraRowCheck check)
{
    TableRegistry& r = Tables();
    std::unique_lock lock(r.Lock);
    r.Contents.insert(table.toUpper(), std::move(check));
}

void RegisterStudentRecordTable(const QString& table, const QString& studentColumn)
{
    TableRegistry& r = Tables();
    std::unique_lock lock(r.Lock);
    r.StudentOnly.insert(table.toUpper(), studentColumn);
    ++g_studentTables;
}

void SetStudentRowGuard(StudentRowGuard guard, StudentRowsGuard many)
{
    Guard() = std::move(guard);
    GuardMany() = std::move(many);
}

void PassStudentRowGuard(const QString& table, std::function<bool(Store&, const SessionContext&)> passes)
{
    TableRegistry& r = Tables();
    std::unique_lock lock(r.Lock);
    r.GuardPassed.insert(table.toUpper(), std::move(passes));
}

void SetMigrationAdmission(MigrationAdmission admit)
{
    Admission() = std::move(admit);
}

bool IsChangeSetTableRegistered(const QString& table)
{
    TableRegistration reg;
    return FindRegistration(table, reg);
}

quint64 StudentRecordTablesGeneration()
{
    return g_studentTables.load();
}

QList<QPair<QString, QString>> StudentRecordTables()
{
    TableRegistry& r = Tables();
    std::shared_lock lock(r.Lock);
    QList<QPair<QString, QString>> tables;
    for (auto it = r.Tables.constBegin(); it != r.Tables.constEnd(); ++it) {
        if (!it->Scope.Student.isEmpty())
            tables.append({it.key(), it->Scope.Student});
    }
    for (auto it = r.StudentOnly.constBegin(); it != r.StudentOnly.constEnd(); ++it) {
        const auto reg = r.Tables.constFind(it.key());
        if (reg == r.Tables.constEnd() || reg->Scope.Student.isEmpty())
            tables.append({it.key(), it.value()});
    }
    std::sort(tables.begin(), tables.end());
    return tables;
}

void CheckCall(const ProcCall& call, const ProcedureDef& def)
{
    const SessionContext& s = call.Session;
    // One look at the session's kept rights serves both the account's state and its functions.
    const bool kept = !s.SessionToken.isEmpty() && !s.UserId.isEmpty();
    const KeptRights rights = kept ? SessionRights(call.Db, s) : KeptRights{{}, ReadAccountState(call.Db, s)};
    const AccountState& account = rights.Account;
    // The password change is what an initial password may call; an ended session calls nothing.
    if (def.Name.compare(QLatin1String(kSavePasswordProc), Qt::CaseInsensitive) == 0)
        RefuseBy({false, account.PasswordChanged});
    else
        RefuseBy(account);
    CheckParsedRightOf(call.Db, s, KeptParse(def.RightOf(call.OpCode)), kept ? &rights.Held : nullptr,
                 [&def] { return QStringLiteral("过程") + def.Name; });
}

void AddRightsProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(protocol::login_open_main_node::Proc, QLatin1String(kRightLogin)).Open(0, OpenMainNode));
}

void InstallRights(Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver)
{
    EnsureFunctionCatalogue(db);
    if (!registry.Find(QLatin1String(protocol::login_open_main_node::Proc.Name)))
        AddRightsProcedures(registry);
    RegisterRightsTables();
    registry.SetGate([](const ProcCall& call, const ProcedureDef& def) { CheckCall(call, def); });
    // Held writes are asked inside the write's transaction: a run that starts after the check
    // waits for the write, and a delegated write is held as well.
    registry.SetWriteGate([](const ProcCall& call, const ProcedureDef& def) { CheckWriteHold(call.Db, def.Name); });
    registry.SetSystemLog({SystemLogEntriesWritten, [](const ProcCall& call, const LogEntry& entry) {
                               WriteSystemLog(call.Db, call.Session, entry.Event, entry.Record);
                           }});
    resolver.SetRowCheck([&db](const SessionContext& s, const TableDef& table, const ChangeRow& row) {
        CheckChangeRow(db, s, table, row);
    });
}

// ---- System log

namespace {

bool HasSystemLog(Store& db)
{
    // A server without the rights model (host tests) keeps no log.
    return db.GetSchema().Table(QLatin1String(kSystemLogTable)) != nullptr;
}

QVariantList SystemLogEntry(const SessionContext& s, const QString& unit, const QVariant& when, const QString& event,
                            const QString& computer)
{
    const auto cut = [](const QString& v, int size) { return v.isEmpty() ? QVariant() : QVariant(v.left(size)); };
    return {cut(s.UserId, 36), cut(s.LoginName, 30), cut(s.FullName, 30), cut(s.XXDM, protocol::kSchoolCodeWidth), cut(unit, 60), event.left(8),
            when, cut(computer, 30), cut(s.PeerAddress, 64)};
}

// One entry's values, the unit's name read at the time of the event.
QVariantList SystemLogEntry(Store& db, const SessionContext& s, const QString& event, const QString& computer)
{
    return SystemLogEntry(s, UnitName(db, s.XXDM, s.SXM), db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime()), event,
                          computer);
}

thread_local quint64 t_entriesWritten = 0;

void InsertSystemLog(Store& db, const QList<QVariantList>& entries)
{
    t_entriesWritten += quint64(entries.size());
    QStringList rows;
    QVariantList binds;
    for (const QVariantList& e : entries) {
        rows.append(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        binds += e;
    }
    // Kept prepared: a change set of the administration's tables writes an entry per record.
    db.ExecCount(QStringLiteral("INSERT INTO %1 (USER_ID, USER_NM, USER_FULL_NM, XXDM, XXMC, EVENTSM, EVENT_TIME, COMPUTER, IP) "
                                "VALUES %2")
                     .arg(QLatin1String(kSystemLogTable), rows.join(QStringLiteral(", "))),
                 binds);
}

} // namespace

QString UnitName(Store& db, const QString& xxdm, const QString& sxm)
{
    if (xxdm.isEmpty())
        return QString();
    const QString unit =
        Text(db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm}));
    if (!unit.isEmpty() || xxdm != QLatin1String(core::kBureauSchoolCode))
        return unit;
    return Text(db.Scalar(QStringLiteral("SELECT JYJMC FROM %1 WHERE SXM = ?").arg(QLatin1String(core::kBureauTable)), {sxm}));
}

quint64 SystemLogEntriesWritten()
{
    return t_entriesWritten;
}

void WriteSystemLog(Store& db, const SessionContext& s, const QString& event, const QString& computer)
{
    if (HasSystemLog(db))
        InsertSystemLog(db, {SystemLogEntry(db, s, event, computer)});
}

void SystemLogQueue::Write(const SessionContext& session, const QString& event, const QString& computer)
{
    if (!HasSystemLog(m_db))
        return;
    QList<QVariantList> batch;
    try {
        const QVariantList entry = SystemLogEntry(m_db, session, event, computer);
        std::lock_guard lock(m_mutex);
        batch.swap(m_pending);
        batch.append(entry);
    } catch (const AppError& e) {
        qWarning("system log: entry \"%s\" of %s not written: %s", qPrintable(event), qPrintable(session.LoginName),
                 qPrintable(e.message()));
        return;
    }
    try {
        Transaction tx(m_db);
        InsertSystemLog(m_db, batch);
        tx.Commit();
    } catch (const DbError& e) {
        if (!e.IsBusy()) {
            qWarning("system log: %d entries not written: %s", int(batch.size()), qPrintable(e.EngineText()));
            return;
        }
        std::lock_guard lock(m_mutex);
        batch += m_pending; // entries queued meanwhile come after
        m_pending.swap(batch);
        if (m_pending.size() > kMaxPending) {
            qWarning("system log: %d waiting entries dropped", int(m_pending.size() - kMaxPending));
            m_pending = m_pending.mid(m_pending.size() - kMaxPending);
        }
    } catch (const AppError& e) {
        qWarning("system log: %d entries not written: %s", int(batch.size()), qPrintable(e.message()));
    }
}

int SystemLogQueue::Pending() const
{
    std::lock_guard lock(m_mutex);
    return int(m_pending.size());
}

} // namespace server::rights
