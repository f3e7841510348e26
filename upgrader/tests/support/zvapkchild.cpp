/*
 * Runs the installer helper, which sits beside the test binary, as a child process and gathers its
 * exit and standard output into a Result. Standard error goes to the test's own, so only standard
 * output is collected. killWhen polls a readiness test for up to a minute, then sends SIGKILL to
 * the child's pid alone. finish then waits up to a minute and splits the output into lines.
 */
#include "zvapkchild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>

namespace {

ZvApkChild::Result finish(QProcess &process, bool killed)
{
    process.waitForFinished(60000);
    ZvApkChild::Result result;
    // Counts as killed only when this code sent the kill and Qt saw a crash exit; an installer
    // that ended just before the signal reads as a normal exit.
    result.killed = killed && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.lines = process.readAllStandardOutput().split('\n');
    // A trailing newline leaves an empty last piece; dropping it makes "a\nb\n" two lines, not
    // three.
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    return result;
}

// Runs an install until `ready` says so, then kills the installer's process
// alone with SIGKILL. Not killed when it ended first or a minute passed.
ZvApkChild::Result killWhen(const QStringList &args, const std::function<bool(QProcess &)> &ready)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(ZvApkChild::program(), args);
    process.waitForStarted();
    QDeadlineTimer deadline(60000);
    bool seen = false;
    while (!seen && process.state() == QProcess::Running && !deadline.hasExpired())
        seen = ready(process);
    // When the point never came, the child is still stopped but reported as not killed, so a test
    // can tell a missed point from a hit.
    if (!seen) {
        process.kill();
        return finish(process, false);
    }
    ::kill(pid_t(process.processId()), SIGKILL);
    return finish(process, true);
}

} // namespace

QString ZvApkChild::program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zvapk_install_child");
}

QStringList ZvApkChild::installArgs(const ZvApkInstall &install, const QString &publicKey, float pausePct)
{
    QStringList args{QStringLiteral("install"), install.package, publicKey, install.temp, install.target,
                     install.backup, install.config};
    if (pausePct >= 0)
        args << QString::number(double(pausePct));
    return args;
}

QStringList ZvApkChild::recoverArgs(const ZvApkInstall &install)
{
    return {QStringLiteral("recover"), install.temp, install.target, install.backup, install.config};
}

ZvApkChild::Result ZvApkChild::run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    return finish(process, false);
}

ZvApkChild::Result ZvApkChild::killAt(const ZvApkInstall &install, const QString &publicKey, float pausePct)
{
    return killWhen(installArgs(install, publicKey, pausePct), [](QProcess &process) {
        // peek leaves the text in the buffer for finish to read; the word must stand on a line of
        // its own after an earlier line.
        return process.waitForReadyRead(100) && process.peek(process.bytesAvailable()).contains("\npaused\n");
    });
}

ZvApkChild::Result ZvApkChild::killOnceExists(const ZvApkInstall &install, const QString &publicKey,
                                              const QString &marker)
{
    return killWhen(installArgs(install, publicKey), [&marker](QProcess &process) {
        // The short wait paces the polling and lets the loop notice a child that has ended.
        process.waitForFinished(10);
        return QFileInfo::exists(marker);
    });
}
