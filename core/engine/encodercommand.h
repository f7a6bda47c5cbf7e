#pragma once

#include <optional>

#include "engine/clippart.h"
#include "engine/toolcommand.h"
#include "profiles/outputprofile.h"

#include <span>

// The option block of a type as it was written for the encoder builds of its time, and as it is
// used today (the record's encoderOptionFixes applied), with {width}, {height}, {bitrate} and {fps} still to be filled in. RM has none.
QString OriginalEncoderOptions(OutputType type);
QString EncoderOptions(OutputType type);

// The picture feed: the second encoder reads the source by its timestamps (a phone's variable
// frame rate included), turns it upright by its display matrix, fits it into the frame size as the
// selection's fit says, with square pixels, and writes it at the selection's constant frame rate as
// YUV4MPEG into `pipe`, the named pipe the encoder reads. Of a part, only the part's pictures.
// The feed's filter: the fit into the frame and the constant rate, filled in.
QString PictureFeedFilter(const OutputSelection &selection);
ToolCommand BuildPictureFeedCommand(const QString &toolDir, const OutputSelection &selection,
                                    const QString &sourceFile, const QString &pipe,
                                    const ClipPart &part = {});

// The whole command of a type the second encoder makes in one run from the source (the profile's
// oneRunOptions): it reads the source by its timestamps and turns it upright itself. The picture is
// bounded by the frame size, keeping its shape and never enlarged ("source": as it is), with even
// sides and square pixels; the frame rate is constant, the source's up to 60 for "source"; a
// quality step is a constant quality, a figure kbit/s. Empty arguments for any other type.
// How one run of the one-run type departs from the selection within a size limit: one of two
// passes at the selection's bitrate, the first of which writes only its statistics (`log`, which
// the second reads), the sound at its own rate, and a least quantizer, so that an easy picture does
// not take more room than the quality step would give it.
struct OneRunPass {
    int number = 0; // 1 or 2; 0: the single run
    QString log;
    int soundKbps = 0;      // 0: the type's own
    int leastQuantizer = 0; // 0: none
    int threads = 0;        // 0: the encoder's own count
};

ToolCommand BuildOneRunCommand(const QString &toolDir, const OutputSelection &selection,
                               const QString &sourceFile, const QString &outputFile,
                               const OneRunPass &pass = {}, const ClipPart &part = {});

// The sound of a part of the source, which the encoder's own seek cannot give (it starts at the key
// picture before the start, seconds early on a phone's clip): the second encoder cuts it exactly, as
// the picture feed cuts the pictures, and writes it as PCM into an AVI beside a stand-in picture of
// the part's length, which the MP4 types' sound run needs to read it. The encoder reads its sound
// as it would have read the source's.
ToolCommand BuildPartSoundCommand(const QString &toolDir, const QString &sourceFile, const ClipPart &part,
                                  const QString &soundOutput);

// One of the encoder's two passes within a size limit: the first writes only the statistics of the
// picture into `log`, which the second reads to spend the bitrate where the picture needs it.
struct EncoderPass {
    int number = 0; // 1 or 2; 0: the single run
    QString log;
};

// Whether the type's video encoder holds a bitrate in two passes. Today's Xvid does not: its
// second pass lands far below the bitrate (a fifth of it on noisy footage, 0.82 at its strongest
// overflow control), where one pass lands within a few percent; the iPod Nano keeps one.
bool EncodesInTwoPasses(OutputType type);

// Where the encoder takes its pictures from: the picture feed's pipe ("-demuxer y4m"), or a source
// that needs no feed (see EncoderReadsTheSource), read as every line read it before the feed
// ("-demuxer lavf"), sound and all.
enum class PictureReader { Feed, Source };

// The encoder's whole command for one source: the tool, the reader of `pictures` and the type's
// options with the selection's texts filled in, the quoted `pictures` (the feed's pipe, or the
// source), the sound's file (the source, or a silent track for a source without sound) with its
// reader, "-o" and the quoted output. Without `soundFile`, the output has no sound but what the
// encoder reads with the pictures.
ToolCommand BuildEncoderCommand(const QString &toolDir, const OutputSelection &selection,
                                const QString &pictures, const QString &outputFile,
                                const QString &soundFile = {}, PictureReader reader = PictureReader::Feed,
                                const EncoderPass &pass = {});

// The MP4 types' picture: the type's whole line on the picture feed's pipe with the sound left
// out, written as the raw stream the muxer takes (`rawOutput`, .264 or .m4v).
// A first pass (`pass`) is the picture command of every type, with a fast first pass of the codec
// and its picture thrown away: the statistics are all it keeps, and the PSP's format will not be
// written without sound.
ToolCommand BuildPictureCommand(const QString &toolDir, const OutputSelection &selection,
                                const QString &pictures, const QString &rawOutput,
                                PictureReader reader = PictureReader::Feed, const EncoderPass &pass = {});

// The sound of every type comes from the second encoder reading the source's first sound stream
// alone: a reader that takes picture and sound together gives up the sound of a source whose
// pictures are huge, and the encoder's readers take some sound wrongly (MP2 at 44.1 kHz in MPEG-TS
// as 32 kHz). It keeps where the sound starts (silence before a sound that starts after time 0),
// mono as mono and makes more channels stereo, as the encoder's sound did.
// With `aacBitrate`, the MP4 types' ADTS AAC at that bitrate and the rate the type's line resamples
// to; without, the PCM in a WAV (into the pipe the encoder reads with -audiofile), which the
// encoder's line shapes and encodes as before.
ToolCommand BuildSoundCommand(const QString &toolDir, OutputType type, const QString &sourceFile,
                              const QString &soundOutput, int aacBitrate = 0);
// How many samples, at the rate its line resamples to, the type's encoder puts before the sound
// (its codec's and a decoder's delay, which the sound given to it leaves out); 0 for none known.
int EncoderSoundDelay(OutputType type);
// The filter the sound takes on its way out of the source (see BuildSoundCommand).
QString SoundFilter();
// The rate the type's line resamples its sound to ("-srate 44100"); empty when it keeps the source's.
QString SoundRateOf(OutputType type);
// The options of a type's line that shape its sound, in the line's order: "-mc 0 -af volnorm
// -srate 44100".
QString SoundShapingOptions(OutputType type);

// The same encoder line without "-demuxer lavf", which the lines that read the source carry (the
// MP4 types' sound run, and the encoder on a source that needs no picture feed); some old Windows
// Media files crash the encoder under it, while its own reader takes them. Empty when the line has
// no such option (the encoder's line that reads the picture feed's pipe).
// One picture of the source at `seconds`, as a player shows it (upright), within `width` x
// `height` in its own shape, as a PNG into `pngOutput`: what the part's dialog shows of a time.
ToolCommand BuildStillPictureCommand(const QString &toolDir, const QString &sourceFile, double seconds,
                                     int width, int height, const QString &pngOutput);

std::optional<ToolCommand> WithoutLavfDemuxer(const ToolCommand &command);
