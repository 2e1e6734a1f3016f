// Every general setting changes what it says it changes: each key is set both ways and the call
// that reads it answers differently, on SQLite and on PostgreSQL. A key no call of the server
// reads is listed with the reason.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/procedures/core/SettingsKeys.h"

#include "platform/dataset/AppError.h"
#include "protocol/Evaluation.h"
#include "protocol/Grades.h"
#include "protocol/Kindergarten.h"
#include "protocol/Modules.h"
#include "protocol/Print.h"
#include "protocol/Roll.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "protocol/Values.h"
#include "server/tests/demo_names.h"

#include <QUuid>

#include <functional>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace settings_readers_tests {

using namespace server;
using namespace server::test;

namespace {

// Shared by the registration probes, so the two runs of a key send the same request and the
// setting is what differs between them.
const QString kProbeGuid = QStringLiteral("settings-reader-probe");

// One county's server as the probes call it.
struct County {
    // County owns none of these: they point at the objects OnBothEngines hands to its callback and
    // are valid only while that callback runs. The methods are const, yet they still write to the
    // database through the pointers.
    Store* Db;
    ProcedureRegistry* Registry;
    ChangeSetResolver* Resolver;

    SessionContext As(const char* login) const { return DemoSession(*Db, QLatin1String(login)); }
    // A NULL comes out as an empty string and a count as its digits, which is why SecondTermOf
    // compares COUNT(*) with "0" as text.
    QString Text(const QString& sql, const QVariantList& binds = {}) const { return Db->Scalar(sql, binds).toString(); }
    // What the call answers, as text: its rows or strings, or its refusal.
    QString Outcome(const SessionContext& s, const QString& proc, const QVariantList& params) const
    {
        // Only an AppError becomes an answer that can be compared. Another exception leaves the
        // probe and fails the test instead of passing for a refusal.
        try {
            const ProcResult r = Registry->Call(*Db, s, proc, params);
            // A call without a result answers with an empty string. The settings test relies on
            // it: an empty outcome of pub_save_sys_Config means that the value was accepted.
            if (r.ResultKind == ProcResult::None)
                return QString();
            if (r.ResultKind == ProcResult::Strings)
                return r.Values.join(QLatin1Char('|'));
            // Cells are joined with commas and rows with semicolons, nothing escaped: rows (1, a)
            // and (2, b) become "1,a;2,b". That is enough for comparing two answers or picking an
            // early cell with section(). A result without rows reads as an empty string, the same
            // as a call without a result.
            QStringList rows;
            for (const QVariantList& row : Decode(r.Data).Rows) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                rows << cells.join(QLatin1Char(','));
            }
            return rows.join(QLatin1Char(';'));
        } catch (const AppError& e) {
            // The prefix keeps a refusal apart from data, and SecondTermGrade counts on such a
            // text not parsing as a row ID.
            return QStringLiteral("拒绝: ") + e.message();
        }
    }
    // A student's record changed as the register's page sends it: applied, or the refusal.
    QString Modify(const SessionContext& s, const QString& xh, const QVariantMap& changes) const
    {
        // The page is opened as the bureau whoever s is, so the reading of the record does not
        // depend on the rights of s; the save below is made with s.
        const SessionContext bureau = As(demo::kBureauAdmin);
        const Answer page = Decode(Registry->Call(*Db, bureau, QStringLiteral("open_xs_jbxx"),
                                                  Std(bureau, protocol::open_xs_jbxx::Record, {xh, QString(), QString(), QString(), QString(),
                                                                                               QString(), QString(), QString(), QString(),
                                                                                               QString(), QString(), QString()}))
                                       .Data);
        // The unchanged row goes along with the changes, as RowModified needs both. A missing row
        // or outcome gives a default value through value(0) rather than an index out of range.
        const TRowOutcome o = Resolver->Apply(s, QStringLiteral("XS_JBXX"), RowModified(page.Fields, page.Rows.value(0), changes), true).Rows.value(0);
        return o.Applied ? QStringLiteral("保存") : QStringLiteral("拒绝: ") + o.Message;
    }
    // Writes the table directly, without the checks of pub_save_sys_Config, so a test can also put
    // a key back to "not set". Deleting first and then inserting leaves one row for the key and
    // needs no upsert syntax that differs between the engines.
    void Set(const QString& key, const QString& value) const
    {
        Db->Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {key});
        // The test is for null, not for empty: QString() leaves the key without a row, so it reads
        // as its default, while a non-null empty string is stored as an empty value.
        if (!value.isNull())
            Db->Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"), {key, value});
    }
    // Returned as a QVariant so that the caller can tell a null, for a key without a stored value,
    // from text before it restores the key with Set.
    QVariant Stored(const QString& key) const
    {
        return Db->Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {key});
    }
    // Puts the four head values in front of the call's own. The probes that look up a parameter by
    // its position in the whole procedure therefore subtract the head's size to index the list
    // they pass here.
    static QVariantList Std(const SessionContext& s, int op, const QVariantList& values)
    {
        return QVariantList{op, s.UserKind, s.UserId, s.SXM} + values;
    }
};

using Probe = std::function<QString(const County&)>;

// A registration of the kind as a school sends it, with nothing but its key: a kind switched off
// refuses it before anything else is looked at.
template <const protocol::Procedure& P>
Probe Registration(int op)
{
    // The procedure is a template argument, so the lambda captures just the operation. The
    // school's administrator sends the registration, and the answer is whatever Outcome makes of
    // it, accepted or refused.
    return [op](const County& c) {
        const SessionContext school = c.As(demo::kSchool1Admin);
        QVariantList values = protocol::Values<P>{{"GUID_ID", kProbeGuid}}.List();
        // Not each of these procedures need have a "school" parameter; a negative position means
        // there is none and the values stay as they are. Otherwise the position counts the head
        // too: with a head of 4, position 5 is values[1].
        const int at = P.Position("school");
        if (at >= 0)
            values[at - P.HeadSize()] = S1;
        return c.Outcome(school, QLatin1String(P.Name), County::Std(school, op, values));
    };
}

// A suspension for illness with the sick-leave fields filled but the one asked for.
Probe SickLeave(const char* empty)
{
    // The captured pointer is used when the probe runs, after SickLeave has returned, so the name
    // has to outlive the call; the callers pass string literals. With the other sick-leave fields
    // filled, a change of the answer comes from the one left blank.
    return [empty](const County& c) {
        const SessionContext school = c.As(demo::kSchool1Admin);
        protocol::Values<protocol::open_xs_yd_xx_insert::Proc> v{{"school", S1},        {"XXYYSM", QStringLiteral("患病")},
                                                                 {"BXBZ", QStringLiteral("肺炎")}, {"BXJYYY", QStringLiteral("县医院")},
                                                                 {"BXBS", QStringLiteral("一年")},     {"GUID_ID", kProbeGuid}};
        QVariantList values = v.List();
        // The field is blanked after the list is built, by its position less the head. The
        // position is not tested here, so the name must be a parameter of open_xs_yd_xx_insert; an
        // unknown one would give a wrong index.
        values[protocol::open_xs_yd_xx_insert::Proc.Position(empty) - protocol::Procedure::kHeadSize] = QString();
        return c.Outcome(school, QStringLiteral("open_xs_yd_xx_insert"), County::Std(school, 1, values));
    };
}

// The required fields the register answers for every stage.
QString RequiredFields(const County& c)
{
    // Twelve blanks fill the places after the head. One answer covers all the stages, so this
    // probe serves the sixteen SF_INPUT_ keys built at the end of Readers(): changing one of them
    // must change the text as a whole.
    const SessionContext school = c.As(demo::kSchool1Admin);
    return c.Outcome(school, QStringLiteral("open_xs_jbxx"),
                     County::Std(school, protocol::open_xs_jbxx::RequiredFields, QVariantList(12, QString())));
}

// The level typed for a composite evaluation item with no components: held to the derived one only
// while the item's check is on. The first level of the item's set that the server takes.
Probe EvaluationCheck(const char* proc, const char* item, const char* kind = "")
{
    // Everything is captured by value, including the pointers, so the arguments have to be string
    // literals. The values are sent in the order pupil, blank, item, kind where the procedure
    // takes one, component levels, typed level.
    return [=](const County& c) {
        const SessionContext school = c.As(demo::kSchool3Admin);
        // MIN gives the same pupil in both runs, so the answers are for the same record. The join
        // on year and term takes the pupil's class as it stands in that term, and the filters keep
        // to active pupils of the "3x" grades.
        const QString xh = c.Text(QStringLiteral("SELECT MIN(s.XH) FROM XS_JBXX s JOIN XX_BJ b ON b.BJBH = s.BJBH AND b.XN = ? AND b.XQ = ? "
                                                 "WHERE s.XXDM = ? AND s.XSZT = '01' AND b.NJM LIKE '3%' AND b.BJLXM IN ('01', '02', '03')"),
                                  {kYear, kTerm, S3});
        QString answer;
        // The items do not share one set of levels. A refusal with "只能是" is about the level itself
        // and says nothing of the check, so the next level is tried; if all three are refused that
        // way, the last refusal is the answer.
        for (const char* level : {"P", "M", "合格"}) {
            QVariantList values{xh, QString(), QLatin1String(item)};
            // open_pj_ydjk_check has a place for the kind even when it is blank. Item "2100" sends
            // an empty kind, while the SF_GZPJ_RESULT_CHECK_TNCS probe sends an empty item with
            // kind "2". Without the blank the later values would move up one place.
            if (*kind || QLatin1String(proc) == QLatin1String("open_pj_ydjk_check"))
                values << QLatin1String(kind);
            // The number of component places depends on the procedure, and the typed level must
            // come right after them. For open_pj_smys_check that makes 3 leading values, 3 blanks
            // and the level, 7 in all; for open_pj_ydjk_check 4, 6 and 1, so 11.
            const int parts = QLatin1String(proc) == QLatin1String("open_pj_smys_check")   ? 3
                              : QLatin1String(proc) == QLatin1String("open_pj_tjsj_check") ? 4
                                                                                             : 6;
            for (int i = 0; i < parts; ++i)
                values << QString();
            values << QString::fromUtf8(level);
            answer = c.Outcome(school, QLatin1String(proc), County::Std(school, protocol::pj_check::Validate, values));
            if (!answer.contains(QStringLiteral("只能是")))
                return answer;
        }
        return answer;
    };
}

// The first course of a class that has none, added by the school itself.
Probe FirstCourse(const char* login, const QString& xxdm, const char* grade, bool vocational)
{
    return [=](const County& c) {
        // The condition on the class type goes in through arg(), as it is a piece of SQL; the
        // values stay bound. It parts general from vocational classes, so S3's grade "31" serves
        // both SF_KC_SAME_GZ and SF_KC_SAME_ZG.
        const QString bjbh = c.Text(QStringLiteral("SELECT MAX(BJBH) FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND NJM = ? AND %1")
                                        .arg(vocational ? QStringLiteral("BJLXM NOT IN ('01', '02', '03')")
                                                        : QStringLiteral("BJLXM IN ('01', '02', '03')")),
                                    {xxdm, kYear, kTerm, QLatin1String(grade)});
        // The course must carry its class's own grade and type, so they are read from the class
        // instead of being repeated here.
        const QList<QVariantList> kind =
            c.Db->Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {bjbh, kYear, kTerm});
        // Cleared on each run, not just once: if the first run's course was saved, the second
        // would otherwise not be adding the class's first course and the two answers could not be
        // compared.
        c.Db->Exec(QStringLiteral("DELETE FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"), {bjbh, kYear, kTerm});
        const QVariantMap course{{"GUID_ID", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"XXDM", xxdm}, {"BJBH", bjbh}, {"NJM", kind.value(0).value(0)},
                                 {"BJLXM", kind.value(0).value(1)}, {"XN", kYear}, {"XQ", kTerm}, {"XKM", "120"}, {"JFLXM", "01"},
                                 {"SFJYJ", "否"}};
        // An insert has no old values, hence the empty middle part of the change. It is applied
        // with the school's session, because the setting is about courses that the school adds
        // itself.
        const TRowOutcome o =
            c.Resolver->Apply(c.As(login), QStringLiteral("XX_BJKC"), ChangeSet({{ukInsert, {}, course}}), true).Rows.value(0);
        return o.Applied ? QStringLiteral("保存") : QStringLiteral("拒绝: ") + o.Message;
    };
}

// A graduating class carried into the second term with one of its courses, and a pupil of it.
struct GraduatingClass {
    // The pupil and the course both belong to class Bjbh. A field is empty when its query finds
    // nothing.
    QString Xxdm, Bjbh, Xh, Xkm;
};

const QString kSecondTerm = QStringLiteral("下");

GraduatingClass SecondTermOf(const County& c, const QString& xxdm, const char* grade, bool vocational)
{
    GraduatingClass g{xxdm, {}, {}, {}};
    // MIN makes repeated calls choose the same class, so the second run finds the rows the first
    // one copied.
    g.Bjbh = c.Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND NJM = ? AND %1")
                        .arg(vocational ? QStringLiteral("BJLXM NOT IN ('01', '02', '03')") : QStringLiteral("BJLXM IN ('01', '02', '03')")),
                    {xxdm, kYear, kTerm, QLatin1String(grade)});
    g.Xkm = c.Text(QStringLiteral("SELECT MIN(XKM) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"), {g.Bjbh, kYear, kTerm});
    // The probes and the test below may call this several times on one database. The copy is made
    // only while the class has no second-term row, so repeated calls do not add duplicates.
    if (c.Text(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {g.Bjbh, kYear, kSecondTerm}) == QLatin1String("0")) {
        const auto guid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
        // The first-term row is copied with three columns replaced: the term, the graduating mark
        // SFBYB and a GUID of its own. The mark matters, since a class that does not graduate
        // keeps its grades under the type they were entered as.
        CopyRows(*c.Db, QStringLiteral("XX_BJ"), QStringLiteral("BJBH = ? AND XN = ? AND XQ = ?"), {g.Bjbh, kYear, kTerm},
                 {{"XQ", kSecondTerm}, {"SFBYB", QStringLiteral("是")}, {"GUID_ID", guid()}});
        // Just the chosen course is carried over; it is enough for the one grade that the callers
        // store.
        CopyRows(*c.Db, QStringLiteral("XX_BJKC"), QStringLiteral("BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"), {g.Bjbh, kYear, kTerm, g.Xkm},
                 {{"XQ", kSecondTerm}, {"GUID_ID", guid()}});
    }
    g.Xh = c.Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {g.Bjbh});
    return g;
}

// A grade of the class's second term stored from the page of the exam type, in the second term:
// the row's ID, or the refusal.
QString StoreSecondTermGrade(const County& c, const char* login, const GraduatingClass& g, const char* exam, const QString& id = "-1")
{
    // The county's current term is switched to the second one for the store and put back
    // afterwards, so the other probes still find it as it was. Outcome turns a refusal into text,
    // so the old term is restored after a refusal as well.
    const QString term = c.Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'DQXQ'"));
    c.Db->Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'DQXQ'"), {kSecondTerm});
    const SessionContext s = c.As(login);
    // ID "-1" stores a new grade; an existing ID stores that row again. The score 88 and the "*"
    // in FXM are what the test of the two entry pages later looks for in the listing and in its
    // row count.
    const QString answer = c.Outcome(s, QStringLiteral("open_xs_cj_save"),
                                     County::Std(s, protocol::open_xs_cj_save::Store,
                                                 protocol::open_xs_cj_save::Values{{"ID", id}, {"XN", kYear}, {"XQ", kSecondTerm}, {"XH", g.Xh},
                                                                                   {"KSLXM", QLatin1String(exam)}, {"XKM", g.Xkm}, {"FXM", "*"},
                                                                                   {"CJLXM", "0"}, {"FS", "88"}}));
    c.Db->Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'DQXQ'"), {term});
    return answer;
}

// The class's grade of the second term entered on the term grades' page: kept as a graduation
// grade ("23") or as a term grade ("10"), as the stage's setting says.
Probe SecondTermGrade(const char* login, const QString& xxdm, const char* grade, bool vocational)
{
    return [=](const County& c) {
        const QString id = StoreSecondTermGrade(c, login, SecondTermOf(c, xxdm, grade, vocational), "10");
        // The answer is either a row ID or a refusal, and parsing it as a number tells them apart.
        // For an ID the type stored in the row is returned, "23" or "10"; a refusal is passed on
        // as it is, so it shows up in a failure message.
        bool stored = false;
        const qint64 row = id.toLongLong(&stored);
        return stored ? c.Text(QStringLiteral("SELECT KSLXM FROM XS_CJ WHERE ID = ?"), {row}) : id;
    };
}

// The bureau decides a request that waits for the central school: only in its place.
QString BureauForCentralSchool(const County& c)
{
    // Takes a request of S1 whose YSXM is empty or the county's own, so that it falls within what
    // this county's bureau is asked to decide.
    const QString guid = c.Text(QStringLiteral("SELECT MIN(GUID_ID) FROM XS_YD_SP_TMP WHERE YXXDM = ? AND COALESCE(YSXM, '') IN ('', ?)"),
                                {S1, QLatin1String(demo::kCounty)});
    const QString waiting = QStringLiteral("31130000");
    // The request is put into the waiting state on each run, whatever the run before left in it.
    // The same SPLXM is sent with the approval below, so the stored row and the call agree.
    c.Db->Exec(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = ? WHERE GUID_ID = ?"), {waiting, guid});
    const SessionContext bureau = c.As(demo::kBureauAdmin);
    return c.Outcome(bureau, QStringLiteral("open_xs_yd_sp_tmp_upate_local"),
                     County::Std(bureau, protocol::open_xs_yd_sp_tmp_upate_local::Approve,
                                 protocol::Values<protocol::open_xs_yd_sp_tmp_upate_local::Proc>{{"GUID_ID", guid}, {"SPLXM", waiting}}));
}

// A module credit reviewed while its study record lacks the absences' remark.
QString ModuleReview(const County& c)
{
    // The columns are used by index below: 0 the credit's ID, 1 pupil, 2 year, 3 term, 4 course, 5
    // module, 6 the ID of the matching grade of type "24", 7 the ID of the study record. The last
    // two come from subqueries and are null where there is no match. SQLite and PostgreSQL both
    // take LIMIT.
    const QList<QVariantList> r = c.Db->Rows(
        QStringLiteral("SELECT f.ID, f.XH, f.XN, f.XQ, f.XKM, f.MKM, (SELECT g.ID FROM XS_CJ g WHERE g.XH = f.XH AND g.KSLXM = '24' AND "
                       "g.XKM = f.XKM AND g.FXM = f.MKM), (SELECT k.ID FROM XS_KCXX k WHERE k.XH = f.XH AND k.XKM = f.XKM AND "
                       "k.MKM = f.MKM) FROM XS_ZHSJ_XF f JOIN XS_JBXX s ON s.XH = f.XH WHERE s.XXDM = ? AND f.SFSH = '否' "
                       "AND f.XN = ? AND f.XQ = ? ORDER BY f.ID LIMIT 1"),
        {S3, kYear, kTerm});
    // Without a credit to review both runs return this text, so the comparison in the test fails
    // and prints it as the reason.
    if (r.isEmpty())
        return QStringLiteral("没有未审核的模块学分");
    c.Db->Exec(QStringLiteral("UPDATE XS_CJ SET FS = '85' WHERE ID = ?"), {r[0][6]});
    // The blank QQQK is what SF_KCXX_NOTEMPTY judges. The grade is given a score first, so that a
    // missing score is not what decides the answer.
    c.Db->Exec(QStringLiteral("UPDATE XS_KCXX SET QQQK = '' WHERE ID = ?"), {r[0][7]});
    c.Db->Exec(QStringLiteral("UPDATE XS_ZHSJ_XF SET SFSH = '否' WHERE ID = ?"), {r[0][0]});
    const SessionContext admin = c.As(demo::kSchool3Admin);
    // Thirty values by position, without names: the IDs of the grade, the study record and the
    // credit come first, then year, term and pupil. A value added or dropped shifts the ones after
    // it, so the list has to follow the parameters of open_xs_cj_gz_save.
    QVariantList values{r[0][6], r[0][7], r[0][0], r[0][2], r[0][3], r[0][1], "24", r[0][4], QString(), r[0][5], QString(), QString(),
                        admin.FullName, QString(), admin.FullName, QString(), 0, "0", QString(), QString(), QString(),
                        QUuid::createUuid().toString(QUuid::WithoutBraces), QString(), QString(), QString(), QString(), QString(), "-1",
                        QString(), QStringLiteral("是")};
    return c.Outcome(admin, QStringLiteral("open_xs_cj_gz_save"), County::Std(admin, protocol::open_xs_cj_gz_save::Review, values));
}

// A record changed to a value the setting judges: a township or community not in its code table,
// a birth date the identity card does not carry.
Probe RecordChange(const char* field, const QVariant& value)
{
    return [=](const County& c) {
        // The 18-character card is needed for the birth date probe, as that length of number
        // carries a birth date. The township and community probes use the same pupil.
        const QString xh = c.Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' AND GATQM = '0' "
                                                 "AND LENGTH(COALESCE(SFZ, '')) = 18"),
                                  {S1});
        QVariant v = value;
        // An invalid QVariant asks for the derived date. It is taken from the stored one at each
        // run, so the value sent differs from the record even if the run before was saved: 31 May
        // becomes 1 June.
        if (!v.isValid()) // the birth date one day later than the card's
            v = c.Db->Scalar(QStringLiteral("SELECT CSRQ FROM XS_JBXX WHERE XH = ?"), {xh}).toDate().addDays(1);
        return c.Modify(c.As(demo::kSchool1Admin), xh, {{QLatin1String(field), v}});
    };
}

// The test runs Answer twice on one database, with the key at "是" and then at "否". A probe must
// therefore set up again whatever its first run may have used up, and answer with text that
// differs because of the setting and not for some other reason, such as a new GUID or row ID.
struct Reader {
    QString Key;
    Probe Answer; // what the call that reads the key answers
};

// Every key the dialog offers with the call that reads it.
std::vector<Reader> Readers()
{
    using namespace protocol;
    // A key that governs one direction of a transfer shares its procedure with the other direction
    // and differs by operation: open_xs_yd_zx_insert_xqn is probed BySender for "转往县区内" and
    // ByReceiver for "县区内转入". "留级" and "跳级" share one procedure in the same way.
    std::vector<Reader> r{
        {"SF_MOD_BYZS",
         [](const County& c) {
             // The parameters are written out because the template's name stands before the user's
             // values here, an order that Std cannot build.
             const SessionContext s = c.As(demo::kSchool1Admin);
             return c.Outcome(s, QStringLiteral("pub_open_print_template"),
                              {QStringLiteral("byzs"), s.UserKind, s.UserId, s.SXM, S1, "11", "1", kYear, kTerm, "%", "%", "%", "%", "否", "否"});
         }},
        {"SF_NOT_CREATE_XJFH_YW",
         [](const County& c) {
             // Of the new student's row only the second cell is compared, so a difference in
             // another cell cannot pass for the effect of the setting: from "a,b,c" section()
             // takes "b".
             const SessionContext s = c.As(demo::kSchool1Admin);
             return c.Outcome(s, QStringLiteral("open_xs_jbxx"),
                              County::Std(s, open_xs_jbxx::NewStudent,
                                          {QString(), S1, QLatin1String(demo::kHeadTeacherClass), QString(), QString(), QString(), QString(),
                                           QString(), QString(), QString(), QString(), QString()}))
                 .section(QLatin1Char(','), 1, 1);
         }},
        {"SF_NOT_CREATE_XJFH_YE",
         [](const County& c) {
             // The kindergarten's counterpart: the numbers are asked for a class of KG in the
             // current term, and again the second cell alone is compared.
             const SessionContext s = c.As(demo::kKindergartenAdmin);
             const QString bjbh = c.Text(QStringLiteral("SELECT MIN(BJBH) FROM YE_BJ WHERE XXDM = ? AND XN = ? AND XQ = ?"), {KG, kYear, kTerm});
             return c.Outcome(s, QStringLiteral("open_ye_jbxx"),
                              County::Std(s, open_ye_jbxx::NewNumbers, Values<open_ye_jbxx::Proc>{{"school", KG}, {"class", bjbh}}))
                 .section(QLatin1Char(','), 1, 1);
         }},
        {"SF_SFZ_SAME_XBCSRQ", RecordChange("CSRQ", QVariant())},
        {"XZ_SELECT_MB", RecordChange("XZSM", QStringLiteral("没有这个镇"))},
        {"HKSZD_SELECT_MB", RecordChange("HKSZDSM", QStringLiteral("没有这个村"))},
        {"休学", Registration<open_xs_yd_xx_insert::Proc>(open_xs_yd_xx_insert::Register)},
        {"退学", Registration<open_xs_yd_tx_insert::Proc>(open_xs_yd_tx_insert::Register)},
        {"死亡", Registration<open_xs_yd_sw_insert::Proc>(open_xs_yd_sw_insert::Register)},
        {"其它减少", Registration<open_xs_yd_qtjs_insert::Proc>(open_xs_yd_qtjs_insert::Register)},
        {"转往县区内", Registration<open_xs_yd_zx_insert_xqn::Proc>(open_xs_yd_zx_insert_xqn::BySender)},
        {"转往省内", Registration<open_xs_yd_zx_insert_sn::Proc>(open_xs_yd_zx_insert_sn::BySender)},
        {"转往省外", Registration<open_xs_yd_zx_insert_sw_zc::Proc>(open_xs_yd_zx_insert_sw_zc::Register)},
        {"复学", Registration<open_xs_yd_fx_insert::Proc>(open_xs_yd_fx_insert::Register)},
        {"其它增加", Registration<open_xs_yd_qtzj_insert::Proc>(open_xs_yd_qtzj_insert::Register)},
        {"县区内转入", Registration<open_xs_yd_zx_insert_xqn::Proc>(open_xs_yd_zx_insert_xqn::ByReceiver)},
        {"省内转入", Registration<open_xs_yd_zx_insert_sn_jbxx::Proc>(open_xs_yd_zx_insert_sn_jbxx::ByReceiver)},
        {"省外转入", Registration<open_xs_yd_zx_insert_sw_zr::Proc>(open_xs_yd_zx_insert_sw_zr::Register)},
        {"换班(文理分班)", Registration<open_xs_yd_zx_insert_hb::Proc>(open_xs_yd_zx_insert_hb::Move)},
        {"留级", Registration<open_xs_yd_zx_insert_ljtj::Proc>(open_xs_yd_zx_insert_ljtj::Repeat)},
        {"跳级", Registration<open_xs_yd_zx_insert_ljtj::Proc>(open_xs_yd_zx_insert_ljtj::Skip)},
        {"SF_INPUT_XX_BXBZ", SickLeave("BXBZ")},
        {"SF_INPUT_XX_BXJYYY", SickLeave("BXJYYY")},
        {"SF_INPUT_XX_BXBS", SickLeave("BXBS")},
        {"YD_RIGHT_JYJ_SP_ZXX", BureauForCentralSchool},
        {"SF_KC_SAME_XX", FirstCourse(demo::kSchool1Admin, S1, "12", false)},
        {"SF_KC_SAME_CZ", FirstCourse(demo::kSchool2Admin, S2, "22", false)},
        {"SF_KC_SAME_GZ", FirstCourse(demo::kSchool3Admin, S3, "31", false)},
        {"SF_KC_SAME_ZG", FirstCourse(demo::kSchool3Admin, S3, "31", true)},
        {"SF_CJDJ_BYCJ_XX", SecondTermGrade(demo::kSchool1Admin, S1, "16", false)},
        {"SF_CJDJ_BYCJ_CZ", SecondTermGrade(demo::kSchool2Admin, S2, "23", false)},
        {"SF_CJDJ_BYCJ_ZG", SecondTermGrade(demo::kSchool3Admin, S3, "33", true)},
        {"SF_KCXX_NOTEMPTY", ModuleReview},
        {"SF_GZPJ_RESULT_CHECK_1110", EvaluationCheck("open_pj_smys_check", "1110")},
        {"SF_GZPJ_RESULT_CHECK_1100", EvaluationCheck("open_pj_smys_check", "1100")},
        {"SF_GZPJ_RESULT_CHECK_1200", EvaluationCheck("open_pj_smys_check", "1200")},
        {"SF_GZPJ_RESULT_CHECK_1000", EvaluationCheck("open_pj_smys_check", "1000")},
        {"SF_GZPJ_RESULT_CHECK_TNCS", EvaluationCheck("open_pj_ydjk_check", "", "2")},
        {"SF_GZPJ_RESULT_CHECK_2100", EvaluationCheck("open_pj_ydjk_check", "2100")},
        {"SF_GZPJ_RESULT_CHECK_2000", EvaluationCheck("open_pj_ydjk_check", "2000")},
        {"SF_GZPJ_RESULT_CHECK_3100", EvaluationCheck("open_pj_ldjn_check", "3100")},
        {"SF_GZPJ_RESULT_CHECK_3510", EvaluationCheck("open_pj_ldjn_check", "3510")},
        {"SF_GZPJ_RESULT_CHECK_3500", EvaluationCheck("open_pj_ldjn_check", "3500")},
        {"SF_GZPJ_RESULT_CHECK_3400", EvaluationCheck("open_pj_ldjn_check", "3400")},
        {"SF_GZPJ_RESULT_CHECK_3000", EvaluationCheck("open_pj_ldjn_check", "3000")},
        {"SF_GZPJ_RESULT_CHECK_4000", EvaluationCheck("open_pj_tjsj_check", "4000")},
    };
    // Four stages by four fields give sixteen keys. The field fills %1 and the stage %2, so "SFZ"
    // and "XX" make SF_INPUT_SFZ_XX.
    for (const char* stage : {"XX", "CZ", "GZ", "ZG"})
        for (const char* field : {"SFZ", "XZSM", "JHRSJ", "RXFSSM"})
            r.push_back({QStringLiteral("SF_INPUT_%1_%2").arg(QLatin1String(field), QLatin1String(stage)), RequiredFields});
    return r;
}

// The keys no call of the server reads, and why.
const struct {
    // The test reads just the key; the reason beside it is there for whoever maintains the list.
    const char* Key;
    const char* Why;
} kNotReadByTheServer[] = {
    {"IP_LOCAL_1", "客户端登录时记下本县区的服务器地址，连接不上时按内网地址、域名地址、外网IP地址的顺序改用其他地址（登录对话框的测试）"},
    {"IP_LOCAL_2", "同上：由客户端在登录时使用"},
    {"IP_DOMAIN_NAME", "同上：由客户端在登录时使用"},
    {"SF_SFZ_ONLY_11", "省内其他县区的学籍存在各自的服务器上，本县区的服务器无法判断身份证号在全省是否唯一"},
    {"SF_CJLR_XQ1", "设置页上隐藏并注明“暂不可用”：系统没有补录上学期成绩的功能"},
    {"SF_LOCK_PXH", "不在常规设置页上：学校列表锁定排序号后设置，由学校列表的测试检查"},
    {"SF_LOCK_QTDM", "不在常规设置页上：学校列表锁定其他代码后设置，由学校列表的测试检查"},
};

class SettingsReaders : public ProcsTest {
protected:
    // Runs check on the county of each engine (OnBothEngines).
    void OnBothCounties(const std::function<void(const County& c)>& check)
    {
        // A new County is built for each engine, so a probe keeps no pointers from the other. The
        // check returns void, so a failed ASSERT inside it ends that engine's run and not the
        // whole test.
        OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) { check(County{&db, &registry, &resolver}); });
    }
};

// Each key set to "是" and to "否" changes the answer of its reader; the key's stored value is put
// back after it. Every key of the settings is a reader's or an exception's.
TEST_F(SettingsReaders, EverySettingChangesTheAnswerOfTheCallThatReadsIt)
{
    // Built once for both engines: a probe holds no database and gets its County when it is
    // called.
    const std::vector<Reader> readers = Readers();
    QStringList covered;
    for (const Reader& r : readers)
        covered << r.Key;
    for (const auto& e : kNotReadByTheServer)
        covered << QString::fromUtf8(e.Key);
    // Holds in one direction: a registered key that is in neither list is reported by name, and
    // the loop goes on to name the others too. A listed key that is no longer registered does not
    // fail here.
    for (const QString& key : procs::GeneralSettingKeys())
        EXPECT_TRUE(covered.contains(key)) << key.toStdString() << ": no reader and no reason";

    OnBothCounties([&](const County& c) {
        const SessionContext bureau = c.As(demo::kBureauAdmin);
        for (const Reader& r : readers) {
            const QString& key = r.Key;
            SCOPED_TRACE(key.toStdString());
            // Null when the key has no stored value, so that the restore below can leave it unset
            // again instead of storing an empty value.
            const QVariant kept = c.Stored(key);
            QStringList answers;
            for (const char* value : {"是", "否"}) {
                // Saved through the bureau's own call and not with Set, so each key must also be
                // accepted there with both values. An empty outcome is the success; a refusal is
                // printed.
                const QString saved = c.Outcome(bureau, QStringLiteral("pub_save_sys_Config"), {key, QString::fromUtf8(value)});
                EXPECT_TRUE(saved.isEmpty()) << saved.toStdString();
                answers << r.Answer(c);
            }
            // When the answers are equal, the text both runs gave is printed. It often shows the
            // cause, for example a refusal that came before the setting was looked at.
            EXPECT_TRUE(answers[0] != answers[1]) << answers[0].toStdString();
            // Restores the setting alone; what the probes changed in other tables stays for the
            // keys that follow.
            c.Set(key, kept.isNull() ? QString() : kept.toString());
        }
    });
}

// Both entry pages list a graduating class's second-term grade whichever type the setting keeps
// it under; a store from either page keeps the one row, moved to the type the setting now names,
// and a delete from either page takes it.
TEST_F(SettingsReaders, BothEntryPagesFindAGraduatingClassesSecondTermGradeUnderEitherType)
{
    const char* admin = demo::kSchool1Admin;
    OnBothCounties([&](const County& c) {
        const GraduatingClass g = SecondTermOf(c, S1, "16", false);
        const SessionContext s = c.As(admin);
        // The whole listing is returned as text, so two pages can be compared at once; the exam
        // type is the only thing that differs between them.
        const auto listed = [&](const char* exam) {
            return c.Outcome(s, QStringLiteral("open_xs_cj"),
                             County::Std(s, protocol::open_xs_cj::CourseGrades,
                                         protocol::Values<protocol::open_xs_cj::Proc>{{"school", S1}, {"year", kYear}, {"term", kSecondTerm},
                                                                                       {"class", g.Bjbh}, {"exam", QLatin1String(exam)},
                                                                                       {"course", g.Xkm}}));
        };
        // If the store was refused, id holds the refusal, which converts to 0 instead of a stored
        // row's number. The ASSERT below then fails and prints the refusal.
        const auto typeOf = [&](const QString& id) { return c.Text(QStringLiteral("SELECT KSLXM FROM XS_CJ WHERE ID = ?"), {id.toLongLong()}); };
        // Counts without regard to KSLXM, so a second row left under the other type would show up
        // as 2.
        const auto rows = [&] {
            return c.Text(QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XH = ? AND XN = ? AND XQ = ? AND XKM = ? AND FXM = '*'"),
                          {g.Xh, kYear, kSecondTerm, g.Xkm});
        };

        c.Set(QStringLiteral("SF_CJDJ_BYCJ_XX"), QStringLiteral("是"));
        // Entered on the page of type "10", yet expected under "23", because the setting now keeps
        // the second term's grade as a graduation grade.
        const QString id = StoreSecondTermGrade(c, admin, g, "10");
        ASSERT_EQ(typeOf(id), QStringLiteral("23")) << id.toStdString();
        EXPECT_EQ(listed("10"), listed("23"));
        // The equality above would also hold for two empty listings; finding the score 88 shows
        // that the grade is really listed.
        EXPECT_TRUE(listed("10").contains(QStringLiteral("88")));

        // Switched to term grades: still listed on both pages, and stored again as a term grade.
        c.Set(QStringLiteral("SF_CJDJ_BYCJ_XX"), QStringLiteral("否"));
        // Changing the setting does not move the stored row, which still has type "23" here, so
        // the listing has to find it under either type.
        EXPECT_EQ(listed("10"), listed("23"));
        // Sent from page "23" with the row's ID while the setting names "10". Getting the same ID
        // back shows that the row was updated and not replaced by a new one.
        EXPECT_EQ(StoreSecondTermGrade(c, admin, g, "23", id), id);
        EXPECT_EQ(typeOf(id), QStringLiteral("10"));
        EXPECT_EQ(rows(), QStringLiteral("1"));

        // Deleted from the graduation grades' page although it stands as a term grade now.
        EXPECT_EQ(c.Outcome(s, QStringLiteral("open_xs_cj_save"),
                            County::Std(s, protocol::open_xs_cj_save::Delete,
                                        protocol::open_xs_cj_save::Values{{"ID", id}, {"XN", kYear}, {"XQ", kSecondTerm}, {"KSLXM", "23"}})),
                  id);
        EXPECT_EQ(rows(), QStringLiteral("0"));
        // A class that does not graduate keeps each type to itself.
        const QString termGrade = c.Text(QStringLiteral("SELECT MIN(c.ID) FROM XS_CJ c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.XXDM = ? "
                                                        "AND c.KSLXM = '10' AND c.XN = ? AND c.XQ = ?"),
                                         {S1, kYear, kTerm});
        // The grade belongs to the first term and has type "10", so a delete sent as type "23"
        // must be refused. This is the counterpart of the delete above, which was accepted across
        // types for the graduating class.
        EXPECT_TRUE(c.Outcome(s, QStringLiteral("open_xs_cj_save"),
                              County::Std(s, protocol::open_xs_cj_save::Delete,
                                          protocol::open_xs_cj_save::Values{{"ID", termGrade}, {"XN", kYear}, {"XQ", kTerm}, {"KSLXM", "23"}}))
                        .contains(QStringLiteral("不属于所选的考试类型")));
    });
}

} // namespace

} // namespace settings_readers_tests
