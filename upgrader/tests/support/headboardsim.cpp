/*
 * Runs simulated print-head boards for download tests. listen starts a Server thread that binds a
 * QTcpServer and hands the chosen port back through a promise. The thread then serves one
 * connection at a time: it reads each 12-byte header, reads the payload the way the current script
 * says, records the frame under the shared mutex and answers. The script is copied once per frame,
 * so setScript only affects later frames. The atomic m_stop is checked at least every 50 ms, so
 * the destructor can join the thread. HeadBoardRack builds four such boards on separate loopback
 * addresses that share one port.
 */
#include "headboardsim.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <cstdio>
#include <future>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <sys/socket.h>

namespace {

constexpr quint8 ReadVersion = 0x00;
constexpr quint8 FirmwareData = 0x02;
constexpr quint8 Completion = 0x03;
// Header layout as serve reads it: the sub-command at byte 3, then big-endian 32-bit remaining
// length at 4 and payload length at 8.
constexpr int HeaderSize = 12;
constexpr int PollMs = 50;
// One read takes at most 1 MiB, the size of readPayload's buffer.
constexpr qint64 ChunkSize = 1 << 20;
constexpr int SplitGapMs = 300;
// A split reply breaks right after its four command bytes, so the first
// segment alone is never a whole frame.
constexpr int SplitAt = 4;

const char *subCommandName(quint8 subCommand)
{
    switch (subCommand) {
    case ReadVersion: return "read version";
    case FirmwareData: return "firmware data";
    case Completion: return "completion";
    default: return "unknown";
    }
}

} // namespace

// The serving thread: blocking accepts and reads, polled so that the
// simulator can stop within a fraction of a second.
class HeadBoardSim::Server : public QThread
{
public:
    Server(HeadBoardSim &sim, quint16 port) : m_sim(sim), m_requestedPort(port) {}

    // The port listened on, 0 when the address could not be bound.
    std::promise<quint16> listening;
    quint16 port = 0;

protected:
    void run() override
    {
        QTcpServer server;
        // Binding happens on the serving thread, so the QTcpServer and its sockets belong to the
        // thread that blocks on them.
        const bool bound = server.listen(m_sim.m_address, m_requestedPort);
        port = server.serverPort();
        // The promise is fulfilled on both paths, with 0 on failure, so the blocking get() in
        // listen always returns.
        listening.set_value(bound ? port : 0);
        if (!bound)
            return;
        while (!m_sim.m_stop) {
            // One wait may accept several connections at once.
            if (!server.hasPendingConnections() && !server.waitForNewConnection(PollMs))
                continue;
            // Connections are served strictly one after another: a second client waits in the
            // backlog until serve returns and abort drops the first.
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            ++m_sim.m_connections;
            // Applied before any byte is read, so the smaller window is in effect for the whole
            // image.
            if (const int size = m_sim.script().receiveBuffer)
                socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, size);
            serve(*socket);
            socket->abort();
        }
    }

private:
    bool stopping() const { return m_sim.m_stop; }

    bool waitForData(QTcpSocket &socket)
    {
        while (!stopping()) {
            // Each wait lasts at most 50 ms before stop is checked again, so a silent peer cannot
            // hold the thread after the simulator stops.
            if (socket.waitForReadyRead(PollMs))
                return true;
            // A peer that closed ends the wait with false instead of polling until stop.
            if (socket.state() != QAbstractSocket::ConnectedState)
                return false;
        }
        return false;
    }

    bool readExactly(QTcpSocket &socket, char *into, qint64 size)
    {
        qint64 have = 0;
        while (have < size) {
            if (socket.bytesAvailable() == 0 && !waitForData(socket))
                return false;
            // read may deliver fewer bytes than asked, so the loop continues until the whole
            // header is in.
            have += socket.read(into + have, size - have);
        }
        return true;
    }

    void serve(QTcpSocket &socket)
    {
        while (!stopping()) {
            Frame frame;
            frame.header.resize(HeaderSize);
            if (!readExactly(socket, frame.header.data(), HeaderSize))
                return;
            frame.subCommand = quint8(frame.header.at(3));
            frame.remainingLength = qFromBigEndian<quint32>(frame.header.constData() + 4);
            frame.payloadLength = qFromBigEndian<quint32>(frame.header.constData() + 8);

            // Copied under the mutex once per frame; a setScript call from the test thread while
            // this frame is handled changes nothing until the next header.
            const Script script = m_sim.script();
            // When the data reply goes out early, early is passed on so answerFirmware does not
            // send it a second time.
            const bool early = script.replyBeforePayload && frame.subCommand == FirmwareData;
            if (early)
                send(socket, script.data, resultReply(FirmwareData, true), resultReply(FirmwareData, false));
            const bool hung = !readPayload(socket, frame, script);
            // Recorded even for a hung or cut-short frame, so tests can see how far the image got.
            record(frame, script);
            if (hung) {
                // Either way the connection ends: resetOnClose makes the following abort send a
                // reset, while the endless pause holds the connection open until stop cuts the
                // pause short.
                if (script.resetAtReadLimit)
                    resetOnClose(socket);
                else
                    pause(std::numeric_limits<int>::max());
                return;
            }
            // The peer closed before the whole payload came: the frame stays recorded, gets no
            // answer and the connection is dropped.
            if (frame.payloadReceived < frame.payloadLength)
                return;
            if (frame.subCommand == ReadVersion)
                answerVersion(socket, script);
            else if (frame.subCommand == FirmwareData)
                answerFirmware(socket, script, early);
            // Anything else gets no answer, as a board would ignore it.
        }
    }

    // Reads the frame's payload the way the script says: as fast as it
    // comes, slowly, or up to a limit. False when the board stopped reading
    // at its limit; a connection that ends early shows in payloadReceived.
    bool readPayload(QTcpSocket &socket, Frame &frame, const Script &script)
    {
        // Example: readLimit 1000 with a 5000-byte payload gives a limit of 1000; readLimit -1
        // gives 5000.
        const qint64 limit = script.readLimit < 0 ? qint64(frame.payloadLength)
                                                  : qMin<qint64>(script.readLimit, frame.payloadLength);
        // A slow board takes a tenth of its rate every tenth of a second.
        const qint64 slowStep = qBound<qint64>(1, script.readBytesPerSecond / 10, ChunkSize);
        // With no slow rate, slowEnd is 0, so no read is slow; slowBytes -1 keeps the rate up to
        // the limit.
        const qint64 slowEnd = script.readBytesPerSecond <= 0 ? 0 : script.slowBytes < 0 ? limit : script.slowBytes;
        std::vector<char> chunk(static_cast<size_t>(ChunkSize));
        if (script.keepPayload)
            frame.payload.reserve(int(frame.payloadLength));
        while (frame.payloadReceived < limit) {
            const bool slow = frame.payloadReceived < slowEnd;
            if (slow)
                pause(100);
            if (socket.bytesAvailable() == 0 && !waitForData(socket))
                return true;
            // A slow step never crosses slowEnd, so full-speed reading starts exactly at
            // slowBytes.
            const qint64 room = slow ? qMin(slowStep, slowEnd - frame.payloadReceived) : ChunkSize;
            const qint64 want = qMin(room, limit - frame.payloadReceived);
            const qint64 got = socket.read(chunk.data(), want);
            // A failed read counts like a closed peer, not a hung board; the short payloadReceived
            // tells serve what happened.
            if (got <= 0)
                return true;
            if (script.keepPayload)
                frame.payload.append(chunk.data(), int(got));
            frame.payloadReceived += got;
        }
        // False only when a readLimit below the payload length stopped the loop, which is the
        // hung-board case.
        return frame.payloadReceived == frame.payloadLength;
    }

    void record(const Frame &frame, const Script &script)
    {
        if (script.verbose)
            std::printf("headboardsim %s:%u: %s frame, %lld payload bytes\n",
                        qPrintable(m_sim.m_address.toString()), unsigned(port), subCommandName(frame.subCommand),
                        static_cast<long long>(frame.payloadReceived));
        std::fflush(stdout);
        std::lock_guard<std::mutex> lock(m_sim.m_mutex);
        m_sim.m_frames.append(frame);
    }

    void answerVersion(QTcpSocket &socket, const Script &script)
    {
        // versionBytes replaces only the accepted reply; Reject still sends the built reply with
        // its result byte set.
        const QByteArray reply = script.versionBytes.isEmpty() ? versionReply(script.cpu) : script.versionBytes;
        QByteArray rejected = versionReply(script.cpu);
        // Byte 8 is the first body byte after the 8-byte reply header, where the cpu number
        // normally sits.
        rejected[8] = char(1);
        send(socket, script.version, reply, rejected);
    }

    // The data reply, unless it went out before the image was read, then
    // after the flashing time the completion frame.
    void answerFirmware(QTcpSocket &socket, const Script &script, bool replied)
    {
        const QByteArray accepted = resultReply(FirmwareData, true);
        // The joined write only happens when the data reply was not sent early and is Answer; it
        // skips completionDelayMs, and a Silent completion adds no bytes.
        if (!replied && script.joinDataAndCompletion && script.data == Reply::Answer) {
            write(socket, accepted + completionBytes(script.completion));
            return;
        }
        if (!replied)
            send(socket, script.data, accepted, resultReply(FirmwareData, false));
        // A completion follows only a data reply that went out whole or split; Silent, Reject and
        // Garbage data replies end the exchange here.
        if (script.data != Reply::Answer && script.data != Reply::Split)
            return;
        pause(script.completionDelayMs);
        send(socket, script.completion, resultReply(Completion, true), resultReply(Completion, false));
        if (script.verbose && script.completion == Reply::Answer)
            std::printf("headboardsim %s:%u: flashed, completion sent\n",
                        qPrintable(m_sim.m_address.toString()), unsigned(port));
        std::fflush(stdout);
    }

    static QByteArray completionBytes(Reply reply)
    {
        switch (reply) {
        case Reply::Silent: return QByteArray();
        case Reply::Reject: return resultReply(Completion, false);
        case Reply::Garbage: return garbage();
        default: return resultReply(Completion, true);
        }
    }

    void send(QTcpSocket &socket, Reply reply, const QByteArray &accepted, const QByteArray &rejected)
    {
        switch (reply) {
        case Reply::Answer: write(socket, accepted); break;
        case Reply::Silent: break;
        case Reply::Reject: write(socket, rejected); break;
        case Reply::Garbage: write(socket, garbage()); break;
        case Reply::Split:
            // SplitAt is 4, so the first segment is the reply's four command bytes and the rest
            // follows SplitGapMs (300 ms) later.
            write(socket, accepted.left(SplitAt));
            pause(SplitGapMs);
            write(socket, accepted.mid(SplitAt));
            break;
        }
    }

    static void write(QTcpSocket &socket, const QByteArray &bytes)
    {
        socket.write(bytes);
        // Blocks until the buffer has drained, or until one second passes with nothing written, so
        // a following pause really separates the writes on the wire.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
        }
    }

    // Closing the connection then sends a reset rather than an orderly end.
    static void resetOnClose(QTcpSocket &socket)
    {
        // Linger on with a zero timeout makes the later close send a reset instead of a FIN.
        const linger abrupt{1, 0};
        ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    }

    void pause(int ms) const
    {
        // Sleeps in 10 ms steps and checks stop each time, so even a pause of INT_MAX ms ends
        // within about 10 ms of stop being set.
        for (int slept = 0; slept < ms && !stopping(); slept += 10)
            QThread::msleep(10);
    }

    HeadBoardSim &m_sim;
    quint16 m_requestedPort;
};

HeadBoardSim::HeadBoardSim(Script script) : m_script(script) {}

HeadBoardSim::~HeadBoardSim()
{
    // Set before the join so that the accept loop, the reads and any pause return and wait() can
    // finish.
    m_stop = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool HeadBoardSim::listen(const QHostAddress &address, quint16 port)
{
    // A simulator listens at most once, and only on a loopback address.
    if (m_thread || !address.isLoopback())
        return false;
    m_address = address;
    m_thread = new Server(*this, port);
    std::future<quint16> bound = m_thread->listening.get_future();
    m_thread->start();
    // Blocks until the serving thread has bound or failed; 0 means the bind failed.
    m_port = bound.get();
    if (!m_port) {
        // After a failed bind the thread returns right after fulfilling the promise, so this join
        // is short; m_thread is reset so a later listen is allowed again.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        return false;
    }
    return true;
}

QList<HeadBoardSim::Frame> HeadBoardSim::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

void HeadBoardSim::setScript(const Script &script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
}

HeadBoardSim::Script HeadBoardSim::script() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script;
}

QByteArray HeadBoardSim::replyFrame(quint8 subCommand, const QByteArray &body)
{
    // Eight header bytes: two 0x40 markers, 0x90, the sub-command, then the body length as
    // big-endian 32 bits at byte 4. Example: resultReply gives 8 + 4 = 12 bytes with length 4.
    QByteArray frame(8, Qt::Uninitialized);
    frame[0] = char(0x40);
    frame[1] = char(0x40);
    frame[2] = char(0x90);
    frame[3] = char(subCommand);
    qToBigEndian<quint32>(quint32(body.size()), frame.data() + 4);
    return frame + body;
}

// 30 bytes: cpu number, a five-byte build time, a four-byte version, six
// reserved bytes and a six-byte version name.
QByteArray HeadBoardSim::versionReply(quint8 cpu)
{
    QByteArray body;
    body.append(char(cpu));
    body.append(QByteArray::fromHex("2026121709"));
    body.append(QByteArray::fromHex("01020007"));
    body.append(QByteArray(6, '\0'));
    body.append("V1.2.7");
    return replyFrame(ReadVersion, body);
}

QByteArray HeadBoardSim::resultReply(quint8 subCommand, bool accepted)
{
    QByteArray body(4, '\0');
    // Only the first body byte carries the result, 0 accepted and 1 rejected; the other three stay
    // zero.
    if (!accepted)
        body[0] = char(1);
    return replyFrame(subCommand, body);
}

QByteArray HeadBoardSim::garbage()
{
    // Its first byte is not the 0x40 marker that replyFrame starts with, so it can never parse as
    // a reply.
    return QByteArrayLiteral("\x13\x37garbage\r\n");
}

HeadBoardRack::HeadBoardRack(HeadBoardSim::Script script, int missing)
    : m_script(script), m_missing(missing)
{
    // Another program may hold the chosen port on one of the addresses:
    // start over with a fresh port then.
    for (int attempt = 0; attempt < 20 && !m_port; ++attempt) {
        // Port 0 lets the first board that is started choose a free port; the others must bind
        // that same port.
        if (!startAll(0))
            qDeleteAll(std::exchange(m_boards, {}));
    }
}

HeadBoardRack::~HeadBoardRack()
{
    qDeleteAll(m_boards);
}

bool HeadBoardRack::startAll(quint16 port)
{
    for (int board = 1; board <= 4; ++board) {
        if (board == m_missing) {
            // A null entry keeps index board - 1 in step with board(), so board(m_missing) returns
            // null.
            m_boards.append(nullptr);
            continue;
        }
        HeadBoardSim::Script script = m_script;
        script.cpu = quint8(board);
        auto *sim = new HeadBoardSim(script);
        m_boards.append(sim);
        // On failure the list so far stays in m_boards, and the constructor deletes it.
        if (!sim->listen(QHostAddress(host(board)), port))
            return false;
        // Example: board 1 picks 41234, so boards 2 to 4 must bind 41234 on their own addresses;
        // when board 1 is missing, board 2 picks instead.
        port = sim->port();
    }
    // Set only when all present boards are bound, so isListening means the rack is complete.
    m_port = port;
    return true;
}

QByteArray HeadBoardRack::settingsGroup() const
{
    QByteArray group = "[headboard]\n";
    // Every host is listed, including the missing board's, so the controller still tries it and
    // its connection is refused.
    for (int board = 1; board <= 4; ++board)
        group += QStringLiteral("board%1=%2\n").arg(board).arg(host(board)).toLatin1();
    group += "port=" + QByteArray::number(m_port) + "\n";
    return group;
}
