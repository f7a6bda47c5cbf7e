#pragma once

#include "profiles/outputprofile.h"
#include "queue/queuefile.h"

#include <QString>

#include <optional>

class ConversionSession;
class QComboBox;

// What restoring the list left for the window to show.
struct RestoredQueue {
    QueueChoice choice; // the output choice the last run kept
    QString problem;    // for the status line: the file was damaged, or another copy keeps it
};

// The list and the choice as the last run left them in `file`; from then on, the session writes
// every change there.
RestoredQueue RestoreQueue(ConversionSession &session, const QString &file);

// The kept choice's output type, when it is one the user can still choose.
std::optional<OutputType> KeptOutputType(const QueueChoice &choice);

// The output panel's boxes, each filled with the kept type's list.
struct ChoiceBoxes {
    QComboBox *frameSize;
    QComboBox *bitrate;
    QComboBox *frameRate;
    QComboBox *maxSize;
};
// Sets each box to the kept entry; a text the type's list no longer has leaves the box at its
// default.
void ShowKeptEntries(const QueueChoice &choice, const ChoiceBoxes &boxes);
