#pragma once

#include "engine/toolrunner.h"

#include <QString>

// Why a file was not converted: a short reason in the user's words, shown in the list and printed
// by the command line, and the details behind it (a tool's last lines, the figures a check found)
// for whoever wants to know more.
struct FileFailure {
    QString reason;
    QString details;
};

// The short reasons.
inline const QString kToolNotStartedReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换工具无法启动"));
inline const QString kToolCrashedReason = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换工具崩溃"));
inline const QString kToolHungReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换工具长时间没有响应"));
inline const QString kToolFailedReason = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换工具出错"));
inline const QString kNothingWrittenReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换工具没有写出文件"));
inline const QString kDamagedSourceReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "源文件已损坏或不完整"));
inline const QString kMissingSourceReason = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "源文件已不存在"));
inline const QString kNoPictureDecodedReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "无法解码源文件的画面"));
inline const QString kVolumeFullReason = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "磁盘空间已满"));
inline const QString kOutputFolderReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "无法创建输出文件夹"));
inline const QString kOutputNameReason = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "无法创建输出文件"));
inline const QString kOutputUnreadableReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "无法读取输出文件"));
inline const QString kOutputWithoutPictureReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "输出文件没有视频画面"));
inline const QString kOutputPictureUndecodableReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "输出文件的画面无法解码"));
inline const QString kOutputWithoutSoundReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "输出文件没有声音"));
inline const QString kOutputSoundUndecodableReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "输出文件的声音无法解码"));
// The encoder ends as if all went well when it cannot read on, and when it cannot keep the picture's
// timing: the output alone cannot tell the two apart.
inline const QString kShortOutputReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "输出文件比源文件短，源文件可能已损坏或不完整"));
// The sound came through whole, the picture did not: the encoder lost the picture's timing.
inline const QString kPictureShorterThanSoundReason =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "输出文件的画面比声音短"));

// How many of a tool's last lines the details keep.
inline constexpr int kDetailLines = 6;

// Why a step failed, from how its tool ended and what it printed last. `output` is the file the
// step was to write (empty for a step that writes none).
FileFailure ToolFailure(const ToolResult &result, const ToolCommand &command, const QString &output);

// One tool run for the details of a file: its command line (paths quoted), how it ended and the last
// lines it printed.
QString ToolTranscript(const ToolCommand &command, const ToolResult &result);
