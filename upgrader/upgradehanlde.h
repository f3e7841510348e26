#ifndef UPGRADEHANLDE_H
#define UPGRADEHANLDE_H

#include "usbdevice.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QFileDialog;
class QQmlApplicationEngine;
class QTimer;
class FirmwareUpdate;
class BrotherFirmwareHandle;
class SerialHandle;
class TCPServer;
class RaucInstall;
struct rtc_time;
struct HeadBoardAddresses;

// Every unit that includes the controller holds its own copy of the version.
static const QString Version = QStringLiteral("1.1.0");

// The one object through which the QML interface reaches the application.
// QML calls only its invokable methods and reacts only to its signals. Long
// tasks run on `pool`; their signals reach the interface queued.
class UpgradeHanlde : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanlde(QObject *parent = nullptr);
    ~UpgradeHanlde() override;

signals:
    void progressChanged(float val);
    void logChanged(QString log);
    void dateTimeChanged(QString time);
    void stopProgressTimer();
    void finished();
    void updateAppFinished();
    void updateBrotherFirmwareFinished(int status);
    void ttyTextReceived(QString str);
    void ttyStatusChanged(bool isOpen);
    void serialListChanged(QStringList list);
    void setFilePath(QString path);
    void run_upgrade(QString mode, QString path);
    void start_timer3(int val);
    void stop_timer3();
    void updateStart();
    void updateSystemFinished(bool sta);
    void sysRboot(int sec);

public:
    Q_INVOKABLE void updateClicked(QString path, QString mod);
    Q_INVOKABLE QString getDateTime();
    Q_INVOKABLE static void runApp();
    Q_INVOKABLE void openTty(QString device, QString baudrate);
    Q_INVOKABLE void closeTty();
    Q_INVOKABLE void rtcTest();
    Q_INVOKABLE void ttySendText(QString text);
    Q_INVOKABLE void powerReboot();
    Q_INVOKABLE void hardwareTestVisibleChanged(bool isShow);
    Q_INVOKABLE void openFileDialog(QString type, QString text);
    Q_INVOKABLE void rtcServerClicked(bool sta);
    Q_INVOKABLE QString getVersion();
    Q_INVOKABLE QString getSysVersion();
    Q_INVOKABLE int getShowVersionFlag();
    Q_INVOKABLE void quitShowVersion();
    Q_INVOKABLE QString sysMountParted();

    void setEngine(QQmlApplicationEngine *engine);
    void writelog(QString log, bool withTime);

    void updateZvApk(QString path);
    void updateDeb(QString path);
    void updateSystem(QString path);
    void updeteFirmware(QString path);
    void updateBrotherHeadBoard(QString path);
    bool ttyRestartPower(QString portName, QString baudrate);
    QStringList findTtyACMDevices();
    void setDataToDB(QString text);

private:
    void onTimer1();
    void onClockTick();
    void onTimer3();
    void dispatchUpdate(QString mode, QString path);
    void rebootAfter(int sec);
    void writeSlotFlag(const QString &rootSlot);

    float progressTick = 0;
    std::shared_ptr<QTimer> timer1;
    std::shared_ptr<QTimer> timer2;
    std::shared_ptr<QTimer> timer3;
    QThreadPool pool;
    QString debPath;
    QDateTime lastClock;
    std::shared_ptr<FirmwareUpdate> firmwareUpdate;
    std::shared_ptr<BrotherFirmwareHandle> headBoard;
    std::shared_ptr<SerialHandle> tty;
    QString headBoardFile;
    bool powerReplyOk;
    QQmlApplicationEngine *engine = nullptr;
    UsbDevice usbDevice;
    QString updatePath;
    QString appDir;
    QString updateMode;
    std::shared_ptr<TCPServer> tcpServer;
    std::shared_ptr<RaucInstall> raucInstall;
    std::atomic<double> progressNow{0};
    std::atomic<bool> busyTimerOn{false};
    std::atomic<quint32> dbRecordCount{0};

    // Serial terminal, power-control board and clock test. The `tty` slot is
    // shared by the terminal (main thread) and the power cycle (pool thread):
    // `ttyLock` guards the slot, an exchange holds it from start to end, and
    // outside an exchange the handle in the slot belongs to the main thread.
    std::mutex ttyLock;
    std::shared_ptr<SerialHandle> swapTty(std::shared_ptr<SerialHandle> handle);
    void releaseTty(std::shared_ptr<SerialHandle> handle);
    // Handles that a pool thread took out of the slot, for the main thread
    // to close; guarded by `releasedTtysLock`.
    std::mutex releasedTtysLock;
    std::vector<std::shared_ptr<SerialHandle>> releasedTtys;
    Q_INVOKABLE void closeReleasedTtys();
    bool exchangeRestartFrames(SerialHandle &port, const QString &portName, const QString &baudrate);
    void runPowerCycle();
    void reportHwclock();
    static QString utf8UpToZero(const QByteArray &bytes);
    static QString rtcTimeText(const rtc_time &time);

    // Helpers of the update requests: the task that the dispatcher starts for
    // a request (null when none takes it), the pool tasks, and the longest
    // wait for "dpkg".
    using UpdateTask = void (UpgradeHanlde::*)(QString);
    static UpdateTask updateTaskFor(const QString &mode, const QString &path);
    void copyUpdateFile();
    void installZvApk(QString path);
    void installDeb();
    void reportZvApkProgress(float pct, const std::string &msg, bool busy);
    int dpkgTimeoutMs = 3600 * 1000;

    // Print-head boards: the pool task of updateBrotherHeadBoard.
    void updateHeadBoards(const HeadBoardAddresses &addresses);

    friend class UpgradeHanldeTest; // drives the timer handlers in tests
};

// Enlarges the icons of a non-native file dialog before it is shown.
void tuneFileDialogIcons(QFileDialog &dialog, int size);

#endif // UPGRADEHANLDE_H
