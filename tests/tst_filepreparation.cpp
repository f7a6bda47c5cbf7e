#include "engine/filepreparation.h"
#include "queue/sourcequeue.h"
#include "testsupport.h"

// Making a file ready decides from the disk as a table says it is: nothing is written.
namespace {

const QString kOutDir = QStringLiteral("/o/");

// The disk as a file's preparation sees it: which sources are there, whether the folder can be
// made, and the name a reservation gets (or why it gets none); every reservation asked is noted.
class FakeDisk : public PreparationDisk {
public:
    QStringList present = {QStringLiteral("/v/clip.mov")};
    bool folderMade = true;
    QString reservationError;
    mutable QStringList reservedAfter; // the name each reservation was asked to be named after

    bool exists(const QString &path) const override { return present.contains(path); }
    bool makeFolder(const QString &) const override { return folderMade; }
    QString reserveName(const QString &dir, OutputType type, const QTime &, const QString &namedAfter,
                        QString *error) const override
    {
        reservedAfter << namedAfter;
        if (!reservationError.isEmpty()) {
            *error = reservationError;
            return {};
        }
        return dir + QStringLiteral("12-00-00") + QLatin1String(ProfileOf(type).encoderExtension);
    }
};

// A 1080x1920 clip of `seconds` at 30 frames/s, with sound.
SourceEntry clipOf(double seconds)
{
    SourceEntry entry;
    entry.path = entry.shownPath = QStringLiteral("/v/clip.mov");
    entry.details.duration = QStringLiteral("00:00:10");
    entry.details.seconds = seconds;
    entry.details.codec = QStringLiteral("h264");
    entry.details.audioFormat = QStringLiteral("mp4a");
    entry.details.frameSize = QStringLiteral("1080x1920");
    entry.details.frameRate = QStringLiteral("30.000");
    return entry;
}

OutputChoice choiceOf(OutputType type, qint64 maxBytes)
{
    OutputPanel panel;
    ApplyOutputProfile(panel, type);
    panel.maxBytes = maxBytes;
    return ChoiceFromPanel(panel);
}

} // namespace

class TstFilePreparation : public QObject {
    Q_OBJECT
private slots:
    void fileIsReadyOrRefusedBeforeAnyTool_data();
    void fileIsReadyOrRefusedBeforeAnyTool();
    void namedAfterItsSourceWhenTheChoiceSaysSo();
};

void TstFilePreparation::fileIsReadyOrRefusedBeforeAnyTool_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("disk"); // "gone", "no picture", "no folder", "no name" or ""
    QTest::addColumn<FailureKind>("refusal");
    QTest::addColumn<bool>("reserved"); // a name was reserved: the output folder holds a file
    QTest::addColumn<bool>("limited");  // the plan encodes at a rate within the limit

    // clang-format off
    QTest::newRow("ready") << int(OUT_AVI) << qint64(0) << 10.0 << "" << FailureKind::None << true << false;
    QTest::newRow("source gone") << int(OUT_AVI) << qint64(0) << 10.0 << "gone" << FailureKind::MissingSource << false << false;
    QTest::newRow("no picture") << int(OUT_MP4) << qint64(0) << 10.0 << "no picture" << FailureKind::SourceWithoutPicture << false << false;
    QTest::newRow("folder cannot be made") << int(OUT_AVI) << qint64(0) << 10.0 << "no folder" << FailureKind::OutputFolder << false << false;
    QTest::newRow("no name free") << int(OUT_AVI) << qint64(0) << 10.0 << "no name" << FailureKind::OutputName << false << false;
    QTest::newRow("within a limit") << int(OUT_IPHONE) << qint64(8000000) << 60.0 << "" << FailureKind::None << true << true;
    QTest::newRow("hd within a limit") << int(OUT_HD) << qint64(8000000) << 60.0 << "" << FailureKind::None << true << true;
    // Refused before a name is reserved: no empty file is left for a file that never converts.
    QTest::newRow("limit too small for the length") << int(OUT_IPHONE) << qint64(1000000) << 3600.0 << "" << FailureKind::SizeLimitTooSmall << false << false;
    QTest::newRow("length unknown within a limit") << int(OUT_MP4) << qint64(8000000) << -1.0 << "" << FailureKind::SizeLimitTooSmall << false << false;
    // A type that takes no limit makes its file as ever, whatever the box holds.
    QTest::newRow("limit on a type without one") << int(OUT_AVI) << qint64(1000000) << 3600.0 << "" << FailureKind::None << true << false;
    // clang-format on
}

void TstFilePreparation::fileIsReadyOrRefusedBeforeAnyTool()
{
    QFETCH(int, type);
    QFETCH(qint64, maxBytes);
    QFETCH(double, seconds);
    QFETCH(QString, disk);
    QFETCH(FailureKind, refusal);
    QFETCH(bool, reserved);
    QFETCH(bool, limited);

    FakeDisk fake;
    SourceEntry entry = clipOf(seconds);
    if (disk == "gone")
        fake.present.clear();
    if (disk == "no picture")
        entry.details.codec.clear();
    if (disk == "no folder")
        fake.folderMade = false;
    if (disk == "no name")
        fake.reservationError = QStringLiteral("could not find a free name in /o");
    const OutputChoice choice = choiceOf(OutputType(type), maxBytes);
    const PreparedFile file = PrepareFile(entry, choice, {"/t/", kOutDir, "/run/p"}, fake);

    QCOMPARE(file.refusal.kind, refusal);
    QCOMPARE(fake.reservedAfter.size(), reserved || disk == "no name" ? 1 : 0);
    QCOMPARE(!file.reserved.isEmpty(), reserved);
    QCOMPARE(file.plan.steps.isEmpty(), !reserved);
    QCOMPARE(file.request.sized.videoKbps > 0, limited);
    QCOMPARE(file.expected.maxBytes, limited ? maxBytes : 0);
    QCOMPARE(file.expected.wantsSound, true);
    if (!reserved)
        return;
    QCOMPARE(file.request.outputFile, file.reserved);
    QCOMPARE(NameOnceChecked(file.plan.finalFile).isEmpty(), false);
    // The file's pipes and pass statistics go into the batch's private folder.
    for (const BatchStep &step : file.plan.steps)
        if (step.outputIsPipe)
            QVERIFY2(step.output.startsWith("/run/p/"), qPrintable(step.output));
    if (limited) {
        // Within the limit's rate, in two passes: the first writes only its statistics.
        const QString rate = QString::number(file.request.sized.videoKbps);
        QVERIFY(std::ranges::any_of(file.plan.steps, [&rate](const BatchStep &step) {
            return step.reportsProgress && step.command.text.contains(rate) && step.progressFrom > 0;
        }));
    }
}

void TstFilePreparation::namedAfterItsSourceWhenTheChoiceSaysSo()
{
    FakeDisk fake;
    OutputChoice choice = choiceOf(OUT_MP4, 0);
    PrepareFile(clipOf(10), choice, {"/t/", kOutDir}, fake);
    choice.namingBySource = true;
    PrepareFile(clipOf(10), choice, {"/t/", kOutDir}, fake);
    QCOMPARE(fake.reservedAfter, QStringList({QString(), QStringLiteral("/v/clip.mov")}));
}

ZEPORA_TEST_MAIN(TstFilePreparation)
#include "tst_filepreparation.moc"
