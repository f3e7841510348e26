#ifndef SYSTEMROOT_H
#define SYSTEMROOT_H

#include <QString>

// The one place through which upgrader reaches fixed system paths and the
// programs it starts. Normally every path and program is the real one. When
// the environment variable UPGRADER_SANDBOX names a folder, every fixed path
// lives under that folder and every program is taken from its "bin" folder
// only: a missing stand-in fails instead of reaching the real system.
class SystemRoot
{
public:
    static constexpr const char *EnvVariable = "UPGRADER_SANDBOX";

    // Applies the sandbox to the process environment: PATH is restricted to
    // the sandbox's bin folder so that shell commands cannot reach real tools.
    // Call once at start, before any thread exists.
    static void init();

    static bool isSandboxed();
    static QString sandboxDir();

    // A fixed absolute path such as "/opt/rom" or "/dev/ttyACM0".
    static QString path(const QString &fixedPath);
    // A program name or absolute program path such as "dpkg" or "/usr/bin/rauc".
    static QString program(const QString &name);
    // A shell command line whose first word is a program: that word is
    // resolved through program(), the rest stays as it is.
    static QString command(const QString &commandLine);
    // Runs a command line through the system shell, its first word resolved
    // as command() does, and waits for it; returns system()'s status.
    static int shell(const QString &commandLine);
};

// Output of a tool or contents of a file as text: the bytes up to the first
// zero byte, in the system's 8-bit encoding.
QString textUpToZero(const QByteArray &bytes);

#endif // SYSTEMROOT_H
