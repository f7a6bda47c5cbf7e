/*
 * Stores the program's settings through QSettings and reads them back. No value is kept here
 * between calls: each read or write goes through OpenSettings, and writers sync before they return
 * instead of leaving the file to be written later. Readers turn a missing or unusable value into a
 * default.
 */
#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

// Where the settings go when the real file cannot be used: a new, empty file of this process's own
// at every opening, so that every value reads as missing and nothing written is read back.
QString scratchSettingsFile()
{
    // Static, so the folder lasts as long as the process; a local one would be deleted before
    // QSettings opened its file.
    static QTemporaryDir scratch;
    static int opened = 0;
    return scratch.filePath(QStringLiteral("ZPX-%1.conf").arg(++opened));
}

} // namespace

QString SettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ZPX.conf");
}

std::unique_ptr<QSettings> OpenSettings()
{
    // A pipe (or a device) in the file's place would block the first read forever.
    const QFileInfo file(SettingsFilePath());
    if (file.exists() && !file.isFile()) {
        // std::exchange hands back the old flag, so the warning appears once, however many reads
        // and writes come through here.
        static bool warned = false;
        if (!std::exchange(warned, true))
            qWarning("zepora: %s is not a regular file; the settings are taken as missing",
                     qPrintable(file.filePath()));
        return std::make_unique<QSettings>(scratchSettingsFile(), QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("ZPX"));
}

QString ReadUsableRoot()
{
    const QString root = OpenSettings()->value(QLatin1String(kPathValue)).toString();
    return !root.isEmpty() && QFileInfo(root).isDir() ? root : QString();
}

bool ReadSwitch(const char *name)
{
    bool isNumber = false;
    // An INI file gives values back as text: "1" converts and counts as on, while "true" does not
    // convert and "2" is another number, so both are off.
    const int value = OpenSettings()->value(QLatin1String(name)).toInt(&isNumber);
    return isNumber && value == 1;
}

void WriteSettings(const QString &root, bool multiCore, bool autoShutdown)
{
    const auto settings = OpenSettings();
    settings->setValue(QLatin1String(kPathValue), root);
    settings->setValue(QLatin1String(kMultiCoreValue), multiCore ? 1 : 0);
    settings->setValue(QLatin1String(kAutoShutdownValue), autoShutdown ? 1 : 0);
    settings->sync();
}

bool ReadNamingBySource() { return ReadSwitch(kNamingValue); }

void WriteNamingBySource(bool bySource) { WriteSwitch(kNamingValue, bySource); }

// At least 1, since std::clamp needs an upper bound no lower than its lower one.
int MaxFilesAtOnce() { return std::max(QThread::idealThreadCount(), 1); }

int ReadFilesAtOnce()
{
    bool isNumber = false;
    const int value = OpenSettings()->value(QLatin1String(kFilesAtOnceValue)).toInt(&isNumber);
    // Clamped on reading too, as the file can be edited by hand: with 8 processors, 20 gives 8 and
    // -3 gives 1.
    return isNumber ? std::clamp(value, 1, MaxFilesAtOnce()) : 1;
}

void WriteFilesAtOnce(int files)
{
    const auto settings = OpenSettings();
    settings->setValue(QLatin1String(kFilesAtOnceValue), std::clamp(files, 1, MaxFilesAtOnce()));
    settings->sync();
}

PictureFit ReadPictureFit()
{
    const QString name = OpenSettings()->value(QLatin1String(kPictureFitValue)).toString();
    return PictureFitFromName(name).value_or(PictureFit::Bars);
}

void WritePictureFit(PictureFit fit)
{
    const auto settings = OpenSettings();
    settings->setValue(QLatin1String(kPictureFitValue), PictureFitName(fit));
    settings->sync();
}

void WriteSwitch(const char *name, bool on)
{
    const auto settings = OpenSettings();
    settings->setValue(QLatin1String(name), on ? 1 : 0);
    settings->sync();
}
