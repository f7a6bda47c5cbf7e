#pragma once

#include <QString>

#include <vector>

class FileJob;
struct JobDecision;

// The disk a file's job is judged and carried out on: the job reads it, the batch changes it as the
// job decides (SettleDiskChanges). The batch gives the real one; a test gives a table.
class JobFiles {
public:
    virtual ~JobFiles() = default;
    // A regular file that holds at least one byte.
    virtual bool holdsSomething(const QString &path) const;
    virtual qint64 size(const QString &path) const;
    // Bytes an unprivileged write may still use on the folder's volume; -1 when unknown.
    virtual qint64 bytesLeftForWriting(const QString &folder) const;
    // Renames `from` over `to`; the reason when it could not.
    virtual QString replace(const QString &from, const QString &to) const;
    // Makes a named pipe at a free name (MakeNamedPipe); the reason when it could not.
    virtual QString makePipe(const QString &path) const;
};

// A file that takes another name. One that cannot keeps its name; `removeIfRefused` then goes
// (the reserved empty file it was to take the place of).
struct FileRename {
    QString from;
    QString to;
    QString removeIfRefused = {};
};

// What could not be done of the disk changes a job waited for: the path and the reason.
struct DiskRefusal {
    QString path;
    QString reason;
    bool refused() const { return !reason.isEmpty(); }
};

// Carries out what `decision` waits for on the disk (its pipes, then its renames, through `files`),
// tells the job how it went, and does so again for what the job decides then: the decision
// returned waits for nothing.
JobDecision SettleDiskChanges(FileJob &job, JobDecision decision, const JobFiles &files);
