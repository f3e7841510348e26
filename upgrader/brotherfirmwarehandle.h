#ifndef BROTHERFIRMWAREHANDLE_H
#define BROTHERFIRMWAREHANDLE_H

#include "socketwrite.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTcpSocket;

// One frame of the print-head board's command protocol, as the controller
// sends it: two 0x40 markers, command, sub-command, the big-endian count of
// the bytes after the remaining-length field, the big-endian payload length
// and the payload.
struct HeadBoardFrame
{
    static constexpr quint8 Marker = 0x40;
    static constexpr quint8 Command = 0x90;
    static constexpr quint8 ReadVersion = 0x00;
    static constexpr quint8 FirmwareData = 0x02;
    static constexpr quint8 Completion = 0x03;
    static constexpr int HeaderSize = 12;
    // A reply passes the reply test only from this size on, and its first
    // bytes up to JudgedSize are all that the test reads.
    static constexpr int ReplyMinimum = 6;
    static constexpr int JudgedSize = 10;

    quint8 command = Command;
    quint8 subCommand = ReadVersion;
    QByteArray payload;

    // The 12 bytes before a payload of the given length.
    static QByteArray header(quint8 command, quint8 subCommand, quint32 payloadLength);
    QByteArray toBytes() const;
};

// Downloads one firmware image (.upd) to one print-head board over TCP.
// Every call blocks the calling thread on the socket's own waits, so it runs
// on a pool thread without an event loop. One object serves one board once.
class BrotherFirmwareHandle : public QObject
{
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(int)>;
    using MessageCallback = std::function<void(QString)>;

    explicit BrotherFirmwareHandle(QString file, QObject *parent = nullptr);
    ~BrotherFirmwareHandle() override;

    void setIp(QString ip, quint16 port);

    // The whole download. `ok` becomes true only when the board confirmed
    // the flashing; progress gets 5 after the version read and 20 after the
    // image was accepted; message gets every status text. Returns the last
    // status text of the download itself (empty when it ended at the version
    // read).
    QString start(bool &ok, ProgressCallback progress, MessageCallback message);

    // How an exchange treats bytes that the board sends before its frame is
    // written whole.
    enum class EarlyReply {
        Kept,   // left in the socket and read as the reply after the write
        Judged, // read at once; once they can no longer pass the reply test,
                // the write ends and they are the (failed) reply
    };

    bool sendData(QTcpSocket *socket, quint8 command, quint8 subCommand, const QByteArray &payload,
                  QByteArray &reply, int timeout, EarlyReply early = EarlyReply::Kept);
    bool readVersion(QTcpSocket *socket, MessageCallback message);
    bool checkOk(const QByteArray &reply, quint8 command, quint8 subCommand);
    // Whether the first bytes of a reply may still pass the reply test,
    // however the board goes on: as far as they go, the markers, command and
    // sub-command match and neither result byte is set.
    static bool replyMayPass(const QByteArray &begin, quint8 command, quint8 subCommand);
    QByteArray readAllBuff();
    bool sendFirmwareData(QTcpSocket *socket, QByteArray &reply);

    // Bytes as upper-case hex pairs separated by one blank.
    static QString hexText(const QByteArray &bytes);

signals:
    void progress(int percent);
    void errorMessage(QString str);
    void finished();

private:
    // How long each wait of a download may last, in milliseconds. A reply
    // wait starts once its frame is written whole; writing a frame may take
    // as long as the board keeps taking bytes, but ends when the board takes
    // none for `writeStall` (or, for the image, as soon as it refused it).
    struct Timeouts
    {
        int connect = 5000;
        int versionReply = 30000;
        int dataReply = 1200000;
        int completion = 300000;
        int writeStall = 1200000;
    };

    QString file;
    std::shared_ptr<QTcpSocket> _socket;
    QString ip = QStringLiteral("192.168.200.103");
    quint16 port = 9100;

    // Private helper members.
    Timeouts timeouts;
    qint64 writeFrame(QTcpSocket *socket, const QByteArray &header, const QByteArray &payload,
                      const PeerListener &listener) const;

    // Lets the tests shorten the waits; the program always uses the defaults.
    friend class HeadBoardTestAccess;
};

#endif // BROTHERFIRMWAREHANDLE_H
