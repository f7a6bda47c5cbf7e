#include "deploy/tooldeploy.h"
#include "engine/conversionbatch.h"
#include "platform/toolfolder.h"
#include "settings/outputlocations.h"
#include "conversionruns.h"
#include "testsupport.h"

#include <QDir>

using TestSupport::MediaInfo;
using TestSupport::StreamInfo;

// Each selectable type through the whole batch with the real tools, on a clip the test makes.
class TstConversionE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTypeLeavesItsFinalFilesOnly_data();
    void everyTypeLeavesItsFinalFilesOnly();
    void variableRateConvertsToEveryType_data();
    void variableRateConvertsToEveryType();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_variableClip; // 4 s, 30 frames/s for 2 s, then 15
};

void TstConversionE2E::initTestCase()
{
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
    m_clip = m_dir.filePath("clip 源.avi");
    QVERIFY(TestSupport::makeClip(
        m_clip, {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "128k"},
        "640x480", "25", 6.5));
    // As a phone records: the rate changes halfway, each picture at its own time.
    m_variableClip = m_dir.filePath("variable rate.mp4");
    QCOMPARE(TestSupport::runProgram("ffmpeg", {"-v",
                                                "error",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=320x240:rate=30",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine",
                                                "-t",
                                                "4",
                                                "-vf",
                                                "setpts='if(lt(N,60),N/30,2+(N-60)/15)/TB'",
                                                "-fps_mode",
                                                "vfr",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "veryfast",
                                                "-c:a",
                                                "aac",
                                                m_variableClip}),
             0);
}

void TstConversionE2E::everyTypeLeavesItsFinalFilesOnly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("pattern"); // the final file's name
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("videoProfile");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<int>("sampleRate"); // 0: any
    QTest::addColumn<int>("channels");   // 0: any

    const QString timed = QStringLiteral("^\\d\\d-\\d\\d-\\d\\d\\.%1$");
    // clang-format off
    QTest::newRow("mpg") << int(OUT_MPG) << timed.arg("mpg") << "mpeg4" << "" << 352 << 240 << 25.0 << "mp3" << 0 << 0;
    QTest::newRow("avi") << int(OUT_AVI) << timed.arg("avi") << "mpeg4" << "" << 320 << 240 << 25.0 << "mp3" << 0 << 0;
    QTest::newRow("3gp") << int(OUT_3GP) << timed.arg("3gp") << "h263" << "" << 176 << 144 << 15.0 << "amr_nb" << 8000 << 1;
    QTest::newRow("mp4") << int(OUT_MP4) << timed.arg("mp4") << "mpeg4" << "" << 320 << 240 << 15.0 << "aac" << 0 << 0;
    QTest::newRow("flv") << int(OUT_FLV) << timed.arg("flv") << "flv1" << "" << 320 << 240 << 25.0 << "mp3" << 0 << 0;
    QTest::newRow("psp") << int(OUT_PSP) << "^M4V00000\\.mp4$" << "mpeg4" << "" << 480 << 272 << 29.97 << "aac" << 24000 << 0;
    QTest::newRow("ps3") << int(OUT_PS3) << timed.arg("mp4") << "h264" << "" << 720 << 480 << 23.976 << "aac" << 48000 << 0;
    QTest::newRow("ipod-nano") << int(OUT_IPOD_NANO) << timed.arg("mp4") << "mpeg4" << "" << 320 << 240 << 25.0 << "aac" << 0 << 0;
    QTest::newRow("iphone") << int(OUT_IPHONE) << timed.arg("mp4") << "h264" << "Constrained Baseline" << 320 << 240 << 25.0 << "aac" << 0 << 0;
    // clang-format on
}

void TstConversionE2E::everyTypeLeavesItsFinalFilesOnly()
{
    QFETCH(int, type);
    QFETCH(QString, pattern);
    QFETCH(QString, videoCodec);
    QFETCH(QString, videoProfile);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(QString, audioCodec);
    QFETCH(int, sampleRate);
    QFETCH(int, channels);

    QTemporaryDir root;
    const QString today = OutputDirFor(root.path(), QDate::currentDate());
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const TestSupport::OneConversion made = TestSupport::convertOne(panel, m_clip, today);
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    const QString &finalFile = made.finalFile;
    QVERIFY(QRegularExpression(pattern).match(QFileInfo(finalFile).fileName()).hasMatch());

    QStringList expected{QFileInfo(finalFile).fileName()};
    if (type == OUT_PSP)
        expected << "M4V00000.THM";
    expected.sort();
    QCOMPARE(QDir(today).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);

    const QString mismatch = TestSupport::mediaMismatch(
        finalFile, {videoCodec, videoProfile, width, height, fps, audioCodec, sampleRate, channels, 6.5});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY2(TestSupport::decodesCleanly(finalFile), qPrintable(finalFile));
    QVERIFY(TestSupport::distinctPictures(finalFile, 30) >= 10);

    if (type == OUT_PSP) {
        const MediaInfo thumbnail = TestSupport::probe(today + "M4V00000.THM");
        const StreamInfo *thumb = thumbnail.firstOf("video");
        QVERIFY(thumb);
        QCOMPARE(thumb->codecName, QStringLiteral("mjpeg"));
        QCOMPARE(thumb->width, 160);
        QCOMPARE(thumb->height, 120);
    }
}

// The picture of a source whose frame rate changes halfway lasts as long as its sound in every
// type, at the type's constant rate: each picture is shown for as long as the source shows it.
void TstConversionE2E::variableRateConvertsToEveryType_data()
{
    QTest::addColumn<int>("type");
    for (const OutputProfile &profile : OutputProfiles())
        if (profile.selectable)
            QTest::newRow(profile.cliName) << int(profile.type);
}

void TstConversionE2E::variableRateConvertsToEveryType()
{
    QFETCH(int, type);
    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, m_variableClip, OutputDirFor(root.path(), QDate::currentDate()));
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));

    const double fps = panel.frameRateLabel.toDouble();
    const QString mismatch = TestSupport::mediaMismatch(made.finalFile, {{}, {}, 0, 0, fps, {}, 0, 0, 4});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const double picture = TestSupport::decodedSeconds(made.finalFile, "v");
    const double sound = TestSupport::decodedSeconds(made.finalFile, "a");
    qInfo("picture %.3f s, sound %.3f s", picture, sound);
    // The source's picture lasts 4 s; the constant rate may end it up to a picture earlier.
    QVERIFY2(std::abs(picture - 4) <= 1 / fps + 0.01, qPrintable(QString::number(picture)));
    QVERIFY2(std::abs(sound - 4) <= 0.15, qPrintable(QString::number(sound)));
}

ZEPORA_TEST_MAIN(TstConversionE2E)
#include "tst_conversion_e2e.moc"
