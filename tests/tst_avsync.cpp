#include "deploy/tooldeploy.h"
#include "engine/conversionbatch.h"
#include "platform/toolfolder.h"
#include "settings/outputlocations.h"
#include "conversionruns.h"
#include "testsupport.h"

#include <QDir>
#include <QRegularExpression>

#include <cmath>
#include <map>

namespace {

constexpr double kClipSeconds = 12;
constexpr double kTickSeconds = 0.1; // each tick: a white picture and a beep, this long
// A picture lit past this is a flash; the background stays far below it.
constexpr double kFlashLuma = 128;
// The sound of every type lands this close to where the source has it.
constexpr double kSoundWithinSeconds = 0.010;

// A dark, silent clip with a tick on every whole second from the first on: the picture turns
// white and a 1 kHz beep sounds, both for kTickSeconds. Where the source starts a flash, it starts
// its beep at the same sample, or `soundDelay` later, its whole sound starting that much after its
// picture. At a constant 25 frames/s as XviD; or at a phone's variable rate as H.264, 30 frames/s
// for its first half and 15 for its second, each picture at its own time; in an MP4 at a constant
// rate as H.264.
bool makeTickClip(const QString &path, const QStringList &audioOptions, bool variableRate,
                  double soundDelay = 0)
{
    const QString ticking = QStringLiteral("gte(t,1)*lt(mod(t,1),%1)").arg(kTickSeconds);
    const QString flash = QStringLiteral("drawbox=w=iw:h=ih:color=white:t=fill:enable='%1'").arg(ticking);
    const double half = kClipSeconds / 2;
    const QString picture =
        variableRate
            ? QStringLiteral("color=c=0x101010:s=640x480:r=30:d=%1,"
                             "setpts='if(lt(N,%2),N/30,%3+(N-%2)/15)/TB',%4")
                  .arg(half * 1.5)
                  .arg(half * 30)
                  .arg(half)
                  .arg(flash)
            : QStringLiteral("color=c=0x101010:s=640x480:r=25:d=%1,%2").arg(kClipSeconds).arg(flash);
    // A phone's MP4 holds H.264.
    const QStringList h264 = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    const QStringList video = variableRate ? QStringList{"-fps_mode", "vfr"} + h264
                              : path.endsWith(".mp4")
                                  ? h264
                                  : QStringList{"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "4"};
    QStringList arguments = {
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        picture,
        "-itsoffset",
        QString::number(soundDelay),
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)*%1':s=44100:d=%2").arg(ticking).arg(kClipSeconds)};
    arguments << video << audioOptions << path;
    QByteArray output;
    if (TestSupport::runProgram("ffmpeg", arguments, &output) != 0) {
        qWarning("ffmpeg could not make %s: %s", qPrintable(path), output.constData());
        return false;
    }
    return QFileInfo(path).size() > 0;
}

// The whole second each tick belongs to, and when it begins.
using Ticks = std::map<int, double>;

// The first change near a whole second that has a tick; the end of the closing silence is none.
void addTick(Ticks &ticks, double seconds)
{
    const int second = int(std::lround(seconds));
    if (second >= 1 && second < kClipSeconds && !ticks.contains(second))
        ticks[second] = seconds;
}

// When the picture turns white, as the file's own timestamps say.
Ticks flashes(const QString &file, const QString &scratch)
{
    const QString lumaLog = scratch + "/luma.txt";
    QByteArray output;
    if (TestSupport::runProgram("ffmpeg",
                                {"-v", "error", "-i", file, "-map", "0:v:0", "-vf",
                                 "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=" +
                                     lumaLog,
                                 "-f", "null", "-"},
                                &output) != 0) {
        qWarning("%s", output.constData());
        return {};
    }
    QFile log(lumaLog);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression kTime(QStringLiteral("pts_time:(\\S+)"));
    static const QRegularExpression kLuma(QStringLiteral("YAVG=(\\S+)"));
    Ticks ticks;
    double time = -1;
    bool lit = false;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QString text = QString::fromLatin1(line);
        if (const auto match = kTime.match(text); match.hasMatch())
            time = match.captured(1).toDouble();
        else if (const auto luma = kLuma.match(text); luma.hasMatch()) {
            const bool white = luma.captured(1).toDouble() > kFlashLuma;
            if (white && !lit)
                addTick(ticks, time);
            lit = white;
        }
    }
    return ticks;
}

// When each beep begins: where a silence ends.
Ticks beeps(const QString &file)
{
    QByteArray output;
    if (TestSupport::runProgram("ffmpeg",
                                {"-i", file, "-map", "0:a:0", "-af", "silencedetect=n=-30dB:d=0.05", "-f",
                                 "null", "-"},
                                &output) != 0) {
        qWarning("%s", output.constData());
        return {};
    }
    static const QRegularExpression kEnd(QStringLiteral("silence_end: (\\S+)"));
    Ticks ticks;
    for (auto it = kEnd.globalMatch(QString::fromLatin1(output)); it.hasNext();)
        addTick(ticks, it.next().captured(1).toDouble());
    return ticks;
}

} // namespace

// The sound and the picture of a converted file stay together: a tick that the source shows and
// sounds at the same moment (or, for a sound that starts later, that much later) is sounded within
// 10 ms of where the source sounds it, at the start of the file and at its end, and shown at the
// picture of the output nearest to where the source shows it, whether the source keeps one frame
// rate or changes it halfway. An encoder's priming is trimmed or marked (the MP4's edit list).
class TstAvSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ticksStayTogether_data();
    void ticksStayTogether();
};

void TstAvSync::initTestCase() { QVERIFY(DeployStoredTools(DefaultToolFolder())); }

void TstAvSync::ticksStayTogether_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("clipName");
    QTest::addColumn<bool>("variableRate");
    QTest::addColumn<QStringList>("audioOptions"); // the source's sound
    QTest::addColumn<double>("soundDelay");        // how long after its picture the source's sound starts
    QTest::addColumn<QString>("audioCodec");       // what the final file's sound is
    QTest::addColumn<int>("channels");
    const QStringList pcm = {"-c:a", "pcm_s16le", "-ac", "2"};
    const QStringList aac = {"-c:a", "aac", "-ac", "2"};
    // clang-format off
    QTest::newRow("mp4, mono") << int(OUT_MP4) << "ticks.avi" << false << QStringList{"-c:a", "pcm_s16le", "-ac", "1"} << 0.0 << "aac" << 1;
    QTest::newRow("iphone, stereo") << int(OUT_IPHONE) << "ticks.avi" << false << pcm << 0.0 << "aac" << 2;
    QTest::newRow("avi, a variable rate") << int(OUT_AVI) << "ticks.mov" << true << pcm << 0.0 << "mp3" << 2;
    QTest::newRow("iphone, a variable rate") << int(OUT_IPHONE) << "ticks.mov" << true << pcm << 0.0 << "aac" << 2;
    // clang-format on
    // A phone's file, its sound AAC (whose own priming its edit list marks), to every type.
    const std::map<OutputType, std::pair<QString, int>> sound = {
        {OUT_MPG, {"mp3", 2}}, {OUT_AVI, {"mp3", 2}},       {OUT_3GP, {"amr_nb", 1}},
        {OUT_MP4, {"aac", 2}}, {OUT_FLV, {"mp3", 2}},       {OUT_PSP, {"aac", 2}},
        {OUT_PS3, {"aac", 2}}, {OUT_IPOD_NANO, {"aac", 2}}, {OUT_IPHONE, {"aac", 2}},
        {OUT_HD, {"aac", 2}},
    };
    for (const auto &[type, made] : sound)
        QTest::addRow("%s, a phone's AAC", ProfileOf(type).cliName)
            << int(type) << "ticks.mp4" << false << aac << 0.0 << made.first << made.second;
    // A sound that starts after its picture keeps that offset.
    for (const OutputType type : {OUT_AVI, OUT_MP4, OUT_PSP, OUT_IPHONE, OUT_HD})
        QTest::addRow("%s, the sound 0.3 s after its picture", ProfileOf(type).cliName)
            << int(type) << "late.mp4" << false << aac << 0.3 << sound.at(type).first
            << sound.at(type).second;
}

void TstAvSync::ticksStayTogether()
{
    QFETCH(int, type);
    QFETCH(QString, clipName);
    QFETCH(bool, variableRate);
    QFETCH(QStringList, audioOptions);
    QFETCH(double, soundDelay);
    QFETCH(QString, audioCodec);
    QFETCH(int, channels);

    QTemporaryDir work;
    const QString clip = work.filePath(clipName);
    QVERIFY(makeTickClip(clip, audioOptions, variableRate, soundDelay));
    // The fixture itself: eleven ticks, each flash and its beep together, or the beep that much later.
    const Ticks sourceFlashes = flashes(clip, work.path());
    const Ticks sourceBeeps = beeps(clip);
    QCOMPARE(sourceFlashes.size(), size_t(kClipSeconds - 1));
    QCOMPARE(sourceBeeps.size(), size_t(kClipSeconds - 1));
    for (const auto &[second, flash] : sourceFlashes)
        QVERIFY2(std::abs(sourceBeeps.at(second) - flash - soundDelay) < 0.005,
                 qPrintable(QStringLiteral("the source's beep at %1 s").arg(sourceBeeps.at(second))));

    const QString today = OutputDirFor(work.filePath("out"), QDate::currentDate());
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const TestSupport::OneConversion made = TestSupport::convertOne(panel, clip, today);
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    const QString &finalFile = made.finalFile;

    // The HD type keeps the source's rate, 25 frames/s.
    bool rateGiven = false;
    const double typeRate = panel.frameRateLabel.toDouble(&rateGiven);
    const double fps = rateGiven ? typeRate : 25;
    const QString mismatch = TestSupport::mediaMismatch(
        finalFile, {{}, {}, 0, 0, rateGiven ? fps : 0, audioCodec, 0, channels, kClipSeconds});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    const Ticks shown = flashes(finalFile, work.path());
    const Ticks heard = beeps(finalFile);
    const int last = int(kClipSeconds) - 1;
    for (const int second : {1, last}) {
        QVERIFY2(shown.contains(second), qPrintable(QStringLiteral("no flash at %1 s").arg(second)));
        QVERIFY2(heard.contains(second), qPrintable(QStringLiteral("no beep at %1 s").arg(second)));
        const double soundOffset = heard.at(second) - sourceBeeps.at(second);
        const double pictureOffset = shown.at(second) - sourceFlashes.at(second);
        qInfo("tick at %d s: flash %.3f s, beep %.3f s; the sound %+.1f ms from the source's, the "
              "picture %+.1f ms, the sound %+.1f ms from the picture",
              second, shown.at(second), heard.at(second), soundOffset * 1000, pictureOffset * 1000,
              (heard.at(second) - shown.at(second) - soundDelay) * 1000);
        QVERIFY2(std::abs(soundOffset) <= kSoundWithinSeconds,
                 qPrintable(QStringLiteral("the sound is %1 ms off the source's at %2 s")
                                .arg(soundOffset * 1000, 0, 'f', 1)
                                .arg(second)));
        // A picture comes at the output's own rate: the one nearest to the source's time.
        QVERIFY2(std::abs(pictureOffset) <= 0.5 / fps + 0.002,
                 qPrintable(QStringLiteral("the picture is %1 ms off the source's at %2 s; one "
                                           "picture lasts %3 ms")
                                .arg(pictureOffset * 1000, 0, 'f', 1)
                                .arg(second)
                                .arg(1000 / fps, 0, 'f', 1)));
    }
}

ZEPORA_TEST_MAIN(TstAvSync)
#include "tst_avsync.moc"
