#pragma once

#include <QString>

// True when `folder` is a real folder (not a symbolic link) that this user owns with mode 0700, so
// that nobody else can put a file into it or take one out.
bool isPrivateFolder(const QString &folder);

// The folder where one user's running copies of the program find each other: $XDG_RUNTIME_DIR,
// which belongs to the user's login, when it is private (isPrivateFolder); otherwise
// "zepora-<uid>" in the temp folder, made private when it is missing. Empty when neither is
// private: a folder that someone else made or opened up cannot be trusted.
QString privateRuntimeFolder();

// The socket the running copy listens on: "ZPX-instance" in privateRuntimeFolder(), or empty when
// there is no private folder.
QString instanceSocketPath();
