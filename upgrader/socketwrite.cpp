#include "socketwrite.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

namespace {

// Moves past `bytes` written bytes, and past parts that are empty.
void advance(iovec *&parts, int &count, size_t bytes)
{
    while (count > 0 && bytes >= parts->iov_len) {
        bytes -= parts->iov_len;
        ++parts;
        --count;
    }
    if (count > 0) {
        parts->iov_base = static_cast<char *>(parts->iov_base) + bytes;
        parts->iov_len -= bytes;
    }
}

} // namespace

qint64 sendAll(int fd, iovec *parts, int count, int stallMs)
{
    qint64 sent = 0;
    advance(parts, count, 0);
    while (count > 0) {
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = size_t(count);
        // The socket may be blocking; every wait goes through the poll below.
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            advance(parts, count, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        pollfd writable{fd, POLLOUT, 0};
        const int polled = ::poll(&writable, 1, stallMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0)
            errno = ETIMEDOUT;
        if (polled <= 0)
            break;
    }
    return sent;
}
