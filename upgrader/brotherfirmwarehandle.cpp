#include "brotherfirmwarehandle.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QTcpSocket>
#include <QtEndian>

#include <cerrno>
#include <limits>

#include <poll.h>
#include <sys/socket.h>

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
                                     const QByteArray &payload, QByteArray &reply, int timeout)
{
    const QDeadlineTimer deadline(timeout);
    writeFrame(socket, HeadBoardFrame::header(command, subCommand, quint32(payload.size())), payload, deadline);

    // Whatever the first burst delivers is the reply: the board's frames
    // carry no length that the controller relies on.
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(remainingMs(deadline))) {
        reply.clear();
        return false;
    }
    reply = socket->readAll();
    return true;
}

// The header goes through the socket; the payload goes straight from the
// image to the socket's descriptor as fast as the board takes it, since Qt 5
// would first copy all of it into the socket's own buffer. Writing stops
// early when the board has answered already (a refusal needs no more bytes)
// or the exchange's time is up; the reply is then read through the socket.
void BrotherFirmwareHandle::writeFrame(QTcpSocket *socket, const QByteArray &header, const QByteArray &payload,
                                       const QDeadlineTimer &deadline)
{
    socket->write(header);
    while (socket->bytesToWrite() > 0) {
        if (!socket->waitForBytesWritten(remainingMs(deadline)))
            return;
    }
    const int fd = int(socket->socketDescriptor());
    const char *data = payload.constData();
    qint64 left = payload.size();
    while (left > 0 && socket->bytesAvailable() == 0) {
        pollfd ready{fd, POLLOUT | POLLIN, 0};
        const int polled = ::poll(&ready, 1, remainingMs(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0 || (ready.revents & (POLLIN | POLLERR | POLLHUP)))
            return;
        const ssize_t sent = ::send(fd, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (sent < 0)
            return;
        data += sent;
        left -= sent;
    }
}

int BrotherFirmwareHandle::remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMin<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max()));
}

bool BrotherFirmwareHandle::checkOk(const QByteArray &reply, quint8 command, quint8 subCommand)
{
    if (reply.size() < 6)
        return false;
    if (quint8(reply.at(0)) != HeadBoardFrame::Marker || quint8(reply.at(1)) != HeadBoardFrame::Marker)
        return false;
    if (quint8(reply.at(2)) != command || quint8(reply.at(3)) != subCommand)
        return false;
    if (reply.size() >= 9 && reply.at(8) != 0)
        return false;
    if (reply.size() >= 10 && reply.at(9) != 0)
        return false;
    return true;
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
    sendData(socket, HeadBoardFrame::Command, HeadBoardFrame::FirmwareData, image, reply, timeouts.dataReply);
    qDebug() << "sendFirmwareData" << "recv" << reply;
    return checkOk(reply, HeadBoardFrame::Command, HeadBoardFrame::FirmwareData);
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
    // Unsent image bytes keep a closed socket in its closing state; drop
    // them here, in the socket's own thread, since the object may be
    // released on another one.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    return status;
}
