#pragma once

#include "queue/sourcequeue.h"

#include <QString>

#include <vector>

// The user's words for the queue, made where they are shown: the list's status column, the details
// view, the status line and zepora-cli all read them here. The queue itself keeps values only: a
// row's SourceStatus and percent, a QueueNotice, a RefusalReason.

// The status column's texts, untranslated.
inline const QString kWaitingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "待转换"));
inline const QString kConvertingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换中..."));
inline const QString kFinishedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换完成"));
inline const QString kFailedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换失败"));
inline const QString kStoppedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "已经停止"));
inline const QString kMissingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "文件已不存在"));
inline const QString kWarnedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "完成(有警告)"));
// The row of a file that converts while the batch is paused.
inline const QString kPausedRowText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "已暂停"));

// What an add says on the status line, untranslated.
inline const QString kAddingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "【提示】正在添加视频文件"));
inline const QString kDuplicateText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "【提示】该文件已经添加，请勿重复添加"));
inline const QString kInvalidText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "【提示】该视频文件无效，无法添加"));

// The status column's text of a status, untranslated.
QString StatusText(SourceStatus status);
// The status column's text of an entry in the user's language: its status, or while it converts how
// far it is ("转换中 42%").
QString StatusTextOf(const SourceEntry &entry);

// Once every file of an add of several (or of a folder) has had its probe.
QString AddedSummaryText(int added, int notAdded);
// What the queue's notice says on the status line, in the user's language; empty for none.
QString QueueNoticeText(const QueueNotice &notice);
// A file not taken in, as the status line and zepora-cli say it, in the user's language: listed
// already, or not a video that can be added.
QString RefusedText(RefusalReason reason);
// The reason in the user's words, as the list of files not added gives it.
QString RefusalReasonText(RefusalReason reason);
// The files not added, one a line with its reason; empty for none.
QString RefusalsText(const std::vector<Refusal> &refusals);
