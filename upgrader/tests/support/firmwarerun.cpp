/*
 * Counts what a FirmwareUpdate reports through queued connections, and waits on the event loop for
 * either end signal.
 */
#include "firmwarerun.h"

#include "firmwareupdate.h"

#include <QDeadlineTimer>
#include <QTest>

FirmwareRun::FirmwareRun(FirmwareUpdate &update)
{
    connect(&update, &FirmwareUpdate::errorMessage, this, [this](QString text) { texts.append(text); });
    connect(&update, &FirmwareUpdate::progress, this, [this](int percent) { progress.append(percent); });
    connect(&update, &FirmwareUpdate::finished, this, [this] { ++finished; });
    connect(&update, &FirmwareUpdate::errorFinished, this, [this] { ++errorFinished; });
}

bool FirmwareRun::waitForEnd(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Either finished or errorFinished ends the wait; it polls every 50 ms so queued signals get
    // delivered.
    while (finished + errorFinished == 0 && !deadline.hasExpired())
        QTest::qWait(50);
    // Anything sent after the end would show up now.
    QTest::qWait(100);
    return finished + errorFinished > 0;
}
