#include "language/queuetext.h"
#include "platform/nativepath.h"
#include "queue/sourcequeue.h"
#include "testsupport.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A stand-in prober: prints the file it is given, which holds the "ID_" lines the test wants;
// a file that says SLOW keeps it busy for a while first. A file that says TOGETHER notes the
// prober's start and end in probes.log beside it, and holds the prober until a second one has
// started (5 s at most).
const QByteArray kFakeProber = "#!/bin/sh\n"
                               "for last; do :; done\n"
                               "grep -q SLOW \"$last\" 2>/dev/null && sleep 0.4\n"
                               "if grep -q TOGETHER \"$last\" 2>/dev/null; then\n"
                               "  log=\"$(dirname \"$last\")/probes.log\"; echo start >> \"$log\"\n"
                               "  i=0; while [ $(grep -c start \"$log\") -lt 2 ] && [ $i -lt 50 ]; do\n"
                               "    sleep 0.1; i=$((i + 1)); done\n"
                               "  sleep 0.1; echo end >> \"$log\"\n"
                               "fi\n"
                               "cat \"$last\" 2>/dev/null\n"
                               "exit 0\n";

// A prober that tells of a picture and a length, and a muxer for the picture's orientation; the
// one named by the file's HOLD line notes its process id beside the file and keeps running.
const QByteArray kHoldingProber = "#!/bin/sh\n"
                                  "for last; do :; done\n"
                                  "echo ID_VIDEO_WIDTH=320; echo ID_VIDEO_HEIGHT=240; echo ID_LENGTH=5\n"
                                  "if grep -q 'HOLD prober' \"$last\"; then\n"
                                  "  echo $$ > \"$last.pid\"; exec sleep 60; fi\n";
const QByteArray kHoldingMuxer = "#!/bin/sh\n"
                                 "for last; do :; done\n"
                                 "if grep -q 'HOLD muxer' \"$last\"; then\n"
                                 "  echo $$ > \"$last.pid\"; exec sleep 60; fi\n";

bool writeTool(const QString &path, const QByteArray &script)
{
    QFile tool(path);
    return tool.open(QIODevice::WriteOnly) && tool.write(script) == script.size() &&
           tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the status line says of the queue's last notice.
QString statusText(const SourceQueue &queue) { return QueueNoticeText(queue.lastNotice()); }

} // namespace

class TstSourceQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addedFileIsListedAtOnceThenFilledIn();
    void duplicateMeansExactlyTheSameText();
    void refusedFileLeavesNoEntryAndCanBeAddedAgain();
    void removeOfAnUnknownIdDoesNothing();
    void dropAddsEveryFileAndFolder();
    void addAllOfAFolderTree();
    void addsInARowAreProbedInOrder();
    void rowNumberIsTheCountOfRowsWhenItCame();
    void filesNotAddedAreNamedWithTheirReason();
    void probesRunSideBySideUpToTheLimit();
    void probeFillsItsOwnEntryWhenEntriesAreRemoved();
    void proberThatCannotStartKeepsTheEntry();
    void withoutAProberFilesComeWithoutDetails();
    void statusReasonAndOutputAreKeptAndSignalled();
    void nameThatIsNotTextIsReachedThroughALink();
    void destroyedWhileAProbeRuns_data();
    void destroyedWhileAProbeRuns();
    void queueTexts_data();
    void queueTexts();

private:
    QString file(const QString &name, const QByteArray &content);
    void waitForProbes();
    QStringList paths() const;

    QTemporaryDir m_dir;
    QString m_toolDir;
    std::unique_ptr<SourceQueue> m_queue;
};

void TstSourceQueue::initTestCase()
{
    m_toolDir = m_dir.filePath("tools/");
    QVERIFY(QDir().mkpath(m_toolDir));
    QFile prober(m_toolDir + "mplayer");
    QVERIFY(prober.open(QIODevice::WriteOnly));
    prober.write(kFakeProber);
    prober.close();
    prober.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TstSourceQueue::init()
{
    m_queue = std::make_unique<SourceQueue>(SourceQueue::toolProber(m_toolDir));
}

void TstSourceQueue::cleanup() { m_queue.reset(); }

QString TstSourceQueue::file(const QString &name, const QByteArray &content)
{
    QString path = m_dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

void TstSourceQueue::waitForProbes()
{
    if (m_queue->isProbing())
        QVERIFY(QSignalSpy(m_queue.get(), &SourceQueue::probesFinished).wait(10000));
    QVERIFY(!m_queue->isProbing());
}

QStringList TstSourceQueue::paths() const
{
    QStringList listed;
    for (const SourceEntry &entry : m_queue->entries())
        listed << QFileInfo(entry.path).fileName();
    return listed;
}

void TstSourceQueue::addedFileIsListedAtOnceThenFilledIn()
{
    const QString path = file("a b.avi", "ID_VIDEO_FORMAT=XVID\nID_VIDEO_WIDTH=640\n"
                                         "ID_VIDEO_HEIGHT=480\nID_VIDEO_FPS=25.000\nID_LENGTH=3725.4\n");
    QSignalSpy status(m_queue.get(), &SourceQueue::statusMessage);
    QSignalSpy added(m_queue.get(), &SourceQueue::added);
    QSignalSpy changed(m_queue.get(), &SourceQueue::changed);
    const quint64 id = m_queue->add(path);
    // The entry is there at once, before the prober has said anything.
    QVERIFY(id != 0);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toULongLong(), id);
    const SourceEntry *entry = m_queue->find(id);
    QVERIFY(entry);
    QCOMPARE(entry->path, path);
    QVERIFY(entry->probing);
    QCOMPARE(entry->status, SourceStatus::Waiting);
    QVERIFY(entry->details.duration.isEmpty());
    waitForProbes();
    entry = m_queue->find(id);
    QVERIFY(!entry->probing);
    QCOMPARE(QStringList({entry->details.duration, entry->details.codec, entry->details.frameSize,
                          entry->details.frameRate}),
             QStringList({"01:02:05", "XVID", "640x480", "25.000"}));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(status.size(), 1);
    QCOMPARE(statusText(*m_queue), kAddingText);
}

void TstSourceQueue::duplicateMeansExactlyTheSameText()
{
    const QString path = file("Movie.avi", "ID_LENGTH=1.0\n");
    QSignalSpy refused(m_queue.get(), &SourceQueue::refused);
    m_queue->add(path);
    QCOMPARE(m_queue->add(path), quint64(0)); // still being probed: a duplicate all the same
    QCOMPARE(statusText(*m_queue), kDuplicateText);
    waitForProbes();
    QCOMPARE(m_queue->add(path), quint64(0));
    QCOMPARE(statusText(*m_queue), kDuplicateText);
    QCOMPARE(m_queue->count(), 1);
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused.at(0).at(1).value<RefusalReason>(), RefusalReason::AlreadyListed);

    // Other texts for the same file are other entries: no case folding, no normalising.
    file("movie.avi", "ID_LENGTH=1.0\n");
    m_queue->add(m_dir.filePath("movie.avi"));
    m_queue->add(m_dir.path() + "/./Movie.avi");
    waitForProbes();
    QCOMPARE(m_queue->count(), 3);
}

void TstSourceQueue::refusedFileLeavesNoEntryAndCanBeAddedAgain()
{
    const QString path = file("broken.mkv", "ID_VIDEO_FORMAT=H264\n");
    QSignalSpy removed(m_queue.get(), &SourceQueue::removed);
    QSignalSpy refused(m_queue.get(), &SourceQueue::refused);
    const quint64 first = m_queue->add(path);
    waitForProbes();
    QCOMPARE(m_queue->count(), 0);
    QCOMPARE(statusText(*m_queue), kInvalidText);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).toULongLong(), first);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), path);
    QCOMPARE(refused.at(0).at(1).value<RefusalReason>(), RefusalReason::NoLength);

    file("broken.mkv", "ID_LENGTH=5.00\n"); // mended meanwhile
    const quint64 second = m_queue->add(path);
    QCOMPARE(statusText(*m_queue), kAddingText);
    waitForProbes();
    QCOMPARE(m_queue->count(), 1);
    QVERIFY(second > first); // ids are never given twice
    QCOMPARE(m_queue->entries()[0].listedAt, 0);
}

void TstSourceQueue::removeOfAnUnknownIdDoesNothing()
{
    QSignalSpy removed(m_queue.get(), &SourceQueue::removed);
    m_queue->remove(0);
    m_queue->remove(7);
    const quint64 id = m_queue->add(file("x.avi", "ID_LENGTH=1\n"));
    waitForProbes();
    m_queue->remove(id + 1);
    QCOMPARE(m_queue->count(), 1);
    QCOMPARE(removed.size(), 0);
    m_queue->remove(id);
    QCOMPARE(m_queue->count(), 0);
    QVERIFY(!m_queue->find(id));
    QCOMPARE(removed.size(), 1);
}

// A drop of several files used to add the first and drop the others without a word.
void TstSourceQueue::dropAddsEveryFileAndFolder()
{
    const QString first = file("first.avi", "ID_LENGTH=1\n");
    const QString second = file("second.avi", "ID_LENGTH=1\n");
    QSignalSpy status(m_queue.get(), &SourceQueue::statusMessage);
    m_queue->OnDropFiles({});
    QCOMPARE(status.size(), 0);
    m_queue->OnDropFiles({first, second, m_dir.filePath("gone.avi")});
    waitForProbes();
    QCOMPARE(paths(), QStringList({"first.avi", "second.avi"}));
    QCOMPARE(statusText(*m_queue), AddedSummaryText(2, 1));
    // One file alone says what it always said.
    m_queue->OnDropFiles({first});
    QCOMPARE(statusText(*m_queue), kDuplicateText);
}

// A folder gives the videos under it, in name order, numbers by value; what is not a video by its
// name, hidden files and links to folders are passed over; what the prober refuses is counted.
void TstSourceQueue::addAllOfAFolderTree()
{
    QTemporaryDir tree;
    QVERIFY(QDir().mkpath(tree.filePath("a/deeper")));
    const auto put = [&tree](const QString &name, const QByteArray &content) {
        QFile f(tree.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    put("a/clip10.avi", "ID_LENGTH=1\n");
    put("a/clip2.avi", "ID_LENGTH=1\n");
    put("a/deeper/c.MKV", "ID_LENGTH=1\n");
    put("b.mts", "ID_LENGTH=1\n");
    put("broken.mp4", "nothing the prober takes\n");
    put("notes.txt", "ID_LENGTH=1\n");
    put(".hidden.avi", "ID_LENGTH=1\n");
    QVERIFY(QFile::link(tree.filePath("a"), tree.filePath("loop")));
    const QString single = file("single.avi", "ID_LENGTH=1\n");
    QSignalSpy status(m_queue.get(), &SourceQueue::statusMessage);
    m_queue->addAll({QFile::encodeName(single), QFile::encodeName(tree.path())});
    QCOMPARE(m_queue->count(), 6); // listed at once, probed later
    waitForProbes();
    QStringList shown;
    for (const SourceEntry &entry : m_queue->entries())
        shown << QDir(tree.path()).relativeFilePath(entry.path);
    QCOMPARE(shown, QStringList({QDir(tree.path()).relativeFilePath(single), "a/clip2.avi", "a/clip10.avi",
                                 "a/deeper/c.MKV", "b.mts"}));
    QCOMPARE(QueueNoticeText(status.constLast().at(0).value<QueueNotice>()), AddedSummaryText(5, 1));
}

void TstSourceQueue::addsInARowAreProbedInOrder()
{
    m_queue->add(file("slow.avi", "SLOW\nID_LENGTH=1\nID_VIDEO_FORMAT=one\n"));
    m_queue->add(file("bad.avi", "ID_VIDEO_FORMAT=two\n"));
    m_queue->add(file("good.avi", "ID_LENGTH=2\nID_VIDEO_FORMAT=three\n"));
    QCOMPARE(m_queue->count(), 3);
    waitForProbes();
    QCOMPARE(paths(), QStringList({"slow.avi", "good.avi"}));
    QCOMPARE(m_queue->entries()[0].details.codec, QStringLiteral("one"));
    QCOMPARE(m_queue->entries()[1].details.codec, QStringLiteral("three"));
    QCOMPARE(m_queue->entries()[1].listedAt, 1); // as if the refused one had gone before it came
}

// The index column: the number of rows when the row came. A file its probe refuses never was a
// row, however many came with it; a row removed by the user was: a file added after the first row
// goes takes the number of the last one again.
void TstSourceQueue::rowNumberIsTheCountOfRowsWhenItCame()
{
    const auto numbers = [this] {
        QList<int> listed;
        for (const SourceEntry &entry : m_queue->entries())
            listed << entry.listedAt;
        return listed;
    };
    QSignalSpy changed(m_queue.get(), &SourceQueue::changed);
    m_queue->addAll({QFile::encodeName(file("a.avi", "ID_LENGTH=1\n")),
                     QFile::encodeName(file("bad.avi", "nothing the prober takes\n")),
                     QFile::encodeName(file("c.avi", "ID_LENGTH=1\n")),
                     QFile::encodeName(file("d.avi", "ID_LENGTH=1\n"))});
    QCOMPARE(numbers(), QList<int>({0, 1, 2, 3}));
    waitForProbes();
    QCOMPARE(paths(), QStringList({"a.avi", "c.avi", "d.avi"}));
    QCOMPARE(numbers(), QList<int>({0, 1, 2}));
    m_queue->remove(m_queue->entries()[0].id);
    QCOMPARE(numbers(), QList<int>({1, 2}));
    m_queue->add(file("e.avi", "ID_LENGTH=1\n"));
    waitForProbes();
    QCOMPARE(numbers(), QList<int>({1, 2, 2}));
}

// "已添加 3 个文件，2 个无法添加" alone does not say which: the queue keeps the files of the last add
// it did not take, each with its reason.
void TstSourceQueue::filesNotAddedAreNamedWithTheirReason()
{
    const QString listed = file("listed.avi", "ID_LENGTH=1\n");
    const QString bad = file("not a video.avi", "nothing the prober takes\n");
    m_queue->add(listed);
    waitForProbes();
    m_queue->addAll({QFile::encodeName(listed), QFile::encodeName(bad),
                     QFile::encodeName(file("good.avi", "ID_LENGTH=1\n"))});
    waitForProbes();
    QCOMPARE(statusText(*m_queue), AddedSummaryText(1, 2));
    const std::vector<Refusal> &refusals = m_queue->refusals();
    QCOMPARE(refusals.size(), size_t(2));
    QCOMPARE(refusals[0].path, listed);
    QCOMPARE(refusals[0].reason, RefusalReason::AlreadyListed);
    QCOMPARE(refusals[1].path, bad);
    QCOMPARE(refusals[1].reason, RefusalReason::NoLength);
    QCOMPARE(RefusalsText(refusals),
             listed + "：已经在列表中\n" + bad + "：读不出播放时间，不是能转换的视频文件");
    // The next add starts afresh.
    m_queue->add(file("another.avi", "ID_LENGTH=1\n"));
    waitForProbes();
    QVERIFY(m_queue->refusals().empty());

    // A prober that takes too long is ended, and says so.
    SourceQueue impatient(SourceQueue::toolProber(m_toolDir, 100));
    QSignalSpy ended(&impatient, &SourceQueue::probesFinished);
    impatient.add(file("slow.avi", "SLOW\nID_LENGTH=1\n"));
    QVERIFY(ended.wait(10000));
    QCOMPARE(impatient.refusals().size(), size_t(1));
    QCOMPARE(impatient.refusals()[0].reason, RefusalReason::TookTooLong);
}

void TstSourceQueue::probesRunSideBySideUpToTheLimit()
{
    QTemporaryDir folder;
    m_queue->setProbesAtOnce(2);
    QSignalSpy ended(m_queue.get(), &SourceQueue::probeEnded);
    QList<quint64> ids;
    for (const char *name : {"1.avi", "2.avi", "3.avi", "4.avi", "5.avi"}) {
        QFile clip(folder.filePath(name));
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray("TOGETHER\nID_LENGTH=1\nID_VIDEO_FORMAT=") + name + "\n");
        clip.close();
        ids << m_queue->add(clip.fileName());
    }
    waitForProbes();
    QFile log(folder.filePath("probes.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    int running = 0;
    int most = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        running += line == "start" ? 1 : line == "end" ? -1 : 0;
        most = std::max(most, running);
    }
    QCOMPARE(most, 2);
    QCOMPARE(ended.size(), 5);
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(m_queue->find(ids[i])->details.codec, QStringLiteral("%1.avi").arg(i + 1));
}

void TstSourceQueue::probeFillsItsOwnEntryWhenEntriesAreRemoved()
{
    const quint64 keep = m_queue->add(file("keep.avi", "ID_LENGTH=1\nID_VIDEO_FORMAT=keep\n"));
    waitForProbes();
    m_queue->add(file("slow refused.avi", "SLOW\nID_VIDEO_FORMAT=x\n"));
    m_queue->add(file("next.avi", "SLOW\nID_LENGTH=3\nID_VIDEO_FORMAT=next\n"));
    const quint64 dropped =
        m_queue->add(file("dropped.avi", "SLOW\nID_LENGTH=3\nID_VIDEO_FORMAT=dropped\n"));
    // While the second file is probed, the user removes the first entry and the last one.
    m_queue->remove(dropped);
    m_queue->remove(keep);
    waitForProbes();
    QCOMPARE(paths(), QStringList({"next.avi"}));
    QCOMPARE(m_queue->entries()[0].details.codec, QStringLiteral("next"));
}

void TstSourceQueue::proberThatCannotStartKeepsTheEntry()
{
    SourceQueue queue(SourceQueue::toolProber(m_dir.filePath("no-tools/")));
    QSignalSpy finished(&queue, &SourceQueue::probesFinished);
    queue.add("/videos/a.avi");
    QVERIFY(finished.wait(5000));
    QCOMPARE(queue.count(), 1);
    QVERIFY(queue.entries()[0].details.duration.isEmpty());
    QVERIFY(!queue.entries()[0].probing);
    QCOMPARE(statusText(queue), kAddingText);
}

void TstSourceQueue::withoutAProberFilesComeWithoutDetails()
{
    SourceQueue queue;
    QSignalSpy finished(&queue, &SourceQueue::probesFinished);
    const quint64 id = queue.add("/videos/a.avi");
    QVERIFY(id != 0);
    QVERIFY(!queue.isProbing());
    QVERIFY(!queue.find(id)->probing);
    ProbeResult details;
    details.duration = QStringLiteral("00:00:09");
    const quint64 known = queue.addProbed("/videos/b.avi", details);
    QCOMPARE(queue.find(known)->details.duration, QStringLiteral("00:00:09"));
    QCOMPARE(queue.find(known)->listedAt, 1);
    QCOMPARE(queue.addProbed("/videos/a.avi", details), quint64(0));
    QCOMPARE(finished.size(), 0);
}

void TstSourceQueue::statusReasonAndOutputAreKeptAndSignalled()
{
    SourceQueue queue;
    const quint64 id = queue.addProbed("/videos/a.avi", {});
    QSignalSpy changed(&queue, &SourceQueue::changed);
    queue.setOutcome(id, FileOutcome::failedWith(FailureKind::ToolFailed,
                                                 QStringLiteral("mencoder: cannot convert this")));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(queue.find(id)->status, SourceStatus::Failed);
    QCOMPARE(queue.find(id)->failure, FailureKind::ToolFailed);
    QCOMPARE(queue.find(id)->failureDetails, QStringLiteral("mencoder: cannot convert this"));
    FileOutcome converted = FileOutcome::convertedTo(QStringLiteral("/out/09-05-03.mp4"));
    converted.convertedWith = QStringLiteral("mp4 320x240 128 15");
    queue.setOutcome(id, converted);
    QCOMPARE(queue.find(id)->status, SourceStatus::Done);
    QCOMPARE(queue.find(id)->failure, FailureKind::None);
    QVERIFY(queue.find(id)->failureDetails.isEmpty());
    QCOMPARE(queue.find(id)->outputFile, QStringLiteral("/out/09-05-03.mp4"));
    QCOMPARE(queue.find(id)->convertedWith, QStringLiteral("mp4 320x240 128 15"));
    queue.setStatus(id + 1, SourceStatus::Done); // gone meanwhile: nothing happens
    queue.setOutcome(id + 1, FileOutcome::failedWith(FailureKind::ToolCrashed));
    QCOMPARE(changed.size(), 2);
}

// Linux names are bytes: one that is not valid UTF-8 was refused as an invalid video, since its text
// form names no file.
void TstSourceQueue::nameThatIsNotTextIsReachedThroughALink()
{
    const QByteArray native = QFile::encodeName(m_dir.path()) + "/caf\xe9 \xff.avi";
    {
        QFile made;
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(made.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        made.write("ID_LENGTH=7.0\nID_VIDEO_FORMAT=XVID\n");
    }
    const quint64 id = m_queue->addNative(native);
    QVERIFY(id != 0);
    waitForProbes();
    const SourceEntry *entry = m_queue->find(id);
    QVERIFY(entry);
    QCOMPARE(entry->details.duration, QStringLiteral("00:00:07")); // the prober reached the file
    QVERIFY(entry->path.endsWith(".avi"));
    QByteArray target(4096, '\0');
    const ssize_t length =
        ::readlink(QFile::encodeName(entry->path).constData(), target.data(), target.size());
    QCOMPARE(target.left(length), native);
    QVERIFY(entry->shownPath.endsWith(QStringLiteral(" \uFFFD.avi")));
    QCOMPARE(m_queue->addNative(native), quint64(0)); // listed already
    // The add dialog gives the name as text, odd bytes and all: its bytes are found again.
    QCOMPARE(ResolveNativePath(QFile::decodeName(native)), native);
    QCOMPARE(ResolveNativePath(m_dir.filePath("not there.avi")),
             QFile::encodeName(m_dir.filePath("not there.avi")));
    // A name that is valid text takes the plain way.
    const QString plain = file("plain.avi", "ID_LENGTH=1\n");
    const quint64 plainId = m_queue->addNative(QFile::encodeName(plain));
    QCOMPARE(m_queue->find(plainId)->path, plain);
    QCOMPARE(m_queue->find(plainId)->shownPath, plain);
    waitForProbes();
}

// The queue tells values; the words of its notices and rows are made from them.
void TstSourceQueue::queueTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    using Kind = QueueNotice::Kind;
    const auto row = [](SourceStatus status, int percent = -1, bool paused = false) {
        SourceEntry entry;
        entry.status = status;
        entry.percent = percent;
        entry.paused = paused;
        return StatusTextOf(entry);
    };
    // clang-format off
    QTest::newRow("nothing said") << QueueNoticeText({}) << "";
    QTest::newRow("adding") << QueueNoticeText({.kind = Kind::Adding}) << "【提示】正在添加视频文件";
    QTest::newRow("listed already") << QueueNoticeText({.kind = Kind::Refused, .reason = RefusalReason::AlreadyListed}) << "【提示】该文件已经添加，请勿重复添加";
    QTest::newRow("no length") << QueueNoticeText({.kind = Kind::Refused, .reason = RefusalReason::NoLength}) << "【提示】该视频文件无效，无法添加";
    QTest::newRow("probe took too long") << QueueNoticeText({.kind = Kind::Refused, .reason = RefusalReason::TookTooLong}) << "【提示】该视频文件无效，无法添加";
    QTest::newRow("added of several") << QueueNoticeText({.kind = Kind::Added, .added = 3, .notAdded = 2}) << "已添加 3 个文件，2 个无法添加";
    QTest::newRow("cli: listed already") << RefusedText(RefusalReason::AlreadyListed) << "【提示】该文件已经添加，请勿重复添加";
    QTest::newRow("cli: name unreachable") << RefusedText(RefusalReason::NameUnreachable) << "【提示】该视频文件无效，无法添加";
    QTest::newRow("cli: unreadable") << RefusedText(RefusalReason::Unreadable) << "【提示】该视频文件无效，无法添加";
    QTest::newRow("reason: took too long") << RefusalReasonText(RefusalReason::TookTooLong) << "检查文件超时";
    QTest::newRow("reason: unreadable") << RefusalReasonText(RefusalReason::Unreadable) << "文件不完整或已损坏";
    QTest::newRow("reason: name unreachable") << RefusalReasonText(RefusalReason::NameUnreachable) << "无法打开这个文件名";
    QTest::newRow("row waiting") << row(SourceStatus::Waiting) << "待转换";
    QTest::newRow("row converting, no percent yet") << row(SourceStatus::Converting) << "转换中...";
    QTest::newRow("row converting") << row(SourceStatus::Converting, 42) << "转换中 42%";
    QTest::newRow("row paused") << row(SourceStatus::Converting, 42, true) << "已暂停";
    QTest::newRow("row done") << row(SourceStatus::Done) << "转换完成";
    QTest::newRow("row done with a warning") << row(SourceStatus::DoneWithWarning) << "完成(有警告)";
    QTest::newRow("row failed") << row(SourceStatus::Failed) << "转换失败";
    QTest::newRow("row stopped") << row(SourceStatus::Stopped) << "已经停止";
    QTest::newRow("row missing") << row(SourceStatus::Missing) << "文件已不存在";
    QTest::newRow("row waiting keeps no percent") << row(SourceStatus::Waiting, 42, true) << "待转换";
    // clang-format on
}

void TstSourceQueue::queueTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TstSourceQueue::destroyedWhileAProbeRuns_data()
{
    QTest::addColumn<QString>("held");   // the tool still running when it goes
    QTest::addColumn<bool>("wholeList"); // the list goes, or one probe alone
    QTest::newRow("list, prober running") << "prober" << true;
    QTest::newRow("list, muxer reading the orientation") << "muxer" << true;
    QTest::newRow("probe, prober running") << "prober" << false;
    QTest::newRow("probe, muxer reading the orientation") << "muxer" << false;
}

// The program ending while files were being probed (a window handed many names, zepora-cli
// interrupted) corrupted memory: the run being destroyed ended its tool and handed its end on,
// into members of the probe already gone. Clean under AddressSanitizer now, and nothing is told.
void TstSourceQueue::destroyedWhileAProbeRuns()
{
    QFETCH(QString, held);
    QFETCH(bool, wholeList);
    QTemporaryDir dir;
    const QString toolDir = dir.filePath("tools/");
    QVERIFY(QDir().mkpath(toolDir));
    QVERIFY(writeTool(toolDir + "mplayer", kHoldingProber));
    QVERIFY(writeTool(toolDir + "mp4creator", kHoldingMuxer));
    const QString source = dir.filePath("held.mp4");
    QFile made(source);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.write("HOLD " + held.toLatin1() + "\n");
    made.close();

    QObject observer;
    int told = 0;
    std::unique_ptr<SourceQueue> queue;
    std::unique_ptr<ProbeRun> probe;
    if (wholeList) {
        queue = std::make_unique<SourceQueue>(SourceQueue::toolProber(toolDir));
        connect(queue.get(), &SourceQueue::probeEnded, &observer, [&told] { ++told; });
        connect(queue.get(), &SourceQueue::changed, &observer, [&told] { ++told; });
        queue->add(source);
        queue->add(file("other.avi", "ID_LENGTH=1\n"));
    } else {
        probe = std::make_unique<ProbeRun>(toolDir, source);
        connect(probe.get(), &ProbeRun::finished, &observer, [&told] { ++told; });
        probe->start();
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(source + ".pid").size() > 0, 10000);
    QFile pidFile(source + ".pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0);
    const int toldBefore = told;
    queue.reset();
    probe.reset();
    QCOMPARE(told, toldBefore);               // nothing handed on from the middle of a destructor
    QVERIFY(!TestSupport::processAlive(pid)); // ended, and waited for
    QCoreApplication::processEvents();        // nothing queued reaches what is gone either
}

ZEPORA_TEST_MAIN(TstSourceQueue)
#include "tst_sourcequeue.moc"
