#include "upgradehanlde.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "brotherfirmwarehandle.h"
#include "databasemanagerservice.h"
#include "firmwareupdate.h"
#include "headboardaddresses.h"
#include "powerboardframe.h"
#include "raucinstall.h"
#include "serialhandle.h"
#include "systemroot.h"
#include "tcpserver.h"
#include "zvapkbuild.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Where application packages are installed; relative paths are taken from
// the working directory.
const char *const AppTempDir = "./upgrade_tmp";
const char *const AppBackupDir = "./backup_app";
const char *const AppVersionFile = "./config/config.ini";

std::string appTargetDir()
{
    return QFile::encodeName(SystemRoot::path(QStringLiteral("/opt/zelvor"))).toStdString();
}

// An application install that a crash interrupted is put right before any
// request is taken; the day log says what was done.
void recoverInterruptedAppInstall()
{
    std::string line;
    const bool consistent =
            ZvApkBuild::recoverInterruptedInstall(AppTempDir, appTargetDir(), AppBackupDir, AppVersionFile, line);
    if (line.empty())
        return;
    if (consistent)
        qInfo().noquote() << QString::fromStdString(line);
    else
        qCritical().noquote() << QString::fromStdString(line);
}

} // namespace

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
    recoverInterruptedAppInstall();

    DataBaseManagerService *eventLog = DataBaseManagerService::getInstance();
    eventLog->initManagerService();

    dbRecordCount = eventLog->getRecodeCount();
    qDebug() << "UpgradeHanlde"
             << "db count" << dbRecordCount.load();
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
    // The outcome of the restarts changes nothing: the program ends either way.
    SystemRoot::shell(QStringLiteral("systemctl restart rc-local"));
    SystemRoot::shell(QStringLiteral("systemctl restart zelvor-printer"));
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

void tuneFileDialogIcons(QFileDialog &dialog, int size)
{
    const QSize iconSize(size, size);
    if (auto *list = dialog.findChild<QListView *>(QStringLiteral("listView"))) {
        list->setViewMode(QListView::IconMode);
        list->setIconSize(iconSize);
        list->setGridSize(QSize(size + 30, size + 30));
    }
    if (auto *tree = dialog.findChild<QTreeView *>())
        tree->setIconSize(iconSize);
    if (auto *sidebar = dialog.findChild<QListView *>(QStringLiteral("sidebar")))
        sidebar->setIconSize(iconSize);
    if (auto *toolBar = dialog.findChild<QToolBar *>()) {
        toolBar->setIconSize(iconSize);
        for (QToolButton *button : toolBar->findChildren<QToolButton *>())
            button->setIconSize(iconSize);
        for (QAction *action : toolBar->actions()) {
            if (!action->icon().isNull())
                action->setIcon(QIcon(action->icon().pixmap(iconSize, QIcon::Normal, QIcon::Off)));
        }
    }
}

void UpgradeHanlde::openFileDialog(QString type, QString text)
{
    QString directory = SystemRoot::path(QStringLiteral("/media"));
    QString filter = text;
    if (type == QLatin1String("software"))
        filter = QStringLiteral("App files (*.zvapk )");
    else if (type == QLatin1String("firmware"))
        filter = QStringLiteral("Firmware files (*.pga *.mcu *.upd *.zvfpk)");
    else if (type == QLatin1String("image"))
        filter = QStringLiteral("Firmware files (*.raucb)");
    else if (type != QLatin1String("img"))
        directory = SystemRoot::path(QStringLiteral("/home/printer"));

    QFileDialog dialog(nullptr, tr("Open Image"), directory, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.resize(800, 600);
    tuneFileDialogIcons(dialog, 48);
    if (dialog.exec() != QDialog::Accepted)
        return;

    const QString path = dialog.selectedFiles().value(0);
    qDebug() << "openFileDialog" << path;
    if (type != QLatin1String("img"))
        emit setFilePath(path);
}

void UpgradeHanlde::updateClicked(QString path, QString mod)
{
    qDebug() << "updateClicked" << mod << path;
    updatePath = path;
    updateMode = mod;
    pool.start([this] { copyUpdateFile(); });
}

// Pool thread: every task works on a copy in appDir/tempdata, never on the
// removable medium. The folder holds only the latest request's file.
void UpgradeHanlde::copyUpdateFile()
{
    const QFileInfo source(updatePath);
    const QString directory = appDir + QStringLiteral("/tempdata/");
    const QString destination = directory + source.fileName();
    const bool systemBundle = source.suffix() == QLatin1String("raucb");

    QDir folder(directory);
    if (folder.exists())
        folder.removeRecursively();
    writelog(tr("file copy wait ...."), true);
    if (systemBundle)
        emit updateStart();
    QDir().mkpath(directory);

    if (QFile::copy(updatePath, destination)) {
        SystemRoot::shell(QStringLiteral("sync"));
        writelog(tr("File copy succeeded ...."), true);
        emit run_upgrade(updateMode, destination);
        return;
    }
    writelog(tr("File copy failed ,please check file and try it again ."), true);
    emit updateAppFinished();
    if (systemBundle)
        emit updateSystemFinished(false);
}

UpgradeHanlde::UpdateTask UpgradeHanlde::updateTaskFor(const QString &mode, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (mode == QLatin1String("software")) {
        // The copy lies in "tempdata", so the last piece is the file's suffix.
        return path.split(QLatin1Char('.')).last() == QLatin1String("deb") ? &UpgradeHanlde::updateDeb
                                                                           : &UpgradeHanlde::updateZvApk;
    }
    if (mode == QLatin1String("firmware")) {
        if (suffix == QLatin1String("pga") || suffix == QLatin1String("mcu"))
            return &UpgradeHanlde::updeteFirmware;
        if (suffix == QLatin1String("upd"))
            return &UpgradeHanlde::updateBrotherHeadBoard;
        return nullptr;
    }
    if (mode == QLatin1String("image") && suffix == QLatin1String("raucb"))
        return &UpgradeHanlde::updateSystem;
    return nullptr;
}

void UpgradeHanlde::dispatchUpdate(QString mode, QString path)
{
    if (const UpdateTask task = updateTaskFor(mode, path)) {
        (this->*task)(path);
        return;
    }
    // No task takes the file (".zvfpk" under "firmware", an unknown suffix):
    // end the request the way a failed copy does, so that the interface
    // enables itself again and a wait screen opened for ".raucb" closes.
    writelog(tr("No update task for this file."), true);
    emit updateAppFinished();
    if (QFileInfo(path).suffix() == QLatin1String("raucb"))
        emit updateSystemFinished(false);
}

// ---- Application-package and Debian-package tasks ----

void UpgradeHanlde::updateZvApk(QString path)
{
    busyTimerOn = false;
    if (!pool.tryStart([this, path] { installZvApk(path); })) {
        writelog(tr("App update failed , please try again."), true);
        emit updateAppFinished(); // nothing else would end the request
    }
}

// Installer report: the bar, the log pane, and the busy tick that keeps the
// bar moving through the unpacking, which reports nothing of its own.
void UpgradeHanlde::reportZvApkProgress(float pct, const std::string &msg, bool busy)
{
    emit progressChanged(pct);
    progressNow = pct;
    writelog(QString::fromUtf8(msg.data(), int(msg.size())), true);
    if (busy) {
        busyTimerOn = true;
        emit start_timer3(500);
    } else if (busyTimerOn) {
        emit stop_timer3();
    }
}

void UpgradeHanlde::installZvApk(QString path)
{
    ZvApkBuild installer;
    const QString ignoreVersionMarker = SystemRoot::path(QStringLiteral("/tmp/ignore_version"));
    if (QFile::exists(ignoreVersionMarker)) {
        installer.ignoreVersion = true;
        QFile::remove(ignoreVersionMarker);
    }

    const bool installed = installer.upgrade(
            path.toUtf8().toStdString(), "./key/public.pem", AppTempDir, appTargetDir(), AppBackupDir, AppVersionFile,
            [this](float pct, int, const std::string &msg, bool busy) { reportZvApkProgress(pct, msg, busy); },
            [this] { return int(progressNow.load()); });

    if (installed) {
        emit updateAppFinished();
        writelog(QStringLiteral("Update app finished!"), true);
        setDataToDB(QStringLiteral("Main Firmware Update finished! path: ") + updatePath);
    } else if (installer.rollbackFailed) {
        const QString backup = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromLatin1(AppBackupDir)));
        std::cerr << "Upgrade failed, restoring the backup failed! \n";
        writelog(QStringLiteral("Upgrade failed, restoring the backup failed! The backup is kept in ") + backup, true);
        setDataToDB(QStringLiteral("Main Firmware Update failed, restoring the backup failed! backup: ") + backup
                    + QStringLiteral(" path: ") + updatePath);
    } else {
        std::cerr << "Upgrade failed, rolled back! \n";
        writelog(QStringLiteral("Upgrade failed, rolled back!"), true);
        setDataToDB(QStringLiteral("Main Firmware Update failed, rolled back! path: ") + updatePath);
    }
    // Either way the printer application is started again, from the main thread.
    QTimer::singleShot(5000, this, &UpgradeHanlde::runApp);
}

void UpgradeHanlde::updateDeb(QString path)
{
    debPath = path;
    progressTick = 0;
    timer1->start(200);
    if (!pool.tryStart([this] { installDeb(); })) {
        writelog(tr("App update failed , please try again."), true);
        emit stopProgressTimer(); // the bar must not climb to 100 after a refusal
        emit updateAppFinished();
    }
}

void UpgradeHanlde::installDeb()
{
    const QStringList arguments{QStringLiteral("-i"), debPath};
    QProcess dpkg;
    dpkg.setStandardOutputFile(QProcess::nullDevice()); // dpkg's chatter is not shown
    QObject::connect(&dpkg, &QProcess::readyReadStandardError, [this, &dpkg] {
        const QByteArray error = dpkg.readAllStandardError();
        writelog(textUpToZero(error), true);
    });

    const int killed = std::system("./kill_all.sh");
    Q_UNUSED(killed)
    QThread::sleep(2);

    dpkg.start(SystemRoot::program(QStringLiteral("dpkg")), arguments);
    const bool ended = dpkg.waitForFinished(dpkgTimeoutMs);
    emit stopProgressTimer();
    emit updateAppFinished();

    if (!ended || dpkg.exitStatus() != QProcess::NormalExit) {
        // Not started, killed, or still running after the time limit: never
        // reported as a success.
        qWarning() << "dpkg" << dpkg.errorString();
        if (dpkg.state() != QProcess::NotRunning) {
            dpkg.kill();
            dpkg.waitForFinished(5000);
        }
        writelog(tr("App update failed , please try again."), true);
    } else if (dpkg.exitCode() != 0) {
        const QByteArray error = dpkg.readAllStandardError();
        writelog(textUpToZero(error), true);
    } else {
        writelog(tr("wait App auto start."), true);
    }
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
        SystemRoot::shell(QStringLiteral("sync"));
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
        SystemRoot::shell(QStringLiteral("reboot"));
    });
}

QString UpgradeHanlde::getSysVersion()
{
    QFile file(SystemRoot::path(QStringLiteral("/etc/os-release")));
    if (!file.open(QIODevice::ReadOnly))
        return tr("System build Vesrion:invisible");
    const QByteArray bytes = file.readAll();
    const QString text = textUpToZero(bytes);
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
    const QString content = textUpToZero(bytes);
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

// Two rows per event: the event itself, then the running count of events,
// which survives restarts. They are written together, so that the stored
// count always equals the number of stored events.
void UpgradeHanlde::setDataToDB(QString text)
{
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();

    auto event = std::make_shared<DataMessage>();
    event->values = {now, 262144, 4, text};

    const quint32 count = ++dbRecordCount;
    auto counter = std::make_shared<DataMessage>();
    counter->values = {now, count, 1000, QByteArray()};

    DataBaseManagerService::getInstance()->excuteSqlMessages({event, counter});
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
    emit progressChanged(0);
    headBoardFile = path;
    const HeadBoardAddresses addresses = HeadBoardAddresses::load();
    pool.start([this, addresses] { updateHeadBoards(addresses); }, 0);
}

// Pool task: the boards one after the other; the first failure ends the run
// and leaves the later boards untouched.
void UpgradeHanlde::updateHeadBoards(const HeadBoardAddresses &addresses)
{
    const auto message = [this](QString text) { writelog(text, true); };
    for (int board = 1; board <= HeadBoardAddresses::BoardCount; ++board) {
        const QString ip = addresses.hosts.at(board - 1);
        writelog(QStringLiteral("write:") + ip, true);
        headBoard = std::make_shared<BrotherFirmwareHandle>(headBoardFile);
        headBoard->setIp(ip, addresses.port);

        // The board's own steps (5 and 20) move the bar within its quarter.
        const float base = (board - 1) * 25.0f;
        const auto progress = [this, base](int percent) { emit progressChanged(base + percent); };
        bool ok = false;
        headBoard->start(ok, progress, message);
        if (!ok) {
            emit progressChanged(0);
            emit updateBrotherFirmwareFinished(0);
            setDataToDB(QStringLiteral("Sub Firmware Update failed! path: ") + updatePath);
            return;
        }
        emit progressChanged(board * 25.0f);
    }
    emit updateBrotherFirmwareFinished(1);
    setDataToDB(QStringLiteral("Sub Firmware Update finished! path: ") + updatePath);
}

// ---- Power-control board ----

namespace {

constexpr int PowerReplyWaitMs = 5000;
constexpr int PowerReplySettleMs = 50;
constexpr int PowerOffDelayMs = 5000;
constexpr int PowerBoardPorts = 3;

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
    SystemRoot::shell(QStringLiteral("sync"));
    for (int i = 0; i < PowerBoardPorts; ++i) {
        if (ttyRestartPower(QStringLiteral("ttyACM%1").arg(i), QStringLiteral("9600"))) {
            SystemRoot::shell(QStringLiteral("poweroff"));
            return;
        }
    }
    writelog(tr("****Communication failure with the power control board. "), true);
    writelog(tr("Please manually power off the system after the soft system shutting it down,"), false);
    writelog(tr("and then power it back on after 20 seconds. "), false);
    writelog(tr("The soft system will shutdown after 5 seconds."), false);
    // Precise: a coarse timer may fire up to 5 % early, before the promised 5 s.
    QTimer::singleShot(PowerOffDelayMs, Qt::PreciseTimer, this, [] { SystemRoot::shell(QStringLiteral("poweroff")); });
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
    // The handle travels in a list under a lock of our own, not inside the
    // queued call: Qt orders the call through locks of its own, which
    // ThreadSanitizer does not see.
    {
        const std::lock_guard<std::mutex> lock(releasedTtysLock);
        releasedTtys.push_back(std::move(handle));
    }
    QMetaObject::invokeMethod(this, "closeReleasedTtys", Qt::QueuedConnection);
}

void UpgradeHanlde::closeReleasedTtys()
{
    std::vector<std::shared_ptr<SerialHandle>> handles;
    {
        const std::lock_guard<std::mutex> lock(releasedTtysLock);
        handles.swap(releasedTtys);
    }
    for (const std::shared_ptr<SerialHandle> &handle : handles)
        handle->close();
}

void UpgradeHanlde::openTty(QString device, QString baudrate)
{
    if (std::shared_ptr<SerialHandle> old = swapTty(nullptr)) {
        releaseTty(std::move(old));
        emit ttyStatusChanged(false);
    }
    auto handle = std::make_shared<SerialHandle>(false);
    connect(handle.get(), &SerialHandle::readyRead, this, [this](const QByteArray &bytes) {
        emit ttyTextReceived(utf8UpToZero(bytes));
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
    // The name must begin with "ttyACM" in that case (name filters ignore
    // case unless told otherwise); only the sort order ignores case.
    return dev.entryList({QStringLiteral("ttyACM[0-9]*")}, QDir::Files | QDir::System | QDir::CaseSensitive,
                         QDir::Name | QDir::IgnoreCase);
}

// Received bytes up to the first zero byte, as UTF-8.
QString UpgradeHanlde::utf8UpToZero(const QByteArray &bytes)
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
    emit ttyTextReceived(utf8UpToZero(hwclock.readAllStandardOutput()));
    if (hwclock.exitCode() != 0)
        emit ttyTextReceived(utf8UpToZero(hwclock.readAllStandardError()));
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
