#ifndef RAUCINSTALL_H
#define RAUCINSTALL_H

#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

// Installs one system bundle with "rauc install" into the slot that is not
// running, turning the tool's output into progress values and log lines.
class RaucInstall : public QObject
{
    Q_OBJECT
public:
    explicit RaucInstall(QString bundlePath, QObject *parent = nullptr);
    ~RaucInstall() override;

    // Runs the install and returns when it has ended or a time limit passed.
    void start(std::function<void(int)> progress, std::function<void(QString)> message);
    bool getStatus() const;

    // The partition mounted as root: "mmcblk0p4", else "mmcblk0p5".
    static QString getCurrentPart();

    // Shorter limits for tests; the program always runs with the defaults.
    void setTimeLimits(int startMs, int finishMs);

private:
    void readOutput();

    QString bundlePath;
    std::shared_ptr<QProcess> process;
    bool status = false;
    std::function<void(int)> progressFn;
    std::function<void(QString)> messageFn;
    int startLimitMs = 30000;
    int finishLimitMs = 300000;
};

#endif // RAUCINSTALL_H
