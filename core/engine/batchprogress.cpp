/*
 * Measures how far a batch of conversions is and words it for display. BatchProgressMeter keeps
 * the files in flight in a list and folds each finished one into running totals, while a clock
 * counts only the time in which a file converts and the batch is not paused. Calling progress
 * combines the totals, the files in flight and the length still to come into percentages, a speed
 * and a time left, without changing the meter. The text functions turn such figures into
 * translated lines.
 */
#include "engine/batchprogress.h"

#include "language/uitext.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

} // namespace

// For 3723 seconds: 1 hour, 123 seconds over, so 2 minutes and 3 seconds, shown as "1:02:03".
// Hours are not padded, and are left out when 0.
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
    // Each call fills the lowest-numbered marker left, so the calls must follow the markers'
    // numbers; a translation may still place them in another order.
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
    // The failed count is %2 or %3 depending on whether warnings are told. Filling the lowest
    // marker left serves both: with no warnings, 4 succeeded and 1 failed fill %1 and %2.
    QString text = UiText(kTexts[stopped ? 1 : 0][warned > 0 ? 1 : 0][failed > 0 ? 1 : 0]).arg(succeeded);
    if (warned > 0)
        text = text.arg(warned);
    return failed > 0 ? text.arg(failed) : text;
}

void BatchProgressMeter::reset() { *this = BatchProgressMeter(); }

// The pointer holds only until a file is added to or erased from the list; null for a number not
// in flight.
BatchProgressMeter::FileInFlight *BatchProgressMeter::fileNumbered(int number)
{
    const auto file = std::ranges::find(m_files, number, &FileInFlight::number);
    return file == m_files.end() ? nullptr : &*file;
}

void BatchProgressMeter::startFile(int number, int count, double seconds, double secondsAfter,
                                   qint64 nowMs)
{
    // Must be asked before the file joins the list: the clock starts with the first file in
    // flight, and a file joining others leaves it running. During a pause, resume starts it
    // instead.
    if (m_files.empty() && !m_paused)
        m_runStartMs = nowMs;
    FileInFlight file;
    file.number = number;
    file.seconds = std::max(seconds, 0.0);
    m_files.push_back(file);
    m_fileCount = count;
    // Replaces the earlier figure rather than adding to it, as each start tells anew what is still
    // to come. An unknown length of -1 counts as 0 and clears the flag below.
    m_afterSeconds = std::max(secondsAfter, 0.0);
    m_afterLengthsKnown = secondsAfter >= 0;
}

// The time already run stays on the clock, so the lost work lowers the speed.
void BatchProgressMeter::restartFile(int number)
{
    if (FileInFlight *file = fileNumbered(number)) {
        file->position = 0;
        file->percent = 0;
        file->minutesLeft.reset();
    }
}

void BatchProgressMeter::encoderRead(int number, int percent, const EncoderPosition &position)
{
    FileInFlight *file = fileNumbered(number);
    if (!file)
        return;
    file->percent = percent;
    // Held to a known length, so that the time left cannot go negative: 130 read in a file of 120
    // seconds counts as 120.
    if (position.seconds)
        file->position =
            file->seconds > 0 ? std::min(*position.seconds, file->seconds) : *position.seconds;
    if (position.minutesLeft)
        file->minutesLeft = position.minutesLeft;
}

void BatchProgressMeter::finishFile(int number, qint64 nowMs)
{
    const auto file = std::ranges::find(m_files, number, &FileInFlight::number);
    // A second call for the same file finds nothing and so counts nothing twice.
    if (file == m_files.end())
        return;
    // A file that converted to its end was encoded whole, whatever the encoder's last status line said.
    m_encodedBefore += std::max(file->position, file->seconds);
    m_doneSeconds += file->seconds;
    // One file of unknown length makes the batch percent go by file counts until the next reset.
    m_doneLengthsKnown = m_doneLengthsKnown && file->seconds > 0;
    ++m_doneFiles;
    m_lastNumber = file->number;
    m_lastPercent = file->percent;
    m_files.erase(file);
    // The clock stops only when the last file in flight is gone.
    if (m_files.empty())
        bankRunningTime(nowMs);
}

void BatchProgressMeter::pause(qint64 nowMs)
{
    // The flag also keeps a file started during the pause from starting the clock.
    m_paused = true;
    bankRunningTime(nowMs);
}

void BatchProgressMeter::resume(qint64 nowMs)
{
    m_paused = false;
    // A clock already running is left alone, so a needless resume loses no time.
    if (m_runStartMs < 0 && !m_files.empty())
        m_runStartMs = nowMs;
}

void BatchProgressMeter::bankRunningTime(qint64 nowMs)
{
    // Makes a repeated call harmless, such as when the last file finishes during a pause.
    if (m_runStartMs < 0)
        return;
    m_runMsBanked += nowMs - m_runStartMs;
    m_runStartMs = -1;
}

qint64 BatchProgressMeter::runningMs(qint64 nowMs) const
{
    return m_runMsBanked + (m_runStartMs >= 0 ? nowMs - m_runStartMs : 0);
}

BatchProgress BatchProgressMeter::progress(qint64 nowMs) const
{
    BatchProgress shown;
    shown.fileCount = m_fileCount;
    shown.fileNumber = m_files.empty() ? m_lastNumber : m_files.front().number;
    shown.filePercent = m_files.empty() ? m_lastPercent : m_files.front().percent;

    double inFlightSeconds = 0;
    double positions = 0;
    int percents = 0;
    bool lengthsKnown = m_doneLengthsKnown && m_afterLengthsKnown;
    for (const FileInFlight &file : m_files) {
        inFlightSeconds += file.seconds;
        positions += file.position;
        percents += file.percent;
        lengthsKnown = lengthsKnown && file.seconds > 0;
    }
    const double total = m_doneSeconds + inFlightSeconds + m_afterSeconds;
    // With 60 seconds done, 30 reached in a file of 120 and 120 to come, this gives 90 of 300, or
    // 30 percent. By counts, one file done and one at 50 percent, out of 4, give 150 / 4, or 37.
    if (lengthsKnown && total > 0)
        shown.batchPercent = int((m_doneSeconds + positions) * 100 / total);
    else if (shown.fileCount > 0)
        shown.batchPercent = (m_doneFiles * 100 + percents) / shown.fileCount;
    shown.batchPercent = std::clamp(shown.batchPercent, 0, 100);

    const double encoded = m_encodedBefore + positions;
    const qint64 elapsedMs = runningMs(nowMs);
    // Leaves speed and time left at -1, and keeps the divisions below from a speed of 0.
    if (elapsedMs < kSteadyAfterMs || encoded <= 0)
        return shown;
    // 90 seconds encoded in 30000 ms give 3.0.
    shown.speed = encoded * 1000 / double(elapsedMs);
    // The files converting by their lengths, or by the encoder's own guess when a length is unknown.
    double filesLeft = 0;
    // The speed is that of all files together, so the remainders of files side by side are added
    // up. A file with neither a length nor a guess adds nothing.
    for (const FileInFlight &file : m_files)
        filesLeft += file.seconds > 0   ? (file.seconds - file.position) / shown.speed
                     : file.minutesLeft ? *file.minutesLeft * kSecondsPerMinute
                                        : 0;
    shown.secondsLeft = int(std::lround(std::max(filesLeft, 0.0) + m_afterSeconds / shown.speed));
    return shown;
}
