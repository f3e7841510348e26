#ifndef SIMMCU_H
#define SIMMCU_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QProcess;
class Sandbox;

// Test handle on the simulated microcontroller board of a sandbox (see
// upgrader/tests/simmcu/): its state, the hidapi calls it saw, the image it
// received and the serial ports it offers.
class SimMcu
{
public:
    struct Call
    {
        QString op;     // open, close, send, get, exit
        QString device; // "28e9:a7f1" ...
        int length = 0;
        int result = 0;
        QByteArray data; // the bytes sent
    };

    // mode: "app", "boot" or "absent".
    explicit SimMcu(const Sandbox &sandbox, const QString &mode = QStringLiteral("app"));
    ~SimMcu();
    SimMcu(const SimMcu &) = delete;
    SimMcu &operator=(const SimMcu &) = delete;

    // State keys: mode, serial, apphid, bus, ack_after, status_len, fail.
    void set(const QString &key, const QString &value) const;
    QString value(const QString &key) const;

    QList<Call> calls(const QString &op = QString()) const;
    void clearCalls() const;
    QByteArray flash() const;
    // "<port name>\t<frame in hex>" for every bootloader-entry frame received.
    QStringList serialFrames() const;

    // Offers the board's serial port as SANDBOX/dev/<name>, answering as
    // `reply` says (ok, wrong, silent, chatty).
    bool attachSerialPort(const QString &name, const QString &reply = QStringLiteral("ok"));
    void detachSerialPorts();

    static QString script();

private:
    QString m_root;
    QString m_dir;
    QList<QProcess *> m_ports;
    QStringList m_portNames;
};

#endif // SIMMCU_H
