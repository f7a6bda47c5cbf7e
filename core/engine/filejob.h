#pragma once

#include "engine/conversionplan.h"
#include "engine/filepreparation.h"
#include "engine/jobfiles.h"
#include "engine/fileoutcome.h"
#include "engine/outputcheck.h"
#include "engine/toolrunner.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One launch of one step of the plan. `run` numbers the job's launches: a step run again gets a
// new number, and what its earlier run says counts for nothing.
struct StepLaunch {
    int run = 0; // 0 for a step beside the batch, which the job does not follow
    qsizetype step = 0;
    bool beside = false; // runs beside the batch, unwatched (the thumbnail)
};

// What the job wants done next. The batch carries it out in this order: the disk changes the job
// waits for (pipes, renames: SettleDiskChanges), end, rename what stays, remove, launch, finish.
struct JobDecision {
    // Made, in this order, before anything else, and the job told how it went (diskChangesDone);
    // a decision with one of them holds nothing else.
    QStringList makePipes;
    std::vector<FileRename> awaitedRenames;

    std::vector<int> end;               // runs to end; their end still comes back to the job
    std::vector<int> discard;           // runs to end whose output no longer counts (run again)
    std::vector<FileRename> keep;       // what a failed file leaves whole, under its own name
    QStringList remove;                 // files to remove, never the source
    std::vector<StepLaunch> start;      // steps to launch now, in this order
    bool encoderRestarts = false;       // the encoder runs again from the start: its progress is lost
    QString notice;                     // for a verbose log: the job took another way
    std::optional<FileOutcome> outcome; // the file is done with
    // The file ran out of room in this folder: the files converting beside it did too
    // (FileJob::volumeFilledBeside), whatever room they find when they end.
    QString volumeFilledIn;
};

// One file's conversion, from its start to its end: its plan, where each step stands, the verdict
// on every step that ends, and within a size limit the tries at lower rates. It launches nothing
// and changes nothing on the disk itself: each answer says which pipes are made and which files
// renamed, which steps start, which runs end, which files go and, at the end, the file's outcome.
class FileJob {
public:
    // A file as PrepareFile made it ready, or refused it.
    FileJob(PreparedFile &&prepared, const JobFiles &files);
    // A file of this plan, without a size limit's tries.
    FileJob(ConversionPlan plan, QString source, QString reserved, OutputExpectation expected,
            const JobFiles &files);

    // A refused file fails at once; otherwise the plan's pipes are asked for, then the steps that
    // start first start. An empty plan, or a pipe that cannot be made, fails at once.
    JobDecision begin();
    // The pipes and renames the last decision waited for are done, or one was refused.
    JobDecision diskChangesDone(const DiskRefusal &refusal);
    // The file fails before any tool runs (its source is gone, no name could be made): only the
    // reserved name goes.
    JobDecision failBeforeAnyTool(const FileFailure &failure);
    // A launched run has ended. `checked` is what the check step read back, for the check step;
    // `measured` what the source's measure found, for that step.
    JobDecision stepEnded(int run, const ToolResult &result, const OutputFacts &checked = {},
                          const SourceMeasure &measured = {});
    // A paused batch holds between steps: the steps that became ready while it was paused start.
    JobDecision resume();
    // The batch was stopped: a run has ended, which only goes into the transcripts.
    void runEndedWhileStopping(int run, const ToolResult &result);
    // The batch was stopped and every run of the file has ended: what its tools wrote goes.
    JobDecision stopped();

    // While held, a step that becomes ready waits for resume().
    void setHeld(bool held) { m_held = held; }

    // A file beside this one ran out of room in `folder`, and what it wrote goes. The room that
    // frees comes too late for the runs of this job writing there now: each is judged, once it
    // ends, as having run on a full volume.
    void volumeFilledBeside(const QString &folder);

    // Within a size limit, a file that came out over it is made again at a lower rate, a few
    // times at most (LowerVideoKbps), from the same request; then it fails over the limit.
    static constexpr int kMostTriesAgain = 3;

    const ConversionPlan &plan() const { return m_plan; }
    // The step a run launched, and the command it launched with; null for a run the job does not know.
    const BatchStep *stepOfRun(int run) const;
    std::vector<int> runs() const;
    // Every step that moves the bar has ended well: a step that starts now comes after the encoder.
    bool encodingDone() const;
    bool isFinished() const { return m_finished; }

    // What the thumbnail's run beside the batch left: whether its output goes, and whether that is
    // worth telling (it is not when its file is gone). A run Stop had to cut short is told: its
    // file is converted, and without its thumbnail.
    struct SideVerdict {
        bool remove = false;
        bool tell = false;
    };
    static SideVerdict judgeSideRun(const ToolResult &result, bool fileDescribedExists,
                                    bool outputHoldsSomething);

private:
    enum class StepState { Waiting, Running, Done, Ended };
    struct Run {
        int run;
        qsizetype step;
        ToolCommand command; // as it was launched: a retry changes the plan's
        bool discarded = false;
        bool ranOutOfRoom = false; // its volume filled up while it ran
    };

    // The end of a run that ran to its end, judged.
    struct EndedStep {
        qsizetype step = -1;
        ToolResult result;
        bool ranOutOfRoom = false;
    };

    // What the job waits for while the batch changes the disk.
    enum class Awaiting { Nothing, Pipes, FinalName, Replacement };

    void concludeStep(const EndedStep &ended, const OutputFacts &checked, JobDecision &decision);
    void stepDone(qsizetype step, JobDecision &decision);
    bool overSizeLimit(qsizetype checkStep, JobDecision &decision);
    std::optional<ConversionPlan> lowerTry(qint64 madeBytes);
    void awaitRename(Awaiting what, qsizetype step, const QString &from, const QString &to,
                     JobDecision &decision);
    void finalFileNamed(JobDecision &decision);
    bool nameWhatStays(const QStringList &removed, JobDecision &decision);
    void measureEnded(const ToolResult &result, const SourceMeasure &measured, JobDecision &decision);
    void startReadySteps(JobDecision &decision);
    bool isReady(qsizetype step) const;
    bool inputsReady(qsizetype step, bool writersStarting = false) const;
    bool isRunning(qsizetype step) const;
    bool readerOfPipeRuns(qsizetype writer) const;
    void startStep(qsizetype step, JobDecision &decision);
    FileFailure checkFailure(const ToolResult &result, const BatchStep &step,
                             const OutputFacts &checked) const;
    FileFailure judgeStep(const BatchStep &step, const EndedStep &ended) const;
    bool retryWithoutLavfDemuxer(qsizetype step, const ToolResult &result, JobDecision &decision);
    void runAgain(qsizetype step, JobDecision &decision);
    void failStep(qsizetype step, const FileFailure &failure, JobDecision &decision);
    bool isBroken(qsizetype step) const;
    void finish(bool succeeded, const FileFailure &failure, JobDecision &decision);

    ConversionPlan m_plan;
    PlanRequest m_request; // what the plan was made of, for a lower try
    PictureShape m_shape;  // the picture a lower try's rate is measured by
    FileFailure m_refusal; // refused before any tool
    QString m_source;
    QString m_reserved;
    OutputExpectation m_expected;
    int m_triesAgain = 0;
    Awaiting m_awaiting = Awaiting::Nothing;
    qsizetype m_awaitingStep = -1;
    const JobFiles &m_files;
    std::vector<StepState> m_states;  // one for each step of the plan
    std::vector<bool> m_startsAfresh; // run again: what its first run wrote goes first
    std::vector<Run> m_runs;          // the running ones
    int m_lastRun = 0;
    qsizetype m_failedStep = -1;
    FileFailure m_failure;
    // A pipe's writer that failed for losing its reader: the reader's own end decides.
    qsizetype m_writerWaitingForReader = -1;
    FileFailure m_writerFailure;
    bool m_retriedWithoutLavf = false;
    bool m_held = false;
    bool m_finished = false;
    QStringList m_transcripts;
};
