#include "window/outputfolder.h"

#include "settings/outputlocations.h"
#include "settings/settingsstore.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

bool OnOutputDir()
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ProductFolder(ReadUsableRoot())));
}

QString OutputDirFailedText(const QString &folder)
{
    return QStringLiteral("【提示】无法创建输出文件夹：%1").arg(QDir::toNativeSeparators(folder));
}

QString OutputDirNotOpenedText(const QString &folder)
{
    return QStringLiteral("【提示】无法打开文件夹：%1").arg(QDir::toNativeSeparators(folder));
}
