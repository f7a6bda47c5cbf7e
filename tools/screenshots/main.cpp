// Draws the program's windows into PNG files, for the README and for looking at the layout:
//   zepora-screenshots [--lang L] FOLDER [STATUS_FOLDER]
// The windows speak the language the program would: --lang L (zh_CN or en), else the locale's.
// With STATUS_FOLDER, the main window is drawn there once more for each of the status line's hints,
// with a failed file in the list.
#include "engine/sizelimit.h"
#include "window/convertdlg.h"
#include "language/language.h"
#include "window/helpdlg.h"
#include "window/partdlg.h"
#include "dialogs/settingsdlg.h"
#include "settings/settingsstore.h"
#include "dialogs/shutdowndlg.h"
#include "engine/filefailure.h"
#include "queue/sourcequeue.h"
#include "window/statustexts.h"

#include <QComboBox>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

namespace {

bool save(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    QApplication::processEvents();
    return window.grab().save(QDir(folder).filePath(name));
}

// The size limit's box.
constexpr int kMaxSizeBox = 1052;
// The status line.
constexpr int kStatusLine = 1006;

// A text on the status line, as the window shows its own hints.
void showStatus(const CConvertDlg &window, const QString &text)
{
    qobject_cast<QLabel *>(window.control(kStatusLine))->setText(text);
}

} // namespace

int main(int argc, char *argv[])
{
    // The settings dialog is drawn with automatic shutdown ticked: that value, and everything else
    // the windows write, goes to a home of our own, never to the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    InstallTranslations(ChooseLanguage(TakeLanguageOption(arguments), QLocale::system()));
    const QString folder =
        QDir(QDir::currentPath())
            .absoluteFilePath(arguments.size() > 1 ? arguments[1] : QStringLiteral("."));
    QDir().mkpath(folder);
    WriteSettings(QDir::homePath(), false, true);

    bool saved = true;
    ConversionSession session({home.filePath(QStringLiteral("tools"))});
    CConvertDlg window(session);
    window.OnInitDialog({});
    saved = save(window, folder, QStringLiteral("main-window.png")) && saved;
    // The HD type chosen: its boxes show the words of its lists, and a size limit for a chat app.
    const auto choose = [&window](OutputType type) {
        qobject_cast<QAbstractButton *>(window.control(ProfileOf(type).radioId))->click();
    };
    choose(OUT_HD);
    auto *limit = qobject_cast<QComboBox *>(window.control(kMaxSizeBox));
    const auto pickLimit = [limit](int index) {
        limit->setCurrentIndex(index);
        QMetaObject::invokeMethod(limit, "activated", Q_ARG(int, index));
    };
    pickLimit(limit->findData(qint64(25) * kBytesPerMegabyte));
    saved = save(window, folder, QStringLiteral("main-window-hd.png")) && saved;
    // A portrait phone clip the current row: the description shows the size it gets, 720x1280;
    // its long path gives up the folders in its middle, not its name.
    const quint64 portrait =
        window.queue().addProbed(QStringLiteral("/home/user/视频/2026/手机相册/夏天的旅行/海边-竖拍.mp4"),
                                 {"00:00:42", "H264", "1080x1920", "59.940", 42, "MP4A"});
    auto *list = qobject_cast<QAbstractItemView *>(window.control(1004));
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect);
    saved = save(window, folder, QStringLiteral("main-window-hd-portrait.png")) && saved;
    // Three rows and the iPhone type within 25 MB: each row's estimated size, the status line's
    // total, and a file too long for the limit.
    const quint64 trip = window.queue().addProbed(QStringLiteral("/home/user/视频/旅行.mp4"),
                                                  {"00:03:12", "H264", "1280x720", "29.970", 192, "MP4A"});
    const quint64 lecture =
        window.queue().addProbed(QStringLiteral("/home/user/视频/讲座录像.mp4"),
                                 {"03:10:00", "H264", "1280x720", "25.000", 11400, "MP4A"});
    choose(OUT_IPHONE);
    saved = save(window, folder, QStringLiteral("main-window-estimate.png")) && saved;
    for (const quint64 id : {trip, lecture})
        window.queue().remove(id);
    window.queue().remove(portrait);
    pickLimit(0);
    choose(OUT_MP4);

    if (arguments.size() > 2) {
        const QString statusFolder = QDir(QDir::currentPath()).absoluteFilePath(arguments[2]);
        QDir().mkpath(statusFolder);
        const quint64 failed = window.queue().addProbed(QStringLiteral("/home/user/视频/旅行.avi"),
                                                        {"00:03:12", "XVID", "640x480", "25.000"});
        window.queue().setOutcome(failed, FileOutcome::failedWith(FailureKind::ToolCrashed,
                                                                  QStringLiteral("mencoder: crashed")));
        const QString folderShown = QStringLiteral("/home/user/视频/Zepora-ZPX/2026-12-12");
        const struct {
            const char *name;
            QString text;
        } hints[] = {
            {"status-folder-failed.png", OutputDirFailedText(folderShown)},
            {"status-folder-not-opened.png", OutputDirNotOpenedText(folderShown)},
            {"status-tools-not-written.png",
             ToolsNotWrittenText(QStringLiteral("/home/user/.local/share/ZPX: No space left on device"))},
            {"status-thumbnail-failed.png",
             ThumbnailFailedText(QStringLiteral("/home/user/视频/旅行.avi"))},
        };
        for (const auto &hint : hints) {
            showStatus(window, hint.text);
            saved = save(window, statusFolder, QString::fromLatin1(hint.name)) && saved;
        }
        // A folder of videos added at once, as a drop or the command line gives it.
        QDir(home.path()).mkpath(QStringLiteral("videos/假期"));
        for (const char *name :
             {"videos/clip2.mp4", "videos/clip10.mp4", "videos/假期/海边.MOV", "videos/notes.txt"}) {
            QFile file(home.filePath(QString::fromUtf8(name)));
            file.open(QIODevice::WriteOnly);
        }
        window.queue().addAll({QFile::encodeName(home.filePath(QStringLiteral("videos")))});
        for (int spin = 0; spin < 100 && window.queue().isProbing(); ++spin)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        saved = save(window, statusFolder, QStringLiteral("status-folder-added.png")) && saved;
    }

    // A batch of three in progress, and the details of a file that failed in an earlier one.
    {
        const ProbeResult film{"00:03:12", "XVID", "640x480", "25.000", 192};
        const quint64 done = window.queue().addProbed(QStringLiteral("/home/user/视频/生日.avi"), film);
        const quint64 busy = window.queue().addProbed(QStringLiteral("/home/user/视频/婚礼.mpg"),
                                                      {"00:12:40", "MPEG2", "720x576", "25.000", 760});
        const quint64 next = window.queue().addProbed(QStringLiteral("/home/user/视频/毕业.mp4"),
                                                      {"00:05:02", "H264", "1280x720", "29.970", 302});
        window.queue().setOutcome(done, FileOutcome::convertedTo(
                                            QStringLiteral("/home/user/视频/Zepora-ZPX/生日.mp4")));
        window.queue().setStatus(busy, SourceStatus::Converting);
        window.queue().setProgress(busy, 42);
        const BatchProgress progress{42, 2, 3, 38, 412, 3.1};
        emit window.session().progressChanged(progress.filePercent);
        emit window.session().batchProgressed(progress);
        saved = save(window, folder, QStringLiteral("batch-in-progress.png")) && saved;
        // The same, the window made larger: the list takes the room.
        const QSize designed = window.size();
        window.resize(designed + QSize(420, 220));
        QApplication::processEvents();
        saved = save(window, folder, QStringLiteral("main-window-larger.png")) && saved;
        window.resize(designed);
        QApplication::processEvents();

        window.queue().setOutcome(
            busy,
            FileOutcome::failedWith(
                FailureKind::DamagedSource,
                QStringLiteral(
                    "mencoder: exit status 1\nCannot open demuxer.\n\n"
                    "$ /home/user/.local/share/ZPX/mencoder -noconfig all -demuxer lavf "
                    "\"/home/user/视频/婚礼.mpg\" -o \"/home/user/视频/Zepora-ZPX/2026-12-13/婚礼.avi\"\n"
                    "Playing /home/user/视频/婚礼.mpg.\n"
                    "[mpeg @ 0x55d0]Packet corrupt (stream = 0, dts = 40)\n"
                    "Cannot open demuxer.\n(exit status 1)")));
        if (QDialog *details = window.OnShowDetails(int(window.queue().indexOf(busy)))) {
            QApplication::processEvents();
            saved =
                details->grab().save(QDir(folder).filePath(QStringLiteral("failed-details.png"))) && saved;
            details->close();
        }
        for (const quint64 id : {done, busy, next})
            window.queue().remove(id);
        emit window.session().progressChanged(0);
    }

    // A batch's end: a file converted, one converted with a warning (its source a download cut
    // short), one failed; the summary in the status line, and the warned file's details.
    {
        const quint64 done = window.queue().addProbed(QStringLiteral("/home/user/视频/生日.avi"),
                                                      {"00:03:12", "XVID", "640x480", "25.000", 192});
        const quint64 warned =
            window.queue().addProbed(QStringLiteral("/home/user/下载/演唱会.mp4"),
                                     {"00:46:54", "H264", "1280x720", "25.000", 2814.2});
        const quint64 failed = window.queue().addProbed(QStringLiteral("/home/user/视频/婚礼.mpg"),
                                                        {"00:12:40", "MPEG2", "720x576", "25.000", 760});
        window.queue().setOutcome(done, FileOutcome::convertedTo(
                                            QStringLiteral("/home/user/视频/Zepora-ZPX/生日.mp4")));
        FileOutcome cut =
            FileOutcome::convertedTo(QStringLiteral("/home/user/视频/Zepora-ZPX/2026-12-13/演唱会.avi"));
        cut.kind = OutcomeKind::ConvertedWithWarning;
        cut.warning = {WarningKind::IncompleteSource, 1123.6, 2814.2};
        cut.details = QStringLiteral(
            "the source is cut short (index-past-end): the source holds: picture 1123.6 s, sound 1123.5 s "
            "of the 2814.2 s claimed\n\n"
            "$ /home/user/.local/share/ZPX/mp4creator -measure \"/home/user/下载/演唱会.mp4\"\n"
            "ID_SOURCE_LENGTH=2814.200\nID_SOURCE_VIDEO_LENGTH=2814.200\nID_SOURCE_VIDEO_HELD=1123.600\n"
            "ID_SOURCE_VIDEO_PACKETS=28090\nID_SOURCE_AUDIO_LENGTH=2814.187\nID_SOURCE_AUDIO_HELD=1123.520\n"
            "ID_SOURCE_AUDIO_PACKETS=48390\nID_SOURCE_END=index-past-end\n(exit status 0)");
        window.queue().setOutcome(warned, cut);
        window.queue().setOutcome(failed, FileOutcome::failedWith(FailureKind::ToolCrashed,
                                                                  QStringLiteral("mencoder: crashed")));
        showStatus(window, SummaryText({false, 1, 1, 1}));
        saved = save(window, folder, QStringLiteral("batch-with-warning.png")) && saved;
        if (QDialog *details = window.OnShowDetails(int(window.queue().indexOf(warned)))) {
            QApplication::processEvents();
            saved =
                details->grab().save(QDir(folder).filePath(QStringLiteral("warned-details.png"))) && saved;
            details->close();
        }
        for (const quint64 id : {done, warned, failed})
            window.queue().remove(id);
    }

    // The list's right-click menu, over a converted row.
    const quint64 converted = window.queue().addProbed(QStringLiteral("/home/user/视频/旅行.mp4"),
                                                       {"00:03:12", "H264", "1280x720", "29.970", 192});
    window.queue().setOutcome(converted, FileOutcome::convertedTo(home.path())); // an output that exists
    QMenu *menu = window.rowMenu(0, &window);
    menu->popup(window.mapToGlobal(QPoint(200, 200)));
    QApplication::processEvents();
    saved = menu->grab().save(QDir(folder).filePath(QStringLiteral("list-menu.png"))) && saved;
    menu->close();
    window.queue().remove(converted);

    // A row's part: the dialog over a clip of the test pattern, its picture at the part's start made
    // by the system's second encoder, and the row that shows the part.
    {
        const QString clip = home.filePath(QStringLiteral("海边.mp4"));
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-nostdin", "-v",        "error", "-y",
                           "-f",       "lavfi",     "-i",    "testsrc2=size=640x360:rate=25",
                           "-f",       "lavfi",     "-i",    "sine",
                           "-t",       "42",        "-c:v",  "libx264",
                           "-preset",  "ultrafast", "-c:a",  "aac",
                           clip});
        const quint64 id = window.queue().addProbed(clip, {"00:00:42", "H264", "640x360", "25.000", 42});
        window.queue().setPart(id, {12.5, 20});
        auto *rows = qobject_cast<QAbstractItemView *>(window.control(1004));
        rows->selectionModel()->setCurrentIndex(rows->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect);
        saved = save(window, folder, QStringLiteral("main-window-part.png")) && saved;
        CPartDlg part(*window.queue().find(id), QStringLiteral("/usr/bin/"), &window);
        QEventLoop shown;
        QObject::connect(&part, &CPartDlg::pictureShown, &shown, &QEventLoop::quit);
        QTimer::singleShot(20000, &shown, &QEventLoop::quit);
        shown.exec();
        saved = save(part, folder, QStringLiteral("part-dialog.png")) && saved;
        part.close();
        window.queue().remove(id);
    }

    CSettingsDlg settings(nullptr, [](const QString &, const QString &) {});
    saved = save(settings, folder, QStringLiteral("settings-dialog.png")) && saved;

    CHelpDlg help(nullptr, [](const QUrl &) { return true; });
    saved = save(help, folder, QStringLiteral("help-dialog.png")) && saved;
    // A desktop without a browser: the page in the program's own viewer.
    CHelpDlg noBrowser(nullptr, [](const QUrl &) { return false; });
    noBrowser.OnHelpPage();
    if (auto *viewer = noBrowser.findChild<QDialog *>(QStringLiteral("pageViewer"))) {
        QApplication::processEvents();
        saved = viewer->grab().save(QDir(folder).filePath(QStringLiteral("help-viewer.png"))) && saved;
        viewer->close();
    }

    CShutdownDlg countdown([] {}, {});
    for (int step = 0; step < 12; ++step)
        countdown.OnTimer();
    saved = save(countdown, folder, QStringLiteral("shutdown-countdown.png")) && saved;
    return saved ? 0 : 1;
}
