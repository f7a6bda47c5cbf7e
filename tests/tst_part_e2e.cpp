#include "profiles/outputprofile.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

// zepora-cli convert --from 2 --to 5 makes every type of three clips: a plain one whose only key
// picture is its first (an encoder's own seek would land seconds early), one as a phone records
// (its frame rate changing halfway, turned by its display matrix) and one at 60 frames/s. Each
// output is judged by what ffprobe and ffmpeg decode of it: 3 s of picture and of sound, the
// picture and the sound of the part's start in step.
namespace {

using CliRun = TestSupport::ProgramRun;

CliRun runCli(const QStringList &arguments)
{
    return TestSupport::runSeparated(ZEPORA_CLI_PATH, arguments, {}, 600000);
}

bool ffmpeg(const QStringList &arguments)
{
    return TestSupport::runProgram("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments) ==
           0;
}

// Where the sound first rises above a third of its loudest, in seconds; -1 when it never does.
double firstLoudSecond(const QString &file)
{
    constexpr int kRate = 8000;
    QByteArray samples;
    if (TestSupport::runProgram("ffmpeg",
                                {"-nostdin", "-v", "error", "-i", file, "-map", "0:a:0", "-ac", "1", "-ar",
                                 QString::number(kRate), "-f", "s16le", "-"},
                                &samples) != 0)
        return -1;
    const auto *values = reinterpret_cast<const qint16 *>(samples.constData());
    const qsizetype count = samples.size() / 2;
    int loudest = 0;
    for (qsizetype i = 0; i < count; ++i)
        loudest = std::max(loudest, std::abs(int(values[i])));
    for (qsizetype i = 0; loudest > 0 && i < count; ++i)
        if (std::abs(int(values[i])) * 3 > loudest)
            return double(i) / kRate;
    return -1;
}

// The picture's frame rate as the output holds it.
double outputRate(const QString &file)
{
    const TestSupport::MediaInfo info = TestSupport::probe(file);
    const TestSupport::StreamInfo *video = info.firstOf("video");
    return video ? video->fps : 0;
}

// The outputs of a run, by source: each line is the source, a tab and the output.
QMap<QString, QString> outputsOf(const CliRun &run)
{
    QMap<QString, QString> outputs;
    for (const QString &line : QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts))
        outputs.insert(line.section('\t', 0, 0), line.section('\t', 1, 1));
    return outputs;
}

} // namespace

class TstPartE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTypeHoldsThePartAlone_data();
    void everyTypeHoldsThePartAlone();
    void aPartWithinASizeLimit_data();
    void aPartWithinASizeLimit();
    void anEndPastTheFileAndAStartPastIt();
    void aPartAfterTheSoundEnds_data();
    void aPartAfterTheSoundEnds();

private:
    QTemporaryDir m_dir;
    QString m_marked; // 8 s, 25 frames/s: black, white from 3 s on; a beep at 3 s; one key picture
    QString m_phone;  // 8 s, 30 frames/s for 3 s, then 20; turned by 90°
    QString m_sixty;  // 8 s of 1280x720 at 60 frames/s
};

void TstPartE2E::initTestCase()
{
    m_marked = m_dir.filePath("marked.mp4");
    QVERIFY(ffmpeg(
        {"-f",       "lavfi",
         "-i",       "color=c=black:s=320x240:r=25,geq=lum='if(gte(T\\,3)\\,235\\,16)':cb=128:cr=128",
         "-f",       "lavfi",
         "-i",       "aevalsrc='if(between(t\\,3\\,3.1)\\,0.8*sin(2*PI*440*t)\\,0)':s=44100:c=stereo",
         "-t",       "8",
         "-c:v",     "libx264",
         "-preset",  "veryfast",
         "-g",       "250",
         "-pix_fmt", "yuv420p",
         "-c:a",     "aac",
         m_marked}));
    const QString unturned = m_dir.filePath("unturned.mp4");
    QVERIFY(ffmpeg({"-f",        "lavfi",    "-i",    "testsrc2=size=640x360:rate=30",
                    "-f",        "lavfi",    "-i",    "sine=sample_rate=48000",
                    "-t",        "8",        "-vf",   "setpts='if(lt(N,90),N/30,3+(N-90)/20)/TB'",
                    "-fps_mode", "vfr",      "-c:v",  "libx264",
                    "-preset",   "veryfast", "-g",    "120",
                    "-c:a",      "aac",      unturned}));
    // Only a copy takes the display matrix from -metadata rotate.
    m_phone = m_dir.filePath("phone.mp4");
    QVERIFY(ffmpeg({"-i", unturned, "-c", "copy", "-metadata:s:v:0", "rotate=90", m_phone}));
    m_sixty = m_dir.filePath("sixty.mp4");
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=60", "-f", "lavfi", "-i",
                    "sine=sample_rate=48000", "-t", "8", "-c:v", "libx264", "-preset", "veryfast", "-c:a",
                    "aac", m_sixty}));
}

void TstPartE2E::everyTypeHoldsThePartAlone_data()
{
    QTest::addColumn<QString>("type");
    for (const OutputProfile &profile : OutputProfiles())
        if (profile.selectable)
            QTest::newRow(profile.cliName) << QString::fromLatin1(profile.cliName);
}

void TstPartE2E::everyTypeHoldsThePartAlone()
{
    QFETCH(QString, type);
    QTemporaryDir root;
    const CliRun run = runCli({"convert", type, "--from", "2", "--to", "0:05", "--name", "source",
                               "--out-root", root.path(), m_marked, m_phone, m_sixty});
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    // Progress counts the part: the bar reaches its end.
    QVERIFY2(run.err.contains("100%"), run.err.constData());
    const QMap<QString, QString> outputs = outputsOf(run);
    QCOMPARE(outputs.size(), 3);
    for (const QString &source : {m_marked, m_phone, m_sixty}) {
        const QString output = outputs.value(source);
        QVERIFY2(QFileInfo(output).size() > 0, qPrintable(source + ": " + output));
        const double fps = outputRate(output);
        QVERIFY(fps > 0);
        const double picture = TestSupport::decodedSeconds(output, "v");
        const double sound = TestSupport::decodedSeconds(output, "a");
        qInfo("%s: picture %.3f s at %.3f/s, sound %.3f s", qPrintable(QFileInfo(source).fileName()),
              picture, fps, sound);
        // A constant rate may end the picture a frame early; the sound codecs pad by a few ms.
        QVERIFY2(std::abs(picture - 3) <= 1 / fps + 0.01, qPrintable(QString::number(picture)));
        QVERIFY2(std::abs(sound - 3) <= 0.05, qPrintable(QString::number(sound)));
    }
    // The part starts at 2 s: the picture turns white and the beep sounds 1 s in, together.
    const QString marked = outputs.value(m_marked);
    const double frame = 1 / outputRate(marked);
    const auto middleAt = [&marked](double seconds) {
        const TestSupport::GrayPicture picture = TestSupport::pictureAt(marked, seconds);
        return picture.meanOf({picture.width / 2 - 8, picture.height / 2 - 8, 16, 16});
    };
    const double before = middleAt(1 - frame - 0.01);
    const double after = middleAt(1 + 0.01);
    QVERIFY2(before < 60 && after > 180, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
    const double beep = firstLoudSecond(marked);
    qInfo("beep at %.3f s", beep);
    QVERIFY2(std::abs(beep - 1) <= 0.06, qPrintable(QString::number(beep)));
    // Nothing but the outputs is left: the part's sound goes with the other scratch files.
    QDir made(QFileInfo(marked).absolutePath());
    QCOMPARE(made.entryList(QDir::Files | QDir::Hidden).size(),
             3 + int(type == QLatin1String("psp")) * 3); // the PSP's thumbnails
}

void TstPartE2E::aPartWithinASizeLimit_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("iphone") << "iphone";
    QTest::newRow("hd") << "hd";
}

// The limit's budget is the part's: 3 s of 720p at 60 frames/s within 0.4 MB.
void TstPartE2E::aPartWithinASizeLimit()
{
    QFETCH(QString, type);
    QTemporaryDir root;
    const CliRun run = runCli({"convert", type, "--from", "2", "--to", "5", "--max-size", "0.4",
                               "--out-root", root.path(), m_sixty});
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    const QString output = outputsOf(run).value(m_sixty);
    const qint64 bytes = QFileInfo(output).size();
    qInfo("%lld bytes", bytes);
    QVERIFY2(bytes > 100000 && bytes <= 400000, qPrintable(QString::number(bytes)));
    QVERIFY(std::abs(TestSupport::decodedSeconds(output, "v") - 3) <= 1 / outputRate(output) + 0.01);
}

// An end past the file's end converts to its end; a start past it is refused with its reason.
void TstPartE2E::anEndPastTheFileAndAStartPastIt()
{
    QTemporaryDir root;
    const CliRun longer =
        runCli({"convert", "avi", "--from", "6", "--to", "20", "--out-root", root.path(), m_marked});
    QVERIFY2(longer.exitCode == 0, longer.out + longer.err);
    const QString output = outputsOf(longer).value(m_marked);
    QVERIFY(std::abs(TestSupport::decodedSeconds(output, "v") - 2) <= 0.05);
    QVERIFY(std::abs(TestSupport::decodedSeconds(output, "a") - 2) <= 0.05);
    const CliRun past =
        runCli({"convert", "avi", "--from", "9", "--out-root", root.path(), "--lang", "en", m_marked});
    QCOMPARE(past.exitCode, 1);
    QVERIFY2(past.out.contains("FAILED"), past.out.constData());
    QVERIFY2(past.out.contains("part"), past.out.constData());
}

void TstPartE2E::aPartAfterTheSoundEnds_data()
{
    QTest::addColumn<QString>("type");
    for (const char *type : {"mpg", "mp4", "psp", "hd"})
        QTest::newRow(type) << type;
}

// The sound of a source ends at 1 s: a part from 2 s on has none, and converts without any.
void TstPartE2E::aPartAfterTheSoundEnds()
{
    QFETCH(QString, type);
    const QString source = m_dir.filePath("short sound.mp4");
    if (!QFileInfo::exists(source))
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                        "sine=duration=1", "-t", "8", "-c:v", "libx264", "-preset", "veryfast", "-c:a",
                        "aac", source}));
    QTemporaryDir root;
    const CliRun run =
        runCli({"convert", type, "--from", "2", "--to", "5", "--out-root", root.path(), source});
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    const QString output = outputsOf(run).value(source);
    QVERIFY(std::abs(TestSupport::decodedSeconds(output, "v") - 3) <= 1 / outputRate(output) + 0.01);
    // At most a frame or two of silence the encoder's writer makes.
    QVERIFY(TestSupport::decodedSeconds(output, "a") <= 0.1);
}

ZEPORA_TEST_MAIN(TstPartE2E)
#include "tst_part_e2e.moc"
