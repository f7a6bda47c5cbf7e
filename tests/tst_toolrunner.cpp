/*
 * Checks how a tool's output becomes a percent for the progress bar, and how a tool process is
 * started, read, paused and ended. The parsing tests feed fixed byte strings to ParseProgress,
 * which looks at one chunk alone, and to ProgressReader, which carries state from one chunk to the
 * next. The process tests write small shell scripts into a shared temporary folder and run them as
 * real children, directly through ToolRun or through the TestSupport helpers. Output comes back
 * through the chunkRead signal and the outcome through the result, which is read after the run has
 * ended.
 */
#include "engine/progressparser.h"
#include "toolruns.h"
#include "testsupport.h"

#include <QFile>
#include <QTimer>

#include <csignal>

using TestSupport::processAlive;

namespace {

const QByteArray kStatusLine =
    "Pos:   1.2s     30f (42%) 61.23fps Trem:   0min   0mb  A-V:0.000 [256:128]\r";

// Writes a small shell script that stands in for a tool.
QString writeFakeTool(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    // Gives an empty path when the file can't be opened, so the caller's start then fails. Writing
    // the same name again replaces the script, as happens for the rows of a data-driven test.
    QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing flushes what QFile has buffered, and Linux can refuse to execute a file that is
    // still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The third field is a plain join without quoting: the argument "a b.avi" looks like two there,
// and with no arguments the text ends in a space. The list in the second field keeps the arguments
// apart.
ToolCommand commandOf(const QString &program, const QStringList &arguments = {})
{
    return ToolCommand{program, arguments, program + ' ' + arguments.join(' ')};
}

} // namespace

// Qt Test runs the private slots in the order declared here, with initTestCase first. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TstToolRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parseProgress_data();
    void parseProgress();
    void statusLineSplitAnywhereReadsWhole();
    void readGivesTheLastStatusLine_data();
    void readGivesTheLastStatusLine();
    void positionGivesThePercentOfAKnownLength_data();
    void positionGivesThePercentOfAKnownLength();
    void progressFromAToolWritingInSmallPieces();
    void wholeOutputArrivesOnceTheToolEnds_data();
    void wholeOutputArrivesOnceTheToolEnds();
    void toolThatCannotStart_data();
    void toolThatCannotStart();
    void toolThatFailsIsReportedWithItsLastLine();
    void encoderRunsAtIdlePriorityProberAtNormal();
    void pauseResumeAndEndReachTheWholeProcessGroup();
    void continueRightAfterPauseLeavesNothingStopped();
    void silenceLimitEndsOnlyAToolThatSaysNothing_data();
    void silenceLimitEndsOnlyAToolThatSaysNothing();

private:
    QTemporaryDir m_dir;
};

// A failure here makes Qt Test skip the remaining tests, which could not write their scripts.
void TstToolRunner::initTestCase() { QVERIFY(m_dir.isValid()); }

void TstToolRunner::parseProgress_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("percent"); // -1: the bar is left alone

    QTest::newRow("status line") << kStatusLine << 42;
    QTest::newRow("one digit, padded") << QByteArray("Pos:   0.3s      8f ( 7%)  0.00fps\r") << 7;
    QTest::newRow("hundred") << QByteArray("Pos:  10.0s    250f (100%) 61fps\r") << 100;
    // 101 is capped to 100.
    QTest::newRow("past the end") << QByteArray("Pos:  10.1s    251f (101%) 61fps\r") << 100;
    // The first "%)" stands at index 0 with no digits before it, which reads as 0. The 42 further
    // on is not reached, because the first match decides.
    QTest::newRow("at the very start") << QByteArray("%) Pos: 1.0s (42%)") << 0;
    QTest::newRow("first one counts") << QByteArray("(12%) 1fps\r(13%) 1fps\r") << 12;
    // The three digits before the percent sign are 042, so the result is 42 and the 9 is left out.
    QTest::newRow("three digits at most") << QByteArray("(9042%)") << 42;
    QTest::newRow("no status") << QByteArray("Opening video decoder: [ffmpeg]\n") << -1;
    // A percent sign counts when a closing bracket follows it, so ordinary messages that mention a
    // percentage don't move the bar.
    QTest::newRow("percent without bracket") << QByteArray("Skipping 12% of frames\n") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TstToolRunner::parseProgress()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, percent);
    QCOMPARE(ParseProgress(chunk).value_or(-1), percent);
}

void TstToolRunner::statusLineSplitAnywhereReadsWhole()
{
    const QByteArray previous =
        "Pos:   1.1s     29f (41%) 61.23fps Trem:   0min   0mb  A-V:0.000 [256:128]\r";
    // Both ends are included, so an empty first piece and an empty second piece are tried too. The
    // reader is made anew for each cut because it remembers earlier input.
    for (qsizetype cut = 0; cut <= kStatusLine.size(); ++cut) {
        ProgressReader reader;
        QCOMPARE(reader.feed(previous).value_or(-1), 41);
        const std::optional<int> first = reader.feed(kStatusLine.left(cut));
        const std::optional<int> second = reader.feed(kStatusLine.mid(cut));
        // The first piece may yield nothing, the old 41 or already 42, but nothing lower: the bar
        // must not jump back.
        QVERIFY2(first.value_or(41) >= 41, qPrintable(QString::number(cut)));
        // With the cut between the 4 and the 2, the second piece starts with "2%)" and would read
        // as 2 on its own; the reader has to join the pieces to get 42. If the first piece already
        // gave 42, the second may have nothing new.
        QVERIFY2(second.value_or(-1) == 42 || (second == std::nullopt && first == 42),
                 qPrintable(QString::number(cut)));
    }
}

void TstToolRunner::readGivesTheLastStatusLine_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("percent"); // -1: the bar is left alone

    // Unlike ParseProgress, the reader takes the last status in a chunk: 14 here, not 12.
    QTest::newRow("lines of one read") << QByteArray("(12%) 1fps\r(13%) 1fps\r(14%) 1fps\r") << 14;
    QTest::newRow("padded digits") << QByteArray("Pos: 0.3s ( 8%)\rPos: 0.4s ( 9%)\r") << 9;
    // The unfinished "(1" at the end must not count as 1; the last complete status, 13, stands.
    QTest::newRow("last line cut short") << QByteArray("(12%) 1fps\r(13%) 1fps\r(1") << 13;
    QTest::newRow("other lines after it")
        << QByteArray("(98%) 1fps\r(99%) 1fps\r\nVideo stream: 768.000 kbit/s\n") << 99;
    QTest::newRow("past the end last") << QByteArray("(100%) 1fps\r(101%) 1fps\r") << 100;
    QTest::newRow("no status") << QByteArray("Opening video decoder\nVideo stream\n") << -1;
}

void TstToolRunner::readGivesTheLastStatusLine()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, percent);
    ProgressReader reader;
    QCOMPARE(reader.feed(chunk).value_or(-1), percent);
}

// Reading the picture feed's pipe, the encoder knows no length and prints "( 0%)" to the end: the
// bar follows its position against the source's probed length.
void TstToolRunner::positionGivesThePercentOfAKnownLength_data()
{
    QTest::addColumn<double>("sourceSeconds"); // -1: unknown
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("percent"); // -1: the bar is left alone

    const QByteArray at1 = "Pos:   1.0s     25f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r";
    const QByteArray at2 = "Pos:   2.0s     50f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.000 [642:112]\r";
    // 1.0 s of 4.0 s is 25, although the line itself says 0%.
    QTest::newRow("a quarter") << 4.0 << at1 << 25;
    QTest::newRow("the last line of a read") << 4.0 << at1 + at2 << 50;
    // The cut "3." is not taken as 3 seconds, which would give 75. The complete line before it
    // gives 2.0 of 4.0, so 50.
    QTest::newRow("a line cut inside its position") << 4.0 << at2 + "Pos:   3." << 50;
    // 4.1 of 4.0 would be 102.5, so it is capped.
    QTest::newRow("past the probed length")
        << 4.0 << QByteArray("Pos:   4.1s    103f ( 0%)  0.00fps Trem:   0min   0mb\r") << 100;
    QTest::newRow("nothing read yet") << 4.0 << QByteArray("YUV4MPEG2 Video stream 0 size\n") << -1;
    QTest::newRow("length unknown: the encoder's own percent") << -1.0 << kStatusLine << 42;
}

void TstToolRunner::positionGivesThePercentOfAKnownLength()
{
    QFETCH(double, sourceSeconds);
    QFETCH(QByteArray, chunk);
    QFETCH(int, percent);
    ProgressReader reader(sourceSeconds);
    QCOMPARE(reader.feed(chunk).value_or(-1), percent);
}

void TstToolRunner::progressFromAToolWritingInSmallPieces()
{
    // Each status line goes out in three writes with pauses, so that reads end inside lines.
    QByteArray body = "for p in 3 17 42 88 99 100 101; do\n"
                      "  printf 'Pos: 1.0s 25f ('; sleep 0.02\n"
                      "  printf '%2d' $p; sleep 0.02\n"
                      "  printf '%%) 60fps Trem: 0min 0mb A-V:0.000 [0:0]\\r'; sleep 0.02\n"
                      "done\necho 'Video stream: done'";
    const QString tool = writeFakeTool(m_dir, "slow-encoder", body);
    ProgressReader reader;
    QList<int> shown;
    int chunks = 0;
    ToolResult result;
    QVERIFY(TestSupport::runPiped(
        commandOf(tool), ToolPriority::Idle,
        [&](QByteArrayView chunk) {
            ++chunks;
            if (const auto percent = reader.feed(chunk))
                shown << *percent;
        },
        &result));
    QVERIFY(result.succeeded());
    // Seven status lines of three writes each, and the final echo, make 22 writes. Asking for more
    // than 7 chunks leaves room for reads that merge several.
    QVERIFY2(chunks > 7, "chunks must reach the handler as they are written");
    QVERIFY(!shown.isEmpty());
    // Equal neighbours are allowed, since 100 and the capped 101 both show as 100.
    QVERIFY(std::is_sorted(shown.begin(), shown.end()));
    QCOMPARE(shown.constLast(), 100);
    // The echo follows a carriage return, not a newline, so lastLine must treat both as line ends.
    QCOMPARE(result.lastLine(), QStringLiteral("Video stream: done"));
}

void TstToolRunner::wholeOutputArrivesOnceTheToolEnds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("waiting"); // waitForFinished rather than the event loop
    QTest::addColumn<QByteArray>("expected");

    // What seq prints, 588895 bytes, is about nine times the 64 KiB a Linux pipe holds by default.
    QByteArray numbers;
    for (int i = 1; i <= 100000; ++i)
        numbers += QByteArray::number(i) + '\n';
    for (const bool waiting : {false, true}) {
        const char *how = waiting ? "waiting" : "event loop";
        // Several times what the pipe holds: the tool must not stop for want of a reader.
        QTest::addRow("more than a pipe holds, %s", how)
            << QByteArray("seq 1 100000") << waiting << numbers;
        // A helper that keeps the pipe open must not keep the run from ending with the tool.
        QTest::addRow("helper keeps the pipe, %s", how)
            << QByteArray("(sleep 20; echo late) &\necho done") << waiting << QByteArray("done\n");
    }
}

void TstToolRunner::wholeOutputArrivesOnceTheToolEnds()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, waiting);
    QFETCH(QByteArray, expected);
    const QString tool = writeFakeTool(m_dir, "talker", body);
    ToolRun run(commandOf(tool), ToolPriority::Normal);
    QByteArray output;
    // Connected before the start so that no chunk is missed. The view is copied into output by
    // append.
    connect(&run, &ToolRun::chunkRead, [&](QByteArrayView chunk) { output.append(chunk); });
    QSignalSpy finished(&run, &ToolRun::finished);
    QVERIFY(run.start());
    if (waiting)
        run.waitForFinished();
    else
        QVERIFY(finished.wait(20000));
    KillToolProcess(run.processId()); // the helper, should one be left
    QCOMPARE(finished.size(), 1);
    QVERIFY(run.result().succeeded());
    // Had the run waited for the helper to close the pipe, "late" would follow "done" here.
    QCOMPARE(output, expected);
}

void TstToolRunner::toolThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("missing") << m_dir.filePath("no-such-tool");
    // A newly created file has no execute permission, so the start is refused although the script
    // is valid.
    QFile notExecutable(m_dir.filePath("not-executable"));
    QVERIFY(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.write("#!/bin/sh\necho hi\n");
    notExecutable.close();
    QTest::newRow("not executable") << notExecutable.fileName();
    QTest::newRow("a folder") << m_dir.path();
}

void TstToolRunner::toolThatCannotStart()
{
    QFETCH(QString, program);
    bool handlerCalled = false;
    ToolResult result;
    // Set to true beforehand, so the check below proves that a failed start writes false.
    result.started = true;
    QVERIFY(!TestSupport::runPiped(
        commandOf(program), ToolPriority::Idle, [&](QByteArrayView) { handlerCalled = true; }, &result));
    QVERIFY(!handlerCalled);
    QVERIFY(!result.started);
    QVERIFY(!result.succeeded());
    QVERIFY(!TestSupport::runToEnd(commandOf(program)).succeeded());
}

void TstToolRunner::toolThatFailsIsReportedWithItsLastLine()
{
    const QString tool = writeFakeTool(m_dir, "failing",
                                       "echo 'Opening file'\n"
                                       "echo \"Cannot open file '$1'\" >&2\n"
                                       "exit 3");
    ToolResult result;
    // True means that the tool started; its exit code of 3 shows in the result alone.
    QVERIFY(TestSupport::runPiped(commandOf(tool, {"a b.avi"}), ToolPriority::Normal, {}, &result));
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 3);
    QVERIFY(!result.succeeded());
    // The message shows that the argument with a space arrived whole, and that standard error is
    // read along with standard output.
    QCOMPARE(result.lastLine(), QStringLiteral("Cannot open file 'a b.avi'"));

    const QString crashing = writeFakeTool(m_dir, "crashing", "kill -SEGV $$");
    const ToolResult crashed = TestSupport::runToEnd(commandOf(crashing));
    QVERIFY(crashed.started);
    QVERIFY(crashed.crashed);
    QVERIFY(!crashed.succeeded());
}

void TstToolRunner::encoderRunsAtIdlePriorityProberAtNormal()
{
    // With exec the shell becomes the sleep, so the run's process id is the sleeping process
    // itself.
    const QString tool = writeFakeTool(m_dir, "sleeper", "exec sleep 30");
    ProcessSchedule own;
    QVERIFY(ReadProcessSchedule(QCoreApplication::applicationPid(), own));
    for (const ToolPriority priority : {ToolPriority::Idle, ToolPriority::Normal}) {
        ToolRun run(commandOf(tool), priority);
        QVERIFY(run.start());
        ProcessSchedule schedule;
        QVERIFY(ReadProcessSchedule(run.processId(), schedule));
        if (priority == ToolPriority::Idle) {
            QCOMPARE(schedule.niceValue, 19);
        } else {
            // A normal tool inherits the test's own schedule, which need not be 0: under nice 5, 5
            // is expected.
            QCOMPARE(schedule.niceValue, own.niceValue);
            QCOMPARE(schedule.idleClass, own.idleClass);
        }
        QVERIFY(run.terminate());
        run.waitForFinished();
        QVERIFY(!run.result().succeeded());
    }
}

void TstToolRunner::pauseResumeAndEndReachTheWholeProcessGroup()
{
    // The tool starts a helper of its own and says its process id, as the encoder's threads or
    // a shell-started pass would.
    const QString tool = writeFakeTool(m_dir, "parent", "sleep 30 &\necho $!\nwait");
    ToolRun run(commandOf(tool), ToolPriority::Idle);
    QByteArray output;
    connect(&run, &ToolRun::chunkRead, [&](QByteArrayView chunk) { output.append(chunk); });
    QVERIFY(run.start());
    // Waits for the newline because a read could end inside the number, and half a process id
    // would name another process.
    QTRY_VERIFY(output.contains('\n'));
    const qint64 helper = output.trimmed().toLongLong();
    QVERIFY(processAlive(helper));

    QVERIFY(run.suspend());
    // Stop and continue signals take effect some time after they are sent, so the states are
    // polled.
    QTRY_VERIFY(TestSupport::groupStopped(run.processId()));
    QTRY_COMPARE(TestSupport::processState(helper), QByteArray("T"));
    QVERIFY(run.resume());
    QTRY_VERIFY(TestSupport::processState(helper) != "T");

    QVERIFY(run.suspend());
    QVERIFY(run.terminate()); // a paused tool still ends
    run.waitForFinished();
    QVERIFY(!run.isRunning());
    QTRY_VERIFY(!processAlive(helper));
    QVERIFY(!run.suspend()); // nothing left to signal
}

// Pause and Continue back to back, as a Stop right after a Pause does, while the tool forks: a
// process being forked as the pause came must not stay stopped.
void TstToolRunner::continueRightAfterPauseLeavesNothingStopped()
{
    // The command substitution forks a child on each pass, so pauses are likely to land near a
    // fork.
    const QString tool = writeFakeTool(m_dir, "forking", "while :; do x=$(true); done");
    ToolRun run(commandOf(tool), ToolPriority::Normal);
    QVERIFY(run.start());
    // Whether a pause meets a fork is a matter of timing, hence many rounds.
    for (int round = 0; round < 30; ++round) {
        QTest::qWait(20);
        QVERIFY(run.suspend());
        QVERIFY(run.resume());
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::groupRunning(run.processId()), 2000);
    }
    QVERIFY(run.terminate());
    run.waitForFinished();
}

void TstToolRunner::silenceLimitEndsOnlyAToolThatSaysNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("pauseMs"); // paused this long after its first line, if not 0
    QTest::addColumn<bool>("silent");
    QTest::newRow("hangs without a word") << QByteArray("exec sleep 30") << 0 << true;
    QTest::newRow("falls silent after a line") << QByteArray("echo working\nexec sleep 30") << 0 << true;
    // Eight steps of 0.2 s last 1.6 s, well over the 700 ms limit, yet no gap reaches it: the
    // limit measures silence, not running time.
    QTest::newRow("talks more often than the limit")
        << QByteArray("for i in 1 2 3 4 5 6 7 8; do echo $i; sleep 0.2; done") << 0 << false;
    // The 1500 ms pause exceeds the limit, so time spent paused must not count as silence.
    QTest::newRow("paused longer than the limit")
        << QByteArray("echo first\nsleep 0.3\necho second") << 1500 << false;
}

void TstToolRunner::silenceLimitEndsOnlyAToolThatSaysNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(int, pauseMs);
    QFETCH(bool, silent);
    const QString tool = writeFakeTool(m_dir, "quiet", body);
    ToolRun run(commandOf(tool), ToolPriority::Normal);
    run.setSilenceLimit(700);
    QSignalSpy finished(&run, &ToolRun::finished);
    if (pauseMs) {
        connect(&run, &ToolRun::chunkRead, this, [&run, pauseMs](QByteArrayView chunk) {
            // Matching "first" keeps the later "second" from pausing the tool again.
            if (chunk.startsWith("first") && run.suspend())
                QTimer::singleShot(pauseMs, &run, [&run] { run.resume(); });
        });
    }
    QVERIFY(run.start());
    const qint64 pid = run.processId();
    // Shorter than the scripts' 30 s sleep, so a silent tool that simply ran to its end would fail
    // here.
    QVERIFY(finished.wait(10000));
    QCOMPARE(run.result().silent, silent);
    QCOMPARE(run.result().succeeded(), !silent);
    QTRY_VERIFY(!processAlive(pid));
}

// The class with Q_OBJECT is in a source file, so its generated moc code has to be included below
// it.
ZEPORA_TEST_MAIN(TstToolRunner)
#include "tst_toolrunner.moc"
