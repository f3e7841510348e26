/*
 * Runs the upgrader program as a child process inside the sandbox and watches it from outside.
 * xdotool finds its window, an X11 client message asks it to close, and ImageMagick's import
 * screenshots the whole screen so that waitForColours can check pixels. start comes first, and
 * closeWindow only works once waitForWindow has found a window id.
 */
#include "upgraderprocess.h"

#include "sandbox.h"
#include "screencolours.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <X11/Xlib.h>

UpgraderProcess::UpgraderProcess(const Sandbox &sandbox, const QString &program)
    : m_sandbox(sandbox)
    , m_program(program.isEmpty() ? sandbox.workDir() + QStringLiteral("/upgrader") : program)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

UpgraderProcess::~UpgraderProcess()
{
    // A process still running at destruction is killed and given up to five seconds to end.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void UpgraderProcess::start(const QString &workingDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // UPGRADER_SANDBOX passes the sandbox root to the child; the xcb platform gives it an X11
    // window that xdotool and import can see.
    env.insert(QStringLiteral("UPGRADER_SANDBOX"), m_sandbox.root());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(workingDir.isEmpty() ? m_sandbox.workDir() : workingDir);
    m_process.start(m_program, QStringList());
    m_process.waitForStarted(10000);
}

unsigned long UpgraderProcess::waitForWindow(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    const QString xdotool = Sandbox::hostTool(QStringLiteral("xdotool"));
    // Searches every 200 ms while the process runs; a timeout or an exited process gives 0.
    while (timer.elapsed() < timeoutMs && m_process.state() == QProcess::Running) {
        QProcess search;
        search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                               QString::number(m_process.processId())});
        search.waitForFinished(5000);
        const QList<QByteArray> ids = search.readAllStandardOutput().split('\n');
        // xdotool prints one window id per line; the first one is taken.
        if (!ids.first().isEmpty()) {
            m_window = ids.first().toULong();
            return m_window;
        }
        QThread::msleep(200);
    }
    return 0;
}

bool UpgraderProcess::waitForFinished(int timeoutMs)
{
    const bool done = m_process.waitForFinished(timeoutMs);
    output();
    return done;
}

bool UpgraderProcess::closeWindow()
{
    if (!m_window)
        return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW, as a window manager sends for a close
    // button; each call opens its own display connection.
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, m_window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}

bool UpgraderProcess::screenshot(const QString &pngFile) const
{
    QProcess import;
    import.start(Sandbox::hostTool(QStringLiteral("import")),
                 {QStringLiteral("-window"), QStringLiteral("root"), pngFile});
    return import.waitForFinished(WaitCeilingMs) && import.exitCode() == 0;
}

QString UpgraderProcess::waitForColours(const QString &pngFile, const QString &checks) const
{
    QElapsedTimer timer;
    timer.start();
    QString wrong;
    do {
        if (!screenshot(pngFile))
            return QStringLiteral("no screenshot");
        const QImage shot(pngFile);
        // Check coordinates are screen positions, so only a 1920x1080 screen is compared.
        if (shot.size() != QSize(1920, 1080))
            return QStringLiteral("screenshot of the wrong size");
        wrong = colourMismatches(shot, checks);
    } while (!wrong.isEmpty() && timer.elapsed() < WaitCeilingMs);
    return wrong;
}
