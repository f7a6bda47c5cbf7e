#pragma once

#include <QtGlobal>

// The user id this process acts as (its effective id): the owner of the files it makes and the user
// the other end of a local socket sees.
qint64 currentUid();
