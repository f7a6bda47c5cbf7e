/*
 * Turns the list of source files and the chosen output settings into a JSON text and back, and
 * keeps that text on disk. Saving runs from QueueToJson, which builds one object per entry, to
 * SaveQueueFile, which swaps the finished text into place. Loading runs the other way:
 * LoadQueueFile reads the file and QueueFromJson rebuilds the entries, handing over a result only
 * when the whole text was accepted. Inside an entry the reader is lenient and falls back to
 * defaults, while a wrong outer structure refuses the whole list. A key written by entryObject
 * must keep the same spelling in entryOf, or its value is silently lost on loading.
 */
#include "queue/queuefile.h"

#include "language/outcometext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace {

// QueueFromJson accepts this number and no other, so raising it makes LoadQueueFile treat every
// list saved before as damaged and move it aside.
constexpr int kVersion = 1;

struct StatusName {
    SourceStatus status;
    const char *name;
};

// The status names of the file. A file converted with a warning is "done", as an earlier version
// knows it; the warning kept beside it tells this one.
constexpr StatusName kStatusNames[] = {
    {SourceStatus::Waiting, "waiting"},
    {SourceStatus::Converting, "converting"},
    {SourceStatus::Done, "done"},
    {SourceStatus::Failed, "failed"},
    {SourceStatus::Stopped, "stopped"},
    {SourceStatus::Missing, "missing"},
    {SourceStatus::DoneWithWarning, "done"},
};
// Compares counts only, and relies on DoneWithWarning being the last status. A status added after
// it goes unnoticed here unless this line is changed too.
static_assert(std::size(kStatusNames) == size_t(SourceStatus::DoneWithWarning) + 1, "one name per status");

// The lookup result is dereferenced without a check, so each status that can be passed in needs
// its row in kStatusNames.
QString statusName(SourceStatus status)
{
    // A conversion the program did not see to its end is to be done again.
    const SourceStatus kept = status == SourceStatus::Converting ? SourceStatus::Waiting : status;
    return QLatin1String(std::ranges::find(kStatusNames, kept, &StatusName::status)->name);
}

// "done" stands in two rows and the search stops at the first, so the name alone gives Done; a
// kept warning then raises it to DoneWithWarning. An unknown or absent name becomes Waiting, as
// does "converting", so the file is simply converted again.
SourceStatus statusOf(const QString &name, const FileWarning &warning)
{
    const auto *found = std::ranges::find_if(kStatusNames, [&name](const StatusName &known) {
        return name == QLatin1String(known.name);
    });
    const SourceStatus status = found == std::end(kStatusNames) ? SourceStatus::Waiting : found->status;
    if (status == SourceStatus::Done && warning.warned())
        return SourceStatus::DoneWithWarning;
    return status == SourceStatus::Converting ? SourceStatus::Waiting : status;
}

QJsonObject warningObject(const FileWarning &warning)
{
    return {{QStringLiteral("kind"), WarningKindName(warning.kind)},
            {QStringLiteral("heldSeconds"), warning.heldSeconds},
            {QStringLiteral("claimedSeconds"), warning.claimedSeconds}};
}

// An entry without a warning arrives here as an empty object and comes out with kind None and -1
// for both lengths, as does an unknown kind apart from its lengths.
FileWarning warningOf(const QJsonObject &object)
{
    FileWarning warning;
    warning.kind =
        WarningKindFromName(object.value(QStringLiteral("kind")).toString()).value_or(WarningKind::None);
    warning.heldSeconds = object.value(QStringLiteral("heldSeconds")).toDouble(-1);
    warning.claimedSeconds = object.value(QStringLiteral("claimedSeconds")).toDouble(-1);
    return warning;
}

QJsonObject entryObject(const SourceEntry &entry)
{
    QJsonObject file{
        {QStringLiteral("path"), entry.shownPath},
        {QStringLiteral("listedAt"), entry.listedAt},
        {QStringLiteral("duration"), entry.details.duration},
        {QStringLiteral("codec"), entry.details.codec},
        {QStringLiteral("frameSize"), entry.details.frameSize},
        {QStringLiteral("frameRate"), entry.details.frameRate},
        {QStringLiteral("container"), entry.details.container},
        {QStringLiteral("rotation"), entry.details.rotation},
        {QStringLiteral("videoStream"), entry.details.videoStream},
        {QStringLiteral("needsAverageRate"), entry.details.needsAverageRate},
        {QStringLiteral("seconds"), entry.details.seconds},
        {QStringLiteral("audioFormat"), entry.details.audioFormat},
        {QStringLiteral("status"), statusName(entry.status)},
        {QStringLiteral("failure"), FailureKindName(entry.failure)},
        // Its words as well, for a version that knows no kinds.
        {QStringLiteral("reason"), FailureSourceText(entry.failure)},
        {QStringLiteral("details"), entry.failureDetails},
        {QStringLiteral("outputFile"), entry.outputFile},
        {QStringLiteral("convertedWith"), entry.convertedWith},
        {QStringLiteral("sourceBytes"), entry.sourceBytes},
        {QStringLiteral("sourceModifiedMs"), entry.sourceModifiedMs},
    };
    // A native path is raw bytes that need not be valid text, which a JSON string could not carry
    // unchanged. Base64 is plain ASCII, so the bytes come back exactly.
    if (!entry.nativePath.isEmpty())
        file.insert(QStringLiteral("nativePath"), QString::fromLatin1(entry.nativePath.toBase64()));
    if (entry.warning.warned())
        file.insert(QStringLiteral("warning"), warningObject(entry.warning));
    // The optional objects are left out when they say nothing; entryOf reads an absent one as its
    // default.
    if (!entry.part.isWhole())
        file.insert(QStringLiteral("part"), QJsonObject{{QStringLiteral("from"), entry.part.from},
                                                        {QStringLiteral("to"), entry.part.to}});
    if (entry.sizeFit.known())
        file.insert(QStringLiteral("sizeFit"),
                    QJsonObject{{QStringLiteral("limitBytes"), entry.sizeFit.limitBytes},
                                {QStringLiteral("longestSeconds"), entry.sizeFit.longestSeconds},
                                {QStringLiteral("leastBytes"), entry.sizeFit.leastBytes}});
    return file;
}

// Cannot fail: a key that is absent or of the wrong type takes the default given at its line. The
// one thing an entry must have, a path, is checked by QueueFromJson before the call.
SourceEntry entryOf(const QJsonObject &file)
{
    SourceEntry entry;
    entry.shownPath = file.value(QStringLiteral("path")).toString();
    entry.nativePath =
        QByteArray::fromBase64(file.value(QStringLiteral("nativePath")).toString().toLatin1());
    entry.path = entry.shownPath;
    entry.listedAt = file.value(QStringLiteral("listedAt")).toInt(-1);
    entry.details.duration = file.value(QStringLiteral("duration")).toString();
    entry.details.codec = file.value(QStringLiteral("codec")).toString();
    entry.details.frameSize = file.value(QStringLiteral("frameSize")).toString();
    entry.details.frameRate = file.value(QStringLiteral("frameRate")).toString();
    entry.details.container = file.value(QStringLiteral("container")).toString();
    entry.details.rotation = file.value(QStringLiteral("rotation")).toInt();
    // A negative stream number from an edited file becomes 0, the first picture stream.
    entry.details.videoStream = std::max(0, file.value(QStringLiteral("videoStream")).toInt());
    entry.details.needsAverageRate = file.value(QStringLiteral("needsAverageRate")).toBool();
    entry.details.seconds = file.value(QStringLiteral("seconds")).toDouble(-1);
    entry.details.audioFormat = file.value(QStringLiteral("audioFormat")).toString();
    entry.warning = warningOf(file.value(QStringLiteral("warning")).toObject());
    // The warning must be read before this line, since statusOf needs it to tell Done from
    // DoneWithWarning.
    entry.status = statusOf(file.value(QStringLiteral("status")).toString(), entry.warning);
    // A warning kept beside any other status, such as "failed", is dropped, so an entry carries
    // one only with DoneWithWarning.
    if (entry.status != SourceStatus::DoneWithWarning)
        entry.warning = {};
    // A list kept before failures had kinds has the reason's words only.
    const std::optional<FailureKind> failure =
        file.contains(QStringLiteral("failure"))
            ? FailureKindFromName(file.value(QStringLiteral("failure")).toString())
            : FailureKindOfKeptReason(file.value(QStringLiteral("reason")).toString());
    // A kind or reason this program does not recognise still counts as a failure of the tool,
    // rather than making the list unreadable.
    entry.failure = failure.value_or(FailureKind::ToolFailed);
    if (entry.failure == FailureKind::SizeLimitTooSmall) {
        const QJsonObject fit = file.value(QStringLiteral("sizeFit")).toObject();
        entry.sizeFit = {std::max<qint64>(0, fit.value(QStringLiteral("limitBytes")).toInteger()),
                         std::max(0.0, fit.value(QStringLiteral("longestSeconds")).toDouble()),
                         std::max<qint64>(0, fit.value(QStringLiteral("leastBytes")).toInteger())};
    }
    entry.failureDetails = file.value(QStringLiteral("details")).toString();
    entry.outputFile = file.value(QStringLiteral("outputFile")).toString();
    entry.convertedWith = file.value(QStringLiteral("convertedWith")).toString();
    entry.sourceBytes = file.value(QStringLiteral("sourceBytes")).toInteger(-1);
    entry.sourceModifiedMs = file.value(QStringLiteral("sourceModifiedMs")).toInteger(0);
    const QJsonObject part = file.value(QStringLiteral("part")).toObject();
    // A negative start is raised to 0 and an absent end reads as -1. For example, from -3 to 10 is
    // tried as 0 to 10. If ProblemOf objects to the result, the entry keeps its default part.
    const ClipPart kept{std::max(0.0, part.value(QStringLiteral("from")).toDouble(0)),
                        part.value(QStringLiteral("to")).toDouble(-1)};
    if (ProblemOf(kept) == PartProblem::None)
        entry.part = kept;
    return entry;
}

} // namespace

QString QueueFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("ZPX/queue.json"));
}

// Each entry needs a non-empty shownPath: a single one without it would make QueueFromJson refuse
// the whole text later.
QByteArray QueueToJson(const SourceQueue &queue, const QueueChoice &choice)
{
    QJsonArray files;
    for (const SourceEntry &entry : queue.entries())
        files.append(entryObject(entry));
    const QJsonObject root{
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("choice"), QJsonObject{{QStringLiteral("type"), choice.type},
                                               {QStringLiteral("frameSize"), choice.frameSize},
                                               {QStringLiteral("bitrate"), choice.bitrate},
                                               {QStringLiteral("frameRate"), choice.frameRate},
                                               {QStringLiteral("maxBytes"), choice.maxBytes}}},
        {QStringLiteral("files"), files},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// All or nothing: the list is gathered in a local value and moved into kept at the very end, so on
// false the caller's kept is unchanged.
bool QueueFromJson(const QByteArray &json, KeptQueue &kept)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    // An absent version reads as 0 and is refused like a wrong one. An empty files array is
    // accepted and gives an empty list.
    if (root.value(QStringLiteral("version")).toInt() != kVersion ||
        !root.value(QStringLiteral("files")).isArray())
        return false;
    KeptQueue read;
    const QJsonArray files = root.value(QStringLiteral("files")).toArray();
    for (const QJsonValueConstRef value : files) {
        if (!value.isObject() || value.toObject().value(QStringLiteral("path")).toString().isEmpty())
            return false;
        read.files.push_back(entryOf(value.toObject()));
    }
    const QJsonObject choice = root.value(QStringLiteral("choice")).toObject();
    // An absent choice gives empty texts and a limit of 0 without refusing the list. The texts are
    // not checked against the output types here, so the caller cannot assume they name a known
    // one.
    read.choice = {choice.value(QStringLiteral("type")).toString(),
                   choice.value(QStringLiteral("frameSize")).toString(),
                   choice.value(QStringLiteral("bitrate")).toString(),
                   choice.value(QStringLiteral("frameRate")).toString(),
                   std::max<qint64>(0, choice.value(QStringLiteral("maxBytes")).toInteger())};
    kept = std::move(read);
    return true;
}

// Replaces the list in one step: the text goes to a temporary file beside the target, then takes
// its name. Being in the same directory keeps the rename within one file system, and a reader
// finds either the old list or the new one, not half of each.
bool SaveQueueFile(const QString &path, const QByteArray &json, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Not QSaveFile: it writes through a link to the link's target.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    // The order matters: flush hands Qt's buffer to the system and fsync pushes it to the disk,
    // both before the rename, so that a crash does not leave the final name on an incomplete file.
    // A short write counts as a failure too.
    if (!file.open() || file.write(json) != json.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        if (error)
            *error = file.errorString();
        return false;
    }
    std::error_code renamed;
    // This rename replaces an existing target, which QFile::rename refuses to do.
    std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(),
                            QFile::encodeName(path).toStdString(), renamed);
    if (renamed) {
        if (error)
            *error = QString::fromStdString(renamed.message());
        return false;
    }
    // Up to here each early return lets the destructor delete the temporary file. After the rename
    // that name is no longer this file's, so nothing is left to remove.
    file.setAutoRemove(false);
    return true;
}

QueueFileState LoadQueueFile(const QString &path, KeptQueue &kept, QString *movedTo)
{
    QFile file(path);
    if (!file.exists())
        return QueueFileState::Missing;
    // A directory or device under this name is neither read nor moved aside.
    if (!QFileInfo(path).isFile()) {
        qWarning("zepora: %s is not a regular file; the list is taken as missing", qPrintable(path));
        return QueueFileState::Missing;
    }
    // A list far larger than any a person makes is not one this program wrote.
    constexpr qint64 kLargestList = qint64(64) * 1024 * 1024;
    // The size is tested first, so an oversized file is not read into memory; one of exactly
    // 67108864 bytes still is. A file that cannot be opened goes the same way as one that cannot
    // be parsed, and kept stays as it was.
    if (file.size() <= kLargestList && file.open(QIODevice::ReadOnly) &&
        QueueFromJson(file.readAll(), kept))
        return QueueFileState::Read;
    file.close();
    const QString aside = path + QStringLiteral(".damaged");
    // QFile::rename does not overwrite, so an earlier copy has to go first; only the latest
    // damaged list is kept.
    QFile::remove(aside);
    QFile::rename(path, aside);
    if (movedTo)
        *movedTo = aside;
    return QueueFileState::Damaged;
}
