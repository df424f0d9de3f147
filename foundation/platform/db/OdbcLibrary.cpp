#include "platform/db/OdbcLibrary.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

namespace {

// A library of the driver manager, opened once with its symbols kept local.
// The driver manager is normally loaded already by Qt's ODBC driver, in which
// case this only finds it.
void *OpenLocal(const char *soname)
{
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

template <typename Fn>
Fn Symbol(void *library, const char *name)
{
    return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

} // namespace

bool OdbcConnectionDead(void *dbc)
{
    using GetConnectAttr = SQLRETURN (*)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER *);
    static void *const library = OpenLocal("libodbc.so.2");
    static const GetConnectAttr getConnectAttr = Symbol<GetConnectAttr>(library, "SQLGetConnectAttr");
    if (!getConnectAttr || !dbc)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = getConnectAttr(static_cast<SQLHDBC>(dbc), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

QStringList OdbcInstalledDrivers()
{
    using GetInstalledDrivers = BOOL (*)(LPSTR, WORD, WORD *);
    static void *const library = OpenLocal("libodbcinst.so.2");
    static const GetInstalledDrivers getInstalledDrivers =
        Symbol<GetInstalledDrivers>(library, "SQLGetInstalledDrivers");
    QStringList drivers;
    if (!getInstalledDrivers)
        return drivers;
    QByteArray buffer(32 * 1024, '\0');   // its size must fit a WORD
    WORD used = 0;
    if (!getInstalledDrivers(buffer.data(), WORD(buffer.size()), &used))
        return drivers;
    // The names follow one another, each ended by a NUL, the list by two.
    const char *p = buffer.constData();
    const char *end = p + qMin<qsizetype>(used, buffer.size());
    while (p < end && *p) {
        drivers.append(QString::fromUtf8(p));
        p += qstrlen(p) + 1;
    }
    return drivers;
}
