/*
 * Maps fixed system paths and program names into a sandbox folder named by an environment
 * variable. Without that variable, paths and names are returned unchanged.
 */
#include "systemroot.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace {

QString sandboxFromEnvironment()
{
    // The variable is read on every call, so the result follows the current environment; a
    // relative folder is resolved against the working directory.
    const QString dir = qEnvironmentVariable(SystemRoot::EnvVariable);
    return dir.isEmpty() ? QString() : QDir::cleanPath(QDir(dir).absolutePath());
}

} // namespace

void SystemRoot::init()
{
    if (!isSandboxed())
        return;
    const QByteArray bin = QFile::encodeName(sandboxDir() + QStringLiteral("/bin"));
    ::setenv("PATH", bin.constData(), 1);
}

bool SystemRoot::isSandboxed()
{
    return !sandboxDir().isEmpty();
}

QString SystemRoot::sandboxDir()
{
    return sandboxFromEnvironment();
}

QString SystemRoot::path(const QString &fixedPath)
{
    if (!isSandboxed())
        return fixedPath;
    return sandboxDir() + fixedPath;
}

QString SystemRoot::program(const QString &name)
{
    if (!isSandboxed())
        return name;
    // Only the file name is kept: "/usr/bin/rauc" becomes the sandbox folder + "/bin/rauc".
    return sandboxDir() + QStringLiteral("/bin/") + QFileInfo(name).fileName();
}

QString SystemRoot::command(const QString &commandLine)
{
    if (!isSandboxed())
        return commandLine;
    // Splits at the first space: "hwclock -r" becomes program("hwclock") followed by " -r".
    const int space = commandLine.indexOf(QLatin1Char(' '));
    if (space < 0)
        return program(commandLine);
    return program(commandLine.left(space)) + commandLine.mid(space);
}

int SystemRoot::shell(const QString &commandLine)
{
    return std::system(command(commandLine).toLocal8Bit().constData());
}

QString textUpToZero(const QByteArray &bytes)
{
    // qstrnlen stops at the array's size when no zero byte is present.
    return QString::fromLocal8Bit(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}
