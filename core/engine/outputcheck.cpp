#include "engine/outputcheck.h"

#include <QByteArrayList>
#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr double kShortestPlausibleSeconds = 1.0;
constexpr double kLongestPlausibleSeconds = 48.0 * 3600;

// "Video stream:  370.839 kbit/s  (46354 B/s)  size: 420902 bytes  9.080 secs  250 frames"
const QRegularExpression kStreamSize(QStringLiteral(R"((Video|Audio) stream:.*\bsize: (\d+) bytes)"));
const QRegularExpression kVideoSeconds(QStringLiteral(R"(Video stream:.*\bbytes\s+([0-9.]+) secs)"));

QByteArrayList summaryLines(QByteArrayView lastOutput)
{
    // The encoder ends its status lines with a carriage return; its summary follows on lines of
    // their own.
    return lastOutput.toByteArray().replace('\r', '\n').split('\n');
}

// The stream sizes in the encoder's summary, by kind ("Video" or "Audio"); -1 for a kind it did not
// report.
qint64 reportedSize(QByteArrayView lastOutput, QLatin1StringView kind)
{
    qint64 size = -1;
    for (const QByteArray &line : summaryLines(lastOutput)) {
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

QString ShortOutputReason(double sourceSeconds, double outputSeconds, double slackSeconds)
{
    if (!IsPlausibleLength(sourceSeconds) || outputSeconds >= sourceSeconds * kShortestShareOfSource ||
        sourceSeconds - outputSeconds <= slackSeconds)
        return {};
    return QStringLiteral("the output is shorter than the source (%1 of %2 s)")
        .arg(qMax(outputSeconds, 0.0), 0, 'f', 1)
        .arg(sourceSeconds, 0, 'f', 1);
}

bool EncoderWroteNoVideo(QByteArrayView lastOutput)
{
    return reportedSize(lastOutput, QLatin1StringView("Video")) == 0;
}

double EncoderVideoSeconds(QByteArrayView lastOutput)
{
    double seconds = -1;
    for (const QByteArray &line : summaryLines(lastOutput))
        if (const QRegularExpressionMatch match = kVideoSeconds.match(QString::fromLatin1(line));
            match.hasMatch())
            seconds = match.captured(1).toDouble();
    return seconds;
}

bool ToolSaysOutputIsCutShort(QByteArrayView lastOutput, qint64 outputSize)
{
    if (lastOutput.contains(QByteArrayView("No space left on device")))
        return true;
    const qint64 video = reportedSize(lastOutput, QLatin1StringView("Video"));
    const qint64 audio = reportedSize(lastOutput, QLatin1StringView("Audio"));
    return qMax(video, qint64(0)) + qMax(audio, qint64(0)) > outputSize;
}

namespace {

// One "ID_..." key of a tool's report and where its value goes.
template <typename Facts> struct ReportKey {
    const char *name;
    void (*store)(Facts &, const QByteArray &);
};

template <typename Facts, size_t Count>
void parseReport(QByteArrayView lines, const ReportKey<Facts> (&keys)[Count], Facts &facts)
{
    for (const QByteArray &line : lines.toByteArray().replace('\r', '\n').split('\n')) {
        for (const ReportKey<Facts> &key : keys)
            if (line.startsWith(key.name))
                key.store(facts, line.mid(qsizetype(qstrlen(key.name))).trimmed());
    }
}

} // namespace

void OutputFactsReader::feed(QByteArrayView chunk)
{
    m_lines.append(chunk);
    parse(m_lines.takeWholeLines());
}

void OutputFactsReader::finish() { parse(m_lines.takeRest()); }

void OutputFactsReader::parse(QByteArrayView lines)
{
    using Key = ReportKey<OutputFacts>;
    static constexpr Key kKeys[] = {
        {"ID_CHECK_LENGTH=", [](OutputFacts &f, const QByteArray &v) { f.seconds = v.toDouble(); }},
        {"ID_CHECK_VIDEO_LENGTH=",
         [](OutputFacts &f, const QByteArray &v) { f.videoSeconds = v.toDouble(); }},
        {"ID_CHECK_VIDEO_FRAMES=", [](OutputFacts &f, const QByteArray &v) { f.videoFrames = v.toInt(); }},
        {"ID_CHECK_VIDEO_ERRORS=", [](OutputFacts &f, const QByteArray &v) { f.videoErrors = v.toInt(); }},
        {"ID_CHECK_VIDEO_START=", [](OutputFacts &f, const QByteArray &v) { f.videoStart = v.toDouble(); }},
        {"ID_CHECK_VIDEO_REACHED=",
         [](OutputFacts &f, const QByteArray &v) { f.videoReached = v.toDouble(); }},
        {"ID_CHECK_AUDIO_LENGTH=",
         [](OutputFacts &f, const QByteArray &v) { f.audioSeconds = v.toDouble(); }},
        {"ID_CHECK_AUDIO_START=", [](OutputFacts &f, const QByteArray &v) { f.audioStart = v.toDouble(); }},
        {"ID_CHECK_AUDIO_FRAMES=", [](OutputFacts &f, const QByteArray &v) { f.audioFrames = v.toInt(); }},
        {"ID_CHECK_AUDIO_ERRORS=", [](OutputFacts &f, const QByteArray &v) { f.audioErrors = v.toInt(); }},
    };
    parseReport(lines, kKeys, m_facts);
}

void SourceMeasureReader::feed(QByteArrayView chunk)
{
    m_lines.append(chunk);
    parse(m_lines.takeWholeLines());
}

void SourceMeasureReader::finish() { parse(m_lines.takeRest()); }

void SourceMeasureReader::parse(QByteArrayView lines)
{
    using Key = ReportKey<SourceMeasure>;
    static constexpr Key kKeys[] = {
        {"ID_SOURCE_LENGTH=",
         [](SourceMeasure &m, const QByteArray &v) { m.claimedSeconds = v.toDouble(); }},
        {"ID_SOURCE_VIDEO_HELD=",
         [](SourceMeasure &m, const QByteArray &v) { m.videoSeconds = v.toDouble(); }},
        {"ID_SOURCE_AUDIO_HELD=",
         [](SourceMeasure &m, const QByteArray &v) { m.audioSeconds = v.toDouble(); }},
        {"ID_SOURCE_VIDEO_ENDS=",
         [](SourceMeasure &m, const QByteArray &v) { m.videoEnds = v.toDouble(); }},
        {"ID_SOURCE_AUDIO_ENDS=",
         [](SourceMeasure &m, const QByteArray &v) { m.audioEnds = v.toDouble(); }},
        {"ID_SOURCE_END=", [](SourceMeasure &m, const QByteArray &v) { m.end = QString::fromLatin1(v); }},
    };
    parseReport(lines, kKeys, m_measure);
}

namespace {

// Data that breaks off within the checked seconds of a file that says it is longer: the reading
// stopped at the damage. A second of slack covers a low frame rate's last picture.
bool breaksOffEarly(const OutputFacts &facts)
{
    const double length = facts.videoSeconds >= 0 ? facts.videoSeconds : facts.seconds - facts.videoStart;
    const double due = std::min(kCheckedSeconds, length);
    return facts.videoReached < due - 1.0;
}

} // namespace

double PictureSecondsOf(const OutputExpectation &expected)
{
    const double held =
        expected.measured.measured() ? expected.measured.videoSeconds : expected.sourceSeconds;
    return expected.part.isWhole() || held < 0 ? held : PartSeconds(expected.part, held);
}

namespace {

double soundSecondsOf(const OutputExpectation &expected)
{
    const double held =
        expected.measured.measured() ? expected.measured.audioSeconds : expected.sourceSeconds;
    return expected.part.isWhole() || held < 0 ? held : PartSeconds(expected.part, held);
}

QString heldText(const OutputExpectation &expected)
{
    const QString part =
        expected.part.isWhole()
            ? QString()
            : QStringLiteral(", of which the part from %1 s holds: picture %2 s, sound %3 s")
                  .arg(expected.part.from, 0, 'f', 1)
                  .arg(PictureSecondsOf(expected), 0, 'f', 1)
                  .arg(soundSecondsOf(expected), 0, 'f', 1);
    if (!expected.measured.measured())
        return QStringLiteral("the source's header: %1 s").arg(expected.sourceSeconds, 0, 'f', 1) + part;
    return QStringLiteral("the source holds: picture %1 s, sound %2 s")
               .arg(expected.measured.videoSeconds, 0, 'f', 1)
               .arg(expected.measured.audioSeconds, 0, 'f', 1) +
           part;
}

} // namespace

namespace {

// The sound and the picture of the output end together, as the source's do: within two pictures
// and a frame of sound, or as far apart as the source's are, or anywhere in between (the encoder
// stops the sound with the picture). A sound read at a wrong rate lasts seconds longer or shorter.
FileFailure endsApart(const OutputFacts &facts, const OutputExpectation &expected, const QString &figures)
{
    // The longest frame of sound among the types' (AAC at 24 kHz).
    constexpr double kSoundFrameSeconds = 0.05;
    if (facts.videoSeconds < 0 || facts.audioSeconds < 0)
        return {};
    const SourceMeasure &source = expected.measured;
    const double sourceGap = source.videoEnds >= 0 && source.audioEnds >= 0
                                 ? source.audioEnds - source.videoEnds
                                 : source.audioSeconds - source.videoSeconds;
    const double gap = facts.audioStart + facts.audioSeconds - (facts.videoStart + facts.videoSeconds);
    const double slack = 2 * expected.frameSeconds + kSoundFrameSeconds;
    const QString apart = QStringLiteral("the sound ends %1 s %2 the picture, the source's %3 s %4 it; ")
                              .arg(std::abs(gap), 0, 'f', 2)
                              .arg(gap < 0 ? QStringLiteral("before") : QStringLiteral("after"))
                              .arg(std::abs(sourceGap), 0, 'f', 2)
                              .arg(sourceGap < 0 ? QStringLiteral("before") : QStringLiteral("after"));
    if (gap > std::max(0.0, sourceGap) + slack)
        return {FailureKind::PictureShorterThanSound, apart + figures};
    if (gap < std::min(0.0, sourceGap) - slack)
        return {FailureKind::ShortOutput, apart + figures};
    return {};
}

} // namespace

FileFailure JudgeOutput(const OutputFacts &facts, const OutputExpectation &expected)
{
    const QString figures =
        QStringLiteral("read back: %1 s, picture %2 s, %3 pictures (%4 bad), %5 sound frames (%6 bad); %7")
            .arg(facts.seconds, 0, 'f', 1)
            .arg(facts.videoSeconds, 0, 'f', 1)
            .arg(facts.videoFrames)
            .arg(facts.videoErrors)
            .arg(facts.audioFrames)
            .arg(facts.audioErrors)
            .arg(heldText(expected));
    if (facts.videoFrames < 0)
        return {FailureKind::OutputWithoutPicture, figures};
    if (facts.videoFrames == 0 || facts.videoErrors > facts.videoFrames || breaksOffEarly(facts))
        return {FailureKind::OutputPictureUndecodable, figures};
    // The picture and the sound are each held to what the source has of them: a source whose sound
    // ends before its picture makes an output whose sound does too.
    const double pictureSeconds = PictureSecondsOf(expected);
    const double soundSeconds = soundSecondsOf(expected);
    // A blip of sound under a single picture may come out as a track without a frame; but sound the
    // measure found in the source, however short, is never lost as a whole track.
    const bool wantsSound = expected.wantsSound && IsPlausibleLength(soundSeconds);
    // Of a part, only the sound the source holds within it.
    const bool holdsSound = expected.wantsSound && expected.measured.measured() &&
                            expected.measured.audioSeconds >= 0 &&
                            (expected.part.isWhole() || soundSeconds > 0);
    if ((wantsSound || holdsSound) && facts.audioFrames < 0)
        return {FailureKind::OutputWithoutSound, figures};
    if (wantsSound && (facts.audioFrames == 0 || facts.audioErrors > facts.audioFrames))
        return {FailureKind::OutputSoundUndecodable, figures};
    if (facts.seconds < 0 && IsPlausibleLength(pictureSeconds))
        return {FailureKind::OutputUnreadable,
                QStringLiteral("the output's length could not be read back")};
    // An output well short of its source most often means the source ends early or breaks off. The
    // picture and the sound are held to it on their own, when the file gives their lengths: a file
    // whose sound plays on after a picture cut short is no better.
    const bool measured = expected.measured.measured();
    const auto shortfall = [measured](double held, double seconds) {
        const double slack = measured ? std::min(kShortfallSlackSeconds, held * kShortfallShareOfMeasured)
                                      : kShortfallSlackSeconds;
        return seconds < 0 ? QString() : ShortOutputReason(held, seconds, slack); // < 0: not given
    };
    const QString wholeShort =
        shortfall(std::max(pictureSeconds, wantsSound ? soundSeconds : -1.0), facts.seconds);
    const QString pictureShort = shortfall(pictureSeconds, facts.videoSeconds);
    const QString soundShort = wantsSound ? shortfall(soundSeconds, facts.audioSeconds) : QString();
    if (!pictureShort.isEmpty() && wantsSound && facts.audioSeconds >= 0 && soundShort.isEmpty())
        return {FailureKind::PictureShorterThanSound, pictureShort + QStringLiteral("; ") + figures};
    for (const QString &cut : {wholeShort, pictureShort, soundShort})
        if (!cut.isEmpty())
            return {FailureKind::ShortOutput, cut + QStringLiteral("; ") + figures};
    if (wantsSound && measured && expected.measured.audioSeconds >= 0)
        return endsApart(facts, expected, figures);
    return {};
}

FileWarning SourceWarning(const OutputExpectation &expected)
{
    const SourceMeasure &source = expected.measured;
    if (!source.measured() || !source.cutShort())
        return {};
    // The prober gives its length in hundredths.
    constexpr double kProbedRounding = 0.01;
    const double held = std::max(source.videoSeconds, source.audioSeconds);
    const double claimed = expected.sourceSeconds > 0 ? expected.sourceSeconds : source.claimedSeconds;
    // A part that ends within what the source holds is whole.
    if (!expected.part.isWhole() && expected.part.to >= 0 && expected.part.to <= held)
        return {};
    // A length known only from the cut file itself (an Ogg file's last page) claims no more than it
    // holds: there is no whole length to name.
    if (claimed <= held + kProbedRounding)
        return {WarningKind::IncompleteSource, held, -1};
    // Nor is the prober's guess from what there is of a file whose header gives no length (an MPEG
    // program stream) when it comes close to what it holds.
    if (ShortOutputReason(claimed, held).isEmpty())
        return source.claimedSeconds < 0 ? FileWarning{WarningKind::IncompleteSource, held, -1}
                                         : FileWarning{};
    return {WarningKind::IncompleteSource, held, claimed};
}

QString SourceWarningDetails(const OutputExpectation &expected)
{
    const double claimed =
        expected.sourceSeconds > 0 ? expected.sourceSeconds : expected.measured.claimedSeconds;
    if (SourceWarning(expected).claimedSeconds < 0)
        return QStringLiteral("the source is cut short (%1): %2; no whole length is given")
            .arg(expected.measured.end, heldText(expected));
    return QStringLiteral("the source is cut short (%1): %2 of the %3 s claimed")
        .arg(expected.measured.end, heldText(expected))
        .arg(claimed, 0, 'f', 1);
}
