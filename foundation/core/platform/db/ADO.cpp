// The database client: connections and data sets in the manner of ADO.
#include "platform/db/ADO.h"
#include "platform/text/AnsiText.h"
#include "platform/db/ConnString.h"
#include "platform/Exception.h"
#include "platform/text/FormatSettings.h"
#include "platform/text/TextUtil.h"
#include "platform/os/FileAccess.h"

namespace {
const QString kClosedObject = QStringLiteral("Operation is not allowed when the object is closed.");
} // namespace

// ---- TADOConnection --------------------------------------------------------

TADOConnection::TADOConnection(QObject *owner) : QObject(owner) {}

TADOConnection::~TADOConnection()
{
    // Each attached data set loses its back-pointer, so none later detaches from a freed
    // connection; the data sets keep their rows and stay active.
    for (TCustomADODataSet *dataSet : m_dataSets)
        dataSet->m_connection = nullptr;
}

QString TADOConnection::Provider() const
{
    // The provider is read under the syntax that the string itself shows; the result is empty when
    // it names none.
    const ConnStrSyntax syntax = ConnStringSyntax(ConnectionString);
    return ConnStringValue(ParseConnString(ConnectionString, syntax), QStringLiteral("Provider"), syntax)
        .value_or(QString());
}

void TADOConnection::SetProvider(const QString &provider)
{
    // Every other item is dropped: SetProvider("SQLOLEDB") leaves the string "Provider=SQLOLEDB;".
    ConnectionString = QStringLiteral("Provider=") + provider + QLatin1Char(';');
}

ADOSession &TADOConnection::Session()
{
    // The ODBC session is made only at first use, so a session given earlier through SetSession is
    // kept.
    if (!m_session)
        m_session = NewODBCSession();
    return *m_session;
}

void TADOConnection::SetSession(std::unique_ptr<ADOSession> session)
{
    m_session = std::move(session);
}

void TADOConnection::Open()
{
    if (Connected())
        return;
    const ODBCTarget target = ADOToODBC(ConnectionString);
    // A negative LoginTimeout means the converted string named no time-out, so ConnectionTimeout
    // applies: with none in the string and the default of 15, the login waits 15 seconds.
    const int loginTimeout = target.LoginTimeout >= 0 ? target.LoginTimeout : ConnectionTimeout;
    Session().Open(target.ConnectString, loginTimeout);
}

void TADOConnection::Close()
{
    if (!Connected())
        return;
    // Every attached data set drops its result before the session closes, so none stays active on
    // a closed connection.
    for (TCustomADODataSet *dataSet : m_dataSets)
        dataSet->DropResult();
    Session().Close();
}

bool TADOConnection::Connected() const
{
    // False while no session exists; this test never creates one.
    return m_session && m_session->IsOpen();
}

void TADOConnection::SetConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TADOConnection::CheckOpen() const
{
    if (!Connected())
        throw Exception(kClosedObject);
}

bool TADOConnection::InTransaction() const
{
    return m_session && m_session->InTransaction();
}

int TADOConnection::BeginTrans()
{
    CheckOpen();
    // Transactions do not nest: a second BeginTrans raises, so the returned level is always 1.
    if (InTransaction())
        throw Exception(QStringLiteral("Only one transaction can be active on this session."));
    Session().BeginTrans();
    return 1;
}

// The session ends its transaction whether the commit or rollback succeeds
// or raises, so the connection's state follows it either way.
void TADOConnection::CommitTrans()
{
    CheckOpen();
    if (!InTransaction())
        throw Exception(QStringLiteral("No transaction is active."));
    Session().CommitTrans();
}

void TADOConnection::RollbackTrans()
{
    CheckOpen();
    if (!InTransaction())
        throw Exception(QStringLiteral("No transaction is active."));
    Session().RollbackTrans();
}

void TADOConnection::Attach(TCustomADODataSet *dataSet)
{
    // A data set is listed only once, so a single Detach removes it fully.
    if (!m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

void TADOConnection::Detach(TCustomADODataSet *dataSet)
{
    m_dataSets.removeAll(dataSet);
}

// ---- TField -----------------------------------------------------------------

QString TField::AsString() const
{
    // A null or invalid value gives the empty text before any type is looked at.
    if (Value.isNull() || !Value.isValid())
        return QString();
    switch (Value.typeId()) {
    case QMetaType::QDateTime:
        return DateTimeToStr(Value.toDateTime());
    case QMetaType::QDate:
        return DateToStr(Value.toDate());
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return FloatToStr(Value.toDouble(), 15);
    case QMetaType::Float:
        return FloatToStr(Value.toDouble(), 7);
    default:
        if (Value.metaType() == QMetaType::fromType<TBcd>()) {
            QString text = Value.value<TBcd>().Text;
            // A TBcd's text always uses "."; it is swapped only when a separator is set, so "12.5"
            // under "," becomes "12,5".
            if (!FormatSettings.DecimalSeparator.isNull())
                text.replace(QLatin1Char('.'), FormatSettings.DecimalSeparator);
            return text;
        }
        return Value.toString();
    }
}

// ---- TSQLText -----------------------------------------------------------------

void TSQLText::SaveToFile(const QString &path) const
{
    // Replaced whole, so that a crash leaves the old file or the new one and
    // never a part of the batch. A file that stood there passes on its mode;
    // the new one is this process's, as a file it created would be, so that
    // an old file of another owner never stops a batch from being kept.
    QString error;
    if (!ReplaceOwnFile(path, AnsiBytes(), 0644, &error))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(path, error));
}

// ---- TCustomADODataSet --------------------------------------------------------

TCustomADODataSet::TCustomADODataSet(QObject *owner) : QObject(owner) {}

TCustomADODataSet::~TCustomADODataSet()
{
    // m_connection is null when the connection was destroyed first, so no detach reaches a freed
    // object.
    if (m_connection)
        m_connection->Detach(this);
}

void TCustomADODataSet::SetConnection(TADOConnection *connection)
{
    if (m_connection == connection)
        return;
    // The data set closes before it changes connection, so a result from the old connection never
    // stays under the new one. Setting the same connection keeps it open.
    Close();
    if (m_connection)
        m_connection->Detach(this);
    m_connection = connection;
    if (m_connection)
        m_connection->Attach(this);
}

void TCustomADODataSet::DropResult()
{
    m_result = ADORows();
    m_row = 0;
    m_active = false;
}

void TCustomADODataSet::Open()
{
    if (m_active)
        return;
    if (!m_connection)
        throw Exception(QStringLiteral("%1: Missing Connection or ConnectionString").arg(objectName()));
    // As ADO does, a data set opens its connection when it is closed.
    m_connection->Open();
    // The whole first result is read into memory here. If Select raises, m_active stays false and
    // the data set remains closed.
    m_result = m_connection->Session().Select(CurrentCommand());
    m_row = 0;
    m_active = true;
}

void TCustomADODataSet::Close()
{
    if (m_active)
        DropResult();
}

void TCustomADODataSet::SetActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

int TCustomADODataSet::RecordCount() const
{
    // A closed data set raises here instead of counting 0, while Eof and Bof report true when
    // closed.
    if (!m_active)
        throw Exception(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
    return int(m_result.Rows.size());
}

bool TCustomADODataSet::Eof() const
{
    // True on a closed set, on an empty result, and once Next has passed the last row.
    return !m_active || m_row >= m_result.Rows.size();
}

bool TCustomADODataSet::Bof() const
{
    return !m_active || m_row == 0;
}

void TCustomADODataSet::First()
{
    // The data set's state is not checked; on a closed set this only resets the index.
    m_row = 0;
}

void TCustomADODataSet::Next()
{
    // The index stops one past the last row, where Eof holds and further calls do nothing.
    if (m_active && m_row < m_result.Rows.size())
        ++m_row;
}

TField TCustomADODataSet::FieldByName(const QString &name) const
{
    if (!m_active)
        throw Exception(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
    for (int i = 0; i < m_result.Names.size(); ++i)
        if (m_result.Names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            QVariant value;
            // At Eof the field keeps its name but holds an invalid QVariant, so AsString gives the
            // empty text.
            if (m_row < m_result.Rows.size())
                value = m_result.Rows.at(m_row).value(i);
            return TField(m_result.Names.at(i), value);
        }
    throw Exception(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
}

// ---- TADOQuery ------------------------------------------------------------------

void TADOQuery::ExecSQL()
{
    if (!Connection())
        throw Exception(QStringLiteral("%1: Missing Connection or ConnectionString").arg(objectName()));
    Connection()->Open();
    // Text held as UTF-8 goes to ExecuteUtf8 without a UTF-16 copy; any other text goes as a
    // QString.
    if (SQL.IsUtf8())
        Connection()->Session().ExecuteUtf8(SQL.Utf8());
    else
        Connection()->Session().Execute(SQL.Text());
}
