#include "settings/outputlocations.h"

#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr char kProductFolderName[] = "Zepora-ZPX";
constexpr char kNumberedPrefix[] = "M4V";
constexpr int kReserveAttempts = 1000;

// The names of the folder's entries that begin with `prefix`, of any kind: a folder, a device, a
// link whose target is gone. The folder is read once for all the names a choice weighs. The prefix
// is compared as text: a name filter would take the "[" of "clip[1]" as a pattern and miss the
// file of that very name.
QStringList namesStartingWith(const QDir &dir, const QString &prefix)
{
    QStringList names =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeIf([&prefix](const QString &name) { return !name.startsWith(prefix); });
    return names;
}

// A base is taken by an entry of exactly that name, or of that name and an extension.
bool baseIsTaken(const QStringList &names, const QString &base)
{
    return std::ranges::any_of(names, [&base](const QString &name) {
        return name.startsWith(base) &&
               (name.size() == base.size() || name[base.size()] == QLatin1Char('.'));
    });
}

// The source's name without its last extension, control characters made "_", cut at a whole
// character to the longest base.
QString sourceBase(const QString &source)
{
    QString base = QFileInfo(source).completeBaseName();
    if (base.isEmpty())
        base = QFileInfo(source).fileName();
    for (QChar &c : base)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    while (base.toUtf8().size() > kLongestSourceBase)
        base.chop(base.back().isLowSurrogate() ? 2 : 1);
    return base;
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

QString OutputExtension(OutputType type) { return QString::fromLatin1(ProfileOf(type).encoderExtension); }

QString GetOutputFileName(const QString &dir, OutputType type, const QTime &now, const QString &source)
{
    const QDir folder(dir);
    if (ProfileOf(type).naming == OutputNaming::NumberedM4V) {
        // The PSP's files of one number share its stem: M4V00001.mp4, M4V00001.THM and the AAC
        // step's M4V00001-aac.mp4. A number is free only when nothing at all starts with it.
        const QString prefix = QLatin1String(kNumberedPrefix);
        const QStringList names = namesStartingWith(folder, prefix);
        for (int number = 0;; ++number) {
            const QString stem = prefix + QString::asprintf("%05d", number);
            if (std::ranges::none_of(names, [&stem](const QString &name) { return name.startsWith(stem); }))
                return dir + stem + OutputExtension(type);
        }
    }
    const QString wanted =
        source.isEmpty() ? QString::asprintf("%02d-%02d-%02d", now.hour(), now.minute(), now.second())
                         : sourceBase(source);
    const QStringList names = namesStartingWith(folder, wanted);
    QString base = wanted;
    for (int suffix = 2; baseIsTaken(names, base); ++suffix)
        base = wanted + QStringLiteral("-%1").arg(suffix);
    return dir + base + OutputExtension(type);
}

QString ReserveOutputFile(const QString &dir, OutputType type, const QTime &now, QString *error,
                          const QString &source)
{
    // Another conversion (a second zepora-cli, or the window beside it) may pick the same name in
    // the same second: whoever creates the file first has it, the other takes the next name.
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
        QString path = GetOutputFileName(dir, type, now, source);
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
