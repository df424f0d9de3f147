/*
 * Loads the unixODBC driver manager at run time and resolves the functions the client calls into
 * one OdbcApi, which is built once, on the first call to Odbc(). For a connection that is open, it
 * can also find the loaded driver's own functions and statement handles: it asks the driver
 * manager through SQLGetInfo and resolves names through libltdl, which the driver manager uses to
 * load drivers. The list of installed drivers comes from the installer library, which is opened
 * separately.
 */
#include "platform/db/OdbcLibrary.h"

#include <dlfcn.h>

#include <type_traits>

namespace {

// A library of the driver manager, opened once with its symbols kept local.
void *OpenLocal(const char *soname)
{
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

template <typename Fn>
bool Lookup(void *library, const char *name, Fn &target, QStringList &missing)
{
    // Every lookup runs even after one fails, so Error names all the missing entry points at once.
    // A null library records the name as missing too.
    target = library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
    if (!target)
        missing.append(QString::fromLatin1(name));
    return target != nullptr;
}

OdbcApi Load()
{
    OdbcApi api;
    const char *const soname = "libodbc.so.2";
    // The handle is never closed, so the pointers in the table stay valid for the life of the
    // process.
    void *library = OpenLocal(soname);
    if (!library) {
        // dlerror is read straight after the failed dlopen, before any other dl call can replace
        // its text.
        const char *why = dlerror();
        api.Error = QStringLiteral("The ODBC driver manager cannot be loaded (%1): %2")
                        .arg(QLatin1String(soname), QString::fromLocal8Bit(why ? why : "not found"));
        return api;
    }
    QStringList missing;
    Lookup(library, "SQLAllocHandle", api.AllocHandle, missing);
    Lookup(library, "SQLFreeHandle", api.FreeHandle, missing);
    Lookup(library, "SQLSetEnvAttr", api.SetEnvAttr, missing);
    Lookup(library, "SQLSetConnectAttr", api.SetConnectAttr, missing);
    Lookup(library, "SQLGetConnectAttr", api.GetConnectAttr, missing);
    Lookup(library, "SQLDriverConnectW", api.DriverConnect, missing);
    Lookup(library, "SQLDisconnect", api.Disconnect, missing);
    Lookup(library, "SQLExecDirectW", api.ExecDirect, missing);
    Lookup(library, "SQLMoreResults", api.MoreResults, missing);
    Lookup(library, "SQLNumResultCols", api.NumResultCols, missing);
    Lookup(library, "SQLDescribeColW", api.DescribeCol, missing);
    Lookup(library, "SQLFetch", api.Fetch, missing);
    Lookup(library, "SQLGetData", api.GetData, missing);
    Lookup(library, "SQLEndTran", api.EndTran, missing);
    Lookup(library, "SQLGetDiagRecW", api.GetDiagRec, missing);
    Lookup(library, "SQLGetInfo", api.GetInfo, missing);
    if (!missing.isEmpty()) {
        api.Error = QStringLiteral("The ODBC driver manager %1 lacks %2")
                        .arg(QLatin1String(soname), missing.join(QStringLiteral(", ")));
        return api;
    }
    api.Loaded = true;
    return api;
}

} // namespace

const OdbcApi &Odbc()
{
    // A failed load is kept as well: later calls return the same Error without trying again.
    static const OdbcApi api = Load();
    return api;
}

bool OdbcDriverEntryPoints(SQLHDBC dbc, OdbcDriverApi &driver)
{
    // The table is reset first, so it is all null whenever the function returns false.
    driver = OdbcDriverApi();
    const OdbcApi &api = Odbc();
    SQLPOINTER library = nullptr;
    if (!api.Loaded || !dbc || !SQL_SUCCEEDED(api.GetInfo(dbc, SQL_DRIVER_HLIB, &library, sizeof library, nullptr)) ||
        !library)
        return false;
    // The driver manager loads drivers through libltdl, which it brings
    // along; the handle it names is one of libltdl's.
    using LtDlsym = void *(*)(void *, const char *);
    // RTLD_NOLOAD only finds libltdl when the driver manager has already loaded it; it never loads
    // the library here. Both statics are set on the first call and kept, even when null.
    static void *const ltdl = dlopen("libltdl.so.7", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    static const LtDlsym ltDlsym = ltdl ? reinterpret_cast<LtDlsym>(dlsym(ltdl, "lt_dlsym")) : nullptr;
    if (!ltDlsym)
        return false;
    OdbcDriverApi found;
    const auto lookup = [&](const char *name, auto &target) {
        // The result of lt_dlsym is cast to the type of the field it fills, so one lambda serves
        // fields of every signature.
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(ltDlsym(library, name));
        return target != nullptr;
    };
    // These five are required. The narrow SQLExecDirect is looked up after them and may stay null.
    if (!lookup("SQLExecDirectW", found.ExecDirect) || !lookup("SQLMoreResults", found.MoreResults) ||
        !lookup("SQLGetDiagRecW", found.GetDiagRec) || !lookup("SQLGetDiagFieldW", found.GetDiagField) ||
        !lookup("SQLGetStmtAttr", found.GetStmtAttr))
        return false;
    lookup("SQLExecDirect", found.ExecDirectNarrow);
    driver = found;
    return true;
}

SQLHSTMT OdbcDriverStatement(SQLHDBC dbc, SQLHSTMT stmt)
{
    // On input the value is the driver manager's statement handle, on
    // output the driver's.
    SQLPOINTER handle = stmt;
    // A value equal to the manager's own handle means the driver manager left it unchanged, so it
    // counts as not told.
    if (!stmt || !SQL_SUCCEEDED(Odbc().GetInfo(dbc, SQL_DRIVER_HSTMT, &handle, sizeof handle, nullptr)) ||
        handle == stmt)
        return nullptr;
    return handle;
}

QStringList OdbcInstalledDrivers()
{
    using GetInstalledDrivers = BOOL (*)(LPSTR, WORD, WORD *);
    static void *const library = OpenLocal("libodbcinst.so.2");
    static const GetInstalledDrivers getInstalledDrivers =
        library ? reinterpret_cast<GetInstalledDrivers>(dlsym(library, "SQLGetInstalledDrivers")) : nullptr;
    QStringList drivers;
    if (!getInstalledDrivers)
        return drivers;
    // 32 * 1024 is 32768, below the WORD limit of 65535, so the cast keeps the full size.
    QByteArray buffer(32 * 1024, '\0');   // its size must fit a WORD
    WORD used = 0;
    if (!getInstalledDrivers(buffer.data(), WORD(buffer.size()), &used))
        return drivers;
    // The names follow one another, each ended by a NUL, the list by two.
    const char *p = buffer.constData();
    // used is clamped to the buffer size, so a larger count cannot read past it. The loop stops at
    // the empty name that closes the list.
    const char *end = p + qMin<qsizetype>(used, buffer.size());
    while (p < end && *p) {
        drivers.append(QString::fromUtf8(p));
        p += qstrlen(p) + 1;
    }
    return drivers;
}
