#pragma once

#include <QString>

// Makes a named pipe (FIFO) that only the user may read and write, at a name nothing holds yet;
// the reason when it could not (the name is taken, the volume takes no pipes), empty otherwise.
QString MakeNamedPipe(const QString &path);
