#include "zvapkchild.h"

#include <QCoreApplication>
#include <QProcess>

#include <signal.h>

namespace {

ZvApkChild::Result finish(QProcess &process, bool killed)
{
    process.waitForFinished(60000);
    ZvApkChild::Result result;
    result.killed = killed && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.lines = process.readAllStandardOutput().split('\n');
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    return result;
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
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program(), installArgs(install, publicKey, pausePct));
    QByteArray seen;
    while (!seen.contains("\npaused\n") && process.waitForReadyRead(60000))
        seen = process.peek(process.bytesAvailable());
    if (!seen.contains("\npaused\n")) {
        process.kill();
        return finish(process, false);
    }
    ::kill(pid_t(process.processId()), SIGKILL);
    return finish(process, true);
}
