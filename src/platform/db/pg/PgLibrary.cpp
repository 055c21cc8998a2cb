// libpq, loaded the first time a server is used. Linking it would load it and the twenty
// libraries it needs (TLS, Kerberos, LDAP, ...) into every process, costing every command and
// every start of the manager several milliseconds, also where no server is ever used. The
// functions the program calls are defined here under their own names and forward to the library
// loaded on demand, so the code that uses them is written as against libpq itself.
#include <dlfcn.h>
#include <libpq-fe.h>

#include "platform/AppError.h"

namespace {

const char* const kLibrary = "libpq.so.5";

void* library() {
    static void* const handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw ds::AppError(
            ds::ErrNo::PathNotValid, QStringLiteral("PgLibrary"),
            QStringLiteral("不能连接到服务器。找不到 PostgreSQL 客户端库 %1（请安装 libpq5）。")
                .arg(QString::fromLatin1(kLibrary)));
    return handle;
}

void* symbol(const char* name) {
    void* s = dlsym(library(), name);
    if (!s)
        throw ds::AppError(ds::ErrNo::PathNotValid, QStringLiteral("PgLibrary"),
                           QStringLiteral("不能连接到服务器。PostgreSQL 客户端库 %1 缺少 %2。")
                               .arg(QString::fromLatin1(kLibrary), QString::fromLatin1(name)));
    return s;
}

}  // namespace

// Each forwarder resolves its function once (thread-safe static initialisation).
#define DS_PQ_FORWARD(ret, name, params, args)                                     \
    extern "C" ret name params {                                                   \
        static const auto real = reinterpret_cast<decltype(&name)>(symbol(#name)); \
        return real args;                                                          \
    }

DS_PQ_FORWARD(PGconn*, PQconnectdb, (const char* conninfo), (conninfo))
DS_PQ_FORWARD(PGconn*, PQconnectdbParams,
              (const char* const* keywords, const char* const* values, int expand_dbname),
              (keywords, values, expand_dbname))
DS_PQ_FORWARD(void, PQfinish, (PGconn * conn), (conn))
DS_PQ_FORWARD(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
DS_PQ_FORWARD(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
DS_PQ_FORWARD(char*, PQerrorMessage, (const PGconn* conn), (conn))
DS_PQ_FORWARD(int, PQconnectionNeedsPassword, (const PGconn* conn), (conn))
DS_PQ_FORWARD(PGPing, PQpingParams,
              (const char* const* keywords, const char* const* values, int expand_dbname),
              (keywords, values, expand_dbname))
DS_PQ_FORWARD(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))
DS_PQ_FORWARD(PGresult*, PQexecParams,
              (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
               const char* const* paramValues, const int* paramLengths, const int* paramFormats,
               int resultFormat),
              (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
               resultFormat))
DS_PQ_FORWARD(PGresult*, PQprepare,
              (PGconn * conn, const char* stmtName, const char* query, int nParams,
               const Oid* paramTypes),
              (conn, stmtName, query, nParams, paramTypes))
DS_PQ_FORWARD(PGresult*, PQdescribePrepared, (PGconn * conn, const char* stmt), (conn, stmt))
DS_PQ_FORWARD(PGresult*, PQgetResult, (PGconn * conn), (conn))
DS_PQ_FORWARD(void, PQclear, (PGresult * res), (res))
DS_PQ_FORWARD(void, PQfreemem, (void* ptr), (ptr))
DS_PQ_FORWARD(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
DS_PQ_FORWARD(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
DS_PQ_FORWARD(int, PQntuples, (const PGresult* res), (res))
DS_PQ_FORWARD(int, PQnfields, (const PGresult* res), (res))
DS_PQ_FORWARD(char*, PQfname, (const PGresult* res, int field_num), (res, field_num))
DS_PQ_FORWARD(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num))
DS_PQ_FORWARD(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num),
              (res, tup_num, field_num))
DS_PQ_FORWARD(int, PQgetlength, (const PGresult* res, int tup_num, int field_num),
              (res, tup_num, field_num))
DS_PQ_FORWARD(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num),
              (res, tup_num, field_num))
DS_PQ_FORWARD(char*, PQcmdTuples, (PGresult * res), (res))
DS_PQ_FORWARD(unsigned char*, PQunescapeBytea, (const unsigned char* strtext, size_t* retbuflen),
              (strtext, retbuflen))
DS_PQ_FORWARD(int, PQputCopyData, (PGconn * conn, const char* buffer, int nbytes),
              (conn, buffer, nbytes))
DS_PQ_FORWARD(int, PQputCopyEnd, (PGconn * conn, const char* errormsg), (conn, errormsg))
DS_PQ_FORWARD(int, PQgetCopyData, (PGconn * conn, char** buffer, int async), (conn, buffer, async))
