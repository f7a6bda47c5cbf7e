#include "engine/encodercommand.h"

#include "deploy/toolnames.h"
#include "profiles/panelentries.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

constexpr char kCommonOptions[] = "-mc 0 -af volnorm -vf scale={width}:{height}";

// The encoder reads the pictures the picture feed made, not the source: a constant rate, upright,
// at the frame size.
constexpr char kPictureReader[] = "-demuxer y4m";
// Its sound comes from the source through the reader every line read the source with before the
// picture feed: the encoder's own readers take some files' sound wrongly (a RealMedia file's 5 s of
// AC-3 come out as minutes).
constexpr char kSoundReader[] = "-audio-demuxer lavf";
// The same reader for the encoder on a source it reads itself (EncoderReadsTheSource).
constexpr char kSourceReader[] = "-demuxer lavf";

// How the picture feed fits the source's picture into the frame, before it makes the rate
// constant. `dar` is the shape the source is shown at, its pixels' shape counted (a DVD's 720x576
// at 64:45 is 16:9); both sides stay even.
struct FitFilter {
    PictureFit fit;
    const char *filter;
};
constexpr FitFilter kFitFilters[] = {
    {PictureFit::Bars, "scale=w='if(gt(dar,{width}/{height}),{width},max(2,2*round({height}*dar/2)))'"
                       ":h='if(gt(dar,{width}/{height}),max(2,2*round({width}/dar/2)),{height})',"
                       "setsar=1,pad={width}:{height}:-1:-1"},
    {PictureFit::Stretch, "scale={width}:{height},setsar=1"},
};

// A one-run type's picture, bounded by the frame: F is the share the picture is shown at, never
// above 1, its sides made even downwards (a thousandth of a pixel's rounding kept).
constexpr char kBoundedPicture[] = "scale=w='max(2,2*trunc(ih*dar*{share}/2+0.001))'"
                                   ":h='max(2,2*trunc(ih*{share}/2+0.001))',setsar=1";
// The frame bounds the picture's long side by its long side and its short side by its short one,
// whichever way the picture stands: "1280x720" is 720p, a portrait clip 720x1280.
constexpr char kBoundedShare[] = "min(1,min({long}/max(ih*dar,ih),{short}/min(ih*dar,ih)))";

// The video encoders that hold a bitrate in two passes, by the option list that sets them up: the
// option that numbers the pass, and the one that makes the first pass fast, whose statistics serve
// the second as well.
struct TwoPassCodec {
    const char *optionList;
    const char *pass;
    const char *fastFirstPass;
};
constexpr TwoPassCodec kTwoPassCodecs[] = {
    {"-lavcopts", "vpass", "turbo"},
    {"-x264encopts", "pass", "turbo=1"},
};

// How late the encoder's sound codecs start the sound, in samples at the line's rate, as a decoder
// gives the file back: none of the types' containers can say so. LAME puts 576 samples before the
// sound and an MP3 decoder 529 more; an MP2 decoder 481.
struct SoundCodecDelay {
    const char *option;
    int samples;
};
constexpr SoundCodecDelay kSoundCodecDelays[] = {
    {"-oac mp3lame", 1105},
    {"-oac twolame", 481},
};

} // namespace

QString OriginalEncoderOptions(OutputType type)
{
    const char *typeOptions = ProfileOf(type).encoderOptions;
    if (!typeOptions)
        return {};
    return QLatin1String(kCommonOptions) + QLatin1String(typeOptions);
}

QString EncoderOptions(OutputType type)
{
    QString options = OriginalEncoderOptions(type);
    for (const EncoderOptionFix &fix : ProfileOf(type).encoderOptionFixes)
        options.replace(QLatin1String(fix.original), QLatin1String(fix.replacement));
    return options;
}

namespace {

// The codec of the line that takes two passes, and where its option list's value stands; no codec
// when the line has none.
std::pair<qsizetype, const TwoPassCodec *> twoPassCodecIn(const QStringList &words)
{
    for (const TwoPassCodec &codec : kTwoPassCodecs)
        if (const qsizetype at = words.indexOf(QLatin1String(codec.optionList));
            at >= 0 && at + 1 < words.size())
            return {at + 1, &codec};
    return {-1, nullptr};
}

QString withPassNumber(const QString &options, int pass)
{
    QStringList words = options.split(QLatin1Char(' '));
    const auto [at, codec] = twoPassCodecIn(words);
    if (!codec)
        return options;
    words[at] += QStringLiteral(":%1=%2").arg(QLatin1String(codec->pass)).arg(pass);
    if (pass == 1)
        words[at] += QLatin1Char(':') + QLatin1String(codec->fastFirstPass);
    return words.join(QLatin1Char(' '));
}

// The encoder with the type's options filled in from the selection, reading its pictures as `reader`
// says, in one of two passes when `pass` numbers one; nothing when the type has none.
std::optional<ToolCommandBuilder> encoderWithOptions(const QString &toolDir,
                                                     const OutputSelection &selection,
                                                     PictureReader reader, const EncoderPass &pass)
{
    QString options = EncoderOptions(selection.type);
    if (options.isEmpty())
        return std::nullopt;
    if (selection.bitrateBinds)
        options.replace(QRegularExpression(QStringLiteral("\\bcrf=[0-9.]+")),
                        QStringLiteral("bitrate={bitrate}"));
    if (pass.number > 0)
        options = withPassNumber(options, pass.number);
    ToolCommandBuilder builder(toolDir + QLatin1String(kEncoderTool));
    builder.options(kNoUserConfig)
        .options(QLatin1String(reader == PictureReader::Feed ? kPictureReader : kSourceReader))
        .options(options, {{QStringLiteral("{width}"), selection.strWidth},
                           {QStringLiteral("{height}"), selection.strHeight},
                           {QStringLiteral("{bitrate}"), selection.strBitrate},
                           {QStringLiteral("{fps}"), selection.strFrameRate}});
    if (pass.number > 0)
        builder.options(QStringLiteral("-passlogfile")).path(pass.log);
    return builder;
}

} // namespace

bool EncodesInTwoPasses(OutputType type)
{
    return twoPassCodecIn(EncoderOptions(type).split(QLatin1Char(' '))).second != nullptr;
}

QString PictureFeedFilter(const OutputSelection &selection)
{
    const auto fit = std::ranges::find(kFitFilters, selection.fit, &FitFilter::fit);
    QString filter = QLatin1String(fit->filter) + QStringLiteral(",fps={fps}");
    return filter.replace(QStringLiteral("{width}"), selection.strWidth)
        .replace(QStringLiteral("{height}"), selection.strHeight)
        .replace(QStringLiteral("{fps}"), selection.strFrameRate);
}

ToolCommand BuildPictureFeedCommand(const QString &toolDir, const OutputSelection &selection,
                                    const QString &sourceFile, const QString &pipe, const ClipPart &part)
{
    return ToolCommandBuilder(toolDir + QLatin1String(kSecondEncoderTool))
        .options(QStringLiteral("-nostdin -y"))
        .options(PartInputOptions(part))
        .options(QStringLiteral("-i"))
        .path(sourceFile)
        // Quoted in the text, so that a shell given the text leaves the filter's quotes to it.
        .options(QStringLiteral(
                     "-map 0:v:{stream} -an -sn -dn -vf \"{filter}\" -pix_fmt yuv420p -f yuv4mpegpipe"),
                 {{QStringLiteral("{stream}"), QString::number(selection.videoStream)},
                  {QStringLiteral("{filter}"), PictureFeedFilter(selection)}})
        .path(pipe)
        .command();
}

ToolCommand BuildOneRunCommand(const QString &toolDir, const OutputSelection &selection,
                               const QString &sourceFile, const QString &outputFile,
                               const OneRunPass &pass, const ClipPart &part)
{
    const OutputProfile &profile = ProfileOf(selection.type);
    ToolCommandBuilder builder(toolDir + QLatin1String(kSecondEncoderTool));
    if (!profile.oneRunOptions)
        return builder.command();
    const QString share = selection.strWidth == QLatin1String(kSourceEntry)
                              ? QStringLiteral("1")
                              : QString::fromLatin1(kBoundedShare)
                                    .replace(QStringLiteral("{long}"), LongSideOf(selection))
                                    .replace(QStringLiteral("{short}"), ShortSideOf(selection));
    const bool sourceRate = selection.strFrameRate == QLatin1String(kSourceEntry);
    const std::optional<int> factor = QualityStepFactor(selection.strBitrate);
    const int soundKbps = pass.soundKbps > 0 ? pass.soundKbps : profile.aacBitrate;
    builder.options(QStringLiteral("-nostdin -y"))
        .options(PartInputOptions(part))
        .options(QStringLiteral("-i"))
        .path(sourceFile)
        .options(QLatin1String(profile.oneRunOptions),
                 {{QStringLiteral("{stream}"), QString::number(selection.videoStream)},
                  {QStringLiteral("{picture}"),
                   QString::fromLatin1(kBoundedPicture).replace(QStringLiteral("{share}"), share)},
                  {QStringLiteral("{rateOption}"),
                   sourceRate ? QStringLiteral("-fpsmax") : QStringLiteral("-r")},
                  {QStringLiteral("{rate}"),
                   sourceRate ? QString::number(kMostSourceFrameRate) : selection.strFrameRate},
                  {QStringLiteral("{qualityOption}"),
                   factor ? QStringLiteral("-crf") : QStringLiteral("-b:v")},
                  {QStringLiteral("{quality}"),
                   factor ? QString::number(*factor) : selection.strBitrate + QLatin1Char('k')},
                  {QStringLiteral("{soundBitrate}"), QString::number(soundKbps)}});
    if (pass.leastQuantizer > 0)
        builder.options(QStringLiteral("-qmin %1").arg(pass.leastQuantizer));
    if (pass.threads > 0)
        builder.options(QStringLiteral("-threads %1").arg(pass.threads));
    if (pass.number > 0)
        builder.options(QStringLiteral("-pass %1 -passlogfile").arg(pass.number)).path(pass.log);
    // The first pass keeps only its statistics.
    if (pass.number == 1)
        return builder.options(QStringLiteral("-an -f null")).path(QStringLiteral("/dev/null")).command();
    return builder.path(outputFile).command();
}

ToolCommand BuildEncoderCommand(const QString &toolDir, const OutputSelection &selection,
                                const QString &pictures, const QString &outputFile,
                                const QString &soundFile, PictureReader reader, const EncoderPass &pass)
{
    std::optional<ToolCommandBuilder> builder = encoderWithOptions(toolDir, selection, reader, pass);
    if (!builder)
        return ToolCommandBuilder(toolDir + QLatin1String(kEncoderTool)).command();
    builder->path(pictures);
    if (!soundFile.isEmpty())
        builder->options(QStringLiteral("-audiofile")).path(soundFile).options(QLatin1String(kSoundReader));
    builder->options(QStringLiteral("-o")).path(outputFile);
    return builder->command();
}

ToolCommand BuildPictureCommand(const QString &toolDir, const OutputSelection &selection,
                                const QString &pictures, const QString &rawOutput, PictureReader reader,
                                const EncoderPass &pass)
{
    std::optional<ToolCommandBuilder> builder = encoderWithOptions(toolDir, selection, reader, pass);
    if (!builder)
        return ToolCommandBuilder(toolDir + QLatin1String(kEncoderTool)).command();
    return builder->options(QStringLiteral("-nosound -of rawvideo"))
        .path(pictures)
        .options(QStringLiteral("-o"))
        .path(rawOutput)
        .command();
}

QString SoundShapingOptions(OutputType type)
{
    static const QStringList kShaping = {QStringLiteral("-mc"), QStringLiteral("-af"),
                                         QStringLiteral("-srate")};
    const QStringList words = EncoderOptions(type).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList shaping;
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (kShaping.contains(words[i]))
            shaping << words[i] << words[i + 1];
    return shaping.join(QLatin1Char(' '));
}

QString SoundRateOf(OutputType type)
{
    const QStringList words = SoundShapingOptions(type).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype at = words.indexOf(QStringLiteral("-srate"));
    return at < 0 ? QString() : words.value(at + 1);
}

QString SoundFilter()
{
    return QStringLiteral("aformat=channel_layouts=mono|stereo,aresample=async=1:first_pts=0");
}

int EncoderSoundDelay(OutputType type)
{
    const QString options = EncoderOptions(type);
    const auto codec = std::ranges::find_if(kSoundCodecDelays, [&options](const SoundCodecDelay &delay) {
        return options.contains(QLatin1String(delay.option));
    });
    return codec == std::end(kSoundCodecDelays) ? 0 : codec->samples;
}

ToolCommand BuildSoundCommand(const QString &toolDir, OutputType type, const QString &sourceFile,
                              const QString &soundOutput, int aacBitrate)
{
    const QString rate = SoundRateOf(type);
    QString filter = SoundFilter();
    QString encoding;
    if (aacBitrate > 0) {
        encoding = (rate.isEmpty() ? QString() : QStringLiteral("-ar %1 ").arg(rate)) +
                   QStringLiteral("-c:a aac -b:a %1k -f adts").arg(aacBitrate);
    } else {
        // The encoder's codec starts its sound late by its delay: that much less of the sound's
        // start goes in, at the rate the line resamples to, and the sound lands with its picture.
        if (const int delay = EncoderSoundDelay(type); delay > 0 && !rate.isEmpty())
            filter +=
                QStringLiteral(",aresample=%1,atrim=start_sample=%2,asetpts=N/SR/TB").arg(rate).arg(delay);
        encoding = QStringLiteral("-c:a pcm_s16le -f wav");
    }
    return ToolCommandBuilder(toolDir + QLatin1String(kSecondEncoderTool))
        .options(QStringLiteral("-nostdin -y -i"))
        .path(sourceFile)
        .options(QStringLiteral("-map 0:a:0 -vn -sn -dn -af \"") + filter + QStringLiteral("\" ") +
                 encoding)
        .path(soundOutput)
        .command();
}

ToolCommand BuildPartSoundCommand(const QString &toolDir, const QString &sourceFile, const ClipPart &part,
                                  const QString &soundOutput)
{
    const double seconds = part.to >= 0 ? part.to - std::max(0.0, part.from) : -1;
    return ToolCommandBuilder(toolDir + QLatin1String(kSecondEncoderTool))
        .options(QStringLiteral("-nostdin -y"))
        .options(PartInputOptions(part))
        .options(QStringLiteral("-i"))
        .path(sourceFile)
        // A tiny black picture; the sound decides the length.
        .options(QStringLiteral("-f lavfi -i color=c=black:s=16x16:r=10 -map 1:v -map 0:a:0 -shortest"))
        .options(seconds >= 0 ? QStringLiteral("-t %1").arg(seconds, 0, 'f', 3) : QString())
        .options(QStringLiteral("-c:v rawvideo -pix_fmt gray -c:a pcm_s16le -f avi"))
        .path(soundOutput)
        .command();
}

ToolCommand BuildStillPictureCommand(const QString &toolDir, const QString &sourceFile, double seconds,
                                     int width, int height, const QString &pngOutput)
{
    return ToolCommandBuilder(toolDir + QLatin1String(kSecondEncoderTool))
        .options(QStringLiteral("-nostdin -y -v error"))
        .options(PartInputOptions({seconds, -1}))
        .options(QStringLiteral("-i"))
        .path(sourceFile)
        // -update 1: one picture into exactly this name, a "%" in it no pattern.
        .options(QStringLiteral("-map 0:v:0 -frames:v 1 -vf "
                                "scale=w={width}:h={height}:force_original_aspect_ratio=decrease,setsar=1"
                                " -f image2 -update 1"),
                 {{QStringLiteral("{width}"), QString::number(width)},
                  {QStringLiteral("{height}"), QString::number(height)}})
        .path(pngOutput)
        .command();
}

std::optional<ToolCommand> WithoutLavfDemuxer(const ToolCommand &command)
{
    const qsizetype at = command.arguments.indexOf(QStringLiteral("-demuxer"));
    if (at < 0 || command.arguments.value(at + 1) != QLatin1String("lavf"))
        return std::nullopt;
    ToolCommand without = command;
    without.arguments.remove(at, 2);
    without.text.replace(QStringLiteral(" -demuxer lavf "), QStringLiteral(" "));
    return without;
}
