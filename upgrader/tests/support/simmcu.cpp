/*
 * Drives the simulated board through sim-mcu.sh and the files kept in the sandbox's sim-mcu
 * folder. The constructor runs the script's setup step, set and value edit and read the key=value
 * state file, and calls, flash and serialFrames read what the board logged or received. Each
 * serial port is a separate script process that keeps running until detachSerialPorts, which the
 * destructor also calls.
 */
#include "simmcu.h"

#include "sandbox.h"
#include "waitceiling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

SimMcu::SimMcu(const Sandbox &sandbox, const QString &mode)
    : m_root(sandbox.root())
    , m_dir(sandbox.root() + QStringLiteral("/sim-mcu"))
{
    QProcess setup;
    setup.setProcessChannelMode(QProcess::ForwardedChannels);
    // A setup that fails or outlasts WaitCeilingMs ends the test program.
    setup.start(QStringLiteral("/bin/bash"), {script(), QStringLiteral("setup"), m_root, mode});
    if (!setup.waitForFinished(WaitCeilingMs) || setup.exitCode() != 0)
        qFatal("sim-mcu: setup failed");
}

SimMcu::~SimMcu()
{
    detachSerialPorts();
}

QString SimMcu::script()
{
    return Sandbox::sourceDir() + QStringLiteral("/upgrader/tests/simmcu/sim-mcu.sh");
}

void SimMcu::set(const QString &key, const QString &value) const
{
    QFile in(m_dir + QStringLiteral("/state"));
    QStringList lines;
    if (in.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    in.close();
    const QString entry = key + QLatin1Char('=') + value;
    bool replaced = false;
    for (QString &line : lines) {
        // Matching on "key=" keeps "mode" from matching a key such as "modeX"; every line with the
        // key is replaced.
        if (line.startsWith(key + QLatin1Char('='))) {
            line = entry;
            replaced = true;
        }
    }
    if (!replaced)
        lines.append(entry);
    // QSaveFile writes a temporary file and renames it on commit, so the state file is replaced
    // whole.
    QSaveFile out(m_dir + QStringLiteral("/state"));
    if (!out.open(QIODevice::WriteOnly) || out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0
        || !out.commit())
        qFatal("sim-mcu: cannot write the state");
}

QString SimMcu::value(const QString &key) const
{
    QFile in(m_dir + QStringLiteral("/state"));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    for (const QString &line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        // The first line with the key wins; a missing file or a missing key gives an empty string.
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

QList<SimMcu::Call> SimMcu::calls(const QString &op) const
{
    QList<Call> result;
    QFile log(m_dir + QStringLiteral("/calls.log"));
    if (!log.open(QIODevice::ReadOnly))
        return result;
    while (!log.atEnd()) {
        const QList<QByteArray> fields = log.readLine().trimmed().split('\t');
        // Fields are op, device, length, result and an optional hex dump of the data, e.g.
        // "send\tdev\t2\t2\t0102" gives the bytes 01 02; shorter lines and other ops are skipped.
        if (fields.size() < 4 || (!op.isEmpty() && fields.at(0) != op.toLatin1()))
            continue;
        Call call;
        call.op = QString::fromLatin1(fields.at(0));
        call.device = QString::fromLatin1(fields.at(1));
        call.length = fields.at(2).toInt();
        call.result = fields.at(3).toInt();
        if (fields.size() > 4)
            call.data = QByteArray::fromHex(fields.at(4));
        result.append(call);
    }
    return result;
}

void SimMcu::clearCalls() const
{
    QFile::resize(m_dir + QStringLiteral("/calls.log"), 0);
}

QByteArray SimMcu::flash() const
{
    QFile file(m_dir + QStringLiteral("/flash.bin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList SimMcu::serialFrames() const
{
    QFile log(m_dir + QStringLiteral("/serial.log"));
    if (!log.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool SimMcu::attachSerialPort(const QString &name, const QString &reply)
{
    const QString link = m_root + QStringLiteral("/dev/") + name;
    auto *port = new QProcess;
    port->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    port->start(QStringLiteral("/bin/bash"), {script(), QStringLiteral("serial"), m_root, name, reply});
    // The process and name are kept even if the port never becomes ready, so detachSerialPorts
    // still stops it.
    m_ports.append(port);
    m_portNames.append(name);
    // Ready once the peer holds its end of the port open.
    const QString ready = m_dir + QLatin1Char('/') + name + QStringLiteral(".ready");
    // Polls up to 250 times at 20 ms, about five seconds, for the ready file.
    for (int i = 0; i < 250 && !QFileInfo::exists(ready); ++i)
        QThread::msleep(20);
    return QFileInfo::exists(link) && QFileInfo::exists(ready);
}

void SimMcu::detachSerialPorts()
{
    for (QProcess *port : qAsConst(m_ports)) {
        port->terminate();
        // Allows three seconds to end after terminate, then kills and waits three more seconds.
        if (!port->waitForFinished(3000)) {
            port->kill();
            port->waitForFinished(3000);
        }
        delete port;
    }
    // Removing the ready files makes a later attach under the same name wait for a fresh one.
    for (const QString &name : qAsConst(m_portNames))
        QFile::remove(m_dir + QLatin1Char('/') + name + QStringLiteral(".ready"));
    m_ports.clear();
    m_portNames.clear();
}
