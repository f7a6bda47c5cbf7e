#pragma once

#include "platform/filelock.h"

#include <QString>
#include <QStringList>

#include <map>

// What the files converting now would leave behind should the program die without tidying up (a
// SIGKILL, a power cut): for each file a record in a private folder, with every path its plan
// writes, made before its first tool starts and removed once the file has ended and its leftovers
// are gone. A later start removes what the records of programs that are gone name.
//
// A record is locked (flock) for as long as its file converts, and names the run that wrote it by
// its process's identity (ProcessIdentity): a run is alive while either holds, whatever its
// program is called. What a live run's record names is never removed for a dead one's: a later
// conversion may well use the same names (the same source named after itself).
class WorkJournal {
public:
    // The records' folder in the tool folder (which ends in "/"), private as it is.
    static QString FolderIn(const QString &toolDir) { return toolDir + QStringLiteral("work"); }

    // An empty folder keeps no records; nor does a folder that is a link, or not the user's own
    // (it is never made private through a link, nor its files read).
    explicit WorkJournal(QString folder = {});

    // `paths`: what the file's plan writes; `reserved`: the name it holds in the output folder, an
    // empty file until the checked file takes it (recorded with its device and inode, so that only
    // that very file is taken for the run's); `folder`: the private folder its pipes are in,
    // removed once empty.
    void begin(quint64 file, const QStringList &paths, const QString &reserved = {},
               const QString &folder = {});
    void end(quint64 file);

    // Removes the files the records of runs no longer alive name, where a file proves to be the
    // run's own: a regular file or a pipe (never a link) last written after the record was made,
    // and named by no live record; a reserved name only while it is still empty and the very file
    // reserved. A folder only once it is empty. The records go as well. Returns the files removed.
    static QStringList TidyAfterDeadRuns(const QString &folder);

private:
    QString recordPath(quint64 file) const;

    QString m_folder;
    std::map<quint64, HeldFileLock> m_locks; // each record's, while its file converts
};
