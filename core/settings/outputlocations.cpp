#include "settings/outputlocations.h"

#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <iterator>

namespace {

constexpr char kProductFolderName[] = "Zepora-ZPX";
constexpr char kNumberedPrefix[] = "M4V";
constexpr char kNumberedExtension[] = ".mp4";
constexpr int kReserveAttempts = 1000;

// The file the encoder writes, by type in OutputType order.
constexpr const char *kExtensions[] = {".mpg", ".avi", ".rm",  ".avi", ".avi",
                                       ".flv", ".mp4", ".avi", ".avi", ".avi"};
static_assert(std::size(kExtensions) == kOutputTypeCount, "one extension per output type");

// The names of the folder's entries that begin with `prefix`, of any kind: a folder, a device, a
// link whose target is gone. The folder is read once for all the names a choice weighs.
QSet<QString> namesStartingWith(const QDir &dir, const QString &prefix, qsizetype keep)
{
    QSet<QString> names;
    const QStringList entries = dir.entryList(
        {prefix + QLatin1Char('*')}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        names.insert(keep < 0 ? entry.section(QLatin1Char('.'), 0, 0) : entry.left(keep));
    return names;
}

} // namespace

QString ProductFolder(const QString &root)
{
    const QString separator = root.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return root + separator + QLatin1String(kProductFolderName);
}

QString OutputDirFor(const QString &root, const QDate &date)
{
    return ProductFolder(root) + QLatin1Char('/') +
           QString::asprintf("%d-%02d-%02d", date.year(), date.month(), date.day()) + QLatin1Char('/');
}

QString GetOutputDir() { return OutputDirFor(ReadUsableRoot(), QDate::currentDate()); }

bool PrepareOutputDir() { return QDir().mkpath(GetOutputDir()); }

QString OutputExtension(OutputType type) { return QString::fromLatin1(kExtensions[type]); }

QString GetOutputFileName(const QString &dir, OutputType type, const QTime &now)
{
    const QDir folder(dir);
    if (type == OUT_PSP) {
        // The PSP's files of one number share its stem: M4V00001.mp4, M4V00001.THM and the AAC
        // step's M4V00001-aac.mp4. A number is free only when nothing at all starts with it.
        const QString prefix = QLatin1String(kNumberedPrefix);
        const QSet<QString> taken = namesStartingWith(folder, prefix, prefix.size() + 5);
        for (int number = 0;; ++number) {
            const QString stem = prefix + QString::asprintf("%05d", number);
            if (!taken.contains(stem))
                return dir + stem + QLatin1String(kNumberedExtension);
        }
    }
    // A name is taken when anything is called it, whatever follows its first dot.
    const QString timeName = QString::asprintf("%02d-%02d-%02d", now.hour(), now.minute(), now.second());
    const QSet<QString> taken = namesStartingWith(folder, timeName, -1);
    QString base = timeName;
    for (int suffix = 2; taken.contains(base); ++suffix)
        base = timeName + QStringLiteral("-%1").arg(suffix);
    return dir + base + OutputExtension(type);
}

QString ReserveOutputFile(const QString &dir, OutputType type, const QTime &now, QString *error)
{
    // Another conversion (a second zepora-cli, or the window beside it) may pick the same name in
    // the same second: whoever creates the file first has it, the other takes the next name.
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
        QString path = GetOutputFileName(dir, type, now);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path)) {
            if (error)
                *error = QStringLiteral("could not create %1: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString());
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("could not find a free name in %1").arg(QDir::toNativeSeparators(dir));
    return {};
}
