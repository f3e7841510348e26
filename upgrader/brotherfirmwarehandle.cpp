#include "brotherfirmwarehandle.h"

#include <QDebug>
#include <QFile>
#include <QTcpSocket>
#include <QtEndian>

namespace {

char byteAt(const QByteArray &bytes, int index)
{
    return index < bytes.size() ? bytes.at(index) : char(0);
}

} // namespace

QByteArray HeadBoardFrame::header(quint8 command, quint8 subCommand, quint32 payloadLength)
{
    QByteArray bytes(HeaderSize, Qt::Uninitialized);
    bytes[0] = char(Marker);
    bytes[1] = char(Marker);
    bytes[2] = char(command);
    bytes[3] = char(subCommand);
    qToBigEndian<quint32>(payloadLength + 4, bytes.data() + 4);
    qToBigEndian<quint32>(payloadLength, bytes.data() + 8);
    return bytes;
}

QByteArray HeadBoardFrame::toBytes() const
{
    return header(command, subCommand, quint32(payload.size())) + payload;
}

BrotherFirmwareHandle::BrotherFirmwareHandle(QString file, QObject *parent)
    : QObject(parent), file(std::move(file))
{
}

BrotherFirmwareHandle::~BrotherFirmwareHandle() = default;

void BrotherFirmwareHandle::setIp(QString ip, quint16 port)
{
    this->ip = std::move(ip);
    this->port = port;
}

QString BrotherFirmwareHandle::hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

bool BrotherFirmwareHandle::sendData(QTcpSocket *socket, quint8 command, quint8 subCommand,
                                     const QByteArray &payload, QByteArray &reply, int timeout, EarlyReply early)
{
    const QByteArray header = HeadBoardFrame::header(command, subCommand, quint32(payload.size()));
    const qint64 frameSize = qint64(header.size()) + payload.size();
    // What the board says before the frame is out: once it can no longer be
    // an acceptance, the board has refused the frame and the rest would only
    // wait on a board that may have stopped reading.
    QByteArray heard;
    bool refused = false;
    PeerListener listener;
    if (early == EarlyReply::Judged) {
        listener = [&](const char *data, qint64 size) {
            heard.append(data, int(size));
            refused = !replyMayPass(heard, command, subCommand);
            if (refused)
                return PeerVerdict::StopWriting;
            return heard.size() < HeadBoardFrame::JudgedSize ? PeerVerdict::KeepListening
                                                              : PeerVerdict::StopListening;
        };
    }
    const qint64 written = writeFrame(socket, header, payload, listener);
    if (written < frameSize) {
        // A frame cut short is no exchange, whatever the board said so far;
        // that is kept only to be shown.
        if (refused)
            qWarning() << "sendData" << "the board refused the frame after" << written << "of" << frameSize
                       << "bytes";
        else
            qWarning() << "sendData" << "the board took" << written << "of" << frameSize << "frame bytes";
        socket->waitForReadyRead(0);
        reply = heard + socket->readAll();
        return false;
    }

    // The wait starts now that the whole frame is out. Whatever the board
    // sent meanwhile is read first, and whatever the first burst delivers is
    // the reply: the board's frames carry no length that the controller
    // relies on. A reply already begun needs no wait for the rest.
    const int wait = heard.isEmpty() ? timeout : 0;
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(wait) && heard.isEmpty()) {
        reply.clear();
        return false;
    }
    reply = heard + socket->readAll();
    return true;
}

// The frame goes straight to the socket's descriptor as fast as the board
// takes it, since Qt 5 would first copy a whole image into the socket's own
// buffer. Returns the bytes handed to the kernel.
qint64 BrotherFirmwareHandle::writeFrame(QTcpSocket *socket, const QByteArray &header, const QByteArray &payload,
                                         const PeerListener &listener) const
{
    // Header and image in one stream: written on its own, the 12-byte header
    // goes out as a segment of its own and slows the image's write.
    iovec parts[] = {{const_cast<char *>(header.constData()), size_t(header.size())},
                     {const_cast<char *>(payload.constData()), size_t(payload.size())}};
    return sendAll(int(socket->socketDescriptor()), parts, 2, timeouts.writeStall, listener);
}

bool BrotherFirmwareHandle::checkOk(const QByteArray &reply, quint8 command, quint8 subCommand)
{
    return reply.size() >= HeadBoardFrame::ReplyMinimum && replyMayPass(reply, command, subCommand);
}

bool BrotherFirmwareHandle::replyMayPass(const QByteArray &begin, quint8 command, quint8 subCommand)
{
    const auto holds = [&](int index, quint8 expected) {
        return index >= begin.size() || quint8(begin.at(index)) == expected;
    };
    return holds(0, HeadBoardFrame::Marker) && holds(1, HeadBoardFrame::Marker) && holds(2, command)
            && holds(3, subCommand) && holds(8, 0) && holds(9, 0);
}

bool BrotherFirmwareHandle::readVersion(QTcpSocket *socket, MessageCallback message)
{
    QByteArray reply;
    const bool replied = sendData(socket, HeadBoardFrame::Command, HeadBoardFrame::ReadVersion, QByteArray(),
                                  reply, timeouts.versionReply);
    qDebug() << "readVersion" << "read version:" << replied << hexText(reply);

    const uint cpu = reply.size() > 8 ? quint8(reply.at(8)) : 0;
    QByteArray firmwareTime;
    for (int i = 9; i <= 13; ++i)
        firmwareTime.append(byteAt(reply, i));
    const QByteArray version = reply.mid(14, 4) + reply.mid(24);

    message(QStringLiteral("cpu:%1  old firmware time:%2 version:%3")
                    .arg(cpu)
                    .arg(hexText(firmwareTime), hexText(version)));
    return replied;
}

QByteArray BrotherFirmwareHandle::readAllBuff()
{
    QFile image(file);
    if (!image.open(QIODevice::ReadOnly))
        return QByteArray();
    return image.readAll();
}

bool BrotherFirmwareHandle::sendFirmwareData(QTcpSocket *socket, QByteArray &reply)
{
    const QByteArray image = readAllBuff();
    qDebug() << "sendFirmwareData" << image.size();
    const bool exchanged = sendData(socket, HeadBoardFrame::Command, HeadBoardFrame::FirmwareData, image, reply,
                                    timeouts.dataReply, EarlyReply::Judged);
    qDebug() << "sendFirmwareData" << "recv" << reply;
    // An early "accepted" does not count for an image the board did not take whole.
    return exchanged && checkOk(reply, HeadBoardFrame::Command, HeadBoardFrame::FirmwareData);
}

QString BrotherFirmwareHandle::start(bool &ok, ProgressCallback progress, MessageCallback message)
{
    ok = false;
    _socket = std::make_shared<QTcpSocket>();
    QTcpSocket *socket = _socket.get();
    QString status;

    socket->connectToHost(ip, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!socket->waitForConnected(timeouts.connect)) {
        status = QStringLiteral("connet to board failed ! ip:%1 port:%2").arg(ip).arg(port);
        message(status);
        qDebug() << "_socket->waitForConnected failed !" << ip << port << socket->error();
    } else if (readVersion(socket, message)) {
        progress(5);
        QByteArray reply;
        if (!sendFirmwareData(socket, reply)) {
            status = QStringLiteral("upgrade failed! error message:") + hexText(reply);
            message(status);
        } else {
            progress(20);
            // The board flashes the image and then reports, unasked.
            if (!socket->waitForReadyRead(timeouts.completion)) {
                status = QStringLiteral("upgrade failed ! wait 0x9003 time out !");
                message(status);
            } else {
                const QByteArray completion = socket->readAll();
                if (checkOk(completion, HeadBoardFrame::Command, HeadBoardFrame::Completion)) {
                    status = QStringLiteral("upgread ok !");
                    message(status);
                    emit finished();
                    ok = true;
                } else {
                    status = QStringLiteral("upgrade failed! error message:") + hexText(completion);
                    message(status);
                }
            }
        }
    }

    if (socket->isOpen())
        socket->close();
    return status;
}
