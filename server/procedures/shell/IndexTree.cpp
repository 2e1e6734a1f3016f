// The server's side of the shell's index tree: the five level loaders ("pub_open_data_first" ..
// "pub_open_data_fifth") over the kinds the areas add (IndexKinds.h), and the kinds every area's
// trees share: the county, its schools, classes, grades, students and teachers.
//
// Their values are declared in protocol/Shell.h; the caller's identity must be the session's.
#include "server/procedures/shell/IndexKinds.h"

#include "protocol/Shell.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/shell/Shell.h"

#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <optional>

#include <QSet>

namespace server::procs {

void IndexKinds::Add(int level, int kind, IndexLoader load, IndexCallers callers)
{
    if (!m_kinds.emplace(std::pair{level, kind}, Entry{std::move(load), callers}).second)
        throw AppError(QStringLiteral("第%1层的索引类型%2登记了两次").arg(level + 1).arg(kind));
}

const IndexKinds::Entry* IndexKinds::Find(int level, int kind) const
{
    const auto it = m_kinds.find({level, kind});
    return it == m_kinds.end() ? nullptr : &it->second;
}

bool IndexKinds::ServesOtherCounty(int kind) const
{
    for (const auto& [key, entry] : m_kinds) {
        if (key.second == kind && entry.Callers == IndexCallers::AlsoOtherCounty)
            return true;
    }
    return false;
}

QList<std::pair<int, int>> IndexKinds::Kinds() const
{
    QList<std::pair<int, int>> kinds;
    for (const auto& [key, entry] : m_kinds)
        kinds.append(key);
    return kinds;
}

const IndexKinds& AreaIndexKinds()
{
    static const IndexKinds kinds = [] {
        IndexKinds all;
        for (const AreaModule& m : AreaModules()) {
            if (m.AddIndexKinds)
                m.AddIndexKinds(all);
        }
        return all;
    }();
    return kinds;
}

QByteArray CodeNamePacket(Store& db, const QList<QVariantList>& rows)
{
    return Packet(db, {Field(QStringLiteral("CODE"), ColumnType::Text, 40), Field(QStringLiteral("NAME"), ColumnType::Text, 60)},
                  {ColumnType::Text, ColumnType::Text}, rows);
}

QByteArray LoadArea(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT SXM, JYJMC FROM %1 WHERE SXM = ?")
                                                  .arg(QLatin1String(core::kBureauTable)),
                                              {r.Session().SXM}));
}

bool OwnCounty(const IndexRequest& r)
{
    return r.Codes.value(0) == r.Session().SXM;
}

bool ExamFunction(const IndexRequest& r)
{
    return r.NodeId >= 910000 && r.NodeId < 1000000;
}

bool GeneralKind(const QString& bjlxm)
{
    return bjlxm == QLatin1String("01") || bjlxm == QLatin1String("02") || bjlxm == QLatin1String("03");
}

QString CompositeClassCode(const QVariant& bjbh, const QVariant& njm, const QVariant& bjlxm)
{
    return bjbh.toString() + u'_' + njm.toString() + u'_' + bjlxm.toString();
}

namespace {

// The kindergarten's functions keep their classes and children in tables of their own.
bool KindergartenFunction(const IndexRequest& r)
{
    return r.NodeId >= 2000 && r.NodeId < 2100 && r.Db().GetSchema().Table(QStringLiteral("YE_BJ"));
}

} // namespace

QByteArray LoadSchoolsWhere(const IndexRequest& r, const QString& condition)
{
    QList<QVariantList> rows;
    if (OwnCounty(r)) {
        const QStringList scope = rights::SchoolScope(r.Db(), r.Session());
        const QString only = KindergartenFunction(r) ? QStringLiteral(" AND (SFYEB = '是' OR SFXQB = '是')") : condition;
        for (const QVariantList& row : r.Db().Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ?%2 ORDER BY XXDM")
                                                       .arg(QLatin1String(core::kSchoolTable), only),
                                                   {r.Session().SXM})) {
            if (scope.contains(row.value(0).toString()))
                rows.append(row);
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

QByteArray LoadSchools(const IndexRequest& r)
{
    return LoadSchoolsWhere(r, QString());
}

QList<QVariantList> VisibleClasses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    QList<QVariantList> rows;
    const QString sql = KindergartenFunction(r)
                            ? QStringLiteral("SELECT BJBH, YENJM, '', BJMC FROM YE_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? "
                                             "ORDER BY YENJM, BJBH")
                            : QStringLiteral("SELECT BJBH, NJM, BJLXM, BJMC FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? "
                                             "ORDER BY NJM, BJBH");
    // In the grade entry a school user finds the classes he enters grades in (a grant or a course
    // taught), as its reads answer him; every tree of the function shows those alone.
    const std::optional<QStringList> entered =
        r.NodeId == rights::kGradeEntryNode ? rights::GradeEntryClasses(r.Db(), r.Session(), r.XN, r.XQ) : std::nullopt;
    for (const QVariantList& row : r.Db().Rows(sql, {xxdm, r.XN, r.XQ})) {
        const QString bjbh = row.value(0).toString();
        if (rights::InClassScope(r.Db(), r.Session(), r.Function(), bjbh) && (!entered || entered->contains(bjbh)))
            rows.append(row);
    }
    return rows;
}

QByteArray LoadClasses(const IndexRequest& r)
{
    QList<QVariantList> rows;
    for (const QVariantList& c : VisibleClasses(r))
        rows.append({CompositeClassCode(c.value(0), c.value(1), c.value(2)), c.value(3)});
    return CodeNamePacket(r.Db(), rows);
}

QByteArray LoadGrades(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    QSet<QString> visible;
    for (const QVariantList& c : VisibleClasses(r))
        visible.insert(c.value(1).toString());
    const bool limited = protocol::IsSchoolUser(r.Session().UserKind);
    QList<QVariantList> rows;
    for (const QVariantList& g :
         r.Db().Rows(QStringLiteral("SELECT g.NJM, COALESCE(n.NJSM, g.NJM) FROM XX_NJ g LEFT JOIN MB_NJ n ON n.NJM = g.NJM "
                                    "WHERE g.XXDM = ? AND g.XN = ? AND g.XQ = ? ORDER BY g.NJM"),
                     {xxdm, r.XN, r.XQ})) {
        if (!limited || visible.contains(g.value(0).toString()))
            rows.append(g);
    }
    return CodeNamePacket(r.Db(), rows);
}

QByteArray SchoolGradesAmong(const IndexRequest& r, const char* codes)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT g.NJM, COALESCE(n.NJSM, g.NJM) FROM XX_NJ g LEFT JOIN MB_NJ n "
                                                             "ON n.NJM = g.NJM WHERE g.XXDM = ? AND g.XN = ? AND g.XQ = ? "
                                                             "AND g.NJM IN (%1) ORDER BY g.NJM")
                                                  .arg(QLatin1String(codes)),
                                              {xxdm, r.XN, r.XQ}));
}

QByteArray LoadSeniorGrades(const IndexRequest& r)
{
    return SchoolGradesAmong(r, "'31', '32', '33'");
}

namespace {

// Kind 208: the schools of kind 201 that run senior classes; in the exam's functions the senior
// schools with a six-character exam school code.
QByteArray LoadSeniorSchools(const IndexRequest& r)
{
    if (!ExamFunction(r))
        return LoadSchoolsWhere(r, QStringLiteral(" AND (SFGZB = '是' OR SFZGB = '是')"));
    QList<QVariantList> rows;
    if (OwnCounty(r)) {
        const QStringList scope = rights::SchoolScope(r.Db(), r.Session());
        const QString only = ExamFunction(r) ? QStringLiteral(" AND LENGTH(COALESCE(QTDM, '')) = 6") : QString();
        for (const QVariantList& row : r.Db().Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ? AND SFGZB = ?%2 "
                                                                  "ORDER BY XXDM")
                                                       .arg(QLatin1String(core::kSchoolTable), only),
                                                   {r.Session().SXM, Yes()})) {
            if (scope.contains(row.value(0).toString()))
                rows.append(row);
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 401: the students in school of one class, with the columns of the client's student cache.
QByteArray LoadStudents(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    const QString bjbh = r.Codes.value(2);
    rights::RequireSchoolScope(r.Call, xxdm);
    rights::RequireClassScope(r.Db(), r.Session(), r.Function(), bjbh);
    const QString order = ClassPupilOrder();
    if (KindergartenFunction(r))
        return r.Db().QueryPacket(QStringLiteral("SELECT XH, XM, XBM, BJBH, XXDM, SFZ, BNBH, XJFH, '' AS XNBH FROM YE_JBXX "
                                                 "WHERE XXDM = ? AND BJBH = ? AND YEZT = '01' ORDER BY %1")
                                      .arg(order),
                                  {xxdm, bjbh});
    return r.Db().QueryPacket(QStringLiteral("SELECT XH, XM, XBM, BJBH, XXDM, SFZ, BNBH, XJFH, XNBH FROM XS_JBXX "
                                             "WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' ORDER BY %1")
                                  .arg(order),
                              {xxdm, bjbh});
}

// Kind 415: the teachers of the school (its accounts that may sign in), with the columns of the
// client's teacher cache.
QByteArray LoadTeachers(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    const QList<QVariantList> rows = r.Db().Rows(
        QStringLiteral("SELECT USER_NM, USER_FULL_NM, '' FROM %1 WHERE XXDM = ? AND USERLXM IN (?, ?) AND SFUSE = ? "
                       "ORDER BY USER_NM")
            .arg(QLatin1String(core::kUserTable)),
        {xxdm, protocol::TextOf(protocol::UserKind::SchoolAdmin), protocol::TextOf(protocol::UserKind::SchoolUser), Yes()});
    return Packet(r.Db(),
                  {Field(QStringLiteral("JSBH"), ColumnType::Text, 30), Field(QStringLiteral("XM"), ColumnType::Text, 30),
                   Field(QStringLiteral("XBM"), ColumnType::Text, 1)},
                  {ColumnType::Text, ColumnType::Text, ColumnType::Text}, rows);
}

ProcResult LoadLevel(const ProcCall& call, int level)
{
    const SessionContext& s = call.Session;
    // Every value up to the codes of the levels above; the empty one after them may be missing.
    if (call.Params.size() < call.Def->Params.size() - 1)
        throw AppError(QStringLiteral("过程%1的参数不完整").arg(call.Name));
    // Identity comes from the session; a request that claims another one is refused.
    if (call.Text("id") != s.UserId || call.Text("kind") != s.UserKind || call.Text("county") != s.SXM)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));

    IndexRequest r{call, call.Int("index"), call.Int("node"), call.Text("year"), call.Text("term"), {}};
    for (int i = 0; i < level; ++i)
        r.Codes.append(call.Text(QStringLiteral("level%1").arg(i)).trimmed());
    // The index serves an open function: the caller must hold it. A user of another county holds
    // what the home server signed the ticket for, and reaches only the kinds meant for it.
    const IndexKinds& kinds = AreaIndexKinds();
    if (s.Delegated()) {
        if (!kinds.ServesOtherCounty(r.Kind) || r.NodeId != s.DelegatedFunction || r.NodeId == 0)
            throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    } else if (!rights::HoldsAnyFunction(call.Db, s, {r.NodeId})) {
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    }

    if (const IndexKinds::Entry* kind = kinds.Find(level, r.Kind))
        return ProcResult::FromPacket(kind->Load(r));
    throw AppError(QStringLiteral("服务器不提供第%1层的索引类型%2").arg(level + 1).arg(r.Kind));
}

} // namespace

// The shell's kinds: the county, its schools, classes, grades, students and teachers, which the
// trees of many areas share.
void AddShellIndexKinds(IndexKinds& kinds)
{
    for (int root : {101, 108, 138})
        kinds.Add(0, root, LoadArea);
    kinds.Add(1, 201, LoadSchools);
    // The schools with pupils' classes (the graduation, the evaluations, the course rights): a
    // kindergarten keeps none.
    kinds.Add(1, 241, [](const IndexRequest& r) {
        return LoadSchoolsWhere(r, QStringLiteral(" AND (SFXXB = '是' OR SFCZB = '是' OR SFGZB = '是' OR SFZCB = '是' OR SFZGB = '是')"));
    });
    kinds.Add(1, 208, LoadSeniorSchools);
    kinds.Add(2, 301, LoadClasses);
    kinds.Add(2, 310, LoadGrades);
    kinds.Add(3, 401, LoadStudents);
    kinds.Add(3, 415, LoadTeachers);
}

void AddShellIndexTables(Schema&) {}

void AddShellIndexProcedures(ProcedureRegistry& registry)
{
    // Two areas claiming one kind stop the start here, not at the first tree that asks for it.
    AreaIndexKinds();
    const QString login = QLatin1String(rights::kRightLogin);
    const protocol::Procedure* levels[] = {&protocol::pub_open_data_first::Proc, &protocol::pub_open_data_second::Proc,
                                           &protocol::pub_open_data_third::Proc, &protocol::pub_open_data_fourth::Proc,
                                           &protocol::pub_open_data_fifth::Proc};
    for (int level = 0; level < 5; ++level) {
        ProcedureDef def = Procedure(*levels[level], login).Open(0, [level](const ProcCall& call) {
            return LoadLevel(call, level);
        });
        // Levels 2 and 3 carry the other county's schools and classes.
        if (level == 2 || level == 3)
            def.FromOtherCounty();
        registry.Add(std::move(def));
    }
}

void SeedShellIndexDemo(Store&) {}

} // namespace server::procs
