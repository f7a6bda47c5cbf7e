#pragma once

#include "engine/clippart.h"
#include "engine/fileoutcome.h"
#include "probe/mediaprobe.h"
#include "queue/sourcestatus.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <optional>
#include <set>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Why a file was not added.
enum class RefusalReason {
    AlreadyListed,
    NameUnreachable, // a name that is not valid text, whose private link could not be made
    NoLength,
    TookTooLong,
    Unreadable,
};
struct Refusal {
    QString path; // as the list would have shown it
    RefusalReason reason = RefusalReason::NoLength;
};

// What the queue tells the status line of an add, as a value; the front ends make its words
// (QueueNoticeText, language/queuetext.h).
struct QueueNotice {
    enum class Kind {
        None,    // nothing said yet
        Adding,  // a file is being added
        Refused, // a file was not taken in: `reason` says why
        Added,   // every file of an add of several (or of a folder) has had its probe
    };
    Kind kind = Kind::None;
    RefusalReason reason = RefusalReason::NoLength; // Refused
    int added = 0;                                  // Added: the files that came in
    int notAdded = 0;                               // and those that did not
    bool operator==(const QueueNotice &) const = default;
};
Q_DECLARE_METATYPE(QueueNotice)

// One file of the queue. Its id is given when it comes and never reused.
struct SourceEntry {
    quint64 id = 0;
    QString path; // what the tools open
    // What the list shows: the path, unless the file's name is not valid text; then `path` is a
    // private link to the file's bytes and this the name with its odd bytes shown as such.
    QString shownPath;
    QByteArray nativePath; // the name's bytes when they are not valid text; empty otherwise
    // How many entries the queue held when this one came (a file refused by its probe not counted):
    // the list's index column shows it. -1 in a kept list that did not keep it.
    int listedAt = 0;
    ProbeResult details;  // empty until the probe fills them in
    bool probing = false; // its probe has not ended yet: it may still be refused
    SourceStatus status = SourceStatus::Waiting;
    FailureKind failure = FailureKind::None; // why its conversion failed
    FileWarning warning;                     // what is not as it should be about its output
    SizeLimitFit sizeFit;                    // what a size limit too small for it held of it
    QString failureDetails; // the tool's last words or the figures behind the failure or warning
    QString outputFile;     // the final file of its last conversion
    // The choice it was last converted with (ChoiceKey): a later Start with the same choice passes
    // it over. Empty until it converts, and again once it is to be converted anew.
    QString convertedWith;
    // The source as it was when it converted: a source changed since is to be converted anew.
    // -1 and 0 for a list kept before they were kept.
    qint64 sourceBytes = -1;
    qint64 sourceModifiedMs = 0;
    // While it converts: the encoder's percent (-1 before the first), and whether the batch is paused.
    int percent = -1;
    bool paused = false;
    // The part of it to convert; the whole file unless the user chose a part.
    ClipPart part;
};

// How long the output of the row lasts: its part's length within the probed one (PartSeconds), or
// the probed length; -1 when unknown. The size limit, the progress and the estimate go by it.
double ConvertedSeconds(const SourceEntry &entry);

// A converted row stays converted while its output is there and its source is as it was then.
bool OutputStillStands(const SourceEntry &entry);

// The files of an add of several whose probes are still due, and how those done so far went.
struct SourceAddGroup {
    std::set<quint64> waiting;
    int added = 0;
    int notAdded = 0;
};

// How many probes run side by side: one per processor, at most four. A probe is brief and mostly
// waits for the tool to start and the disk; more at once would only crowd a slow disk.
int ProbesAtOnce();

// The files to convert, in the order they came. Adding a file lists it at once and has the prober
// fill in its details without blocking; probes start in the order the files came, up to
// `probesAtOnce` of them side by side, and a probe always fills or refuses the entry it was started
// for. Anything that shows the queue follows its signals; nothing in here knows how it is shown.
class SourceQueue : public QObject {
    Q_OBJECT
public:
    // Starts nothing yet: makes the run that probes one file. An empty prober lists files without
    // their details.
    using Prober = std::function<std::unique_ptr<ProbeRun>(const QString &path)>;
    // The prober of the tool folder, with its time limit.
    static Prober toolProber(const QString &toolDir, int timeLimitMs = kProbeTimeLimitMs);

    explicit SourceQueue(Prober prober = {}, QObject *parent = nullptr);
    ~SourceQueue() override;

    // Adds one file unless the queue holds exactly this path already (letter case counts); its
    // probe runs later. Returns the new entry's id, 0 when refused.
    quint64 add(const QString &path);
    // Adds a file named by its bytes, as the command line and a drop give them: a name that is not
    // valid text is reached through a private link, so that it converts like any other.
    quint64 addNative(const QByteArray &nativePath);
    // Adds a file whose details are known already: no probe runs for it.
    quint64 addProbed(const QString &path, const ProbeResult &details);
    // Adds files and, for each folder, the video files under it (VideoFilesUnder), in that order,
    // all named by their bytes. When more than one file or a folder came, the status line says at
    // the end, once every one of them has had its probe, how many came in and how many did not.
    void addAll(const QList<QByteArray> &nativePaths);
    // A drop: every file and folder of it, as addAll.
    void OnDropFiles(const QStringList &paths);
    void remove(quint64 id);

    // The batch's verbs: where a file stands, and how its conversion ended (why it failed, what it
    // made, what it was converted with).
    void setStatus(quint64 id, SourceStatus status);
    void setOutcome(quint64 id, const FileOutcome &outcome);
    // How far the file that converts is, as the list shows it; `progressed` says so. Leaving the
    // Converting status forgets both.
    void setProgress(quint64 id, int percent);
    void setPaused(quint64 id, bool paused);
    // The file converted with this choice; the next Start with the same choice passes it over.
    void setConvertedWith(quint64 id, const QString &choice);
    // The file is converted again at the next Start, whatever it was converted with: it waits.
    void convertAgain(quint64 id);
    // The part of the file to convert from now on ({}: the whole file); a file converted before is
    // converted again at the next Start. A file that converts now keeps its part.
    void setPart(quint64 id, const ClipPart &part);
    // Removes every entry.
    void clear();
    // Lists a file kept from an earlier run with what was known of it, without a probe: a file that
    // is no longer where it was comes back as Missing. Returns its new id.
    quint64 restore(const SourceEntry &kept);

    const std::vector<SourceEntry> &entries() const { return m_entries; }
    qsizetype count() const { return qsizetype(m_entries.size()); }
    // Null, or -1, when no entry has the id.
    const SourceEntry *find(quint64 id) const;
    qsizetype indexOf(quint64 id) const;
    bool isProbing() const { return !m_probes.empty() || !m_pendingProbes.empty(); }
    // For the files added from now on; at least one.
    void setProbesAtOnce(int count);
    // What the status line was last told.
    const QueueNotice &lastNotice() const { return m_notice; }
    // The files the last add (of one file, of several, of a folder) did not take, and why.
    const std::vector<Refusal> &refusals() const { return m_refusals; }

signals:
    void added(quint64 id);
    void removed(quint64 id);
    void changed(quint64 id);
    // Its percent or its pause changed: nothing worth keeping, only worth showing.
    void progressed(quint64 id);

    // A file was not taken in (already listed, or the prober found no length).
    void refused(const QString &path, RefusalReason reason);
    // Something for the status line: an add begins, a file is refused, an add of several ends.
    void statusMessage(const QueueNotice &notice);
    // The probe of this entry has ended: it is filled in, refused (and removed) or left without
    // details. Comes also when the entry was removed while its probe ran.
    void probeEnded(quint64 id);
    // Every file added so far has had its probe.
    void probesFinished();

private:
    SourceEntry *entry(quint64 id);
    quint64 append(const QString &path, const QString &shownPath);
    void renumberAfterRefused(quint64 id);
    quint64 enqueue(const QString &path, const QString &shownPath);
    QString linkToNative(const QByteArray &nativePath);
    bool refuseListed(const QString &path);
    void refuse(const QString &path, RefusalReason reason);
    void beginAdd();
    void tell(const QueueNotice &notice);
    void startProbes();
    void probeFinished(quint64 id, ProbeVerdict verdict, const ProbeResult &result);
    void settleAdded(quint64 id, bool accepted);

    Prober m_prober;
    std::unique_ptr<QTemporaryDir> m_links; // the private links to names that are not valid text
    // Entries are only ever added at the end with a larger id, so they stay sorted by id.
    std::vector<SourceEntry> m_entries;
    quint64 m_nextId = 1;
    std::deque<quint64> m_pendingProbes;
    std::map<quint64, std::unique_ptr<ProbeRun>> m_probes; // the running ones, by entry id
    int m_probesAtOnce = ProbesAtOnce();
    QueueNotice m_notice;
    std::optional<SourceAddGroup> m_group;
    std::vector<Refusal> m_refusals;
};
