// The comment library that end-of-term comments are written from: sentences by type (PYLX) and
// category (PYLB). Shared sentences (IsLocal "0") belong to the bureau; a unit's own (IsLocal
// "1") are its own to change. Also the comment grades: scoring type "18" and the setting
// "XS_PY_JFLXM" that lets a school grade its comments by another type.
#include "server/procedures/termrecords/TermRecords.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"

#include "protocol/TextRules.h"
#include "protocol/TermRecords.h"
#include "protocol/UserKind.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QUuid>

#include <tuple>

namespace server::procs {

namespace {

using Code = DemoCode;

const QList<Code> kTypes{{"01", "品德表现", "PDBX"}, {"02", "学习情况", "XXQK"}, {"03", "身心发展", "SXFZ"}};
const QList<Code> kCategories{{"01", "表扬", "BY"}, {"02", "鼓励", "GL"}, {"03", "建议", "JY"}, {"04", "期望", "QW"}};
// Stored in PYDJ as text, not as a code.
const char* const kGrades[] = {"优秀", "良好", "合格"};
// Openings and endings combined into the library's sentences.
const char* const kSubjects[] = {"你尊敬师长，团结同学", "你上课认真听讲，作业书写工整", "你积极参加体育锻炼，身体健康",
                                 "你热爱集体，乐于助人",   "你思维敏捷，善于提问",           "你性格开朗，与同学相处融洽",
                                 "你遵守纪律，做事踏实",   "你阅读广泛，知识面宽",           "你动手能力强，乐于探究",
                                 "你待人真诚，有责任心"};
const char* const kEndings[] = {"，是大家学习的榜样。", "，希望你继续努力。", "，如果能更加细心就更好了。", "，相信你会越来越好！"};

// The function "期末评语及考勤登记".
constexpr int kNode = 26;
// Equal to the declared width of the PY column in AddCommentLibraryTables; raise the two together.
constexpr int kMaxSentence = 600;
// Any other value, NULL included, counts as shared.
const QString kLocal = QStringLiteral("1");
// SentencesWhere splits this list at a comma followed by one blank and looks each name up in the
// schema, so keep that exact separator and name declared columns only.
const QString kColumns = QStringLiteral("ID, PYLXM, PYLBM, PYDJ, PY, IsLocal, LRR, LRRQ, GUID_ID, BS, ISSEND");

// Every op of the library answers through here, so the rows have the same shape and visibility
// everywhere. The condition is put into the SQL as it stands: it must come from code, carry a "?"
// for each value in binds, and have its own brackets if it contains OR.
ProcResult SentencesWhere(const ProcCall& call, const QString& condition, const QVariantList& binds)
{
    // Shared sentences and the caller's unit's own, typed by the library's own columns (another
    // table's PY, the pinyin initials of a code, is far shorter than a sentence).
    const TableDef* table = call.Db.GetSchema().Table(QLatin1String(kCommentLibrary));
    // Fields and types are built in the order of kColumns, which is also the order of the SELECT
    // below.
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    for (const QString& name : kColumns.split(QStringLiteral(", "))) {
        const ColumnDef* c = table->Column(name);
        fields.append(Field(c->Name, c->Type, c->Size));
        types.append(c->Type);
    }
    // The unit's code is bound last because its "?" stands last. NULL is tested separately, since
    // NULL <> '1' is not true in SQL and such a sentence would be hidden from other units.
    return ProcResult::FromPacket(Packet(
        call.Db, fields, types,
        call.Db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND (IsLocal IS NULL OR IsLocal <> '1' OR XXDM = ?) ORDER BY ID")
                         .arg(kColumns, QLatin1String(kCommentLibrary), condition),
                     binds + QVariantList{call.Session.XXDM})));
}

// A sentence the caller may change or delete: his unit's own; the bureau administrator keeps
// every sentence, the shared ones included.
QVariantList ChangeableSentence(const ProcCall& call, int id)
{
    // The order of the columns is relied on by the callers: from index 2 on come PY, PYLXM, PYLBM
    // and PYDJ, which ChangeSentence compares and DeleteSentence logs.
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT IsLocal, XXDM, PY, PYLXM, PYLBM, PYDJ FROM %1 WHERE ID = ?").arg(QLatin1String(kCommentLibrary)), {id});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("该评语已不存在，请刷新后再试"));
    const QVariantList& r = rows[0];
    // Other users need both: the sentence is marked as a unit's own and the unit is theirs. A
    // shared sentence is refused even if it carries their unit's code.
    if (!protocol::IsBureauAdmin(call.Session.UserKind) && (TextOf(r[0]) != kLocal || TextOf(r[1]) != call.Session.XXDM))
        throw AppError(QStringLiteral("公共评语和其他单位的评语不能修改或删除"));
    return r;
}

// Returns the trimmed text, and that is what must be stored; the length is measured after trimming
// as well.
QString CheckedSentence(const ProcCall& call)
{
    const QString py = call.Text("PY").trimmed();
    if (py.isEmpty())
        throw AppError(QStringLiteral("请输入评语内容!"));
    if (protocol::TextTooLong(py, kMaxSentence))
        throw AppError(QStringLiteral("评语内容在%1字以内").arg(kMaxSentence));
    return py;
}

// A sentence is filed under a type or a category of the library's code tables, as the editor
// files it under the node it shows: a code of neither table would hide it from every list.
void RequireSentenceCodes(Store& db, const QString& type, const QString& category)
{
    // One of the two codes is enough; the other may stay empty and is then not looked up.
    if (type.isEmpty() && category.isEmpty())
        throw AppError(QStringLiteral("请先选择评语类型或评语类别"));
    // "%1M" is the table's name followed by M, so "PYLX" gives the table MB_PYLX and the column
    // PYLXM.
    for (const auto& [table, label, code] : {std::tuple{"PYLX", "评语类型", type}, std::tuple{"PYLB", "评语类别", category}})
        if (!code.isEmpty() && db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_%1 WHERE %1M = ?").arg(QLatin1String(table)), {code}).toInt() == 0)
            throw AppError(QStringLiteral("%1的值“%2”不是代码表中的值").arg(QString::fromUtf8(label), Shown(code)));
}

// Op 1: a new sentence of the caller's unit. Only the bureau administrator adds shared ones.
ProcResult AddSentence(const ProcCall& call)
{
    const QString py = CheckedSentence(call);
    // Only a bureau administrator can get "0", and does so for anything but "1", an empty value
    // included. For everybody else the value sent is ignored and the sentence becomes the unit's
    // own.
    const QString local = protocol::IsBureauAdmin(call.Session.UserKind) && call.Text("IsLocal").trimmed() != kLocal
                              ? QStringLiteral("0")
                              : kLocal;
    QString guid = call.Text("GUID_ID").trimmed();
    // A value of any other length than a GUID's 36 characters is replaced by a new one, so the row
    // always has a GUID to be found by after the insert.
    if (guid.size() != 36)
        guid = NewGuid();
    const QString type = call.Text("PYLXM").trimmed(), category = call.Text("PYLBM").trimmed(), grade = call.Text("PYDJ").trimmed();
    RequireSentenceCodes(call.Db, type, category);
    // Text and codes have been checked by now. The insert and its change log entry share this
    // transaction, so neither is committed without the other.
    Transaction tx(call.Db);
    call.Db.Exec(QStringLiteral("INSERT INTO %1 (PYLXM, PYLBM, PYDJ, PY, IsLocal, XXDM, LRR, LRRQ, GUID_ID, BS, ISSEND) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '1')")
                     .arg(QLatin1String(kCommentLibrary)),
                 {type, category, grade, py, local, call.Session.XXDM, call.Session.FullName, Today(call.Db), guid});
    // The ID is assigned by the database, so it is read back through the GUID; the log entry and
    // the answer need it.
    const QVariant id = call.Db.Scalar(QStringLiteral("SELECT ID FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kCommentLibrary)), {guid});
    WriteChangeLog(call.Db, call.Session, QLatin1String(kCommentLibrary), TextOf(id), QStringLiteral("I"),
                   {{QStringLiteral("PY"), QVariant(), py}, {QStringLiteral("PYLXM"), QVariant(), type},
                    {QStringLiteral("PYLBM"), QVariant(), category}, {QStringLiteral("IsLocal"), QVariant(), local}});
    tx.Commit();
    return SentencesWhere(call, QStringLiteral("ID = ?"), {id});
}

// Op 2: the text, type, category and grade of one of the caller's own sentences.
ProcResult ChangeSentence(const ProcCall& call)
{
    const int id = call.Int("ID");
    const QString py = CheckedSentence(call);
    // Opened before the sentence is read, so the permission check, the old values for the log and
    // the update belong to one transaction.
    Transaction tx(call.Db);
    const QVariantList old = ChangeableSentence(call, id);
    // Same order as the first four placeholders of the UPDATE and as the names array below.
    const QVariantList now{py, call.Text("PYLXM").trimmed(), call.Text("PYLBM").trimmed(), call.Text("PYDJ").trimmed()};
    RequireSentenceCodes(call.Db, now[1].toString(), now[2].toString());
    // IsLocal and XXDM are not written, so a change never moves a sentence between shared and own.
    // A BS of '1', as AddSentence sets it, stays '1'; anything else, such as the '0' of the demo
    // rows or NULL, becomes '2'.
    call.Db.Exec(QStringLiteral("UPDATE %1 SET PY = ?, PYLXM = ?, PYLBM = ?, PYDJ = ?, XGR = ?, XGRQ = ?, "
                                "BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END WHERE ID = ?")
                     .arg(QLatin1String(kCommentLibrary)),
                 now + QVariantList{call.Session.FullName, Today(call.Db), id});
    QList<ChangeLogEntry> changes;
    const char* names[] = {"PY", "PYLXM", "PYLBM", "PYDJ"};
    // Old values start at index 2 because IsLocal and XXDM come first: for i = 3 the old grade
    // old[5] is compared with now[3].
    for (int i = 0; i < 4; ++i)
        if (TextOf(old[2 + i]) != now[i].toString())
            changes.append({QLatin1String(names[i]), old[2 + i], now[i]});
    // Saving without a difference leaves no log entry, although the update above has still set XGR
    // and XGRQ.
    if (!changes.isEmpty())
        WriteChangeLog(call.Db, call.Session, QLatin1String(kCommentLibrary), QString::number(id), QStringLiteral("U"), changes);
    tx.Commit();
    return SentencesWhere(call, QStringLiteral("ID = ?"), {id});
}

ProcResult DeleteSentence(const ProcCall& call)
{
    const int id = call.Int("ID");
    Transaction tx(call.Db);
    // Checks the right to delete and fetches the text, which the log could not get once the row is
    // gone.
    const QVariantList old = ChangeableSentence(call, id);
    call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(QLatin1String(kCommentLibrary)), {id});
    WriteChangeLog(call.Db, call.Session, QLatin1String(kCommentLibrary), QString::number(id), QStringLiteral("D"),
                   {{QStringLiteral("PY"), old[2], QVariant()}});
    tx.Commit();
    // A condition that is never true: the caller gets an empty packet with the same columns as the
    // other ops.
    return SentencesWhere(call, QStringLiteral("1 = 0"), {});
}

} // namespace

// Makes a handler that lists the sentences of one code; the "open_xs_py" procedure uses it too,
// with its own parameter names "type" and "category". The column name goes into the SQL and must
// be a fixed one. The handler keeps both pointers, so pass string literals or other text that
// outlives it.
ProcHandler LibrarySentences(const char* codeColumn, const char* codeParam)
{
    return [codeColumn, codeParam](const ProcCall& call) {
        return SentencesWhere(call, QLatin1String(codeColumn) + QStringLiteral(" = ?"), {call.Text(codeParam).trimmed()});
    };
}

void AddCommentLibraryProcedures(ProcedureRegistry& registry)
{
    namespace d = protocol::open_xs_py_detail;
    registry.Add(Procedure(d::Proc, rights::Nodes({kNode}))
                     .Open(d::Add, AddSentence)
                     .Open(d::Change, ChangeSentence)
                     .Open(d::Delete, DeleteSentence)
                     .Open(d::ByType, LibrarySentences("PYLXM", "PYLXM"))
                     .Open(d::ByCategory, LibrarySentences("PYLBM", "PYLBM")));
}

void AddCommentLibraryTables(Schema& schema)
{
    // The two indexes serve the lookups of LibrarySentences, by type and by category.
    schema.AddTable(QLatin1String(kCommentLibrary))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("PYLXM"), 2)
        .Text(QStringLiteral("PYLBM"), 2)
        .Text(QStringLiteral("PYDJ"), 10)
        .Text(QStringLiteral("PY"), 600)
        .Text(QStringLiteral("IsLocal"), 1, 0, QStringLiteral("0"))
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull) // the owning unit ("999990" the bureau)
        .Audit()
        .Text(QStringLiteral("GUID_ID"), 36)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Index({QStringLiteral("PYLXM")})
        .Index({QStringLiteral("PYLBM")});
    // The code width of 2 matches PYLXM and PYLBM in the library.
    AddCodeTable(schema, QStringLiteral("PYLX"), 2, 20);
    AddCodeTable(schema, QStringLiteral("PYLB"), 2, 20);
}

void SeedCommentLibraryDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("PYLX"), QStringLiteral("评语类型"), kTypes);
    AddDemoCodes(db, QStringLiteral("PYLB"), QStringLiteral("评语类别"), kCategories);

    const QString by = QStringLiteral("系统");
    const int firstYear = QString::fromUtf8(demo::kSchoolYear).left(4).toInt();
    const QVariant entered = db.ToDb(ColumnType::Date, QDate(firstYear, 1, 15));
    // Forty sentences over three types and four categories; every fifth of school 1's own.
    QSqlQuery sentence = db.Prepare(QStringLiteral("INSERT INTO %1 (PYLXM, PYLBM, PYDJ, PY, IsLocal, XXDM, LRR, LRRQ, GUID_ID, BS, ISSEND) "
                                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0')")
                                        .arg(QLatin1String(kCommentLibrary)));
    for (int i = 0; i < 40; ++i) {
        // Positions 4, 9, 14 and so on up to 39: eight own sentences beside 32 shared ones.
        const bool local = i % 5 == 4;
        // Ten openings times four endings make 40, so no sentence repeats. Position 14 gets type
        // 14 % 3 = 2 ("03"), category 14 / 3 % 4 = 0 ("01"), grade "合格", opening 4 and ending 1,
        // and belongs to school 1.
        db.Run(sentence, {QString::fromUtf8(kTypes[i % kTypes.size()].Code), QString::fromUtf8(kCategories[(i / 3) % kCategories.size()].Code),
                          QString::fromUtf8(kGrades[i % 3]),
                          QString::fromUtf8(kSubjects[i % 10]) + QString::fromUtf8(kEndings[(i / 10) % 4]), local ? QStringLiteral("1") : QStringLiteral("0"),
                          local ? QLatin1String(demo::kSchool1) : QLatin1String(core::kBureauSchoolCode), by, entered,
                          DemoGuid(QStringLiteral("PYK:%1").arg(i))});
    }

    // The comment grades: scoring type "18"; the junior school grades its comments by the
    // four-level type instead.
    QSqlQuery type = db.Prepare(QStringLiteral("INSERT INTO MB_JFLX (JFLXM, JFLXSM, PY, CANM, BS, LRR, LRRQ) VALUES (?, ?, ?, '0', '0', ?, ?)"));
    // CheckCommentGrade falls back to this type when a school has no setting of its own, so the
    // code must stay the same in both places.
    db.Run(type, {QStringLiteral("18"), QStringLiteral("评语等级"), QStringLiteral("PYDJ"), by, entered});
    QSqlQuery level = db.Prepare(
        QStringLiteral("INSERT INTO MB_JFDJ (JFDJM, JFDJSM, PY, JFLXM, CANM, BS, LRR, LRRQ) VALUES (?, ?, ?, '18', '0', '0', ?, ?)"));
    // The texts are what a comment's grade is compared with, and the codes give the order in which
    // the error message names them.
    for (const Code& c : QList<Code>{{"01", "优秀", "YX"}, {"02", "良好", "LH"}, {"03", "合格", "HG"}, {"04", "待合格", "DHG"}})
        db.Run(level, {QString::fromUtf8(c.Code), QString::fromUtf8(c.Text), QString::fromUtf8(c.Py), by, entered});
    // Read by the student's school when a comment is saved: grades of this school are checked
    // against type "02" and no longer against "18".
    db.Exec(QStringLiteral("INSERT INTO SYS_CONFIG_SCHOOL (XXDM, CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?, ?)"),
            {QLatin1String(demo::kSchool2), QStringLiteral("XS_PY_JFLXM"), QStringLiteral("02")});
}

} // namespace server::procs
