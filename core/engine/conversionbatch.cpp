#include "engine/conversionbatch.h"

#include "engine/filefailure.h"
#include "engine/filepreparation.h"
#include "queue/sourcequeue.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTime>

namespace {

bool samePath(const QString &a, const QString &b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return a == b || (!canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath());
}

} // namespace

std::unique_ptr<ToolRun> LaunchTool(const ToolCommand &command, ToolPriority priority)
{
    return std::make_unique<ToolRun>(command, priority);
}

ConversionBatch::ConversionBatch(SourceQueue &queue, QString toolDir, OutputDirSource outputDir,
                                 ToolLauncher launcher, QObject *parent)
    : QObject(parent), m_queue(queue), m_toolDir(std::move(toolDir)), m_outputDir(std::move(outputDir)),
      m_launch(launcher ? std::move(launcher) : LaunchTool)
{
    m_sideRunGrace.setSingleShot(true);
    m_sideRunGrace.setInterval(kSideRunGraceMs);
    connect(&m_sideRunGrace, &QTimer::timeout, this, [this] {
        for (const SideRun &side : m_sideRuns)
            side.run->end();
    });
    // A file waits for its own probe only: the first files convert while the later ones are probed.
    connect(&m_queue, &SourceQueue::probeEnded, this, [this] {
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
    std::vector<std::pair<QString, QString>> unfinished;
    for (const SideRun &side : m_sideRuns)
        if (side.run->isRunning())
            unfinished.emplace_back(side.output, side.sourcePath);
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
        file->runs.clear();
    m_sideRuns.clear();
    for (const auto &[path, source] : unfinished)
        removeUnlessSource(path, source);
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
        if (!file->finished) {
            for (const QString &path : file->job->stopped().remove)
                removeUnlessSource(path, file->source);
            m_journal.end(file->id);
        }
}

void ConversionBatch::chooseForNextFiles(const OutputChoice &choice)
{
    if (m_running)
        m_changedSinceStart = choice;
}

bool ConversionBatch::OnStart(const OutputChoice &choice)
{
    if (m_running)
        return false;
    if (m_queue.count() < 1) {
        emit stageChanged(BatchStage::NoFiles);
        return false;
    }
    if (std::ranges::all_of(m_queue.entries(), [&choice](const SourceEntry &entry) {
            return IsConvertedWith(entry, choice);
        })) {
        emit stageChanged(BatchStage::AllConverted);
        return false;
    }
    emit stageChanged(BatchStage::Starting);
    m_choice = choice;
    m_changedSinceStart.reset();
    m_running = true;
    m_paused = false;
    m_stopping = false;
    m_queueDone = false;
    m_lastId = 0;
    m_inFlight.clear();
    m_shownPercent = 0;
    m_fileNumber = 0;
    m_succeeded = 0;
    m_failed = 0;
    m_warned = 0;
    m_meter.reset();
    m_clock.start();
    emit stageChanged(BatchStage::StartHint);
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
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight) {
        file->job->setHeld(true);
        if (!file->finished)
            m_queue.setPaused(file->id, true);
    }
    emit stageChanged(BatchStage::Paused);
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
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight) {
        file->job->setHeld(false);
        if (!file->finished)
            m_queue.setPaused(file->id, false);
    }
    emit stageChanged(BatchStage::Continuing);
    QMetaObject::invokeMethod(this, &ConversionBatch::resumeAfterPause, Qt::QueuedConnection);
    return true;
}

void ConversionBatch::OnStop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    const bool wasPaused = std::exchange(m_paused, false);
    m_waitingForProbes = false;
    // A run beside the batch (a converted file's thumbnail) belongs to a file that is done: it
    // runs to its end, which the batch's end waits for. Paused with the rest, it goes on now.
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
        for (const auto &[run, tool] : file->runs)
            tool->end();
    if (wasPaused)
        for (const SideRun &side : m_sideRuns)
            side.run->resume();
    // One that takes longer than a thumbnail should is cut short, and its file told of.
    if (!m_sideRuns.empty())
        m_sideRunGrace.start();
    std::vector<quint64> stopped;
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
        if (!file->finished && !file->stopped)
            stopped.push_back(file->id);
    for (const quint64 id : stopped) {
        FileInFlight *file = fileOf(id);
        file->stopped = true;
        FileOutcome outcome;
        outcome.kind = OutcomeKind::Stopped;
        m_queue.setOutcome(id, outcome);
        emit fileFinished(id, outcome);
    }
    m_shownPercent = 0;
    emit progressChanged(0);
    emit stageChanged(BatchStage::Stopped);
    finishBatchWhenIdle();
}

std::vector<ToolRun *> ConversionBatch::runningTools() const
{
    std::vector<ToolRun *> tools;
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
        for (const auto &[run, tool] : file->runs)
            tools.push_back(tool.get());
    for (const SideRun &side : m_sideRuns)
        tools.push_back(side.run.get());
    return tools;
}

ConversionBatch::FileInFlight *ConversionBatch::fileOf(quint64 id) const
{
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
        if (file->id == id && !file->finished)
            return file.get();
    return nullptr;
}

int ConversionBatch::activeJobCount() const
{
    return int(std::ranges::count_if(m_inFlight, [](const auto &file) { return !file->finished; }));
}

// Between tools, a paused batch holds: what waited goes on once it continues.
void ConversionBatch::resumeAfterPause()
{
    if (!m_running || m_stopping || m_paused)
        return;
    std::vector<quint64> held;
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
        if (!file->finished && file->runs.empty())
            held.push_back(file->id);
    for (const quint64 id : held)
        if (FileInFlight *file = fileOf(id))
            carryOut(*file, file->job->resume());
    nextFile();
}

void ConversionBatch::nextFile()
{
    std::erase_if(m_inFlight, [](const std::unique_ptr<FileInFlight> &file) { return file->finished; });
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

OutputChoice ConversionBatch::fileChoice() const
{
    return m_changedSinceStart ? ChoiceForNextFile(m_choice, *m_changedSinceStart) : m_choice;
}

bool ConversionBatch::isConvertedAlready(const SourceEntry &entry) const
{
    return IsConvertedWith(entry, fileChoice());
}

bool IsConvertedWith(const SourceEntry &entry, const OutputChoice &choice)
{
    return IsConverted(entry.status) && !entry.convertedWith.isEmpty() &&
           entry.convertedWith == ChoiceKey(choice) && OutputStillStands(entry);
}

void ConversionBatch::startFile(const SourceEntry &entry)
{
    m_lastId = entry.id;
    m_inFlight.push_back(std::make_unique<FileInFlight>());
    FileInFlight &file = *m_inFlight.back();
    file.id = entry.id;
    file.source = entry.path;
    file.shownSource = entry.shownPath;
    file.choice = fileChoice();
    file.seconds = ConvertedSeconds(entry);
    file.progress = ProgressReader(file.seconds);
    startMeasuring(file, entry);
    file.pipeFolder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zepora-pipes-XXXXXX"));
    const QString pipeFolder = file.pipeFolder->isValid() ? file.pipeFolder->path() : QString();
    PreparedFile prepared = PrepareFile(
        entry, file.choice,
        {m_toolDir, m_outputDir(), pipeFolder, QTime::currentTime(), QThread::idealThreadCount()}, m_disk);
    const QString reserved = prepared.reserved;
    if (!prepared.refusal.failed()) {
        QStringList written = PathsWritten(prepared.plan);
        written.removeIf([&file](const QString &path) { return samePath(path, file.source); });
        m_journal.begin(file.id, written, reserved, pipeFolder);
    }
    file.job = std::make_unique<FileJob>(std::move(prepared), m_disk);
    m_queue.setStatus(file.id, SourceStatus::Converting);
    emit fileStarted(file.id, reserved);
    carryOut(file, file.job->begin());
}

// The file's place in the batch: the files after it that the batch will convert, as the queue holds
// them now, count; so do their lengths.
void ConversionBatch::startMeasuring(FileInFlight &file, const SourceEntry &entry)
{
    int after = 0;
    double secondsAfter = 0;
    for (const SourceEntry &later : m_queue.entries()) {
        if (later.id <= entry.id || isConvertedAlready(later))
            continue;
        ++after;
        if (secondsAfter >= 0)
            secondsAfter = ConvertedSeconds(later) > 0 ? secondsAfter + ConvertedSeconds(later) : -1;
    }
    file.number = ++m_fileNumber;
    m_meter.startFile(file.number, file.number + after, file.seconds, secondsAfter, m_clock.elapsed());
    m_lastProgressMs = -1;
}

// What the job decided, done: pipes made and files renamed, runs ended, files removed, steps
// launched, the file finished.
void ConversionBatch::carryOut(FileInFlight &file, JobDecision decision)
{
    decision = SettleDiskChanges(*file.job, std::move(decision), m_disk);
    // A file that ran out of room is about to free what it wrote: the files beside it are told.
    if (!decision.volumeFilledIn.isEmpty())
        for (const std::unique_ptr<FileInFlight> &other : m_inFlight)
            if (other.get() != &file && other->job && !other->finished)
                other->job->volumeFilledBeside(decision.volumeFilledIn);
    for (const int run : decision.discard) {
        if (const auto found = file.runs.find(run); found != file.runs.end()) {
            // What a run ended to be run again prints no longer moves the bar.
            disconnect(found->second.get(), &ToolRun::chunkRead, this, nullptr);
            found->second->end();
        }
    }
    for (const int run : decision.end)
        if (const auto found = file.runs.find(run); found != file.runs.end())
            found->second->end();
    if (decision.encoderRestarts) {
        file.progress = ProgressReader(file.seconds);
        m_meter.restartFile(file.number);
    }
    if (!decision.notice.isEmpty())
        emit notice(file.shownSource + QStringLiteral(": ") + decision.notice);
    for (const FileRename &kept : decision.keep)
        if (!m_disk.replace(kept.from, kept.to).isEmpty())
            removeUnlessSource(kept.removeIfRefused, file.source);
    for (const QString &path : std::as_const(decision.remove))
        removeUnlessSource(path, file.source);
    for (const StepLaunch &step : decision.start) {
        // Stopped while an earlier one of these started (by whoever heard of its start): nothing
        // more starts. A pipe's reader started after its writer was ended would wait for ever.
        if (m_stopping)
            break;
        if (step.beside)
            startSideRun(file, file.job->plan().steps[step.step]);
        else
            launch(file, step);
    }
    if (decision.outcome)
        finishFile(file, std::move(*decision.outcome));
}

void ConversionBatch::launch(FileInFlight &file, const StepLaunch &launch)
{
    const BatchStep &step = file.job->plan().steps[launch.step];
    // The encoder's stage shows with its first output: until then the status line keeps what it
    // said (Start's hint). A step that runs beside the encoder (the MP4 types' sound) leaves the
    // status line to it.
    if (step.stage && step.reportsProgress)
        file.stageOnOutput = step.stage;
    else if (step.stage && file.job->encodingDone())
        emit stageChanged(*step.stage);
    std::unique_ptr<ToolRun> run = m_launch(step.command, step.priority);
    run->setSilenceLimit(m_silenceLimitMs);
    const quint64 id = file.id;
    const int number = launch.run;
    if (step.reportsProgress) {
        // A second pass reads its positions from the start again.
        file.progress = ProgressReader(file.seconds);
        connect(run.get(), &ToolRun::chunkRead, this,
                [this, id, from = step.progressFrom, share = step.progressShare](QByteArrayView chunk) {
                    encoderRead(id, chunk, from, share);
                });
    }
    if (step.checksOutput) {
        file.checks[number] = OutputFactsReader();
        connect(run.get(), &ToolRun::chunkRead, this, [this, id, number](QByteArrayView chunk) {
            if (FileInFlight *checked = fileOf(id))
                checked->checks[number].feed(chunk);
        });
    }
    if (step.measuresSource) {
        file.measures[number] = SourceMeasureReader();
        connect(run.get(), &ToolRun::chunkRead, this, [this, id, number](QByteArrayView chunk) {
            if (FileInFlight *measured = fileOf(id))
                measured->measures[number].feed(chunk);
        });
    }
    connect(
        run.get(), &ToolRun::finished, this,
        [this, id, number](const ToolResult &result) { runFinished(id, number, result); },
        Qt::QueuedConnection);
    ToolRun *started = run.get();
    file.runs[number] = std::move(run);
    emit toolStarted(step.command.text);
    if (m_stopping) {
        // Stopped by whoever heard of this start: the tool never runs, and the batch ends once the
        // others have.
        file.runs.erase(number);
        QMetaObject::invokeMethod(this, &ConversionBatch::finishBatchWhenIdle, Qt::QueuedConnection);
        return;
    }
    started->start();
}

void ConversionBatch::runFinished(quint64 id, int run, const ToolResult &result)
{
    FileInFlight *found = fileOf(id);
    if (!found)
        return;
    FileInFlight &file = *found;
    const auto ended = file.runs.find(run);
    if (ended == file.runs.end())
        return;
    const std::unique_ptr<ToolRun> tool = std::move(ended->second);
    file.runs.erase(ended);
    OutputFacts checked;
    if (const auto check = file.checks.find(run); check != file.checks.end()) {
        check->second.finish();
        checked = check->second.facts();
        file.checks.erase(check);
    }
    SourceMeasure measured;
    if (const auto measure = file.measures.find(run); measure != file.measures.end()) {
        measure->second.finish();
        measured = measure->second.measure();
        file.measures.erase(measure);
    }
    if (m_stopping) {
        file.job->runEndedWhileStopping(run, result);
        finishBatchWhenIdle();
        return;
    }
    carryOut(file, file.job->stepEnded(run, result, checked, measured));
}

// The bar shows the oldest file that converts.
void ConversionBatch::showPercent()
{
    const auto oldest = std::ranges::find_if(m_inFlight, [](const auto &file) { return !file->finished; });
    const int percent = oldest == m_inFlight.end() ? 0 : (*oldest)->percent;
    if (percent != std::exchange(m_shownPercent, percent))
        emit progressChanged(percent);
}

// What the encoder prints while the batch is paused or stopped is dropped: it would paint over what
// the status line says then.
void ConversionBatch::encoderRead(quint64 id, QByteArrayView chunk, double from, double share)
{
    FileInFlight *file = fileOf(id);
    if (m_stopping || m_paused || !file)
        return;
    if (file->stageOnOutput)
        emit stageChanged(*std::exchange(file->stageOnOutput, std::nullopt));
    std::optional<int> percent = file->progress.feed(chunk);
    if (percent)
        percent = int(from * 100 + share * *percent);
    if (percent && *percent != std::exchange(file->percent, *percent)) {
        showPercent();
        emit fileProgressed(file->id, *percent);
        m_queue.setProgress(file->id, *percent);
    }
    // A pass covers its part of the file's length as it does of the bar.
    EncoderPosition position = file->progress.position();
    if (position.seconds && file->seconds > 0)
        position.seconds = from * file->seconds + share * std::min(*position.seconds, file->seconds);
    m_meter.encoderRead(file->number, file->percent, position);
    const qint64 now = m_clock.elapsed();
    if (m_lastProgressMs >= 0 && now - m_lastProgressMs < kProgressIntervalMs)
        return;
    m_lastProgressMs = now;
    emit batchProgressed(m_meter.progress(now));
}

void ConversionBatch::startSideRun(const FileInFlight &file, const BatchStep &step)
{
    std::unique_ptr<ToolRun> run = m_launch(step.command, step.priority);
    run->setSilenceLimit(m_silenceLimitMs);
    ToolRun *started = run.get();
    connect(
        started, &ToolRun::finished, this,
        [this, started](const ToolResult &result) { sideRunFinished(started, result); },
        Qt::QueuedConnection);
    m_sideRuns.push_back({std::move(run), file.id, file.source, step.output, file.job->plan().finalFile});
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
    const FileJob::SideVerdict verdict =
        FileJob::judgeSideRun(result, QFileInfo::exists(finished.describes),
                              m_disk.holdsSomething(finished.output));
    if (verdict.remove)
        removeUnlessSource(finished.output, finished.sourcePath);
    if (verdict.tell) {
        const FileFailure failure = ToolFailure(result, finished.run->command(), finished.output);
        emit sideStepFailed(finished.id, failure.kind, failure.details.section(QLatin1Char('\n'), 0, 0));
    }
    if (m_queueDone || m_stopping)
        finishBatchWhenIdle();
}

void ConversionBatch::removeUnlessSource(const QString &path, const QString &source)
{
    if (!path.isEmpty() && !samePath(path, source))
        QFile::remove(path);
}

void ConversionBatch::finishFile(FileInFlight &file, FileOutcome outcome)
{
    file.finished = true;
    const bool converted = outcome.converted();
    showPercent();
    emit stageChanged(converted ? BatchStage::FileConverted : BatchStage::FileFailed);
    m_meter.finishFile(file.number, m_clock.elapsed());
    ++(outcome.kind == OutcomeKind::ConvertedWithWarning ? m_warned : converted ? m_succeeded : m_failed);
    if (converted)
        outcome.convertedWith = ChoiceKey(file.choice);
    m_queue.setOutcome(file.id, outcome);
    m_journal.end(file.id); // what a failed file left is gone already
    emit fileFinished(file.id, outcome);
    QMetaObject::invokeMethod(this, &ConversionBatch::nextFile, Qt::QueuedConnection);
}

void ConversionBatch::finishBatchWhenIdle()
{
    if (!m_running || !m_sideRuns.empty())
        return; // the end of the last tool comes back here
    for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
        if (!file->runs.empty() || (!file->finished && !m_stopping))
            return;
    const bool stopped = m_stopping;
    m_sideRunGrace.stop();
    if (stopped)
        for (const std::unique_ptr<FileInFlight> &file : m_inFlight)
            if (!file->finished) {
                for (const QString &path : file->job->stopped().remove)
                    removeUnlessSource(path, file->source);
                m_journal.end(file->id);
                file->finished = true;
            }
    m_inFlight.clear();
    m_running = false;
    m_stopping = false;
    m_paused = false;
    emit batchFinished({stopped, m_succeeded, m_failed, m_warned});
}
