/*
 * Ties a queue of source files to the batch that converts them, and passes the batch's signals on
 * as its own. The choice set last is what a start hands to the batch. Once a list file is kept, a
 * change to the queue or the choice arms one timer, and its timeout writes both to disk. The list
 * file's name doubles as the switch for this: while it is empty, nothing is written.
 */
#include "session/conversionsession.h"

#include "platform/filelock.h"
#include "settings/outputlocations.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Today's folder under the output root of the settings, asked as each file starts.
ConversionBatch::OutputDirSource outputDirOf(const SessionSetup &setup)
{
    if (setup.outputDir)
        return setup.outputDir;
    // Calls GetOutputDir at each request rather than once, so in a batch running past midnight a
    // file started at 00:01 goes to the new day's folder.
    return [] { return GetOutputDir(); };
}

} // namespace

// The batch takes a reference to the queue, so m_queue must stay declared before m_batch: members
// are built in the order of their declaration.
ConversionSession::ConversionSession(const SessionSetup &setup, QObject *parent)
    : QObject(parent), m_toolDir(setup.toolDir),
      m_queue(std::make_unique<SourceQueue>(setup.prober ? *setup.prober
                                                         : SourceQueue::toolProber(setup.toolDir))),
      m_batch(
          std::make_unique<ConversionBatch>(*m_queue, setup.toolDir, outputDirOf(setup), setup.launcher))
{
    if (!setup.journalFolder.isEmpty()) {
        // Runs before the batch is given the folder, so the sweep is over before this batch can
        // keep records there.
        for (const QString &left : WorkJournal::TidyAfterDeadRuns(setup.journalFolder))
            qWarning("zepora: removed %s, left half done by a conversion that ended abruptly",
                     qPrintable(QDir::toNativeSeparators(left)));
        m_batch->setWorkJournal(setup.journalFolder);
    }
    passOnBatchSignals();
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kListSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &ConversionSession::saveList);
}

void ConversionSession::passOnBatchSignals()
{
    const ConversionBatch *batch = m_batch.get();
    connect(batch, &ConversionBatch::stageChanged, this, &ConversionSession::stageChanged);
    connect(batch, &ConversionBatch::progressChanged, this, &ConversionSession::progressChanged);
    connect(batch, &ConversionBatch::fileProgressed, this, &ConversionSession::fileProgressed);
    connect(batch, &ConversionBatch::batchProgressed, this, &ConversionSession::batchProgressed);
    connect(batch, &ConversionBatch::fileStarted, this, &ConversionSession::fileStarted);
    connect(batch, &ConversionBatch::toolStarted, this, &ConversionSession::toolStarted);
    connect(batch, &ConversionBatch::fileFinished, this, &ConversionSession::fileFinished);
    connect(batch, &ConversionBatch::batchFinished, this, &ConversionSession::batchFinished);
    connect(batch, &ConversionBatch::notice, this, &ConversionSession::notice);
    connect(batch, &ConversionBatch::sideStepFailed, this, &ConversionSession::sideStepFailed);
}

ConversionSession::~ConversionSession()
{
    // A change less than kListSaveDelayMs old is still waiting on the timer, which won't fire once
    // the session is gone.
    saveListNow();
    // The batch goes first: stopping it still reports to the queue.
    m_batch.reset();
}

void ConversionSession::setChoice(const OutputChoice &choice)
{
    m_choice = choice;
    m_batch->chooseForNextFiles(choice);
    if (!m_listFile.isEmpty())
        m_saveTimer.start();
}

bool ConversionSession::start() { return m_batch->OnStart(m_choice); }

bool ConversionSession::pause()
{
    if (m_batch->OnPause())
        return true;
    emit stageChanged(BatchStage::Paused);
    return false;
}

bool ConversionSession::resume()
{
    if (m_batch->OnContinue())
        return true;
    emit stageChanged(BatchStage::Continuing);
    return false;
}

void ConversionSession::stop()
{
    // OnStop gives no answer to go by here, unlike OnPause and OnContinue, so the batch is asked
    // beforehand whether it runs.
    if (m_batch->isRunning())
        m_batch->OnStop();
    else
        emit stageChanged(BatchStage::Stopped);
}

QueueChoice ConversionSession::keepListIn(const QString &file, QueueFileState *state, QString *movedTo)
{
    m_listLock = std::make_unique<QLockFile>(file + QStringLiteral(".lock"));
    m_listLock->setStaleLockTime(0); // only a lock whose program is gone is stale
    // The lock file lies beside the list, so the folder must exist before tryLock can create it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // A lock its holder left as it died by a power cut (an empty file), or anything else at its
    // name that nobody holds, goes.
    if (!m_listLock->tryLock() &&
        !(RemoveLockNobodyHolds(file + QStringLiteral(".lock")) && m_listLock->tryLock())) {
        if (state)
            *state = QueueFileState::HeldElsewhere;
        // Leaves before m_listFile is set and the queue is connected, so a session refused here
        // doesn't go on to write the list.
        m_listLock.reset();
        return {};
    }
    KeptQueue kept;
    const QueueFileState found = LoadQueueFile(file, kept, movedTo);
    if (state)
        *state = found;
    // Restored before the connections below are made, so that filling the queue doesn't itself arm
    // the timer.
    for (const SourceEntry &entry : kept.files)
        m_queue->restore(entry);
    m_listFile = file;
    // Starting a running timer begins its wait anew: changes at 0, 150 and 300 ms give one write,
    // at about 500 ms.
    const auto later = [this] { m_saveTimer.start(); };
    connect(m_queue.get(), &SourceQueue::added, this, later);
    connect(m_queue.get(), &SourceQueue::removed, this, later);
    connect(m_queue.get(), &SourceQueue::changed, this, later);
    if (!kept.files.empty())
        saveList(); // what came back missing is written so
    return kept.choice;
}

void ConversionSession::saveListNow()
{
    // An active timer is the only mark of an unwritten change.
    if (m_saveTimer.isActive())
        saveList();
}

void ConversionSession::saveList()
{
    // A direct call also covers the write that was pending, which would otherwise follow as a
    // second one.
    m_saveTimer.stop();
    if (m_listFile.isEmpty())
        return;
    const QueueChoice choice{QString::fromUtf8(ProfileOf(m_choice.type).cliName), m_choice.frameSize,
                             m_choice.bitrate, m_choice.frameRate, m_choice.maxBytes};
    QString error;
    // A failed write is only logged; the timer is already stopped, so the next attempt comes with
    // the next change.
    if (!SaveQueueFile(m_listFile, QueueToJson(*m_queue, choice), &error))
        qWarning("zepora: the list could not be written to %s: %s", qPrintable(m_listFile),
                 qPrintable(error));
}
