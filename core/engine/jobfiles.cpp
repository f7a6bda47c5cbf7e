/*
 * Does the disk work a conversion job asks for and reports back to it. SettleDiskChanges
 * alternates between the two: it carries out one decision through JobFiles, and the job's answer
 * is the next decision, until one waits for nothing.
 */
#include "engine/jobfiles.h"

#include "engine/filejob.h"
#include "engine/outputcheck.h"
#include "platform/diskspace.h"
#include "platform/namedpipe.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

bool JobFiles::holdsSomething(const QString &path) const
{
    const QFileInfo file(path);
    return file.isFile() && file.size() > 0;
}

qint64 JobFiles::size(const QString &path) const { return QFileInfo(path).size(); }

qint64 JobFiles::bytesLeftForWriting(const QString &folder) const { return BytesLeftForWriting(folder); }

QString JobFiles::replace(const QString &from, const QString &to) const
{
    std::error_code error;
    // The overload with an error code reports a failure, such as a rename across volumes, without
    // throwing.
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                            error);
    return error ? QString::fromStdString(error.message()) : QString();
}

QString JobFiles::makePipe(const QString &path) const { return MakeNamedPipe(path); }

JobDecision SettleDiskChanges(FileJob &job, JobDecision decision, const JobFiles &files)
{
    while (!decision.makePipes.isEmpty() || !decision.awaitedRenames.empty()) {
        DiskRefusal refusal;
        // The first pipe that fails ends the round: later pipes and all its renames are skipped.
        for (const QString &pipe : std::as_const(decision.makePipes))
            if (refusal = {pipe, files.makePipe(pipe)}; refusal.refused())
                break;
        for (const FileRename &rename : decision.awaitedRenames) {
            if (refusal.refused())
                break;
            // The path is set even on success; only a reason makes it a refusal.
            refusal = {rename.to, files.replace(rename.from, rename.to)};
        }
        decision = job.diskChangesDone(refusal);
    }
    return decision;
}
