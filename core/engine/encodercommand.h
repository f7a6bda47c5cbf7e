#pragma once

#include <optional>

#include "engine/toolcommand.h"
#include "profiles/outputprofile.h"

#include <span>

// A change that today's encoder needs in a type's option text: `original` is replaced by
// `replacement` in the option text of every type in `types`.
struct EncoderOptionFix {
    std::span<const OutputType> types;
    const char *original;
    const char *replacement;
    const char *reason;
};
std::span<const EncoderOptionFix> EncoderOptionFixes();

// The option block of a type as it was written for the encoder builds of its time, and as it is
// used today, with {width}, {height}, {bitrate} and {fps} still to be filled in. RM has none.
QString OriginalEncoderOptions(OutputType type);
QString EncoderOptions(OutputType type);

// The encoder's whole command for one source: the tool, the type's options with the selection's
// texts filled in, the quoted source, "-o" and the quoted output. With `audioFile`, the sound is
// taken from that file instead of the source (a silent track for a source without sound).
ToolCommand BuildEncoderCommand(const QString &toolDir, const OutputSelection &selection,
                                const QString &sourceFile, const QString &outputFile,
                                const QString &audioFile = {});

// The same encoder line without "-demuxer lavf", which every line carries for the sake of the AVI
// files whose picture freezes under the encoder's own reader; some old Windows Media files crash
// the encoder under it instead. Empty when the line has no such option.
std::optional<ToolCommand> WithoutLavfDemuxer(const ToolCommand &command);
