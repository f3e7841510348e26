/*
 * Keeps each call as one string, e.g. record("openTty", {"ttyS1", "115200"}) adds "openTty(ttyS1,
 * 115200)"; the port calls then emit ttyStatusChanged.
 */
#include "recordingcontroller.h"

QStringList RecordingController::callsOf(const QString &name) const
{
    QStringList found;
    for (const QString &call : calls) {
        // The opening bracket in the prefix keeps "open" from matching "openTty(...)".
        if (call.startsWith(name + QLatin1Char('(')))
            found << call;
    }
    return found;
}

void RecordingController::openTty(QString device, QString baudrate)
{
    record("openTty", {device, baudrate});
    emit ttyStatusChanged(true);
}

void RecordingController::closeTty()
{
    record("closeTty");
    emit ttyStatusChanged(false);
}

void RecordingController::record(const QString &name, const QStringList &args)
{
    calls << name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}
