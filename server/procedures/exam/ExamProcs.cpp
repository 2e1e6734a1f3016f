// The exam's procedures of the school's registration (910000) and the county's paper orders
// (920000): "open_hk_ks_jbxx", "open_hk_kjbg", "open_hk_bmxxhd", "open_hk_bmxx_tj",
// "open_hk_xx_xk", the change sets of the candidates and of the subject rows, and the fixed
// statements of the exam routines that "pub_open_execsql" answers.
//
// The client is not trusted with the exam's rules: the server derives the exam school code from
// the records school, checks every write of 910000 against the registration period by its own
// date, and keeps the registration states, the deletion rule and the report guard itself.
#include "protocol/Exam.h"
#include "protocol/ExamNodes.h"
#include "protocol/ExamRules.h"
#include "protocol/StatusChange.h"
#include "server/procedures/exam/Exam.h"
#include "server/core/Guid.h"
#include "server/procedures/exam/ExamMakeup.h"

#include "server/conditions/ConditionParser.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/procedures/statuschange/StatusChange.h"
#include "server/rights/Rights.h"
#include "server/rights/StudentRowGuard.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <optional>
#include <tuple>

namespace server::procs {

namespace {

using namespace exam;
namespace hkrules = protocol::hkrules;

const QString kCandidates = QLatin1String(records::kProficiency);

QString SchoolRight()
{
    return rights::Nodes({kSchoolNode});
}

// What the executed ops answer: no values.
ProcResult Done()
{
    return ProcResult::FromStrings({});
}


QString SchoolYear(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgSchoolYear));
}

QString Term(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgTerm));
}

bool IsSubject(const QString& xkm)
{
    for (const char* s : records::kExamSubjects)
        if (xkm == QLatin1String(s))
            return true;
    return false;
}

// The display key of a subject row: 自选综合 shows as 997 or 998 by its category.
QString DisplayKeySql(const QString& prefix = QString())
{
    return QStringLiteral("CASE WHEN %1XKM = '999' AND %1ZXZHLB = '1' THEN '997' WHEN %1XKM = '999' AND %1ZXZHLB = '2' "
                          "THEN '998' ELSE %1XKM END")
        .arg(prefix);
}

// The school of a call and its exam school code as the server knows them: the school within the
// caller's scope (kinds 3 and 4 their own, 2 and 5 their granted schools, 1 any of the county),
// and a code the client sent must be the school's.
struct ExamSchool {
    QString Xxdm;
    QString Code;
};

ExamSchool SchoolOf(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    if (xxdm.isEmpty())
        throw AppError(QStringLiteral("学校代码为空,请以学校用户登录"));
    rights::RequireSchoolScope(call, xxdm);
    const QString code = ExamSchoolCode(call.Db, xxdm);
    if (code.isEmpty())
        throw AppError(QStringLiteral("您尚未设置会考学校代码，请到系统[基本信息管理->学校基本信息设置]中设置6位会考学校代码，"
                                      "以及是否免考、是否综合高中等信息。"));
    const QString sent = call.Text("examSchool").trimmed();
    if (!sent.isEmpty() && sent != code)
        throw AppError(QStringLiteral("会考学校代码%1不是学校%2的会考学校代码").arg(Shown(sent), xxdm));
    return {xxdm, code};
}

// The grade of a call (31 to 33) with its entry year; an entry year the client sent must agree.
struct Grade {
    QString Njm;
    QString Entry;
};

Grade GradeOf(const ProcCall& call, bool checkSent = true)
{
    const QString njm = call.Text("grade").trimmed();
    const QString entry = EntryYear(SchoolYear(call.Db), njm);
    if (entry.isEmpty())
        throw AppError(QStringLiteral("年级%1不是高中年级").arg(Shown(njm)));
    if (checkSent && call.Def->Params.contains(QStringLiteral("entryYear"))) {
        const QString sent = call.Text("entryYear").trimmed();
        if (!sent.isEmpty() && sent != entry)
            throw AppError(QStringLiteral("入学年份%1与年级%2不符").arg(Shown(sent), njm));
    }
    return {njm, entry};
}

// The candidates of a grade of the exam school: their numbers begin with the entry year and the
// exam school code.
QString GradeCandidates(const QString& alias = QString())
{
    return QStringLiteral("SUBSTR(%1KH, 1, 8) = ?").arg(alias);
}

// A student's auxiliary number as exam number: 12 digits, the entry year and the exam school.
bool ServesAsNumber(const QString& xjfh, const QString& entry, const QString& code)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{12}$"));
    return digits.match(xjfh).hasMatch() && xjfh.left(2) == entry && xjfh.mid(2, 6) == code;
}

QStringList StateColumns()
{
    QStringList columns;
    for (const char* s : records::kExamSubjects)
        columns << QStringLiteral("KSCS_") + QLatin1String(s);
    return columns;
}

const QString kCandidateColumns = QStringLiteral(
    "ID, KH, XM, BJMC, SFZR, SFZC, SFKH, DD_014, DD_020, DD_030, DD_041, DD_050, DD_060, DD_073, DD_074, DD_075, DD_101, DD_103, "
    "DD_999, XH, BZ, XXDM, XXMC, %1, ZXZHLB, LRR, LRRQ, XGR, XGRQ, GUID_ID, BS, ISSEND");

QString CandidateColumns()
{
    return kCandidateColumns.arg(StateColumns().join(QStringLiteral(", ")));
}

// The grade's students in school in the senior general classes of the current term.
QString GradeStudentsSql()
{
    return QStringLiteral("FROM XS_JBXX s JOIN XX_BJ c ON c.XXDM = s.XXDM AND c.BJBH = s.BJBH AND c.XN = ? AND c.XQ = ? "
                          "WHERE s.XXDM = ? AND s.NJM = ? AND s.XSZT = '01' AND c.BJLXM IN ('01', '02', '03')");
}

// The registration of an exam school stands reported while its summary of this term is marked
// reported (BS "1"): nothing of it changes until the report is withdrawn.
bool Reported(Store& db, const QString& code)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE HKXXDM = ? AND XN = ? AND XQ = ? AND BS = '1'").arg(QLatin1String(kSummary)),
                      {code, SchoolYear(db), Term(db)})
                .isNull();
}

void RequireNotReported(Store& db, const QString& code)
{
    if (Reported(db, code))
        throw AppError(QStringLiteral("报名信息已上报，请先取消上报"));
}

// ---- "open_hk_ks_jbxx"

// Op 1: the grade's candidates take their students' names and classes again; a student who left
// the school leaves an empty number.
ProcResult UpdateCandidates(const ProcCall& call)
{
    RequireRegistrationPeriod(call.Db);
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    Store& db = call.Db;
    RequireNotReported(db, s.Code);
    const QString prefix = g.Entry + s.Code;
    const QVariant today = Today(db);
    db.Exec(QStringLiteral("UPDATE %1 SET XM = (SELECT s.XM FROM XS_JBXX s WHERE s.XH = %1.XH), BJMC = (SELECT s.BJMC FROM XS_JBXX s "
                           "WHERE s.XH = %1.XH), XGR = ?, XGRQ = ?, BS = '2' WHERE %2 AND EXISTS (SELECT 1 FROM XS_JBXX s WHERE "
                           "s.XH = %1.XH AND s.XXDM = ? AND s.XSZT = '01')")
                .arg(kCandidates, GradeCandidates()),
            {call.Session.FullName, today, prefix, s.Xxdm});
    // A graduate did not leave: his candidate record stays as it was.
    const QList<QVariantList> left = db.Rows(QStringLiteral("SELECT ID, KH FROM %1 WHERE %2 AND COALESCE(SFKH, '') <> ? AND NOT EXISTS "
                                                            "(SELECT 1 FROM XS_JBXX s WHERE s.XH = %1.XH AND (s.XSZT IN ('98', '99') "
                                                            "OR s.XXDM = ? AND s.XSZT = '01'))")
                                                 .arg(kCandidates, GradeCandidates()),
                                             {prefix, Yes(), s.Xxdm});
    for (const QVariantList& r : left) {
        db.Exec(QStringLiteral("UPDATE %1 SET SFKH = ?, XGR = ?, XGRQ = ? WHERE ID = ?").arg(kCandidates),
                {Yes(), call.Session.FullName, today, r.value(0)});
        WriteChangeLog(db, call.Session, kCandidates, TextOf(r.value(1)), QStringLiteral("U"), {{QStringLiteral("SFKH"), No(), Yes()}});
    }
    return Done();
}

// Op 2: the grade's students who are not candidates yet, numbered by their auxiliary number.
ProcResult ImportCandidates(const ProcCall& call)
{
    RequireRegistrationPeriod(call.Db);
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    Store& db = call.Db;
    RequireNotReported(db, s.Code);
    const QString xxmc = TextOf(db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)),
                                          {s.Xxdm}));
    const QList<QVariantList> students = db.Rows(
        QStringLiteral("SELECT s.XH, s.XJFH, s.XM, s.BJMC %1 AND NOT EXISTS (SELECT 1 FROM %2 k WHERE k.XH = s.XH OR k.KH = s.XJFH) "
                       "ORDER BY s.XJFH")
            .arg(GradeStudentsSql(), kCandidates),
        {SchoolYear(db), Term(db), s.Xxdm, g.Njm});
    QStringList states;
    for (int i = 0; i < StateColumns().size(); ++i)
        states << QStringLiteral("0");
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, KH, XM, XXDM, XXMC, BJMC, SFKH, SFZR, SFZC, ZXZHLB, %2, LRR, "
                                                 "LRRQ, BS, ISSEND, GUID_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', %3, ?, ?, '1', '0', ?)")
                                      .arg(kCandidates, StateColumns().join(QStringLiteral(", ")), states.join(QStringLiteral(", "))));
    const QVariant today = Today(db);
    QSet<QString> taken;
    for (const QVariantList& r : students) {
        const QString kh = TextOf(r.value(1));
        if (!ServesAsNumber(kh, g.Entry, s.Code) || taken.contains(kh))
            continue; // op 5 lists them
        taken.insert(kh);
        db.Run(insert, {r.value(0), kh, r.value(2), s.Xxdm, xxmc, r.value(3), No(), No(), No(), call.Session.FullName, today, NewGuid()});
        WriteChangeLog(db, call.Session, kCandidates, kh, QStringLiteral("I"), {{QStringLiteral("XH"), QVariant(), r.value(0)}});
    }
    return Done();
}

ProcResult CountCandidates(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT KH FROM %1 WHERE %2 ORDER BY KH").arg(kCandidates, GradeCandidates()), {g.Entry + s.Code}));
}

ProcResult CandidatePage(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    // The first page has no number before it.
    const QString after = call.Text("key").trimmed();
    QVariantList binds{g.Entry + s.Code};
    if (!after.isEmpty())
        binds << after;
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT %1 FROM %2 WHERE %3%4 ORDER BY KH LIMIT %5")
                                                          .arg(CandidateColumns(), kCandidates, GradeCandidates(),
                                                               after.isEmpty() ? QString() : QStringLiteral(" AND KH > ?"))
                                                          .arg(protocol::open_hk_ks_jbxx::kPageSize),
                                                      binds));
}

// Op 5: the grade's students whose auxiliary number cannot serve as exam number, or is held by
// another student too.
ProcResult NumberErrors(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    Store& db = call.Db;
    const QList<QVariantList> students = db.Rows(QStringLiteral("SELECT s.XH, s.XM, s.BJMC, s.XJFH %1 ORDER BY s.BJBH, s.BNBH")
                                                     .arg(GradeStudentsSql()),
                                                 {SchoolYear(db), Term(db), s.Xxdm, g.Njm});
    QHash<QString, int> held;
    for (const QVariantList& r : students)
        ++held[TextOf(r.value(3))];
    QList<QVariantList> wrong;
    for (const QVariantList& r : students) {
        const QString xjfh = TextOf(r.value(3));
        if (!ServesAsNumber(xjfh, g.Entry, s.Code) || held.value(xjfh) > 1)
            wrong.append(r);
    }
    return ProcResult::FromPacket(Packet(db,
                                         {Field(QStringLiteral("XH"), ColumnType::Text, 21), Field(QStringLiteral("XM"), ColumnType::Text, 30),
                                          Field(QStringLiteral("BJMC"), ColumnType::Text, 30), Field(QStringLiteral("XJFH"), ColumnType::Text, 30)},
                                         {ColumnType::Text, ColumnType::Text, ColumnType::Text, ColumnType::Text}, wrong));
}

// ---- "open_hk_kjbg"

const char* const kTransferTables[] = {kTransfersOut, kTransfersIn};

// The transfer table a call names: one of the two, as declared.
QString TransferTable(const ProcCall& call)
{
    const QString named = call.Text("table").trimmed();
    for (const char* t : kTransferTables)
        if (named.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return QLatin1String(t);
    throw AppError(QStringLiteral("表%1不是考籍变更表").arg(Shown(named)));
}

QString TransferColumns(const QString& table)
{
    return table == QLatin1String(kTransfersOut)
               ? QStringLiteral("XM, NJM, KH, HKZCYYM, HKZCLXM, XN, XQ, XGR, XGRQ, BS, ISSEND, GUID_ID, ydrq, SFBC, SBNDPC")
               : QStringLiteral("XM, NJM, KH, YXXMC, YKH, HKZRLXM, HKZRYYM, XN, XQ, XGR, XGRQ, BS, ISSEND, ydrq, GUID_ID, SFBC, SBNDPC");
}

ProcResult EmptyNumbers(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT KH FROM %1 WHERE %2 AND SFKH = ? ORDER BY KH").arg(kCandidates, GradeCandidates()), {g.Entry + s.Code, Yes()}));
}

ProcResult TransferList(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    const QString table = QLatin1String(call.OpCode == protocol::open_hk_kjbg::TransfersOut ? kTransfersOut : kTransfersIn);
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND XN = ? ORDER BY KH")
                                                          .arg(TransferColumns(table), table, GradeCandidates()),
                                                      {g.Entry + s.Code, SchoolYear(call.Db)}));
}

// What a transfer of the exam takes from the candidate's last status change that took effect:
// why and how he left or came, the day, and for one who came his former school and auxiliary
// number. The reason and kind are the exam's codes whose texts name the change, so that a county's
// own codes serve; a code the county lacks stays empty.
struct TransferFacts {
    QVariant Reason, Kind, Date, FormerSchool, FormerNumber;
};

QVariant ExamCode(Store& db, const QString& table, const char* text)
{
    return db.Scalar(QStringLiteral("SELECT MIN(%1M) FROM MB_%1 WHERE %1SM = ?").arg(table), {QString::fromUtf8(text)});
}

TransferFacts FactsOfChange(Store& db, const QString& xh, bool out)
{
    // The changes that leave an exam number empty, and those that bring a candidate in.
    static const QStringList leaving{"12", "22", "61", "31", "41", "51", "01"};
    static const QStringList arriving{"11", "04", "02", protocol::change_kind::OtherIncrease, protocol::change_kind::FromOutsideProvince};
    const QStringList& kinds = out ? leaving : arriving;
    QVariantList binds{xh};
    for (const QString& k : kinds)
        binds << k;
    const QList<QVariantList> change = db.Rows(QStringLiteral("SELECT YDM, GUID_ID, YY, LRRQ FROM %1 WHERE XH = ? AND YDM IN (%2) "
                                                              "ORDER BY ID DESC LIMIT 1")
                                                   .arg(QLatin1String(records::kStatusChanges), QStringList(kinds.size(), QStringLiteral("?")).join(u',')),
                                               binds);
    TransferFacts f;
    if (change.isEmpty())
        return f;
    const QString ydm = TextOf(change[0].value(0)), guid = TextOf(change[0].value(1));
    f.Date = change[0].value(3);
    QString formerSchool;
    QVariant formerName;
    if (const yd::Kind* kind = yd::KindOf(ydm); kind && !guid.isEmpty()) {
        const bool move = QLatin1String(kind->Table) == QLatin1String(yd::kTransfers);
        // A move's registration keeps the sending school's name, which is all this county knows of
        // a school of another county.
        const QList<QVariantList> reg = db.Rows(QStringLiteral("SELECT YDRQ, YXXDM, %1 FROM %2 WHERE GUID_ID = ?")
                                                    .arg(move ? QStringLiteral("XJFH, LRXXMC") : QStringLiteral("NULL, NULL"), QLatin1String(kind->Table)),
                                                {guid});
        if (!reg.isEmpty()) {
            if (!reg[0].value(0).isNull())
                f.Date = reg[0].value(0);
            formerSchool = TextOf(reg[0].value(1));
            f.FormerNumber = reg[0].value(2);
            formerName = reg[0].value(3);
        }
    }
    const bool transfer = ydm == QLatin1String("12") || ydm == QLatin1String("22") || ydm == QLatin1String("61") || ydm == QLatin1String("11")
                          || ydm == QLatin1String("04") || ydm == QLatin1String(protocol::change_kind::FromOutsideProvince);
    const bool outsideProvince = ydm == QLatin1String("61") || ydm == QLatin1String(protocol::change_kind::FromOutsideProvince);
    if (out) {
        const char* reason = "其它";
        if (transfer)
            reason = "转学";
        else if (ydm == QLatin1String("31"))
            reason = "退学";
        else if (TextOf(change[0].value(2)).contains(QStringLiteral("出国")))
            reason = "出国";
        f.Reason = ExamCode(db, QStringLiteral("HKZCYY"), reason);
        if (transfer)
            f.Kind = ExamCode(db, QStringLiteral("HKZCLX"), outsideProvince ? "省外转出" : "省内转出");
        return f;
    }
    const char* reason = transfer ? "转学" : "其它";
    if (ydm == QLatin1String("02"))
        reason = "复学";
    f.Reason = ExamCode(db, QStringLiteral("HKZRYY"), reason);
    if (transfer)
        f.Kind = ExamCode(db, QStringLiteral("HKZRLX"), outsideProvince ? "省外转入" : kFromProvinceKind);
    // One who came from outside the province or from outside the roll has no former school here.
    if (!outsideProvince && ydm != QLatin1String(protocol::change_kind::OtherIncrease) && !formerSchool.isEmpty()) {
        f.FormerSchool = db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {formerSchool});
        if (TextOf(f.FormerSchool).isEmpty() && !TextOf(formerName).isEmpty())
            f.FormerSchool = formerName;
    }
    return f;
}

// The list's columns a transfer takes from its status change, and their values.
struct FactColumn {
    const char* Name;
    ColumnType Type;
    int Size;
};
QList<FactColumn> FactColumns(bool out)
{
    if (out)
        return {{"HKZCYYM", ColumnType::Text, 2}, {"HKZCLXM", ColumnType::Text, 1}, {"ydrq", ColumnType::Date, 0}};
    return {{"YXXMC", ColumnType::Text, 60}, {"YKH", ColumnType::Text, 12}, {"HKZRLXM", ColumnType::Text, 1},
            {"HKZRYYM", ColumnType::Text, 2}, {"ydrq", ColumnType::Date, 0}};
}
QVariantList FactValues(const TransferFacts& f, bool out)
{
    if (out)
        return {f.Reason, f.Kind, f.Date};
    const auto within = [](const QVariant& v, int size) { return v.isNull() ? v : QVariant(TextOf(v).left(size)); };
    return {within(f.FormerSchool, 60), within(f.FormerNumber, 12), f.Kind, f.Reason, f.Date};
}

// Ops 4 and 5: the candidates the pick dialog offers, in the list's own columns with what their
// status change tells: for the transfers out the empty numbers not yet listed, for the transfers
// in the grade's candidates not yet listed.
ProcResult TransferCandidates(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    const bool out = call.OpCode == protocol::open_hk_kjbg::OutCandidates;
    const QString table = QLatin1String(out ? kTransfersOut : kTransfersIn);
    const QString which = out ? QStringLiteral("k.SFKH = ? AND COALESCE(k.SFZC, '') <> ?")
                              : QStringLiteral("COALESCE(k.SFKH, '') <> ? AND COALESCE(k.SFZR, '') <> ?");
    Store& db = call.Db;
    const QString xn = SchoolYear(db), xq = Term(db);
    const QList<QVariantList> found = db.Rows(QStringLiteral("SELECT k.XM, k.KH, k.XH FROM %1 k WHERE %2 AND %3 AND NOT EXISTS (SELECT 1 FROM %4 t "
                                                             "WHERE t.KH = k.KH AND t.XN = ?) ORDER BY k.KH")
                                                  .arg(kCandidates, GradeCandidates(QStringLiteral("k.")), which, table),
                                              {g.Entry + s.Code, Yes(), Yes(), xn});
    QList<TFieldDef> fields{Field(QStringLiteral("XM"), ColumnType::Text, 30), Field(QStringLiteral("NJM"), ColumnType::Text, 2),
                            Field(QStringLiteral("KH"), ColumnType::Text, 12)};
    QList<ColumnType> types{ColumnType::Text, ColumnType::Text, ColumnType::Text};
    for (const FactColumn& c : FactColumns(out)) {
        fields << Field(QLatin1String(c.Name), c.Type, c.Size);
        types << c.Type;
    }
    fields << Field(QStringLiteral("XN"), ColumnType::Text, 9) << Field(QStringLiteral("XQ"), ColumnType::Text, 2);
    types << ColumnType::Text << ColumnType::Text;
    QList<QVariantList> rows;
    for (const QVariantList& k : found)
        rows << QVariantList{k.value(0), g.Njm, k.value(1)} + FactValues(FactsOfChange(db, TextOf(k.value(2)), out), out) + QVariantList{xn, xq};
    return ProcResult::FromPacket(Packet(db, fields, types, rows));
}

// Op 6: from the dialog ("是") the quoted numbers are added to the list, from the page ("否") one
// number is removed. Every number is one of the caller's exam school's candidates, bound.
ProcResult ChangeTransfers(const ProcCall& call)
{
    RequireRegistrationPeriod(call.Db);
    const ExamSchool s = SchoolOf(call);
    const QString table = TransferTable(call);
    Store& db = call.Db;
    RequireNotReported(db, s.Code);
    const bool adding = call.Text("origin").trimmed() == Yes();
    const QString key = call.Text("key").trimmed();
    static const QRegularExpression quoted(QStringLiteral("^'([0-9]{12})'$"));
    static const QRegularExpression bare(QStringLiteral("^[0-9]{12}$"));
    QStringList numbers;
    for (const QString& item : key.split(QLatin1Char(','))) {
        const QString t = item.trimmed();
        const auto m = quoted.match(t);
        const QString kh = adding ? (m.hasMatch() ? m.captured(1) : QString()) : (bare.match(t).hasMatch() ? t : QString());
        if (kh.isEmpty())
            throw AppError(QStringLiteral("考号%1不正确").arg(Shown(t)));
        if (kh.mid(2, 6) != s.Code)
            throw AppError(QStringLiteral("考号%1不是本校的考号").arg(kh));
        numbers << kh;
    }
    if (!adding && numbers.size() != 1)
        throw AppError(QStringLiteral("一次只能移除一个考生"));
    const bool out = table == QLatin1String(kTransfersOut);
    const QString flag = out ? QStringLiteral("SFZC") : QStringLiteral("SFZR");
    const QString xn = SchoolYear(db);
    const QVariant today = Today(db);
    for (const QString& kh : numbers) {
        const QList<QVariantList> candidate = db.Rows(QStringLiteral("SELECT XM, XXDM, XH, SFKH FROM %1 WHERE KH = ?").arg(kCandidates), {kh});
        if (candidate.isEmpty())
            throw AppError(QStringLiteral("考号为%1的考生不存在").arg(kh));
        RequireNotGraduated(db, TextOf(candidate[0].value(2)));
        // As the pick dialog offers them: an empty number goes out, a sitting candidate comes in.
        const bool empty = TextOf(candidate[0].value(3)).trimmed() == Yes();
        if (adding && out && !empty)
            throw AppError(QStringLiteral("考号为%1的考生不是空号，不能列入本次转出信息").arg(kh));
        if (adding && !out && empty)
            throw AppError(QStringLiteral("考号为%1的考生是空号，不能列入本次转入信息").arg(kh));
        const QString njm = QStringLiteral("3%1").arg(xn.mid(2, 2).toInt() - kh.left(2).toInt() + 1);
        if (adding) {
            if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE KH = ? AND XN = ?").arg(table), {kh, xn}).isNull())
                continue;
            QStringList own;
            for (const FactColumn& c : FactColumns(out))
                own << QLatin1String(c.Name);
            const QVariantList values = QVariantList{candidate[0].value(0), njm, kh, s.Xxdm, No(), xn, Term(db), call.Session.FullName, today, NewGuid()}
                                        + FactValues(FactsOfChange(db, TextOf(candidate[0].value(2)), out), out);
            db.Exec(QStringLiteral("INSERT INTO %1 (XM, NJM, KH, XXDM, SFBC, XN, XQ, LRR, LRRQ, BS, ISSEND, GUID_ID, %2) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '0', ?, %3)")
                        .arg(table, own.join(QStringLiteral(", ")), QStringList(own.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                    values);
        } else {
            db.Exec(QStringLiteral("DELETE FROM %1 WHERE KH = ? AND XN = ?").arg(table), {kh, xn});
        }
        db.Exec(QStringLiteral("UPDATE %1 SET %2 = ?, XGR = ?, XGRQ = ? WHERE KH = ?").arg(kCandidates, flag),
                {adding ? Yes() : No(), call.Session.FullName, today, kh});
        WriteChangeLog(db, call.Session, table, kh, adding ? QStringLiteral("I") : QStringLiteral("D"), {{QStringLiteral("KH"), QVariant(), kh}});
    }
    return Done();
}

// ---- "open_hk_bmxxhd"

// The chosen subjects of the exam school's grade this term (自选综合 once).
ProcResult GradeSubjects(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    Store& db = call.Db;
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT DISTINCT c.XKM, m.HKXKSM AS XKSM FROM %1 c LEFT JOIN MB_HKXK m "
                                                                "ON m.HKXKM = c.XKM WHERE c.HKXXDM = ? AND c.NJM = ? AND c.XN = ? "
                                                                "AND c.XQ = ? ORDER BY c.XKM")
                                                     .arg(QLatin1String(kChoices)),
                                                 {s.Code, g.Njm, SchoolYear(db), Term(db)}));
}

// The step's condition over the candidate's number and registration states only, parsed.
SqlCondition CandidateCondition(const ProcCall& call)
{
    ColumnCatalogue columns;
    columns.Add(QStringLiteral("KH"), QStringLiteral("KH"), ColumnKind::Text);
    for (const QString& c : StateColumns())
        columns.Add(c, c, ColumnKind::Number);
    ConditionLimits limits;
    limits.ColumnTests = true;
    return ParseCondition(call.Text("condition"), columns,
                          call.Db.Engine() == DbEngine::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SQLite, limits);
}

ProcResult StoredCandidates(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    GradeOf(call);
    const SqlCondition c = AndScope(SqlCondition{QStringLiteral("SUBSTR(KH, 3, 6) = ?"), {s.Code}}, CandidateCondition(call));
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT ID, KH, XH, XXDM, SFZR, SFZC, SFKH, %1, ZXZHLB, XM, BJMC, GUID_ID FROM "
                                                                     "%2%3 ORDER BY KH")
                                                          .arg(StateColumns().join(QStringLiteral(", ")), kCandidates, c.Where()),
                                                      c.Binds));
}

ProcResult SchoolStudents(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT XH, XM, BJMC FROM XS_JBXX WHERE XXDM = ? AND NJM IN ('31', '32', '33') ORDER BY XH"), {s.Xxdm}));
}

// Op 4: the check grid's rows, their tick columns empty for the page to fill.
ProcResult CheckRows(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    GradeOf(call);
    const SqlCondition c = AndScope(SqlCondition{QStringLiteral("SUBSTR(KH, 3, 6) = ?"), {s.Code}}, CandidateCondition(call));
    QList<AnswerColumn> columns{{QStringLiteral("KH"), QStringLiteral("KH"), ColumnType::Text, 12},
                                {QStringLiteral("XH"), QStringLiteral("XH"), ColumnType::Text, 21},
                                {QStringLiteral("SFZR"), QStringLiteral("SFZR"), ColumnType::Text, 2},
                                {QStringLiteral("SFZC"), QStringLiteral("SFZC"), ColumnType::Text, 2},
                                {QStringLiteral("SFKH"), QStringLiteral("SFKH"), ColumnType::Text, 2},
                                {QStringLiteral("BZ"), QStringLiteral("BZ"), ColumnType::Text, 200},
                                {QStringLiteral("XXMC"), QStringLiteral("XXMC"), ColumnType::Text, 60}};
    for (const QString& state : StateColumns() + QStringList{QStringLiteral("KSCS_997"), QStringLiteral("KSCS_998")})
        columns.append({QStringLiteral("''"), state, ColumnType::Text, 2});
    return ProcResult::FromPacket(SelectPacket(call.Db, columns, QStringLiteral("FROM %1%2 ORDER BY KH").arg(kCandidates, c.Where()), c.Binds));
}

// ---- "open_hk_bmxx_tj"

QString MissingFormerSql()
{
    return QStringLiteral("FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND XN = ? AND %2 AND COALESCE(YKH, '') = ''")
        .arg(QLatin1String(kTransfersIn), FromProvinceKindSql(QStringLiteral("HKZRLXM")));
}

// The exam school's rows of a table this term, by grade, subject and combination.
ProcResult SchoolTermRows(const ProcCall& call, const char* table)
{
    const ExamSchool s = SchoolOf(call);
    Store& db = call.Db;
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT * FROM %1 WHERE HKXXDM = ? AND XN = ? AND XQ = ? ORDER BY NJM, XKM, "
                                                                "ZXZHLB")
                                                     .arg(QLatin1String(table)),
                                                 {s.Code, SchoolYear(db), Term(db)}));
}

// The subjects chosen serve as the paper orders too.
ProcResult SchoolChoices(const ProcCall& call) { return SchoolTermRows(call, kChoices); }

ProcResult SummaryRows(const ProcCall& call) { return SchoolTermRows(call, kSummary); }

// Op 3: one subject's summary, from a subject row the school chose.
ProcResult ComputeSummary(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const Grade g = GradeOf(call);
    Store& db = call.Db;
    RequireNotReported(db, s.Code);
    const QString xkm = call.Text("subject").trimmed();
    QString category = call.Text("category").trimmed();
    if (category.isEmpty())
        category = QStringLiteral("*");
    if (db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE HKXXDM = ? AND NJM = ? AND XKM = ? AND ZXZHLB = ? AND XN = ? AND XQ = ?")
                      .arg(QLatin1String(kChoices)),
                  {s.Code, g.Njm, xkm, category, SchoolYear(db), Term(db)})
            .isNull())
        throw AppError(QStringLiteral("本校没有选报%1年级的科目%2").arg(g.Njm, Shown(xkm)));
    ComputeSummaryRow(db, s.Code, g.Njm, xkm, category, g.Entry, SchoolYear(db), Term(db));
    return Done();
}

ProcResult DeleteSummary(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    Store& db = call.Db;
    RequireNotReported(db, s.Code);
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE HKXXDM = ? AND XN = ? AND XQ = ?").arg(QLatin1String(kSummary)),
            {s.Code, SchoolYear(db), Term(db)});
    return Done();
}

// Ops 5 and 6: reporting and withdrawing both wait for the former numbers of the transfers in.
ProcResult ReportSummary(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    Store& db = call.Db;
    const QString xn = SchoolYear(db);
    if (!db.Scalar(QStringLiteral("SELECT 1 %1").arg(MissingFormerSql()), {s.Code, xn}).isNull())
        throw AppError(QStringLiteral("入表中有部分省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写"));
    const bool report = call.OpCode == protocol::open_hk_bmxx_tj::Report;
    const int rows = report ? db.ExecCount(QStringLiteral("UPDATE %1 SET BS = '1', SBR = ?, SBRQ = ? WHERE HKXXDM = ? AND XN = ? AND XQ = ?")
                                               .arg(QLatin1String(kSummary)),
                                           {call.Session.FullName, Today(db), s.Code, xn, Term(db)})
                            : db.ExecCount(QStringLiteral("UPDATE %1 SET BS = '0' WHERE HKXXDM = ? AND XN = ? AND XQ = ?")
                                               .arg(QLatin1String(kSummary)),
                                           {s.Code, xn, Term(db)});
    if (rows == 0)
        throw AppError(QStringLiteral("本校还没有报名简况表"));
    return Done();
}

ProcResult YearTransfers(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    const QString table = QLatin1String(call.OpCode == protocol::open_hk_bmxx_tj::TransfersOut ? kTransfersOut : kTransfersIn);
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT %1 FROM %2 WHERE SUBSTR(KH, 3, 6) = ? AND XN = ? ORDER BY KH")
                                                          .arg(TransferColumns(table), table),
                                                      {s.Code, SchoolYear(call.Db)}));
}

ProcResult MissingFormer(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT %1 %2 ORDER BY KH")
                                                          .arg(TransferColumns(QLatin1String(kTransfersIn)), MissingFormerSql()),
                                                      {s.Code, SchoolYear(call.Db)}));
}

// ---- "open_hk_xx_xk"

// The county's ops name no school: the bureau only.
void RequireCountyCall(const ProcCall& call)
{
    if (!protocol::IsBureau(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局用户才能查看全县的试卷预定"));
    if (!call.Text("school").trimmed().isEmpty() || !call.Text("examSchool").trimmed().isEmpty())
        throw AppError(QStringLiteral("县试卷预定不指定学校"));
}

QString CountyOf(const ProcCall& call)
{
    return Setting(call.Db, QLatin1String(core::kCfgCounty));
}

// Op 2: what the current 高二 chose last school year, when it was 高一.
// The choices of an exam school's current 高二 while it was 高一, last school year, over the
// subject rows "c"; the school code and that year are bound.
QString EarlierChoicesCondition() { return QStringLiteral("c.HKXXDM = ? AND c.NJM = '31' AND c.XN = ?"); }

QVariantList EarlierChoicesBinds(Store& db, const QString& code)
{
    const int first = SchoolYear(db).left(4).toInt();
    return {code, QStringLiteral("%1/%2").arg(first - 1).arg(first)};
}

ProcResult EarlierChoices(const ProcCall& call)
{
    const ExamSchool s = SchoolOf(call);
    Store& db = call.Db;
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT DISTINCT c.XKM AS xkm, m.HKXKSM AS xksm FROM %1 c LEFT JOIN MB_HKXK m "
                                                                "ON m.HKXKM = c.XKM WHERE %2 ORDER BY c.XKM")
                                                     .arg(QLatin1String(kChoices), EarlierChoicesCondition()),
                                                 EarlierChoicesBinds(db, s.Code)));
}

// Op 3: the grade's candidates not yet registered in the subject are registered, where the
// school's saved choices of the term hold the subject for the grade (which keeps the choice rules:
// one of 信息技术 and 通用技术, not the same subject in 高一 and 高二, a subject of this term).
ProcResult RegisterGrade(const ProcCall& call)
{
    RequireRegistrationPeriod(call.Db);
    const ExamSchool s = SchoolOf(call);
    Store& db = call.Db;
    RequireNotReported(db, s.Code);
    const QString xkm = call.Text("key").trimmed();
    const QString entry = call.Text("extra").trimmed();
    if (!IsSubject(xkm) || xkm == QLatin1String("999"))
        throw AppError(QStringLiteral("会考科目%1不正确").arg(Shown(xkm)));
    const QString xn = SchoolYear(db);
    QString njm;
    for (const QString& grade : {QStringLiteral("31"), QStringLiteral("32"), QStringLiteral("33")})
        if (EntryYear(xn, grade) == entry)
            njm = grade;
    if (njm.isEmpty())
        throw AppError(QStringLiteral("入学年份%1不是高中在校年级").arg(Shown(entry)));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    if (!hkrules::TermOffers(term, hkrules::Choice{njm, xkm})
        || db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE HKXXDM = ? AND NJM = ? AND XKM = ? AND XN = ? AND XQ = ?").arg(QLatin1String(kChoices)),
                     {s.Code, njm, xkm, xn, term})
               .isNull())
        throw AppError(QStringLiteral("本校本学期没有选报%1的%2，不能报名").arg(hkrules::GradeName(njm), hkrules::SubjectName(xkm)));
    const QString state = QStringLiteral("KSCS_") + xkm;
    db.Exec(QStringLiteral("UPDATE %1 SET %2 = 3, XGR = ?, XGRQ = ?, BS = '2' WHERE %3 AND COALESCE(%2, 0) = 0 AND COALESCE(SFKH, '') <> ?")
                .arg(kCandidates, state, GradeCandidates()),
            {call.Session.FullName, Today(db), entry + s.Code, Yes()});
    return Done();
}

// The candidates registered in a subject (of a category of 自选综合) among those "where" selects.
int RegisteredCount(Store& db, const QString& where, const QVariantList& binds, const QString& xkm, const QString& category)
{
    const QString state = QStringLiteral("KSCS_") + xkm; // one of the declared subjects
    if (xkm != QLatin1String("999"))
        return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 = 3").arg(kCandidates, where, state), binds).toInt();
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 = 3 AND ZXZHLB = ?").arg(kCandidates, where, state),
                     binds + QVariantList{category})
        .toInt();
}

// Op 11: candidates registered per display subject, of the school or (no school) of the county.
ProcResult CandidateCounts(const ProcCall& call)
{
    Store& db = call.Db;
    QString where = QStringLiteral("1 = 1");
    QVariantList binds;
    if (call.Text("school").trimmed().isEmpty()) {
        RequireCountyCall(call);
    } else {
        where = QStringLiteral("SUBSTR(KH, 3, 6) = ?");
        binds << SchoolOf(call).Code;
    }
    QList<QVariantList> rows;
    for (const char* subject : records::kExamSubjects) {
        const QString xkm = QLatin1String(subject);
        if (xkm != QLatin1String("999")) {
            rows.append({xkm, RegisteredCount(db, where, binds, xkm, QStringLiteral("*"))});
            continue;
        }
        for (const QString& category : {QStringLiteral("1"), QStringLiteral("2")})
            rows.append({ShownSubject(xkm, category), RegisteredCount(db, where, binds, xkm, category)});
    }
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XKM"), ColumnType::Text, 3), Field(QStringLiteral("KSRS"), ColumnType::Integer)},
                                         {ColumnType::Text, ColumnType::Integer}, rows));
}

// Op 21: the schools' orders per grade and display subject.
ProcResult SchoolTotals(const ProcCall& call)
{
    RequireCountyCall(call);
    Store& db = call.Db;
    return ProcResult::FromPacket(db.QueryPacket(
        QStringLiteral("SELECT NJM || %1 AS XKM, SUM(30 * COALESCE(SJ_DD, 0) + 15 * COALESCE(SJ_XD, 0) + 5 * COALESCE(SJ_BY, 0)) AS SJXX, "
                       "SUM(30 * COALESCE(DTK_DD, 0) + 15 * COALESCE(DTK_XD, 0)) AS DTKXX, SUM(COALESCE(TL, 0)) AS TLXX, "
                       "SUM(COALESCE(BMG, 0)) AS BMGXX, SUM(COALESCE(GP, 0)) AS GPXX FROM %2 WHERE COALESCE(SFJYJ, '') <> ? AND XN = ? "
                       "AND XQ = ? GROUP BY NJM || %1 ORDER BY 1")
            .arg(DisplayKeySql(), QLatin1String(kChoices)),
        {Yes(), SchoolYear(db), Term(db)}));
}

// Op 22: the county's own rows, one for every grade and subject a school chose.
ProcResult CountyRows(const ProcCall& call)
{
    RequireCountyCall(call);
    Store& db = call.Db;
    const QString county = CountyOf(call);
    const QString xn = SchoolYear(db), xq = Term(db);
    const QString table = QLatin1String(kChoices);
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT NJM, XKM, ZXZHLB FROM %1 c WHERE COALESCE(SFJYJ, '') <> ? AND XN = ? "
                                                        "AND XQ = ? AND NOT EXISTS (SELECT 1 FROM %1 o WHERE o.HKXXDM = ? AND o.NJM = c.NJM "
                                                        "AND o.XKM = c.XKM AND o.ZXZHLB = c.ZXZHLB AND o.XN = c.XN AND o.XQ = c.XQ)")
                                             .arg(table),
                                         {Yes(), xn, xq, county}))
        db.Exec(QStringLiteral("INSERT INTO %1 (HKXXDM, NJM, XKM, ZXZHLB, SFJYJ, XN, XQ, LRR, LRRQ, BS, ISSEND, GUID_ID) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '0', ?)")
                    .arg(table),
                {county, r.value(0), r.value(1), r.value(2), Yes(), xn, xq, call.Session.FullName, Today(db), NewGuid()});
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT * FROM %1 WHERE HKXXDM = ? AND SFJYJ = ? AND XN = ? AND XQ = ? "
                                                                "ORDER BY NJM, XKM, ZXZHLB")
                                                     .arg(table),
                                                 {county, Yes(), xn, xq}));
}

// ---- Change sets

QString SubjectName(Store& db, const QString& xkm)
{
    const QString name = TextOf(db.Scalar(QStringLiteral("SELECT HKXKSM FROM MB_HKXK WHERE HKXKM = ?"), {xkm}));
    return name.isEmpty() ? xkm : name;
}

// A candidate's row: only its registrations (and remark) change, inside the period; a row is
// deleted only when it is an empty number with a transfer flag; candidates come from ops 1 and 2.
void CheckCandidateRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    RequireRegistrationPeriod(db);
    if (row.Kind == ukInsert)
        throw AppError(QStringLiteral("考生信息只能从学籍库导入"));
    const QVariant id = row.OldValues.value(QStringLiteral("ID"));
    const QList<QVariantList> stored = db.Rows(QStringLiteral("SELECT KH, XM, SFKH, SFZR, SFZC, ZXZHLB, %1 FROM %2 WHERE ID = ?")
                                                   .arg(StateColumns().join(QStringLiteral(", ")), kCandidates),
                                               {id});
    if (stored.isEmpty())
        return; // the resolver answers a row that is gone
    const QVariantList& s = stored[0];
    RequireNotReported(db, TextOf(s.value(0)).mid(2, 6));
    if (row.Kind == ukDelete) {
        if (TextOf(s.value(2)) != Yes() || (TextOf(s.value(3)) != Yes() && TextOf(s.value(4)) != Yes()))
            throw AppError(QStringLiteral("只能删除空号且有转入或转出标志的考生信息"));
        return;
    }
    static const QStringList kEditable{QStringLiteral("BZ"), QStringLiteral("ZXZHLB")};
    for (auto it = row.NewValues.constBegin(); it != row.NewValues.constEnd(); ++it) {
        const QString column = it.key().toUpper();
        if (ChangesColumn(row, column) && !kEditable.contains(column) && !column.startsWith(QLatin1String("KSCS_")))
            throw AppError(QStringLiteral("考生的%1不能在此修改").arg(column));
    }
    const QStringList states = StateColumns();
    QStringList registered; // the subjects this change registers anew
    int state999 = 0;
    for (int i = 0; i < states.size(); ++i) {
        const QVariant old = s.value(6 + i);
        const int before = old.isNull() ? 0 : old.toInt();
        int after = before;
        if (ChangesColumn(row, states[i])) {
            const QVariant v = row.NewValues.value(states[i]);
            after = v.isNull() || TextOf(v).isEmpty() ? 0 : v.toInt();
            if (after != before) {
                if (!hkrules::StateOpen(after))
                    throw AppError(QStringLiteral("报名状态只能为0或3"));
                if (!hkrules::StateOpen(before))
                    throw AppError(hkrules::SatBefore(TextOf(s.value(1)), SubjectName(db, states[i].mid(5))));
                if (after == 3)
                    registered << states[i].mid(5);
            }
        }
        if (states[i] == QLatin1String("KSCS_999"))
            state999 = after;
    }
    const QString category = ChangesColumn(row, QStringLiteral("ZXZHLB")) ? TextOf(row.NewValues.value(QStringLiteral("ZXZHLB"))).trimmed()
                                                                         : TextOf(s.value(5)).trimmed();
    if (state999 == 3 ? category != QLatin1String("1") && category != QLatin1String("2") : (state999 == 0 && !category.isEmpty()))
        throw AppError(QStringLiteral("%1同学的自选综合类别不正确：报名时为1或2，未报名时为空").arg(TextOf(s.value(1))));
    // What was checked is what is stored: a category sent with blanks counts in neither category.
    if (row.ServerValues && ChangesColumn(row, QStringLiteral("ZXZHLB")))
        row.ServerValues->insert(QStringLiteral("ZXZHLB"), category);
    if (registered.isEmpty())
        return;
    const QString kh = TextOf(s.value(0)), code = kh.mid(2, 6), xn = SchoolYear(db), xq = Term(db);
    QString njm = protocol::hknode::GradeOfEntryYear(xn, kh.left(2));
    // A candidate of an earlier year (a repeater keeps his number) sits with 高三.
    const QString top = protocol::hknode::EntryYear(xn, QStringLiteral("33"));
    if (njm.isEmpty() && kh.left(2).size() == 2 && !top.isEmpty() && kh.left(2) < top)
        njm = QStringLiteral("33");
    const auto chosen = Remembered<QList<hkrules::Choice>>(row, MemoKey({QStringLiteral("exam:registrable"), code}), {QLatin1String(kChoices)}, [&] {
        QList<hkrules::Choice> list;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT NJM, XKM FROM %1 WHERE HKXXDM = ? AND XN = ? AND XQ = ?").arg(QLatin1String(kChoices)),
                                             {code, xn, xq}))
            list.append({TextOf(r.value(0)).trimmed(), TextOf(r.value(1)).trimmed()});
        return list;
    });
    for (const QString& xkm : registered)
        if (!hkrules::MayRegister(xq, njm, xkm, chosen))
            throw AppError(QStringLiteral("%1同学是%2的考生，本学期不能报考%3！")
                               .arg(TextOf(s.value(1)), njm.isEmpty() ? QStringLiteral("未知年级") : hkrules::GradeName(njm), SubjectName(db, xkm)));
}

// The exam school's subject choices of this term as the change set leaves them, held to the
// subject-choice page's rules once per change set and school: its stored rows, less what the
// change set's rows had, with what they will have.
void CheckSchoolChoices(Store& db, const ChangeRow& row, const QString& code)
{
    if (row.Memo) {
        QSet<QString>& checked = row.Memo->State<QSet<QString>>(QStringLiteral("exam:choices"));
        if (checked.contains(code))
            return;
        checked.insert(code);
    }
    const QString xn = SchoolYear(db), xq = Term(db);
    QList<hkrules::Choice> chosen, added;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT NJM, XKM FROM %1 WHERE HKXXDM = ? AND XN = ? AND XQ = ? AND COALESCE(SFJYJ, '') <> ?")
                                             .arg(QLatin1String(kChoices)),
                                         {code, xn, xq, Yes()}))
        chosen.append({TextOf(r.value(0)).trimmed(), TextOf(r.value(1)).trimmed()});
    // Each row of the change set by its sides: (kind, old side, new side) of the columns read.
    struct Side {
        QString Code, Njm, Xkm, Xn, Xq;
    };
    QList<std::tuple<TUpdateKind, Side, Side>> rows;
    if (row.Memo) {
        const auto texts = [&](const char* c) { return row.Memo->ColumnTexts(QLatin1String(c)); };
        const auto codes = texts("HKXXDM"), njms = texts("NJM"), xkms = texts("XKM"), xns = texts("XN"), xqs = texts("XQ");
        for (qsizetype i = 0; i < codes.size(); ++i) {
            // A modified row's new side names only what changed.
            const auto now = [](const ChangeSetMemo::RowTexts& t) { return t.New.isEmpty() ? t.Old : t.New; };
            rows.append({codes[i].Kind, Side{codes[i].Old, njms.value(i).Old, xkms.value(i).Old, xns.value(i).Old, xqs.value(i).Old},
                         Side{now(codes[i]), now(njms.value(i)), now(xkms.value(i)), now(xns.value(i)), now(xqs.value(i))}});
        }
    } else {
        const auto side = [](const RowValues& v) {
            const auto t = [&](const char* c) { return TextOf(v.value(QLatin1String(c))).trimmed(); };
            return Side{t("HKXXDM"), t("NJM"), t("XKM"), t("XN"), t("XQ")};
        };
        rows.append({row.Kind, side(row.OldValues), side(row.NewValues)});
    }
    const auto ours = [&](const Side& s) { return s.Code == code && s.Xn == xn && s.Xq == xq; };
    for (const auto& [kind, before, after] : rows) {
        if (kind != ukInsert && ours(before))
            chosen.removeOne({before.Njm, before.Xkm});
        if (kind == ukDelete || !ours(after))
            continue;
        const hkrules::Choice c{after.Njm, after.Xkm};
        chosen.append(c);
        if (kind == ukInsert || before.Njm != after.Njm || before.Xkm != after.Xkm)
            added.append(c);
    }
    QStringList earlier;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT c.XKM FROM %1 c WHERE %2").arg(QLatin1String(kChoices), EarlierChoicesCondition()),
                                         EarlierChoicesBinds(db, code)))
        earlier << TextOf(r.value(0)).trimmed();
    if (const auto refusal = hkrules::CheckChoices(xq, chosen, added, earlier))
        throw AppError(refusal->Message);
}

// Each quantity an order row sets is one its subject orders, and none is negative: the school's
// and the county's rows alike.
void CheckOrderQuantities(const ChangeRow& row, const QString& xkm)
{
    for (const hkrules::OrderPack& q : hkrules::kOrderQuantities) {
        const QString field = QLatin1String(q.Field);
        if (row.Kind != ukInsert && !ChangesColumn(row, field))
            continue;
        if (const auto refusal = hkrules::OrderQuantityRefusal(xkm, field, TextOf(row.NewValues.value(field))))
            throw AppError(*refusal);
    }
}

// A school's order row covers its candidates of the subject (the order page's check); an order
// emptied of papers and cards (the page's "清空") orders nothing and passes.
void CheckSchoolOrder(Store& db, const ChangeRow& row, const QString& code)
{
    static const char* const kCounts[] = {"SJ_DD", "SJ_XD", "SJ_BY", "DTK_DD", "DTK_XD"};
    bool changed = row.Kind == ukInsert, empty = true;
    int n[5] = {};
    for (int i = 0; i < 5; ++i) {
        const QVariant v = row.NewValues.value(QLatin1String(kCounts[i]));
        changed = changed || ChangesColumn(row, QLatin1String(kCounts[i]));
        empty = empty && TextOf(v).trimmed().isEmpty();
        n[i] = v.toInt();
        if (n[i] < 0)
            throw AppError(QStringLiteral("预定的数量不能为负数"));
    }
    if (!changed || empty)
        return;
    const auto text = [&](const char* c) { return TextOf(row.NewValues.value(QLatin1String(c))).trimmed(); };
    const int candidates = RegisteredCount(db, QStringLiteral("SUBSTR(KH, 3, 6) = ?"), {code}, text("XKM"), text("ZXZHLB"));
    if (const auto shortfall = hkrules::OrderShortfall(text("XKM"), hkrules::Papers(n[0], n[1], n[2]), hkrules::Cards(n[3], n[4]), candidates))
        throw AppError(*shortfall);
}

// A subject row: a school's own rows of this term inside the period while its registration is not
// reported (the exam school code of a school in the caller's scope), held to the choice and order
// rules; the county's rows (SFJYJ "是", the county's code) by the bureau. Deleting a school's
// choice takes back the grade's registrations of the subject in the same transaction.
void CheckChoiceRow(Store& db, const SessionContext& session, const ChangeRow& row)
{
    const RowValues& values = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    const auto text = [&](const RowValues& v, const char* c) { return TextOf(v.value(QLatin1String(c))).trimmed(); };
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    const auto checkSide = [&](const RowValues& v) {
        const QString code = text(v, "HKXXDM");
        if (text(v, "SFJYJ") == Yes() || code == county) {
            if (code != county || text(v, "SFJYJ") != Yes())
                throw AppError(QStringLiteral("县试卷预定的会考学校代码应为县区代码"));
            if (!protocol::IsBureau(session.UserKind) || !rights::HoldsAnyFunction(db, session, {kCountyNode}))
                throw AppError(QStringLiteral("只有教育局用户才能修改县试卷预定"));
            return;
        }
        const QString xxdm = TextOf(db.Scalar(QStringLiteral("SELECT XJXXDM FROM %1 WHERE XXDM = ?").arg(SchoolViewSql()), {code}));
        if (xxdm.isEmpty() || !rights::InSchoolScope(db, session, xxdm))
            throw AppError(QStringLiteral("会考学校代码%1不是您可以修改的学校").arg(Shown(code)));
        RequireRegistrationPeriod(db);
        RequireNotReported(db, code);
        if (text(v, "XN") != SchoolYear(db) || text(v, "XQ") != Term(db))
            throw AppError(QStringLiteral("只能设置本学期的报考科目"));
        const QString xkm = text(v, "XKM"), category = text(v, "ZXZHLB");
        if (!IsSubject(xkm) || EntryYear(SchoolYear(db), text(v, "NJM")).isEmpty()
            || (xkm == QLatin1String("999") ? category != QLatin1String("1") && category != QLatin1String("2") : category != QLatin1String("*")))
            throw AppError(QStringLiteral("报考科目%1的年级或类别不正确").arg(Shown(xkm)));
        CheckSchoolChoices(db, row, code);
    };
    if (row.Kind == ukModify)
        checkSide(row.OldValues);
    checkSide(values);
    const bool school = text(values, "SFJYJ") != Yes() && text(values, "HKXXDM") != county;
    if (school && row.Kind != ukDelete)
        CheckSchoolOrder(db, row, text(values, "HKXXDM"));
    if (row.Kind != ukDelete)
        CheckOrderQuantities(row, text(values, "XKM"));
    if (row.Kind != ukDelete || !school)
        return;
    const QString xkm = text(values, "XKM");
    const QString entry = EntryYear(SchoolYear(db), text(values, "NJM"));
    const QString state = QStringLiteral("KSCS_") + xkm; // xkm is one of the subjects, checked above
    QString sql = QStringLiteral("UPDATE %1 SET %2 = 0 WHERE SUBSTR(KH, 1, 8) = ? AND %2 = 3").arg(kCandidates, state);
    QVariantList binds{entry + text(values, "HKXXDM")};
    if (xkm == QLatin1String("999")) {
        sql = QStringLiteral("UPDATE %1 SET KSCS_999 = 0, ZXZHLB = '' WHERE SUBSTR(KH, 1, 8) = ? AND KSCS_999 = 3 AND ZXZHLB = ?").arg(kCandidates);
        binds << text(values, "ZXZHLB");
    }
    db.Exec(sql, binds);
}

// ---- The exam routines' statements of "pub_open_execsql"

std::optional<QByteArray> ExamStatement(const ProcCall& call, const QString& text)
{
    Store& db = call.Db;
    const QString t = text.simplified();
    static const QRegularExpression school(
        QStringLiteral("^select XXDM, SFMK, SFZHGZ from dbo\\.v_HK_XX_XX where XJXXDM='([0-9A-Za-z]{1,20})'$"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = school.match(t); m.hasMatch()) {
        const QString xxdm = m.captured(1);
        rights::RequireSchoolScope(call, xxdm);
        return db.QueryPacket(QStringLiteral("SELECT XXDM, SFMK, SFZHGZ FROM %1 WHERE XJXXDM = ?").arg(SchoolViewSql()), {xxdm});
    }
    const struct {
        const char* Text;
        const char* First;
        const char* Second;
    } periods[] = {{"select * from SYS_CONFIG where CONFIGNAME IN ('HK_BMKSRQ','HK_BMJSRQ')", kCfgRegistrationStart, kCfgRegistrationEnd},
                   {"select * from SYS_CONFIG where CONFIGNAME IN ('HK_BKKSRQ','HK_BKJSRQ')", kCfgMakeupStart, kCfgMakeupEnd},
                   {"select CONFIGVALUE from SYS_CONFIG where CONFIGNAME='HK_BKXNXQ'", kCfgMakeupTerm, nullptr}};
    for (const auto& p : periods) {
        if (t.compare(QLatin1String(p.Text), Qt::CaseInsensitive) != 0)
            continue;
        const QString config = QLatin1String(core::kConfigTable);
        if (!p.Second)
            return db.QueryPacket(QStringLiteral("SELECT CONFIG_VALUE AS CONFIGVALUE FROM %1 WHERE CONFIG_KEY = ?").arg(config),
                                  {QLatin1String(p.First)});
        return db.QueryPacket(QStringLiteral("SELECT CONFIG_KEY AS CONFIGNAME, CONFIG_VALUE AS CONFIGVALUE FROM %1 WHERE CONFIG_KEY IN (?, ?) "
                                             "ORDER BY CONFIG_KEY")
                                  .arg(config),
                              {QLatin1String(p.First), QLatin1String(p.Second)});
    }
    return std::nullopt;
}

} // namespace

void AddExamProcedures(ProcedureRegistry& registry)
{
    RegisterSettingCheck(CheckExamSetting);
    RegisterSettingKeys({{QLatin1String(kCfgRegistrationStart), SettingKind::Checked, QString()},
                         {QLatin1String(kCfgRegistrationEnd), SettingKind::Checked, QString()},
                         {QLatin1String(kCfgMakeupStart), SettingKind::Checked, QString()},
                         {QLatin1String(kCfgMakeupEnd), SettingKind::Checked, QString()},
                         {QLatin1String(kCfgMakeupTerm), SettingKind::Checked, QString()}});
    RegisterStatementShape(ExamStatement);
    const QString right = SchoolRight();

    namespace ks = protocol::open_hk_ks_jbxx;
    registry.Add(Procedure(ks::Proc, right)
                     .Exec(ks::Update, UpdateCandidates)
                     .Exec(ks::Import, ImportCandidates)
                     .Open(ks::Count, CountCandidates)
                     .Open(ks::Page, CandidatePage)
                     .Open(ks::NumberErrors, NumberErrors));

    namespace kj = protocol::open_hk_kjbg;
    registry.Add(Procedure(kj::Proc, right)
                     .Open(kj::EmptyNumbers, EmptyNumbers)
                     .Open({kj::TransfersOut, kj::TransfersIn}, TransferList)
                     .Open({kj::OutCandidates, kj::InCandidates}, TransferCandidates)
                     .Exec(kj::Change, ChangeTransfers));

    namespace hd = protocol::open_hk_bmxxhd;
    registry.Add(Procedure(hd::Proc, right)
                     .Open(hd::Subjects, GradeSubjects)
                     .Open(hd::Stored, StoredCandidates)
                     .Open(hd::Students, SchoolStudents)
                     .Open(hd::Check, CheckRows));

    namespace tj = protocol::open_hk_bmxx_tj;
    registry.Add(Procedure(tj::Proc, right)
                     .Open(tj::Orders, SchoolChoices)
                     .Open(tj::Summary, SummaryRows)
                     .Exec(tj::Compute, ComputeSummary)
                     .Exec(tj::DeleteSummary, DeleteSummary)
                     .Exec({tj::Report, tj::Withdraw}, ReportSummary)
                     .Open({tj::TransfersOut, tj::TransfersIn}, YearTransfers)
                     .Open(tj::MissingFormer, MissingFormer));

    namespace xk = protocol::open_hk_xx_xk;
    registry.Add(Procedure(xk::Proc, right)
                     .Open(xk::Choices, SchoolChoices)
                     .Open(xk::EarlierChoices, EarlierChoices)
                     .Exec(xk::RegisterGrade, RegisterGrade)
                     .Open(xk::Counts, CandidateCounts)
                     .Open(xk::SchoolTotals, SchoolTotals)
                     .OpenWrites(xk::CountyRows, CountyRows)
                     .OpRight({xk::Counts}, rights::Nodes({kSchoolNode, kCountyNode}))
                     .OpRight({xk::SchoolTotals, xk::CountyRows}, rights::Nodes({kCountyNode})));

    AddExamRoomProcedures(registry);
    AddExamReportProcedures(registry);
    AddExamExtractionProcedures(registry);
    AddExamAbsenceProcedures(registry);
    AddExamExemptProcedures(registry);
    AddExamPrintProcedures(registry);
    AddExamMakeupProcedures(registry);

    // Candidates are checked by their school (an empty number's student may be gone), subject
    // rows by their exam school code in the row check. The bureau's grade extraction writes the
    // candidates' results alone, at any of the county's exam schools; it deletes nothing, so a
    // deletion by the bureau is the registration's, under its own rule.
    rights::ScopeColumns byExamCode;
    byExamCode.School.clear();
    rights::RegisterChangeSetTable(kCandidates, rights::Nodes({kSchoolNode, kExtractionNode}), byExamCode,
                                   [](Store& db, const SessionContext& s, const ChangeRow& row) {
                                       if (row.Kind != ukDelete && IsExtraction(db, s))
                                           return CheckExtractedRow(db, s, row);
                                       const auto requireSchool = [&](const RowValues& side) {
                                           const QString xxdm = TextOf(side.value(QStringLiteral("XXDM"))).trimmed();
                                           if (!Remembered<bool>(row, MemoKey({QStringLiteral("exam:school"), xxdm}),
                                                                 {QLatin1String(core::kSchoolTable), QLatin1String(rights::kRightSchoolTable)},
                                                                 [&] { return rights::InSchoolScope(db, s, xxdm); }))
                                               throw AppError(QString::fromUtf8(rights::kOtherSchool));
                                       };
                                       if (row.Kind != ukInsert)
                                           requireSchool(row.OldValues);
                                       if (row.Kind != ukDelete)
                                           requireSchool(row.NewValues);
                                       CheckCandidateRow(db, s, row);
                                   });
    rights::RegisterChangeSetTable(QLatin1String(kChoices), rights::Nodes({kSchoolNode, kCountyNode}), byExamCode, CheckChoiceRow);
    // The province's results come after the graduation in June: the extraction's letters and
    // subjects sat reach graduates, whose other rows stay frozen.
    rights::PassStudentRowGuard(kCandidates, IsExtraction);
}

} // namespace server::procs
