// The bureau's pages ("open_xs_byxx_bf": completed students turned into graduates, the search of
// a former student for a reissued diploma) and the graduates' destinations ("open_xs_byqx").
#include "server/procedures/graduation/GraduationProcs.h"
#include "server/procedures/graduation/Graduation.h"

#include "platform/dataset/AppError.h"
#include "protocol/Graduation.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

namespace server::procs::graduation {

namespace {

// Lists a school's former students, turns a completion (XSZTM '99') into a graduation ('98'), and
// records where a class's graduates went. OpenByxxBf serves the conversion lists, the conversion
// and the search by name; OpenByqx serves the destinations. Both check the school's scope before
// anything else and find students by records::GraduatePlace, so someone who has since entered a
// new school still shows under the old one. A write first reads the record, which gives the old
// values for the change log, then checks the input, and only then updates. Writes answer with an
// empty packet.
const ColumnType kText = ColumnType::Text;

// The former students of a school with their graduation records: the two lists of the
// conversion page and the reissue search.
QList<AnswerColumn> RecordColumns(bool converted)
{
    // The names use the aliases s and b, so the query must join XS_JBXX and XS_BYXX under them.
    QList<AnswerColumn> c{{"s.SFZ", "SFZ", kText, 18},    {"s.XH", "XH", kText, 21},       {"s.XM", "XM", kText, 30},
                          {"s.XBM", "XBM", kText, 1},     {"b.XDM", "XDM", kText, 1},      {"b.BYBJMC", "BYBJMC", kText, 30},
                          {"b.XSZTM", "XSZTM", kText, 2}, {"b.XN", "XN", kText, 9},        {"b.BYRQ", "BYRQ", ColumnType::Date},
                          {"b.BYZSH", "BYZSH", kText, 21}, {"b.BZ", "BZ", kText, 200},     {"b.LRR", "LRR", kText, 30},
                          {"b.LRRQ", "LRRQ", ColumnType::Date}, {"b.BS", "BS", kText, 1}};
    // These extra columns serve the list of converted students and the search; the list of
    // completed ones goes without.
    if (converted)
        c << AnswerColumn{"b.JYRQ", "JYRQ", ColumnType::Date} << AnswerColumn{"b.ISSEND", "ISSEND", kText, 1}
          << AnswerColumn{"b.XGR", "XGR", kText, 30} << AnswerColumn{"b.XGRQ", "XGRQ", ColumnType::Date};
    return c;
}

// A typed name matches as a part of the name: its LIKE's own characters are escaped.
QString LikePart(const QString& text)
{
    QString out = text;
    // The '!' must be doubled first, or the ones put before '%' and '_' would be doubled too. The
    // text 5%_! becomes 5!%!_!! and is then wrapped in '%'. The query has to name '!' as its
    // ESCAPE character.
    out.replace(QLatin1Char('!'), QStringLiteral("!!")).replace(QLatin1Char('%'), QStringLiteral("!%")).replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QLatin1Char('%') + out + QLatin1Char('%');
}

// Convert and the search call this. The two lists don't, so they need only the school's scope.
void RequireBureau(const ProcCall& call)
{
    if (!protocol::IsBureau(call.Session.UserKind))
        throw AppError(QStringLiteral("此功能只能由教育局用户使用！"));
}

// Op 3: a student who completed becomes a graduate with a new number and date; his completion
// date is kept.
void Convert(const ProcCall& call, const QString& xxdm, const QString& year)
{
    RequireBureau(call);
    Store& db = call.Db;
    const QString xh = call.Text("XH").trimmed();
    // Only a record still at '99' is found, so a conversion sent twice fails the second time with
    // the message below and can't overwrite the kept completion date.
    const QList<QVariantList> found = db.Rows(
        QStringLiteral("SELECT b.GUID_ID, b.XDM, b.BYZSH, b.BYRQ, b.BZ, s.XM, s.XJFH, s.XNBH, s.SFZ, s.BNBH, s.XSZT FROM XS_BYXX b "
                       "JOIN XS_JBXX s ON s.XH = b.XH WHERE b.XH = ? AND b.XN = ? AND s.XXDM = ? AND b.XSZTM = '99'"),
        {xh, year, xxdm});
    if (found.isEmpty())
        throw AppError(QStringLiteral("学生%1不是该校%2学年的结业生").arg(Shown(xh), Shown(year)));
    const QVariantList& r = found.first();
    const QString name = TextOf(r[5]);
    if (call.Text("XSZTM").trimmed() != QLatin1String("98"))
        throw AppError(QStringLiteral("结业生只能转为毕业"));
    const QString number = call.Text("BYZSH").trimmed();
    if (number.isEmpty())
        throw AppError(QStringLiteral("学生%1的'%2'信息不能为空").arg(name, QStringLiteral("毕业证书号")));
    // 21 is also the width that RecordColumns declares for BYZSH.
    if (number.size() > 21)
        throw AppError(QStringLiteral("学生%1的毕业证书号超过21位").arg(name));
    // A date that DateOf can't turn into a valid one gets the same message as an empty one.
    const QDate on = DateOf(call.Text("BYRQ").trimmed());
    if (!on.isValid())
        throw AppError(QStringLiteral("学生%1的'%2'信息不能为空").arg(name, QStringLiteral("毕业日期")));
    const QString stage = TextOf(r[1]);
    // A number that IsOwnNumber accepts as one of the student's four own numbers skips the search
    // for other holders. Any other number must be free for this stage before it is written.
    if (!IsOwnNumber(number, {TextOf(r[6]), TextOf(r[7]), TextOf(r[8]), TextOf(r[9])}))
        DiplomaHolders(db).RequireFree(number, stage, xh, year);

    const SessionContext& s = call.Session;
    const QVariant today = Today(db);
    const QString remark = call.TextWithin("BZ", 200);
    // Converted once, so that the UPDATE and the log get the same value.
    const QVariant graduated = db.ToDb(ColumnType::Date, on);
    // The old BYRQ moves to JYRQ: completed on 30 June and graduated on 1 December leaves December
    // in BYRQ and June in JYRQ. The filled JYRQ is also what brings him into the Converted list.
    db.Exec(QStringLiteral("UPDATE XS_BYXX SET XSZTM = '98', BYZSH = ?, BYRQ = ?, JYRQ = ?, BZ = ?, XGR = ?, XGRQ = ? "
                           "WHERE XH = ? AND XN = ?"),
            {number, graduated, r[3], remark, s.FullName, today, xh, year});
    WriteChangeLog(db, s, QLatin1String(records::kGraduation), TextOf(r[0]), QStringLiteral("U"),
                   {{QStringLiteral("XSZTM"), QStringLiteral("99"), QStringLiteral("98")},
                    {QStringLiteral("BYZSH"), r[2], number},
                    {QStringLiteral("BYRQ"), r[3], graduated},
                    {QStringLiteral("JYRQ"), QVariant(), r[3]},
                    {QStringLiteral("BZ"), r[4], remark}});
    // His state follows, unless he has left the completed state since (a new school's roll).
    if (TextOf(r[10]) == QLatin1String("99")) {
        // The UPDATE tests for '99' again, so a state changed since the read isn't overwritten.
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98', XGR = ?, XGRQ = ? WHERE XH = ? AND XSZT = '99'"), {s.FullName, today, xh});
        WriteChangeLog(db, s, QStringLiteral("XS_JBXX"), xh, QStringLiteral("U"), {{QStringLiteral("XSZT"), QStringLiteral("99"), QStringLiteral("98")}});
    }
}

// The answer of a write the pages open: no rows.
ProcResult NoRows(Store& db)
{
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XH"), kText, 21)}, {kText}, {}));
}

ProcResult OpenByxxBf(const ProcCall& call)
{
    namespace bf = protocol::open_xs_byxx_bf;
    const QString xxdm = call.Text("school").trimmed();
    // Checked ahead of the switch, so it covers the lists, the conversion and the search alike.
    rights::RequireSchoolScope(call, xxdm);
    const QString year = call.Text("year").trimmed();
    // A school's former students are found where they graduated, also once entered at a new school.
    const QString from = QStringLiteral("FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE %1 = ? AND b.XN = ? ").arg(records::GraduatePlace("XXDM"));
    switch (call.OpCode) {
    case bf::Completed:
        return ProcResult::FromPacket(SelectPacket(call.Db, RecordColumns(false), from + QStringLiteral("AND b.XSZTM = '99' ORDER BY s.BJBH, s.BNBH, s.XH"),
                                                   {xxdm, year}));
    case bf::Converted:
        // JYRQ tells the converted students from those who graduated directly, whose XSZTM is '98'
        // as well.
        return ProcResult::FromPacket(SelectPacket(call.Db, RecordColumns(true),
                                                   from + QStringLiteral("AND b.XSZTM = '98' AND b.JYRQ IS NOT NULL ORDER BY s.BJBH, s.BNBH, s.XH"),
                                                   {xxdm, year}));
    case bf::Convert:
        Convert(call, xxdm, year);
        return NoRows(call.Db);
    // Reached by Search, the one registered op without a case.
    default: {
        // The reissue is the bureau's: its page offers the search to bureau users only.
        RequireBureau(call);
        if (year.isEmpty())
            throw AppError(QStringLiteral("毕(结)业年份不能为空！"));
        const QString name = call.Text("XM").trimmed();
        // An empty name would become the pattern '%%' and match every student of the year.
        if (name.isEmpty())
            throw AppError(QStringLiteral("学生姓名不能为空！"));
        QList<AnswerColumn> columns = RecordColumns(true);
        const QString bjbh = records::GraduatePlace("BJBH");
        // MAX makes the subquery give a single value even when XX_BJ holds several rows for the
        // class, and NULL when it holds none.
        columns << AnswerColumn{"b.BYXXMC", "BYXXMC", kText, 60} << AnswerColumn{bjbh, "BJBH", kText, 8}
                << AnswerColumn{records::GraduatePlace("BJMC"), "BJMC", kText, 30}
                << AnswerColumn{QStringLiteral("(SELECT MAX(c.SFZYB) FROM XX_BJ c WHERE c.XXDM = %1 AND c.BJBH = %2)")
                                    .arg(records::GraduatePlace("XXDM"), bjbh),
                                "SFZYB", kText, 2};
        // The name is bound last because its mark comes after the two in from.
        return ProcResult::FromPacket(SelectPacket(call.Db, columns,
                                                   from + QStringLiteral("AND b.XSZTM IN ('98', '99') AND s.XM LIKE ? ESCAPE '!' ORDER BY s.XM, s.XH"),
                                                   {xxdm, year, LikePart(name)}));
    }
    }
}

// ---- Destinations

ProcResult OpenByqx(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QString year = DestinationYear(db);
    // Applies to listing and saving alike: the year sent must be the one DestinationYear gives, so
    // older years can't be opened or changed here.
    if (call.Text("year").trimmed() != year)
        throw AppError(QStringLiteral("只能登记%1学年毕业生的毕业去向").arg(year));
    const QString bjbh = call.Text("class").trimmed();
    rights::RequireClassScope(db, call.Session, Right(), bjbh);
    // The class's graduates where they graduated, also those entered at a new school since.
    const QString place = QStringLiteral("%1 = ? AND %2 = ?").arg(records::GraduatePlace("XXDM"), records::GraduatePlace("BJBH"));
    if (call.OpCode == protocol::open_xs_byqx::Graduates)
        return ProcResult::FromPacket(SelectPacket(
            db,
            {{"s.BNBH", "BNBH", kText, 10}, {"s.XH", "XH", kText, 21}, {"s.XM", "XM", kText, 30}, {"s.XBM", "XBM", kText, 2},
             {"b.XSZTM", "XSZTM", kText, 2}, {"b.BYQXSM", "BYQXSM", kText, 30}, {"b.LQXXMC", "LQXXMC", kText, 60},
             {"b.BZ", "BZ", kText, 200}, {"b.SFLQ", "SFLQ", kText, 2}},
            QStringLiteral("FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE %1 AND b.XN = ? "
                           "AND b.XSZTM IN ('98', '99') ORDER BY s.BNBH, s.XH")
                .arg(place),
            {xxdm, bjbh, year}));

    // Op 2: one graduate's destination, which must fit his stage.
    const QString xh = call.Text("XH").trimmed();
    // The school and class are part of the condition, so a student outside the class whose scope
    // was just checked isn't found. Here the place's marks come after XH and year, the other way
    // round from the list above, and the binds follow that.
    const QList<QVariantList> found = db.Rows(QStringLiteral("SELECT b.GUID_ID, b.XDM, s.XM, b.BYQXSM, b.LQXXMC, b.BZ FROM XS_BYXX b "
                                                             "JOIN XS_JBXX s ON s.XH = b.XH WHERE b.XH = ? AND b.XN = ? AND %1 "
                                                             "AND b.XSZTM IN ('98', '99')")
                                                  .arg(place),
                                              {xh, year, xxdm, bjbh});
    if (found.isEmpty())
        throw AppError(QStringLiteral("学生%1不是该班%2学年的毕业生").arg(Shown(xh), year));
    const QVariantList& r = found.first();
    const QString destination = call.Text("BYQXSM").trimmed();
    if (destination.isEmpty())
        throw AppError(QStringLiteral("学生%1的毕业去向不能为空!").arg(TextOf(r[2])));
    // A stage that isn't a number becomes 0 and fails the range test below.
    const int stage = TextOf(r[1]).toInt();
    // XD holds one flag for each stage by position: '010' fits stage 2 only, because SUBSTR(XD, 2,
    // 1) is '1'. The range test comes first, so the query runs only with a position from 1 to 3. A
    // destination missing from MB_BYQX gives NULL as well and so doesn't fit.
    const bool fits = stage >= 1 && stage <= 3
                      && !db.Scalar(QStringLiteral("SELECT 1 FROM MB_BYQX WHERE BYQXSM = ? AND SUBSTR(XD, %1, 1) = '1'").arg(stage), {destination})
                              .isNull();
    if (!fits)
        throw AppError(QStringLiteral("毕业去向“%1”不适用于学生%2的学段").arg(Shown(destination), TextOf(r[2])));
    const QString school = call.TextWithin("LQXXMC", 60), remark = call.TextWithin("BZ", 200);
    // Keyed by XH and year alone; that he belongs to this school and class was settled by the
    // query above.
    db.Exec(QStringLiteral("UPDATE XS_BYXX SET BYQXSM = ?, LQXXMC = ?, BZ = ?, XGR = ?, XGRQ = ? WHERE XH = ? AND XN = ?"),
            {destination, school, remark, call.Session.FullName, Today(db), xh, year});
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), TextOf(r[0]), QStringLiteral("U"),
                   {{QStringLiteral("BYQXSM"), r[3], destination}, {QStringLiteral("LQXXMC"), r[4], school}, {QStringLiteral("BZ"), r[5], remark}});
    return NoRows(db);
}

} // namespace

void AddBureauAndDestinationProcedures(ProcedureRegistry& registry)
{
    namespace bf = protocol::open_xs_byxx_bf;
    namespace qx = protocol::open_xs_byqx;
    // Registered with an empty Right(), so the handlers do the checks on school, class and bureau
    // themselves.
    registry.Add(Procedure(bf::Proc, Right())
                     .Open({bf::Completed, bf::Converted, bf::Search}, OpenByxxBf)
                     .OpenWrites(bf::Convert, OpenByxxBf));
    registry.Add(Procedure(qx::Proc, Right()).Open(qx::Graduates, OpenByqx).OpenWrites(qx::Save, OpenByqx));
}

} // namespace server::procs::graduation
