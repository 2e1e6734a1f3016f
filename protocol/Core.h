#pragma once
// The procedures of the client core: settings, school data, code tables and the paged queries.
#include "protocol/Procedure.h"

#include <QString>

namespace protocol {

// The county's settings: op 1 one setting's value ("" when not set), op 2 every setting (the key
// empty).
namespace pub_return_sys_config {
enum Op { Value = 1, All = 2 };
inline constexpr Procedure Proc{"pub_return_sys_config", {"key"}, {Value, All}};
} // namespace pub_return_sys_config

// A setting written (the bureau administrator's only).
namespace pub_save_sys_Config {
inline constexpr Procedure Proc{"pub_save_sys_Config", {"key", "value"}, {0}, true};
} // namespace pub_save_sys_Config

// One setting of a school; the selector ("*") is not used.
namespace pub_open_sys_config_school {
enum Op { Value = 0 };
inline constexpr Procedure Proc{"pub_open_sys_config_school", {"school", "selector", "key"}, {Value}};
} // namespace pub_open_sys_config_school

// A school's row: type, schooling system, exam code and its kinds of class.
namespace pub_open_xx_xx {
inline constexpr Procedure Proc{"pub_open_xx_xx", {"school"}, {0}, true};
} // namespace pub_open_xx_xx

// The system files and their versions.
namespace pub_open_sys_file {
enum Op { List = 1 };
inline constexpr Procedure Proc{"pub_open_sys_file", {}, {List}};
} // namespace pub_open_sys_file

// The most pupils a class of the grade may take with "adding" more: [maximum, message]; a
// message refuses.
namespace pub_return_max_stu {
inline constexpr Procedure Proc{"pub_return_max_stu", {"school", "grade", "year", "term", "class", "adding"}, {0}, true};
} // namespace pub_return_max_stu

// Refuses unless the server answering is the record server of the county for that term.
namespace pub_return_check_sxm {
inline constexpr Procedure Proc{"pub_return_check_sxm", {"county", "app", "year", "term"}, {0}, true};
} // namespace pub_return_check_sxm

// [message, count]: the county's other holders of an identity-card number (every holder when the
// student is empty).
namespace pub_return_sfz_count {
inline constexpr Procedure Proc{"pub_return_sfz_count", {"student", "number"}, {0}, true};
} // namespace pub_return_sfz_count

// The code tables: op 1 the version of table "code", op 2 the list of them.
namespace pub_open_sys_mb {
enum Op { Version = 1, List = 2 };
inline constexpr Procedure Proc{"pub_open_sys_mb", {"code"}, {Version, List}};
} // namespace pub_open_sys_mb

// A code table's registered query, or one of the query pages' statements.
namespace pub_open_execsql {
enum Op { Run = 1 };
inline constexpr Procedure Proc{"pub_open_execsql", {"text"}, {Run}};
} // namespace pub_open_execsql

// A code table's rows ("table": "MB_" and its code; a school's table: that school's rows), or a
// query catalogue's value list; ops 11 and 12 add and delete a row.
namespace pub_open_mb_data {
enum Op { Rows = 1, Add = 11, Delete = 12 };
inline constexpr Procedure Proc{"pub_open_mb_data", {"school", "year", "term", "table", "code", "text", "pinyin", "shortName"},
                                {Rows, Add, Delete}};
// A new code repeats neither a code nor a text of its table (of its school, for a school's table),
// nor a course's short name: the dialog looks in its copy of the table, the server in the table.
// A repeated text would make the lookups that turn a text back into its code ambiguous.
inline QString SameCodeMessage(const QString& table, const QString& code) { return QStringLiteral("已存在%1码: '%2'!").arg(table, code); }
inline QString SameTextMessage(const QString& table, const QString& text) { return QStringLiteral("已存在%1: '%2'!").arg(table, text); }
inline QString SameShortNameMessage(const QString& name) { return QStringLiteral("已存在课程简称: '%1'!").arg(name); }
} // namespace pub_open_mb_data

// The query catalogues: op 1 their list, op 2 the rows of one.
namespace pub_open_sys_query {
enum Op { List = 1, Catalogue = 2 };
inline constexpr Procedure Proc{"pub_open_sys_query", {"name"}, {List, Catalogue}};
} // namespace pub_open_sys_query

// The counties the caller may query for a function.
namespace pub_open_query_district {
enum Op { List = 1 };
inline constexpr Procedure Proc{"pub_open_query_district", {"node", "app"}, {List}};
} // namespace pub_open_query_district

// A page of a query view's rows; "columns": "*" or a comma list, "page" from 1.
namespace pub_open_query_page {
inline constexpr Procedure Proc{"pub_open_query_page", {"view", "columns", "key", "pageSize", "page", "reserved", "condition"},
                                {0}, true};
} // namespace pub_open_query_page

namespace pub_open_query_page_count {
inline constexpr Procedure Proc{"pub_open_query_page_count", {"view", "condition"}, {0}, true};
} // namespace pub_open_query_page_count

} // namespace protocol
