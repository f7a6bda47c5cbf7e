/*
 * Finds or makes the output folder and hands folders and files to the desktop to open.
 */
#include "window/outputfolder.h"

#include "settings/outputlocations.h"
#include "settings/settingsstore.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

QString OutputFolderToOpen(const QString &shownDir)
{
    // Checked first, so that without a usable root no folder is made, even when shownDir names
    // one.
    if (ReadUsableRoot().isEmpty())
        return {};
    const QString folder = shownDir.isEmpty() ? GetOutputDir() : shownDir;
    return QDir().mkpath(folder) ? folder : QString();
}

bool OpenFolder(const QString &folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

bool OpenFile(const QString &file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }
