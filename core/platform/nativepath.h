#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes; a QString holds them only when they are valid in the system's
// encoding. These keep a name's bytes where they are not.

// True when the name's bytes survive the trip through a QString (decodeName, then encodeName).
bool RoundTripsAsText(const QByteArray &nativePath);

// An absolute path without its "." and empty segments ("/v/./a//x.mp4" is "/v/a/x.mp4"), so that
// one file named two ways is one name. ".." stays: through a link it leads elsewhere. A trailing
// "/" stays too.
QByteArray WithoutDotSegments(const QByteArray &nativePath);

// Whether a regular file (or a link to one) stands at those bytes.
bool NativeFileExists(const QByteArray &nativePath);

// The bytes of the entry whose name reads as `path` (odd bytes shown as U+FFFD, as a file dialog
// gives them): each folder on the way is searched for an entry whose name reads the same. The
// path's plain bytes when nothing matches.
QByteArray ResolveNativePath(const QString &path);

// Makes `link` a symbolic link to exactly those bytes, taken from the working folder when they are
// relative; false when it could not.
bool LinkToNativePath(const QByteArray &nativePath, const QString &link);
