#pragma once

#include "queue/sourcequeue.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The list as the window leaves it, kept across restarts in the per-user data folder
// (~/.local/share/ZPX/queue.json): the files with their details, status, reason and output, and the
// output choice last made. JSON, version 1:
//   {"version": 1,
//    "choice": {"type": "mp4", "frameSize": "320x240", "bitrate": "128", "frameRate": "15"},
//    "files": [{"path": "/v/a.avi", "nativePath": "<base64 of the name's bytes, when they are not
//               text>", "duration": "00:00:03", "codec": "XVID", "frameSize": "320x240",
//               "frameRate": "25.000", "seconds": 3.0, "audioFormat": "85",
//               "status": "waiting|done|failed|stopped|missing", "failure": "tool-failed",
//               "reason": "<the failure's words>", "details": "…",
//               "outputFile": "…", "convertedWith": "mp4 320x240 128 15"}]}
// A file being converted when the list was written is kept as waiting.

struct QueueChoice {
    QString type; // zepora-cli's name of the output type ("mp4"); empty: none kept
    QString frameSize;
    QString bitrate;
    QString frameRate;
    qint64 maxBytes = 0; // the size limit; 0: none
};

struct KeptQueue {
    std::vector<SourceEntry> files; // ids are not kept: the queue gives new ones
    QueueChoice choice;
};

QString QueueFilePath();

QByteArray QueueToJson(const SourceQueue &queue, const QueueChoice &choice);
// False when the text is not a list this program wrote (not JSON, another version, a file without
// a path).
bool QueueFromJson(const QByteArray &json, KeptQueue &kept);

// Writes a new file beside the old one and renames it over it, so that the list on disk is always
// whole; a link in the list's place is replaced, never written through. False, with `error` set,
// when it cannot be written.
bool SaveQueueFile(const QString &path, const QByteArray &json, QString *error = nullptr);

// What LoadQueueFile found.
// HeldElsewhere: another copy of the program, one this copy could not reach, keeps the list.
enum class QueueFileState { Missing, Read, Damaged, HeldElsewhere };
// Reads the list; a file that cannot be understood is moved aside, to "<path>.damaged", and
// `movedTo` says where. One that is not a regular file (a pipe would block the read forever) is
// warned of and taken as missing.
QueueFileState LoadQueueFile(const QString &path, KeptQueue &kept, QString *movedTo = nullptr);
