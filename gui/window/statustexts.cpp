/*
 * Builds the status line's sentences. Where a text names a path, a file or a reason, UiText
 * translates the fixed pattern first and arg() fills in %1 afterwards, so the lookup key is the
 * pattern and not the finished sentence. StageText hands back its constant as it stands, and
 * SummaryText passes the batch's result on to BatchSummaryText.
 */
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

QString FileNotOpenedText(const QString &file)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】没有程序能打开它，文件在：%1"))
        .arg(QDir::toNativeSeparators(file));
}

QString OutputFileText(const QString &file)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "输出文件：%1")).arg(QDir::toNativeSeparators(file));
}

QString ToolsNotWrittenText(const QString &why)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】无法写入工具：%1")).arg(why);
}

QString ThumbnailFailedText(const QString &source)
{
    // Only the last part of the path is shown: /videos/a/clip.avi becomes clip.avi.
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】无法生成缩略图：%1"))
        .arg(QFileInfo(source).fileName());
}

QString QueueFileDamagedText(const QString &movedTo)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "【提示】上次的文件列表已损坏，已移到：%1"))
        .arg(QDir::toNativeSeparators(movedTo));
}

QString QueueFileHeldElsewhereText()
{
    return UiText(
        QT_TRANSLATE_NOOP("Zepora", "【提示】另一个正在运行的窗口保存着文件列表，这里的列表不会保存"));
}

QString StageText(BatchStage stage)
{
    // There is no default case, so a compiler that checks enum switches can point out a stage
    // added without a text.
    switch (stage) {
    case BatchStage::NoFiles: return kNoFilesText;
    case BatchStage::AllConverted: return kAllConvertedText;
    case BatchStage::Starting: return kStartText;
    case BatchStage::StartHint: return kStartHintText;
    case BatchStage::Converting: return kConvertingText;
    case BatchStage::ExportingStreams: return kExportingText;
    case BatchStage::FileConverted: return kFinishedText;
    case BatchStage::FileFailed: return kFailedText;
    case BatchStage::Paused: return kPausedText;
    case BatchStage::Continuing: return kContinuingText;
    case BatchStage::Stopped: return kStoppedText;
    }
    // Reached only by a value that matches no case.
    return {};
}

QString SummaryText(const BatchSummary &summary)
{
    return BatchSummaryText(summary.stopped, summary.succeeded, summary.failed, summary.warned);
}
