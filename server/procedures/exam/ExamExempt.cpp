// The exam-exempt schools' own scores (970000): the two entry tables HK_MK_FS1/HK_MK_FS2 with
// their change sets, the proofreading and import reads, the band rows HK_MK_DDFSD and the
// grading of the proofread totals into the candidates' letters. The three procedures carry no
// standard head: the caller's rights and scope are the session's, every school named must be an
// exempt one (SFMK "是") of the caller's scope, and the entry table is one of the two, never a
// name from the request.
#include "protocol/ExamExempt.h"
#include "server/procedures/exam/Exam.h"

#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace server::procs {

namespace exam {

namespace {

const QString kFirst = QLatin1String(protocol::open_hk_mkdf::kFirstEntry);
const QString kSecond = QLatin1String(protocol::open_hk_mkdf::kSecondEntry);
const QString kBands = QLatin1String(protocol::open_hk_mkcjhd::kBandTable);
const QString kCandidates = QLatin1String(records::kProficiency);

} // namespace

// ---- Score texts

bool IsScoreText(const QString& text)
{
    return protocol::mkscores::IsScoreText(text);
}

QString CanonicalScore(const QString& text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('-')))
        return text;
    return CanonicalScoreOf(text.toDouble());
}

QString CanonicalScoreOf(double value)
{
    return QString::number(value, 'g', 15);
}

ExemptScore CheckExemptScores(const QString& kg, const QString& zg, const QString& zf)
{
    for (const QString* t : {&zf, &kg, &zg}) {
        if (!IsScoreText(*t))
            throw AppError(QString::fromUtf8(protocol::mkscores::kWrongScore));
    }
    for (const QString* t : {&kg, &zg}) {
        if (!t->startsWith(QLatin1Char('-')) && t->toDouble() > kExemptMaxScore)
            throw AppError(QStringLiteral("分数不能大于最大分，请重新输入"));
    }
    ExemptScore s{kg, zg, CanonicalScore(zf)};
    // The entry page refuses by the same rule before it sends.
    if (const auto mismatch = protocol::mkscores::TotalMismatch(kg, zg, zf))
        throw AppError(*mismatch);
    if (const auto total = protocol::mkscores::TotalOfParts(kg, zg))
        s.Total = *total;
    if (!s.Total.startsWith(QLatin1Char('-')) && s.Total.toDouble() > kExemptMaxScore)
        throw AppError(QStringLiteral("总分不能大于%1").arg(kExemptMaxScore));
    return s;
}

// ---- Bands

QString BandLetter(const ExemptBands& b, const QString& total)
{
    if (total.isEmpty() || total.startsWith(QLatin1Char('-')))
        return QString();
    const double t = total.toDouble();
    return t >= b.A ? QStringLiteral("A") : t >= b.B ? QStringLiteral("B") : t >= b.C ? QStringLiteral("C") : QStringLiteral("E");
}

ExemptBands CheckBandRows(const QList<QVariantList>& rows)
{
    static const QString wrong = QStringLiteral("分数线不正确，请重新输入！");
    // DDM, ZGF, ZDF of exactly the four bands, each from its cut-off down to the next one's.
    QMap<QString, QPair<int, int>> bands;
    for (const QVariantList& r : rows)
        bands.insert(TextOf(r.value(0)).trimmed(), {r.value(1).toInt(), r.value(2).toInt()});
    if (rows.size() != 4 || bands.size() != 4)
        throw AppError(wrong);
    const ExemptBands b{bands.value(QStringLiteral("A")).second, bands.value(QStringLiteral("B")).second,
                        bands.value(QStringLiteral("C")).second};
    const QList<QPair<QString, QPair<int, int>>> expected{{QStringLiteral("A"), {100, b.A}},
                                                          {QStringLiteral("B"), {b.A - 1, b.B}},
                                                          {QStringLiteral("C"), {b.B - 1, b.C}},
                                                          {QStringLiteral("E"), {b.C - 1, 0}}};
    for (const auto& [letter, range] : expected) {
        if (!bands.contains(letter) || bands.value(letter) != range)
            throw AppError(wrong);
    }
    if (!(0 <= b.C && b.C <= b.B && b.B <= b.A && b.A <= 100))
        throw AppError(wrong);
    return b;
}

namespace {

namespace df = protocol::open_hk_mkdf;
namespace jd = protocol::open_hk_mkfsjd;
namespace hd = protocol::open_hk_mkcjhd;

inline constexpr int kExemptNode = 970000; // 免考学校成绩登记
inline constexpr int kMaxWindow = 999;
inline constexpr const char* kNotYours = "会考学校代码%1不是您可以处理免考成绩的学校";

QString Trimmed(const QVariant& v) { return TextOf(v).trimmed(); }

// Who may change or remove a stored score row, by a change set or by the import alike: a school
// user only the rows he entered (enteredBy, as stored), an administrator any.
void RequireMayChangeScore(const SessionContext& session, const QString& enteredBy)
{
    if (protocol::IsSchoolUser(session.UserKind) && enteredBy != session.FullName)
        throw AppError(QStringLiteral("您不能对成绩进行修改，只有学校管理员或录入该成绩的用户(%1)才能修改").arg(enteredBy));
}

// An exempt school's exam school code: in the caller's scope and exempt, else refused.
QString RequireExemptCode(Store& db, const SessionContext& session, const QString& xxdm)
{
    rights::RequireSchoolScope(db, session, xxdm);
    const QList<QVariantList> r = db.Rows(QStringLiteral("SELECT XXDM, SFMK FROM %1 WHERE XJXXDM = ?").arg(SchoolViewSql()), {xxdm});
    const QString code = TextOf(r.value(0).value(0));
    if (code.size() != 6 || TextOf(r.value(0).value(1)) != Yes())
        throw AppError(QStringLiteral("学校%1不是免考学校，不能处理免考成绩").arg(Shown(xxdm)));
    return code;
}

// The same for an exam school code (a number's characters 3 to 8, a band row's HKXXDM).
void RequireExemptExamCode(Store& db, const SessionContext& session, const QString& code)
{
    RequireExemptCode(db, session, RequireExamSchool(db, session, code, kNotYours));
}

// The candidates of a subject at an exam school: registered in it, or graded in it already (a
// graded candidate's state is "sat", his scores stay correctable).
struct CandidateFilter {
    QString Sql; // "FROM ... c WHERE ..."
    QVariantList Binds;
};
CandidateFilter Candidates(const QString& code, const QString& xkm, const QString& category)
{
    const bool composite = xkm == QLatin1String("999");
    CandidateFilter f;
    f.Sql = QStringLiteral("FROM %1 c WHERE SUBSTR(c.KH, 3, 6) = ? AND COALESCE(c.SFKH, '') <> ? AND ((c.KSCS_%2 = 3%3) OR EXISTS "
                           "(SELECT 1 FROM %4 g WHERE g.KH = c.KH AND g.XKM = ? AND g.ZXZHLB = ? AND g.ISJD = '1'))")
                .arg(kCandidates, xkm, composite ? QStringLiteral(" AND c.ZXZHLB = ?") : QString(), kFirst);
    f.Binds = {code, Yes()};
    if (composite)
        f.Binds << category;
    f.Binds << xkm << category;
    return f;
}

bool IsCandidate(Store& db, const QString& kh, const QString& xkm, const QString& category)
{
    const CandidateFilter f = Candidates(kh.mid(2, 6), xkm, category);
    return !db.Scalar(QStringLiteral("SELECT 1 %1 AND c.KH = ?").arg(f.Sql), f.Binds + QVariantList{kh}).isNull();
}

bool IsAbsent(Store& db, const QString& kh, const QString& xkm, const QString& category)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM HK_QKXX WHERE KH = ? AND XKM = ? AND ZXZHLB = ? AND XN = ? AND XQ = ?"),
                      {kh, xkm, category, Setting(db, QLatin1String(core::kCfgSchoolYear)), Setting(db, QLatin1String(core::kCfgTerm))})
                .isNull();
}

QString EntryTable(const QString& requested)
{
    if (requested.compare(kFirst, Qt::CaseInsensitive) == 0)
        return kFirst;
    if (requested.compare(kSecond, Qt::CaseInsensitive) == 0)
        return kSecond;
    throw AppError(QStringLiteral("免考成绩表%1不正确").arg(Shown(requested)));
}

// Binds as many "?" as values, for a list of numbers.
QString Marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

QVariantList Values(const QStringList& texts)
{
    QVariantList v;
    for (const QString& t : texts)
        v << t;
    return v;
}

// The numbers a room of the subject at the exam school seats this term.
QStringList RoomNumbers(Store& db, const QString& code, const QString& xkm, const QString& category, const QString& room,
                        const QString& member)
{
    const QString by = member.isEmpty() ? QStringLiteral("SCBH = ?") : QStringLiteral("(',' || KSLB || ',') LIKE ?");
    const QString kslb = TextOf(db.Scalar(QStringLiteral("SELECT KSLB FROM HK_SC_ZKXX WHERE HKXXDM = ? AND XKM = ? AND ZXZHLB = ? AND XN = ? "
                                                         "AND XQ = ? AND %1")
                                              .arg(by),
                                          {code, xkm, category, Setting(db, QLatin1String(core::kCfgSchoolYear)),
                                           Setting(db, QLatin1String(core::kCfgTerm)),
                                           member.isEmpty() ? room : QStringLiteral("%,") + member + QStringLiteral(",%")}));
    return kslb.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

struct EntryCall {
    QString Code, Xkm, Category;
};

EntryCall EntryOf(const ProcCall& call)
{
    EntryCall e{QString(), call.Text("subject").trimmed(), call.Text("category").trimmed()};
    RequireSubject(e.Xkm, e.Category);
    e.Code = RequireExemptCode(call.Db, call.Session, call.Text("school").trimmed());
    return e;
}

// The subjects the caller's exempt schools chose this term, keyed by code and category.
QByteArray SubjectList(const ProcCall& call)
{
    Store& db = call.Db;
    QStringList codes;
    const QString school = call.Text("school").trimmed();
    if (!school.isEmpty() || protocol::IsSchool(call.Session.UserKind)) {
        codes << RequireExemptCode(db, call.Session, school.isEmpty() ? call.Session.XXDM : school);
    } else {
        for (const QString& xxdm : rights::SchoolScope(db, call.Session)) {
            const QList<QVariantList> r = db.Rows(QStringLiteral("SELECT XXDM, SFMK FROM %1 WHERE XJXXDM = ?").arg(SchoolViewSql()), {xxdm});
            if (TextOf(r.value(0).value(0)).size() == 6 && TextOf(r.value(0).value(1)) == Yes())
                codes << TextOf(r.value(0).value(0));
        }
    }
    if (codes.isEmpty())
        codes << QString();
    const QString shown = QStringLiteral("CASE WHEN c.XKM = '999' AND c.ZXZHLB = '1' THEN '997' WHEN c.XKM = '999' AND c.ZXZHLB = '2' "
                                         "THEN '998' ELSE c.XKM END");
    return db.QueryPacket(QStringLiteral("SELECT DISTINCT COALESCE(m.HKXKSM, c.XKM) AS XKSM, c.XKM || c.ZXZHLB AS XKM FROM hk_xx_xk c "
                                         "LEFT JOIN MB_HKXK m ON m.HKXKM = %1 WHERE c.HKXXDM IN (%2) AND c.XN = ? AND c.XQ = ? "
                                         "AND COALESCE(c.SFJYJ, '') <> ? ORDER BY 2")
                              .arg(shown, Marks(codes.size())),
                          Values(codes) + QVariantList{Setting(db, QLatin1String(core::kCfgSchoolYear)),
                                                       Setting(db, QLatin1String(core::kCfgTerm)), Yes()});
}

ProcResult OpenEntry(const ProcCall& call)
{
    const int op = call.Int("operation");
    if (op == df::Subjects)
        return ProcResult::FromPacket(SubjectList(call));
    const EntryCall e = EntryOf(call);
    const QString table = EntryTable(call.Text("table").trimmed());
    Store& db = call.Db;
    const QString number = call.Text("number").trimmed();
    const CandidateFilter f = Candidates(e.Code, e.Xkm, e.Category);
    QStringList numbers;
    switch (op) {
    case df::WindowRows:
    case df::WindowStored: {
        const int count = std::clamp(call.Int("count"), 0, kMaxWindow);
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT c.KH %1 AND c.KH >= ? ORDER BY c.KH LIMIT %2").arg(f.Sql).arg(count),
                                             f.Binds + QVariantList{number}))
            numbers << TextOf(r.value(0));
        break;
    }
    case df::RoomOfRows:
    case df::RoomOfStored:
        numbers = RoomNumbers(db, e.Code, e.Xkm, e.Category, QString(), number);
        break;
    case df::RoomRows:
    case df::RoomStored:
        numbers = RoomNumbers(db, e.Code, e.Xkm, e.Category, call.Text("room").trimmed(), QString());
        break;
    default:
        throw AppError(QStringLiteral("过程open_hk_mkdf不支持操作%1").arg(op));
    }
    const QString in = QStringLiteral(" AND c.KH IN (%1)").arg(numbers.isEmpty() ? QStringLiteral("''") : Marks(numbers.size()));
    if (op == df::WindowStored || op == df::RoomOfStored || op == df::RoomStored)
        return ProcResult::FromPacket(
            db.QueryPacket(QStringLiteral("SELECT s.KH AS kh, s.XKM AS xkm, s.ZXZHLB AS zxzhlb, s.CJ_KG, s.CJ_ZG, s.ZF AS zf, s.XN, s.XQ, "
                                          "s.LRR AS lrr, s.LRRQ AS lrrq, s.XGR AS xgr, s.XGRQ AS xgrq FROM %1 s JOIN %2 c ON c.KH = s.KH "
                                          "WHERE s.XKM = ? AND s.ZXZHLB = ?%3 ORDER BY s.KH")
                               .arg(table, kCandidates, in),
                           QVariantList{e.Xkm, e.Category} + Values(numbers)));
    // A candidate without a stored score is the caller's to enter; one registered absent shows
    // "-1" in every score and cannot be changed.
    return ProcResult::FromPacket(db.QueryPacket(
        QStringLiteral("SELECT c.KH, c.XM, COALESCE(s.CJ_KG, %4) AS CJ_KG, COALESCE(s.CJ_ZG, %4) AS CJ_ZG, COALESCE(s.ZF, %4) AS ZF, "
                       "CASE WHEN q.KH IS NULL THEN '' ELSE '1' END AS Hold, COALESCE(s.LRR, ?) AS lrr, s.LRRQ AS lrrq, "
                       "s.XGR AS xgr, s.XGRQ AS xgrq FROM %1 c LEFT JOIN %2 s ON s.KH = c.KH AND s.XKM = ? AND s.ZXZHLB = ? "
                       "LEFT JOIN HK_QKXX q ON q.KH = c.KH AND q.XKM = ? AND q.ZXZHLB = ? AND q.XN = ? AND q.XQ = ? "
                       "WHERE c.KH IN (%3) ORDER BY c.KH")
            .arg(kCandidates, table, numbers.isEmpty() ? QStringLiteral("''") : Marks(numbers.size()),
                 QStringLiteral("CASE WHEN q.KH IS NULL THEN '' ELSE '-1' END")),
        QVariantList{call.Session.FullName, e.Xkm, e.Category, e.Xkm, e.Category, Setting(db, QLatin1String(core::kCfgSchoolYear)),
                     Setting(db, QLatin1String(core::kCfgTerm))}
            + Values(numbers)));
}

QString StoredColumns()
{
    return QStringLiteral("s.KH AS kh, s.XKM AS xkm, s.ZXZHLB AS zxzhlb, s.CJ_KG, s.CJ_ZG, s.ZF AS zf, s.XN, s.XQ, s.ISJD, s.JDR, s.JDRQ, "
                          "s.LRR AS lrr, s.LRRQ AS lrrq, s.XGR AS xgr, s.XGRQ AS xgrq");
}

QByteArray StoredRows(Store& db, const QString& table, const EntryCall& e)
{
    return db.QueryPacket(QStringLiteral("SELECT %1 FROM %2 s WHERE SUBSTR(s.KH, 3, 6) = ? AND s.XKM = ? AND s.ZXZHLB = ? ORDER BY s.KH")
                              .arg(StoredColumns(), table),
                          {e.Code, e.Xkm, e.Category});
}

// Op 9: the workbook's final scores of a subject, in place of the double entry: each number the
// school's registered candidate, each row's scores checked as an entry's, stored in HK_MK_FS1 as
// proofread by the importer (a stored row keeps who entered it). The only way a first entry
// stands proofread alone. All rows or none.
void ImportScores(const ProcCall& call, const EntryCall& e)
{
    Store& db = call.Db;
    const SessionContext& session = call.Session;
    const QStringList lines = call.Text("rows").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > protocol::open_hk_mkfsjd::kMaxImportRows)
        throw AppError(QStringLiteral("一次最多导入%1条成绩，请分批导入").arg(protocol::open_hk_mkfsjd::kMaxImportRows));
    const QVariant today = Today(db);
    const QString pairWhere = QStringLiteral("KH = ? AND XKM = ? AND ZXZHLB = ?");
    QSet<QString> seen;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        const QString kh = cells.value(0).trimmed();
        if (kh.isEmpty())
            continue;
        if (const auto refusal = protocol::mkscores::ImportNumberRefusal(kh, e.Code))
            throw AppError(*refusal);
        if (seen.contains(kh))
            throw AppError(QStringLiteral("考号为（%1）的考生重复,请校对后再导入").arg(kh));
        seen.insert(kh);
        const ExemptScore score = CheckExemptScores(cells.value(1).trimmed(), cells.value(2).trimmed(), cells.value(3).trimmed());
        if (!IsCandidate(db, kh, e.Xkm, e.Category))
            throw AppError(QStringLiteral("考生基本信息中不存在考号为（%1）的考生").arg(kh));
        const bool absent = IsAbsent(db, kh, e.Xkm, e.Category);
        if (absent && (score.Total != QLatin1String("-1") || (!score.Objective.isEmpty() && score.Objective != QLatin1String("-1"))
                       || (!score.Subjective.isEmpty() && score.Subjective != QLatin1String("-1"))))
            throw AppError(QStringLiteral("不能对缺考的考生进行修改操作！"));
        const QVariantList key{kh, e.Xkm, e.Category};
        const QList<QVariantList> stored =
            db.Rows(QStringLiteral("SELECT CJ_KG, CJ_ZG, ZF, LRR FROM %1 WHERE %2").arg(kFirst, pairWhere), key);
        if (!stored.isEmpty())
            RequireMayChangeScore(session, Trimmed(stored[0][3]));
        const QVariant kg = score.Objective.isEmpty() ? QVariant() : QVariant(score.Objective);
        const QVariant zg = score.Subjective.isEmpty() ? QVariant() : QVariant(score.Subjective);
        if (stored.isEmpty()) {
            db.Exec(QStringLiteral("INSERT INTO %1 (KH, XKM, ZXZHLB, CJ_KG, CJ_ZG, ZF, XN, XQ, ISJD, JDR, JDRQ, LRR, LRRQ) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '1', ?, ?, ?, ?)")
                        .arg(kFirst),
                    key + QVariantList{kg, zg, score.Total, Setting(db, QLatin1String(core::kCfgSchoolYear)),
                                       Setting(db, QLatin1String(core::kCfgTerm)), session.FullName, today, session.FullName, today});
            WriteChangeLog(db, session, kFirst, kh, QStringLiteral("I"),
                           {{QStringLiteral("ZF"), QVariant(), score.Total}, {QStringLiteral("ISJD"), QVariant(), QStringLiteral("1")}});
        } else {
            db.Exec(QStringLiteral("UPDATE %1 SET CJ_KG = ?, CJ_ZG = ?, ZF = ?, ISJD = '1', JDR = ?, JDRQ = ?, XGR = ?, XGRQ = ? WHERE %2")
                        .arg(kFirst, pairWhere),
                    QVariantList{kg, zg, score.Total, session.FullName, today, session.FullName, today} + key);
            WriteChangeLog(db, session, kFirst, kh, QStringLiteral("U"),
                           {{QStringLiteral("ZF"), stored[0][2], score.Total}, {QStringLiteral("ISJD"), QVariant(), QStringLiteral("1")}});
        }
        // A second entry that holds another total no longer stands proofread against this one.
        db.Exec(QStringLiteral("UPDATE %1 SET ISJD = NULL, JDR = NULL, JDRQ = NULL WHERE %2 AND ISJD = '1' AND COALESCE(ZF, '') <> ?")
                    .arg(kSecond, pairWhere),
                key + QVariantList{score.Total});
    }
}

ProcResult OpenProofreading(const ProcCall& call)
{
    const EntryCall e = EntryOf(call);
    Store& db = call.Db;
    const CandidateFilter f = Candidates(e.Code, e.Xkm, e.Category);
    switch (call.Int("operation")) {
    case jd::Compare:
    case jd::CompareTotals:
        return ProcResult::FromPacket(
            db.QueryPacket(QStringLiteral("SELECT c.KH, a.CJ_KG AS kg1, a.CJ_ZG AS zg1, a.ZF AS zf1, b.CJ_KG AS kg2, b.CJ_ZG AS zg2, "
                                          "b.ZF AS zf2, a.ISJD AS isjd FROM %1 c LEFT JOIN %2 a ON a.KH = c.KH AND a.XKM = ? AND a.ZXZHLB = ? "
                                          "LEFT JOIN %3 b ON b.KH = c.KH AND b.XKM = ? AND b.ZXZHLB = ? WHERE c.KH IN (SELECT c.KH %4) "
                                          "ORDER BY c.KH")
                               .arg(kCandidates, kFirst, kSecond, f.Sql),
                           QVariantList{e.Xkm, e.Category, e.Xkm, e.Category} + f.Binds));
    case jd::FirstRows:
    case jd::FirstTotals:
    case jd::ImportRows:
        return ProcResult::FromPacket(StoredRows(db, kFirst, e));
    case jd::SecondRows:
    case jd::SecondTotals:
        return ProcResult::FromPacket(StoredRows(db, kSecond, e));
    case jd::Registered:
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT c.KH AS kh, c.XM AS xm %1 ORDER BY c.KH").arg(f.Sql), f.Binds));
    case jd::Import:
        ImportScores(call, e);
        // A subject graded already is graded again with the import: no letter stays of a total
        // the import replaced.
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 c JOIN %2 f ON f.KH = c.KH WHERE SUBSTR(c.KH, 3, 6) = ? AND f.XKM = ? "
                                      "AND f.ZXZHLB = ? AND COALESCE(c.%3, '') <> '' LIMIT 1")
                           .arg(kCandidates, kFirst, QStringLiteral("DD_") + e.Xkm),
                       {e.Code, e.Xkm, e.Category})
                 .isNull())
            GradeExemptSubject(db, &call.Session, e.Code, e.Xkm, e.Category);
        return ProcResult::FromPacket(StoredRows(db, kFirst, e));
    default:
        throw AppError(QStringLiteral("过程open_hk_mkfsjd不支持操作%1").arg(call.Text("operation")));
    }
}

// The letter column and state column of a subject: declared subjects only (RequireSubject).
QString LetterColumn(const QString& xkm) { return QStringLiteral("DD_") + xkm; }
QString StateColumn(const QString& xkm) { return QStringLiteral("KSCS_") + xkm; }

// The proofread totals of the subject at the exam school, as SQL over HK_MK_FS1 f.
QString ProofreadWhere() { return QStringLiteral("SUBSTR(f.KH, 3, 6) = ? AND f.XKM = ? AND f.ZXZHLB = ? AND f.ISJD = '1'"); }

// The letter a proofread total earns, in SQL: none for "-1" and "-2".
QString LetterCase()
{
    return QStringLiteral("CASE WHEN f.ZF IN ('-1', '-2') THEN '' WHEN CAST(f.ZF AS REAL) >= ? THEN 'A' WHEN CAST(f.ZF AS REAL) >= ? "
                          "THEN 'B' WHEN CAST(f.ZF AS REAL) >= ? THEN 'C' ELSE 'E' END");
}

ExemptBands StoredBands(Store& db, const QString& code, const QString& xkm, const QString& category)
{
    return CheckBandRows(db.Rows(QStringLiteral("SELECT DDM, ZGF, ZDF FROM %1 WHERE HKXXDM = ? AND XKM = ? AND ZXZHLB = ?").arg(kBands),
                                 {code, xkm, category}));
}

ProcResult OpenGrading(const ProcCall& call)
{
    const EntryCall e = EntryOf(call);
    Store& db = call.Db;
    switch (call.Int("operation")) {
    case hd::Grade:
        GradeExemptSubject(db, &call.Session, e.Code, e.Xkm, e.Category);
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT 1 AS OK")));
    case hd::Bands:
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT XKM, ZXZHLB, HKXXDM, DDM, ZGF, ZDF, LRR, LRRQ, XGR, XGRQ, XN, XQ "
                                                                    "FROM %1 WHERE HKXXDM = ? AND XKM = ? AND ZXZHLB = ? ORDER BY DDM")
                                                         .arg(kBands),
                                                     {e.Code, e.Xkm, e.Category}));
    case hd::Distribution: {
        // The share of the proofread totals from n up to below n + 1, and of those at n or above
        // (what a cut-off at n would put into its band and above), in per cent.
        const int n = call.Int("number");
        if (n < 0 || n > 100)
            throw AppError(QStringLiteral("总分%1不正确").arg(n));
        const QList<QVariantList> r = db.Rows(
            QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN CAST(f.ZF AS REAL) >= ? AND (CAST(f.ZF AS REAL) < ? OR ? = 100) THEN 1 ELSE 0 END), "
                           "SUM(CASE WHEN CAST(f.ZF AS REAL) >= ? THEN 1 ELSE 0 END) FROM %1 f WHERE %2 AND f.ZF NOT IN ('', '-1', '-2')")
                .arg(kFirst, ProofreadWhere()),
            {n, n + 1, n, n, e.Code, e.Xkm, e.Category});
        const double all = r.value(0).value(0).toDouble();
        const auto share = [&](int i) { return all > 0 ? std::round(r.value(0).value(i).toDouble() * 10000.0 / all) / 100.0 : 0.0; };
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("ZF"), ColumnType::Integer), Field(QStringLiteral("BL"), ColumnType::Float),
                                                  Field(QStringLiteral("LJBL"), ColumnType::Float)},
                                             {ColumnType::Integer, ColumnType::Float, ColumnType::Float}, {{n, share(1), share(2)}}));
    }
    case hd::Results:
        return ProcResult::FromPacket(SelectPacket(
            db,
            {{QStringLiteral("f.KH"), QStringLiteral("KH"), ColumnType::Text, 12},
             {QStringLiteral("c.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
             {QStringLiteral("CASE WHEN f.ZF IN ('', '-1', '-2') THEN NULL ELSE CAST(f.ZF AS REAL) END"), QStringLiteral("ZF"), ColumnType::Float},
             {QStringLiteral("c.") + LetterColumn(e.Xkm), QStringLiteral("DD"), ColumnType::Text, 1}},
            QStringLiteral("FROM %1 f JOIN %2 c ON c.KH = f.KH WHERE %3 ORDER BY f.KH").arg(kFirst, kCandidates, ProofreadWhere()),
            {e.Code, e.Xkm, e.Category}));
    default:
        throw AppError(QStringLiteral("过程open_hk_mkcjhd不支持操作%1").arg(call.Text("operation")));
    }
}

// ---- Change sets

QString ValueText(const RowValues& v, const char* column) { return Trimmed(v.value(QLatin1String(column))); }

// A score row of either entry table: an exempt school's candidate of the subject, checked scores
// stored canonical, the term and every stamp the server's (who and when, by its own date); a
// school user changes only his own scores, or proofreads another's to scores one of the two
// entries holds, and an absent candidate's row holds nothing but his absence. A row is proofread
// (ISJD "1") only when the proofreading asks for it and the other entry holds the same total;
// then both rows are marked, and a change of either takes both marks away. A total settled alone
// takes the parts of the entry that holds it. A first entry alone stands proofread only through
// the server's own workbook import.
void CheckScoreRow(Store& db, const SessionContext& session, const QString& table, const ChangeRow& row)
{
    const bool insert = row.Kind == ukInsert;
    const RowValues& key = insert ? row.NewValues : row.OldValues;
    const QString kh = ValueText(key, "KH"), xkm = ValueText(key, "XKM"), category = ValueText(key, "ZXZHLB");
    RequireSubject(xkm, category);
    if (kh.size() != 12)
        throw AppError(QStringLiteral("考号(%1)不为12位").arg(Shown(kh)));
    RequireExemptExamCode(db, session, kh.mid(2, 6));
    if (row.Kind == ukModify) {
        for (const char* c : {"KH", "XKM", "ZXZHLB"}) {
            if (row.NewValues.contains(QLatin1String(c)) && ValueText(row.NewValues, c) != ValueText(row.OldValues, c))
                throw AppError(QStringLiteral("不能修改成绩的考号和科目"));
        }
    }
    const bool absent = IsAbsent(db, kh, xkm, category);
    const QString other = table == kFirst ? kSecond : kFirst;
    const QString pairWhere = QStringLiteral("KH = ? AND XKM = ? AND ZXZHLB = ?");
    const QVariantList pairKey{kh, xkm, category};
    // The scores each entry holds (CJ_KG, CJ_ZG, ZF): the proofreading settles one of them.
    const QString scoresSql = QStringLiteral("SELECT CJ_KG, CJ_ZG, ZF FROM %1 WHERE %2");
    const QList<QVariantList> pair = db.Rows(scoresSql.arg(other, pairWhere), pairKey);
    const QList<QVariantList> mine = insert ? QList<QVariantList>() : db.Rows(scoresSql.arg(table, pairWhere), pairKey);
    const RowValues& v = row.NewValues;
    const auto after = [&](const char* c) {
        return v.contains(QLatin1String(c)) ? ValueText(v, c) : ValueText(row.OldValues, c);
    };
    const bool partsChange = insert || ChangesColumn(row, QStringLiteral("CJ_KG")) || ChangesColumn(row, QStringLiteral("CJ_ZG"));
    const bool settling = row.Kind != ukDelete && after("ISJD") == QLatin1String("1");
    QString kg = after("CJ_KG"), zg = after("CJ_ZG");
    // 仅校对总分 settles the total alone: the parts are those of the entry that holds it (none
    // when neither does), so that they stay its parts.
    const QVariantList* holder = nullptr;
    bool partsTaken = false;
    if (settling && !partsChange && ChangesColumn(row, QStringLiteral("ZF")) && IsScoreText(after("ZF"))) {
        const QString total = CanonicalScore(after("ZF"));
        for (const QList<QVariantList>* entry : {&mine, &pair}) {
            if (!holder && !entry->isEmpty() && CanonicalScore(Trimmed(entry->value(0).value(2))) == total)
                holder = &entry->at(0);
        }
        kg = holder ? Trimmed(holder->value(0)) : QString();
        zg = holder ? Trimmed(holder->value(1)) : QString();
        partsTaken = kg != after("CJ_KG") || zg != after("CJ_ZG");
    }
    if (!insert) {
        // An absent candidate's row stays: it may be proofread, never changed or removed.
        if (absent && row.Kind == ukDelete)
            throw AppError(QStringLiteral("不能对缺考的考生进行修改操作！"));
        // A clerk proofreads another clerk's entry: he settles only scores one of the entries holds.
        const auto held = [&](const QString& value, int column) {
            for (const QList<QVariantList>* entry : {&mine, &pair}) {
                if (!entry->isEmpty() && CanonicalScore(Trimmed(entry->value(0).value(column))) == CanonicalScore(value))
                    return true;
            }
            return false;
        };
        const bool proofread = settling && (partsChange ? held(kg, 0) && held(zg, 1) : !ChangesColumn(row, QStringLiteral("ZF")) || holder);
        if (!proofread)
            RequireMayChangeScore(session, ValueText(row.OldValues, "LRR"));
    } else if (!IsCandidate(db, kh, xkm, category)) {
        throw AppError(QStringLiteral("考号为（%1）的考生没有报考该科目").arg(kh));
    }
    const auto markOther = [&](bool on) {
        if (on)
            db.Exec(QStringLiteral("UPDATE %1 SET ISJD = '1', JDR = ?, JDRQ = ? WHERE %2 AND COALESCE(ISJD, '') <> '1'").arg(other, pairWhere),
                    QVariantList{session.FullName, Today(db)} + pairKey);
        else
            db.Exec(QStringLiteral("UPDATE %1 SET ISJD = NULL, JDR = NULL, JDRQ = NULL WHERE %2 AND ISJD = '1'").arg(other, pairWhere), pairKey);
    };
    if (row.Kind == ukDelete) {
        if (row.Memo)
            markOther(false); // the other entry is no longer proofread against this one
        return;
    }
    const ExemptScore s = CheckExemptScores(kg, zg, after("ZF"));
    const bool scoresChange = insert || ChangesColumn(row, QStringLiteral("ZF")) || ChangesColumn(row, QStringLiteral("CJ_KG"))
                              || ChangesColumn(row, QStringLiteral("CJ_ZG"));
    if (scoresChange && s.Total.isEmpty())
        throw AppError(QString::fromUtf8(protocol::mkscores::kEmptyTotal));
    if (absent && (s.Total != QLatin1String("-1") || (!s.Objective.isEmpty() && s.Objective != QLatin1String("-1"))
                   || (!s.Subjective.isEmpty() && s.Subjective != QLatin1String("-1"))))
        throw AppError(QStringLiteral("不能对缺考的考生进行修改操作！"));
    const QString isjd = after("ISJD");
    if (isjd != QLatin1String("1") && !isjd.isEmpty())
        throw AppError(QStringLiteral("校对标志%1不正确").arg(Shown(isjd)));
    const bool proofreading = isjd == QLatin1String("1") && (insert || scoresChange || ChangesColumn(row, QStringLiteral("ISJD")));
    // The settled parts the proofreading page refuses are refused here too; an entry may mix them.
    if (proofreading && (insert || ChangesColumn(row, QStringLiteral("CJ_KG")) || ChangesColumn(row, QStringLiteral("CJ_ZG"))))
        if (const auto refusal = protocol::mkscores::FinalPartsRefusal(s.Objective, s.Subjective))
            throw AppError(*refusal);
    if (!row.ServerValues)
        return;
    if (s.Total != after("ZF"))
        row.ServerValues->insert(QStringLiteral("ZF"), s.Total);
    if (partsTaken) {
        row.ServerValues->insert(QStringLiteral("CJ_KG"), kg.isEmpty() ? QVariant() : QVariant(kg));
        row.ServerValues->insert(QStringLiteral("CJ_ZG"), zg.isEmpty() ? QVariant() : QVariant(zg));
    }
    const QVariant today = Today(db);
    // Who entered and changed a row, and when, the change set stamps itself.
    if (insert) {
        row.ServerValues->insert(QStringLiteral("XN"), Setting(db, QLatin1String(core::kCfgSchoolYear)));
        row.ServerValues->insert(QStringLiteral("XQ"), Setting(db, QLatin1String(core::kCfgTerm)));
    }
    // A first entry alone stands proofread only by the server's own import (op 9 of the
    // proofreading), never by a change set.
    // Both entries may be one clerk's: a school with one clerk enters twice and proofreads.
    const bool agrees = !pair.isEmpty() && CanonicalScore(Trimmed(pair.value(0).value(2))) == s.Total;
    const bool marked = isjd == QLatin1String("1") && agrees;
    // As stored: a page's change set need not carry the mark.
    const bool wasMarked = !insert && Trimmed(db.Scalar(QStringLiteral("SELECT ISJD FROM %1 WHERE %2").arg(table, pairWhere), pairKey))
                                          == QLatin1String("1");
    row.ServerValues->insert(QStringLiteral("ISJD"), marked ? QVariant(QStringLiteral("1")) : QVariant());
    if (marked && (proofreading || !wasMarked)) {
        row.ServerValues->insert(QStringLiteral("JDR"), session.FullName);
        row.ServerValues->insert(QStringLiteral("JDRQ"), today);
    } else {
        const QList<QVariantList> stamp = db.Rows(QStringLiteral("SELECT JDR, JDRQ FROM %1 WHERE %2").arg(table, pairWhere), pairKey);
        row.ServerValues->insert(QStringLiteral("JDR"), marked ? stamp.value(0).value(0) : QVariant());
        row.ServerValues->insert(QStringLiteral("JDRQ"), marked ? stamp.value(0).value(1) : QVariant());
    }
    if (!pair.isEmpty() && (scoresChange || marked != wasMarked))
        markOther(marked);
}

// A band row: one of the four letters of an exempt school's subject, its range within 0 to 100;
// the four rows together are checked before they grade anybody.
void CheckBandRow(Store& db, const SessionContext& session, const ChangeRow& row)
{
    const RowValues& v = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    RequireSubject(ValueText(v, "XKM"), ValueText(v, "ZXZHLB"));
    RequireExemptExamCode(db, session, ValueText(v, "HKXXDM"));
    if (row.Kind == ukDelete)
        return;
    const QString ddm = ValueText(v, "DDM");
    bool top = false, bottom = false;
    const int zgf = ValueText(v, "ZGF").toInt(&top), zdf = ValueText(v, "ZDF").toInt(&bottom);
    static const QStringList letters{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("E")};
    if (!letters.contains(ddm) || !top || !bottom || zdf < 0 || zdf > 100 || zgf < -1 || zgf > 100 || zgf < zdf - 1
        || (ddm == QLatin1String("A") && zgf != 100) || (ddm == QLatin1String("E") && zdf != 0))
        throw AppError(QStringLiteral("分数线不正确，请重新输入！"));
    if (row.ServerValues && row.Kind == ukInsert) {
        row.ServerValues->insert(QStringLiteral("XN"), Setting(db, QLatin1String(core::kCfgSchoolYear)));
        row.ServerValues->insert(QStringLiteral("XQ"), Setting(db, QLatin1String(core::kCfgTerm)));
    }
}

} // namespace

void GradeExemptSubject(Store& db, const SessionContext* session, const QString& code, const QString& xkm, const QString& category)
{
    RequireSubject(xkm, category);
    const ExemptBands b = StoredBands(db, code, xkm, category);
    const QString dd = LetterColumn(xkm), state = StateColumn(xkm);
    const QVariantList cuts{b.A, b.B, b.C};
    const QVariantList where{code, xkm, category};
    Transaction t(db);
    // The log rows of the letters and states that change, one statement each, before the one
    // UPDATE writes them all.
    if (session) {
        const QVariantList who{session->UserId, session->LoginName, db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime()),
                               session->PeerAddress};
        const QString log = QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) SELECT '%2', c.KH, 'U', '%3', "
                                           "%4, %5, ?, ?, ?, ? FROM %6 f JOIN %2 c ON c.KH = f.KH WHERE %7 AND %8")
                                .arg(QLatin1String(kChangeLogTable), kCandidates);
        db.Exec(log.arg(dd, QStringLiteral("c.") + dd, LetterCase(), kFirst, ProofreadWhere(),
                        QStringLiteral("f.ZF <> '' AND COALESCE(c.%1, '') <> %2").arg(dd, LetterCase())),
                cuts + who + where + cuts);
        db.Exec(log.arg(state, QStringLiteral("CAST(c.%1 AS TEXT)").arg(state), QStringLiteral("'1'"), kFirst, ProofreadWhere(),
                        QStringLiteral("f.ZF NOT IN ('', '-1', '-2') AND COALESCE(c.%1, 0) <> 1").arg(state)),
                who + where);
    }
    db.Exec(QStringLiteral("UPDATE %1 SET %2 = (SELECT %3 FROM %4 f WHERE f.KH = %1.KH AND f.XKM = ? AND f.ZXZHLB = ?), "
                           "%5 = CASE WHEN (SELECT f.ZF FROM %4 f WHERE f.KH = %1.KH AND f.XKM = ? AND f.ZXZHLB = ?) IN ('-1', '-2') "
                           "THEN %5 ELSE 1 END WHERE KH IN (SELECT f.KH FROM %4 f WHERE %6 AND f.ZF <> '')")
                .arg(kCandidates, dd, LetterCase(), kFirst, state, ProofreadWhere()),
            cuts + QVariantList{xkm, category, xkm, category} + where);
    t.Commit();
}

} // namespace exam

void AddExamExemptTables(Schema& schema)
{
    // One score row a candidate, subject and category in each of the two entries; the totals
    // canonical, ISJD "1" once proofread (by JDR on JDRQ).
    for (const QString& name : {exam::kFirst, exam::kSecond}) {
        schema.AddTable(name)
            .Text(QStringLiteral("KH"), 12, NotNull)
            .Text(QStringLiteral("XKM"), 3, NotNull)
            .Text(QStringLiteral("ZXZHLB"), 1, NotNull)
            .Text(QStringLiteral("CJ_KG"), 6)
            .Text(QStringLiteral("CJ_ZG"), 6)
            .Text(QStringLiteral("ZF"), 6)
            .Text(QStringLiteral("XN"), 9)
            .Text(QStringLiteral("XQ"), 2)
            .Text(QStringLiteral("ISJD"), 1)
            .Text(QStringLiteral("JDR"), 30)
            .DateTime(QStringLiteral("JDRQ"))
            .Audit()
            .Key({QStringLiteral("KH"), QStringLiteral("XKM"), QStringLiteral("ZXZHLB")})
            .AllowChangeSets();
    }
    // The four bands of an exempt school's subject: DDM the letter, ZGF and ZDF its highest and
    // lowest total.
    schema.AddTable(exam::kBands)
        .Text(QStringLiteral("HKXXDM"), 6, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("ZXZHLB"), 1, NotNull)
        .Text(QStringLiteral("DDM"), 1, NotNull)
        .Integer(QStringLiteral("ZGF"))
        .Integer(QStringLiteral("ZDF"))
        .Text(QStringLiteral("XN"), 9)
        .Text(QStringLiteral("XQ"), 2)
        .Audit()
        .Key({QStringLiteral("HKXXDM"), QStringLiteral("XKM"), QStringLiteral("ZXZHLB"), QStringLiteral("DDM")})
        .AllowChangeSets();
}

void AddExamExemptProcedures(ProcedureRegistry& registry)
{
    const QString right = rights::Nodes({exam::kExemptNode});
    registry.Add(Procedure(protocol::open_hk_mkdf::Proc, right).Open(0, exam::OpenEntry));
    // Op 9 imports: every call runs in one transaction.
    registry.Add(Procedure(protocol::open_hk_mkfsjd::Proc, right).OpenWrites(0, exam::OpenProofreading));
    // Op 1 grades: every call runs in one transaction.
    registry.Add(Procedure(protocol::open_hk_mkcjhd::Proc, right).OpenWrites(0, exam::OpenGrading));
    rights::ScopeColumns byNumber;
    byNumber.School.clear(); // the exam school is the number's (or HKXXDM), checked in the row check
    for (const QString& table : {exam::kFirst, exam::kSecond})
        rights::RegisterChangeSetTable(table, right, byNumber, [table](Store& db, const SessionContext& s, const ChangeRow& row) {
            exam::CheckScoreRow(db, s, table, row);
        });
    rights::RegisterChangeSetTable(exam::kBands, right, byNumber, exam::CheckBandRow);
}

} // namespace server::procs
