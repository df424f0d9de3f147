// Connection strings: every form item by item, the worked example, and that
// no value can add or change an item.
#include "platform/db/ConnString.h"
#include "SysFuncGlobal.h"

#include <QtTest>

namespace {

// Splits a built string at every ';' with no regard to quoting, so it is only used on strings
// built from plain one-letter values.
QStringList Items(const QString &connStr)
{
    // Every item ends in ";", so the last split part is empty.
    QStringList parts = connStr.split(QLatin1Char(';'));
    // Only a final empty part is dropped; an empty part in the middle would stay as an empty item.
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
        // Each item is cut at its first '=', so the name never holds '=' while the value may:
        // 'Pwd=%P' gives the name Pwd and the password.
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        QString value = item.mid(eq + 1);
        // A placeholder is matched before the brace case, so a substituted value that starts with
        // '{' is kept whole; only literal braced values lose their outer braces, so the driver
        // item gives 'ODBC Driver 18 for SQL Server'.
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

// The lists below give each form's items in order; forms() compares whole strings, so the order of
// items matters as much as their content.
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
// The ADO form has no provider item and none of the keep-alive or timeout items.
const QStringList kAdo = {"Data Source=%H", "Initial Catalog=%D", "User ID=%U", "Password=%P",
                          "Encrypt=Optional"};
// Used for any code that is not one of the named ones; it carries the trimmed code as provider and
// has no Encrypt item.
const QStringList kGeneric = {"Provider=%C", "Persist Security Info=True", "User ID=%U",
                              "Password=%P", "Initial Catalog=%D", "Keep Alive=Yes",
                              "Connection Timeout=60", "Command Timeout=0", "Data Source=%H"};

// Builds an expected string by plain text substitution, with a ';' after every item and no
// quoting, so it is only fit for values without ';', '=', quotes or braces.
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
        // SQLOLEDB.1 is not a named code, so the generic form results; the host '  SRV01  ' is
        // trimmed to SRV01 and the empty user and password stay as empty values.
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

        // A backslash, inner blanks and '$' are expected in the output unchanged, so none of them
        // forces quoting.
        const QString h = "SRV01\\SQL2019", d = "Velorin Common", u = "sa", p = "pa$$ word";
        QTest::newRow("SQLODBC user") << "SQLODBC" << h << d << u << p << Fill(kOdbcUser, "", h, d, u, p);
        QTest::newRow("SQLODBC trusted") << "SQLODBC" << h << d << "" << "" << Fill(kOdbcTrusted, "", h, d, "", "");
        // User and password are trimmed before the form is chosen: blanks and a tab alone count as
        // empty and give the trusted form.
        QTest::newRow("SQLODBC blanks only: trusted") << "SQLODBC" << h << d << "  " << "\t" << Fill(kOdbcTrusted, "", h, d, "", "");
        // The trusted form needs both to be empty; a password or a user alone gives the user form
        // with the other left empty.
        QTest::newRow("SQLODBC password only") << "SQLODBC" << h << d << "" << "x" << Fill(kOdbcUser, "", h, d, "", "x");
        QTest::newRow("SQLODBC user only") << "SQLODBC" << h << d << "u" << "" << Fill(kOdbcUser, "", h, d, "u", "");
        QTest::newRow("SQLOLEDB") << "SQLOLEDB" << h << d << u << p << Fill(kSqlOleDb, "", h, d, u, p);
        QTest::newRow("SQLNCLI") << "SQLNCLI" << h << d << u << p << Fill(kSqlNcli, "", h, d, u, p);
        QTest::newRow("OLEDB") << "OLEDB" << h << d << u << p << Fill(kOleDb, "", h, d, u, p);
        QTest::newRow("ADO") << "ADO" << h << d << u << p << Fill(kAdo, "", h, d, u, p);
        QTest::newRow("ADO empty user") << "ADO" << h << d << "" << "" << Fill(kAdo, "", h, d, "", "");
        QTest::newRow("OLEDB empty user") << "OLEDB" << h << d << "" << "" << Fill(kOleDb, "", h, d, "", "");
        QTest::newRow("generic") << "MSOLEDBSQL" << h << d << u << p << Fill(kGeneric, "MSOLEDBSQL", h, d, u, p);
        // Codes are matched case-sensitively: 'sqlodbc' falls to the generic form and is itself
        // written as provider.
        QTest::newRow("lower case code") << "sqlodbc" << h << d << u << p << Fill(kGeneric, "sqlodbc", h, d, u, p);
        // The code is matched as given but written trimmed: ' ADO ' is not ADO, so the generic
        // form results with provider ADO.
        QTest::newRow("code with blank") << " ADO " << h << d << u << p << Fill(kGeneric, "ADO", h, d, u, p);
        QTest::newRow("empty code") << "" << h << d << u << p << Fill(kGeneric, "", h, d, u, p);
        // Tabs and line ends are trimmed from both edges while inner blanks stay, and a value with
        // inner blanks is still not quoted.
        QTest::newRow("values trimmed, inner blanks kept")
            << "SQLOLEDB" << " \tSRV 01\r\n" << "  my db " << " u s " << " p w "
            << Fill(kSqlOleDb, "", "SRV 01", "my db", "u s", "p w");
        // A '=' inside an OLE DB value is written bare; the parser reads 'A=x=y' back as value
        // x=y.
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
        // Every form ends in ';', which Items relies on when it drops the last empty part.
        QVERIFY(s.endsWith(QLatin1Char(';')));
    }

    // Where the forms differ: the item's place in the string, -1 where the
    // form has no such item.
    void formsDifferInTheirItems_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("place");
        // -1 is the indexOf answer for an absent item; SQLOLEDB.1 falls to the generic form, which
        // has no Encrypt item.
        QTest::newRow("SQLOLEDB.1: no Encrypt") << "SQLOLEDB.1" << "Encrypt=Optional" << -1;
        QTest::newRow("SQLNCLI: no Command Timeout") << "SQLNCLI" << "Command Timeout=0" << -1;
        QTest::newRow("OLEDB: no Command Timeout") << "OLEDB" << "Command Timeout=0" << -1;
        QTest::newRow("ADO: no Keep Alive") << "ADO" << "Keep Alive=Yes" << -1;
        QTest::newRow("ADO: no Command Timeout") << "ADO" << "Command Timeout=0" << -1;
        QTest::newRow("ADO: no Connection Timeout") << "ADO" << "Connection Timeout=60" << -1;
        // An empty code still writes a Provider item, with an empty value, as the first item.
        QTest::newRow("empty code: an empty Provider first") << "" << "Provider=" << 0;
    }
    void formsDifferInTheirItems()
    {
        QFETCH(QString, code);
        QFETCH(QString, item);
        QFETCH(int, place);
        // The one-letter values keep Items' plain split exact here.
        QCOMPARE(Items(sfg_BuildConnStr(code, "h", "d", "u", "p")).indexOf(item), place);
    }

    // Values that hold characters with a meaning in the string's syntax are
    // written quoted; read back, the string holds exactly the form's items.
    void noValueAddsAnItem_data()
    {
        // Each value mixes ';', '=', quotes or braces so that, written bare, it would end an item
        // or start a new one.
        const QList<QPair<const char *, QString>> values = {
            {"semicolon", "x;Provider=Evil"},
            {"semicolon at end", "pw;"},
            {"equals", "a=b;c=d"},
            {"leading equals", "=x"},
            {"double equals", "==;="},
            {"double quote", "\"quoted\""},
            {"leading double quote", "\"x;y"},
            {"single quote", "it's;x"},
            {"both quotes", "'\"';\"'"},
            {"braces", "{x};Driver={Evil}"},
            {"closing brace", "a}b"},
            {"closing braces doubled", "}};}}"},
            {"opening brace", "{abc"},
            {"inner blanks", "a b ; c"},
            {"everything", "'{\"=;}' ;= \""},
        };
        // Each form, with the value as its user, password, host and database;
        // in the generic form the value is the connector code too.
        const QStringList forms = {"SQLODBC user", "SQLODBC trusted", "SQLOLEDB", "SQLNCLI", "OLEDB", "ADO", "generic"};
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("form");
        for (const auto &[name, value] : values)
            for (const QString &form : forms)
                QTest::addRow("%s, %s", name, qPrintable(form)) << value << form;
    }
    void noValueAddsAnItem()
    {
        QFETCH(QString, value);
        QFETCH(QString, form);
        // Per form: the code to pass, the expected items, the user and password to give (both
        // empty for the trusted form so that it is chosen) and the syntax the string must read as.
        struct Form { QString code; QStringList items; QString user; QString pswd; ConnStrSyntax syntax; };
        // In the generic row the value is also the code; no value here equals a named code, so the
        // generic form follows.
        const QHash<QString, Form> forms = {
            {"SQLODBC user", {"SQLODBC", kOdbcUser, value, value, ConnStrSyntax::Odbc}},
            {"SQLODBC trusted", {"SQLODBC", kOdbcTrusted, "", "", ConnStrSyntax::Odbc}},
            {"SQLOLEDB", {"SQLOLEDB", kSqlOleDb, value, value, ConnStrSyntax::OleDb}},
            {"SQLNCLI", {"SQLNCLI", kSqlNcli, value, value, ConnStrSyntax::OleDb}},
            {"OLEDB", {"OLEDB", kOleDb, value, value, ConnStrSyntax::OleDb}},
            {"ADO", {"ADO", kAdo, value, value, ConnStrSyntax::OleDb}},
            {"generic", {value, kGeneric, value, value, ConnStrSyntax::OleDb}},
        };
        const Form f = forms.value(form);
        // The value goes in as host and database too, so every placeholder of the form carries it.
        const QString s = sfg_BuildConnStr(f.code, value, value, f.user, f.pswd);
        // The syntax is read from the built string itself, so a value holding, say, 'Driver=' must
        // not change which syntax the string reads as.
        QCOMPARE(ConnStringSyntax(s), f.syntax);
        ConnStrItems parsed;
        // A parse error means the quoting produced a malformed string; it becomes a failure
        // carrying the parser's message.
        try {
            parsed = ParseConnString(s, f.syntax);
        } catch (const EConnStringError &e) {
            QFAIL(qPrintable(e.Message()));
        }
        // The expected provider is the trimmed code, since the builder writes the code trimmed.
        const ConnStrItems expected = Expected(f.items, TrimText(f.code), value, value, f.user, f.pswd);
        // On a mismatch the built string and each item read are logged before the checks fail, to
        // show where an item was split or added.
        if (parsed != expected) {
            qWarning() << "built:" << s;
            for (const auto &i : parsed)
                qWarning() << "  read:" << i.Name << "=" << i.Value;
        }
        // Comparing counts first makes an added or lost item show as a count difference before the
        // full list comparison.
        QCOMPARE(parsed.size(), expected.size());
        QVERIFY(parsed == expected);
    }

    void plainValuesAreNotQuoted_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("syntax");
        // The empty value, a backslash, a comma, inner blanks and punctuation other than ';', '=',
        // quotes and braces are expected to come back unchanged in both syntaxes.
        for (const char *v : {"", "SRV01", "SRV01\\SQL2019", "host,1433", "My Database", "p@ss!w0rd(1)"}) {
            QTest::addRow("OLE DB \"%s\"", v) << QString(v) << int(ConnStrSyntax::OleDb);
            QTest::addRow("ODBC \"%s\"", v) << QString(v) << int(ConnStrSyntax::Odbc);
        }
        QTest::newRow("OLE DB \"a=b\"") << "a=b" << int(ConnStrSyntax::OleDb);
    }
    void plainValuesAreNotQuoted()
    {
        QFETCH(QString, value);
        QFETCH(int, syntax);
        QCOMPARE(QuoteConnStrValue(value, ConnStrSyntax(syntax)), value);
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
        // Blanks around names and values are dropped and an empty value is kept: 'B = 2 ' reads as
        // B and 2, and 'C=' as C with an empty value.
        QTest::newRow("plain") << "A=1;B = 2 ; C=;" << 0 << QStringList{"A", "1", "B", "2", "C", ""};
        QTest::newRow("no final ;") << "A=1;B=2" << 0 << QStringList{"A", "1", "B", "2"};
        // Empty items between ';' are skipped rather than raised.
        QTest::newRow("empty items") << ";;A=1;;" << 0 << QStringList{"A", "1"};
        // OLE DB values may sit in double or single quotes, a doubled quote inside standing for
        // one: 'it''s' reads it's, and blanks inside quotes are kept.
        QTest::newRow("oledb quoted") << "A=\"x;y\";B='it''s';C=\" \"\"q\"\" \"" << 0
                                      << QStringList{"A", "x;y", "B", "it's", "C", " \"q\" "};
        // In an OLE DB name '==' stands for one '='; the first single '=' ends the name, so
        // 'A==B=1' is name A=B with value 1.
        QTest::newRow("oledb == in name") << "A==B=1" << 0 << QStringList{"A=B", "1"};
        QTest::newRow("oledb = in value") << "A=x=y" << 0 << QStringList{"A", "x=y"};
        // Braces mean nothing in OLE DB and stay in the value.
        QTest::newRow("oledb braces plain") << "A={x}" << 0 << QStringList{"A", "{x}"};
        // In ODBC a braced value may hold ';', and '}}' inside stands for one '}': '{a;b}}c}'
        // reads a;b}c.
        QTest::newRow("odbc braces") << "Driver={ODBC Driver 18};Pwd={a;b}}c};X=1" << 1
                                     << QStringList{"Driver", "ODBC Driver 18", "Pwd", "a;b}c", "X", "1"};
        // Quotes mean nothing in ODBC and stay in the value.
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
        // Each row must raise: an item without '=', an empty name, a quote or brace left open, or
        // text after the closing quote or brace.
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

    // The value of a name: the last of repeated names in OLE DB strings, the
    // first in ODBC strings; none where the name is missing.
    void lookup_data()
    {
        QTest::addColumn<int>("syntax");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");   // "none": no such item
        QTest::newRow("OLE DB: the last of repeated names") << int(ConnStrSyntax::OleDb) << "PROVIDER" << "B";
        QTest::newRow("ODBC: the first of repeated names") << int(ConnStrSyntax::Odbc) << "PROVIDER" << "A";
        QTest::newRow("a missing name") << int(ConnStrSyntax::OleDb) << "Data Source" << "none";
    }
    void lookup()
    {
        QFETCH(int, syntax);
        QFETCH(QString, name);
        QFETCH(QString, value);
        // Every row reads the same string, parsed as OLE DB; names match regardless of case, since
        // 'PROVIDER' finds both items, and only the lookup's syntax decides which repeat wins.
        const ConnStrItems items = ParseConnString("Provider=A;provider=B", ConnStrSyntax::OleDb);
        // value_or turns an absent answer into 'none', so a missing name is told apart from an
        // empty value.
        QCOMPARE(ConnStringValue(items, name, ConnStrSyntax(syntax)).value_or(QStringLiteral("none")), value);
    }

    // Items joined into a string read back as themselves.
    void joinReadsBack_data()
    {
        QTest::addColumn<int>("syntax");
        QTest::addColumn<QStringList>("pairs");   // name, value, name, value ...
        // Names and values holding '=', ';', quotes and braces force the join to quote or escape
        // them; the empty value checks that an item with nothing in it is not lost.
        QTest::newRow("OLE DB") << int(ConnStrSyntax::OleDb) << QStringList{"Na=me", "a;b", "X", "'q\"", "Y", ""};
        QTest::newRow("ODBC") << int(ConnStrSyntax::Odbc) << QStringList{"Pwd", "}{;", "X", "'q\"", "Y", ""};
    }
    void joinReadsBack()
    {
        QFETCH(int, syntax);
        QFETCH(QStringList, pairs);
        ConnStrItems items;
        // Entries are taken two at a time as name and value; an odd last entry would be ignored.
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            items.append({pairs.at(i), pairs.at(i + 1)});
        QVERIFY(ParseConnString(JoinConnString(items, ConnStrSyntax(syntax)), ConnStrSyntax(syntax)) == items);
    }

    // A string is ODBC's when its first item names a driver, a DSN or a file DSN.
    void syntaxOfAString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("syntax");
        // Blanks and case around the first name do not matter.
        QTest::newRow("driver, blanks and case") << " driver = {x};" << int(ConnStrSyntax::Odbc);
        QTest::newRow("DSN") << "DSN=x" << int(ConnStrSyntax::Odbc);
        // Only the first item counts: a driver named later leaves the string OLE DB.
        QTest::newRow("driver not first") << "Data Source=x;Driver=y" << int(ConnStrSyntax::OleDb);
    }
    void syntaxOfAString()
    {
        QFETCH(QString, text);
        QFETCH(int, syntax);
        QCOMPARE(ConnStringSyntax(text), ConnStrSyntax(syntax));
    }
};

int main(int argc, char **argv)
{
    // Both classes run in one program; their statuses are OR-ed, so a failure in either gives a
    // non-zero exit status.
    int status = 0;
    {
        // Each object lives in its own block and is destroyed before the next class runs.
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
