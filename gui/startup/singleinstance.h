#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

// One copy of the program runs its window. The running copy listens on a local socket in a folder
// that only its own user can reach; a second start finds it there, hands it the files it was given,
// asks it to show its window and ends. Messages are lines ending in "\n": "add PATH" (the path's
// bytes percent-encoded), "take" after every kFilesPerPiece of them, which hands those over, then
// "show", which hands over the rest and ends a second start's request. A second start waits until
// every line is in the connection, however busy the window is, and says that it waits; what is in
// the connection the window reads when it is free, and a connection that has fallen silent is
// read to its end before it is closed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // At most this many connections are served at once; more are closed at once.
    static constexpr int kMaxClients = 16;
    // A connection that brings no whole line within this time is closed.
    static constexpr int kSilenceLimitMs = 2000;
    // The longest line, its "\n" included; a connection with a longer one is closed.
    static constexpr int kMaxLineBytes = 64 * 1024;
    // The most files one connection may hand over at a time (before "take" or "show"); a
    // connection with more is closed.
    static constexpr int kMaxFilesPerClient = 10000;
    // A second start hands its files over in pieces of this many.
    static constexpr int kFilesPerPiece = 1000;

    // `socketPath` is the full path of the socket; empty when no private folder could be had.
    explicit SingleInstance(QString socketPath = DefaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running copy from now on; false when another copy answered,
    // which has then been handed `files` (absolute paths, by their bytes) and asked to show itself.
    // Also true, with a warning and without listening, when the socket cannot be trusted or taken:
    // one window is better than none.
    bool claim(const QList<QByteArray> &files = {});
    // After a claim that another copy answered: it closed the connection before every file was
    // handed to it, which the second start then says (and ends with a failure).
    bool handOverFailed() const { return m_handOverFailed; }

    // The time each connection has for its next line, from kSilenceLimitMs.
    void setSilenceLimit(int milliseconds);

    // The socket in the user's private runtime folder (instanceSocketPath()); empty when there is
    // none.
    static QString DefaultName();

signals:
    // A second start handed the running copy files to add; `showRequested` follows.
    void filesRequested(const QList<QByteArray> &files);
    // A second start asked the running copy to come to the front.
    void showRequested();

private:
    enum class Answer { Shown, Nobody, LeftBehind, Stranger, NoAnswer, Dropped };

    Answer askRunningCopy(const QList<QByteArray> &files);
    bool listen();
    void acceptClients();
    void readLines(QLocalSocket *client);
    void handleLine(QLocalSocket *client, const QByteArray &line);
    void dropClient(QLocalSocket *client);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    // The connections being served, each with the timer that closes it when it falls silent.
    QHash<QLocalSocket *, QTimer *> m_clients;
    // The files each connection has handed over so far, until its "show".
    QHash<QLocalSocket *, QList<QByteArray>> m_handedFiles;
    int m_silenceLimitMs = kSilenceLimitMs;
    bool m_handOverFailed = false;
};
