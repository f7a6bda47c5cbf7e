#include "engine/batchprogress.h"

#include "language/uitext.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

} // namespace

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

QString BatchSummaryText(bool stopped, int succeeded, int failed)
{
    // Whole sentences, so that a translation can order them as its language needs.
    static const char *const kTexts[2][2] = {
        {QT_TRANSLATE_NOOP("Zepora", "转换完成：%1 个成功"),
         QT_TRANSLATE_NOOP("Zepora", "转换完成：%1 个成功，%2 个失败")},
        {QT_TRANSLATE_NOOP("Zepora", "已经停止：%1 个成功"),
         QT_TRANSLATE_NOOP("Zepora", "已经停止：%1 个成功，%2 个失败")},
    };
    const QString text = UiText(kTexts[stopped ? 1 : 0][failed > 0 ? 1 : 0]).arg(succeeded);
    return failed > 0 ? text.arg(failed) : text;
}

void BatchProgressMeter::reset() { *this = BatchProgressMeter(); }

void BatchProgressMeter::startFile(int number, int count, double seconds, double secondsAfter,
                                   qint64 nowMs)
{
    m_shown.fileNumber = number;
    m_shown.fileCount = count;
    m_shown.filePercent = 0;
    m_fileSeconds = std::max(seconds, 0.0);
    m_afterSeconds = std::max(secondsAfter, 0.0);
    m_lengthsKnown = m_doneLengthsKnown && seconds > 0 && secondsAfter >= 0;
    m_position = 0;
    m_minutesLeft.reset();
    m_runMsBanked = 0;
    m_runStartMs = nowMs;
}

void BatchProgressMeter::restartFile()
{
    m_position = 0;
    m_minutesLeft.reset();
    m_shown.filePercent = 0;
}

void BatchProgressMeter::encoderRead(int percent, const EncoderPosition &position)
{
    m_shown.filePercent = percent;
    if (position.seconds)
        m_position = m_fileSeconds > 0 ? std::min(*position.seconds, m_fileSeconds) : *position.seconds;
    if (position.minutesLeft)
        m_minutesLeft = position.minutesLeft;
}

void BatchProgressMeter::finishFile(qint64 nowMs)
{
    // A file that converted to its end was encoded whole, whatever the encoder's last status line said.
    m_encodedBefore += std::max(m_position, m_fileSeconds);
    m_encodingMsBefore += runningMs(nowMs);
    m_doneSeconds += m_fileSeconds;
    m_doneLengthsKnown = m_doneLengthsKnown && m_fileSeconds > 0;
    m_fileSeconds = 0;
    m_position = 0;
    m_runStartMs = -1;
    m_runMsBanked = 0;
}

void BatchProgressMeter::pause(qint64 nowMs)
{
    if (m_runStartMs < 0)
        return;
    m_runMsBanked += nowMs - m_runStartMs;
    m_runStartMs = -1;
}

void BatchProgressMeter::resume(qint64 nowMs)
{
    if (m_runStartMs < 0 && m_shown.fileNumber > 0)
        m_runStartMs = nowMs;
}

qint64 BatchProgressMeter::runningMs(qint64 nowMs) const
{
    return m_runMsBanked + (m_runStartMs >= 0 ? nowMs - m_runStartMs : 0);
}

BatchProgress BatchProgressMeter::progress(qint64 nowMs) const
{
    BatchProgress shown = m_shown;
    const double total = m_doneSeconds + m_fileSeconds + m_afterSeconds;
    if (m_lengthsKnown && total > 0)
        shown.batchPercent = int((m_doneSeconds + m_position) * 100 / total);
    else if (shown.fileCount > 0)
        shown.batchPercent = ((shown.fileNumber - 1) * 100 + shown.filePercent) / shown.fileCount;
    shown.batchPercent = std::clamp(shown.batchPercent, 0, 100);

    const double encoded = m_encodedBefore + m_position;
    const qint64 elapsedMs = m_encodingMsBefore + runningMs(nowMs);
    if (elapsedMs < kSteadyAfterMs || encoded <= 0)
        return shown;
    shown.speed = encoded * 1000 / double(elapsedMs);
    // The current file by its length, or by the encoder's own guess when its length is unknown.
    const double fileLeft = m_fileSeconds > 0 ? (m_fileSeconds - m_position) / shown.speed
                            : m_minutesLeft   ? *m_minutesLeft * kSecondsPerMinute
                                              : 0;
    shown.secondsLeft = int(std::lround(std::max(fileLeft, 0.0) + m_afterSeconds / shown.speed));
    return shown;
}
