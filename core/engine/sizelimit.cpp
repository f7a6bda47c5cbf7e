#include "engine/sizelimit.h"

#include "engine/encodercommand.h"
#include "profiles/panelentries.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Two-pass encodes land within a few percent of their aim: aim a little below the limit.
constexpr double kAimedShare = 0.96;
// MP4's own boxes: a fixed part, and an index entry for every video and sound packet.
constexpr double kContainerBytes = 8192;
constexpr double kIndexBytesPerPicture = 16;
constexpr double kIndexBytesPerSoundPacket = 6;
constexpr double kSoundPacketsPerSecond = 48000.0 / 1024;
// The sound gives way down to this, and never takes more than this share.
constexpr int kLeastSoundKbps = 32;
constexpr double kMostSoundShare = 0.25;
// Below this many bits for each pixel of each picture, or this rate, a picture is a blur.
constexpr double kLeastBitsPerPixel = 0.002;
constexpr int kLeastVideoKbps = 24;
// Each try aims at least this much lower than the last.
constexpr double kLeastStepDown = 0.97;
// How closely FitWithin finds the longest part a limit holds and the least limit for the whole,
// and the largest limit it looks at.
constexpr double kFitSecondsStep = 0.1;
constexpr qint64 kFitBytesStep = 1000;
constexpr qint64 kMostFitBytes = qint64(kMostSizeLimitMegabytes) * kBytesPerMegabyte;

// The encoders whose rate control gives up below a floor of bits for each picture, found by their
// option text, with the floor that holds a moving picture, a quarter above where they gave up on
// 40 s of 320x240 and 480x272: lavc's MPEG-4 says "bitrate too low for this video with these
// parameters" below about 3100 bits a picture, and then corrupts its heap; Xvid stays above about
// 2200 bits a picture, whatever rate it is given, and the file over its limit.
struct EncoderFloor {
    const char *option;
    int bitsPerPicture;
};
constexpr EncoderFloor kEncoderFloors[] = {
    {"vcodec=mpeg4", 4000},
    {"-ovc xvid", 3000},
};

int encoderFloorOf(OutputType type)
{
    const QString options = EncoderOptions(type);
    for (const EncoderFloor &floor : kEncoderFloors)
        if (options.contains(QLatin1String(floor.option)))
            return floor.bitsPerPicture;
    return 0;
}

int leastVideoKbps(const PictureShape &picture)
{
    const double fps = std::max(picture.framesPerSecond, 0.0);
    const double pixelsPerSecond = double(std::max(picture.width, 0)) * std::max(picture.height, 0) * fps;
    const double encoderFloor = fps * std::max(picture.leastBitsPerPicture, 0) / 1000;
    return std::max({kLeastVideoKbps, int(std::ceil(pixelsPerSecond * kLeastBitsPerPixel / 1000)),
                     int(std::ceil(encoderFloor))});
}

FileFailure tooSmall(qint64 limitBytes, double seconds, int videoKbps, int leastKbps)
{
    return {FailureKind::SizeLimitTooSmall,
            QStringLiteral("%1 for %2 s leaves the picture %3 kbit/s; it needs at least %4 kbit/s")
                .arg(MegabytesText(limitBytes))
                .arg(seconds, 0, 'f', 1)
                .arg(videoKbps)
                .arg(leastKbps)};
}

} // namespace

PictureShape OutputShapeOf(const OutputSelection &selection, const QString &sourceFrameSize,
                           const QString &sourceFrameRate)
{
    const QStringList shown = sourceFrameSize.split(QLatin1Char('x'));
    const double sourceWidth = shown.value(0).toDouble();
    const double sourceHeight = shown.value(1).toDouble();
    const bool sourceSize = selection.strWidth == QLatin1String(kSourceEntry);
    double width = sourceSize ? sourceWidth : selection.strWidth.toDouble();
    double height = sourceSize ? sourceHeight : selection.strHeight.toDouble();
    if (ProfileOf(selection.type).oneRunOptions && sourceWidth > 0 && sourceHeight > 0) {
        // Long side by long side, short by short, as BuildOneRunCommand bounds it; "source": as it is.
        const double share =
            sourceSize
                ? 1.0
                : std::min({1.0, LongSideOf(selection).toDouble() / std::max(sourceWidth, sourceHeight),
                            ShortSideOf(selection).toDouble() / std::min(sourceWidth, sourceHeight)});
        // As the encoder's scale makes them: even, downwards, a thousandth of a pixel's rounding kept.
        const auto even = [share](double side) {
            return std::max(2.0, 2 * std::trunc(side * share / 2 + 0.001));
        };
        width = even(sourceWidth);
        height = even(sourceHeight);
    }
    double rate = selection.strFrameRate.toDouble();
    if (selection.strFrameRate == QLatin1String(kSourceEntry)) {
        const double sourceRate = sourceFrameRate.toDouble();
        rate = sourceRate > 0 ? std::min(sourceRate, double(kMostSourceFrameRate)) : 0;
    }
    return {int(width), int(height), rate, encoderFloorOf(selection.type)};
}

QString OutputFrameSizeOf(const OutputSelection &selection, const QString &sourceFrameSize)
{
    const PictureShape shape = OutputShapeOf(selection, sourceFrameSize, {});
    if (shape.width <= 0 || shape.height <= 0)
        return selection.strHeight.isEmpty() ? selection.strWidth
                                             : selection.strWidth + QLatin1Char('x') + selection.strHeight;
    return QStringLiteral("%1x%2").arg(shape.width).arg(shape.height);
}

int MostVideoKbps(const OutputSelection &selection)
{
    bool isNumber = false;
    const int chosen = selection.strBitrate.trimmed().toInt(&isNumber);
    return isNumber && chosen > 0 ? std::min(chosen, kMostExpertKbps) : kMostExpertKbps;
}

namespace {

SizeBudget budgetOf(qint64 limitBytes, double seconds, const PictureShape &picture, int soundKbps,
                    int mostVideoKbps)
{
    SizeBudget budget;
    const int leastKbps = leastVideoKbps(picture);
    if (limitBytes <= 0 || !(seconds > 0)) {
        budget.refusal = {FailureKind::SizeLimitTooSmall,
                          QStringLiteral("the source's length is unknown, so no rate can fit it in %1")
                              .arg(MegabytesText(limitBytes))};
        return budget;
    }
    const double fps = picture.framesPerSecond > 0 ? picture.framesPerSecond : 30;
    const double container =
        kContainerBytes +
        seconds * (fps * kIndexBytesPerPicture +
                   (soundKbps > 0 ? kSoundPacketsPerSecond * kIndexBytesPerSoundPacket : 0));
    const double kbpsInAll = (double(limitBytes) * kAimedShare - container) * 8 / seconds / 1000;
    // Clamped as figures before they are rates: a limit of a million MB over a second is more
    // kbit/s than a rate holds.
    if (soundKbps > 0)
        budget.soundKbps =
            int(std::clamp(kbpsInAll * kMostSoundShare, double(std::min(kLeastSoundKbps, soundKbps)),
                           double(soundKbps)));
    const double videoKbps = kbpsInAll - budget.soundKbps;
    budget.videoKbps = videoKbps > 0 ? int(std::min(videoKbps, double(mostVideoKbps))) : 0;
    if (budget.videoKbps < leastKbps)
        budget.refusal = tooSmall(limitBytes, seconds, budget.videoKbps, leastKbps);
    return budget;
}

// Whether a limit holds this much of a file at a watchable quality.
bool holds(qint64 limitBytes, double seconds, const PictureShape &picture, int soundKbps)
{
    return !budgetOf(limitBytes, seconds, picture, soundKbps, kMostExpertKbps).refusal.failed();
}

} // namespace

SizeLimitFit FitWithin(qint64 limitBytes, double seconds, const PictureShape &picture, int soundKbps)
{
    SizeLimitFit fit;
    fit.limitBytes = limitBytes;
    if (limitBytes <= 0 || !(seconds > 0))
        return fit;
    // The checks below are BudgetWithin's own, halved down to a tenth of a second and a kilobyte.
    double shortEnough = 0;
    double tooLong = seconds;
    while (tooLong - shortEnough > kFitSecondsStep) {
        const double middle = (shortEnough + tooLong) / 2;
        (holds(limitBytes, middle, picture, soundKbps) ? shortEnough : tooLong) = middle;
    }
    fit.longestSeconds = shortEnough;
    qint64 tooSmallBytes = limitBytes;
    qint64 largeEnough = limitBytes;
    while (!holds(largeEnough, seconds, picture, soundKbps) && largeEnough < kMostFitBytes)
        largeEnough *= 2;
    while (largeEnough - tooSmallBytes > kFitBytesStep) {
        const qint64 middle = tooSmallBytes + (largeEnough - tooSmallBytes) / 2;
        (holds(middle, seconds, picture, soundKbps) ? largeEnough : tooSmallBytes) = middle;
    }
    // Told in tenths of a MB: up to the next, which holds it as well.
    constexpr qint64 kTenth = kBytesPerMegabyte / 10;
    fit.leastBytes =
        holds(largeEnough, seconds, picture, soundKbps) ? (largeEnough + kTenth - 1) / kTenth * kTenth : 0;
    return fit;
}

SizeBudget BudgetWithin(qint64 limitBytes, double seconds, const PictureShape &picture, int soundKbps,
                        int mostVideoKbps)
{
    SizeBudget budget = budgetOf(limitBytes, seconds, picture, soundKbps, mostVideoKbps);
    if (budget.refusal.failed() && seconds > 0) {
        budget.refusal.fit = FitWithin(limitBytes, seconds, picture, soundKbps);
        budget.refusal.details +=
            QStringLiteral("; it holds at most %1 s of it, and the whole of it needs at least %2")
                .arg(budget.refusal.fit.longestSeconds, 0, 'f', 1)
                .arg(MegabytesText(budget.refusal.fit.leastBytes));
    }
    return budget;
}

int LowerVideoKbps(int triedKbps, qint64 madeBytes, qint64 limitBytes, double seconds,
                   const PictureShape &picture)
{
    // A file within its limit also yields 0, so 0 alone does not mean that the limit was missed.
    if (triedKbps <= 0 || madeBytes <= limitBytes || limitBytes <= 0 || !(seconds > 0))
        return 0;
    // The picture alone gives up what the file holds beyond the aim.
    const double excessKbps = (double(madeBytes) - double(limitBytes) * kAimedShare) * 8 / seconds / 1000;
    // The lower of the two wins, so repeated tries always fall and come to an end. 888 kbit/s that
    // made 8,200,000 bytes against 8,000,000 in 60 s is 69.3 over the aim, giving 818 rather than
    // the 861 of the smallest step.
    const int next = int(std::min(triedKbps - excessKbps, triedKbps * kLeastStepDown));
    return next >= leastVideoKbps(picture) ? next : 0;
}

QString MegabytesText(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / kBytesPerMegabyte, 0, 'g', 6);
}

std::optional<qint64> SizeLimitOfText(const QString &text)
{
    static const QRegularExpression kMegabytes(QStringLiteral("^([0-9]+(\\.[0-9]+)?) *(mb|m)?$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kMegabytes.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const double megabytes = match.captured(1).toDouble();
    if (!(megabytes > 0) || megabytes > kMostSizeLimitMegabytes)
        return std::nullopt;
    const auto bytes = qint64(std::llround(megabytes * kBytesPerMegabyte));
    return bytes > 0 ? std::optional(bytes) : std::nullopt;
}
