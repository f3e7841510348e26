#include "tcpserver.h"

#include "socketwrite.h"
#include "systemroot.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int CommandSize = int(sizeof(TCPCommand));
constexpr quint16 ThroughputPort = 8888;
constexpr int ProgramTimeLimitMs = 30000;
constexpr int ReceiveBlockSize = 4096;
constexpr size_t SendBlockSize = 104857600; // 100 MiB
constexpr int SendBlockCount = 10;
constexpr double MiB = 1048576.0;
// The newest run plus one earlier run still serving its client.
constexpr size_t MaxRunsAlive = 2;
// After a failed accept. A lasting failure (every descriptor in use) fails
// again at once: the pause keeps it to a few reports a second, and a freed
// descriptor is still taken up soon.
constexpr std::chrono::milliseconds AcceptRetryPause{100};

// Hands a whole block to the connection. Fails when the peer has gone, or
// when it takes no byte for `stallMs`: a client that never reads must not
// hold the run, its thread and its block for ever.
bool sendBlock(int client, const char *data, size_t size, int stallMs)
{
    iovec block{const_cast<char *>(data), size};
    if (sendAll(client, &block, 1, stallMs) == qint64(size))
        return true;
    if (errno == ETIMEDOUT)
        qWarning() << "throughput client took no data for" << stallMs << "ms, send run ended";
    return false;
}

QString rateReport(const char *format, double megabytes, qint64 elapsedMs)
{
    const double speed = megabytes / (double(elapsedMs) / 1000.0);
    return QString::fromLatin1(format)
            .arg(QString::asprintf("%g", megabytes), QString::asprintf("%g", speed));
}

} // namespace

TCPServer::TCPServer(QObject *parent)
    : QTcpServer(parent)
{
}

// Ends every throughput run before the object goes: waiting runs are woken,
// served clients are cut off, and all run threads are joined.
TCPServer::~TCPServer()
{
    for (Worker &worker : workers)
        worker.run->stop(true);
    for (Worker &worker : workers)
        worker.thread.join();
}

bool TCPServer::startServer(quint16 port)
{
    if (listen(QHostAddress::Any, port)) {
        qDebug() << "服务器已启动, 端口:" << port;
        emit messageOut(QStringLiteral("start server"), 1, QStringLiteral("running") + QString::number(port));
        return true;
    }
    qDebug() << "无法启动服务器:" << errorString();
    emit messageOut(QStringLiteral("start server"), 0, errorString());
    return false;
}

void TCPServer::stopServer()
{
    close();
}

bool TCPServer::isTcpOpen() const
{
    return isListening();
}

void TCPServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor);
    qDebug() << "新客户端连接:" << socketDescriptor;
    emit messageOut(QStringLiteral("new client connect"), 1, QStringLiteral("running") + QString::number(socketDescriptor));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { handle(socket->readAll(), socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

// One read is one command: records are not reassembled across reads, and
// whatever follows the first record in a read is dropped.
void TCPServer::handle(const QByteArray &data, QTcpSocket *connection)
{
    if (data.size() < CommandSize) {
        qWarning() << "协议长度不符，丢弃数据";
        return;
    }
    const auto field = [&data](int index) { return qFromLittleEndian<qint32>(data.constData() + 4 * index); };
    const RTCValue rtc{field(1), field(2), field(3), field(4), field(5), field(6)};
    QString output;

    switch (field(0)) {
    case 1: {
        setRtc(rtc);
        QByteArray ack(CommandSize, '\0');
        qToLittleEndian<qint32>(1, ack.data());
        ack.append("ok", 2);
        connection->write(ack);
        // Out now: a peer that half-closed after its record (nc, socat) has
        // an end of input waiting, and the socket drops unsent bytes when it
        // sees it on its next read.
        connection->flush();
        break;
    }
    case 2:
        if (!process(QStringLiteral("poweroff"), {}, output))
            emit messageOut(QStringLiteral("poweroff failed"), 0, output);
        break;
    case 3:
        if (!process(QStringLiteral("reboot"), {}, output))
            emit messageOut(QStringLiteral("reboot failed"), 0, output);
        break;
    case 4:
        receiveMode = true;
        emit messageOut(QStringLiteral("start net test, server receive data"), 1, QString());
        initCtcpServer();
        break;
    case 5:
        receiveMode = false;
        emit messageOut(QStringLiteral("start net test , server send data"), 1, QString());
        initCtcpServer();
        break;
    default:
        break;
    }
}

bool TCPServer::setRtc(const RTCValue &value)
{
    // Each field is checked on its own: QDateTime turns an impossible time of
    // day into midnight, and "date -s" reads an empty text as midnight today.
    const QDate date(value.year, value.month, value.day);
    const QTime clock(value.hour, value.minute, value.second);
    const QDateTime time(date, clock);
    const bool fourDigitYear = value.year >= 1 && value.year <= 9999;
    if (!fourDigitYear || !date.isValid() || !clock.isValid() || !time.isValid()) {
        emit messageOut(QStringLiteral("set time to system"), 0,
                        QStringLiteral("invalid date and time: %1-%2-%3 %4:%5:%6")
                                .arg(value.year).arg(value.month).arg(value.day)
                                .arg(value.hour).arg(value.minute).arg(value.second));
        return false;
    }
    const QString text = time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    struct Step
    {
        const char *program;
        QStringList arguments;
        const char *failure;
    };
    const Step steps[] = {
        {"date", {QStringLiteral("-s"), text}, "set time to system"},
        {"hwclock", {QStringLiteral("-w"), QStringLiteral("--utc"), QStringLiteral("--noadjfile")}, "write time to rtc"},
        {"sync", {}, "sync failed"},
        {"hwclock", {QStringLiteral("-r")}, "read time from rtc"},
    };
    QString output;
    for (const Step &step : steps) {
        if (!process(QString::fromLatin1(step.program), step.arguments, output)) {
            emit messageOut(QString::fromLatin1(step.failure), 0, output);
            return false;
        }
    }
    emit messageOut(QStringLiteral("read time from rtc"), 1, output);
    return true;
}

// Runs a program without a shell. The exit code decides; a program that does
// not start or does not end within the limit has failed, and says why.
bool TCPServer::process(const QString &program, const QStringList &arguments, QString &output)
{
    QProcess child;
    child.start(SystemRoot::program(program), arguments);
    if (!child.waitForStarted(ProgramTimeLimitMs)) {
        output = program + QStringLiteral(": could not be started: ") + child.errorString();
        return false;
    }
    const bool finished = child.waitForFinished(ProgramTimeLimitMs);
    const QString out = textUpToZero(child.readAllStandardOutput());
    const QString err = textUpToZero(child.readAllStandardError());
    if (!finished) {
        child.kill();
        child.waitForFinished(1000);
        output = out + QStringLiteral(";\n") + err + program
                + QStringLiteral(": still running after %1 s, stopped").arg(ProgramTimeLimitMs / 1000);
        return false;
    }
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) {
        output = out;
        return true;
    }
    output = out + QStringLiteral(";\n") + err;
    return false;
}

void TCPServer::initCtcpServer()
{
    makeRoomForRun();
    // Only one run listens at a time, the newest: the previous one stops
    // waiting for a client, or never takes the port if it has not yet; if it
    // is serving a client, it finishes on its own thread. Each run keeps the
    // direction of its own command.
    if (!workers.empty())
        workers.back().run->stop(false);

    Worker worker;
    worker.run = std::make_shared<ThroughputRun>();
    worker.run->stallLimitMs = stallLimitMs;
    worker.run->receiving = receiveMode;
    worker.done = std::make_shared<std::atomic<bool>>(false);
    worker.thread = std::thread([this, run = worker.run, done = worker.done]() {
        cTcpServer(*run);
        *done = true;
    });
    workers.push_back(std::move(worker));
}

// Bounds the runs alive at once, and so their threads and send blocks: when
// the limit is reached, the oldest run's client is cut off and its thread
// joined before a new run starts.
void TCPServer::makeRoomForRun()
{
    reapFinishedWorkers();
    while (workers.size() >= MaxRunsAlive) {
        Worker &oldest = workers.front();
        oldest.run->stop(true);
        oldest.thread.join();
        workers.pop_front();
    }
}

void TCPServer::reapFinishedWorkers()
{
    for (auto it = workers.begin(); it != workers.end();) {
        if (*it->done) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

void TCPServer::cTcpServer(ThroughputRun &run)
{
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        emit messageOut(QStringLiteral("socket create failed"), 0, QString());
        return;
    }
    const int reuse = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(ThroughputPort);
    switch (run.listen(listenFd, address, 5)) {
    case ThroughputRun::Listen::BindFailed:
        emit messageOut(QStringLiteral("socket bind failed"), 0, QString());
        ::close(listenFd);
        return;
    case ThroughputRun::Listen::ListenFailed:
        emit messageOut(QStringLiteral("socket listen failed"), 0, QString());
        ::close(listenFd);
        return;
    case ThroughputRun::Listen::Stopped:
        // Stopped before it took the port, by a later run or by the
        // server's end: it ends as a stopped run does, having waited for
        // no one.
        break;
    case ThroughputRun::Listen::Listening:
        serveOneClient(run, listenFd);
        break;
    }

    emit messageOut(QStringLiteral("-------------end---------------"), 1, QString());
    ::shutdown(listenFd, SHUT_RDWR);
    run.close(listenFd);
}

// Waits for one client on the run's listening socket and serves it, unless
// the run is stopped first.
void TCPServer::serveOneClient(ThroughputRun &run, int listenFd)
{
    emit messageOut(QStringLiteral("waiting socket client connect"), 1, QString());
    emit messageOut(run.receiving ? QStringLiteral("-------------receive---------------")
                                  : QStringLiteral("-------------send---------------"),
                    1, QString());

    while (!run.stopRequested()) {
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (run.stopRequested())
                break;
            emit messageOut(QStringLiteral("accept failed"), 0, QString());
            run.pause(AcceptRetryPause);
            continue;
        }
        run.holdClient(client);
        if (run.receiving)
            receiveRun(run, client);
        else
            sendRun(run, client);
        run.close(client);
        break;
    }
}

void TCPServer::receiveRun(ThroughputRun &run, int client)
{
    emit messageOut(QStringLiteral("client connected"), 1, QString());
    // A client that sends nothing for the stall limit ends the receiving as
    // an error does, so it cannot hold the run's thread for ever.
    const timeval stallLimit{run.stallLimitMs / 1000, (run.stallLimitMs % 1000) * 1000};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &stallLimit, sizeof(stallLimit));
    QElapsedTimer timer;
    timer.start();
    std::vector<char> buffer(ReceiveBlockSize);
    qint64 total = 0;
    while (!run.stopRequested()) {
        std::memset(buffer.data(), 0, buffer.size());
        const ssize_t received = ::recv(client, buffer.data(), buffer.size(), 0);
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            qWarning() << "throughput client sent no data for" << run.stallLimitMs << "ms, receive run ended";
        if (received <= 0)
            break;
        total += received;
    }
    emit messageOut(rateReport("read:%1 MB, speed:%2 MB/s", double(total) / MiB, timer.elapsed()), 1, QString());
    ::shutdown(client, SHUT_RDWR);
}

void TCPServer::sendRun(ThroughputRun &run, int client)
{
    QElapsedTimer timer;
    timer.start();
    // One zeroed block, made inside the timed span and sent ten times: the
    // bytes on the wire are the same as with a fresh block per send, while
    // the rate measures the network rather than the page faults of 1000 MiB
    // of new memory.
    const std::vector<char> data(SendBlockSize, 0);
    for (int block = 0; block < SendBlockCount; ++block) {
        if (!sendBlock(client, data.data(), data.size(), run.stallLimitMs))
            return;
    }
    emit messageOut(rateReport("send:%1 MB, speed:%2 MB/s", 1000, timer.elapsed()), 1, QString());
}
