#pragma once

#include "engine/conversionbatch.h"
#include "profiles/outputchoice.h"
#include "queue/queuefile.h"
#include "queue/sourcequeue.h"

#include <QLockFile>
#include <QObject>
#include <QTimer>

#include <memory>

// What a session is made with. Only the tool folder is needed; the rest has the program's defaults.
struct SessionSetup {
    QString toolDir;
    // Examines each file added; default: the prober of the tool folder.
    std::optional<SourceQueue::Prober> prober = {};
    // The folder a file's output goes to, asked as each file starts; default: today's folder
    // under the output root of the settings (GetOutputDir).
    ConversionBatch::OutputDirSource outputDir = {};
    ToolLauncher launcher = LaunchTool;
    // Where the batch keeps its records of what the files converting write (WorkJournal): a start
    // first removes what the records of a program that died name. None by default.
    QString journalFolder = {};
};

// One conversion session: the list of files, the batch that converts them and the output choice,
// as one handle. Every front end (the window, zepora-cli, the tests) builds one, hands it files
// and its choice, acts on it (start, pause, continue, stop) and follows its signals, which pass on
// the batch's; a front end reaches the batch only through it. It follows nothing of the front
// end: the choice is a value the front end sets whenever the user changes it.
class ConversionSession : public QObject {
    Q_OBJECT
public:
    explicit ConversionSession(const SessionSetup &setup, QObject *parent = nullptr);
    ~ConversionSession() override;

    // The folder of the tools the session runs.
    const QString &toolDir() const { return m_toolDir; }
    SourceQueue &queue() { return *m_queue; }
    const SourceQueue &queue() const { return *m_queue; }
    // The batch itself, for the tests of the batch; front ends use the session's verbs and signals.
    ConversionBatch &batch() { return *m_batch; }
    const ConversionBatch &batch() const { return *m_batch; }

    // The choice the next Start converts with; a running batch takes its type (and the 3GP pass
    // its frame size and rate) for the files it starts from now on (ChoiceForNextFile).
    void setChoice(const OutputChoice &choice);
    const OutputChoice &choice() const { return m_choice; }
    void setFilesAtOnce(int files) { m_batch->setFilesAtOnce(files); }
    // A tool that prints nothing for this long is taken for hung (ConversionBatch::kToolSilenceLimitMs).
    void setToolSilenceLimit(int msecs) { m_batch->setToolSilenceLimit(msecs); }

    // The batch's verbs. Pause, Continue and Stop without a batch still say so on the status line.
    bool start();
    bool pause();
    bool resume();
    void stop();
    bool isRunning() const { return m_batch->isRunning(); }
    bool isPaused() const { return m_batch->isPaused(); }
    bool isStopping() const { return m_batch->isStopping(); }

    // Keeps the list and the choice in `file` from now on, written a moment after every change.
    // Returns what an earlier run kept there (its files are in the queue already; its choice is
    // for the front end to show and set), and in `state` whether the file was read or damaged.
    // The list is locked ("<file>.lock") while this session keeps it: when another running copy
    // holds the lock (one this copy could not reach), the list is neither read nor written here
    // (HeldElsewhere), so that neither copy's list overwrites the other's.
    QueueChoice keepListIn(const QString &file, QueueFileState *state = nullptr,
                           QString *movedTo = nullptr);
    // Writes the list now, when a write is due.
    void saveListNow();

    // The list is written this long after it changes, once for a burst of changes.
    static constexpr int kListSaveDelayMs = 200;

signals:
    // Where the batch stands, for the status line; also when Pause, Continue or Stop find no batch.
    void stageChanged(BatchStage stage);
    // The batch's own signals, passed on as it emits them (see ConversionBatch).
    void progressChanged(int percent);
    void fileProgressed(quint64 id, int percent);
    void batchProgressed(const BatchProgress &progress);
    void fileStarted(quint64 id, const QString &output);
    void toolStarted(const QString &commandText);
    void fileFinished(quint64 id, const FileOutcome &outcome);
    void batchFinished(const BatchSummary &summary);
    void notice(const QString &text);
    void sideStepFailed(quint64 id, FailureKind failure, const QString &detail);

private:
    void passOnBatchSignals();
    void saveList();

    QString m_toolDir;
    std::unique_ptr<SourceQueue> m_queue;
    std::unique_ptr<ConversionBatch> m_batch;
    OutputChoice m_choice;
    QString m_listFile;
    std::unique_ptr<QLockFile> m_listLock;
    QTimer m_saveTimer;
};
