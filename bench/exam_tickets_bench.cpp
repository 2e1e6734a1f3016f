// Preparing 3,000 admission tickets as "打印准考证" prints them (会考准考证): the print routine asks
// "pub_open_print" for the tickets of each group of students, each naming the room and seat of each
// of his arranged subjects, then prepares the pages (bench/PrintCards.h).
//
// The floor, timed in turn in the same iterations: the same rows read by plain SQL (the students'
// ticket columns in one query, the school's rooms of the term in another, each seat found in its
// room's list) and the same pages prepared by the bare report engine. The benchmark checks once
// that the floor's rows are the print's.
//
// The data: the demo county whose first senior school's 高三 grows, by copies of its students,
// to 3,000 candidates registered for 语文 and 数学, both arranged into rooms as "考场编排" does.
#include "bench/InTurn.h"
#include "bench/PrintCards.h"

#include "server/procedures/exam/Exam.h"
#include "server/procedures/print/Print.h"

#include <QApplication>
#include <QHash>

#include <benchmark/benchmark.h>

namespace {

constexpr int kTickets = 3000;
const QString kSchool = QLatin1String(server::demo::kSchool3);
const QString kExamSchool = QStringLiteral("470123");
const QString kGrade = QStringLiteral("33");
// The grade's students of the school with an exam number, in print order.
const QString kTicketHolders = QStringLiteral("FROM XS_JBXX s WHERE s.XXDM = '%1' AND s.NJM = '33' AND s.XSZT = '01' AND "
                                              "EXISTS (SELECT 1 FROM HK_KS_JBXX k WHERE k.XH = s.XH) ORDER BY s.BJBH, s.BNBH, s.XH LIMIT %2")
                                   .arg(kSchool)
                                   .arg(kTickets);

// Copies of the grade's students under new numbers, each a candidate registered for 语文 and 数学,
// then the two subjects arranged anew.
void GrowGrade(server::Store& db)
{
    server::Transaction tx(db);
    QStringList columns;
    for (const server::ColumnDef& c : db.GetSchema().Table(QStringLiteral("XS_JBXX"))->Columns)
        if (c.Type != server::ColumnType::Identity && c.Name != QLatin1String("XH"))
            columns << c.Name;
    const QString names = columns.join(QStringLiteral(", "));
    const int have =
        db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = ? AND XSZT = '01'"), {kSchool, kGrade}).toInt();
    int serial = 5000;
    for (int copy = 1; have * copy < kTickets; ++copy) {
        // A letter before the number: the print's student field holds 20 characters.
        const QString prefix = QString(QChar(u'A' + copy - 1));
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX (XH, %1) SELECT ? || XH, %1 FROM XS_JBXX WHERE XXDM = ? AND NJM = ? AND XSZT = '01' "
                               "AND XH GLOB '[0-9]*'")
                    .arg(names),
                {prefix, kSchool, kGrade});
        db.Exec(QStringLiteral("INSERT INTO HK_KS_JBXX (XH, KH, XM, XXDM, SFKH, SFZR, SFZC, ZXZHLB, KSCS_020, KSCS_030, BS, ISSEND, GUID_ID) "
                               "SELECT XH, '22' || ? || CAST(? + ROW_NUMBER() OVER (ORDER BY XH) AS TEXT), XM, XXDM, '否', '否', '否', '', 3, 3, "
                               "'1', '0', XH FROM XS_JBXX WHERE SUBSTR(XH, 1, 1) = ?"),
                {kExamSchool, serial, prefix});
        serial += have;
    }
    tx.Commit();
    server::procs::SeedExamRooms(db, kGrade, {QStringLiteral("020"), QStringLiteral("030")});
}

// What "打印准考证" hands the print routine: kind 22 for the school's chosen students of the grade.
bench::PrintCards::Run TicketPrint()
{
    bench::PrintCards::Run run;
    run.Kind = 22;
    run.Login = server::demo::kSchool3Admin;
    run.Students = QStringLiteral("SELECT s.XH, s.XM ") + kTicketHolders;
    run.Vocational = QStringLiteral("否");
    run.SchoolCode = kSchool;
    run.SchoolName = QString::fromUtf8(server::demo::kSchool3Name);
    run.Grade = kGrade;
    run.Grow = GrowGrade;
    return run;
}

struct Tickets : bench::PrintCards {
    Tickets() : PrintCards(TicketPrint()) {}
};

Tickets& Fixture() { return bench::Started<Tickets>(); }

// The tickets' rows read by plain SQL, in the print's fields.
void ReadTickets(Tickets& t, TClientDataSet& out)
{
    server::Store& db = t.Db();
    const QList<server::procs::AnswerColumn> columns = server::procs::print::CardColumns(true);
    QStringList exprs;
    for (const server::procs::AnswerColumn& c : columns)
        exprs << c.Expr;
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT %1 %2 WHERE s.XH IN (SELECT s.XH %3) ORDER BY s.BJBH, s.BNBH, s.XH")
                    .arg(exprs.join(QStringLiteral(", ")), server::procs::print::CardFrom(true), kTicketHolders));
    QHash<QString, QStringList> seats;
    const QList<QVariantList> rooms = db.Rows(
        QStringLiteral("SELECT COALESCE(x.HKXKSM, r.XKM), r.SCBH, r.KSLB FROM HK_SC_ZKXX r LEFT JOIN MB_HKXK x ON x.HKXKM = CASE r.ZXZHLB "
                       "WHEN '1' THEN '997' WHEN '2' THEN '998' ELSE r.XKM END WHERE r.XN = ? AND r.XQ = ? AND r.HKXXDM = ? "
                       "ORDER BY r.XKM, r.ZXZHLB"),
        {SysInfo.XN, SysInfo.XQ, kExamSchool});
    for (const QVariantList& room : rooms) {
        const QStringList list = room.value(2).toString().split(QLatin1Char(','));
        for (int seat = 0; seat < list.size(); ++seat)
            seats[list[seat]] << QStringLiteral("%1 %2试场 %3号").arg(room.value(0).toString(), room.value(1).toString()).arg(seat + 1, 2, 10, QLatin1Char('0'));
    }
    out.SetData(t.readyPacket);
    out.EmptyDataSet();
    const int kh = int(columns.size()) - 2; // the exam number, before the photo
    for (const QVariantList& r : rows) {
        out.Append();
        for (int i = 0; i < columns.size(); ++i)
            out.FieldByName(columns[i].Name)->SetValue(r.value(i));
        out.FieldByName(QStringLiteral("KCZW"))->SetAsString(seats.value(r.value(kh).toString()).join(QStringLiteral("；")));
        out.Post();
    }
}

int FloorPass(Tickets& t)
{
    TClientDataSet tickets;
    ReadTickets(t, tickets);
    return t.Prepare({&tickets}, t.templateFile);
}

// Whether the floor read the print's rows: every student's number, name and seats, in order.
bool FloorReadsThePrintsRows(Tickets& t)
{
    TClientDataSet printed, floor;
    printed.SetData(t.readyPacket);
    ReadTickets(t, floor);
    if (printed.RecordCount() != floor.RecordCount())
        return false;
    printed.First();
    for (floor.First(); !floor.Eof(); floor.Next(), printed.Next())
        for (const char* f : {"XH", "XM", "KH", "KCZW"})
            if (printed.FieldByName(QLatin1String(f))->Value() != floor.FieldByName(QLatin1String(f))->Value())
                return false;
    return true;
}

void BM_Tickets3000AgainstFloorInTurn(benchmark::State& state)
{
    Tickets& t = Fixture();
    bool whole = true;
    bench::RunInTurn(
        state, [&] { whole = t.PrintPass() == t.pages && whole; }, [&] { whole = FloorPass(t) == t.pages && whole; });
    state.counters["target_s"] = 10.0;
    state.counters["tickets"] = t.selection.RecordCount();
    state.counters["pages"] = t.pages;
    state.counters["first_print_ms"] = t.firstPrintMs;
    state.SetLabel(bench::RoadLabel());
    if (t.selection.RecordCount() < kTickets || !whole || !FloorReadsThePrintsRows(t))
        state.SkipWithError("the print and its floor did not prepare the same tickets");
}
BENCHMARK(BM_Tickets3000AgainstFloorInTurn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
