/*
 * Reads user ids from the kernel: geteuid for this process, SO_PEERCRED for the other end of a
 * socket.
 */
#include "platform/socketpeer.h"

#include <sys/socket.h>
#include <unistd.h>

qint64 currentUid() { return ::geteuid(); }

qint64 peerUid(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (socketDescriptor < 0 ||
        ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return -1;
    return credentials.uid;
}
