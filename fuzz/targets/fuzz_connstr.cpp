// Connection strings: sfg_BuildConnStr with any connector and any four values,
// then the client layer's reading of the string it built. The string must read
// back as exactly its form's fixed items plus the trimmed values, and the ODBC
// string that the client layer hands the driver must carry no attribute that
// its route does not put there. The session hands that string to
// SQLDriverConnectW as it stands; FreeTDS turns it into UTF-8 and reads it
// with its own syntax. Read so, a string for FreeTDS must hold exactly the
// driver, the four values and the fixed items, in order.
#include "FuzzSupport.h"

#include "platform/db/ADO.h"
#include "platform/db/ConnString.h"
#include "SysFuncGlobal.h"

#include <QSet>

namespace {

// The connectors with a form of their own; any other text is a provider name.
const char *const kConnectors[] = {"SQLODBC", "ADO", "SQLOLEDB", "SQLNCLI", "OLEDB", "SQLOLEDB.1",
                                   "MSDASQL", "Other Driver", "FreeTDS"};

QStringList InstalledDrivers()
{
    return {QStringLiteral("FreeTDS"), QStringLiteral("Other Driver")};
}

struct Values {
    QString Connector, Host, DBase, User, Pswd;
};

ConnStrItem Item(const char *name, const QString &value) { return {QLatin1String(name), value}; }

// The items of each form, written out here on their own.
ConnStrItems ExpectedItems(const Values &raw)
{
    const QString host = TrimText(raw.Host), db = TrimText(raw.DBase);
    const QString user = TrimText(raw.User), pswd = TrimText(raw.Pswd);
    const QString &c = raw.Connector;
    ConnStrItems items;
    if (c == QLatin1String("SQLODBC")) {
        items << Item("Driver", QStringLiteral("ODBC Driver 18 for SQL Server"));
        if (user.isEmpty() && pswd.isEmpty())
            items << Item("Trusted_Connection", QStringLiteral("Yes"));
        else
            items << Item("Uid", user) << Item("Pwd", pswd) << Item("Trusted_Connection", QStringLiteral("No"));
        items << Item("Initial Catalog", db) << Item("Keep Alive", QStringLiteral("Yes"))
              << Item("Connection Timeout", QStringLiteral("60")) << Item("Server", host)
              << Item("Encrypt", QStringLiteral("Optional"));
        return items;
    }
    if (c == QLatin1String("ADO")) {
        items << Item("Data Source", host) << Item("Initial Catalog", db) << Item("User ID", user)
              << Item("Password", pswd) << Item("Encrypt", QStringLiteral("Optional"));
        return items;
    }
    const bool known = c == QLatin1String("SQLOLEDB") || c == QLatin1String("SQLNCLI") || c == QLatin1String("OLEDB");
    if (c == QLatin1String("SQLOLEDB"))
        items << Item("Provider", QStringLiteral("MSOLEDBSQL"));
    else if (c == QLatin1String("SQLNCLI"))
        items << Item("Provider", QStringLiteral("SQLNCLI11"));
    else if (c == QLatin1String("OLEDB"))
        items << Item("Provider", QStringLiteral("SQLOLEDB"));
    else
        items << Item("Provider", TrimText(c));
    items << Item("Persist Security Info", QStringLiteral("True")) << Item("User ID", user)
          << Item("Password", pswd) << Item("Initial Catalog", db) << Item("Keep Alive", QStringLiteral("Yes"))
          << Item("Connection Timeout", QStringLiteral("60"));
    if (c == QLatin1String("SQLOLEDB") || !known)
        items << Item("Command Timeout", QStringLiteral("0"));
    items << Item("Data Source", host);
    if (known)
        items << Item("Encrypt", QStringLiteral("Optional"));
    return items;
}

// Reads an ODBC connection string strictly, as the FreeTDS driver reads it:
// a name up to "="; a value either in braces up to the first "}" (which must
// end the item) or up to the next ";". Returns false for a string that such a
// reader would take apart differently.
bool ReadAsDriver(const QString &s, ConnStrItems &items)
{
    qsizetype pos = 0;
    while (pos < s.size()) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), pos);
        if (eq < 0)
            return false;
        const QString name = s.mid(pos, eq - pos);
        if (name.contains(QLatin1Char(';')))
            return false;
        pos = eq + 1;
        QString value;
        if (pos < s.size() && s.at(pos) == QLatin1Char('{')) {
            const qsizetype close = s.indexOf(QLatin1Char('}'), pos + 1);
            if (close < 0)
                return false;
            value = s.mid(pos + 1, close - pos - 1);
            pos = close + 1;
            if (pos < s.size() && s.at(pos) != QLatin1Char(';'))
                return false;
        } else {
            const qsizetype semi = s.indexOf(QLatin1Char(';'), pos);
            const qsizetype end = semi < 0 ? s.size() : semi;
            value = s.mid(pos, end - pos);
            pos = end;
        }
        if (pos < s.size())
            ++pos;   // the ";"
        items << ConnStrItem{name, value};
    }
    return true;
}

// Reads a connection string as FreeTDS 1.3 reads the one it is given (in
// UTF-8): empty items and blanks before a name are skipped; a name runs to
// "="; a value in braces runs to the first "}" followed by ";" or by the end,
// any other value to the next ";".
ConnStrItems ReadAsFreeTDS(const QByteArray &s)
{
    ConnStrItems items;
    qsizetype p = 0;
    while (p < s.size()) {
        while (p < s.size() && s.at(p) == ';')
            ++p;
        const qsizetype eq = s.indexOf('=', p);
        if (eq < 0)
            break;
        while (p < eq && s.at(p) == ' ')
            ++p;
        const QByteArray name = s.mid(p, eq - p);
        p = eq + 1;
        qsizetype end;
        if (p < s.size() && s.at(p) == '{') {
            ++p;
            end = p;
            while ((end = s.indexOf('}', end)) >= 0 && end + 1 < s.size() && s.at(end + 1) != ';')
                ++end;
            if (end < 0)
                end = s.size();
        } else {
            end = s.indexOf(';', p);
            if (end < 0)
                end = s.size();
        }
        items << ConnStrItem{QString::fromUtf8(name), QString::fromUtf8(s.mid(p, end - p))};
        p = end;
        if (p >= s.size())
            break;
        if (s.at(p) == '}')
            ++p;
        ++p;
    }
    return items;
}

QStringList Names(const ConnStrItems &items)
{
    QStringList names;
    for (const auto &i : items)
        names << i.Name.toUpper();
    return names;
}

void CheckDriverString(const Values &raw, const QString &connStr)
{
    ODBCTarget target;
    try {
        target = ADOToODBC(connStr);
    } catch (const Exception &) {
        return;   // a clear error (no such provider, a value that cannot be passed): nothing reaches the driver
    }
    ConnStrItems items;
    FUZZ_CHECK(ReadAsDriver(target.ConnectString, items));
    // The layer's own reader sees the same items as the driver.
    FUZZ_CHECK(ParseConnString(target.ConnectString, ConnStrSyntax::Odbc) == items);

    const QStringList names = Names(items);
    FUZZ_CHECK(QSet<QString>(names.begin(), names.end()).size() == names.size());

    // Every attribute is one that the route puts there.
    static const QSet<QString> kDriverRoute = {"DRIVER", "SERVER", "DATABASE", "UID", "PWD", "CLIENTCHARSET",
                                               "TDS_VERSION", "ENCRYPTION"};
    static const QSet<QString> kBridgeRoute = {"DRIVER", "UID", "PWD", "TRUSTED_CONNECTION", "INITIAL CATALOG",
                                               "KEEP ALIVE", "SERVER", "ENCRYPT", "DSN", "DATABASE"};
    // Strings without a provider (and those naming the ODBC bridge) go to the
    // driver manager item by item; the others are written for one driver.
    const QString provider = TrimText(raw.Connector);
    const bool bridge = raw.Connector == QLatin1String("SQLODBC") || raw.Connector == QLatin1String("ADO")
                        || provider.compare(QLatin1String("MSDASQL"), Qt::CaseInsensitive) == 0
                        || provider.compare(QLatin1String("MSDASQL.1"), Qt::CaseInsensitive) == 0;
    for (const QString &n : names)
        FUZZ_CHECK((bridge ? kBridgeRoute : kDriverRoute).contains(n));

    // What FreeTDS reads: exactly the driver, the values and the fixed items.
    const QString driver = ConnStringValue(items, QStringLiteral("Driver"), ConnStrSyntax::Odbc).value_or(QString());
    if (driver == QLatin1String("FreeTDS")) {
        // The values pass through UTF-16 into UTF-8 as the driver converts them.
        const auto same = [](const QString &v) { return QString::fromUtf8(v.toUtf8()); };
        FUZZ_CHECK(!bridge);
        ConnStrItems expected;
        expected << Item("Driver", QStringLiteral("FreeTDS")) << Item("Server", TrimText(raw.Host))
                 << Item("Database", TrimText(raw.DBase)) << Item("UID", TrimText(raw.User))
                 << Item("PWD", TrimText(raw.Pswd)) << Item("ClientCharset", QStringLiteral("UTF-8"))
                 << Item("TDS_Version", QStringLiteral("7.4"));
        const bool encrypt = raw.Connector == QLatin1String("SQLOLEDB") || raw.Connector == QLatin1String("SQLNCLI")
                             || raw.Connector == QLatin1String("OLEDB");
        if (encrypt)
            expected << Item("Encryption", QStringLiteral("off"));
        for (auto &i : expected)
            i.Value = same(i.Value);
        FUZZ_CHECK(ReadAsFreeTDS(target.ConnectString.toUtf8()) == expected);
    }

    // The outside values arrive whole, under their own attribute.
    const QString user = TrimText(raw.User), pswd = TrimText(raw.Pswd);
    for (const auto &i : items) {
        const QString n = i.Name.toUpper();
        if (n == QLatin1String("UID"))
            FUZZ_CHECK(i.Value == user);
        else if (n == QLatin1String("PWD"))
            FUZZ_CHECK(i.Value == pswd);
        else if (n == QLatin1String("SERVER") || n == QLatin1String("DSN"))
            FUZZ_CHECK(i.Value == TrimText(raw.Host));
        else if (n == QLatin1String("DATABASE") || n == QLatin1String("INITIAL CATALOG"))
            FUZZ_CHECK(i.Value == TrimText(raw.DBase));
        else if (n == QLatin1String("DRIVER"))
            FUZZ_CHECK(i.Value == QLatin1String("FreeTDS") || i.Value == QLatin1String("Other Driver")
                       || i.Value == QLatin1String("ODBC Driver 18 for SQL Server"));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetODBCInstalledDriversSource(InstalledDrivers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t pick = in.Byte();
    // The values are separated by U+FFFF, which no real value holds.
    QStringList fields = TextFromBytes(in.Rest()).split(QChar(0xFFFF));
    while (fields.size() < 5)
        fields << QString();
    Values v;
    v.Connector = pick < std::size(kConnectors) ? QLatin1String(kConnectors[pick]) : fields[4];
    v.Host = fields[0];
    v.DBase = fields[1];
    v.User = fields[2];
    v.Pswd = fields[3];

    const QString connStr = sfg_BuildConnStr(v.Connector, v.Host, v.DBase, v.User, v.Pswd);
    const ConnStrSyntax syntax = ConnStringSyntax(connStr);
    FUZZ_CHECK((syntax == ConnStrSyntax::Odbc) == (v.Connector == QLatin1String("SQLODBC")));
    FUZZ_CHECK(ParseConnString(connStr, syntax) == ExpectedItems(v));

    CheckDriverString(v, connStr);
    return 0;
}
