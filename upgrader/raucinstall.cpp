/*
 * Installs a bundle by running the rauc tool and waiting for it to end, passing its merged output
 * to the caller's callbacks as progress numbers and log text. start blocks the calling thread, and
 * readOutput is called from the output notifications while start waits. That is why both callbacks
 * are stored before the tool starts. The outcome is read with getStatus afterwards.
 */
#include "raucinstall.h"

#include "systemroot.h"


RaucInstall::RaucInstall(QString bundlePath, QObject *parent)
    : QObject(parent)
    , bundlePath(std::move(bundlePath))
{
}

RaucInstall::~RaucInstall() = default;

void RaucInstall::start(std::function<void(int)> progress, std::function<void(QString)> message)
{
    progressFn = std::move(progress);
    messageFn = std::move(message);

    process = std::make_shared<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    status = false;
    connect(process.get(), &QProcess::readyRead, this, &RaucInstall::readOutput);

    process->start(SystemRoot::program(QStringLiteral("/usr/bin/rauc")), {QStringLiteral("install"), bundlePath});
    if (!process->waitForStarted(startLimitMs)) {
        messageFn(QStringLiteral("Failed to start rauc"));
        return;
    }
    // After a timeout the tool is killed and status stays false.
    if (!process->waitForFinished(finishLimitMs)) {
        messageFn(QStringLiteral("rauc install timeout"));
        process->kill();
        process->waitForFinished(1000);
        return;
    }
    // True only for a normal exit with code 0; a crash or a non-zero code leaves it false.
    status = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

bool RaucInstall::getStatus() const
{
    return status;
}

void RaucInstall::setTimeLimits(int startMs, int finishMs)
{
    startLimitMs = startMs;
    finishLimitMs = finishMs;
}

// The tool repaints its copy progress many times a second: those chunks only
// move the bar, everything else goes to the log pane as it came.
void RaucInstall::readOutput()
{
    const QString text = textUpToZero(process->readAll());
    if (!text.contains(QStringLiteral("Copying")))
        messageFn(text);
    // A chunk such as "42%" sets the bar to 42, the text before the first percent sign trimmed and
    // read as a number.
    if (text.contains(QLatin1Char('%')))
        progressFn(text.split(QLatin1Char('%')).first().trimmed().toInt());
}

QString RaucInstall::getCurrentPart()
{
    QProcess lsblk;
    lsblk.start(SystemRoot::program(QStringLiteral("/usr/bin/lsblk")),
                {QStringLiteral("-nr"), QStringLiteral("-o"), QStringLiteral("NAME,MOUNTPOINT")});
    lsblk.waitForFinished(10000);
    const QStringList lines = textUpToZero(lsblk.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(QStringLiteral("mmcblk0p4")) && line.contains(QLatin1Char('/')))
            return QStringLiteral("mmcblk0p4");
    }
    // Also returned when lsblk cannot run or prints nothing.
    return QStringLiteral("mmcblk0p5");
}
