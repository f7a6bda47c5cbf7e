#pragma once

#include "engine/outputlines.h"
#include "engine/toolcommand.h"
#include "engine/toolrunner.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// What the prober told of one file: the four texts of its row in the source list.
struct ProbeResult {
    QString duration;         // "00:12:05"; empty: the prober gave no length, and the file is refused
    QString codec;            // the video format as the prober prints it ("H264", "XVID"), or the name of
                              // one of its MPEG numbers ("0x10000002" is "MPEG-2")
    QString frameSize;        // "640x480", as the picture is shown: a picture stored on its side is
                              // turned upright (`rotation`)
    QString frameRate;        // "25.000"
    double seconds = -1;      // the length as the prober gives it, unrounded; -1 when it gave none
    QString audioFormat = {}; // the sound's format tag; empty for a file without sound
    QString container = {};   // the prober's reader of the file ("avi", "lavfpref", "mkv")
    int rotation = 0;         // degrees clockwise the stored picture is turned to be shown: 0, 90,
                              // 180 or 270
    // Of a file with several picture streams, the one every tool reads (counted from 0 among them,
    // "-map 0:v:N"): the row's picture texts are its own.
    int videoStream = 0;
    // The pictures come at a rate that varies, and a constant-rate encode left to itself would take
    // a slower one (the opening's) and drop pictures: `frameRate` is their average over the file,
    // which the one-run type takes for "source".
    bool needsAverageRate = false;

    bool accepted() const { return !duration.isEmpty(); }
    // Only a probe that found a picture tells the sound apart: a file that was never probed may
    // well hold some.
    bool hasSound() const { return codec.isEmpty() || !audioFormat.isEmpty(); }
};

// "%02d:%02d:%02d" of hours, minutes and seconds; the hours are not limited to two digits.
QString FormatDuration(int seconds);
// A length as the row shows it: FormatDuration of its whole seconds, and for a clip shorter than a
// second, its hundredths ("00:00:00.09"), so that it does not read as no length at all.
QString DurationText(double seconds);

// Takes the prober's "ID_" lines out of one piece of its output into the result. Each line is
// tested for the keys in turn; a found key's value (what follows the first "=") is what the later
// tests look at. `probeSize` carries the width until its height comes.
void ParseProbeOutput(QStringView text, ProbeResult &result, QString &probeSize);

// Feeds the prober's output chunk by chunk: a line cut in two by a read is parsed whole.
class ProbeOutputReader {
public:
    void feed(QByteArrayView chunk);
    void finish();
    const ProbeResult &result() const { return m_result; }

private:
    void parseLines(QByteArrayView lines);

    OutputLines m_lines;
    // A byte-order mark is dropped only at the very start of the output, wherever the reads end.
    bool m_startParsed = false;
    QString m_probeSize;
    ProbeResult m_result;
};

// The prober in its identify mode, with no picture and no sound; it decodes nothing.
ToolCommand ProbeCommand(const QString &toolDir, const QString &sourceFile);

// The prober does not read a picture's display matrix, and of several picture streams describes
// one of its own choosing: the muxer reads the header (and where it counts no pictures, the first
// packets) as the other tools do.
ToolCommand OrientationCommand(const QString &toolDir, const QString &sourceFile);

// Takes the muxer's whole answer to OrientationCommand into the result: the rotation (never for an
// AVI), and the frame size as shown; of several picture streams, the one the tools read, with its
// size and format; the average frame rate and whether the rate varies; and the length, where the
// prober's is under a second (a transport stream's it gives as 0). An answer that does not begin
// with the rotation's line leaves the result as it was.
void ApplyOrientationOutput(QByteArrayView output, ProbeResult &result);

// A prober that has not ended after this long is killed and the file refused: some malformed
// files make it spin forever.
inline constexpr int kProbeTimeLimitMs = 10000;

enum class ProbeVerdict {
    Accepted,       // the prober gave a length
    Refused,        // no length (or the prober hung and was ended)
    ToolNotStarted, // the prober could not be started: the file is listed without its details
};

// Why the probe refused a file.
enum class ProbeRefusal {
    None,
    NoLength,    // the prober gave no length
    TookTooLong, // the prober hung and was ended
    // The prober gave no length worth the name (under a second), and the muxer cannot open the
    // file: one cut short before its index, which the prober may take for something else entirely
    // (an MP4 for DV of 0.03 s).
    Unreadable,
};

// One probe of one file, without blocking the caller: `finished` comes when the prober has ended,
// and for a file with a picture, the muxer after it has said how the picture is turned (a muxer
// that cannot tell leaves the picture as stored). The prober echoes the file's name among its "ID_" lines; a name that holds a line break could
// forge lines of its own ("ID_LENGTH=3600"), so such a file is probed through a private link whose
// name holds none.
class ProbeRun : public QObject {
    Q_OBJECT
public:
    ProbeRun(const QString &toolDir, const QString &sourceFile, QObject *parent = nullptr,
             int timeLimitMs = kProbeTimeLimitMs);

    void start();
    // Blocks until the verdict (for the command line); works without an event loop.
    void waitForFinished();

    bool isFinished() const { return m_finished; }
    ProbeVerdict verdict() const { return m_verdict; }
    ProbeRefusal refusal() const { return m_refusal; }
    const ProbeResult &result() const { return m_result; }

signals:
    void finished(ProbeVerdict verdict, const ProbeResult &result);

private:
    void concludeProbe(const ToolResult &toolResult);
    void startOrientation();
    void conclude();

    std::unique_ptr<QTemporaryDir> m_linkFolder; // the private link for a name the prober would echo
    QString m_toolDir;
    QString m_probedName;
    int m_timeLimitMs;
    QByteArray m_orientationOutput;
    ProbeOutputReader m_reader;
    ProbeResult m_result;
    ProbeVerdict m_verdict = ProbeVerdict::Refused;
    ProbeRefusal m_refusal = ProbeRefusal::None;
    bool m_finished = false;
    // Last, so that they go first: a run ended by its destructor waits for its tool, and nothing it
    // could still hand on may outlive what it is handed to.
    std::unique_ptr<ToolRun> m_run;
    std::unique_ptr<ToolRun> m_orientationRun;
};

// Probes one file to its verdict, blocking.
ProbeVerdict ProbeSourceFile(const QString &toolDir, const QString &sourceFile, ProbeResult &result,
                             int timeLimitMs = kProbeTimeLimitMs);
