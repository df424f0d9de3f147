#pragma once
// The database client of the suite: connections and data sets in the manner
// of ADO, over an ODBC session of ours (the driver manager unixODBC with
// FreeTDS as the SQL Server driver). Errors of the client are raised as
// Exception whose message is the driver's diagnostic text.
#include "platform/db/ADOSession.h"
#include "platform/db/ADOToODBC.h"
#include "platform/text/TextBuffers.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

// ---- Settings of data sets ------------------------------------------------

enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TExecuteOption : unsigned {
    eoAsyncExecute = 1,
    eoAsyncFetch = 2,
    eoAsyncFetchNonBlocking = 4,
    eoExecuteNoRecords = 8,
};
using TExecuteOptions = unsigned;   // a set of TExecuteOption bits

// ---- Connection -------------------------------------------------------------

class TCustomADODataSet;

class TADOConnection : public QObject {
    Q_OBJECT
public:
    explicit TADOConnection(QObject *owner = nullptr);
    ~TADOConnection() override;

    // The whole connection string; assigning it replaces the provider too.
    QString ConnectionString;
    bool LoginPrompt = true;
    int ConnectionTimeout = 15;   // seconds; the string's own time-out wins
    int CommandTimeout = 30;      // seconds; kept as a setting

    // The provider item of the connection string ("" when it has none).
    QString Provider() const;
    // Makes the connection string name only this provider.
    void SetProvider(const QString &provider);

    // Opening an open connection and closing a closed one do nothing.
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool value);

    // A commit or rollback that raises still ends the transaction: none of
    // ours is open afterwards, and the next BeginTrans starts afresh.
    int BeginTrans();   // returns the transaction level (1)
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // The session that does the work; tests may put another in its place
    // while the connection is closed.
    ADOSession &Session();
    void SetSession(std::unique_ptr<ADOSession> session);

private:
    friend class TCustomADODataSet;
    void CheckOpen() const;
    void Attach(TCustomADODataSet *dataSet);
    void Detach(TCustomADODataSet *dataSet);

    std::unique_ptr<ADOSession> m_session;
    QList<TCustomADODataSet *> m_dataSets;
};

// ---- Fields and data sets ------------------------------------------------

// The value of one field of the current row.
class TField {
public:
    TField(QString name, QVariant value) : FieldName(std::move(name)), Value(std::move(value)) {}
    QString FieldName;
    QVariant Value;

    bool IsNull() const { return Value.isNull(); }
    // The value as text, as the platform's fields write it, under the
    // process's FormatSettings:
    // - a null: the empty text;
    // - DECIMAL, NUMERIC, MONEY, SMALLMONEY (Value holds a TBcd, exact):
    //   every digit, never an exponent; an optional "-", the whole part
    //   without leading zeros ("0" when it is zero), and the fraction after
    //   the decimal separator only when it is not zero, without trailing
    //   zeros (DECIMAL(19,4) 12.5000 is "12.5", MONEY 3.0000 is "3", -0.0000
    //   is "0", 922337203685477.5807 stays whole);
    // - FLOAT (Value holds a double): FloatToStr with 15 significant digits
    //   ("0.1", "1.5E300", "1E-10", "1.23456789012346E17");
    // - REAL (Value holds a float): FloatToStr with 7 significant digits, the
    //   precision of the platform's single-precision field (REAL 0.1 is "0.1");
    // - a date and time through DateTimeToStr, a date through DateToStr;
    //   a bit as "True" or "False"; integers and texts as they are.
    // Value converts to double (toDouble) for every number, a TBcd also to
    // its exact text (toString).
    QString AsString() const;
};

// The text of a query: a list of lines whose text is every line followed by
// CR LF.
class TSQLText : public TextBuffer {
public:
    // Writes the text in Windows-1252 with CR LF line ends and no byte-order
    // mark, replacing the file. A character that Windows-1252 lacks is
    // written as "?". Raises Exception when the file cannot be written.
    void SaveToFile(const QString &path) const;
};

class TCustomADODataSet : public QObject {
    Q_OBJECT
public:
    explicit TCustomADODataSet(QObject *owner = nullptr);
    ~TCustomADODataSet() override;

    TADOConnection *Connection() const { return m_connection; }
    void SetConnection(TADOConnection *connection);

    TCursorType CursorType = ctKeyset;
    TADOLockType LockType = ltOptimistic;
    int CommandTimeout = 30;    // seconds, 0 for no limit; kept as a setting
    TExecuteOptions ExecuteOptions = 0;

    // Runs the command text and keeps its whole first result; the connection
    // is opened first when it is closed. Opening an open data set does nothing.
    void Open();
    void Close();   // closing a closed data set does nothing
    bool Active() const { return m_active; }
    void SetActive(bool value);

    int RecordCount() const;
    bool Eof() const;
    bool Bof() const;
    void First();
    void Next();
    TField FieldByName(const QString &name) const;

protected:
    virtual QString CurrentCommand() const = 0;

private:
    friend class TADOConnection;
    void DropResult();

    TADOConnection *m_connection = nullptr;
    ADORows m_result;
    int m_row = 0;
    bool m_active = false;
};

class TADOQuery : public TCustomADODataSet {
    Q_OBJECT
public:
    explicit TADOQuery(QObject *owner = nullptr) : TCustomADODataSet(owner) {}

    TSQLText SQL;
    bool ParamCheck = true;   // kept as a setting: the text always goes unchanged

    // Runs the whole text as one command without a result set.
    void ExecSQL();

protected:
    QString CurrentCommand() const override { return SQL.Text(); }
};

class TADODataSet : public TCustomADODataSet {
    Q_OBJECT
public:
    explicit TADODataSet(QObject *owner = nullptr) : TCustomADODataSet(owner) {}

    QString CommandText;
    bool ParamCheck = true;   // kept as a setting

protected:
    QString CurrentCommand() const override { return CommandText; }
};
