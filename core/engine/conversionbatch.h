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

// Converts the queue's files one after another, on the thread it lives on, driven by the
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
    // The current file's percent, on every change.
    void progressChanged(int percent);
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
    void sideStepFailed(const QString &source, const QString &reason);

private:
    enum class StepState { Waiting, Running, Done, Ended };
    struct StepRun {
        qsizetype step;
        std::unique_ptr<ToolRun> run;
        bool discarded = false; // ended to be run again: how it ends counts for nothing
    };
    struct SideRun {
        std::unique_ptr<ToolRun> run;
        QString source;
        QString output;
        QString describes; // the final file the thumbnail is of
    };

    void nextFile();
    bool isConvertedAlready(const SourceEntry &entry) const;
    void startFile(const SourceEntry &entry);
    void startReadySteps();
    bool isReady(qsizetype step) const;
    void startStep(qsizetype step);
    void stepFinished(ToolRun *ended, const ToolResult &result);
    void failStep(qsizetype step, const FileFailure &failure);
    bool isBroken(qsizetype step) const;
    void startSideRun(const BatchStep &step);
    void sideRunFinished(ToolRun *ended, const ToolResult &result);
    FileFailure checkFailure(const ToolResult &result, const BatchStep &step);
    bool retryWithoutLavfDemuxer(qsizetype index, const ToolResult &result);
    void runAgain(qsizetype index);
    bool isRunning(qsizetype step) const;
    void discardStoppedFile();
    void removeUnlessSource(const QString &path) const;
    void finishFile(bool succeeded, const FileFailure &failure = {});
    void finishBatchWhenIdle();
    bool holdWhilePaused(void (ConversionBatch::*resumeWith)());
    // The current file's steps and the side runs still going, to pause, continue or end together.
    std::vector<ToolRun *> runningTools() const;
    void setEntryStatus(SourceStatus status, const FileFailure &failure = {},
                        const QString &outputFile = {});
    void startMeasuring(const SourceEntry &entry);
    void encoderRead(QByteArrayView chunk);

    SourceQueue &m_queue;
    QString m_toolDir;
    OutputNowSource m_outputNow;
    OutputDirSource m_outputDir;

    int m_silenceLimitMs = kToolSilenceLimitMs;
    bool m_namingBySource = false;
    bool m_running = false;
    bool m_paused = false;
    bool m_stopping = false;
    bool m_waitingForProbes = false;
    bool m_queueDone = false; // every file has had its turn; the batch ends once its tools have
    void (ConversionBatch::*m_resumeWith)() = nullptr;
    OutputSelection m_captured;

    quint64 m_lastId = 0;
    quint64 m_currentId = 0;
    QString m_source;      // the path the tools open
    QString m_shownSource; // the path as the user's list shows it, in the signals
    ConversionPlan m_plan;
    OutputType m_fileType = OUT_MP4;     // the type the current file is converted to
    std::vector<StepState> m_stepStates; // one for each step of the plan
    std::vector<bool> m_startsAfresh;    // run again: what its first run wrote goes first
    std::vector<StepRun> m_runs;         // the current file's running steps
    qsizetype m_failedStep = -1;
    FileFailure m_failure;
    std::vector<SideRun> m_sideRuns;
    QString m_reserved; // the name made for the file at its start
    bool m_retriedWithoutLavf = false;
    OutputExpectation m_expected; // what the source asks of the final file
    OutputFactsReader m_checkReader;
    ProgressReader m_progress;
    int m_percent = 0;
    QStringList m_transcripts; // the current file's tool runs, for its details
    int m_fileNumber = 0;
    int m_succeeded = 0;
    int m_failed = 0;
    BatchProgressMeter m_meter;
    QElapsedTimer m_clock;
    qint64 m_lastProgressMs = -1;
};
