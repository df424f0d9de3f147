// The session on the ODBC API of the driver manager: one environment for the
// program, one connection handle per open session, a statement handle per
// command. Text goes to the driver and comes back in UTF-16 through the wide
// entry points, straight from and into QString. (Through the narrow ones
// FreeTDS reads the connection string before it knows its client character
// set, as Latin-1: a user name or password in UTF-8 would reach the server
// garbled.) The
// strings for FreeTDS still name ClientCharset=UTF-8 for any text that the
// driver hands out narrow; on such a connection a command held in UTF-8 goes
// to the driver's narrow SQLExecDirect as it stands, which spares a large
// batch its UTF-16 copy.
#include "platform/db/ADOSession.h"
#include "platform/Exception.h"
#include "platform/db/ConnString.h"
#include "platform/db/OdbcLibrary.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <climits>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");

bool TBcd::FromText(QStringView text, TBcd &out)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    QString whole, fraction;
    bool point = false;
    for (const QChar c : text) {
        if (c == u'.' && !point)
            point = true;
        else if (c >= u'0' && c <= u'9')
            (point ? fraction : whole) += c;
        else
            return false;
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    qsizetype lead = 0;
    while (lead < whole.size() && whole.at(lead) == u'0')
        ++lead;
    whole.remove(0, lead);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString result = whole;
    if (!fraction.isEmpty())
        result += QLatin1Char('.') + fraction;
    if (negative && result != QLatin1String("0"))
        result.prepend(QLatin1Char('-'));
    out.Text = result;
    return true;
}

double TBcd::ToDouble() const
{
    return Text.toDouble();   // "." and no exponent: always readable
}

QVariant BcdVariant(const TBcd &value)
{
    static const bool registered = [] {
        QMetaType::registerConverter<TBcd, double>(&TBcd::ToDouble);
        QMetaType::registerConverter<TBcd, QString>([](const TBcd &v) { return v.Text; });
        return true;
    }();
    Q_UNUSED(registered);
    return QVariant::fromValue(value);
}

QString ODBCMessageText(const QStringList &records)
{
    QStringList kept;
    kept.reserve(records.size());
    QSet<QString> seen;
    seen.reserve(records.size());
    for (const QString &record : records) {
        const QString text = record.trimmed();
        if (text.isEmpty())
            continue;
        const qsizetype before = seen.size();
        seen.insert(text);
        if (seen.size() != before)
            kept.append(text);
    }
    return kept.join(QChar(13));
}

namespace {

SQLWCHAR *Wide(const QString &text)
{
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(text.utf16())));
}

QString FromWide(const SQLWCHAR *text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

const QString kClosedObject = QStringLiteral("Operation is not allowed when the object is closed.");

// SQL Server's time type as FreeTDS reports it.
constexpr SQLSMALLINT kSqlServerTime = -154;

// The text of diagnostic record i (from 1) through an SQLGetDiagRecW; false
// when there is none.
bool DiagRecord(decltype(&::SQLGetDiagRecW) getDiagRec, SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i,
                QString &out)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    QVector<SQLWCHAR> text(512);
    SQLRETURN rc = getDiagRec(type, handle, i, state, &native, text.data(), SQLSMALLINT(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= text.size()) {
        text.resize(qsizetype(length) + 1);
        rc = getDiagRec(type, handle, i, state, &native, text.data(), SQLSMALLINT(text.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc))
        return false;
    out = FromWide(text.constData(), qBound(qsizetype(0), qsizetype(length), text.size() - 1));
    return true;
}

// True when an ODBC connection string names UTF-8 as FreeTDS's client
// character set; false for a string that cannot be read.
bool NamesUtf8(const QString &odbcConnectString)
{
    try {
        const std::optional<QString> charset = ConnStringValue(
            ParseConnString(odbcConnectString, ConnStrSyntax::Odbc), QStringLiteral("ClientCharset"), ConnStrSyntax::Odbc);
        return charset && (charset->compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
                           charset->compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0);
    } catch (const EConnStringError &) {
        return false;
    }
}

// Every diagnostic record of a handle through an SQLGetDiagRecW, in the
// order it gives them.
QStringList DiagRecords(decltype(&::SQLGetDiagRecW) getDiagRec, SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList records;
    QString text;
    for (SQLSMALLINT i = 1; handle && i > 0 && DiagRecord(getDiagRec, type, handle, i, text); ++i)
        records.append(text);
    return records;
}

// The message of the diagnostic records that a handle holds after a call;
// the fallback when it holds none.
QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const QString &fallback)
{
    const QString message = ODBCMessageText(DiagRecords(Odbc().GetDiagRec, type, handle));
    return message.isEmpty() ? fallback : message;
}

// A command that runs without a result set goes to the driver straight for
// its execution, its further results and their diagnostic records; its
// statement handle is allocated and freed through the driver manager, as is
// everything else. The reason is the cost of many records: a command whose
// answer carries N messages (a re-sent batch whose every statement violates
// a key) made the driver manager spend time in N squared inside
// SQLExecDirectW. unixODBC copies the records of every call that returns
// SQL_ERROR into a list of its own, kept sorted by SQLSTATE with a linear
// search for each insert (two character-set conversions per comparison),
// and it does so whatever the application reads afterwards; it has no
// setting that turns this off. FreeTDS in turn ranks the records with a
// selection sort on the first SQLGetDiagRec. So the records are read with
// SQLGetDiagFieldW (SQL_DIAG_NUMBER and SQL_DIAG_MESSAGE_TEXT), which reads
// them as the server sent them, in time linear in their number.
//
// Per ODBC, SQL_DIAG_MESSAGE_TEXT is the text that SQLGetDiagRec gives; FreeTDS
// leaves out the "[FreeTDS][SQL Server]" that its SQLGetDiagRec puts before
// every record. The part that is missing is learnt once per connection from
// a record that the driver posts without asking the server (an unknown
// statement attribute), so that the message reads as SQLGetDiagRec's would.
// A driver whose two texts do not match so is read with its SQLGetDiagRecW.
struct DriverLink {
    OdbcDriverApi Api;
    bool Usable = false;
    // The connection string names UTF-8 as the client character set and the
    // driver has the narrow SQLExecDirect: UTF-8 bytes mean to the driver
    // what they say.
    bool TakesUtf8 = false;
    enum class Prefix { Untried, Known, Unknown } PrefixState = Prefix::Untried;
    QString Prefix;
};

// The text of SQL_DIAG_MESSAGE_TEXT of record i (from 1); false when there is
// none.
bool DiagMessageField(const OdbcDriverApi &driver, SQLHSTMT stmt, SQLSMALLINT i, QString &out)
{
    // The field's buffer and length are given in bytes, in an SQLSMALLINT.
    constexpr qsizetype kMostChars = SHRT_MAX / qsizetype(sizeof(SQLWCHAR));
    QVector<SQLWCHAR> text(512);
    SQLSMALLINT bytes = 0;
    const auto read = [&] {
        return driver.GetDiagField(SQL_HANDLE_STMT, stmt, i, SQL_DIAG_MESSAGE_TEXT, text.data(),
                                   SQLSMALLINT(text.size() * qsizetype(sizeof(SQLWCHAR))), &bytes);
    };
    SQLRETURN rc = read();
    qsizetype length = qsizetype(bytes) / qsizetype(sizeof(SQLWCHAR));
    if (rc == SQL_SUCCESS_WITH_INFO && length >= text.size()) {
        text.resize(qMin(length + 1, kMostChars));
        rc = read();
        length = qsizetype(bytes) / qsizetype(sizeof(SQLWCHAR));
    }
    if (!SQL_SUCCEEDED(rc))
        return false;
    out = FromWide(text.constData(), qBound(qsizetype(0), length, text.size() - 1));
    return true;
}

SQLINTEGER DiagCount(const OdbcDriverApi &driver, SQLHSTMT stmt)
{
    SQLINTEGER count = 0;
    if (!SQL_SUCCEEDED(driver.GetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr)))
        return 0;
    // Record numbers are SQLSMALLINT: no later record can be read.
    return qBound(SQLINTEGER(0), count, SQLINTEGER(SHRT_MAX));
}

// Learns what the driver's SQLGetDiagRec puts before SQL_DIAG_MESSAGE_TEXT.
void LearnPrefix(DriverLink &link, SQLHSTMT stmt)
{
    link.PrefixState = DriverLink::Prefix::Unknown;
    constexpr SQLINTEGER kNoSuchAttribute = 0x7fff0b1d;
    char value[64] = {};
    if (link.Api.GetStmtAttr(stmt, kNoSuchAttribute, value, SQLINTEGER(sizeof value), nullptr) != SQL_ERROR ||
        DiagCount(link.Api, stmt) != 1)
        return;
    QString record, field;
    if (!DiagRecord(link.Api.GetDiagRec, SQL_HANDLE_STMT, stmt, 1, record) ||
        !DiagMessageField(link.Api, stmt, 1, field) || field.isEmpty() || !record.endsWith(field))
        return;
    link.Prefix = record.chopped(field.size());
    link.PrefixState = DriverLink::Prefix::Known;
}

// The message of the records of a statement of the driver.
QString DriverDiagnostics(const DriverLink &link, SQLHSTMT stmt, const QString &fallback)
{
    QStringList records;
    if (link.PrefixState == DriverLink::Prefix::Known) {
        const SQLINTEGER count = DiagCount(link.Api, stmt);
        records.reserve(count);
        QString text;
        for (SQLINTEGER i = 1; i <= count && DiagMessageField(link.Api, stmt, SQLSMALLINT(i), text); ++i)
            records.append(link.Prefix + text);
    } else {
        records = DiagRecords(link.Api.GetDiagRec, SQL_HANDLE_STMT, stmt);
    }
    const QString message = ODBCMessageText(records);
    return message.isEmpty() ? fallback : message;
}

// A statement handle for one command, freed when it goes. With a usable
// driver link, the command runs on the driver straight (see DriverLink).
class Statement {
public:
    explicit Statement(SQLHDBC dbc, DriverLink *link = nullptr)
    {
        if (!SQL_SUCCEEDED(Odbc().AllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt))) {
            m_stmt = nullptr;
            throw Exception(Diagnostics(SQL_HANDLE_DBC, dbc, QStringLiteral("Unable to allocate a statement")));
        }
        if (link && link->Usable) {
            m_driverStmt = OdbcDriverStatement(dbc, m_stmt);
            if (m_driverStmt) {
                m_link = link;
                if (link->PrefixState == DriverLink::Prefix::Untried)
                    LearnPrefix(*link, m_driverStmt);
            }
        }
    }
    ~Statement()
    {
        if (m_stmt)
            Odbc().FreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // The driver manager's handle, for a statement that runs through it.
    SQLHSTMT Handle() const { return m_stmt; }

    SQLRETURN ExecDirect(const QString &command) const
    {
        SQLWCHAR *text = Wide(command);
        const SQLINTEGER length = SQLINTEGER(command.size());
        return m_link ? m_link->Api.ExecDirect(m_driverStmt, text, length) : Odbc().ExecDirect(m_stmt, text, length);
    }
    SQLRETURN ExecDirect(const QByteArray &utf8) const
    {
        if (!m_link || !m_link->TakesUtf8)
            return ExecDirect(QString::fromUtf8(utf8));
        SQLCHAR *text = reinterpret_cast<SQLCHAR *>(const_cast<char *>(utf8.constData()));
        return m_link->Api.ExecDirectNarrow(m_driverStmt, text, SQLINTEGER(utf8.size()));
    }
    SQLRETURN MoreResults() const
    {
        return m_link ? m_link->Api.MoreResults(m_driverStmt) : Odbc().MoreResults(m_stmt);
    }
    QString Message(const QString &fallback) const
    {
        return m_link ? DriverDiagnostics(*m_link, m_driverStmt, fallback)
                      : Diagnostics(SQL_HANDLE_STMT, m_stmt, fallback);
    }

private:
    SQLHSTMT m_stmt = nullptr;
    SQLHSTMT m_driverStmt = nullptr;
    const DriverLink *m_link = nullptr;
};

struct ColumnInfo {
    SQLSMALLINT Type = SQL_VARCHAR;
};

// A value that is NULL in the database, of the type its column gives.
QVariant NullOf(QMetaType type)
{
    return QVariant(type, nullptr);
}

// The whole of a long value, read in pieces. False when it is NULL.
bool ReadPieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, QByteArray &out)
{
    const OdbcApi &api = Odbc();
    // A piece of text ends in a NUL character that the driver adds; binary
    // data does not.
    const qsizetype terminator = cType == SQL_C_WCHAR ? qsizetype(sizeof(SQLWCHAR))
                                 : cType == SQL_C_CHAR ? 1
                                                       : 0;
    char piece[8192];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = api.GetData(stmt, column, cType, piece, SQLLEN(sizeof piece), &indicator);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc))
            throw Exception(Diagnostics(SQL_HANDLE_STMT, stmt, QStringLiteral("Unable to read a field")));
        if (indicator == SQL_NULL_DATA)
            return false;
        const qsizetype room = qsizetype(sizeof piece) - terminator;
        const bool more = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
        out.append(piece, more ? room : qsizetype(indicator));
        if (!more)
            return true;
    }
}

template <typename T>
bool ReadFixed(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, T &value)
{
    SQLLEN indicator = 0;
    const SQLRETURN rc = Odbc().GetData(stmt, column, cType, &value, SQLLEN(sizeof value), &indicator);
    if (!SQL_SUCCEEDED(rc))
        throw Exception(Diagnostics(SQL_HANDLE_STMT, stmt, QStringLiteral("Unable to read a field")));
    return indicator != SQL_NULL_DATA;
}

// One field of the current row, as the value type that its column suggests.
QVariant ReadValue(SQLHSTMT stmt, SQLUSMALLINT column, const ColumnInfo &info)
{
    switch (info.Type) {
    case SQL_BIT: {
        unsigned char v = 0;
        return ReadFixed(stmt, column, SQL_C_BIT, v) ? QVariant(v != 0) : NullOf(QMetaType::fromType<bool>());
    }
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER: {
        qint64 v = 0;
        return ReadFixed(stmt, column, SQL_C_SBIGINT, v) ? QVariant(int(v)) : NullOf(QMetaType::fromType<int>());
    }
    case SQL_BIGINT: {
        qint64 v = 0;
        return ReadFixed(stmt, column, SQL_C_SBIGINT, v) ? QVariant(qlonglong(v))
                                                         : NullOf(QMetaType::fromType<qlonglong>());
    }
    case SQL_REAL: {
        float v = 0;
        return ReadFixed(stmt, column, SQL_C_FLOAT, v) ? QVariant(v) : NullOf(QMetaType::fromType<float>());
    }
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double v = 0;
        return ReadFixed(stmt, column, SQL_C_DOUBLE, v) ? QVariant(v) : NullOf(QMetaType::fromType<double>());
    }
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
        // DECIMAL, NUMERIC, MONEY and SMALLMONEY: as the driver's exact text,
        // never through a double.
        QByteArray bytes;
        if (!ReadPieces(stmt, column, SQL_C_CHAR, bytes))
            return NullOf(QMetaType::fromType<TBcd>());
        TBcd v;
        if (!TBcd::FromText(QString::fromLatin1(bytes), v))
            throw Exception(QStringLiteral("Unable to read a field: \"%1\" is not a decimal number")
                                .arg(QString::fromLatin1(bytes)));
        return BcdVariant(v);
    }
    case SQL_TYPE_DATE:
    case SQL_DATE: {
        SQL_DATE_STRUCT v = {};
        return ReadFixed(stmt, column, SQL_C_TYPE_DATE, v) ? QVariant(QDate(v.year, v.month, v.day))
                                                           : NullOf(QMetaType::fromType<QDate>());
    }
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSqlServerTime: {
        SQL_TIME_STRUCT v = {};
        return ReadFixed(stmt, column, SQL_C_TYPE_TIME, v) ? QVariant(QTime(v.hour, v.minute, v.second))
                                                           : NullOf(QMetaType::fromType<QTime>());
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT v = {};
        if (!ReadFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, v))
            return NullOf(QMetaType::fromType<QDateTime>());
        // The fraction is in nanoseconds.
        return QVariant(QDateTime(QDate(v.year, v.month, v.day),
                                  QTime(v.hour, v.minute, v.second, int(v.fraction / 1000000))));
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        QByteArray bytes("");
        return ReadPieces(stmt, column, SQL_C_BINARY, bytes) ? QVariant(bytes)
                                                             : NullOf(QMetaType::fromType<QByteArray>());
    }
    default: {
        // Text of every kind, and any type without a closer match, as text.
        QByteArray bytes;
        if (!ReadPieces(stmt, column, SQL_C_WCHAR, bytes))
            return NullOf(QMetaType::fromType<QString>());
        QString text = FromWide(reinterpret_cast<const SQLWCHAR *>(bytes.constData()),
                                bytes.size() / qsizetype(sizeof(SQLWCHAR)));
        // An empty text is not NULL.
        return QVariant(text.isNull() ? QString(QLatin1String("")) : text);
    }
    }
}

// The names and rows of the result set that the statement stands on.
ADORows ReadRows(SQLHSTMT stmt, SQLSMALLINT columns)
{
    const OdbcApi &api = Odbc();
    ADORows rows;
    QVector<ColumnInfo> info(columns);
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
        QVector<SQLWCHAR> name(256);
        SQLSMALLINT nameLength = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN rc = api.DescribeCol(stmt, SQLUSMALLINT(c), name.data(), SQLSMALLINT(name.size()), &nameLength,
                                       &info[c - 1].Type, &size, &digits, &nullable);
        if (SQL_SUCCEEDED(rc) && nameLength >= name.size()) {
            name.resize(qsizetype(nameLength) + 1);
            rc = api.DescribeCol(stmt, SQLUSMALLINT(c), name.data(), SQLSMALLINT(name.size()), &nameLength,
                                 &info[c - 1].Type, &size, &digits, &nullable);
        }
        if (!SQL_SUCCEEDED(rc))
            throw Exception(Diagnostics(SQL_HANDLE_STMT, stmt, QStringLiteral("Unable to describe a field")));
        rows.Names.append(FromWide(name.constData(), qBound(qsizetype(0), qsizetype(nameLength), name.size() - 1)));
    }
    for (;;) {
        const SQLRETURN rc = api.Fetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            throw Exception(Diagnostics(SQL_HANDLE_STMT, stmt, QStringLiteral("Unable to fetch row")));
        QVector<QVariant> row;
        row.reserve(columns);
        for (SQLSMALLINT c = 1; c <= columns; ++c)
            row.append(ReadValue(stmt, SQLUSMALLINT(c), info[c - 1]));
        rows.Rows.append(std::move(row));
    }
    return rows;
}

// The program's ODBC environment (ODBC 3), allocated at the first open and
// kept for the life of the program. The sessions share it: the driver
// manager keeps the driver's own environment per environment of its own, so
// a connect in an environment that already has a connection to the same
// driver does not set the driver's environment up again (FreeTDS reads its
// locale file there). Null while it cannot be allocated; the next open tries
// again.
SQLHENV Environment(const OdbcApi &api)
{
    static SQLHENV env = nullptr;
    if (env)
        return env;
    SQLHENV made = nullptr;
    if (!SQL_SUCCEEDED(api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &made)))
        return nullptr;
    api.SetEnvAttr(made, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_OV_ODBC3)), 0);
    env = made;
    return env;
}

class ODBCSession : public ADOSession {
public:
    ~ODBCSession() override { Close(); }

    void Open(const QString &odbcConnectString, int loginTimeout) override
    {
        Close();
        const OdbcApi &api = Odbc();
        if (!api.Loaded)
            throw Exception(api.Error);
        if (odbcConnectString.size() > SHRT_MAX)
            throw Exception(QStringLiteral("The connection string is too long for the driver."));
        const SQLHENV env = Environment(api);
        if (!env)
            throw Exception(QStringLiteral("Unable to allocate an ODBC environment"));
        if (!SQL_SUCCEEDED(api.AllocHandle(SQL_HANDLE_DBC, env, &m_dbc))) {
            m_dbc = nullptr;
            throw Exception(Diagnostics(SQL_HANDLE_ENV, env, QStringLiteral("Unable to allocate a connection")));
        }
        api.SetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(qMax(0, loginTimeout))), SQL_IS_UINTEGER);
        // The string goes to the driver as it stands.
        const SQLRETURN rc = api.DriverConnect(m_dbc, nullptr, Wide(odbcConnectString),
                                               SQLSMALLINT(odbcConnectString.size()), nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            const QString message = Diagnostics(SQL_HANDLE_DBC, m_dbc, QStringLiteral("Unable to connect"));
            FreeHandles();
            throw Exception(message);
        }
        m_open = true;
        m_driver = DriverLink();
        m_driver.Usable = OdbcDriverEntryPoints(m_dbc, m_driver.Api);
        m_driver.TakesUtf8 = m_driver.Usable && m_driver.Api.ExecDirectNarrow && NamesUtf8(odbcConnectString);
    }

    void Close() override
    {
        const OdbcApi &api = Odbc();
        if (m_dbc && m_open && !SQL_SUCCEEDED(api.Disconnect(m_dbc))) {
            // A driver refuses to disconnect while a transaction is open.
            api.EndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
            api.Disconnect(m_dbc);
        }
        m_open = false;
        m_inTransaction = false;
        m_driver = DriverLink();
        FreeHandles();
    }

    bool IsOpen() const override { return m_open; }
    bool InTransaction() const override { return m_inTransaction; }

    void BeginTrans() override
    {
        CheckOpen();
        QString error = RestoreAutocommit();
        if (error.isEmpty())
            error = SetAutocommit(false);
        if (!error.isEmpty())
            throw Exception(error);
        m_inTransaction = true;
    }

    void CommitTrans() override
    {
        CheckOpen();
        m_inTransaction = false;
        if (SQL_SUCCEEDED(Odbc().EndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT))) {
            RestoreAutocommit();
            return;
        }
        const QString error = ConnectionError(QStringLiteral("Unable to commit transaction"));
        LeaveNothingOpen();
        throw Exception(error);
    }

    void RollbackTrans() override
    {
        CheckOpen();
        m_inTransaction = false;
        if (SQL_SUCCEEDED(Odbc().EndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK))) {
            RestoreAutocommit();
            return;
        }
        const QString error = ConnectionError(QStringLiteral("Unable to roll back transaction"));
        // What a rollback is for is that nothing of ours stays open. A server
        // that has dropped the session has discarded the transaction with
        // it, and one that has ended it already (the batch rolled back
        // itself) leaves nothing to roll back either.
        if (LinkDead() || LeaveNothingOpen().isEmpty())
            return;
        throw Exception(error);
    }

    void Execute(const QString &command) override
    {
        CheckOpen();
        Statement stmt(m_dbc, &m_driver);
        Run(stmt, stmt.ExecDirect(command), nullptr);
    }

    void ExecuteUtf8(const QByteArray &command) override
    {
        CheckOpen();
        Statement stmt(m_dbc, &m_driver);
        Run(stmt, stmt.ExecDirect(command), nullptr);
    }

    ADORows Select(const QString &command) override
    {
        CheckOpen();
        Statement stmt(m_dbc);
        ADORows rows;
        if (!Run(stmt, stmt.ExecDirect(command), &rows))
            throw Exception(QStringLiteral("CommandText does not return a result set"));
        return rows;
    }

private:
    void CheckOpen() const
    {
        if (!m_open)
            throw Exception(kClosedObject);
    }

    void FreeHandles()
    {
        if (m_dbc)
            Odbc().FreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = nullptr;
    }

    // The message of a failed call on the connection. A driver that has lost
    // the link may not say so: then the fallback says it.
    QString ConnectionError(const QString &what) const
    {
        const QString message = Diagnostics(SQL_HANDLE_DBC, m_dbc, QString());
        if (!message.isEmpty())
            return message;
        return LinkDead() ? what + QStringLiteral(": the connection to the server is broken.") : what;
    }

    bool LinkDead() const
    {
        SQLUINTEGER dead = SQL_CD_FALSE;
        const SQLRETURN rc = Odbc().GetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
        return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
    }

    // Reads every result of the command that the statement has just run
    // (rc is what its execution returned), so that an error of a later
    // statement is not missed; the first result set goes to rows when they
    // are wanted. Raises the first error after the results are read. True
    // when a result set was read.
    bool Run(const Statement &stmt, SQLRETURN rc, ADORows *rows)
    {
        const OdbcApi &api = Odbc();
        QString error, last;
        bool haveRows = false;
        for (;;) {
            if (rc == SQL_ERROR) {
                const QString message = stmt.Message(QStringLiteral("Unable to execute statement"));
                if (error.isEmpty())
                    error = message;
                // Nothing more comes from a dead link, nor from a driver
                // that answers the same failure again.
                else if (message == last)
                    break;
                last = message;
                if (LinkDead())
                    break;
            } else if (rc == SQL_INVALID_HANDLE) {
                error = QStringLiteral("Invalid statement handle");
                break;
            } else if (rows && !haveRows && rc != SQL_NO_DATA && error.isEmpty()) {
                SQLSMALLINT columns = 0;
                if (SQL_SUCCEEDED(api.NumResultCols(stmt.Handle(), &columns)) && columns > 0) {
                    *rows = ReadRows(stmt.Handle(), columns);
                    haveRows = true;
                }
            }
            rc = stmt.MoreResults();
            if (rc == SQL_NO_DATA)
                break;
        }
        if (!error.isEmpty())
            throw Exception(error);
        return haveRows;
    }

    // Runs a command for its effect alone; its errors are dropped.
    void RunQuietly(const char *command)
    {
        try {
            Statement stmt(m_dbc, &m_driver);
            Run(stmt, stmt.ExecDirect(QString::fromLatin1(command)), nullptr);
        } catch (const Exception &) {
        }
    }

    // The driver's message when switching fails, empty when it worked.
    QString SetAutocommit(bool on)
    {
        const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        const SQLRETURN rc = Odbc().SetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value),
                                                   SQL_IS_UINTEGER);
        if (SQL_SUCCEEDED(rc))
            return QString();
        return ConnectionError(QStringLiteral("Could not change transaction status"));
    }

    bool AutocommitOn() const
    {
        SQLUINTEGER value = SQL_AUTOCOMMIT_ON;
        const SQLRETURN rc = Odbc().GetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr);
        return !SQL_SUCCEEDED(rc) || value == SQL_AUTOCOMMIT_ON;
    }

    // After a commit or rollback that failed: rolls back whatever the server
    // still holds open and brings the connection back to autocommit. Empty
    // when that worked, else the driver's message.
    QString LeaveNothingOpen()
    {
        if (LinkDead())
            return ConnectionError(QStringLiteral("Unable to end the transaction"));
        RunQuietly("IF @@TRANCOUNT > 0 ROLLBACK");
        return RestoreAutocommit();
    }

    // Brings the connection back to autocommit with no transaction open on
    // the server. Empty when that worked, else the driver's message.
    QString RestoreAutocommit()
    {
        if (AutocommitOn())
            return QString();
        const QString error = SetAutocommit(true);
        if (error.isEmpty() || LinkDead())
            return error;
        // FreeTDS ends the transaction with a rollback when autocommit is
        // switched back on, which the server refuses when no transaction is
        // open (the batch ended it itself, or a commit failed): open one for
        // that rollback to end.
        RunQuietly("IF @@TRANCOUNT = 0 BEGIN TRANSACTION");
        return SetAutocommit(true);
    }

    SQLHDBC m_dbc = nullptr;
    DriverLink m_driver;
    bool m_open = false;
    bool m_inTransaction = false;
};

} // namespace

std::unique_ptr<ADOSession> NewODBCSession()
{
    return std::make_unique<ODBCSession>();
}
