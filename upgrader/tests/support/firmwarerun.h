#ifndef FIRMWARERUN_H
#define FIRMWARERUN_H

#include <QList>
#include <QObject>
#include <QStringList>

class FirmwareUpdate;

// Records what a microcontroller download reports. The signals come from the
// download's pool thread and reach the recorder queued, on the test's thread.
class FirmwareRun : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareRun(FirmwareUpdate &update);

    // Spins the event loop until the download has ended, at most `timeoutMs`.
    bool waitForEnd(int timeoutMs);

    QStringList texts;
    QList<int> progress;
    int finished = 0;
    int errorFinished = 0;
};

#endif // FIRMWARERUN_H
