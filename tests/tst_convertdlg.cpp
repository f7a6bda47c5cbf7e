#include "window/convertdlg.h"
#include "window/detailsdlg.h"
#include "window/statustexts.h"
#include "dialogs/settingsdlg.h"
#include "window/trayicon.h"
#include "controls/flatcombobox.h"
#include "controls/xpgroupbox.h"
#include "controls/xpstylebutton.h"
#include "artwork/artwork.h"
#include "dialogs/shutdowndlg.h"
#include "deploy/tooldeploy.h"
#include "platform/toolfolder.h"
#include "settings/outputlocations.h"
#include "settings/settingsstore.h"
#include "language/outcometext.h"
#include "language/queuetext.h"
#include "profiles/panelentries.h"
#include "engine/sizelimit.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>

// The real window, offscreen, with the real tools.
namespace {

// Pairs of control id and picture number, read by the opening test to check each listed button
// against its picture.
const std::pair<int, int> kButtonIcons[] = {{1007, 138}, {1003, 144}, {1001, 132}, {1002, 136},
                                            {1000, 143}, {1023, 134}, {1041, 174}, {1027, 145}};

// QIcon has no equality operator, so both icons are rendered at 16x16 and compared pixel by pixel.
// A null button gives false, so a failed qobject_cast at the call shows up as a failed check and
// not as a crash.
bool sameIcon(const CXPStyleButton *button, int picture)
{
    return button && button->captionIcon().pixmap(16, 16).toImage() ==
                         ResourceIcon(picture).pixmap(16, 16).toImage();
}

// Stand-ins for the four tools: the prober gives every file a length and the muxer's check finds a
// picture and sound in every output, the others write their output
// (after -o, else the last argument; the picture feed's is the pipe the encoder reads first); with a
// file "slow" beside them the encoder then sleeps, with "progress" it prints its status line twice a
// second for 4.5 s, with "fail" it complains and fails.
const QByteArray kFakeTool = R"sh(#!/bin/sh
dir=$(dirname "$0")
if [ "$(basename "$0")" = mplayer ]; then printf "ID_VIDEO_FORMAT=XVID\nID_AUDIO_FORMAT=85\nID_LENGTH=1.00\n"; exit 0; fi
if [ "$1" = -check ]; then printf "ID_CHECK_LENGTH=1.0\nID_CHECK_VIDEO_REACHED=0.9\nID_CHECK_VIDEO_FRAMES=25\nID_CHECK_AUDIO_FRAMES=40\n"; exit 0; fi
out=""; prev=""
for a; do [ "$prev" = "-o" ] && out="$a"; prev="$a"; last="$a"; done
[ -n "$out" ] || out="$last"
# The encoder reads the pictures the picture feed writes into its pipe.
if [ "$(basename "$0")" = mencoder ]; then for a; do case "$a" in *.y4m) cat "$a" > /dev/null ;; esac; done; fi
[ "$(basename "$0")" = mencoder ] && [ -e "$dir/slow" ] && sleep 30
if [ "$(basename "$0")" = mencoder ] && [ -e "$dir/fail" ]; then echo "Opening video decoder"; echo "mencoder: this file is broken" >&2; exit 1; fi
if [ "$(basename "$0")" = mencoder ] && [ -e "$dir/progress" ]; then
  for i in 1 2 3 4 5 6 7 8 9; do printf 'Pos:   0.%ds %df (%d%%) 9fps Trem:   0min 0mb A-V:0.000 [0:0]\r' $i $i $((i * 10)); sleep 0.5; done
fi
echo made >> "$out"
)sh";

// Creates an empty file, emptying one that exists. The fake tools look only for the presence of
// "slow", "progress" or "fail" beside them, so no content is needed.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Writes one script under all four tool names; the script tells by its own base name which tool it
// plays. False means the folder or a file could not be written, and callers check it before they
// build a window.
bool writeFakeTools(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const char *name : {"mencoder", "mplayer", "ffmpeg", "mp4creator"}) {
        QFile tool(QDir(folder).filePath(QString::fromLatin1(name)));
        // A short write counts as failure too, since half a script could still run and mislead the
        // test.
        if (!tool.open(QIODevice::WriteOnly) || tool.write(kFakeTool) != kFakeTool.size())
            return false;
        // Closed before anything runs it: the bytes must be flushed, and Linux refuses to execute
        // a file that is still open for writing.
        tool.close();
        // The execute bit is what lets the script be started as a program; a newly created file
        // does not have it.
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return true;
}

} // namespace

class TstConvertDlg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensWithPhoneMp4AndItsDefaults();
    void largerWindowGivesTheListTheRoom();
    void rowsShowTheirStateAndTheConvertingOneStaysInView();
    void noUsableRootAsksForSettingsFirst();
    void everyOutputTypeShowsItsListsAndDefaults_data();
    void everyOutputTypeShowsItsListsAndDefaults();
    void descriptionShowsTheSizeTheCurrentRowGets_data();
    void descriptionShowsTheSizeTheCurrentRowGets();
    void droppedFilesAreProbedAndADuplicateRefused();
    void rowsShowTheirEstimateAndTheStatusLineTheTotal();
    void windowMadeBeforeTheToolsAreWrittenRunsThem();
    void startWithAnEmptyList();
    void convertsAClipToTheEnd();
    void outputsNamedAfterTheirSourceAsTheCliNamesThem();
    void pauseToggleAndStop();
    void escapePutsTheWindowAway();
    void trayClickTogglesTheWindow();
    void bannerSwapsAndStandsStillAfterEscape();
    void trayDoubleClickLeavesTheWindowAsItWas();
    void keysReachTheControls_data();
    void keysReachTheControls();
    void batchWithAutoShutdownOpensTheCountdown();
    void batchEndOffersTheShutdownOnlyWhenSwitchedOnAndNotAfterStop_data();
    void batchEndOffersTheShutdownOnlyWhenSwitchedOnAndNotAfterStop();
    void outputFolderThatCannotBeMadeIsSaidAtStart();
    void toolFolderThatIsRefusedIsSaidAtStart();
    void typedSizeLimitIsTakenShownAndKept_data();
    void typedSizeLimitIsTakenShownAndKept();
    void rowMenuActsOnTheSelectedRows();
    void expertModeTakesTypedValues();
    void bitrateBoxKeepsItsEditFieldAndShowsWhatIsUsed();
    void typedBitrateIsWhatTheBoxShowsAndTheBatchUses();
    void hdShowsItsWordsKeepsThemAndTakesTypedKbits();
    void sizeLimitIsKeptAcrossTypesAndTakenByTheMp4Types();
    void convertedRowNamesItsOutputAndPlaysIt_data();
    void convertedRowNamesItsOutputAndPlaysIt();
    void closingDuringABatchAsksFirst_data();
    void closingDuringABatchAsksFirst();
    void batchProgressShowsInTheStatusLineRowTitleAndTray();
    void failedRowShowsWhyAndTheBatchEndIsToldWhenAway_data();
    void failedRowShowsWhyAndTheBatchEndIsToldWhenAway();
    void outputPathOpensTheDaysFolderOrSaysWhy();
    void captionsEndBeforeTheirBoxesAndTheOutputLineFitsItsFont();
    void probedFilesLeaveTheFirstRowSelected();
    void trayGreetsOnceTheIconIsDocked();
    void newRootShowsInTheOutputLineAtOnce();

private:
    // Sends a real drag and drop to m_window. Tests with a window of their own call OnDropFiles()
    // on it instead.
    void drop(const QStringList &paths);
    // Replaces m_session and hands the new window to the caller; the tools must already have been
    // written to the folder.
    std::unique_ptr<CConvertDlg> windowWithFakeTools(const QString &tools,
                                                     CConvertDlg::StartUp startUp = {});
    QString text(int id) const { return m_window->controlText(id); }
    // The window goes first, then its session.
    void closeWindow();

    // The output root that init() stores, and the place for the clip and the kept lists. It lives
    // as long as the test object, so a file one test leaves here is still present for the later
    // ones.
    QTemporaryDir m_dir;
    // The source clip, made once in initTestCase() and only read after that.
    QString m_clip;
    // The session of m_window, or of the window windowWithFakeTools made; it outlives that window.
    std::unique_ptr<ConversionSession> m_session;
    // Declared after m_session because members are destroyed in reverse order: the window holds on
    // to the session and has to go first.
    std::unique_ptr<CConvertDlg> m_window;
    // How often the window asked for its settings since init(); a window that finds a usable root
    // leaves it at 0.
    int m_settingsCalls = 0;
    QStringList m_asked; // the questions the window asked
    // The reply given to the window's questions. It is read at the time of the question, so a test
    // can change it between two actions.
    bool m_answer = true;
};

// Work too slow to repeat for each test: the real tools are written out and one clip is encoded.
// If a check fails here, Qt Test does not go on to the tests.
void TstConvertDlg::initTestCase()
{
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
    // The name holds a space and non-ASCII letters on purpose, so each conversion also proves that
    // paths survive the tools' command lines.
    m_clip = m_dir.filePath("短片 a.avi");
    // The drop test reads 320x240 and a length of three seconds back from this clip, so its
    // figures and that test belong together.
    QVERIFY(TestSupport::makeClip(m_clip, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "320x240", "25", 3));
}

// Gives each test and each data row a fresh session and window, so no row, choice or message
// carries over.
void TstConvertDlg::init()
{
    // Must come before the window starts up: without a usable root in the settings OnInitDialog()
    // would call the settings hook.
    WriteSettings(m_dir.path(), false, false);
    m_settingsCalls = 0;
    m_session = std::make_unique<ConversionSession>(SessionSetup{DefaultToolFolder()});
    m_window = std::make_unique<CConvertDlg>(*m_session);
    m_asked.clear();
    m_answer = true;
    // The hooks stand in for what would leave the test: opening the settings is counted, writing
    // the tools reports success without doing it, and questions are recorded and answered from
    // m_answer. QFAIL in the shutdown hook leaves only the lambda, but it still marks the running
    // test as failed.
    m_window->OnInitDialog({[this] { ++m_settingsCalls; }, [](QString *) { return true; },
                            [] { QFAIL("no test may shut the computer down"); },
                            [this](const QString &question) {
                                m_asked << question;
                                return m_answer;
                            }});
    m_window->show();
}

// Runs after a failed test as well. The window goes before the settings are cleared, so nothing it
// might store while going could reach the next test.
void TstConvertDlg::cleanup()
{
    closeWindow();
    OpenSettings()->clear();
}

// Resetting an empty pointer does nothing, so a test may call this early to use a window of its
// own and cleanup() can call it again.
void TstConvertDlg::closeWindow()
{
    m_window.reset();
    m_session.reset();
}

// Plays both halves of a drop, the enter event and then the drop itself. sendEvent() delivers at
// once, so the caller can check the new rows right after the call, while the probing still goes
// on.
void TstConvertDlg::drop(const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // The position lies inside the window, and both events carry the same data object, which has
    // to live until the second one is handled.
    QDragEnterEvent enter(QPoint(10, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &enter);
    // A window that refuses the drag would get no drop from a real desktop, so none is sent.
    // QVERIFY returns from this helper only, and the calling test runs on as already failed.
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &dropped);
}

// Checks the state before any click: smart mode (1012) and MP4 (1021) are chosen, and the
// description labels 1031 to 1034 show format, frame size, bitrate and frame rate.
void TstConvertDlg::opensWithPhoneMp4AndItsDefaults()
{
    QCOMPARE(m_window->size(), QSize(860, 575));
    QVERIFY(qobject_cast<QRadioButton *>(m_window->control(1012))->isChecked());
    QVERIFY(qobject_cast<QRadioButton *>(m_window->control(1021))->isChecked());
    QVERIFY(!m_window->control(1030)->isEnabled());
    QVERIFY(m_window->control(1013)->isEnabled()); // expert mode, usable but not chosen
    QVERIFY(!qobject_cast<QRadioButton *>(m_window->control(1013))->isChecked());
    QCOMPARE(QStringList({text(1031), text(1032), text(1033), text(1034)}),
             QStringList({"mp4", "320x240", "128", "15"}));
    QCOMPARE(text(1006), QStringLiteral("支持拖拽方式添加文件"));
    QCOMPARE(text(1048), GetOutputDir()); // where the files will go, before any Start
    // init() stored a usable root, so the window had no reason to ask for settings.
    QCOMPARE(m_settingsCalls, 0);
    // Skinned: every push button has its icon, every group box the window style.
    for (const auto &[id, icon] : kButtonIcons)
        QVERIFY2(sameIcon(qobject_cast<CXPStyleButton *>(m_window->control(id)), icon),
                 qPrintable(QString::number(id)));
    for (int id : {1024, 1025, 1028})
        QCOMPARE(qobject_cast<CXPGroupBox *>(m_window->control(id))->groupStyle(),
                 int(CXPGroupBox::GBS_WINDOW));
    for (int id : {1014, 1026, 1035})
        QVERIFY(qobject_cast<CCJFlatComboBox *>(m_window->control(id)));
    // The expected captions follow the order of the ids above them, not the order of the buttons
    // on screen.
    QCOMPARE(QStringList({text(1000), text(1001), text(1002), text(1007), text(1003), text(1041),
                          text(1027), text(1023)}),
             QStringList({"添加", "移除", "开始转换", "暂停", "停止", "输出路径", "设置", "帮助"}));
}

// At the designed size every control stands where the design puts it; a larger window gives the
// list (and its path column) the room, the right-hand panel keeps to the right, and the status
// line to the bottom, as wide as the list.
void TstConvertDlg::largerWindowGivesTheListTheRoom()
{
    // The geometries at the designed size are taken first; the later checks are differences from
    // them, so they hold whatever the design's coordinates are.
    auto *list = qobject_cast<QTableView *>(m_window->control(1004));
    QWidget *status = m_window->control(1006);
    QWidget *types = m_window->control(1025);
    const QRect listAt = list->geometry();
    const QRect statusAt = status->geometry();
    const QRect typesAt = types->geometry();
    const int pathWidth = list->columnWidth(SourceListModel::FileColumn);
    QCOMPARE(m_window->minimumSize(), QSize(860, 575));
    m_window->resize(1260, 775);
    // A resize may reach the window only through later events, so the size is waited for before
    // the children are measured.
    QTRY_COMPARE(m_window->size(), QSize(1260, 775));
    // 1260 - 860 = 400 and 775 - 575 = 200. adjusted() with two leading zeros moves only the right
    // and bottom edges, so the list's top left corner must stay put.
    QCOMPARE(list->geometry(), listAt.adjusted(0, 0, 400, 200));
    // The whole gain in width goes to the path column, which leaves the other columns as they
    // were.
    QCOMPARE(list->columnWidth(SourceListModel::FileColumn), pathWidth + 400);
    QCOMPARE(types->geometry(), typesAt.translated(400, 0));
    // Moved down by the 200 of extra height, then widened by 400 at its right edge.
    QCOMPARE(status->geometry(), statusAt.translated(0, 200).adjusted(0, 0, 400, 0));
    // Going back must give the first geometries exactly; a layout that added up differences with
    // rounding would drift here.
    m_window->resize(860, 575);
    QTRY_COMPARE(m_window->size(), QSize(860, 575));
    QCOMPARE(list->geometry(), listAt);
    QCOMPARE(types->geometry(), typesAt);
    QCOMPARE(status->geometry(), statusAt);
    QCOMPARE(list->columnWidth(SourceListModel::FileColumn), pathWidth);
}

// Each state has a mark at the row's head and a colour for its status; a waiting row keeps the
// list's first image. The row a batch starts on is scrolled into view.
void TstConvertDlg::rowsShowTheirStateAndTheConvertingOneStaysInView()
{
    auto *list = qobject_cast<QTableView *>(m_window->control(1004));
    const QAbstractItemModel *shown = list->model();
    SourceQueue &queue = m_window->queue();
    const ProbeResult clip{"00:00:03", "XVID", "320x240", "25.000", 3};
    constexpr int kFiles = 40;
    std::vector<quint64> ids;
    ids.reserve(kFiles);
    for (int file = 0; file < kFiles; ++file)
        ids.push_back(queue.addProbed(QStringLiteral("/v/clip%1.avi").arg(file), clip));
    queue.setStatus(ids[1], SourceStatus::Converting);
    queue.setOutcome(ids[2], FileOutcome::convertedTo("/o/2.mp4"));
    FileOutcome warned = FileOutcome::convertedTo("/o/3.mp4");
    warned.kind = OutcomeKind::ConvertedWithWarning;
    warned.warning = {WarningKind::IncompleteSource, 1, 3};
    queue.setOutcome(ids[3], warned);
    queue.setOutcome(ids[4], FileOutcome::failedWith(FailureKind::ToolCrashed, "mencoder: crashed"));
    queue.setStatus(ids[5], SourceStatus::Stopped);
    const auto image = [shown](int row) {
        return shown->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    };
    const auto colour = [shown](int row) {
        return shown->index(row, SourceListModel::StatusColumn).data(Qt::ForegroundRole);
    };
    QVERIFY(!colour(0).isValid()); // waiting: as designed
    QSet<QRgb> colours;
    for (int row = 0; row <= 5; ++row) {
        for (int other = 0; other < row; ++other)
            QVERIFY2(image(row) != image(other),
                     qPrintable(QStringLiteral("rows %1 and %2").arg(row).arg(other)));
        if (row > 0)
            colours.insert(colour(row).value<QColor>().rgb());
    }
    QCOMPARE(colours.size(), 5);
    QApplication::processEvents(); // the view lays out the rows added
    QVERIFY(!list->viewport()->rect().contains(list->visualRect(shown->index(35, 0))));
    emit m_window->session().fileStarted(ids[35], QString());
    QApplication::processEvents();
    const QRect rowAt = list->visualRect(shown->index(35, 0));
    QVERIFY(list->viewport()->rect().contains(rowAt));
}

void TstConvertDlg::noUsableRootAsksForSettingsFirst()
{
    OpenSettings()->clear();
    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    int calls = 0;
    // The first start's settings dialog comes before the window shows, without it as its parent:
    // it has the program's icon all the same.
    bool settingsHaveTheIcon = false;
    window.OnInitDialog({[&] {
                             ++calls;
                             const CSettingsDlg settings(nullptr);
                             settingsHaveTheIcon = !settings.windowIcon().isNull();
                         },
                         [](QString *) { return true; }, [] {}});
    QCOMPARE(calls, 1);
    QVERIFY(settingsHaveTheIcon);
}

// Makes one row for each selectable profile, so a type added to the profile table is tested
// without a change here.
void TstConvertDlg::everyOutputTypeShowsItsListsAndDefaults_data()
{
    QTest::addColumn<int>("type");
    for (const OutputProfile &profile : OutputProfiles())
        if (profile.selectable)
            QTest::newRow(profile.cliName) << int(profile.type);
}

// Each list and label is compared with the profile table, which keeps the test right when a
// default changes. A choice made beforehand shows that choosing a type resets the lists.
void TstConvertDlg::everyOutputTypeShowsItsListsAndDefaults()
{
    QFETCH(int, type);
    const OutputProfile &profile = ProfileOf(OutputType(type));
    auto *resolution = qobject_cast<QComboBox *>(m_window->control(1014));
    // The user's own choice first, which the click on the type then discards.
    qobject_cast<QRadioButton *>(m_window->control(profile.radioId))->click();
    resolution->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice. It is
    // invoked by name so that the window handles this as one.
    QMetaObject::invokeMethod(resolution, "activated", Q_ARG(int, 0));
    // The button is already checked, so toggled() stays silent here, but click() still emits
    // clicked(); the reset has to work from a second click on the same type.
    qobject_cast<QRadioButton *>(m_window->control(profile.radioId))->click();

    // A word of a list shows as the panel's text for it ("source" as 原始大小), a figure as it is.
    const QString size = ShownEntry(PanelList::FrameSize, profile.defaultFrameSize);
    const QString bitrate = ShownEntry(PanelList::Bitrate, profile.defaultBitrate);
    const QString rate = ShownEntry(PanelList::FrameRate, profile.defaultFrameRate);
    QCOMPARE(text(1031), QString::fromUtf8(profile.formatText));
    QCOMPARE(text(1032), size);
    QCOMPARE(text(1033), bitrate);
    QCOMPARE(text(1034), rate);
    QCOMPARE(resolution->count(), int(profile.frameSizes.size()));
    QCOMPARE(resolution->itemText(0), ShownEntry(PanelList::FrameSize, profile.frameSizes[0]));
    // The item's data keeps the profile's own word while its text is what the user reads; the two
    // differ for entries such as "source".
    QCOMPARE(resolution->itemData(0).toString(), QString::fromUtf8(profile.frameSizes[0]));
    QCOMPARE(text(1014), size);
    QCOMPARE(text(1026), bitrate);
    QCOMPARE(text(1035), rate);
}

void TstConvertDlg::descriptionShowsTheSizeTheCurrentRowGets_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("frameSize"); // the panel's entry; "" for the type's default
    QTest::addColumn<QString>("sourceSize");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("hd, portrait") << int(OUT_HD) << "" << "1080x1920" << "720x1280";
    QTest::newRow("hd, landscape") << int(OUT_HD) << "" << "1920x1080" << "1280x720";
    QTest::newRow("hd, square") << int(OUT_HD) << "" << "1080x1080" << "720x720";
    QTest::newRow("hd, small, never enlarged") << int(OUT_HD) << "1920x1080" << "640x360" << "640x360";
    QTest::newRow("hd, its source's size") << int(OUT_HD) << "source" << "1080x1920" << "1080x1920";
    QTest::newRow("hd, a row whose size is unknown") << int(OUT_HD) << "" << "" << "1280x720";
    // A type with a frame fills it, bars and all, whatever the source.
    QTest::newRow("phone MP4, portrait") << int(OUT_MP4) << "" << "1080x1920" << "320x240";
    // clang-format on
}

void TstConvertDlg::descriptionShowsTheSizeTheCurrentRowGets()
{
    QFETCH(int, type);
    QFETCH(QString, frameSize);
    QFETCH(QString, sourceSize);
    QFETCH(QString, shown);
    const OutputProfile &profile = ProfileOf(OutputType(type));
    qobject_cast<QRadioButton *>(m_window->control(profile.radioId))->click();
    if (!frameSize.isEmpty()) {
        auto *resolution = qobject_cast<QComboBox *>(m_window->control(1014));
        const int index = resolution->findData(frameSize);
        QVERIFY(index >= 0);
        resolution->setCurrentIndex(index);
        QMetaObject::invokeMethod(resolution, "activated", Q_ARG(int, index));
    }
    const QString panelSize = text(1032);
    auto *list = qobject_cast<QTableView *>(m_window->control(1004));
    const quint64 id = m_window->queue().addProbed(m_dir.filePath("phone.mp4"),
                                                   {"00:00:10", "H264", sourceSize, "30.000"});
    QVERIFY(id != 0);
    QCOMPARE(text(1032), panelSize); // no row is current yet
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect);
    QCOMPARE(text(1032), ShownEntry(PanelList::FrameSize, shown));
    list->selectionModel()->clearCurrentIndex();
    QCOMPARE(text(1032), panelSize);
}

// A probed row shows its output's size at once from the rates (≈), then as a sample of the file
// measured it; a changed choice says the list's total on the status line, and the row's tooltip
// the rates and whether it fits a limit. How close the figures come is tst_estimate_e2e's.
void TstConvertDlg::rowsShowTheirEstimateAndTheStatusLineTheTotal()
{
    drop({m_clip});
    const auto estimate = [this] { return m_window->sources().text(0, SourceListModel::EstimateColumn); };
    QTRY_VERIFY_WITH_TIMEOUT(!estimate().isEmpty() && !estimate().startsWith(QStringLiteral("≈")), 60000);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+ KB$")).match(estimate()).hasMatch(),
             qPrintable(estimate()));
    qobject_cast<QRadioButton *>(m_window->control(ProfileOf(OUT_IPHONE).radioId))->click();
    const QRegularExpression total(QStringLiteral("^按当前设置预计输出共 [0-9.]+ (KB|MB)（1 个文件）$"));
    QVERIFY2(total.match(text(1006)).hasMatch(), qPrintable(text(1006)));
    // A new choice is sampled anew: until then its figure is the rates'.
    QVERIFY2(estimate().startsWith(QStringLiteral("≈")), qPrintable(estimate()));
    QTRY_VERIFY_WITH_TIMEOUT(!estimate().startsWith(QStringLiteral("≈")), 60000);
    QVERIFY2(total.match(text(1006)).hasMatch(), qPrintable(text(1006)));
    auto *limit = qobject_cast<QComboBox *>(m_window->control(1052));
    limit->setCurrentIndex(limit->findData(qint64(8) * kBytesPerMegabyte));
    QMetaObject::invokeMethod(limit, "activated", Q_ARG(int, limit->currentIndex()));
    const QString tip =
        m_window->sources()
            .data(m_window->sources().index(0, SourceListModel::FileColumn), Qt::ToolTipRole)
            .toString();
    QVERIFY2(tip.contains(QStringLiteral("在 8 MB 的上限之内，视频 ")), qPrintable(tip));
}

// Follows files from the drop through the probing: a row appears at once, gets its details later,
// and goes again if the file cannot be read.
void TstConvertDlg::droppedFilesAreProbedAndADuplicateRefused()
{
    drop({m_clip});
    QCOMPARE(m_window->sources().rowCount(), 1);
    QCOMPARE(text(1006), kAddingText);
    // The duration is filled in when the probe ends. The real prober runs here, hence the longer
    // limit.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->sources().text(0, SourceListModel::DurationColumn),
                              QStringLiteral("00:00:03"), 10000);
    QCOMPARE(m_window->sources().text(0, SourceListModel::FrameSizeColumn), QStringLiteral("320x240"));
    // The row shows the list's first small image at the head of its first column, and only there.
    const QAbstractItemModel *shown = qobject_cast<QTableView *>(m_window->control(1004))->model();
    QCOMPARE(shown->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(16, 16));
    QVERIFY(shown->index(0, 1).data(Qt::DecorationRole).isNull());
    // The second drop of the same path is refused at once and adds no row, so there is nothing to
    // wait for.
    drop({m_clip});
    QCOMPARE(text(1006), kDuplicateText);
    QCOMPARE(m_window->sources().rowCount(), 1);
    // A folder adds the videos under it; the status line says how it went once all are probed.
    QTemporaryDir folder;
    QVERIFY(QFile::copy(m_clip, folder.filePath("one.avi")));
    // The upper-case extension shows that a folder's videos are found whatever the case of their
    // ending.
    QVERIFY(QFile::copy(m_clip, folder.filePath("two.AVI")));
    drop({folder.path(), m_dir.filePath("missing.avi")});
    // One row from before, two from the folder and the missing file, which keeps a row until its
    // probe has failed: 1 + 2 + 1 = 4.
    QCOMPARE(m_window->sources().rowCount(), 4);
    // Two added and one refused. Once this summary shows, the refused file's row is gone and three
    // are left.
    QTRY_COMPARE_WITH_TIMEOUT(text(1006), AddedSummaryText(2, 1), 20000);
    QCOMPARE(m_window->sources().rowCount(), 3);
    // The status line's tooltip names the file not added, and why.
    QCOMPARE(m_window->control(1006)->toolTip(),
             m_dir.filePath("missing.avi") + "：读不出播放时间，不是能转换的视频文件");
    drop({m_clip});
    QCOMPARE(m_window->control(1006)->toolTip(), m_clip + "：已经在列表中");
}

// The program makes its window first and writes the tools during the window's start-up.
void TstConvertDlg::windowMadeBeforeTheToolsAreWrittenRunsThem()
{
    closeWindow();
    g_szToolDir.clear();
    m_session = std::make_unique<ConversionSession>(SessionSetup{DefaultToolFolder()});
    m_window = std::make_unique<CConvertDlg>(*m_session);
    m_window->OnInitDialog({[] {}, [](QString *why) { return DeployStoredTools(DefaultToolFolder(), why); },
                            [] { QFAIL("no test may shut the computer down"); }});
    m_window->OnDropFiles({m_clip});
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->queue().isProbing(), 10000);
    QCOMPARE(m_window->sources().text(0, SourceListModel::DurationColumn), QStringLiteral("00:00:03"));
    QSignalSpy tools(&m_window->session(), &ConversionSession::toolStarted);
    m_window->OnStart();
    QVERIFY(tools.wait(10000));
    QVERIFY2(tools.at(0).at(0).toString().startsWith(DefaultToolFolder()),
             qPrintable(tools.at(0).at(0).toString()));
    m_window->OnStop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->session().isRunning(), 10000);
}

void TstConvertDlg::startWithAnEmptyList()
{
    qobject_cast<QPushButton *>(m_window->control(1002))->click();
    QCOMPARE(text(1006), kNoFilesText);
    QVERIFY(!m_window->session().isRunning());
    QCOMPARE(text(1048), GetOutputDir()); // as it showed since the window opened
}

// Named after the source, the first MP4 of clip1.mp4 is clip1.mp4, as zepora-cli names it; the
// next type's takes the next free name.
void TstConvertDlg::outputsNamedAfterTheirSourceAsTheCliNamesThem()
{
    WriteNamingBySource(true);
    QVERIFY(QDir().mkpath(m_dir.filePath("named")));
    const QString clip = m_dir.filePath("named/clip1.mp4");
    QVERIFY(TestSupport::makeClip(clip, {"-c:v", "libx264", "-c:a", "aac"}, "320x240", "25", 2));
    drop({clip});
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->queue().isProbing(), 10000);
    QStringList made;
    connect(&m_window->session(), &ConversionSession::fileFinished,
            [&made](quint64, const FileOutcome &outcome) {
                made << QFileInfo(outcome.finalFile()).fileName();
            });
    for (const OutputType type : {OUT_MP4, OUT_IPHONE}) {
        qobject_cast<QRadioButton *>(m_window->control(ProfileOf(type).radioId))->click();
        qobject_cast<QPushButton *>(m_window->control(1002))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->session().isRunning(), 60000);
    }
    QCOMPARE(made, QStringList({"clip1.mp4", "clip1-2.mp4"}));
}

void TstConvertDlg::convertsAClipToTheEnd()
{
    drop({m_clip});
    auto *progress = qobject_cast<QProgressBar *>(m_window->control(1005));
    int highest = 0;
    connect(progress, &QProgressBar::valueChanged,
            [&highest](int value) { highest = std::max(highest, value); });
    QString finalFile;
    connect(&m_window->session(), &ConversionSession::fileFinished,
            [&finalFile](quint64, const FileOutcome &outcome) { finalFile = outcome.finalFile(); });
    qobject_cast<QPushButton *>(m_window->control(1002))->click();
    QVERIFY(m_window->session().isRunning());
    QCOMPARE(text(1006), kStartHintText);
    QCOMPARE(text(1048), GetOutputDir());
    QVERIFY(text(1048).startsWith(m_dir.path() + "/Zepora-ZPX/"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->session().isRunning(), 60000);
    QCOMPARE(text(1006), QStringLiteral("转换完成：1 个成功"));
    QVERIFY(highest >= 90);
    QCOMPARE(progress->value(), 0);
    QVERIFY(finalFile.endsWith(".mp4") && QFileInfo(finalFile).size() > 0);
    QCOMPARE(m_window->sources().text(0, SourceListModel::StatusColumn), kFinishedText);
}

void TstConvertDlg::pauseToggleAndStop()
{
    auto *pause = qobject_cast<QPushButton *>(m_window->control(1007));
    // With no batch Stop has nothing to stop, and says nothing.
    qobject_cast<QPushButton *>(m_window->control(1003))->click();
    QCOMPARE(text(1006), QStringLiteral("支持拖拽方式添加文件"));
    // With no batch the toggle still flips and says so.
    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("继续"));
    QVERIFY(sameIcon(qobject_cast<CXPStyleButton *>(pause), 137));
    QCOMPARE(text(1006), kPausedText);
    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    QVERIFY(sameIcon(qobject_cast<CXPStyleButton *>(pause), 138));
    QCOMPARE(text(1006), kContinuingText);

    drop({m_clip});
    QTRY_VERIFY(!m_window->queue().isProbing());
    qobject_cast<QPushButton *>(m_window->control(1002))->click();
    pause->click();
    QVERIFY(m_window->session().isPaused());
    qobject_cast<QPushButton *>(m_window->control(1003))->click();
    QVERIFY(text(1006).startsWith(kStoppedText));
    QTRY_VERIFY(!m_window->session().isRunning());
    QCOMPARE(text(1006), QStringLiteral("已经停止：0 个成功"));
    // Nothing is paused once stopped: the toggle said "继续" after Stop, and the next batch's first
    // click on it did nothing the user could see.
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    QVERIFY(sameIcon(qobject_cast<CXPStyleButton *>(pause), 138));
    QVERIFY(!m_window->isPauseToggled());
}

void TstConvertDlg::expertModeTakesTypedValues()
{
    auto *expert = qobject_cast<QRadioButton *>(m_window->control(1013));
    auto *size = qobject_cast<QComboBox *>(m_window->control(1014));
    auto *bitrate = qobject_cast<QComboBox *>(m_window->control(1026));
    auto *rate = qobject_cast<QComboBox *>(m_window->control(1035));
    QVERIFY(expert->isEnabled());
    QVERIFY(!size->isEditable()); // smart mode: the lists only
    expert->click();
    QVERIFY(size->isEditable() && bitrate->isEditable() && rate->isEditable());
    QVERIFY(ReadSwitch(kExpertModeValue));

    // A bad value is refused and nothing starts; good values become the description's.
    size->setEditText("641x360");
    m_window->OnStart();
    QVERIFY(text(1006).startsWith("【提示】分辨率"));
    QVERIFY(!m_window->session().isRunning());
    size->setEditText("640x360");
    bitrate->lineEdit()->clear();
    QTest::keyClicks(bitrate->lineEdit(), "900"); // typing reaches the box
    rate->setEditText("29.97");
    m_window->OnStart();
    QCOMPARE(text(1006), kNoFilesText); // taken: only the empty list stops the start
    QCOMPARE(QStringList({text(1032), text(1033), text(1034)}), QStringList({"640x360", "900", "29.97"}));

    // The mode is remembered; smart mode puts the lists' entries back.
    {
        ConversionSession session({DefaultToolFolder()});
        CConvertDlg again(session);
        again.OnInitDialog({[] {}, [](QString *) { return true; }, [] { QFAIL("no shutdown"); }});
        QVERIFY(qobject_cast<QRadioButton *>(again.control(1013))->isChecked());
        QVERIFY(qobject_cast<QComboBox *>(again.control(1014))->isEditable());
    }
    qobject_cast<QRadioButton *>(m_window->control(1012))->click();
    QVERIFY(!size->isEditable());
    QCOMPARE(text(1032), size->currentText());
    QVERIFY(!ReadSwitch(kExpertModeValue));
}

// The bitrate's box is an editable drop-down in smart mode, after expert mode too; what is typed
// there in smart mode does not show, since the batch takes the list's entry (label 1033).
void TstConvertDlg::typedBitrateIsWhatTheBoxShowsAndTheBatchUses()
{
    auto *bitrate = qobject_cast<QComboBox *>(m_window->control(1026));
    auto *expert = qobject_cast<QRadioButton *>(m_window->control(1013));
    auto *smart = qobject_cast<QRadioButton *>(m_window->control(1012));
    qobject_cast<QRadioButton *>(m_window->control(ProfileOf(OUT_IPHONE).radioId))->click();
    // A value typed in expert mode, then smart mode: the box shows the list's entry the batch uses.
    expert->click();
    bitrate->lineEdit()->setFocus();
    bitrate->lineEdit()->selectAll();
    QTest::keyClicks(bitrate->lineEdit(), "300");
    smart->click();
    QCOMPARE(bitrate->currentText(), text(1033));
    QCOMPARE(m_window->session().choice().bitrate, text(1033));
    // Typed in expert mode, a figure is taken as typed, not as the list's entry it begins like
    // (768 for 7), and the box and the description show what the batch will use.
    expert->click();
    bitrate->lineEdit()->setFocus();
    bitrate->lineEdit()->selectAll();
    QTest::keyClicks(bitrate->lineEdit(), "700");
    QTest::keyClick(bitrate->lineEdit(), Qt::Key_Return);
    QCOMPARE(bitrate->currentText(), QStringLiteral("700"));
    m_window->OnStart(); // no file: nothing starts, but the typed values are taken
    QCOMPARE(text(1033), QStringLiteral("700"));
    QCOMPARE(bitrate->currentText(), QStringLiteral("700"));
    QCOMPARE(m_window->session().choice().bitrate, QStringLiteral("700"));
}

// The bitrate's box is an editable drop-down in smart mode, after expert mode too; what is typed
// there in smart mode does not show, since the batch takes the list's entry (label 1033).
void TstConvertDlg::bitrateBoxKeepsItsEditFieldAndShowsWhatIsUsed()
{
    auto *bitrate = qobject_cast<QComboBox *>(m_window->control(1026));
    // The first pass is a window that was never in expert mode. The second goes there and back,
    // since that switch changes whether the boxes can be edited.
    for (const bool afterExpert : {false, true}) {
        if (afterExpert) {
            qobject_cast<QRadioButton *>(m_window->control(1013))->click();
            qobject_cast<QRadioButton *>(m_window->control(1012))->click();
        }
        QVERIFY(bitrate->isEditable());
        QVERIFY(bitrate->lineEdit());
        const QString used = text(1033);
        bitrate->lineEdit()->setFocus();
        // The digits go in as key presses, yet box and label must still show the entry that was in
        // use before.
        QTest::keyClicks(bitrate->lineEdit(), "999");
        QCOMPARE(bitrate->currentText(), used);
        QCOMPARE(text(1033), used);
    }
}

// The HD type's lists hold words ("source", quality steps): the boxes and the description show
// them in the user's words, the session gets the words, the kept list brings them back, and expert
// mode takes a typed kbit/s beside a word picked from a list.
void TstConvertDlg::hdShowsItsWordsKeepsThemAndTakesTypedKbits()
{
    // The first window below keeps its list and choices in this file and the second reads them
    // back. The file name is this test's own, so no other test's choice gets in.
    const QString kept = m_dir.filePath("hd-queue.json");
    auto *hd = qobject_cast<QRadioButton *>(m_window->control(ProfileOf(OUT_HD).radioId));
    QVERIFY(hd && hd->isEnabled());
    {
        // The inner scope matters: window and session are gone at its end, so the second pair can
        // learn the choice only from the file.
        ConversionSession session({DefaultToolFolder()});
        CConvertDlg window(session);
        window.OnInitDialog(
            {[] {}, [](QString *) { return true; }, [] { QFAIL("no shutdown"); }, {}, kept});
        qobject_cast<QRadioButton *>(window.control(ProfileOf(OUT_HD).radioId))->click();
        QCOMPARE(window.controlText(1014), QStringLiteral("1280x720"));
        QCOMPARE(window.controlText(1026), QStringLiteral("标准画质"));
        QCOMPARE(window.controlText(1035), QStringLiteral("同源"));
        // Picks an entry as a user would. findData() searches by the profile's word, not by the
        // shown text, and activated() is invoked because setCurrentIndex() alone does not emit it.
        const auto pick = [&window](int id, const QString &entry) {
            auto *box = qobject_cast<QComboBox *>(window.control(id));
            box->setCurrentIndex(box->findData(entry));
            QMetaObject::invokeMethod(box, "activated", Q_ARG(int, box->currentIndex()));
        };
        pick(1014, "source");
        pick(1026, "high");
        pick(1035, "30");
        QCOMPARE(QStringList(
                     {window.controlText(1032), window.controlText(1033), window.controlText(1034)}),
                 QStringList({"原始大小", "高画质", "30"}));
        // The session holds the plain words while the labels above show their translations; the
        // conversion is set up from the former.
        const OutputChoice &choice = session.choice();
        QCOMPARE(choice.type, OUT_HD);
        QCOMPARE(QStringList({choice.frameSize, choice.bitrate, choice.frameRate}),
                 QStringList({"source", "high", "30"}));
    }
    {
        ConversionSession session({DefaultToolFolder()});
        CConvertDlg window(session);
        window.OnInitDialog(
            {[] {}, [](QString *) { return true; }, [] { QFAIL("no shutdown"); }, {}, kept});
        QVERIFY(qobject_cast<QRadioButton *>(window.control(ProfileOf(OUT_HD).radioId))->isChecked());
        QCOMPARE(QStringList(
                     {window.controlText(1014), window.controlText(1026), window.controlText(1035)}),
                 QStringList({"原始大小", "高画质", "30"}));
    }

    hd->click();
    qobject_cast<QRadioButton *>(m_window->control(1013))->click();
    auto *bitrate = qobject_cast<QComboBox *>(m_window->control(1026));
    // A typed figure stands in for a quality word, while frame size and frame rate keep their list
    // entries.
    bitrate->setEditText("4000");
    m_window->OnStart();
    QCOMPARE(text(1006), kNoFilesText); // taken: only the empty list stops the start
    QCOMPARE(QStringList({text(1032), text(1033), text(1034)}), QStringList({"1280x720", "4000", "同源"}));
    const OutputChoice &choice = m_window->session().choice();
    // The rate box shows 同源, yet the session gets "source": in expert mode the shown text is
    // turned back into its word, and the typed 4000 passes unchanged.
    QCOMPARE(QStringList({choice.frameSize, choice.bitrate, choice.frameRate}),
             QStringList({"1280x720", "4000", "source"}));
    qobject_cast<QRadioButton *>(m_window->control(1012))->click();
}

// The size limit's box offers no limit and 8, 25, 50 and 100 MB; the choice keeps what it shows
// whatever the type, the box is open only for the types that take a limit, and a restart shows it
// again.
void TstConvertDlg::sizeLimitIsKeptAcrossTypesAndTakenByTheMp4Types()
{
    // The id of the size limit's box, used for both windows of this test.
    constexpr int kMaxSizeBox = 1052;
    const QString kept = m_dir.filePath("limit-queue.json");
    {
        ConversionSession session({DefaultToolFolder()});
        CConvertDlg window(session);
        window.OnInitDialog(
            {[] {}, [](QString *) { return true; }, [] { QFAIL("no shutdown"); }, {}, kept});
        auto *box = qobject_cast<QComboBox *>(window.control(kMaxSizeBox));
        QVERIFY(box && box->isEnabled());
        QStringList entries;
        for (int i = 0; i < box->count(); ++i)
            entries << box->itemText(i);
        QCOMPARE(entries, QStringList({"不限", "8 MB", "25 MB", "50 MB", "100 MB"}));
        // Zero stands for no limit, the box's first entry.
        QCOMPARE(session.choice().maxBytes, 0);
        box->setCurrentIndex(box->findText("25 MB"));
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, box->currentIndex()));
        // A megabyte counts as 1,000,000 bytes here: 25 MB is 25,000,000 and not 25 * 1,048,576 =
        // 26,214,400.
        QCOMPARE(session.choice().maxBytes, 25000000);
        // Clicks through the types with the limit set. A type that takes none closes the box but
        // leaves the stored limit alone, so it applies again when an MP4 type is chosen.
        for (const OutputProfile &profile : OutputProfiles()) {
            if (!profile.selectable)
                continue;
            qobject_cast<QRadioButton *>(window.control(profile.radioId))->click();
            QVERIFY2(box->isEnabled() == TakesSizeLimit(profile.type), profile.cliName);
            QCOMPARE(session.choice().maxBytes, 25000000);
        }
    }
    // A new session starts without a limit, so the 25 MB can only have come from the kept file.
    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    window.OnInitDialog({[] {}, [](QString *) { return true; }, [] { QFAIL("no shutdown"); }, {}, kept});
    QCOMPARE(window.controlText(kMaxSizeBox), QStringLiteral("25 MB"));
    QCOMPARE(session.choice().maxBytes, 25000000);
}

void TstConvertDlg::typedSizeLimitIsTakenShownAndKept_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("bytes"); // what the session converts with after it; -1: as before
    QTest::addColumn<QString>("boxShows");
    QTest::addColumn<bool>("refused"); // the status line says what a limit is
    QTest::newRow("a figure") << "16" << qint64(16000000) << "16 MB" << false;
    QTest::newRow("with a fraction and its unit") << "12.5 MB" << qint64(12500000) << "12.5 MB" << false;
    QTest::newRow("an entry's own text") << "50 MB" << qint64(50000000) << "50 MB" << false;
    QTest::newRow("not a size") << "large" << qint64(-1) << "25 MB" << true;
    QTest::newRow("zero") << "0" << qint64(-1) << "25 MB" << true;
}

void TstConvertDlg::typedSizeLimitIsTakenShownAndKept()
{
    QFETCH(QString, typed);
    QFETCH(qint64, bytes);
    QFETCH(QString, boxShows);
    QFETCH(bool, refused);
    constexpr int kMaxSizeBox = 1052;
    constexpr int kMaxSizeShown = 1053;
    const QString kept = m_dir.filePath(QStringLiteral("typed-%1.json").arg(QTest::currentDataTag()));
    const qint64 before = 25000000;
    {
        ConversionSession session({DefaultToolFolder()});
        CConvertDlg window(session);
        window.OnInitDialog(
            {[] {}, [](QString *) { return true; }, [] { QFAIL("no shutdown"); }, {}, kept});
        qobject_cast<QRadioButton *>(window.control(ProfileOf(OUT_HD).radioId))->click();
        auto *box = qobject_cast<QComboBox *>(window.control(kMaxSizeBox));
        QVERIFY(box->isEditable());
        box->setCurrentIndex(box->findData(before));
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, box->currentIndex()));
        QCOMPARE(window.controlText(kMaxSizeShown), QStringLiteral("上限 25 MB"));
        box->lineEdit()->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        const qint64 taken = bytes < 0 ? before : bytes;
        QCOMPARE(session.choice().maxBytes, taken);
        QCOMPARE(box->currentText(), boxShows);
        QCOMPARE(window.controlText(kMaxSizeShown), QStringLiteral("上限 %1").arg(boxShows));
        QCOMPARE(window.controlText(1006).startsWith(QStringLiteral("【提示】大小上限")), refused);
        // A type that takes no limit says why, and shows none; the limit waits for the next type.
        qobject_cast<QRadioButton *>(window.control(ProfileOf(OUT_AVI).radioId))->click();
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->toolTip(), QStringLiteral("只有输出 MP4 的类型可以限制文件大小"));
        QCOMPARE(window.controlText(kMaxSizeShown), QString());
        qobject_cast<QRadioButton *>(window.control(ProfileOf(OUT_HD).radioId))->click();
        QVERIFY(box->toolTip().isEmpty());
        session.saveListNow();
    }
    // The next start shows the limit typed last and converts with it.
    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    window.OnInitDialog({[] {}, [](QString *) { return true; }, [] { QFAIL("no shutdown"); }, {}, kept});
    QCOMPARE(window.controlText(kMaxSizeBox), boxShows);
    QCOMPARE(session.choice().maxBytes, bytes < 0 ? before : bytes);
}

void TstConvertDlg::rowMenuActsOnTheSelectedRows()
{
    QList<quint64> ids;
    for (const char *name : {"a.avi", "b.avi", "c.avi"})
        ids << m_window->queue().addProbed(m_dir.filePath(name),
                                           {"00:00:03", "XVID", "320x240", "25.000"});
    m_window->queue().setOutcome(ids[0], FileOutcome::convertedTo(m_clip)); // its output: an existing file
    m_window->queue().setConvertedWith(ids[0], "mp4 320x240 128 15");
    m_window->queue().setOutcome(ids[1], FileOutcome::failedWith(FailureKind::ToolCrashed));
    auto *list = qobject_cast<QTableView *>(m_window->control(1004));
    const auto menuFor = [&](int row) {
        std::unique_ptr<QMenu> menu(m_window->rowMenu(row, m_window.get()));
        QMap<QString, QAction *> actions;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                actions.insert(action->text(), action);
        return std::pair{std::move(menu), actions};
    };
    {
        const auto [menu, actions] = menuFor(2); // a waiting row without output
        QCOMPARE(QStringList(actions.keys()),
                 QStringList({"打开所在文件夹", "播放", "添加文件夹...", "清空列表", "移除", "详细信息",
                              "转换片段…", "重新转换"}));
        QVERIFY(!actions["转换片段…"]->isEnabled()); // its length is not known
        QVERIFY(!actions["播放"]->isEnabled());
        QVERIFY(!actions["详细信息"]->isEnabled()); // it has not failed
        QVERIFY(actions["添加文件夹..."]->isEnabled());

        QVERIFY(!actions["重新转换"]->isEnabled());
        QVERIFY(!actions["打开所在文件夹"]->isEnabled());
        QVERIFY(actions["移除"]->isEnabled());
        QVERIFY(actions["清空列表"]->isEnabled());
    }
    {
        // The converted row and the failed one, selected: both are converted again.
        list->selectRow(0);
        list->selectionModel()->select(list->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const auto [menu, actions] = menuFor(0);
        QVERIFY(actions["打开所在文件夹"]->isEnabled());
        actions["重新转换"]->trigger();
        for (int row : {0, 1}) {
            const SourceEntry &entry = m_window->queue().entries()[size_t(row)];
            QCOMPARE(entry.status, SourceStatus::Waiting);
            QVERIFY(entry.convertedWith.isEmpty() && entry.failure == FailureKind::None);
        }
        actions["移除"]->trigger();
        QCOMPARE(m_window->sources().rowCount(), 1);
    }
    {
        const auto [menu, actions] = menuFor(-1); // below the rows
        QVERIFY(!actions["移除"]->isEnabled());
        // The list goes only once the user has said yes.
        m_answer = false;
        actions["清空列表"]->trigger();
        QCOMPARE(m_asked, QStringList{QStringLiteral("确定要清空文件列表吗？")});
        QCOMPARE(m_window->sources().rowCount(), 1);
        m_answer = true;
        actions["清空列表"]->trigger();
        QCOMPARE(m_window->sources().rowCount(), 0);
    }
    const auto [menu, actions] = menuFor(-1);
    QVERIFY(!actions["清空列表"]->isEnabled()); // nothing to clear
}

void TstConvertDlg::convertedRowNamesItsOutputAndPlaysIt_data()
{
    QTest::addColumn<bool>("desktopOpens"); // a program took the file or the folder
    QTest::newRow("the desktop opens them") << true;
    QTest::newRow("no program takes them") << false;
}

void TstConvertDlg::convertedRowNamesItsOutputAndPlaysIt()
{
    QFETCH(bool, desktopOpens);
    QStringList opened;
    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    CConvertDlg::StartUp startUp{[] {}, [](QString *) { return true; }, [] { QFAIL("no shutdown"); }};
    startUp.openFolder = [&](const QString &folder) {
        opened << "folder " + folder;
        return desktopOpens;
    };
    startUp.openFile = [&](const QString &file) {
        opened << "file " + file;
        return desktopOpens;
    };
    window.OnInitDialog(startUp);
    const quint64 id =
        window.queue().addProbed(m_dir.filePath("source.avi"), {"00:00:03", "XVID", "320x240", "25.000"});
    window.queue().setOutcome(id, FileOutcome::convertedTo(m_clip));
    const QString shownPath = QDir::toNativeSeparators(m_clip);
    // The row's tooltip and its details name the file it made.
    const QString tip = window.sources().data(window.sources().index(0, 0), Qt::ToolTipRole).toString();
    QCOMPARE(tip, "输出文件：" + shownPath);
    QVERIFY(FileDetailsText(window.queue().entries().front()).contains("输出文件：" + shownPath));

    std::unique_ptr<QMenu> menu(window.rowMenu(0, &window));
    QMap<QString, QAction *> actions;
    for (QAction *action : menu->actions())
        actions.insert(action->text(), action);
    QVERIFY(actions["播放"]->isEnabled() && actions["打开所在文件夹"]->isEnabled());
    actions["播放"]->trigger();
    actions["打开所在文件夹"]->trigger();
    QCOMPARE(opened, QStringList({"file " + m_clip, "folder " + QFileInfo(m_clip).absolutePath()}));
    // Where the desktop opens neither, the status line names the file whole, to be copied.
    const QString said = window.controlText(1006);
    QCOMPARE(said.contains(shownPath), !desktopOpens);
    auto *status = qobject_cast<QLabel *>(window.control(1006));
    QVERIFY(status->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// Both ways out, each with both answers: the question and what follows must be the same whichever
// way the user leaves.
void TstConvertDlg::closingDuringABatchAsksFirst_data()
{
    QTest::addColumn<bool>("byTray"); // the tray menu's exit, or the close box
    QTest::addColumn<bool>("yes");
    QTest::newRow("close box, yes") << false << true;
    QTest::newRow("close box, no") << false << false;
    QTest::newRow("tray exit, yes") << true << true;
    QTest::newRow("tray exit, no") << true << false;
}

void TstConvertDlg::closingDuringABatchAsksFirst()
{
    QFETCH(bool, byTray);
    QFETCH(bool, yes);
    QTemporaryDir tools;
    QVERIFY(writeFakeTools(tools.path()));
    QFile slow(tools.filePath("slow"));
    QVERIFY(slow.open(QIODevice::WriteOnly));
    closeWindow();
    ConversionSession session({tools.path() + '/'});
    CConvertDlg window(session);
    QStringList asked;
    window.OnInitDialog({[] {}, [](QString *) { return true; },
                         [] { QFAIL("no test may shut the computer down"); },
                         [&asked, yes](const QString &question) {
                             asked << question;
                             return yes;
                         }});
    window.show();
    const auto quit = [&] {
        if (byTray)
            emit window.findChild<CTrayIcon *>()->exitRequested();
        else
            window.close();
    };
    // Without a batch, nothing is asked.
    quit();
    QVERIFY(asked.isEmpty());
    QVERIFY(!window.isVisible());
    window.show();

    window.OnDropFiles({m_clip});
    QTRY_VERIFY(!window.queue().isProbing());
    QSignalSpy finished(&window.session(), &ConversionSession::batchFinished);
    QSignalSpy started(&window.session(), &ConversionSession::toolStarted);
    window.OnStart();
    QVERIFY(started.wait(10000)); // the encoder runs, and sleeps
    quit();
    QCOMPARE(asked, QStringList{QStringLiteral("正在转换，确定要停止并退出吗？")});
    QCOMPARE(window.isVisible(), !yes);
    if (yes) {
        // Stopped as Stop does: the tools end and the file's output goes.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.at(0).at(0).value<BatchSummary>().stopped, true);
        QCOMPARE(window.queue().entries()[0].status, SourceStatus::Stopped);
    } else {
        QVERIFY(window.session().isRunning());
        window.OnStop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    }
}

// The keys are sent to a box and not to the window, because they have to work from wherever the
// focus is.
void TstConvertDlg::escapePutsTheWindowAway()
{
    auto *bitrate = qobject_cast<QComboBox *>(m_window->control(1026));
    bitrate->setFocus();
    QTest::keyClick(bitrate, Qt::Key_Return);
    QVERIFY(m_window->isVisible()); // Enter does not end the window
    QTest::keyClick(bitrate, Qt::Key_Escape);
    // Minimised or hidden both count as put away.
    QVERIFY(m_window->isMinimized() || !m_window->isVisible());
}

// The banner swaps its two pictures every 3.5 s while the window shows, and stands still once
// Escape has put the window away. The test hurries the timer rather than waiting for it.
void TstConvertDlg::bannerSwapsAndStandsStillAfterEscape()
{
    auto *banner = qobject_cast<QLabel *>(m_window->control(1051));
    // The window gives no access to this timer, so it is found among its children by its interval.
    // That only works before the interval is changed below.
    QTimer *swapper = nullptr;
    for (QTimer *timer : m_window->findChildren<QTimer *>())
        if (timer->interval() == CConvertDlg::kBannerPeriodMs)
            swapper = timer;
    QVERIFY(swapper);
    QCOMPARE(swapper->interval(), 3500);
    QVERIFY(swapper->isActive());
    // Setting the interval of a running timer restarts it with the new period, so the swap comes
    // within milliseconds.
    swapper->setInterval(1);
    const QImage first = banner->pixmap().toImage();
    QTRY_VERIFY(banner->pixmap().toImage() != first);
    QTRY_VERIFY(banner->pixmap().toImage() == first); // and back again
    QTest::keyClick(m_window->control(1004), Qt::Key_Escape);
    QVERIFY(!swapper->isActive());
    const QImage still = banner->pixmap().toImage();
    // At a period of 1 ms, 20 ms would be time for many swaps if the timer still ran.
    QTest::qWait(20);
    QVERIFY(banner->pixmap().toImage() == still);
}

// The shell gives a double click as a click and then a double click: each toggles the window, so
// that it ends as it was, shown or put away.
void TstConvertDlg::trayDoubleClickLeavesTheWindowAsItWas()
{
    auto *icon = m_window->trayIcon()->findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    // From shown, the first signal hides the window and the second shows it again; from hidden it
    // goes the other way round.
    for (const bool shown : {true, false}) {
        m_window->setVisible(shown);
        emit icon->activated(QSystemTrayIcon::Trigger);
        emit icon->activated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(m_window->isVisible(), shown);
    }
}

// Uses a tray object of its own on the fixture's window and calls its slots directly, so no
// desktop tray is needed.
void TstConvertDlg::trayClickTogglesTheWindow()
{
    CTrayIcon tray(m_window.get());
    QVERIFY(m_window->isVisible());
    tray.toggleWindow();
    QVERIFY(!m_window->isVisible());
    tray.toggleWindow();
    QVERIFY(m_window->isVisible());
    // A minimised window still counts as visible to Qt, so showing it has to take away the
    // minimised state as well.
    m_window->showMinimized();
    tray.OnTrayShow(); // "显示窗口" restores a minimised window
    QVERIFY(!m_window->isMinimized());
    QSignalSpy exit(&tray, &CTrayIcon::exitRequested);
    QVERIFY(exit.isValid());
}

// The keys reach the controls as in any window; the window's own keys do the window's work.
void TstConvertDlg::keysReachTheControls_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("tab moves the focus") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "focus moved";
    // Down in a group of radio buttons moves both the focus and the choice, so the output type
    // changes with it.
    QTest::newRow("down moves the choice") << int(Qt::Key_Down) << int(Qt::NoModifier) << "type changed";
    QTest::newRow("enter leaves the window open")
        << int(Qt::Key_Return) << int(Qt::NoModifier) << "nothing";
    QTest::newRow("delete removes the selected rows")
        << int(Qt::Key_Delete) << int(Qt::NoModifier) << "rows removed";
    QTest::newRow("ctrl+o opens the add dialog") << int(Qt::Key_O) << int(Qt::ControlModifier) << "dialog";
    QTest::newRow("f1 opens the help") << int(Qt::Key_F1) << int(Qt::NoModifier) << "dialog";
}

// One body serves all rows: after the key press each possible effect is compared with whether this
// row expects it, so an effect that should not happen fails as well.
void TstConvertDlg::keysReachTheControls()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, outcome);
    for (const char *name : {"a.avi", "b.avi", "c.avi"})
        m_window->queue().addProbed(m_dir.filePath(name), {"00:00:03", "XVID", "320x240", "25.000"});
    auto *list = qobject_cast<QTableView *>(m_window->control(1004));
    auto *mp4 = qobject_cast<QRadioButton *>(m_window->control(1021));
    QWidget *target = mp4;
    if (outcome == "rows removed") {
        // Rows 0 and 2 are chosen with a gap between them: removing one shifts the number of the
        // other, and only b.avi may be left.
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->select(list->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        target = list;
    }
    m_window->activateWindow();
    // Keyboard focus is given only in an active window, so the focus checks below depend on this.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    target->setFocus();
    QWidget *focused = QApplication::focusWidget();
    QCOMPARE(focused, target);
    // A dialog the key opens runs modally: it is closed from a timer.
    QString opened;
    // keyClick() does not return while a modal dialog is open, so the dialog has to be closed from
    // the event loop it runs itself.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&opened] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // The class name is kept only to know that a dialog came up; which one is not checked.
            opened = dialog->metaObject()->className();
            qobject_cast<QDialog *>(dialog)->reject();
        }
    });
    closer.start(50);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    closer.stop();

    QVERIFY(m_window->isVisible());
    if (outcome == "focus moved" || outcome == "type changed")
        QVERIFY(QApplication::focusWidget() != focused);
    if (outcome == "nothing" || outcome == "rows removed")
        QCOMPARE(QApplication::focusWidget(), focused);
    // True on both sides or false on both: the type may change only in the row that expects it,
    // and has to change there.
    QCOMPARE(!mp4->isChecked(), outcome == "type changed");
    QCOMPARE(text(1031) != QStringLiteral("mp4"), outcome == "type changed");
    QCOMPARE(m_window->sources().rowCount(), outcome == "rows removed" ? 1 : 3);
    if (outcome == "rows removed")
        QCOMPARE(m_window->sources().text(0, SourceListModel::FileColumn), m_dir.filePath("b.avi"));
    QCOMPARE(!opened.isEmpty(), outcome == "dialog");
}

void TstConvertDlg::batchWithAutoShutdownOpensTheCountdown()
{
    WriteSettings(m_dir.path(), false, true);
    int shutdowns = 0;
    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    window.OnInitDialog({[] {}, [](QString *) { return true; }, [&shutdowns] { ++shutdowns; }});
    window.show();
    bool sawReminder = false;
    // The reminder runs modally: it is answered from a timer, "立即关机" first, then "取消关机".
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        if (auto *reminder = qobject_cast<CShutdownDlg *>(QApplication::activeModalWidget())) {
            sawReminder = true;
            reminder->OnShutdownNow();
            reminder->OnCancelShutdown();
        }
    });
    answer.start(50);
    window.OnDropFiles({m_clip});
    QTRY_VERIFY(!window.queue().isProbing());
    window.OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(sawReminder, 60000);
    QTRY_VERIFY(!window.session().isRunning());
    QCOMPARE(shutdowns, 1); // only the stand-in, only when asked
}

void TstConvertDlg::batchEndOffersTheShutdownOnlyWhenSwitchedOnAndNotAfterStop_data()
{
    // A QVariant, so that a row can hold "no such value" as an invalid one beside the numbers 0, 1
    // and 2.
    QTest::addColumn<QVariant>("autoShutdown");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("offered");
    QTest::newRow("on") << QVariant(1) << false << true;
    QTest::newRow("off") << QVariant(0) << false << false;
    // Only the stored value 1 switches the shutdown on; other numbers and a missing value leave it
    // off.
    QTest::newRow("2 is not on") << QVariant(2) << false << false;
    QTest::newRow("missing") << QVariant() << false << false;
    QTest::newRow("on, but stopped") << QVariant(1) << true << false;
}

// The batch only says how it ended; the window decides on the countdown from the settings.
void TstConvertDlg::batchEndOffersTheShutdownOnlyWhenSwitchedOnAndNotAfterStop()
{
    QFETCH(QVariant, autoShutdown);
    QFETCH(bool, stop);
    QFETCH(bool, offered);
    QTemporaryDir tools;
    QVERIFY(writeFakeTools(tools.path()));
    if (stop) {
        QFile slow(tools.filePath("slow"));
        QVERIFY(slow.open(QIODevice::WriteOnly));
    }
    closeWindow();
    OpenSettings()->remove(kAutoShutdownValue);
    if (autoShutdown.isValid())
        OpenSettings()->setValue(kAutoShutdownValue, autoShutdown);
    ConversionSession session({tools.path() + '/'});
    CConvertDlg window(session);
    window.OnInitDialog(
        {[] {}, [](QString *) { return true; }, [] { QFAIL("no test may shut the computer down"); }});
    int reminders = 0;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&reminders] {
        if (auto *reminder = qobject_cast<CShutdownDlg *>(QApplication::activeModalWidget())) {
            ++reminders;
            reminder->OnCancelShutdown();
        }
    });
    answer.start(20);
    window.OnDropFiles({m_clip});
    QTRY_VERIFY(!window.queue().isProbing());
    QSignalSpy started(&window.session(), &ConversionSession::toolStarted);
    QSignalSpy finished(&window.session(), &ConversionSession::batchFinished);
    window.OnStart();
    if (stop) {
        QVERIFY(started.wait(10000));
        window.OnStop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 20000);
    QTest::qWait(100);
    QCOMPARE(reminders, offered ? 1 : 0);
    OpenSettings()->remove(kAutoShutdownValue);
}

// The root itself is usable, so no settings are asked for, but the day's folder below it cannot be
// made. The start-up must name that folder in the status line.
void TstConvertDlg::outputFolderThatCannotBeMadeIsSaidAtStart()
{
    // A file stands where the program's folder under the root would be made.
    QTemporaryDir root;
    QFile blocker(ProductFolder(root.path()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WriteSettings(root.path(), false, false);
    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    window.OnInitDialog({[] {}, [](QString *) { return true; }, [] {}});
    QVERIFY2(window.controlText(1006).contains(QDir::toNativeSeparators(GetOutputDir())),
             qPrintable(window.controlText(1006)));
}

void TstConvertDlg::toolFolderThatIsRefusedIsSaidAtStart()
{
    // The tool folder is a link to a folder that may be anyone's.
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(home.filePath("shared")));
    const QString toolDir = home.filePath("ZPX");
    // The first argument is the target and the second the link: ZPX becomes a link to "shared".
    QVERIFY(QFile::link(home.filePath("shared"), toolDir));
    ConversionSession session({toolDir + "/"});
    CConvertDlg window(session);
    // Passes the reason from DeployStoredTools() on through the out parameter, from which the
    // status line's text is made.
    window.OnInitDialog(
        {[] {}, [toolDir](QString *why) { return DeployStoredTools(toolDir + "/", why); }, [] {}});
    QVERIFY2(window.controlText(1006).contains(toolDir + " is a symbolic link"),
             qPrintable(window.controlText(1006)));
    // Seen through the link's target: nothing may have been written before the refusal.
    QVERIFY(QDir(home.filePath("shared")).isEmpty());
}

// Builds a window whose tools are the scripts in the given folder. The caller holds the window,
// which ends with the test body, while m_session stays until cleanup(); that keeps the order of
// destruction right.
std::unique_ptr<CConvertDlg> TstConvertDlg::windowWithFakeTools(const QString &tools,
                                                                CConvertDlg::StartUp startUp)
{
    closeWindow();
    m_session = std::make_unique<ConversionSession>(SessionSetup{tools + '/'});
    auto window = std::make_unique<CConvertDlg>(*m_session);
    // These two hooks are set here whatever the caller passed; others, such as notify or
    // openFolder, are kept from its StartUp.
    startUp.deployTools = [](QString *) { return true; };
    startUp.shutdown = [] { QFAIL("no test may shut the computer down"); };
    window->OnInitDialog(startUp);
    return window;
}

// Two files of a second each, the encoder printing its status line twice a second.
void TstConvertDlg::batchProgressShowsInTheStatusLineRowTitleAndTray()
{
    QTemporaryDir tools;
    QVERIFY(writeFakeTools(tools.path()) && touch(tools.filePath("progress")));
    const auto window = windowWithFakeTools(tools.path());
    window->show();
    QVERIFY(QFile::copy(m_clip, m_dir.filePath("second.avi")));
    window->OnDropFiles({m_clip});
    window->OnDropFiles({m_dir.filePath("second.avi")});
    QTRY_VERIFY(!window->queue().isProbing());
    const auto status = [&window] { return window->controlText(1006); };
    const auto row = [&window](int at) {
        return window->sources().text(at, SourceListModel::StatusColumn);
    };
    window->OnStart();

    const QRegularExpression unsteady(R"(^转换中\.\.\. \d+%  第 1/2 个文件  剩余 --:--  速度 --$)");
    QTRY_VERIFY_WITH_TIMEOUT(unsteady.match(status()).hasMatch(), 10000);
    QTRY_VERIFY(QRegularExpression(R"(^转换中 \d+%$)").match(row(0)).hasMatch());
    QCOMPARE(row(1), kWaitingText);
    QVERIFY2(QRegularExpression(R"(^\d+% - Zepora$)").match(window->windowTitle()).hasMatch(),
             qPrintable(window->windowTitle()));
    QVERIFY2(QRegularExpression(R"(^\d+% - Zepora ZPX$)").match(window->trayIcon()->toolTip()).hasMatch(),
             qPrintable(window->trayIcon()->toolTip()));
    // Once the encoder has run a while, the time left and the speed are told.
    const QRegularExpression steady(R"(^转换中\.\.\. \d+%  第 1/2 个文件  剩余 \d\d:\d\d  速度 \d+\.\dx$)");
    QTRY_VERIFY_WITH_TIMEOUT(steady.match(status()).hasMatch(), 10000);

    // Paused: the row and the status line say so, and nothing the encoder printed paints over it.
    window->OnPause();
    QCOMPARE(row(0), kPausedRowText);
    QCOMPARE(status(), kPausedText);
    QTest::qWait(800);
    QCOMPARE(status(), kPausedText);
    window->OnPause();
    QTRY_VERIFY_WITH_TIMEOUT(status().contains(QStringLiteral("第 2/2 个文件")), 20000);
    QCOMPARE(row(0), kFinishedText);
    QTRY_VERIFY_WITH_TIMEOUT(!window->session().isRunning(), 20000);
    QCOMPARE(status(), QStringLiteral("转换完成：2 个成功"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Zepora"));
    QCOMPARE(window->trayIcon()->toolTip(), QStringLiteral("Zepora ZPX"));
}

void TstConvertDlg::failedRowShowsWhyAndTheBatchEndIsToldWhenAway_data()
{
    QTest::addColumn<bool>("away");
    QTest::newRow("window in front") << false;
    QTest::newRow("window hidden") << true;
}

// A file whose encoder fails: the row tells why, its menu opens the details with the tool's command
// line and last lines, and the batch's end counts it.
void TstConvertDlg::failedRowShowsWhyAndTheBatchEndIsToldWhenAway()
{
    QFETCH(bool, away);
    QTemporaryDir tools;
    QVERIFY(writeFakeTools(tools.path()) && touch(tools.filePath("fail")));
    QStringList notices;
    CConvertDlg::StartUp startUp;
    startUp.notify = [&notices](const QString &text) { notices << text; };
    const auto window = windowWithFakeTools(tools.path(), startUp);
    window->show();
    window->activateWindow();
    if (!away && !QTest::qWaitForWindowActive(window.get()))
        QSKIP("this platform makes no window active");
    if (away)
        window->hide();
    window->OnDropFiles({m_clip});
    QTRY_VERIFY(!window->queue().isProbing());
    QSignalSpy commands(&window->session(), &ConversionSession::toolStarted);
    window->OnStart();
    QTRY_VERIFY_WITH_TIMEOUT(!window->session().isRunning(), 20000);

    const QString summary = QStringLiteral("转换完成：0 个成功，1 个失败");
    QCOMPARE(window->controlText(1006), summary);
    QCOMPARE(notices, away ? QStringList{summary} : QStringList());
    QCOMPARE(window->sources().text(0, SourceListModel::StatusColumn), kFailedText);
    const QString tip = window->sources()
                            .data(window->sources().index(0, SourceListModel::FileColumn), Qt::ToolTipRole)
                            .toString();
    QVERIFY2(tip.startsWith(FailureText(FailureKind::ToolFailed) + "\n") && !tip.contains("mencoder"),
             qPrintable(tip));

    std::unique_ptr<QMenu> menu(window->rowMenu(0, window.get()));
    const QList<QAction *> actions = menu->actions();
    const auto details =
        std::ranges::find_if(actions, [](QAction *action) { return action->text() == "详细信息"; });
    QVERIFY(details != actions.end() && (*details)->isEnabled());
    (*details)->trigger();
    auto *view = window->findChild<CDetailsDlg *>();
    QVERIFY(view && view->isVisible());
    const QString shown = view->text();
    for (const QString &part :
         {m_clip, FailureText(FailureKind::ToolFailed), "$ " + commands.at(0).at(0).toString(),
          QStringLiteral("Opening video decoder\nmencoder: this file is broken\n(exit status 1)")})
        QVERIFY2(shown.contains(part), qPrintable(part + "\n--- not in ---\n" + shown));
    QVERIFY(commands.at(0).at(0).toString().contains('"' + m_clip + '"')); // paths quoted
    view->OnCopy();
    QCOMPARE(QApplication::clipboard()->text(), shown);
    view->close();
}

// The hook stands in for the file manager: it records the folder it is given and reports whatever
// fileManager holds at that moment, so one window shows both the success and the refusal.
void TstConvertDlg::outputPathOpensTheDaysFolderOrSaysWhy()
{
    QStringList opened;
    bool fileManager = true;
    CConvertDlg::StartUp startUp;
    startUp.openFolder = [&](const QString &folder) {
        opened << folder;
        return fileManager;
    };
    QTemporaryDir tools;
    QVERIFY(writeFakeTools(tools.path()));
    const auto window = windowWithFakeTools(tools.path(), startUp);
    window->OnOutputDir();
    QCOMPARE(opened, QStringList{GetOutputDir()});
    fileManager = false;
    window->OnOutputDir();
    QCOMPARE(window->controlText(1006), OutputDirNotOpenedText(GetOutputDir()));
    QVERIFY(window->controlText(1006).contains(GetOutputDir()));
}

// The captions left of the three boxes end before them, and the output line is as high as its font
// needs, so that no letter is cut.
void TstConvertDlg::captionsEndBeforeTheirBoxesAndTheOutputLineFitsItsFont()
{
    for (int box : {1014, 1026, 1035}) {
        const QRect boxAt = m_window->control(box)->geometry();
        for (auto *caption : m_window->findChildren<QLabel *>()) {
            const QRect at = caption->geometry();
            // Keeps only labels that start left of the box and overlap it in height, which are
            // those on its line. Empty labels draw nothing and are passed over.
            if (caption->text().isEmpty() || at.left() > boxAt.left() || at.bottom() < boxAt.top() ||
                at.top() > boxAt.bottom())
                continue;
            // The text is measured apart from the label's rectangle, because a caption wider than
            // its label would not show in the geometry alone.
            const int inkRight = at.left() + caption->fontMetrics().horizontalAdvance(caption->text());
            QVERIFY2(inkRight < boxAt.left() && at.right() < boxAt.left(), qPrintable(caption->text()));
        }
    }
    // The status column holds a converting row's percent whole.
    auto *list = qobject_cast<QTableView *>(m_window->control(1004));
    // 100% is the longest form of this status; 8 pixels are added for the space around a cell's
    // text.
    QVERIFY(list->columnWidth(SourceListModel::StatusColumn) >=
            list->fontMetrics().horizontalAdvance(QStringLiteral("转换中 100%")) + 8);
    auto *line = qobject_cast<QLabel *>(m_window->control(1048));
    line->setText(QStringLiteral("/home/gqy/Zepora-ZPX/2026-12-13/"));
    QVERIFY2(line->height() >= line->fontMetrics().height(),
             qPrintable(QStringLiteral("%1 < %2").arg(line->height()).arg(line->fontMetrics().height())));
}

// After a probe the first row is selected and the list has the focus: 移除 works without a click.
void TstConvertDlg::probedFilesLeaveTheFirstRowSelected()
{
    m_window->activateWindow();
    drop({m_clip});
    QTRY_VERIFY(!m_window->queue().isProbing());
    auto *list = qobject_cast<QTableView *>(m_window->control(1004));
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list->selectionModel()->selectedRows().at(0).row(), 0);
    // Focus is given only in an active window, so an inactive one passes here. The next check asks
    // which child would get the focus, and that holds either way.
    QVERIFY(list->hasFocus() || QApplication::focusWidget() == list || !m_window->isActiveWindow());
    QCOMPARE(m_window->focusWidget(), list);
    // Works on the selection alone, so the row disappears only if it really was selected.
    qobject_cast<QPushButton *>(m_window->control(1001))->click();
    QCOMPARE(m_window->sources().rowCount(), 0);
}

void TstConvertDlg::trayGreetsOnceTheIconIsDocked()
{
    // An empty rectangle means that the icon has no place in the tray yet. The tray asks for it
    // through the lambda, so the test docks the icon by changing this variable.
    QRect placement;
    CTrayIcon tray(m_window.get(), [&placement] { return placement; });
    QSignalSpy balloons(&tray, &CTrayIcon::balloonShown);
    tray.show();
    // Three polling periods, time enough for a greeting that does not wait for the icon.
    QTest::qWait(3 * CTrayIcon::kDockPollMs);
    QCOMPARE(balloons.size(), 0); // not docked: a balloon would point at a corner of the screen
    placement = QRect(1000, 0, 22, 22);
    QTRY_COMPARE(balloons.size(), 1);
    // Polling for as long again would show a second greeting if the first had not ended it.
    QTest::qWait(3 * CTrayIcon::kDockPollMs);
    QCOMPARE(balloons.size(), 1); // once
}

// The settings dialog runs modally: a new root is typed into it and saved from a timer.
void TstConvertDlg::newRootShowsInTheOutputLineAtOnce()
{
    QTemporaryDir newRoot;
    QTimer answer;
    // Fires from the event loop of the dialog that OnSettings() opens. The cast finds nothing
    // until that dialog is the active modal one, so early ticks do nothing.
    connect(&answer, &QTimer::timeout, [&newRoot] {
        if (auto *settings = qobject_cast<CSettingsDlg *>(QApplication::activeModalWidget())) {
            settings->setPathText(newRoot.path());
            settings->OnSave();
        }
    });
    answer.start(20);
    // Returns only once the dialog has been closed by the save.
    m_window->OnSettings();
    answer.stop();
    QCOMPARE(ReadUsableRoot(), newRoot.path());
    // The line has to follow the stored root without a restart or a batch.
    QCOMPARE(text(1048), GetOutputDir());
    QVERIFY(text(1048).startsWith(newRoot.path()));
    // Points the settings back at m_dir, as newRoot's folder is deleted when this test returns.
    WriteSettings(m_dir.path(), false, false);
}

ZEPORA_TEST_MAIN_IMPL(TstConvertDlg, QApplication)
#include "tst_convertdlg.moc"
