#include "deploy/tooldeploy.h"
#include "engine/encodercommand.h"
#include "engine/progressparser.h"
#include "toolruns.h"
#include "platform/namedpipe.h"
#include "platform/toolfolder.h"
#include "testsupport.h"

namespace {

// A picture whose top half is white and bottom half mid-grey, made by ffmpeg with `filters` after
// it (which may turn it or give its pixels a shape) and written with `options`: 2 s, 25 frames/s.
bool makeShapeClip(const QString &path, const QString &size, const QString &filters,
                   const QStringList &options)
{
    const QString picture =
        QStringLiteral("color=c=0x808080:s=%1:r=25:d=2,drawbox=w=iw:h=ih/2:color=white:t=fill").arg(size);
    QStringList arguments = {
        "-v", "error", "-y", "-f", "lavfi", "-i", filters.isEmpty() ? picture : picture + "," + filters};
    arguments << options << path;
    QByteArray output;
    if (TestSupport::runProgram("ffmpeg", arguments, &output) != 0) {
        qWarning("ffmpeg could not make %s: %s", qPrintable(path), output.constData());
        return false;
    }
    return true;
}

} // namespace

// Runs the encoder line of every selectable type, fed by the picture feed through a pipe, on a clip
// the test makes and looks at what the encoder wrote.
class TstEncoderE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void encoderLineOfEveryType_data();
    void encoderLineOfEveryType();
    void pictureKeepsItsShapeAndStandsUpright_data();
    void pictureKeepsItsShapeAndStandsUpright();

private:
    // The picture feed and the encoder of the selection's type on `source`, through a fresh pipe.
    ToolResult encode(const OutputSelection &selection, const QString &source, const QString &output,
                      int *lastPercent = nullptr);

    QTemporaryDir m_dir;
    QString m_source;
};

void TstEncoderE2E::initTestCase()
{
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
    // A name with blanks and Chinese characters must reach the tool intact.
    m_source = m_dir.filePath(QStringLiteral("源 文件 (1).avi"));
    QVERIFY(TestSupport::makeClip(
        m_source, {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "128k"},
        "640x480", "25", 4.0));
    QVERIFY(TestSupport::probe(m_source).duration > 3.5);
}

void TstEncoderE2E::encoderLineOfEveryType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("videoProfile"); // empty: any
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<QString>("source"); // empty: the clip made by the test; else a shared real file

    // clang-format off
    QTest::newRow("mpg") << int(OUT_MPG) << ".mpg" << "mpeg4" << "" << 352 << 240 << 25.0 << "mp3" << 44100 << QString();
    QTest::newRow("avi") << int(OUT_AVI) << ".avi" << "mpeg4" << "" << 320 << 240 << 25.0 << "mp3" << 44100 << QString();
    QTest::newRow("3gp") << int(OUT_3GP) << ".avi" << "mpeg4" << "" << 176 << 144 << 15.0 << "mp2" << 44100 << QString();
    QTest::newRow("mp4") << int(OUT_MP4) << ".avi" << "mpeg4" << "" << 320 << 240 << 15.0 << "mp3" << 44100 << QString();
    QTest::newRow("flv") << int(OUT_FLV) << ".flv" << "flv1" << "" << 320 << 240 << 25.0 << "mp3" << 44100 << QString();
    QTest::newRow("psp") << int(OUT_PSP) << ".mp4" << "mpeg4" << "" << 480 << 272 << 29.97 << "mp3" << 24000 << QString();
    QTest::newRow("ps3") << int(OUT_PS3) << ".avi" << "h264" << "" << 720 << 480 << 23.976 << "mp3" << 48000 << QString();
    QTest::newRow("ipod-nano") << int(OUT_IPOD_NANO) << ".avi" << "mpeg4" << "" << 320 << 240 << 25.0 << "mp3" << 44100 << QString();
    QTest::newRow("iphone") << int(OUT_IPHONE) << ".avi" << "h264" << "Constrained Baseline" << 320 << 240 << 25.0 << "mp3" << 44100 << QString();
    // A real AVI whose picture froze after the first frame when the encoder read it itself.
    QTest::newRow("avi from a real FMP4 file") << int(OUT_AVI) << ".avi" << "mpeg4" << "" << 320
        << 240 << 25.0 << "mp3" << 44100 << "mpeg4-mp3.avi";
    // clang-format on
}

void TstEncoderE2E::encoderLineOfEveryType()
{
    QFETCH(int, type);
    QFETCH(QString, extension);
    QFETCH(QString, videoCodec);
    QFETCH(QString, videoProfile);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(QString, audioCodec);
    QFETCH(int, sampleRate);
    QFETCH(QString, source);

    if (!source.isEmpty()) {
        const QString shared = TestSupport::sharedMedia(source);
        if (shared.isEmpty())
            QSKIP("the shared real media files are not here");
        source = m_dir.filePath(source);
        QFile::remove(source);
        QVERIFY(QFile::copy(shared, source));
    } else {
        source = m_source;
    }
    const double sourceDuration = TestSupport::probe(source).duration;

    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const QString output = m_dir.filePath(QStringLiteral("输出 %1%2").arg(type).arg(extension));
    int lastPercent = 0;
    const ToolResult result = encode(SelectionFromPanel(panel), source, output, &lastPercent);
    QVERIFY2(result.succeeded(), qPrintable(result.lastLine()));
    // The encoder knows no length reading a pipe: the bar follows its position in the source.
    QVERIFY2(lastPercent >= 90, qPrintable(QString::number(lastPercent)));

    const QString mismatch = TestSupport::mediaMismatch(
        output, {videoCodec, videoProfile, width, height, fps, audioCodec, sampleRate, 0, sourceDuration});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // A frozen picture (the encoder reading only the first frame) would give one distinct frame.
    QVERIFY(TestSupport::distinctPictures(output, 30) >= 15);
}

ToolResult TstEncoderE2E::encode(const OutputSelection &selection, const QString &source,
                                 const QString &output, int *lastPercent)
{
    const QString pipe = m_dir.filePath(QStringLiteral("pictures.y4m"));
    QFile::remove(pipe);
    ToolResult result;
    if (const QString error = MakeNamedPipe(pipe); !error.isEmpty()) {
        qWarning("no pipe: %s", qPrintable(error));
        return result;
    }
    ProgressReader progress(TestSupport::probe(source).duration);
    TestSupport::runFedEncoder(
        BuildPictureFeedCommand(g_szToolDir, selection, source, pipe),
        BuildEncoderCommand(g_szToolDir, selection, pipe, output, source),
        [&](QByteArrayView chunk) {
            if (const auto percent = progress.feed(chunk); percent && lastPercent)
                *lastPercent = *percent;
        },
        nullptr, &result);
    QFile::remove(pipe);
    return result;
}

// What the player shows of the source is what the output shows: a display matrix turns the picture
// upright, a pixel shape that is not square counts, and with bars the picture keeps its shape inside
// the frame, black filling the rest; stretched, it fills the frame.
void TstEncoderE2E::pictureKeepsItsShapeAndStandsUpright_data()
{
    QTest::addColumn<QString>("size");    // as stored
    QTest::addColumn<QString>("filters"); // after the white-over-grey picture
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("turn"); // the display matrix given afterwards: "rotate" degrees
    QTest::addColumn<int>("fit");
    QTest::addColumn<QSize>("lit"); // of the 320x240 frame

    const QStringList h264 = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    const QStringList mpeg4 = {"-c:v", "mpeg4", "-q:v", "3"};
    // clang-format off
    QTest::newRow("16:9, bars") << "640x360" << "" << h264 << "" << int(PictureFit::Bars) << QSize(320, 180);
    QTest::newRow("16:9, stretched") << "640x360" << "" << h264 << "" << int(PictureFit::Stretch) << QSize(320, 240);
    QTest::newRow("4:3 fills the frame") << "640x480" << "" << mpeg4 << "" << int(PictureFit::Bars) << QSize(320, 240);
    // A phone held upright stores its picture on its side, with a display matrix that turns it back
    // (ffprobe: rotation=-90).
    QTest::newRow("portrait by its display matrix, bars") << "360x640" << "transpose=cclock" << h264 << "270" << int(PictureFit::Bars) << QSize(136, 240);
    QTest::newRow("portrait by its display matrix, stretched") << "360x640" << "transpose=cclock" << h264 << "270" << int(PictureFit::Stretch) << QSize(320, 240);
    // A DVD's 720x576 at a pixel shape of 64:45 is shown 16:9.
    QTest::newRow("DVD picture of wide pixels, bars") << "720x576" << "setsar=64/45" << mpeg4 << "" << int(PictureFit::Bars) << QSize(320, 180);
    // clang-format on
}

void TstEncoderE2E::pictureKeepsItsShapeAndStandsUpright()
{
    QFETCH(QString, size);
    QFETCH(QString, filters);
    QFETCH(QStringList, options);
    QFETCH(QString, turn);
    QFETCH(int, fit);
    QFETCH(QSize, lit);

    const QString made = m_dir.filePath(QStringLiteral("shape.mp4"));
    QVERIFY(makeShapeClip(made, size, filters, options));
    QString source = made;
    if (!turn.isEmpty()) {
        // Only a copy takes the display matrix from -metadata rotate.
        source = m_dir.filePath(QStringLiteral("turned.mp4"));
        QCOMPARE(TestSupport::runProgram("ffmpeg", {"-v", "error", "-y", "-i", made, "-c", "copy",
                                                    "-metadata:s:v:0", "rotate=" + turn, source}),
                 0);
    }
    // The fixture itself: shown upright, white over grey.
    const TestSupport::GrayPicture shown = TestSupport::pictureAt(source, 1);
    QVERIFY(shown.width > 0);
    QVERIFY(shown.at(shown.width / 2, shown.height / 4) > 200);
    QVERIFY(shown.at(shown.width / 2, shown.height * 3 / 4) < 180);

    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_AVI);
    OutputSelection selection = SelectionFromPanel(panel);
    selection.fit = PictureFit(fit);
    const QString output = m_dir.filePath(QStringLiteral("shape.avi"));
    const ToolResult result = encode(selection, source, output);
    QVERIFY2(result.succeeded(), qPrintable(result.lastLine()));

    const TestSupport::GrayPicture picture = TestSupport::pictureAt(output, 1);
    QCOMPARE(QSize(picture.width, picture.height), QSize(320, 240));
    const QSize found = picture.lit();
    QVERIFY2(std::abs(found.width() - lit.width()) <= 4 && std::abs(found.height() - lit.height()) <= 4,
             qPrintable(QStringLiteral("%1x%2 of the picture is lit, not %3x%4")
                            .arg(found.width())
                            .arg(found.height())
                            .arg(lit.width())
                            .arg(lit.height())));
    // Upright: white above, grey below, in the middle of the lit part.
    const int top = (picture.height - found.height()) / 2;
    QVERIFY(picture.at(picture.width / 2, top + found.height() / 4) > 200);
    const int below = picture.at(picture.width / 2, top + found.height() * 3 / 4);
    QVERIFY2(below > 80 && below < 180, qPrintable(QString::number(below)));
}

ZEPORA_TEST_MAIN(TstEncoderE2E)
#include "tst_encoder_e2e.moc"
