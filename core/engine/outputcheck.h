#pragma once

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

// Why an output whose length the prober gave as `outputSeconds` is shorter than its source; empty
// when it is long enough or the source's length cannot be trusted.
QString ShortOutputReason(double sourceSeconds, double outputSeconds);

// Evidence, in the end of what a tool printed, that its output was cut short: the tool said the
// volume was full, or the stream sizes the encoder reports add up to more than the file holds (the
// encoder ends with status 0 when its writes fail, and rewrites a header that claims every frame).
bool ToolSaysOutputIsCutShort(QByteArrayView lastOutput, qint64 outputSize);

// The encoder's summary says it wrote no picture: "Video stream: ... size: 0 bytes".
bool EncoderWroteNoVideo(QByteArrayView lastOutput);
