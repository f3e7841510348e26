#ifndef UPGRADERPROCESS_H
#define UPGRADERPROCESS_H

#include "waitceiling.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class Sandbox;

// The real upgrader program, started in a sandbox on the test's X display.
class UpgraderProcess
{
public:
    explicit UpgraderProcess(const Sandbox &sandbox, const QString &program = QString());
    ~UpgraderProcess();

    // Starts the program in the sandbox's working directory, or in `workingDir`.
    void start(const QString &workingDir = QString());
    // Waits until the program shows a window; returns its X window id, 0 on time-out.
    unsigned long waitForWindow(int timeoutMs = WaitCeilingMs);
    bool waitForFinished(int timeoutMs = WaitCeilingMs);
    // Asks the window to close, as a window manager's close button does.
    bool closeWindow();
    // Writes a PNG of the whole screen.
    bool screenshot(const QString &pngFile) const;
    // Takes screenshots into `pngFile` until the colours hold (see
    // colourMismatches()) or the ceiling has passed; returns what was still
    // wrong in the last one, empty when all hold.
    QString waitForColours(const QString &pngFile, const QString &checks) const;

    QProcess &process() { return m_process; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QByteArray output() { return m_output += m_process.readAll(); }

private:
    const Sandbox &m_sandbox;
    QString m_program;
    QProcess m_process;
    QByteArray m_output;
    unsigned long m_window = 0;
};

#endif // UPGRADERPROCESS_H
