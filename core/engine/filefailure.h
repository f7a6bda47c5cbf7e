#pragma once

#include "engine/fileoutcome.h"
#include "engine/toolrunner.h"

#include <QString>

// How many of a tool's last lines the details keep.
inline constexpr int kDetailLines = 6;

// Why a step failed, from how its tool ended and what it printed last. `output` is the file the
// step was to write (empty for a step that writes none).
FileFailure ToolFailure(const ToolResult &result, const ToolCommand &command, const QString &output);

// One tool run for the details of a file: its command line (paths quoted), how it ended and the last
// lines it printed.
QString ToolTranscript(const ToolCommand &command, const ToolResult &result);
