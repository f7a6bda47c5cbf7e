#include "engine/outputcheck.h"

#include <QByteArrayList>
#include <QRegularExpression>

namespace {

constexpr double kShortestPlausibleSeconds = 1.0;
constexpr double kLongestPlausibleSeconds = 48.0 * 3600;

// "Video stream:  370.839 kbit/s  (46354 B/s)  size: 420902 bytes  9.080 secs  250 frames"
const QRegularExpression kStreamSize(QStringLiteral(R"((Video|Audio) stream:.*\bsize: (\d+) bytes)"));

// The stream sizes in the encoder's summary, by kind ("Video" or "Audio"); -1 for a kind it did not
// report.
qint64 reportedSize(QByteArrayView lastOutput, QLatin1StringView kind)
{
    qint64 size = -1;
    // The encoder ends its status lines with a carriage return; its summary follows on lines of
    // their own.
    for (const QByteArray &line : lastOutput.toByteArray().replace('\r', '\n').split('\n')) {
        const QRegularExpressionMatch match = kStreamSize.match(QString::fromLatin1(line));
        if (match.hasMatch() && match.captured(1) == kind)
            size = qMax(size, qint64(0)) + match.captured(2).toLongLong();
    }
    return size;
}

} // namespace

bool IsPlausibleLength(double seconds)
{
    return seconds >= kShortestPlausibleSeconds && seconds <= kLongestPlausibleSeconds;
}

QString ShortOutputReason(double sourceSeconds, double outputSeconds)
{
    if (!IsPlausibleLength(sourceSeconds) || outputSeconds >= sourceSeconds * kShortestShareOfSource ||
        sourceSeconds - outputSeconds <= kShortfallSlackSeconds)
        return {};
    return QStringLiteral("the output is shorter than the source (%1 of %2 s)")
        .arg(qMax(outputSeconds, 0.0), 0, 'f', 1)
        .arg(sourceSeconds, 0, 'f', 1);
}

bool EncoderWroteNoVideo(QByteArrayView lastOutput)
{
    return reportedSize(lastOutput, QLatin1StringView("Video")) == 0;
}

bool ToolSaysOutputIsCutShort(QByteArrayView lastOutput, qint64 outputSize)
{
    if (lastOutput.contains(QByteArrayView("No space left on device")))
        return true;
    const qint64 video = reportedSize(lastOutput, QLatin1StringView("Video"));
    const qint64 audio = reportedSize(lastOutput, QLatin1StringView("Audio"));
    return qMax(video, qint64(0)) + qMax(audio, qint64(0)) > outputSize;
}
