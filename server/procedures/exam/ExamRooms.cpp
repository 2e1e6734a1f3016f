// The county's exam rooms (920000): the arrangement rules as pure functions, and
// "open_hk_sc_zkxx", which reads the candidates, arranges a subject for every exam school (op 12)
// or renumbers the grade's subjects (op 13) and writes the rooms in one transaction. The client
// never saves room rows: a stop half way can leave no subject half arranged.
#include "server/procedures/exam/ExamRooms.h"
#include "server/core/Guid.h"

#include "protocol/Exam.h"
#include "protocol/ExamNodes.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/exam/Exam.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace server::procs {

namespace exam {

QString RoomNumber(const QString& sxm2, int serial)
{
    return sxm2.mid(4, 2) + QStringLiteral("%1").arg(serial, 3, 10, QLatin1Char('0'));
}

void AppendRoom(QList<Room>& rooms, const QString& school, int& serial, const QString& first, const QString& last,
                const QStringList& candidates, const QStringList& empty)
{
    if (serial > kMaxRooms)
        throw AppError(QString::fromUtf8(kTooManyRooms));
    rooms.append(Room{school, serial++, first, last, candidates, empty});
}

void ArrangeSchool(const QString& school, const QList<RoomRow>& rows, const QStringList& specials, int& serial,
                   QList<Room>& rooms)
{
    const bool registered = std::any_of(rows.begin(), rows.end(), [](const RoomRow& r) { return r.Registered; });
    if (!registered && specials.isEmpty())
        return;
    const qsizetype own = rooms.size();
    QString first;
    QStringList candidates, empty;
    for (const RoomRow& r : rows) {
        if (candidates.isEmpty() && empty.isEmpty())
            first = r.Kh;
        if (r.Empty)
            empty << r.Kh;
        else if (r.Registered)
            candidates << r.Kh;
        if (candidates.size() == kRoomSize) {
            AppendRoom(rooms, school, serial, first, r.Kh, candidates, empty);
            first.clear();
            candidates.clear();
            empty.clear();
        }
    }
    // The open room: the school's partial room, which its special candidates fill first.
    Room* open = nullptr;
    if (!first.isEmpty() && !rows.isEmpty()) {
        const QString last = rows.last().Kh;
        if (!candidates.isEmpty()) {
            AppendRoom(rooms, school, serial, first, last, candidates, empty);
            open = &rooms.last();
        } else if (!empty.isEmpty() && rooms.size() > own) {
            // Trailing empty numbers belong to the range of the school's last room.
            rooms.last().Last = last;
            rooms.last().Empty += empty;
        }
    }
    first.clear();
    candidates.clear();
    for (const QString& kh : specials) {
        if (open && open->Candidates.size() < kRoomSize) {
            open->Candidates << kh;
            open->Last = kh;
            continue;
        }
        open = nullptr;
        if (candidates.isEmpty())
            first = kh;
        candidates << kh;
        if (candidates.size() == kRoomSize) {
            AppendRoom(rooms, school, serial, first, kh, candidates, {});
            candidates.clear();
        }
    }
    if (!candidates.isEmpty())
        AppendRoom(rooms, school, serial, first, candidates.last(), candidates, {});
}

void RenumberSubject(QList<Room>& rooms, const QHash<QString, QList<int>>& blocks)
{
    QHash<QString, int> taken;
    for (Room& r : rooms) {
        const QList<int> block = blocks.value(r.School);
        const int k = taken[r.School]++;
        if (k >= block.size())
            throw AppError(QString::fromUtf8(kRenumberFault));
        r.Serial = block[k];
    }
}

QHash<QString, QList<int>> RoomBlocks(const QStringList& schools, const QHash<QString, int>& largest)
{
    QHash<QString, QList<int>> blocks;
    int next = 1;
    for (const QString& school : schools) {
        QList<int>& block = blocks[school];
        for (int i = 0; i < largest.value(school); ++i) {
            if (next > kMaxRooms)
                throw AppError(QString::fromUtf8(kTooManyRooms));
            block << next++;
        }
    }
    return blocks;
}

// The county's exam schools in the order rooms are numbered: the senior schools with an exam
// school code, by that code.
QList<QVariantList> ExamSchools(Store& db)
{
    return db.Rows(QStringLiteral("SELECT QTDM AS HKXXDM, XXMC FROM %1 WHERE JYJSXM = ? AND SFGZB = ? AND LENGTH(COALESCE(QTDM, '')) = 6 "
                                  "ORDER BY QTDM")
                       .arg(QLatin1String(core::kSchoolTable)),
                   {Setting(db, QLatin1String(core::kCfgCounty)), Yes()});
}

QString RegionCode2(Store& db)
{
    const QString sxm2 = TextOf(db.Scalar(QStringLiteral("SELECT SXM2 FROM MB_KVSX WHERE SXM = ?"), {Setting(db, QLatin1String(core::kCfgCounty))}));
    if (sxm2.size() < 6)
        throw AppError(QStringLiteral("省县码为空，请联系软件开发商!"));
    return sxm2;
}

QString ExamSchoolOf(const ProcCall& call)
{
    const QString code = call.Text("examSchool").trimmed();
    for (const QVariantList& s : ExamSchools(call.Db))
        if (TextOf(s.value(0)) == code)
            return code;
    throw AppError(QStringLiteral("会考学校代码%1不是本县的会考学校").arg(Shown(code)));
}

} // namespace exam

namespace {

using namespace exam;
namespace sc = protocol::open_hk_sc_zkxx;

const QString kCandidates = QLatin1String(records::kProficiency);

QString SchoolYear(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgSchoolYear));
}

QString Term(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgTerm));
}

// The subject a grade-subject node names: its grade, subject and category ("*", or "1"/"2" for
// the display codes 997 and 998 of 自选综合) and the grade's entry year.
struct SubjectNode {
    QString Njm;
    QString Xkm;
    QString Category;
    QString Entry;
};

SubjectNode ParseNode(Store& db, const QString& node)
{
    const protocol::hknode::GradeSubject parsed = protocol::hknode::GradeSubjectOf(node);
    SubjectNode s{parsed.Njm, parsed.Xkm, parsed.Category, EntryYear(SchoolYear(db), parsed.Njm)};
    const QString shown = node.mid(2, 3);
    bool known = s.Category != QLatin1String("*");
    for (const char* x : records::kExamSubjects)
        known = known || (shown == QLatin1String(x) && shown != QLatin1String("999"));
    if (node.size() != 5 || s.Entry.isEmpty() || !known)
        throw AppError(QStringLiteral("会考年级科目%1不正确").arg(Shown(node)));
    return s;
}

// The node of a call, checked against the values the client derived from it.
SubjectNode NodeOf(const ProcCall& call, bool subject = true)
{
    if (!protocol::IsBureau(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局用户才能编排试场"));
    const QString node = call.Text("node").trimmed();
    if (!subject && node.size() == 2) {
        const QString entry = EntryYear(SchoolYear(call.Db), node);
        if (entry.isEmpty())
            throw AppError(QStringLiteral("年级%1不是高中年级").arg(Shown(node)));
        return {node, QString(), QString(), entry};
    }
    const SubjectNode s = ParseNode(call.Db, node);
    const struct {
        const char* Name;
        QString Value;
    } derived[] = {{"grade", s.Njm}, {"subject", s.Xkm}, {"category", s.Category}, {"entryYear", s.Entry}};
    for (const auto& d : derived) {
        const QString sent = call.Text(d.Name).trimmed();
        if (!subject && QLatin1String(d.Name) != QLatin1String("grade"))
            continue;
        if (!sent.isEmpty() && sent != d.Value)
            throw AppError(QStringLiteral("%1与所选年级科目%2不符").arg(Shown(sent), node));
    }
    return s;
}




// The registration state of a row in the subject: 自选综合 counts only the node's category.
QString StateSql(const SubjectNode& s)
{
    if (s.Xkm == QLatin1String("999"))
        return QStringLiteral("CASE WHEN ZXZHLB = ? THEN KSCS_999 ELSE 0 END");
    return QStringLiteral("KSCS_") + s.Xkm; // one of the declared subjects, checked by ParseNode
}

QVariantList StateBinds(const SubjectNode& s)
{
    return s.Xkm == QLatin1String("999") ? QVariantList{s.Category} : QVariantList{};
}

QString SchoolRowsSql(const SubjectNode& s)
{
    // The school's part of the number first, so that the candidates' index on it serves the read.
    return QStringLiteral("SELECT KH, SFKH, %1 AS KSCS_%2 FROM %3 WHERE SUBSTR(KH, 3, 6) = ? AND SUBSTR(KH, 1, 2) = ? ORDER BY KH")
        .arg(StateSql(s), s.Xkm, kCandidates);
}

QString SpecialsSql(const SubjectNode& s)
{
    return QStringLiteral("SELECT KH FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND SUBSTR(KH, 1, 2) <> ? AND KSCS_%2 = 3 AND COALESCE(SFKH, '') <> ? "
                          "ORDER BY KH")
        .arg(kCandidates, s.Xkm);
}

// A school's candidates as the arrangement needs them, in one read of the school's part of the
// candidates' index: its grade's rows (those SchoolRowsSql reads) and its special candidates
// (those SpecialsSql reads), each in number order. The two reads' conditions are tested here on
// each row: the engine's SUBSTR and CASE on every row cost more than the read itself.
struct SchoolCandidates {
    QList<RoomRow> Rows;
    QStringList Specials;
};

// The engine's "value = 3" on a number column: a number equal to 3, never a text.
bool IsThree(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toDouble() == 3.0;
    default:
        return false;
    }
}

SchoolCandidates ArrangedCandidates(Store& db, const SubjectNode& s, const QString& code)
{
    const bool composite = s.Xkm == QLatin1String("999"); // 自选综合 is its grade's own: no specials
    // SFKH "否" read as NULL: the most common value then makes no text, and both reads' tests
    // answer for it as for NULL. The state of an ordinary subject is its KSCS_ column itself.
    const QString sql = QStringLiteral("SELECT KH, NULLIF(SFKH, ?), %1 FROM %2 WHERE SUBSTR(KH, 3, 6) = ? ORDER BY KH").arg(StateSql(s), kCandidates);
    SchoolCandidates c;
    db.EachRow(sql, QVariantList{No()} + StateBinds(s) + QVariantList{code}, [&](const QVariantList& r) {
        // SUBSTR(KH, 1, 2) = entry: the entry year is two digits, so the number starts with them.
        // TextOf trims, as here.
        const QString kh = r[0].toString();
        const QVariant& sfkh = r[1];
        if (kh.startsWith(s.Entry))
            c.Rows.append({kh.trimmed(), !sfkh.isNull() && TextOf(sfkh) == Yes(), r[2].toInt() == 3});
        else if (!composite && IsThree(r[2]) && !(sfkh.typeId() == QMetaType::QString && sfkh.toString() == Yes()))
            c.Specials << kh.trimmed();
        return true;
    });
    return c;
}

QString SubjectWhere()
{
    return QStringLiteral("XN = ? AND XQ = ? AND NJM = ? AND XKM = ? AND ZXZHLB = ?");
}

QVariantList SubjectBinds(Store& db, const QString& njm, const QString& xkm, const QString& category)
{
    return {SchoolYear(db), Term(db), njm, xkm, category};
}

// Who writes the rooms: a session (its name, its change log, new GUIDs) or the demo.
struct Writer {
    const SessionContext* Session = nullptr;
    QString By;
};

QString RoomGuid(const Writer& w, Store& db, const QString& njm, const QString& xkm, const QString& category, const QString& scbh)
{
    if (w.Session)
        return NewGuid();
    return DemoGuid(QStringLiteral("HKSC:%1:%2:%3:%4:%5:%6").arg(SchoolYear(db), Term(db), njm, xkm, category, scbh));
}

// The change-log rows of the subject's stored rooms, made by the engine from the rows themselves
// in one statement (a statement a room cost more than writing the rooms): as WriteChangeLog
// writes them a room at a time, in number order. A deleted room logs its number; an inserted one
// its number, school and seat order.
void LogSubjectRooms(Store& db, const SessionContext& session, bool inserted, const QVariantList& where, const QVariant& now)
{
    const QString fields = inserted ? QStringLiteral("'I', f.ZDM, NULL, CASE f.N WHEN 1 THEN r.SCBH WHEN 2 THEN r.HKXXDM ELSE r.KSLB END")
                                    : QStringLiteral("'D', 'SCBH', r.SCBH, NULL");
    const QString from = inserted ? QStringLiteral("%1 r CROSS JOIN (SELECT 1 AS N, 'SCBH' AS ZDM UNION ALL SELECT 2, 'HKXXDM' UNION ALL "
                                                   "SELECT 3, 'KSLB') f")
                                  : QStringLiteral("%1 r");
    db.Exec(QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) SELECT '%2', r.GUID_ID, %3, ?, ?, ?, ? FROM %4 "
                           "WHERE %5 ORDER BY r.SCBH%6")
                .arg(QLatin1String(kChangeLogTable), QLatin1String(kRooms), fields, from.arg(QLatin1String(kRooms)), SubjectWhere(),
                     inserted ? QStringLiteral(", f.N") : QString()),
            QVariantList{session.UserId, session.LoginName, now, session.PeerAddress} + where);
}

// Op 12's work: the subject's rooms replaced by a new arrangement of every exam school. The
// rooms are computed first, so that a refusal leaves the stored ones.
int ArrangeSubject(Store& db, const SubjectNode& s, const Writer& w)
{
    const QString sxm2 = RegionCode2(db);
    QList<Room> rooms;
    int serial = 1;
    for (const QVariantList& school : ExamSchools(db)) {
        const QString code = TextOf(school.value(0));
        const SchoolCandidates c = ArrangedCandidates(db, s, code);
        ArrangeSchool(code, c.Rows, c.Specials, serial, rooms);
    }
    const QString table = QLatin1String(kRooms);
    const QVariantList where = SubjectBinds(db, s.Njm, s.Xkm, s.Category);
    // One time for the arrangement's log rows: reading the clock for each room costs more than
    // writing the room.
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    if (w.Session)
        LogSubjectRooms(db, *w.Session, false, where, now);
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, SubjectWhere()), where);
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO %1 (SCBH, XKM, NJM, ZXZHLB, HKXXDM, KSLB, QSH, JSH, SKS, KHS, KHLB, XN, XQ, "
                                                 "LRR, LRRQ, BS, ISSEND, GUID_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '0', ?)")
                                      .arg(table));
    const QVariant today = Today(db);
    for (const Room& r : rooms) {
        const QString scbh = RoomNumber(sxm2, r.Serial);
        const QString guid = RoomGuid(w, db, s.Njm, s.Xkm, s.Category, scbh);
        const QString kslb = r.Candidates.join(QLatin1Char(','));
        db.Run(insert, {scbh, s.Xkm, s.Njm, s.Category, r.School, kslb, r.First, r.Last, int(r.Candidates.size()), int(r.Empty.size()),
                        r.Empty.join(QLatin1Char(',')), where[0], where[1], w.By, today, guid});
    }
    if (w.Session)
        LogSubjectRooms(db, *w.Session, true, where, now);
    return int(rooms.size());
}

// The subjects (subject and category) of a grade that have rooms this term.
QList<QVariantList> RoomSubjects(Store& db, const QString& njm)
{
    return db.Rows(QStringLiteral("SELECT DISTINCT XKM, ZXZHLB FROM %1 WHERE XN = ? AND XQ = ? AND NJM = ? ORDER BY XKM, ZXZHLB")
                       .arg(QLatin1String(kRooms)),
                   {SchoolYear(db), Term(db), njm});
}

// The school's largest number of rooms in one subject of the grade.
QHash<QString, int> LargestPerSchool(Store& db, const QString& njm)
{
    QHash<QString, int> largest;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT HKXXDM, COUNT(*) FROM %1 WHERE XN = ? AND XQ = ? AND NJM = ? "
                                                        "GROUP BY HKXXDM, XKM, ZXZHLB")
                                             .arg(QLatin1String(kRooms)),
                                         {SchoolYear(db), Term(db), njm})) {
        int& n = largest[TextOf(r.value(0))];
        n = std::max(n, r.value(1).toInt());
    }
    return largest;
}

// Op 13's work: every subject of the grade renumbered into the schools' blocks.
int RenumberGrade(Store& db, const QString& njm, const Writer& w)
{
    const QString sxm2 = RegionCode2(db);
    const QHash<QString, int> largest = LargestPerSchool(db, njm);
    QStringList order;
    for (const QVariantList& s : ExamSchools(db))
        order << TextOf(s.value(0));
    QStringList others; // schools with rooms that no longer have an exam code keep blocks after the rest
    for (auto it = largest.constBegin(); it != largest.constEnd(); ++it)
        if (!order.contains(it.key()))
            others << it.key();
    others.sort();
    const QHash<QString, QList<int>> blocks = RoomBlocks(order + others, largest);
    const QString table = QLatin1String(kRooms);
    int changed = 0;
    for (const QVariantList& subject : RoomSubjects(db, njm)) {
        const QVariantList where = SubjectBinds(db, njm, TextOf(subject.value(0)), TextOf(subject.value(1)));
        const QList<QVariantList> stored = db.Rows(QStringLiteral("SELECT GUID_ID, HKXXDM, SCBH FROM %1 WHERE %2 ORDER BY SCBH").arg(table, SubjectWhere()),
                                                   where);
        QList<Room> rooms;
        for (const QVariantList& r : stored)
            rooms.append(Room{TextOf(r.value(1)), 0, {}, {}, {}, {}});
        RenumberSubject(rooms, blocks);
        // Through a number no room holds, so that two rooms may trade numbers under the unique key.
        db.Exec(QStringLiteral("UPDATE %1 SET SCBH = 'T' || SCBH WHERE %2").arg(table, SubjectWhere()), where);
        for (int i = 0; i < rooms.size(); ++i) {
            const QString oldNumber = TextOf(stored[i].value(2));
            const QString scbh = RoomNumber(sxm2, rooms[i].Serial);
            const QString guid = TextOf(stored[i].value(0));
            if (scbh == oldNumber) {
                db.Exec(QStringLiteral("UPDATE %1 SET SCBH = ? WHERE GUID_ID = ?").arg(table), {scbh, guid});
                continue;
            }
            db.Exec(QStringLiteral("UPDATE %1 SET SCBH = ?, XGR = ?, XGRQ = ?, BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END WHERE GUID_ID = ?")
                        .arg(table),
                    {scbh, w.By, Today(db), guid});
            if (w.Session)
                WriteChangeLog(db, *w.Session, table, guid, QStringLiteral("U"), {{QStringLiteral("SCBH"), oldNumber, scbh}});
            ++changed;
        }
    }
    return changed;
}

ProcResult Answer(int n)
{
    return ProcResult::FromStrings({QString::number(n)});
}

ProcResult SubjectRooms(const ProcCall& call)
{
    const SubjectNode s = NodeOf(call);
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY SCBH").arg(QLatin1String(kRooms), SubjectWhere()),
                                                      SubjectBinds(call.Db, s.Njm, s.Xkm, s.Category)));
}

ProcResult SchoolList(const ProcCall& call)
{
    if (!protocol::IsBureau(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局用户才能编排试场"));
    return ProcResult::FromPacket(ExamSchoolPacket(call.Db));
}

ProcResult CandidateRows(const ProcCall& call)
{
    const SubjectNode s = NodeOf(call);
    const bool composite = s.Xkm == QLatin1String("999");
    if (composite != (call.OpCode == sc::CompositeRows))
        throw AppError(composite ? QStringLiteral("自选综合的考生请用操作6读取") : QStringLiteral("操作6只读取自选综合的考生"));
    const QString code = ExamSchoolOf(call);
    return ProcResult::FromPacket(call.Db.QueryPacket(SchoolRowsSql(s), StateBinds(s) + QVariantList{code, s.Entry}));
}

ProcResult SpecialRows(const ProcCall& call)
{
    const SubjectNode s = NodeOf(call);
    if (s.Xkm == QLatin1String("999"))
        throw AppError(QStringLiteral("自选综合没有特殊考生"));
    return ProcResult::FromPacket(call.Db.QueryPacket(SpecialsSql(s), {ExamSchoolOf(call), s.Entry, Yes()}));
}

ProcResult SchoolRoomCount(const ProcCall& call)
{
    const SubjectNode s = NodeOf(call, false);
    const QString code = ExamSchoolOf(call);
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("scs"), ColumnType::Integer)}, {ColumnType::Integer},
                                         {{LargestPerSchool(call.Db, s.Njm).value(code)}}));
}

ProcResult GradeSubjects(const ProcCall& call)
{
    const SubjectNode s = NodeOf(call, false);
    QList<QVariantList> rows;
    for (const QVariantList& r : RoomSubjects(call.Db, s.Njm)) {
        const QString xkm = TextOf(r.value(0)), category = TextOf(r.value(1));
        const QString shown = ShownSubject(xkm, category);
        const QString name = TextOf(call.Db.Scalar(QStringLiteral("SELECT HKXKSM FROM MB_HKXK WHERE HKXKM = ?"), {shown}));
        rows.append({shown, name.isEmpty() ? shown : name});
    }
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("xkm"), ColumnType::Text, 3), Field(QStringLiteral("xksm"), ColumnType::Text, 20)},
                                         {ColumnType::Text, ColumnType::Text}, rows));
}

ProcResult EmptyRoomList(const ProcCall& call)
{
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("hkxxdm"), ColumnType::Text, 6), Field(QStringLiteral("SCBH"), ColumnType::Text, 10)},
                                         {ColumnType::Text, ColumnType::Text}, {}));
}

ProcResult Arrange(const ProcCall& call)
{
    return Answer(ArrangeSubject(call.Db, NodeOf(call), Writer{&call.Session, call.Session.FullName}));
}

ProcResult Renumber(const ProcCall& call)
{
    return Answer(RenumberGrade(call.Db, NodeOf(call, false).Njm, Writer{&call.Session, call.Session.FullName}));
}

} // namespace

void AddExamRoomTables(Schema& schema)
{
    // A subject's rooms of the term: SCBH the county's number (unique in the subject), SCBH_S the
    // upper level's; KSLB the seat order.
    TableDef& t = schema.AddTable(QLatin1String(kRooms))
                      .Text(QStringLiteral("SCBH_S"), 10)
                      .Text(QStringLiteral("SCBH"), 10, NotNull)
                      .Text(QStringLiteral("XKM"), 3, NotNull)
                      .Text(QStringLiteral("NJM"), 2, NotNull)
                      .Text(QStringLiteral("ZXZHLB"), 1, NotNull)
                      .Text(QStringLiteral("HKXXDM"), 6, NotNull)
                      .Text(QStringLiteral("KSLB"), 400)
                      .Text(QStringLiteral("QSH"), 12)
                      .Text(QStringLiteral("JSH"), 12)
                      .Integer(QStringLiteral("SKS"))
                      .Integer(QStringLiteral("KHS"))
                      .Memo(QStringLiteral("KHLB"))
                      .Text(QStringLiteral("BZ"), 200)
                      .Text(QStringLiteral("XN"), 9, NotNull)
                      .Text(QStringLiteral("XQ"), 2, NotNull)
                      .Audit()
                      .Text(QStringLiteral("BS"), 1)
                      .Text(QStringLiteral("ISSEND"), 1)
                      .Text(QStringLiteral("GUID_ID"), 36, NotNull)
                      .Key({QStringLiteral("GUID_ID")});
    t.Unique({QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("NJM"), QStringLiteral("XKM"), QStringLiteral("ZXZHLB"),
              QStringLiteral("SCBH")});
    t.Index({QStringLiteral("HKXXDM"), QStringLiteral("XN"), QStringLiteral("XQ")});
}

void AddExamRoomProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(sc::Proc, rights::Nodes({kCountyNode}))
                     .Open(sc::Rooms, SubjectRooms)
                     .Open(sc::Schools, SchoolList)
                     .Open({sc::SchoolRows, sc::CompositeRows}, CandidateRows)
                     .Open(sc::Specials, SpecialRows)
                     .Open(sc::RoomCount, SchoolRoomCount)
                     .Open(sc::Subjects, GradeSubjects)
                     .Open(sc::EmptyList, EmptyRoomList)
                     .Exec(sc::Arrange, Arrange)
                     .Exec(sc::Renumber, Renumber));
}

void SeedExamRooms(Store& db, const QString& njm, const QStringList& shownSubjects)
{
    const Writer demo{nullptr, QStringLiteral("系统")};
    for (const QString& shown : shownSubjects)
        ArrangeSubject(db, ParseNode(db, njm + shown), demo);
    RenumberGrade(db, njm, demo);
}

namespace exam {

QByteArray ExamSchoolPacket(Store& db)
{
    return Packet(db, {Field(QStringLiteral("HKXXDM"), ColumnType::Text, 6), Field(QStringLiteral("XXMC"), ColumnType::Text, 60)},
                  {ColumnType::Text, ColumnType::Text}, ExamSchools(db));
}

} // namespace exam

} // namespace server::procs
