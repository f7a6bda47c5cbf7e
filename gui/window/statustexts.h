#pragma once

#include "engine/fileoutcome.h"
// The status line also shows the queue's notices and the batch's progress in their words.
#include "language/batchtext.h"
#include "language/queuetext.h"

#include <QString>

// The status line's texts for where the batch stands.
inline const QString kNoFilesText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "请先添加需要转换的文件。"));
// Start with every file of the list converted with the current choice already.
inline const QString kAllConvertedText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "列表中的文件都已按当前设置转换过"));
inline const QString kStartText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "开始转换"));
inline const QString kStartHintText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "【提示】转换时请勿添加新的文件或执行相关的设置操作"));
inline const QString kPausedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "已经暂停"));
inline const QString kContinuingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "正在继续转换..."));
// While a pass after the encoder exports or packs streams ("转换中..." while the encoder runs).
inline const QString kExportingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "导出视频流"));

// The stage's text, untranslated (setStatus translates).
QString StageText(BatchStage stage);
// The end of a batch in one line, as the status line and the notification say it.
QString SummaryText(const BatchSummary &summary);

// The status line's hints about the program's own folders, each naming the folder it is about.
QString OutputDirFailedText(const QString &folder);    // today's output folder could not be made
QString OutputDirNotOpenedText(const QString &folder); // no program opened the output folder
// No program opened a converted file, or its folder: where the file is, whole, to be copied.
QString FileNotOpenedText(const QString &file);
// The final file a row's conversion made, for its tooltip and its details.
QString OutputFileText(const QString &file);
QString ToolsNotWrittenText(const QString &why); // the tools could not be written; `why` names
                                                 // the folder or the file
// The PSP thumbnail of this source was not made.
QString ThumbnailFailedText(const QString &source);
// The kept list could not be read.
QString QueueFileDamagedText(const QString &movedTo);
// Another running copy, which this one could not reach, keeps the list.
QString QueueFileHeldElsewhereText();
