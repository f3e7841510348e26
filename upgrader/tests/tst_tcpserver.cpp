#include "crossthreadspy.h"
#include "netnamespace.h"
#include "sandbox.h"
#include "tcpserver.h"
#include "tcpservertestaccess.h"
#include "upgradehanlde.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The ceiling of every wait for an event: far above what the event takes
// on a machine busy with other work, so that the order and the outcome are
// judged rather than the speed. A wait ends as soon as its event comes.
constexpr int Patience = 20000;
// The same for a send run's 1000 MiB.
constexpr int BulkPatience = 3 * Patience;

QByteArray command(qint32 cmd, const QVector<qint32> &fields = {})
{
    QByteArray record(28, '\0');
    qToLittleEndian<qint32>(cmd, record.data());
    for (int i = 0; i < fields.size(); ++i)
        qToLittleEndian<qint32>(fields.at(i), record.data() + 4 * (i + 1));
    return record;
}

// One attempt to connect to a port on loopback: the socket, or -1.
int connectOnce(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Connects to a port on loopback, retrying while the port is set up.
int connectLoopback(quint16 port)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < Patience) {
        const int fd = connectOnce(port);
        if (fd >= 0)
            return fd;
        QThread::msleep(20);
    }
    return -1;
}

int connectThroughput()
{
    return connectLoopback(8888);
}

// Whether something accepts connections on a loopback port.
bool listening(quint16 port)
{
    const int fd = connectOnce(port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// A peer as nc or socat is one: the record, then the end of its input, then
// everything that comes back until the server closes.
QByteArray halfClosingPeer(quint16 port, const QByteArray &record)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return "not connected";
    const timeval limit{Patience / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::send(fd, record.constData(), size_t(record.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    QByteArray reply;
    char buffer[64];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0)
        reply.append(buffer, int(n));
    ::close(fd);
    return reply;
}

// Lowers this process's descriptor limit to a few above the descriptors
// open now, and can then take every one still free with copies of a
// socket; all are given back and the limit restored when it goes.
class DescriptorLimit
{
public:
    DescriptorLimit()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 0;
        const QDir open(QStringLiteral("/proc/self/fd"));
        for (const QString &name : open.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            highest = qMax(highest, name.toInt());
        rlimit low = m_saved;
        low.rlim_cur = rlim_t(highest) + 4;
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~DescriptorLimit()
    {
        for (int fd : m_taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // False if something other than the limit stopped the filling.
    bool takeAll(int socket)
    {
        int fd;
        while ((fd = ::dup(socket)) >= 0)
            m_taken.push_back(fd);
        return errno == EMFILE;
    }

private:
    rlimit m_saved{};
    std::vector<int> m_taken;
};

using Report = std::tuple<QString, int, QString>;

QList<Report> reports(const QList<QVariantList> &spy)
{
    QList<Report> result;
    for (const QVariantList &args : spy)
        result << Report{args.at(0).toString(), args.at(1).toInt(), args.at(2).toString()};
    return result;
}

QStringList handles(const QList<QVariantList> &spy)
{
    QStringList result;
    for (const QVariantList &args : spy)
        result << args.at(0).toString();
    return result;
}

const QString ReceiveLine = QStringLiteral("-------------receive---------------");
const QString SendLine = QStringLiteral("-------------send---------------");
const QString EndLine = QStringLiteral("-------------end---------------");

// Whether `lines` is `a` and `b` merged, each keeping its own order.
bool isInterleaving(const QStringList &lines, const QStringList &a, const QStringList &b)
{
    if (lines.size() != a.size() + b.size())
        return false;
    // merged[i][j]: the first i + j lines are the first i of a and the first j of b
    std::vector<std::vector<bool>> merged(size_t(a.size() + 1), std::vector<bool>(size_t(b.size() + 1), false));
    merged[0][0] = true;
    for (int i = 0; i <= a.size(); ++i) {
        for (int j = 0; j <= b.size(); ++j) {
            if (i > 0 && merged[size_t(i - 1)][size_t(j)] && a.at(i - 1) == lines.at(i + j - 1))
                merged[size_t(i)][size_t(j)] = true;
            if (j > 0 && merged[size_t(i)][size_t(j - 1)] && b.at(j - 1) == lines.at(i + j - 1))
                merged[size_t(i)][size_t(j)] = true;
        }
    }
    return merged[size_t(a.size())][size_t(b.size())];
}

} // namespace

class TcpServerTest : public QObject
{
    Q_OBJECT
public:
    explicit TcpServerTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void init();
    void cleanup();
    void shortReadIsDropped();
    void onlyFirstRecordOfARead();
    void setClockRunsFourProgramsAndAcknowledges();
    void clockValues_data();
    void clockValues();
    void halfClosingPeerGetsAcknowledgement_data();
    void halfClosingPeerGetsAcknowledgement();
    void clockStepFailures_data();
    void clockStepFailures();
    void powerCommands_data();
    void powerCommands();
    void unknownCommandDoesNothing();
    void programThatCannotStartFails();
    void receiveRunReportsRate();
    void sendRunSendsTenBlocks();
    void sendToGonePeerEndsQuietly();
    void stalledClientEndsRun_data();
    void stalledClientEndsRun();
    void slowReaderIsNotCutOff();
    void runsAliveAreBounded();
    void secondRunEndsWaitingFirst();
    void laterOfTwoCloseRunsWins_data();
    void laterOfTwoCloseRunsWins();
    void destroyingServerEndsServedRun();
    void lastingAcceptFailureIsPaced();
    void takenPortIsReported();
    void controllerShowsReportLines();

private:
    // Sends bytes in one write on a fresh command connection, as a peer that
    // then ends its input, and returns all that came back. The server has
    // handled the read when this returns: it closes its side only after
    // that. The peer runs on a thread of its own, for the server runs on
    // this one.
    QByteArray sendCommand(const QByteArray &bytes)
    {
        QByteArray reply;
        std::atomic<bool> done{false};
        std::thread peer([&, port = m_server->serverPort()]() {
            reply = halfClosingPeer(port, bytes);
            done = true;
        });
        // The peer gives up after Patience without a byte.
        const bool ended = QTest::qWaitFor([&done]() { return done.load(); }, 2 * Patience);
        peer.join();
        return ended ? reply : QByteArray("no end of the exchange");
    }
    // Starts a throughput run with command 4 or 5; true once it listens.
    bool startRun(qint32 cmd)
    {
        const QString mode = cmd == 4 ? ReceiveLine : SendLine;
        const int before = handles(*m_reports).count(mode);
        sendCommand(command(cmd));
        return QTest::qWaitFor([&]() { return handles(*m_reports).count(mode) > before; }, Patience);
    }
    QStringList calledTools() const
    {
        QStringList tools;
        for (const Sandbox::Call &call : m_sandbox.calls())
            tools << (call.tool + QLatin1Char(' ') + call.args.join(QLatin1Char(' '))).trimmed();
        return tools;
    }

    Sandbox &m_sandbox;
    std::unique_ptr<TCPServer> m_server;
    // The throughput runs report from their own thread.
    std::unique_ptr<CrossThreadSpy> m_reports;
};

void TcpServerTest::init()
{
    for (const char *tool : {"date", "hwclock", "sync", "poweroff", "reboot"}) {
        m_sandbox.setToolStatus(tool, 0);
        m_sandbox.setToolScript(tool, "");
        m_sandbox.setToolOutput(tool, "");
    }
    m_sandbox.clearCalls();
    m_server = std::make_unique<TCPServer>();
    m_reports = std::make_unique<CrossThreadSpy>(m_server.get(), &TCPServer::messageOut);
    QVERIFY(m_server->startServer(0));
    QVERIFY(m_server->isTcpOpen());
    m_reports->clear();
}

void TcpServerTest::cleanup()
{
    m_reports.reset();
    m_server.reset();
}

void TcpServerTest::shortReadIsDropped()
{
    QTest::ignoreMessage(QtWarningMsg, "协议长度不符，丢弃数据");
    QCOMPARE(sendCommand(command(1, {2025, 3, 7, 8, 5, 9}).left(27)), QByteArray());
    QCOMPARE(calledTools(), QStringList());
    QCOMPARE(handles(*m_reports), QStringList({"new client connect"}));
}

void TcpServerTest::onlyFirstRecordOfARead()
{
    const QByteArray record = command(1, {2025, 3, 7, 8, 5, 9});
    const QByteArray reply = sendCommand(record + record);
    QCOMPARE(reply.size(), 30);
    QCOMPARE(m_sandbox.calls("date").size(), 1);
}

void TcpServerTest::setClockRunsFourProgramsAndAcknowledges()
{
    m_sandbox.setToolOutput("hwclock", "2025-03-07 08:05:09.123456+00:00\n");
    const QByteArray reply = sendCommand(command(1, {2025, 3, 7, 8, 5, 9}));

    QCOMPARE(reply, QByteArray::fromHex("01000000") + QByteArray(24, '\0') + QByteArray("ok"));
    QCOMPARE(calledTools(), QStringList({"date -s 2025-03-07 08:05:09", "hwclock -w --utc --noadjfile", "sync",
                                         "hwclock -r"}));
    QCOMPARE(m_sandbox.calls("date").at(0).args, QStringList({"-s", "2025-03-07 08:05:09"}));
    QCOMPARE(reports(*m_reports).last(),
             Report("read time from rtc", 1, "2025-03-07 08:05:09.123456+00:00\n"));
}

// An impossible date or time of day is refused before "date" runs, so no
// peer can set the clock to midnight; the acknowledgement still goes out.
void TcpServerTest::clockValues_data()
{
    QTest::addColumn<QVector<qint32>>("fields");
    QTest::addColumn<QString>("dateText"); // empty: refused

    QTest::newRow("month 13") << QVector<qint32>{2025, 13, 7, 8, 5, 9} << QString();
    QTest::newRow("30 February") << QVector<qint32>{2025, 2, 30, 8, 5, 9} << QString();
    QTest::newRow("day 0") << QVector<qint32>{2025, 3, 0, 8, 5, 9} << QString();
    QTest::newRow("hour 25") << QVector<qint32>{2025, 3, 7, 25, 5, 9} << QString();
    QTest::newRow("hour 24") << QVector<qint32>{2025, 3, 7, 24, 0, 0} << QString();
    QTest::newRow("minute 60") << QVector<qint32>{2025, 3, 7, 8, 60, 9} << QString();
    QTest::newRow("second 60") << QVector<qint32>{2025, 3, 7, 8, 5, 60} << QString();
    QTest::newRow("negative hour") << QVector<qint32>{2025, 3, 7, -1, 5, 9} << QString();
    QTest::newRow("negative second") << QVector<qint32>{2025, 3, 7, 8, 5, -9} << QString();
    QTest::newRow("negative year") << QVector<qint32>{-2025, 3, 7, 8, 5, 9} << QString();
    QTest::newRow("year 0") << QVector<qint32>{0, 3, 7, 8, 5, 9} << QString();
    QTest::newRow("five-digit year") << QVector<qint32>{10000, 3, 7, 8, 5, 9} << QString();
    QTest::newRow("last second of a leap day") << QVector<qint32>{2024, 2, 29, 23, 59, 59}
                                               << "2024-02-29 23:59:59";
    QTest::newRow("midnight") << QVector<qint32>{2025, 1, 1, 0, 0, 0} << "2025-01-01 00:00:00";
}

void TcpServerTest::clockValues()
{
    QFETCH(QVector<qint32>, fields);
    QFETCH(QString, dateText);

    QCOMPARE(sendCommand(command(1, fields)).size(), 30);
    if (!dateText.isEmpty()) {
        QCOMPARE(calledTools().value(0), "date -s " + dateText);
        QCOMPARE(calledTools().size(), 4);
        return;
    }
    QCOMPARE(calledTools(), QStringList());
    const Report last = reports(*m_reports).last();
    QCOMPARE(std::get<0>(last), QStringLiteral("set time to system"));
    QCOMPARE(std::get<1>(last), 0);
    QVERIFY2(std::get<2>(last).startsWith("invalid date and time: "), qPrintable(std::get<2>(last)));
}

// Peers that shut down their sending side after the record (nc and socat at
// the end of their input, and tcpcmd.sh) still get the acknowledgement. The
// clock programs take a while, so the end of input is waiting when it goes.
void TcpServerTest::halfClosingPeerGetsAcknowledgement_data()
{
    QTest::addColumn<bool>("throughScript");

    QTest::newRow("socket shut down for writing") << false;
    QTest::newRow("tcpcmd.sh settime") << true;
}

void TcpServerTest::halfClosingPeerGetsAcknowledgement()
{
    QFETCH(bool, throughScript);

    m_sandbox.setToolScript("hwclock", "sleep 0.3");
    if (throughScript) {
        // The script talks to the fixed command port.
        m_server->close();
        QVERIFY(m_server->startServer(12344));
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", Sandbox::hostPath());
        script.setProcessEnvironment(environment);
        script.start(Sandbox::hostTool("bash"),
                     {Sandbox::sourceDir() + "/scripts/tcpcmd.sh", "settime", "2025-03-07 08:05:09"});
        QTRY_VERIFY_WITH_TIMEOUT(script.state() == QProcess::NotRunning, Patience);
        QCOMPARE(script.exitCode(), 0);
        QCOMPARE(script.readAllStandardOutput(),
                 QByteArray("0000000 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                            "0000016 00 00 00 00 00 00 00 00 00 00 00 00 6f 6b\n"
                            "0000030\n"));
    } else {
        QCOMPARE(sendCommand(command(1, {2025, 3, 7, 8, 5, 9})),
                 QByteArray::fromHex("01000000") + QByteArray(24, '\0') + QByteArray("ok"));
    }
    QCOMPARE(m_sandbox.calls().size(), 4);
}

void TcpServerTest::clockStepFailures_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("handle");
    QTest::addColumn<int>("programsRun");

    QTest::newRow("date") << "date" << QByteArray("echo out; echo bad date >&2; exit 1") << "set time to system" << 1;
    QTest::newRow("hwclock -w") << "hwclock" << QByteArray("[ \"$1\" = -w ] && { echo out; echo bad date >&2; exit 1; }")
                                << "write time to rtc" << 2;
    QTest::newRow("sync") << "sync" << QByteArray("echo out; echo bad date >&2; exit 1") << "sync failed" << 3;
    QTest::newRow("hwclock -r") << "hwclock" << QByteArray("[ \"$1\" = -r ] && { echo out; echo bad date >&2; exit 1; }")
                                << "read time from rtc" << 4;
}

void TcpServerTest::clockStepFailures()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, script);
    QFETCH(QString, handle);
    QFETCH(int, programsRun);

    m_sandbox.setToolScript(tool, script);
    QCOMPARE(sendCommand(command(1, {2025, 3, 7, 8, 5, 9})).size(), 30);
    QCOMPARE(calledTools().size(), programsRun);
    QCOMPARE(reports(*m_reports).last(), Report(handle, 0, "out\n;\nbad date\n"));
}

void TcpServerTest::powerCommands_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("failure");

    QTest::newRow("power off") << 2 << "poweroff" << "poweroff failed";
    QTest::newRow("reboot") << 3 << "reboot" << "reboot failed";
}

void TcpServerTest::powerCommands()
{
    QFETCH(int, cmd);
    QFETCH(QString, tool);
    QFETCH(QString, failure);

    QCOMPARE(sendCommand(command(cmd)), QByteArray());
    QCOMPARE(calledTools(), QStringList({tool}));
    QCOMPARE(handles(*m_reports), QStringList({"new client connect"}));

    m_sandbox.setToolStatus(tool, 1);
    m_sandbox.setToolOutput(tool, "busy\n");
    sendCommand(command(cmd));
    QCOMPARE(reports(*m_reports).last(), Report(failure, 0, "busy\n;\n"));
}

void TcpServerTest::unknownCommandDoesNothing()
{
    QCOMPARE(sendCommand(command(6, {2025, 3, 7, 8, 5, 9})), QByteArray());
    QCOMPARE(calledTools(), QStringList());
    QCOMPARE(handles(*m_reports), QStringList({"new client connect"}));
}

void TcpServerTest::programThatCannotStartFails()
{
    m_sandbox.removeTool("poweroff");
    QString output;
    QVERIFY(!m_server->process("poweroff", {}, output));
    QVERIFY2(output.contains("could not be started"), qPrintable(output));
    QFile::copy(Sandbox::sourceDir() + "/upgrader/tests/support/standin", m_sandbox.path("/bin/poweroff"));
}

void TcpServerTest::receiveRunReportsRate()
{
    QVERIFY(startRun(4));
    const qint64 sent = 8 * 1048576;
    std::thread peer([sent]() {
        const int fd = connectThroughput();
        std::vector<char> block(65536, 'x');
        for (qint64 done = 0; done < sent; done += qint64(block.size()))
            ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        ::close(fd);
    });
    QTRY_VERIFY_WITH_TIMEOUT(handles(*m_reports).contains(EndLine), Patience);
    peer.join();

    const QStringList expected = {"new client connect", "start net test, server receive data",
                                  "waiting socket client connect", "-------------receive---------------",
                                  "client connected", "read", "-------------end---------------"};
    QStringList got = handles(*m_reports);
    QCOMPARE(got.size(), expected.size());
    QVERIFY2(got.at(5).startsWith("read:8 MB, speed:"), qPrintable(got.at(5)));
    QVERIFY(QRegularExpression(R"(^read:8 MB, speed:[0-9.e+]+ MB/s$)").match(got.at(5)).hasMatch()
            || got.at(5).endsWith("speed:inf MB/s"));
    got[5] = "read";
    QCOMPARE(got, expected);
    for (const Report &report : reports(*m_reports).mid(1)) {
        QCOMPARE(std::get<1>(report), 1);
        QCOMPARE(std::get<2>(report), QString());
    }
}

void TcpServerTest::sendRunSendsTenBlocks()
{
    QVERIFY(startRun(5));
    qint64 received = 0;
    bool onlyZeros = true;
    std::thread peer([&]() {
        const int fd = connectThroughput();
        std::vector<char> buffer(1 << 20);
        ssize_t n;
        while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) {
            received += n;
            for (ssize_t i = 0; i < n && onlyZeros; i += 4093)
                onlyZeros = buffer[size_t(i)] == 0;
        }
        ::close(fd);
    });
    QTRY_VERIFY_WITH_TIMEOUT(handles(*m_reports).contains(EndLine), BulkPatience);
    peer.join();

    QCOMPARE(received, qint64(10) * 104857600);
    QVERIFY(onlyZeros);
    const QStringList got = handles(*m_reports);
    QCOMPARE(got.at(1), QStringLiteral("start net test , server send data"));
    QCOMPARE(got.at(3), QStringLiteral("-------------send---------------"));
    QVERIFY2(got.at(4).startsWith("send:1000 MB, speed:"), qPrintable(got.at(4)));
    QCOMPARE(got.size(), 6);
}

void TcpServerTest::sendToGonePeerEndsQuietly()
{
    QVERIFY(startRun(5));
    const int fd = connectThroughput();
    QVERIFY(fd >= 0);
    linger hardClose{1, 0}; // reset at once: the server's send fails
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hardClose, sizeof(hardClose));
    ::close(fd);
    QTRY_VERIFY_WITH_TIMEOUT(handles(*m_reports).contains(EndLine), Patience);
    for (const QString &handle : handles(*m_reports))
        QVERIFY(!handle.startsWith("send:"));
}

// Runs whose client neither reads (send) nor sends (receive) end after the
// stall limit, freeing their thread and block; the program keeps 30 s.
void TcpServerTest::stalledClientEndsRun_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("result");

    QTest::newRow("send, client never reads") << 5 << QString();
    QTest::newRow("receive, client never sends") << 4 << "read:0 MB, speed:0 MB/s";
}

void TcpServerTest::stalledClientEndsRun()
{
    QFETCH(int, cmd);
    QFETCH(QString, result);

    TcpServerTestAccess::setStallLimit(*m_server, 300);
    QVERIFY(startRun(cmd));
    const int fd = connectThroughput();
    QVERIFY(fd >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(handles(*m_reports).contains(EndLine), Patience);
    ::close(fd);

    QStringList results;
    for (const QString &handle : handles(*m_reports)) {
        if (handle.startsWith("send:") || handle.startsWith("read:"))
            results << handle;
    }
    QCOMPARE(results, result.isEmpty() ? QStringList() : QStringList{result});
}

// The limit is on a stall, not on the whole run: a reader that pauses for
// a tenth of the limit again and again gets all ten blocks.
void TcpServerTest::slowReaderIsNotCutOff()
{
    TcpServerTestAccess::setStallLimit(*m_server, 1000);
    QVERIFY(startRun(5));
    qint64 received = 0;
    std::thread peer([&received]() {
        const int fd = connectThroughput();
        std::vector<char> buffer(1 << 20);
        QElapsedTimer slowSpan;
        slowSpan.start();
        ssize_t n;
        while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) {
            received += n;
            if (slowSpan.elapsed() < 3000) // pauses adding up to well over the limit
                QThread::msleep(100);
        }
        ::close(fd);
    });
    QTRY_VERIFY_WITH_TIMEOUT(handles(*m_reports).contains(EndLine), BulkPatience);
    peer.join();
    QCOMPARE(received, qint64(10) * 104857600);
    QVERIFY(handles(*m_reports).filter(QRegularExpression("^send:1000 MB, speed:")).size() == 1);
}

// However many send runs are started with clients that never read, at most
// two are alive: a third cuts off the oldest client and ends its run first.
void TcpServerTest::runsAliveAreBounded()
{
    std::vector<int> clients;
    for (int run = 1; run <= 4; ++run) {
        QVERIFY(startRun(5));
        QCOMPARE(handles(*m_reports).count(SendLine), run);
        const int fd = connectThroughput();
        QVERIFY(fd >= 0);
        clients.push_back(fd);
        pollfd served{fd, POLLIN, 0}; // the run is serving once its zeros arrive
        QCOMPARE(::poll(&served, 1, Patience), 1);
        QCOMPARE(handles(*m_reports).count(EndLine), qMax(0, run - 2));
    }
    QVERIFY(handles(*m_reports).filter(QRegularExpression("^send:")).isEmpty());
    m_reports.reset();
    m_server.reset();
    for (int fd : clients)
        ::close(fd);
}

void TcpServerTest::secondRunEndsWaitingFirst()
{
    QVERIFY(startRun(4));
    QVERIFY(startRun(4));
    QTRY_COMPARE_WITH_TIMEOUT(handles(*m_reports).count(EndLine), 1, Patience);
    QVERIFY(!handles(*m_reports).contains("socket bind failed"));

    // The second run is the one listening now, and it serves a client.
    std::thread peer([]() {
        const int fd = connectThroughput();
        ::send(fd, "abc", 3, MSG_NOSIGNAL);
        ::close(fd);
    });
    QTRY_COMPARE_WITH_TIMEOUT(handles(*m_reports).count(EndLine), 2, Patience);
    peer.join();
    QCOMPARE(handles(*m_reports).count("client connected"), 1);
}

// Two throughput commands close together: the later one wins, whatever
// point the earlier run had reached. The earlier run ends as a stopped run
// (only its end line if it had not taken the port yet), the later one alone
// listens and serves the client, and no failure is reported.
void TcpServerTest::laterOfTwoCloseRunsWins_data()
{
    QTest::addColumn<qint32>("first"); // the second is a command 4
    QTest::addColumn<bool>("oneConnection");

    QTest::newRow("receive, receive, on two connections") << 4 << false;
    QTest::newRow("send, receive, on two connections") << 5 << false;
    QTest::newRow("receive, receive, 2 ms apart on one connection") << 4 << true;
    QTest::newRow("send, receive, 2 ms apart on one connection") << 5 << true;
}

void TcpServerTest::laterOfTwoCloseRunsWins()
{
    QFETCH(qint32, first);
    QFETCH(bool, oneConnection);
    const qint32 second = 4;

    const QString startReceive = QStringLiteral("start net test, server receive data");
    const QString startSend = QStringLiteral("start net test , server send data");
    const auto starts = [&]() { return handles(*m_reports).filter(QRegularExpression("^start net test")); };

    for (int round = 1; round <= 25; ++round) {
        const QString where = QStringLiteral("round %1").arg(round);
        m_reports->clear();
        {
            QTcpSocket one;
            QTcpSocket two;
            one.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
            QVERIFY(one.waitForConnected(Patience));
            if (oneConnection) {
                // Read apart: the server reads the first record before the
                // second one comes, 2 ms later.
                one.write(command(first));
                one.flush();
                QTRY_COMPARE_WITH_TIMEOUT(starts().size(), 1, Patience);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                one.write(command(second));
                one.flush();
            } else {
                two.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
                QVERIFY(two.waitForConnected(Patience));
                one.write(command(first));
                two.write(command(second));
                one.flush();
                two.flush();
            }
            QTRY_COMPARE_WITH_TIMEOUT(starts().size(), 2, Patience);
        }

        // Only the later run can take a client now: the earlier one was
        // stopped before the later one started. On two connections the
        // server may read either record first.
        const bool laterReceives = starts().at(1) == startReceive;
        std::atomic<bool> served{false};
        std::atomic<bool> done{false};
        std::thread peer([&]() {
            const int fd = connectThroughput();
            if (fd >= 0 && laterReceives) {
                served = ::send(fd, "abc", 3, MSG_NOSIGNAL) == 3;
            } else if (fd >= 0) {
                char byte = 1;
                served = ::recv(fd, &byte, 1, MSG_WAITALL) == 1 && byte == 0;
                linger hardClose{1, 0}; // the send run stops at once
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hardClose, sizeof(hardClose));
            }
            if (fd >= 0)
                ::close(fd);
            done = true;
        });
        const bool peerDone = QTest::qWaitFor([&done]() { return done.load(); }, Patience + 10000);
        peer.join();
        const auto seen = [&]() { return where + ": " + handles(*m_reports).join(" | "); };
        QVERIFY2(peerDone && served, qPrintable(seen()));
        QVERIFY2(QTest::qWaitFor([&]() { return handles(*m_reports).count(EndLine) == 2; }, Patience),
                 qPrintable(seen()));

        // Nothing listens on port 8888 once the later run has ended.
        QVERIFY2(QTest::qWaitFor([]() { return !listening(8888); }, Patience), qPrintable(where));

        QStringList lines;
        for (const Report &report : reports(*m_reports)) {
            QVERIFY2(std::get<1>(report) == 1,
                     qPrintable(where + ": " + std::get<0>(report) + " reported a failure"));
            const QString &line = std::get<0>(report);
            if (line != QLatin1String("new client connect"))
                lines << (line.startsWith("read:") ? QStringLiteral("read:") : line);
        }
        const bool earlierReceived = starts().at(0) == startReceive;
        const QStringList earlier = {starts().at(0)};
        const QStringList earlierListened = earlier + QStringList{
                "waiting socket client connect", earlierReceived ? ReceiveLine : SendLine};
        const QStringList later = laterReceives
                ? QStringList{startReceive, "waiting socket client connect", ReceiveLine, "client connected",
                              "read:", EndLine}
                : QStringList{startSend, "waiting socket client connect", SendLine, EndLine};
        QVERIFY2(isInterleaving(lines, earlier + QStringList{EndLine}, later)
                         || isInterleaving(lines, earlierListened + QStringList{EndLine}, later),
                 qPrintable(where + ": " + lines.join(" | ")));
    }
}

void TcpServerTest::destroyingServerEndsServedRun()
{
    QVERIFY(startRun(4));
    const int fd = connectThroughput(); // connects and then stays idle
    QTRY_VERIFY_WITH_TIMEOUT(handles(*m_reports).contains("client connected"), Patience);
    QElapsedTimer timer;
    timer.start();
    m_reports.reset();
    m_server.reset();
    // The client is cut off: the run does not wait out its 30 s stall limit.
    QVERIFY2(timer.elapsed() < Patience, qPrintable(QString::number(timer.elapsed())));
    ::close(fd);
}

// With every descriptor in use, accepting fails for as long as that lasts:
// the run reports it a few times a second instead of in a busy loop, and
// serves the waiting client as soon as descriptors are free again.
void TcpServerTest::lastingAcceptFailureIsPaced()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::optional<DescriptorLimit> limit(std::in_place);
    std::atomic<bool> filled{false};
    std::atomic<int> failures{0};
    // The descriptors are taken on the run's own thread, between its last
    // report and its accept: an accept that is already waiting has its
    // descriptor set aside. While they are taken, the test thread only
    // sleeps, for the sanitizers' checks may need a descriptor of their own.
    const QMetaObject::Connection watch = connect(
            m_server.get(), &TCPServer::messageOut, m_server.get(), [&](const QString &handle, int, const QString &) {
                if (handle == QLatin1String("-------------receive---------------"))
                    filled = limit->takeAll(fd);
                else if (handle == QLatin1String("accept failed"))
                    ++failures;
            },
            Qt::DirectConnection);
    m_server->handle(command(4), nullptr);
    for (int waited = 0; failures == 0 && waited < Patience; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(8888);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    const int before = failures;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int inASecond = failures - before;
    limit.reset();

    QVERIFY(filled);
    QCOMPARE(connected, 0);
    QVERIFY2(before >= 1 && inASecond <= 30, qPrintable(QStringLiteral("%1, then %2").arg(before).arg(inASecond)));
    QTRY_VERIFY_WITH_TIMEOUT(handles(*m_reports).contains("client connected"), Patience);
    const std::vector<char> block(1048576, 'x');
    QCOMPARE(::send(fd, block.data(), block.size(), MSG_NOSIGNAL), ssize_t(block.size()));
    ::close(fd);
    QTRY_VERIFY_WITH_TIMEOUT(handles(*m_reports).contains(EndLine), Patience);
    disconnect(watch);
    QCOMPARE(handles(*m_reports).filter(QRegularExpression("^read:1 MB, speed:")).size(), 1);
    QCOMPARE(handles(*m_reports).count("accept failed"), int(failures));
}

void TcpServerTest::takenPortIsReported()
{
    TCPServer second;
    QSignalSpy secondReports(&second, &TCPServer::messageOut);
    QVERIFY(!second.startServer(m_server->serverPort()));
    QCOMPARE(secondReports.count(), 1);
    QCOMPARE(secondReports.at(0).at(0).toString(), QStringLiteral("start server"));
    QCOMPARE(secondReports.at(0).at(1).toInt(), 0);
    QVERIFY(!secondReports.at(0).at(2).toString().isEmpty());
}

void TcpServerTest::controllerShowsReportLines()
{
    UpgradeHanlde controller;
    QSignalSpy lines(&controller, &UpgradeHanlde::ttyTextReceived);
    controller.rtcServerClicked(false);
    QTest::qWait(50);
    QCOMPARE(lines.count(), 0);

    controller.rtcServerClicked(true);
    QTRY_COMPARE_WITH_TIMEOUT(lines.count(), 1, Patience);
    QCOMPARE(lines.at(0).at(0).toString(), QStringLiteral("start server-->1-->running12344"));

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, 12344);
    QVERIFY(peer.waitForConnected(Patience));
    QTRY_COMPARE_WITH_TIMEOUT(lines.count(), 2, Patience);
    QVERIFY(QRegularExpression(R"(^new client connect-->1-->running\d+$)").match(lines.at(1).at(0).toString()).hasMatch());

    controller.rtcServerClicked(false);
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, 12344);
    QVERIFY(!refused.waitForConnected(Patience)); // refused at once
}

// The command and throughput ports are fixed: every socket of this test
// lives in a network namespace of its own.
ZV_SANDBOXED_TEST_MAIN_AFTER(enterOwnNetworkNamespace(), TcpServerTest, QCoreApplication)
#include "tst_tcpserver.moc"
