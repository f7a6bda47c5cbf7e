/*
 * Sends one Notify call over the session bus, after checking that the bus is connected and that
 * the service name has an owner. True means the message was queued, not that anything was shown.
 */
#include "platform/desktopnotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kServerChoosesTimeout = -1;

} // namespace

bool SendDesktopNotification(const QString &title, const QString &text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService))
        return false;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The order and types follow the signature of Notify: the id is unsigned, and 0 replaces no
    // earlier notification.
    notify << QStringLiteral("zepora") << uint(0) << QStringLiteral("zepora") << title << text
           << QStringList() << QVariantMap() << kServerChoosesTimeout;
    return bus.send(notify);
}
