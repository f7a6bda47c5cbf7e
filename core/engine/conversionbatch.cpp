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
    // A file waits for its own probe only: the first files convert while the later ones are probed.
    const auto probeEnded = [this] {
        if (!m_waitingForProbes)
            return;
        m_waitingForProbes = false;
        nextFile();
    };
    connect(&m_queue, &SourceQueue::probeEnded, this, probeEnded);
    connect(&m_queue, &SourceQueue::probesFinished, this, probeEnded);
}

ConversionBatch::~ConversionBatch()
{
    if (!m_running)
        return;
    // Closing the window or ending the program mid-batch stops it: the tools end with their runs,
    // and what they wrote for the current file goes, as after Stop.
    std::vector<std::pair<QString, QString>> unfinished;
    for (const SideRun &side : m_sideRuns)
        if (side.run->isRunning())
            unfinished.emplace_back(side.output, side.sourcePath);
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        job->runs.clear();
    m_sideRuns.clear();
    for (const auto &[path, source] : unfinished)
        removeUnlessSource(path, source);
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        discardStoppedFile(*job);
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
    m_jobs.clear();
    m_shownPercent = 0;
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
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        if (!job->finished)
            m_queue.setPaused(job->id, true);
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
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        if (!job->finished)
            m_queue.setPaused(job->id, false);
    emit statusMessage(kContinuingText);
    QMetaObject::invokeMethod(this, &ConversionBatch::resumeAfterPause, Qt::QueuedConnection);
    return true;
}

void ConversionBatch::OnStop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_paused = false;
    m_waitingForProbes = false;
    for (ToolRun *tool : runningTools())
        tool->end();
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        if (!job->finished)
            setEntryStatus(*job, SourceStatus::Stopped);
    m_shownPercent = 0;
    emit progressChanged(0);
    emit statusMessage(kStoppedText);
    finishBatchWhenIdle();
}

std::vector<ToolRun *> ConversionBatch::runningTools() const
{
    std::vector<ToolRun *> tools;
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        for (const StepRun &running : job->runs)
            tools.push_back(running.run.get());
    for (const SideRun &side : m_sideRuns)
        tools.push_back(side.run.get());
    return tools;
}

ConversionBatch::FileJob *ConversionBatch::jobOf(quint64 id) const
{
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        if (job->id == id && !job->finished)
            return job.get();
    return nullptr;
}

int ConversionBatch::activeJobCount() const
{
    return int(std::ranges::count_if(m_jobs, [](const auto &job) { return !job->finished; }));
}

// Between tools, a paused batch holds: what waited goes on once it continues.
void ConversionBatch::resumeAfterPause()
{
    if (!m_running || m_stopping || m_paused)
        return;
    std::vector<quint64> held;
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        if (!job->finished && job->runs.empty())
            held.push_back(job->id);
    for (const quint64 id : held)
        if (FileJob *job = jobOf(id))
            startReadySteps(*job);
    nextFile();
}

void ConversionBatch::nextFile()
{
    std::erase_if(m_jobs, [](const std::unique_ptr<FileJob> &job) { return job->finished; });
    if (!m_running || m_stopping || m_paused || m_waitingForProbes)
        return;
    // The queue keeps its entries in the order of their ids: the next file is the first entry
    // after the last one started, whatever was removed meanwhile.
    while (activeJobCount() < m_filesAtOnce) {
        const auto &entries = m_queue.entries();
        const auto next = std::ranges::find_if(entries, [this](const SourceEntry &entry) {
            return entry.id > m_lastId && !isConvertedAlready(entry);
        });
        if (next == entries.end()) {
            m_queueDone = true;
            finishBatchWhenIdle();
            return;
        }
        if (next->probing) {
            m_waitingForProbes = true;
            return;
        }
        startFile(SourceEntry(*next)); // a copy: starting the file changes its entry
        if (!m_running || m_stopping || m_paused)
            return;
    }
}

bool ConversionBatch::isConvertedAlready(const SourceEntry &entry) const
{
    return entry.status == SourceStatus::Done && !entry.convertedWith.isEmpty() &&
           entry.convertedWith == ChoiceKey(m_outputNow().type, m_captured);
}

void ConversionBatch::startFile(const SourceEntry &entry)
{
    m_lastId = entry.id;
    m_jobs.push_back(std::make_unique<FileJob>());
    FileJob &job = *m_jobs.back();
    job.id = entry.id;
    job.source = entry.path;
    job.shownSource = entry.shownPath;
    job.expected = {entry.details.seconds, entry.details.hasSound()};
    startMeasuring(job, entry);
    const OutputNow now = m_outputNow();
    job.type = now.type;
    const QString dir = m_outputDir();
    const auto failBeforeAnyTool = [this, &job](const FileFailure &failure) {
        setEntryStatus(job, SourceStatus::Converting);
        emit fileStarted(job.shownSource, QString());
        finishFile(job, false, failure);
    };
    if (!QFileInfo::exists(job.source)) {
        failBeforeAnyTool({kMissingSourceReason, QStringLiteral("%1 is gone").arg(job.shownSource)});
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
    job.reserved = ReserveOutputFile(dir, now.type, QTime::currentTime(), &error,
                                     m_namingBySource ? job.shownSource : QString());
    if (job.reserved.isEmpty()) {
        failBeforeAnyTool({kOutputNameReason, error});
        return;
    }
    job.plan = PlanConversion(m_toolDir, now, m_captured, job.source, job.reserved,
                              {entry.details.seconds, entry.details.hasSound()});
    if (!job.plan.steps.isEmpty())
        job.plan.steps << OutputCheckStep(m_toolDir, job.plan.finalFile);
    job.stepStates.assign(size_t(job.plan.steps.size()), StepState::Waiting);
    job.startsAfresh.assign(size_t(job.plan.steps.size()), false);
    setEntryStatus(job, SourceStatus::Converting);
    emit fileStarted(job.shownSource, job.reserved);
    if (job.plan.steps.isEmpty()) {
        finishFile(job, false,
                   {kToolNotStartedReason, QStringLiteral("no encoder makes this output type")});
        return;
    }
    startReadySteps(job);
}

// The file's place in the batch: the files after it that the batch will convert, as the queue holds
// them now, count; so do their lengths.
void ConversionBatch::startMeasuring(FileJob &job, const SourceEntry &entry)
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
    job.number = ++m_fileNumber;
    m_meter.startFile(job.number, job.number + after, entry.details.seconds, secondsAfter,
                      m_clock.elapsed());
    m_lastProgressMs = -1;
}

// The bar shows the oldest file that converts.
void ConversionBatch::showPercent()
{
    const auto oldest = std::ranges::find_if(m_jobs, [](const auto &job) { return !job->finished; });
    const int percent = oldest == m_jobs.end() ? 0 : (*oldest)->percent;
    if (percent != std::exchange(m_shownPercent, percent))
        emit progressChanged(percent);
}

// What the encoder prints while the batch is paused or stopped is dropped: it would paint over what
// the status line says then.
void ConversionBatch::encoderRead(quint64 id, QByteArrayView chunk)
{
    FileJob *job = jobOf(id);
    if (m_stopping || m_paused || !job)
        return;
    if (const auto percent = job->progress.feed(chunk);
        percent && *percent != std::exchange(job->percent, *percent)) {
        showPercent();
        emit fileProgressed(job->shownSource, *percent);
        m_queue.setProgress(job->id, *percent);
    }
    m_meter.encoderRead(job->number, job->percent, job->progress.position());
    const qint64 now = m_clock.elapsed();
    if (m_lastProgressMs >= 0 && now - m_lastProgressMs < kProgressIntervalMs)
        return;
    m_lastProgressMs = now;
    const BatchProgress progress = m_meter.progress(now);
    emit batchProgressed(progress);
    emit statusMessage(BatchProgressText(progress));
}

void ConversionBatch::startReadySteps(FileJob &job)
{
    // A paused batch holds here; resumeAfterPause comes back.
    if (m_stopping || m_paused || job.failedStep >= 0)
        return;
    // A step is ready once the earlier steps it waits for are done, so one pass in plan order also
    // reaches the steps that a skipped step makes ready.
    for (qsizetype i = 0; i < job.plan.steps.size(); ++i) {
        if (job.stepStates[size_t(i)] != StepState::Waiting || !isReady(job, i))
            continue;
        const BatchStep &step = job.plan.steps[i];
        if (isRunning(job, i))
            continue; // a run ended to be run again is still on its way out
        if (!step.skippedWithout.isEmpty() &&
            (!holdsSomething(step.skippedWithout) || AviHoldsNoSound(step.skippedWithout))) {
            job.stepStates[size_t(i)] = StepState::Done;
        } else if (!step.waited) {
            job.stepStates[size_t(i)] = StepState::Done;
            startSideRun(job, step);
        } else {
            startStep(job, i);
        }
    }
    if (job.runs.empty())
        finishFile(job, true, {});
}

bool ConversionBatch::isReady(const FileJob &job, qsizetype step) const
{
    const QStringList &reads = job.plan.steps[step].reads;
    for (qsizetype earlier = 0; earlier < step; ++earlier) {
        if (job.stepStates[size_t(earlier)] == StepState::Done)
            continue;
        const BatchStep &writer = job.plan.steps[earlier];
        if (reads.isEmpty() || std::any_of(reads.begin(), reads.end(),
                                           [&writer](const QString &path) { return writer.writes(path); }))
            return false;
    }
    return true;
}

void ConversionBatch::startStep(FileJob &job, qsizetype index)
{
    const BatchStep &step = job.plan.steps[index];
    job.stepStates[size_t(index)] = StepState::Running;
    // The muxer adds its track beside those of an existing file: a step run again starts from
    // nothing, unless it adds to what an earlier step wrote. The reserved name stays taken.
    if (job.startsAfresh[size_t(index)] && step.output != job.reserved && !step.reads.contains(step.output))
        removeUnlessSource(step.output, job.source);
    job.startsAfresh[size_t(index)] = false;
    if (!step.statusText.isEmpty())
        emit statusMessage(step.statusText);
    auto run = std::make_unique<ToolRun>(step.command, step.priority);
    run->setSilenceLimit(m_silenceLimitMs);
    const quint64 id = job.id;
    if (step.reportsProgress)
        connect(run.get(), &ToolRun::chunkRead, this,
                [this, id](QByteArrayView chunk) { encoderRead(id, chunk); });
    if (step.checksOutput) {
        job.checkReader = OutputFactsReader();
        connect(run.get(), &ToolRun::chunkRead, this, [this, id](QByteArrayView chunk) {
            if (FileJob *checked = jobOf(id))
                checked->checkReader.feed(chunk);
        });
    }
    ToolRun *started = run.get();
    connect(
        started, &ToolRun::finished, this,
        [this, id, started](const ToolResult &result) { stepFinished(id, started, result); },
        Qt::QueuedConnection);
    job.runs.push_back({index, std::move(run)});
    emit toolStarted(step.command.text);
    started->start();
}

bool ConversionBatch::isRunning(const FileJob &job, qsizetype step)
{
    return std::ranges::any_of(job.runs, [step](const StepRun &run) { return run.step == step; });
}

void ConversionBatch::stepFinished(quint64 id, ToolRun *ended, const ToolResult &result)
{
    FileJob *found = jobOf(id);
    if (!found)
        return;
    FileJob &job = *found;
    const auto running =
        std::ranges::find_if(job.runs, [ended](const StepRun &run) { return run.run.get() == ended; });
    if (running == job.runs.end())
        return;
    const qsizetype index = running->step;
    const bool discarded = running->discarded;
    const std::unique_ptr<ToolRun> run = std::move(running->run);
    job.runs.erase(running);
    job.transcripts << ToolTranscript(run->command(), result);
    if (m_stopping) {
        finishBatchWhenIdle();
        return;
    }
    if (discarded) {
        // Its step waits to run again, now that this run is gone.
        if (job.failedStep < 0)
            startReadySteps(job);
        else if (job.runs.empty())
            finishFile(job, false, job.failure);
        return;
    }
    if (job.failedStep >= 0) {
        // Ended because a step beside it failed: the file is given up once the last one is gone.
        job.stepStates[size_t(index)] = StepState::Ended;
        if (job.runs.empty())
            finishFile(job, false, job.failure);
        return;
    }
    const BatchStep &step = job.plan.steps[index];
    if (step.checksOutput) {
        const FileFailure failure = checkFailure(job, result, step);
        if (!failure.reason.isEmpty()) {
            failStep(job, index, failure);
            return;
        }
        job.stepStates[size_t(index)] = StepState::Done;
        startReadySteps(job);
        return;
    }
    if (retryWithoutLavfDemuxer(job, index, result))
        return;
    const bool outputMissing =
        !step.output.isEmpty() && !step.outputMayBeEmpty && !holdsSomething(step.output);
    if (!result.succeeded() || outputMissing) {
        failStep(job, index, ToolFailure(result, step.command, step.output));
        return;
    }
    // The encoder says nothing when its writes fail and ends as if all went well. A volume left
    // full is not proof of that by itself (the output may just fit): what the tool printed must
    // show it, and the output's length is checked against the source's at the end.
    const QString folder = QFileInfo(step.output).absolutePath();
    const qint64 left = step.output.isEmpty() ? -1 : BytesLeftForWriting(folder);
    if (left >= 0 && left < kFullVolumeMargin &&
        ToolSaysOutputIsCutShort(result.lastOutput, QFileInfo(step.output).size())) {
        failStep(job, index,
                 {kVolumeFullReason,
                  QStringLiteral("the volume of %1 is full: %2 is cut short")
                      .arg(QDir::toNativeSeparators(folder), QFileInfo(step.output).fileName())});
        return;
    }
    if (!step.replaces.isEmpty()) {
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(step.output).toStdString(),
                                QFile::encodeName(step.replaces).toStdString(), error);
        if (error) {
            failStep(job, index,
                     {kOutputNameReason, QStringLiteral("could not replace %1: %2")
                                             .arg(step.replaces, QString::fromStdString(error.message()))});
            return;
        }
    }
    job.stepStates[size_t(index)] = StepState::Done;
    startReadySteps(job);
}

// The file has failed: the steps running beside the failed one are ended, and the file is given up
// once they are gone.
void ConversionBatch::failStep(FileJob &job, qsizetype index, const FileFailure &failure)
{
    job.stepStates[size_t(index)] = StepState::Ended;
    job.failedStep = index;
    job.failure = failure;
    for (const StepRun &running : job.runs)
        running.run->end();
    if (job.runs.empty())
        finishFile(job, false, failure);
}

// What a failed file's steps left that is broken: the output of the failed step and of every step
// ended unfinished, and what steps after the failed one made, which they would not have made had
// they waited for it. What earlier steps made stays for the user.
bool ConversionBatch::isBroken(const FileJob &job, qsizetype index) const
{
    const QString &output = job.plan.steps[index].output;
    if (output.isEmpty())
        return false;
    const StepState state = job.stepStates[size_t(index)];
    const bool brokenHere = index >= job.failedStep || state == StepState::Ended;
    if (!brokenHere || state == StepState::Waiting)
        return false;
    for (qsizetype earlier = 0; earlier < job.failedStep; ++earlier)
        if (job.stepStates[size_t(earlier)] == StepState::Done && job.plan.steps[earlier].writes(output))
            return false;
    return true;
}

// Some old Windows Media files make the encoder crash, write no picture, or a picture that plays for
// a fraction of the sound, under the demuxer every line asks for; its own demuxer reads them. One
// more run without it, for the encoder and for the runs that follow its demuxer (the MP4 types'
// sound, which may also be the run that crashed), and for what was made from them.
bool ConversionBatch::retryWithoutLavfDemuxer(FileJob &job, qsizetype index, const ToolResult &result)
{
    const BatchStep &step = job.plan.steps[index];
    if ((!step.reportsProgress && !step.followsEncoderDemuxer) || job.retriedWithoutLavf ||
        !result.started)
        return false;
    const double videoSeconds = step.reportsProgress ? EncoderVideoSeconds(result.lastOutput) : -1;
    const bool shortPicture =
        videoSeconds >= 0 && !ShortOutputReason(job.expected.sourceSeconds, videoSeconds).isEmpty();
    const bool noPicture = step.reportsProgress && EncoderWroteNoVideo(result.lastOutput);
    if (!result.crashed && !noPicture && !shortPicture)
        return false;
    if (!WithoutLavfDemuxer(step.command))
        return false;
    job.retriedWithoutLavf = true;
    const QString what = result.crashed ? QStringLiteral("crashed")
                         : noPicture
                             ? QStringLiteral("wrote no picture")
                             : QStringLiteral("wrote %1 s of picture").arg(videoSeconds, 0, 'f', 1);
    emit notice(QStringLiteral("%1: the %2 %3 under -demuxer lavf; trying once more without it")
                    .arg(job.shownSource,
                         step.reportsProgress ? QStringLiteral("encoder") : QStringLiteral("sound run"),
                         what));
    job.stepStates[size_t(index)] = StepState::Waiting;
    for (qsizetype i = 0; i < job.plan.steps.size(); ++i) {
        BatchStep &again = job.plan.steps[i];
        if (!again.reportsProgress && !again.followsEncoderDemuxer)
            continue;
        if (const std::optional<ToolCommand> without = WithoutLavfDemuxer(again.command))
            again.command = *without;
        runAgain(job, i);
    }
    startReadySteps(job);
    return true;
}

// The step and every step that read what it made run once more: a running one is ended first.
void ConversionBatch::runAgain(FileJob &job, qsizetype index)
{
    if (job.plan.steps[index].reportsProgress) {
        job.progress = ProgressReader();
        m_meter.restartFile(job.number);
    }
    for (StepRun &running : job.runs) {
        if (running.step == index && !running.discarded) {
            running.discarded = true;
            disconnect(running.run.get(), &ToolRun::chunkRead, this, nullptr);
            running.run->end();
        }
    }
    job.stepStates[size_t(index)] = StepState::Waiting;
    job.startsAfresh[size_t(index)] = true;
    const BatchStep &step = job.plan.steps[index];
    for (qsizetype later = index + 1; later < job.plan.steps.size(); ++later) {
        const QStringList &reads = job.plan.steps[later].reads;
        if (job.stepStates[size_t(later)] != StepState::Waiting &&
            std::ranges::any_of(reads, [&step](const QString &path) { return step.writes(path); }))
            runAgain(job, later);
    }
}

FileFailure ConversionBatch::checkFailure(FileJob &job, const ToolResult &result, const BatchStep &step)
{
    job.checkReader.finish();
    if (!result.succeeded()) {
        FileFailure failure = ToolFailure(result, step.command, {});
        if (result.started && !result.crashed && !result.silent)
            failure.reason = kOutputUnreadableReason; // the file is not one a player could open
        return failure;
    }
    return JudgeOutput(job.checkReader.facts(), job.expected);
}

void ConversionBatch::startSideRun(const FileJob &job, const BatchStep &step)
{
    auto run = std::make_unique<ToolRun>(step.command, step.priority);
    run->setSilenceLimit(m_silenceLimitMs);
    ToolRun *started = run.get();
    connect(
        started, &ToolRun::finished, this,
        [this, started](const ToolResult &result) { sideRunFinished(started, result); },
        Qt::QueuedConnection);
    m_sideRuns.push_back({std::move(run), job.shownSource, job.source, step.output, job.plan.finalFile});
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
        removeUnlessSource(finished.output, finished.sourcePath);
    } else if (!finished.output.isEmpty() && (!result.succeeded() || !holdsSomething(finished.output))) {
        // Half a picture is no thumbnail: what a failed or stopped run left goes.
        removeUnlessSource(finished.output, finished.sourcePath);
        if (!m_stopping) {
            const FileFailure failure = ToolFailure(result, finished.run->command(), finished.output);
            emit sideStepFailed(finished.source, failure.reason,
                                failure.details.section(QLatin1Char('\n'), 0, 0));
        }
    }
    if (m_queueDone || m_stopping)
        finishBatchWhenIdle();
}

void ConversionBatch::removeUnlessSource(const QString &path, const QString &source)
{
    if (!path.isEmpty() && !samePath(path, source))
        QFile::remove(path);
}

// A stopped file is not a converted file: what its tools wrote, whole or not, goes, as it would
// had the file failed; the source is never touched.
void ConversionBatch::discardStoppedFile(FileJob &job)
{
    if (job.finished)
        return;
    for (const BatchStep &step : std::as_const(job.plan.steps))
        removeUnlessSource(step.output, job.source); // its thumbnail too, made beside it or not
    for (const QStringList *paths : {&job.plan.intermediates, &job.plan.scratch})
        for (const QString &path : *paths)
            removeUnlessSource(path, job.source);
    removeUnlessSource(job.plan.finalFile, job.source);
    removeUnlessSource(job.reserved, job.source);
    job.finished = true;
}

void ConversionBatch::finishFile(FileJob &job, bool succeeded, const FileFailure &failure)
{
    const auto remove = [&job](const QString &path) { removeUnlessSource(path, job.source); };
    const ConversionPlan &plan = job.plan;
    if (succeeded) {
        // The final file is there and holds something: only now do the intermediates go.
        std::ranges::for_each(plan.intermediates, remove);
    } else if (job.failedStep >= 0) {
        for (qsizetype step = 0; step < plan.steps.size(); ++step)
            if (isBroken(job, step))
                remove(plan.steps[step].output);

        // A final file that did not hold up when read back is no output either, nor is what it
        // was made from.
        if (plan.steps[job.failedStep].checksOutput) {
            remove(plan.finalFile);
            std::ranges::for_each(plan.intermediates, remove);
            // The thumbnail too; one still being made goes when its tool ends.
            for (const BatchStep &step : plan.steps)
                if (!step.waited)
                    remove(step.output);
        }
    } else {
        remove(job.reserved); // failed before any tool wrote into it
    }
    std::ranges::for_each(plan.scratch, remove);

    job.finished = true;
    const QString outcome = succeeded ? kFinishedText : kFailedText;
    showPercent();
    emit statusMessage(outcome);
    m_meter.finishFile(job.number, m_clock.elapsed());
    ++(succeeded ? m_succeeded : m_failed);
    // The details: why, then every tool the file ran, as it ended.
    FileFailure told = failure;
    if (!succeeded && !job.transcripts.isEmpty()) {
        const QString runs = job.transcripts.join(QStringLiteral("\n\n"));
        told.details = told.details.isEmpty() ? runs : told.details + QStringLiteral("\n\n") + runs;
    }

    if (succeeded) {
        setEntryStatus(job, SourceStatus::Done, {}, plan.finalFile);
        m_queue.setConvertedWith(job.id, ChoiceKey(job.type, m_captured));
    } else
        setEntryStatus(job, SourceStatus::Failed, told);
    emit fileFinished(job.shownSource, succeeded, succeeded ? plan.finalFile : QString(), told.reason,
                      told.details);
    QMetaObject::invokeMethod(this, &ConversionBatch::nextFile, Qt::QueuedConnection);
}

void ConversionBatch::finishBatchWhenIdle()
{
    if (!m_running || !m_sideRuns.empty())
        return; // the end of the last tool comes back here
    for (const std::unique_ptr<FileJob> &job : m_jobs)
        if (!job->runs.empty() || (!job->finished && !m_stopping))
            return;
    const bool stopped = m_stopping;
    if (stopped)
        for (const std::unique_ptr<FileJob> &job : m_jobs)
            discardStoppedFile(*job);
    m_jobs.clear();
    m_running = false;
    m_stopping = false;
    m_paused = false;
    emit statusMessage(BatchSummaryText(stopped, m_succeeded, m_failed));
    emit batchFinished(stopped);
}

void ConversionBatch::setEntryStatus(const FileJob &job, SourceStatus status, const FileFailure &failure,
                                     const QString &outputFile)
{
    m_queue.setStatus(job.id, status, failure.reason, outputFile, failure.details);
}
