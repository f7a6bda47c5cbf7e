#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes; a QString holds them only when they are valid in the system's
// encoding. These keep a name's bytes where they are not.

// True when the name's bytes survive the trip through a QString (decodeName, then encodeName).
bool RoundTripsAsText(const QByteArray &nativePath);

// Whether a regular file (or a link to one) stands at those bytes.
bool NativeFileExists(const QByteArray &nativePath);

// Makes `link` a symbolic link to exactly those bytes; false when it could not.
bool LinkToNativePath(const QByteArray &nativePath, const QString &link);
