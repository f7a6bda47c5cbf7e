/*
 * Measures how far a batch has come, how fast it runs and how long it still needs. Calls about
 * each file's start, encoder status and end update the files in flight and the sums for those
 * behind and ahead; progress only reads them. One clock serves the whole batch: it runs while at
 * least one file converts and the batch is not paused, and its finished stretches are banked. The
 * caller supplies the time, which must not run backwards.
 */
#include "engine/batchprogress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSecondsPerMinute = 60;

} // namespace

void BatchProgressMeter::reset() { *this = BatchProgressMeter(); }

BatchProgressMeter::FileInFlight *BatchProgressMeter::fileNumbered(int number)
{
    const auto file = std::ranges::find(m_files, number, &FileInFlight::number);
    return file == m_files.end() ? nullptr : &*file;
}

void BatchProgressMeter::startFile(int number, int count, double seconds, double secondsAfter,
                                   qint64 nowMs)
{
    // Only the first file starts the clock; one that joins others finds it running. During a pause
    // it stays stopped, and resume starts it.
    if (m_files.empty() && !m_paused)
        m_runStartMs = nowMs;
    FileInFlight file;
    file.number = number;
    file.seconds = std::max(seconds, 0.0);
    m_files.push_back(file);
    m_fileCount = count;
    m_afterSeconds = std::max(secondsAfter, 0.0);
    m_afterLengthsKnown = secondsAfter >= 0;
}

void BatchProgressMeter::restartFile(int number)
{
    if (FileInFlight *file = fileNumbered(number)) {
        // The time already spent stays counted, so the speed falls to what the batch has really
        // achieved.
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
    // Held at a known length, so the time left for the file cannot fall below 0. A status without
    // a position or a guess keeps the earlier one.
    if (position.seconds)
        file->position =
            file->seconds > 0 ? std::min(*position.seconds, file->seconds) : *position.seconds;
    if (position.minutesLeft)
        file->minutesLeft = position.minutesLeft;
}

void BatchProgressMeter::finishFile(int number, qint64 nowMs)
{
    const auto file = std::ranges::find(m_files, number, &FileInFlight::number);
    if (file == m_files.end())
        return;
    // A file that converted to its end was encoded whole, whatever the encoder's last status line said.
    m_encodedBefore += std::max(file->position, file->seconds);
    m_doneSeconds += file->seconds;
    // One file of unknown length turns this off until reset; progress then counts files instead of
    // seconds.
    m_doneLengthsKnown = m_doneLengthsKnown && file->seconds > 0;
    ++m_doneFiles;
    m_lastNumber = file->number;
    m_lastPercent = file->percent;
    m_files.erase(file);
    if (m_files.empty())
        bankRunningTime(nowMs);
}

void BatchProgressMeter::pause(qint64 nowMs)
{
    m_paused = true;
    bankRunningTime(nowMs);
}

void BatchProgressMeter::resume(qint64 nowMs)
{
    m_paused = false;
    if (m_runStartMs < 0 && !m_files.empty())
        m_runStartMs = nowMs;
}

void BatchProgressMeter::bankRunningTime(qint64 nowMs)
{
    // Also reached with the clock stopped, as when the last file ends during a pause; the -1 keeps
    // that time from being counted twice.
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
    // With 60 s done, a file of 120 s at 30 s and 20 s to come, this gives 90 * 100 / 200 = 45. By
    // files, 1 done of 4 and two in flight at 50 and 30 percent give (100 + 80) / 4 = 45.
    if (lengthsKnown && total > 0)
        shown.batchPercent = int((m_doneSeconds + positions) * 100 / total);
    else if (shown.fileCount > 0)
        shown.batchPercent = (m_doneFiles * 100 + percents) / shown.fileCount;
    shown.batchPercent = std::clamp(shown.batchPercent, 0, 100);

    const double encoded = m_encodedBefore + positions;
    const qint64 elapsedMs = runningMs(nowMs);
    // A batch of short files is steady sooner: a tenth of it will do.
    const double leastEncoded =
        lengthsKnown && total > 0 ? std::min(kSteadyAfterSeconds, total / 10) : kSteadyAfterSeconds;
    if (elapsedMs < kSteadyAfterMs || encoded < leastEncoded || encoded <= 0)
        return shown;
    // 90 s encoded in 45000 ms is a speed of 2; the 90 s left in the file above then take 45 s and
    // the 20 s to come 10 s, so 55 are shown.
    shown.speed = encoded * 1000 / double(elapsedMs);
    // The files converting by their lengths, or by the encoder's own guess when a length is unknown.
    double filesLeft = 0;
    // The speed is that of all files together, so what is left of each is added up even when they
    // convert side by side. A file with neither length nor guess adds nothing.
    for (const FileInFlight &file : m_files)
        filesLeft += file.seconds > 0   ? (file.seconds - file.position) / shown.speed
                     : file.minutesLeft ? *file.minutesLeft * kSecondsPerMinute
                                        : 0;
    shown.secondsLeft = int(std::lround(std::max(filesLeft, 0.0) + m_afterSeconds / shown.speed));
    return shown;
}
