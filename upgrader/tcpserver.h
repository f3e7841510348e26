#ifndef TCPSERVER_H
#define TCPSERVER_H

#include "throughputrun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <atomic>
#include <list>
#include <memory>
#include <thread>

class QTcpSocket;

#pragma pack(push, 1)
// Date and time of a clock-setting command, local time.
struct RTCValue
{
    qint32 year;
    qint32 month;
    qint32 day;
    qint32 hour;
    qint32 minute;
    qint32 second;
};

// One command record on the command port: seven little-endian 32-bit integers.
struct TCPCommand
{
    qint32 cmd;
    RTCValue rtc;
};
#pragma pack(pop)
static_assert(sizeof(TCPCommand) == 28, "command record is 28 bytes on the wire");

// The hardware-test page's command server: sets the clocks, powers off or
// reboots on a peer's request, and runs network throughput tests on port 8888
// on a thread of their own.
class TCPServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit TCPServer(QObject *parent = nullptr);
    ~TCPServer() override;

    bool startServer(quint16 port);
    void stopServer();
    bool isTcpOpen() const;

    void handle(const QByteArray &data, QTcpSocket *connection);
    bool setRtc(const RTCValue &value);
    bool process(const QString &program, const QStringList &arguments, QString &output);

    void initCtcpServer();

signals:
    void messageOut(QString handle, int sta, QString str);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class TcpServerTestAccess; // shortens the stall limit in tests

    // One throughput run and its thread. Each run has a state of its own, so
    // a new run never acts on an older one's stop flag or sockets.
    struct Worker
    {
        std::shared_ptr<ThroughputRun> run;
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void cTcpServer(ThroughputRun &run);
    void serveOneClient(ThroughputRun &run, int listenFd);
    void receiveRun(ThroughputRun &run, int client);
    void sendRun(ThroughputRun &run, int client);
    void reapFinishedWorkers();
    void makeRoomForRun();

    std::atomic<bool> receiveMode{false};
    // A served client that takes or gives no byte for this long ends its run.
    int stallLimitMs = 30000;
    std::list<Worker> workers; // touched only on the main thread
};

#endif // TCPSERVER_H
