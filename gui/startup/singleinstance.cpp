#include "startup/singleinstance.h"

#include "platform/instancename.h"
#include "platform/socketpeer.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <utility>

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr int kAnswerTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultName() { return instanceSocketPath(); }

SingleInstance::Answer SingleInstance::askRunningCopy()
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
    socket.write(kShowRequest.data(), kShowRequest.size());
    socket.waitForBytesWritten(kAnswerTimeoutMs);
    socket.disconnectFromServer();
    return Answer::Shown;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *client = m_server->nextPendingConnection()) {
                // Another user's connection is closed before it is read.
                if (peerUid(client->socketDescriptor()) != currentUid()) {
                    client->abort();
                    delete client;
                    continue;
                }
                connect(client, &QLocalSocket::readyRead, this, [this, client] {
                    if (client->readAll().startsWith(kShowRequest.first(4).toByteArray()))
                        emit showRequested();
                });
                connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    return m_server->listen(m_socketPath);
}

bool SingleInstance::claim()
{
    if (m_socketPath.isEmpty()) {
        qWarning("Zepora: no folder that only this user can reach holds the socket of the running "
                 "copy; this copy runs on its own");
        return true;
    }
    // Twice: a copy started beside this one may take the socket between the question and listen().
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (askRunningCopy()) {
        case Answer::Shown: return false;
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
