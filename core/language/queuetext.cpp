/*
 * Words the state of the file list: a row's status, the notice about files being added, and the
 * reasons why some were refused. A status is first chosen as a fixed text and then passed through
 * UiText, while a converting row may replace it with something more exact. Refusals have a short
 * form for the notice and a longer one, with the path, for the details.
 */
#include "language/queuetext.h"

#include "language/uitext.h"

#include <QStringList>

QString StatusText(SourceStatus status)
{
    // Gives the constant without UiText; StatusTextOf translates it. Waiting leaves the switch, so
    // a value outside the named ones reads as waiting too. With no default, a compiler can warn
    // about a status added without a case.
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

QString StatusTextOf(const SourceEntry &entry)
{
    // Tested before the percentage, or a paused row with a known percent would still read as
    // converting. A negative percent falls through to the plain status, while 0 is shown as 0%.
    if (entry.status == SourceStatus::Converting && entry.paused)
        return UiText(kPausedRowText);
    if (entry.status == SourceStatus::Converting && entry.percent >= 0)
        return UiText(QT_TRANSLATE_NOOP("Zepora", "转换中 %1%")).arg(entry.percent);
    return UiText(StatusText(entry.status));
}

QString AddedSummaryText(int added, int notAdded)
{
    return UiText(QT_TRANSLATE_NOOP("Zepora", "已添加 %1 个文件，%2 个无法添加")).arg(added).arg(notAdded);
}

QString QueueNoticeText(const QueueNotice &notice)
{
    switch (notice.kind) {
    case QueueNotice::Kind::Adding: return UiText(kAddingText);
    case QueueNotice::Kind::Refused: return RefusedText(notice.reason);
    case QueueNotice::Kind::Added: return AddedSummaryText(notice.added, notice.notAdded);
    case QueueNotice::Kind::None: break;
    }
    return {};
}

QString RefusedText(RefusalReason reason)
{
    // The short form tells apart only a duplicate; the other reasons share one text, and
    // RefusalReasonText gives the exact one.
    return UiText(reason == RefusalReason::AlreadyListed ? kDuplicateText : kInvalidText);
}

QString RefusalReasonText(RefusalReason reason)
{
    switch (reason) {
    case RefusalReason::AlreadyListed: return UiText(QT_TRANSLATE_NOOP("Zepora", "已经在列表中"));
    case RefusalReason::NameUnreachable: return UiText(QT_TRANSLATE_NOOP("Zepora", "无法打开这个文件名"));
    case RefusalReason::NoLength:
        return UiText(QT_TRANSLATE_NOOP("Zepora", "读不出播放时间，不是能转换的视频文件"));
    case RefusalReason::TookTooLong: return UiText(QT_TRANSLATE_NOOP("Zepora", "检查文件超时"));
    case RefusalReason::Unreadable: return UiText(QT_TRANSLATE_NOOP("Zepora", "文件不完整或已损坏"));
    }
    return {};
}

QString RefusalsText(const std::vector<Refusal> &refusals)
{
    QStringList lines;
    // Path and reason go in with one arg() call, so a "%2" inside a file's name stays as it is.
    // Two calls in a row would take it for a marker and put the reason into the name.
    for (const Refusal &refusal : refusals)
        lines << UiText(QT_TRANSLATE_NOOP("Zepora", "%1：%2"))
                     .arg(refusal.path, RefusalReasonText(refusal.reason));
    return lines.join(QLatin1Char('\n'));
}
