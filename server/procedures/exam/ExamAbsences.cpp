// The school's absences from the exam (940000): "open_hk_qkxx" lists a subject's registered
// candidates and its absences at an exam school of the caller's scope, and the change sets of
// HK_QKXX add or delete one absence a candidate, subject and term: only a candidate registered in
// that subject at that school, and only once.
#include "protocol/Exam.h"
#include "server/procedures/exam/Exam.h"

#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"

namespace server::procs {

namespace exam {

namespace {

bool IsSubject(const QString& xkm)
{
    for (const char* s : records::kExamSubjects)
        if (xkm == QLatin1String(s))
            return true;
    return false;
}

} // namespace

void RequireSubject(const QString& xkm, const QString& category)
{
    const bool composite = xkm == QLatin1String("999");
    if (!IsSubject(xkm) || (composite ? category != QLatin1String("1") && category != QLatin1String("2") : category != QLatin1String("*")))
        throw AppError(QStringLiteral("会考科目%1或类别%2不正确").arg(Shown(xkm), Shown(category)));
}

QString ShownSubject(const QString& xkm, const QString& category)
{
    return category == QLatin1String("1") ? QStringLiteral("997") : category == QLatin1String("2") ? QStringLiteral("998") : xkm;
}

QString RequireExamSchool(Store& db, const SessionContext& session, const QString& code, const char* refusal)
{
    const QString xxdm = TextOf(db.Scalar(QStringLiteral("SELECT XJXXDM FROM %1 WHERE XXDM = ?").arg(SchoolViewSql()), {code}));
    if (code.size() != 6 || xxdm.isEmpty() || !rights::InSchoolScope(db, session, xxdm))
        throw AppError(QString::fromUtf8(refusal).arg(Shown(code)));
    return xxdm;
}

} // namespace exam

namespace {

using namespace exam;
namespace qk = protocol::open_hk_qkxx;

inline constexpr int kAbsenceNode = 940000; // 缺考登记
inline constexpr const char* kAbsences = "HK_QKXX";
inline constexpr const char* kNotYourSchool = "会考学校代码%1不是您可以登记缺考的学校";

const QString kCandidates = QLatin1String(records::kProficiency);

// The registered candidates of the subject at the exam school (the column is a declared subject's).
QString RegisteredSql(const QString& xkm)
{
    return QStringLiteral("FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_%2 = 3 AND COALESCE(SFKH, '') <> ?%3")
        .arg(kCandidates, xkm, xkm == QLatin1String("999") ? QStringLiteral(" AND ZXZHLB = ?") : QString());
}

QVariantList RegisteredBinds(const QString& code, const QString& xkm, const QString& category)
{
    QVariantList binds{code, Yes()};
    if (xkm == QLatin1String("999"))
        binds << category;
    return binds;
}

ProcResult OpenAbsences(const ProcCall& call)
{
    const QString xkm = call.Text("subject").trimmed();
    const QString category = call.Text("category").trimmed();
    const QString code = call.Text("examSchool").trimmed();
    RequireSubject(xkm, category);
    RequireExamSchool(call.Db, call.Session, code, kNotYourSchool);
    Store& db = call.Db;
    switch (call.Int("operation")) {
    case qk::Candidates:
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT KH AS kh, XM AS xm %1 ORDER BY KH").arg(RegisteredSql(xkm)),
                                                     RegisteredBinds(code, xkm, category)));
    case qk::Absences:
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT KH, XKM, ZXZHLB, XN, XQ, LRR, LRRQ FROM %1 WHERE SUBSTR(KH, 3, 6) = ? "
                                                                    "AND XKM = ? AND ZXZHLB = ? AND XN = ? AND XQ = ? ORDER BY KH")
                                                         .arg(QLatin1String(kAbsences)),
                                                     {code, xkm, category, Setting(db, QLatin1String(core::kCfgSchoolYear)),
                                                      Setting(db, QLatin1String(core::kCfgTerm))}));
    default:
        throw AppError(QStringLiteral("过程open_hk_qkxx不支持操作%1").arg(call.Text("operation")));
    }
}

// An absence is added or deleted, never changed: this term's, of a candidate registered in the
// subject at an exam school of the caller's scope, once.
void CheckAbsenceRow(Store& db, const SessionContext& session, const ChangeRow& row)
{
    if (row.Kind == ukModify)
        throw AppError(QStringLiteral("缺考登记只能增加或删除"));
    const RowValues& v = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    const auto text = [&](const char* c) { return TextOf(v.value(QLatin1String(c))).trimmed(); };
    const QString kh = text("KH"), xkm = text("XKM"), category = text("ZXZHLB");
    RequireSubject(xkm, category);
    RequireExamSchool(db, session, kh.mid(2, 6), kNotYourSchool);
    if (row.Kind == ukDelete)
        return;
    if (text("XN") != Setting(db, QLatin1String(core::kCfgSchoolYear)) || text("XQ") != Setting(db, QLatin1String(core::kCfgTerm)))
        throw AppError(QStringLiteral("只能登记本学期的缺考"));
    if (kh.size() != 12)
        throw AppError(QStringLiteral("考号(%1)不为12位").arg(kh));
    // The page's number edit takes digits; a pasted letter is refused here.
    if (!protocol::DigitsOnly(kh))
        throw AppError(protocol::DigitsOnlyMessage(QStringLiteral("考号")));
    if (db.Scalar(QStringLiteral("SELECT 1 %1 AND KH = ?").arg(RegisteredSql(xkm)), RegisteredBinds(kh.mid(2, 6), xkm, category) + QVariantList{kh})
            .isNull())
        throw AppError(QStringLiteral("考号为(%1)的考生没有报名").arg(kh));
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE KH = ? AND XKM = ? AND ZXZHLB = ? AND XN = ? AND XQ = ?").arg(QLatin1String(kAbsences)),
                   {kh, xkm, category, text("XN"), text("XQ")})
             .isNull())
        throw AppError(QStringLiteral("考号为（%1）的考生已登记缺考").arg(kh));
}

} // namespace

void AddExamAbsenceTables(Schema& schema)
{
    // One absence a candidate, subject (category) and term; stamped by the server.
    schema.AddTable(QLatin1String(kAbsences))
        .Text(QStringLiteral("KH"), 12, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("ZXZHLB"), 1, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Audit()
        .Key({QStringLiteral("KH"), QStringLiteral("XKM"), QStringLiteral("ZXZHLB"), QStringLiteral("XN"), QStringLiteral("XQ")})
        .AllowChangeSets();
}

void AddExamAbsenceProcedures(ProcedureRegistry& registry)
{
    const QString right = rights::Nodes({kAbsenceNode});
    registry.Add(Procedure(qk::Proc, right).Open(0, OpenAbsences));
    rights::ScopeColumns byNumber;
    byNumber.School.clear(); // the exam school is the number's, checked in the row check
    rights::RegisterChangeSetTable(QLatin1String(kAbsences), right, byNumber, CheckAbsenceRow);
}

void SeedExamAbsences(Store& db, const QString& examSchool, int count)
{
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear)), xq = Setting(db, QLatin1String(core::kCfgTerm));
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO %1 (KH, XKM, ZXZHLB, XN, XQ, LRR, LRRQ) VALUES (?, '020', '*', ?, ?, ?, ?)")
                                      .arg(QLatin1String(kAbsences)));
    const QList<QVariantList> registered = db.Rows(QStringLiteral("SELECT KH %1 ORDER BY KH").arg(RegisteredSql(QStringLiteral("020"))),
                                                   RegisteredBinds(examSchool, QStringLiteral("020"), QStringLiteral("*")));
    // Every seventeenth registered candidate stayed away.
    for (int i = 3; i < registered.size() && count > 0; i += 17, --count)
        db.Run(insert, {registered[i].value(0), xn, xq, QStringLiteral("系统"), Today(db)});
}

} // namespace server::procs
