#include "engine/clippart.h"
#include "engine/conversionplan.h"
#include "engine/filepreparation.h"
#include "engine/outputcheck.h"
#include "queue/queuefile.h"
#include "queue/sourcequeue.h"
#include "testsupport.h"

// A part of a source: its times as typed, its length, and how the part reaches the plan, the size
// limit, the output check and the kept list. What the tools make of it: tst_part_e2e.
namespace {

const QString kSource = QStringLiteral("/v/clip.mov");

// The disk of a file's preparation: the source is there, every name can be reserved.
class PresentDisk : public PreparationDisk {
public:
    bool exists(const QString &path) const override { return path == kSource; }
    bool makeFolder(const QString &) const override { return true; }
    QString reserveName(const QString &dir, OutputType type, const QTime &, const QString &,
                        QString *) const override
    {
        return dir + QStringLiteral("12-00-00") + QLatin1String(ProfileOf(type).encoderExtension);
    }
};

SourceEntry clipOf(double seconds, const ClipPart &part, const QString &container = QStringLiteral("mov"))
{
    SourceEntry entry;
    entry.path = entry.shownPath = kSource;
    entry.details.duration = QStringLiteral("00:01:00");
    entry.details.seconds = seconds;
    entry.details.codec = QStringLiteral("h264");
    entry.details.audioFormat = QStringLiteral("mp4a");
    entry.details.frameSize = QStringLiteral("320x240");
    entry.details.frameRate = QStringLiteral("25.000");
    entry.details.container = container;
    entry.part = part;
    return entry;
}

OutputChoice choiceOf(OutputType type, qint64 maxBytes = 0)
{
    OutputPanel panel;
    ApplyOutputProfile(panel, type);
    panel.maxBytes = maxBytes;
    return ChoiceFromPanel(panel);
}

PreparedFile prepare(const SourceEntry &entry, const OutputChoice &choice)
{
    return PrepareFile(entry, choice, {QStringLiteral("/t/"), QStringLiteral("/o/"), QStringLiteral("/p")},
                       PresentDisk());
}

} // namespace

class TstClipPart : public QObject {
    Q_OBJECT
private slots:
    void timesAsTyped_data();
    void timesAsTyped();
    void timesAsShown_data();
    void timesAsShown();
    void lengthAndProblemOfAPart_data();
    void lengthAndProblemOfAPart();
    void everyToolThatReadsTheSourceReadsThePart_data();
    void everyToolThatReadsTheSourceReadsThePart();
    void theWholeSourceIsReadAsBefore();
    void aPartOutsideTheSourceIsRefused();
    void theSizeLimitBudgetsThePart();
    void theOutputIsHeldToThePart_data();
    void theOutputIsHeldToThePart();
    void theRowKeepsItsPart();
};

void TstClipPart::timesAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds"); // -1: refused
    QTest::newRow("seconds") << "75" << 75.0;
    QTest::newRow("seconds with decimals") << "2.5" << 2.5;
    QTest::newRow("a decimal comma") << "2,5" << 2.5;
    QTest::newRow("m:ss") << "1:15" << 75.0;
    QTest::newRow("m:ss.s") << "1:15.5" << 75.5;
    QTest::newRow("minutes past the hour as the first field") << "75:00" << 4500.0;
    QTest::newRow("h:mm:ss") << "1:02:03" << 3723.0;
    QTest::newRow("blanks around") << " 0:05 " << 5.0;
    QTest::newRow("nothing") << "" << -1.0;
    QTest::newRow("a word") << "end" << -1.0;
    QTest::newRow("a unit") << "2s" << -1.0;
    QTest::newRow("below 0") << "-3" << -1.0;
    QTest::newRow("60 seconds past a minute") << "1:60" << -1.0;
    QTest::newRow("60 minutes past an hour") << "1:60:00" << -1.0;
    QTest::newRow("four fields") << "1:02:03:04" << -1.0;
}

void TstClipPart::timesAsTyped()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    const std::optional<double> read = SecondsOfTime(text);
    QCOMPARE(read.has_value(), seconds >= 0);
    if (read)
        QCOMPARE(*read, seconds);
}

void TstClipPart::timesAsShown_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("the start") << 0.0 << "0:00";
    QTest::newRow("whole seconds") << 2.0 << "0:02";
    QTest::newRow("a tenth") << 75.5 << "1:15.5";
    QTest::newRow("rounded to a tenth, up into the next minute") << 59.96 << "1:00";
    QTest::newRow("hours") << 3723.0 << "1:02:03";
}

void TstClipPart::timesAsShown()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(TimeOf(seconds), text);
    // What is shown reads back as the time it shows.
    QCOMPARE(SecondsOfTime(text).value_or(-1), std::round(seconds * 10) / 10);
}

void TstClipPart::lengthAndProblemOfAPart_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("sourceSeconds");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("problem");
    QTest::newRow("the whole file") << 0.0 << -1.0 << 60.0 << 60.0 << int(PartProblem::None);
    QTest::newRow("from 2 to 5") << 2.0 << 5.0 << 60.0 << 3.0 << int(PartProblem::None);
    QTest::newRow("from 50 to its end") << 50.0 << -1.0 << 60.0 << 10.0 << int(PartProblem::None);
    QTest::newRow("an end past the file's is its end")
        << 50.0 << 90.0 << 60.0 << 10.0 << int(PartProblem::None);
    QTest::newRow("a length unknown") << 2.0 << 5.0 << -1.0 << 3.0 << int(PartProblem::None);
    QTest::newRow("to its end, of a length unknown")
        << 2.0 << -1.0 << -1.0 << -1.0 << int(PartProblem::None);
    QTest::newRow("an end at its start")
        << 5.0 << 5.0 << 60.0 << 0.0 << int(PartProblem::StartNotBeforeEnd);
    QTest::newRow("an end before its start")
        << 5.0 << 2.0 << 60.0 << 0.0 << int(PartProblem::StartNotBeforeEnd);
    QTest::newRow("a start at the file's end")
        << 60.0 << -1.0 << 60.0 << 0.0 << int(PartProblem::StartAfterEnd);
    QTest::newRow("a start past the file's end")
        << 70.0 << 80.0 << 60.0 << 0.0 << int(PartProblem::StartAfterEnd);
}

void TstClipPart::lengthAndProblemOfAPart()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, sourceSeconds);
    QFETCH(double, seconds);
    QFETCH(int, problem);
    const ClipPart part{from, to};
    QCOMPARE(PartSeconds(part, sourceSeconds), seconds);
    QCOMPARE(int(ProblemOf(part, sourceSeconds)), problem);
    SourceEntry entry = clipOf(sourceSeconds, part);
    QCOMPARE(ConvertedSeconds(entry), seconds);
}

// Every step that names the source reads only the part: the second encoder seeks to its start and
// stops after its length, before it opens the source; the encoder, whose own seek lands on the key
// picture before the start, never reads the source itself; the muxer measures the whole source.
void TstClipPart::everyToolThatReadsTheSourceReadsThePart_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("container");
    for (const OutputProfile &profile : OutputProfiles()) {
        if (!profile.selectable)
            continue;
        QTest::addRow("%s", profile.cliName) << int(profile.type) << qint64(0) << "mov";
        // An AVI of the frame's shape, which the encoder reads itself when it converts whole.
        QTest::addRow("%s, an avi", profile.cliName) << int(profile.type) << qint64(0) << "avi";
        if (profile.takesSizeLimit)
            QTest::addRow("%s within a limit", profile.cliName)
                << int(profile.type) << qint64(2000000) << "mov";
    }
}

void TstClipPart::everyToolThatReadsTheSourceReadsThePart()
{
    QFETCH(int, type);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, container);
    const PreparedFile file = prepare(clipOf(60, {2, 5}, container), choiceOf(OutputType(type), maxBytes));
    QVERIFY2(!file.refusal.failed(), qPrintable(file.refusal.details));
    const ConversionPlan &plan = file.plan;
    QString partSound;
    int readersOfTheSource = 0;
    for (const BatchStep &step : plan.steps) {
        const QStringList &words = step.command.arguments;
        const qsizetype source = words.indexOf(kSource);
        if (source < 0)
            continue;
        ++readersOfTheSource;
        if (step.measuresSource) {
            QCOMPARE(words, QStringList({"-measure", kSource, "-until=5.000"})); // as far as the part goes
            continue;
        }
        QVERIFY2(step.command.program.endsWith("/ffmpeg"), qPrintable(step.command.text));
        QVERIFY2(words.mid(source - 5, 5) == QStringList({"-ss", "2.000", "-t", "3.000", "-i"}),
                 qPrintable(step.command.text));
        if (words.contains("pcm_s16le"))
            partSound = step.output;
    }
    QVERIFY(readersOfTheSource >= 2); // the measure and at least the picture
    if (ProfileOf(OutputType(type)).oneRunOptions) {
        QVERIFY(partSound.isEmpty()); // one run reads picture and sound together
        return;
    }
    // The part's sound goes to the sound's reader (the PSP's AAC step reads it too), and away at the
    // end.
    QVERIFY(!partSound.isEmpty());
    QVERIFY(plan.scratch.contains(partSound));
    const auto readers = std::count_if(plan.steps.begin(), plan.steps.end(), [&](const BatchStep &step) {
        return step.reads.contains(partSound) && step.command.arguments.contains(partSound);
    });
    QCOMPARE(readers, ProfileOf(OutputType(type)).pspThumb ? 2 : 1);
}

// A file converted whole reads its source as it always did: no seek, no part's sound.
void TstClipPart::theWholeSourceIsReadAsBefore()
{
    for (const OutputProfile &profile : OutputProfiles()) {
        if (!profile.selectable)
            continue;
        const PreparedFile file = prepare(clipOf(60, {}), choiceOf(profile.type));
        for (const BatchStep &step : file.plan.steps) {
            QVERIFY2(!step.command.arguments.contains("-ss") || profile.pspThumb,
                     qPrintable(step.command.text));
            QVERIFY2(!step.output.endsWith("-sound.avi"), qPrintable(step.command.text));
        }
    }
}

void TstClipPart::aPartOutsideTheSourceIsRefused()
{
    const PreparedFile past = prepare(clipOf(60, {70, -1}), choiceOf(OUT_MP4));
    QCOMPARE(past.refusal.kind, FailureKind::PartOutsideSource);
    QVERIFY(past.reserved.isEmpty()); // before any name is reserved
    QVERIFY2(past.refusal.details.contains("70.0") && past.refusal.details.contains("60.0"),
             qPrintable(past.refusal.details));
    // An end past the file's end is its end: the part converts to the file's end.
    const PreparedFile longer = prepare(clipOf(60, {50, 90}), choiceOf(OUT_MP4));
    QVERIFY(!longer.refusal.failed());
    QCOMPARE(PictureSecondsOf(longer.expected), 10.0);
    // The PSP's thumbnail is taken from the middle of a part shorter than five seconds.
    const PreparedFile psp = prepare(clipOf(60, {2, 5}), choiceOf(OUT_PSP));
    QVERIFY(psp.plan.steps.last().command.text.contains("-ss 1.5 "));
}

// Within a size limit the rates are those of the part's length: a minute's part of an hour fits
// where the whole hour does not.
void TstClipPart::theSizeLimitBudgetsThePart()
{
    const qint64 limit = 8000000;
    const PreparedFile whole = prepare(clipOf(3600, {}), choiceOf(OUT_IPHONE, limit));
    QCOMPARE(whole.refusal.kind, FailureKind::SizeLimitTooSmall);
    const PreparedFile part = prepare(clipOf(3600, {600, 660}), choiceOf(OUT_IPHONE, limit));
    QVERIFY2(!part.refusal.failed(), qPrintable(part.refusal.details));
    QCOMPARE(part.expected.maxBytes, limit);
    // Picture and sound of 60 s within 8 MB: at most 1066 kbit/s together.
    QVERIFY(part.request.sized.videoKbps > 256);
    QVERIFY((part.request.sized.videoKbps + part.request.sized.soundKbps) * 60 * 1000 / 8 <= limit);
    QCOMPARE(part.request.source.convertedSeconds(), 60.0);
}

void TstClipPart::theOutputIsHeldToThePart_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("measuredSeconds"); // what the source holds; -1: not measured (8 s claimed)
    QTest::addColumn<double>("measuredSound");   // of its sound; -1: as of its picture
    QTest::addColumn<double>("outputSeconds");
    QTest::addColumn<bool>("outputSound");
    QTest::addColumn<bool>("holds");
    QTest::addColumn<bool>("warned");
    // clang-format off
    QTest::newRow("3 s of a part of 3 s") << 2.0 << 5.0 << 8.0 << -1.0 << 3.0 << true << true << false;
    QTest::newRow("3 s of a part of 3 s, not measured") << 2.0 << 5.0 << -1.0 << -1.0 << 3.0 << true << true << false;
    QTest::newRow("3 s of the whole file") << 0.0 << -1.0 << 8.0 << -1.0 << 3.0 << true << false << false;
    QTest::newRow("1.5 s of a part of 3 s") << 2.0 << 5.0 << 8.0 << -1.0 << 1.5 << true << false << false;
    QTest::newRow("2 s of a part to the end") << 6.0 << -1.0 << 8.0 << -1.0 << 2.0 << true << true << false;
    // The sound ends at 1 s: a part after it has none, and its output is held to none.
    QTest::newRow("a part after the sound's end, without sound") << 2.0 << 5.0 << 8.0 << 1.0 << 3.0 << false << true << false;
    QTest::newRow("the whole file without its second of sound") << 0.0 << -1.0 << 8.0 << 1.0 << 8.0 << false << false << false;
    // The source holds 4 s of the 8 it claims.
    QTest::newRow("a part within what a cut source holds") << 1.0 << 3.0 << 4.0 << -1.0 << 2.0 << true << true << false;
    QTest::newRow("a part past what a cut source holds") << 2.0 << 5.0 << 4.0 << -1.0 << 2.0 << true << true << true;
    // clang-format on
}

void TstClipPart::theOutputIsHeldToThePart()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, measuredSeconds);
    QFETCH(double, measuredSound);
    QFETCH(double, outputSeconds);
    QFETCH(bool, outputSound);
    QFETCH(bool, holds);
    QFETCH(bool, warned);
    OutputExpectation expected(8, true);
    expected.part = {from, to};
    if (measuredSeconds >= 0)
        expected.measured = {.claimedSeconds = 8,
                             .videoSeconds = measuredSeconds,
                             .audioSeconds = measuredSound >= 0 ? measuredSound : measuredSeconds,
                             .end = measuredSeconds < 8 ? "packet-cut" : "whole"};
    OutputFacts facts;
    facts.seconds = facts.videoSeconds = outputSeconds;
    facts.videoFrames = int(outputSeconds * 25);
    facts.videoReached = std::min(outputSeconds, kCheckedSeconds);
    if (outputSound) {
        facts.audioSeconds = outputSeconds;
        facts.audioFrames = int(outputSeconds * 43);
    }
    const FileFailure failure = JudgeOutput(facts, expected);
    QVERIFY2(failure.failed() != holds, qPrintable(failure.details));
    QCOMPARE(SourceWarning(expected).warned(), warned);
}

// The part is the row's: kept in the list across restarts; a new part converts a converted row again.
void TstClipPart::theRowKeepsItsPart()
{
    SourceQueue queue;
    const quint64 id = queue.addProbed(kSource, clipOf(60, {}).details);
    queue.setOutcome(id, FileOutcome::convertedTo("/o/clip.mp4"));
    queue.setConvertedWith(id, "mp4 320x240 128 15");
    QSignalSpy changed(&queue, &SourceQueue::changed);
    queue.setPart(id, {2, 5});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(queue.find(id)->part, (ClipPart{2, 5}));
    QCOMPARE(queue.find(id)->status, SourceStatus::Waiting);
    QVERIFY(queue.find(id)->convertedWith.isEmpty());
    queue.setPart(id, {2, 5}); // the same part: nothing changes
    QCOMPARE(changed.count(), 1);
    const quint64 open = queue.addProbed("/v/second.mov", clipOf(60, {}).details);
    queue.setPart(open, {30, -1});

    KeptQueue kept;
    QVERIFY(QueueFromJson(QueueToJson(queue, {}), kept));
    QCOMPARE(kept.files.size(), size_t(2));
    QCOMPARE(kept.files[0].part, (ClipPart{2, 5}));
    QCOMPARE(kept.files[1].part, (ClipPart{30, -1}));
    SourceQueue restored;
    QCOMPARE(restored.find(restored.restore(kept.files[0]))->part, (ClipPart{2, 5}));

    // Back to the whole file: nothing of a part is kept.
    queue.setPart(id, {});
    QVERIFY(!QueueToJson(queue, {}).contains("\"from\": 2"));
    // A kept part that ends before it starts is no part.
    QByteArray json = QueueToJson(queue, {});
    json.replace("\"to\": -1", "\"to\": 10");
    QVERIFY(QueueFromJson(json, kept));
    QVERIFY(kept.files[1].part.isWhole());
}

ZEPORA_TEST_MAIN(TstClipPart)
#include "tst_clippart.moc"
