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
    const uint port = value.toString().trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        qWarning() << "head board port" << value.toString() << "is not a TCP port, using"
                   << HeadBoardAddresses::DefaultPort;
        return HeadBoardAddresses::DefaultPort;
    }
    return quint16(port);
}

// A sandboxed run (tests, demos) must never reach the boards' real network:
// there, every board address has to be a loopback one.
QString hostSetting(const QSettings &settings, int board)
{
    QString host = settings.value(QStringLiteral("board%1").arg(board)).toString().trimmed();
    if (host.isEmpty())
        host = HeadBoardAddresses::defaultHost(board);
    if (SystemRoot::isSandboxed() && !QHostAddress(host).isLoopback()) {
        const QString loopback = QStringLiteral("127.0.0.%1").arg(100 + board);
        qWarning() << "head board address" << host << "is not loopback in a sandboxed run, using" << loopback;
        host = loopback;
    }
    return host;
}

} // namespace

QString HeadBoardAddresses::defaultHost(int board)
{
    return QStringLiteral("192.168.200.%1").arg(100 + board);
}

HeadBoardAddresses HeadBoardAddresses::load()
{
    QSettings settings(SystemRoot::path(SettingsFile), QSettings::IniFormat);
    settings.beginGroup(Group);
    HeadBoardAddresses addresses;
    for (int board = 1; board <= BoardCount; ++board)
        addresses.hosts << hostSetting(settings, board);
    addresses.port = portSetting(settings);
    return addresses;
}
