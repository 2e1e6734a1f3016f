#pragma once
// What the procedure areas share: the registration functions of each area file, the answer
// packets they build row by row, and the settings they read.
#include "platform/dataset/Fields.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace server {

class Store;
struct ChangeRow;

namespace procs {

// ---- The client core's area (core_*.cpp)
void AddCoreAreaTables(Schema& schema);
void AddCodeProcedures(ProcedureRegistry& registry);
void AddConfigProcedures(ProcedureRegistry& registry);
void AddQueryProcedures(ProcedureRegistry& registry);
// The query pages' two statement shapes that "pub_open_execsql" answers (an unpaged query and a
// statistic over a query view), parsed and rebuilt by the server; nothing when the text has
// neither shape.
std::optional<QByteArray> QueryStatementPacket(const ProcCall& call, const QString& text);
// "pub_open_mb_data" op 1 for a list of a query catalogue (FIELD_TYPE 5, named "<catalogue>.<column>"):
// the column's distinct values within the caller's scope; nothing when the name is no such list.
std::optional<QByteArray> QueryListPacket(const ProcCall& call, const QString& name);
// A caller signed in with another county's delegation ticket may only query: his county's bureau
// administrator (kind 1), with a ticket signed for a query function. AppError otherwise; nothing
// for the county's own users.
void RequireQueryVisitor(const ProcCall& call);
// The schools a query, its lists and its pick dialogs cover: the caller's school scope, and for a
// visitor from another county every school of this county.
QStringList QuerySchoolScope(const ProcCall& call);
// xxdm within QuerySchoolScope: the caller's school scope, or for a visitor this county.
void RequireQuerySchool(const ProcCall& call, const QString& xxdm);
// The code tables whose editors save them through change sets.
void RegisterCodeTableChangeSets();

// ---- The shell's index tree: the five level loaders ("pub_open_data_first" .. "pub_open_data_fifth") over a table of level kinds (shell_index.cpp)
void AddShellIndexTables(Schema& schema);
void AddShellIndexProcedures(ProcedureRegistry& registry);
// Demo rows of the area, inside the demo county's transaction.
void SeedShellIndexDemo(Store& db);

// ---- The pick dialogs: the trees of "pub_open_query_tree" and the users of "pub_open_sys_group_user" (shell_pick.cpp)
void AddPickTables(Schema& schema);
void AddPickProcedures(ProcedureRegistry& registry);
// Demo rows of the area, inside the demo county's transaction.
void SeedPickDemo(Store& db);

// ---- The main window's own services: account settings and password change, personal information, messages between users, the news board (shell_office.cpp)
void AddOfficeTables(Schema& schema);
void AddOfficeProcedures(ProcedureRegistry& registry);
// Demo rows of the area, inside the demo county's transaction.
void SeedOfficeDemo(Store& db);
// The demo files of the area in a server's file area: the news archive "Docs/news.zip" and the
// announcements' attachments in "News/". Files already there are left alone.
void WriteOfficeDemoFiles(const QString& filesRoot);

// ---- The manage-form bases: the "ReqField" code table and the tables their pages save through change sets (shell_manage.cpp)
void AddManageTables(Schema& schema);
void AddManageProcedures(ProcedureRegistry& registry);
// Demo rows of the area, inside the demo county's transaction.
void SeedManageDemo(Store& db);

// ---- The printed documents: the status-change documents' data ("pub_open_print_yd") and the import templates the server serves (print_docs.cpp)
void AddPrintDocsTables(Schema& schema);
void AddPrintDocsProcedures(ProcedureRegistry& registry);
// Demo rows of the area, inside the demo county's transaction.
void SeedPrintDocsDemo(Store& db);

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

// ---- Server files
// Lists a file of the server's folders in the system files with version 1 (demo and set-up rows;
// an administrator's upload raises the version); a file already listed is left alone.
void ListServerFile(Store& db, const QString& name);

// ---- Settings
// A system setting's value ("" when not set).
QString Setting(Store& db, const QString& key);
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

// A request value for a message: at most 40 characters, so that a long text cannot flood it.
QString Shown(const QString& text);

inline const QString& Yes()
{
    static const QString yes = QStringLiteral("是");
    return yes;
}

} // namespace procs
} // namespace server
