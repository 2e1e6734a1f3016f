// "open_xs_byxx_zs_lq": the admitting school's choice of school and grade, the graduates it may
// admit, its admissions by review state, its quota, and the admission and its cancellation. The
// server decides each row's review state and re-checks the quota inside the admission's
// transaction; the page's own composition of the state is advisory.
#include "server/procedures/graduation/Admission.h"

#include "platform/dataset/AppError.h"
#include "protocol/Graduation.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/conditions/ConditionParser.h"
#include "server/core/Store.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QDateTime>

#include <algorithm>

namespace server::procs::graduation::admission {

namespace zs = protocol::open_xs_byxx_zs_lq;

namespace {
const ColumnType kText = ColumnType::Text;

// A review state is two codes of two characters side by side: which 0 takes characters 0 and 1,
// which 1 takes 2 and 3, so "3311" gives "33" and then "11". An empty state gives an empty half,
// which matches no code.
QString Half(const QString& state, int which)
{
    return state.mid(which * 2, 2);
}
} // namespace

// Read from the settings on each call. Admissions are stamped with this year and counted by it, so
// changing the setting starts the lists and quotas afresh.
QString CurrentYearOf(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgSchoolYear));
}

QString CountyOf(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgCounty));
}

// The first half belongs to the bureau of the county the graduate comes from, the second to the
// admitting school's.
QString SourceHalf(const QString& state)
{
    return Half(state, 0);
}

QString AdmittingHalf(const QString& state)
{
    return Half(state, 1);
}

QString Right()
{
    return rights::Nodes({37});
}

// Narrower than ReviewedSql: a second half of "33" passes there but not here. Keep it in step with
// FullyApprovedSql.
bool FullyApproved(const QString& state)
{
    return state == QLatin1String("1111") || state == QLatin1String("3311");
}

// One refusing bureau is enough, whatever the other half says. RefusedSql is the same test for
// queries.
bool Refused(const QString& state)
{
    return Half(state, 0) == QLatin1String(kRefused) || Half(state, 1) == QLatin1String(kRefused);
}

// True as soon as one half is approved, whereas ReviewedSql wants both halves settled. Cancel
// relies on the looser test to block a withdrawal after the first approval.
bool Reviewed(const QString& state)
{
    return Half(state, 0) == QLatin1String(kApproved) || Half(state, 1) == QLatin1String(kApproved);
}

// Needs the alias b for XS_BYXX in the query around it. A NULL ZSSPM makes the test NULL rather
// than false, so negating it does not select such a row either.
QString RefusedSql()
{
    return QStringLiteral("(SUBSTR(b.ZSSPM, 1, 2) = '22' OR SUBSTR(b.ZSSPM, 3, 2) = '22')");
}

// Both halves must be settled, each by "11" or "33". "3311" qualifies; a state with one half still
// waiting stays with the pending ones.
QString ReviewedSql()
{
    return QStringLiteral("(SUBSTR(b.ZSSPM, 1, 2) IN ('11', '33') AND SUBSTR(b.ZSSPM, 3, 2) IN ('11', '33'))");
}

QString FullyApprovedSql()
{
    return QStringLiteral("b.ZSSPM IN ('1111', '3311')");
}

// Defined as what the other two tests leave over. A "22" half fails ReviewedSql, so the three
// tests never overlap, and a state that is not NULL falls under exactly one of them.
QString PendingSql()
{
    return QStringLiteral("(NOT %1 AND NOT %2)").arg(RefusedSql(), ReviewedSql());
}

// Each entry pairs an SQL expression with the name, type and width it is answered under. The
// expressions need b for XS_BYXX and s for XS_JBXX, so the FROM text used with them must define
// both aliases. BYSXM goes out as SXM.
QList<AnswerColumn> RowColumns()
{
    // A graduate of another county has no basic record here until his archive arrives: his
    // identity is the one his county's server answered at the admission.
    return {{"b.XH", "XH", kText, 21},
            {"COALESCE(s.XM, b.SYXM)", "XM", kText, 30},
            {"COALESCE(s.XBM, b.SYXBM)", "XBM", kText, 1},
            {"COALESCE(b.SFRK, '否')", "SFRK", kText, 2},
            {"b.ZSSPM", "ZSSPM", kText, 4},
            {"b.BYXXMC", "BYXXMC", kText, 60},
            {"b.BYBJMC", "BYBJMC", kText, 30},
            {"COALESCE(s.HKSXM, b.SYHKSXM)", "HKSXM", kText, 6},
            {"COALESCE(s.XZSM, b.SYXZSM)", "XZSM", kText, 20},
            {"COALESCE(s.JTDZ, b.SYJTDZ)", "JTDZ", kText, 60},
            {"COALESCE(s.SFZ, b.SYSFZ)", "SFZ", kText, 18},
            {"s.XJFH", "XJFH", kText, 20},
            {"COALESCE(b.SFLQ, '否')", "SFLQ", kText, 2},
            {"b.LQXXMC", "LQXXMC", kText, 60},
            {"b.LQBJMC", "LQBJMC", kText, 30},
            {"b.LQBJBH", "LQBJBH", kText, 8},
            {"b.LQSXM", "LQSXM", kText, 6},
            {"b.BYSXM", "SXM", kText, 6},
            {"b.LQR", "LQR", kText, 30},
            {"b.LQRQ", "LQRQ", ColumnType::DateTime},
            {"b.RKRQ", "RKRQ", ColumnType::Date},
            {"b.ID", "ID", ColumnType::Integer},
            {"b.SPBZ", "SPBZ", kText, 100}};
}

// Cuts a text to 100 characters, the width SPBZ is answered with. A surrogate pair counts as one:
// 99 letters followed by one such pair are kept whole, though they take 101 QChars.
QString ReasonText(const QString& text)
{
    QString out;
    int characters = 0;
    for (int i = 0; i < text.size() && characters < 100; ++i, ++characters) {
        out.append(text.at(i));
        // Takes the second half of the pair in the same pass, so the cut cannot fall between the
        // two and leave a broken character.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            out.append(text.at(++i));
    }
    return out;
}

// Gives the stage a graduate must have finished to enter the grade, as compared with XDM: "21"
// needs "1", "31" needs "2". Another grade gives an empty text, which RequireAdmitting and Search
// turn into an error. Grades lists the same two codes in its SQL, so change them together.
QString LowerStage(const QString& grade)
{
    if (grade == QLatin1String("21"))
        return QStringLiteral("1");
    if (grade == QLatin1String("31"))
        return QStringLiteral("2");
    return {};
}

// Returns -1 for no limit, which covers a missing row, a NULL MaxStu and a negative one. Zero is a
// real quota and admits nobody.
int Quota(Store& db, const QString& xxdm, const QString& njm, const QString& year)
{
    const QVariant v = db.Scalar(QStringLiteral("SELECT MaxStu FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {xxdm, njm, year});
    return v.isNull() || v.toInt() < 0 ? -1 : v.toInt();
}

// Admissions still waiting for review take a place, refused ones do not: with 30 admissions of
// which 2 are refused, the count is 28.
int AdmittedCount(Store& db, const QString& xxdm, const QString& njm, const QString& year)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX b WHERE b.LQXXDM = ? AND b.LQNJM = ? AND b.LQXN = ? "
                                    "AND b.SFLQ = '是' AND NOT %1")
                         .arg(RefusedSql()),
                     {xxdm, njm, year})
        .toInt();
}

// Throws when the new admissions would pass the quota; reaching it exactly is allowed. With a
// quota of 50 and 49 admitted, adding 1 passes and adding 2 throws. A caller about to write passes
// lock as true inside its transaction; a mere enquiry passes false.
void RequireQuota(Store& db, const QString& xxdm, const QString& njm, const QString& year, int adding, bool lock)
{
    // Writing the quota row holds it until the transaction ends: a second admitter of the grade
    // waits here and then counts this one's admissions.
    if (lock)
        db.ExecCount(QStringLiteral("UPDATE XS_JBXX_CONFIG_ZS SET MaxStu = MaxStu WHERE XXDM = ? AND NJM = ? AND XN = ?"), {xxdm, njm, year});
    const int quota = Quota(db, xxdm, njm, year);
    // Without a limit there is nothing to count. The UPDATE above may then have matched no row and
    // hold nothing, which does no harm here.
    if (quota < 0)
        return;
    const int admitted = AdmittedCount(db, xxdm, njm, year);
    if (admitted + adding > quota)
        throw AppError(QStringLiteral("该年级已录取%1名新生，再录取%2名将超过教育局设定的最大招生人数(%3名)！").arg(admitted).arg(adding).arg(quota));
}

// The where text is joined into the SQL as it stands, so it must be fixed text with its values in
// binds. It may use the aliases b and s. Just the first match is read, and callers test Id to
// learn whether there was one.
AdmissionRow ReadAdmission(Store& db, const QString& where, const QVariantList& binds)
{
    AdmissionRow r;
    const QList<QVariantList> found = db.Rows(
        QStringLiteral("SELECT b.ID, b.XH, COALESCE(s.XM, b.SYXM), b.GUID_ID, b.BYSXM, b.LQXXDM, b.LQNJM, b.LQXN, b.LQBJBH, b.ZSSPM, "
                       "COALESCE(b.SFRK, '否'), COALESCE(b.SFLQ, '否'), COALESCE(b.SFSF, '否'), s.XH, s.XXDM, s.NJM, s.BJBH, s.BJMC, s.XSZT "
                       "FROM XS_BYXX b LEFT JOIN XS_JBXX s ON s.XH = b.XH WHERE ")
            + where,
        binds);
    if (found.isEmpty())
        return r;
    const QVariantList& f = found.first();
    // The values follow the order of both the SELECT and the members of AdmissionRow, so the three
    // change together. Column 13 is the basic record's own XH: NULL there means the join found no
    // record and the last member stays empty. Otherwise it holds XXDM, NJM, BJBH, BJMC and XSZT,
    // in that order.
    return {f[0].toInt(), TextOf(f[1]),  TextOf(f[2]),  TextOf(f[3]),  TextOf(f[4]),
            TextOf(f[5]),  TextOf(f[6]),  TextOf(f[7]),  TextOf(f[8]),  TextOf(f[9]),
            TextOf(f[10]), TextOf(f[11]), TextOf(f[12]), f[13].isNull() ? QVariantList() : f.mid(14)};
}

// Finds an admission by ID among those made in this county. The school scope can be checked only
// after the read, because the school comes from the row and not from the request.
AdmissionRow FindAdmission(const ProcCall& call, int id)
{
    const AdmissionRow r = ReadAdmission(call.Db, QStringLiteral("b.ID = ? AND b.LQSXM = ?"), {id, CountyOf(call.Db)});
    // An unknown ID is no error here: the caller gets the row without an Id and decides. A
    // released admission of this county's graduate has lost its LQSXM, so a second cancellation
    // ends up here too.
    if (r.Id)
        rights::RequireSchoolScope(call, r.School);
    return r;
}

// The common entry check of the operations that act for an admitting school. It takes school and
// grade from the request but the year from the settings, and the scope check comes before the
// first query about the school.
Admitting RequireAdmitting(const ProcCall& call)
{
    Store& db = call.Db;
    Admitting a;
    a.School = call.Text("school");
    rights::RequireSchoolScope(call, a.School);
    a.Grade = call.Text("grade");
    a.Year = CurrentYearOf(db);
    a.Stage = LowerStage(a.Grade);
    const QList<QVariantList> school = db.Rows(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {a.School});
    // An unknown school and a grade that LowerStage does not know get the same message, so callers
    // can rely on both SchoolName and Stage.
    if (school.isEmpty() || a.Stage.isEmpty())
        throw AppError(QStringLiteral("无法获取所选学校的新生年级，请确认已设置好该校本学年的新生年级和班级。"));
    a.SchoolName = TextOf(school.first().value(0));
    return a;
}

namespace {

// The graduates' lists of a school of this county: those of the year just ended (the current
// one in the second term) in the stage below the grade; the free ones not in any school's roll.
ProcResult Graduates(const ProcCall& call, bool admitted)
{
    Store& db = call.Db;
    // The page names the county it believes it is asking. A mismatch is refused outright, since an
    // empty list would look like a school without graduates.
    if (call.Text("sourceCounty") != CountyOf(db))
        throw AppError(QStringLiteral("该服务器不是县区%1的学籍服务器").arg(Shown(call.Text("sourceCounty"))));
    const QString stage = LowerStage(call.Text("grade"));
    const QString school = call.Text("sourceSchool");
    // The graduation row is matched by the school's name, looked up from its code within this
    // county; a code from elsewhere finds no name and so no rows. Forbidden graduates are left out
    // of both lists. A NULL SFLQ counts as not admitted, and a free graduate must also have XSZT
    // '98' in his basic record.
    return ProcResult::FromPacket(SelectPacket(
        db, RowColumns(),
        QLatin1String(kRowsFrom)
            + QStringLiteral("WHERE b.BYXXMC = (SELECT XXMC FROM %1 WHERE XXDM = ? AND JYJSXM = ?) AND b.XN = ? AND b.XDM = ? "
                             "AND b.XSZTM = '98' AND COALESCE(b.SFJZ, '否') <> '是' AND %2 ORDER BY b.BYBJMC, s.BNBH, b.XH")
                  .arg(QLatin1String(core::kSchoolTable),
                       admitted ? QStringLiteral("b.SFLQ = '是'") : QStringLiteral("COALESCE(b.SFLQ, '否') <> '是' AND s.XSZT = '98'")),
        {school, CountyOf(db), DestinationYear(db), stage}));
}

// The admitting school's admissions of the grade this school year in one review state, of its
// own county's graduates or of others' ("local").
ProcResult Admissions(const ProcCall& call, const QString& stateSql)
{
    const Admitting a = RequireAdmitting(call);
    const bool local = call.Text("local") == Yes();
    // The county is bound twice, for the admitting side (LQSXM) and for the graduate's side
    // (BYSXM). The local flag just switches the second comparison between equal and unequal. The
    // state test is one of this unit's fixed SQL texts and carries no binds.
    return ProcResult::FromPacket(SelectPacket(
        call.Db, RowColumns(),
        QLatin1String(kRowsFrom)
            + QStringLiteral("WHERE b.LQXXDM = ? AND b.LQNJM = ? AND b.LQXN = ? AND b.LQSXM = ? AND b.BYSXM %1 ? "
                             "AND %2 ORDER BY b.LQRQ, b.XH")
                  .arg(local ? QStringLiteral("=") : QStringLiteral("<>"), stateSql),
        {a.School, a.Grade, a.Year, CountyOf(call.Db), CountyOf(call.Db)}));
}

// Lists schools flagged SFCZB or SFGZB, in code order. The scope is applied to the rows after the
// query, so a user without a matching school gets an empty list and no error.
ProcResult Schools(const ProcCall& call)
{
    const QStringList scope = rights::SchoolScope(call.Db, call.Session);
    QList<QVariantList> rows;
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE SFCZB = '是' OR SFGZB = '是' ORDER BY XXDM")
                                                  .arg(QLatin1String(core::kSchoolTable))))
        if (scope.contains(TextOf(r[0])))
            rows.append(r);
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("XXDM"), kText, protocol::kSchoolCodeWidth), Field(QStringLiteral("XXMC"), kText, 60)},
                                         {kText, kText}, rows));
}

// Offers the entry grades the school has set up for the current year and term. A grade without a
// name in MB_NJ shows its code instead.
ProcResult Grades(const ProcCall& call)
{
    const QString school = call.Text("school");
    rights::RequireSchoolScope(call, school);
    return ProcResult::FromPacket(SelectPacket(
        call.Db, {{"g.NJM", "NJM", kText, 2}, {"COALESCE(n.NJSM, g.NJM)", "NJSM", kText, 20}},
        QStringLiteral("FROM XX_NJ g LEFT JOIN MB_NJ n ON n.NJM = g.NJM WHERE g.XXDM = ? AND g.XN = ? AND g.XQ = ? "
                       "AND g.NJM IN ('21', '31') ORDER BY g.NJM"),
        {school, CurrentYearOf(call.Db), Setting(call.Db, QLatin1String(core::kCfgTerm))}));
}

ProcResult QuotaRow(const ProcCall& call)
{
    const Admitting a = RequireAdmitting(call);
    QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT MaxStu, MAXZG FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {a.School, a.Grade, a.Year});
    // The answer has one row in either case; NULL values in it mean that no quota is set.
    if (rows.isEmpty())
        rows.append({QVariant(), QVariant()});
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("MaxStu"), ColumnType::Integer), Field(QStringLiteral("MaxZG"), ColumnType::Integer)},
                                         {ColumnType::Integer, ColumnType::Integer}, {rows.first()}));
}

// The answer of operations that either succeed or throw: a packet with one column and no rows, so
// the client still receives a well-formed dataset.
ProcResult NoRows(Store& db)
{
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XH"), kText, 21)}, {kText}, {}));
}

ProcResult StateRow(Store& db, const QString& state)
{
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("ZSSPM"), kText, 4)}, {kText}, {{state}}));
}

// Op 13: the graduate of this county named by XH, of the stage below the grade, in no school's
// roll, neither forbidden nor admitted elsewhere, becomes the school's admission. Sent again it changes
// nothing.
void AdmitLocal(const ProcCall& call)
{
    Store& db = call.Db;
    const Admitting a = RequireAdmitting(call);
    const QString xh = call.Text("XH");
    const QString county = CountyOf(db);
    // A pupil can have graduated more than once, so the latest year comes first and that row is
    // used. The inner join demands a basic record, and its XSZT '98' means he is on no school's
    // roll.
    const QList<QVariantList> found = db.Rows(
        QStringLiteral("SELECT b.ID, b.GUID_ID, COALESCE(b.SFLQ, '否'), b.LQXXDM, b.LQNJM, b.LQXN, COALESCE(b.SFJZ, '否'), s.XM "
                       "FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.XH = ? AND b.XSZTM = '98' AND b.XDM = ? "
                       "AND s.XSZT = '98' ORDER BY b.XN DESC"),
        {xh, a.Stage});
    if (found.isEmpty())
        throw AppError(QStringLiteral("学生%1不是本县区可录取到%2的毕业生").arg(Shown(xh), a.SchoolName));
    const QVariantList& r = found.first();
    const QString name = TextOf(r[7]);
    // Checked before the repeat test below, so a forbidden graduate is reported as such even if
    // this school has already admitted him.
    if (TextOf(r[6]) == Yes())
        throw AppError(QStringLiteral("毕业生%1已被禁止录取").arg(name));
    // A repeat for the same school, grade and year returns before the quota is looked at.
    // Otherwise resending the admission that filled the last place would fail. A difference in one
    // of the three counts as admitted elsewhere.
    if (TextOf(r[2]) == Yes()) {
        if (TextOf(r[3]) == a.School && TextOf(r[4]) == a.Grade && TextOf(r[5]) == a.Year)
            return;
        throw AppError(QStringLiteral("毕业生%1已被其他学校录取").arg(name));
    }
    RequireQuota(db, a.School, a.Grade, a.Year, 1, true);
    // Within the county the graduate's bureau has nothing to review; the admitting half is this
    // server's initial one.
    const QString state = QLatin1String(kNoReview) + QLatin1String(kAwaiting);
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    // The WHERE repeats the test on SFLQ because another school may have admitted him since the
    // read above; the update then changes no row. The review note, entry flag and class are reset
    // so that nothing of an earlier admission shows in this one.
    const int changed = db.ExecCount(
        QStringLiteral("UPDATE XS_BYXX SET SFLQ = '是', BYSXM = ?, LQXXDM = ?, LQXXMC = ?, LQNJM = ?, LQXN = ?, LQSXM = ?, LQR = ?, LQRQ = ?, "
                       "ZSSPM = ?, SPBZ = NULL, SFRK = '否', LQBJBH = NULL, LQBJMC = NULL, XGR = ?, XGRQ = ? "
                       "WHERE ID = ? AND COALESCE(SFLQ, '否') <> '是'"),
        {county, a.School, a.SchoolName, a.Grade, a.Year, county, call.Session.FullName, now, state, call.Session.FullName, Today(db), r[0]});
    if (changed != 1)
        throw AppError(QStringLiteral("毕业生%1已被其他学校录取").arg(name));
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), TextOf(r[1]), QStringLiteral("U"),
                   {{QStringLiteral("SFLQ"), QStringLiteral("否"), Yes()},
                    {QStringLiteral("LQXXDM"), QVariant(), a.School},
                    {QStringLiteral("LQNJM"), QVariant(), a.Grade},
                    {QStringLiteral("ZSSPM"), QVariant(), state}});
}

} // namespace

// Undoes an admission without checking anything itself: scope, entry and review state are the
// caller's to verify first. The row must have been read before the call, as the log takes its old
// values from it.
void ReleaseAdmission(const ProcCall& call, const AdmissionRow& r)
{
    Store& db = call.Db;
    // For a graduate of this county the row is his graduation record, so it stays and just the
    // admission fields are emptied. With SFLQ back at '否', he can be listed as free again.
    if (r.SourceCounty == CountyOf(db)) {
        db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SFLQ = '否', LQXXDM = NULL, LQXXMC = NULL, LQNJM = NULL, LQXN = NULL, LQSXM = NULL, "
                                    "LQR = NULL, LQRQ = NULL, ZSSPM = NULL, SPBZ = NULL, SFRK = NULL, LQBJBH = NULL, LQBJMC = NULL, "
                                    "XGR = ?, XGRQ = ? WHERE ID = ?"),
                     {call.Session.FullName, Today(db), r.Id});
        WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                       {{QStringLiteral("SFLQ"), r.Admitted, No()},
                        {QStringLiteral("LQXXDM"), r.School, QVariant()},
                        {QStringLiteral("ZSSPM"), r.State, QVariant()}});
    } else {
        // A graduate of another county has his row here on account of the admission, so the whole
        // row goes. The log entry keeps his XH.
        db.ExecCount(QStringLiteral("DELETE FROM XS_BYXX WHERE ID = ?"), {r.Id});
        WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("D"),
                       {{QStringLiteral("XH"), r.Xh, QVariant()}});
    }
}

namespace {

// Op 21: the school takes back an admission not yet reviewed; op 41 deletes a refused one (whose
// graduate the refusal already freed). Either sent again finds nothing left to do.
void Cancel(const ProcCall& call, bool refusedOnly)
{
    // FindAdmission has already checked the user's school scope for a row it returns. No row, or
    // one without a school, ends quietly so that a repeated request succeeds.
    const AdmissionRow r = FindAdmission(call, call.Int("ID"));
    if (!r.Id || r.School.isEmpty())
        return;
    // Applies to both operations: once the pupil has been entered, a refused state does not open
    // the way to deletion either.
    if (r.Entered == Yes())
        throw AppError(QStringLiteral("学生%1已入库，不能取消录取！").arg(r.Xm));
    if (refusedOnly) {
        if (!Refused(r.State))
            throw AppError(QStringLiteral("学生%1的录取未被审核拒绝，不能删除！").arg(r.Xm));
    } else if (Reviewed(r.State) && !Refused(r.State)) {
        // One approved half blocks the withdrawal unless the other is refused. A refusal by either
        // bureau outweighs the approval, and the school may then clear the admission away.
        throw AppError(QStringLiteral("学生%1的录取已审核通过，不能取消录取！").arg(r.Xm));
    }
    ReleaseAdmission(call, r);
}

// The condition parser needs the dialect of the open database; an engine other than PostgreSQL is
// treated as SQLite.
SqlDialect DialectOf(Store& db)
{
    return db.Engine() == DbEngine::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SQLite;
}

// Op 31: the county's schools by the stage flags the page names.
ProcResult SearchSchools(const ProcCall& call)
{
    // The catalogue lists the columns a condition may name, here the three stage flags. A further
    // flag needs an entry in the list and a higher MaxTerms, which now leaves room for one test of
    // each.
    ColumnCatalogue columns;
    for (const char* flag : {"SFXXB", "SFCZB", "SFZCB"})
        columns.Add(QLatin1String(flag), QLatin1String(flag), ColumnKind::Text);
    ConditionLimits limits;
    limits.ColumnTests = true;
    limits.MaxTerms = 3;
    // The county test is joined to the page's condition with AND, so the condition can narrow the
    // county's schools but not reach beyond them.
    const SqlCondition where = AndScope({QStringLiteral("JYJSXM = ?"), {CountyOf(call.Db)}},
                                        ParseCondition(call.Text("condition"), columns, DialectOf(call.Db), limits));
    return ProcResult::FromPacket(SelectPacket(call.Db, {{"XXDM", "XXDM", kText, protocol::kSchoolCodeWidth}, {"XXMC", "XXMC", kText, 60}},
                                               QStringLiteral("FROM %1").arg(QLatin1String(core::kSchoolTable)) + where.Where()
                                                   + QStringLiteral(" ORDER BY XXDM"),
                                               where.Binds));
}

// Op 32: the typed keys read by the condition grammar; the server keeps the search to this
// county's graduates of the stage below the grade, admitted and forbidden ones included with
// SFLQ as stored, so that the page puts the result where it belongs (admitting them stays refused).
ProcResult Search(const ProcCall& call)
{
    Store& db = call.Db;
    const QString stage = LowerStage(call.Text("grade"));
    if (stage.isEmpty())
        throw AppError(QStringLiteral("年级%1不是新生年级").arg(Shown(call.Text("grade"))));
    // With no condition, the scope alone would remain and the search would return the whole stage
    // across all years.
    if (call.Text("condition").isEmpty())
        throw AppError(QStringLiteral("查找条件不能为空"));
    // The first name is the one the page may use, the second the column it stands for. XXDM means
    // the school in the basic record, while XN is the year of the graduation row.
    ColumnCatalogue columns;
    columns.Add(QStringLiteral("SFZ"), QStringLiteral("s.SFZ"), ColumnKind::Text)
        .Add(QStringLiteral("XM"), QStringLiteral("s.XM"), ColumnKind::Text)
        .Add(QStringLiteral("XJFH"), QStringLiteral("s.XJFH"), ColumnKind::Text)
        .Add(QStringLiteral("XN"), QStringLiteral("b.XN"), ColumnKind::Text)
        .Add(QStringLiteral("XXDM"), QStringLiteral("s.XXDM"), ColumnKind::Text);
    ConditionLimits limits;
    limits.ColumnTests = true;
    limits.MaxTerms = 8;
    // An admitted graduate may since have joined a roll and lost XSZT '98', so SFLQ lets him
    // through as well. The brackets keep the OR from loosening the stage test and the conditions
    // joined on later.
    const SqlCondition scope{QStringLiteral("b.XSZTM = '98' AND b.XDM = ? AND (s.XSZT = '98' OR b.SFLQ = '是')"), {stage}};
    const SqlCondition where = AndScope(scope, ParseCondition(call.Text("condition"), columns, DialectOf(db), limits));
    return ProcResult::FromPacket(
        SelectPacket(db, RowColumns(), QLatin1String(kRowsFrom) + where.Where() + QStringLiteral(" ORDER BY b.XN DESC, s.XM, b.XH"), where.Binds));
}

// Serves the reads and the writes alike. The default branch is the deletion of a refused
// admission, so an operation that is registered without a case of its own here would end up
// deleting.
ProcResult OpenZsLq(const ProcCall& call)
{
    switch (call.OpCode) {
    case zs::Schools: return Schools(call);
    case zs::Grades: return Grades(call);
    case zs::Free: return Graduates(call, false);
    case zs::Admitted: return Graduates(call, true);
    case zs::Pending: return Admissions(call, PendingSql());
    case zs::Refused: return Admissions(call, RefusedSql());
    case zs::Reviewed: return Admissions(call, ReviewedSql());
    case zs::Quota: return QuotaRow(call);
    case zs::SearchSchools: return SearchSchools(call);
    case zs::Search: return Search(call);
    // Tells the page beforehand whether a number of admissions would fit. It takes no lock, so the
    // answer can be out of date by the time of the admission, which checks again. A negative count
    // is raised to 0 so that it cannot hide a grade already over its quota.
    case zs::QuotaCheck: {
        const Admitting a = RequireAdmitting(call);
        RequireQuota(call.Db, a.School, a.Grade, a.Year, std::max(call.Int("count"), 0), false);
        return NoRows(call.Db);
    }
    case zs::InitialState:
        // Each side's bureau reviews an admission that crosses the county line; the page takes the
        // half that is this server's.
        return StateRow(call.Db, QLatin1String(kAwaiting) + QLatin1String(kAwaiting));
    case zs::AdmitLocal: AdmitLocal(call); return NoRows(call.Db);
    case zs::Cancel: Cancel(call, false); return NoRows(call.Db);
    default: Cancel(call, true); return NoRows(call.Db);
    }
}

} // namespace

// Operations that change data go under OpenWrites, the rest under Open, all behind the same right.
// A new operation needs an entry in the proper list and a case in OpenZsLq.
void AddAdmissionProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(zs::Proc, Right())
                     .Open({zs::Schools, zs::Grades, zs::Free, zs::Admitted, zs::Pending, zs::Refused, zs::Reviewed, zs::Quota,
                            zs::QuotaCheck, zs::InitialState, zs::SearchSchools, zs::Search},
                           OpenZsLq)
                     .OpenWrites({zs::AdmitLocal, zs::Cancel, zs::DeleteRefused}, OpenZsLq));
}

} // namespace server::procs::graduation::admission
