/*
 * Binds libpq's functions at run time so they can be called directly on a connection Qt has
 * opened. PostgresConnection first checks that the driver's handle is a libpq connection and only
 * then asks LoadedLibpq for the function table. That order matters, because the outcome of the
 * first lookup, null included, is kept for the rest of the process.
 */
#include "server/core/Libpq.h"

#include <QSqlDriver>
#include <QVariant>

#include <dlfcn.h>

#include <type_traits>

namespace server {

const Libpq* LoadedLibpq()
{
    static const Libpq* const loaded = []() -> const Libpq* {
        // RTLD_NOLOAD gives a handle only when the library is already in the process. The handle
        // is never closed, so the library stays mapped and the pointers stay valid.
        void* lib = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return nullptr;
        static Libpq pq;
        const auto take = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        // The chain stops at the first missing symbol, and a partly filled table is never handed
        // out.
        const bool all = take(pq.Exec, "PQexec") && take(pq.ResultStatus, "PQresultStatus") && take(pq.Clear, "PQclear")
                         && take(pq.ErrorMessage, "PQerrorMessage") && take(pq.PutCopyData, "PQputCopyData")
                         && take(pq.PutCopyEnd, "PQputCopyEnd") && take(pq.GetResult, "PQgetResult")
                         && take(pq.ResultErrorMessage, "PQresultErrorMessage")
                         && take(pq.ResultErrorField, "PQresultErrorField") && take(pq.Prepare, "PQprepare")
                         && take(pq.ExecPrepared, "PQexecPrepared")
                         && take(pq.DescribePrepared, "PQdescribePrepared") && take(pq.Tuples, "PQntuples")
                         && take(pq.Fields, "PQnfields") && take(pq.FieldName, "PQfname") && take(pq.FieldType, "PQftype")
                         && take(pq.Value, "PQgetvalue") && take(pq.Length, "PQgetlength") && take(pq.IsNull, "PQgetisnull")
                         && take(pq.UnescapeBytea, "PQunescapeBytea") && take(pq.FreeMem, "PQfreemem")
                         && take(pq.TransactionStatus, "PQtransactionStatus");
        return all ? &pq : nullptr;
    }();
    return loaded;
}

PGconn* PostgresConnection(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver()->handle();
    // Qt names the handle's type by libpq's struct.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant holds the PGconn pointer itself, so constData() is a pointer to that pointer.
    // Qt's driver keeps ownership of the connection.
    return LoadedLibpq() ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
}

} // namespace server
