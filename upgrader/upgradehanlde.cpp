#include "upgradehanlde.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "firmwareupdate.h"
#include "powerboardframe.h"
#include "raucinstall.h"
#include "serialhandle.h"
#include "systemroot.h"
#include "tcpserver.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

namespace {

constexpr int PowerReplyWaitMs = 5000;
constexpr int PowerReplySettleMs = 50;
constexpr int PowerOffDelayMs = 5000;
constexpr int PowerBoardPorts = 3;

void runShell(const char *commandLine)
{
    const int status = std::system(SystemRoot::command(QString::fromLatin1(commandLine)).toLocal8Bit().constData());
    Q_UNUSED(status) // the machine is going down either way
}

} // namespace

// The terminal's port is closed here, on the main thread that owns it, before
// the task starts: the board may sit on the very port the terminal has open.
void UpgradeHanlde::powerReboot()
{
    releaseTty(swapTty(nullptr));
    pool.start([this] { runPowerCycle(); }, 0);
}

void UpgradeHanlde::runPowerCycle()
{
    runShell("sync");
    for (int i = 0; i < PowerBoardPorts; ++i) {
        if (ttyRestartPower(QStringLiteral("ttyACM%1").arg(i), QStringLiteral("9600"))) {
            runShell("poweroff");
            return;
        }
    }
    writelog(tr("****Communication failure with the power control board. "), true);
    writelog(tr("Please manually power off the system after the soft system shutting it down,"), false);
    writelog(tr("and then power it back on after 20 seconds. "), false);
    writelog(tr("The soft system will shutdown after 5 seconds."), false);
    // Precise: a coarse timer may fire up to 5 % early, before the promised 5 s.
    QTimer::singleShot(PowerOffDelayMs, Qt::PreciseTimer, this, [] { runShell("poweroff"); });
}

// One request and reply. The exchange holds the `tty` slot throughout, so the
// terminal never sees a handle that another thread is using; when it ends,
// the handle, still open, is handed to the main thread like a terminal's.
bool UpgradeHanlde::ttyRestartPower(QString portName, QString baudrate)
{
    qDebug() << "ttyRestartPower" << "loop isRunning" << portName << baudrate;
    std::lock_guard<std::mutex> slot(ttyLock);
    powerReplyOk = false;
    releaseTty(std::exchange(tty, std::make_shared<SerialHandle>(false)));
    powerReplyOk = exchangeRestartFrames(*tty, portName, baudrate);
    if (tty->thread() != thread())
        tty->moveToThreadWithPort(thread());
    return powerReplyOk;
}

bool UpgradeHanlde::exchangeRestartFrames(SerialHandle &port, const QString &portName, const QString &baudrate)
{
    if (!port.open(portName, baudrate)) {
        qWarning() << portName << baudrate << "open failed !";
        return false;
    }
    port.write(QByteArray(PowerBoardRequest.data(), PowerBoardFrame::Size));
    port.waitForReadyRead(PowerReplyWaitMs);
    QThread::msleep(PowerReplySettleMs);
    // Takes in what reached the line during the pause: without an event loop
    // the port only buffers bytes that a wait has read.
    port.waitForReadyRead(0);
    const QByteArray reply = port.readAll();
    if (reply.size() < PowerBoardFrame::Size)
        return false;
    if (!reply.startsWith(QByteArray::fromRawData(PowerBoardReplyOk.data(), PowerBoardFrame::Size))) {
        const QString hex = QString::fromLatin1(reply.toHex(' ').toUpper());
        writelog(QStringLiteral("tty: ") + hex, true);
        qWarning() << "tty read:" << hex;
        return false;
    }
    return true;
}

// ---- Serial terminal ----

std::shared_ptr<SerialHandle> UpgradeHanlde::swapTty(std::shared_ptr<SerialHandle> handle)
{
    std::lock_guard<std::mutex> slot(ttyLock);
    tty.swap(handle);
    return handle;
}

// Closes a handle taken out of the slot on the thread it belongs to. Outside
// an exchange that is always the main thread; a pool thread hands it there.
void UpgradeHanlde::releaseTty(std::shared_ptr<SerialHandle> handle)
{
    if (!handle)
        return;
    if (handle->thread() == QThread::currentThread()) {
        handle->close();
        return;
    }
    QMetaObject::invokeMethod(this, [handle]() mutable {
        handle->close();
        handle.reset();
    }, Qt::QueuedConnection);
}

void UpgradeHanlde::openTty(QString device, QString baudrate)
{
    if (std::shared_ptr<SerialHandle> old = swapTty(nullptr)) {
        releaseTty(std::move(old));
        emit ttyStatusChanged(false);
    }
    auto handle = std::make_shared<SerialHandle>(false);
    connect(handle.get(), &SerialHandle::readyRead, this, [this](const QByteArray &bytes) {
        emit ttyTextReceived(textUpToZero(bytes));
    });
    connect(handle.get(), &SerialHandle::errorMessage, this, &UpgradeHanlde::ttyTextReceived);
    releaseTty(swapTty(handle));
    emit ttyStatusChanged(handle->open(device, baudrate));
}

void UpgradeHanlde::closeTty()
{
    std::shared_ptr<SerialHandle> old = swapTty(nullptr);
    if (!old)
        return;
    releaseTty(std::move(old));
    emit ttyStatusChanged(false);
}

void UpgradeHanlde::ttySendText(QString text)
{
    std::shared_ptr<SerialHandle> handle;
    {
        std::lock_guard<std::mutex> slot(ttyLock);
        handle = tty;
    }
    if (handle)
        handle->write(text.toUtf8());
}

void UpgradeHanlde::hardwareTestVisibleChanged(bool isShow)
{
    if (isShow)
        emit serialListChanged(findTtyACMDevices());
}

QStringList UpgradeHanlde::findTtyACMDevices()
{
    const QDir dev(SystemRoot::path(QStringLiteral("/dev")));
    // System takes in device files; directories and hidden entries stay out.
    return dev.entryList({QStringLiteral("ttyACM[0-9]*")}, QDir::Files | QDir::System,
                         QDir::Name | QDir::IgnoreCase);
}

// Received bytes up to the first zero byte, as UTF-8.
QString UpgradeHanlde::textUpToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// ---- Clock test and command server ----

namespace {

constexpr int HwclockWaitMs = 30000;

} // namespace

void UpgradeHanlde::rtcTest()
{
    const QByteArray device = QFile::encodeName(SystemRoot::path(QStringLiteral("/dev/rtc0")));
    const int fd = ::open(device.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        emit ttyTextReceived(tr("Failed to open RTC device"));
        return;
    }
    rtc_time time{};
    const int status = ::ioctl(fd, RTC_RD_TIME, &time);
    ::close(fd);
    if (status < 0) {
        emit ttyTextReceived(tr("Failed to read RTC time"));
        return;
    }
    emit ttyTextReceived(rtcTimeText(time));
    reportHwclock();
}

// The clock's own values, no time zone, no leading zeros.
QString UpgradeHanlde::rtcTimeText(const rtc_time &time)
{
    return QStringLiteral("RTC time: %1-%2-%3 %4:%5:%6")
            .arg(time.tm_year + 1900)
            .arg(time.tm_mon + 1)
            .arg(time.tm_mday)
            .arg(time.tm_hour)
            .arg(time.tm_min)
            .arg(time.tm_sec);
}

void UpgradeHanlde::reportHwclock()
{
    qDebug() << "-------hwclock-----------";
    QProcess hwclock;
    hwclock.start(SystemRoot::program(QStringLiteral("hwclock")), {QStringLiteral("-r")});
    if (!hwclock.waitForFinished(HwclockWaitMs)) {
        emit ttyTextReceived(QStringLiteral("Process did not finish in time"));
        hwclock.kill();
        hwclock.waitForFinished();
        return;
    }
    emit ttyTextReceived(textUpToZero(hwclock.readAllStandardOutput()));
    if (hwclock.exitCode() != 0)
        emit ttyTextReceived(textUpToZero(hwclock.readAllStandardError()));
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
