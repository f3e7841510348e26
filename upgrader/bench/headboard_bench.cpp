// Head-board download throughput: a 64 MiB image sent to four simulated
// boards (the headboardsim program, on 127.0.0.101 to 127.0.0.104) by
// BrotherFirmwareHandle, against plain socket sends of the same frames to
// the same boards in the same run. Each side is timed from the connection to
// the board's data reply; the flashing time after it is the board's, not
// ours. The handler must read the image from its file for every board, so
// the floor that the goal (ratio <= 1.3) refers to reads the file too; the
// ratio to a send of bytes already in memory is printed beside it.
//   headboard_bench [rounds]

#include "benchgoal.h"
#include "brotherfirmwarehandle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ImageSize = 64 * 1024 * 1024;
constexpr double GoalRatio = 1.3; // to the plain read+send

struct Board
{
    QHostAddress address;
    quint16 port = 0;
};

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
qint64 plainSend(const Board &board, const QByteArray &image, const QString &file = QString())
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
    peer.sin_port = htons(board.port);
    peer.sin_addr.s_addr = htonl(board.address.toIPv4Address());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0
            && sendAll(fd, versionFrame.constData(), versionFrame.size()) && receiveSome(fd)
            && sendAll(fd, dataFrame.constData(), dataFrame.size()) && receiveSome(fd);
    const qint64 elapsed = clock.nsecsElapsed();
    ok = ok && receiveSome(fd); // the completion frame, untimed
    ::close(fd);
    return ok ? elapsed : -1;
}

// The handler's download, up to the accepted data reply (its progress 20).
qint64 handlerSend(const Board &board, const QString &file)
{
    BrotherFirmwareHandle handle(file);
    handle.setIp(board.address.toString(), board.port);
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

// A port that is free on the first board's address right now.
quint16 freePort(const QHostAddress &address)
{
    QTcpServer probe;
    return probe.listen(address, 0) ? probe.serverPort() : 0;
}

bool answers(const Board &board)
{
    QTcpSocket socket;
    socket.connectToHost(board.address, board.port);
    return socket.waitForConnected(200);
}

// The four simulated boards as programs of their own, built beside the tests.
bool startBoards(std::vector<std::unique_ptr<QProcess>> &processes, std::vector<Board> &boards)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/headboardsim");
    const quint16 port = freePort(QHostAddress(QStringLiteral("127.0.0.101")));
    for (int n = 1; n <= 4; ++n) {
        const Board board{QHostAddress(QStringLiteral("127.0.0.%1").arg(100 + n)), port};
        auto process = std::make_unique<QProcess>();
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, {QStringLiteral("--address"), board.address.toString(), QStringLiteral("--port"),
                                 QString::number(port), QStringLiteral("--flash-ms"), QStringLiteral("200")});
        if (!process->waitForStarted(5000)) {
            std::fprintf(stderr, "headboard_bench: cannot start %s\n", qPrintable(program));
            return false;
        }
        processes.push_back(std::move(process));
        boards.push_back(board);
    }
    for (const Board &board : boards) {
        for (int attempt = 0; attempt < 50 && !answers(board); ++attempt)
            QThread::msleep(100);
        if (!answers(board))
            return false;
    }
    return true;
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
    // A round takes seconds: show each as it ends, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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

    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<Board> boards;
    if (!startBoards(processes, boards)) {
        std::fprintf(stderr, "headboard_bench: the simulated boards did not start\n");
        return 1;
    }

    std::vector<double> plainTimes, readTimes, handlerTimes;
    for (int round = 0; round < rounds; ++round) {
        double plain = 0, read = 0, handler = 0;
        for (int board = 1; board <= 4; ++board) {
            // The three sends take turns in going first, so that none
            // always meets the memory and the board in the same state.
            const Board &peer = boards[size_t(board - 1)];
            qint64 p = 0, r = 0, h = 0;
            for (int turn = 0; turn < 3; ++turn) {
                switch ((round + board + turn) % 3) {
                case 0: p = plainSend(peer, image); break;
                case 1: r = plainSend(peer, image, file); break;
                default: h = handlerSend(peer, file); break;
                }
            }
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
    for (auto &process : processes) {
        process->terminate();
        process->waitForFinished(5000);
    }
    std::printf("ratio to plain read+send %.2f; to plain send of bytes in memory %.2f\n", handler / read,
                handler / plain);
    printGoal("ratio to plain read+send <= 1.30", handler / read <= GoalRatio);
    return 0;
}
