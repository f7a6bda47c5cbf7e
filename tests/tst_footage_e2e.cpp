// Today's footage, as phones, cameras and downloads make it, converted to every selectable type by
// the real tools and judged by what the output really holds: it decodes without a complaint, its
// picture and sound last as long as the source's packets do, they end together where the source's
// do, it is shown upright, and a picture of another shape keeps its shape between black bars.
#include "deploy/tooldeploy.h"
#include "platform/toolfolder.h"
#include "settings/outputlocations.h"
#include "conversionruns.h"
#include "testsupport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

// One clip of footage. Every clip shows the same picture: a moving pattern held between the grey
// levels 60 and 150, so that no row or column of it passes for a black bar, with its top-left
// quarter white, which tells up from down and left from right once the clip is shown as its file
// says. The sound is a tone.
struct Footage {
    const char *name;
    int width; // as the picture is shown, its rotation applied
    int height;
    const char *rate;
    double patternSeconds; // how long the pattern runs at `rate`
    double soundSeconds;
    const char *codecOptions;
    const char *extension;
    const char *retime = "";  // a setpts expression that makes the frame rate vary
    int rotation = 0;         // the rotate tag written over the stored picture
    bool cutDownload = false; // only the first half of a file whose index comes first is kept
    // Picture streams without a picture before the one that holds the pattern, as an old Windows
    // Media file may have.
    int emptyPictureStreamsFirst = 0;
    bool cutAnywhere = false; // only the first half and a bit of a file that tells no length is kept
    bool noisy = false;       // noise over the pattern, which an intra-only codec keeps at a huge rate
    int soundRate = 48000;
    // When set, the output's picture and sound each last as long as the source's within this many
    // seconds, more closely than kPictureShare and kSoundShare hold them.
    double wholeWithin = 0;
    OutcomeKind outcome = OutcomeKind::Converted;
};

constexpr char kPhoneCodecs[] = "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -ac 2";

// clang-format off
const Footage kFootage[] = {
    {.name = "variable rate 30 then 15 fps", .width = 320, .height = 240, .rate = "30", .patternSeconds = 3,
     .soundSeconds = 4, .codecOptions = kPhoneCodecs, .extension = "mp4",
     .retime = "if(lt(N,60),N/30,2+(N-60)/15)/TB"},
    {.name = "rotated 90", .width = 240, .height = 320, .rate = "25", .patternSeconds = 4, .soundSeconds = 4,
     .codecOptions = kPhoneCodecs, .extension = "mp4", .rotation = 90},
    {.name = "rotated 180", .width = 320, .height = 240, .rate = "25", .patternSeconds = 4, .soundSeconds = 4,
     .codecOptions = kPhoneCodecs, .extension = "mp4", .rotation = 180},
    {.name = "rotated 270", .width = 240, .height = 320, .rate = "25", .patternSeconds = 4, .soundSeconds = 4,
     .codecOptions = kPhoneCodecs, .extension = "mp4", .rotation = 270},
    {.name = "60 fps", .width = 320, .height = 240, .rate = "60", .patternSeconds = 4, .soundSeconds = 4,
     .codecOptions = kPhoneCodecs, .extension = "mp4"},
    {.name = "HEVC", .width = 320, .height = 240, .rate = "25", .patternSeconds = 4, .soundSeconds = 4,
     .codecOptions = "-c:v libx265 -preset ultrafast -x265-params log-level=error -tag:v hvc1 -c:a aac -ac 2",
     .extension = "mp4"},
    {.name = "10-bit", .width = 320, .height = 240, .rate = "25", .patternSeconds = 4, .soundSeconds = 4,
     .codecOptions = "-c:v libx264 -preset veryfast -pix_fmt yuv420p10le -c:a aac -ac 2", .extension = "mp4"},
    {.name = "3840x2160", .width = 3840, .height = 2160, .rate = "25", .patternSeconds = 1, .soundSeconds = 1,
     .codecOptions = kPhoneCodecs, .extension = "mp4"},
    // The H.264 encoder takes no odd sizes; a browser's recording in WebM has them.
    {.name = "odd size 321x241", .width = 321, .height = 241, .rate = "25", .patternSeconds = 4,
     .soundSeconds = 4, .codecOptions = "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 400k -c:a libopus",
     .extension = "webm"},
    {.name = "16:9", .width = 384, .height = 216, .rate = "25", .patternSeconds = 4, .soundSeconds = 4,
     .codecOptions = kPhoneCodecs, .extension = "mp4"},
    {.name = "9:16", .width = 216, .height = 384, .rate = "25", .patternSeconds = 4, .soundSeconds = 4,
     .codecOptions = kPhoneCodecs, .extension = "mp4"},
    {.name = "sound shorter than picture", .width = 320, .height = 240, .rate = "25", .patternSeconds = 8,
     .soundSeconds = 2, .codecOptions = kPhoneCodecs, .extension = "mp4"},
    {.name = "two empty picture streams first, wmv", .width = 320, .height = 240, .rate = "25",
     .patternSeconds = 4, .soundSeconds = 4, .codecOptions = "-c:v wmv2 -b:v 800k -c:a wmav2",
     .extension = "wmv", .emptyPictureStreamsFirst = 2},
    {.name = "two empty picture streams first, mkv", .width = 320, .height = 240, .rate = "25",
     .patternSeconds = 4, .soundSeconds = 4, .codecOptions = kPhoneCodecs, .extension = "mkv",
     .emptyPictureStreamsFirst = 2},
    {.name = "0.09 s", .width = 320, .height = 240, .rate = "25", .patternSeconds = 0.09, .soundSeconds = 0.09,
     .codecOptions = kPhoneCodecs, .extension = "mp4"},
    // An intermediate codec's or a screen recorder's rate: 10 s of 1080p60 at about 680 Mbit/s, its
    // sound mono. A reader of picture and sound together gives up on such a sound.
    {.name = "1080p60 at 680 Mbit a second, mono sound", .width = 1920, .height = 1080, .rate = "60",
     .patternSeconds = 10, .soundSeconds = 10, .codecOptions = "-c:v mjpeg -q:v 1 -pix_fmt yuvj420p -c:a aac -ac 1",
     .extension = "mkv", .noisy = true, .wholeWithin = 0.2},
    // The encoder's own readers take MP2 at 44.1 kHz in MPEG-TS for 32 kHz, and then change.
    {.name = "MPEG-TS, MP2 at 44.1 kHz mono", .width = 320, .height = 240, .rate = "25", .patternSeconds = 8,
     .soundSeconds = 8, .codecOptions = "-c:v mpeg2video -q:v 4 -c:a mp2 -ac 1", .extension = "ts",
     .soundRate = 44100, .wholeWithin = 0.2},
    {.name = "MPEG-TS, MP2 at 44.1 kHz stereo", .width = 320, .height = 240, .rate = "25", .patternSeconds = 8,
     .soundSeconds = 8, .codecOptions = "-c:v mpeg2video -q:v 4 -c:a mp2 -ac 2", .extension = "ts",
     .soundRate = 44100, .wholeWithin = 0.2},
    // Nothing tells their whole length: their structure breaks off.
    {.name = "Ogg cut short", .width = 320, .height = 240, .rate = "25", .patternSeconds = 6, .soundSeconds = 6,
     .codecOptions = "-c:v libtheora -q:v 6 -c:a libvorbis", .extension = "ogg", .cutAnywhere = true,
     .outcome = OutcomeKind::ConvertedWithWarning},
    {.name = "MPEG-PS cut short", .width = 320, .height = 240, .rate = "25", .patternSeconds = 6, .soundSeconds = 6,
     .codecOptions = "-c:v mpeg2video -q:v 4 -c:a mp2", .extension = "mpg", .cutAnywhere = true,
     .outcome = OutcomeKind::ConvertedWithWarning},
    {.name = "header longer than content", .width = 320, .height = 240, .rate = "25", .patternSeconds = 6,
     .soundSeconds = 6, .codecOptions = kPhoneCodecs, .extension = "mp4", .cutDownload = true,
     .outcome = OutcomeKind::ConvertedWithWarning},
};
// clang-format on

// What the type's sound codec puts in one frame, at the type's rate: the encoder may add up to a
// frame in front (its priming) and pad the last one, so a type's sound may end two frames off
// its picture.
struct TypeColumn {
    OutputType type;
    int samplesPerSoundFrame;
    int sampleRate;

    double soundSlackSeconds() const { return 2.0 * samplesPerSoundFrame / sampleRate; }
};

// MP3 frames hold 1152 samples, AAC frames 1024, AMR-NB frames 160.
const TypeColumn kTypes[] = {
    {OUT_MPG, 1152, 44100}, {OUT_AVI, 1152, 44100},       {OUT_3GP, 160, 8000},
    {OUT_MP4, 1024, 44100}, {OUT_FLV, 1152, 44100},       {OUT_PSP, 1024, 24000},
    {OUT_PS3, 1024, 48000}, {OUT_IPOD_NANO, 1024, 44100}, {OUT_IPHONE, 1024, 44100},
    {OUT_HD, 1024, 48000},
};

// The output's picture is held to this share of what the source's picture holds, its sound to the
// second share of the source's sound.
constexpr double kPictureShare = 0.95;
constexpr double kSoundShare = 0.90;
// The source's own picture and sound end together when no further apart than one of its pictures
// and one of its sound frames.
constexpr double kSourceSoundFrameSeconds = 0.05;
// A type's frame is the screen it is made for, whose pixels are square, whatever shape the file
// says its pixels have: a player that reads that shape is not to be counted on. A frame within this
// ratio of the picture's shape may be filled by stretching the picture (the old VCD, QCIF and DVD
// sizes were meant for 4:3 screens); in a frame of a shape further off the picture is shown whole
// between black bars, and there keeps its shape, as the file says it is shown, within the second
// ratio.
constexpr double kFillableShapeRatio = 1.15;
constexpr double kKeptShapeRatio = 1.10;
// Grey levels: a row or column of the frame whose mean lies below this is a black bar (the pattern
// never goes below 60), and the white quarter is at least this much brighter than the others.
constexpr double kBlackBelow = 36;
constexpr double kMarkerContrast = 40;

QString seconds(double value) { return QString::number(value, 'f', 2); }
QString shapeText(double shape) { return QString::number(shape, 'f', 2) + QStringLiteral(":1"); }

// Where one stream's packets lie in time.
struct Span {
    double start = 0;
    double end = 0;
    double frame = 0; // a typical packet's length

    bool present() const { return end > start; }
    double length() const { return end - start; }
};

// What a file really holds, read from its packets rather than its header.
struct Timeline {
    Span picture;
    Span sound;
    double headerSeconds = 0;
    double pixelShape = 1; // width over height of one pixel as shown
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

double number(const QJsonValue &value)
{
    bool ok = false;
    const double result = value.toString().toDouble(&ok);
    return ok ? result : -1;
}

// The span of one stream from its packets' times: the earliest, and the latest plus its length
// (a typical packet's where the file gives none).
Span spanOf(const QJsonArray &packets, int streamIndex)
{
    QList<double> times;
    QList<double> ends;
    QList<double> lengths;
    for (const QJsonValue value : packets) {
        const QJsonObject packet = value.toObject();
        if (packet.value("stream_index").toInt(-1) != streamIndex)
            continue;
        const QString timeKey = packet.contains("pts_time") ? "pts_time" : "dts_time";
        if (!packet.contains(timeKey))
            continue;
        const double time = number(packet.value(timeKey));
        const double length = packet.contains("duration_time") ? number(packet.value("duration_time")) : 0;
        times << time;
        ends << (length > 0 ? time + length : time);
        if (length > 0)
            lengths << length;
    }
    Span span;
    if (times.isEmpty())
        return span;
    std::ranges::sort(times);
    QList<double> gaps;
    for (qsizetype i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1])
            gaps << times[i] - times[i - 1];
    span.frame = gaps.isEmpty() ? median(lengths) : median(gaps);
    span.start = times.first();
    span.end = std::max(*std::ranges::max_element(ends), times.last() + span.frame);
    return span;
}

double pixelShapeOf(const QJsonObject &stream)
{
    const QStringList ratio = stream.value("sample_aspect_ratio").toString().split(':');
    if (ratio.size() != 2 || ratio[0].toDouble() <= 0 || ratio[1].toDouble() <= 0)
        return 1;
    return ratio[0].toDouble() / ratio[1].toDouble();
}

bool turnedSideways(const QJsonObject &stream)
{
    for (const QJsonValue data : stream.value("side_data_list").toArray())
        if (std::abs(data.toObject().value("rotation").toInt()) == 90)
            return true;
    return false;
}

// What ffprobe reads of a file: each stream's kind, pixel shape and rotation, and
// every packet's stream and times.
constexpr char kTimelineEntries[] =
    "format=duration:stream=index,codec_type,sample_aspect_ratio:stream_side_data=rotation:"
    "packet=stream_index,pts_time,dts_time,duration_time";

Timeline readTimeline(const QString &file)
{
    const TestSupport::ProgramRun run =
        TestSupport::runSeparated("ffprobe",
                                  {"-v", "error", "-show_entries", kTimelineEntries, "-of", "json", file});
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    Timeline timeline;
    timeline.headerSeconds = number(root.value("format").toObject().value("duration"));
    const QJsonArray packets = root.value("packets").toArray();
    bool soundSeen = false;
    for (const QJsonValue value : root.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        const QString kind = stream.value("codec_type").toString();
        // Of several picture streams, the one that holds pictures.
        if (const Span span = spanOf(packets, stream.value("index").toInt());
            kind == "video" && span.length() > timeline.picture.length()) {
            timeline.picture = span;
            timeline.pixelShape = pixelShapeOf(stream);
            if (turnedSideways(stream))
                timeline.pixelShape = 1 / timeline.pixelShape;
        } else if (kind == "audio" && !std::exchange(soundSeen, true)) {
            timeline.sound = spanOf(packets, stream.value("index").toInt());
        }
    }
    return timeline;
}

using TestSupport::GrayPicture;

// The rows (or, sideways, the columns) of `area` that are not black, first to last.
std::pair<int, int> litRange(const GrayPicture &picture, const QRect &area, Qt::Orientation lines)
{
    const int count = lines == Qt::Horizontal ? area.height() : area.width();
    const auto line = [&](int i) {
        return lines == Qt::Horizontal ? QRect(area.left(), area.top() + i, area.width(), 1)
                                       : QRect(area.left() + i, area.top(), 1, area.height());
    };
    int first = 0;
    while (first < count && picture.meanOf(line(first)) < kBlackBelow)
        ++first;
    int last = count - 1;
    while (last > first && picture.meanOf(line(last)) < kBlackBelow)
        --last;
    return {first, last};
}

// The part of the frame the picture fills: without the black bars beside it and above and below
// it. Columns are measured over the rows found so far and the other way round, so that wide bars
// on one side do not hide narrow ones on the other.
QRect pictureArea(const GrayPicture &picture)
{
    QRect area = picture.frame();
    for (int pass = 0; pass < 2; ++pass) {
        const auto [left, right] = litRange(picture, area, Qt::Vertical);
        area = QRect(area.left() + left, area.top(), right - left + 1, area.height());
        const auto [top, bottom] = litRange(picture, area, Qt::Horizontal);
        area = QRect(area.left(), area.top() + top, area.width(), bottom - top + 1);
    }
    return area;
}

QString uprightProblem(const GrayPicture &picture)
{
    const QRect area = pictureArea(picture);
    if (area.width() < 2 || area.height() < 2)
        return QStringLiteral("the picture is black");
    const int halfWidth = area.width() / 2;
    const int halfHeight = area.height() / 2;
    const double topLeft = picture.meanOf({area.left(), area.top(), halfWidth, halfHeight});
    const double others[] = {
        picture.meanOf({area.left() + halfWidth, area.top(), halfWidth, halfHeight}),
        picture.meanOf({area.left(), area.top() + halfHeight, halfWidth, halfHeight}),
        picture.meanOf({area.left() + halfWidth, area.top() + halfHeight, halfWidth, halfHeight}),
    };
    if (std::ranges::all_of(others, [topLeft](double other) { return topLeft >= other + kMarkerContrast; }))
        return {};
    return QStringLiteral(
               "not upright: the white quarter is not at the top left (quarters' grey, clockwise "
               "from the top left: %1 %2 %3 %4)")
        .arg(qRound(topLeft))
        .arg(qRound(others[0]))
        .arg(qRound(others[2]))
        .arg(qRound(others[1]));
}

double shapeRatio(double a, double b) { return std::max(a, b) / std::min(a, b); }

// A picture of another shape than the frame is shown whole and undistorted between black bars:
// above and below it when it is wider, beside it when it is narrower.
QString shapeProblem(const GrayPicture &picture, double pixelShape, double sourceShape)
{
    const double frameShape = double(picture.width) / picture.height;
    if (shapeRatio(frameShape, sourceShape) <= kFillableShapeRatio)
        return {};
    const QRect area = pictureArea(picture);
    if (area.width() < 2 || area.height() < 2)
        return QStringLiteral("the picture is black");
    const bool wider = sourceShape > frameShape;
    const bool barred = wider ? area.top() > 0 && area.bottom() < picture.height - 1
                              : area.left() > 0 && area.right() < picture.width - 1;
    QStringList problems;
    if (!barred)
        problems << QStringLiteral("no black bars %1 the %2 picture in the %3 frame")
                        .arg(wider ? "above and below" : "left and right", shapeText(sourceShape),
                             shapeText(frameShape));
    const double shownShape = area.width() * pixelShape / area.height();
    if (shapeRatio(shownShape, sourceShape) > kKeptShapeRatio)
        problems << QStringLiteral("the %1 picture is shown %2")
                        .arg(shapeText(sourceShape), shapeText(shownShape));
    return problems.join(QStringLiteral("; "));
}

// A picture stretched to the frame fills it to its edges, whatever its own shape.
QString fillProblem(const GrayPicture &picture)
{
    const QRect area = pictureArea(picture);
    if (area == picture.frame())
        return {};
    return QStringLiteral("the stretched picture fills %1x%2 of the %3x%4 frame")
        .arg(area.width())
        .arg(area.height())
        .arg(picture.width)
        .arg(picture.height);
}

QStringList lengthProblems(const Timeline &source, const Timeline &output)
{
    QStringList problems;
    if (!output.picture.present())
        problems << QStringLiteral("no picture");
    else if (output.picture.length() < kPictureShare * source.picture.length())
        problems << QStringLiteral("the picture lasts %1 s of the source's %2 s")
                        .arg(seconds(output.picture.length()), seconds(source.picture.length()));
    if (!source.sound.present())
        return problems;
    if (!output.sound.present())
        problems << QStringLiteral("no sound");
    else if (output.sound.length() < kSoundShare * source.sound.length())
        problems << QStringLiteral("the sound lasts %1 s of the source's %2 s")
                        .arg(seconds(output.sound.length()), seconds(source.sound.length()));
    return problems;
}

QStringList wholenessProblems(const Timeline &source, const Timeline &output, double within)
{
    QStringList problems;
    if (within <= 0)
        return problems;
    for (const auto &[what, held, made] : {std::tuple{"picture", source.picture, output.picture},
                                           std::tuple{"sound", source.sound, output.sound}})
        if (made.present() && std::abs(made.length() - held.length()) > within)
            problems << QStringLiteral("the %1 lasts %2 s, the source's %3 s")
                            .arg(QLatin1String(what), seconds(made.length()), seconds(held.length()));
    return problems;
}

// Where the source's picture and sound end together, the output's do too, within one of its
// pictures and the type's slack.
QString stepProblem(const Timeline &source, const Timeline &output, double slack)
{
    const double sourceApart = std::abs(source.picture.end - source.sound.end);
    if (!source.sound.present() || sourceApart > source.picture.frame + kSourceSoundFrameSeconds ||
        !output.picture.present() || !output.sound.present())
        return {};
    // Held to the source's own: a variable-rate clip's last picture may end before its sound.
    const double apart = output.sound.end - output.picture.end;
    if (std::abs(apart - (source.sound.end - source.picture.end)) <= output.picture.frame + slack)
        return {};
    return QStringLiteral(
               "out of step: the sound ends %1 s %2 the picture (at %3 s; in the source %4 s; one "
               "picture lasts %5 s, the slack is %6 s)")
        .arg(seconds(std::abs(apart)), apart > 0 ? "after" : "before", seconds(output.picture.end),
             seconds(source.sound.end - source.picture.end), seconds(output.picture.frame),
             seconds(slack));
}

QString figures(const Timeline &timeline)
{
    return QStringLiteral("picture %1 to %2 s (one lasts %3 s), sound %4 to %5 s")
        .arg(seconds(timeline.picture.start), seconds(timeline.picture.end),
             seconds(timeline.picture.frame), seconds(timeline.sound.start), seconds(timeline.sound.end));
}

QString outcomeText(OutcomeKind kind)
{
    switch (kind) {
    case OutcomeKind::Converted: return QStringLiteral("converted");
    case OutcomeKind::ConvertedWithWarning: return QStringLiteral("converted with a warning");
    case OutcomeKind::Failed: return QStringLiteral("failed");
    case OutcomeKind::Stopped: return QStringLiteral("stopped");
    }
    return {};
}

// The stored picture is the upright one turned against the rotation the tag asks of a player.
// ffmpeg 5.1 writes a rotate tag of 90 as a display matrix that turns the picture 90 degrees
// anticlockwise; the fixture's own check below holds the clip to being shown upright.
QString storedFromUpright(int rotation)
{
    switch (rotation) {
    case 90: return QStringLiteral(",transpose=clock");
    case 180: return QStringLiteral(",hflip,vflip");
    case 270: return QStringLiteral(",transpose=cclock");
    default: return {};
    }
}

QString runFfmpeg(const QStringList &arguments)
{
    QByteArray output;
    if (TestSupport::runProgram("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + arguments,
                                &output) == 0)
        return {};
    return QStringLiteral("ffmpeg %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(output));
}

// Makes the clip at `path`; returns why it could not.
QString makeFootage(const Footage &footage, const QString &path)
{
    QString picture =
        QStringLiteral(
            "testsrc2=size=320x240:rate=%1:duration=%2,scale=%3:%4,setsar=1,lutyuv=y=60+val*0.35,"
            "drawbox=x=0:y=0:w=iw/2:h=ih/2:color=white:t=fill")
            .arg(footage.rate)
            .arg(footage.patternSeconds)
            .arg(footage.width)
            .arg(footage.height);
    if (*footage.retime)
        picture += QStringLiteral(",setpts='%1'").arg(footage.retime);
    if (footage.noisy)
        picture += QStringLiteral(",noise=alls=30:allf=t");
    picture += storedFromUpright(footage.rotation);
    const QString sound = QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                              .arg(footage.soundRate)
                              .arg(footage.soundSeconds);
    QStringList arguments = {"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound};
    if (const int empty = footage.emptyPictureStreamsFirst; empty > 0) {
        QString graph = QStringLiteral("[0:v]split=%1").arg(empty + 1);
        QStringList maps;
        for (int stream = 0; stream < empty; ++stream) {
            graph += QStringLiteral("[s%1]").arg(stream);
            maps << "-map" << QStringLiteral("[e%1]").arg(stream);
        }
        graph += QStringLiteral("[pattern]");
        for (int stream = 0; stream < empty; ++stream)
            graph += QStringLiteral(";[s%1]select=0[e%1]").arg(stream);
        arguments << "-filter_complex" << graph << maps << "-map"
                  << "[pattern]"
                  << "-map"
                  << "1:a";
    }
    arguments << QString::fromLatin1(footage.codecOptions).split(' ');
    if (*footage.retime)
        arguments += {"-fps_mode", "vfr"};
    if (footage.cutDownload)
        arguments += {"-movflags", "+faststart"};
    const bool cut = footage.cutDownload || footage.cutAnywhere;
    const QString made = footage.rotation || cut ? path + ".whole." + footage.extension : path;
    if (QString problem = runFfmpeg(arguments << made); !problem.isEmpty())
        return problem;
    if (footage.rotation) // ffmpeg 5.1 writes the tag only when it copies the streams
        return runFfmpeg({"-i", made, "-c", "copy", "-metadata:s:v:0",
                          QStringLiteral("rotate=%1").arg(footage.rotation), path});
    if (cut) {
        // Anywhere: not where a page or a pack of the file ends.
        QFile whole(made);
        QFile kept(path);
        const qint64 bytes = whole.size() / 2 + (footage.cutAnywhere ? 1001 : 0);
        if (!whole.open(QIODevice::ReadOnly) || !kept.open(QIODevice::WriteOnly) ||
            kept.write(whole.read(bytes)) != bytes)
            return QStringLiteral("could not cut %1").arg(made);
    }
    return {};
}

// A clip made once for every type, with what it really holds.
struct Fixture {
    QString path;
    Timeline timeline;
    double shape = 0; // width over height as shown
    QString problem;  // why the clip is not what its row says
};

Fixture makeFixture(const Footage &footage, const QString &folder)
{
    Fixture fixture;
    fixture.path =
        QStringLiteral("%1/%2.%3").arg(folder, QString::fromLatin1(footage.name), footage.extension);
    fixture.shape = double(footage.width) / footage.height;
    fixture.problem = makeFootage(footage, fixture.path);
    if (!fixture.problem.isEmpty())
        return fixture;
    fixture.timeline = readTimeline(fixture.path);
    const Span &picture = fixture.timeline.picture;
    if (!picture.present() || !fixture.timeline.sound.present()) {
        fixture.problem = QStringLiteral("the clip holds no picture or no sound");
    } else if (const GrayPicture shown = TestSupport::pictureAt(
                   fixture.path, picture.start + picture.length() / 2, footage.emptyPictureStreamsFirst);
               shown.isEmpty()) {
        fixture.problem = QStringLiteral("no picture of the clip decodes");
    } else if (const QString upright = uprightProblem(shown); !upright.isEmpty()) {
        fixture.problem = QStringLiteral("the clip itself is ") + upright;
    } else if (const double shownShape = shown.width * fixture.timeline.pixelShape / shown.height;
               shapeRatio(shownShape, fixture.shape) > 1.01) { // square pixels, as phones make them
        fixture.problem = QStringLiteral("the clip is shown %1, not %2")
                              .arg(shapeText(shownShape), shapeText(fixture.shape));
    } else if (*footage.retime && picture.length() < 1.2 * footage.patternSeconds) {
        fixture.problem =
            QStringLiteral("the retimed clip's picture lasts %1 s, as its frames at one rate would")
                .arg(seconds(picture.length()));
    } else if (footage.cutDownload && fixture.timeline.headerSeconds < 1.5 * picture.length()) {
        fixture.problem = QStringLiteral("the cut clip's header says %1 s, its picture holds %2 s")
                              .arg(seconds(fixture.timeline.headerSeconds), seconds(picture.length()));
    }
    return fixture;
}

} // namespace

class TstFootageE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTypeShowsTheFootageWholeUprightAndInShape_data();
    void everyTypeShowsTheFootageWholeUprightAndInShape();

private:
    const Fixture &fixture(int footage);

    QTemporaryDir m_dir;
    QHash<int, Fixture> m_fixtures;
};

void TstFootageE2E::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
}

const Fixture &TstFootageE2E::fixture(int footage)
{
    auto found = m_fixtures.find(footage);
    if (found == m_fixtures.end())
        found = m_fixtures.insert(footage, makeFixture(kFootage[footage], m_dir.path()));
    return *found;
}

void TstFootageE2E::everyTypeShowsTheFootageWholeUprightAndInShape_data()
{
    QTest::addColumn<int>("footage");
    QTest::addColumn<int>("column");
    QTest::addColumn<PictureFit>("fit");
    for (int footage = 0; footage < int(std::size(kFootage)); ++footage)
        for (int column = 0; column < int(std::size(kTypes)); ++column)
            QTest::addRow("%s, %s", kFootage[footage].name, ProfileOf(kTypes[column].type).cliName)
                << footage << column << PictureFit::Bars;
    // Stretched as the user may ask: the picture fills the frame, without bars.
    for (int footage = 0; footage < int(std::size(kFootage)); ++footage) {
        if (QByteArrayView(kFootage[footage].name) != "16:9" &&
            QByteArrayView(kFootage[footage].name) != "9:16")
            continue;
        for (int column = 0; column < int(std::size(kTypes)); ++column)
            QTest::addRow("%s, %s, stretched", kFootage[footage].name,
                          ProfileOf(kTypes[column].type).cliName)
                << footage << column << PictureFit::Stretch;
    }
}

void TstFootageE2E::everyTypeShowsTheFootageWholeUprightAndInShape()
{
    QFETCH(int, footage);
    QFETCH(int, column);
    QFETCH(PictureFit, fit);
    const Fixture &source = fixture(footage);
    QVERIFY2(source.problem.isEmpty(), qPrintable(source.problem));
    const TypeColumn &type = kTypes[column];

    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, type.type);
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, source.path, OutputDirFor(root.path(), QDate::currentDate()), fit);
    const OutcomeKind expected = kFootage[footage].outcome;
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(QStringLiteral("%1, not %2: %3 (%4)")
                                                       .arg(outcomeText(made.kind), outcomeText(expected),
                                                            FailureKindName(made.failure), made.reason)));

    QStringList problems;
    if (made.kind != expected)
        problems << QStringLiteral("%1, not %2").arg(outcomeText(made.kind), outcomeText(expected));
    if (QByteArray errors; !TestSupport::decodesCleanly(made.finalFile, &errors))
        problems << QStringLiteral("does not decode cleanly: ") +
                        QString::fromLocal8Bit(errors.trimmed().split('\n').constFirst());
    const Timeline output = readTimeline(made.finalFile);
    qInfo("source: %s; output: %s", qPrintable(figures(source.timeline)), qPrintable(figures(output)));
    problems << lengthProblems(source.timeline, output);
    problems << wholenessProblems(source.timeline, output, kFootage[footage].wholeWithin);
    problems << stepProblem(source.timeline, output, type.soundSlackSeconds());
    if (output.picture.present()) {
        const GrayPicture shown =
            TestSupport::pictureAt(made.finalFile, output.picture.start + output.picture.length() / 2);
        if (shown.isEmpty()) {
            problems << QStringLiteral("no picture decodes from the middle of the output");
        } else {
            problems << uprightProblem(shown);
            problems << (fit == PictureFit::Stretch
                             ? fillProblem(shown)
                             : shapeProblem(shown, output.pixelShape, source.shape));
        }
    }
    problems.removeAll(QString());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

ZEPORA_TEST_MAIN(TstFootageE2E)
#include "tst_footage_e2e.moc"
