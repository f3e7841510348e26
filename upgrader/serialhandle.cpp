#include "serialhandle.h"

#include "systemroot.h"

#include <QTimer>

namespace {

// Bytes that arrive this long after a data notification go out in one delivery.
constexpr int DeliveryDelayMs = 50;

} // namespace

SerialHandle::SerialHandle(bool sync, QObject *parent)
    : QObject(parent)
    , port(std::make_shared<QSerialPort>())
{
    if (sync)
        return;
    connect(port.get(), &QSerialPort::readyRead, this, &SerialHandle::serialPortReadyRead, Qt::DirectConnection);
    // Queued, so that an error reaches the owner after the call that caused it returned.
    connect(port.get(), &QSerialPort::errorOccurred, this, &SerialHandle::serialPortError, Qt::QueuedConnection);
}

SerialHandle::~SerialHandle()
{
    close();
}

bool SerialHandle::open(QString name, QString baudrate)
{
    if (!port)
        return false;
    if (port->isOpen())
        port->close();
    port->setPortName(SystemRoot::path(QStringLiteral("/dev/") + name));
    port->setBaudRate(baudrate.toInt()); // not a number: 0, which the port refuses on open
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    return port->open(QIODevice::ReadWrite);
}

void SerialHandle::close()
{
    if (!port)
        return;
    port->close();
    port.reset();
}

void SerialHandle::write(QByteArray data)
{
    if (port && port->isOpen()) // a closed port would only log Qt's complaint
        port->write(data);
}

bool SerialHandle::waitForReadyRead(int msecs)
{
    return port && port->waitForReadyRead(msecs);
}

QByteArray SerialHandle::readAll()
{
    return port ? port->readAll() : QByteArray();
}

void SerialHandle::moveToThreadWithPort(QThread *thread)
{
    if (port)
        port->moveToThread(thread);
    moveToThread(thread); // takes the pending delivery timers along
}

// Every notification gets its own timer; the timer is a child of the handle,
// so it dies with the handle and follows it to another thread.
void SerialHandle::serialPortReadyRead()
{
    auto *delivery = new QTimer(this);
    delivery->setSingleShot(true);
    connect(delivery, &QTimer::timeout, this, [this, delivery] {
        delivery->deleteLater();
        if (port && port->isOpen())
            emit readyRead(port->readAll());
    });
    delivery->start(DeliveryDelayMs);
}

void SerialHandle::serialPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    emit errorMessage(QStringLiteral("error code:") + QString::number(int(error)));
}
