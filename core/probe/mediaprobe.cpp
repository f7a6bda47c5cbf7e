/*
 * Learns a source file's length, formats, picture size and rate by running two command-line tools
 * and reading the text they print. ProbeRun starts the prober and passes its output through
 * ProbeOutputReader into a ProbeResult; when the prober ends, a verdict is settled. An accepted
 * file with a frame size then goes through a second run, whose answer ApplyOrientationOutput
 * merges into the same result before `finished` is emitted. ProbeSourceFile wraps that sequence
 * for callers that want to block.
 */
#include "probe/mediaprobe.h"

#include "deploy/toolnames.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

struct ProbeKey {
    const char *key;
    void (*apply)(const QString &value, ProbeResult &result, QString &probeSize);
};

// Stops at the first character that is no digit, so "12.5" gives 12, and text that starts with
// anything else, a space or sign included, gives 0.
int leadingInteger(const QString &value)
{
    int seconds = 0;
    for (const QChar c : value) {
        // The bound leaves room for one more digit: 214748363 * 10 + 9 is 2147483639, which still
        // fits an int. A longer number keeps the digits read so far instead of overflowing.
        if (!c.isDigit() || seconds > (INT_MAX - 9) / 10)
            break;
        seconds = seconds * 10 + c.digitValue();
    }
    return seconds;
}

// The prober names the MPEG formats of transport streams and camera files by its own numbers.
struct FormatTagName {
    const char *tag;
    const char *name;
};
const FormatTagName kFormatTagNames[] = {
    {"0x10000001", "MPEG-1"},
    {"0x10000002", "MPEG-2"},
    {"0x10000004", "MPEG-4"},
    {"0x10000005", "H264"},
};

QString codecName(const QString &format)
{
    for (const FormatTagName &known : kFormatTagNames)
        if (format == QLatin1String(known.tag))
            return QString::fromLatin1(known.name);
    return format;
}

// The keys in the order they are tested on each line; a width waits for its height.
const ProbeKey kProbeKeys[] = {
    {"ID_VIDEO_FORMAT", [](const QString &v, ProbeResult &r, QString &) { r.codec = codecName(v); }},
    {"ID_VIDEO_FPS", [](const QString &v, ProbeResult &r, QString &) { r.frameRate = v; }},
    {"ID_AUDIO_FORMAT", [](const QString &v, ProbeResult &r, QString &) { r.audioFormat = v; }},
    {"ID_DEMUXER", [](const QString &v, ProbeResult &r, QString &) { r.container = v; }},
    {"ID_VIDEO_WIDTH", [](const QString &v, ProbeResult &, QString &size) { size = v + 'x'; }},
    {"ID_VIDEO_HEIGHT",
     [](const QString &v, ProbeResult &r, QString &size) {
         // The width's entry left "640x" here, so a height of "480" completes "640x480". The
         // string belongs to the caller, which lets the two lines arrive in different pieces of
         // output.
         size += v;
         r.frameSize = size;
     }},
    {"ID_LENGTH",
     [](const QString &v, ProbeResult &r, QString &) {
         // "125.40" gives 125.4 seconds and "00:02:05". A value that is no number, or a negative
         // one, leaves `seconds` at -1, but its leading digits still make a duration text, so the
         // file counts as accepted.
         bool isNumber = false;
         const double seconds = v.trimmed().toDouble(&isNumber);
         r.seconds = isNumber && seconds >= 0 ? seconds : -1;
         r.duration = r.seconds >= 0 ? DurationText(r.seconds) : FormatDuration(leadingInteger(v));
     }},
};

QString valueOf(const QString &line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? line : line.mid(equals + 1);
}

} // namespace

QString FormatDuration(int seconds)
{
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

QString DurationText(double seconds)
{
    // Written as !(seconds > 0) so that NaN lands here too. NaN, zero, negative, infinite and
    // int-overflowing lengths all show as "00:00:00", and the conversion to int is made only where
    // the value fits.
    if (!(seconds > 0) || seconds >= 1 || !std::isfinite(seconds))
        return FormatDuration(seconds >= 1 && seconds < double(INT_MAX) ? int(seconds) : 0);
    // 0.5 becomes ".50"; 0.004 would round down to 0 and is lifted to ".01".
    return QStringLiteral("00:00:00.%1").arg(std::max(1, int(seconds * 100)), 2, 10, QLatin1Char('0'));
}

void ParseProbeOutput(QStringView text, ProbeResult &result, QString &probeSize)
{
    const QList<QStringView> lines =
        text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QStringView line : lines) {
        QString subject = line.toString();
        for (const ProbeKey &key : kProbeKeys) {
            // The key may stand anywhere in the line, not just at its start. When a key comes
            // again on a later line, its new value replaces the earlier one.
            if (!subject.contains(QLatin1String(key.key)))
                continue;
            subject = valueOf(subject);
            key.apply(subject, result, probeSize);
        }
    }
}

void ProbeOutputReader::feed(QByteArrayView chunk)
{
    m_lines.append(chunk);
    parseLines(m_lines.takeWholeLines());
}

// Call it after the last chunk: a last line without a line break is parsed only here.
void ProbeOutputReader::finish() { parseLines(m_lines.takeRest()); }

// Each piece is decoded on its own: it ends at a line break, which is never inside a character,
// and a character cut short at the very end of the output reads as a replacement character
// instead of being held back for bytes that never come.
void ProbeOutputReader::parseLines(QByteArrayView lines)
{
    // Returning before m_startParsed is set keeps an empty piece from counting as the start of the
    // output.
    if (lines.isEmpty())
        return;
    // A new decoder is built for each piece, and by default each would drop a byte-order mark at
    // its start; ConvertInitialBom turns that off for the pieces after the first.
    QStringConverter::Flags flags = QStringConverter::Flag::Stateless;
    if (m_startParsed)
        flags |= QStringConverter::Flag::ConvertInitialBom;
    m_startParsed = true;
    QStringDecoder decoder(QStringDecoder::System, flags);
    const QString text = decoder.decode(lines);
    ParseProbeOutput(text, m_result, m_probeSize);
}

ToolCommand ProbeCommand(const QString &toolDir, const QString &sourceFile)
{
    return ToolCommandBuilder(toolDir + QLatin1String(kProberTool))
        .options(kNoUserConfig)
        .options(QStringLiteral("-vo null -ao null -frames 0 -identify"))
        .path(sourceFile)
        .command();
}

ToolCommand OrientationCommand(const QString &toolDir, const QString &sourceFile)
{
    return ToolCommandBuilder(toolDir + QLatin1String(kMuxerTool))
        .options(QStringLiteral("-orientation"))
        .path(sourceFile)
        .command();
}

namespace {

// A rate a constant-rate encode takes this far off the average drops or repeats pictures.
constexpr double kSteadyRateTolerance = 0.05;

QHash<QString, QString> muxerAnswer(QByteArrayView output)
{
    static const QRegularExpression line(QStringLiteral("^(ID_[A-Z_]+)=([^\n]*)$"),
                                         QRegularExpression::MultilineOption);
    QHash<QString, QString> answer;
    QRegularExpressionMatchIterator lines = line.globalMatch(QString::fromLatin1(output));
    while (lines.hasNext()) {
        const QRegularExpressionMatch match = lines.next();
        // A repeated key keeps its last value. A key that never came reads as an empty string
        // later on, which converts to 0.
        answer.insert(match.captured(1), match.captured(2));
    }
    return answer;
}

QString sidesSwapped(const QString &frameSize)
{
    const QStringList sides = frameSize.split(QLatin1Char('x'));
    return sides.size() == 2 ? sides[1] + QLatin1Char('x') + sides[0] : frameSize;
}

} // namespace

void ApplyOrientationOutput(QByteArrayView output, ProbeResult &result)
{
    const QHash<QString, QString> answer = muxerAnswer(output);
    static const QStringList kQuarterTurns = {QStringLiteral("0"), QStringLiteral("90"),
                                              QStringLiteral("180"), QStringLiteral("270")};
    // The rotation also serves as the sign of a usable answer: when it is absent or no quarter
    // turn, such as "45", the size, rate and length below are left alone as well.
    if (!kQuarterTurns.contains(answer.value(QStringLiteral("ID_VIDEO_ROTATION"))))
        return;
    if (answer.value(QStringLiteral("ID_PICTURE_STREAMS")).toInt() > 1) {
        // A missing or negative index becomes 0, the first picture stream.
        result.videoStream = std::max(0, answer.value(QStringLiteral("ID_PICTURE_STREAM")).toInt());
        if (const QString size = answer.value(QStringLiteral("ID_PICTURE_SIZE")); !size.isEmpty())
            result.frameSize = size;
        if (const QString format = answer.value(QStringLiteral("ID_PICTURE_FORMAT")); !format.isEmpty())
            result.codec = codecName(format);
    }
    bool isRate = false;
    const double average = answer.value(QStringLiteral("ID_PICTURE_FPS")).toDouble(&isRate);
    if (isRate && average > 0) {
        // A steady rate as the tools take it (29.970), which the pictures' clock may blur (30.002).
        const double steady = answer.value(QStringLiteral("ID_PICTURE_STEADY_FPS")).toDouble();
        // A steady 29.970 against an average of 30.002 is 0.1 % off, so "29.970" is kept; 15
        // against 25 is 40 % off, so the average "25.000" is taken.
        const bool holds = steady > 0 && std::abs(steady / average - 1) <= kSteadyRateTolerance;
        result.frameRate = QString::number(holds ? steady : average, 'f', 3);
        // Set only when the steady rate is the slower one: 15 is under 25 * 0.95 = 23.75. A steady
        // rate above the average would lose no pictures.
        result.needsAverageRate = steady > 0 && steady < average * (1 - kSteadyRateTolerance);
    }
    // The prober gives a clip shorter than a second no length to speak of, a transport stream none.
    constexpr double kProbersLeastLength = 1;
    bool isLength = false;
    const double length = answer.value(QStringLiteral("ID_HEADER_LENGTH")).toDouble(&isLength);
    if (isLength && length > 0 && result.seconds < kProbersLeastLength && length > result.seconds) {
        result.seconds = length;
        result.duration = DurationText(length);
    }
    // An AVI has no way to say its picture is turned.
    if (result.container == QLatin1String("avi"))
        return;
    result.rotation = answer.value(QStringLiteral("ID_VIDEO_ROTATION")).toInt();
    // 90 and 270 leave a remainder of 90 and swap "1920x1080" to "1080x1920"; 0 and 180 keep the
    // sides. It has to come after the chosen stream's size is stored above, or that size would
    // stay unturned.
    if (result.rotation % 180 != 0)
        result.frameSize = sidesSwapped(result.frameSize);
}

namespace {

bool breaksLines(const QString &name)
{
    // Both characters count because ParseProbeOutput splits lines at either one.
    return std::ranges::any_of(name,
                               [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); });
}

// A link to the file under a name of plain letters in a folder only we can read, or the file itself.
QString probedName(const QString &sourceFile, std::unique_ptr<QTemporaryDir> &linkFolder)
{
    if (!breaksLines(sourceFile))
        return sourceFile;
    linkFolder = std::make_unique<QTemporaryDir>();
    const QString suffix = QFileInfo(sourceFile).suffix();
    QString link = linkFolder->filePath(QStringLiteral("source") + (suffix.isEmpty() || breaksLines(suffix)
                                                                        ? QString()
                                                                        : QLatin1Char('.') + suffix));
    // The target is made absolute because a relative one would be looked up from the link's own
    // folder.
    if (!linkFolder->isValid() || !QFile::link(QFileInfo(sourceFile).absoluteFilePath(), link))
        return {}; // no probe at all rather than one that can be forged
    return link;
}

} // namespace

// probedName() fills m_linkFolder while the members are being initialized, so m_linkFolder must
// stay declared before m_probedName; declared after it, its own initialization would come later
// and lose the folder.
ProbeRun::ProbeRun(const QString &toolDir, const QString &sourceFile, QObject *parent, int timeLimitMs)
    : QObject(parent), m_toolDir(toolDir), m_probedName(probedName(sourceFile, m_linkFolder)),
      m_timeLimitMs(timeLimitMs)
{
    m_run = std::make_unique<ToolRun>(ProbeCommand(toolDir, m_probedName), ToolPriority::Normal);
    m_run->setTimeLimit(timeLimitMs);
    connect(m_run.get(), &ToolRun::chunkRead, this,
            [this](QByteArrayView chunk) { m_reader.feed(chunk); });
    connect(m_run.get(), &ToolRun::finished, this, &ProbeRun::concludeProbe);
}

void ProbeRun::start() { m_run->start(); }

void ProbeRun::waitForFinished()
{
    m_run->waitForFinished();
    // Tested only after the first wait, since concludeProbe creates this run when the prober ends.
    if (m_orientationRun)
        m_orientationRun->waitForFinished();
}

void ProbeRun::concludeProbe(const ToolResult &toolResult)
{
    // The unfinished last line has to be parsed before the result is copied, as it may hold the
    // length.
    m_reader.finish();
    m_result = m_reader.result();
    // Tested first: a prober that never started gave no length either and would otherwise count as
    // a refusal.
    if (!toolResult.started) {
        m_verdict = ProbeVerdict::ToolNotStarted;
    } else if (toolResult.timedOut || !m_result.accepted()) {
        m_verdict = ProbeVerdict::Refused;
        m_refusal = toolResult.timedOut ? ProbeRefusal::TookTooLong : ProbeRefusal::NoLength;
    } else {
        m_verdict = ProbeVerdict::Accepted;
    }
    if (m_verdict == ProbeVerdict::Accepted && !m_result.frameSize.isEmpty())
        startOrientation();
    else
        conclude();
}

void ProbeRun::startOrientation()
{
    m_orientationRun =
        std::make_unique<ToolRun>(OrientationCommand(m_toolDir, m_probedName), ToolPriority::Normal);
    m_orientationRun->setTimeLimit(m_timeLimitMs);
    connect(m_orientationRun.get(), &ToolRun::chunkRead, this,
            [this](QByteArrayView chunk) { m_orientationOutput.append(chunk); });
    connect(m_orientationRun.get(), &ToolRun::finished, this, [this](const ToolResult &result) {
        ApplyOrientationOutput(m_orientationOutput, m_result);
        // No length to speak of ("00:00:00") and a file the muxer cannot open: nothing of it would
        // convert (the picture feed reads it as the muxer does).
        constexpr double kNoLengthToSpeakOf = 1;
        // The exit code tells something about the file only when the muxer ran to its own end. One
        // that did not start, crashed or ran out of time leaves the file accepted.
        const bool unopened =
            result.started && !result.crashed && !result.timedOut && result.exitCode != 0;
        // `seconds` may just have been raised by the header's length, so this test has to follow
        // ApplyOrientationOutput. With a failed muxer, 0.03 s is refused and 5 s stays accepted.
        if (unopened && m_result.seconds < kNoLengthToSpeakOf &&
            m_result.container != QLatin1String("avi")) {
            m_verdict = ProbeVerdict::Refused;
            m_refusal = ProbeRefusal::Unreadable;
        }
        conclude();
    });
    m_orientationRun->start();
}

void ProbeRun::conclude()
{
    // Set before the signal, so that a slot asking isFinished() gets true.
    m_finished = true;
    emit finished(m_verdict, m_result);
}

ProbeVerdict ProbeSourceFile(const QString &toolDir, const QString &sourceFile, ProbeResult &result,
                             int timeLimitMs)
{
    ProbeRun probe(toolDir, sourceFile, nullptr, timeLimitMs);
    probe.start();
    probe.waitForFinished();
    // Copied whatever the verdict, so the caller has to look at the returned verdict before
    // relying on the result.
    result = probe.result();
    return probe.verdict();
}
