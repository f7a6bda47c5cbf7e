#pragma once

#include <QString>

// A notification through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). False when no such service is there; the call itself does not wait for an answer.
bool SendDesktopNotification(const QString &title, const QString &text);
