#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One copy of the program runs its window. The running copy listens on a local socket in a folder
// that only its own user can reach; a second start finds it there, asks it to show its window and
// ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` is the full path of the socket; empty when no private folder could be had.
    explicit SingleInstance(QString socketPath = DefaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running copy from now on; false when another copy answered,
    // which has then been asked to show itself. Also true, with a warning and without listening,
    // when the socket cannot be trusted or taken: one window is better than none.
    bool claim();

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

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
