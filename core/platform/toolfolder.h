#pragma once

#include <QString>

// The per-user folder the tools are written into and run from: "ZPX/" under the user's data
// folder, private to the user. The result ends with "/".
QString DefaultToolFolder();

// Makes sure `folder` is a private folder of the user's own (see PrivateFolder::open): made with
// mode 0700 when missing, its mode set to 0700 when only that differs. False when it is a link,
// not a folder, another user's, or could not be made; `*error` (when given) then says why.
bool CreatePrivateFolder(const QString &folder, QString *error = nullptr);
