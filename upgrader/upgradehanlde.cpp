#include "upgradehanlde.h"

#include <QDebug>
#include <QCoreApplication>
#include <QTimer>

#include "brotherfirmwarehandle.h"
#include "headboardaddresses.h"
#include "systemroot.h"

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
    Q_UNUSED(path)
}

void UpgradeHanlde::rebootAfter(int sec)
{
    Q_UNUSED(sec)
}

QString UpgradeHanlde::getSysVersion()
{
    return QString();
}

int UpgradeHanlde::getShowVersionFlag()
{
    return 0;
}

void UpgradeHanlde::quitShowVersion()
{
}

QString UpgradeHanlde::sysMountParted()
{
    return QString();
}

// ---- Event log ----

void UpgradeHanlde::setDataToDB(QString text)
{
    Q_UNUSED(text)
}

// ---- Microcontroller firmware ----

void UpgradeHanlde::updeteFirmware(QString path)
{
    Q_UNUSED(path)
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
    Q_UNUSED(sta)
}
