/*
 * Puts the conversion list through its whole round trip and checks what survives. Most tests fill
 * a SourceQueue, turn it into JSON with QueueToJson, read that into a KeptQueue with QueueFromJson
 * and, where row states matter, hand the entries to restore() on a fresh queue. Others load and
 * save real files to see damage, odd file types and links handled, and the last ones let several
 * ConversionSession objects compete for one list and its lock. The tests share one temporary
 * folder for their source files but build their own queues and sessions, so none needs another to
 * run first.
 */
#include "language/outcometext.h"
#include "queue/queuefile.h"
#include "session/conversionsession.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The list kept across restarts: what goes in comes back, a damaged file is put aside.
class TstQueueFile : public QObject {
    Q_OBJECT
private slots:
    void whatIsWrittenComesBack();
    void whatALimitTooSmallHeldComesBack();
    void failureIsWrittenAsItsKindAndItsWords();
    // QtTest pairs a slot with the one of the same name ending in _data, and runs the test once
    // for each row that one adds. Renaming one of a pair means renaming the other.
    void oldListsReasonComesBackAsItsKind_data();
    void oldListsReasonComesBackAsItsKind();
    void warningComesBackWithItsFigures();
    void warningIsKeptOnlyBesideAConversion_data();
    void warningIsKeptOnlyBesideAConversion();
    void fileGoneSinceComesBackMissing();
    void damagedFileIsMovedAside_data();
    void damagedFileIsMovedAside();
    void writingReplacesTheFileWhole();
    void listThatIsNoRegularFileIsTakenAsMissing_data();
    void listThatIsNoRegularFileIsTakenAsMissing();
    void writingReplacesALinkNotItsTarget();
    void listHeldByAnotherCopyIsNeitherReadNorWritten();
    void lockNobodyHoldsIsTakenAsStale_data();
    void lockNobodyHoldsIsTakenAsStale();

private:
    // Writes a small file into the shared folder and gives its path. A file of the same name is
    // overwritten, so tests may reuse names. The default content is five bytes long, which
    // whatIsWrittenComesBack counts on.
    QString file(const QString &name, const QByteArray &bytes = "video");
    // Lives as long as the test object, so files made by one test are still there in the next.
    // Tests that put special things at fixed names make a QTemporaryDir of their own.
    QTemporaryDir m_dir;
};

QString TstQueueFile::file(const QString &name, const QByteArray &bytes)
{
    // If the file cannot be opened, the path is returned all the same and the calling test fails
    // later, at its own checks.
    QFile made(m_dir.filePath(name));
    if (made.open(QIODevice::WriteOnly))
        made.write(bytes);
    return made.fileName();
}

void TstQueueFile::whatALimitTooSmallHeldComesBack()
{
    SourceQueue queue;
    const quint64 id = queue.addProbed(file("long.mp4"), {"01:00:00", "H264", "1280x720", "30.000", 3600});
    FileOutcome outcome = FileOutcome::failedWith(FailureKind::SizeLimitTooSmall, "8 MB for 3600.0 s");
    // The three figures differ from one another, so two of them swapped on the way through JSON
    // would show. They are set on the outcome before setOutcome hands it to the row.
    outcome.sizeFit = {8000000, 250.4, 116200000};
    queue.setOutcome(id, outcome);
    KeptQueue kept;
    QVERIFY(QueueFromJson(QueueToJson(queue, {}), kept));
    // Checked before front(), which must not be called on an empty list.
    QCOMPARE(kept.files.size(), size_t(1));
    const SizeLimitFit &fit = kept.files.front().sizeFit;
    QCOMPARE(fit.limitBytes, 8000000);
    QCOMPARE(fit.longestSeconds, 250.4);
    QCOMPARE(fit.leastBytes, 116200000);
}

void TstQueueFile::whatIsWrittenComesBack()
{
    // Five rows go in and one is taken out again, so the four left are, in order: "a b.avi", the
    // portrait file, "busy.avi" and the odd name. The indices 0 to 3 further down rely on this
    // order.
    SourceQueue queue;
    // A row removed before: the others keep the numbers they came with.
    const quint64 gone = queue.addProbed(file("gone.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
    // Rows are addressed by the id addProbed returns, not by position: ids stay usable when the
    // first row is removed below.
    const quint64 done =
        queue.addProbed(file("a b.avi"), {"00:00:03", "XVID", "320x240", "25.000", 3.2, "85"});
    queue.setOutcome(done, FileOutcome::convertedTo("/out/a b.mp4"));
    queue.setConvertedWith(done, "mp4 320x240 128 15");
    // Container and rotation are set by hand because the short initialiser stops at the frame
    // rate. They differ from an ordinary file's so that losing either one would show.
    ProbeResult portrait{"00:01:00", "H264", "720x1280", "29.970"};
    portrait.container = "lavfpref";
    portrait.rotation = 90;
    const quint64 failed = queue.addProbed(file("海边.mkv"), portrait);
    queue.setOutcome(failed, FileOutcome::failedWith(FailureKind::ToolCrashed, "mencoder: crashed"));
    const quint64 busy = queue.addProbed(file("busy.avi"), {"00:00:01", "XVID", "176x144", "15.000"});
    // Left converting on purpose, as if the program ended in the middle of the work; the row is
    // written in that state.
    queue.setStatus(busy, SourceStatus::Converting);
    // A name that is not valid text is kept by its bytes.
    const QByteArray odd = QFile::encodeName(m_dir.path()) + "/odd-\xff.avi";
    {
        // Made with the system call because QFile takes its name as a QString, and the byte 0xff
        // is not valid UTF-8, so it would not come through that conversion unchanged.
        const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    queue.addNative(odd);
    // Removed only after the others were added, so the list is written with a gap at its front.
    queue.remove(gone);

    const QueueChoice choice{"iphone", "640x480", "1200", "25"};
    KeptQueue kept;
    QVERIFY(QueueFromJson(QueueToJson(queue, choice), kept));
    QCOMPARE(kept.choice.type, choice.type);
    QCOMPARE(kept.choice.bitrate, choice.bitrate);
    QCOMPARE(kept.files.size(), size_t(4));

    // A queue with no rows of its own, so what is checked below can have come only from the JSON.
    SourceQueue restored;
    for (const SourceEntry &entry : kept.files)
        restored.restore(entry);
    const auto &back = restored.entries();
    QCOMPARE(back[0].shownPath, m_dir.filePath("a b.avi"));
    QCOMPARE(back[0].details.frameSize, QStringLiteral("320x240"));
    QCOMPARE(back[0].details.seconds, 3.2);
    QCOMPARE(back[0].details.audioFormat, QStringLiteral("85"));
    QCOMPARE(back[0].status, SourceStatus::Done);
    QCOMPARE(back[0].outputFile, QStringLiteral("/out/a b.mp4"));
    QCOMPARE(back[0].convertedWith, QStringLiteral("mp4 320x240 128 15"));
    // The source as it was when it converted: 5 bytes of "video".
    QCOMPARE(back[0].sourceBytes, 5);
    // The source was not touched since it was made, so its time on disk now must equal the one
    // kept with the row, to the millisecond.
    QCOMPARE(back[0].sourceModifiedMs,
             QFileInfo(m_dir.filePath("a b.avi")).lastModified().toMSecsSinceEpoch());
    QCOMPARE(back[1].details.container, QStringLiteral("lavfpref"));
    QCOMPARE(back[1].details.rotation, 90);
    QCOMPARE(back[1].status, SourceStatus::Failed);
    QCOMPARE(back[1].failure, FailureKind::ToolCrashed);
    QCOMPARE(back[1].failureDetails, QStringLiteral("mencoder: crashed"));
    QCOMPARE(back[2].status, SourceStatus::Waiting); // a conversion cut off by the end of the program
    QCOMPARE(back[3].nativePath, odd);
    QCOMPARE(QFile::encodeName(QFileInfo(back[3].path).symLinkTarget()).isEmpty(), false);
    QCOMPARE(back[3].status, SourceStatus::Waiting);
    // The restored rows are numbered 1 to 4 in list order; the removed row, which had come first,
    // leaves no gap.
    for (qsizetype row = 0; row < 4; ++row)
        QCOMPARE(back[size_t(row)].listedAt, int(row) + 1);
    // The temporary folder cannot remove a name that is not text itself.
    QCOMPARE(::unlink(odd.constData()), 0);
}

// Each file's failure is kept by its kind's name, and by its words as well, untranslated, for a
// version that knows no kinds.
void TstQueueFile::failureIsWrittenAsItsKindAndItsWords()
{
    SourceQueue queue;
    const quint64 failed = queue.addProbed(file("broken.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
    queue.setOutcome(failed, FileOutcome::failedWith(FailureKind::ToolCrashed, "mencoder: crashed"));
    const quint64 done = queue.addProbed(file("fine.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
    queue.setOutcome(done, FileOutcome::convertedTo("/out/fine.mp4"));

    // Parsed as plain JSON instead of with QueueFromJson, so that the names and words in the file
    // itself are checked and not just what the reader makes of them.
    const QJsonDocument written = QJsonDocument::fromJson(QueueToJson(queue, {}));
    const QJsonArray files = written.object().value("files").toArray();
    // A missing "files" would give an empty array, so the size is checked before the elements are
    // used.
    QCOMPARE(files.size(), 2);
    const QJsonObject failedFile = files[0].toObject();
    QCOMPARE(failedFile.value("failure").toString(), QStringLiteral("tool-crashed"));
    QCOMPARE(failedFile.value("reason").toString(), QStringLiteral("转换工具崩溃"));
    QCOMPARE(failedFile.value("reason").toString(), FailureSourceText(FailureKind::ToolCrashed));
    QCOMPARE(failedFile.value("details").toString(), QStringLiteral("mencoder: crashed"));
    const QJsonObject doneFile = files[1].toObject();
    // Presence is checked apart from the value: toString() gives an empty string for a missing key
    // too, so the next check alone could not tell the two cases apart.
    QVERIFY(doneFile.contains("failure") && doneFile.contains("reason"));
    QVERIFY(doneFile.value("reason").toString().isEmpty());
    KeptQueue kept;
    QVERIFY(QueueFromJson(written.toJson(), kept));
    QCOMPARE(kept.files[1].failure, FailureKind::None);
}

void TstQueueFile::oldListsReasonComesBackAsItsKind_data()
{
    // The reasons must be letter for letter what FailureSourceText gives for the kind, since the
    // test turns the kind back into words and compares.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<FailureKind>("failure");
    // clang-format off
    QTest::newRow("tool failed") << "failed" << "转换工具出错" << FailureKind::ToolFailed;
    QTest::newRow("damaged source") << "failed" << "源文件已损坏或不完整" << FailureKind::DamagedSource;
    // Ends in the same words as the reason above, 已损坏或不完整, so a match on part of the text could
    // take one kind for the other.
    QTest::newRow("short output") << "failed" << "输出文件比源文件短，源文件可能已损坏或不完整" << FailureKind::ShortOutput;
    // An empty reason stands for no failure and must come back as None, not as some unknown kind.
    QTest::newRow("converted, no reason") << "done" << "" << FailureKind::None;
    // clang-format on
}

// A list an earlier version kept has the reason's Chinese words and no "failure": the words give
// the kind back.
void TstQueueFile::oldListsReasonComesBackAsItsKind()
{
    QFETCH(QString, status);
    QFETCH(QString, reason);
    QFETCH(FailureKind, failure);
    const QString path = file("old.avi");
    // Built by hand because QueueToJson would add the "failure" key, and the point here is a list
    // that lacks it.
    const QJsonObject old{{"path", path},          {"duration", "00:00:03"},
                          {"codec", "XVID"},       {"frameSize", "320x240"},
                          {"frameRate", "25.000"}, {"status", status},
                          {"reason", reason},      {"details", "mencoder: exit status 1"}};
    const QJsonObject root{{"version", 1}, {"files", QJsonArray{old}}};
    KeptQueue kept;
    QVERIFY(QueueFromJson(QJsonDocument(root).toJson(), kept));
    QCOMPARE(kept.files.size(), size_t(1));
    QCOMPARE(kept.files[0].failure, failure);
    // The details come back whatever the status, in the converted row as well as in the failed
    // ones.
    QCOMPARE(kept.files[0].failureDetails, QStringLiteral("mencoder: exit status 1"));
    SourceQueue restored;
    const quint64 id = restored.restore(kept.files[0]);
    QCOMPARE(restored.find(id)->failure, failure);
    // Closes the circle from words to kind to words. For a converted file, both ends are the empty
    // string.
    QCOMPARE(FailureSourceText(restored.find(id)->failure), reason);
    // Written again, it has both.
    const QJsonObject again =
        QJsonDocument::fromJson(QueueToJson(restored, {})).object().value("files").toArray()[0].toObject();
    // Rewriting upgrades the entry: it now carries the kind's name, with the words unchanged
    // beside it.
    QCOMPARE(again.value("failure").toString(), FailureKindName(failure));
    QCOMPARE(again.value("reason").toString(), reason);
}

// A file converted with a warning comes back as such, with its figures, and is written "done" with
// the warning beside it: an earlier version takes it for converted.
void TstQueueFile::warningComesBackWithItsFigures()
{
    SourceQueue queue;
    const quint64 id =
        queue.addProbed(file("cut.mp4"), {"00:00:47", "H264", "640x360", "25.000", 46.9, "85"});
    FileOutcome outcome = FileOutcome::convertedTo("/out/cut.avi");
    // convertedTo describes a plain conversion, so the kind is changed afterwards; the warning and
    // the details are then filled in by hand.
    outcome.kind = OutcomeKind::ConvertedWithWarning;
    outcome.warning = {WarningKind::IncompleteSource, 1.92, 46.9};
    outcome.details = QStringLiteral("the source is cut short (index-past-end)");
    queue.setOutcome(id, outcome);
    // The outcome's kind decides the row's status: with a warning it is DoneWithWarning, a state
    // of its own that the JSON below does not name in "status".
    QCOMPARE(queue.find(id)->status, SourceStatus::DoneWithWarning);

    const QByteArray json = QueueToJson(queue, {});
    const QJsonObject written =
        QJsonDocument::fromJson(json).object().value("files").toArray()[0].toObject();
    QCOMPARE(written.value("status").toString(), QStringLiteral("done"));
    const QJsonObject warning = written.value("warning").toObject();
    QCOMPARE(warning.value("kind").toString(), QStringLiteral("incomplete-source"));
    QCOMPARE(warning.value("heldSeconds").toDouble(), 1.92);
    QCOMPARE(warning.value("claimedSeconds").toDouble(), 46.9);

    KeptQueue kept;
    QVERIFY(QueueFromJson(json, kept));
    SourceQueue restored;
    const quint64 back = restored.restore(kept.files[0]);
    const SourceEntry &entry = *restored.find(back);
    // The JSON says just "done", so this status is worked out again from the warning that stands
    // beside it.
    QCOMPARE(entry.status, SourceStatus::DoneWithWarning);
    QCOMPARE(entry.warning, outcome.warning);
    QCOMPARE(entry.failure, FailureKind::None);
    // The details share one field with those of failures, so failureDetails may be filled although
    // failure is None.
    QCOMPARE(entry.failureDetails, outcome.details);
    QCOMPARE(entry.outputFile, QStringLiteral("/out/cut.avi"));
    // Seconds are shown with one decimal, 1.92 as 1.9. A held length of 0.04 would then read 0.0,
    // so it keeps two decimals, while the 3.04 beside it still becomes 3.0.
    QCOMPARE(WarningText(entry.warning), QStringLiteral("源文件不完整：只有 1.9 / 46.9 秒"));
    QCOMPARE(WarningText({WarningKind::IncompleteSource, 0.04, 3.04}),
             QStringLiteral("源文件不完整：只有 0.04 / 3.0 秒"));
    // Converted again, the warning goes with the old outcome.
    restored.convertAgain(back);
    QCOMPARE(restored.find(back)->warning, FileWarning());
}

void TstQueueFile::warningIsKeptOnlyBesideAConversion_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QJsonValue>("warning");
    QTest::addColumn<SourceStatus>("restored");
    // The same well-formed warning serves a converted and a failed row, so the status alone makes
    // the difference between them.
    const QJsonObject incomplete{{"kind", "incomplete-source"},
                                 {"heldSeconds", 2.0},
                                 {"claimedSeconds", 9.0}};
    // clang-format off
    QTest::newRow("done with a warning") << "done" << QJsonValue(incomplete) << SourceStatus::DoneWithWarning;
    // The null value means no warning: the test then leaves the key out altogether.
    QTest::newRow("done without one") << "done" << QJsonValue() << SourceStatus::Done;
    // An unknown kind costs the row its warning but not its status, and the list as a whole is
    // still read.
    QTest::newRow("a warning of a kind this version does not know") << "done" << QJsonValue(QJsonObject{{"kind", "later-kind"}}) << SourceStatus::Done;
    QTest::newRow("a warning beside a failure") << "failed" << QJsonValue(incomplete) << SourceStatus::Failed;
    QTest::newRow("a warning that is no object") << "done" << QJsonValue("incomplete-source") << SourceStatus::Done;
    // clang-format on
}

void TstQueueFile::warningIsKeptOnlyBesideAConversion()
{
    QFETCH(QString, status);
    QFETCH(QJsonValue, warning);
    QFETCH(SourceStatus, restored);
    // Path, status and failure are enough for an entry to be read; duration, codec and the rest
    // may be absent.
    QJsonObject kept{{"path", file("kept.avi")}, {"status", status}, {"failure", "none"}};
    if (!warning.isUndefined() && !warning.isNull())
        kept.insert("warning", warning);
    KeptQueue read;
    QVERIFY(QueueFromJson(QJsonDocument(QJsonObject{{"version", 1}, {"files", QJsonArray{kept}}}).toJson(),
                          read));
    QCOMPARE(read.files[0].status, restored);
    // Holds both ways: a warning is there exactly when the status says so. In the failed row the
    // warning from the JSON must therefore have been dropped.
    QCOMPARE(read.files[0].warning.warned(), restored == SourceStatus::DoneWithWarning);
}

void TstQueueFile::fileGoneSinceComesBackMissing()
{
    SourceQueue queue;
    const QString gone = file("gone.avi");
    queue.addProbed(gone, {"00:00:03", "XVID", "320x240", "25.000"});
    // Written while the file still exists, so nothing in the JSON hints that it is gone; that has
    // to be noticed when the list comes back.
    const QByteArray json = QueueToJson(queue, {});
    QVERIFY(QFile::remove(gone));
    KeptQueue kept;
    QVERIFY(QueueFromJson(json, kept));
    SourceQueue restored;
    restored.restore(kept.files[0]);
    QCOMPARE(restored.entries()[0].status, SourceStatus::Missing);
    QCOMPARE(restored.entries()[0].shownPath, gone); // not dropped
}

void TstQueueFile::damagedFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Cut off in the middle of the array, as an interrupted write would leave it.
    QTest::newRow("not JSON") << QByteArray(R"({"version": 1, "files": [)");
    // Sound JSON that is refused for its version number alone.
    QTest::newRow("another version") << QByteArray(R"({"version": 2, "files": []})");
    QTest::newRow("a file without a path")
        << QByteArray(R"({"version": 1, "files": [{"status": "done"}]})");
    QTest::newRow("not an object") << QByteArray("[1, 2]");
    // The length is given because the first byte is zero, at which a plain C string would end and
    // leave nothing. The 12 takes in the eleven bytes written and the literal's closing zero.
    QTest::newRow("binary") << QByteArray("\x00\xff\x10 garbage", 12);
}

void TstQueueFile::damagedFileIsMovedAside()
{
    QFETCH(QByteArray, bytes);
    // The same name serves each row of data. That works because the row before had its file moved
    // away, and file() writes a new one.
    const QString path = file("queue.json", bytes);
    KeptQueue kept;
    QString movedTo;
    QCOMPARE(LoadQueueFile(path, kept, &movedTo), QueueFileState::Damaged);
    QVERIFY(kept.files.empty());
    QVERIFY(!QFile::exists(path));
    QFile aside(movedTo);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), bytes); // kept for whoever wants to look
    // With the damaged file out of the way, the next load finds nothing and reports Missing, so
    // the damage is reported once and not at each start.
    QCOMPARE(LoadQueueFile(path, kept), QueueFileState::Missing);
}

void TstQueueFile::writingReplacesTheFileWhole()
{
    // The "kept" folder does not exist yet; saving has to make it.
    const QString path = m_dir.filePath("kept/queue.json");
    SourceQueue queue;
    queue.addProbed(file("one.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
    QVERIFY(SaveQueueFile(path, QueueToJson(queue, {"avi", "320x240", "768", "25"})));
    KeptQueue kept;
    QCOMPARE(LoadQueueFile(path, kept), QueueFileState::Read);
    QCOMPARE(kept.files.size(), size_t(1));
    QCOMPARE(kept.choice.frameRate, QStringLiteral("25"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"queue.json"});
    // "one.avi" was made above as a regular file, so no folder of that name can be made and the
    // save must report failure by returning false.
    QVERIFY(!SaveQueueFile(m_dir.filePath("one.avi/queue.json"), "{}")); // its folder is a file
}

void TstQueueFile::listThatIsNoRegularFileIsTakenAsMissing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe: reading it would wait forever") << "pipe";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to a pipe") << "link to a pipe";
}

void TstQueueFile::listThatIsNoRegularFileIsTakenAsMissing()
{
    QFETCH(QString, kind);
    // A folder for each row of data, since each puts something different at the same name.
    QTemporaryDir dir;
    const QString path = dir.filePath("queue.json");
    // Where the pipe is to be made: at the list's own name, or at "elsewhere" when the list's name
    // is to be a link. For the folder case it equals path and no pipe is made.
    const QString pipe = kind == "link to a pipe" ? dir.filePath("elsewhere") : path;
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // True for the link case only; the list's name then leads to the pipe at "elsewhere".
    if (pipe != path)
        QVERIFY(QFile::link(pipe, path));
    KeptQueue kept;
    // Must come before the load that prints the warning. QtTest fails the test if the message
    // never appears, so this also checks that the user is told, in just these words.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("zepora: " + path +
                                                  " is not a regular file; the list is taken as missing"));
    QCOMPARE(LoadQueueFile(path, kept), QueueFileState::Missing);
    // exists() follows links, so in the link case this shows that both the link and the pipe
    // behind it are still there.
    QVERIFY(QFileInfo::exists(path)); // not moved aside as damaged: nothing was read
}

// A link in the list's place is replaced by the list; the file it pointed at stays as it was.
void TstQueueFile::writingReplacesALinkNotItsTarget()
{
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim");
    QFile planted(victim);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("someone else's");
    // Closed so that the bytes are on disk before the save, and so that the same object can be
    // opened for reading at the end.
    planted.close();
    const QString path = dir.filePath("queue.json");
    QVERIFY(QFile::link(victim, path));
    QVERIFY(SaveQueueFile(path, "{}"));
    // Had the save written through the link, the path would still be one and the other file would
    // now hold "{}".
    QVERIFY(!QFileInfo(path).isSymLink());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("{}"));
    QVERIFY(planted.open(QIODevice::ReadOnly));
    QCOMPARE(planted.readAll(), QByteArray("someone else's"));
}

// Two copies that could not reach each other (one started without a private runtime folder) each
// wrote the list, and the last one's won. The first holds it; the second neither reads nor writes
// it; once the first is gone, the next one keeps it again.
void TstQueueFile::listHeldByAnotherCopyIsNeitherReadNorWritten()
{
    QTemporaryDir dir;
    const QString list = dir.filePath("ZPX/queue.json");
    // Held by a pointer so that it can be destroyed halfway through the test, which is what lets
    // the list go.
    auto first = std::make_unique<ConversionSession>(SessionSetup{dir.filePath("tools/")});
    // Starts at a value other than the one expected, so the check fails if keepListIn leaves it
    // unset.
    QueueFileState state = QueueFileState::Read;
    first->keepListIn(list, &state);
    QCOMPARE(state, QueueFileState::Missing);
    first->queue().addProbed(file("first.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
    // Nothing calls saveListNow here: adding a row is enough to have the list saved a little
    // later, while QTRY_VERIFY keeps the event loop running.
    QTRY_VERIFY(QFileInfo(list).size() > 0);
    const QByteArray written = [&list] {
        QFile kept(list);
        return kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
    }();

    ConversionSession second(SessionSetup{dir.filePath("tools/")});
    second.keepListIn(list, &state);
    QCOMPARE(state, QueueFileState::HeldElsewhere);
    QCOMPARE(second.queue().count(), 0);
    // The second session still takes files into its own queue; they are just not written to the
    // list.
    second.queue().addProbed(file("second.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
    // Twice the save delay, so that a delayed save by the second session would have run by now.
    // The direct save after it tries the other way of writing, and both must leave the file byte
    // for byte as it was.
    QTest::qWait(ConversionSession::kListSaveDelayMs * 2);
    second.saveListNow();
    QFile kept(list);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), written);

    // Has to happen before the third session asks for the list, or that one would find it held as
    // well.
    first.reset();
    ConversionSession third(SessionSetup{dir.filePath("tools/")});
    third.keepListIn(list, &state);
    QCOMPARE(state, QueueFileState::Read);
    // The one row is the first session's; nothing of the second's got in.
    QCOMPARE(third.queue().count(), 1);
}

void TstQueueFile::lockNobodyHoldsIsTakenAsStale_data()
{
    QTest::addColumn<QString>("left");
    for (const char *left : {"empty", "unreadable", "garbage", "folder", "dangling link"})
        QTest::newRow(left) << QString::fromLatin1(left);
}

// A power cut leaves an empty lock file; garbage, a folder or a link at its name came of other
// mishaps. Every start took the list for another copy's: it was neither loaded nor saved until the
// user removed the lock by hand. Nobody holds such a lock, and it goes.
void TstQueueFile::lockNobodyHoldsIsTakenAsStale()
{
    QFETCH(QString, left);
    QTemporaryDir dir;
    const QString list = dir.filePath("ZPX/queue.json");
    {
        // Leaves a good list with one row behind. The inner scope ends the session, and its lock
        // file goes with it, so whatever lies at that name afterwards was put there by the test.
        ConversionSession earlier(SessionSetup{dir.filePath("tools/")});
        earlier.keepListIn(list);
        earlier.queue().addProbed(file("kept.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
        earlier.saveListNow();
    }
    const QString lock = list + ".lock";
    QVERIFY(!QFileInfo::exists(lock));
    // A QVERIFY that fails in here leaves the lambda, not the test: the failure is recorded but
    // the steps after the call still run.
    const auto writeLock = [&lock](const QByteArray &bytes) {
        QFile made(lock);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write(bytes);
        made.close();
        // Left by a run long gone.
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
        // Opened again only to set the time, which needs an open file. Done before the first
        // close, the time could be overwritten when the buffered bytes reach the disk.
        QVERIFY(made.open(QIODevice::ReadWrite));
        QVERIFY(made.setFileTime(longAgo, QFileDevice::FileModificationTime));
    };
    if (left == "empty") {
        writeLock({});
    } else if (left == "unreadable") {
        // Root reads it all the same: then it names a process that runs, but holds nothing.
        writeLock(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                  QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
                  QSysInfo::machineHostName().toUtf8() + '\n');
        // Taken away last, since writeLock has to open the file twice and could not do so without
        // permissions.
        QVERIFY(QFile::setPermissions(lock, {}));
    } else if (left == "garbage") {
        writeLock(QByteArray(300, '\xfe'));
    } else if (left == "folder") {
        QVERIFY(QDir().mkpath(lock));
    } else {
        // Nothing is ever made at "gone", so the link leads nowhere: the name is taken although
        // exists() would say there is no such file.
        QVERIFY(QFile::link(dir.filePath("gone"), lock));
    }

    ConversionSession next(SessionSetup{dir.filePath("tools/")});
    // Starts as Missing so that Read can come only from keepListIn having loaded the list.
    QueueFileState state = QueueFileState::Missing;
    next.keepListIn(list, &state);
    QCOMPARE(state, QueueFileState::Read);
    QCOMPARE(next.queue().count(), 1);
    // Loading is half of it: adding a row and saving shows that the session may write as well,
    // which one that finds the list held elsewhere does not.
    next.queue().addProbed(file("added.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
    next.saveListNow();
    QFile kept(list);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().contains("added.avi"));
    // And it is the lock of a live holder now.
    ConversionSession third(SessionSetup{dir.filePath("tools/")});
    // Asked while next is still alive, so the stale lock was not merely ignored: one that counts
    // has taken its place.
    third.keepListIn(list, &state);
    QCOMPARE(state, QueueFileState::HeldElsewhere);
}

ZEPORA_TEST_MAIN(TstQueueFile)
#include "tst_queuefile.moc"
