// Connection strings: the connector code chooses the driver or provider and
// the items; the host, database, user and password go in trimmed.
#include "SysFuncGlobal.h"

#include "platform/db/ConnString.h"

namespace {

// Builds "item;item;..." where each item is either fixed text or a name and
// an outside value. An outside value that holds a character that would end or
// change its item is written quoted in the string's syntax.
class ConnStrWriter {
public:
    explicit ConnStrWriter(ConnStrSyntax syntax) : m_syntax(syntax) {}

    ConnStrWriter &Fixed(const char *item)
    {
        m_text += QLatin1String(item) + QLatin1Char(';');
        return *this;
    }
    ConnStrWriter &Value(const char *name, const QString &value)
    {
        m_text += QLatin1String(name) + QLatin1Char('=') + QuoteConnStrValue(value, m_syntax) + QLatin1Char(';');
        return *this;
    }
    QString Text() const { return m_text; }

private:
    ConnStrSyntax m_syntax;
    QString m_text;
};

} // namespace

QString sfg_BuildConnStr(const QString &Connector, const QString &Host, const QString &DBase,
                         const QString &User, const QString &Pswd)
{
    const QString host = TrimText(Host);
    const QString dbase = TrimText(DBase);
    const QString user = TrimText(User);
    const QString pswd = TrimText(Pswd);

    if (Connector == QLatin1String("SQLODBC")) {
        ConnStrWriter w(ConnStrSyntax::Odbc);
        w.Fixed("Driver={ODBC Driver 18 for SQL Server}");
        if (user.isEmpty() && pswd.isEmpty())
            w.Fixed("Trusted_Connection=Yes");
        else
            w.Value("Uid", user).Value("Pwd", pswd).Fixed("Trusted_Connection=No");
        w.Value("Initial Catalog", dbase)
            .Fixed("Keep Alive=Yes")
            .Fixed("Connection Timeout=60")
            .Value("Server", host)
            .Fixed("Encrypt=Optional");
        return w.Text();
    }

    ConnStrWriter w(ConnStrSyntax::OleDb);
    if (Connector == QLatin1String("ADO")) {
        w.Value("Data Source", host)
            .Value("Initial Catalog", dbase)
            .Value("User ID", user)
            .Value("Password", pswd)
            .Fixed("Encrypt=Optional");
        return w.Text();
    }

    // The OLE DB forms: three fixed providers, or the code itself.
    const char *provider = nullptr;
    bool commandTimeout = true;
    bool encrypt = true;
    if (Connector == QLatin1String("SQLOLEDB")) {
        provider = "Provider=MSOLEDBSQL";
    } else if (Connector == QLatin1String("SQLNCLI")) {
        provider = "Provider=SQLNCLI11";
        commandTimeout = false;
    } else if (Connector == QLatin1String("OLEDB")) {
        provider = "Provider=SQLOLEDB";
        commandTimeout = false;
    } else {
        encrypt = false;
    }
    if (provider)
        w.Fixed(provider);
    else
        w.Value("Provider", TrimText(Connector));
    w.Fixed("Persist Security Info=True")
        .Value("User ID", user)
        .Value("Password", pswd)
        .Value("Initial Catalog", dbase)
        .Fixed("Keep Alive=Yes")
        .Fixed("Connection Timeout=60");
    if (commandTimeout)
        w.Fixed("Command Timeout=0");
    w.Value("Data Source", host);
    if (encrypt)
        w.Fixed("Encrypt=Optional");
    return w.Text();
}
