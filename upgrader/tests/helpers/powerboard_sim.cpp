// Simulated power-control board on one end of a serial line.
//
//   powerboard_sim PORT MODE [REQUEST_LOG]
//
// Opens PORT raw, prints "ready" and then answers every request frame that
// arrives (the last 16 bytes received equal the request) as MODE says:
//
//   reply        the 16-byte "ok" frame
//   reply-more   the "ok" frame followed by four more bytes
//   short15      the first 15 bytes of the "ok" frame
//   wrong-last   the "ok" frame with its last byte changed
//   split        the "ok" frame in two halves 10 ms apart
//   silent       nothing
//
// Each request is appended to REQUEST_LOG as one line of hex pairs. Other
// bytes are read and ignored. Runs until it is killed or its parent dies.
#include "powerboardframe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

int openRaw(const char *path)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

void writeAll(int fd, const std::vector<unsigned char> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

void logRequest(const char *logPath, const unsigned char *frame)
{
    if (!logPath)
        return;
    FILE *log = std::fopen(logPath, "a");
    if (!log)
        return;
    for (int i = 0; i < PowerBoardFrame::Size; ++i)
        std::fprintf(log, i ? " %02X" : "%02X", frame[i]);
    std::fputc('\n', log);
    std::fclose(log);
}

const char *const Modes[] = {"reply", "reply-more", "short15", "wrong-last", "split", "silent"};

bool knownMode(const std::string &mode)
{
    return std::find(std::begin(Modes), std::end(Modes), mode) != std::end(Modes);
}

void answer(int fd, const std::string &mode)
{
    std::vector<unsigned char> ok(PowerBoardReplyOk.bytes, PowerBoardReplyOk.bytes + PowerBoardFrame::Size);
    if (mode == "reply") {
        writeAll(fd, ok);
    } else if (mode == "reply-more") {
        ok.insert(ok.end(), {0x10, 0x11, 0x12, 0x13});
        writeAll(fd, ok);
    } else if (mode == "short15") {
        ok.pop_back();
        writeAll(fd, ok);
    } else if (mode == "wrong-last") {
        ok.back() ^= 0xFF;
        writeAll(fd, ok);
    } else if (mode == "split") {
        writeAll(fd, {ok.begin(), ok.begin() + 8});
        const timespec gap{0, 10 * 1000 * 1000};
        nanosleep(&gap, nullptr);
        writeAll(fd, {ok.begin() + 8, ok.end()});
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: powerboard_sim PORT MODE [REQUEST_LOG]\n");
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string mode = argv[2];
    if (!knownMode(mode)) {
        std::fprintf(stderr, "powerboard_sim: unknown mode %s\n", mode.c_str());
        return 2;
    }
    const char *logPath = argc == 4 ? argv[3] : nullptr;
    const int fd = openRaw(argv[1]);
    if (fd < 0) {
        std::perror("powerboard_sim: open");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    unsigned char window[PowerBoardFrame::Size] = {};
    int filled = 0;
    unsigned char byte;
    while (::read(fd, &byte, 1) == 1) {
        std::memmove(window, window + 1, PowerBoardFrame::Size - 1);
        window[PowerBoardFrame::Size - 1] = byte;
        filled = std::min(filled + 1, int(PowerBoardFrame::Size));
        if (filled < PowerBoardFrame::Size
                || std::memcmp(window, PowerBoardRequest.bytes, PowerBoardFrame::Size) != 0)
            continue;
        logRequest(logPath, window);
        answer(fd, mode);
        filled = 0;
    }
    return 0;
}
