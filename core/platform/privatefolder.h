#pragma once

#include <QByteArrayView>
#include <QString>

// A folder of the user's own that the program keeps files in. The folder is held open, and every
// file in it is looked at and written without following a link, so a link planted at a file's
// name, or at the folder's, can neither redirect a write nor pass for the file.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // Opens `folder`, making it (mode 0700; its parents as usual) when it is missing. It must be a
    // real folder, not a link, owned by this user; when only its mode differs from 0700, that is
    // set. False otherwise, and `*error` (when given) says why, naming the folder.
    bool open(const QString &folder, QString *error = nullptr);

    // True when `name` is a regular file of this user, with exactly the permission bits `mode` and
    // exactly `bytes`. The bytes are read through the same descriptor whose status was checked.
    bool holds(const QString &name, QByteArrayView bytes, int mode) const;

    // Puts a new regular file of this user at `name`, holding `bytes`, with exactly `mode`: it is
    // written under a name of its own, then takes `name` in one step, so whatever stood there (a
    // file, a link, a pipe) is replaced, a link's target is never touched, and a program still
    // running from the old file is not disturbed. A folder at `name` is left as it is and counts
    // as a failure. False on failure, and `*error` (when given) says why, naming the file.
    bool replace(const QString &name, QByteArrayView bytes, int mode, QString *error = nullptr) const;

private:
    QString filePath(const QString &name) const;

    int m_fd = -1;
    QString m_path;
};
