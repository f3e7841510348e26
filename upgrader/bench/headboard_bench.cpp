// Head-board download throughput: a 64 MiB image sent to four simulated
// boards on loopback by BrotherFirmwareHandle, against a plain socket send
// of the same frames to the same boards in the same run. Each side is timed
// from the connection to the board's data reply; the flashing time after it
// is the board's, not ours. Prints the times and their ratio (goal <= 1.3).
//   headboard_bench [rounds]

#include "brotherfirmwarehandle.h"
#include "headboardsim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int ImageSize = 64 * 1024 * 1024;

bool sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

bool receiveSome(int fd)
{
    char reply[256];
    return ::recv(fd, reply, sizeof reply, 0) > 0;
}

// Version frame, its reply, the firmware frame, its reply: plain sockets.
// With a file, the frame is read from it inside the timed part, the way the
// handler has to.
qint64 plainSend(const HeadBoardSim &board, const QByteArray &image, const QString &file = QString())
{
    HeadBoardFrame version;
    HeadBoardFrame data;
    data.subCommand = HeadBoardFrame::FirmwareData;
    data.payload = image;
    const QByteArray versionFrame = version.toBytes();
    QByteArray dataFrame = file.isEmpty() ? data.toBytes() : QByteArray();

    QElapsedTimer clock;
    clock.start();
    if (!file.isEmpty()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return -1;
        dataFrame = HeadBoardFrame::header(HeadBoardFrame::Command, HeadBoardFrame::FirmwareData,
                                           quint32(in.size()));
        dataFrame.resize(HeadBoardFrame::HeaderSize + int(in.size()));
        if (in.read(dataFrame.data() + HeadBoardFrame::HeaderSize, in.size()) != in.size())
            return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(board.port());
    peer.sin_addr.s_addr = htonl(board.address().toIPv4Address());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0
            && sendAll(fd, versionFrame.constData(), versionFrame.size()) && receiveSome(fd)
            && sendAll(fd, dataFrame.constData(), dataFrame.size()) && receiveSome(fd);
    const qint64 elapsed = clock.nsecsElapsed();
    ok = ok && receiveSome(fd); // the completion frame, untimed
    ::close(fd);
    return ok ? elapsed : -1;
}

// The handler's download, up to the accepted data reply (its progress 20).
qint64 handlerSend(const HeadBoardSim &board, const QString &file)
{
    BrotherFirmwareHandle handle(file);
    handle.setIp(board.address().toString(), board.port());
    QElapsedTimer clock;
    qint64 elapsed = -1;
    bool ok = false;
    clock.start();
    handle.start(
            ok,
            [&](int percent) {
                if (percent == 20)
                    elapsed = clock.nsecsElapsed();
            },
            [](QString) {});
    return ok ? elapsed : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.upd"));
    QByteArray image(ImageSize, Qt::Uninitialized);
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 2654435761u) >> 24);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(image) != image.size()) {
        std::fprintf(stderr, "headboard_bench: cannot write %s\n", qPrintable(file));
        return 1;
    }
    out.close();

    HeadBoardSim::Script script;
    script.keepPayload = false;
    script.completionDelayMs = 20;
    HeadBoardRack rack(script);
    if (!rack.isListening()) {
        std::fprintf(stderr, "headboard_bench: cannot start the simulated boards\n");
        return 1;
    }

    std::vector<double> plainTimes, readTimes, handlerTimes;
    for (int round = 0; round < rounds; ++round) {
        double plain = 0, read = 0, handler = 0;
        for (int board = 1; board <= 4; ++board) {
            const qint64 p = plainSend(*rack.board(board), image);
            const qint64 r = plainSend(*rack.board(board), image, file);
            const qint64 h = handlerSend(*rack.board(board), file);
            if (p < 0 || r < 0 || h < 0) {
                std::fprintf(stderr, "headboard_bench: board %d did not take the image\n", board);
                return 1;
            }
            plain += p / 1e6;
            read += r / 1e6;
            handler += h / 1e6;
        }
        std::printf("round %d: plain send %.1f ms, plain read+send %.1f ms, BrotherFirmwareHandle %.1f ms\n",
                    round + 1, plain, read, handler);
        plainTimes.push_back(plain);
        readTimes.push_back(read);
        handlerTimes.push_back(handler);
    }
    const double plain = median(plainTimes), read = median(readTimes), handler = median(handlerTimes);
    std::printf("64 MiB to 4 boards, median of %d rounds: plain send %.1f ms, plain read+send %.1f ms, "
                "BrotherFirmwareHandle %.1f ms\n",
                rounds, plain, read, handler);
    std::printf("ratio to plain read+send %.2f (goal <= 1.30); to plain send of bytes in memory %.2f\n",
                handler / read, handler / plain);
    return 0;
}
