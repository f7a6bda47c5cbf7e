#include "engine/encodercommand.h"

#include "deploy/toolnames.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char kCommonOptions[] = "-mc 0 -af volnorm -vf scale={width}:{height}";

// Every type the encoder makes: those whose profile has an option text.
std::span<const OutputType> encodedTypes()
{
    static const std::vector<OutputType> kEncoded = [] {
        std::vector<OutputType> types;
        for (const OutputProfile &profile : OutputProfiles())
            if (profile.encoderOptions)
                types.push_back(profile.type);
        return types;
    }();
    return kEncoded;
}

constexpr OutputType kMp4AndIphone[] = {OUT_MP4, OUT_IPHONE};
constexpr OutputType kPs3[] = {OUT_PS3};
constexpr OutputType kIpodNano[] = {OUT_IPOD_NANO};
constexpr OutputType kPsp[] = {OUT_PSP};
constexpr OutputType kFlv[] = {OUT_FLV};
constexpr OutputType k3gp[] = {OUT_3GP};
constexpr OutputType kIphone[] = {OUT_IPHONE};

constexpr char kNoFaac[] = "no AAC encoder in today's encoder; the MP4 pass makes the AAC";

} // namespace

std::span<const EncoderOptionFix> EncoderOptionFixes()
{
    // Inside the function, so that the list of encoded types is made before the table needs it.
    static const EncoderOptionFix kFixes[] = {
        {encodedTypes(), "-mc 0", "-demuxer lavf -mc 0",
         "the encoder's own AVI reader shows only the first frame of many AVI files"},
        {kMp4AndIphone, "-oac faac -faacopts br=128:mpeg=4:object=2", "-oac mp3lame -lameopts abr:br=128",
         kNoFaac},
        {kPs3, "-oac faac -faacopts br=96:mpeg=4:object=2", "-oac mp3lame -lameopts abr:br=96", kNoFaac},
        {kIpodNano, "-oac faac -faacopts br=64:mpeg=4:object=2", "-oac mp3lame -lameopts abr:br=64",
         kNoFaac},
        {kPsp, "-oac lavc", "-oac mp3lame -lameopts abr:br=64",
         "no lavc audio encoder opens; a later step makes the PSP file's audio AAC"},
        {kPsp, ":acodec=libfaac", "", "no libfaac"},
        {kPsp, ":abitrate=64", "", "the audio bitrate moved to the MP3 options"},
        {kFlv, ":cbp:", ":", "removed option: the encoder exits 0 and writes nothing"},
        {kFlv, ":mv0:", ":o=mpv_flags=+mv0+cbp_rd:",
         "removed options mv0 and cbp live on as flags of mpv_flags"},
        {k3gp, "-oac lavc", "-srate 44100 -oac twolame -twolameopts br=128",
         "lavc audio fails; twolame takes no 8000 Hz phone sound, so the sound is resampled first"},
        {k3gp, ":acodec=mp2:abitrate=128", "", "the audio options moved to twolame"},
        {kIphone, "level_idc=13:nocabac", "level_idc=13:nocabac:profile=baseline",
         "today's x264 adds B-frames and 8x8 transforms unless held to the baseline profile"},
    };
    return kFixes;
}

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
    for (const EncoderOptionFix &fix : EncoderOptionFixes())
        if (std::ranges::find(fix.types, type) != fix.types.end())
            options.replace(QLatin1String(fix.original), QLatin1String(fix.replacement));
    return options;
}

namespace {

// The encoder with the type's options filled in from the selection; nothing when the type has none.
std::optional<ToolCommandBuilder> encoderWithOptions(const QString &toolDir,
                                                     const OutputSelection &selection)
{
    const QString options = EncoderOptions(selection.type);
    if (options.isEmpty())
        return std::nullopt;
    ToolCommandBuilder builder(toolDir + QLatin1String(kEncoderTool));
    builder.options(kNoUserConfig)
        .options(options, {{QStringLiteral("{width}"), selection.strWidth},
                           {QStringLiteral("{height}"), selection.strHeight},
                           {QStringLiteral("{bitrate}"), selection.strBitrate},
                           {QStringLiteral("{fps}"), selection.strFrameRate}});
    return builder;
}

} // namespace

ToolCommand BuildEncoderCommand(const QString &toolDir, const OutputSelection &selection,
                                const QString &sourceFile, const QString &outputFile,
                                const QString &audioFile)
{
    std::optional<ToolCommandBuilder> builder = encoderWithOptions(toolDir, selection);
    if (!builder)
        return ToolCommandBuilder(toolDir + QLatin1String(kEncoderTool)).command();
    builder->path(sourceFile);
    if (!audioFile.isEmpty())
        builder->options(QStringLiteral("-audiofile")).path(audioFile);
    builder->options(QStringLiteral("-o")).path(outputFile);
    return builder->command();
}

ToolCommand BuildPictureCommand(const QString &toolDir, const OutputSelection &selection,
                                const QString &sourceFile, const QString &rawOutput)
{
    std::optional<ToolCommandBuilder> builder = encoderWithOptions(toolDir, selection);
    if (!builder)
        return ToolCommandBuilder(toolDir + QLatin1String(kEncoderTool)).command();
    return builder->options(QStringLiteral("-nosound -of rawvideo"))
        .path(sourceFile)
        .options(QStringLiteral("-o"))
        .path(rawOutput)
        .command();
}

QString SoundShapingOptions(OutputType type)
{
    static const QStringList kShaping = {QStringLiteral("-demuxer"), QStringLiteral("-mc"),
                                         QStringLiteral("-af"), QStringLiteral("-srate")};
    const QStringList words = EncoderOptions(type).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList shaping;
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (kShaping.contains(words[i]))
            shaping << words[i] << words[i + 1];
    return shaping.join(QLatin1Char(' '));
}

ToolCommand BuildSoundCommand(const QString &toolDir, OutputType type, const QString &sourceFile,
                              const QString &soundOutput)
{
    return ToolCommandBuilder(toolDir + QLatin1String(kEncoderTool))
        .options(kNoUserConfig)
        .options(SoundShapingOptions(type))
        .options(QStringLiteral("-oac pcm -ovc frameno"))
        .path(sourceFile)
        .options(QStringLiteral("-o"))
        .path(soundOutput)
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
