#pragma once

#include <QString>

// Where a queued file stands. The list shows each as the text beside it.
enum class SourceStatus {
    Waiting,         // not converted yet
    Converting,      // its tools run now
    Done,            // converted: the final file is there
    Failed,          // its conversion failed; the entry keeps the reason
    Stopped,         // the batch was stopped while it converted
    Missing,         // kept from an earlier run, and no longer where it was
    DoneWithWarning, // converted, and the entry keeps the warning
};

inline const QString kWaitingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "待转换"));
inline const QString kConvertingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换中..."));
inline const QString kFinishedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换完成"));
inline const QString kFailedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换失败"));
inline const QString kStoppedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "已经停止"));
inline const QString kMissingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "文件已不存在"));
inline const QString kWarnedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "完成(有警告)"));

// The final file is there.
inline bool IsConverted(SourceStatus status)
{
    return status == SourceStatus::Done || status == SourceStatus::DoneWithWarning;
}

// The status column's text.
inline QString StatusText(SourceStatus status)
{
    switch (status) {
    case SourceStatus::Stopped: return kStoppedText;
    case SourceStatus::Converting: return kConvertingText;
    case SourceStatus::Done: return kFinishedText;
    case SourceStatus::Failed: return kFailedText;
    case SourceStatus::Missing: return kMissingText;
    case SourceStatus::DoneWithWarning: return kWarnedText;
    case SourceStatus::Waiting: break;
    }
    return kWaitingText;
}
