#include "platform/desktopnotification.h"
#include "platform/toolfolder.h"
#include "session/conversionsession.h"
#include "settings/settingsstore.h"
#include "testsupport.h"
#include "window/convertdlg.h"

#include <QApplication>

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

    // Takes the service's name on the test's session bus, on a connection of its own.
    bool listen()
    {
        m_bus = QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                              QStringLiteral("desktop"));
        // The object is registered before the name, so a caller that sees the name taken finds the
        // object already there. A name that is still owned makes this return false.
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~NotificationService() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }

public slots:
    // The parameter types and their order form the D-Bus signature susssasa{sv}i. Changing one,
    // even an unused one, changes the exported method, and a sender's call no longer matches it.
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
        // The count after the append serves as the notification's id, so the first id is 1.
        return uint(told.size());
    }

private:
    QDBusConnection m_bus{QString()};
};

} // namespace

// A session bus of the test's own, started from dbus-daemon: the user's desktop never sees a thing.
class TstDesktopNotification : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reachesTheServiceOrSaysThereIsNone();
    void batchEndReachesTheServiceWhileTheWindowIsAway_data();
    void batchEndReachesTheServiceWhileTheWindowIsAway();

private:
    QProcess m_bus;
};

void TstDesktopNotification::initTestCase()
{
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!m_bus.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed");
    // The address is the first thing the daemon prints; waiting for it also shows that the bus is
    // up.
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
    // This has to run before the service below exists, because its result depends on the name
    // having no owner.
    QVERIFY(!SendDesktopNotification("Zepora", "转换完成：1 个成功")); // nobody to tell

    NotificationService service;
    QVERIFY(service.listen());
    QVERIFY(SendDesktopNotification("Zepora", "转换完成：4 个成功，1 个失败"));
    QTRY_COMPARE(service.told, QStringList{"Zepora|转换完成：4 个成功，1 个失败"});
}

void TstDesktopNotification::batchEndReachesTheServiceWhileTheWindowIsAway_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("put away") << "hidden";
    QTest::newRow("in front: nothing to tell") << "shown";
}

// The window's own way of telling (no stand-in given): the desktop's notification service hears of
// a batch's end while the window is minimised or put away.
void TstDesktopNotification::batchEndReachesTheServiceWhileTheWindowIsAway()
{
    QFETCH(QString, window);
    NotificationService service;
    QVERIFY(service.listen());
    QTemporaryDir root;
    WriteSettings(root.path(), false, false);
    {
        ConversionSession session({DefaultToolFolder()});
        CConvertDlg dialog(session);
        dialog.OnInitDialog(
            {[] {}, [](QString *) { return true; }, [] { QFAIL("no test may shut the computer down"); }});
        // The "hidden" row matches neither branch: its dialog is simply not shown.
        if (window == "minimised") {
            dialog.showMinimized();
            QTRY_VERIFY(dialog.isMinimized());
        } else if (window == "shown") {
            dialog.show();
            dialog.activateWindow();
            QTRY_VERIFY(dialog.isActiveWindow());
        }
        dialog.OnBatchFinished({false, 4, 1, 0});
        const QStringList expected =
            window == "shown" ? QStringList() : QStringList{"Zepora|转换完成：4 个成功，1 个失败"};
        if (!expected.isEmpty())
            QTRY_COMPARE(service.told, expected);
        // The extra wait gives an unwanted notification time to arrive: one for the window in
        // front, or a second one for the other rows.
        QTest::qWait(100);
        QCOMPARE(service.told, expected);
    }
}

ZEPORA_TEST_MAIN_IMPL(TstDesktopNotification, QApplication)
#include "tst_desktopnotification.moc"
