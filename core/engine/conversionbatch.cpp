#include "engine/conversionbatch.h"

#include "engine/encodercommand.h"
#include "engine/outputcheck.h"
#include "platform/diskspace.h"
#include "queue/sourcequeue.h"
#include "settings/outputlocations.h"

#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <filesystem>

namespace {

bool holdsSomething(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.size() > 0;
}

bool samePath(const QString &a, const QString &b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return a == b || (!canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath());
}

// Less than this left on the output's volume after a step: the step may have run out of room, and
// what it printed is searched for evidence that it did.
constexpr qint64 kFullVolumeMargin = qint64(64) * 1024;

} // namespace

ConversionBatch::ConversionBatch(SourceQueue &queue, QString toolDir, OutputNowSource outputNow,
                                 OutputDirSource outputDir, QObject *parent)
    : QObject(parent), m_queue(queue), m_toolDir(std::move(toolDir)), m_outputNow(std::move(outputNow)),
      m_outputDir(std::move(outputDir))
{
    connect(&m_queue, &SourceQueue::probesFinished, this, [this] {
        if (!m_waitingForProbes)
            return;
        m_waitingForProbes = false;
        nextFile();
    });
}

ConversionBatch::~ConversionBatch()
{
    if (!m_running)
        return;
    // Closing the window or ending the program mid-batch stops it: the tools end with their runs,
    // and what they wrote for the current file goes, as after Stop.
    QStringList unfinished;
    for (const SideRun &side : m_sideRuns)
        if (side.run->isRunning())
            unfinished << side.output;
    m_runs.clear();
    m_sideRuns.clear();
    for (const QString &path : std::as_const(unfinished))
        removeUnlessSource(path);
    discardStoppedFile();
}

QString ChoiceKey(OutputType type, const OutputSelection &captured)
{
    return QStringLiteral("%1 %2x%3 %4 %5")
        .arg(QString::fromUtf8(ProfileOf(type).cliName), captured.strWidth, captured.strHeight,
             captured.strBitrate, captured.strFrameRate);
}

bool ConversionBatch::OnStart(const OutputSelection &captured)
{
    if (m_running)
        return false;
    if (m_queue.count() < 1) {
        emit statusMessage(kNoFilesText);
        return false;
    }
    m_captured = captured;
    if (std::ranges::all_of(m_queue.entries(),
                            [this](const SourceEntry &entry) { return isConvertedAlready(entry); })) {
        emit statusMessage(kAllConvertedText);
        return false;
    }
    emit statusMessage(kStartText);
    m_running = true;
    m_paused = false;
    m_stopping = false;
    m_queueDone = false;
    m_lastId = 0;
    m_fileNumber = 0;
    m_succeeded = 0;
    m_failed = 0;
    m_meter.reset();
    m_clock.start();
    emit statusMessage(kStartHintText);
    QMetaObject::invokeMethod(this, &ConversionBatch::nextFile, Qt::QueuedConnection);
    return true;
}

bool ConversionBatch::OnPause()
{
    if (!m_running || m_paused || m_stopping)
        return false;
    m_paused = true;
    for (ToolRun *tool : runningTools())
        tool->suspend();
    m_meter.pause(m_clock.elapsed());
    m_queue.setPaused(m_currentId, true);
    emit statusMessage(kPausedText);
    return true;
}

bool ConversionBatch::OnContinue()
{
    if (!m_running || !m_paused)
        return false;
    m_paused = false;
    for (ToolRun *tool : runningTools())
        tool->resume();
    m_meter.resume(m_clock.elapsed());
    m_queue.setPaused(m_currentId, false);
    emit statusMessage(kContinuingText);
    if (const auto resumeWith = std::exchange(m_resumeWith, nullptr))
        QMetaObject::invokeMethod(this, resumeWith, Qt::QueuedConnection);
    return true;
}

void ConversionBatch::OnStop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_paused = false;
    m_resumeWith = nullptr;
    m_waitingForProbes = false;
    for (ToolRun *tool : runningTools())
        tool->end();
    setEntryStatus(SourceStatus::Stopped);
    emit progressChanged(0);
    emit statusMessage(kStoppedText);
    finishBatchWhenIdle();
}

std::vector<ToolRun *> ConversionBatch::runningTools() const
{
    std::vector<ToolRun *> tools;
    for (const StepRun &running : m_runs)
        tools.push_back(running.run.get());
    for (const SideRun &side : m_sideRuns)
        tools.push_back(side.run.get());
    return tools;
}

bool ConversionBatch::holdWhilePaused(void (ConversionBatch::*resumeWith)())
{
    if (!m_paused)
        return false;
    m_resumeWith = resumeWith;
    return true;
}

void ConversionBatch::nextFile()
{
    if (!m_running || m_stopping || holdWhilePaused(&ConversionBatch::nextFile))
        return;
    // The queue keeps its entries in the order of their ids: the next file is the first entry
    // after the last one converted, whatever was removed meanwhile.
    for (const SourceEntry &entry : m_queue.entries()) {
        if (entry.id <= m_lastId || isConvertedAlready(entry))
            continue;
        if (entry.probing) {
            m_waitingForProbes = true;
            return;
        }
        startFile(entry);
        return;
    }
    m_queueDone = true;
    finishBatchWhenIdle();
}

bool ConversionBatch::isConvertedAlready(const SourceEntry &entry) const
{
    return entry.status == SourceStatus::Done && !entry.convertedWith.isEmpty() &&
           entry.convertedWith == ChoiceKey(m_outputNow().type, m_captured);
}

void ConversionBatch::startFile(const SourceEntry &entry)
{
    m_currentId = entry.id;
    m_source = entry.path;
    m_shownSource = entry.shownPath;
    m_expected = {entry.details.seconds, entry.details.hasSound()};
    m_plan = {};
    m_stepStates.clear();
    m_reserved.clear();
    m_retriedWithoutLavf = false;
    m_failedStep = -1;
    m_failure = {};
    m_progress = ProgressReader();
    m_percent = 0;
    m_transcripts.clear();
    startMeasuring(entry);
    const OutputNow now = m_outputNow();
    m_fileType = now.type;
    const QString dir = m_outputDir();
    const auto failBeforeAnyTool = [this](const FileFailure &failure) {
        setEntryStatus(SourceStatus::Converting);
        emit fileStarted(m_shownSource, QString());
        finishFile(false, failure);
    };
    if (!QFileInfo::exists(m_source)) {
        failBeforeAnyTool({kMissingSourceReason, QStringLiteral("%1 is gone").arg(m_shownSource)});
        return;
    }
    if (entry.details.accepted() && entry.details.codec.isEmpty()) {
        failBeforeAnyTool({kNoPictureReason, QStringLiteral("the prober found no video stream")});
        return;
    }
    // The day may have changed since the program started: its folder is made when needed.
    if (!QDir().mkpath(dir)) {
        failBeforeAnyTool(
            {kOutputFolderReason,
             QStringLiteral("could not make the output folder %1").arg(QDir::toNativeSeparators(dir))});
        return;
    }
    QString error;
    m_reserved = ReserveOutputFile(dir, now.type, QTime::currentTime(), &error,
                                   m_namingBySource ? m_shownSource : QString());
    if (m_reserved.isEmpty()) {
        failBeforeAnyTool({kOutputNameReason, error});
        return;
    }
    m_plan = PlanConversion(m_toolDir, now, m_captured, m_source, m_reserved,
                            {entry.details.seconds, entry.details.hasSound()});
    if (!m_plan.steps.isEmpty())
        m_plan.steps << OutputCheckStep(m_toolDir, m_plan.finalFile);
    m_stepStates.assign(size_t(m_plan.steps.size()), StepState::Waiting);
    m_startsAfresh.assign(size_t(m_plan.steps.size()), false);
    setEntryStatus(SourceStatus::Converting);
    emit fileStarted(m_shownSource, m_reserved);
    if (m_plan.steps.isEmpty()) {
        finishFile(false, {kToolNotStartedReason, QStringLiteral("no encoder makes this output type")});
        return;
    }
    startReadySteps();
}

// The file's place in the batch: the files after it that the batch will convert, as the queue holds
// them now, count; so do their lengths.
void ConversionBatch::startMeasuring(const SourceEntry &entry)
{
    int after = 0;
    double secondsAfter = 0;
    for (const SourceEntry &later : m_queue.entries()) {
        if (later.id <= entry.id || isConvertedAlready(later))
            continue;
        ++after;
        if (secondsAfter >= 0)
            secondsAfter = later.details.seconds > 0 ? secondsAfter + later.details.seconds : -1;
    }
    ++m_fileNumber;
    m_meter.startFile(m_fileNumber, m_fileNumber + after, entry.details.seconds, secondsAfter,
                      m_clock.elapsed());
    m_lastProgressMs = -1;
}

// What the encoder prints while the batch is paused or stopped is dropped: it would paint over what
// the status line says then.
void ConversionBatch::encoderRead(QByteArrayView chunk)
{
    if (m_stopping || m_paused)
        return;
    if (const auto percent = m_progress.feed(chunk);
        percent && *percent != std::exchange(m_percent, *percent)) {
        emit progressChanged(*percent);
        m_queue.setProgress(m_currentId, *percent);
    }
    m_meter.encoderRead(m_percent, m_progress.position());
    const qint64 now = m_clock.elapsed();
    if (m_lastProgressMs >= 0 && now - m_lastProgressMs < kProgressIntervalMs)
        return;
    m_lastProgressMs = now;
    const BatchProgress progress = m_meter.progress(now);
    emit batchProgressed(progress);
    emit statusMessage(BatchProgressText(progress));
}

void ConversionBatch::startReadySteps()

{
    if (m_stopping || m_failedStep >= 0 || holdWhilePaused(&ConversionBatch::startReadySteps))
        return;
    // A step is ready once the earlier steps it waits for are done, so one pass in plan order also
    // reaches the steps that a skipped step makes ready.
    for (qsizetype i = 0; i < m_plan.steps.size(); ++i) {
        if (m_stepStates[size_t(i)] != StepState::Waiting || !isReady(i))
            continue;
        const BatchStep &step = m_plan.steps[i];
        if (isRunning(i))
            continue; // a run ended to be run again is still on its way out
        if (!step.skippedWithout.isEmpty() &&
            (!holdsSomething(step.skippedWithout) || AviHoldsNoSound(step.skippedWithout))) {
            m_stepStates[size_t(i)] = StepState::Done;
        } else if (!step.waited) {
            m_stepStates[size_t(i)] = StepState::Done;
            startSideRun(step);
        } else {
            startStep(i);
        }
    }
    if (m_runs.empty())
        finishFile(true, {});
}

bool ConversionBatch::isReady(qsizetype step) const
{
    const QStringList &reads = m_plan.steps[step].reads;
    for (qsizetype earlier = 0; earlier < step; ++earlier) {
        if (m_stepStates[size_t(earlier)] == StepState::Done)
            continue;
        const BatchStep &writer = m_plan.steps[earlier];
        if (reads.isEmpty() || std::any_of(reads.begin(), reads.end(),
                                           [&writer](const QString &path) { return writer.writes(path); }))
            return false;
    }
    return true;
}

void ConversionBatch::startStep(qsizetype index)
{
    const BatchStep &step = m_plan.steps[index];
    m_stepStates[size_t(index)] = StepState::Running;
    // The muxer adds its track beside those of an existing file: a step run again starts from
    // nothing, unless it adds to what an earlier step wrote. The reserved name stays taken.
    if (m_startsAfresh[size_t(index)] && step.output != m_reserved && !step.reads.contains(step.output))
        removeUnlessSource(step.output);
    m_startsAfresh[size_t(index)] = false;
    if (!step.statusText.isEmpty())
        emit statusMessage(step.statusText);
    auto run = std::make_unique<ToolRun>(step.command, step.priority);
    run->setSilenceLimit(m_silenceLimitMs);
    if (step.reportsProgress)
        connect(run.get(), &ToolRun::chunkRead, this, &ConversionBatch::encoderRead);
    if (step.checksOutput) {
        m_checkReader = OutputFactsReader();
        connect(run.get(), &ToolRun::chunkRead, this,
                [this](QByteArrayView chunk) { m_checkReader.feed(chunk); });
    }
    ToolRun *started = run.get();
    connect(
        started, &ToolRun::finished, this,
        [this, started](const ToolResult &result) { stepFinished(started, result); },
        Qt::QueuedConnection);
    m_runs.push_back({index, std::move(run)});
    emit toolStarted(step.command.text);
    started->start();
}

bool ConversionBatch::isRunning(qsizetype step) const
{
    return std::ranges::any_of(m_runs, [step](const StepRun &run) { return run.step == step; });
}

void ConversionBatch::stepFinished(ToolRun *ended, const ToolResult &result)
{
    const auto running =
        std::ranges::find_if(m_runs, [ended](const StepRun &run) { return run.run.get() == ended; });
    if (running == m_runs.end())
        return;
    const qsizetype index = running->step;
    const bool discarded = running->discarded;
    const std::unique_ptr<ToolRun> run = std::move(running->run);
    m_runs.erase(running);
    m_transcripts << ToolTranscript(run->command(), result);
    if (m_stopping) {
        finishBatchWhenIdle();
        return;
    }
    if (discarded) {
        // Its step waits to run again, now that this run is gone.
        if (m_failedStep < 0)
            startReadySteps();
        else if (m_runs.empty())
            finishFile(false, m_failure);
        return;
    }
    if (m_failedStep >= 0) {
        // Ended because a step beside it failed: the file is given up once the last one is gone.
        m_stepStates[size_t(index)] = StepState::Ended;
        if (m_runs.empty())
            finishFile(false, m_failure);
        return;
    }
    const BatchStep &step = m_plan.steps[index];
    if (step.checksOutput) {
        const FileFailure failure = checkFailure(result, step);
        if (!failure.reason.isEmpty()) {
            failStep(index, failure);
            return;
        }
        m_stepStates[size_t(index)] = StepState::Done;
        startReadySteps();
        return;
    }
    if (retryWithoutLavfDemuxer(index, result))
        return;
    const bool outputMissing =
        !step.output.isEmpty() && !step.outputMayBeEmpty && !holdsSomething(step.output);
    if (!result.succeeded() || outputMissing) {
        failStep(index, ToolFailure(result, step.command, step.output));
        return;
    }
    // The encoder says nothing when its writes fail and ends as if all went well. A volume left
    // full is not proof of that by itself (the output may just fit): what the tool printed must
    // show it, and the output's length is checked against the source's at the end.
    const QString folder = QFileInfo(step.output).absolutePath();
    const qint64 left = step.output.isEmpty() ? -1 : BytesLeftForWriting(folder);
    if (left >= 0 && left < kFullVolumeMargin &&
        ToolSaysOutputIsCutShort(result.lastOutput, QFileInfo(step.output).size())) {
        failStep(index, {kVolumeFullReason,
                         QStringLiteral("the volume of %1 is full: %2 is cut short")
                             .arg(QDir::toNativeSeparators(folder), QFileInfo(step.output).fileName())});
        return;
    }
    if (!step.replaces.isEmpty()) {
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(step.output).toStdString(),
                                QFile::encodeName(step.replaces).toStdString(), error);
        if (error) {
            failStep(index, {kOutputNameReason,
                             QStringLiteral("could not replace %1: %2")
                                 .arg(step.replaces, QString::fromStdString(error.message()))});
            return;
        }
    }
    m_stepStates[size_t(index)] = StepState::Done;
    startReadySteps();
}

// The file has failed: the steps running beside the failed one are ended, and the file is given up
// once they are gone.
void ConversionBatch::failStep(qsizetype index, const FileFailure &failure)
{
    m_stepStates[size_t(index)] = StepState::Ended;
    m_failedStep = index;
    m_failure = failure;
    for (const StepRun &running : m_runs)
        running.run->end();
    if (m_runs.empty())
        finishFile(false, failure);
}

// What a failed file's steps left that is broken: the output of the failed step and of every step
// ended unfinished, and what steps after the failed one made, which they would not have made had
// they waited for it. What earlier steps made stays for the user.
bool ConversionBatch::isBroken(qsizetype index) const
{
    const QString &output = m_plan.steps[index].output;
    if (output.isEmpty())
        return false;
    const bool brokenHere = index >= m_failedStep || m_stepStates[size_t(index)] == StepState::Ended;
    if (!brokenHere || m_stepStates[size_t(index)] == StepState::Waiting)
        return false;
    for (qsizetype earlier = 0; earlier < m_failedStep; ++earlier)
        if (m_stepStates[size_t(earlier)] == StepState::Done && m_plan.steps[earlier].writes(output))
            return false;
    return true;
}

// Some old Windows Media files make the encoder crash, write no picture, or a picture that plays for
// a fraction of the sound, under the demuxer every line asks for; its own demuxer reads them. One
// more run without it, for the encoder and for the runs that follow its demuxer (the MP4 types'
// sound, which may also be the run that crashed), and for what was made from them.
bool ConversionBatch::retryWithoutLavfDemuxer(qsizetype index, const ToolResult &result)
{
    const BatchStep &step = m_plan.steps[index];
    if ((!step.reportsProgress && !step.followsEncoderDemuxer) || m_retriedWithoutLavf || !result.started)
        return false;
    const double videoSeconds = step.reportsProgress ? EncoderVideoSeconds(result.lastOutput) : -1;
    const bool shortPicture =
        videoSeconds >= 0 && !ShortOutputReason(m_expected.sourceSeconds, videoSeconds).isEmpty();
    const bool noPicture = step.reportsProgress && EncoderWroteNoVideo(result.lastOutput);
    if (!result.crashed && !noPicture && !shortPicture)
        return false;
    if (!WithoutLavfDemuxer(step.command))
        return false;
    m_retriedWithoutLavf = true;
    const QString what = result.crashed ? QStringLiteral("crashed")
                         : noPicture
                             ? QStringLiteral("wrote no picture")
                             : QStringLiteral("wrote %1 s of picture").arg(videoSeconds, 0, 'f', 1);
    emit notice(QStringLiteral("%1: the %2 %3 under -demuxer lavf; trying once more without it")
                    .arg(m_shownSource,
                         step.reportsProgress ? QStringLiteral("encoder") : QStringLiteral("sound run"),
                         what));
    m_stepStates[size_t(index)] = StepState::Waiting;
    for (qsizetype i = 0; i < m_plan.steps.size(); ++i) {
        BatchStep &again = m_plan.steps[i];
        if (!again.reportsProgress && !again.followsEncoderDemuxer)
            continue;
        if (const std::optional<ToolCommand> without = WithoutLavfDemuxer(again.command))
            again.command = *without;
        runAgain(i);
    }
    startReadySteps();
    return true;
}

// The step and every step that read what it made run once more: a running one is ended first.
void ConversionBatch::runAgain(qsizetype index)
{
    if (m_plan.steps[index].reportsProgress) {
        m_progress = ProgressReader();
        m_meter.restartFile();
    }
    for (StepRun &running : m_runs) {
        if (running.step == index && !running.discarded) {
            running.discarded = true;
            disconnect(running.run.get(), &ToolRun::chunkRead, this, nullptr);
            running.run->end();
        }
    }
    m_stepStates[size_t(index)] = StepState::Waiting;
    m_startsAfresh[size_t(index)] = true;
    const BatchStep &step = m_plan.steps[index];
    for (qsizetype later = index + 1; later < m_plan.steps.size(); ++later) {
        const QStringList &reads = m_plan.steps[later].reads;
        if (m_stepStates[size_t(later)] != StepState::Waiting &&
            std::ranges::any_of(reads, [&step](const QString &path) { return step.writes(path); }))
            runAgain(later);
    }
}

FileFailure ConversionBatch::checkFailure(const ToolResult &result, const BatchStep &step)
{
    m_checkReader.finish();
    if (!result.succeeded()) {
        FileFailure failure = ToolFailure(result, step.command, {});
        if (result.started && !result.crashed && !result.silent)
            failure.reason = kOutputUnreadableReason; // the file is not one a player could open
        return failure;
    }
    return JudgeOutput(m_checkReader.facts(), m_expected);
}

void ConversionBatch::startSideRun(const BatchStep &step)
{
    auto run = std::make_unique<ToolRun>(step.command, step.priority);
    run->setSilenceLimit(m_silenceLimitMs);
    ToolRun *started = run.get();
    connect(
        started, &ToolRun::finished, this,
        [this, started](const ToolResult &result) { sideRunFinished(started, result); },
        Qt::QueuedConnection);
    m_sideRuns.push_back({std::move(run), m_shownSource, step.output, m_plan.finalFile});
    emit toolStarted(step.command.text);
    started->start();
}

void ConversionBatch::sideRunFinished(ToolRun *ended, const ToolResult &result)
{
    const auto side =
        std::ranges::find_if(m_sideRuns, [ended](const SideRun &run) { return run.run.get() == ended; });
    if (side == m_sideRuns.end())
        return;
    const SideRun finished = std::move(*side);
    m_sideRuns.erase(side);
    // A thumbnail of a file that is gone meanwhile (it failed its last check) goes with it; the
    // file's failure says enough.
    if (!QFileInfo::exists(finished.describes)) {
        removeUnlessSource(finished.output);
    } else if (!finished.output.isEmpty() && (!result.succeeded() || !holdsSomething(finished.output))) {
        // Half a picture is no thumbnail: what a failed or stopped run left goes.
        removeUnlessSource(finished.output);
        if (!m_stopping) {
            const FileFailure failure = ToolFailure(result, finished.run->command(), finished.output);
            emit sideStepFailed(finished.source, failure.reason + QStringLiteral(": ") +
                                                     failure.details.section(QLatin1Char('\n'), 0, 0));
        }
    }
    if (m_queueDone || m_stopping)
        finishBatchWhenIdle();
}

void ConversionBatch::removeUnlessSource(const QString &path) const
{
    if (!path.isEmpty() && !samePath(path, m_source))
        QFile::remove(path);
}

// A stopped file is not a converted file: what its tools wrote, whole or not, goes, as it would
// had the file failed; the source is never touched.
void ConversionBatch::discardStoppedFile()
{
    if (m_currentId == 0)
        return;
    for (const BatchStep &step : std::as_const(m_plan.steps))
        removeUnlessSource(step.output); // its thumbnail too, made beside it or not
    for (const QStringList *paths : {&m_plan.intermediates, &m_plan.scratch})
        for (const QString &path : *paths)
            removeUnlessSource(path);
    removeUnlessSource(m_plan.finalFile);
    removeUnlessSource(m_reserved);
    m_currentId = 0;
}

void ConversionBatch::finishFile(bool succeeded, const FileFailure &failure)
{
    if (succeeded) {
        // The final file is there and holds something: only now do the intermediates go.
        for (const QString &path : std::as_const(m_plan.intermediates))
            removeUnlessSource(path);
    } else if (m_failedStep >= 0) {
        for (qsizetype step = 0; step < m_plan.steps.size(); ++step)
            if (isBroken(step))
                removeUnlessSource(m_plan.steps[step].output);

        // A final file that did not hold up when read back is no output either, nor is what it
        // was made from.
        if (m_plan.steps[m_failedStep].checksOutput) {
            removeUnlessSource(m_plan.finalFile);
            for (const QString &path : std::as_const(m_plan.intermediates))
                removeUnlessSource(path);
            // The thumbnail too; one still being made goes when its tool ends.
            for (const BatchStep &step : std::as_const(m_plan.steps))
                if (!step.waited)
                    removeUnlessSource(step.output);
        }
    } else {
        removeUnlessSource(m_reserved); // failed before any tool wrote into it
    }
    for (const QString &path : std::as_const(m_plan.scratch))
        removeUnlessSource(path);

    const QString outcome = succeeded ? kFinishedText : kFailedText;
    emit progressChanged(0);
    emit statusMessage(outcome);
    m_meter.finishFile(m_clock.elapsed());
    ++(succeeded ? m_succeeded : m_failed);
    // The details: why, then every tool the file ran, as it ended.
    FileFailure told = failure;
    if (!succeeded && !m_transcripts.isEmpty()) {
        const QString runs = m_transcripts.join(QStringLiteral("\n\n"));
        told.details = told.details.isEmpty() ? runs : told.details + QStringLiteral("\n\n") + runs;
    }

    if (succeeded) {
        setEntryStatus(SourceStatus::Done, {}, m_plan.finalFile);
        m_queue.setConvertedWith(m_currentId, ChoiceKey(m_fileType, m_captured));
    } else
        setEntryStatus(SourceStatus::Failed, told);
    emit fileFinished(m_shownSource, succeeded, succeeded ? m_plan.finalFile : QString(), told.reason,
                      told.details);
    m_lastId = std::exchange(m_currentId, 0);
    QMetaObject::invokeMethod(this, &ConversionBatch::nextFile, Qt::QueuedConnection);
}

void ConversionBatch::finishBatchWhenIdle()
{
    if (!m_running || !m_runs.empty() || !m_sideRuns.empty())
        return; // the end of the last tool comes back here
    const bool stopped = m_stopping;
    if (stopped)
        discardStoppedFile();
    m_running = false;
    m_stopping = false;
    m_paused = false;
    m_resumeWith = nullptr;
    emit statusMessage(BatchSummaryText(stopped, m_succeeded, m_failed));
    emit batchFinished(stopped);
}

void ConversionBatch::setEntryStatus(SourceStatus status, const FileFailure &failure,
                                     const QString &outputFile)
{
    m_queue.setStatus(m_currentId, status, failure.reason, outputFile, failure.details);
}
