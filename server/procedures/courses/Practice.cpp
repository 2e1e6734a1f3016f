// The comprehensive practice of the senior classes: "open_xs_zhsj" (the kinds' records, the
// class's credits of a year and their review state) and the checks of the records' and credits'
// change sets.
//
// A student's practice records of a kind are neither added nor changed while his credit of that
// kind and year is reviewed (deleting one stays possible); a credit's review and its stamps change
// only for holders of 204, who stamp their own name and today, and a reviewed credit is closed
// to a school's ordinary users alone.
#include "server/procedures/courses/Modules.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "protocol/Modules.h"
#include "protocol/PracticeRecords.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

namespace server::procs {

namespace {

using namespace modules;
namespace zhsj = protocol::open_xs_zhsj;

constexpr int kPracticeReviewNode = 204;

// A practice kind: its code (TJSJM), function node, record table and the highest credit a year.
struct PracticeKind {
    const char* Code;
    int Node;
    const char* Table;
    const char* Name;
    const char* Days = nullptr; // the number of days of a record, and its label
    const char* DaysLabel = nullptr;
};
const PracticeKind kKinds[] = {{"1", 201, records::kResearch, "研究性学习"},
                               {"2", 203, records::kPractice, "社会实践", "SJSJ", "实践天数"},
                               {"3", 202, records::kService, "社区服务", "FWSJ", "服务天数"}};

const PracticeKind* KindOfCode(const QString& code)
{
    for (const PracticeKind& k : kKinds)
        if (code == QLatin1String(k.Code))
            return &k;
    return nullptr;
}

const PracticeKind* KindOfTable(const QString& table)
{
    for (const PracticeKind& k : kKinds)
        if (table.compare(QLatin1String(k.Table), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

QString Value(const RowValues& v, const char* column)
{
    return TextOf(v.value(QLatin1String(column)));
}

bool CreditReviewed(Store& db, const QString& xh, const PracticeKind& k, const QString& xn)
{
    return db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XH = ? AND TJSJM = ? AND XN = ? AND SFSH = ?").arg(QLatin1String(records::kCredits)),
                     {xh, QLatin1String(k.Code), xn, Yes()})
        .isValid();
}

// ---- Change sets

void CheckPracticeRecord(Store& db, const SessionContext&, const ChangeRow& row, const PracticeKind& k)
{
    if (row.Kind == ukDelete)
        return;
    // The record's date, which its page asks for.
    const QLatin1String code(k.Code);
    const auto [date, label] = code == QLatin1String("1")   ? std::pair{"KTRQ", "开题日期"}
                               : code == QLatin1String("2") ? std::pair{"SJRQ", "实践时间"}
                                                              : std::pair{"FWRQ", "服务时间"};
    if ((row.Kind == ukInsert || row.NewValues.contains(QLatin1String(date))) && Value(row.NewValues, date).isEmpty())
        throw AppError(QStringLiteral("%1不能为空!").arg(QString::fromUtf8(label)));
    if (k.Days && (row.Kind == ukInsert || ChangesColumn(row, QLatin1String(k.Days)))
        && !protocol::practice_texts::DaysFit(Value(row.NewValues, k.Days)))
        throw AppError(protocol::practice_texts::DaysMessage(QString::fromUtf8(k.DaysLabel)));
    for (const RowValues* side : {&row.OldValues, &row.NewValues}) {
        if (side->isEmpty() || Value(*side, "XH").isEmpty())
            continue;
        if (CreditReviewed(db, Value(*side, "XH"), k, Value(*side, "XN")))
            throw AppError(QStringLiteral("该学生%1学年的%2学分已审核，不能修改%2记录").arg(Value(*side, "XN"), QString::fromUtf8(k.Name)));
    }
}

// A practice credit of a kind and year: its credits in the kind's range, the recognition the
// saver's, the review only by holders of 204 and stamped with the reviewer and today; a reviewed
// credit changes only with its review taken back. Module credits are the module pages'.
void CheckCredit(Store& db, const SessionContext& s, const ChangeRow& row)
{
    const RowValues& v = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    // A modified or deleted row is judged as stored too: a module's credit stays the module pages'
    // whatever the change makes of it.
    const auto practice = [](const RowValues& side) {
        return KindOfCode(Value(side, "TJSJM")) && Value(side, "XKM").isEmpty() && Value(side, "MKM").isEmpty();
    };
    if (!practice(v) || (row.Kind != ukInsert && !practice(row.OldValues)))
        throw AppError(QStringLiteral("模块学分只能在模块成绩录入中修改"));
    const PracticeKind* k = KindOfCode(Value(v, "TJSJM"));
    const bool reviewer = rights::HoldsAnyFunction(db, s, {kPracticeReviewNode});
    if (row.Kind == ukModify && Value(row.OldValues, "SFSH") == Yes()) {
        // A reviewed credit stays the student's of its kind and year; its credit, evaluation and
        // remark are closed to a school's ordinary users who do not review.
        for (const QString& c : {QStringLiteral("XH"), QStringLiteral("TJSJM"), QStringLiteral("XN")})
            if (ChangesColumn(row, c))
                throw AppError(QStringLiteral("该学分已审核，不能修改"));
        if (protocol::practice::ReviewedCreditLocked(s.UserKind, reviewer))
            for (const QString& c : {QStringLiteral("XF"), QStringLiteral("PJ"), QStringLiteral("BZ")})
                if (ChangesColumn(row, c))
                    throw AppError(QStringLiteral("该学分已审核，不能修改"));
    }
    if (!reviewer && !rights::HoldsAnyFunction(db, s, {k->Node}))
        throw AppError(QStringLiteral("您没有认定%1学分的权限").arg(QString::fromUtf8(k->Name)));
    const QString xh = Value(v, "XH"), xn = Value(v, "XN");
    const QString today = TextOf(Today(db)).left(10);
    const auto sameDay = [&](QString date) {
        return date.left(10).replace(QLatin1Char('/'), QLatin1Char('-')) == QString(today).replace(QLatin1Char('/'), QLatin1Char('-'));
    };
    const QList<QVariantList> stored = db.Rows(QStringLiteral("SELECT SFSH, RDUser, RDRQ, SHUser, SHRQ FROM %1 WHERE XH = ? AND TJSJM = ? AND XN = ?")
                                                   .arg(QLatin1String(records::kCredits)),
                                               {xh, QLatin1String(k->Code), xn});
    const QString storedReview = row.Kind != ukInsert && Value(row.OldValues, "SFSH") == Yes() ? Yes()
                                 : stored.isEmpty()                                          ? No()
                                                                                             : TextOf(stored[0][0]);
    if (row.Kind == ukDelete) {
        if (storedReview == Yes())
            throw AppError(QStringLiteral("该学分已审核，不能删除"));
        return;
    }
    const QString sfsh = Value(v, "SFSH").isEmpty() ? No() : Value(v, "SFSH");
    // A replacing insert changes the stamps when they differ from the stored credit's.
    const auto stampsChange = [&] {
        if (row.Kind == ukModify)
            return ChangesColumn(row, QStringLiteral("SHUser")) || ChangesColumn(row, QStringLiteral("SHRQ"));
        const auto day = [](QString date) { return date.left(10).replace(QLatin1Char('/'), QLatin1Char('-')); };
        return stored.isEmpty() ? !Value(v, "SHUser").isEmpty() || !Value(v, "SHRQ").isEmpty()
                                : Value(v, "SHUser") != TextOf(stored[0][3]) || day(Value(v, "SHRQ")) != day(TextOf(stored[0][4]));
    };
    // A review, new or repeated, is the reviewer's own of today; taking it back empties its stamps.
    if (sfsh != storedReview || (sfsh == Yes() && stampsChange())) {
        if (!reviewer)
            throw AppError(QStringLiteral("只有综合实践活动学分审核人员才能审核学分"));
        if (sfsh == Yes() ? (Value(v, "SHUser") != s.FullName || !sameDay(Value(v, "SHRQ")))
                          : (!Value(v, "SHUser").isEmpty() || !Value(v, "SHRQ").isEmpty()))
            throw AppError(QStringLiteral("审核人和审核日期须是审核人本人和当天"));
    } else if (sfsh == Yes() && row.Kind == ukInsert && protocol::practice::ReviewedCreditLocked(s.UserKind, reviewer)) {
        throw AppError(QStringLiteral("该学分已审核，不能修改"));
    } else if (sfsh == No() && stampsChange()) {
        throw AppError(QStringLiteral("审核人和审核日期只随审核改变"));
    }
    // Who recognised the credit is stamped once, by its first save; a replacing insert keeps it.
    if (stored.isEmpty()) {
        if (Value(v, "RDUser") != s.FullName || !sameDay(Value(v, "RDRQ")))
            throw AppError(QStringLiteral("认定人和认定日期须是认定人本人和当天"));
    } else if (row.Kind == ukModify && (ChangesColumn(row, QStringLiteral("RDUser")) || ChangesColumn(row, QStringLiteral("RDRQ")))) {
        throw AppError(QStringLiteral("认定人和认定日期不能修改"));
    }
    // A recognised credit has its number, as the recognition page asks before it saves; a row
    // stored empty before stays reviewable.
    if (Value(v, "XF").trimmed().isEmpty() && (row.Kind == ukInsert || ChangesColumn(row, QStringLiteral("XF"))))
        throw AppError(QStringLiteral("学生%1学分不能为空！").arg(TextOf(db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}))));
    if (const QString fault = protocol::practice::CreditFault(
            TextOf(db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh})), QString::fromUtf8(k->Name), QLatin1String(k->Code), Value(v, "XF"));
        !fault.isEmpty())
        throw AppError(fault);
}

// ---- "open_xs_zhsj"

const PracticeKind& KindOfOp(int op)
{
    const PracticeKind* k = KindOfCode(QString::number(op % 10));
    if (!k)
        throw AppError(QStringLiteral("综合实践活动的种类%1不存在").arg(op % 10));
    return *k;
}

// The caller holds the kind's function (or the review's) and may work on the class.
void RequirePracticeClass(const ProcCall& call, const PracticeKind* k)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    const QList<int> nodes = k ? QList<int>{k->Node, kPracticeReviewNode} : QList<int>{201, 202, 203, kPracticeReviewNode};
    if (!rights::HoldsAnyFunction(call.Db, call.Session, nodes))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    if (k && !rights::HoldsAnyFunction(call.Db, call.Session, {kPracticeReviewNode}))
        rights::RequireClassScope(call.Db, call.Session, rights::Nodes({k->Node}), call.Text("class"));
}

const QString kClassStudents = QStringLiteral("SELECT s.XH FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01'");

ProcResult OpenPractice(const ProcCall& call)
{
    Store& db = call.Db;
    const int op = call.OpCode;
    const QString xxdm = call.Text("school"), bjbh = call.Text("class"), xn = call.Text("year"), xq = call.Text("term");
    if (op == zhsj::ClassStudents) {
        RequirePracticeClass(call, nullptr);
        return ProcResult::FromPacket(SelectPacket(
            db,
            {{QStringLiteral("0"), QStringLiteral("SELECT"), ColumnType::Integer, 0},
             {QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
             {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
             {QStringLiteral("s.XH"), QStringLiteral("XH"), ColumnType::Text, 21},
             {QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), ColumnType::Text, 18},
             {QStringLiteral("b.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 30}},
            QStringLiteral("FROM XS_JBXX s LEFT JOIN XX_BJ b ON b.XXDM = s.XXDM AND b.BJBH = s.BJBH AND b.XN = ? AND b.XQ = ? "
                           "WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' ORDER BY s.BNBH, s.XH"),
            {xn, xq, xxdm, bjbh}));
    }
    const PracticeKind& k = KindOfOp(op);
    RequirePracticeClass(call, &k);
    const QString table = QLatin1String(k.Table), credits = QLatin1String(records::kCredits);
    const QVariantList students{xxdm, bjbh};
    const int group = op / 10;
    if (group == 0 || group == 1 || group == 3) {
        // The records of the kind: the term's (entry, detail) or the chosen year's in the term.
        QList<AnswerColumn> columns = DeclaredColumns(db, table, QStringLiteral("r"), {QStringLiteral("*")});
        columns += DeclaredColumns(db, QStringLiteral("XS_JBXX"), QStringLiteral("s"), {QStringLiteral("XM"), QStringLiteral("BNBH")});
        QVariantList binds;
        if (group == 1) {
            // The query names the students by their numbers and tells whether their credit of the
            // kind and the record's year is reviewed.
            columns += DeclaredColumns(db, QStringLiteral("XS_JBXX"), QStringLiteral("s"), {QStringLiteral("SFZ"), QStringLiteral("XJFH")});
            columns.append({QStringLiteral("COALESCE((SELECT MAX(f.SFSH) FROM %1 f WHERE f.XH = r.XH AND f.TJSJM = ? AND f.XN = r.XN), '否')")
                                .arg(credits),
                            QStringLiteral("SFSH"), ColumnType::Text, 2});
            binds << QLatin1String(k.Code);
        }
        return ProcResult::FromPacket(SelectPacket(
            db, columns,
            QStringLiteral("FROM %1 r JOIN XS_JBXX s ON s.XH = r.XH WHERE r.XH IN (%2) AND r.XN = ? AND r.XQ = ? ORDER BY s.BNBH, r.XH, r.ID")
                .arg(table, kClassStudents),
            binds + students + QVariantList{xn, xq}));
    }
    if (group == 2)
        // Every student of the class: one whose credit of the year is not yet recognised is not
        // reviewed either.
        return ProcResult::FromPacket(SelectPacket(
            db,
            {{QStringLiteral("s.XH"), QStringLiteral("XH"), ColumnType::Text, 21},
             {QStringLiteral("COALESCE((SELECT MAX(f.SFSH) FROM %1 f WHERE f.XH = s.XH AND f.TJSJM = ? AND f.XN = ?), '否')").arg(credits),
              QStringLiteral("SFSH"), ColumnType::Text, 2}},
            QStringLiteral("FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' ORDER BY s.XH"),
            QVariantList{QLatin1String(k.Code), xn} + students));
    if (group == 4)
        return ProcResult::FromPacket(SelectPacket(
            db, DeclaredColumns(db, credits, QStringLiteral("f"), {QStringLiteral("*")}),
            QStringLiteral("FROM %1 f WHERE f.XH IN (%2) AND f.TJSJM = ? AND f.XN = ? ORDER BY f.XH, f.ID").arg(credits, kClassStudents),
            students + QVariantList{QLatin1String(k.Code), xn}));
    // 50 + t by year, 60 + t by student: the credits with the number of records of the year.
    QString where = QStringLiteral("f.XH IN (%1) AND f.TJSJM = ? AND f.XN = ?").arg(kClassStudents);
    QVariantList binds = QVariantList{xn} + students + QVariantList{QLatin1String(k.Code), xn}; // the count's year first
    if (group == 6) {
        where += QStringLiteral(" AND f.XH = ?");
        binds << call.Text("XH");
    }
    return ProcResult::FromPacket(SelectPacket(
        db,
        {{QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
         {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
         {QStringLiteral("f.XF"), QStringLiteral("XF"), ColumnType::Text, 10},
         {QStringLiteral("f.PJ"), QStringLiteral("PJ"), ColumnType::Text, 20},
         {QStringLiteral("(SELECT COUNT(*) FROM %1 r WHERE r.XH = f.XH AND r.XN = ?)").arg(table), QStringLiteral("SJJL"), ColumnType::Integer, 0},
         {QStringLiteral("f.SFSH"), QStringLiteral("SFSH"), ColumnType::Text, 2},
         {QStringLiteral("f.RDUser"), QStringLiteral("RDUser"), ColumnType::Text, 30},
         {QStringLiteral("f.RDRQ"), QStringLiteral("RDRQ"), ColumnType::Date, 0},
         {QStringLiteral("f.SHUser"), QStringLiteral("SHUser"), ColumnType::Text, 30},
         {QStringLiteral("f.SHRQ"), QStringLiteral("SHRQ"), ColumnType::Date, 0},
         {QStringLiteral("f.XN"), QStringLiteral("XN"), ColumnType::Text, 9},
         {QStringLiteral("f.BZ"), QStringLiteral("BZ"), ColumnType::Text, 200},
         {QStringLiteral("f.LRXXMC"), QStringLiteral("LRXXMC"), ColumnType::Text, 60},
         {QStringLiteral("f.XH"), QStringLiteral("XH"), ColumnType::Text, 21}},
        QStringLiteral("FROM %1 f JOIN XS_JBXX s ON s.XH = f.XH WHERE %2 ORDER BY s.BNBH, f.XH").arg(credits, where), binds));
}

} // namespace

namespace modules {

rights::ExtraRowCheck PracticeRecordCheck(const QString& table)
{
    const PracticeKind* k = KindOfTable(table);
    if (!k)
        return {};
    return [k](Store& db, const SessionContext& s, const ChangeRow& row) { CheckPracticeRecord(db, s, row, *k); };
}

} // namespace modules

void AddPracticeProcedures(ProcedureRegistry& registry)
{
    ProcedureDef def = Procedure(zhsj::Proc, rights::Nodes({201, 202, 203, kPracticeReviewNode}));
    def.Open(zhsj::ClassStudents, OpenPractice);
    for (int t = 1; t <= 3; ++t)
        for (int group = 0; group <= 6; ++group)
            def.Open(group * 10 + t, OpenPractice);
    registry.Add(std::move(def));
    rights::ScopeColumns byStudent;
    byStudent.School.clear();
    byStudent.Student = QStringLiteral("XH");
    rights::RegisterChangeSetTable(QLatin1String(records::kCredits), rights::Nodes({201, 202, 203, kPracticeReviewNode}), byStudent, CheckCredit);
}

} // namespace server::procs
