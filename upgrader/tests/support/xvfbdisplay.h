#ifndef XVFBDISPLAY_H
#define XVFBDISPLAY_H

#include <QByteArray>
#include <QProcess>

// An X server of its own for the programs that a test starts, so that
// screenshots and pointer presses are not disturbed by the windows of tests
// running in parallel on the shared display. While it lives, DISPLAY points
// at it for every child process (and for Xlib calls of the test itself).
class XvfbDisplay
{
public:
    explicit XvfbDisplay(const char *screen = "1920x1080x24");
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    QByteArray name() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
    QByteArray m_previous;
};

#endif // XVFBDISPLAY_H
