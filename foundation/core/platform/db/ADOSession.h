#pragma once
// The session under a database connection: the part of the client that talks
// to the driver. The real one calls the ODBC API of the driver manager
// (unixODBC, with FreeTDS as the SQL Server driver) itself; tests may put a
// stand-in in its place on one connection to produce what a real driver
// cannot (a connection that stays closed without an error, a close that
// fails).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QMetaType>
#include <QStringView>
#include <QVariant>
#include <QVector>
#include <memory>

// An exact decimal number, as the server holds a DECIMAL, NUMERIC, MONEY or
// SMALLMONEY value: Text is an optional "-", the digits of the whole part
// without leading zeros ("0" when it is zero) and, when the fraction is not
// zero, "." and the fraction's digits without trailing zeros. Zero is "0".
// In a QVariant it converts to double (the nearest one) and to QString (Text).
struct TBcd {
    QString Text;

    // Reads a decimal number written with an optional sign, digits and at
    // most one "." (as a driver writes one). False when the text is not one.
    static bool FromText(QStringView text, TBcd &out);
    double ToDouble() const;
    bool operator==(const TBcd &other) const { return Text == other.Text; }
};
Q_DECLARE_METATYPE(TBcd)

// A QVariant holding the number; the converters of TBcd are registered on the
// first call.
QVariant BcdVariant(const TBcd &value);

// A result read in full: the field names and the rows, each a value per field.
struct ADORows {
    QStringList Names;
    QVector<QVector<QVariant>> Rows;
};

// Errors are raised as Exception whose message is the driver's diagnostic text.
class ADOSession {
public:
    virtual ~ADOSession() = default;

    // Opens the session with an ODBC connection string, which goes to the
    // driver exactly as it stands; the login time-out is in seconds, 0 for
    // none.
    virtual void Open(const QString &odbcConnectString, int loginTimeout) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // A transaction of ours is open from a BeginTrans that succeeded until the
    // next CommitTrans or RollbackTrans, whether that succeeds or raises: a
    // failed end leaves no transaction of ours open on the server either.
    virtual bool InTransaction() const = 0;
    virtual void BeginTrans() = 0;
    virtual void CommitTrans() = 0;
    virtual void RollbackTrans() = 0;

    // Runs the text as one command and reads every result of it; raises on
    // the first error the server reports for any statement of the command.
    virtual void Execute(const QString &command) = 0;
    // The same for a command held in UTF-8. A session whose connection
    // takes UTF-8 as it stands sends the bytes; any other converts them.
    virtual void ExecuteUtf8(const QByteArray &command) { Execute(QString::fromUtf8(command)); }
    // Runs the text as one command and returns its first result set; raises
    // when the command returns none, or on an error of any of its statements.
    virtual ADORows Select(const QString &command) = 0;
};

// A session on the ODBC API of the driver manager, loaded at run time.
std::unique_ptr<ADOSession> NewODBCSession();

// The client's message for the diagnostic records of a failed call: each
// record once, in order, joined by CR (code 13).
QString ODBCMessageText(const QStringList &records);
