// A class's graduation: its students and counts ("open_xs_byxx") and its registration and restore
// ("open_xs_byxx_insertedit"). The server decides what is stored: the state rules, the diploma
// numbers and, for general senior-high classes, the state by the county's criteria.
#include "server/procedures/graduation/GraduationProcs.h"

#include "platform/dataset/AppError.h"
#include "protocol/DiplomaNumbers.h"
#include "protocol/Graduation.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/rights/Rights.h"

#include <QDate>
#include <QSet>
#include <QUuid>

namespace server::procs::graduation {

namespace {

const ColumnType kText = ColumnType::Text;
const QString kGraduated = QStringLiteral("98");
const QString kCompleted = QStringLiteral("99");
const QString kInSchool = QStringLiteral("01");

// Answers the class's students ordered as the page lists them.
const char* const kClassStudents = "FROM XS_JBXX s LEFT JOIN XS_BYXX b ON b.XH = s.XH AND b.XN = ? "
                                   "WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT IN ('01', '98', '99') ";

// The left join keeps students who have no graduation record for the year; their columns from b
// come back null. The year is bound first because its placeholder stands in the join, ahead of
// those for school and class.
QByteArray Students(const ProcCall& call, const GraduatingClass& c)
{
    return SelectPacket(call.Db,
                        {{"s.BNBH", "BNBH", kText, 10},
                         {"s.XH", "XH", kText, 21},
                         {"s.XM", "XM", kText, 30},
                         {"s.XBM", "XBM", kText, 1},
                         {"b.XSZTM", "XSZTM", kText, 2},
                         {"b.BYZSH", "BYZSH", kText, 21},
                         {"b.BYRQ", "BYRQ", ColumnType::Date},
                         {"b.BZ", "BZ", kText, 200},
                         {"b.BS", "BS", kText, 1},
                         {"b.LRR", "LRR", kText, 30},
                         {"b.LRRQ", "LRRQ", ColumnType::Date},
                         {"b.XGR", "XGR", kText, 30},
                         {"b.XGRQ", "XGRQ", ColumnType::Date},
                         {"s.SFZ", "SFZ", kText, 18},
                         {"s.XNBH", "XNBH", kText, 20},
                         {"s.XJFH", "XJFH", kText, 20}},
                        QLatin1String(kClassStudents) + QStringLiteral("ORDER BY s.BNBH, s.XH"), {c.Year, c.Xxdm, c.Bjbh});
}

// Looks the class up with year and term, since XX_BJ holds a class once per term and the number
// alone could match several rows.
QByteArray ClassRowPacket(const ProcCall& call, const GraduatingClass& c)
{
    return SelectPacket(call.Db,
                        {{"c.BJBH", "BJBH", kText, 8}, {"c.BJMC", "BJMC", kText, 60}, {"c.NJM", "NJM", kText, 2},
                         {"c.BJLXM", "BJLXM", kText, 2}, {"c.SFBYB", "SFBYB", kText, 2}, {"c.SFBY", "SFBY", kText, 2}},
                        QStringLiteral("FROM XX_BJ c WHERE c.XXDM = ? AND c.BJBH = ? AND c.XN = ? AND c.XQ = ?"),
                        {c.Xxdm, c.Bjbh, c.Year, c.Term});
}

// Answers a single row with one integer column per criterion. Values runs parallel to kCriteria,
// so entry i of both must mean the same criterion.
QByteArray CriteriaPacket(Store& db)
{
    const CriteriaValues v = LoadCriteria(db);
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    QVariantList row;
    for (int i = 0; i < int(std::size(kCriteria)); ++i) {
        fields.append(Field(QLatin1String(kCriteria[i].Field), ColumnType::Integer));
        types.append(ColumnType::Integer);
        row.append(v.Values[i]);
    }
    return Packet(db, fields, types, {row});
}

// Ops 11 to 14: per student of the class with such records.
QByteArray CountPacket(const ProcCall& call, const GraduatingClass& c)
{
    const QHash<QString, StudentCounts> counts = ClassCounts(call.Db, c.Xxdm, c.Bjbh);
    // A QHash has no fixed order, so the student numbers are sorted to give the same packet each
    // time.
    QStringList order = counts.keys();
    order.sort();
    QList<TFieldDef> fields{Field(QStringLiteral("XH"), kText, 21)};
    QList<ColumnType> types{kText};
    QStringList names;
    switch (call.OpCode) {
    case protocol::open_xs_byxx::FailedEvaluations: names = {QStringLiteral("PJBJG")}; break;
    case protocol::open_xs_byxx::FailedExams: names = {QStringLiteral("HKBJG")}; break;
    case protocol::open_xs_byxx::MissedExams: names = {QStringLiteral("HKQKS")}; break;
    default:
        // These six names must stay in the order in which the default case below fills the row:
        // compulsory, the four elective kinds, total.
        names = QStringLiteral("XF_BX XF_XXIA XF_XXIB XF_XXIC XF_XXII XF_ZF").split(QLatin1Char(' '));
    }
    for (const QString& n : names) {
        fields.append(Field(n, ColumnType::Integer));
        types.append(ColumnType::Integer);
    }
    QList<QVariantList> rows;
    for (const QString& xh : order) {
        const StudentCounts& k = counts[xh];
        QVariantList row{xh};
        switch (call.OpCode) {
        case protocol::open_xs_byxx::FailedEvaluations:
            // No records is not the same as none failed: a student without evaluations gets no
            // row, one who passed them all gets a row with 0. Exams and credits are treated alike.
            if (!k.HasEvaluations)
                continue;
            row << k.FailedEvaluations;
            break;
        case protocol::open_xs_byxx::FailedExams:
        case protocol::open_xs_byxx::MissedExams:
            if (!k.HasExams)
                continue;
            row << (call.OpCode == protocol::open_xs_byxx::FailedExams ? k.FailedExams : k.MissedExams);
            break;
        default:
            if (!k.HasCredits)
                continue;
            row << k.Compulsory() << k.Credits[1] << k.Credits[2] << k.Credits[3] << k.Credits[4] << k.Total();
        }
        rows.append(row);
    }
    return Packet(call.Db, fields, types, rows);
}

// Works in two steps. The criteria and the detail rows of one student need no class and are
// answered first; whatever is left must name a graduating class that RequireGraduatingClass
// accepts before anything is read. The last default serves the four count operations.
ProcResult OpenByxx(const ProcCall& call)
{
    namespace b = protocol::open_xs_byxx;
    switch (call.OpCode) {
    case b::Criteria:
        return ProcResult::FromPacket(CriteriaPacket(call.Db));
    case b::CreditRows:
    case b::ExamRows:
    case b::EvaluationRows:
        return ProcResult::FromPacket(StudentDetail(call, call.Text("XH").trimmed()));
    default:
        break;
    }
    const GraduatingClass c = RequireGraduatingClass(call, call.Text("school").trimmed(), call.Text("class").trimmed());
    switch (call.OpCode) {
    case b::Students:
        return ProcResult::FromPacket(Students(call, c));
    case b::BeforeSave:
    case b::ClassRow:
        return ProcResult::FromPacket(ClassRowPacket(call, c));
    default:
        return ProcResult::FromPacket(CountPacket(call, c));
    }
}

// ---- Registration

// One list value of the call: a list of texts, or one text taken as a list of one.
QStringList ListOf(const ProcCall& call, const char* name)
{
    // A parameter that is not there gives an empty list, not an error; the callers decide whether
    // that is allowed.
    const int at = call.Position(QLatin1String(name));
    if (!call.Has(at))
        return {};
    const QVariant v = call.Params.at(at);
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : v.toList())
            out.append(TextOf(item));
        return out;
    }
    return {TextOf(v)};
}

[[noreturn]] void Empty(const QString& name, const char* what)
{
    throw AppError(QStringLiteral("学生%1的'%2'信息不能为空").arg(name, QString::fromUtf8(what)));
}

// What the roll holds about a student before the call. State is the stored one, which the write
// and the restore need as the old state.
struct Member {
    QString Xh, Xm, Sfz, Xnbh, Xjfh, Bnbh, State;
};

// Reads the class once, keyed by student number, so that the rows of a call are checked without a
// query each. States 98 and 99 are included so that a registered student can be registered again
// or restored.
QHash<QString, Member> Members(Store& db, const GraduatingClass& c)
{
    QHash<QString, Member> out;
    // The braces fill Member by position: a column added to the SELECT must be added at the same
    // place in the struct.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH, XM, SFZ, XNBH, XJFH, BNBH, XSZT FROM XS_JBXX "
                                                        "WHERE XXDM = ? AND BJBH = ? AND XSZT IN ('01', '98', '99')"),
                                         {c.Xxdm, c.Bjbh}))
        out.insert(TextOf(r[0]), {TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), TextOf(r[4]), TextOf(r[5]), TextOf(r[6])});
    return out;
}

// Turns a student number sent by the client into the stored student, and thereby refuses numbers
// from outside the class.
Member MemberOf(const QHash<QString, Member>& members, const QString& xh, const GraduatingClass& c)
{
    const auto it = members.constFind(xh);
    if (it == members.constEnd())
        throw AppError(QStringLiteral("学生%1不是%2的在校生或毕(结)业生").arg(Shown(xh), c.Bjmc));
    return *it;
}

struct Row {
    Member Student;
    QString State, Number, Remark;
    QDate On;
    bool Own = false; // the number is one of the student's own numbers, which may repeat
};

// Registers graduation for some or all students of a class. All rows are checked first, then the
// criteria for general senior-high classes, then the diploma numbers, and WriteGraduation comes
// last, so one bad row stops the call before anything is written.
void Register(const ProcCall& call)
{
    Store& db = call.Db;
    const GraduatingClass c = RequireGraduatingClass(call, call.Text("school").trimmed(), call.Text("class").trimmed());
    const QStringList xhs = ListOf(call, "XH");
    // Parallel lists: entry i of each belongs to student i.
    const QStringList states = ListOf(call, "XSZTM"), dates = ListOf(call, "BYRQ"), numbers = ListOf(call, "BYZSH");
    const QStringList remarks = ListOf(call, "BZ"), offsets = ListOf(call, "offset");
    if (xhs.isEmpty())
        throw AppError(QStringLiteral("没有要保存的学生毕业信息"));
    // The loop below indexes the lists without looking at their sizes, so they must all match. A
    // parameter left out is an empty list and fails here too.
    for (const QStringList* l : {&states, &dates, &numbers, &remarks, &offsets})
        if (l->size() != xhs.size())
            throw AppError(QStringLiteral("学生毕业信息的各项数目不一致"));
    const QString start = call.Text("start").trimmed();
    // The school year the graduation closes is the server's own.
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));

    const QHash<QString, Member> members = Members(db, c);
    QList<Row> rows;
    QSet<QString> seen;
    // Stays at -1 while no row asks for a number from the run; 0 is already a real offset.
    qint64 lastOffset = -1;
    for (int i = 0; i < xhs.size(); ++i) {
        Row r;
        r.Student = MemberOf(members, xhs[i].trimmed(), c);
        // Compares the stored number, so the same student sent twice with different blanks around
        // his number is still found.
        if (seen.contains(r.Student.Xh))
            throw AppError(QStringLiteral("学生%1的毕业信息重复").arg(r.Student.Xm));
        seen.insert(r.Student.Xh);
        r.State = states[i].trimmed();
        if (r.State.isEmpty())
            Empty(r.Student.Xm, "毕(结)业");
        if (r.State != kGraduated && r.State != kCompleted)
            throw AppError(QStringLiteral("学生%1的毕(结)业状态只能是毕业或结业").arg(r.Student.Xm));
        if (dates[i].trimmed().isEmpty())
            Empty(r.Student.Xm, "毕业日期");
        r.On = DateOf(dates[i].trimmed());
        if (!r.On.isValid())
            throw AppError(QStringLiteral("学生%1的毕业日期%2不是有效的日期").arg(r.Student.Xm, Shown(dates[i])));
        if (const QString late = protocol::GraduationDateFault(r.On, year, QStringLiteral("学生%1的").arg(r.Student.Xm)); !late.isEmpty())
            throw AppError(late);
        r.Remark = call.Within(QStringLiteral("BZ"), remarks[i], 200);
        const QString offset = offsets[i].trimmed();
        // Two ways to a diploma number. With an offset the server works it out from the common
        // start and ignores the number the client sent; without one, the sent number is used and
        // may not be empty, for a completion as for a graduation.
        if (!offset.isEmpty()) {
            bool ok = false;
            const qint64 at = offset.toLongLong(&ok);
            if (!ok || at < 0)
                throw AppError(QStringLiteral("学生%1的证书号序号%2无效").arg(r.Student.Xm, Shown(offset)));
            // Checked here and not at the top, because a call whose rows all bring their own
            // numbers needs no start.
            if (!protocol::IsDiplomaStart(start))
                throw AppError(QStringLiteral("证书号起点必须是1到18位数字"));
            lastOffset = std::max(lastOffset, at);
            r.Number = protocol::NextDiplomaNumber(at, start);
        } else {
            r.Number = numbers[i].trimmed();
            if (r.Number.isEmpty())
                Empty(r.Student.Xm, "毕业证书号");
            // Looks for the number among the student's own identifiers; a match exempts the row
            // from the uniqueness checks further down.
            r.Own = IsOwnNumber(r.Number, {r.Student.Xjfh, r.Student.Xnbh, r.Student.Sfz, r.Student.Bnbh});
        }
        // 21 is also the width the class list gives BYZSH.
        if (r.Number.size() > 21)
            throw AppError(QStringLiteral("学生%1的毕业证书号超过21位").arg(r.Student.Xm));
        rows.append(r);
    }
    // A run that wraps round within its width would give numbers again.
    if (lastOffset >= 0) {
        // The run's length is the highest offset plus one, since offsets count from 0: offsets 0,
        // 1 and 4 are checked as a run of 5. The cap at 1 << 30 keeps the value within int for the
        // cast.
        if (const QString fault = protocol::DiplomaRunFault(start, int(std::min<qint64>(lastOffset + 1, 1 << 30))); !fault.isEmpty())
            throw AppError(fault);
    }

    // General senior-high classes: the state follows the county's criteria; only the bureau may
    // decide otherwise, and only with a reason.
    if (c.GeneralSenior()) {
        const CriteriaValues criteria = LoadCriteria(db);
        const QHash<QString, StudentCounts> counts = ClassCounts(db, c.Xxdm, c.Bjbh);
        const bool bureau = protocol::IsBureau(call.Session.UserKind);
        for (const Row& r : rows) {
            // A student without any records is missing from counts; value() then yields a default
            // StudentCounts, and the criteria are applied to that.
            const QString due = criteria.Meets(counts.value(r.Student.Xh)) ? kGraduated : kCompleted;
            if (r.State == due)
                continue;
            if (!bureau)
                throw AppError(QStringLiteral("学生%1按高中毕业条件应为%2，只有教育局用户才能调整其毕(结)业状态")
                                   .arg(r.Student.Xm, due == kGraduated ? QStringLiteral("毕业") : QStringLiteral("结业")));
            // Reached by the bureau alone. The remark is the only trace of why the state departs
            // from the criteria.
            if (r.Remark.isEmpty())
                throw AppError(QStringLiteral("调整学生%1的毕(结)业状态时必须在备注中注明理由").arg(r.Student.Xm));
        }
    }

    // Each number once in the county for the stage, unless it is the student's own number.
    QHash<QString, QString> taken; // number -> name, within this class's rows
    DiplomaHolders holders(db);
    for (const Row& r : rows) {
        if (r.Own)
            continue;
        // Clashes within the call are caught here, because none of these rows is stored yet and a
        // search of the stored records could not find them.
        if (taken.contains(r.Number))
            throw AppError(QStringLiteral("毕业证书号%1重复：学生%2和%3").arg(r.Number, taken[r.Number], r.Student.Xm));
        taken.insert(r.Number, r.Student.Xm);
        // A classmate re-registered in this call gives his stored number up.
        holders.RequireFree(r.Number, c.Stage, r.Student.Xh, c.Year, seen);
    }

    // WriteGraduation asks for the rows one at a time by index. Each carries the state before and
    // after, so a first registration can be told from a repeated one.
    WriteGraduation(call, c, rows.size(), [&](int i) {
        const Row& r = rows[i];
        return GraduationWrite{r.Student.Xh, r.Student.State, r.State, r.Number, r.On, r.Remark};
    });
}

// Puts graduated or completed students back into school. As in Register, every student is checked
// before RestoreGraduation is called, so one refusal leaves the whole class as it was.
void Restore(const ProcCall& call)
{
    Store& db = call.Db;
    const GraduatingClass c = RequireGraduatingClass(call, call.Text("school").trimmed(), call.Text("class").trimmed());
    const QStringList xhs = ListOf(call, "XH");
    if (xhs.isEmpty())
        throw AppError(QStringLiteral("没有要恢复的学生"));
    const QHash<QString, Member> members = Members(db, c);
    // Searches by identity number for another roll entry that is in school. The left join still
    // finds the entry when its school has no row in the school table; only the name in the message
    // is then empty.
    QSqlQuery elsewhere = db.Prepare(QStringLiteral("SELECT x.XXMC FROM XS_JBXX s LEFT JOIN %1 x ON x.XXDM = s.XXDM "
                                                    "WHERE s.SFZ = ? AND s.XH <> ? AND s.XSZT = '01'")
                                         .arg(QLatin1String(core::kSchoolTable)));
    QList<Member> rows;
    for (const QString& xh : xhs) {
        const Member m = MemberOf(members, xh.trimmed(), c);
        // Members also returns students who are still in school, and for them there is nothing to
        // restore.
        if (m.State != kGraduated && m.State != kCompleted)
            throw AppError(QStringLiteral("学生%1不是毕业或结业状态").arg(m.Xm));
        // Entered into another school's roll since: restoring him would make him a pupil twice.
        if (!m.Sfz.isEmpty()) {
            db.Run(elsewhere, {m.Sfz, m.Xh});
            if (elsewhere.next())
                throw AppError(QStringLiteral("学生%1已在%2入学，不能恢复为在校生").arg(m.Xm, TextOf(elsewhere.value(0))));
            // Releases the result so that the prepared query can be run again for the next
            // student.
            elsewhere.finish();
        }
        rows.append(m);
    }
    // The list is built by a lambda called on the spot and pairs each student number with the
    // state he is leaving.
    RestoreGraduation(call, c, [&] {
        QList<QPair<QString, QString>> out;
        for (const Member& m : rows)
            out.append({m.Xh, m.State});
        return out;
    }());
}

// The else branch can only mean Restore, because the procedure is registered for these two
// operations and no others. Failures leave as AppError, so an empty answer means success.
ProcResult InsertEdit(const ProcCall& call)
{
    if (call.OpCode == protocol::open_xs_byxx_insertedit::Register)
        Register(call);
    else
        Restore(call);
    return ProcResult::FromStrings({});
}

} // namespace

void AddRegistrationProcedures(ProcedureRegistry& registry)
{
    namespace b = protocol::open_xs_byxx;
    namespace ie = protocol::open_xs_byxx_insertedit;
    registry.Add(Procedure(b::Proc, Right())
                     .Open({b::Students, b::BeforeSave, b::ClassRow, b::Criteria, b::FailedEvaluations, b::FailedExams,
                            b::MissedExams, b::Credits, b::CreditRows, b::ExamRows, b::EvaluationRows},
                           OpenByxx));
    // An operation added to this list also needs a branch in InsertEdit; otherwise it would run as
    // a restore.
    registry.Add(Procedure(ie::Proc, Right()).Exec({ie::Register, ie::Restore}, InsertEdit));
}

} // namespace server::procs::graduation
