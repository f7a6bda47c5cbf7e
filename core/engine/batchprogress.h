#pragma once

#include "engine/progressparser.h"

#include <QMetaType>
#include <QString>

// How far a batch is, as the status line, the window's title and the tray tell it.
struct BatchProgress {
    int filePercent = 0;  // the encoder's percent of the file it converts
    int fileNumber = 0;   // the file's place among the batch's files, from 1
    int fileCount = 0;    // how many files the batch converts
    int batchPercent = 0; // of the whole batch, by the files' lengths where they are known
    int secondsLeft = -1; // for the whole batch; -1 until the speed is steady
    double speed = -1;    // seconds of source encoded per second; -1 until steady
};
Q_DECLARE_METATYPE(BatchProgress)

// "转换中... 42%  第 2/5 个文件  剩余 01:23  速度 3.1x"; "--:--" and "--" until the speed is steady.
QString BatchProgressText(const BatchProgress &progress);
// "01:23", or "1:02:03" from an hour on.
QString ClockText(int seconds);

// The end of a batch in one line: "转换完成：4 个成功，1 个失败", "已经停止：2 个成功".
QString BatchSummaryText(bool stopped, int succeeded, int failed);

// Works out a BatchProgress from what the batch is told: the files' lengths as the prober found them
// (0: unknown), the encoder's positions, and the time on a monotonic clock in milliseconds. The
// speed is the batch's so far, seconds of source per second of the files' whole conversions (the
// passes after the encoder included), so it holds from one file to the next and the time left
// allows for the passes; time paused does not count.
class BatchProgressMeter {
public:
    // A new batch.
    void reset();
    // File `number` of `count` starts; `seconds` is its length, `secondsAfter` the length of the
    // files still to come after it, -1 when one of them has none known.
    void startFile(int number, int count, double seconds, double secondsAfter, qint64 nowMs);
    // The encoder runs again for the same file, from its start: what it encoded before is lost.
    void restartFile();
    void encoderRead(int percent, const EncoderPosition &position);
    // The file is done with, converted or not: its length counts as behind the batch.
    void finishFile(qint64 nowMs);
    void pause(qint64 nowMs);
    void resume(qint64 nowMs);

    BatchProgress progress(qint64 nowMs) const;

    // The speed is taken as steady once the encoders have run this long.
    static constexpr qint64 kSteadyAfterMs = 3000;

private:
    qint64 runningMs(qint64 nowMs) const;

    BatchProgress m_shown;
    double m_doneSeconds = 0;  // lengths of the files behind the batch
    double m_fileSeconds = 0;  // length of the current file
    double m_afterSeconds = 0; // lengths of the files after it
    bool m_doneLengthsKnown = true;
    bool m_lengthsKnown = true; // every file's length is known: the batch percent goes by them
    double m_position = 0;      // the encoder's position in the current file
    std::optional<int> m_minutesLeft;
    double m_encodedBefore = 0;    // seconds of source the files behind the batch held
    qint64 m_encodingMsBefore = 0; // and the time their conversions took
    qint64 m_runStartMs = -1;      // -1: no file converts, or it is paused
    qint64 m_runMsBanked = 0;      // the current file's time before its last pause
};
