// Draws the program's windows into PNG files, for the README and for looking at the layout:
//   zepora-screenshots FOLDER
#include "window/convertdlg.h"
#include "window/helpdlg.h"
#include "dialogs/settingsdlg.h"
#include "settings/settingsstore.h"
#include "dialogs/shutdowndlg.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

bool save(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    QApplication::processEvents();
    return window.grab().save(QDir(folder).filePath(name));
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
    const QString folder =
        QDir(QDir::currentPath())
            .absoluteFilePath(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QDir().mkpath(folder);
    WriteSettings(QDir::homePath(), false, true);

    bool saved = true;
    CConvertDlg window(home.filePath(QStringLiteral("tools")));
    window.OnInitDialog({});
    saved = save(window, folder, QStringLiteral("main-window.png")) && saved;

    CSettingsDlg settings(nullptr, [](const QString &, const QString &) {});
    saved = save(settings, folder, QStringLiteral("settings-dialog.png")) && saved;

    CHelpDlg help(nullptr, [](const QUrl &) {});
    saved = save(help, folder, QStringLiteral("help-dialog.png")) && saved;

    CShutdownDlg countdown([] {}, {});
    for (int step = 0; step < 12; ++step)
        countdown.OnTimer();
    saved = save(countdown, folder, QStringLiteral("shutdown-countdown.png")) && saved;
    return saved ? 0 : 1;
}
