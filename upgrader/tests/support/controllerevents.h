#ifndef CONTROLLEREVENTS_H
#define CONTROLLEREVENTS_H

#include "waitceiling.h"

#include <QObject>
#include <QStringList>

class UpgradeHanlde;

// Records the controller's signals, in the order they reach the main thread,
// as short texts: "logChanged:<line without its time stamp>",
// "progressChanged:<value>", "run_upgrade:<mode>|<path>",
// "updateSystemFinished:<true|false>", "start_timer3:<ms>", or the bare
// signal name for signals without arguments.
class ControllerEvents : public QObject
{
    Q_OBJECT
public:
    explicit ControllerEvents(UpgradeHanlde &controller, bool withProgress = true);

    QStringList events() const { return m_events; }
    // The pane lines only, without their time stamps.
    QStringList lines() const;
    int indexOf(const QString &event) const { return m_events.indexOf(event); }
    bool contains(const QString &event) const { return m_events.contains(event); }
    // Waits until `event` has been recorded; false on time-out.
    bool waitFor(const QString &event, int timeoutMs = WaitCeilingMs) const;
    QString dump() const { return m_events.join(QLatin1Char('\n')); }

private:
    void add(const QString &event) { m_events.append(event); }
    QStringList m_events;
};

#endif // CONTROLLEREVENTS_H
