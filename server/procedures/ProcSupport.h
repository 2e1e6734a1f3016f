#pragma once
// What the procedure areas share: the answer packets they build row by row, the settings they
// read and the small conversions every area needs.
#include "platform/dataset/AppError.h"
#include "platform/dataset/Fields.h"
#include "protocol/EntryFields.h"
#include "protocol/SystemSettings.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>
#include <span>

namespace server {

class Store;
struct ChangeRow;

namespace procs {

// ---- Answer packets
// One field of an answer: a column type of the schema turned into the packet's field type.
TFieldDef Field(const QString& name, ColumnType type, int size = 0);
// A data packet with these fields; row values are read as the store gives them back for a
// column of that type (FromDb) and converted to the field's type.
QByteArray Packet(Store& db, const QList<TFieldDef>& fields, const QList<ColumnType>& types,
                  const QList<QVariantList>& rows);

// One column of an answer built from the server's own SELECT: the expression and the field it
// fills, typed and sized as given (so a column keeps its own table's size, not a namesake's).
struct AnswerColumn {
    QString Expr;
    QString Name;
    ColumnType Type = ColumnType::Text;
    int Size = 0;
};
// The answer of "SELECT <columns> <rest>" with the binds.
QByteArray SelectPacket(Store& db, const QList<AnswerColumn>& columns, const QString& rest, const QVariantList& binds);
// The fields and types of the columns, for answers built row by row (Packet).
void FieldsOf(const QList<AnswerColumn>& columns, QList<TFieldDef>& fields, QList<ColumnType>& types);

// The bytes one answer built of many parts (a look-up per sheet row or per student) may carry:
// Take adds a part and refuses the call once the parts pass the bound, before more are built.
class AnswerBudget {
public:
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;
    explicit AnswerBudget(qsizetype maxBytes = kMaxBytes) : m_max(maxBytes) {}
    void Take(const QByteArray& part);

private:
    qsizetype m_max;
    qsizetype m_used = 0;
};

// A JSON array of at most maxItems items sent as one value (a batch of rows or keys). The text's
// length is checked before it is parsed, at perItem characters an item, so that an oversized
// batch costs nothing to refuse; refusal is the message for any text that is not such an array.
QJsonArray BatchArray(const QString& text, int maxItems, int perItem, const QString& refusal);

// A name compared without the blanks a sheet or a typist may put inside it (ASCII and
// full-width): the student record indexes this expression, so a look-up written with it is served
// by the index.
inline QString NameWithoutBlanks(const QString& column)
{
    return QStringLiteral("REPLACE(REPLACE(%1, ' ', ''), '\u3000', '')").arg(column);
}

// The order of a class's pupils in the index tree: by in-class number, a pupil saved without one
// after those with one (he does not head the class), then by student number.
QString ClassPupilOrder();

// ---- Code tables
// Lists a code table in the code-table list with its registered query (demo and set-up rows).
void ListCodeTable(Store& db, const QString& code, const QString& name, bool editable, const QString& sql);
// A row of a code table as demo data writes it (UTF-8 texts).
struct DemoCode {
    const char* Code;
    const char* Text;
    const char* Py;
};
// A row GUID of demo data, the same on every run for the same key ("JL:<XH>:<term>").
QString DemoGuid(const QString& key);
// Fills the plain code table "MB_<code>" (code, text, pinyin) and lists it, not editable.
void AddDemoCodes(Store& db, const QString& code, const QString& name, const QList<DemoCode>& rows);
// The same for the system's own codes every database holds from its start: only the rows whose
// code is missing are added, the table is listed when it is not, and a listed table whose rows
// grew takes a new version so that the clients' caches read it again.
void EnsureSystemCodes(Store& db, const QString& code, const QString& name, const QList<DemoCode>& rows);

// ---- Server files
// Lists a file of the server's folders in the system files with version 1 (demo and set-up rows;
// an administrator's upload raises the version); a file already listed is left alone.
void ListServerFile(Store& db, const QString& name);

// ---- Settings
// The keys "pub_save_sys_Config" takes, each with the form of its value and the value every
// reader sees while the key is not set or empty. Each area registers the keys it owns; a key not
// registered (the term and county keys among them, which only the rollover writes) is refused.
enum class SettingKind {
    YesNo,   // "是" or "否"
    Address, // free text of at most 100 characters on one line (protocol::AddressSettingFits)
    Checked, // judged by the owning area's SettingCheck
};
struct SettingKey {
    QString Key;
    SettingKind Kind;
    QString Default;
};
void RegisterSettingKeys(const QList<SettingKey>& keys);
// The registered key, or nullptr.
std::optional<SettingKey> FindSettingKey(const QString& key);
// A system setting's value: when not set or empty, a registered key's default, else "".
QString Setting(Store& db, const QString& key);
// A check of the values of some system settings, registered by the area that reads them:
// raises AppError for a value it refuses and passes keys that are not its own.
using SettingCheck = void (*)(Store& db, const QString& key, const QString& value);
void RegisterSettingCheck(SettingCheck check);
// Refuses a key not registered and a value not of its key's form, then runs every registered
// check ("pub_save_sys_Config" before it writes).
void CheckSettingValue(Store& db, const QString& key, const QString& value);
// A fixed statement an area's client routines send through "pub_open_execsql": the area answers
// a text of its shape (its values bound, its scope checked) and nothing else (std::nullopt).
using StatementShape = std::optional<QByteArray> (*)(const ProcCall& call, const QString& text);
void RegisterStatementShape(StatementShape shape);
// The answer of the first registered shape that takes the text.
std::optional<QByteArray> StatementShapePacket(const ProcCall& call, const QString& text);
// A yes/no setting declared in protocol/SystemSettings.h.
bool Flag(Store& db, const protocol::SystemFlag& flag);
// Several settings in one read; a key not set is absent.
QHash<QString, QString> Settings(Store& db, const QStringList& keys);

// The bureau's largest number of pupils of the school's grade in the year (-1: no limit) and,
// when that many pupils in school plus the ones adding would exceed it, the refusal's text
// (limit 0: the grade takes nobody). A senior vocational class counts against the vocational limit.
struct StudentLimit {
    int Limit = -1;
    QString Message;
};
StudentLimit CheckStudentLimit(Store& db, const QString& xxdm, const QString& njm, const QString& xn, const QString& xq,
                               const QString& bjbh, int adding);

// The refusal of an identity-card number that other students of the county hold.
QString SfzCountText(int count, const QString& sfz);

// ---- Callers from another county
// A record between two counties (a transfer, an admission) that a user of another county (a
// delegation ticket's session) reads or changes must have that user's county as its other side;
// AppError otherwise. The county's own users pass.
void RequireOtherSide(const ProcCall& call, const QString& otherCounty);

// A modified row of a change set whose new value of the column differs from the old one (an empty
// text and null count as the same).
bool ChangesColumn(const ChangeRow& row, const QString& column);

// The entry fields (digits, real numbers, telephone numbers; protocol/EntryFields.h) a change-set
// row writes hold their kinds and lengths: AppError with the field's refusal otherwise. A value
// the row leaves as stored is not asked: the record may predate the rule.
void RequireEntryFields(const ChangeRow& row, std::span<const protocol::EntryField> fields);
// A code a new row writes or a modified row changes in column is one of the code table's (its key
// column key): AppError naming the field by label otherwise. An emptied value, a value left as
// stored and a table the schema lacks pass.
void RequireTableCode(Store& db, const ChangeRow& row, const QString& column, const QString& label, const QString& table,
                      const QString& key);
// A code column that a record page fills from its code table (Table's Key column).
struct CodedColumn {
    const char* Column;
    const char* Label; // the page's caption, which the refusal names
    const char* Table;
    const char* Key;
};
// RequireTableCode for each of a page's code columns.
void RequireCodedColumns(Store& db, const ChangeRow& row, std::initializer_list<CodedColumn> columns);

// The schools of the county a student may transfer to from another: the transfer's pick list
// ("open_xs_yd" op 14) and the registration hold the same, kindergartens left out.
inline constexpr const char* kTransferTargets = "FROM XX_XX WHERE XXDM <> ? AND SFYEB <> '是'";

// A request value for a message: at most 40 characters, so that a long text cannot flood it.
QString Shown(const QString& text);

inline const QString& Yes()
{
    static const QString yes = QStringLiteral("是");
    return yes;
}

inline const QString& No()
{
    static const QString no = QStringLiteral("否");
    return no;
}

// ---- The freeze of graduates
// A graduated or completed student's ("98", "99") records stay as they were: AppError with
// kGraduateFrozenText for a write to any row of his. Every change set of a per-student table and
// of the student records asks it (through the rights' row check), and so does every procedure
// that writes a student's rows; only the graduation's own procedures and the entry of a graduate
// into a new school's roll write them.
inline constexpr const char* kGraduateFrozenText = "学生毕业后，其学籍和档案信息不能再进行修改。";
void RequireNotGraduated(Store& db, const QString& xh);
// Installs it as the rights' check of every per-student change-set row (once, at start).
void InstallGraduateFreeze();

// The refusal of a code or name another record holds, its text naming the field: the client shows
// it as the user's mistake at that field, not as a failure of the database.
AppError ValueTaken(const QString& text);

// A stored or sent value as text: "" for null, surrounding blanks dropped.
QString TextOf(const QVariant& value);
// Today as the store keeps a date column.
QVariant Today(Store& db);

} // namespace procs
} // namespace server
