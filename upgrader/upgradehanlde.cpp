#include "upgradehanlde.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTimer>

#include "firmwareupdate.h"
#include "raucinstall.h"
#include "systemroot.h"
#include "tcpserver.h"

#include <cmath>
#include <cstdlib>

UpgradeHanlde::UpgradeHanlde(QObject *parent)
    : QObject(parent)
{
    lastClock = QDateTime::currentDateTime();

    timer1 = std::make_shared<QTimer>();
    appDir = QCoreApplication::applicationDirPath();
    connect(timer1.get(), &QTimer::timeout, this, &UpgradeHanlde::onTimer1);
    connect(this, &UpgradeHanlde::stopProgressTimer, timer1.get(), &QTimer::stop);

    timer2 = std::make_shared<QTimer>();
    connect(timer2.get(), &QTimer::timeout, this, &UpgradeHanlde::onClockTick);

    connect(this, &UpgradeHanlde::run_upgrade, this, &UpgradeHanlde::dispatchUpdate, Qt::QueuedConnection);
    connect(this, &UpgradeHanlde::sysRboot, this, &UpgradeHanlde::rebootAfter);

    timer3 = std::make_shared<QTimer>();
    connect(timer3.get(), &QTimer::timeout, this, &UpgradeHanlde::onTimer3);
    connect(this, SIGNAL(start_timer3(int)), timer3.get(), SLOT(start(int)));
    connect(this, SIGNAL(stop_timer3()), timer3.get(), SLOT(stop()));

    if (getShowVersionFlag() == 1)
        qDebug() << "System upgrade succeeded!" << sysMountParted();
    else
        qWarning() << "System upgrade failed!" << sysMountParted();
}

UpgradeHanlde::~UpgradeHanlde()
{
    pool.waitForDone();
}

QString UpgradeHanlde::getDateTime()
{
    timer2->start(1000);
    return lastClock.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
}

void UpgradeHanlde::runApp()
{
    const int rcLocal = std::system(SystemRoot::command(QStringLiteral("systemctl restart rc-local")).toLocal8Bit().constData());
    const int printer = std::system(SystemRoot::command(QStringLiteral("systemctl restart zelvor-printer")).toLocal8Bit().constData());
    Q_UNUSED(rcLocal)
    Q_UNUSED(printer)
    exit(0);
}

QString UpgradeHanlde::getVersion()
{
    return Version;
}

void UpgradeHanlde::setEngine(QQmlApplicationEngine *engine)
{
    this->engine = engine;
}

void UpgradeHanlde::writelog(QString log, bool withTime)
{
    if (log.isEmpty())
        return;
    qDebug() << log;
    const QString line = withTime
            ? QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(">>>") + log
            : log;
    emit logChanged(line);
}

// Simulated progress of a Debian-package install: one percent a tick.
void UpgradeHanlde::onTimer1()
{
    progressTick += 1;
    emit progressChanged(progressTick);
    if (progressTick >= 100) {
        timer1->stop();
        progressTick = 0;
    }
}

// Re-sends the clock when it moved by two seconds or more, either way, so a
// clock set back shows at once.
void UpgradeHanlde::onClockTick()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (std::llabs(lastClock.msecsTo(now)) / 1000 > 1) {
        lastClock = now;
        emit dateTimeChanged(now.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
    }
}

// Busy progress while the package installer runs a long step; stops short of
// 95 so the bar never claims completion before the installer does.
void UpgradeHanlde::onTimer3()
{
    double now = progressNow.load();
    if (now < 95) {
        now += 0.1;
        progressNow.store(now);
    }
    emit progressChanged(static_cast<float>(now));
}

// ---- File choice, copy and dispatch of update requests ----

void UpgradeHanlde::openFileDialog(QString type, QString text)
{
    Q_UNUSED(type)
    Q_UNUSED(text)
}

void UpgradeHanlde::updateClicked(QString path, QString mod)
{
    updatePath = path;
    updateMode = mod;
}

void UpgradeHanlde::dispatchUpdate(QString mode, QString path)
{
    Q_UNUSED(mode)
    Q_UNUSED(path)
}

// ---- Application-package and Debian-package tasks ----

void UpgradeHanlde::updateZvApk(QString path)
{
    Q_UNUSED(path)
}

void UpgradeHanlde::updateDeb(QString path)
{
    debPath = path;
}

// ---- System bundle and root slots ----

void UpgradeHanlde::updateSystem(QString path)
{
    pool.start([this, path]() {
        writelog(tr("System start install "), true);
        raucInstall = std::make_shared<RaucInstall>(path);
        raucInstall->start([this](int value) { emit progressChanged(float(value)); },
                           [this](QString text) { writelog(text, true); });
        if (!raucInstall->getStatus()) {
            writelog(tr("System update failed"), true);
            emit updateSystemFinished(false);
            setDataToDB(QStringLiteral("system Update failed! path: ") + updatePath);
            return;
        }
        writeSlotFlag(RaucInstall::getCurrentPart());
        writelog(tr("System update succeeded,now wait system restart"), true);
        writelog(tr("The system will automatically restart in 5 seconds, please do not power off"), true);
        std::system(SystemRoot::command(QStringLiteral("sync")).toLocal8Bit().constData());
        emit sysRboot(5);
        emit updateSystemFinished(true);
        qDebug() << "System update succeeded";
        setDataToDB(QStringLiteral("system Update finished! path: ") + updatePath);
    });
}

// Records the slot that should come up after the reboot: the one that was
// not the root during the install.
void UpgradeHanlde::writeSlotFlag(const QString &rootSlot)
{
    QFile flag(SystemRoot::path(QStringLiteral("/opt/sys_upgrade_flag")));
    if (!flag.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    flag.write(rootSlot == QLatin1String("mmcblk0p4") ? "NEW_SYS=mmcblk0p5" : "NEW_SYS=mmcblk0p4");
}

void UpgradeHanlde::rebootAfter(int sec)
{
    QTimer::singleShot(sec * 1000, Qt::PreciseTimer, this, []() {
        qDebug() << "reboot";
        std::system(SystemRoot::command(QStringLiteral("reboot")).toLocal8Bit().constData());
    });
}

QString UpgradeHanlde::getSysVersion()
{
    QFile file(SystemRoot::path(QStringLiteral("/etc/os-release")));
    if (!file.open(QIODevice::ReadOnly))
        return tr("System build Vesrion:invisible");
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromLocal8Bit(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
    if (!text.contains(QStringLiteral("SYS_VERSION")))
        return tr("System build Vesrion:invisible");
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("SYS_VERSION=")))
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).remove(QLatin1Char('"')).trimmed();
    }
    return QString();
}

int UpgradeHanlde::getShowVersionFlag()
{
    QFile flag(SystemRoot::path(QStringLiteral("/opt/sys_upgrade_flag")));
    if (!flag.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = flag.readAll();
    const QString content = QString::fromLocal8Bit(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
    const QString root = RaucInstall::getCurrentPart();
    for (const QString &slot : {QStringLiteral("mmcblk0p5"), QStringLiteral("mmcblk0p4")}) {
        if (content.contains(slot) && root == slot)
            return 1;
    }
    return 2;
}

void UpgradeHanlde::quitShowVersion()
{
    QFile::remove(SystemRoot::path(QStringLiteral("/opt/sys_upgrade_flag")));
    exit(0);
}

QString UpgradeHanlde::sysMountParted()
{
    return RaucInstall::getCurrentPart();
}

// ---- Event log ----

void UpgradeHanlde::setDataToDB(QString text)
{
    Q_UNUSED(text)
}

// ---- Microcontroller firmware ----

void UpgradeHanlde::updeteFirmware(QString path)
{
    // Replacing the previous download waits for its task to end.
    firmwareUpdate = std::make_shared<FirmwareUpdate>(path, this);

    // The microcontroller's serial port names the USB bus to reset; when it
    // is not listed now, the bus of an earlier lookup serves.
    UsbDevice found;
    if (firmwareUpdate->find(FirmwareUpdate::SerialVendor, FirmwareUpdate::SerialProduct, found))
        usbDevice = found;
    firmwareUpdate->setUsbDevice(usbDevice);

    FirmwareUpdate *download = firmwareUpdate.get();
    connect(download, &FirmwareUpdate::errorMessage, this, [this](QString str) { writelog(str, true); });
    connect(download, &FirmwareUpdate::progress, this, [this](int percent) {
        emit progressChanged(static_cast<float>(percent));
        if (percent == 100)
            writelog(tr("write data finished ! please click 'Back to Panel UI' run you'r App."), true);
    });
    connect(download, &FirmwareUpdate::finished, this, [this] {
        emit finished();
        setDataToDB(QStringLiteral("Sub Firmware Update finished! path: ") + updatePath);
    });
    connect(download, &FirmwareUpdate::errorFinished, this, [this] {
        emit finished();
        setDataToDB(QStringLiteral("Sub Firmware Update failed! path: ") + updatePath);
    });
    download->start();
}

// ---- Print-head boards ----

void UpgradeHanlde::updateBrotherHeadBoard(QString path)
{
    headBoardFile = path;
}

// ---- Power-control board ----

void UpgradeHanlde::powerReboot()
{
}

bool UpgradeHanlde::ttyRestartPower(QString portName, QString baudrate)
{
    Q_UNUSED(portName)
    Q_UNUSED(baudrate)
    powerReplyOk = false;
    return powerReplyOk;
}

// ---- Serial terminal ----

void UpgradeHanlde::openTty(QString device, QString baudrate)
{
    Q_UNUSED(device)
    Q_UNUSED(baudrate)
}

void UpgradeHanlde::closeTty()
{
}

void UpgradeHanlde::ttySendText(QString text)
{
    Q_UNUSED(text)
}

void UpgradeHanlde::hardwareTestVisibleChanged(bool isShow)
{
    Q_UNUSED(isShow)
}

QStringList UpgradeHanlde::findTtyACMDevices()
{
    return QStringList();
}

// ---- Clock test and command server ----

void UpgradeHanlde::rtcTest()
{
}

void UpgradeHanlde::rtcServerClicked(bool sta)
{
    if (!tcpServer) {
        tcpServer = std::make_shared<TCPServer>();
        connect(tcpServer.get(), &TCPServer::messageOut, this, [this](QString handle, int sta, QString str) {
            const QString text = QStringLiteral("%1-->%2-->%3").arg(handle, QString::number(sta), str);
            qDebug() << text;
            emit ttyTextReceived(text);
        });
    }
    if (sta)
        tcpServer->startServer(12344);
    else
        tcpServer->stopServer();
}
