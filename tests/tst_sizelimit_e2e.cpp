// A size limit through the whole batch with the real tools: every MP4 type keeps a noisy clip,
// which needs all the room it gets, within the limit and close to it, whole; a still picture is not
// padded to fill the room; and a source that cannot fit at a watchable quality fails before any
// encoder runs.
#include "deploy/tooldeploy.h"
#include "engine/sizelimit.h"
#include "platform/toolfolder.h"
#include "settings/outputlocations.h"
#include "conversionruns.h"
#include "testsupport.h"

#include <QtEndian>

namespace {

// The clips, made once: 20 s of 1280x720 with noise over a moving pattern, the same length of one
// still colour, and two hours of a tiny picture.
struct Clip {
    const char *name;
    const char *picture; // a lavfi source, its length as %1
    double seconds;
    bool sound = true;
};
const Clip kNoisy = {"noisy.mp4", "testsrc2=size=1280x720:rate=30:duration=%1,noise=alls=30:allf=t", 20};
const Clip kStill = {"still.mp4", "color=c=teal:size=1280x720:rate=30:duration=%1", 20};
// Without sound, which would take the most time to make, and leaves the picture all the room.
const Clip kLong = {"two hours.mp4", "color=c=teal:size=64x64:rate=1:duration=%1", 7200, false};
// A moving picture at the size of a phone's, at the lowest limits the types take.
const Clip kMoving40 = {"moving 40.mp4", "testsrc2=size=640x480:rate=25:duration=%1", 40};
const Clip kMoving30 = {"moving 30.mp4", "testsrc2=size=640x480:rate=25:duration=%1", 30};

// Writes `seconds` as the length of the MP4's movie, tracks and media headers (each version 0, as
// ffmpeg writes them), whatever its samples hold.
bool claimLength(const QString &path, double seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const auto number = [&bytes](qsizetype at) { return qFromBigEndian<quint32>(bytes.constData() + at); };
    const auto write = [&bytes](qsizetype at, quint32 value) { qToBigEndian(value, bytes.data() + at); };
    const qsizetype movie = bytes.indexOf("mvhd");
    if (movie < 0)
        return false;
    const quint32 movieScale = number(movie + 16);
    write(movie + 20, quint32(seconds * movieScale));
    for (qsizetype at = bytes.indexOf("tkhd"); at >= 0; at = bytes.indexOf("tkhd", at + 4))
        write(at + 24, quint32(seconds * movieScale));
    for (qsizetype at = bytes.indexOf("mdhd"); at >= 0; at = bytes.indexOf("mdhd", at + 4))
        write(at + 20, quint32(seconds * number(at + 16)));
    return file.seek(0) && file.write(bytes) == bytes.size();
}

} // namespace

class TstSizeLimitE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void outputStaysWithinTheLimitAndUsesIt_data();
    void outputStaysWithinTheLimitAndUsesIt();
    void stillPictureIsNotPadded();
    void limitThatCannotBeMetFailsBeforeAnyEncoder();
    void lowLimitConvertsWithinItOrIsRefusedAtOnce_data();
    void lowLimitConvertsWithinItOrIsRefusedAtOnce();
    void headerShorterThanTheSourceStillFits();
    void transportStreamIsJudgedByItsLength_data();
    void transportStreamIsJudgedByItsLength();

private:
    QString make(const Clip &clip);
    QTemporaryDir m_dir;
};

void TstSizeLimitE2E::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
}

QString TstSizeLimitE2E::make(const Clip &clip)
{
    QString path = m_dir.filePath(QString::fromLatin1(clip.name));
    if (QFileInfo(path).size() > 0)
        return path;
    QStringList arguments = {"-v",       "error",
                             "-nostdin", "-y",
                             "-f",       "lavfi",
                             "-i",       QString::fromLatin1(clip.picture).arg(clip.seconds)};
    if (clip.sound)
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(clip.seconds)
                  << "-c:a"
                  << "aac";
    arguments << "-c:v"
              << "libx264"
              << "-preset"
              << "ultrafast"
              << "-crf"
              << "30"
              << "-pix_fmt"
              << "yuv420p" << path;
    QByteArray said;
    const int exit = TestSupport::runProgram("ffmpeg", arguments, &said);
    if (exit != 0 || QFileInfo(path).size() <= 0)
        qWarning("ffmpeg could not make %s: %s", clip.name, said.constData());
    return path;
}

void TstSizeLimitE2E::outputStaysWithinTheLimitAndUsesIt_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("megabytes");
    QTest::addColumn<double>("leastShare"); // of the limit the file must use

    QTest::newRow("hd in 1 MB") << int(OUT_HD) << 1.0 << 0.85;
    QTest::newRow("hd in 2.5 MB") << int(OUT_HD) << 2.5 << 0.85;
    QTest::newRow("iphone in 1 MB") << int(OUT_IPHONE) << 1.0 << 0.85;
    QTest::newRow("ps3 in 1 MB") << int(OUT_PS3) << 1.0 << 0.85;
    QTest::newRow("psp in 1 MB") << int(OUT_PSP) << 1.0 << 0.85;
    QTest::newRow("ipod-nano in 1 MB") << int(OUT_IPOD_NANO) << 1.0 << 0.85;
    // Its chosen 128 kbit/s needs less than the limit allows: the limit is a ceiling, not a target.
    QTest::newRow("phone mp4 in 1 MB") << int(OUT_MP4) << 1.0 << 0.0;
}

void TstSizeLimitE2E::outputStaysWithinTheLimitAndUsesIt()
{
    QFETCH(int, type);
    QFETCH(double, megabytes);
    QFETCH(double, leastShare);
    const QString source = make(kNoisy);

    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    panel.maxBytes = qint64(megabytes * kBytesPerMegabyte);
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, source, OutputDirFor(root.path(), QDate::currentDate()));
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    QCOMPARE(made.kind, OutcomeKind::Converted);

    const qint64 bytes = QFileInfo(made.finalFile).size();
    QVERIFY2(bytes <= panel.maxBytes && bytes >= leastShare * double(panel.maxBytes),
             qPrintable(QStringLiteral("%1 bytes for a limit of %2").arg(bytes).arg(panel.maxBytes)));
    // Whole: its picture and its sound, as decoded, last as long as the source's.
    for (const char *stream : {"v", "a"}) {
        const double seconds = TestSupport::decodedSeconds(made.finalFile, stream);
        QVERIFY2(seconds >= kNoisy.seconds - 0.2,
                 qPrintable(QStringLiteral("%1: %2 s").arg(stream).arg(seconds)));
    }
    QVERIFY2(TestSupport::decodesCleanly(made.finalFile), qPrintable(made.finalFile));
}

// 20 s of one colour within 8 MB comes out far smaller: nothing is spent on what the picture does
// not need.
void TstSizeLimitE2E::stillPictureIsNotPadded()
{
    const QString source = make(kStill);
    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_HD);
    panel.maxBytes = 8 * kBytesPerMegabyte;
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, source, OutputDirFor(root.path(), QDate::currentDate()));
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    const qint64 bytes = QFileInfo(made.finalFile).size();
    QVERIFY2(bytes < panel.maxBytes / 10, qPrintable(QString::number(bytes)));
    QVERIFY(TestSupport::decodedSeconds(made.finalFile, "v") >= kStill.seconds - 0.2);
}

// Two hours in 8 MB: refused with its reason, no encoder started, nothing left in the folder.
void TstSizeLimitE2E::limitThatCannotBeMetFailsBeforeAnyEncoder()
{
    const QString source = make(kLong);
    QTemporaryDir root;
    const QString folder = OutputDirFor(root.path(), QDate::currentDate());
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_HD);
    panel.maxBytes = 8 * kBytesPerMegabyte;
    const TestSupport::OneConversion made = TestSupport::convertOne(panel, source, folder);
    QCOMPARE(made.kind, OutcomeKind::Failed);
    QCOMPARE(made.failure, FailureKind::SizeLimitTooSmall);
    QVERIFY2(made.started.isEmpty(), qPrintable(made.started.join('\n')));
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

// Where the encoder's own rate control gives up (lavc's MPEG-4 of phone MP4 and the PSP crashes
// with "bitrate too low", Xvid of the iPod Nano makes the file over its limit every try), a limit is
// refused before any encoder runs; above it the file converts within it.
void TstSizeLimitE2E::lowLimitConvertsWithinItOrIsRefusedAtOnce_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("megabytes");
    QTest::addColumn<bool>("long40");
    QTest::addColumn<bool>("refused");
    QTest::newRow("phone mp4 in 0.3 MB") << int(OUT_MP4) << 0.3 << true << true;
    QTest::newRow("phone mp4 in 0.4 MB") << int(OUT_MP4) << 0.4 << true << true;
    QTest::newRow("phone mp4 in 0.6 MB") << int(OUT_MP4) << 0.6 << true << false;
    QTest::newRow("psp in 0.4 MB") << int(OUT_PSP) << 0.4 << true << true;
    QTest::newRow("psp in 0.6 MB") << int(OUT_PSP) << 0.6 << true << true;
    QTest::newRow("psp in 0.9 MB") << int(OUT_PSP) << 0.9 << true << false;
    QTest::newRow("ipod-nano in 0.26 MB") << int(OUT_IPOD_NANO) << 0.26 << false << true;
    QTest::newRow("ipod-nano in 0.3 MB") << int(OUT_IPOD_NANO) << 0.3 << false << true;
    QTest::newRow("ipod-nano in 0.6 MB") << int(OUT_IPOD_NANO) << 0.6 << false << false;
}

void TstSizeLimitE2E::lowLimitConvertsWithinItOrIsRefusedAtOnce()
{
    QFETCH(int, type);
    QFETCH(double, megabytes);
    QFETCH(bool, long40);
    QFETCH(bool, refused);
    const Clip &clip = long40 ? kMoving40 : kMoving30;
    const QString source = make(clip);
    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    panel.maxBytes = qint64(megabytes * kBytesPerMegabyte);
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, source, OutputDirFor(root.path(), QDate::currentDate()),
                                PictureFit::Bars, 300);
    const QString why = QStringLiteral("%1: %2").arg(FailureKindName(made.failure), made.details);
    if (refused) {
        QVERIFY2(made.kind == OutcomeKind::Failed && made.failure == FailureKind::SizeLimitTooSmall,
                 qPrintable(why));
        QVERIFY2(made.started.isEmpty(), qPrintable(made.started.join('\n')));
        return;
    }
    QVERIFY2(made.kind == OutcomeKind::Converted, qPrintable(why));
    const qint64 bytes = QFileInfo(made.finalFile).size();
    QVERIFY2(bytes <= panel.maxBytes, qPrintable(QString::number(bytes)));
    QVERIFY(TestSupport::decodedSeconds(made.finalFile, "v") >= clip.seconds - 0.2);
}

// A header that claims 8 s of a source that holds 30 s: the first try's rate is the claim's, and the
// tries after it go by what the source was measured to hold, so a limit that holds 30 s holds it.
void TstSizeLimitE2E::headerShorterThanTheSourceStillFits()
{
    const QString whole = m_dir.filePath("claims 8 s.mp4");
    QCOMPARE(TestSupport::runProgram("ffmpeg", {"-v",
                                                "error",
                                                "-nostdin",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=640x360:rate=25:duration=30",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=duration=30",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "ultrafast",
                                                "-c:a",
                                                "aac",
                                                "-use_editlist",
                                                "0",
                                                whole}),
             0);
    QVERIFY(claimLength(whole, 8));
    QVERIFY(TestSupport::decodedSeconds(whole, "v") >= 29.9);

    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_HD);
    panel.maxBytes = 2 * kBytesPerMegabyte;
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, whole, OutputDirFor(root.path(), QDate::currentDate()));
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    QVERIFY2(!made.reason.contains(".part."), qPrintable(made.reason));
    QVERIFY2(QFileInfo(made.finalFile).size() <= panel.maxBytes,
             qPrintable(QString::number(QFileInfo(made.finalFile).size())));
    QVERIFY(TestSupport::decodedSeconds(made.finalFile, "v") >= 29.8);
}

// The prober gives an MPEG-TS or M2TS file no length (0): its length comes from its clock, so a limit
// is judged by it rather than refused as too small for a file of unknown length.
void TstSizeLimitE2E::transportStreamIsJudgedByItsLength_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("mpeg-ts") << "mpegts";
    QTest::newRow("m2ts") << "m2ts";
}

void TstSizeLimitE2E::transportStreamIsJudgedByItsLength()
{
    QFETCH(QString, format);
    const QString stream = m_dir.filePath("ten seconds." + format);
    QVERIFY(TestSupport::makeClip(stream,
                                  {"-c:v", "mpeg2video", "-b:v", "2M", "-c:a", "mp2", "-f", "mpegts",
                                   "-mpegts_m2ts_mode", format == "m2ts" ? "1" : "0"},
                                  "640x360", "25", 10));
    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_IPHONE);
    panel.maxBytes = 1 * kBytesPerMegabyte;
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, stream, OutputDirFor(root.path(), QDate::currentDate()));
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    QVERIFY2(QFileInfo(made.finalFile).size() <= panel.maxBytes,
             qPrintable(QString::number(QFileInfo(made.finalFile).size())));
    QVERIFY(TestSupport::decodedSeconds(made.finalFile, "v") >= 9.8);
}

ZEPORA_TEST_MAIN(TstSizeLimitE2E)
#include "tst_sizelimit_e2e.moc"
