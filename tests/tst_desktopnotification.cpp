#include "platform/desktopnotification.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

namespace {

// Stands in for the desktop's notification service.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList told; // "summary|body"

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int expireTimeout)
    {
        Q_UNUSED(appName);
        Q_UNUSED(replacesId);
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(expireTimeout);
        told << summary + "|" + body;
        return uint(told.size());
    }
};

} // namespace

// A session bus of the test's own, started from dbus-daemon: the user's desktop never sees a thing.
class TstDesktopNotification : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reachesTheServiceOrSaysThereIsNone();

private:
    QProcess m_bus;
};

void TstDesktopNotification::initTestCase()
{
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!m_bus.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_bus.waitForReadyRead(5000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address); // before anything asks for the session bus
}

void TstDesktopNotification::cleanupTestCase()
{
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }
}

void TstDesktopNotification::reachesTheServiceOrSaysThereIsNone()
{
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(!SendDesktopNotification("Zepora", "转换完成：1 个成功")); // nobody to tell

    QDBusConnection desktop =
        QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), "desktop");
    NotificationService service;
    QVERIFY(desktop.registerObject("/org/freedesktop/Notifications", &service,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(desktop.registerService("org.freedesktop.Notifications"));
    QVERIFY(SendDesktopNotification("Zepora", "转换完成：4 个成功，1 个失败"));
    QTRY_COMPARE(service.told, QStringList{"Zepora|转换完成：4 个成功，1 个失败"});
    desktop.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("desktop");
}

ZEPORA_TEST_MAIN(TstDesktopNotification)
#include "tst_desktopnotification.moc"
