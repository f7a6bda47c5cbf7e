/*
 * Names the tools' folder and prepares it on disk through PrivateFolder.
 */
#include "platform/toolfolder.h"

#include "platform/privatefolder.h"

#include <QDir>
#include <QStandardPaths>

QString DefaultToolFolder()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataHome).filePath(QStringLiteral("ZPX")) + QLatin1Char('/');
}

bool CreatePrivateFolder(const QString &folder, QString *error)
{
    // The local object closes its descriptor on return; the folder and its mode remain.
    PrivateFolder privateFolder;
    return privateFolder.open(folder, error);
}
