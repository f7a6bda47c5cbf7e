#pragma once

#include "engine/clippart.h"
#include "engine/filefailure.h"
#include "engine/outputlines.h"

#include <QByteArrayView>
#include <QString>

// How a finished file is judged before it is called converted. The rules are plain functions of
// what the tools said and what the files hold, so that each can be tested on real tool output.

// A source length the output can be held to: known, and neither a fraction of a second (a single
// picture) nor days long (a broken index gives such lengths).
bool IsPlausibleLength(double seconds);

// The output is held to this share of the source's length; below it, part of the source is missing.
// A new frame rate may drop the last frame or two, which on a clip of a second is more than that
// share: a shortfall of no more than the slack is never taken for a loss.
inline constexpr double kShortestShareOfSource = 0.95;
inline constexpr double kShortfallSlackSeconds = 0.5;

// A length the source's measure found is exact, where a header's may round or run on past its last
// packet: a shortfall of more than a quarter of a short source's measured length is more than the
// frames a new frame rate drops.
inline constexpr double kShortfallShareOfMeasured = 0.25;

// Why an output whose length the prober gave as `outputSeconds` is shorter than its source; empty
// when it is long enough or the source's length cannot be trusted.
QString ShortOutputReason(double sourceSeconds, double outputSeconds,
                          double slackSeconds = kShortfallSlackSeconds);

// Evidence, in the end of what a tool printed, that its output was cut short: the tool said the
// volume was full, or the stream sizes the encoder reports add up to more than the file holds (the
// encoder ends with status 0 when its writes fail, and rewrites a header that claims every frame).
bool ToolSaysOutputIsCutShort(QByteArrayView lastOutput, qint64 outputSize);

// The encoder's summary says it wrote no picture: "Video stream: ... size: 0 bytes".
bool EncoderWroteNoVideo(QByteArrayView lastOutput);

// How long the picture the encoder wrote plays, by its summary ("Video stream: ... 9.080 secs");
// -1 when it gave none.
double EncoderVideoSeconds(QByteArrayView lastOutput);

// What the muxer's check mode (mp4creator -check) found when it read a finished file back.
struct OutputFacts {
    double seconds = -1;      // -1: the file gives no length
    double videoSeconds = -1; // the picture's own length; -1: the file gives none
    int videoFrames = -1;     // pictures decoded from its first seconds; -1: it holds no video stream
    int videoErrors = 0;      // packets of the picture that failed to decode
    double videoStart = 0;    // where in the file the picture begins
    double videoReached = 0;  // how far from its beginning the picture could be read
    double audioSeconds = -1; // the same for the sound
    double audioStart = 0;
    int audioFrames = -1;
    int audioErrors = 0;
};

// How much of a file's start the check decodes (mp4creator's kCheckedSeconds).
inline constexpr double kCheckedSeconds = 3.0;

// Reads the check's "ID_CHECK_" lines chunk by chunk.
class OutputFactsReader {
public:
    void feed(QByteArrayView chunk);
    void finish();
    const OutputFacts &facts() const { return m_facts; }

private:
    void parse(QByteArrayView lines);

    OutputLines m_lines;
    OutputFacts m_facts;
};

// What reading every packet of the source found (mp4creator -measure): how long its picture and its
// sound really last, and whether the file ends before its index or its own structure says it does.
struct SourceMeasure {
    double claimedSeconds = -1; // the length its header claims; -1: none
    double videoSeconds = -1;   // from its first picture's time to its last one's end; -1: none read
    double audioSeconds = -1;   // the same for its sound; -1: no sound
    // When its picture and its sound end, from the file's start; -1: not known (a clock reset).
    double videoEnds = -1;
    double audioEnds = -1;
    // How the reading ended, in the tool's word: "whole", or why the file is cut short.
    QString end;

    bool measured() const { return videoSeconds >= 0; }
    bool cutShort() const { return !end.isEmpty() && end != QLatin1String("whole"); }
};

// Reads the measure's "ID_SOURCE_" lines chunk by chunk.
class SourceMeasureReader {
public:
    void feed(QByteArrayView chunk);
    void finish();
    const SourceMeasure &measure() const { return m_measure; }

private:
    void parse(QByteArrayView lines);

    OutputLines m_lines;
    SourceMeasure m_measure;
};

// The longest picture of any type's frame rates (10 frames/s).
inline constexpr double kLongestFrameSeconds = 0.1;

// What a finished file is held to: a picture always, and sound and length as the source has them.
// Once the source is measured, its picture and its sound are held to what the source really holds;
// until then, or when it cannot be measured, both are held to the length the prober found in its
// header. Of a part, to what the source holds of the part.
struct OutputExpectation {
    OutputExpectation() = default;
    OutputExpectation(double probedSeconds, bool sound) : sourceSeconds(probedSeconds), wantsSound(sound)
    {
    }

    double sourceSeconds = -1; // the prober's length, which the list shows
    bool wantsSound = false;
    SourceMeasure measured;
    qint64 maxBytes = 0; // the size limit the final file must keep; 0: none
    ClipPart part = {};  // what of the source the file holds
    // One of the output's pictures: its sound and its picture end together within two of them.
    double frameSeconds = kLongestFrameSeconds;
};

// Why a finished file is not what its source asks for; an empty reason when it holds up. A file
// whose pictures mostly fail to decode has none: a few bad packets among many good ones are not
// taken for a broken file.
FileFailure JudgeOutput(const OutputFacts &facts, const OutputExpectation &expected);

// How long the source's picture lasts, as far as is known: measured, or else as its header says; of
// a part, what of it lies within the part.
double PictureSecondsOf(const OutputExpectation &expected);

// The warning for a file converted from this source: one that is cut short, and holds well short of
// the length it claims (the prober's, else its own header's). None otherwise: a header that merely
// claims too much is no reason to warn about a source that holds all there is of it.
FileWarning SourceWarning(const OutputExpectation &expected);
// What lies behind that warning, for whoever wants to know more.
QString SourceWarningDetails(const OutputExpectation &expected);
