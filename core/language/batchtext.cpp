/*
 * Puts a batch's plain numbers into the user's words, for its progress while it runs and for its
 * results at the end. A sentence is fetched through UiText first and filled with arg() afterwards,
 * so a translation can place the numbers where it needs them. The progress text asks for a clock
 * time only when the time left is not negative.
 */
#include "language/batchtext.h"

#include "language/uitext.h"

namespace {

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

} // namespace

// 83 has no full hour, so it gives 83 / 60 = 1 and 83 % 60 = 3, "01:23". Hours are neither padded
// nor wrapped into days: 90000 is "25:00:00".
QString ClockText(int seconds)
{
    const int hours = seconds / kSecondsPerHour;
    const int minutes = seconds % kSecondsPerHour / kSecondsPerMinute;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(minutes, 2, 10, QLatin1Char('0'))
                                          .arg(seconds % kSecondsPerMinute, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutesAndSeconds) : minutesAndSeconds;
}

QString BatchProgressText(const BatchProgress &progress)
{
    const QString left =
        progress.secondsLeft < 0 ? QStringLiteral("--:--") : ClockText(progress.secondsLeft);
    const QString speed =
        progress.speed < 0 ? QStringLiteral("--") : QStringLiteral("%1x").arg(progress.speed, 0, 'f', 1);
    return UiText(QT_TRANSLATE_NOOP("Zepora", "转换中... %1%  第 %2/%3 个文件  剩余 %4  速度 %5"))
        .arg(progress.filePercent)
        .arg(progress.fileNumber)
        .arg(progress.fileCount)
        .arg(left, speed);
}

QString BatchSummaryText(bool stopped, int succeeded, int failed, int warned)
{
    // Whole sentences, so that a translation can order them as its language needs; by stopped, by
    // warned, by failed.
    static const char *const kTexts[2][2][2] = {
        {{QT_TRANSLATE_NOOP("Zepora", "转换完成：%1 个成功"),
          QT_TRANSLATE_NOOP("Zepora", "转换完成：%1 个成功，%2 个失败")},
         {QT_TRANSLATE_NOOP("Zepora", "转换完成：%1 个成功，%2 个有警告"),
          QT_TRANSLATE_NOOP("Zepora", "转换完成：%1 个成功，%2 个有警告，%3 个失败")}},
        {{QT_TRANSLATE_NOOP("Zepora", "已经停止：%1 个成功"),
          QT_TRANSLATE_NOOP("Zepora", "已经停止：%1 个成功，%2 个失败")},
         {QT_TRANSLATE_NOOP("Zepora", "已经停止：%1 个成功，%2 个有警告"),
          QT_TRANSLATE_NOOP("Zepora", "已经停止：%1 个成功，%2 个有警告，%3 个失败")}},
    };
    // arg() fills the lowest marker still left, so the order must stay succeeded, warned, failed.
    // With 3, 0 and 1 the text has no warning part and failed takes %2; with a warning it takes
    // %3.
    QString text = UiText(kTexts[stopped ? 1 : 0][warned > 0 ? 1 : 0][failed > 0 ? 1 : 0]).arg(succeeded);
    if (warned > 0)
        text = text.arg(warned);
    return failed > 0 ? text.arg(failed) : text;
}
