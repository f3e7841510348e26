/*
 * Starts a private Xvfb server, reads back the display number it picked, and points DISPLAY at it
 * for the object's lifetime. The destructor restores the earlier DISPLAY and stops the server,
 * killing it if it has not ended after five seconds.
 */
#include "xvfbdisplay.h"

#include "sandbox.h"
#include "waitceiling.h"

#include <QElapsedTimer>

XvfbDisplay::XvfbDisplay(const char *screen)
{
    // -displayfd picks a free display number and writes it to standard output.
    m_server.start(Sandbox::hostTool(QStringLiteral("Xvfb")),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QString::fromLatin1(screen), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(WaitCeilingMs))
        return;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    // Waits in 200 ms steps until a whole line has arrived, the ceiling passes or the server
    // exits; e.g. output "99\n" gives display ":99".
    while (!out.contains('\n') && timer.elapsed() < WaitCeilingMs && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        out += m_server.readAllStandardOutput();
    }
    if (!out.contains('\n'))
        return;
    m_display = ':' + out.trimmed();
    m_previous = qgetenv("DISPLAY");
    qputenv("DISPLAY", m_display);
}

XvfbDisplay::~XvfbDisplay()
{
    // DISPLAY is put back only when the constructor changed it; a failed start never touched it.
    if (isRunning())
        qputenv("DISPLAY", m_previous);
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}
