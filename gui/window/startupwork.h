#pragma once

#include <QString>

#include <functional>

// What the window's start-up found in the work it does before the window shows.
struct StartUpReport {
    QString outputDir;          // today's output folder, where the next batch's files go
    bool outputDirMade = false; // false: it could not be made
    bool toolsWritten = true;
    QString toolsNotWritten; // why, when they were not: the folder or the file
};

// The start-up's work, in its order: the settings dialog (`settings`) when no usable root is
// stored, the processors bound when MultiCore is on, today's output folder made, and the tools
// written (`deployTools`, which says why when it fails). Either may be empty: nothing to do.
StartUpReport DoStartUpWork(const std::function<void()> &settings,
                            const std::function<bool(QString *why)> &deployTools);
