#include "window/statustexts.h"
#include "language/uitext.h"

#include <QDir>
#include <QFileInfo>

QString OutputDirFailedText(const QString &folder)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】无法创建输出文件夹：%1"))
        .arg(QDir::toNativeSeparators(folder));
}

QString OutputDirNotOpenedText(const QString &folder)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】无法打开文件夹：%1"))
        .arg(QDir::toNativeSeparators(folder));
}

QString ToolsNotWrittenText(const QString &why)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】无法写入工具：%1")).arg(why);
}

QString ThumbnailFailedText(const QString &source)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】无法生成缩略图：%1"))
        .arg(QFileInfo(source).fileName());
}

QString QueueFileDamagedText(const QString &movedTo)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】上次的文件列表已损坏，已移到：%1"))
        .arg(QDir::toNativeSeparators(movedTo));
}
