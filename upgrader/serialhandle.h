#ifndef SERIALHANDLE_H
#define SERIALHANDLE_H

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <memory>

class QThread;

// One serial port under "/dev", always 8N1 without flow control. In
// asynchronous use (sync false) received bytes are handed on through
// readyRead, gathered for 50 ms after each data notification, and port errors
// through errorMessage; in polled use the owner waits and reads itself.
// A handle belongs to one thread at a time; after close it stays closed.
class SerialHandle : public QObject
{
    Q_OBJECT
public:
    explicit SerialHandle(bool sync, QObject *parent = nullptr);
    ~SerialHandle() override;

    // Opens "/dev/" + name; an open port is closed first.
    bool open(QString name, QString baudrate);
    // Closes and releases the port for good.
    void close();
    void write(QByteArray data);
    bool waitForReadyRead(int msecs);
    QByteArray readAll();

    // Gives the handle with its port and pending deliveries to `thread`.
    // Call on the handle's own thread.
    void moveToThreadWithPort(QThread *thread);

signals:
    void readyRead(QByteArray arr);
    void errorMessage(QString str);

private slots:
    void serialPortReadyRead();
    void serialPortError(QSerialPort::SerialPortError error);

private:
    std::shared_ptr<QSerialPort> port;
};

#endif // SERIALHANDLE_H
