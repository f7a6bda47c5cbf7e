#pragma once

#include <QString>

// The folder the "输出路径" (output path) button shows: the day's folder the window's output line
// names, or today's folder under the stored root when it names none; made when missing. Empty when
// no usable root is stored or the folder cannot be made.
QString OutputFolderToOpen(const QString &shownDir);

// Shows a folder in the desktop's file manager. False when no program took the request.
bool OpenFolder(const QString &folder);
// Opens a file in the desktop's program for it (a video: its player). False when none took it.
bool OpenFile(const QString &file);
