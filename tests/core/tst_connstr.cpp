// Connection strings: every form item by item, the worked example, and that
// no value can add or change an item.
#include "platform/db/ConnString.h"
#include "SysFuncGlobal.h"

#include <QtTest>

namespace {

QStringList Items(const QString &connStr)
{
    // Every item ends in ";", so the last split part is empty.
    QStringList parts = connStr.split(QLatin1Char(';'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// Expected (name, value) list of a form; "%H", "%D", "%U", "%P", "%C" stand
// for the host, database, user, password and connector code.
ConnStrItems Expected(const QStringList &items, const QString &code, const QString &host,
                      const QString &db, const QString &user, const QString &pswd)
{
    ConnStrItems out;
    for (const QString &item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        QString value = item.mid(eq + 1);
        if (value == QLatin1String("%H")) value = host;
        else if (value == QLatin1String("%D")) value = db;
        else if (value == QLatin1String("%U")) value = user;
        else if (value == QLatin1String("%P")) value = pswd;
        else if (value == QLatin1String("%C")) value = code;
        else if (value.startsWith(QLatin1Char('{'))) value = value.mid(1, value.size() - 2);
        out.append({item.left(eq), value});
    }
    return out;
}

const QStringList kOdbcTrusted = {"Driver={ODBC Driver 18 for SQL Server}", "Trusted_Connection=Yes",
                                  "Initial Catalog=%D", "Keep Alive=Yes", "Connection Timeout=60",
                                  "Server=%H", "Encrypt=Optional"};
const QStringList kOdbcUser = {"Driver={ODBC Driver 18 for SQL Server}", "Uid=%U", "Pwd=%P",
                               "Trusted_Connection=No", "Initial Catalog=%D", "Keep Alive=Yes",
                               "Connection Timeout=60", "Server=%H", "Encrypt=Optional"};
const QStringList kSqlOleDb = {"Provider=MSOLEDBSQL", "Persist Security Info=True", "User ID=%U",
                               "Password=%P", "Initial Catalog=%D", "Keep Alive=Yes",
                               "Connection Timeout=60", "Command Timeout=0", "Data Source=%H",
                               "Encrypt=Optional"};
const QStringList kSqlNcli = {"Provider=SQLNCLI11", "Persist Security Info=True", "User ID=%U",
                              "Password=%P", "Initial Catalog=%D", "Keep Alive=Yes",
                              "Connection Timeout=60", "Data Source=%H", "Encrypt=Optional"};
const QStringList kOleDb = {"Provider=SQLOLEDB", "Persist Security Info=True", "User ID=%U",
                            "Password=%P", "Initial Catalog=%D", "Keep Alive=Yes",
                            "Connection Timeout=60", "Data Source=%H", "Encrypt=Optional"};
const QStringList kAdo = {"Data Source=%H", "Initial Catalog=%D", "User ID=%U", "Password=%P",
                          "Encrypt=Optional"};
const QStringList kGeneric = {"Provider=%C", "Persist Security Info=True", "User ID=%U",
                              "Password=%P", "Initial Catalog=%D", "Keep Alive=Yes",
                              "Connection Timeout=60", "Command Timeout=0", "Data Source=%H"};

QString Fill(const QStringList &items, const QString &code, const QString &host, const QString &db,
             const QString &user, const QString &pswd)
{
    QString s;
    for (QString item : items) {
        item.replace("%H", host).replace("%D", db).replace("%U", user).replace("%P", pswd).replace("%C", code);
        s += item + QLatin1Char(';');
    }
    return s;
}

} // namespace

class TestConnStr : public QObject {
    Q_OBJECT
private slots:
    void workedExample()
    {
        QCOMPARE(sfg_BuildConnStr("SQLOLEDB.1", "  SRV01  ", "master", "", ""),
                 QString("Provider=SQLOLEDB.1;Persist Security Info=True;User ID=;Password=;"
                         "Initial Catalog=master;Keep Alive=Yes;Connection Timeout=60;"
                         "Command Timeout=0;Data Source=SRV01;"));
    }

    void forms_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pswd");
        QTest::addColumn<QString>("expected");

        const QString h = "SRV01\\SQL2019", d = "Velorin Common", u = "sa", p = "pa$$ word";
        QTest::newRow("SQLODBC user") << "SQLODBC" << h << d << u << p << Fill(kOdbcUser, "", h, d, u, p);
        QTest::newRow("SQLODBC trusted") << "SQLODBC" << h << d << "" << "" << Fill(kOdbcTrusted, "", h, d, "", "");
        QTest::newRow("SQLODBC blanks only: trusted") << "SQLODBC" << h << d << "  " << "\t" << Fill(kOdbcTrusted, "", h, d, "", "");
        QTest::newRow("SQLODBC password only") << "SQLODBC" << h << d << "" << "x" << Fill(kOdbcUser, "", h, d, "", "x");
        QTest::newRow("SQLODBC user only") << "SQLODBC" << h << d << "u" << "" << Fill(kOdbcUser, "", h, d, "u", "");
        QTest::newRow("SQLOLEDB") << "SQLOLEDB" << h << d << u << p << Fill(kSqlOleDb, "", h, d, u, p);
        QTest::newRow("SQLNCLI") << "SQLNCLI" << h << d << u << p << Fill(kSqlNcli, "", h, d, u, p);
        QTest::newRow("OLEDB") << "OLEDB" << h << d << u << p << Fill(kOleDb, "", h, d, u, p);
        QTest::newRow("ADO") << "ADO" << h << d << u << p << Fill(kAdo, "", h, d, u, p);
        QTest::newRow("ADO empty user") << "ADO" << h << d << "" << "" << Fill(kAdo, "", h, d, "", "");
        QTest::newRow("OLEDB empty user") << "OLEDB" << h << d << "" << "" << Fill(kOleDb, "", h, d, "", "");
        QTest::newRow("generic") << "MSOLEDBSQL" << h << d << u << p << Fill(kGeneric, "MSOLEDBSQL", h, d, u, p);
        QTest::newRow("lower case code") << "sqlodbc" << h << d << u << p << Fill(kGeneric, "sqlodbc", h, d, u, p);
        QTest::newRow("code with blank") << " ADO " << h << d << u << p << Fill(kGeneric, "ADO", h, d, u, p);
        QTest::newRow("empty code") << "" << h << d << u << p << Fill(kGeneric, "", h, d, u, p);
        QTest::newRow("values trimmed, inner blanks kept")
            << "SQLOLEDB" << " \tSRV 01\r\n" << "  my db " << " u s " << " p w "
            << Fill(kSqlOleDb, "", "SRV 01", "my db", "u s", "p w");
        QTest::newRow("host with port, '=' inside a value")
            << "SQLNCLI" << "10.0.0.5,1433" << "db" << "u" << "a=b"
            << Fill(kSqlNcli, "", "10.0.0.5,1433", "db", "u", "a=b");
    }
    void forms()
    {
        QFETCH(QString, code);
        QFETCH(QString, host);
        QFETCH(QString, db);
        QFETCH(QString, user);
        QFETCH(QString, pswd);
        QFETCH(QString, expected);
        const QString s = sfg_BuildConnStr(code, host, db, user, pswd);
        QCOMPARE(s, expected);
        QVERIFY(s.endsWith(QLatin1Char(';')));
    }

    void formsDifferInTheirItems()
    {
        QCOMPARE(Items(sfg_BuildConnStr("SQLOLEDB.1", "h", "d", "u", "p")).contains("Encrypt=Optional"), false);
        QCOMPARE(Items(sfg_BuildConnStr("SQLNCLI", "h", "d", "u", "p")).contains("Command Timeout=0"), false);
        QCOMPARE(Items(sfg_BuildConnStr("OLEDB", "h", "d", "u", "p")).contains("Command Timeout=0"), false);
        const QStringList ado = Items(sfg_BuildConnStr("ADO", "h", "d", "u", "p"));
        QVERIFY(!ado.contains("Keep Alive=Yes") && !ado.contains("Command Timeout=0")
                && !ado.contains("Connection Timeout=60"));
        QCOMPARE(Items(sfg_BuildConnStr("", "h", "d", "u", "p")).first(), QString("Provider="));
    }

    // Values that hold characters with a meaning in the string's syntax are
    // written quoted; read back, the string holds exactly the form's items.
    void noValueAddsAnItem_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("semicolon") << "x;Provider=Evil";
        QTest::newRow("semicolon at end") << "pw;";
        QTest::newRow("equals") << "a=b;c=d";
        QTest::newRow("leading equals") << "=x";
        QTest::newRow("double equals") << "==;=";
        QTest::newRow("double quote") << "\"quoted\"";
        QTest::newRow("leading double quote") << "\"x;y";
        QTest::newRow("single quote") << "it's;x";
        QTest::newRow("both quotes") << "'\"';\"'";
        QTest::newRow("braces") << "{x};Driver={Evil}";
        QTest::newRow("closing brace") << "a}b";
        QTest::newRow("closing braces doubled") << "}};}}";
        QTest::newRow("opening brace") << "{abc";
        QTest::newRow("inner blanks") << "a b ; c";
        QTest::newRow("everything") << "'{\"=;}' ;= \"";
    }
    void noValueAddsAnItem()
    {
        QFETCH(QString, value);
        const QString code = value;   // the code, too, is outside input in the generic form
        struct Form { QString code; QStringList items; QString user; QString pswd; ConnStrSyntax syntax; };
        const QList<Form> forms = {
            {"SQLODBC", kOdbcUser, value, value, ConnStrSyntax::Odbc},
            {"SQLODBC", kOdbcTrusted, "", "", ConnStrSyntax::Odbc},
            {"SQLOLEDB", kSqlOleDb, value, value, ConnStrSyntax::OleDb},
            {"SQLNCLI", kSqlNcli, value, value, ConnStrSyntax::OleDb},
            {"OLEDB", kOleDb, value, value, ConnStrSyntax::OleDb},
            {"ADO", kAdo, value, value, ConnStrSyntax::OleDb},
            {code, kGeneric, value, value, ConnStrSyntax::OleDb},
        };
        for (const Form &f : forms) {
            const QString s = sfg_BuildConnStr(f.code, value, value, f.user, f.pswd);
            QCOMPARE(ConnStringSyntax(s), f.syntax);
            ConnStrItems parsed;
            try {
                parsed = ParseConnString(s, f.syntax);
            } catch (const EConnStringError &e) {
                QFAIL(qPrintable(e.Message()));
            }
            const ConnStrItems expected = Expected(f.items, TrimText(f.code), value, value, f.user, f.pswd);
            if (parsed != expected) {
                qWarning() << "built:" << s;
                for (const auto &i : parsed)
                    qWarning() << "  read:" << i.Name << "=" << i.Value;
            }
            QCOMPARE(parsed.size(), expected.size());
            QVERIFY(parsed == expected);
        }
    }

    void plainValuesAreNotQuoted()
    {
        for (ConnStrSyntax syntax : {ConnStrSyntax::OleDb, ConnStrSyntax::Odbc})
            for (const char *v : {"", "SRV01", "SRV01\\SQL2019", "host,1433", "My Database", "p@ss!w0rd(1)"})
                QCOMPARE(QuoteConnStrValue(v, syntax), QString(v));
        QCOMPARE(QuoteConnStrValue("a=b", ConnStrSyntax::OleDb), QString("a=b"));
    }
};

class TestConnStringParser : public QObject {
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("syntax");
        QTest::addColumn<QStringList>("pairs");   // name, value, name, value ...
        QTest::newRow("plain") << "A=1;B = 2 ; C=;" << 0 << QStringList{"A", "1", "B", "2", "C", ""};
        QTest::newRow("no final ;") << "A=1;B=2" << 0 << QStringList{"A", "1", "B", "2"};
        QTest::newRow("empty items") << ";;A=1;;" << 0 << QStringList{"A", "1"};
        QTest::newRow("oledb quoted") << "A=\"x;y\";B='it''s';C=\" \"\"q\"\" \"" << 0
                                      << QStringList{"A", "x;y", "B", "it's", "C", " \"q\" "};
        QTest::newRow("oledb == in name") << "A==B=1" << 0 << QStringList{"A=B", "1"};
        QTest::newRow("oledb = in value") << "A=x=y" << 0 << QStringList{"A", "x=y"};
        QTest::newRow("oledb braces plain") << "A={x}" << 0 << QStringList{"A", "{x}"};
        QTest::newRow("odbc braces") << "Driver={ODBC Driver 18};Pwd={a;b}}c};X=1" << 1
                                     << QStringList{"Driver", "ODBC Driver 18", "Pwd", "a;b}c", "X", "1"};
        QTest::newRow("odbc quotes plain") << "Pwd='a'" << 1 << QStringList{"Pwd", "'a'"};
    }
    void parses()
    {
        QFETCH(QString, text);
        QFETCH(int, syntax);
        QFETCH(QStringList, pairs);
        const ConnStrItems items = ParseConnString(text, syntax ? ConnStrSyntax::Odbc : ConnStrSyntax::OleDb);
        QStringList got;
        for (const auto &i : items)
            got << i.Name << i.Value;
        QCOMPARE(got, pairs);
    }

    void malformedRaises_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("syntax");
        QTest::newRow("no =") << "A=1;B;" << 0;
        QTest::newRow("no name") << "=1" << 0;
        QTest::newRow("unclosed quote") << "A=\"x;B=1" << 0;
        QTest::newRow("text after quote") << "A=\"x\"y;B=1" << 0;
        QTest::newRow("unclosed brace") << "A={x;B=1" << 1;
        QTest::newRow("text after brace") << "A={x}y;B=1" << 1;
    }
    void malformedRaises()
    {
        QFETCH(QString, text);
        QFETCH(int, syntax);
        QVERIFY_THROWS_EXCEPTION(EConnStringError,
                                 ParseConnString(text, syntax ? ConnStrSyntax::Odbc : ConnStrSyntax::OleDb));
    }

    void lookupAndJoin()
    {
        const ConnStrItems ole = ParseConnString("Provider=A;provider=B", ConnStrSyntax::OleDb);
        QCOMPARE(ConnStringValue(ole, "PROVIDER", ConnStrSyntax::OleDb).value(), QString("B"));
        QCOMPARE(ConnStringValue(ole, "PROVIDER", ConnStrSyntax::Odbc).value(), QString("A"));
        QVERIFY(!ConnStringValue(ole, "Data Source", ConnStrSyntax::OleDb).has_value());
        const ConnStrItems items = {{"Na=me", "a;b"}, {"X", "'q\""}, {"Y", ""}};
        for (ConnStrSyntax syntax : {ConnStrSyntax::OleDb, ConnStrSyntax::Odbc}) {
            if (syntax == ConnStrSyntax::Odbc) {
                const ConnStrItems odbcItems = {{"Pwd", "}{;"}, {"X", "'q\""}, {"Y", ""}};
                QVERIFY(ParseConnString(JoinConnString(odbcItems, syntax), syntax) == odbcItems);
            } else {
                QVERIFY(ParseConnString(JoinConnString(items, syntax), syntax) == items);
            }
        }
        QCOMPARE(ConnStringSyntax(" driver = {x};"), ConnStrSyntax::Odbc);
        QCOMPARE(ConnStringSyntax("DSN=x"), ConnStrSyntax::Odbc);
        QCOMPARE(ConnStringSyntax("Data Source=x;Driver=y"), ConnStrSyntax::OleDb);
    }
};

int main(int argc, char **argv)
{
    int status = 0;
    {
        TestConnStr t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestConnStringParser t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_connstr.moc"
