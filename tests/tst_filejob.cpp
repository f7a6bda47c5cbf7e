#include "engine/conversionplan.h"
#include "engine/filejob.h"
#include "profiles/outputprofile.h"
#include "testsupport.h"

#include <map>
#include <set>

// A file's job decides from results given as data: no tool runs and nothing is read from the disk.
namespace {

const QString kTools = QStringLiteral("/t/");
const QString kSource = QStringLiteral("/v/clip.avi");
const QString kOut = QStringLiteral("/o/12-00-00.avi");

// The disk as the job sees it: the files that hold something and their sizes, the room left, the
// sound files that hold no sound, a rename that fails.
class FakeFiles : public JobFiles {
public:
    std::map<QString, qint64> sizes;
    std::set<QString> silent;
    qint64 bytesLeft = -1;
    QString replaceError;

    bool holdsSomething(const QString &path) const override { return size(path) > 0; }
    qint64 size(const QString &path) const override
    {
        const auto found = sizes.find(path);
        return found == sizes.end() ? 0 : found->second;
    }
    bool aviHoldsNoSound(const QString &path) const override { return silent.contains(path); }
    qint64 bytesLeftForWriting(const QString &) const override { return bytesLeft; }
    QString replace(const QString &, const QString &) const override { return replaceError; }
};

ToolResult exited(int code, const QByteArray &said = {})
{
    ToolResult result;
    result.started = true;
    result.exitCode = code;
    result.lastOutput = said;
    for (const QByteArray &line : said.split('\n'))
        if (!line.isEmpty())
            result.lastLines << QString::fromLatin1(line);
    return result;
}

ToolResult crashed()
{
    ToolResult result = exited(-1);
    result.crashed = true;
    return result;
}

ToolResult silent()
{
    ToolResult result = exited(-1);
    result.silent = true;
    return result;
}

// The check's findings for an output that holds up against a 10 s source with sound.
OutputFacts wholeOutput()
{
    OutputFacts facts;
    facts.seconds = 10;
    facts.videoSeconds = 10;
    facts.videoFrames = 75;
    facts.videoReached = 3;
    facts.audioSeconds = 10;
    facts.audioFrames = 90;
    return facts;
}

// What the measure finds in a whole 10 s source with sound.
SourceMeasure wholeSource()
{
    SourceMeasure measure;
    measure.claimedSeconds = 10;
    measure.videoSeconds = 10;
    measure.audioSeconds = 10;
    measure.end = QStringLiteral("whole");
    return measure;
}

SourceMeasure measureOf(double video, double audio, const QString &end)
{
    SourceMeasure measure = wholeSource();
    measure.videoSeconds = video;
    measure.audioSeconds = audio;
    measure.end = end;
    return measure;
}

OutputFacts outputOf(double video, double audio)
{
    OutputFacts facts = wholeOutput();
    facts.seconds = qMax(video, audio);
    facts.videoSeconds = video;
    facts.audioSeconds = audio;
    return facts;
}

ConversionPlan planFor(OutputType type)
{
    OutputPanel panel;
    ApplyOutputProfile(panel, type);
    const OutputChoice now = ChoiceFromPanel(panel);
    ConversionPlan plan =
        PlanConversion(kTools, now, SelectionFromPanel(panel), kSource, kOut, {10, true});
    plan.steps << OutputCheckStep(kTools, plan.finalFile);
    return plan;
}

qsizetype stepWriting(const ConversionPlan &plan, const QString &suffix)
{
    for (qsizetype i = 0; i < plan.steps.size(); ++i)
        if (plan.steps[i].output.endsWith(suffix))
            return i;
    return -1;
}

int runOf(const JobDecision &decision, qsizetype step)
{
    for (const StepLaunch &launch : decision.start)
        if (launch.step == step)
            return launch.run;
    return 0;
}

// The run of the source's measure among those a decision starts.
int measureRunOf(const FileJob &job, const JobDecision &decision)
{
    for (const StepLaunch &launch : decision.start)
        if (job.plan().steps[launch.step].measuresSource)
            return launch.run;
    return 0;
}

// The job begun, its measure ended with `measure`: the encoder, and what else runs beside it, runs.
JobDecision beginMeasured(FileJob &job, const SourceMeasure &measure = wholeSource())
{
    JobDecision first = job.begin();
    const int measuring = measureRunOf(job, first);
    if (measuring) {
        const JobDecision measured = job.stepEnded(measuring, exited(0), {}, measure);
        if (!measured.start.empty() || measured.outcome)
            qWarning("the measure's end started something by itself");
    }
    return first;
}

const QByteArray kSummaryOf420kB =
    "Video stream:  370.839 kbit/s  (46354 B/s)  size: 420902 bytes  10.000 secs  250 frames\n"
    "Audio stream:  356.173 kbit/s  (44521 B/s)  size: 80248 bytes  1.802 secs\n";

} // namespace

class TstFileJob : public QObject {
    Q_OBJECT
private slots:
    void encoderVerdict_data();
    void encoderVerdict();
    void checkVerdict_data();
    void checkVerdict();
    void checkWaitsForTheSourcesMeasure();
    void encoderShortOfTheHeaderWaitsForTheMeasure_data();
    void encoderShortOfTheHeaderWaitsForTheMeasure();
    void encoderUnderLavfRunsOnceMoreWithoutIt_data();
    void encoderUnderLavfRunsOnceMoreWithoutIt();
    void mp4StepsRunBesideTheEncoderAndAFailureEndsThem();
    void soundlessSourceLeavesOutTheAacSteps();
    void renameThatFailsFailsTheFile();
    void heldJobStartsNothingUntilResumed();
    void stoppedFileLeavesNothing();
    void emptyPlanOrEarlyFailureRemovesOnlyTheReservedName();
    void thumbnailVerdict_data();
    void thumbnailVerdict();
};

void TstFileJob::encoderVerdict_data()
{
    QTest::addColumn<ToolResult>("result");
    QTest::addColumn<qint64>("outputSize");
    QTest::addColumn<qint64>("bytesLeft");
    QTest::addColumn<FailureKind>("failure"); // None: the check starts next

    QTest::newRow("exit 0 with an output") << exited(0) << qint64(5000) << qint64(-1) << FailureKind::None;
    QTest::newRow("exit 1") << exited(1, "mencoder: cannot convert this\n") << qint64(5000) << qint64(-1)
                            << FailureKind::ToolFailed;
    QTest::newRow("exit 1 on a damaged source")
        << exited(1, "Cannot open demuxer.\n") << qint64(0) << qint64(-1) << FailureKind::DamagedSource;
    QTest::newRow("exit 0 without an output")
        << exited(0) << qint64(0) << qint64(-1) << FailureKind::NothingWritten;
    QTest::newRow("never started") << ToolResult() << qint64(0) << qint64(-1)
                                   << FailureKind::ToolNotStarted;
    QTest::newRow("silent too long") << silent() << qint64(100) << qint64(-1) << FailureKind::ToolHung;
    QTest::newRow("volume full, the file holds less than its streams")
        << exited(0, kSummaryOf420kB) << qint64(307200) << qint64(1024) << FailureKind::VolumeFull;
    QTest::newRow("volume full, the file holds its streams")
        << exited(0, kSummaryOf420kB) << qint64(512000) << qint64(1024) << FailureKind::None;
    QTest::newRow("room left, the file holds less than its streams")
        << exited(0, kSummaryOf420kB) << qint64(307200) << qint64(1 << 30) << FailureKind::None;
}

void TstFileJob::encoderVerdict()
{
    QFETCH(ToolResult, result);
    QFETCH(qint64, outputSize);
    QFETCH(qint64, bytesLeft);
    QFETCH(FailureKind, failure);
    FakeFiles files;
    files.sizes[kOut] = outputSize;
    files.bytesLeft = bytesLeft;
    FileJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    QCOMPARE(first.start.size(), size_t(2)); // the encoder, and the source's measure beside it
    QCOMPARE(first.start[0].step, 0);

    const JobDecision next = job.stepEnded(first.start[0].run, result);
    if (failure == FailureKind::None) {
        QVERIFY(!next.outcome);
        QCOMPARE(next.start.size(), size_t(1));
        QVERIFY(job.plan().steps[next.start[0].step].checksOutput);
        return;
    }
    QVERIFY(next.outcome);
    QCOMPARE(next.outcome->kind, OutcomeKind::Failed);
    QCOMPARE(next.outcome->failure, failure);
    QVERIFY(next.start.empty());
    // The broken output goes; the details end with the tool's run.
    QVERIFY(next.remove.contains(kOut));
    QVERIFY(next.outcome->details.contains(QStringLiteral("$ ") + job.plan().steps[0].command.text));
    QVERIFY(job.isFinished());
}

void TstFileJob::checkVerdict_data()
{
    QTest::addColumn<SourceMeasure>("measure"); // what the source's measure found; not measured: it failed
    QTest::addColumn<double>("probedSeconds");  // the length the prober found in the header
    QTest::addColumn<OutputFacts>("facts");
    QTest::addColumn<ToolResult>("result");
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<FailureKind>("failure");
    QTest::addColumn<FileWarning>("warning");

    const SourceMeasure whole = wholeSource();
    const FileWarning none;
    QTest::newRow("whole") << whole << 10.0 << wholeOutput() << exited(0) << OutcomeKind::Converted
                           << FailureKind::None << none;
    OutputFacts noPicture = wholeOutput();
    noPicture.videoFrames = -1;
    QTest::newRow("no picture") << whole << 10.0 << noPicture << exited(0) << OutcomeKind::Failed
                                << FailureKind::OutputWithoutPicture << none;
    QTest::newRow("picture shorter than the sound")
        << whole << 10.0 << outputOf(3, 10) << exited(0) << OutcomeKind::Failed
        << FailureKind::PictureShorterThanSound << none;
    QTest::newRow("cut short") << whole << 10.0 << outputOf(4, 4) << exited(0) << OutcomeKind::Failed
                               << FailureKind::ShortOutput << none;
    QTest::newRow("unreadable") << whole << 10.0 << OutputFacts() << exited(1) << OutcomeKind::Failed
                                << FailureKind::OutputUnreadable << none;
    QTest::newRow("the check crashed") << whole << 10.0 << OutputFacts() << crashed()
                                       << OutcomeKind::Failed << FailureKind::ToolCrashed << none;
    // The source's own lengths, not its header's, hold the output.
    QTest::newRow("a download cut short: converted, with a warning")
        << measureOf(4.8, 4.7, "index-past-end") << 10.0 << outputOf(4.8, 4.7) << exited(0)
        << OutcomeKind::ConvertedWithWarning << FailureKind::None
        << FileWarning{WarningKind::IncompleteSource, 4.8, 10};
    QTest::newRow("a download cut short, its output shorter still")
        << measureOf(4.8, 4.7, "index-past-end") << 10.0 << outputOf(2, 2) << exited(0)
        << OutcomeKind::Failed << FailureKind::ShortOutput << none;
    SourceMeasure fragmented = whole;
    fragmented.claimedSeconds = 39 * 3600;
    QTest::newRow("a fragmented file whose header claims 39 hours")
        << fragmented << 39 * 3600.0 << wholeOutput() << exited(0) << OutcomeKind::Converted
        << FailureKind::None << none;
    QTest::newRow("a header that claims too much, nothing cut off")
        << measureOf(4, 4, "whole") << 10.0 << outputOf(4, 4) << exited(0) << OutcomeKind::Converted
        << FailureKind::None << none;
    QTest::newRow("its sound ends before its picture")
        << measureOf(10, 2, "whole") << 10.0 << outputOf(10, 2) << exited(0) << OutcomeKind::Converted
        << FailureKind::None << none;
    QTest::newRow("cut off in its last tenth of a second: no warning")
        << measureOf(9.9, 9.9, "packet-cut") << 10.0 << outputOf(9.9, 9.9) << exited(0)
        << OutcomeKind::Converted << FailureKind::None << none;
    QTest::newRow("not measured: the header's length holds")
        << SourceMeasure() << 10.0 << outputOf(4, 4) << exited(0) << OutcomeKind::Failed
        << FailureKind::ShortOutput << none;
}

void TstFileJob::checkVerdict()
{
    QFETCH(SourceMeasure, measure);
    QFETCH(double, probedSeconds);
    QFETCH(OutputFacts, facts);
    QFETCH(ToolResult, result);
    QFETCH(OutcomeKind, kind);
    QFETCH(FailureKind, failure);
    QFETCH(FileWarning, warning);
    FakeFiles files;
    files.sizes[kOut] = 5000;
    FileJob job(planFor(OUT_AVI), kSource, kOut, {probedSeconds, true}, files);
    const JobDecision first = job.begin();
    job.stepEnded(measureRunOf(job, first), exited(measure.measured() ? 0 : 1), {}, measure);
    const JobDecision check = job.stepEnded(first.start[0].run, exited(0));
    QCOMPARE(check.start.size(), size_t(1));
    const JobDecision end = job.stepEnded(check.start[0].run, result, facts);
    QVERIFY(end.outcome);
    QVERIFY2(end.outcome->kind == kind, qPrintable(end.outcome->details));
    QCOMPARE(end.outcome->failure, failure);
    QCOMPARE(end.outcome->warning, warning);
    QCOMPARE(end.outcome->transcripts.size(), 3);
    if (end.outcome->converted()) {
        QCOMPARE(end.outcome->finalFiles, QStringList{kOut});
        QVERIFY(!end.remove.contains(kOut));
    } else {
        QVERIFY(end.outcome->finalFiles.isEmpty());
        QVERIFY(end.remove.contains(kOut)); // a final file that does not hold up is no output
    }
    // A warning's details say what the measure found, then every tool the file ran.
    if (warning.warned())
        QVERIFY2(end.outcome->details.startsWith("the source is cut short (index-past-end)") &&
                     end.outcome->details.contains("$ " + job.plan().steps[0].command.text),
                 qPrintable(end.outcome->details));
}

// The check holds the output to what the measure found, and so waits for it.
void TstFileJob::checkWaitsForTheSourcesMeasure()
{
    FakeFiles files;
    files.sizes[kOut] = 5000;
    FileJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = job.begin();
    const int measuring = measureRunOf(job, first);
    QVERIFY(measuring);
    QCOMPARE(job.stepOfRun(measuring)->command.arguments, (QStringList{"-measure", kSource}));
    const JobDecision encoded = job.stepEnded(first.start[0].run, exited(0));
    QVERIFY(encoded.start.empty());
    QVERIFY(!encoded.outcome);
    // A measure that fails fails nothing: the check follows, and holds the output to the header.
    const JobDecision measured = job.stepEnded(measuring, crashed());
    QCOMPARE(measured.start.size(), size_t(1));
    QVERIFY(job.plan().steps[measured.start[0].step].checksOutput);
}

// An encoder that wrote less picture than the header claims runs once more without the lavf demuxer,
// unless the source holds no more than it wrote: that waits for the source's measure.
void TstFileJob::encoderShortOfTheHeaderWaitsForTheMeasure_data()
{
    QTest::addColumn<SourceMeasure>("measure");
    QTest::addColumn<bool>("runsAgain");
    QTest::newRow("the source holds 10 s") << wholeSource() << true;
    QTest::newRow("the source holds half a second") << measureOf(0.5, 0.5, "index-past-end") << false;
    QTest::newRow("the source could not be measured") << SourceMeasure() << true;
}

void TstFileJob::encoderShortOfTheHeaderWaitsForTheMeasure()
{
    QFETCH(SourceMeasure, measure);
    QFETCH(bool, runsAgain);
    FakeFiles files;
    files.sizes[kOut] = 5000;
    FileJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = job.begin();
    const JobDecision encoded = job.stepEnded(
        first.start[0].run,
        exited(0, "Video stream: 9.0 kbit/s (9 B/s) size: 5000 bytes  0.500 secs  12 frames\n"));
    QVERIFY(encoded.start.empty());
    QVERIFY(!encoded.encoderRestarts);
    QVERIFY(!encoded.outcome);
    const JobDecision measured =
        job.stepEnded(measureRunOf(job, first), exited(measure.measured() ? 0 : 1), {}, measure);
    QCOMPARE(measured.encoderRestarts, runsAgain);
    QCOMPARE(measured.start.size(), size_t(1));
    if (runsAgain) {
        QCOMPARE(measured.start[0].step, 0);
        QVERIFY(!job.stepOfRun(measured.start[0].run)->command.arguments.contains(QStringLiteral("lavf")));
    } else {
        QVERIFY(job.plan().steps[measured.start[0].step].checksOutput);
    }
}

void TstFileJob::encoderUnderLavfRunsOnceMoreWithoutIt_data()
{
    QTest::addColumn<ToolResult>("result");
    QTest::addColumn<bool>("runsAgain");
    QTest::newRow("crashed") << crashed() << true;
    QTest::newRow("wrote no picture")
        << exited(0, "Video stream:    0.000 kbit/s  (0 B/s)  size: 0 bytes  0.000 secs  0 frames\n")
        << true;
    QTest::newRow("wrote half a second of a 10 s source")
        << exited(0, "Video stream: 9.0 kbit/s (9 B/s) size: 5000 bytes  0.500 secs  12 frames\n") << true;
    QTest::newRow("wrote the whole picture") << exited(0, kSummaryOf420kB) << false;
}

void TstFileJob::encoderUnderLavfRunsOnceMoreWithoutIt()
{
    QFETCH(ToolResult, result);
    QFETCH(bool, runsAgain);
    FakeFiles files;
    files.sizes[kOut] = 500000;
    FileJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    QVERIFY(job.plan().steps[0].command.arguments.contains(QStringLiteral("lavf")));
    const JobDecision again = job.stepEnded(first.start[0].run, result);
    if (!runsAgain) {
        QVERIFY(again.notice.isEmpty());
        QVERIFY(!again.encoderRestarts);
        return;
    }
    QVERIFY(!again.outcome);
    QVERIFY(again.encoderRestarts);
    QVERIFY(!again.notice.isEmpty());
    QCOMPARE(again.start.size(), size_t(1));
    QCOMPARE(again.start[0].step, 0);
    QVERIFY(again.start[0].run != first.start[0].run);
    QVERIFY(!job.stepOfRun(again.start[0].run)->command.arguments.contains(QStringLiteral("lavf")));
    // Once only: the second run's crash fails the file.
    const JobDecision second = job.stepEnded(again.start[0].run, crashed());
    QVERIFY(second.outcome);
    QCOMPARE(second.outcome->failure, FailureKind::ToolCrashed);
}

void TstFileJob::mp4StepsRunBesideTheEncoderAndAFailureEndsThem()
{
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_MP4);
    const QString base = BaseOf(kOut);
    files.sizes[kOut] = 4000; // the sound as PCM
    FileJob job(plan, kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    const qsizetype sound = stepWriting(plan, QStringLiteral(".avi"));
    const qsizetype aac = stepWriting(plan, QStringLiteral(".aac"));
    // The encoder, the sound and the source's measure start together; the AAC waits for the sound.
    QCOMPARE(first.start.size(), size_t(3));
    QVERIFY(runOf(first, 0));
    QVERIFY(runOf(first, sound));
    const JobDecision afterSound = job.stepEnded(runOf(first, sound), exited(0));
    QCOMPARE(afterSound.start.size(), size_t(1));
    QCOMPARE(afterSound.start[0].step, aac);

    // The encoder fails while the AAC runs: the AAC is ended, and the file is given up once it is gone.
    const JobDecision failed = job.stepEnded(runOf(first, 0), exited(1, "mencoder: cannot convert\n"));
    QVERIFY(!failed.outcome);
    QCOMPARE(failed.end, std::vector<int>{afterSound.start[0].run});
    const JobDecision end = job.stepEnded(afterSound.start[0].run, crashed());
    QVERIFY(end.outcome);
    QCOMPARE(end.outcome->failure, FailureKind::ToolFailed);
    QCOMPARE(end.outcome->transcripts.size(), 4);
    for (const QString &scratch : {base + ".m4v", base + ".aac", kOut})
        QVERIFY2(end.remove.contains(scratch), qPrintable(scratch));
}

void TstFileJob::soundlessSourceLeavesOutTheAacSteps()
{
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_IPHONE);
    const QString base = BaseOf(kOut);
    files.sizes[kOut] = 4000;
    files.silent.insert(kOut);
    files.sizes[base + ".264"] = 9000;
    files.sizes[base + ".mp4"] = 9000;
    FileJob job(plan, kSource, kOut, {10, false}, files);
    const JobDecision first = beginMeasured(job, measureOf(10, -1, "whole"));
    job.stepEnded(runOf(first, stepWriting(plan, QStringLiteral(".avi"))), exited(0));
    const JobDecision mux = job.stepEnded(runOf(first, 0), exited(0));
    QCOMPARE(mux.start.size(), size_t(1));
    QCOMPARE(job.plan().steps[mux.start[0].step].output, base + ".mp4");
    const JobDecision check = job.stepEnded(mux.start[0].run, exited(0));
    QCOMPARE(check.start.size(), size_t(1));
    QVERIFY(job.plan().steps[check.start[0].step].checksOutput); // no AAC, no audio mux
    OutputFacts facts = wholeOutput();
    facts.audioFrames = -1;
    const JobDecision end = job.stepEnded(check.start[0].run, exited(0), facts);
    QVERIFY(end.outcome);
    QCOMPARE(end.outcome->kind, OutcomeKind::Converted);
    QCOMPARE(end.outcome->finalFile(), base + ".mp4");
    QCOMPARE(end.outcome->transcripts.size(), 5);
}

void TstFileJob::renameThatFailsFailsTheFile()
{
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_PSP);
    const QString withAac = BaseOf(kOut) + "-aac.mp4";
    files.sizes[kOut] = 5000;
    files.sizes[withAac] = 5000;
    files.replaceError = QStringLiteral("Permission denied");
    FileJob job(plan, kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    const JobDecision audio = job.stepEnded(first.start[0].run, exited(0));
    QCOMPARE(job.plan().steps[audio.start[0].step].output, withAac);
    const JobDecision end = job.stepEnded(audio.start[0].run, exited(0));
    QVERIFY(end.outcome);
    QCOMPARE(end.outcome->failure, FailureKind::OutputName);
    QVERIFY(end.outcome->details.startsWith(QStringLiteral("could not replace")));
}

void TstFileJob::heldJobStartsNothingUntilResumed()
{
    FakeFiles files;
    files.sizes[kOut] = 5000;
    FileJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    job.setHeld(true);
    const JobDecision held = job.stepEnded(first.start[0].run, exited(0));
    QVERIFY(held.start.empty());
    QVERIFY(!held.outcome);
    job.setHeld(false);
    const JobDecision resumed = job.resume();
    QCOMPARE(resumed.start.size(), size_t(1));
    QVERIFY(job.plan().steps[resumed.start[0].step].checksOutput);
}

void TstFileJob::stoppedFileLeavesNothing()
{
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_3GP);
    FileJob job(plan, kSource, kOut, {10, true}, files);
    const JobDecision first = job.begin();
    job.runEndedWhileStopping(first.start[0].run, crashed());
    const JobDecision stopped = job.stopped();
    QVERIFY(stopped.outcome);
    QCOMPARE(stopped.outcome->kind, OutcomeKind::Stopped);
    QCOMPARE(stopped.outcome->transcripts.size(), 1);
    for (const QString &path : {kOut, plan.finalFile})
        QVERIFY2(stopped.remove.contains(path), qPrintable(path));
    QVERIFY(!stopped.remove.contains(kSource));
    QVERIFY(job.stopped().remove.isEmpty()); // told once
}

void TstFileJob::emptyPlanOrEarlyFailureRemovesOnlyTheReservedName()
{
    FakeFiles files;
    FileJob rm(ConversionPlan{}, kSource, kOut, {10, true}, files);
    const JobDecision none = rm.begin();
    QVERIFY(none.outcome);
    QCOMPARE(none.outcome->failure, FailureKind::ToolNotStarted);
    QCOMPARE(none.remove, QStringList{kOut});

    FileJob gone(ConversionPlan{}, kSource, QString(), {10, true}, files);
    const JobDecision missing = gone.failBeforeAnyTool({FailureKind::MissingSource, "gone"});
    QCOMPARE(missing.outcome->failure, FailureKind::MissingSource);
    QCOMPARE(missing.outcome->details, QStringLiteral("gone"));
    QVERIFY(missing.remove.isEmpty());
}

void TstFileJob::thumbnailVerdict_data()
{
    QTest::addColumn<ToolResult>("result");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("thumbnailHoldsSomething");
    QTest::addColumn<bool>("stopping");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("told");
    QTest::newRow("made") << exited(0) << true << true << false << false << false;
    QTest::newRow("said all went well, made nothing")
        << exited(0) << true << false << false << true << true;
    QTest::newRow("failed") << exited(1) << true << true << false << true << true;
    QTest::newRow("its file failed its check") << exited(0) << false << true << false << true << false;
    QTest::newRow("ended by Stop") << crashed() << true << true << true << true << false;
}

void TstFileJob::thumbnailVerdict()
{
    QFETCH(ToolResult, result);
    QFETCH(bool, fileExists);
    QFETCH(bool, thumbnailHoldsSomething);
    QFETCH(bool, stopping);
    QFETCH(bool, removed);
    QFETCH(bool, told);
    const FileJob::SideVerdict verdict =
        FileJob::judgeSideRun(result, fileExists, thumbnailHoldsSomething, stopping);
    QCOMPARE(verdict.remove, removed);
    QCOMPARE(verdict.tell, told);
}

ZEPORA_TEST_MAIN(TstFileJob)
#include "tst_filejob.moc"
