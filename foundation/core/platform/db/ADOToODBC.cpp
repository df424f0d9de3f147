// Connection strings as ADO reads them, turned into ODBC connection strings.
#include "platform/db/ADOToODBC.h"

#include "platform/Exception.h"
#include "platform/db/ConnString.h"
#include "platform/db/OdbcLibrary.h"
#include "platform/text/TextUtil.h"

namespace {

// ---- Installed ODBC drivers -------------------------------------------------

QStringList (*g_driverSource)() = nullptr;

// ---- Reading a connection string ------------------------------------------

// The SQL Server OLE DB providers, without their version suffix.
bool IsSqlServerProvider(const QString &provider)
{
    QString base = TrimText(provider);
    // "SQLOLEDB.1", "SQLNCLI10.1": the part after the dot is a version.
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        bool numeric = false;
        base.mid(dot + 1).toInt(&numeric);
        if (!numeric)
            return false;
        base = base.left(dot);
    }
    static const QStringList known = {
        QStringLiteral("SQLOLEDB"),  QStringLiteral("MSOLEDBSQL"), QStringLiteral("MSOLEDBSQL19"),
        QStringLiteral("SQLNCLI"),   QStringLiteral("SQLNCLI10"),  QStringLiteral("SQLNCLI11"),
    };
    for (const QString &k : known)
        if (base.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsODBCBridge(const QString &provider)
{
    const QString p = TrimText(provider);
    return p.compare(QLatin1String("MSDASQL"), Qt::CaseInsensitive) == 0
        || p.compare(QLatin1String("MSDASQL.1"), Qt::CaseInsensitive) == 0;
}

bool NameIs(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int TimeoutValue(const QString &value)
{
    bool ok = false;
    const int seconds = TrimText(value).toInt(&ok);
    return ok && seconds >= 0 ? seconds : -1;
}

void Append(QString &target, const QString &name, const QString &value)
{
    target += name;
    target += QLatin1Char('=');
    target += ODBCQuoteValue(value);
    target += QLatin1Char(';');
}

// What the strings for FreeTDS always carry: UTF-8 as the client's character
// set, which is what the session hands the driver, and a pinned protocol
// version. Left to its default ("auto" in freetds.conf), FreeTDS keeps
// reconnecting to a server that accepts and stays silent, well past the
// login time-out; with a version named, the time-out holds. 7.4 is what SQL
// Server 2012 and later speak.
const QString kFreeTDSCharset = QStringLiteral("UTF-8");
const QString kFreeTDSVersion = QStringLiteral("7.4");

// A Driver value that names the FreeTDS driver: its registered name, or the
// driver library itself.
bool IsFreeTDSDriver(const QString &driver)
{
    const QString d = TrimText(driver);
    if (d.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0)
        return true;
    const QString file = d.mid(d.lastIndexOf(QLatin1Char('/')) + 1);
    return file.startsWith(QLatin1String("libtdsodbc"), Qt::CaseInsensitive);
}

// FreeTDS knows encryption as off, request or require.
QString FreeTDSEncryption(const QString &encrypt)
{
    const QString v = TrimText(encrypt);
    if (NameIs(v, {"yes", "true", "mandatory", "strict", "require", "required"}))
        return QStringLiteral("require");
    if (NameIs(v, {"request"}))
        return QStringLiteral("request");
    return QStringLiteral("off");
}

// A string for an OLE DB provider of SQL Server, or for an ODBC driver named as
// provider: the usual OLE DB items become the driver's attributes; items the
// driver does not know are left out.
QString DriverString(const QString &driver, const ConnStrItems &items, ODBCTarget &target, bool freeTDS)
{
    QString server, database, user, password, encrypt;
    bool hasEncrypt = false;
    for (const auto &item : items) {
        const QString &name = item.Name;
        const QString &value = item.Value;
        if (NameIs(name, {"Data Source", "Server", "Address", "Addr", "Network Address"}))
            server = value;
        else if (NameIs(name, {"Initial Catalog", "Database"}))
            database = value;
        else if (NameIs(name, {"User ID", "UID", "User"}))
            user = value;
        else if (NameIs(name, {"Password", "PWD"}))
            password = value;
        else if (NameIs(name, {"Encrypt", "Use Encryption for Data"})) {
            encrypt = value;
            hasEncrypt = true;
        } else if (NameIs(name, {"Connection Timeout", "Connect Timeout"}))
            target.LoginTimeout = TimeoutValue(value);
        else if (NameIs(name, {"Command Timeout"}))
            target.CommandTimeout = TimeoutValue(value);
    }
    QString s;
    s += QStringLiteral("Driver=") + BraceConnStrValue(driver) + QLatin1Char(';');
    Append(s, QStringLiteral("Server"), server);
    Append(s, QStringLiteral("Database"), database);
    Append(s, QStringLiteral("UID"), user);
    Append(s, QStringLiteral("PWD"), password);
    if (freeTDS) {
        Append(s, QStringLiteral("ClientCharset"), kFreeTDSCharset);
        Append(s, QStringLiteral("TDS_Version"), kFreeTDSVersion);
        if (hasEncrypt)
            Append(s, QStringLiteral("Encryption"), FreeTDSEncryption(encrypt));
    }
    return s;
}

// A string without a provider: the ODBC bridge hands it to the driver manager,
// naming the OLE DB items in ODBC's words.
QString BridgeString(const ConnStrItems &items, ODBCTarget &target)
{
    QString s;
    bool freeTDS = false, hasCharset = false, hasVersion = false;
    for (const auto &item : items) {
        const QString &name = item.Name;
        const QString &value = item.Value;
        if (NameIs(name, {"Provider", "Persist Security Info"}))
            continue;
        if (NameIs(name, {"Connection Timeout", "Connect Timeout"})) {
            target.LoginTimeout = TimeoutValue(value);
            continue;
        }
        if (NameIs(name, {"Command Timeout"})) {
            target.CommandTimeout = TimeoutValue(value);
            continue;
        }
        QString odbcName = name;   // the parser has trimmed it
        if (NameIs(odbcName, {"Data Source"}))
            odbcName = QStringLiteral("DSN");
        else if (NameIs(odbcName, {"User ID"}))
            odbcName = QStringLiteral("UID");
        else if (NameIs(odbcName, {"Password"}))
            odbcName = QStringLiteral("PWD");
        else if (NameIs(odbcName, {"Initial Catalog"}))
            odbcName = QStringLiteral("DATABASE");
        // A name that ODBC's syntax cannot carry is left out.
        if (odbcName.isEmpty() || odbcName.contains(QLatin1Char('=')) || odbcName.contains(QLatin1Char('{'))
            || odbcName.contains(QLatin1Char('}')) || odbcName.contains(QLatin1Char(';')))
            continue;
        if (NameIs(odbcName, {"ClientCharset"}))
            hasCharset = true;
        else if (NameIs(odbcName, {"TDS_Version"}))
            hasVersion = true;
        if (NameIs(odbcName, {"Driver"})) {
            freeTDS = freeTDS || IsFreeTDSDriver(value);
            // The driver's name always goes in braces.
            s += odbcName + QLatin1Char('=') + BraceConnStrValue(value) + QLatin1Char(';');
            continue;
        }
        Append(s, odbcName, value);
    }
    // A string for the FreeTDS driver gets what that driver needs, unless it
    // names it itself (a data source is left to its own settings).
    if (freeTDS && !hasCharset)
        Append(s, QStringLiteral("ClientCharset"), kFreeTDSCharset);
    if (freeTDS && !hasVersion)
        Append(s, QStringLiteral("TDS_Version"), kFreeTDSVersion);
    return s;
}

} // namespace

QStringList ODBCInstalledDrivers()
{
    return g_driverSource ? g_driverSource() : OdbcInstalledDrivers();
}

void SetODBCInstalledDriversSource(QStringList (*source)())
{
    g_driverSource = source;
}

QString ODBCQuoteValue(const QString &value)
{
    // A NUL would end the string early for the driver.
    if (value.contains(QChar(0)))
        throw Exception(QStringLiteral("A connection value holds a character that cannot be passed to the driver."));
    if (!value.contains(QLatin1Char('}')))
        return QuoteConnStrValue(value, ConnStrSyntax::Odbc);
    // The driver manager reads "}}" inside braces as one "}", FreeTDS 1.3 does
    // not: a value with "}" therefore goes without braces, which both read to
    // the next ";". One that would need braces as well cannot be passed.
    const bool needsBraces = value.contains(QLatin1Char(';')) || value.front() == QLatin1Char('{')
        || IsBlankChar(value.front()) || IsBlankChar(value.back());
    if (needsBraces)
        throw Exception(QStringLiteral("A connection value holds \"}\" together with \";\", a leading \"{\" or "
                                       "blanks at its ends, which cannot be passed to the driver."));
    return value;
}

ODBCTarget ADOToODBC(const QString &connectionString)
{
    const ConnStrSyntax syntax = ConnStringSyntax(connectionString);
    const ConnStrItems items = ParseConnString(connectionString, syntax);
    const std::optional<QString> providerItem = ConnStringValue(items, QStringLiteral("Provider"), syntax);
    const bool hasProvider = providerItem.has_value();
    const QString provider = TrimText(providerItem.value_or(QString()));

    ODBCTarget target;
    if (!hasProvider || IsODBCBridge(provider)) {
        target.ConnectString = BridgeString(items, target);
        return target;
    }
    if (IsSqlServerProvider(provider)) {
        target.ConnectString = DriverString(QStringLiteral("FreeTDS"), items, target, true);
        return target;
    }
    for (const QString &driver : ODBCInstalledDrivers())
        if (driver.compare(provider, Qt::CaseInsensitive) == 0) {
            const bool freeTDS = driver.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0;
            target.ConnectString = DriverString(driver, items, target, freeTDS);
            return target;
        }
    throw Exception(QStringLiteral("Provider cannot be found. It may not be properly installed. (%1)").arg(provider));
}
