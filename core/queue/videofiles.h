#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// Which files count as videos when a folder is added, and the add dialog's filter: the patterns of
// the formats the prober reads.
QStringList VideoFilePatterns();

// Whether the name ends in one of those patterns' extensions, in any letter case.
bool HasVideoFileName(const QString &path);

// The video files in a folder and its subfolders, by their bytes, in name order (a number in a name
// counts by its value: "2" before "10"). Links to folders are not followed, so no loop can keep it
// going; links to files are kept.
QList<QByteArray> VideoFilesUnder(const QString &folder);
