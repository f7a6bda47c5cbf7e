#include "engine/filejob.h"

#include "engine/encodercommand.h"
#include "engine/filefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// Less than this left on the output's volume after a step: the step may have run out of room, and
// what it printed is searched for evidence that it did.
constexpr qint64 kFullVolumeMargin = qint64(64) * 1024;

// What a pipe's writer says when its reader went away first: a consequence, never the reason.
constexpr QByteArrayView kLostItsReader = "Broken pipe";

} // namespace

FileJob::FileJob(PreparedFile &&prepared, const JobFiles &files)
    : m_plan(std::move(prepared.plan)), m_request(std::move(prepared.request)), m_shape(prepared.shape),
      m_refusal(std::move(prepared.refusal)), m_source(m_request.sourceFile),
      m_reserved(std::move(prepared.reserved)), m_expected(std::move(prepared.expected)), m_files(files),
      m_states(size_t(m_plan.steps.size()), StepState::Waiting),
      m_startsAfresh(size_t(m_plan.steps.size()), false)
{
}

FileJob::FileJob(ConversionPlan plan, QString source, QString reserved, OutputExpectation expected,
                 const JobFiles &files)
    : m_plan(std::move(plan)), m_source(std::move(source)), m_reserved(std::move(reserved)),
      m_expected(std::move(expected)), m_files(files),
      m_states(size_t(m_plan.steps.size()), StepState::Waiting),
      m_startsAfresh(size_t(m_plan.steps.size()), false)
{
}

JobDecision FileJob::begin()
{
    if (m_refusal.failed())
        return failBeforeAnyTool(m_refusal);
    if (m_plan.steps.isEmpty())
        return failBeforeAnyTool(
            {FailureKind::ToolNotStarted, QStringLiteral("no encoder makes this output type")});
    JobDecision decision;
    for (const BatchStep &step : std::as_const(m_plan.steps))
        if (step.outputIsPipe)
            decision.makePipes << step.output;
    if (!decision.makePipes.isEmpty()) {
        m_awaiting = Awaiting::Pipes;
        return decision;
    }
    startReadySteps(decision);
    return decision;
}

JobDecision FileJob::diskChangesDone(const DiskRefusal &refusal)
{
    JobDecision decision;
    const Awaiting awaited = std::exchange(m_awaiting, Awaiting::Nothing);
    const qsizetype step = std::exchange(m_awaitingStep, -1);
    switch (awaited) {
    case Awaiting::Nothing: break;
    case Awaiting::Pipes:
        if (refusal.refused()) {
            m_plan.scratch.removeAll(refusal.path); // whatever holds the name is not ours
            return failBeforeAnyTool(
                {FailureKind::OutputName,
                 QStringLiteral("could not make the pipe %1: %2").arg(refusal.path, refusal.reason)});
        }
        startReadySteps(decision);
        break;
    case Awaiting::FinalName:
        if (refusal.refused()) {
            failStep(step,
                     {FailureKind::OutputName,
                      QStringLiteral("could not name %1 %2: %3")
                          .arg(m_plan.finalFile, QFileInfo(m_plan.finalName).fileName(), refusal.reason)},
                     decision);
            break;
        }
        finalFileNamed(decision);
        stepDone(step, decision);
        break;
    case Awaiting::Replacement:
        if (refusal.refused()) {
            failStep(step,
                     {FailureKind::OutputName,
                      QStringLiteral("could not replace %1: %2").arg(refusal.path, refusal.reason)},
                     decision);
            break;
        }
        stepDone(step, decision);
        break;
    }
    return decision;
}

void FileJob::awaitRename(Awaiting what, qsizetype step, const QString &from, const QString &to,
                          JobDecision &decision)
{
    m_awaiting = what;
    m_awaitingStep = step;
    decision.awaitedRenames.push_back({from, to});
}

JobDecision FileJob::failBeforeAnyTool(const FileFailure &failure)
{
    JobDecision decision;
    finish(false, failure, decision);
    return decision;
}

const BatchStep *FileJob::stepOfRun(int run) const
{
    const auto found = std::ranges::find(m_runs, run, &Run::run);
    return found == m_runs.end() ? nullptr : &m_plan.steps[found->step];
}

std::vector<int> FileJob::runs() const
{
    std::vector<int> numbers;
    for (const Run &run : m_runs)
        numbers.push_back(run.run);
    return numbers;
}

bool FileJob::encodingDone() const
{
    for (qsizetype step = 0; step < m_plan.steps.size(); ++step)
        if (m_plan.steps[step].reportsProgress && m_states[size_t(step)] != StepState::Done)
            return false;
    return true;
}

JobDecision FileJob::resume()
{
    JobDecision decision;
    if (!m_finished && m_runs.empty())
        startReadySteps(decision);
    return decision;
}

void FileJob::startReadySteps(JobDecision &decision)
{
    if (m_held || m_failedStep >= 0 || m_finished)
        return;
    // A step is ready once the earlier steps it waits for are done, so one pass in plan order also
    // reaches the steps that a skipped step makes ready.
    for (qsizetype i = 0; i < m_plan.steps.size(); ++i) {
        if (m_states[size_t(i)] != StepState::Waiting || !isReady(i))
            continue;
        const BatchStep &step = m_plan.steps[i];
        if (isRunning(i))
            continue; // a run ended to be run again is still on its way out
        const bool nothingToRead =
            !step.skippedWithout.isEmpty() && !m_files.holdsSomething(step.skippedWithout);
        if (nothingToRead) {
            m_states[size_t(i)] = StepState::Done;
        } else if (!step.waited) {
            m_states[size_t(i)] = StepState::Done;
            decision.start.push_back({0, i, true});
        } else {
            startStep(i, decision);
        }
    }
    if (m_runs.empty())
        finish(true, {}, decision);
}

bool FileJob::isReady(qsizetype step) const
{
    if (!inputsReady(step))
        return false;
    // A pipe's writer starts only together with its readers: alone, it would wait on the pipe.
    const BatchStep &writer = m_plan.steps[step];
    if (!writer.outputIsPipe)
        return true;
    for (qsizetype later = step + 1; later < m_plan.steps.size(); ++later)
        if (m_plan.steps[later].reads.contains(writer.output) && !inputsReady(later, true))
            return false;
    return true;
}

// Every earlier step that writes what the step reads is done. A pipe flows while its writer runs,
// or, with `writersStarting`, as its writer starts now, which it does once its own inputs are
// ready (a reader of two pipes starts with both writers).
bool FileJob::inputsReady(qsizetype step, bool writersStarting) const
{
    const BatchStep &reader = m_plan.steps[step];
    const QStringList &reads = reader.reads;
    for (qsizetype earlier = 0; earlier < step; ++earlier) {
        const StepState state = m_states[size_t(earlier)];
        if (state == StepState::Done)
            continue;
        const BatchStep &writer = m_plan.steps[earlier];
        if (writer.outputIsPipe && reads.contains(writer.output) &&
            (state == StepState::Running ||
             (writersStarting && state == StepState::Waiting && inputsReady(earlier))))
            continue;
        if (reads.isEmpty() || std::any_of(reads.begin(), reads.end(),
                                           [&writer](const QString &path) { return writer.writes(path); }))
            return false;
        // The check waits for the measure, and for a sound whose end the encoder left unread.
        if (reader.checksOutput && (writer.measuresSource || writer.outputIsPipe))
            return false;
    }
    return true;
}

bool FileJob::isRunning(qsizetype step) const
{
    return std::ranges::any_of(m_runs, [step](const Run &run) { return run.step == step; });
}

bool FileJob::readerOfPipeRuns(qsizetype writer) const
{
    const QString &pipe = m_plan.steps[writer].output;
    return std::ranges::any_of(m_runs, [this, &pipe](const Run &run) {
        return m_plan.steps[run.step].reads.contains(pipe);
    });
}

void FileJob::startStep(qsizetype index, JobDecision &decision)
{
    const BatchStep &step = m_plan.steps[index];
    m_states[size_t(index)] = StepState::Running;
    // The muxer adds its track beside those of an existing file: a step run again starts from
    // nothing, unless it adds to what an earlier step wrote. The reserved name stays taken.
    if (m_startsAfresh[size_t(index)] && step.output != m_reserved && !step.reads.contains(step.output) &&
        !step.outputIsPipe)
        decision.remove << step.output;
    m_startsAfresh[size_t(index)] = false;
    m_runs.push_back({++m_lastRun, index, step.command});
    decision.start.push_back({m_lastRun, index});
}

void FileJob::volumeFilledBeside(const QString &folder)
{
    const QString full = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (Run &running : m_runs) {
        const BatchStep &step = m_plan.steps[running.step];
        if (!step.output.isEmpty() && !step.outputIsPipe && QFileInfo(step.output).absolutePath() == full)
            running.ranOutOfRoom = true;
    }
}

void FileJob::runEndedWhileStopping(int run, const ToolResult &result)
{
    const auto ended = std::ranges::find(m_runs, run, &Run::run);
    if (ended == m_runs.end())
        return;
    m_transcripts << ToolTranscript(ended->command, result);
    m_runs.erase(ended);
}

JobDecision FileJob::stepEnded(int run, const ToolResult &result, const OutputFacts &checked,
                               const SourceMeasure &measured)
{
    JobDecision decision;
    const auto ended = std::ranges::find(m_runs, run, &Run::run);
    if (m_finished || ended == m_runs.end())
        return decision;
    const qsizetype index = ended->step;
    const bool discarded = ended->discarded;
    const bool ranOutOfRoom = ended->ranOutOfRoom;
    m_transcripts << ToolTranscript(ended->command, result);
    m_runs.erase(ended);

    if (discarded) {
        // Its step waits to run again, now that this run is gone.
        if (m_failedStep < 0)
            startReadySteps(decision);
        else if (m_runs.empty())
            finish(false, m_failure, decision);
        return decision;
    }
    if (m_failedStep >= 0) {
        // Ended because a step beside it failed: the file is given up once the last one is gone.
        m_states[size_t(index)] = StepState::Ended;
        if (m_runs.empty())
            finish(false, m_failure, decision);
        return decision;
    }
    if (m_plan.steps[index].measuresSource) {
        m_states[size_t(index)] = StepState::Done;
        measureEnded(result, measured, decision);
        return decision;
    }
    concludeStep({index, result, ranOutOfRoom}, checked, decision);
    return decision;
}

void FileJob::concludeStep(const EndedStep &ended, const OutputFacts &checked, JobDecision &decision)
{
    const qsizetype index = ended.step;
    const BatchStep &step = m_plan.steps[index];
    if (step.checksOutput) {
        if (const FileFailure failure = checkFailure(ended.result, step, checked); failure.failed()) {
            failStep(index, failure, decision);
            return;
        }
        if (overSizeLimit(index, decision))
            return;
        // The checked file takes its name, over the reserved file when that is its name.
        if (!m_plan.finalName.isEmpty()) {
            awaitRename(Awaiting::FinalName, index, m_plan.finalFile, m_plan.finalName, decision);
            return;
        }
    } else {
        if (retryWithoutLavfDemuxer(index, ended.result, decision))
            return;
        if (const FileFailure failure = judgeStep(step, ended); failure.failed()) {
            if (step.outlivesItsReader &&
                QByteArrayView(ended.result.lastOutput).contains(kLostItsReader)) {
                stepDone(index, decision);
                return;
            }
            // A writer whose reader went away first: the reader's end tells why.
            if (step.outputIsPipe && readerOfPipeRuns(index) &&
                QByteArrayView(ended.result.lastOutput).contains(kLostItsReader)) {
                m_states[size_t(index)] = StepState::Ended;
                m_writerWaitingForReader = index;
                m_writerFailure = failure;
                return;
            }
            failStep(index, failure, decision);
            return;
        }
        // After success the output takes the name of the file it replaces.
        if (!step.replaces.isEmpty()) {
            awaitRename(Awaiting::Replacement, index, step.output, step.replaces, decision);
            return;
        }
    }
    stepDone(index, decision);
}

void FileJob::stepDone(qsizetype index, JobDecision &decision)
{
    m_states[size_t(index)] = StepState::Done;
    // The reader took what the pipe gave and ended well: the pictures its writer could not give
    // are missing all the same.
    if (m_writerWaitingForReader >= 0 && !readerOfPipeRuns(m_writerWaitingForReader)) {
        failStep(m_writerWaitingForReader, m_writerFailure, decision);
        return;
    }
    startReadySteps(decision);
}

// A final file that holds up but is over its size limit is made again lower, from the start of a
// new plan (what the earlier one measured of the source stands), or fails.
bool FileJob::overSizeLimit(qsizetype checkStep, JobDecision &decision)
{
    const qint64 limit = m_expected.maxBytes;
    const qint64 made = m_files.size(m_plan.finalFile);
    if (limit <= 0 || made <= limit)
        return false;
    std::optional<ConversionPlan> smaller = lowerTry(made);
    if (!smaller || smaller->steps.isEmpty()) {
        failStep(
            checkStep,
            {FailureKind::OverSizeLimit,
             // Not by its work name: the file goes with the failure.
             QStringLiteral("the output came out %1 bytes, over the limit of %2 bytes, after %3 encodes")
                 .arg(made)
                 .arg(limit)
                 .arg(std::min(m_triesAgain, kMostTriesAgain) + 1)},
            decision);
        return true;
    }
    decision.notice =
        QStringLiteral("the file came out %1 bytes, over the limit of %2 bytes: made again lower")
            .arg(made)
            .arg(limit);
    decision.encoderRestarts = true;
    decision.remove << m_plan.finalFile << m_plan.intermediates;
    QStringList scratch = m_plan.scratch;
    m_plan = std::move(*smaller);
    for (const QString &path : std::as_const(scratch))
        if (!m_plan.scratch.contains(path))
            m_plan.scratch << path;
    m_states.assign(size_t(m_plan.steps.size()), StepState::Waiting);
    m_startsAfresh.assign(size_t(m_plan.steps.size()), false);
    for (qsizetype step = 0; step < m_plan.steps.size(); ++step)
        if (m_plan.steps[step].measuresSource)
            m_states[size_t(step)] = StepState::Done; // the source is what it was
    startReadySteps(decision);
    return true;
}

// The next try's plan for a file that came out `madeBytes` large: its picture at a rate lower by
// what it came out over, the first pass's statistics kept (they serve any rate); none when no
// lower rate is worth trying or the tries are used up.
std::optional<ConversionPlan> FileJob::lowerTry(qint64 madeBytes)
{
    SizedEncode &sized = m_request.sized;
    // What the source was measured to hold: a header may claim less (8 s of 30), and the rate
    // lowered over the claim would be too high. A part lasts what it was cut to.
    const SourceMeasure &measured = m_expected.measured;
    const double seconds =
        m_request.source.part.isWhole()
            ? std::max({m_request.source.seconds, measured.videoSeconds, measured.audioSeconds})
            : m_request.source.convertedSeconds();
    const int lower = LowerVideoKbps(sized.videoKbps, madeBytes, m_expected.maxBytes, seconds, m_shape);
    if (lower <= 0 || ++m_triesAgain > kMostTriesAgain)
        return std::nullopt;
    sized.videoKbps = lower;
    sized.firstPassDone = true;
    return PlanConversion(m_request);
}

// The checked file has its name; a reserved name it did not take (the MP4 types' ".avi") goes.
void FileJob::finalFileNamed(JobDecision &decision)
{
    m_plan.finalFile = std::exchange(m_plan.finalName, QString());
    if (m_reserved != m_plan.finalFile)
        decision.remove << m_reserved;
}

// What the measure found holds the output from now on; without it (the source could not be read
// through), the prober's length stands.
void FileJob::measureEnded(const ToolResult &result, const SourceMeasure &measured, JobDecision &decision)
{
    if (result.succeeded() && measured.measured())
        m_expected.measured = measured;
    startReadySteps(decision);
}

// A step that ran to its end: its tool's exit, what it wrote and the room left where it wrote.
FileFailure FileJob::judgeStep(const BatchStep &step, const EndedStep &ended) const
{
    const ToolResult &result = ended.result;
    // A pipe holds nothing once its reader has taken what passed through it.
    const bool holdsOutput = !step.output.isEmpty() && !step.outputIsPipe;
    const bool outputMissing =
        holdsOutput && !step.outputMayBeEmpty && !m_files.holdsSomething(step.output);
    // A tool that ended on its own with its output missing, or with an exit status, on a volume
    // left full ran out of room: the full volume is the reason, whatever the tool made of it. So
    // on a volume that filled up while it ran: a file beside it that ran out of room has freed
    // what it wrote since. The encoder says nothing when its writes fail and ends as if all went
    // well; a full volume is not proof of that by itself (the output may just fit): what the tool
    // printed must show it, and the output's length is checked against the source's at the end.
    const QString folder = QFileInfo(step.output).absolutePath();
    const qint64 left = holdsOutput ? m_files.bytesLeftForWriting(folder) : -1;
    const bool volumeFull = (left >= 0 && left < kFullVolumeMargin) || (holdsOutput && ended.ranOutOfRoom);
    const bool endedOnItsOwn = result.started && !result.crashed && !result.silent && !result.timedOut;
    // A folder other than the output's is one of the program's own, in the temporary folder.
    const bool workFolder = !m_reserved.isEmpty() && folder != QFileInfo(m_reserved).absolutePath();
    if (volumeFull && endedOnItsOwn &&
        (outputMissing || !result.succeeded() ||
         ToolSaysOutputIsCutShort(result.lastOutput, m_files.size(step.output))))
        return {workFolder ? FailureKind::TemporaryFolderFull : FailureKind::VolumeFull,
                QStringLiteral("the volume of %1 is full: %2 is cut short")
                    .arg(QDir::toNativeSeparators(folder), QFileInfo(step.output).fileName())};
    if (!result.succeeded() || outputMissing)
        return ToolFailure(result, step.command, step.output);
    return {};
}

FileFailure FileJob::checkFailure(const ToolResult &result, const BatchStep &step,
                                  const OutputFacts &checked) const
{
    if (!result.succeeded()) {
        FileFailure failure = ToolFailure(result, step.command, {});
        if (result.started && !result.crashed && !result.silent)
            failure.kind = FailureKind::OutputUnreadable; // the file is not one a player could open
        return failure;
    }
    return JudgeOutput(checked, m_expected);
}

// Some old Windows Media files make the encoder crash under the reader the MP4 types' sound run
// takes the source with; its own reader takes them. One more run without it, for that run and for
// what was made from it. The encoder reads the picture feed's pipe, which nothing reads again.
bool FileJob::retryWithoutLavfDemuxer(qsizetype index, const ToolResult &result, JobDecision &decision)
{
    if (m_retriedWithoutLavf || !result.started || !result.crashed)
        return false;
    const std::optional<ToolCommand> without = WithoutLavfDemuxer(m_plan.steps[index].command);
    if (!without)
        return false;
    m_retriedWithoutLavf = true;
    decision.notice = QStringLiteral("the %1 crashed under -demuxer lavf; trying once more without it")
                          .arg(m_plan.steps[index].reportsProgress ? QStringLiteral("encoder")
                                                                   : QStringLiteral("sound run"));
    m_plan.steps[index].command = *without;
    runAgain(index, decision);
    startReadySteps(decision);
    return true;
}

// The step and every step that read what it made run once more: a running one is ended first.
void FileJob::runAgain(qsizetype index, JobDecision &decision)
{
    if (m_plan.steps[index].reportsProgress)
        decision.encoderRestarts = true;
    for (Run &running : m_runs) {
        if (running.step == index && !running.discarded) {
            running.discarded = true;
            decision.discard.push_back(running.run);
        }
    }
    m_states[size_t(index)] = StepState::Waiting;
    m_startsAfresh[size_t(index)] = true;
    const BatchStep &step = m_plan.steps[index];
    // A pipe gives what it carries once: its writer starts again with its reader.
    for (qsizetype earlier = 0; earlier < index; ++earlier) {
        const BatchStep &writer = m_plan.steps[earlier];
        if (writer.outputIsPipe && step.reads.contains(writer.output) &&
            m_states[size_t(earlier)] != StepState::Waiting)
            runAgain(earlier, decision);
    }
    for (qsizetype later = index + 1; later < m_plan.steps.size(); ++later) {
        const QStringList &reads = m_plan.steps[later].reads;
        if (m_states[size_t(later)] != StepState::Waiting &&
            std::ranges::any_of(reads, [&step](const QString &path) { return step.writes(path); }))
            runAgain(later, decision);
    }
}

// The file has failed: the steps running beside the failed one are ended, and the file is given up
// once they are gone.
void FileJob::failStep(qsizetype index, const FileFailure &failure, JobDecision &decision)
{
    m_states[size_t(index)] = StepState::Ended;
    m_failedStep = index;
    m_failure = failure;
    for (const Run &running : m_runs)
        decision.end.push_back(running.run);
    if (m_runs.empty())
        finish(false, failure, decision);
}

// What a failed file's steps left that is broken: the output of the failed step and of every step
// ended unfinished, and what steps after the failed one made, which they would not have made had
// they waited for it. What earlier steps made stays for the user.
bool FileJob::isBroken(qsizetype index) const
{
    const QString &output = m_plan.steps[index].output;
    if (output.isEmpty())
        return false;
    const StepState state = m_states[size_t(index)];
    const bool brokenHere = index >= m_failedStep || state == StepState::Ended;
    if (!brokenHere || state == StepState::Waiting)
        return false;
    for (qsizetype earlier = 0; earlier < m_failedStep; ++earlier)
        if (m_states[size_t(earlier)] == StepState::Done && m_plan.steps[earlier].writes(output))
            return false;
    return true;
}

void FileJob::finish(bool succeeded, const FileFailure &failure, JobDecision &decision)
{
    QStringList &remove = decision.remove;
    const ConversionPlan &plan = m_plan;
    if (succeeded) {
        // The final file is there and holds something: only now do the intermediates go.
        remove << plan.intermediates;
    } else if (m_failedStep >= 0) {
        for (qsizetype step = 0; step < plan.steps.size(); ++step)
            if (isBroken(step))
                remove << plan.steps[step].output;
        // A final file that did not hold up when read back is no output either, nor is what it
        // was made from.
        if (plan.steps[m_failedStep].checksOutput)
            remove << plan.finalFile << plan.intermediates;
    }
    remove << plan.scratch;
    if (!succeeded && !nameWhatStays(remove, decision))
        remove << m_reserved; // no file that stays takes the reserved name
    remove.removeAll(QString());

    m_finished = true;
    FileOutcome outcome;
    outcome.transcripts = m_transcripts;
    // The details: why, then every tool the file ran, as it ended.
    const auto detailsWith = [runs = m_transcripts.join(QStringLiteral("\n\n"))](const QString &why) {
        return runs.isEmpty() ? why : why.isEmpty() ? runs : why + QStringLiteral("\n\n") + runs;
    };
    if (succeeded) {
        outcome.finalFiles = {plan.finalFile};
        outcome.warning = SourceWarning(m_expected);
        outcome.kind =
            outcome.warning.warned() ? OutcomeKind::ConvertedWithWarning : OutcomeKind::Converted;
        if (outcome.warning.warned())
            outcome.details = detailsWith(SourceWarningDetails(m_expected));
    } else {
        outcome.kind = OutcomeKind::Failed;
        outcome.failure = failure.kind;
        outcome.sizeFit = failure.fit;
        outcome.details = detailsWith(failure.details);
        if (failure.kind == FailureKind::VolumeFull)
            decision.volumeFilledIn = QFileInfo(plan.finalFile).absolutePath();
    }
    decision.outcome = outcome;
}

// What the steps before a failed one made whole stays for the user, under its own name (a rename
// that cannot be done leaves it under its work name, and the reserved name it was to take goes);
// true when one takes the reserved name.
bool FileJob::nameWhatStays(const QStringList &removed, JobDecision &decision)
{
    bool reservedTaken = false;
    for (qsizetype step = 0; step < m_plan.steps.size(); ++step) {
        const QString &made = m_plan.steps[step].output;
        if (made.isEmpty() || m_states[size_t(step)] != StepState::Done || removed.contains(made))
            continue;
        if (made == m_reserved) {
            reservedTaken = true;
            continue;
        }
        const QString name = NameOnceChecked(made);
        if (name.isEmpty() || !m_files.holdsSomething(made))
            continue;
        const bool takesReserved = name == m_reserved;
        decision.keep.push_back({made, name, takesReserved ? m_reserved : QString()});
        reservedTaken = reservedTaken || takesReserved;
    }
    return reservedTaken;
}

// A stopped file is not a converted file: what its tools wrote, whole or not, goes, as it would
// had the file failed; the source is never touched.
JobDecision FileJob::stopped()
{
    JobDecision decision;
    if (m_finished)
        return decision;
    for (const BatchStep &step : std::as_const(m_plan.steps))
        decision.remove << step.output; // its thumbnail too, made beside it or not
    decision.remove << m_plan.intermediates << m_plan.scratch << m_plan.finalFile << m_reserved;
    decision.remove.removeAll(QString());
    m_finished = true;
    FileOutcome outcome;
    outcome.kind = OutcomeKind::Stopped;
    outcome.transcripts = m_transcripts;
    decision.outcome = outcome;
    return decision;
}

FileJob::SideVerdict FileJob::judgeSideRun(const ToolResult &result, bool fileDescribedExists,
                                           bool outputHoldsSomething)
{
    // A thumbnail of a file that is gone meanwhile (it failed its last check) goes with it; the
    // file's failure says enough.
    if (!fileDescribedExists)
        return {true, false};
    // Half a picture is no thumbnail: what a failed or stopped run left goes.
    if (!result.succeeded() || !outputHoldsSomething)
        return {true, true};
    return {};
}
