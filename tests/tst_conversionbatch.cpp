#include "engine/conversionbatch.h"
#include "engine/fileoutcome.h"
#include "language/batchtext.h"
#include "language/queuetext.h"
#include "session/conversionsession.h"
#include "settings/outputlocations.h"
#include "queue/sourcequeue.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>

using TestSupport::processAlive;

namespace {

// One stand-in for every tool. It notes its process id, then behaves as its mode file says:
// "fail" (complains and exits 1), "failbad" (so for a file whose name holds "bad"), "empty" (exits 0 having written nothing), "partfail" (writes part
// of its output, then exits 1), "crash" (dies of SIGSEGV), "crashlavf" (dies so only when given
// "-demuxer lavf"), "chatty" (prints 120 status lines, up to the 10 s of the source, over some 4 s, as a
// busy encoder does), "emptyfile" (leaves an empty output and exits 0), "hang" (says nothing
// and never ends), "slow" (prints the encoder's status lines for a few seconds), "slowthumb" (a
// thumbnail takes half a minute), "briefthumb" (a thumbnail takes a second), "nothumb" (makes no thumbnail but says all went well), "log"
// (notes its start and end with its arguments in steps.log and takes 0.3 s, or 1.2 s for raw
// MPEG-4 video, the MP4 types' encoder) or, by default, writes its output at once. The output
// is the argument after -o, else the last one. The picture feed (ffmpeg writing YUV4MPEG) goes by
// the name "pictures", with a mode and process ids of its own, and so does the sound it writes into
// a pipe for the encoder (ffmpeg writing WAV), "sound"; the encoder reads the feed's pipe to its
// end before anything else, then the sound's. The prober finds a picture and a length in every file, and
// sound in every file whose name does not hold "silent" (after 5 s for a name that holds
// "slowprobe"); the muxer's measure finds 10 s of picture, and of sound where the prober does, in
// every source. Its check finds a picture, a length and sound in every output, unless check.mode
// says "nosound" (the picture and the length only) or "badpicture" (a picture none of whose packets
// decode). The muxer's "log" mode notes its measures and checks in steps.log too.
const QByteArray kFakeTool = R"(#!/bin/sh
name=$(basename "$0"); dir=$(dirname "$0")
case " $* " in *" -f yuv4mpegpipe "*) name=pictures ;; *" -f wav "*) name=sound ;; esac
echo $$ >> "$dir/$name.pids"
if [ "$name" = mplayer ]; then case "$*" in *slowprobe*) sleep 5 ;; esac
  printf "ID_VIDEO_FORMAT=XVID\nID_LENGTH=10.00\n"; case "$*" in *silent*) ;; *) printf "ID_AUDIO_FORMAT=85\n" ;; esac; exit 0; fi
case "$1" in -check|-measure)
  mode=$(cat "$dir/$name.mode" 2>/dev/null); check=$(cat "$dir/check.mode" 2>/dev/null)
  [ "$mode" = log ] && echo "start $name $*" >> "$dir/steps.log"
  case "$1 $check" in
    "-check nosound") printf "ID_CHECK_LENGTH=10.0\nID_CHECK_VIDEO_REACHED=3.0\nID_CHECK_VIDEO_FRAMES=75\nID_CHECK_VIDEO_ERRORS=0\n" ;;
    "-check badpicture") printf "ID_CHECK_LENGTH=10.0\nID_CHECK_VIDEO_REACHED=0.0\nID_CHECK_VIDEO_FRAMES=0\nID_CHECK_VIDEO_ERRORS=75\nID_CHECK_AUDIO_FRAMES=90\nID_CHECK_AUDIO_ERRORS=0\n" ;;
    -check*) printf "ID_CHECK_LENGTH=10.0\nID_CHECK_VIDEO_REACHED=3.0\nID_CHECK_VIDEO_FRAMES=75\nID_CHECK_VIDEO_ERRORS=0\nID_CHECK_AUDIO_FRAMES=90\nID_CHECK_AUDIO_ERRORS=0\n" ;;
    *) printf "ID_SOURCE_LENGTH=10.0\nID_SOURCE_VIDEO_HELD=10.0\nID_SOURCE_END=whole\n"
       case "$*" in *silent*) ;; *) printf "ID_SOURCE_AUDIO_HELD=10.0\n" ;; esac ;;
  esac
  [ "$mode" = log ] && echo "end $name $*" >> "$dir/steps.log"
  exit 0 ;;
esac
out=""; prev=""; pipe=""; sound=""
for a; do [ "$prev" = "-o" ] && out="$a"; [ "$prev" = "-audiofile" ] && sound="$a"; prev="$a"; last="$a"; case "$a" in *.y4m) pipe="$a" ;; esac; done
[ -n "$out" ] || out="$last"
[ "$name" = mencoder ] && [ -n "$pipe" ] && cat "$pipe" > /dev/null
[ "$name" = mencoder ] && [ -p "$sound" ] && cat "$sound" > /dev/null
mode=$(cat "$dir/$name.mode" 2>/dev/null)
case "$mode" in
  fail) echo "$name: cannot convert this" >&2; exit 1 ;;
  empty) exit 0 ;;
  partfail) echo "part of it" >> "$out"; echo "$name: write error" >&2; exit 1 ;;
  crash) kill -SEGV $$ ;;
  failbad) case "$*" in *bad*) echo "$name: cannot convert this" >&2; exit 1 ;; esac ;;
  crashlavf) case " $* " in *" -demuxer lavf "*) kill -SEGV $$ ;; esac ;;
  emptyfile) : > "$out"; exit 0 ;;
  hang) exec sleep 600 ;;
  slowthumb) case "$out" in *.THM) sleep 30 ;; esac ;;
  briefthumb) case "$out" in *.THM) sleep 1 ;; esac ;;
  nothumb) case "$out" in *.THM) exit 0 ;; esac ;;
  log) echo "start $name $*" >> "$dir/steps.log"
       case "$out" in *.m4v) printf 'Pos: 1.0s 1f (10%%) 9fps Trem: 0min 0mb A-V:0.000 [0:0]\r'; sleep 1.2 ;; *) sleep 0.3 ;; esac
       echo "end $name $*" >> "$dir/steps.log" ;;
  chatty) i=0; while [ $i -lt 120 ]; do
            i=$((i + 1)); printf 'Pos: %d.%ds %df (%d%%) 9fps Trem: 0min 0mb A-V:0.000 [0:0]\r' $((i / 12)) $((i % 12 * 10 / 12)) $i $((i * 100 / 120)); sleep 0.03
          done ;;
  slow) for p in 0 10 20 30 40 50 60 70 80 90 100; do
          printf 'Pos: 1.0s 1f (%2d%%) 9fps Trem: 0min 0mb A-V:0.000 [0:0]\r' $p; sleep 0.3
        done ;;
esac
echo "made by $name" >> "$out"
)";

// A tool's run as data, for a launcher that stands in for every tool: what it prints, how it
// ends, and whether it writes its output (the argument after -o, else the last one). No process runs.
class ScriptedRun : public ToolRun {
public:
    ScriptedRun(const ToolCommand &command, ToolResult result, QByteArray said, bool writes)
        : ToolRun(command, ToolPriority::Normal), m_result(std::move(result)), m_said(std::move(said)),
          m_writes(writes)
    {
    }
    bool start() override
    {
        QTimer::singleShot(0, this, [this] {
            if (m_writes) {
                const QStringList &arguments = command().arguments;
                const qsizetype o = arguments.indexOf(QStringLiteral("-o"));
                QFile output(o >= 0 ? arguments.value(o + 1) : arguments.constLast());
                if (output.open(QIODevice::WriteOnly))
                    output.write("made");
            }
            if (!m_said.isEmpty())
                emit chunkRead(m_said);
            emit finished(m_result);
        });
        return m_result.started;
    }
    bool suspend() override { return true; }
    bool resume() override { return true; }
    void end(int) override {}

private:
    ToolResult m_result;
    QByteArray m_said;
    bool m_writes;
};

struct Outcome {
    QString source;
    bool succeeded;
    QString finalFile;
    FailureKind reason;
    QString details;
};

} // namespace

class TstConversionBatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyListStartsNothing();
    void everyRowInOrderWithItsOutcome();
    void failingEncoderIsReportedAndTheNextRowConverts();
    void failingPassKeepsTheIntermediateAndTheNextRowConverts_data();
    void failingPassKeepsTheIntermediateAndTheNextRowConverts();
    void startDuringABatchStartsNoSecond();
    void rowsAddedAndRemovedDuringABatch();
    void pauseContinueAndStopInTheEncoder();
    void pauseAndStopReachEveryRunningTool_data();
    void pauseAndStopReachEveryRunningTool();
    void stopHeardAsAToolStartsStartsNoMore_data();
    void stopHeardAsAToolStartsStartsNoMore();
    void pauseBetweenToolsHoldsTheBatch();
    void thumbnailRunsBesideTheBatchAndIsReachedByPauseAndStop();
    void stopDuringTheNextFileLeavesTheConvertedFileItsThumbnail_data();
    void stopDuringTheNextFileLeavesTheConvertedFileItsThumbnail();
    void mp4PassRunsIndependentStepsSideBySide();
    void finalFileIsHeldToWhatTheSourceHolds_data();
    void finalFileIsHeldToWhatTheSourceHolds();
    void failedStepEndsTheStepsBesideIt();
    void continueAfterAFileWasAddedWhilePaused();
    void typeIsReadAnewForEveryFile();
    void queueFilledDirectlyConverts();
    void fileConvertsWhileALaterOneIsProbed();
    void missingThumbnailIsReported();
    void soundFileFailsWithoutATool();
    void encoderCrashUnderLavfIsRetriedWithoutIt_data();
    void encoderCrashUnderLavfIsRetriedWithoutIt();
    void unmakeableOutputFolderFailsTheFileWithThatReason();
    void secondStartConvertsWhatIsNotConvertedWithThisChoice_data();
    void secondStartConvertsWhatIsNotConvertedWithThisChoice();
    void progressIsToldAFewTimesASecond();
    void filesConvertSideBySideUpToTheLimit_data();
    void filesConvertSideBySideUpToTheLimit();
    void pauseStopAndFailuresReachEveryFileSideBySide();
    void launcherStandsInForEveryTool();

private:
    QString source(const QString &name);
    void setMode(const QString &tool, const QString &mode);
    QList<qint64> pidsOf(const QString &tool) const;
    bool runToEnd(int timeoutMs = 20000);
    bool start();
    QStringList outputFiles() const;
    static QStringList pipesLeft();
    QStringList stepLog() const;
    void useType(OutputType type);
    void makeSession(std::optional<SourceQueue::Prober> prober = std::nullopt,
                     ToolLauncher launcher = LaunchTool);
    SourceStatus statusAt(int index) const { return m_queue->entries()[size_t(index)].status; }
    // The status line's summary of the last batch.
    QString summaryText() const
    {
        const BatchSummary &last = m_summaries.constLast();
        return BatchSummaryText(last.stopped, last.succeeded, last.failed, last.warned);
    }

    QTemporaryDir m_dir;
    QString m_toolDir;
    QString m_outDir;
    OutputChoice m_choice;
    std::unique_ptr<ConversionSession> m_session;
    SourceQueue *m_queue = nullptr;
    ConversionBatch *m_batch = nullptr;
    QHash<quint64, QString> m_started; // the files started, as the list showed them
    QList<Outcome> m_outcomes;         // converted and failed
    QList<quint64> m_stopped;
    QList<BatchStage> m_stages;
    QList<BatchSummary> m_summaries;
};

void TstConversionBatch::initTestCase()
{
    // A temporary folder of the test's own, where the batches keep their pipes.
    QVERIFY(QDir().mkpath(m_dir.filePath("tmp")));
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath("tmp")));
    m_toolDir = m_dir.filePath("tools/");
    QVERIFY(QDir().mkpath(m_toolDir));
    for (const char *name : {"mencoder", "mplayer", "ffmpeg", "mp4creator"}) {
        QFile tool(m_toolDir + name);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write(kFakeTool);
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TstConversionBatch::init()
{
    for (const char *name :
         {"pictures", "sound", "mencoder", "mplayer", "ffmpeg", "mp4creator", "check"}) {
        QFile::remove(m_toolDir + name + ".mode");
        QFile::remove(m_toolDir + name + ".pids");
    }
    QFile::remove(m_toolDir + "steps.log");
    m_outDir = m_dir.filePath(QStringLiteral("out-%1/").arg(QTest::currentTestFunction()));
    QDir(m_outDir).removeRecursively();
    m_session.reset();
    useType(OUT_AVI);
    makeSession();
}

// The session of the test, as the window and zepora-cli build theirs.
void TstConversionBatch::makeSession(std::optional<SourceQueue::Prober> prober, ToolLauncher launcher)
{
    m_session.reset();
    m_session = std::make_unique<ConversionSession>(
        SessionSetup{m_toolDir, prober ? *prober : SourceQueue::toolProber(m_toolDir),
                     [this] { return m_outDir; }, std::move(launcher)});
    m_session->setChoice(m_choice);
    m_queue = &m_session->queue();
    m_batch = &m_session->batch();
    m_started.clear();
    m_outcomes.clear();
    m_stopped.clear();
    m_stages.clear();
    m_summaries.clear();
    connect(m_batch, &ConversionBatch::fileStarted, this,
            [this](quint64 id) { m_started[id] = m_queue->find(id)->shownPath; });
    connect(m_batch, &ConversionBatch::fileFinished, this, [this](quint64 id, const FileOutcome &outcome) {
        if (outcome.kind == OutcomeKind::Stopped)
            m_stopped << id;
        else
            m_outcomes << Outcome{m_started.value(id), outcome.converted(), outcome.finalFile(),
                                  outcome.failure, outcome.details};
    });
    connect(m_batch, &ConversionBatch::stageChanged, this,
            [this](BatchStage stage) { m_stages << stage; });
    connect(m_batch, &ConversionBatch::batchFinished, this,
            [this](const BatchSummary &summary) { m_summaries << summary; });
}

void TstConversionBatch::cleanup()
{
    m_session.reset();
    // No tool of a test outlives it.
    for (const char *name : {"pictures", "mencoder", "ffmpeg", "mp4creator", "mplayer"})
        for (const qint64 pid : pidsOf(name))
            QTRY_VERIFY2(!processAlive(pid), name);
}

QString TstConversionBatch::source(const QString &name)
{
    QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("source bytes");
    return path;
}

void TstConversionBatch::setMode(const QString &tool, const QString &mode)
{
    QFile file(m_toolDir + tool + ".mode");
    if (file.open(QIODevice::WriteOnly))
        file.write(mode.toLatin1());
}

QList<qint64> TstConversionBatch::pidsOf(const QString &tool) const
{
    QFile file(m_toolDir + tool + ".pids");
    QList<qint64> pids;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                pids << line.trimmed().toLongLong();
    return pids;
}

bool TstConversionBatch::start() { return m_session->start(); }

bool TstConversionBatch::runToEnd(int timeoutMs)
{
    if (!m_batch->isRunning())
        return true;
    return QSignalSpy(m_batch, &ConversionBatch::batchFinished).wait(timeoutMs);
}

// The picture feeds' pipes still in the test's temporary folder, where the batches keep them.
QStringList TstConversionBatch::pipesLeft()
{
    QStringList pipes;
    for (QDirIterator it(QDir::tempPath(), {"*.y4m"}, QDir::AllEntries | QDir::System | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        pipes << it.next();
    return pipes;
}

QStringList TstConversionBatch::outputFiles() const
{
    return QDir(m_outDir).entryList(QDir::Files, QDir::Name);
}

// The "log" tools' lines, each named by the MP4 types' step it stands for.
QStringList TstConversionBatch::stepLog() const
{
    static const std::pair<const char *, const char *> kSteps[] = {
        {"-check", "check"},         {"-measure", "measure"}, {"-f adts", "aac"},
        {".m4v -rate", "video mux"}, {".aac", "audio mux"},   {"mencoder", "encoder"},
    };
    QFile file(m_toolDir + "steps.log");
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        for (const auto &[text, step] : kSteps) {
            if (line.contains(text)) {
                lines << QString::fromLatin1(line.left(line.indexOf(' '))) + ' ' + step;
                break;
            }
        }
    }
    return lines;
}

// The type's defaults; a running batch takes the type for the files it starts from now on.
void TstConversionBatch::useType(OutputType type)
{
    OutputPanel panel;
    ApplyOutputProfile(panel, type);
    m_choice = ChoiceFromPanel(panel);
    if (m_session)
        m_session->setChoice(m_choice);
}

void TstConversionBatch::emptyListStartsNothing()
{
    QVERIFY(!start());
    QCOMPARE(m_stages, QList<BatchStage>{BatchStage::NoFiles});
    QVERIFY(!m_batch->isRunning());
    QVERIFY(!m_batch->OnPause());
}

void TstConversionBatch::everyRowInOrderWithItsOutcome()
{
    const QStringList sources = {source("a.avi"), source("b.avi"), source("c.avi")};
    for (const QString &path : sources)
        m_queue->add(path);
    QSignalSpy finished(m_batch, &ConversionBatch::batchFinished);
    // Start's hint stays on the status line until the encoder prints: as it starts, nothing has
    // taken the hint's place yet.
    QList<BatchStage> asTheEncoderStarts;
    connect(m_batch, &ConversionBatch::toolStarted, this, [&](const QString &command) {
        if (command.contains("mencoder") && asTheEncoderStarts.isEmpty())
            asTheEncoderStarts = m_stages;
    });
    QVERIFY(start());
    QCOMPARE(m_stages.mid(0, 2), QList<BatchStage>({BatchStage::Starting, BatchStage::StartHint}));
    QVERIFY(finished.wait(20000));
    QCOMPARE(asTheEncoderStarts.value(asTheEncoderStarts.size() - 1), BatchStage::StartHint);
    QCOMPARE(finished.at(0).at(0).value<BatchSummary>().stopped, false);
    QCOMPARE(m_outcomes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_outcomes[i].source, sources[i]);
        QVERIFY(m_outcomes[i].succeeded);
        QCOMPARE(statusAt(i), SourceStatus::Done);
    }
    QCOMPARE(outputFiles().size(), 3); // three files named within a second: none overwritten
    QCOMPARE(pipesLeft().join(", "), QString());
    QCOMPARE(summaryText(), QStringLiteral("转换完成：3 个成功"));
}

void TstConversionBatch::failingEncoderIsReportedAndTheNextRowConverts()
{
    m_queue->add(source("bad.avi"));
    m_queue->add(source("good.avi"));
    QTRY_VERIFY(!m_queue->isProbing());
    setMode("mencoder", "fail");
    QSignalSpy fileStarted(m_batch, &ConversionBatch::fileStarted);
    QSignalSpy commands(m_batch, &ConversionBatch::toolStarted);
    connect(m_batch, &ConversionBatch::fileFinished, this, [this] {
        QFile::remove(m_toolDir + "mencoder.mode"); // only the first file fails
    });
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 2);
    QVERIFY(!m_outcomes[0].succeeded);
    // The short reason for the list, the tool's own words behind it, then the tools' runs (the
    // picture feed's, the sound's, the encoder's and the source's measure beside them, in the order
    // they ended):
    // each command line as the batch started it, its last lines and how it ended.
    QCOMPARE(m_outcomes[0].reason, FailureKind::ToolFailed);
    const QStringList details = m_outcomes[0].details.split("\n\n");
    QCOMPARE(details.size(), 5);
    QCOMPARE(details[0], QStringLiteral("mencoder: exit status 1\nmencoder: cannot convert this"));
    QCOMPARE(commands.at(2).at(0).toString().section(' ', 0, 0), m_toolDir + "mencoder");
    QVERIFY2(details.contains(QStringLiteral("$ %1\nmencoder: cannot convert this\n(exit status 1)")
                                  .arg(commands.at(2).at(0).toString())),
             qPrintable(m_outcomes[0].details));
    QVERIFY2(details.filter(QRegularExpression("^\\$ \\S*mp4creator -measure ")).size() == 1,
             qPrintable(m_outcomes[0].details));

    QCOMPARE(m_queue->entries()[0].failureDetails, m_outcomes[0].details);
    QVERIFY(m_stages.contains(BatchStage::FileFailed));
    QCOMPARE(statusAt(0), SourceStatus::Failed);
    QVERIFY(m_outcomes[1].succeeded);
    QCOMPARE(statusAt(1), SourceStatus::Done);
    QCOMPARE(outputFiles().size(), 1);
    QFile original(m_dir.filePath("bad.avi"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), QByteArray("source bytes"));
}

void TstConversionBatch::failingPassKeepsTheIntermediateAndTheNextRowConverts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("keptExtension"); // what the failed file leaves; the MP4 types' raw
                                                // streams and sound are of no use to anyone
    QTest::addColumn<FailureKind>("reason");    // what the list says
    // clang-format off
    QTest::newRow("mp4, muxer fails") << int(OUT_MP4) << "mp4creator" << "fail" << ".none" << FailureKind::ToolFailed;
    QTest::newRow("mp4, the AAC fails") << int(OUT_MP4) << "ffmpeg" << "fail" << ".none" << FailureKind::ToolFailed;
    QTest::newRow("3gp pass fails") << int(OUT_3GP) << "ffmpeg" << "fail" << ".avi" << FailureKind::ToolFailed;
    QTest::newRow("psp audio fails") << int(OUT_PSP) << "ffmpeg" << "fail" << ".mp4" << FailureKind::ToolFailed;
    QTest::newRow("mp4, muxer hangs") << int(OUT_MP4) << "mp4creator" << "hang" << ".none" << FailureKind::ToolHung;
    QTest::newRow("avi, encoder hangs") << int(OUT_AVI) << "mencoder" << "hang" << ".none" << FailureKind::ToolHung;
    // The exit status counts even when the tool wrote something, and an empty file is no output.
    QTest::newRow("avi, encoder writes, then exits 1") << int(OUT_AVI) << "mencoder" << "partfail" << ".none" << FailureKind::ToolFailed;
    QTest::newRow("avi, encoder leaves an empty file") << int(OUT_AVI) << "mencoder" << "emptyfile" << ".none" << FailureKind::NothingWritten;
    QTest::newRow("mp4, muxer writes, then exits 1") << int(OUT_MP4) << "mp4creator" << "partfail" << ".none" << FailureKind::ToolFailed;
    QTest::newRow("avi, encoder crashes") << int(OUT_AVI) << "mencoder" << "crash" << ".none" << FailureKind::ToolCrashed;
    // The feed fails before it opens the pipe: the encoder, waiting on it, is ended.
    QTest::newRow("avi, picture feed fails") << int(OUT_AVI) << "pictures" << "fail" << ".none" << FailureKind::ToolFailed;
    QTest::newRow("iphone, picture feed fails") << int(OUT_IPHONE) << "pictures" << "fail" << ".none" << FailureKind::ToolFailed;
    QTest::newRow("avi, picture feed crashes") << int(OUT_AVI) << "pictures" << "crash" << ".none" << FailureKind::ToolCrashed;
    // clang-format on
}

void TstConversionBatch::failingPassKeepsTheIntermediateAndTheNextRowConverts()
{
    QFETCH(int, type);
    QFETCH(QString, tool);
    QFETCH(QString, mode);
    QFETCH(QString, keptExtension);
    QFETCH(FailureKind, reason);

    useType(OutputType(type));
    m_queue->add(source("first.avi"));
    m_queue->add(source("second.avi"));
    setMode(tool, mode);
    // A hung tool is taken for one after a second; the second file's tools, which a busy machine
    // may keep silent for longer than that, get the usual limit.
    if (mode == "hang")
        m_batch->setToolSilenceLimit(1000);
    connect(m_batch, &ConversionBatch::fileFinished, this, [this, tool] {
        QFile::remove(m_toolDir + tool + ".mode");
        m_batch->setToolSilenceLimit(ConversionBatch::kToolSilenceLimitMs);
    });
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 2);
    QVERIFY(!m_outcomes[0].succeeded);
    QCOMPARE(m_outcomes[0].reason, reason);
    const QString program = tool == "pictures" ? "ffmpeg" : tool;
    QVERIFY2(m_outcomes[0].details.startsWith(program + ": "), qPrintable(m_outcomes[0].details));
    QVERIFY2(m_outcomes[1].succeeded, qPrintable(FailureKindName(m_outcomes[1].reason)));
    QCOMPARE(pipesLeft(), QStringList());
    if (keptExtension == ".none") {
        QCOMPARE(outputFiles(), QStringList{QFileInfo(m_outcomes[1].finalFile).fileName()});
        return;
    }

    // The failed file leaves the encoder's output and no raw streams; the good one only its final.
    QStringList left = outputFiles();
    left.removeOne(QFileInfo(m_outcomes[1].finalFile).fileName());
    if (type == OUT_PSP)
        left.removeAll(QFileInfo(m_outcomes[1].finalFile).completeBaseName() + ".THM");
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].endsWith(keptExtension), qPrintable(left.join(',')));
}

void TstConversionBatch::startDuringABatchStartsNoSecond()
{
    setMode("mencoder", "slow");
    m_queue->add(source("a.avi"));
    QVERIFY(start());
    QTRY_VERIFY(!pidsOf("mencoder").isEmpty());
    QVERIFY(!start());
    m_batch->OnStop();
    QVERIFY(runToEnd());
    QCOMPARE(pidsOf("mencoder").size(), 1);
}

void TstConversionBatch::rowsAddedAndRemovedDuringABatch()
{
    setMode("mencoder", "slow");
    for (const char *name : {"0.avi", "1.avi", "2.avi"})
        m_queue->add(source(name));
    QSignalSpy started(m_batch, &ConversionBatch::fileStarted);
    QVERIFY(start());
    QVERIFY(started.wait(10000));
    // While the first file converts: it and the next are removed, a new file comes.
    m_queue->remove(m_queue->entries()[1].id);
    m_queue->remove(m_queue->entries()[0].id);
    m_queue->add(source("3.avi"));
    QFile::remove(m_toolDir + "mencoder.mode");
    QVERIFY(runToEnd(30000));
    QStringList converted;
    for (const Outcome &outcome : std::as_const(m_outcomes))
        converted << QFileInfo(outcome.source).fileName();
    // The file being converted finishes; none after it is skipped.
    QCOMPARE(converted, QStringList({"0.avi", "2.avi", "3.avi"}));
}

void TstConversionBatch::pauseContinueAndStopInTheEncoder()
{
    setMode("mencoder", "slow");
    m_queue->add(source("a.avi"));
    m_queue->add(source("b.avi"));
    QSignalSpy progress(m_batch, &ConversionBatch::progressChanged);
    QVERIFY(start());
    QVERIFY(progress.wait(10000));
    const qint64 encoder = pidsOf("mencoder").constLast();

    QVERIFY(m_batch->OnPause());
    QCOMPARE(m_stages.constLast(), BatchStage::Paused);
    QTRY_VERIFY(TestSupport::groupStopped(encoder));
    QVERIFY(!m_batch->OnPause());
    QVERIFY(m_batch->OnContinue());
    QCOMPARE(m_stages.constLast(), BatchStage::Continuing);
    QTRY_VERIFY(TestSupport::groupRunning(encoder));

    QVERIFY(m_batch->OnPause());
    QSignalSpy finished(m_batch, &ConversionBatch::batchFinished);
    m_batch->OnStop(); // a paused tool ends as well
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).value<BatchSummary>().stopped, true);
    QVERIFY(m_stages.contains(BatchStage::Stopped));
    QVERIFY(!processAlive(encoder));
    QCOMPARE(pidsOf("mencoder").size(), 1); // nothing further ran
    QVERIFY(m_outcomes.isEmpty());
    QCOMPARE(m_stopped, QList<quint64>{m_queue->entries()[0].id});
    QCOMPARE(statusAt(0), SourceStatus::Stopped);
    // Nothing the stopped encoder still printed paints over the word, and its file is gone; the
    // batch's summary follows it.
    QCOMPARE(m_stages.mid(m_stages.indexOf(BatchStage::Stopped)), QList<BatchStage>{BatchStage::Stopped});
    QCOMPARE(summaryText(), QStringLiteral("已经停止：0 个成功"));

    QCOMPARE(outputFiles(), QStringList());
}

void TstConversionBatch::pauseAndStopReachEveryRunningTool_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("tool");      // never ends on its own
    QTest::addColumn<QStringList>("reach"); // the tools whose runs go at once
    QTest::addColumn<int>("running");       // how many runs that is
    // clang-format off
    QTest::newRow("3gp pass") << int(OUT_3GP) << "ffmpeg" << QStringList{"ffmpeg"} << 1;
    QTest::newRow("mp4: the encoder") << int(OUT_MP4) << "mencoder" << QStringList{"mencoder"} << 1;
    // The encoder waits on the pipe of a feed that never writes it, the sound's writer for the
    // encoder to open its pipe.
    QTest::newRow("avi: the picture feed, the sound and their encoder") << int(OUT_AVI) << "pictures" << QStringList{"pictures", "sound", "mencoder"} << 3;
    // clang-format on
}

void TstConversionBatch::pauseAndStopReachEveryRunningTool()
{
    QFETCH(int, type);
    QFETCH(QString, tool);
    QFETCH(QStringList, reach);
    QFETCH(int, running);
    useType(OutputType(type));
    // Tools that never end on their own: on a busy machine a run that ends before the pause
    // would look like one the pause missed.
    setMode(tool, "hang");
    m_queue->add(source("a.avi"));
    QVERIFY(start());
    const auto runsOfReached = [this, &reach] {
        QList<qint64> pids;
        for (const QString &reached : reach)
            pids << pidsOf(reached);
        return pids;
    };
    QTRY_COMPARE(runsOfReached().size(), running);
    const QList<qint64> runs = runsOfReached();
    if (tool == "ffmpeg")
        QTRY_COMPARE(m_stages.constLast(), BatchStage::ExportingStreams);

    QVERIFY(m_batch->OnPause());
    for (const qint64 run : runs)
        QTRY_VERIFY(TestSupport::groupStopped(run));
    QVERIFY(m_batch->OnContinue());
    for (const qint64 run : runs)
        QTRY_VERIFY(TestSupport::groupRunning(run));
    m_batch->OnStop();
    QVERIFY(runToEnd());
    for (const qint64 run : runs)
        QVERIFY(!processAlive(run));
    QVERIFY(m_outcomes.isEmpty());
    QCOMPARE(outputFiles(), QStringList());
    QCOMPARE(pipesLeft(), QStringList());
}

// Whoever hears of a tool's start may stop the batch there (as the fault suite does at every
// step): that tool and the ones starting with it never run, whatever ran before ends, and nothing is
// left. A pipe's reader started after its writer was ended would wait on the pipe for ever.
void TstConversionBatch::stopHeardAsAToolStartsStartsNoMore_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("tool");             // the tool whose start stops the batch, from 0
    QTest::addColumn<QStringList>("neverRan"); // the tools that must not run
    // clang-format off
    QTest::newRow("avi, at the picture feed") << int(OUT_AVI) << 0 << QStringList{"pictures", "mencoder"};
    QTest::newRow("avi, at the encoder") << int(OUT_AVI) << 1 << QStringList{"mencoder"};
    QTest::newRow("mp4, at the encoder, before the sound") << int(OUT_MP4) << 1 << QStringList{"mencoder"};
    // clang-format on
}

void TstConversionBatch::stopHeardAsAToolStartsStartsNoMore()
{
    QFETCH(int, type);
    QFETCH(int, tool);
    QFETCH(QStringList, neverRan);
    useType(OutputType(type));
    m_queue->add(source("a.avi"));
    QTRY_VERIFY(!m_queue->isProbing());
    int tools = 0;
    connect(m_batch, &ConversionBatch::toolStarted, this, [this, &tools, tool] {
        if (tools++ == tool)
            m_batch->OnStop();
    });
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_summaries.size(), 1);
    QVERIFY(m_summaries[0].stopped);
    QCOMPARE(m_stopped.size(), 1);
    // The tools started before may have been ended before they noted their process ids.
    for (const QString &name : std::as_const(neverRan))
        QVERIFY2(pidsOf(name).isEmpty(), qPrintable(name));
    QCOMPARE(outputFiles(), QStringList());
    QCOMPARE(pipesLeft(), QStringList());
}

void TstConversionBatch::pauseBetweenToolsHoldsTheBatch()
{
    // Each file's encoder ends at once; a pause taken meanwhile must keep the next from starting.
    m_queue->add(source("a.avi"));
    m_queue->add(source("b.avi"));
    const auto pauser =
        connect(m_batch, &ConversionBatch::fileFinished, this, [this] { m_batch->OnPause(); });
    QVERIFY(start());
    QTRY_COMPARE(m_outcomes.size(), 1);
    QTest::qWait(300);
    QCOMPARE(m_outcomes.size(), 1);
    QCOMPARE(pidsOf("mencoder").size(), 1);
    QVERIFY(m_batch->isPaused());
    disconnect(pauser);
    QVERIFY(m_batch->OnContinue());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 2);
}

void TstConversionBatch::thumbnailRunsBesideTheBatchAndIsReachedByPauseAndStop()
{
    useType(OUT_PSP);
    setMode("ffmpeg", "slowthumb");
    m_queue->add(source("a.avi"));
    m_queue->add(source("b.avi"));
    QVERIFY(start());
    // Both files are done while the first thumbnail still runs; the batch waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.size(), 2, 10000);
    QVERIFY(m_batch->isRunning());
    // audio a, thumbnail a, audio b, thumbnail b (the last may still be writing its id down)
    QTRY_COMPARE(pidsOf("ffmpeg").size(), 4);
    const QList<qint64> ffmpegs = pidsOf("ffmpeg");
    const qint64 thumbnail = ffmpegs[1];
    QVERIFY(processAlive(thumbnail));

    QVERIFY(m_batch->OnPause());
    QTRY_VERIFY(TestSupport::groupStopped(thumbnail));
    QVERIFY(m_batch->OnContinue());
    QTRY_VERIFY(TestSupport::groupRunning(thumbnail));
    QSignalSpy finished(m_batch, &ConversionBatch::batchFinished);
    QSignalSpy sideFailed(m_batch, &ConversionBatch::sideStepFailed);
    m_batch->OnStop();
    QVERIFY(finished.wait(10000));
    QVERIFY(!processAlive(thumbnail));
    // Stop gave it its grace and then ended it: the converted file is told of as without one.
    QCOMPARE(sideFailed.size(), 2);
}

void TstConversionBatch::stopDuringTheNextFileLeavesTheConvertedFileItsThumbnail_data()
{
    QTest::addColumn<bool>("paused"); // Stop comes while the batch is paused
    QTest::newRow("running") << false;
    QTest::newRow("paused") << true;
}

// The first file is converted and its thumbnail is being made beside the second file when Stop
// comes: the thumbnail runs to its end and stays, and nothing is said to be missing.
void TstConversionBatch::stopDuringTheNextFileLeavesTheConvertedFileItsThumbnail()
{
    QFETCH(bool, paused);
    useType(OUT_PSP);
    setMode("ffmpeg", "briefthumb");
    setMode("mencoder", "slow");
    m_queue->add(source("a.avi"));
    const quint64 second = m_queue->add(source("b.avi"));
    QSignalSpy sideFailed(m_batch, &ConversionBatch::sideStepFailed);
    // What is asked is that it may end, not how soon: on a loaded machine a second's thumbnail at
    // the lowest priority can take longer than the grace the user gets.
    m_batch->setSideRunGrace(60000);
    connect(m_batch, &ConversionBatch::fileStarted, this, [this, second, paused](quint64 id) {
        if (id != second)
            return;
        if (paused)
            m_batch->OnPause();
        m_batch->OnStop();
    });
    QVERIFY(start());
    QVERIFY(runToEnd(90000));
    QCOMPARE(m_outcomes.size(), 1);
    QVERIFY(m_outcomes[0].succeeded);
    const QString thumbnail = BaseOf(m_outcomes[0].finalFile) + ".THM";
    QVERIFY2(QFileInfo(thumbnail).size() > 0, qPrintable(outputFiles().join(',')));
    QCOMPARE(sideFailed.size(), 0);
}

void TstConversionBatch::mp4PassRunsIndependentStepsSideBySide()
{
    useType(OUT_MP4);
    for (const char *tool : {"mencoder", "ffmpeg", "mp4creator"})
        setMode(tool, "log");
    m_queue->add(source("a.avi"));
    m_queue->add(source("b.avi"));
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 2);
    QVERIFY2(m_outcomes[0].succeeded, qPrintable(FailureKindName(m_outcomes[0].reason)));
    QVERIFY2(m_outcomes[1].succeeded, qPrintable(FailureKindName(m_outcomes[1].reason)));
    QCOMPARE(outputFiles().size(), 2);

    // The files one after another, each its six steps: the four of the MP4 type, the source's
    // measure and the check.
    constexpr qsizetype kLinesOfAFile = 12;
    const QStringList both = stepLog();
    QCOMPARE(both.size(), 2 * kLinesOfAFile);
    for (qsizetype file = 0; file < 2; ++file) {
        const QStringList log = both.mid(file * kLinesOfAFile, kLinesOfAFile);
        const auto at = [&log](const char *line) { return log.indexOf(QString::fromLatin1(line)); };
        // The AAC is made beside the encoder: it does not wait for the picture.
        QVERIFY2(at("start aac") < at("end encoder"), qPrintable(log.join(", ")));
        QVERIFY2(at("end aac") < at("end encoder"), qPrintable(log.join(", ")));
        // Each mux waits for what it reads: the picture, then the AAC and the video track's file.
        QVERIFY2(at("end encoder") < at("start video mux"), qPrintable(log.join(", ")));
        QVERIFY2(at("end video mux") < at("start audio mux"), qPrintable(log.join(", ")));
        QVERIFY2(at("end aac") < at("start audio mux"), qPrintable(log.join(", ")));
        // The final file is read back once, after every other step of its file has ended.
        QCOMPARE(log.mid(kLinesOfAFile - 2), QStringList({"start check", "end check"}));
    }
    // The status line says "转换中..." while the encoder runs, the sound beside it included, and
    // "导出视频流" only for the two muxes after it.
    QList<BatchStage> said;
    for (const BatchStage stage : std::as_const(m_stages))
        if (stage == BatchStage::Converting || stage == BatchStage::ExportingStreams ||
            stage == BatchStage::FileConverted)
            said << stage;
    const QList<BatchStage> aFile = {BatchStage::Converting, BatchStage::ExportingStreams,
                                     BatchStage::ExportingStreams, BatchStage::FileConverted};
    QCOMPARE(said, aFile + aFile);
}

void TstConversionBatch::finalFileIsHeldToWhatTheSourceHolds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");       // the prober finds no sound in a "silent" one
    QTest::addColumn<QString>("checkMode");  // what the check finds in the final file
    QTest::addColumn<FailureKind>("reason"); // None: converted
    // clang-format off
    QTest::newRow("avi, source with sound, output without") << int(OUT_AVI) << "talk.avi" << "nosound" << FailureKind::OutputWithoutSound;
    QTest::newRow("mp4, source with sound, output without") << int(OUT_MP4) << "talk.avi" << "nosound" << FailureKind::OutputWithoutSound;
    QTest::newRow("avi, source without sound, output without") << int(OUT_AVI) << "silent.avi" << "nosound" << FailureKind::None;
    QTest::newRow("mp4, source without sound, output without") << int(OUT_MP4) << "silent.avi" << "nosound" << FailureKind::None;
    QTest::newRow("avi, picture that does not decode") << int(OUT_AVI) << "talk.avi" << "badpicture" << FailureKind::OutputPictureUndecodable;
    QTest::newRow("mp4, picture that does not decode") << int(OUT_MP4) << "talk.avi" << "badpicture" << FailureKind::OutputPictureUndecodable;
    // clang-format on
}

void TstConversionBatch::finalFileIsHeldToWhatTheSourceHolds()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, checkMode);
    QFETCH(FailureKind, reason);
    useType(OutputType(type));
    m_queue->add(source(name));
    QTRY_VERIFY(!m_queue->isProbing());
    setMode("check", checkMode);
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 1);
    if (reason == FailureKind::None) {
        QVERIFY2(m_outcomes[0].succeeded, qPrintable(m_outcomes[0].details));
        QCOMPARE(outputFiles(), QStringList{QFileInfo(m_outcomes[0].finalFile).fileName()});
        return;
    }
    QVERIFY(!m_outcomes[0].succeeded);
    QCOMPARE(m_outcomes[0].reason, reason);
    QCOMPARE(statusAt(0), SourceStatus::Failed);
    // A final file that does not hold up is no output, nor is anything it was made from.
    QCOMPARE(outputFiles(), QStringList());
}

void TstConversionBatch::failedStepEndsTheStepsBesideIt()
{
    useType(OUT_MP4);
    setMode("mencoder", "log");
    setMode("ffmpeg", "fail");
    m_queue->add(source("a.avi"));
    QSignalSpy started(m_batch, &ConversionBatch::toolStarted);
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 1);
    QVERIFY(!m_outcomes[0].succeeded);
    QVERIFY2(m_outcomes[0].details.startsWith("ffmpeg: "), qPrintable(m_outcomes[0].details));
    // The encoder was started, then ended, not waited for (at idle priority on a busy machine, it
    // may not have written its first line by then), and no mux ran.
    QVERIFY(std::ranges::any_of(started, [](const QList<QVariant> &line) {
        return line.at(0).toString().contains(" -nosound -of rawvideo ");
    }));
    const QStringList log = stepLog();
    QVERIFY2(!log.contains("end encoder"), qPrintable(log.join(", ")));
    QVERIFY(std::ranges::none_of(started, [](const QList<QVariant> &line) {
        return line.at(0).toString().contains("mp4creator -c ");
    }));
    // Nothing of the failed file is left: its half picture, its reserved name.
    QCOMPARE(outputFiles(), QStringList());
}

void TstConversionBatch::continueAfterAFileWasAddedWhilePaused()
{
    setMode("mencoder", "slow");
    m_queue->add(source("a.avi"));
    QSignalSpy progress(m_batch, &ConversionBatch::progressChanged);
    QVERIFY(start());
    QVERIFY(progress.wait(10000));
    const qint64 encoder = pidsOf("mencoder").constLast();
    QVERIFY(m_batch->OnPause());
    QTRY_VERIFY(TestSupport::groupStopped(encoder));
    m_queue->add(source("b.avi")); // its prober runs and ends meanwhile
    QTRY_VERIFY(!m_queue->isProbing());
    QVERIFY(m_batch->OnContinue());
    QTRY_VERIFY(TestSupport::groupRunning(encoder));
    QFile::remove(m_toolDir + "mencoder.mode");
    QVERIFY(runToEnd(30000));
    QCOMPARE(m_outcomes.size(), 2);
    QVERIFY(m_outcomes[0].succeeded && m_outcomes[1].succeeded);
}

void TstConversionBatch::typeIsReadAnewForEveryFile()
{
    m_queue->add(source("a.avi"));
    m_queue->add(source("b.avi"));
    connect(m_batch, &ConversionBatch::fileFinished, this, [this] { useType(OUT_FLV); });
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 2);
    QVERIFY(m_outcomes[0].finalFile.endsWith(".avi"));
    QVERIFY(m_outcomes[1].finalFile.endsWith(".flv"));
}

void TstConversionBatch::fileConvertsWhileALaterOneIsProbed()
{
    m_queue->add(source("a.avi"));
    const quint64 later = m_queue->add(source("slowprobe.avi"));
    QSignalSpy finished(m_batch, &ConversionBatch::fileFinished);
    QVERIFY(start());
    QVERIFY(finished.wait(10000));
    QCOMPARE(QFileInfo(m_outcomes.constFirst().source).fileName(), QStringLiteral("a.avi"));
    QVERIFY(m_queue->find(later)->probing);
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 2);
    QVERIFY(m_outcomes.constLast().succeeded);
}

void TstConversionBatch::queueFilledDirectlyConverts()
{
    // No prober at all: the entries come with their details, as a restored queue would.
    makeSession(SourceQueue::Prober{});
    ProbeResult details;
    details.duration = QStringLiteral("00:00:10");
    details.codec = QStringLiteral("XVID");
    const quint64 first = m_queue->addProbed(source("a.avi"), details);
    const quint64 second = m_queue->addProbed(source("b.avi"), details);
    QCOMPARE(m_queue->addProbed(source("a.avi"), details), quint64(0)); // listed already
    QVERIFY(!m_queue->isProbing());
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 2);
    for (const quint64 id : {first, second}) {
        const SourceEntry *entry = m_queue->find(id);
        QVERIFY(entry);
        QCOMPARE(entry->status, SourceStatus::Done);
        QVERIFY(QFileInfo(entry->outputFile).size() > 0);
    }
}

void TstConversionBatch::encoderCrashUnderLavfIsRetriedWithoutIt_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<int>("encoderRuns");
    QTest::addColumn<int>("soundRuns"); // the MP4 types' run for the sound, beside the encoder
    // The runs as counted, or at most that many: when the encoder crashes while the sound runs
    // again, the file fails without waiting for it.
    QTest::addColumn<bool>("exactly");
    // clang-format off
    // The encoder reads the picture feed's pipe and takes the sound with "-audio-demuxer lavf":
    // nothing of its line is taken away, and it runs once.
    QTest::newRow("avi: the encoder reads no source under -demuxer lavf") << int(OUT_AVI) << "crashlavf" << true << 1 << 0 << true;
    QTest::newRow("avi: a crash is not run again") << int(OUT_AVI) << "crash" << false << 1 << 0 << true;
    QTest::newRow("avi: fails without crashing") << int(OUT_AVI) << "fail" << false << 1 << 0 << true;
    // The MP4 types' sound comes from the second encoder: no run of theirs reads under it.
    QTest::newRow("mp4: no run reads the source under -demuxer lavf") << int(OUT_MP4) << "crashlavf" << true << 1 << 0 << true;
    QTest::newRow("mp4: a crash is not run again") << int(OUT_MP4) << "crash" << false << 1 << 0 << true;
    // clang-format on
}

void TstConversionBatch::encoderCrashUnderLavfIsRetriedWithoutIt()
{
    QFETCH(int, type);
    QFETCH(QString, mode);
    QFETCH(bool, converted);
    QFETCH(int, encoderRuns);
    QFETCH(int, soundRuns);
    QFETCH(bool, exactly);
    useType(OutputType(type));
    setMode("mencoder", mode);
    m_queue->add(source("a.wmv"));
    QStringList encoderLines;
    QStringList soundLines;
    QStringList started;
    connect(m_batch, &ConversionBatch::toolStarted, this, [&](const QString &line) {
        started << line;
        if (line.contains("mencoder -noconfig all") && line.contains(" -vf scale="))
            encoderLines << line;
        else if (line.contains(" -oac pcm "))
            soundLines << line;
    });
    QSignalSpy notices(m_batch, &ConversionBatch::notice);
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 1);
    QCOMPARE(m_outcomes[0].succeeded, converted);
    QCOMPARE(encoderLines.size(), encoderRuns);
    if (exactly)
        QCOMPARE(soundLines.size(), soundRuns);
    else
        QVERIFY(soundLines.size() <= soundRuns);
    QVERIFY(encoderLines[0].contains(" -demuxer y4m "));
    QVERIFY(!encoderLines[0].contains(" -demuxer lavf "));
    if (soundLines.size() == 2) {
        QVERIFY(soundLines[0].contains(" -demuxer lavf "));
        QVERIFY(!soundLines[1].contains("-demuxer"));
        QCOMPARE(notices.size(), 1);
    } else {
        QCOMPARE(notices.size(), 0);
    }
    // The AAC of a converted file is made from the sound of the second run.
    if (converted && soundRuns == 2) {
        const auto lastWith = [&started](const char *text) {
            for (qsizetype i = started.size() - 1; i >= 0; --i)
                if (started[i].contains(QLatin1String(text)))
                    return i;
            return qsizetype(-1);
        };
        QVERIFY2(lastWith(" -acodec aac ") > lastWith(" -oac pcm "), qPrintable(started.join('\n')));
        // The MP4 holds one video track and one audio track, even when its video track was made
        // once before the sound's crash and again after it.
        QFile final(m_outcomes[0].finalFile);
        QVERIFY(final.open(QIODevice::ReadOnly));
        QCOMPARE(final.readAll(), QByteArray("made by mp4creator\nmade by mp4creator\n"));
    }
    if (!converted)
        QCOMPARE(outputFiles(), QStringList());
}

void TstConversionBatch::soundFileFailsWithoutATool()
{
    m_queue->addProbed(source("song.mp3"), {"00:03:00", "", "", ""});
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 1);
    QVERIFY(!m_outcomes[0].succeeded);
    QCOMPARE(m_outcomes[0].reason, FailureKind::SourceWithoutPicture);
    QVERIFY(pidsOf("mencoder").isEmpty());
    QCOMPARE(outputFiles(), QStringList());
}

void TstConversionBatch::missingThumbnailIsReported()
{
    useType(OUT_PSP);
    setMode("ffmpeg", "nothumb");
    m_queue->add(source("a.avi"));
    QSignalSpy sideFailed(m_batch, &ConversionBatch::sideStepFailed);
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 1);
    QVERIFY(m_outcomes[0].succeeded); // the video itself is whole
    QCOMPARE(sideFailed.size(), 1);
    QCOMPARE(sideFailed.at(0).at(0).value<quint64>(), m_queue->entries()[0].id);
    QCOMPARE(sideFailed.at(0).at(1).value<FailureKind>(), FailureKind::NothingWritten);
    QVERIFY2(sideFailed.at(0).at(2).toString().contains(".THM"),
             qPrintable(sideFailed.at(0).at(2).toString()));
}

void TstConversionBatch::unmakeableOutputFolderFailsTheFileWithThatReason()
{
    // A file where the day's folder should be: the folder cannot be made.
    QVERIFY(QDir().mkpath(QFileInfo(m_outDir.chopped(1)).absolutePath()));
    QFile blocker(m_outDir.chopped(1));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_queue->add(source("a.avi"));
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 1);
    QVERIFY(!m_outcomes[0].succeeded);
    QCOMPARE(m_outcomes[0].reason, FailureKind::OutputFolder);
    QVERIFY2(m_outcomes[0].details.contains(QStringLiteral("could not make the output folder")),
             qPrintable(m_outcomes[0].details));
    QVERIFY(pidsOf("mencoder").isEmpty());
    QCOMPARE(statusAt(0), SourceStatus::Failed);
    QCOMPARE(m_queue->entries()[0].failure, m_outcomes[0].reason);
}

// One list converted for several devices in turn: a Start passes over the rows converted with the
// same type, frame size, bitrate, frame rate and fit of the picture, and converts the others.
void TstConversionBatch::secondStartConvertsWhatIsNotConvertedWithThisChoice_data()
{
    QTest::addColumn<QString>("between");       // what happens between the two Starts
    QTest::addColumn<QStringList>("converted"); // the rows the second Start converts
    QTest::newRow("nothing") << "" << QStringList();
    QTest::newRow("another type") << "type" << QStringList{"a.avi", "b.avi", "c.avi"};
    QTest::newRow("another bitrate") << "bitrate" << QStringList{"a.avi", "b.avi", "c.avi"};
    QTest::newRow("the picture stretched") << "fit" << QStringList{"a.avi", "b.avi", "c.avi"};
    QTest::newRow("a row to convert again") << "again" << QStringList{"b.avi"};
    QTest::newRow("a row that failed") << "failed" << QStringList{"c.avi"};
    QTest::newRow("another frame rate") << "rate" << QStringList{"a.avi", "b.avi", "c.avi"};
    QTest::newRow("another frame size") << "size" << QStringList{"a.avi", "b.avi", "c.avi"};
    QTest::newRow("an output deleted") << "output gone" << QStringList{"b.avi"};
    QTest::newRow("a source written anew") << "source changed" << QStringList{"c.avi"};
}

void TstConversionBatch::secondStartConvertsWhatIsNotConvertedWithThisChoice()
{
    QFETCH(QString, between);
    QFETCH(QStringList, converted);
    QList<quint64> ids;
    for (const char *name : {"a.avi", "b.avi", "c.avi"})
        ids << m_queue->add(source(name));
    QTRY_VERIFY(!m_queue->isProbing());
    QMetaObject::Connection failing;
    if (between == "failed") {
        // The last row fails the first time only.
        failing = connect(m_batch, &ConversionBatch::fileStarted, this, [this](quint64 id) {
            if (m_queue->find(id)->path.endsWith("c.avi"))
                setMode("mencoder", "fail");
        });
    }
    m_choice.frameSize = "320x240";
    m_choice.bitrate = "768";
    m_choice.frameRate = "25";
    m_session->setChoice(m_choice);
    QVERIFY(start());
    QVERIFY(runToEnd());
    disconnect(failing);
    QFile::remove(m_toolDir + "mencoder.mode");
    QCOMPARE(m_outcomes.size(), 3);
    QCOMPARE(m_outcomes[2].succeeded, between != "failed");
    m_outcomes.clear();

    if (between == "type") {
        m_choice.type = OUT_FLV;
        m_session->setChoice(m_choice);
    } else if (between == "bitrate") {
        m_choice.bitrate = "512";
        m_session->setChoice(m_choice);
    } else if (between == "fit") {
        m_choice.fit = PictureFit::Stretch;
        m_session->setChoice(m_choice);
    } else if (between == "again") {
        m_queue->convertAgain(ids[1]);
    } else if (between == "rate") {
        m_choice.frameRate = "15";
        m_session->setChoice(m_choice);
    } else if (between == "size") {
        m_choice.frameSize = "640x480";
        m_session->setChoice(m_choice);
    } else if (between == "output gone") {
        QVERIFY(QFile::remove(m_queue->find(ids[1])->outputFile));
    } else if (between == "source changed") {
        QFile changed(m_queue->find(ids[2])->path);
        QVERIFY(changed.open(QIODevice::Append));
        changed.write(" and more");
    }
    QSignalSpy status(m_batch, &ConversionBatch::stageChanged);
    const bool started = start();
    QCOMPARE(started, !converted.isEmpty());
    if (!started) {
        QCOMPARE(status.constLast().at(0).value<BatchStage>(), BatchStage::AllConverted);
        return;
    }
    QVERIFY(runToEnd());
    QStringList sources;
    for (const Outcome &outcome : std::as_const(m_outcomes))
        sources << QFileInfo(outcome.source).fileName();
    QCOMPARE(sources, converted);
    for (const SourceEntry &entry : m_queue->entries())
        QCOMPARE(entry.status, SourceStatus::Done);
}

// An encoder that prints a status line every few milliseconds: the row follows its percent, the
// batch's progress is told at most every kProgressIntervalMs, each with the file's place in the
// batch, and the percent of the batch never goes back.
void TstConversionBatch::progressIsToldAFewTimesASecond()
{
    const quint64 first = m_queue->add(source("a.avi"));
    m_queue->add(source("b.avi"));
    QTRY_VERIFY(!m_queue->isProbing());
    setMode("mencoder", "chatty");
    QElapsedTimer clock;
    clock.start();
    QList<std::pair<qint64, BatchProgress>> told;
    connect(m_batch, &ConversionBatch::batchProgressed, this, [&](const BatchProgress &progress) {
        told.append({clock.elapsed(), progress});
    });
    QList<int> rowPercents;
    connect(m_queue, &SourceQueue::progressed, this, [&](quint64 id) {
        if (id == first)
            rowPercents << m_queue->find(id)->percent;
    });
    QVERIFY(start());
    QVERIFY(runToEnd(60000)); // 240 status lines, a process each: slow on a busy machine
    QCOMPARE(m_outcomes.size(), 2);
    QVERIFY(told.size() >= 4);
    for (qsizetype i = 1; i < told.size(); ++i) {
        const auto &[at, progress] = told[i];
        const auto &[lastAt, last] = told[i - 1];
        QCOMPARE(progress.fileCount, 2);
        QVERIFY(progress.batchPercent >= last.batchPercent);
        if (progress.fileNumber == last.fileNumber) // a new file is told at once
            QVERIFY2(at - lastAt >= ConversionBatch::kProgressIntervalMs - 10,
                     qPrintable(QString::number(at - lastAt)));
    }
    QCOMPARE(told.constFirst().second.fileNumber, 1);
    QCOMPARE(told.constLast().second.fileNumber, 2);
    QVERIFY(told.constLast().second.batchPercent >= 50);
    // The row: every percent once, in order; a finished row shows its outcome again.
    QVERIFY2(rowPercents.size() > 10, qPrintable(QString::number(rowPercents.size())));
    QVERIFY(std::ranges::is_sorted(rowPercents));
    QCOMPARE(m_queue->find(first)->percent, -1);
    QCOMPARE(StatusTextOf(*m_queue->find(first)), kFinishedText);
    QCOMPARE(summaryText(), QStringLiteral("转换完成：2 个成功"));
}

ZEPORA_TEST_MAIN(TstConversionBatch)
#include "tst_conversionbatch.moc"

void TstConversionBatch::filesConvertSideBySideUpToTheLimit_data()
{
    QTest::addColumn<int>("filesAtOnce");
    QTest::addColumn<int>("files");
    QTest::newRow("one after another") << 1 << 3;
    QTest::newRow("two at once") << 2 << 5;
    QTest::newRow("more at once than files") << 4 << 3;
}

void TstConversionBatch::filesConvertSideBySideUpToTheLimit()
{
    QFETCH(int, filesAtOnce);
    QFETCH(int, files);
    setMode("mencoder", "log");
    QStringList sources;
    for (int i = 0; i < files; ++i)
        m_queue->add(sources.emplace_back(source(QStringLiteral("side%1.avi").arg(i))));
    m_batch->setFilesAtOnce(filesAtOnce);
    QSignalSpy started(m_batch, &ConversionBatch::fileStarted);
    QVERIFY(start());
    QVERIFY(runToEnd());

    // The encoders' starts and ends as the log has them: never more at once than asked for, and as
    // many as asked for while there were files enough.
    int running = 0;
    int most = 0;
    for (const QString &line : stepLog()) {
        running += line.startsWith("start") ? 1 : -1;
        most = std::max(most, running);
    }
    QCOMPARE(most, std::min(filesAtOnce, files));
    // The files start in the list's order; each ends converted into a name of its own.
    QCOMPARE(started.size(), files);
    for (int i = 0; i < files; ++i) {
        QCOMPARE(m_queue->find(started.at(i).at(0).value<quint64>())->path, sources[i]);
        QCOMPARE(statusAt(i), SourceStatus::Done);
    }
    QCOMPARE(m_outcomes.size(), files);
    QVERIFY(std::ranges::all_of(m_outcomes, &Outcome::succeeded));
    QCOMPARE(outputFiles().size(), files);
    QCOMPARE(summaryText(), QStringLiteral("转换完成：%1 个成功").arg(files));
}

void TstConversionBatch::pauseStopAndFailuresReachEveryFileSideBySide()
{
    // A file that fails beside one that converts: the other goes on, and keeps its output.
    setMode("pictures", "failbad");
    m_queue->add(source("bad.avi"));
    m_queue->add(source("good.avi"));
    m_batch->setFilesAtOnce(2);
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(statusAt(0), SourceStatus::Failed);
    QCOMPARE(statusAt(1), SourceStatus::Done);
    QCOMPARE(outputFiles().size(), 1);
    QCOMPARE(summaryText(), QStringLiteral("转换完成：1 个成功，1 个失败"));

    // Pause and Stop reach both encoders; neither file leaves anything.
    m_queue->clear();
    m_outcomes.clear();
    QDir(m_outDir).removeRecursively();
    setMode("mencoder", "hang"); // neither ends before the test is done with it
    m_queue->add(source("c.avi"));
    m_queue->add(source("d.avi"));
    m_queue->add(source("e.avi"));
    // The bad file's encoder may or may not have started before its feed failed.
    const qsizetype earlier = pidsOf("mencoder").size();
    QVERIFY(start());
    QTRY_COMPARE(pidsOf("mencoder").size(), earlier + 2);
    const QList<qint64> encoders = pidsOf("mencoder").mid(earlier);
    QVERIFY(m_batch->OnPause());
    for (const qint64 encoder : encoders)
        QTRY_VERIFY(TestSupport::groupStopped(encoder));
    QVERIFY(m_queue->entries()[0].paused && m_queue->entries()[1].paused);
    QVERIFY(m_batch->OnContinue());
    for (const qint64 encoder : encoders)
        QTRY_VERIFY(TestSupport::groupRunning(encoder));
    m_batch->OnStop();
    QVERIFY(runToEnd());
    for (const qint64 encoder : encoders)
        QVERIFY(!processAlive(encoder));
    QCOMPARE(pidsOf("mencoder").size(), earlier + 2); // the third file never started
    QCOMPARE(statusAt(0), SourceStatus::Stopped);
    QCOMPARE(statusAt(1), SourceStatus::Stopped);
    QVERIFY(m_outcomes.isEmpty());
    QCOMPARE(m_stopped.size(), 2);
    QCOMPARE(outputFiles(), QStringList());
}

// The batch launches every tool through the session's launcher: here each run is data. An iPhone
// file: the picture feed, the encoder and the AAC beside them end well, and the rest follows; the
// measure finds the source whole beside them, and the check reads the MP4 back whole. No process
// runs at all.
void TstConversionBatch::launcherStandsInForEveryTool()
{
    QStringList launched;
    const auto launcher = [&launched](const ToolCommand &command,
                                      ToolPriority) -> std::unique_ptr<ToolRun> {
        launched << command.text;
        ToolResult result;
        result.started = true;
        const QStringList &arguments = command.arguments;
        if (arguments.contains(QStringLiteral("-check"))) {
            result.exitCode = 0;
            return std::make_unique<ScriptedRun>(
                command, result,
                "ID_CHECK_LENGTH=10.0\nID_CHECK_VIDEO_REACHED=3.0\nID_CHECK_VIDEO_FRAMES=75\n"
                "ID_CHECK_VIDEO_ERRORS=0\nID_CHECK_AUDIO_FRAMES=90\nID_CHECK_AUDIO_ERRORS=0\n",
                false);
        }
        if (arguments.contains(QStringLiteral("-measure"))) {
            result.exitCode = 0;
            return std::make_unique<ScriptedRun>(command, result,
                                                 "ID_SOURCE_VIDEO_HELD=10.0\nID_SOURCE_AUDIO_HELD=10.0\n"
                                                 "ID_SOURCE_END=whole\n",
                                                 false);
        }
        result.exitCode = 0;
        // What goes through the feed's pipe is the encoder's to take, which no stand-in does.
        const bool writesPipe = arguments.contains(QStringLiteral("yuv4mpegpipe"));
        return std::make_unique<ScriptedRun>(command, result, QByteArray(), !writesPipe);
    };
    ProbeResult details;
    details.duration = QStringLiteral("00:00:10");
    details.codec = QStringLiteral("XVID");
    details.seconds = 10;
    details.audioFormat = QStringLiteral("85");
    makeSession(SourceQueue::Prober{}, launcher);
    useType(OUT_IPHONE);
    QSignalSpy notices(m_batch, &ConversionBatch::notice);
    m_queue->addProbed(source("a.wmv"), details);
    QVERIFY(start());
    QVERIFY(runToEnd());
    QCOMPARE(m_outcomes.size(), 1);
    QVERIFY2(m_outcomes[0].succeeded, qPrintable(m_outcomes[0].details));
    // feed, encoder, AAC, video mux, audio mux, the measure beside them, check
    QCOMPARE(launched.size(), 7);
    QVERIFY(launched[0].contains(" -f yuv4mpegpipe "));
    QVERIFY(launched[1].contains(" -demuxer y4m "));
    QCOMPARE(launched.filter(" -c:a aac ").size(), 1);
    QCOMPARE(launched.filter(" -measure ").size(), 1);
    QVERIFY(launched.constLast().contains(" -check "));
    QCOMPARE(notices.size(), 0);
    QVERIFY(pidsOf("mencoder").isEmpty());
    QCOMPARE(outputFiles(), QStringList{QFileInfo(m_outcomes[0].finalFile).fileName()});
}
