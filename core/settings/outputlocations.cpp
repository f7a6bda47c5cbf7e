#include "settings/outputlocations.h"

#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Any entry whose name matches, of any kind: a folder, a device, a link whose target is gone.
bool anyEntryMatches(const QDir &dir, const QString &pattern)
{
    return !dir.entryList({pattern},
                          QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

bool baseIsTaken(const QDir &dir, const QString &base)
{
    return anyEntryMatches(dir, base + QStringLiteral(".*"));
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
        for (int number = 0;; ++number) {
            const QString stem = QLatin1String(kNumberedPrefix) + QString::asprintf("%05d", number);
            if (!anyEntryMatches(folder, stem + QLatin1Char('*')))
                return dir + stem + QLatin1String(kNumberedExtension);
        }
    }
    const QString timeName = QString::asprintf("%02d-%02d-%02d", now.hour(), now.minute(), now.second());
    QString base = timeName;
    for (int suffix = 2; baseIsTaken(folder, base); ++suffix)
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
