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
const QString kOut = QStringLiteral("/o/12-00-00.avi");        // the reserved name
const QString kMade = WorkInProgressName(kOut);                // what the encoder writes
const QString kPipe = QStringLiteral("/o/.12-00-00.part.y4m"); // the picture feed's, beside the output

// The disk as the job sees it: the files that hold something and their sizes, the room left, a
// rename that fails, the pipes made and a pipe that cannot be.
class FakeFiles : public JobFiles {
public:
    std::map<QString, qint64> sizes;
    qint64 bytesLeft = -1;
    QString replaceError;
    mutable QList<std::pair<QString, QString>> renamed;
    mutable QStringList pipes;
    QString pipeError;

    bool holdsSomething(const QString &path) const override { return size(path) > 0; }
    qint64 size(const QString &path) const override
    {
        const auto found = sizes.find(path);
        return found == sizes.end() ? 0 : found->second;
    }
    qint64 bytesLeftForWriting(const QString &) const override { return bytesLeft; }
    QString replace(const QString &from, const QString &to) const override
    {
        if (!replaceError.isEmpty())
            return replaceError;
        renamed << std::pair(from, to);
        return {};
    }
    QString makePipe(const QString &path) const override
    {
        if (pipeError.isEmpty())
            pipes << path;
        return pipeError;
    }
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

// What the picture feed says when the encoder stopped reading its pipe.
ToolResult lostItsReader()
{
    return exited(1, "av_interleaved_write_frame(): Broken pipe\n"
                     "Error writing trailer of /o/12-00-00.y4m: Broken pipe\nConversion failed!\n");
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

// The plan of a source the probe found no sound in unless told, as the job's decisions go alike
// whatever the sound: its feed and encoder come first (kFeed, kEncoder), with nothing beside them
// but the source's measure.
ConversionPlan planFor(OutputType type, const SourceFacts &source = {-1, false})
{
    OutputPanel panel;
    ApplyOutputProfile(panel, type);
    return PlanConversion({kTools, ChoiceFromPanel(panel), kSource, kOut, source});
}

// A job whose every decision is carried out on the fake disk as the batch carries it out: the
// pipes and renames it waits for (SettleDiskChanges), and the renames of what a failed file keeps.
class SettledJob {
public:
    SettledJob(ConversionPlan plan, const QString &source, const QString &reserved,
               const OutputExpectation &expected, const FakeFiles &files)
        : m_job(std::move(plan), source, reserved, expected, files), m_files(files)
    {
    }
    SettledJob(PreparedFile prepared, const FakeFiles &files)
        : m_job(std::move(prepared), files), m_files(files)
    {
    }

    JobDecision begin() { return settled(m_job.begin()); }
    JobDecision stepEnded(int run, const ToolResult &result, const OutputFacts &checked = {},
                          const SourceMeasure &measured = {})
    {
        return settled(m_job.stepEnded(run, result, checked, measured));
    }
    JobDecision resume() { return settled(m_job.resume()); }
    JobDecision stopped() { return settled(m_job.stopped()); }
    void runEndedWhileStopping(int run, const ToolResult &result)
    {
        m_job.runEndedWhileStopping(run, result);
    }
    void setHeld(bool held) { m_job.setHeld(held); }
    void volumeFilledBeside(const QString &folder) { m_job.volumeFilledBeside(folder); }
    const ConversionPlan &plan() const { return m_job.plan(); }
    const BatchStep *stepOfRun(int run) const { return m_job.stepOfRun(run); }
    bool isFinished() const { return m_job.isFinished(); }

private:
    JobDecision settled(JobDecision decision)
    {
        decision = SettleDiskChanges(m_job, std::move(decision), m_files);
        for (const FileRename &kept : decision.keep)
            if (!m_files.replace(kept.from, kept.to).isEmpty() && !kept.removeIfRefused.isEmpty())
                decision.remove << kept.removeIfRefused;
        return decision;
    }

    FileJob m_job;
    const FakeFiles &m_files;
};

qsizetype stepWriting(const ConversionPlan &plan, const QString &suffix)
{
    for (qsizetype i = 0; i < plan.steps.size(); ++i)
        if (plan.steps[i].output.endsWith(suffix))
            return i;
    return -1;
}

// The steps of every plan: the picture feed writes the pipe the encoder reads.
constexpr qsizetype kFeed = 0;
constexpr qsizetype kEncoder = 1;

int runOf(const JobDecision &decision, qsizetype step)
{
    for (const StepLaunch &launch : decision.start)
        if (launch.step == step)
            return launch.run;
    return 0;
}

// The run of the source's measure among those a decision starts.
int measureRunOf(const SettledJob &job, const JobDecision &decision)
{
    for (const StepLaunch &launch : decision.start)
        if (job.plan().steps[launch.step].measuresSource)
            return launch.run;
    return 0;
}

// The job begun, its measure ended with `measure`: the encoder, and what else runs beside it, runs.
JobDecision beginMeasured(SettledJob &job, const SourceMeasure &measure = wholeSource())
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
    void roomFreedBesideComesTooLate_data();
    void roomFreedBesideComesTooLate();
    void checkVerdict_data();
    void checkVerdict();
    void checkWaitsForTheSourcesMeasure();
    void pipeVerdict_data();
    void pipeVerdict();
    void pipeThatCannotBeMadeFailsBeforeAnyTool();
    void soundPipeStartsWithThePicturesAndMayBeLeftUnread_data();
    void soundPipeStartsWithThePicturesAndMayBeLeftUnread();
    void mp4StepsRunBesideTheEncoderAndAFailureEndsThem();
    void soundlessSourceLeavesOutTheAacSteps();
    void aacOfNothingLeavesOutTheAudioMux_data();
    void aacOfNothingLeavesOutTheAudioMux();
    void renameThatFailsFailsTheFile();
    void checkedFileTakesItsName_data();
    void checkedFileTakesItsName();
    void heldJobStartsNothingUntilResumed();
    void stoppedFileLeavesNothing();
    void emptyPlanOrEarlyFailureRemovesOnlyTheReservedName();
    void fileOverItsSizeLimitIsMadeAgainLowerOrFails_data();
    void fileOverItsSizeLimitIsMadeAgainLowerOrFails();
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
    // Another file converting beside it may fill the volume before this one wrote anything.
    QTest::newRow("output empty on a full volume")
        << exited(0) << qint64(0) << qint64(1024) << FailureKind::VolumeFull;
    QTest::newRow("exit 1 on a full volume")
        << exited(1, "mencoder: write error\n") << qint64(4096) << qint64(0) << FailureKind::VolumeFull;
    QTest::newRow("crashed on a full volume")
        << crashed() << qint64(4096) << qint64(0) << FailureKind::ToolCrashed;
}

void TstFileJob::encoderVerdict()
{
    QFETCH(ToolResult, result);
    QFETCH(qint64, outputSize);
    QFETCH(qint64, bytesLeft);
    QFETCH(FailureKind, failure);
    FakeFiles files;
    files.sizes[kMade] = outputSize;
    files.bytesLeft = bytesLeft;
    SettledJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    // The pipe is made first; the feed and the encoder start together, the source's measure beside
    // them.
    QCOMPARE(files.pipes, QStringList{kPipe});
    QCOMPARE(first.start.size(), size_t(3));
    QVERIFY(runOf(first, kFeed) && runOf(first, kEncoder));
    // The feed ends first, as it does once it has written the last picture: nothing new starts.
    const JobDecision fed = job.stepEnded(runOf(first, kFeed), exited(0));
    QVERIFY(fed.start.empty() && !fed.outcome);

    const JobDecision next = job.stepEnded(runOf(first, kEncoder), result);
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
    // The broken output goes, and the pipe; the details end with the tool's run.
    QVERIFY(next.remove.contains(kMade));
    QVERIFY(next.remove.contains(kPipe));
    QVERIFY(next.outcome->details.contains(QStringLiteral("$ ") + job.plan().steps[kEncoder].command.text));
    QVERIFY(job.isFinished());
}

void TstFileJob::roomFreedBesideComesTooLate_data()
{
    QTest::addColumn<ToolResult>("result");
    QTest::addColumn<qint64>("outputSize");
    QTest::addColumn<QString>("filled");      // the folder a file beside it ran out of room in
    QTest::addColumn<FailureKind>("failure"); // None: the check starts next

    // clang-format off
    QTest::newRow("cut short, the same folder filled") << exited(0, kSummaryOf420kB) << qint64(307200) << "/o" << FailureKind::VolumeFull;
    QTest::newRow("output empty, the same folder filled") << exited(0) << qint64(0) << "/o/" << FailureKind::VolumeFull;
    QTest::newRow("whole, the same folder filled") << exited(0, kSummaryOf420kB) << qint64(512000) << "/o" << FailureKind::None;
    QTest::newRow("cut short, another folder filled") << exited(0, kSummaryOf420kB) << qint64(307200) << "/elsewhere" << FailureKind::None;
    // clang-format on
}

// Two files convert at once and fill the volume: the one that fails first frees what it wrote, so
// the other finds room when its encoder ends, having run out of it all the same.
void TstFileJob::roomFreedBesideComesTooLate()
{
    QFETCH(ToolResult, result);
    QFETCH(qint64, outputSize);
    QFETCH(QString, filled);
    QFETCH(FailureKind, failure);
    FakeFiles files;
    files.sizes[kMade] = outputSize;
    files.bytesLeft = qint64(1) << 30;
    SettledJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    QVERIFY(job.stepEnded(runOf(first, kFeed), exited(0)).start.empty());
    job.volumeFilledBeside(filled);
    const JobDecision next = job.stepEnded(runOf(first, kEncoder), result);
    if (failure == FailureKind::None) {
        QVERIFY(!next.outcome);
        QCOMPARE(next.start.size(), size_t(1));
        QVERIFY(job.plan().steps[next.start[0].step].checksOutput);
        return;
    }
    QVERIFY(next.outcome);
    QCOMPARE(next.outcome->failure, failure);
    QVERIFY(next.remove.contains(kMade));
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
    files.sizes[kMade] = 5000;
    SettledJob job(planFor(OUT_AVI), kSource, kOut, {probedSeconds, true}, files);
    const JobDecision first = job.begin();
    job.stepEnded(measureRunOf(job, first), exited(measure.measured() ? 0 : 1), {}, measure);
    job.stepEnded(runOf(first, kFeed), exited(0));
    const JobDecision check = job.stepEnded(runOf(first, kEncoder), exited(0));
    QCOMPARE(check.start.size(), size_t(1));
    const JobDecision end = job.stepEnded(check.start[0].run, result, facts);
    QVERIFY(end.outcome);
    QVERIFY2(end.outcome->kind == kind, qPrintable(end.outcome->details));
    QCOMPARE(end.outcome->failure, failure);
    QCOMPARE(end.outcome->warning, warning);
    QCOMPARE(end.outcome->transcripts.size(), 4); // the feed, the encoder, the measure, the check
    QVERIFY(end.remove.contains(kPipe));          // whatever happens
    if (end.outcome->converted()) {
        QCOMPARE(end.outcome->finalFiles, QStringList{kOut}); // named once checked
        QVERIFY(!end.remove.contains(kOut));
    } else {
        QVERIFY(end.outcome->finalFiles.isEmpty());
        QVERIFY(end.remove.contains(kMade)); // a final file that does not hold up is no output
        QVERIFY(end.remove.contains(kOut));  // nor is its reserved name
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
    files.sizes[kMade] = 5000;
    SettledJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = job.begin();
    const int measuring = measureRunOf(job, first);
    QVERIFY(measuring);
    QCOMPARE(job.stepOfRun(measuring)->command.arguments, (QStringList{"-measure", kSource}));
    job.stepEnded(runOf(first, kFeed), exited(0));
    const JobDecision encoded = job.stepEnded(runOf(first, kEncoder), exited(0));
    QVERIFY(encoded.start.empty());
    QVERIFY(!encoded.outcome);
    // A measure that fails fails nothing: the check follows, and holds the output to the header.
    const JobDecision measured = job.stepEnded(measuring, crashed());
    QCOMPARE(measured.start.size(), size_t(1));
    QVERIFY(job.plan().steps[measured.start[0].step].checksOutput);
}

// The picture feed and the encoder that reads its pipe, ending in every order that happens: who
// ends how ("ended": a run the job asked to end), what the file's outcome says (None: the check
// starts next), which tool's words it gives, and the runs the job ended on the way.
void TstFileJob::pipeVerdict_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<FailureKind>("failure");
    QTest::addColumn<QString>("toldBy");
    QTest::addColumn<QStringList>("ended");
    // clang-format off
    QTest::newRow("both end well") << QStringList{"feed:ok", "encoder:ok"} << FailureKind::None << "" << QStringList{};
    // The feed's broken pipe is what the encoder's failure did to it, never the reason.
    QTest::newRow("the encoder fails, then the feed loses it")
        << QStringList{"encoder:fails", "feed:lost"} << FailureKind::ToolFailed << "mencoder" << QStringList{"feed"};
    QTest::newRow("the feed loses the encoder, which then fails")
        << QStringList{"feed:lost", "encoder:fails"} << FailureKind::ToolFailed << "mencoder" << QStringList{};
    QTest::newRow("the encoder never starts, its feed is ended")
        << QStringList{"encoder:unstarted", "feed:ended"} << FailureKind::ToolNotStarted << "mencoder" << QStringList{"feed"};
    // The encoder ended well on what the pipe gave, but the feed could not give it all.
    QTest::newRow("the feed loses the encoder, which then ends well")
        << QStringList{"feed:lost", "encoder:ok"} << FailureKind::ToolFailed << "ffmpeg" << QStringList{};
    // A source the feed cannot read: the encoder, waiting on the pipe, is ended.
    QTest::newRow("the feed cannot read the source")
        << QStringList{"feed:unreadable", "encoder:ended"} << FailureKind::DamagedSource << "ffmpeg" << QStringList{"encoder"};
    // The check waits for the feed to end.
    QTest::newRow("the feed fails after the encoder ended well")
        << QStringList{"encoder:ok", "feed:unreadable"} << FailureKind::DamagedSource << "ffmpeg" << QStringList{};
    // clang-format on
}

void TstFileJob::pipeVerdict()
{
    QFETCH(QStringList, events);
    QFETCH(FailureKind, failure);
    QFETCH(QString, toldBy);
    QFETCH(QStringList, ended);
    const std::map<QString, ToolResult> results = {
        {"ok", exited(0)},
        {"fails", exited(1, "mencoder: cannot convert this\n")},
        {"unstarted", ToolResult()},
        {"lost", lostItsReader()},
        {"unreadable", exited(1, "/v/clip.avi: Invalid data found when processing input\n")},
        {"ended", crashed()},
    };
    FakeFiles files;
    files.sizes[kMade] = 5000;
    SettledJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    std::map<QString, int> runs = {{"feed", runOf(first, kFeed)}, {"encoder", runOf(first, kEncoder)}};
    QStringList endedByTheJob;
    std::optional<FileOutcome> outcome;
    for (const QString &event : events) {
        QVERIFY2(!outcome, qPrintable(event));
        const QString who = event.section(':', 0, 0);
        const JobDecision decision = job.stepEnded(runs.at(who), results.at(event.section(':', 1)));
        for (const StepLaunch &launch : decision.start)
            if (job.plan().steps[launch.step].checksOutput)
                runs["check"] = launch.run;
        for (const int run : decision.end)
            for (const auto &[name, number] : runs)
                if (number == run)
                    endedByTheJob << name;
        outcome = decision.outcome;
        if (outcome) {
            QVERIFY(decision.remove.contains(kPipe));
            QVERIFY(decision.remove.contains(kMade));
        }
    }
    QCOMPARE(endedByTheJob, ended);
    if (failure == FailureKind::None) {
        QVERIFY(!outcome);
        QVERIFY(runs.contains("check"));
        return;
    }
    QVERIFY(outcome);
    QCOMPARE(outcome->failure, failure);
    QCOMPARE(outcome->details.section(':', 0, 0), toldBy);
    QVERIFY(job.isFinished());
}

// Where no pipe can be made, no tool starts; only the reserved name goes, not what holds the pipe's.
void TstFileJob::pipeThatCannotBeMadeFailsBeforeAnyTool()
{
    FakeFiles files;
    files.pipeError = QStringLiteral("File exists");
    SettledJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = job.begin();
    QVERIFY(first.start.empty());
    QVERIFY(first.outcome);
    QCOMPARE(first.outcome->failure, FailureKind::OutputName);
    QVERIFY2(first.outcome->details.contains(kPipe), qPrintable(first.outcome->details));
    QVERIFY(first.remove.contains(kOut));
    QVERIFY(!first.remove.contains(kPipe));
}

// The encoder reads two pipes: the pictures and the sound, whose writers start with it. The
// sound may go on past the picture's end, which the encoder does not read: the sound's writer then
// loses its reader, and that fails nothing (the check holds the sound to the picture).
void TstFileJob::soundPipeStartsWithThePicturesAndMayBeLeftUnread_data()
{
    QTest::addColumn<ToolResult>("soundEnd");
    QTest::addColumn<bool>("fails");
    QTest::newRow("the sound ended whole") << exited(0) << false;
    QTest::newRow("the encoder left the sound's end unread") << lostItsReader() << false;
    QTest::newRow("the sound could not be read") << exited(1, "Invalid data found\n") << true;
}

void TstFileJob::soundPipeStartsWithThePicturesAndMayBeLeftUnread()
{
    QFETCH(ToolResult, soundEnd);
    QFETCH(bool, fails);
    FakeFiles files;
    files.sizes[kMade] = 500000;
    const ConversionPlan plan = planFor(OUT_AVI, {10, true});
    const QString soundPipe = BaseOf(kMade) + "-sound.wav";
    const qsizetype sound = 1;
    QCOMPARE(plan.steps[sound].output, soundPipe);
    SettledJob job(plan, kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    QCOMPARE(files.pipes, QStringList({kPipe, soundPipe}));
    // the feed, the sound and the encoder together, the source's measure beside them
    QCOMPARE(first.start.size(), size_t(4));
    QVERIFY(runOf(first, kFeed) && runOf(first, sound) && runOf(first, sound + 1));
    QVERIFY(job.stepEnded(runOf(first, kFeed), exited(0)).start.empty());
    const JobDecision encoded = job.stepEnded(runOf(first, sound + 1), exited(0));
    QVERIFY(encoded.start.empty() && !encoded.outcome);
    const JobDecision next = job.stepEnded(runOf(first, sound), soundEnd);
    QCOMPARE(bool(next.outcome), fails);
    if (fails) {
        QCOMPARE(next.outcome->failure, FailureKind::ToolFailed);
        return;
    }
    QCOMPARE(next.start.size(), size_t(1));
    QVERIFY(job.plan().steps[next.start[0].step].checksOutput);
}

void TstFileJob::mp4StepsRunBesideTheEncoderAndAFailureEndsThem()
{
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_MP4, {10, true});
    const QString base = BaseOf(kMade);
    SettledJob job(plan, kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    const qsizetype aac = stepWriting(plan, QStringLiteral(".aac"));
    // The feed, the encoder, the AAC and the source's measure start together.
    QCOMPARE(first.start.size(), size_t(4));
    QVERIFY(runOf(first, kFeed));
    QVERIFY(runOf(first, kEncoder));
    QVERIFY(runOf(first, aac));
    QVERIFY(job.stepEnded(runOf(first, kFeed), exited(0)).start.empty());

    // The encoder fails while the AAC runs: the AAC is ended, and the file is given up once it is gone.
    const JobDecision failed =
        job.stepEnded(runOf(first, kEncoder), exited(1, "mencoder: cannot convert\n"));
    QVERIFY(!failed.outcome);
    QCOMPARE(failed.end, std::vector<int>{runOf(first, aac)});
    const JobDecision end = job.stepEnded(runOf(first, aac), crashed());
    QVERIFY(end.outcome);
    QCOMPARE(end.outcome->failure, FailureKind::ToolFailed);
    QCOMPARE(end.outcome->transcripts.size(), 4); // the measure, the feed, the encoder, the AAC
    for (const QString &scratch : {base + ".m4v", base + ".aac", kMade, kPipe})
        QVERIFY2(end.remove.contains(scratch), qPrintable(scratch));
}

void TstFileJob::soundlessSourceLeavesOutTheAacSteps()
{
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_IPHONE, {10, false});
    const QString base = BaseOf(kMade);
    files.sizes[base + ".264"] = 9000;
    files.sizes[base + ".mp4"] = 9000;
    SettledJob job(plan, kSource, kOut, {10, false}, files);
    QCOMPARE(stepWriting(plan, QStringLiteral(".aac")), qsizetype(-1));
    const JobDecision first = beginMeasured(job, measureOf(10, -1, "whole"));
    job.stepEnded(runOf(first, kFeed), exited(0));
    const JobDecision mux = job.stepEnded(runOf(first, kEncoder), exited(0));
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
    QCOMPARE(end.outcome->finalFile(), BaseOf(kOut) + ".mp4");
    QCOMPARE(end.outcome->transcripts.size(), 5); // the measure, the feed, the encoder, the mux, the check
}

// A source's header may promise sound that no packet holds: its AAC of nothing fails nothing, and
// the audio mux is left out.
void TstFileJob::aacOfNothingLeavesOutTheAudioMux_data()
{
    QTest::addColumn<qint64>("aacBytes");
    QTest::newRow("sound: the audio mux adds it") << qint64(3000);
    QTest::newRow("an AAC of nothing: straight to the check") << qint64(0);
}

void TstFileJob::aacOfNothingLeavesOutTheAudioMux()
{
    QFETCH(qint64, aacBytes);
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_MP4, {10, true});
    const QString base = BaseOf(kMade);
    files.sizes[base + ".m4v"] = 9000;
    files.sizes[base + ".mp4"] = 9000;
    files.sizes[base + ".aac"] = aacBytes;
    SettledJob job(plan, kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    job.stepEnded(runOf(first, kFeed), exited(0));
    const JobDecision made = job.stepEnded(runOf(first, stepWriting(plan, ".aac")), exited(0));
    QVERIFY(!made.outcome && made.start.empty());
    const JobDecision mux = job.stepEnded(runOf(first, kEncoder), exited(0));
    QCOMPARE(mux.start.size(), size_t(1));
    const JobDecision next = job.stepEnded(mux.start[0].run, exited(0));
    QCOMPARE(next.start.size(), size_t(1));
    const BatchStep *after = job.stepOfRun(next.start[0].run);
    QCOMPARE(after->command.arguments.contains(base + ".aac"), aacBytes > 0);
    QCOMPARE(after->checksOutput, aacBytes == 0);
}

void TstFileJob::renameThatFailsFailsTheFile()
{
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_PSP);
    const QString withAac = BaseOf(kMade) + "-aac.mp4";
    files.sizes[kMade] = 5000;
    files.sizes[withAac] = 5000;
    files.replaceError = QStringLiteral("Permission denied");
    SettledJob job(plan, kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    job.stepEnded(runOf(first, kFeed), exited(0));
    const JobDecision audio = job.stepEnded(runOf(first, kEncoder), exited(0));
    QCOMPARE(job.plan().steps[audio.start[0].step].output, withAac);
    const JobDecision end = job.stepEnded(audio.start[0].run, exited(0));
    QVERIFY(end.outcome);
    QCOMPARE(end.outcome->failure, FailureKind::OutputName);
    QVERIFY(end.outcome->details.startsWith(QStringLiteral("could not replace")));
}

void TstFileJob::checkedFileTakesItsName_data()
{
    const QString work3gp = BaseOf(kMade) + ".3gp";
    const QString named3gp = BaseOf(kOut) + ".3gp";
    QTest::addColumn<bool>("passFails");
    QTest::addColumn<QString>("replaceError");
    QTest::addColumn<QStringList>("renamed"); // "from>to"
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<FailureKind>("failure");
    QTest::newRow("converted: the 3GP takes its name; its AVI and the reserved name go")
        << false << QString() << QStringList{work3gp + '>' + named3gp} << QStringList{kMade, kOut}
        << QStringList{work3gp, named3gp} << FailureKind::None;
    QTest::newRow("the pass fails: the AVI made whole stays, under the reserved name")
        << true << QString() << QStringList{kMade + '>' + kOut} << QStringList{work3gp}
        << QStringList{kOut, kMade} << FailureKind::ToolFailed;
    QTest::newRow("the name cannot be given: nothing stays")
        << false << QStringLiteral("Permission denied") << QStringList{}
        << QStringList{work3gp, kMade, kOut} << QStringList{} << FailureKind::OutputName;
}

// Everything is made under hidden names (WorkInProgressName); only a checked file, or what a
// failed file's earlier steps made whole, takes an output's name.
void TstFileJob::checkedFileTakesItsName()
{
    QFETCH(bool, passFails);
    QFETCH(QString, replaceError);
    QFETCH(QStringList, renamed);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, kept);
    QFETCH(FailureKind, failure);
    FakeFiles files;
    files.sizes[kMade] = 5000;
    files.sizes[BaseOf(kMade) + ".3gp"] = 3000;
    files.replaceError = replaceError;
    SettledJob job(planFor(OUT_3GP), kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    job.stepEnded(runOf(first, kFeed), exited(0));
    const JobDecision pass = job.stepEnded(runOf(first, kEncoder), exited(0));
    QCOMPARE(pass.start.size(), size_t(1));
    JobDecision end = job.stepEnded(pass.start[0].run, exited(passFails ? 1 : 0));
    if (!end.outcome) {
        QCOMPARE(end.start.size(), size_t(1));
        end = job.stepEnded(end.start[0].run, exited(0), wholeOutput());
    }
    QVERIFY(end.outcome);
    QCOMPARE(end.outcome->failure, failure);
    QStringList done;
    for (const auto &[from, to] : std::as_const(files.renamed))
        done << from + '>' + to;
    QCOMPARE(done, renamed);
    for (const QString &path : removed)
        QVERIFY2(end.remove.contains(path), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(!end.remove.contains(path), qPrintable(path));
    if (failure == FailureKind::None)
        QCOMPARE(end.outcome->finalFiles, QStringList{BaseOf(kOut) + ".3gp"});
}

void TstFileJob::heldJobStartsNothingUntilResumed()
{
    FakeFiles files;
    files.sizes[kMade] = 5000;
    SettledJob job(planFor(OUT_AVI), kSource, kOut, {10, true}, files);
    const JobDecision first = beginMeasured(job);
    job.setHeld(true);
    for (const qsizetype step : {kFeed, kEncoder}) {
        const JobDecision held = job.stepEnded(runOf(first, step), exited(0));
        QVERIFY(held.start.empty());
        QVERIFY(!held.outcome);
    }
    job.setHeld(false);
    const JobDecision resumed = job.resume();
    QCOMPARE(resumed.start.size(), size_t(1));
    QVERIFY(job.plan().steps[resumed.start[0].step].checksOutput);
}

void TstFileJob::stoppedFileLeavesNothing()
{
    FakeFiles files;
    const ConversionPlan plan = planFor(OUT_3GP);
    SettledJob job(plan, kSource, kOut, {10, true}, files);
    const JobDecision first = job.begin();
    for (const StepLaunch &launch : first.start)
        job.runEndedWhileStopping(launch.run, crashed());
    const JobDecision stopped = job.stopped();
    QVERIFY(stopped.outcome);
    QCOMPARE(stopped.outcome->kind, OutcomeKind::Stopped);
    QCOMPARE(stopped.outcome->transcripts.size(), 3); // the feed, the encoder, the measure
    for (const QString &path : {kOut, kMade, plan.finalFile, kPipe})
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

void TstFileJob::fileOverItsSizeLimitIsMadeAgainLowerOrFails_data()
{
    QTest::addColumn<int>("firstKbps");       // the rate of the first try
    QTest::addColumn<QList<qint64>>("sizes"); // what each try came out at
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<FailureKind>("failure");

    // A limit of 1 MB for 10 s: each try aims lower by what the last came out over.
    QTest::newRow("within the limit")
        << 700 << QList<qint64>{1000000} << OutcomeKind::Converted << FailureKind::None;
    QTest::newRow("over, then within")
        << 700 << QList<qint64>{1100000, 990000} << OutcomeKind::Converted << FailureKind::None;
    QTest::newRow("over twice, then within")
        << 700 << QList<qint64>{1300000, 1010000, 700000} << OutcomeKind::Converted << FailureKind::None;
    QTest::newRow("over, and no lower rate is worth trying")
        << 100 << QList<qint64>{1100000} << OutcomeKind::Failed << FailureKind::OverSizeLimit;
    QTest::newRow("over after every try") << 2000 << QList<qint64>{1300000, 1250000, 1200000, 1150000}
                                          << OutcomeKind::Failed << FailureKind::OverSizeLimit;
}

// A final file that holds up but is over its limit goes, and the job plans the file again at a
// lower rate, from its start, the source's measure left out; when no lower rate is worth trying,
// or after three tries again, the file fails over the limit.
void TstFileJob::fileOverItsSizeLimitIsMadeAgainLowerOrFails()
{
    QFETCH(int, firstKbps);
    QFETCH(QList<qint64>, sizes);
    QFETCH(OutcomeKind, kind);
    QFETCH(FailureKind, failure);

    FakeFiles files;
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_AVI);
    PreparedFile prepared;
    prepared.request = {kTools, ChoiceFromPanel(panel), kSource, kOut, {10, false}, {}, {firstKbps, 0}};
    prepared.reserved = kOut;
    prepared.shape = {320, 240, 25};
    prepared.plan = PlanConversion(prepared.request);
    prepared.expected = {10, true};
    prepared.expected.maxBytes = 1000000;
    SettledJob job(prepared, files);
    QList<int> rates;
    JobDecision decision = beginMeasured(job);
    for (qsizetype attempt = 0; attempt < sizes.size(); ++attempt) {
        files.sizes[kMade] = sizes[attempt];
        QVERIFY2(!decision.start.empty(), "every try starts with its steps");
        QVERIFY2(std::ranges::none_of(decision.start,
                                      [&job](const StepLaunch &launch) {
                                          return job.plan().steps[launch.step].measuresSource;
                                      }) ||
                     attempt == 0,
                 "a try after the first measures the source again");
        const QString encoder = job.plan().steps[kEncoder].command.text;
        const qsizetype at = encoder.indexOf("bitrate=");
        QVERIFY(at > 0);
        rates << encoder.mid(at + 8).section(':', 0, 0).toInt();
        job.stepEnded(runOf(decision, kFeed), exited(0));
        const JobDecision check = job.stepEnded(runOf(decision, kEncoder), exited(0));
        QCOMPARE(check.start.size(), size_t(1));
        decision = job.stepEnded(check.start[0].run, exited(0), wholeOutput());
        if (attempt + 1 < sizes.size()) {
            QVERIFY(!decision.outcome);
            QVERIFY(decision.remove.contains(kMade));
            QVERIFY(decision.encoderRestarts);
            QVERIFY2(decision.notice.contains(QString::number(sizes[attempt])),
                     qPrintable(decision.notice));
        }
    }
    QVERIFY(decision.outcome);
    QCOMPARE(decision.outcome->kind, kind);
    QCOMPARE(decision.outcome->failure, failure);
    QCOMPARE(decision.remove.contains(kMade), kind == OutcomeKind::Failed);
    QCOMPARE(rates.value(0), firstKbps);
    QVERIFY2(std::ranges::is_sorted(rates, std::ranges::greater()) &&
                 std::ranges::adjacent_find(rates) == rates.end(),
             "each try aims lower than the last");
}

void TstFileJob::thumbnailVerdict_data()
{
    QTest::addColumn<ToolResult>("result");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("thumbnailHoldsSomething");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("told");
    QTest::newRow("made") << exited(0) << true << true << false << false;
    QTest::newRow("said all went well, made nothing") << exited(0) << true << false << true << true;
    QTest::newRow("failed") << exited(1) << true << true << true << true;
    QTest::newRow("its file failed its check") << exited(0) << false << true << true << false;
    // Stop lets it run to its end; one still running after that grace is cut short, and its
    // converted file is left without a thumbnail: that is told.
    QTest::newRow("cut short after Stop's grace") << crashed() << true << true << true << true;
}

void TstFileJob::thumbnailVerdict()
{
    QFETCH(ToolResult, result);
    QFETCH(bool, fileExists);
    QFETCH(bool, thumbnailHoldsSomething);
    QFETCH(bool, removed);
    QFETCH(bool, told);
    const FileJob::SideVerdict verdict =
        FileJob::judgeSideRun(result, fileExists, thumbnailHoldsSomething);
    QCOMPARE(verdict.remove, removed);
    QCOMPARE(verdict.tell, told);
}

ZEPORA_TEST_MAIN(TstFileJob)
#include "tst_filejob.moc"
