#pragma once

#include "engine/fileoutcome.h"

#include <QString>

// The user's words for how a file ended, made where they are shown: the list, the status line, the
// details view and zepora-cli all read this one table.

// The short reason of a failure, in the user's language; empty for FailureKind::None. A size limit
// too small for its file says, with its fit, what it holds of it and what would hold all of it.
QString FailureText(FailureKind kind, const SizeLimitFit &fit = {});
// The same, untranslated: the program's own (Chinese) text.
QString FailureSourceText(FailureKind kind);
// A warning in the user's language, with its figures ("源文件不完整：只有 1.9 / 46.9 秒"); empty for
// WarningKind::None.
QString WarningText(const FileWarning &warning);
// The words of whichever an entry or outcome has: its failure's, else its warning's.
QString OutcomeText(FailureKind failure, const FileWarning &warning, const SizeLimitFit &fit = {});
// A list kept by an earlier version stored the reason as its text: the kind whose text it is.
std::optional<FailureKind> FailureKindOfKeptReason(const QString &sourceText);
