#ifndef SOCKETWRITE_H
#define SOCKETWRITE_H

#include <QtGlobal>

#include <functional>

#include <sys/uio.h>

// What a writer does with bytes that its peer sends while it writes.
enum class PeerVerdict {
    KeepListening, // hand over the next bytes too
    StopListening, // leave further bytes in the socket for a later read
    StopWriting,   // the peer's answer makes the rest of the write pointless
};
// Gets bytes read from the socket during a write, in the order they came.
using PeerListener = std::function<PeerVerdict(const char *data, qint64 size)>;

// Writes every byte of `parts` to a connected socket, one gather write at a
// time so that the parts go out as one stream, however slowly the peer takes
// them. Ends early when the connection breaks or when the peer takes no byte
// for `stallMs` (errno is then ETIMEDOUT): a peer that stops reading must not
// hold the writer for ever. With a `listener`, what the peer sends while the
// writer waits on it is read and handed to the listener, which may end the
// write (errno is then ECANCELED); without one, such bytes stay in the
// socket. `parts` is used up as it is written. Returns the bytes sent.
qint64 sendAll(int fd, iovec *parts, int count, int stallMs, const PeerListener &listener = {});

#endif // SOCKETWRITE_H
