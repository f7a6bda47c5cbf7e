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

// The MP4 types' two runs of the encoder on the source, side by side. The picture: the type's whole
// line with the sound left out, written as the raw stream the muxer takes (`rawOutput`, .264 or
// .m4v). The sound: what the type's line does to it (the demuxer, -mc, -af volnorm, -srate) and no
// more, as PCM into an AVI, whose header carries the channel count and the rate; a stand-in picture
// of frame numbers keeps the encoder's AVI writer content.
ToolCommand BuildPictureCommand(const QString &toolDir, const OutputSelection &selection,
                                const QString &sourceFile, const QString &rawOutput);
ToolCommand BuildSoundCommand(const QString &toolDir, OutputType type, const QString &sourceFile,
                              const QString &soundOutput);
// The options of a type's line that shape its sound, in the line's order: "-demuxer lavf -mc 0 -af
// volnorm -srate 44100".
QString SoundShapingOptions(OutputType type);

// The same encoder line without "-demuxer lavf", which every line carries for the sake of the AVI
// files whose picture freezes under the encoder's own reader; some old Windows Media files crash
// the encoder under it instead. Empty when the line has no such option.
std::optional<ToolCommand> WithoutLavfDemuxer(const ToolCommand &command);
