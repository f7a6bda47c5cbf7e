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

// A dark, silent clip with a tick on every whole second from the first on: the picture turns
// white and a 1 kHz beep sounds, both for kTickSeconds. Where the source starts a flash, it starts
// its beep at the same sample. At a constant 25 frames/s as XviD; or at a phone's variable rate as
// H.264, 30 frames/s for its first half and 15 for its second, each picture at its own time.
bool makeTickClip(const QString &path, const QStringList &audioOptions, bool variableRate)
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
    const QStringList video = variableRate ? QStringList{"-fps_mode", "vfr",      "-c:v",     "libx264",
                                                         "-preset",   "veryfast", "-pix_fmt", "yuv420p"}
                                           : QStringList{"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "4"};
    QStringList arguments = {
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        picture,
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
// sounds at the same moment is shown and sounded within one picture of each other, at the start of
// the file and at its end, whether the source keeps one frame rate or changes it halfway.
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
    QTest::addColumn<QString>("audioCodec");       // what the final file's sound is
    QTest::addColumn<int>("channels");
    // clang-format off
    QTest::newRow("mp4, mono") << int(OUT_MP4) << "ticks.avi" << false << QStringList{"-c:a", "pcm_s16le", "-ac", "1"} << "aac" << 1;
    QTest::newRow("iphone, stereo") << int(OUT_IPHONE) << "ticks.avi" << false << QStringList{"-c:a", "pcm_s16le", "-ac", "2"} << "aac" << 2;
    // The encoder takes the sound from the source beside the picture feed.
    QTest::newRow("avi, a variable rate") << int(OUT_AVI) << "ticks.mov" << true << QStringList{"-c:a", "pcm_s16le", "-ac", "2"} << "mp3" << 2;
    // The MP4 types' sound run reads the source beside the picture feed. (The sound of a source in
    // AAC comes 23 ms late whatever its picture: the encoder's reader keeps the AAC's first,
    // priming samples.)
    QTest::newRow("iphone, a variable rate") << int(OUT_IPHONE) << "ticks.mov" << true << QStringList{"-c:a", "pcm_s16le", "-ac", "2"} << "aac" << 2;
    // clang-format on
}

void TstAvSync::ticksStayTogether()
{
    QFETCH(int, type);
    QFETCH(QString, clipName);
    QFETCH(bool, variableRate);
    QFETCH(QStringList, audioOptions);
    QFETCH(QString, audioCodec);
    QFETCH(int, channels);

    QTemporaryDir work;
    const QString clip = work.filePath(clipName);
    QVERIFY(makeTickClip(clip, audioOptions, variableRate));
    // The fixture itself: eleven ticks, each flash and its beep together.
    const Ticks sourceFlashes = flashes(clip, work.path());
    const Ticks sourceBeeps = beeps(clip);
    QCOMPARE(sourceFlashes.size(), size_t(kClipSeconds - 1));
    QCOMPARE(sourceBeeps.size(), size_t(kClipSeconds - 1));
    for (const auto &[second, flash] : sourceFlashes)
        QVERIFY(std::abs(sourceBeeps.at(second) - flash) < 0.005);

    const QString today = OutputDirFor(work.filePath("out"), QDate::currentDate());
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const TestSupport::OneConversion made = TestSupport::convertOne(panel, clip, today);
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    const QString &finalFile = made.finalFile;

    const double fps = panel.frameRateLabel.toDouble();
    const QString mismatch =
        TestSupport::mediaMismatch(finalFile, {{}, {}, 0, 0, fps, audioCodec, 0, channels, kClipSeconds});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    const Ticks shown = flashes(finalFile, work.path());
    const Ticks heard = beeps(finalFile);
    const int last = int(kClipSeconds) - 1;
    for (const int second : {1, last}) {
        QVERIFY2(shown.contains(second), qPrintable(QStringLiteral("no flash at %1 s").arg(second)));
        QVERIFY2(heard.contains(second), qPrintable(QStringLiteral("no beep at %1 s").arg(second)));
        const double offset = heard.at(second) - shown.at(second);
        qInfo("tick at %d s: flash %.3f s, beep %.3f s, the sound %+.1f ms from the picture", second,
              shown.at(second), heard.at(second), offset * 1000);
        QVERIFY2(std::abs(offset) <= 1 / fps,
                 qPrintable(QStringLiteral("the sound is %1 ms off the picture at %2 s; one picture "
                                           "lasts %3 ms")
                                .arg(offset * 1000, 0, 'f', 1)
                                .arg(second)
                                .arg(1000 / fps, 0, 'f', 1)));
    }
}

ZEPORA_TEST_MAIN(TstAvSync)
#include "tst_avsync.moc"
