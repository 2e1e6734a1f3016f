// A school's room labels and desk labels (930000): "open_hk_dy" answers the subject's rooms at
// the school's exam school, as the grid and as room labels, and a room's candidates in seat
// order; "pub_open_print_hk" ops 1 and 2 answer the same rooms and a room's students for the
// desk labels. A room's seat order is its candidate list (KSLB), the order the arrangement gave.
// Only the caller's own exam schools are answered, always of the server's term.
#include "protocol/Exam.h"
#include "protocol/Print.h"
#include "server/procedures/exam/Exam.h"

#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/exam/ExamRooms.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"

#include <QHash>
#include <QSet>
#include <QStringTokenizer>

namespace server::procs {

namespace {

using namespace exam;
namespace dy = protocol::open_hk_dy;

inline constexpr int kPrintNode = 930000; // 准考证与标贴打印
inline constexpr const char* kNotYourSchool = "会考学校代码%1不是您可以打印标贴的学校";

// One subject of a grade at an exam school, in the server's term.
struct SchoolSubject {
    QString Xn;
    QString Xq;
    QString Njm;
    QString Xkm;
    QString Category;
    QString ExamSchool;

    // Over the rooms' table, its columns prefixed with alias.
    QString Where(const QString& alias = QString()) const
    {
        return QStringLiteral("%1XN = ? AND %1XQ = ? AND %1NJM = ? AND %1XKM = ? AND %1ZXZHLB = ? AND %1HKXXDM = ?").arg(alias);
    }
    QVariantList Binds() const { return {Xn, Xq, Njm, Xkm, Category, ExamSchool}; }
};

// The call's subject at an exam school of the caller's scope; returns the records school.
SchoolSubject SubjectOf(const ProcCall& call, QString* xxdm = nullptr)
{
    SchoolSubject s{Setting(call.Db, QLatin1String(core::kCfgSchoolYear)), Setting(call.Db, QLatin1String(core::kCfgTerm)),
                    call.Text("grade").trimmed(), call.Text("subject").trimmed(), call.Text("category").trimmed(),
                    call.Text("examSchool").trimmed()};
    if (EntryYear(s.Xn, s.Njm).isEmpty())
        throw AppError(QStringLiteral("年级%1不是高中年级").arg(Shown(s.Njm)));
    RequireSubject(s.Xkm, s.Category);
    const QString school = RequireExamSchool(call.Db, call.Session, s.ExamSchool, kNotYourSchool);
    if (xxdm)
        *xxdm = school;
    return s;
}

QList<AnswerColumn> RoomColumn()
{
    return {{QStringLiteral("SCBH"), QStringLiteral("SCBH"), ColumnType::Text, 10}};
}

// The room's exam numbers in seat order.
QStringList SeatOrder(const ProcCall& call, const SchoolSubject& s)
{
    const QString scbh = call.Text("room").trimmed();
    const QVariant kslb = call.Db.Scalar(QStringLiteral("SELECT KSLB FROM %1 WHERE %2 AND SCBH = ?").arg(QLatin1String(kRooms), s.Where()),
                                         s.Binds() + QVariantList{scbh});
    if (!kslb.isValid())
        throw AppError(QStringLiteral("没有试场%1的信息").arg(Shown(scbh)));
    return TextOf(kslb).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The candidates of a room in seat order: columns over the candidate ("k") and his student
// record ("s"), constant values ("?") bound from lead.
QByteArray SeatPacket(Store& db, const QStringList& seats, const QList<AnswerColumn>& columns, const QVariantList& lead = {})
{
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    QStringList exprs;
    for (const AnswerColumn& c : columns)
        exprs << c.Expr;
    QHash<QString, QVariantList> byNumber;
    if (!seats.isEmpty()) {
        QVariantList binds = lead;
        for (const QString& kh : seats)
            binds << kh;
        const QString marks = QStringLiteral("?,").repeated(int(seats.size())).chopped(1);
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT %1, k.KH FROM %2 k LEFT JOIN XS_JBXX s ON s.XH = k.XH WHERE k.KH IN (%3)")
                                                 .arg(exprs.join(QStringLiteral(", ")), QLatin1String(records::kProficiency), marks),
                                             binds))
            byNumber.insert(TextOf(r.last()), r.mid(0, r.size() - 1));
    }
    QList<QVariantList> rows;
    for (const QString& kh : seats)
        if (byNumber.contains(kh))
            rows.append(byNumber.value(kh));
    return Packet(db, fields, types, rows);
}

// The desk labels name the records school as well: its exam school must be the call's.
SchoolSubject SchoolsSubjectOf(const ProcCall& call)
{
    QString xxdm;
    const SchoolSubject s = SubjectOf(call, &xxdm);
    if (call.Text("school").trimmed() != xxdm)
        throw AppError(QStringLiteral("会考学校代码%1不是学校%2的会考学校代码").arg(Shown(s.ExamSchool), Shown(call.Text("school"))));
    return s;
}

ProcResult Rooms(const ProcCall& call)
{
    const SchoolSubject s = SubjectOf(call);
    return ProcResult::FromPacket(
        call.Db.QueryPacket(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY SCBH").arg(QLatin1String(kRooms), s.Where()), s.Binds()));
}

// A room's label: the exam school's and the subject's names, the room's number and range, its
// place among the subject's rooms ("第3试场") and its empty numbers.
ProcResult RoomLabels(const ProcCall& call)
{
    QString xxdm;
    const SchoolSubject s = SubjectOf(call, &xxdm);
    const QString subject = TextOf(call.Db.Scalar(QStringLiteral("SELECT COALESCE(MAX(n.NJSM), '') || COALESCE(MAX(x.HKXKSM), '') FROM MB_NJ n "
                                                                 "LEFT JOIN MB_HKXK x ON x.HKXKM = ? WHERE n.NJM = ?"),
                                                  {ShownSubject(s.Xkm, s.Category), s.Njm}));
    const ColumnType text = ColumnType::Text;
    const QList<AnswerColumn> columns{{QStringLiteral("x.XXMC"), QStringLiteral("XXMC"), text, 60},
                                      {QStringLiteral("?"), QStringLiteral("XKSM"), text, 500},
                                      {QStringLiteral("r.SCBH"), QStringLiteral("SCBH"), text, 10},
                                      {QStringLiteral("r.QSH"), QStringLiteral("QSH"), text, 12},
                                      {QStringLiteral("r.JSH"), QStringLiteral("JSH"), text, 12},
                                      {QStringLiteral("?"), QStringLiteral("SC"), text, 60},
                                      {QStringLiteral("r.KHLB"), QStringLiteral("KHLB"), text, 800}};
    QList<QVariantList> rows;
    int n = 0;
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT x.XXMC, r.SCBH, r.QSH, r.JSH, r.KHLB FROM %1 r LEFT JOIN %2 x ON x.XXDM = ? "
                                                             "WHERE %3 ORDER BY r.SCBH")
                                                  .arg(QLatin1String(kRooms), QLatin1String(core::kSchoolTable), s.Where(QStringLiteral("r."))),
                                              QVariantList{xxdm} + s.Binds()))
        rows.append({r.value(0), subject, r.value(1), r.value(2), r.value(3), QStringLiteral("第%1试场").arg(++n), r.value(4)});
    return ProcResult::FromPacket(Packet(call.Db, fields, types, rows));
}

ProcResult Seats(const ProcCall& call)
{
    const SchoolSubject s = SubjectOf(call);
    return ProcResult::FromPacket(SeatPacket(call.Db, SeatOrder(call, s),
                                             {{QStringLiteral("?"), QStringLiteral("SCBH"), ColumnType::Text, 10},
                                              {QStringLiteral("k.KH"), QStringLiteral("KH"), ColumnType::Text, 12},
                                              {QStringLiteral("k.XM"), QStringLiteral("XM"), ColumnType::Text, 30}},
                                             {call.Text("room").trimmed()}));
}

} // namespace

// "pub_open_print_hk" op 1: the rooms of the subject at the school's exam school.
QByteArray DeskLabelRooms(const ProcCall& call)
{
    const SchoolSubject s = SchoolsSubjectOf(call);
    return SelectPacket(call.Db, RoomColumn(), QStringLiteral("FROM %1 WHERE %2 ORDER BY SCBH").arg(QLatin1String(kRooms), s.Where()), s.Binds());
}

// "pub_open_print_hk" op 2: the room's students in seat order, all chosen by the dialog.
QByteArray DeskLabelStudents(const ProcCall& call)
{
    const SchoolSubject s = SchoolsSubjectOf(call);
    const ColumnType text = ColumnType::Text;
    return SeatPacket(call.Db, SeatOrder(call, s),
                      {{QStringLiteral("0"), QStringLiteral("SELECT"), ColumnType::Integer, 0},
                       {QStringLiteral("k.XH"), QStringLiteral("XH"), text, 21},
                       {QStringLiteral("k.XM"), QStringLiteral("XM"), text, 30},
                       {QStringLiteral("s.BJBH"), QStringLiteral("BJBH"), text, 8},
                       {QStringLiteral("k.BJMC"), QStringLiteral("BJMC"), text, 60},
                       {QStringLiteral("s.NJM"), QStringLiteral("NJM"), text, 2},
                       {QStringLiteral("k.KH"), QStringLiteral("XJFH"), text, 12},
                       {QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), text, 18}});
}

QHash<QString, QString> TicketSeats(Store& db, const QStringList& xhs)
{
    if (xhs.isEmpty())
        return {};
    // The exam numbers, and the exam schools they were given at.
    QHash<QString, QString> studentOf;
    QSet<QString> examSchools;
    const QString marks = QStringList(xhs.size(), QStringLiteral("?")).join(QLatin1Char(','));
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH, MAX(KH) FROM %1 WHERE XH IN (%2) GROUP BY XH").arg(QLatin1String(records::kProficiency), marks),
                                         QVariantList(xhs.cbegin(), xhs.cend()))) {
        const QString kh = TextOf(r.value(1));
        if (kh.size() != 12)
            continue;
        studentOf.insert(kh, TextOf(r.value(0)));
        examSchools.insert(kh.mid(2, 6));
    }
    // Each number looked up in a room's list as it stands, without copying the list apart.
    QHash<QStringView, QString> wanted;
    for (auto it = studentOf.cbegin(); it != studentOf.cend(); ++it)
        wanted.insert(QStringView(it.key()), it.value());
    QHash<QString, QStringList> seats;
    // The rooms of this term at their exam schools whose lists name them, by subject; each school's
    // rooms read once for all of its students.
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear)), xq = Setting(db, QLatin1String(core::kCfgTerm));
    QStringList schools(examSchools.cbegin(), examSchools.cend());
    schools.sort();
    for (const QString& school : schools)
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT r.XKM, r.ZXZHLB, r.SCBH, r.KSLB, x.HKXKSM FROM %1 r LEFT JOIN MB_HKXK x ON x.HKXKM = "
                                                            "CASE r.ZXZHLB WHEN '1' THEN '997' WHEN '2' THEN '998' ELSE r.XKM END WHERE r.XN = ? "
                                                            "AND r.XQ = ? AND r.HKXXDM = ? ORDER BY r.XKM, r.ZXZHLB, r.SCBH")
                                                 .arg(QLatin1String(kRooms)),
                                             {xn, xq, school})) {
            const QString list = TextOf(r.value(3));
            QSet<QStringView> seated;
            int seat = 0;
            for (QStringView number : QStringTokenizer(list, u',')) {
                ++seat;
                const auto who = wanted.constFind(number);
                // A number listed twice in a room keeps its first seat.
                if (who == wanted.cend() || who.key().mid(2, 6) != school || seated.contains(number))
                    continue;
                seated.insert(number);
                const QString name = TextOf(r.value(4)).isEmpty() ? ShownSubject(TextOf(r.value(0)), TextOf(r.value(1))) : TextOf(r.value(4));
                seats[*who] << QStringLiteral("%1 %2试场 %3号").arg(name, TextOf(r.value(2))).arg(seat, 2, 10, QLatin1Char('0'));
            }
        }
    QHash<QString, QString> joined;
    for (auto it = seats.cbegin(); it != seats.cend(); ++it)
        joined.insert(it.key(), it.value().join(QStringLiteral("；")));
    return joined;
}

void AddExamPrintProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(dy::Proc, rights::Nodes({kPrintNode})).Open(dy::Rooms, Rooms).Open(dy::Labels, RoomLabels).Open(dy::Seats, Seats));
}

} // namespace server::procs
