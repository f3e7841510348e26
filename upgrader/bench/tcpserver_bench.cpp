// Throughput of the hardware-test page's network test against plain sockets
// on loopback, in the same run:
//   receive mode: the server's receive loop vs a plain recv() sink;
//   send mode:    the server's ten 100 MiB sends vs a plain sender;
// and a flood of short connections to the command server, each adding a
// line to the receive box of the real test page: the rate of the first and
// the last thousand connections, the rows kept and the memory taken.
#include "benchgoal.h"
#include "tcpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Each throughput test moves 4 GiB, which sendStream hands over in 4096 calls of 1 MiB.
constexpr qint64 StreamBytes = 4LL * 1024 * 1024 * 1024;
// The plain side listens on its own port, apart from the 8888 that serverRate's peer connects to,
// so the two never share a listener.
constexpr quint16 PlainPort = 8899;
constexpr int FloodConnections = 10000;
constexpr int FloodSlice = 1000;
// The client thread waits while it is this many connections ahead of the lines shown, so the flood
// measures the page's pace, not the backlog's.
constexpr int FloodWindow = 8; // connections not yet shown, at most
constexpr int ReceiveBoxRows = 1000; // the page keeps the newest lines only
constexpr double GoalRatio = 0.8; // of the plain floor; for the flood, of its first rate

// Listens on loopback with a backlog of one, since one peer connects; SO_REUSEADDR lets the next
// test bind the same port again at once.
int listenOn(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::listen(fd, 1);
    return fd;
}

// Retries for about two seconds (200 tries, 10 ms apart), because the peer thread may run before
// the listener exists; gives -1 when no try succeeds.
int connectTo(quint16 port)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
            return fd;
        ::close(fd);
        usleep(10000);
    }
    return -1;
}

// The loop advances by one block per send call; closing the socket ends the stream, so the
// receiving side's recv returns 0.
void sendStream(int fd, qint64 bytes)
{
    std::vector<char> block(1 << 20, 'x');
    for (qint64 done = 0; done < bytes; done += qint64(block.size()))
        ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
    ::close(fd);
}

// Reads until the peer closes or an error occurs, then returns the byte count.
qint64 drain(int fd)
{
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    ssize_t n;
    while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0)
        total += n;
    ::close(fd);
    return total;
}

// Runs one throughput command and returns the MB/s of its report.
double serverRate(int cmd)
{
    // The rate comes from the server's own report: the handler keeps the last "speed:<n> MB/s"
    // figure and leaves the event loop on the line starting "-------------end".
    TCPServer server;
    double rate = 0;
    QObject::connect(&server, &TCPServer::messageOut, [&rate](QString handle, int, QString) {
        const QRegularExpressionMatch m = QRegularExpression(R"(speed:([0-9.e+]+) MB/s)").match(handle);
        if (m.hasMatch())
            rate = m.captured(1).toDouble();
        if (handle.startsWith(QStringLiteral("-------------end")))
            QGuiApplication::quit();
    });
    // A 28-byte command record with the command number in its first four bytes, little-endian, and
    // zeros after it.
    QByteArray record(28, '\0');
    qToLittleEndian<qint32>(cmd, record.data());
    server.handle(record, nullptr);
    // Command 4 makes the server receive, so the peer streams to it; otherwise the peer only
    // drains what the server sends.
    std::thread peer([cmd]() {
        const int fd = connectTo(8888);
        if (cmd == 4)
            sendStream(fd, StreamBytes);
        else
            drain(fd);
    });
    // Runs until the end report quits the loop; the peer is joined only after that.
    QGuiApplication::exec();
    peer.join();
    return rate;
}

double plainReceiveRate()
{
    const int listener = listenOn(PlainPort);
    std::thread peer([]() { sendStream(connectTo(PlainPort), StreamBytes); });
    // Timing starts at accept, so setup is not counted; a 4 GiB stream read in 4 s gives 4096 MiB
    // / 4 s = 1024 MB/s.
    const int client = ::accept(listener, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    std::vector<char> buffer(4096);
    qint64 total = 0;
    ssize_t n;
    while ((n = ::recv(client, buffer.data(), buffer.size(), 0)) > 0)
        total += n;
    const double seconds = double(timer.elapsed()) / 1000.0;
    ::close(client);
    ::close(listener);
    peer.join();
    return double(total) / 1048576.0 / seconds;
}

double plainSendRate()
{
    const int listener = listenOn(PlainPort);
    std::thread peer([]() { drain(connectTo(PlainPort)); });
    const int client = ::accept(listener, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    // Ten sends of 100 MiB make 1000 MiB, hence the 1000 divided by the seconds.
    std::vector<char> block(104857600, 0);
    for (int i = 0; i < 10; ++i)
        ::send(client, block.data(), block.size(), MSG_NOSIGNAL);
    const double seconds = double(timer.elapsed()) / 1000.0;
    ::close(client);
    ::close(listener);
    peer.join();
    return 1000.0 / seconds;
}

long residentKiB()
{
    // Gives 0 when the status file cannot be opened, which makes the printed memory change
    // meaningless.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch m = QRegularExpression(R"(VmRSS:\s*(\d+))").match(QString::fromLatin1(status.readAll()));
    return m.captured(1).toLong();
}

void floodReceiveBox()
{
    QQuickView page;
    page.setSource(QUrl(QStringLiteral("qrc:/qml/HardwareTest.qml")));
    page.resize(1260, 940);
    page.show();
    // The receive box is looked up by its object name so that its row count can be read after the
    // flood.
    QQuickItem *receiveBox = page.rootObject()->findChild<QQuickItem *>(QStringLiteral("recvArea"));

    TCPServer server;
    server.startServer(0);
    std::atomic<int> shown{0};
    std::vector<qint64> sliceEnds;
    QElapsedTimer timer;
    // The controller's line, as on the page.
    QObject::connect(&server, &TCPServer::messageOut, [&](QString handle, int sta, QString str) {
        const QString text = QStringLiteral("%1-->%2-->%3").arg(handle, QString::number(sta), str);
        QMetaObject::invokeMethod(page.rootObject(), "recvText", Q_ARG(QVariant, text));
        // A slice end is recorded at every 1000th line, which gives ten ends for 10000
        // connections.
        if (++shown % FloodSlice == 0)
            sliceEnds.push_back(timer.nsecsElapsed());
        if (shown == FloodConnections)
            QGuiApplication::quit();
    });
    const long memoryBefore = residentKiB();
    timer.start();
    std::thread clients([&shown, port = server.serverPort()]() {
        for (int i = 0; i < FloodConnections; ++i) {
            while (i - shown.load() >= FloodWindow)
                usleep(50);
            ::close(connectTo(port));
        }
    });
    QGuiApplication::exec();
    clients.join();

    // The first slice counts from the timer's start; for example, 1000 lines in 0.5 s give 2000
    // per second.
    const auto sliceRate = [&sliceEnds](size_t slice) {
        const qint64 start = slice == 0 ? 0 : sliceEnds.at(slice - 1);
        return FloodSlice / (double(sliceEnds.at(slice) - start) / 1e9);
    };
    const double first = sliceRate(0);
    const double last = sliceRate(sliceEnds.size() - 1);
    // The rows kept are read from the receive box's count property once the flood is over.
    const int rows = receiveBox->property("count").toInt();
    std::printf("flood:   %d connections in %.1f s; first %d %.0f/s, last %d %.0f/s, ratio %.2f\n", FloodConnections,
                double(sliceEnds.back()) / 1e9, FloodSlice, first, FloodSlice, last, last / first);
    std::printf("         receive box keeps %d rows; resident memory %+ld KiB\n", rows, residentKiB() - memoryBefore);
    printGoal("flood steady (last rate >= 0.80 of the first) with <= 1000 rows kept",
              last / first >= GoalRatio && rows <= ReceiveBoxRows);
}

// Debug lines of every connection would flood the terminal.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only debug messages are dropped; every other message still goes to standard error.
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    // The page draws without a display, in software.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each variable is set only when it is empty, so a value given from outside stands.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qInstallMessageHandler(quietDebug);
    // The application is created after the environment is set, because the platform is chosen when
    // it is constructed.
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each result as it comes, also through a pipe
    // Each server run comes just before its plain counterpart, and the flood runs last on its own.
    const double serverReceive = serverRate(4);
    const double plainReceive = plainReceiveRate();
    const double serverSend = serverRate(5);
    const double plainSend = plainSendRate();
    std::printf("receive: server %.0f MB/s, plain sink %.0f MB/s, ratio %.2f\n", serverReceive, plainReceive,
                serverReceive / plainReceive);
    // The goal holds when the server reaches at least 0.8 of the plain rate; for example, 800
    // against 1000 MB/s just passes.
    printGoal("receive ratio >= 0.80", serverReceive / plainReceive >= GoalRatio);
    std::printf("send:    server %.0f MB/s, plain sender %.0f MB/s, ratio %.2f\n", serverSend, plainSend,
                serverSend / plainSend);
    printGoal("send ratio >= 0.80", serverSend / plainSend >= GoalRatio);
    floodReceiveBox();
    return 0;
}
