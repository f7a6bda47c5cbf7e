#pragma once

// Where a queued file stands. The list shows each in the user's words (StatusText,
// language/queuetext.h).
enum class SourceStatus {
    Waiting,         // not converted yet
    Converting,      // its tools run now
    Done,            // converted: the final file is there
    Failed,          // its conversion failed; the entry keeps the reason
    Stopped,         // the batch was stopped while it converted
    Missing,         // kept from an earlier run, and no longer where it was
    DoneWithWarning, // converted, and the entry keeps the warning
};

// The final file is there.
inline bool IsConverted(SourceStatus status)
{
    return status == SourceStatus::Done || status == SourceStatus::DoneWithWarning;
}
