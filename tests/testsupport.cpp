/*
 * Gives the tests a throwaway home, clips made by ffmpeg, and measurements of media files and
 * processes. External programs mostly go through runProgram, which merges both output channels, or
 * runSeparated, which keeps them apart so that a parser sees standard output alone. Questions
 * about processes are answered from /proc, where an entry can vanish between the listing and the
 * reading, so one that cannot be opened is skipped. Failures come back as values for the test to
 * check, such as -1, an empty text or an unreadable MediaInfo.
 */
#include "testsupport.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <utility>

namespace TestSupport {

// Call it before anything reads these variables, and keep the returned object for as long as the
// folders are needed: its destructor deletes them.
std::unique_ptr<QTemporaryDir> isolateUserFolders()
{
    auto home = std::make_unique<QTemporaryDir>();
    const QByteArray root = QFile::encodeName(home->path());
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    // Every program a test starts speaks the program's own language, whatever the user's is.
    qputenv("LC_ALL", "C.UTF-8");
    // No notification of a test reaches the user's desktop: the session bus is one that is not there.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-session-bus");

    // A platform chosen by the caller stays, so a run can still use a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return home;
}

QString sharedMedia(const QString &fileName)
{
    const QString sourceDir = qEnvironmentVariable("ZEPORA_SOURCE_DIR");
    const QString path = QDir(sourceDir).absoluteFilePath(QStringLiteral("../shared/media/") + fileName);
    // With the variable unset, QDir would mean the current folder and might find an unrelated
    // file, so that case is ruled out first.
    return !sourceDir.isEmpty() && QFileInfo::exists(path) ? QDir::cleanPath(path) : QString();
}

// Returns the exit code, or -1 when the program does not start, crashes or outlasts timeoutMs.
// `output` is filled only when the program ended in time.
int runProgram(const QString &program, const QStringList &arguments, QByteArray *output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // kill() only sends the signal; this wait sees the process end before the QProcess is
        // destroyed.
        process.waitForFinished(-1);
        return -1;
    }
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// After a timeout or a failed start the ProgramRun is returned as it was constructed, and what the
// program had written until then is dropped.
ProgramRun runSeparated(const QString &program, const QStringList &arguments, const QString &workingFolder,
                        int timeoutMs)
{
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments, QIODevice::ReadOnly);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Takes picture and tone from ffmpeg's generated inputs and leaves codecs and container to
// outputOptions and the path's extension.
bool makeClip(const QString &path, const QStringList &outputOptions, const QString &size,
              const QString &rate, double seconds)
{
    // Both inputs get the same duration text, so picture and sound end together.
    const QString duration = QString::number(seconds);
    QStringList arguments = {
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("testsrc=size=%1:rate=%2:duration=%3").arg(size, rate, duration),
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(duration)};
    arguments << outputOptions << path;
    QByteArray output;
    if (runProgram("ffmpeg", arguments, &output) != 0) {
        qWarning("ffmpeg could not make %s: %s", qPrintable(path), output.constData());
        return false;
    }
    // An exit code of 0 is not enough: the file must also hold something.
    return QFileInfo(path).size() > 0;
}

// The pointer leads into `streams`, so it holds only while this MediaInfo lives and its list is
// unchanged. Null when no stream has the type.
const StreamInfo *MediaInfo::firstOf(const QString &codecType) const
{
    for (const StreamInfo &stream : streams)
        if (stream.codecType == codecType)
            return &stream;
    return nullptr;
}

static double rationalValue(const QString &text)
{
    const QStringList parts = text.split('/');
    if (parts.size() == 2 && parts[1].toDouble() != 0)
        return parts[0].toDouble() / parts[1].toDouble();
    return text.toDouble();
}

// When ffprobe fails or needs more than 60 seconds, the result is returned with nothing filled in.
MediaInfo probe(const QString &file)
{
    MediaInfo info;
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", file});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return info;
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonObject format = root.value("format").toObject();
    info.readable = !format.isEmpty();
    info.formatName = format.value("format_name").toString();
    // ffprobe's JSON holds durations and sample rates as strings but widths, heights and channels
    // as numbers, hence the two ways of reading. A missing value becomes 0.
    info.duration = format.value("duration").toString().toDouble();
    for (const QJsonValue value : root.value("streams").toArray()) {
        const QJsonObject object = value.toObject();
        StreamInfo stream;
        stream.codecType = object.value("codec_type").toString();
        stream.codecName = object.value("codec_name").toString();
        stream.profile = object.value("profile").toString();
        stream.width = object.value("width").toInt();
        stream.height = object.value("height").toInt();
        stream.frameRate = object.value("r_frame_rate").toString();
        stream.fps = rationalValue(stream.frameRate);
        stream.sampleRate = object.value("sample_rate").toString().toInt();
        stream.channels = object.value("channels").toInt();
        stream.duration = object.value("duration").toString().toDouble();
        info.streams << stream;
    }
    return info;
}

// Returns an empty text for a match. An expected field left empty or 0 is not compared, and the
// differences are collected so that a failing test shows them together.
QString mediaMismatch(const QString &file, const ExpectedMedia &expected)
{
    const MediaInfo info = probe(file);
    const StreamInfo *video = info.firstOf("video");
    const StreamInfo *audio = info.firstOf("audio");
    // The checks below dereference both pointers; a file that probe could not read also ends here.
    if (!video || !audio)
        return QStringLiteral("%1: no video or no audio").arg(file);
    QStringList differences;
    const auto check = [&differences](bool matches, const QString &what, const QVariant &found) {
        if (!matches)
            differences << QStringLiteral("%1 is %2").arg(what, found.toString());
    };
    check(expected.videoCodec.isEmpty() || video->codecName == expected.videoCodec, "video codec",
          video->codecName);
    check(expected.videoProfile.isEmpty() || video->profile == expected.videoProfile, "profile",
          video->profile);
    check(!expected.width || video->width == expected.width, "width", video->width);
    check(!expected.height || video->height == expected.height, "height", video->height);
    // The tolerance accepts 30000/1001 for an expected 29.97 but not 30, which is 0.03 away.
    check(expected.fps == 0 || qAbs(video->fps - expected.fps) < 0.01, "frame rate", video->frameRate);
    check(expected.audioCodec.isEmpty() || audio->codecName == expected.audioCodec, "audio codec",
          audio->codecName);
    check(!expected.sampleRate || audio->sampleRate == expected.sampleRate, "sample rate",
          audio->sampleRate);
    check(!expected.channels || audio->channels == expected.channels, "channels", audio->channels);
    // This is the container's length, not a stream's: for an expected 10 seconds, 10.4 passes and
    // 10.5 does not.
    check(expected.duration == 0 || qAbs(info.duration - expected.duration) < 0.5, "duration",
          info.duration);
    return differences.isEmpty() ? QString() : file + ": " + differences.join(", ");
}

// Returns one state letter, or nothing when the process is gone.
QByteArray processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // The name may itself hold spaces and parentheses, so the last ')' counts: "12 (a) b) S 1"
    // gives S.
    const QByteArray text = stat.readAll();
    // The state follows the command name in parentheses.
    return text.mid(text.lastIndexOf(')') + 2, 1);
}

// From then on, a descendant whose parent has ended is handed to this process instead of init, and
// so shows up among its children.
bool becomeChildSubreaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

// Lists the processes whose parent field is this process, zombies included, and reaps none.
static QList<ChildProcess> readChildren()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    QList<ChildProcess> children;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The listing includes "." too, and /proc/stat has no parentheses, so the check below
        // drops it.
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name: state, parent.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // For "41 (ffmpeg) S 7 41" the fields start at S, and the parent is 7.
        if (fields.size() < 2 || fields[1] != self)
            continue;
        children << ChildProcess{text.left(open).trimmed().toLongLong(),
                                 text.mid(open + 1, close - open - 1), fields[0]};
    }
    return children;
}

// Reading also cleans up: an ended child is reaped and left out of the list. Its exit status is
// then gone for any other waiter.
QList<ChildProcess> childProcesses()
{
    QList<ChildProcess> children = readChildren();
    children.removeIf([](const ChildProcess &child) {
        // WNOHANG keeps the call from blocking. A zombie that waitpid does not hand over here
        // stays in the list.
        return child.state == "Z" && waitpid(pid_t(child.pid), nullptr, WNOHANG) == child.pid;
    });
    return children;
}

// Returns the first match, or 0 for none. Linux keeps only 15 characters of the name in stat, so a
// longer name finds nothing.
qint64 runningChild(const QByteArray &name)
{
    for (const ChildProcess &child : readChildren())
        if (child.name == name && child.state != "Z")
            return child.pid;
    return 0;
}

// A zombie counts as ended, while a stopped process counts as alive.
bool processAlive(qint64 pid)
{
    const QByteArray state = processState(pid);
    return !state.isEmpty() && state != "Z";
}

// The state letters of the processes whose process group is `pgid`.
static QList<QByteArray> groupStates(qint64 pgid)
{
    QList<QByteArray> states;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().mid(0).split(')').constLast().trimmed().split(' ');
        // After the name: state, parent, process group.
        if (fields.size() > 2 && fields[2].toLongLong() == pgid)
            states << fields[0];
    }
    return states;
}

// True when at least one member is stopped and none is in a state outside the three below; an
// empty group is not stopped.
bool groupStopped(qint64 pgid)
{
    const QList<QByteArray> states = groupStates(pgid);
    // A child that ended just before the stop stays a zombie until its stopped parent reaps it.
    return states.contains("T") && std::all_of(states.begin(), states.end(), [](const QByteArray &s) {
               // D is an uninterruptible wait: a stop signal takes effect only once that wait
               // ends.
               return s == "T" || s == "D" || s == "Z";
           });
}

// Not the opposite of groupStopped: both are false for an empty group, and for one with a member
// in T and another in S.
bool groupRunning(qint64 pgid)
{
    const QList<QByteArray> states = groupStates(pgid);
    return !states.isEmpty() && !states.contains("T");
}

// ffmpeg can report damage and still exit with 0, so at this log level any printed text counts as
// an error too.
bool decodesCleanly(const QString &file, QByteArray *errors)
{
    QByteArray output;
    const int exitCode =
        runProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", file, "-f", "null", "-"}, &output);
    if (errors)
        *errors = output;
    return exitCode == 0 && output.trimmed().isEmpty();
}

// Each frame's line ends with the hash of its picture, and the set keeps equal hashes once: five
// frames of a still picture give 1.
int distinctPictures(const QString &file, int frames)
{
    QByteArray output;
    runProgram("ffmpeg",
               {"-v", "error", "-nostdin", "-i", file, "-map", "0:v:0", "-frames:v",
                QString::number(frames), "-f", "framemd5", "-"},
               &output);
    QSet<QByteArray> hashes;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        hashes.insert(line.split(',').constLast().trimmed());
    }
    return int(hashes.size());
}

namespace {

// The earliest decoded frame's time and the latest one's end; none when nothing decodes.
std::optional<std::pair<double, double>> decodedSpan(const QString &file, const QString &stream)
{
    const ProgramRun run =
        runSeparated("ffprobe", {"-v", "error", "-select_streams", stream + ":0", "-show_entries",
                                 "frame=pts_time,pkt_duration_time", "-of", "csv=p=0", file});
    // Left unset until the first timed frame, so a stream that begins at 1.4 keeps 1.4 and not 0.
    std::optional<double> start;
    double end = 0;
    for (const QByteArray &line : run.out.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        bool timed = false;
        const double at = fields.value(0).toDouble(&timed);
        // A frame without a readable time says nothing about the span.
        if (!timed)
            continue;
        start = std::min(start.value_or(at), at);
        // A frame at 0.08 that lasts 0.04 ends at 0.12; a missing duration counts as 0.
        end = std::max(end, at + fields.value(1).toDouble());
    }
    if (run.exitCode != 0 || !start)
        return std::nullopt;
    return std::pair{*start, end};
}

} // namespace

// The span from the first frame's start to the last end: 1.4 to 11.4 gives 10. -1 when ffprobe
// fails or no frame has a time.
double decodedSeconds(const QString &file, const QString &stream)
{
    const auto span = decodedSpan(file, stream);
    return span ? span->second - span->first : -1;
}

// Counts from time zero, so a late start is included: the same 1.4 to 11.4 gives 11.4.
double decodedEnd(const QString &file, const QString &stream)
{
    const auto span = decodedSpan(file, stream);
    return span ? span->second : -1;
}

// Counts what the demuxer reads, without decoding it. -1 keeps a failed count apart from a stream
// with 0 packets.
int packetCount(const QString &file, const QString &stream)
{
    const ProgramRun run =
        runSeparated("ffprobe", {"-v", "error", "-count_packets", "-select_streams", stream + ":0",
                                 "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", file});
    bool counted = false;
    const int packets = run.out.trimmed().toInt(&counted);
    return run.exitCode == 0 && counted ? packets : -1;
}

// Has ffmpeg write one frame as a gray PGM into its standard output, so no temporary file is
// needed. Any failure gives a picture without pixels.
GrayPicture pictureAt(const QString &file, double seconds, int videoStream)
{
    const ProgramRun run =
        runSeparated("ffmpeg", {"-v", "error", "-nostdin", "-ss", QString::number(seconds), "-i", file,
                                "-map", QStringLiteral("0:v:%1").arg(videoStream), "-frames:v", "1",
                                "-pix_fmt", "gray", "-f", "image2pipe", "-c:v", "pgm", "-"});
    // "P5\n<width> <height>\n255\n" and the rows; a deeper source still gives one byte a pixel
    const QList<QByteArray> header = run.out.left(32).split('\n');
    // Pixel bytes can equal a line feed, so the split may give more than four parts; only the
    // first three are read.
    GrayPicture picture;
    if (run.exitCode != 0 || header.size() < 4 || header[0] != "P5")
        return picture;
    const QList<QByteArray> size = header[1].split(' ');
    // The 3 stands for the line feeds: "P5", "320 240" and "255" take 2 + 7 + 3 + 3 = 15 bytes
    // before the first pixel.
    const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
    picture.width = size.value(0).toInt();
    picture.height = size.value(1).toInt();
    picture.luma = run.out.mid(start);
    // Output cut short, or with extra bytes, is refused, so width times height always matches
    // luma. The product is taken as qsizetype so that it does not overflow an int.
    if (picture.luma.size() != qsizetype(picture.width) * picture.height)
        return {};
    return picture;
}

// QRect's right and bottom are the last pixels inside, hence <= in the loops: a height of 2 from
// top 0 has bottom 1. The area is not clipped here, so it should lie within the picture.
double GrayPicture::meanOf(const QRect &area) const
{
    if (area.isEmpty())
        return 0;
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += at(x, y);
    return sum / (double(area.width()) * area.height());
}

// Counts the brighter pixels along the middle row and the middle column, which reveals black bars:
// 320x240 with 30 dark rows above and below gives 320x180 if all between is bright. Dark spots on
// those two lines lower the result as well.
QSize GrayPicture::lit(int threshold) const
{
    int across = 0;
    int down = 0;
    for (int x = 0; x < width; ++x)
        across += at(x, height / 2) > threshold;
    for (int y = 0; y < height; ++y)
        down += at(width / 2, y) > threshold;
    return {across, down};
}

// Overwrites the durations in place, so every box keeps its size and position and the media data
// stays untouched.
bool claimMp4Length(QByteArray &mp4, double seconds)
{
    const auto bigEndian = [&mp4](qsizetype at) { return qFromBigEndian<quint32>(mp4.constData() + at); };
    // Only inside the header: the same four letters may stand anywhere in the data.
    const qsizetype moov = mp4.indexOf("moov") - 4;
    if (moov < 0)
        return false;
    // A box starts with its size, which counts from that first byte, so this is the first position
    // after the header.
    const qsizetype moovEnd = moov + qsizetype(bigEndian(moov));
    // Counted from each box's type: where its time scale (-1: the movie's) and its duration stand.
    struct Box {
        const char *type;
        qsizetype scale;
        qsizetype duration;
    };
    // Replaced by the scale from mvhd before a tkhd needs it.
    double movieScale = 1000;
    int patched = 0;
    // mvhd has to come first, because track header durations are in the movie's scale. The offsets
    // fit boxes with 32-bit times: after type, flags and two times the scale stands at 16 and the
    // duration at 20; tkhd has a track number and a reserved field there, which puts its duration
    // at 24.
    for (const Box &box : {Box{"mvhd", 16, 20}, Box{"tkhd", -1, 24}, Box{"mdhd", 16, 20}}) {
        for (qsizetype at = mp4.indexOf(box.type, moov); at >= 0 && at < moovEnd;
             at = mp4.indexOf(box.type, at + 4)) {
            const double scale = box.scale < 0 ? movieScale : double(bigEndian(at + box.scale));
            if (QByteArrayView(box.type) == "mvhd")
                movieScale = scale;
            // 39 hours at a scale of 44100 would be 6191640000, more than 32 bits hold, so the
            // value is capped before the conversion.
            const double length = qMin(seconds * scale, double(std::numeric_limits<quint32>::max()));
            qToBigEndian(quint32(length), mp4.data() + at + box.duration);
            ++patched;
        }
    }
    // One mvhd, and a tkhd and an mdhd for each of two tracks, make five.
    return patched >= 5;
}

namespace {

// Comparing the count makes a partial write a failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Makes a file whose header promises more than the file holds. An unknown kind returns false, and
// the intact file stays beside the result as `path` plus ".whole.avi" or ".whole.mp4".
bool makeOverclaimingSource(const QString &kind, const QString &path, const QString &size)
{
    const QStringList pictureAndSound = {
        "-nostdin", "-v",    "error", "-y",
        "-f",       "lavfi", "-i",    "testsrc2=size=" + size + ":rate=25:duration=10",
        "-f",       "lavfi", "-i",    "sine=sample_rate=44100:duration=10"};
    const QStringList clip = pictureAndSound + QStringList{"-c:v", "libx264", "-c:a", "aac"};
    if (kind == "cut after its header") {
        // The AVI writer's header and reserved index take the first 10 kB.
        const QString whole = path + ".whole.avi";
        QFile made(whole);
        // The order of the && chain matters: the file can be opened only after ffmpeg has made it.
        // The first 12000 bytes keep the header and little of the ten seconds.
        return runProgram("ffmpeg", pictureAndSound +
                                        QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame", whole}) == 0 &&
               made.open(QIODevice::ReadOnly) && writeBytes(path, made.read(12000));
    }
    const QString whole = path + ".whole.mp4";
    QFile made(whole);
    // faststart moves the index ahead of the media data, so the first half still describes the
    // whole clip.
    if (kind == "cut download")
        return runProgram("ffmpeg", clip + QStringList{"-movflags", "+faststart", whole}) == 0 &&
               made.open(QIODevice::ReadOnly) && writeBytes(path, made.read(made.size() / 2));
    if (kind != "fragmented, 39 hours claimed")
        return false;
    // The header comes first and without samples, and a fragment begins at each keyframe, at least
    // once a second with 25 frames between them; no closing index is written.
    if (runProgram("ffmpeg", clip + QStringList{"-g", "25", "-movflags",
                                                "frag_keyframe+empty_moov+default_base_moof+skip_trailer",
                                                whole}) != 0 ||
        !made.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = made.readAll();
    // The header then claims 140400 seconds for ten seconds of media.
    return claimMp4Length(bytes, 39 * 3600) && writeBytes(path, bytes);
}

} // namespace TestSupport
