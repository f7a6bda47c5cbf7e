#pragma once

#include <QString>

// What tells one run of a program from every other: the system's boot and the moment the process
// started, as the kernel counts it. A process id alone is handed on to the next program once its
// holder is gone, and a program's name says nothing (a copy under another name is as alive).
// Empty when no process has the id.
QString ProcessIdentity(qint64 pid);
