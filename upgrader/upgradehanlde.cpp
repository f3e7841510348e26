#include "upgradehanlde.h"

#include <QAction>
#include <QDebug>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "databasemanagerservice.h"
#include "systemroot.h"
#include "zvapkbuild.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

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
        const int synced = std::system(SystemRoot::command(QStringLiteral("sync")).toLocal8Bit().constData());
        Q_UNUSED(synced)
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
            path.toUtf8().toStdString(), "./key/public.pem", "./upgrade_tmp",
            QFile::encodeName(SystemRoot::path(QStringLiteral("/opt/zelvor"))).toStdString(), "./backup_app",
            "./config/config.ini",
            [this](float pct, int, const std::string &msg, bool busy) { reportZvApkProgress(pct, msg, busy); },
            [this] { return int(progressNow.load()); });

    if (installed) {
        emit updateAppFinished();
        writelog(QStringLiteral("Update app finished!"), true);
        setDataToDB(QStringLiteral("Main Firmware Update finished! path: ") + updatePath);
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
        writelog(QString::fromUtf8(error.constData(), int(qstrnlen(error.constData(), uint(error.size())))), true);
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
        writelog(QString::fromUtf8(error.constData(), int(qstrnlen(error.constData(), uint(error.size())))), true);
    } else {
        writelog(tr("wait App auto start."), true);
    }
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

// Two rows per event: the event itself, then the running count of events,
// which survives restarts.
void UpgradeHanlde::setDataToDB(QString text)
{
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    DataBaseManagerService *eventLog = DataBaseManagerService::getInstance();

    auto event = std::make_shared<DataMessage>();
    event->values = {now, 262144, 4, text};
    eventLog->excuteSqlMessage(event);

    const quint32 count = ++dbRecordCount;
    auto counter = std::make_shared<DataMessage>();
    counter->values = {now, count, 1000, QByteArray()};
    eventLog->excuteSqlMessage(counter);
}

// ---- Microcontroller firmware ----

void UpgradeHanlde::updeteFirmware(QString path)
{
    Q_UNUSED(path)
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
    Q_UNUSED(sta)
}
