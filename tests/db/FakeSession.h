#pragma once
// A stand-in for the client's session, for what a real driver cannot produce:
// an open that returns without an error yet leaves the connection closed, and
// a close that fails.
#include "platform/db/ADOSession.h"
#include "platform/Exception.h"

class FakeSession : public ADOSession {
public:
    enum class OpenMode { Opens, StaysClosed };

    OpenMode OnOpen = OpenMode::Opens;
    QString CloseError;     // raised by Close when not empty
    int Opens = 0;
    int Closes = 0;
    QString LastConnectString;

    void Open(const QString &odbcConnectString, int) override
    {
        ++Opens;
        LastConnectString = odbcConnectString;
        m_open = OnOpen == OpenMode::Opens;
    }
    void Close() override
    {
        ++Closes;
        if (!CloseError.isEmpty())
            throw Exception(CloseError);
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }
    bool InTransaction() const override { return m_inTransaction; }
    void BeginTrans() override { m_inTransaction = true; }
    void CommitTrans() override { m_inTransaction = false; }
    void RollbackTrans() override { m_inTransaction = false; }
    void Execute(const QString &) override {}
    ADORows Select(const QString &) override { return {}; }

    // Marks the session open without a connect, for a close that fails.
    void ForceOpen() { m_open = true; }

private:
    bool m_open = false;
    bool m_inTransaction = false;
};
