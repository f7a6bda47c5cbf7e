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

} // namespace

class TstSizeLimitE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void outputStaysWithinTheLimitAndUsesIt_data();
    void outputStaysWithinTheLimitAndUsesIt();
    void stillPictureIsNotPadded();
    void limitThatCannotBeMetFailsBeforeAnyEncoder();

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
    // A session of its own, to hear every tool it starts. A captured variable is never moved from,
    // const or not: the check misreads the capture.
    // NOLINTNEXTLINE(performance-no-automatic-move)
    ConversionSession session({DefaultToolFolder(), {}, [&folder] { return folder; }});
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_HD);
    panel.maxBytes = 8 * kBytesPerMegabyte;
    session.setChoice(ChoiceFromPanel(panel));
    QStringList started;
    QObject::connect(&session, &ConversionSession::toolStarted,
                     [&started](const QString &command) { started << command; });
    FileOutcome outcome;
    QObject::connect(&session, &ConversionSession::fileFinished,
                     [&outcome](quint64, const FileOutcome &finished) { outcome = finished; });
    QSignalSpy finished(&session, &ConversionSession::batchFinished);
    session.queue().add(source);
    QVERIFY(session.start());
    QVERIFY(finished.wait(60000));
    QCOMPARE(outcome.kind, OutcomeKind::Failed);
    QCOMPARE(outcome.failure, FailureKind::SizeLimitTooSmall);
    QVERIFY2(started.isEmpty(), qPrintable(started.join('\n')));
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

ZEPORA_TEST_MAIN(TstSizeLimitE2E)
#include "tst_sizelimit_e2e.moc"
