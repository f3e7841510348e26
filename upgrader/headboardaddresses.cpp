/*
 * Reads where the four head boards listen from the INI settings under the system root. load() asks
 * hostSetting for each board in turn, then portSetting for the port. A missing host quietly takes
 * its default, while a value that is present but unusable takes the default with a warning. In a
 * sandboxed run, every host is forced onto loopback.
 */
#include "headboardaddresses.h"

#include "systemroot.h"

#include <QDebug>
#include <QHostAddress>
#include <QSettings>

namespace {

const QString SettingsFile = QStringLiteral("/opt/zelvor_config/config.ini");
const QString Group = QStringLiteral("headboard");

quint16 portSetting(const QSettings &settings)
{
    const QVariant value = settings.value(QStringLiteral("port"));
    if (!value.isValid())
        return HeadBoardAddresses::DefaultPort;
    bool ok = false;
    // The value is trimmed, so " 9100 " gives 9100. A key that is present but empty fails the
    // parse, so it warns and falls back.
    const uint port = value.toString().trimmed().toUInt(&ok);
    // "70000" parses but is above 65535, and "0" is not a usable port; both take DefaultPort.
    if (!ok || port == 0 || port > 65535) {
        qWarning() << "head board port" << value.toString() << "is not a TCP port, using"
                   << HeadBoardAddresses::DefaultPort;
        return HeadBoardAddresses::DefaultPort;
    }
    return quint16(port);
}

// A sandboxed run (tests, demos) must never reach the boards' real network:
// there, the boards default to 127.0.0.101 to 127.0.0.104 and every address
// has to be a loopback one.
QString hostSetting(const QSettings &settings, int board)
{
    const QString host = settings.value(QStringLiteral("board%1").arg(board)).toString().trimmed();
    if (!SystemRoot::isSandboxed())
        return host.isEmpty() ? HeadBoardAddresses::defaultHost(board) : host;

    // Board 3 gives 127.0.0.103.
    const QString loopback = QStringLiteral("127.0.0.%1").arg(100 + board);
    if (host.isEmpty())
        return loopback;
    // A host name such as "localhost" does not parse as an address, so it is not loopback and is
    // replaced too.
    if (!QHostAddress(host).isLoopback()) {
        qWarning() << "head board address" << host << "is not loopback in a sandboxed run, using" << loopback;
        return loopback;
    }
    return host;
}

} // namespace

QString HeadBoardAddresses::defaultHost(int board)
{
    // Board 1 gives 192.168.200.101.
    return QStringLiteral("192.168.200.%1").arg(100 + board);
}

HeadBoardAddresses HeadBoardAddresses::load()
{
    QSettings settings(SystemRoot::path(SettingsFile), QSettings::IniFormat);
    settings.beginGroup(Group);
    HeadBoardAddresses addresses;
    // Boards count from 1, so hosts[0] is the address of "board1".
    for (int board = 1; board <= BoardCount; ++board)
        addresses.hosts << hostSetting(settings, board);
    addresses.port = portSetting(settings);
    return addresses;
}
