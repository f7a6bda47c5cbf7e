#include "platform/socketpeer.h"

#include <unistd.h>

qint64 currentUid() { return ::geteuid(); }
