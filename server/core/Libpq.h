#pragma once
// The calls of libpq the store makes itself, taken from the copy of the library that Qt's
// PostgreSQL driver has loaded: the server is not linked with libpq, whose dependencies (LDAP,
// Kerberos, GnuTLS and more) every start would otherwise load and relocate for a store that is
// mostly SQLite.
#include <QSqlDatabase>

#include <libpq-fe.h>

namespace server {

struct Libpq {
    decltype(&::PQexec) Exec = nullptr;
    decltype(&::PQresultStatus) ResultStatus = nullptr;
    decltype(&::PQclear) Clear = nullptr;
    decltype(&::PQerrorMessage) ErrorMessage = nullptr;
    decltype(&::PQputCopyData) PutCopyData = nullptr;
    decltype(&::PQputCopyEnd) PutCopyEnd = nullptr;
    decltype(&::PQgetResult) GetResult = nullptr;
    decltype(&::PQresultErrorMessage) ResultErrorMessage = nullptr;
    decltype(&::PQresultErrorField) ResultErrorField = nullptr;
    decltype(&::PQprepare) Prepare = nullptr;
    decltype(&::PQexecPrepared) ExecPrepared = nullptr;
    decltype(&::PQdescribePrepared) DescribePrepared = nullptr;
    decltype(&::PQntuples) Tuples = nullptr;
    decltype(&::PQnfields) Fields = nullptr;
    decltype(&::PQfname) FieldName = nullptr;
    decltype(&::PQftype) FieldType = nullptr;
    decltype(&::PQgetvalue) Value = nullptr;
    decltype(&::PQgetlength) Length = nullptr;
    decltype(&::PQgetisnull) IsNull = nullptr;
    decltype(&::PQunescapeBytea) UnescapeBytea = nullptr;
    decltype(&::PQfreemem) FreeMem = nullptr;
    decltype(&::PQtransactionStatus) TransactionStatus = nullptr;
};

// The calls, or null when the library is not loaded (no PostgreSQL connection was made) or lacks
// one of them.
const Libpq* LoadedLibpq();

// The libpq connection behind a Qt connection to PostgreSQL, or null.
PGconn* PostgresConnection(const QSqlDatabase& connection);

} // namespace server
