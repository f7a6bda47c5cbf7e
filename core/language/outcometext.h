#pragma once

#include "engine/fileoutcome.h"

#include <QString>

// The user's words for how a file ended, made where they are shown: the list, the status line, the
// details view and zepora-cli all read this one table.

// The short reason of a failure, in the user's language; empty for FailureKind::None.
QString FailureText(FailureKind kind);
// The same, untranslated: the program's own (Chinese) text.
QString FailureSourceText(FailureKind kind);
// A list kept by an earlier version stored the reason as its text: the kind whose text it is.
std::optional<FailureKind> FailureKindOfKeptReason(const QString &sourceText);
