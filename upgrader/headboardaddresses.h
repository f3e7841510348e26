#ifndef HEADBOARDADDRESSES_H
#define HEADBOARDADDRESSES_H

#include <QString>
#include <QStringList>

// Where the four print-head boards listen: group "headboard" of the machine
// settings "/opt/zelvor_config/config.ini", keys "board1" to "board4" and
// "port". Missing or unusable values fall back to the boards' factory
// addresses 192.168.200.101 to 192.168.200.104 and port 9100 (loopback
// addresses in a sandboxed run).
struct HeadBoardAddresses
{
    static constexpr int BoardCount = 4;
    static constexpr quint16 DefaultPort = 9100;

    QStringList hosts;
    quint16 port = DefaultPort;

    static QString defaultHost(int board);
    static HeadBoardAddresses load();
};

#endif // HEADBOARDADDRESSES_H
