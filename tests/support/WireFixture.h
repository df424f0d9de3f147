#pragma once
// Test helper: faults on the TDS wire (tests/support/tdswire.py). In a login
// mode it is a server that stalls or closes during the login; as a proxy in
// front of the test server it records every client message and, when told
// to, breaks the link at a begin or commit request, holds the answer to a
// batch or a commit, or refuses rollbacks.
//
//   WireFixture silent("silent");                       // silent.Port()
//   WireFixture proxy("proxy", server.host, server.port);
//   proxy.Arm("before-commit");                         // the next commit is lost
//   proxy.Control("hold commit");                       // its answer never comes
//   const QList<QJsonObject> sent = proxy.Record();
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

class WireFixture {
public:
    explicit WireFixture(const QString &mode, const QString &targetHost = QString(), int targetPort = 0)
    {
        QStringList args{QStringLiteral(TDSWIRE_SCRIPT), mode};
        if (mode == QLatin1String("proxy"))
            args << QStringLiteral("--target") << QStringLiteral("%1:%2").arg(targetHost).arg(targetPort)
                 << QStringLiteral("--record") << RecordPath();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TDSWIRE_PYTHON), args);
        if (!m_process.waitForReadyRead(10000)) {
            m_error = QStringLiteral("tdswire.py did not start: %1").arg(m_process.errorString());
            return;
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        const auto match = QRegularExpression(QStringLiteral("^port=(\\d+) control=(\\d+)$")).match(line);
        if (!match.hasMatch()) {
            m_error = QStringLiteral("tdswire.py said: %1").arg(line);
            return;
        }
        m_port = match.captured(1).toUShort();
        m_controlPort = match.captured(2).toUShort();
    }
    ~WireFixture()
    {
        // Its standard input closing ends it.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    bool Started() const { return m_port != 0; }
    QString Error() const { return m_error; }
    quint16 Port() const { return m_port; }

    // Breaks the link at the next such request: "begin", "before-commit" or
    // "after-commit".
    bool Arm(const QString &what) { return Control(QStringLiteral("drop ") + what); }

    // One line on the proxy's control port ("hold batch", "hold commit",
    // "refuse rollback", "refuse off", "drop ..."); true when it took it.
    bool Control(const QString &line)
    {
        QTcpSocket control;
        control.connectToHost(QStringLiteral("127.0.0.1"), m_controlPort);
        if (!control.waitForConnected(5000))
            return false;
        control.write((line + QLatin1Char('\n')).toUtf8());
        while (!control.canReadLine())
            if (!control.waitForReadyRead(5000))
                return false;
        return control.readLine().trimmed() == "ok";
    }

    // The client messages passed on so far, one object each, in order.
    QList<QJsonObject> Record() const
    {
        QList<QJsonObject> entries;
        QFile file(RecordPath());
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty())
                entries.append(QJsonDocument::fromJson(line).object());
        }
        return entries;
    }

private:
    QString RecordPath() const { return m_dir.filePath(QStringLiteral("record.jsonl")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    quint16 m_port = 0;
    quint16 m_controlPort = 0;
};
