#ifndef HEADBOARDSIM_H
#define HEADBOARDSIM_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QThread>

#include <atomic>
#include <mutex>

// How a simulated print-head board answers one kind of frame.
enum class HeadBoardReply {
    Answer,  // the expected frame, result bytes 0
    Silent,  // nothing; the connection stays open
    Reject,  // the expected frame with result byte 8 set to 1
    Garbage, // bytes that are no frame at all
    Split,   // the expected frame in two segments: its four command bytes,
             // then the rest 300 ms later
};

struct HeadBoardScript
{
    HeadBoardReply version = HeadBoardReply::Answer;
    HeadBoardReply data = HeadBoardReply::Answer;
    HeadBoardReply completion = HeadBoardReply::Answer;
    // Data reply and completion frame in one write.
    bool joinDataAndCompletion = false;
    // The data reply goes out as soon as the firmware frame's header came,
    // before the board reads the image.
    bool replyBeforePayload = false;
    // A slow reader takes at most this many image bytes a second; 0 reads
    // as fast as the bytes come.
    qint64 readBytesPerSecond = 0;
    // The slow reader keeps its rate for this many image bytes and takes the
    // rest as fast as it comes; -1 keeps the rate to the end.
    qint64 slowBytes = -1;
    // The board stops reading after this many image bytes and holds the
    // connection open (a hung board); -1 reads the whole image.
    qint64 readLimit = -1;
    // At its read limit the board resets the connection instead (a board
    // that restarts in the middle of the image).
    bool resetAtReadLimit = false;
    // The socket's receive buffer in bytes, as small as a board's TCP window
    // would be; 0 keeps the system's (which may hold a whole image).
    int receiveBuffer = 0;
    // Time the board "flashes" before it reports completion; the gap also
    // keeps the data reply and the completion frame apart on the wire.
    int completionDelayMs = 250;
    // Keep the firmware bytes received (off for large images).
    bool keepPayload = true;
    quint8 cpu = 1;
    // The version reply's bytes; empty for versionReply(cpu).
    QByteArray versionBytes;
    // One line on standard output per frame received and completion sent.
    bool verbose = false;
};

// A simulated print-head board: a TCP server on a loopback address, served
// on a thread of its own so that the blocking download under test may run on
// any other thread. It answers the read-version frame with a version reply,
// the firmware-data frame with a data reply and then, unasked, the completion
// frame 0x90/0x03, and records every frame it received.
class HeadBoardSim
{
public:
    using Reply = HeadBoardReply;
    using Script = HeadBoardScript;

    struct Frame
    {
        QByteArray header; // the 12 header bytes as received
        quint8 subCommand = 0;
        quint32 remainingLength = 0;
        quint32 payloadLength = 0;
        qint64 payloadReceived = 0;
        QByteArray payload; // empty unless Script::keepPayload
    };

    explicit HeadBoardSim(Script script = Script());
    ~HeadBoardSim();
    HeadBoardSim(const HeadBoardSim &) = delete;
    HeadBoardSim &operator=(const HeadBoardSim &) = delete;

    // Starts serving; refuses any address outside 127.0.0.0/8. Port 0 picks
    // a free one. False when the address cannot be bound.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_port; }
    QHostAddress address() const { return m_address; }

    QList<Frame> frames() const;
    int connections() const { return m_connections; }
    // Takes effect from the next frame on.
    void setScript(const Script &script);
    Script script() const;

    // Reply frames as this board builds them: markers, 0x90, the sub-command,
    // the big-endian length of the body, then the body.
    static QByteArray replyFrame(quint8 subCommand, const QByteArray &body);
    static QByteArray versionReply(quint8 cpu);
    static QByteArray resultReply(quint8 subCommand, bool accepted);
    static QByteArray garbage();

private:
    class Server;

    Script m_script;
    QHostAddress m_address;
    quint16 m_port = 0;
    Server *m_thread = nullptr;
    mutable std::mutex m_mutex;
    QList<Frame> m_frames;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
};

// Four simulated boards on 127.0.0.101 to 127.0.0.104 sharing one free port,
// the way the controller expects its boards. `missing` leaves that board
// (1 to 4) without a listener, so connecting to it is refused.
class HeadBoardRack
{
public:
    explicit HeadBoardRack(HeadBoardSim::Script script = HeadBoardSim::Script(), int missing = 0);
    ~HeadBoardRack();

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    static QString host(int board) { return QStringLiteral("127.0.0.%1").arg(100 + board); }
    // The board's simulator; null for the missing one.
    HeadBoardSim *board(int board) const { return m_boards.value(board - 1); }
    // The settings group that points the controller at this rack.
    QByteArray settingsGroup() const;

private:
    bool startAll(quint16 port);

    HeadBoardSim::Script m_script;
    int m_missing = 0;
    quint16 m_port = 0;
    QList<HeadBoardSim *> m_boards;
};

#endif // HEADBOARDSIM_H
