// The graduating class of a call, the senior-high counts and criteria, and the writes of a
// registration and of a restore.
#include "server/procedures/graduation/GraduationProcs.h"
#include "server/core/Guid.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include <QUuid>

namespace server::procs::graduation {

namespace {

const ColumnType kText = ColumnType::Text;
// The credit type of comprehensive-practice credits, which count as compulsory up to a cap.
const QString kPracticeType = QStringLiteral("6");
// Matched without regard to case in both places that use it, the evaluation items and the
// proficiency letters, so a stored "e" counts as failed too.
const QString kFailedLevel = QStringLiteral("E");


// Each subject's grade letter and registration state on a candidate row.
QStringList ExamColumns()
{
    // Two columns per subject, the letter first and the registration second, in the order of
    // kExamSubjects. Readers find a subject by position alone: its pair starts at 2 * i, or one
    // further when another column such as XH stands in front. The table must carry the alias h.
    QStringList columns;
    for (const char* subject : records::kExamSubjects)
        columns << QStringLiteral("h.DD_%1").arg(QLatin1String(subject)) << QStringLiteral("h.KSCS_%1").arg(QLatin1String(subject));
    return columns;
}

// A subject failed ("E") or missed (registered, no letter) on a candidate row's pair of values.
void CountSubject(const QVariant& letter, const QVariant& registered, int& failed, int& missed)
{
    // A subject adds to one of the two counts at most. "E" is failed whatever the registration
    // says; no letter with registration 1 is missed; no letter with registration 0 or null is a
    // subject he never took and counts nowhere; another letter is neither.
    const QString dd = TextOf(letter);
    if (dd.compare(kFailedLevel, Qt::CaseInsensitive) == 0)
        ++failed;
    else if (dd.isEmpty() && registered.toInt() != 0)
        ++missed;
}

} // namespace

QString Right()
{
    return rights::Nodes({35});
}

QString DestinationYear(Store& db)
{
    // With the setting at "2025/2026", the first term gives "2024/2025" and the second gives
    // "2025/2026" unchanged. Only the first four characters are read as the year, the rest is
    // built anew.
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    if (Setting(db, QLatin1String(core::kCfgTerm)) != QStringLiteral("上"))
        return year;
    const int first = year.left(4).toInt();
    return QStringLiteral("%1/%2").arg(first - 1).arg(first);
}

bool GraduatingClass::GeneralSenior() const
{
    // A senior class without a class type counts as general, so one whose type was left blank is
    // held to the same rules as types 01 to 03.
    return Stage == QLatin1String("3")
           && (Bjlxm.isEmpty() || Bjlxm == QLatin1String("01") || Bjlxm == QLatin1String("02") || Bjlxm == QLatin1String("03"));
}

GraduatingClass RequireGraduatingClass(const ProcCall& call, const QString& xxdm, const QString& bjbh)
{
    Store& db = call.Db;
    // Both scope checks come before the class is read, so a caller without the right learns
    // nothing of it, not even whether it is a graduating class.
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(db, call.Session, Right(), bjbh);
    GraduatingClass c;
    c.Year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QList<QVariantList> rows = db.Rows(
        QStringLiteral("SELECT c.BJMC, c.NJM, c.BJLXM, c.SFBYB, c.XQ, x.XXMC FROM XX_BJ c LEFT JOIN %1 x ON x.XXDM = c.XXDM "
                       "WHERE c.XXDM = ? AND c.BJBH = ? AND c.XN = ? ORDER BY c.XQ DESC")
            .arg(QLatin1String(core::kSchoolTable)),
        {xxdm, bjbh, c.Year});
    // The rows of a school year's terms: the second term's ("下") is the year's last word.
    const QVariantList* row = nullptr;
    // The first row, the highest XQ, stands until a row of the current term replaces it. A class
    // with rows of both terms is therefore judged by the current term's row, and one without a row
    // for the current term by the first. The pointer refers into rows, which must stay unchanged
    // while it is used.
    for (const QVariantList& r : rows)
        if (!row || TextOf(r[4]) == Setting(db, QLatin1String(core::kCfgTerm)))
            row = &r;
    // An unknown class, a class of another school and a class not flagged SFBYB in the chosen row
    // all end in this same error. Past this point row is not null.
    if (!row || TextOf((*row)[3]) != Yes())
        throw AppError(QStringLiteral("班级%1不是本学年(%2)的毕业班").arg(Shown(bjbh), c.Year));
    c.Xxdm = xxdm;
    c.Bjbh = bjbh;
    c.Bjmc = TextOf((*row)[0]);
    c.Njm = TextOf((*row)[1]);
    c.Bjlxm = TextOf((*row)[2]);
    c.Term = TextOf((*row)[4]);
    c.SchoolName = TextOf((*row)[5]);
    // Grade "31" gives stage "3". The stage is also what WriteGraduation stores as XDM, which
    // DiplomaHolders compares when it looks for a number already held.
    c.Stage = c.Njm.left(1);
    return c;
}

int StudentCounts::Compulsory() const
{
    // The cap applies to the sum of practice credits, not to each entry: 95 compulsory credits
    // with 30 of practice make 95 + 23 = 118, enough for a minimum of 116.
    return Credits[0] + std::min(Practice, kPracticeCap);
}

int StudentCounts::Total() const
{
    return Credits[0] + Credits[1] + Credits[2] + Credits[3] + Credits[4] + std::min(Practice, kPracticeCap);
}

QHash<QString, StudentCounts> ClassCounts(Store& db, const QString& xxdm, const QString& bjbh)
{
    // Three passes, one each for evaluations, proficiency results and credits, add to the same
    // entry per student. An entry is made by his first record in whichever pass meets it, so a
    // student with no records at all is absent from the result.
    QHash<QString, StudentCounts> out;
    // The shared tail of the three queries; %1 is the alias of the record table. Class and state
    // are taken from the student's present XS_JBXX row, so his older records count with him
    // wherever he earned them.
    const QString ofClass = QStringLiteral("JOIN XS_JBXX s ON s.XH = %1.XH WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT IN ('01', '98', '99')");
    const QVariantList binds{xxdm, bjbh};
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT e.XH, e.JFDJSM FROM %1 e ").arg(QLatin1String(records::kSeniorEvaluations))
                                             + ofClass.arg(QStringLiteral("e")),
                                         binds)) {
        StudentCounts& k = out[TextOf(r[0])];
        k.HasEvaluations = true;
        if (TextOf(r[1]).compare(kFailedLevel, Qt::CaseInsensitive) == 0)
            ++k.FailedEvaluations;
    }
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT h.XH, %1 FROM %2 h ")
                                                 .arg(ExamColumns().join(QStringLiteral(", ")), QLatin1String(records::kProficiency))
                                             + ofClass.arg(QStringLiteral("h")),
                                         binds)) {
        StudentCounts& k = out[TextOf(r[0])];
        k.HasExams = true;
        // r[0] is XH, so the subject pairs start at 1 and the step of 2 keeps each letter with its
        // own registration.
        for (int i = 1; i + 1 < r.size(); i += 2)
            CountSubject(r[i], r[i + 1], k.FailedExams, k.MissedExams);
    }
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT c.XH, c.XFLXM, c.XF FROM %1 c ").arg(QLatin1String(records::kCredits))
                                             + ofClass.arg(QStringLiteral("c")),
                                         binds)) {
        StudentCounts& k = out[TextOf(r[0])];
        k.HasCredits = true;
        const QString type = TextOf(r[1]);
        const int credits = TextOf(r[2]).toInt(); // not a number: 0
        // Practice is summed uncapped here; Compulsory and Total apply the cap. Types "1" to "5"
        // go to Credits[0] to Credits[4], and any other type adds nothing, though HasCredits is
        // set.
        if (type == kPracticeType)
            k.Practice += credits;
        else if (type.size() == 1 && type >= QLatin1String("1") && type <= QLatin1String("5"))
            k.Credits[type.toInt() - 1] += credits;
    }
    return out;
}

bool CriteriaValues::Meets(const StudentCounts& k) const
{
    // The substitutes 4 and 11 fail a student without records only while the county's limits stay
    // below them; a limit raised to 4 or 11 would let him through.
    const int failedItems = k.HasEvaluations ? k.FailedEvaluations : 4;
    const int failed = k.HasExams ? k.FailedExams : 11;
    const int missed = k.HasExams ? k.MissedExams : 11;
    // Values are read by position, so this line depends on the order of kCriteria. Minimums and
    // maximums are inclusive: with the defaults, IA 14 and IB 8 reach 22 and pass, and one failed
    // subject passes while two do not. Elective IC (Credits[3]) enters no criterion.
    return k.Compulsory() >= Values[0] && k.Credits[1] + k.Credits[2] >= Values[1] && k.Credits[4] >= Values[2]
           && failedItems <= Values[3] && failed <= Values[4] && missed <= Values[5];
}

CriteriaValues LoadCriteria(Store& db)
{
    QStringList keys;
    for (const Criterion& c : kCriteria)
        keys.append(QLatin1String(c.Key));
    const QHash<QString, QString> set = Settings(db, keys);
    CriteriaValues v;
    for (int i = 0; i < int(std::size(kCriteria)); ++i) {
        bool ok = false;
        // " 120 " is read as 120, and "0" is a valid setting that stays 0. An empty text or "120x"
        // is not a number and gives the default.
        const int value = set.value(keys[i]).trimmed().toInt(&ok);
        v.Values[i] = ok ? value : kCriteria[i].Default;
    }
    return v;
}

QByteArray StudentDetail(const ProcCall& call, const QString& xh)
{
    Store& db = call.Db;
    // The school comes from the student's own record, not from the call, so the scope check below
    // can't be sidestepped by naming another school. An unknown student and one without a school
    // code get the same error.
    const QString xxdm = TextOf(db.Scalar(QStringLiteral("SELECT XXDM FROM XS_JBXX WHERE XH = ?"), {xh}));
    if (xxdm.isEmpty())
        throw AppError(QStringLiteral("没有找到学生%1").arg(Shown(xh)));
    rights::RequireSchoolScope(call, xxdm);
    if (call.OpCode == 21) {
        // The SFSH column need not exist in the credits table. Naming a missing column would make
        // the query fail, so without it each row is answered with the constant "是".
        const bool reviewed = db.GetSchema().Table(QLatin1String(records::kCredits))->Column(QStringLiteral("SFSH"));
        return SelectPacket(db,
                            {{"c.MKSM", "MKSM", kText, 30},
                             {"c.XH", "XH", kText, 21},
                             {"c.NJM", "NJM", kText, 2},
                             {"c.XQ", "XQ", kText, 2},
                             {"c.XF", "XF", kText, 10},
                             // Practice credits count as compulsory ones, told apart by SFZHSJ.
                             {"CASE WHEN c.XFLXM = '6' THEN '1' ELSE c.XFLXM END", "XFLXM", kText, 1},
                             {reviewed ? QStringLiteral("c.SFSH") : QStringLiteral("'是'"), "SFSH", kText, 2},
                             {"c.LRXXMC", "LRXXMC", kText, 60},
                             {"c.RDUser", "RDUser", kText, 30},
                             {"c.RDRQ", "RDRQ", ColumnType::Date},
                             {"CASE WHEN c.XFLXM = '6' THEN '是' ELSE '否' END", "SFZHSJ", kText, 2}},
                            QStringLiteral("FROM %1 c WHERE c.XH = ? ORDER BY c.XN, c.XQ, c.XFLXM, c.ID").arg(QLatin1String(records::kCredits)),
                            {xh});
    }
    // The left join keeps an evaluation whose code is not in MB_PJFLGZ; its bare code is then
    // shown in place of the name.
    if (call.OpCode == 23)
        return SelectPacket(db, {{"COALESCE(m.PJFLGZSM, e.PJFLGZM)", "XKSM", kText, 30}, {"e.JFDJSM", "CJ", kText, 10}, {"e.SFSH", "SFSH", kText, 8}},
                            QStringLiteral("FROM %1 e LEFT JOIN MB_PJFLGZ m ON m.PJFLGZM = e.PJFLGZM WHERE e.XH = ? ORDER BY e.XN, e.XQ, e.PJFLGZM")
                                .arg(QLatin1String(records::kSeniorEvaluations)),
                            {xh});
    // Op 22: each subject he sat or was registered for, with its letter ("缺考" when missed).
    QList<QVariantList> rows;
    const QList<QVariantList> names = db.Rows(QStringLiteral("SELECT HKXKM, HKXKSM FROM MB_HKXK"));
    QHash<QString, QString> subjectNames;
    for (const QVariantList& n : names)
        subjectNames.insert(TextOf(n[0]), TextOf(n[1]));
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT %1 FROM %2 h WHERE h.XH = ? ORDER BY h.KH")
                                             .arg(ExamColumns().join(QStringLiteral(", ")), QLatin1String(records::kProficiency)),
                                         {xh})) {
        // No XH is selected here, so the pairs start at 0, unlike in ClassCounts. A student with
        // several proficiency rows gets a line per row and subject, in the order of KH.
        for (int i = 0; i < int(std::size(records::kExamSubjects)); ++i) {
            const QString letter = TextOf(r[2 * i]);
            if (letter.isEmpty() && r[2 * i + 1].toInt() == 0)
                continue;
            const QString code = QLatin1String(records::kExamSubjects[i]);
            // A subject code missing from MB_HKXK is shown as itself.
            rows.append({subjectNames.value(code, code), letter.isEmpty() ? QStringLiteral("缺考") : letter});
        }
    }
    QList<TFieldDef> fields{Field(QStringLiteral("XKSM"), kText, 20), Field(QStringLiteral("CJ"), kText, 10)};
    return Packet(db, fields, {kText, kText}, rows);
}

QDate DateOf(const QString& text)
{
    // Only the first ten characters are tried, which drops a time: "2025-07-01 08:00:00" matches
    // the second format. The single-digit formats take "2025/7/1".
    for (const char* format : {"yyyy/MM/dd", "yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d"}) {
        const QDate d = QDate::fromString(text.left(10).trimmed(), QLatin1String(format));
        if (d.isValid())
            return d;
    }
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    return dt.isValid() ? dt.date() : QDate();
}

bool IsOwnNumber(const QString& number, const QStringList& ownNumbers)
{
    // An empty number is never his own, even when one of his own numbers is blank and the list so
    // holds an empty string.
    return !number.isEmpty() && ownNumbers.contains(number);
}

DiplomaHolders::DiplomaHolders(Store& db)
    : m_db(db),
      m_query(db.Prepare(QStringLiteral("SELECT b.XH, s.XM, b.XN FROM XS_BYXX b LEFT JOIN XS_JBXX s ON s.XH = b.XH "
                                        "WHERE b.BYZSH = ? AND b.XDM = ? AND NOT (b.XH = ? AND b.XN = ?)")))
{
}

void DiplomaHolders::RequireFree(const QString& number, const QString& stage, const QString& xh, const QString& year,
                                 const QSet<QString>& released)
{
    m_db.Run(m_query, {number, stage, xh, year});
    while (m_query.next()) {
        const QString holder = TextOf(m_query.value(0));
        // A released student gives up only his number of this year; the same number on his record
        // of an earlier year is still taken.
        if (released.contains(holder) && TextOf(m_query.value(2)) == year)
            continue;
        const QString name = TextOf(m_query.value(1));
        // The name and holder are copied out first, as the query's values can't be read after
        // finish.
        m_query.finish();
        throw AppError(QStringLiteral("毕业证书号%1已被学生%2(%3)使用").arg(number, name, holder));
    }
    m_query.finish();
}

void WriteGraduation(const ProcCall& call, const GraduatingClass& c, int count, const std::function<GraduationWrite(int)>& row)
{
    // Students are written one by one, and an error at any of them leaves the earlier ones written
    // until the call's transaction is rolled back. row is called once for each index from 0 to
    // count - 1, in order.
    Store& db = call.Db;
    const SessionContext& s = call.Session;
    const QVariant today = Today(db);
    QSqlQuery student = db.Prepare(QStringLiteral("UPDATE XS_JBXX SET XSZT = ?, XGR = ?, XGRQ = ? WHERE XH = ? AND XSZT = ?"));
    QSqlQuery stored = db.Prepare(QStringLiteral("SELECT GUID_ID, XSZTM, BYZSH, BYRQ, BZ FROM XS_BYXX WHERE XH = ? AND XN = ?"));
    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE XS_BYXX SET XDM = ?, XSZTM = ?, BYZSH = ?, BYRQ = ?, BZ = ?, BYXXMC = ?, "
                                                 "BYBJMC = ?, NJM = ?, XGR = ?, XGRQ = ? WHERE XH = ? AND XN = ?"));
    QSqlQuery insert = db.Prepare(QStringLiteral(
        "INSERT INTO XS_BYXX (XH, XDM, XSZTM, BYZSH, BYRQ, BZ, BYXXMC, BYBJMC, SFLQ, XN, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, "
        "LRXXMC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '否', ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    const QString graduation = QLatin1String(records::kGraduation);
    for (int i = 0; i < count; ++i) {
        const GraduationWrite w = row(i);
        // His state as the class was read: a change made meanwhile is not overwritten.
        if (db.Run(student, {w.State, s.FullName, today, w.Xh, w.OldState}) != 1)
            throw AppError(QStringLiteral("学生%1的状态已被修改，请重新读取后再保存").arg(w.Xh));
        // Saving a graduated student again, say to correct his number, leaves the state as it was,
        // so no state change is logged, only the change of his graduation record.
        if (w.OldState != w.State)
            WriteChangeLog(db, s, QStringLiteral("XS_JBXX"), w.Xh, QStringLiteral("U"), {{QStringLiteral("XSZT"), w.OldState, w.State}});
        const QVariant on = db.ToDb(ColumnType::Date, w.On);
        db.Run(stored, {w.Xh, c.Year});
        if (stored.next()) {
            const QString guid = TextOf(stored.value(0));
            // The old values must be taken before finish and before the update, or the log would
            // lose what stood there.
            const QList<ChangeLogEntry> entries{{QStringLiteral("XSZTM"), stored.value(1), w.State},
                                                {QStringLiteral("BYZSH"), stored.value(2), w.Number},
                                                {QStringLiteral("BYRQ"), stored.value(3), on},
                                                {QStringLiteral("BZ"), stored.value(4), w.Remark}};
            stored.finish();
            db.Run(update, {c.Stage, w.State, w.Number, on, w.Remark, c.SchoolName, c.Bjmc, c.Njm, s.FullName, today, w.Xh, c.Year});
            WriteChangeLog(db, s, graduation, guid, QStringLiteral("U"), entries);
        } else {
            stored.finish();
            const QString guid = NewGuid();
            // The values are bound by position. The school's name is given twice, for BYXXMC and
            // for LRXXMC, and SFLQ starts as "否"; the update above leaves SFLQ and the first
            // entry's LRR and LRRQ alone.
            db.Run(insert, {w.Xh, c.Stage, w.State, w.Number, on, w.Remark, c.SchoolName, c.Bjmc, c.Year, c.Njm, s.SXM, s.FullName,
                            today, guid, c.SchoolName});
            WriteChangeLog(db, s, graduation, guid, QStringLiteral("I"),
                           {{QStringLiteral("XH"), QVariant(), w.Xh},
                            {QStringLiteral("XSZTM"), QVariant(), w.State},
                            {QStringLiteral("BYZSH"), QVariant(), w.Number},
                            {QStringLiteral("BYRQ"), QVariant(), on}});
        }
    }
    // No term is named, so the rows of both terms of the year get the flag, not just the one
    // RequireGraduatingClass chose.
    db.Exec(QStringLiteral("UPDATE XX_BJ SET SFBY = ? WHERE XXDM = ? AND BJBH = ? AND XN = ?"), {Yes(), c.Xxdm, c.Bjbh, c.Year});
    WriteChangeLog(db, s, QStringLiteral("XX_BJ"), c.Bjbh, QStringLiteral("U"), {{QStringLiteral("SFBY"), QVariant(), Yes()}});
}

void RestoreGraduation(const ProcCall& call, const GraduatingClass& c, const QList<QPair<QString, QString>>& students)
{
    Store& db = call.Db;
    const SessionContext& s = call.Session;
    const QVariant today = Today(db);
    const QString inSchool = QStringLiteral("01");
    QSqlQuery student = db.Prepare(QStringLiteral("UPDATE XS_JBXX SET XSZT = ?, XGR = ?, XGRQ = ? WHERE XH = ? AND XSZT = ?"));
    QSqlQuery stored = db.Prepare(QStringLiteral("SELECT GUID_ID, XSZTM, BYZSH FROM XS_BYXX WHERE XH = ? AND XN = ?"));
    QSqlQuery remove = db.Prepare(QStringLiteral("DELETE FROM XS_BYXX WHERE XH = ? AND XN = ?"));
    // Each pair holds the state the student was read with. A student listed twice fails the second
    // time, since his state is "01" by then and no longer matches, and the error ends the whole
    // restore.
    for (const auto& [xh, state] : students) {
        if (db.Run(student, {inSchool, s.FullName, today, xh, state}) != 1)
            throw AppError(QStringLiteral("学生%1的状态已被修改，请重新读取后再恢复").arg(xh));
        WriteChangeLog(db, s, QStringLiteral("XS_JBXX"), xh, QStringLiteral("U"), {{QStringLiteral("XSZT"), state, inSchool}});
        db.Run(stored, {xh, c.Year});
        // Deleting the record also frees its diploma number, as RequireFree looks only at XS_BYXX.
        // The log keeps the old state and number. A student without a record of the year is just
        // put back in school.
        if (stored.next()) {
            const QString guid = TextOf(stored.value(0));
            const QList<ChangeLogEntry> entries{{QStringLiteral("XSZTM"), stored.value(1), QVariant()},
                                                {QStringLiteral("BYZSH"), stored.value(2), QVariant()}};
            stored.finish();
            db.Run(remove, {xh, c.Year});
            WriteChangeLog(db, s, QLatin1String(records::kGraduation), guid, QStringLiteral("D"), entries);
        } else {
            stored.finish();
        }
    }
    // The flag is cleared for the whole class even when only some of its students are restored;
    // the others keep their state and records.
    db.Exec(QStringLiteral("UPDATE XX_BJ SET SFBY = ? WHERE XXDM = ? AND BJBH = ? AND XN = ?"), {No(), c.Xxdm, c.Bjbh, c.Year});
    WriteChangeLog(db, s, QStringLiteral("XX_BJ"), c.Bjbh, QStringLiteral("U"), {{QStringLiteral("SFBY"), Yes(), No()}});
}

} // namespace server::procs::graduation
