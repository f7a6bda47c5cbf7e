#pragma once

#include "engine/outputlines.h"

#include <QByteArrayView>

#include <optional>

// The encoder's status line reads "Pos: 12.3s 308f (42%) 61.2fps Trem: 0min 1mb A-V:0.000 [512:128]"
// and ends in a carriage return. The percentage is the up to three digits right before the first
// "%)" of the text; no digit there reads as 0. The encoder prints 101 near the end: that is 100.
// No "%)" at all: nullopt, the bar stays where it is.
std::optional<int> ParseProgress(QByteArrayView chunk);

// Where the encoder stands, from the last status line of a text that gives each figure whole:
// "Pos:" the position in the source in seconds, "Trem:" its own guess of the minutes left. A figure
// cut off by the end of the text, or missing, is nullopt. The second encoder's line, "frame=  300
// fps= 58 ... time=00:00:09.98 bitrate= 459.6kbits/s speed=1.9x", gives the position as "time=".
struct EncoderPosition {
    std::optional<double> seconds;
    std::optional<int> minutesLeft;
};
EncoderPosition ParseEncoderPosition(QByteArrayView text);

// The share of a source of `sourceSeconds` that a position reached, in whole percent from 0 to 100.
int PercentOfLength(double seconds, double sourceSeconds);

// Reads the encoder's output chunk by chunk. A read can end inside a status line; the unfinished
// line is kept and read again together with the next chunk, so that "(4" + "2%)" gives 42, never 2.
// A chunk holding several status lines gives the percent of the last one. Given the source's
// length, the percent is the share of it that the last whole position reached: the encoder reading
// the picture feed's pipe knows no length and prints "( 0%)" to the end.
class ProgressReader {
public:
    explicit ProgressReader(double sourceSeconds = -1) : m_sourceSeconds(sourceSeconds) {}

    std::optional<int> feed(QByteArrayView chunk);
    // The position the chunks fed so far gave last.
    const EncoderPosition &position() const { return m_position; }

private:
    double m_sourceSeconds;
    OutputLines m_lines;
    EncoderPosition m_position;
};
