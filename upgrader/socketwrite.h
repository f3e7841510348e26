#ifndef SOCKETWRITE_H
#define SOCKETWRITE_H

#include <QtGlobal>

#include <sys/uio.h>

// Writes every byte of `parts` to a connected socket, one gather write at a
// time so that the parts go out as one stream, however slowly the peer takes
// them. Ends early when the connection breaks or when the peer takes no byte
// for `stallMs` (errno is then ETIMEDOUT): a peer that stops reading must not
// hold the writer for ever. `parts` is used up as it is written. Returns the
// bytes sent.
qint64 sendAll(int fd, iovec *parts, int count, int stallMs);

#endif // SOCKETWRITE_H
