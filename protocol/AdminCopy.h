#pragma once
// The administration's term-data copy, apart from its other procedures.
#include "protocol/Procedure.h"

namespace protocol {

// The term-data copy (882): the record server answers the schools of the caller's scope (1), a
// copy-listed table's existence (21), its columns (42) and its rows of one school page by page
// after the last key (43 the first page, 44 the next); the local database answers its copy list
// (11), its own table's existence (21), empties a table before it is copied (31) and marks it
// copied (32). "key" is the listed table's key column, "last" the last key of the page before
// (a text key in single quotes), "size" the rows of a page.
namespace pub_open_copy_school {
enum Op { Schools = 1, CopyList = 11, Exists = 21, Prepare = 31, Copied = 32, Layout = 42, FirstPage = 43, NextPage = 44 };
inline constexpr Procedure Proc{"pub_open_copy_school", {"school", "table", "key", "last", "index", "year", "term", "size"},
                                {Schools, CopyList, Exists, Prepare, Copied, Layout, FirstPage, NextPage}};
} // namespace pub_open_copy_school

} // namespace protocol
