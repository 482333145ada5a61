#pragma once
// flock(2) that goes on when a signal breaks the wait: a lock taken by a waiting process
// must not fail only because the process was interrupted.
#include <cerrno>
#include <sys/file.h>

inline int FlockRetrying(int fd, int op)
{
    int r;
    do {
        r = ::flock(fd, op);
    } while (r < 0 && errno == EINTR);
    return r;
}
