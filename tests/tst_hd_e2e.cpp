// The HD type through the whole batch with the real tools, on clips made as today's phones and
// cameras make them, judged by what ffprobe finds in the output's packets: H.264 High and AAC-LC in
// an MP4 whose index comes first, the picture bounded by the frame size in its own shape and
// orientation and never enlarged, the frame rate asked for, picture and sound as long as the
// source's and ending together.
#include "deploy/tooldeploy.h"
#include "platform/toolfolder.h"
#include "settings/outputlocations.h"
#include "conversionruns.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// One clip and what the HD type must make of it. Every clip shows a moving pattern whose top-left
// quarter is white, so that the output tells up from down, and a tone as long as its picture.
struct HdCase {
    const char *name;
    const char *storedSize; // as the file stores the picture, before its rotation
    const char *rate;
    double patternSeconds; // how long the pattern runs at `rate`
    double soundSeconds;
    const char *frameSize; // the panel's choice; "" for the type's default
    const char *frameRate;
    int width; // as the output is shown
    int height;
    double fps;
    const char *retime = ""; // a setpts expression that makes the frame rate vary
    int rotation = 0;        // the rotate tag written over the stored picture
    const char *codec = "-c:v libx264 -preset veryfast -pix_fmt yuv420p";
    const char *extension = "mp4";
};

// clang-format off
const HdCase kCases[] = {
    {"1280x720 at 60 frames/s", "1280x720", "60", 2, 2, "", "", 1280, 720, 60},
    // 1280x720 is the long side by the short side, whichever way the picture stands.
    {"portrait: 1920x1080 turned by a rotate 90 tag", "1920x1080", "30", 2, 2, "", "", 720, 1280, 30, "", 90},
    {"portrait: stored 1080x1920", "1080x1920", "30", 2, 2, "", "", 720, 1280, 30},
    {"square 1080x1080", "1080x1080", "30", 2, 2, "", "", 720, 720, 30},
    {"640x360 asked for 1920x1080 is not enlarged", "640x360", "25", 3, 3, "1920x1080", "", 640, 360, 25},
    {"variable rate, 30 then 15 frames/s", "640x360", "30", 3, 4, "", "", 640, 360, 30,
     "if(lt(N,60),N/30,2+(N-60)/15)/TB"},
    {"854x480 of a 1280x720 source at 24 frames/s", "1280x720", "30", 2, 2, "854x480", "24", 852, 480, 24},
    // The H.264 encoder takes no odd sides: they are made even, downwards.
    {"321x241 at its source size", "321x241", "25", 3, 3, "source", "", 320, 240, 25, "", 0,
     "-c:v ffv1", "mkv"},
};
// clang-format on

// The share of the source's length the output's picture and sound hold, by their packets, and how
// far apart they may end: one picture and two sound frames.
constexpr double kLengthShare = 0.95;
constexpr double kSoundFrameSeconds = 1024.0 / 48000;
// The white quarter is at least this much brighter than each of the others.
constexpr int kMarkerContrast = 40;

// Where one stream's packets lie in time, and how many there are.
struct Packets {
    int count = 0;
    double start = 0;
    double end = 0;
};

Packets packetsOf(const QString &file, const QString &stream)
{
    const TestSupport::ProgramRun run =
        TestSupport::runSeparated("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                                              "packet=pts_time,duration_time", "-of", "json", file});
    Packets packets;
    bool first = true;
    for (const QJsonValue value : QJsonDocument::fromJson(run.out).object().value("packets").toArray()) {
        const QJsonObject packet = value.toObject();
        const double time = packet.value("pts_time").toString().toDouble();
        const double end = time + packet.value("duration_time").toString().toDouble();
        packets.start = first ? time : std::min(packets.start, time);
        packets.end = first ? end : std::max(packets.end, end);
        first = false;
        ++packets.count;
    }
    return packets;
}

// The top-level boxes of an MP4, in their order.
QStringList topLevelBoxes(const QString &file)
{
    QFile mp4(file);
    QStringList boxes;
    if (!mp4.open(QIODevice::ReadOnly))
        return boxes;
    qint64 at = 0;
    while (at + 8 <= mp4.size()) {
        mp4.seek(at);
        const QByteArray head = mp4.read(16);
        quint64 size = qFromBigEndian<quint32>(head.constData());
        if (size == 1 && head.size() == 16)
            size = qFromBigEndian<quint64>(head.constData() + 8);
        else if (size == 0)
            size = quint64(mp4.size() - at);
        boxes << QString::fromLatin1(head.mid(4, 4));
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

// Why the picture is not shown upright: its white quarter is not at the top left.
QString uprightProblem(const TestSupport::GrayPicture &picture)
{
    const auto mean = [&picture](int left, int top) {
        double sum = 0;
        const int halfWidth = picture.width / 2;
        const int halfHeight = picture.height / 2;
        for (int y = top; y < top + halfHeight; ++y)
            for (int x = left; x < left + halfWidth; ++x)
                sum += picture.at(x, y);
        return sum / (double(halfWidth) * halfHeight);
    };
    const double topLeft = mean(0, 0);
    const double others[] = {mean(picture.width / 2, 0), mean(0, picture.height / 2),
                             mean(picture.width / 2, picture.height / 2)};
    if (std::ranges::all_of(others, [topLeft](double other) { return topLeft >= other + kMarkerContrast; }))
        return {};
    return QStringLiteral("not upright: quarters' grey %1, %2, %3, %4")
        .arg(qRound(topLeft))
        .arg(qRound(others[0]))
        .arg(qRound(others[1]))
        .arg(qRound(others[2]));
}

// The stored picture is the upright one turned against the rotation a player applies.
QString storedFromUpright(int rotation)
{
    return rotation == 90 ? QStringLiteral(",transpose=clock") : QString();
}

QString makeCase(const HdCase &clip, const QString &path)
{
    const QStringList stored = QString::fromLatin1(clip.storedSize).split('x');
    // The pattern is drawn upright, then turned as the camera stored it.
    const QString uprightSize = clip.rotation == 90 ? stored[1] + 'x' + stored[0] : clip.storedSize;
    // The pattern held between the grey levels 60 and 150, so that the white quarter stands out.
    QString picture = QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3,lutyuv=y=60+val*0.35,"
                                     "drawbox=x=0:y=0:w=iw/2:h=ih/2:color=white:t=fill")
                          .arg(uprightSize, clip.rate)
                          .arg(clip.patternSeconds);
    if (*clip.retime)
        picture += QStringLiteral(",setpts='%1'").arg(clip.retime);
    picture += storedFromUpright(clip.rotation);
    const QString made = clip.rotation ? path + ".whole." + clip.extension : path;
    QStringList arguments = {
        "-v",
        "error",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        picture,
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(clip.soundSeconds),
        "-c:a",
        "aac"};
    arguments << QString::fromLatin1(clip.codec).split(' ');
    if (*clip.retime)
        arguments << "-fps_mode"
                  << "vfr";
    QByteArray output;
    if (TestSupport::runProgram("ffmpeg", arguments << made, &output) != 0)
        return QString::fromLocal8Bit(output);
    if (clip.rotation &&
        TestSupport::runProgram("ffmpeg",
                                {"-v", "error", "-nostdin", "-y", "-i", made, "-c", "copy",
                                 "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(clip.rotation), path},
                                &output) != 0)
        return QString::fromLocal8Bit(output);
    return QFileInfo(path).size() > 0 ? QString() : QStringLiteral("ffmpeg wrote nothing");
}

} // namespace

class TstHdE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hdShowsTheClipBoundedUprightAndInStep_data();
    void hdShowsTheClipBoundedUprightAndInStep();
    void slowOpeningKeepsEveryPicture();

private:
    QTemporaryDir m_dir;
};

void TstHdE2E::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
}

void TstHdE2E::hdShowsTheClipBoundedUprightAndInStep_data()
{
    QTest::addColumn<int>("clip");
    for (int clip = 0; clip < int(std::size(kCases)); ++clip)
        QTest::newRow(kCases[clip].name) << clip;
}

void TstHdE2E::hdShowsTheClipBoundedUprightAndInStep()
{
    QFETCH(int, clip);
    const HdCase &hd = kCases[clip];
    const QString source = m_dir.filePath(QStringLiteral("clip %1.%2").arg(clip).arg(hd.extension));
    const QString problem = makeCase(hd, source);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const Packets sourcePicture = packetsOf(source, "v:0");
    const Packets sourceSound = packetsOf(source, "a:0");

    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_HD);
    if (*hd.frameSize)
        panel.frameSizeLabel = hd.frameSize;
    if (*hd.frameRate)
        panel.frameRateLabel = hd.frameRate;
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, source, OutputDirFor(root.path(), QDate::currentDate()));
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    QCOMPARE(made.kind, OutcomeKind::Converted);

    const TestSupport::MediaInfo info = TestSupport::probe(made.finalFile);
    QCOMPARE(info.streams.size(), 2);
    const QString mismatch =
        TestSupport::mediaMismatch(made.finalFile,
                                   {"h264", "High", hd.width, hd.height, hd.fps, "aac", 48000, 2, 0});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(info.firstOf("audio")->profile, QStringLiteral("LC"));
    QVERIFY2(TestSupport::decodesCleanly(made.finalFile), qPrintable(made.finalFile));

    // The index first, so that a player starts before the file has all arrived.
    const QStringList boxes = topLevelBoxes(made.finalFile);
    QVERIFY2(boxes.contains("moov") && boxes.contains("mdat") &&
                 boxes.indexOf("moov") < boxes.indexOf("mdat"),
             qPrintable(boxes.join(' ')));

    // As a player shows it: the size asked for, upright.
    const TestSupport::GrayPicture shown = TestSupport::pictureAt(made.finalFile, 1);
    QCOMPARE(QSize(shown.width, shown.height), QSize(hd.width, hd.height));
    const QString upright = uprightProblem(shown);
    QVERIFY2(upright.isEmpty(), qPrintable(upright));

    // By the packets: a picture at the constant rate as long as the source's, the sound as long as
    // the source's, and the two ending together as they do in the source.
    const Packets picture = packetsOf(made.finalFile, "v:0");
    const Packets sound = packetsOf(made.finalFile, "a:0");
    const double pictureSeconds = picture.end - picture.start;
    qInfo("source picture %.3f s, sound %.3f s; output %d pictures over %.3f s, sound %.3f s",
          sourcePicture.end - sourcePicture.start, sourceSound.end - sourceSound.start, picture.count,
          pictureSeconds, sound.end - sound.start);
    QVERIFY(pictureSeconds >= kLengthShare * (sourcePicture.end - sourcePicture.start));
    QVERIFY(sound.end - sound.start >= kLengthShare * (sourceSound.end - sourceSound.start));
    QVERIFY2(std::abs(picture.count - pictureSeconds * hd.fps) <= 1.5,
             qPrintable(QStringLiteral("%1 pictures in %2 s").arg(picture.count).arg(pictureSeconds)));
    const double sourceApart = sourceSound.end - sourcePicture.end;
    const double apart = sound.end - picture.end;
    QVERIFY2(std::abs(apart - sourceApart) <= 1 / hd.fps + 2 * kSoundFrameSeconds,
             qPrintable(QStringLiteral("the sound ends %1 s after the picture, in the source %2 s")
                            .arg(apart)
                            .arg(sourceApart)));
}

// Five seconds at 15 pictures a second, then five at 30, in Matroska: left to itself the encoder
// takes the opening's 15 for the constant rate and drops half of the rest. At its source's rate the
// HD type keeps every picture, at their average.
void TstHdE2E::slowOpeningKeepsEveryPicture()
{
    const QString source = m_dir.filePath("slow opening.mkv");
    QCOMPARE(TestSupport::runProgram("ffmpeg", {"-v",
                                                "error",
                                                "-nostdin",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc=size=640x360:rate=15:duration=5",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc=size=640x360:rate=30:duration=5",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=duration=10",
                                                "-filter_complex",
                                                "[0:v][1:v]concat=n=2:v=1:a=0[v]",
                                                "-map",
                                                "[v]",
                                                "-map",
                                                "2:a",
                                                "-fps_mode",
                                                "vfr",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "veryfast",
                                                "-c:a",
                                                "aac",
                                                source}),
             0);
    const Packets sourcePicture = packetsOf(source, "v:0");
    QCOMPARE(sourcePicture.count, 225);

    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_HD);
    panel.frameRateLabel = QStringLiteral("source");
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, source, OutputDirFor(root.path(), QDate::currentDate()));
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    const Packets picture = packetsOf(made.finalFile, "v:0");
    const double rate = picture.count / (picture.end - picture.start);
    QVERIFY2(picture.count >= sourcePicture.count && std::abs(rate - 22.5) <= 0.5,
             qPrintable(QStringLiteral("%1 pictures of the source's %2, %3 a second")
                            .arg(picture.count)
                            .arg(sourcePicture.count)
                            .arg(rate)));
}

ZEPORA_TEST_MAIN(TstHdE2E)
#include "tst_hd_e2e.moc"
