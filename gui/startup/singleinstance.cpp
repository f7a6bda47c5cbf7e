#include "startup/singleinstance.h"

#include "platform/instancename.h"
#include "platform/socketpeer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <utility>

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kAddRequest = "add ";
constexpr QByteArrayView kTakeRequest = "take\n";
constexpr int kAnswerTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultName() { return instanceSocketPath(); }

void SingleInstance::setSilenceLimit(int milliseconds) { m_silenceLimitMs = milliseconds; }

SingleInstance::Answer SingleInstance::askRunningCopy(const QList<QByteArray> &files)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kAnswerTimeoutMs)) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError: return Answer::Nobody;
        // Nobody listens on what is there: a copy that ended without closing its socket.
        case QLocalSocket::ConnectionRefusedError: return Answer::LeftBehind;
        // A copy too busy to answer in time still holds its socket, which must not be taken.
        default: return Answer::NoAnswer;
        }
    }
    // The private folder keeps other users out; should one get in all the same (the superuser can),
    // they are told nothing and cannot keep this copy from starting.
    if (peerUid(socket.socketDescriptor()) != currentUid())
        return Answer::Stranger;
    int inPiece = 0;
    for (const QByteArray &file : files) {
        const QByteArray line = kAddRequest.toByteArray() + file.toPercentEncoding() + '\n';
        if (line.size() > kMaxLineBytes)
            continue;
        socket.write(line);
        if (++inPiece == kFilesPerPiece) {
            socket.write(kTakeRequest.data(), kTakeRequest.size());
            inPiece = 0;
        }
    }
    socket.write(kShowRequest.data(), kShowRequest.size());
    // A window busy elsewhere (or stopped) reads nothing for a while: every file waits for it, for as
    // long as it keeps the connection. Once all is in the connection, it reads the rest when free.
    bool said = false;
    while (socket.bytesToWrite() > 0) {
        if (socket.waitForBytesWritten(kAnswerTimeoutMs))
            continue;
        if (socket.state() != QLocalSocket::ConnectedState)
            return Answer::Dropped;
        if (!said)
            qWarning("Zepora: the running copy is busy; waiting until it takes the %lld files handed "
                     "to it",
                     qlonglong(files.size()));
        said = true;
    }
    socket.disconnectFromServer();
    if (said)
        qWarning("Zepora: the files are handed to the running copy");
    return Answer::Shown;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptClients);
    }
    return m_server->listen(m_socketPath);
}

bool SingleInstance::claim(const QList<QByteArray> &files)
{
    if (m_socketPath.isEmpty()) {
        qWarning("Zepora: no folder that only this user can reach holds the socket of the running "
                 "copy; this copy runs on its own");
        return true;
    }
    // Twice: a copy started beside this one may take the socket between the question and listen().
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (askRunningCopy(files)) {
        case Answer::Shown: return false;
        case Answer::Dropped:
            qWarning("Zepora: the running copy closed the connection before it had taken every file "
                     "handed to it; start again with the files it does not list");
            m_handOverFailed = true;
            return false;
        case Answer::Stranger:
            qWarning("Zepora: another user's program listens on %s; this copy runs on its own",
                     qUtf8Printable(m_socketPath));
            return true;
        case Answer::NoAnswer:
            qWarning("Zepora: the copy listening on %s does not answer; this copy runs on its own",
                     qUtf8Printable(m_socketPath));
            return true;
        case Answer::LeftBehind: QLocalServer::removeServer(m_socketPath); break;
        case Answer::Nobody: break;
        }
        if (listen())
            return true;
    }
    qWarning("Zepora: cannot listen on %s; this copy runs on its own", qUtf8Printable(m_socketPath));
    return true;
}

void SingleInstance::acceptClients()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        // Beyond the limit, and from any other user, a connection is closed before it costs
        // anything: nobody can make this process hold descriptors or memory.
        if (m_clients.size() >= kMaxClients || peerUid(client->socketDescriptor()) != currentUid()) {
            client->abort();
            delete client;
            continue;
        }
        // Qt reads no further than one line's worth; readLines sees a longer line as a full buffer.
        client->setReadBufferSize(kMaxLineBytes);
        auto *silence = new QTimer(client);
        silence->setSingleShot(true);
        // A window that was busy (or stopped) finds the time up as it comes back: what came
        // meanwhile is read first, and only a connection that brought no line is closed.
        connect(silence, &QTimer::timeout, this, [this, client, silence] {
            client->waitForReadyRead(0);
            readLines(client);
            if (m_clients.contains(client) && !silence->isActive())
                dropClient(client);
        });
        connect(client, &QLocalSocket::readyRead, this, [this, client] { readLines(client); });
        connect(client, &QLocalSocket::disconnected, this, [this, client] {
            readLines(client); // a second start writes its line and goes at once
            dropClient(client);
        });
        m_clients.insert(client, silence);
        silence->start(m_silenceLimitMs);
    }
}

void SingleInstance::readLines(QLocalSocket *client)
{
    while (m_clients.contains(client) && client->canReadLine()) {
        const QByteArray line = client->readLine();
        if (line.size() > kMaxLineBytes || !line.endsWith('\n')) {
            dropClient(client);
            return;
        }
        m_clients.value(client)->start(m_silenceLimitMs); // the next line has its own time
        handleLine(client, line.chopped(1));
    }
    if (m_clients.contains(client) && client->bytesAvailable() >= kMaxLineBytes)
        dropClient(client);
}

void SingleInstance::handleLine(QLocalSocket *client, const QByteArray &line)
{
    // Lines this copy does not know are passed over, so that a newer second start can still ask
    // for what this one understands.
    if (line.startsWith(kAddRequest)) {
        QList<QByteArray> &handed = m_handedFiles[client];
        if (handed.size() >= kMaxFilesPerClient) {
            dropClient(client);
            return;
        }
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(kAddRequest.size()));
        if (path.startsWith('/'))
            handed << path;
    } else if (line == kTakeRequest.chopped(1)) {
        if (const QList<QByteArray> handed = m_handedFiles.take(client); !handed.isEmpty())
            emit filesRequested(handed);
    } else if (line == kShowRequest.chopped(1)) {
        if (const QList<QByteArray> handed = m_handedFiles.take(client); !handed.isEmpty())
            emit filesRequested(handed);
        emit showRequested();
    }
}

void SingleInstance::dropClient(QLocalSocket *client)
{
    QTimer *silence = m_clients.take(client);
    m_handedFiles.remove(client);
    if (!silence)
        return;
    silence->stop();
    client->abort();
    client->deleteLater();
}
