#pragma once

#include "engine/progressparser.h"

#include <QMetaType>

#include <optional>
#include <vector>

// How far a batch is, as the status line, the window's title and the tray tell it (in words:
// BatchProgressText, language/batchtext.h).
struct BatchProgress {
    int filePercent = 0;  // the encoder's percent of the file it converts
    int fileNumber = 0;   // the file's place among the batch's files, from 1
    int fileCount = 0;    // how many files the batch converts
    int batchPercent = 0; // of the whole batch, by the files' lengths where they are known
    int secondsLeft = -1; // for the whole batch; -1 until the speed is steady
    double speed = -1;    // seconds of source encoded per second; -1 until steady
};
Q_DECLARE_METATYPE(BatchProgress)

// Works out a BatchProgress from what the batch is told: the files' lengths as the prober found them
// (0: unknown), the encoders' positions, and the time on a monotonic clock in milliseconds. Several
// files may convert at once; each is known by its number in the batch. The speed is the batch's so
// far, seconds of source per second of conversion (the passes after the encoder included, files
// side by side adding up), so it holds from one file to the next and the time left allows for the
// passes; time paused, and time with no file converting, does not count. The file shown is the
// oldest of those converting.
class BatchProgressMeter {
public:
    // A new batch.
    void reset();
    // File `number` of `count` starts; `seconds` is its length, `secondsAfter` the length of the
    // files still to come after it, -1 when one of them has none known.
    void startFile(int number, int count, double seconds, double secondsAfter, qint64 nowMs);
    // The encoder runs again for the file, from its start: what it encoded before is lost.
    void restartFile(int number);
    void encoderRead(int number, int percent, const EncoderPosition &position);
    // The file is done with, converted or not: its length counts as behind the batch.
    void finishFile(int number, qint64 nowMs);
    void pause(qint64 nowMs);
    void resume(qint64 nowMs);

    BatchProgress progress(qint64 nowMs) const;

    // The speed is taken as steady once the encoders have run this long and encoded this much of
    // the source (or a tenth of a shorter batch): a tool's first seconds go to starting up, and a
    // speed of a few pictures would promise hours.
    static constexpr qint64 kSteadyAfterMs = 3000;
    static constexpr double kSteadyAfterSeconds = 1;

private:
    struct FileInFlight {
        int number = 0;
        double seconds = 0;  // its length; 0 when unknown
        double position = 0; // the encoder's position in it
        int percent = 0;
        std::optional<int> minutesLeft; // the encoder's own guess
    };
    FileInFlight *fileNumbered(int number);
    qint64 runningMs(qint64 nowMs) const;
    void bankRunningTime(qint64 nowMs);

    std::vector<FileInFlight> m_files; // in the order they started
    int m_fileCount = 0;
    int m_lastNumber = 0; // shown while no file converts
    int m_lastPercent = 0;
    int m_doneFiles = 0;
    double m_doneSeconds = 0;  // lengths of the files behind the batch
    double m_afterSeconds = 0; // lengths of the files after the last one started
    bool m_afterLengthsKnown = true;
    bool m_doneLengthsKnown = true;
    double m_encodedBefore = 0; // seconds of source the files behind the batch held
    bool m_paused = false;
    qint64 m_runStartMs = -1; // -1: no file converts, or the batch is paused
    qint64 m_runMsBanked = 0; // the time files converted before that
};
