#pragma once

#include <QtGlobal>

// The user id this process acts as (its effective id): the owner of the files it makes and the user
// the other end of a local socket sees.
qint64 currentUid();

// The user id of the process at the other end of a connected local socket, as the kernel recorded
// it when the connection was made (for a listening socket: when it began to listen). -1 when the
// kernel cannot say, for example when the descriptor is not a local socket.
qint64 peerUid(qintptr socketDescriptor);
