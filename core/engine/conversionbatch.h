#pragma once

#include "engine/batchprogress.h"
#include "engine/conversionplan.h"
#include "engine/filefailure.h"
#include "engine/outputcheck.h"
#include "engine/progressparser.h"
#include "probe/mediaprobe.h"
#include "engine/toolrunner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class SourceQueue;
struct SourceEntry;

// Texts of the status line for the batch as a whole.
inline const QString kNoFilesText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "请先添加需要转换的文件。"));
// Why a file that the prober found without a picture (a sound file) is not converted: every type
// makes a video.
inline const QString kNoPictureReason = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "源文件没有视频画面"));
inline const QString kStartText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "开始转换"));
inline const QString kStartHintText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "【提示】转换时请勿添加新的文件或执行相关的设置操作"));
inline const QString kPausedText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "已经暂停"));
inline const QString kContinuingText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "正在继续转换..."));
// Start with every file of the list converted with the current choice already.
inline const QString kAllConvertedText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "列表中的文件都已按当前设置转换过"));

// What a file was converted with, as the list keeps it: the type and the frame size, bitrate and
// frame rate texts ("mp4 320x240 128 15").
QString ChoiceKey(OutputType type, const OutputSelection &captured);

// Converts the queue's files one after another (or a few side by side: setFilesAtOnce), on the thread it lives on, driven by the
// tools' events: the encoder with its progress, then the passes the output flags ask for. The
// output type and flags are read anew for every file; the frame size, bitrate and frame rate are
// the texts captured at Start. A file whose encoder or pass fails is reported and the batch goes on.
class ConversionBatch : public QObject {
    Q_OBJECT
public:
    using OutputNowSource = std::function<OutputNow()>;
    using OutputDirSource = std::function<QString()>;

    ConversionBatch(SourceQueue &queue, QString toolDir, OutputNowSource outputNow,
                    OutputDirSource outputDir, QObject *parent = nullptr);
    ~ConversionBatch() override;

    // False when the queue is empty, a batch already runs, or every file was converted with this
    // choice already. Files converted with the same choice are passed over; files that failed or
    // were stopped, and files converted with another choice, are converted (again).
    bool OnStart(const OutputSelection &captured);
    // Pause and Continue reach every tool of the batch; between tools, the batch holds.
    bool OnPause();
    bool OnContinue();
    // Ends the running tools and runs no further step; `batchFinished` follows once they are gone.
    void OnStop();

    bool isRunning() const { return m_running; }
    bool isPaused() const { return m_paused; }

    // A tool of the batch that prints nothing for this long is taken for hung: it is ended and its
    // file fails. The encoder and ffmpeg print several times a second; the muxer is silent while
    // it works, which takes a minute or two for a film of hours.
    static constexpr int kToolSilenceLimitMs = 5 * 60 * 1000;
    void setToolSilenceLimit(int msecs) { m_silenceLimitMs = msecs; }

    // Output files are named after their sources from the next file on; by the time of day
    // otherwise (the PSP keeps its numbers either way).
    void setNamingBySource(bool bySource) { m_namingBySource = bySource; }

    // How many files convert side by side, from the next file on: 1 converts them one after another.
    // Each file's steps keep their order; names are reserved as each file starts.
    void setFilesAtOnce(int files) { m_filesAtOnce = std::max(files, 1); }
    int filesAtOnce() const { return m_filesAtOnce; }

    // The files of the last (or the running) batch that converted and that failed; a stopped file
    // is neither.
    int succeededCount() const { return m_succeeded; }
    int failedCount() const { return m_failed; }

    // While the encoder runs, the batch's progress is told at most this often.
    static constexpr int kProgressIntervalMs = 250;

signals:
    // The status line: the batch's steps, its progress while the encoder runs (BatchProgressText),
    // each file's outcome and at the end the batch's (BatchSummaryText).
    void statusMessage(const QString &text);
    // The percent of the file converting (of the oldest one, when several convert), on every change.
    void progressChanged(int percent);
    // Each file's percent, on every change.
    void fileProgressed(const QString &source, int percent);
    // The batch's progress, at most every kProgressIntervalMs while an encoder runs.
    void batchProgressed(const BatchProgress &progress);
    void fileStarted(const QString &source, const QString &output);
    // Every tool the batch starts, as its command line's text.
    void toolStarted(const QString &commandText);
    // `finalFile` on success; on failure, the short `reason` in the user's words and the `details`
    // behind it (the failing tool's last lines, the figures of the output's check).
    void fileFinished(const QString &source, bool succeeded, const QString &finalFile,
                      const QString &reason, const QString &details);
    void batchFinished(bool stopped);
    // Something worth a line in a verbose log: the batch took another way (a second encoder run).
    void notice(const QString &text);
    // A step that runs beside the batch (the PSP thumbnail) made nothing; its file stays converted.
    // `reason` is a program text to translate where it is shown, `detail` the tool's own words.
    void sideStepFailed(const QString &source, const QString &reason, const QString &detail);

private:
    enum class StepState { Waiting, Running, Done, Ended };
    struct StepRun {
        qsizetype step;
        std::unique_ptr<ToolRun> run;
        bool discarded = false; // ended to be run again: how it ends counts for nothing
    };
    // One file's conversion, from its start to its end.
    struct FileJob {
        quint64 id = 0;
        int number = 0;      // its place among the batch's files, from 1
        QString source;      // the path the tools open
        QString shownSource; // the path as the user's list shows it, in the signals
        ConversionPlan plan;
        OutputType type = OUT_MP4;         // the type the file is converted to
        std::vector<StepState> stepStates; // one for each step of the plan
        std::vector<bool> startsAfresh;    // run again: what its first run wrote goes first
        std::vector<StepRun> runs;         // its running steps
        qsizetype failedStep = -1;
        FileFailure failure;
        QString reserved; // the name made for the file at its start
        bool retriedWithoutLavf = false;
        OutputExpectation expected; // what the source asks of the final file
        OutputFactsReader checkReader;
        ProgressReader progress;
        int percent = 0;
        QStringList transcripts; // its tool runs, for its details
        bool finished = false;   // told; it leaves the batch's list at the next turn of the loop
    };
    struct SideRun {
        std::unique_ptr<ToolRun> run;
        QString source;     // as shown
        QString sourcePath; // as the tools open it, which nothing may remove
        QString output;
        QString describes; // the final file the thumbnail is of
    };

    void nextFile();
    void resumeAfterPause();
    int activeJobCount() const;
    FileJob *jobOf(quint64 id) const;
    bool isConvertedAlready(const SourceEntry &entry) const;
    void startFile(const SourceEntry &entry);
    void startReadySteps(FileJob &job);
    bool isReady(const FileJob &job, qsizetype step) const;
    void startStep(FileJob &job, qsizetype step);
    void stepFinished(quint64 id, ToolRun *ended, const ToolResult &result);
    void failStep(FileJob &job, qsizetype step, const FileFailure &failure);
    bool isBroken(const FileJob &job, qsizetype step) const;
    void startSideRun(const FileJob &job, const BatchStep &step);
    void sideRunFinished(ToolRun *ended, const ToolResult &result);
    FileFailure checkFailure(FileJob &job, const ToolResult &result, const BatchStep &step);
    bool retryWithoutLavfDemuxer(FileJob &job, qsizetype index, const ToolResult &result);
    void runAgain(FileJob &job, qsizetype index);
    static bool isRunning(const FileJob &job, qsizetype step);
    void discardStoppedFile(FileJob &job);
    static void removeUnlessSource(const QString &path, const QString &source);
    void finishFile(FileJob &job, bool succeeded, const FileFailure &failure = {});
    void finishBatchWhenIdle();
    // Every file's steps and the side runs still going, to pause, continue or end together.
    std::vector<ToolRun *> runningTools() const;
    void setEntryStatus(const FileJob &job, SourceStatus status, const FileFailure &failure = {},
                        const QString &outputFile = {});
    void startMeasuring(FileJob &job, const SourceEntry &entry);
    void encoderRead(quint64 id, QByteArrayView chunk);
    void showPercent();

    SourceQueue &m_queue;
    QString m_toolDir;
    OutputNowSource m_outputNow;
    OutputDirSource m_outputDir;

    int m_silenceLimitMs = kToolSilenceLimitMs;
    bool m_namingBySource = false;
    int m_filesAtOnce = 1;
    bool m_running = false;
    bool m_paused = false;
    bool m_stopping = false;
    bool m_waitingForProbes = false;
    bool m_queueDone = false; // every file has had its turn; the batch ends once its tools have
    OutputSelection m_captured;

    quint64 m_lastId = 0;                         // the last file started
    std::vector<std::unique_ptr<FileJob>> m_jobs; // in the order they started
    std::vector<SideRun> m_sideRuns;
    int m_shownPercent = 0;
    int m_fileNumber = 0;
    int m_succeeded = 0;
    int m_failed = 0;
    BatchProgressMeter m_meter;
    QElapsedTimer m_clock;
    qint64 m_lastProgressMs = -1;
};
