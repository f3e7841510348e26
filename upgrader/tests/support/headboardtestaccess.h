#ifndef HEADBOARDTESTACCESS_H
#define HEADBOARDTESTACCESS_H

#include "brotherfirmwarehandle.h"

// Shortens a download's waits so that the time-out paths run in a test in
// well under a second; the program itself always keeps its own waits.
class HeadBoardTestAccess
{
public:
    static void setTimeouts(BrotherFirmwareHandle &handle, int connect, int versionReply, int dataReply,
                            int completion)
    {
        handle.timeouts.connect = connect;
        handle.timeouts.versionReply = versionReply;
        handle.timeouts.dataReply = dataReply;
        handle.timeouts.completion = completion;
    }
    static void setWriteStall(BrotherFirmwareHandle &handle, int writeStall)
    {
        handle.timeouts.writeStall = writeStall;
    }
};

#endif // HEADBOARDTESTACCESS_H
