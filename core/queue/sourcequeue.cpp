/*
 * Keeps the list of source files and takes a file from its adding through its probe to its
 * conversion status, telling listeners by signals. An added path is checked against the shown
 * paths, appended as a row and its id put in a waiting line; startProbes turns waiting ids into
 * running probes, and probeFinished fills the row in or removes it, then starts the next. Rows,
 * probes and the add group are tied together by id, since a row may go while its probe waits or
 * runs. An add of several shares one group, whose summary goes out once no probe of it is due.
 */
#include "queue/sourcequeue.h"

#include "queue/videofiles.h"

#include "platform/nativepath.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <tuple>
#include <utility>

SourceQueue::Prober SourceQueue::toolProber(const QString &toolDir, int timeLimitMs)
{
    // The folder and the limit are captured by value, because the prober is called long after this
    // function has returned.
    return [toolDir, timeLimitMs](const QString &path) {
        return std::make_unique<ProbeRun>(toolDir, path, nullptr, timeLimitMs);
    };
}

SourceQueue::SourceQueue(Prober prober, QObject *parent) : QObject(parent), m_prober(std::move(prober)) {}

SourceQueue::~SourceQueue() = default;

const SourceEntry *SourceQueue::find(quint64 id) const
{
    const qsizetype index = indexOf(id);
    return index < 0 ? nullptr : &m_entries[size_t(index)];
}

SourceEntry *SourceQueue::entry(quint64 id)
{
    // The cast takes off only the const that as_const put on. The pointer leads into the vector,
    // so it must not be kept across an append or a removal.
    return const_cast<SourceEntry *>(std::as_const(*this).find(id));
}

qsizetype SourceQueue::indexOf(quint64 id) const
{
    // A binary search, which holds only while the rows are sorted by id. With ids 1, 3 and 4, a
    // search for 2 stops at 3, and the mismatch gives -1.
    const auto found = std::ranges::lower_bound(m_entries, id, {}, &SourceEntry::id);
    return found == m_entries.end() || found->id != id ? -1 : qsizetype(found - m_entries.begin());
}

void SourceQueue::tell(const QueueNotice &notice)
{
    // Stored before the signal, so that a slot that asks lastNotice() gets the notice it is being
    // told of.
    m_notice = notice;
    emit statusMessage(notice);
}

bool SourceQueue::refuseListed(const QString &path)
{
    // An exact comparison of the texts: letter case counts and nothing is normalised.
    if (std::ranges::none_of(m_entries,
                             [&path](const SourceEntry &listed) { return listed.shownPath == path; }))
        return false;
    refuse(path, RefusalReason::AlreadyListed);
    return true;
}

void SourceQueue::refuse(const QString &path, RefusalReason reason)
{
    m_refusals.push_back({path, reason});
    tell({.kind = QueueNotice::Kind::Refused, .reason = reason});
    emit refused(path, reason);
}

// A file added alone begins an add of its own; the files of an add of several, one together.
void SourceQueue::beginAdd()
{
    // Within a group the list was emptied once by addAll; emptying it again here would lose the
    // refusals of the group's earlier files.
    if (!m_group)
        m_refusals.clear();
}

quint64 SourceQueue::append(const QString &path, const QString &shownPath)
{
    SourceEntry entry;
    entry.id = m_nextId++;
    entry.path = path;
    entry.shownPath = shownPath;
    // Taken before the row goes in, so the first file gets 0.
    entry.listedAt = int(m_entries.size());
    m_entries.push_back(std::move(entry));
    return m_entries.back().id;
}

quint64 SourceQueue::add(const QString &path)
{
    // Must come before the check for a listed path: the refusal that check may record belongs to
    // this add and would otherwise be wiped.
    beginAdd();
    tell({.kind = QueueNotice::Kind::Adding});
    if (refuseListed(path))
        return 0;
    return enqueue(path, path);
}

quint64 SourceQueue::enqueue(const QString &path, const QString &shownPath)
{
    const quint64 id = append(path, shownPath);
    if (m_prober) {
        // Set before `added` goes out, so that a listener sees the new row as still being probed;
        // addAll also reads it to decide whether to wait for the file.
        m_entries.back().probing = true;
        m_pendingProbes.push_back(id);
    }
    emit added(id);
    if (m_prober)
        startProbes();
    return id;
}

quint64 SourceQueue::addProbed(const QString &path, const ProbeResult &details)
{
    // Unlike add(), this neither clears the earlier refusals nor sends the Adding notice.
    if (refuseListed(path))
        return 0;
    const quint64 id = append(path, path);
    m_entries.back().details = details;
    emit added(id);
    return id;
}

quint64 SourceQueue::addNative(const QByteArray &nativePath)
{
    if (RoundTripsAsText(nativePath))
        return add(QFile::decodeName(nativePath));
    const QString shown = QFile::decodeName(nativePath);
    beginAdd();
    tell({.kind = QueueNotice::Kind::Adding});
    // Checked by the shown name before a link is made, as the link's own path is new each time and
    // could never match a listed one.
    if (refuseListed(shown))
        return 0;
    const QString link = linkToNative(nativePath);
    if (link.isEmpty()) {
        refuse(shown, RefusalReason::NameUnreachable);
        return 0;
    }
    const quint64 id = enqueue(link, shown);
    entry(id)->nativePath = nativePath;
    return id;
}

// The link keeps the file's extension when that is plain text, since some tools look at it.
QString SourceQueue::linkToNative(const QByteArray &nativePath)
{
    // Made at the first name that needs it and kept as long as the queue, since rows hold paths
    // into it; QTemporaryDir deletes the folder with its links when it is destroyed.
    if (!m_links)
        m_links = std::make_unique<QTemporaryDir>();
    if (!m_links->isValid())
        return {};
    const qsizetype dot = nativePath.lastIndexOf('.');
    const QByteArray extension = dot < 0 ? QByteArray() : nativePath.mid(dot);
    // The last dot may belong to a folder: "/v/a.b/clip" yields ".b/clip", which the slash rules
    // out. The limit of 8 bytes counts the dot, so ".webm" takes 5 of them.
    const bool plainExtension =
        !extension.contains('/') && RoundTripsAsText(extension) && extension.size() <= 8;
    // m_nextId is the id that the following append will give out. Ids are not reused, so the link
    // names of two rows cannot clash; an append between this call and the row's own would break
    // that pairing.
    const QString link = m_links->filePath(QStringLiteral("source-%1").arg(m_nextId) +
                                           (plainExtension ? QFile::decodeName(extension) : QString()));
    return LinkToNativePath(nativePath, link) ? link : QString();
}

void SourceQueue::addAll(const QList<QByteArray> &nativePaths)
{
    QList<QByteArray> files;
    bool folderCame = false;
    for (const QByteArray &path : nativePaths) {
        const QFileInfo info(QFile::decodeName(path));
        if (info.isDir()) {
            folderCame = true;
            files << VideoFilesUnder(info.filePath());
        } else {
            files << path;
        }
    }
    // A single file, or nothing at all, is added without a group and gets no summary. A folder
    // gets one even when no video was found in it: the group then settles at once with 0 added and
    // 0 not added.
    if (files.size() < 2 && !folderCame) {
        for (const QByteArray &file : std::as_const(files))
            addNative(file);
        return;
    }
    m_refusals.clear();
    m_group.emplace();
    for (const QByteArray &file : std::as_const(files)) {
        // Probe results arrive through a queued connection, so a probe started here is not settled
        // within this call and the row still reads as probing just below.
        const quint64 id = addNative(file);
        if (id == 0)
            ++m_group->notAdded;
        else if (find(id)->probing)
            m_group->waiting.insert(id);
        else
            ++m_group->added;
    }
    // Id 0 counts no file; it sends the summary now if nothing is waiting, as when all files were
    // refused or there is no prober.
    settleAdded(0, false);
}

// Counts an entry of the group in once its probe has ended or it went before it came; the summary
// follows the last of them.
void SourceQueue::settleAdded(quint64 id, bool accepted)
{
    // Erasing the id doubles as the test for membership: a row outside the group, or one counted
    // already, erases nothing and changes no count.
    if (!m_group || (id != 0 && m_group->waiting.erase(id) == 0))
        return;
    if (id != 0)
        ++(accepted ? m_group->added : m_group->notAdded);
    if (m_group->waiting.empty()) {
        // The group is taken out before the notice is sent, so a slot that starts a new add finds
        // no old group, and the new one is not cleared afterwards.
        const SourceAddGroup done = *std::exchange(m_group, std::nullopt);
        tell({.kind = QueueNotice::Kind::Added, .added = done.added, .notAdded = done.notAdded});
    }
}

void SourceQueue::OnDropFiles(const QStringList &paths)
{
    QList<QByteArray> native;
    for (const QString &path : paths)
        native << QFile::encodeName(path);
    addAll(native);
}

void SourceQueue::remove(quint64 id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    // The row is gone before `removed` is sent, so find(id) gives null in its slots. A waiting id
    // stays in line and is skipped at its turn; a running probe goes on to its end and holds its
    // place until then.
    m_entries.erase(m_entries.begin() + index);
    emit removed(id);
    settleAdded(id, false);
}

// A refused file never was a row: the files that came after it are numbered as if it had gone
// before they came, as they would be had each been probed as it came.
void SourceQueue::renumberAfterRefused(quint64 id)
{
    // The refused row must still be listed here, as its index marks where the later ones begin. If
    // rows numbered 0, 1 and 2 lose the middle one, the last becomes 1. An unknown id gives -1 and
    // the loop does not run.
    const qsizetype index = indexOf(id);
    for (qsizetype later = index + 1; index >= 0 && later < qsizetype(m_entries.size()); ++later) {
        --m_entries[size_t(later)].listedAt;
        emit changed(m_entries[size_t(later)].id);
    }
}

void SourceQueue::setStatus(quint64 id, SourceStatus status)
{
    SourceEntry *listed = entry(id);
    if (!listed)
        return;
    // A new status drops what the last outcome left behind, but convertedWith and the source's
    // size and time stay, so a later Start can still compare them.
    listed->status = status;
    listed->failure = FailureKind::None;
    listed->warning = {};
    listed->sizeFit = {};
    listed->failureDetails.clear();
    listed->outputFile.clear();
    listed->percent = -1;
    listed->paused = false;
    emit changed(id);
}

namespace {

// What tells a source changed since it converted: its size and its time.
std::pair<qint64, qint64> sourceStampOf(const QString &path)
{
    const QFileInfo source(path);
    return {source.size(), source.lastModified().toMSecsSinceEpoch()};
}

} // namespace

void SourceQueue::setOutcome(quint64 id, const FileOutcome &outcome)
{
    SourceEntry *listed = entry(id);
    if (!listed)
        return;
    switch (outcome.kind) {
    case OutcomeKind::Converted: listed->status = SourceStatus::Done; break;
    case OutcomeKind::ConvertedWithWarning: listed->status = SourceStatus::DoneWithWarning; break;
    case OutcomeKind::Failed: listed->status = SourceStatus::Failed; break;
    case OutcomeKind::Stopped: listed->status = SourceStatus::Stopped; break;
    }
    listed->failure = outcome.failure;
    listed->warning = outcome.warning;
    listed->sizeFit = outcome.sizeFit;
    listed->failureDetails = outcome.details;
    listed->outputFile = outcome.finalFile();
    // A failed or stopped run leaves the choice and the source stamp of an earlier conversion as
    // they were.
    if (outcome.converted()) {
        listed->convertedWith = outcome.convertedWith;
        std::tie(listed->sourceBytes, listed->sourceModifiedMs) = sourceStampOf(listed->path);
    }
    listed->percent = -1;
    listed->paused = false;
    emit changed(id);
}

void SourceQueue::setProgress(quint64 id, int percent)
{
    SourceEntry *listed = entry(id);
    // A report that comes after the row has left Converting is dropped, and a repeated percent
    // sends no signal.
    if (!listed || listed->status != SourceStatus::Converting || listed->percent == percent)
        return;
    listed->percent = percent;
    emit progressed(id);
}

void SourceQueue::setPaused(quint64 id, bool paused)
{
    SourceEntry *listed = entry(id);
    if (!listed || listed->status != SourceStatus::Converting || listed->paused == paused)
        return;
    listed->paused = paused;
    emit progressed(id);
}

bool OutputStillStands(const SourceEntry &entry)
{
    if (entry.outputFile.isEmpty() || !QFileInfo(entry.outputFile).isFile())
        return false;
    // A negative size means no stamp was kept, so the output's presence alone decides. Otherwise
    // size and time must both match: a source of equal size but with a newer time counts as
    // changed.
    return entry.sourceBytes < 0 ||
           sourceStampOf(entry.path) == std::pair(entry.sourceBytes, entry.sourceModifiedMs);
}

void SourceQueue::setConvertedWith(quint64 id, const QString &choice)
{
    if (SourceEntry *listed = entry(id)) {
        listed->convertedWith = choice;
        emit changed(id);
    }
}

void SourceQueue::convertAgain(quint64 id)
{
    if (SourceEntry *listed = entry(id)) {
        // Without a kept choice no later Start can match it. The output's path is left in the row.
        listed->convertedWith.clear();
        listed->status = SourceStatus::Waiting;
        listed->failure = FailureKind::None;
        listed->warning = {};
        listed->sizeFit = {};
        listed->failureDetails.clear();
        emit changed(id);
    }
}

void SourceQueue::setPart(quint64 id, const ClipPart &part)
{
    SourceEntry *listed = entry(id);
    // Choosing the same part again returns here, so a converted row does not lose its status for
    // nothing.
    if (!listed || listed->status == SourceStatus::Converting || listed->part == part)
        return;
    listed->part = part;
    // convertAgain would set the row to Waiting, and a missing file must stay Missing; either
    // branch sends `changed` once.
    if (listed->status == SourceStatus::Missing)
        emit changed(id);
    else
        convertAgain(id);
}

double ConvertedSeconds(const SourceEntry &entry)
{
    return PartSeconds(entry.part, entry.details.seconds);
}

quint64 SourceQueue::restore(const SourceEntry &kept)
{
    // The real name in bytes, used for the existence test below. The row's path may be a link,
    // which says nothing of whether the file itself is still there.
    const QByteArray native =
        kept.nativePath.isEmpty() ? QFile::encodeName(kept.shownPath) : kept.nativePath;
    QString path = kept.shownPath;
    if (!kept.nativePath.isEmpty())
        path = linkToNative(kept.nativePath);
    // When the link could not be made the row is still listed, with the shown name as its path.
    // Neither the check for listed paths nor a probe runs here.
    const quint64 id = append(path.isEmpty() ? kept.shownPath : path, kept.shownPath);
    SourceEntry &listed = m_entries.back();
    if (kept.listedAt >= 0)
        listed.listedAt = kept.listedAt; // the number it had
    listed.nativePath = kept.nativePath;
    listed.details = kept.details;
    listed.status = NativeFileExists(native) ? kept.status : SourceStatus::Missing;
    listed.failure = kept.failure;
    listed.warning = kept.warning;
    listed.failureDetails = kept.failureDetails;
    listed.outputFile = kept.outputFile;
    listed.convertedWith = kept.convertedWith;
    listed.sourceBytes = kept.sourceBytes;
    listed.sourceModifiedMs = kept.sourceModifiedMs;
    listed.part = kept.part;
    emit added(id);
    return id;
}

void SourceQueue::clear()
{
    // Taken from the end, so no erase has to shift other rows, and listeners still get `removed`
    // for each id.
    while (!m_entries.empty())
        remove(m_entries.back().id);
}

int ProbesAtOnce()
{
    constexpr int kMostProbesAtOnce = 4;
    // The processor count is held between 1 and 4: 2 gives 2, 16 gives 4.
    return std::clamp(QThread::idealThreadCount(), 1, kMostProbesAtOnce);
}

// With 0 no probe would ever start and probesFinished would not come. Nothing is started here; a
// larger count takes effect at the next startProbes.
void SourceQueue::setProbesAtOnce(int count) { m_probesAtOnce = std::max(count, 1); }

void SourceQueue::startProbes()
{
    // With a limit of 4 and six files added, four run and two wait until probeFinished calls this
    // again.
    while (!m_pendingProbes.empty() && std::ssize(m_probes) < m_probesAtOnce) {
        const quint64 id = m_pendingProbes.front();
        m_pendingProbes.pop_front();
        const SourceEntry *next = find(id);
        if (!next)
            continue; // removed before its turn
        // The run is owned by the map before it starts, so it counts towards the limit and
        // probeFinished can find it by id.
        std::unique_ptr<ProbeRun> &run = m_probes[id];
        run = m_prober(next->path);
        // Queued: the run is deleted when it has ended, which must not happen inside its own signal.
        connect(
            run.get(), &ProbeRun::finished, this,
            [this, id](ProbeVerdict verdict, const ProbeResult &result) {
                probeFinished(id, verdict, result);
            },
            Qt::QueuedConnection);
        run->start();
    }
    if (!isProbing())
        emit probesFinished();
}

void SourceQueue::probeFinished(quint64 id, ProbeVerdict verdict, const ProbeResult &result)
{
    const auto run = m_probes.find(id);
    // Read before the erase below, which destroys the run and its reason with it.
    const ProbeRefusal why = run == m_probes.end() ? ProbeRefusal::NoLength : run->second->refusal();
    m_probes.erase(id);
    // Null when the row was removed while its probe ran; the result is then dropped, but
    // probeEnded is still sent and the freed place still filled.
    if (SourceEntry *probed = entry(id)) {
        probed->probing = false;
        if (verdict == ProbeVerdict::Refused) {
            const RefusalReason reason = why == ProbeRefusal::TookTooLong  ? RefusalReason::TookTooLong
                                         : why == ProbeRefusal::Unreadable ? RefusalReason::Unreadable
                                                                           : RefusalReason::NoLength;
            m_refusals.push_back({probed->shownPath, reason});
            tell({.kind = QueueNotice::Kind::Refused, .reason = reason});
            emit refused(probed->path, reason);
            // Has to come before remove(), since it finds the later rows by this one's index.
            renumberAfterRefused(id);
            remove(id); // counted as not added: the group's summary comes last
        } else {
            // A prober that could not start leaves the entry as it came, details empty.
            if (verdict == ProbeVerdict::Accepted)
                probed->details = result;
            emit changed(id);
            settleAdded(id, true);
        }
    }
    emit probeEnded(id);
    // Comes last, so that probesFinished, when this was the last probe, follows this row's
    // probeEnded.
    startProbes();
}
