#pragma once

#include <QString>
#include <QStringList>

// What the files converting now would leave behind should the program die without tidying up (a
// SIGKILL, a power cut): for each file a record in a private folder, with every path its plan
// writes, made before its first tool starts and removed once the file has ended and its leftovers
// are gone. A later start removes what the records of programs that are gone name.
class WorkJournal {
public:
    // The records' folder in the tool folder (which ends in "/"), private as it is.
    static QString FolderIn(const QString &toolDir) { return toolDir + QStringLiteral("work"); }

    // An empty folder keeps no records.
    explicit WorkJournal(QString folder = {});

    // `paths`: what the file's plan writes; `reserved`: the name it holds in the output folder, an
    // empty file until the checked file takes it; `folder`: the private folder its pipes are in,
    // removed once empty.
    void begin(quint64 file, const QStringList &paths, const QString &reserved = {},
               const QString &folder = {});
    void end(quint64 file);

    // Removes the files the records of programs no longer running name, where a file proves to be
    // the run's own: a regular file or a pipe (never a link) last written after the record was
    // made; a reserved name only while it is still empty; a folder only once it is empty. The
    // records go as well. Returns the files removed.
    static QStringList TidyAfterDeadRuns(const QString &folder);

private:
    QString recordPath(quint64 file) const;

    QString m_folder;
};
