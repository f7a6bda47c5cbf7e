// The estimate before Start against the real output, with the real tools, on clips made as phones,
// cameras and screen recorders make them: at least 8 of 10 within a fifth of the file's real size.
#include "testsupport.h"

#include <QFileInfo>

namespace {

// One row holds a clip to make and the conversion to try on it. The code looks at the first
// character of sound and retime, so a part that is left out must be "" and not null.
struct EstimateCase {
    const char *name;
    const char *picture; // the lavfi source of the picture
    const char *sound;   // of the sound; "" for none
    // Split at single blanks into ffmpeg arguments, so no value here may hold a blank.
    const char *codec;   // the clip's own encoding
    const char *extension;
    // In the phone row, frames 0 to 89 come 1/60 s apart and the rest 1/30 s apart: 180 frames
    // fill 1.5 + 90/30 = 4.5 s, the length of its sound.
    const char *retime; // a setpts expression that makes the rate vary; "" for none
    int rotation;       // a rotate tag written over the stored picture
    const char *type;
    // Given alike to estimate and convert; if they differed, the two sizes would not be
    // comparable.
    const char *options;
};

// clang-format off
const EstimateCase kCases[] = {
    {"noisy 1280x720, 4 s", "testsrc2=size=1280x720:rate=30:duration=4,noise=alls=30:allf=t",
     "sine=frequency=440:sample_rate=48000:duration=4", "-c:v libx264 -preset ultrafast -c:a aac", "mp4", "", 0,
     "mp4", ""},
    {"still 640x480, 5 s", "smptebars=size=640x480:rate=25:duration=5",
     "anoisesrc=color=pink:amplitude=0.2:duration=5", "-c:v libx264 -preset ultrafast -c:a aac", "mp4", "", 0,
     "avi", ""},
    {"phone: 1080p60, variable rate, turned portrait", "testsrc2=size=1920x1080:rate=60:duration=3",
     "anoisesrc=color=pink:amplitude=0.2:duration=4.5", "-c:v libx264 -preset ultrafast -c:a aac", "mp4",
     "if(lt(N,90),N/60,1.5+(N-90)/30)/TB", 90, "hd", "--quality high"},
    {"small 320x240 MPEG-4, no sound, 6 s", "testsrc=size=320x240:rate=15:duration=6", "",
     "-c:v mpeg4 -q:v 4", "avi", "", 0, "3gp", ""},
    {"fractal 854x480 at 24", "mandelbrot=size=854x480:rate=24,trim=duration=4",
     "sine=frequency=300:sample_rate=44100:duration=4", "-c:v libx264 -preset ultrafast -c:a aac", "mp4", "", 0,
     "psp", ""},
    {"noisy 1280x720, no sound", "testsrc2=size=1280x720:rate=25:duration=3,noise=alls=50:allf=t+u", "",
     "-c:v libx264 -preset ultrafast", "mp4", "", 0, "iphone", ""},
    {"portrait 720x1280 within 1 MB", "testsrc2=size=720x1280:rate=30:duration=3",
     "anoisesrc=color=pink:amplitude=0.2:duration=3", "-c:v libx264 -preset ultrafast -c:a aac", "mp4", "", 0,
     "hd", "--max-size 1"},
    {"slow pan 1920x1080 within 0.3 MB", "smptehdbars=size=1920x1080:rate=30:duration=4,scroll=h=0.002",
     "anoisesrc=color=pink:amplitude=0.2:duration=4", "-c:v libx264 -preset ultrafast -c:a aac", "mp4", "", 0,
     "iphone", "--max-size 0.3"},
    {"busy 640x360, 12 s within 2 MB", "cellauto=size=640x360:rate=30,trim=duration=12",
     "anoisesrc=color=pink:amplitude=0.2:duration=12", "-c:v libx264 -preset ultrafast -c:a aac", "mp4", "", 0,
     "mp4", "--bitrate 512 --size 640x480 --max-size 2"},
    {"moving 480x360 MPEG-2, 15 s", "testsrc2=size=480x360:rate=25:duration=15",
     "anoisesrc=color=pink:amplitude=0.2:duration=15", "-c:v mpeg2video -b:v 3M -c:a mp2", "mpg", "", 0,
     "ps3", ""},
};
// clang-format on

constexpr int kLeastWithin = 8;
// Relative to the real size, limits included: for a real 1000000 bytes, guesses from 800000 to
// 1200000 count. The summary's "20 %" is fixed text and must change with it.
constexpr double kMostError = 0.2;

// Returns an empty string on success, otherwise the command line with what the tool printed.
QString ffmpeg(const QStringList &arguments)
{
    QByteArray output;
    if (TestSupport::runProgram("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + arguments,
                                &output) == 0)
        return {};
    // Both texts go in with one call, so a percent sign in the arguments is not taken for a
    // placeholder.
    return QStringLiteral("ffmpeg %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(output));
}

// Makes the clip; returns why it could not.
QString makeClip(const EstimateCase &clip, const QString &path)
{
    QString picture = QString::fromLatin1(clip.picture);
    // The quotes keep the commas inside the expression from ending the filter.
    if (*clip.retime)
        picture += QStringLiteral(",setpts='%1'").arg(QLatin1String(clip.retime));
    if (clip.rotation == 90)
        picture += QStringLiteral(",transpose=clock");
    QStringList arguments = {"-f", "lavfi", "-i", picture};
    if (*clip.sound)
        arguments << "-f"
                  << "lavfi"
                  << "-i" << clip.sound;
    arguments << QString::fromLatin1(clip.codec).split(' ') << "-pix_fmt"
              << "yuv420p";
    if (*clip.retime)
        arguments << "-fps_mode"
                  << "vfr";
    // A turned clip takes two runs: clip3.mp4 is first encoded as clip3.mp4.stored.mp4, then
    // copied to its own name with the tag. The extension is repeated because ffmpeg chooses the
    // container by it.
    const QString made = clip.rotation ? path + ".stored." + clip.extension : path;
    if (QString problem = ffmpeg(arguments << made); !problem.isEmpty())
        return problem;
    if (clip.rotation) // ffmpeg writes the tag only when it copies the streams
        return ffmpeg({"-i", made, "-c", "copy", "-metadata:s:v:0",
                       QStringLiteral("rotate=%1").arg(clip.rotation), path});
    return {};
}

// Returns the tab-separated fields of the first output line. The exit code is not looked at:
// callers detect a failure by the fields, and empty output gives one empty field.
QStringList cliLine(const QStringList &arguments)
{
    const TestSupport::ProgramRun run = TestSupport::runSeparated(ZEPORA_CLI_PATH, arguments, {}, 300000);
    return QString::fromUtf8(run.out).section('\n', 0, 0).split('\t');
}

} // namespace

// A single slot loops over the clips instead of using data rows, because the pass mark counts
// across them all.
class TstEstimateE2e : public QObject {
    Q_OBJECT
private slots:
    void estimateLandsNearTheRealSize();
};

// A clip that cannot be made, estimated or converted ends the test at once; only a poor estimate
// is tolerated, up to the allowed number.
void TstEstimateE2e::estimateLandsNearTheRealSize()
{
    QTemporaryDir dir;
    QString table = QStringLiteral("\n%1 | %2 | %3 | %4 | %5\n")
                        .arg("clip", -46)
                        .arg("type", -44)
                        .arg("estimate", 10)
                        .arg("real", 10)
                        .arg("error", 7);
    int within = 0;
    int clipNumber = 0;
    for (const EstimateCase &clip : kCases) {
        const QString path =
            dir.filePath(QStringLiteral("clip%1.%2").arg(++clipNumber).arg(clip.extension));
        const QString problem = makeClip(clip, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Without SkipEmptyParts, "" would become one empty argument.
        const QStringList options = QString::fromLatin1(clip.options).split(' ', Qt::SkipEmptyParts);
        const QStringList estimate = cliLine(QStringList{"estimate", clip.type} << options << path);
        // The size is checked before the index is used, and text that is no number reads as 0 and
        // fails too.
        QVERIFY2(estimate.size() > 2 && estimate[1].toLongLong() > 0, qPrintable(estimate.join('\t')));
        // Removed with its output at the end of each turn, so the real size is read before then.
        QTemporaryDir root;
        const QStringList converted =
            cliLine(QStringList{"convert", clip.type, "--out-root", root.path()} << options << path);
        // A converted file's line has exactly two fields, the second its path; a line with FAILED
        // between tabs has more.
        QVERIFY2(converted.size() == 2, qPrintable(converted.join('\t')));
        const qint64 real = QFileInfo(converted[1]).size();
        // Also catches a missing file, whose size reads as 0, and keeps the division below from
        // dividing by zero.
        QVERIFY2(real > 0, qPrintable(converted[1]));
        const qint64 guessed = estimate[1].toLongLong();
        // Positive when the estimate is too high: 1150000 guessed for 1000000 real gives 0.15,
        // shown as +15.0%.
        const double error = double(guessed - real) / double(real);
        if (std::abs(error) <= kMostError)
            ++within;
        table +=
            QStringLiteral("%1 | %2 | %3 | %4 | %5%\n")
                .arg(QLatin1String(clip.name), -46)
                .arg(QStringLiteral("%1 %2").arg(QLatin1String(clip.type), QLatin1String(clip.options)),
                     -44)
                .arg(guessed, 10)
                .arg(real, 10)
                .arg(QString::asprintf("%+.1f", error * 100), 6);
    }
    // Printed on a pass as well, so drifting estimates show before the test fails; noquote keeps
    // the table's line breaks.
    qInfo().noquote() << table
                      << QStringLiteral("%1 of %2 within 20 %").arg(within).arg(std::size(kCases));
    QVERIFY2(within >= kLeastWithin, qPrintable(table));
}

ZEPORA_TEST_MAIN(TstEstimateE2e)
#include "tst_estimate_e2e.moc"
