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

// A base is taken for an output of `extension` by an entry of that very name, or by a work name
// of the base (".BASE.part", with or without an extension): a run in progress writes those, and an
// entry there of anyone's must never be written over, nor renamed into an output. An entry of the
// base with another extension (clip1.avi for clip1.mp4) leaves it free.
bool baseIsTaken(const QStringList &names, const QString &base, const QString &extension)
{
    const QString work = QLatin1Char('.') + base + QStringLiteral(".part");
    return std::ranges::any_of(names, [&](const QString &name) {
        return name == base + extension ||
               (name.startsWith(work) &&
                (name.size() == work.size() || name[work.size()] == QLatin1Char('.')));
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

QString FinalExtension(OutputType type)
{
    const OutputProfile &profile = ProfileOf(type);
    if (profile.mp4Mux)
        return QStringLiteral(".mp4");
    if (profile.threeGpPass)
        return QStringLiteral(".3gp");
    return OutputExtension(type);
}

QString EncoderNameOf(const QString &reserved, OutputType type)
{
    const QString final = FinalExtension(type);
    return reserved.endsWith(final) ? reserved.chopped(final.size()) + OutputExtension(type) : reserved;
}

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
    // Hidden work names begin with a ".": the names are read with it and without.
    const QStringList names =
        namesStartingWith(folder, wanted) + namesStartingWith(folder, QLatin1Char('.') + wanted);
    QString base = wanted;
    for (int suffix = 2; baseIsTaken(names, base, FinalExtension(type)); ++suffix)
        base = wanted + QStringLiteral("-%1").arg(suffix);
    return dir + base + OutputExtension(type);
}

QString ReserveOutputFile(const QString &dir, OutputType type, const QTime &now, QString *error,
                          const QString &source)
{
    // Another conversion (a second zepora-cli, or the window beside it) may pick the same name in
    // the same second: whoever creates the file first has it, the other takes the next name.
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
        const QString named = GetOutputFileName(dir, type, now, source);
        QString path = named.chopped(OutputExtension(type).size()) + FinalExtension(type);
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
