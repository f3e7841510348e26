/*
 * Builds a serial line from a socat pty pair run under a shell guard. Upgrader opens the port end,
 * while the far end is used either by a powerboard_sim process or by the test itself through a raw
 * non-blocking descriptor. start must succeed before attachBoard or openFarEnd, since both need
 * the far link. stop, which the destructor also runs, closes the descriptor, stops both processes
 * and removes both links.
 */
#include "simulatedline.h"

#include "sandbox.h"
#include "waitceiling.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The socat shell ends socat and itself once its input closes.
void stopSocat(QProcess &shell)
{
    // Returns at once when the shell never started or has already ended, so stop can run twice.
    if (shell.state() == QProcess::NotRunning)
        return;
    // Closing the shell's input ends its read loop, which then kills socat.
    shell.closeWriteChannel();
    if (!shell.waitForFinished(3000)) {
        shell.kill();
        shell.waitForFinished(3000);
    }
}

void stopBoard(QProcess &board)
{
    if (board.state() == QProcess::NotRunning)
        return;
    board.terminate();
    if (!board.waitForFinished(3000)) {
        board.kill();
        board.waitForFinished(3000);
    }
}

} // namespace

SimulatedLine::SimulatedLine(const Sandbox &sandbox, const QString &name)
    : m_port(sandbox.path(QStringLiteral("/dev/") + name))
    , m_far(sandbox.path(QStringLiteral("/tmp/serial/") + name + QStringLiteral(".far")))
    , m_requestLog(sandbox.path(QStringLiteral("/tmp/serial/") + name + QStringLiteral(".requests")))
{
    // The far link's folder must exist before socat can create the link there; the old request log
    // is removed so that boardRequests shows only this line's requests.
    QDir().mkpath(QFileInfo(m_far).path());
    QFile::remove(m_requestLog);
}

SimulatedLine::~SimulatedLine()
{
    stop();
}

bool SimulatedLine::start()
{
    const QString socat = Sandbox::hostTool(QStringLiteral("socat"));
    if (socat.isEmpty())
        return false;
    // socat runs under a shell that ends it when its input closes, so that a
    // test that dies does not leave the line behind.
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" <&- & child=$!; while read -r _; do :; done; kill $child; wait $child"),
                   socat, QStringLiteral("pty,raw,echo=0,link=") + m_port,
                   QStringLiteral("pty,raw,echo=0,link=") + m_far});
    const QDeadlineTimer deadline(WaitCeilingMs);
    // Checks every 10 ms for both links, giving up when socat exits or WaitCeilingMs passes.
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(m_port) && QFileInfo::exists(m_far))
            return true;
        if (m_socat.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    return false;
}

bool SimulatedLine::attachBoard(const QString &mode)
{
    m_board.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // powerboard_sim is looked for next to the test program and gets the far end, the mode and the
    // request log path.
    m_board.start(QCoreApplication::applicationDirPath() + QStringLiteral("/powerboard_sim"),
                  {m_far, mode, m_requestLog});
    // The board counts as ready when its first output line starts with "ready".
    return m_board.waitForReadyRead(WaitCeilingMs) && m_board.readLine().startsWith("ready");
}

bool SimulatedLine::openFarEnd()
{
    // O_NONBLOCK leaves all waiting to poll in readFar; O_NOCTTY keeps the pty from becoming this
    // process's controlling terminal.
    m_farFd = ::open(QFile::encodeName(m_far).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return m_farFd >= 0;
}

void SimulatedLine::writeFar(const QByteArray &bytes)
{
    if (m_farFd >= 0 && ::write(m_farFd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qWarning("SimulatedLine: short write on the far end");
}

QByteArray SimulatedLine::readFar(int count, int timeoutMs)
{
    QByteArray bytes;
    const QDeadlineTimer deadline(timeoutMs);
    while (m_farFd >= 0 && bytes.size() < count) {
        pollfd pfd{m_farFd, POLLIN, 0};
        // Waits only for the time left; a timeout or a poll error ends the read with what has come
        // so far.
        if (::poll(&pfd, 1, int(deadline.remainingTime())) <= 0)
            break;
        char chunk[256];
        // Reads up to 256 bytes at once, so the result can exceed count: asking for 4 with 10
        // waiting returns all 10.
        const ssize_t n = ::read(m_farFd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, int(n));
    }
    return bytes;
}

QStringList SimulatedLine::boardRequests() const
{
    QFile log(m_requestLog);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void SimulatedLine::stop()
{
    if (m_farFd >= 0) {
        ::close(m_farFd);
        m_farFd = -1;
    }
    stopBoard(m_board);
    stopSocat(m_socat);
    QFile::remove(m_port);
    QFile::remove(m_far);
}
