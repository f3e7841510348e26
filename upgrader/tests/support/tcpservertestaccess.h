#ifndef TCPSERVERTESTACCESS_H
#define TCPSERVERTESTACCESS_H

#include "tcpserver.h"

// Shortens the stall limit of throughput runs so that a client that never
// reads or never sends ends its run in well under a second in a test; the
// program itself always keeps its own limit. Applies to runs started later.
class TcpServerTestAccess
{
public:
    static void setStallLimit(TCPServer &server, int milliseconds) { server.stallLimitMs = milliseconds; }
};

#endif // TCPSERVERTESTACCESS_H
