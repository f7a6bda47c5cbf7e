#pragma once

#include <QByteArrayView>
#include <QString>

#include <span>

// The tool folder every tool runs from, ending with "/". Set once at start, before any tool runs.
extern QString g_szToolDir;

struct StoredTool {
    int nTool;
    const char *fileName;
    const char *resource; // where the program stores the file's bytes
};
std::span<const StoredTool> StoredTools();

// The bytes the program stores for tool nTool; empty for a number outside the table.
QByteArrayView StoredToolBytes(int nTool);

// Writes tool nTool (2 to 5) into the tool folder unless the file there already holds exactly its
// bytes with mode 0755 and is the user's own regular file. Anything else at its name (a link, a
// copy with another mode or owner, a pipe) is replaced by a new file that then takes the name, so
// a link's target is never written and a tool still running from an earlier start is not
// disturbed; a folder at its name is left alone. The tool folder must be the user's own (see
// CreatePrivateFolder). True when the tool stands there whole; otherwise `*error` (when given)
// says why.
bool DeployTool(const QString &toolDir, int nTool, QString *error = nullptr);

// Creates "Codecs/" in the tool folder. No codec library is stored, so every number gives false.
bool DeployCodec(const QString &toolDir, int nCodec);

// Start-up: sets g_szToolDir to the tool folder and makes it private to the user, then writes every
// tool and the codecs. False when the folder is refused (a link, another user's, not a folder) or
// a tool could not be written; `*error` (when given) then says why, naming the folder or the file,
// and is empty otherwise.
bool DeployStoredTools(const QString &toolDir, QString *error = nullptr);
