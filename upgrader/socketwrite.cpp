#include "socketwrite.h"

#include <QDeadlineTimer>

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

// Reads what the peer sent and asks the listener about it. A peer that has
// closed its side or broken the connection has nothing more to say; the
// write itself finds out whether it may go on.
PeerVerdict hear(int fd, const PeerListener &listener)
{
    char bytes[256];
    const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n > 0)
        return listener(bytes, n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return PeerVerdict::KeepListening;
    return PeerVerdict::StopListening;
}

} // namespace

qint64 sendAll(int fd, iovec *parts, int count, int stallMs, const PeerListener &listener)
{
    qint64 sent = 0;
    bool listening = bool(listener);
    // Only bytes the peer takes count against the stall; its own bytes do not.
    QDeadlineTimer stall(stallMs);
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
            stall.setRemainingTime(stallMs);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        pollfd peer{fd, short(POLLOUT | (listening ? POLLIN : 0)), 0};
        const int polled = ::poll(&peer, 1, int(stall.remainingTime()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0)
            errno = ETIMEDOUT;
        if (polled <= 0)
            break;
        if (listening && (peer.revents & POLLIN)) {
            const PeerVerdict verdict = hear(fd, listener);
            if (verdict == PeerVerdict::StopWriting) {
                errno = ECANCELED;
                break;
            }
            listening = verdict == PeerVerdict::KeepListening;
        }
    }
    return sent;
}
