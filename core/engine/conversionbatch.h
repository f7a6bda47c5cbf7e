#pragma once

#include "engine/batchprogress.h"
#include "engine/filejob.h"
#include "engine/filepreparation.h"
#include "engine/workjournal.h"
#include "engine/fileoutcome.h"
#include "engine/outputcheck.h"
#include "engine/progressparser.h"
#include "engine/toolrunner.h"
#include "profiles/outputchoice.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SourceQueue;
struct SourceEntry;

// Starts one tool run; the batch starts it. Tests give runs of their own.
using ToolLauncher =
    std::function<std::unique_ptr<ToolRun>(const ToolCommand &command, ToolPriority priority)>;
// The launcher of real tools.
std::unique_ptr<ToolRun> LaunchTool(const ToolCommand &command, ToolPriority priority);

// The entry was converted with this choice, and its output and source are as they were then.
bool IsConvertedWith(const SourceEntry &entry, const OutputChoice &choice);

// Converts the queue's files one after another (or a few side by side: setFilesAtOnce), on the
// thread it lives on, driven by the tools' events. It keeps the cursor over the queue, the files
// in flight, pause, continue and stop and the counts: each file is made ready by PrepareFile, its
// job (FileJob) decides what runs next and what changes on the disk, and the batch carries that
// out. Every file converts with the choice of Start; one changed during the batch reaches the
// files from the next one on (ChoiceForNextFile). A file whose encoder or pass fails is reported
// and the batch goes on.
class ConversionBatch : public QObject {
    Q_OBJECT
public:
    using OutputDirSource = std::function<QString()>;

    ConversionBatch(SourceQueue &queue, QString toolDir, OutputDirSource outputDir,
                    ToolLauncher launcher = LaunchTool, QObject *parent = nullptr);
    ~ConversionBatch() override;

    // False when the queue is empty, a batch already runs, or every file was converted with this
    // choice already. Files converted with the same choice are passed over; files that failed or
    // were stopped, and files converted with another choice, are converted (again).
    bool OnStart(const OutputChoice &choice);
    // The user changed the choice while the batch runs: it reaches the files from the next one on.
    void chooseForNextFiles(const OutputChoice &choice);
    // Pause and Continue reach every tool of the batch; between tools, the batch holds.
    bool OnPause();
    bool OnContinue();
    // Ends the running tools and runs no further step; `batchFinished` follows once they are gone.
    void OnStop();

    bool isRunning() const { return m_running; }
    bool isPaused() const { return m_paused; }
    // Stopped, its tools still ending.
    bool isStopping() const { return m_running && m_stopping; }

    // A tool of the batch that prints nothing for this long is taken for hung: it is ended and its
    // file fails. The encoder and ffmpeg print several times a second; the muxer is silent while
    // it works, which takes a minute or two for a film of hours.
    static constexpr int kToolSilenceLimitMs = 5 * 60 * 1000;
    void setToolSilenceLimit(int msecs) { m_silenceLimitMs = msecs; }
    // How long Stop lets a run beside the batch (a converted file's thumbnail) go on before it ends
    // it. The tools run at the lowest priority: on a busy machine a thumbnail may wait its turn.
    static constexpr int kSideRunGraceMs = 5000;
    void setSideRunGrace(int msecs) { m_sideRunGrace.setInterval(msecs); }
    // Keeps a record of what each file converting writes in `folder` (WorkJournal); none without.
    void setWorkJournal(const QString &folder) { m_journal = WorkJournal(folder); }

    // How many files convert side by side, from the next file on: 1 converts them one after another.
    // Each file's steps keep their order; names are reserved as each file starts.
    void setFilesAtOnce(int files) { m_filesAtOnce = std::max(files, 1); }
    int filesAtOnce() const { return m_filesAtOnce; }

    // While the encoder runs, the batch's progress is told at most this often.
    static constexpr int kProgressIntervalMs = 250;

signals:
    // Where the batch stands, for the status line.
    void stageChanged(BatchStage stage);
    // The percent of the file converting (of the oldest one, when several convert), on every change.
    void progressChanged(int percent);
    // Each file's percent, on every change.
    void fileProgressed(quint64 id, int percent);
    // The batch's progress, at most every kProgressIntervalMs while an encoder runs.
    void batchProgressed(const BatchProgress &progress);
    // The file's tools are about to start; `output` is the name reserved for it (empty when it
    // fails before any tool).
    void fileStarted(quint64 id, const QString &output);
    // Every tool the batch starts, as its command line's text.
    void toolStarted(const QString &commandText);
    // How the file ended: converted, failed or stopped. The queue has its outcome already.
    void fileFinished(quint64 id, const FileOutcome &outcome);
    void batchFinished(const BatchSummary &summary);
    // Something worth a line in a verbose log: the batch took another way (a second encoder run).
    void notice(const QString &text);
    // A step that runs beside the batch (the PSP thumbnail) made nothing; its file stays converted.
    // `detail` is the tool's own words.
    void sideStepFailed(quint64 id, FailureKind failure, const QString &detail);

private:
    // One file in flight: its job, which decides, and what carrying that out takes.
    struct FileInFlight {
        quint64 id = 0;
        // Its pipes and pass statistics, in a private folder of its own that goes with it (and is
        // in its journal record): a program killed outside a file's conversion leaves none.
        // First, so that it outlives the runs that use it.
        std::unique_ptr<QTemporaryDir> pipeFolder;
        int number = 0;      // its place among the batch's files, from 1
        QString source;      // the path the tools open
        QString shownSource; // the path as the user's list shows it, in notices
        OutputChoice choice; // what it converts with
        double seconds =
            -1; // the length it converts (ConvertedSeconds), which the encoder's position is a share of
        std::unique_ptr<FileJob> job;
        std::map<int, std::unique_ptr<ToolRun>> runs; // by the job's run number
        std::map<int, OutputFactsReader> checks;      // what the check runs read back
        std::map<int, SourceMeasureReader> measures;  // what the source's measure found
        ProgressReader progress;
        int percent = 0;
        std::optional<BatchStage> stageOnOutput; // the encoder's, told once it prints
        bool stopped = false;                    // told Stopped; its files go once its tools have ended
        bool finished = false; // told; it leaves the batch's list at the next turn of the loop
    };
    struct SideRun {
        std::unique_ptr<ToolRun> run;
        quint64 id = 0;
        QString sourcePath; // as the tools open it, which nothing may remove
        QString output;
        QString describes; // the final file the thumbnail is of
    };

    void nextFile();
    // The choice the next file converts with.
    OutputChoice fileChoice() const;
    // The entry was converted with the choice the next file would take, and the batch passes it over.
    bool isConvertedAlready(const SourceEntry &entry) const;
    void resumeAfterPause();
    int activeJobCount() const;
    FileInFlight *fileOf(quint64 id) const;
    void startFile(const SourceEntry &entry);
    void carryOut(FileInFlight &file, JobDecision decision);
    void launch(FileInFlight &file, const StepLaunch &launch);
    void runFinished(quint64 id, int run, const ToolResult &result);
    void startSideRun(const FileInFlight &file, const BatchStep &step);
    void sideRunFinished(ToolRun *ended, const ToolResult &result);
    static void removeUnlessSource(const QString &path, const QString &source);
    void finishFile(FileInFlight &file, FileOutcome outcome);
    void finishBatchWhenIdle();
    // Every file's steps and the side runs still going, to pause, continue or end together.
    std::vector<ToolRun *> runningTools() const;
    void startMeasuring(FileInFlight &file, const SourceEntry &entry);
    void encoderRead(quint64 id, QByteArrayView chunk, double from, double share);
    void showPercent();

    SourceQueue &m_queue;
    QString m_toolDir;
    OutputDirSource m_outputDir;
    ToolLauncher m_launch;
    // The disk as the files' preparation and their jobs read it, and as the batch changes it.
    struct Disk final : JobFiles, PreparationDisk {};
    Disk m_disk;
    // The picture feeds' pipes: a private folder of the batch's own, on a volume that takes pipes
    // whatever the output folder's volume is.

    int m_silenceLimitMs = kToolSilenceLimitMs;
    int m_filesAtOnce = 1;
    bool m_running = false;
    bool m_paused = false;
    bool m_stopping = false;
    bool m_waitingForProbes = false;
    bool m_queueDone = false; // every file has had its turn; the batch ends once its tools have
    OutputChoice m_choice;    // of Start
    std::optional<OutputChoice> m_changedSinceStart;

    quint64 m_lastId = 0;                                  // the last file started
    std::vector<std::unique_ptr<FileInFlight>> m_inFlight; // in the order they started
    std::vector<SideRun> m_sideRuns;
    WorkJournal m_journal;
    QTimer m_sideRunGrace;
    int m_shownPercent = 0;
    int m_fileNumber = 0;
    int m_succeeded = 0;
    int m_failed = 0;
    int m_warned = 0;
    BatchProgressMeter m_meter;
    QElapsedTimer m_clock;
    qint64 m_lastProgressMs = -1;
};
