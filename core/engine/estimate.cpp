#include "engine/estimate.h"

#include "deploy/toolnames.h"
#include "engine/conversionplan.h"
#include "engine/encodercommand.h"
#include "engine/sizelimit.h"
#include "profiles/panelentries.h"
#include "queue/sourcequeue.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// How a sample encodes the picture as the type's encoder does, with the second encoder's build of
// the same codec library and options, and the encoder's own distance between key pictures (250
// for its libavcodec codecs, where the second encoder's is 12); {bitrate} is the rate the picture
// is encoded at. The HD
// type's sample is its own line (BuildOneRunCommand). What the container adds: for each picture,
// and for each second of sound (its packets' headers and index entries).
struct TypeSampling {
    OutputType type;
    const char *videoOptions; // nullptr: the type's own one-run line, or nothing encodes it
    double soundKbps;         // 0: the record's aacBitrate
    double bytesPerPicture;
    double bytesPerSoundSecond;
};

// The AVI writer's chunk header and index entry for each picture and each MP3 frame (38 a second
// at 44.1 kHz); the MP4's sample tables; FLV's tag headers.
constexpr double kAviChunk = 24;
constexpr double kMp4Picture = 12;
constexpr double kMp4SoundSecond = 47 * 8.0;
constexpr double kAviSoundSecond = 38.3 * kAviChunk;
constexpr double kFlvTag = 15;
constexpr double kFlvSoundSecond = 38.3 * kFlvTag;

// clang-format off
constexpr TypeSampling kSampling[] = {
    {OUT_MPG,       "-c:v libxvid -b:v {bitrate}k -bf 0 -g {keys}", 128, kAviChunk, kAviSoundSecond},
    {OUT_AVI,       "-c:v libxvid -b:v {bitrate}k -bf 0 -g {keys}", 128, kAviChunk, kAviSoundSecond},
    {OUT_RM,        nullptr, 0, 0, 0},
    // The 3GP pass makes the final picture and sound whatever the encoder's AVI holds.
    {OUT_3GP,       "-c:v h263 -b:v {passVideo}k", kThreeGpSoundKbps, kMp4Picture, kMp4SoundSecond},
    {OUT_MP4,       "-c:v mpeg4 -b:v {bitrate}k -mbd 2 -trellis 1 -g 250", 0, kMp4Picture, kMp4SoundSecond},
    {OUT_FLV,       "-c:v flv -b:v {bitrate}k -mbd 2 -trellis 1 -flags +mv4 -g 250", 64, kFlvTag, kFlvSoundSecond},
    {OUT_PSP,       "-c:v mpeg4 -b:v {bitrate}k -g 250", 0, kMp4Picture, kMp4SoundSecond},
    {OUT_PS3,       "-c:v libx264 {qualityOption} {quality} -bf 3 -refs 2", 0, kMp4Picture, kMp4SoundSecond},
    {OUT_IPOD_NANO, "-c:v libxvid -b:v {bitrate}k -bf 0 -g {keys}", 0, kMp4Picture, kMp4SoundSecond},
    {OUT_IPHONE,    "-c:v libx264 -b:v {bitrate}k -profile:v baseline", 0, kMp4Picture, kMp4SoundSecond},
    {OUT_HD,        nullptr, 0, kMp4Picture, kMp4SoundSecond},
};
// clang-format on
static_assert(std::size(kSampling) == kOutputTypeCount, "a sample for every output type");

// The PS3 line's own rate factor.
constexpr int kPs3RateFactor = 22;
// The MP4 header's fixed part.
constexpr double kContainerBytes = 4096;
// Until a sample tells, a quality step's picture is taken for a typical one's: bits for each pixel
// of each picture at the standard step, halved for every this many steps up the factor.
constexpr double kTypicalBitsPerPixel = 0.06;
constexpr int kStandardFactor = 23;
constexpr double kFactorStepsPerHalving = 7;

const TypeSampling &samplingOf(OutputType type) { return kSampling[size_t(type)]; }

// The rates a file is encoded at: the picture's (0 for a quality step, which holds no rate) and
// the sound's, as the choice and, within a size limit, its budget make them.
struct EncodedRates {
    OutputSelection selection;
    PictureShape shape;
    int videoKbps = 0;
    double soundKbps = 0;
    qint64 limitBytes = 0;
    SizeBudget budget;
};

EncodedRates ratesOf(const EstimateSource &source, const OutputChoice &choice)
{
    EncodedRates rates;
    rates.selection = SelectionOf(choice);
    rates.shape = OutputShapeOf(rates.selection, source.frameSize, source.frameRate);
    const OutputProfile &profile = ProfileOf(choice.type);
    // The PSP's file has sound, a silent track for a source without.
    const bool sound = source.hasSound || profile.pspThumb;
    rates.soundKbps = sound ? TypeSoundKbps(choice.type) : 0;
    bool isNumber = false;
    const int chosen = rates.selection.strBitrate.trimmed().toInt(&isNumber);
    rates.videoKbps = isNumber ? chosen : 0;
    if (choice.type == OUT_PS3)
        rates.videoKbps = 0; // its line keeps a constant quality
    rates.limitBytes = choice.sizeLimit();
    if (rates.limitBytes > 0) {
        rates.budget =
            BudgetWithin(rates.limitBytes, source.seconds, rates.shape,
                         source.hasSound ? profile.aacBitrate : 0, MostVideoKbps(rates.selection));
        rates.videoKbps = rates.budget.videoKbps;
        if (source.hasSound)
            rates.soundKbps = rates.budget.soundKbps;
        rates.selection.strBitrate = QString::number(rates.videoKbps);
        rates.selection.bitrateBinds = true;
    }
    return rates;
}

// Where the pieces start: the whole of a short source, else pieces spread evenly over it.
QList<std::pair<double, double>> piecesOf(double seconds)
{
    if (seconds <= kWholeSampleSeconds)
        return {{0, seconds}};
    QList<std::pair<double, double>> pieces;
    for (int piece = 0; piece < kSamplePieces; ++piece) {
        const double middle = seconds * (2 * piece + 1) / (2 * kSamplePieces);
        pieces.append({std::max(0.0, middle - kSamplePieceSeconds / 2), kSamplePieceSeconds});
    }
    return pieces;
}

// The one-run type's own line on a piece, without its sound.
ToolCommand oneRunPiece(const QString &toolDir, const EncodedRates &rates, const OutputChoice &choice,
                        const QString &sourceFile, const QString &output, double start, double length)
{
    OneRunPass pass;
    if (rates.limitBytes > 0) {
        const std::optional<int> step = QualityStepFactor(SelectionOf(choice).strBitrate);
        pass.leastQuantizer = step ? *step - kQuantizerBelowStep : 0;
    }
    ToolCommand command = BuildOneRunCommand(toolDir, rates.selection, sourceFile, output, pass);
    const qsizetype input = command.arguments.indexOf(QStringLiteral("-i"));
    const QStringList window = {QStringLiteral("-ss"), QString::number(start, 'f', 3),
                                QStringLiteral("-t"), QString::number(length, 'f', 3)};
    for (qsizetype i = 0; i < window.size(); ++i)
        command.arguments.insert(input + i, window[i]);
    command.arguments.insert(command.arguments.size() - 1, QStringLiteral("-an"));
    command.text = command.program + QLatin1Char(' ') + command.arguments.join(QLatin1Char(' '));
    return command;
}

ToolCommand encoderPiece(const QString &toolDir, const EncodedRates &rates, const OutputChoice &choice,
                         const QString &sourceFile, const QString &output, double start, double length)
{
    OutputSelection picture = rates.selection;
    if (ProfileOf(choice.type).threeGpPass) {
        // The pass scales the encoder's picture to its own size and rate.
        const QString size = choice.passSize();
        const qsizetype x = size.indexOf(QLatin1Char('x'));
        picture.strWidth = size.left(x);
        picture.strHeight = size.mid(x + 1);
        picture.strFrameRate = choice.passRate();
    }
    const bool atRate = rates.selection.bitrateBinds;
    // Xvid puts a key picture at least every ten seconds' worth.
    const int keys = int(std::lround(10 * std::max(1.0, picture.strFrameRate.toDouble())));
    return ToolCommandBuilder(toolDir + QLatin1String(kSecondEncoderTool))
        .options(QStringLiteral("-nostdin -y -ss {start} -t {length} -i"),
                 {{QStringLiteral("{start}"), QString::number(start, 'f', 3)},
                  {QStringLiteral("{length}"), QString::number(length, 'f', 3)}})
        .path(sourceFile)
        .options(QStringLiteral("-map 0:v:0 -an -sn -dn -vf \"{filter}\" -pix_fmt yuv420p ") +
                     QLatin1String(samplingOf(choice.type).videoOptions) + QStringLiteral(" -f rawvideo"),
                 {{QStringLiteral("{filter}"), PictureFeedFilter(picture)},
                  {QStringLiteral("{bitrate}"), QString::number(rates.videoKbps)},
                  {QStringLiteral("{passVideo}"), QString::number(kThreeGpVideoKbps)},
                  {QStringLiteral("{keys}"), QString::number(keys)},
                  {QStringLiteral("{qualityOption}"),
                   atRate ? QStringLiteral("-b:v") : QStringLiteral("-crf")},
                  {QStringLiteral("{quality}"),
                   atRate ? QStringLiteral("%1k").arg(rates.videoKbps) : QString::number(kPs3RateFactor)}})
        .path(output)
        .command();
}

double qualityFactorOf(const OutputChoice &choice)
{
    if (choice.type == OUT_PS3)
        return kPs3RateFactor;
    return QualityStepFactor(choice.bitrate).value_or(kStandardFactor);
}

} // namespace

EstimateSource EstimateSourceOf(const SourceEntry &entry)
{
    return {ConvertedSeconds(entry), entry.details.frameSize, entry.details.frameRate,
            entry.details.hasSound(), entry.part.from};
}

double TypeSoundKbps(OutputType type)
{
    const double own = samplingOf(type).soundKbps;
    return own > 0 ? own : ProfileOf(type).aacBitrate;
}

EstimateSample SampleOf(const QString &toolDir, const QString &sourceFile, const EstimateSource &source,
                        const OutputChoice &choice, const QString &folder)
{
    EstimateSample sample;
    const OutputProfile &profile = ProfileOf(choice.type);
    const bool oneRun = profile.oneRunOptions != nullptr;
    if (!profile.selectable || !(source.seconds > 0) || (!oneRun && !samplingOf(choice.type).videoOptions))
        return sample;
    const EncodedRates rates = ratesOf(source, choice);
    if (rates.budget.refusal.failed())
        return sample;
    OutputChoice keyed = choice;
    keyed.bitrate = rates.selection.strBitrate;
    keyed.maxBytes = 0;
    sample.key = ChoiceKey(keyed) + QLatin1Char(' ') + choice.passSize() + QLatin1Char(' ') +
                 choice.passRate() + QStringLiteral(" from %1").arg(source.from);
    int number = 0;
    for (const auto &[start, length] : piecesOf(source.seconds)) {
        const QString output =
            folder +
            QStringLiteral("/sample-%1%2").arg(++number).arg(oneRun ? QStringLiteral(".mp4") : QString());
        sample.commands << (oneRun ? oneRunPiece(toolDir, rates, choice, sourceFile, output,
                                                 source.from + start, length)
                                   : encoderPiece(toolDir, rates, choice, sourceFile, output,
                                                  source.from + start, length));
        sample.seconds << std::min(length, source.seconds - start);
        sample.outputs << output;
    }
    return sample;
}

std::optional<double> SampledVideoKbps(const EstimateSample &sample, const QList<qint64> &bytes)
{
    if (bytes.size() != sample.seconds.size() || bytes.isEmpty())
        return std::nullopt;
    double bits = 0;
    double seconds = 0;
    for (qsizetype piece = 0; piece < bytes.size(); ++piece) {
        if (bytes[piece] <= 0)
            return std::nullopt;
        bits += double(bytes[piece]) * 8;
        seconds += sample.seconds[piece];
    }
    return seconds > 0 ? std::optional(bits / seconds / 1000) : std::nullopt;
}

OutputEstimate EstimateOutput(const EstimateSource &source, const OutputChoice &choice,
                              std::optional<double> measuredVideoKbps)
{
    OutputEstimate estimate;
    const OutputProfile &profile = ProfileOf(choice.type);
    if (!profile.selectable || !(source.seconds > 0) ||
        (!profile.oneRunOptions && !samplingOf(choice.type).videoOptions))
        return estimate;
    const EncodedRates rates = ratesOf(source, choice);
    estimate.known = true;
    estimate.limitBytes = rates.limitBytes;
    if (rates.budget.refusal.failed()) {
        estimate.fits = false;
        estimate.fit = rates.budget.refusal.fit;
        return estimate;
    }
    double videoKbps = rates.videoKbps;
    if (measuredVideoKbps) {
        videoKbps = *measuredVideoKbps;
        estimate.measured = true;
    } else if (videoKbps <= 0) {
        const double pixelsPerSecond =
            double(rates.shape.width) * rates.shape.height * rates.shape.framesPerSecond;
        videoKbps = pixelsPerSecond * kTypicalBitsPerPixel *
                    std::exp2((kStandardFactor - qualityFactorOf(choice)) / kFactorStepsPerHalving) / 1000;
    }
    // A limit is a ceiling: the encoder aims at the budget, and a file over it is made again lower.
    if (rates.limitBytes > 0)
        videoKbps = std::min(videoKbps, double(rates.videoKbps));
    const TypeSampling &sampling = samplingOf(choice.type);
    const double pictures = std::max(rates.shape.framesPerSecond, 0.0) * source.seconds;
    const double container = kContainerBytes + pictures * sampling.bytesPerPicture +
                             (rates.soundKbps > 0 ? source.seconds * sampling.bytesPerSoundSecond : 0);
    double bytes = (videoKbps + rates.soundKbps) * 1000 / 8 * source.seconds + container;
    if (rates.limitBytes > 0)
        bytes = std::min(bytes, double(rates.limitBytes));
    estimate.bytes = qint64(std::llround(bytes));
    estimate.videoKbps = int(std::lround(videoKbps));
    estimate.soundKbps = int(std::lround(rates.soundKbps));
    return estimate;
}

EstimateTotal TotalOf(const QList<OutputEstimate> &estimates)
{
    EstimateTotal total;
    for (const OutputEstimate &estimate : estimates) {
        ++total.files;
        if (!estimate.known)
            ++total.unknown;
        else if (!estimate.fits)
            ++total.notFitting;
        else
            total.bytes += estimate.bytes;
    }
    return total;
}
