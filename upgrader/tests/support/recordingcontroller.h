/*
 * A QObject that QML can drive in place of the real controller. Nothing in the class emits its
 * signals except openTty and closeTty, which emit ttyStatusChanged, so tests emit the others
 * themselves. Each invokable appends its name and arguments to the public calls list and then
 * returns a fixed answer. Tests read calls or callsOf after using the interface, and may set
 * clockText to change what getDateTime returns.
 */
#ifndef RECORDINGCONTROLLER_H
#define RECORDINGCONTROLLER_H

#include <QObject>
#include <QString>
#include <QStringList>

// Stands in for UpgradeHanlde in interface tests: the same signals and
// invokables, each call recorded as "name(arg, arg)". The serial port calls
// answer with ttyStatusChanged as the real terminal does.
class RecordingController : public QObject
{
    Q_OBJECT
public:
    explicit RecordingController(QObject *parent = nullptr) : QObject(parent) {}

    // Every recorded call in order, appended by record; tests may read or clear it directly.
    QStringList calls;
    // What getDateTime returns; a test can overwrite it before the interface asks for the time.
    QString clockText = QStringLiteral("2026/01/02 03:04");

    // Calls whose name is `name`, or all of them.
    QStringList callsOf(const QString &name) const;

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
    Q_INVOKABLE void updateClicked(QString path, QString mod) { record("updateClicked", {path, mod}); }
    Q_INVOKABLE QString getDateTime() { record("getDateTime"); return clockText; }
    Q_INVOKABLE void runApp() { record("runApp"); }
    Q_INVOKABLE void openTty(QString device, QString baudrate);
    Q_INVOKABLE void closeTty();
    Q_INVOKABLE void rtcTest() { record("rtcTest"); }
    Q_INVOKABLE void ttySendText(QString text) { record("ttySendText", {text}); }
    Q_INVOKABLE void powerReboot() { record("powerReboot"); }
    // Booleans are recorded as the words true or false, e.g. hardwareTestVisibleChanged(true).
    Q_INVOKABLE void hardwareTestVisibleChanged(bool isShow) { record("hardwareTestVisibleChanged", {flag(isShow)}); }
    Q_INVOKABLE void openFileDialog(QString type, QString text) { record("openFileDialog", {type, text}); }
    Q_INVOKABLE void rtcServerClicked(bool sta) { record("rtcServerClicked", {flag(sta)}); }
    // Fixed answers, so every run gets the same version text.
    Q_INVOKABLE QString getVersion() { record("getVersion"); return QStringLiteral("1.1.0"); }
    Q_INVOKABLE QString getSysVersion() { record("getSysVersion"); return QStringLiteral("V2.0.0"); }
    Q_INVOKABLE int getShowVersionFlag() { record("getShowVersionFlag"); return 0; }
    Q_INVOKABLE void quitShowVersion() { record("quitShowVersion"); }
    Q_INVOKABLE QString sysMountParted() { record("sysMountParted"); return QStringLiteral("mmcblk0p4"); }

private:
    static QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
    void record(const QString &name, const QStringList &args = QStringList());
};

#endif // RECORDINGCONTROLLER_H
