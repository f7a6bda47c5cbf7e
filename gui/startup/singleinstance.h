#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QByteArray;
class QLocalServer;
class QLocalSocket;
class QTimer;

// One copy of the program runs its window. The running copy listens on a local socket in a folder
// that only its own user can reach; a second start finds it there, asks it to show its window and
// ends. Messages are lines ending in "\n"; "show" is the only one so far.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // At most this many connections are served at once; more are closed at once.
    static constexpr int kMaxClients = 16;
    // A connection that brings no whole line within this time is closed.
    static constexpr int kSilenceLimitMs = 2000;
    // The longest line, its "\n" included; a connection with a longer one is closed.
    static constexpr int kMaxLineBytes = 64 * 1024;

    // `socketPath` is the full path of the socket; empty when no private folder could be had.
    explicit SingleInstance(QString socketPath = DefaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running copy from now on; false when another copy answered,
    // which has then been asked to show itself. Also true, with a warning and without listening,
    // when the socket cannot be trusted or taken: one window is better than none.
    bool claim();

    // The time each connection has for its next line, from kSilenceLimitMs.
    void setSilenceLimit(int milliseconds);

    // The socket in the user's private runtime folder (instanceSocketPath()); empty when there is
    // none.
    static QString DefaultName();

signals:
    // A second start asked the running copy to come to the front.
    void showRequested();

private:
    enum class Answer { Shown, Nobody, LeftBehind, Stranger, NoAnswer };

    Answer askRunningCopy();
    bool listen();
    void acceptClients();
    void readLines(QLocalSocket *client);
    void handleLine(const QByteArray &line);
    void dropClient(QLocalSocket *client);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    // The connections being served, each with the timer that closes it when it falls silent.
    QHash<QLocalSocket *, QTimer *> m_clients;
    int m_silenceLimitMs = kSilenceLimitMs;
};
