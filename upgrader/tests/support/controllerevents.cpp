/*
 * Turns each UpgradeHanlde signal into one text record in m_events, so tests can check the order
 * of everything the controller announced. Every connection uses this object as context, so
 * emissions from pool threads are queued and appended on the test's thread. lines() filters the
 * records back to log lines, and waitFor spins the event loop until a given record shows up.
 */
#include "controllerevents.h"

#include "upgradehanlde.h"

#include <QRegularExpression>
#include <QtTest>

ControllerEvents::ControllerEvents(UpgradeHanlde &controller, bool withProgress)
{
    // `this` as context: signals from pool threads arrive queued, in order.
    connect(&controller, &UpgradeHanlde::logChanged, this, [this](const QString &line) {
        // Static so it is compiled once; only a leading "hh:mm:ss>>>" stamp matches, so
        // "12:03:44>>>Copying" is recorded as "logChanged:Copying" and an unstamped line stays as
        // it is.
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d>>>"));
        add(QStringLiteral("logChanged:") + QString(line).remove(stamp));
    });
    // With withProgress false, events() holds no progressChanged records at all.
    if (withProgress) {
        connect(&controller, &UpgradeHanlde::progressChanged, this,
                [this](float value) { add(QStringLiteral("progressChanged:") + QString::number(value)); });
    }
    connect(&controller, &UpgradeHanlde::run_upgrade, this, [this](const QString &mode, const QString &path) {
        add(QStringLiteral("run_upgrade:") + mode + QLatin1Char('|') + path);
    });
    connect(&controller, &UpgradeHanlde::updateSystemFinished, this, [this](bool ok) {
        add(QStringLiteral("updateSystemFinished:") + (ok ? QStringLiteral("true") : QStringLiteral("false")));
    });
    connect(&controller, &UpgradeHanlde::start_timer3, this,
            [this](int ms) { add(QStringLiteral("start_timer3:") + QString::number(ms)); });
    connect(&controller, &UpgradeHanlde::stop_timer3, this, [this] { add(QStringLiteral("stop_timer3")); });
    connect(&controller, &UpgradeHanlde::stopProgressTimer, this, [this] { add(QStringLiteral("stopProgressTimer")); });
    connect(&controller, &UpgradeHanlde::updateStart, this, [this] { add(QStringLiteral("updateStart")); });
    connect(&controller, &UpgradeHanlde::updateAppFinished, this, [this] { add(QStringLiteral("updateAppFinished")); });
    connect(&controller, &UpgradeHanlde::finished, this, [this] { add(QStringLiteral("finished")); });
}

QStringList ControllerEvents::lines() const
{
    QStringList result;
    for (const QString &event : m_events) {
        // 11 is the length of "logChanged:", so mid(11) keeps only the line text.
        if (event.startsWith(QLatin1String("logChanged:")))
            result.append(event.mid(11));
    }
    return result;
}

bool ControllerEvents::waitFor(const QString &event, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // An event already recorded returns true at once, even with a zero timeout; otherwise it polls
    // every 20 ms, and qWait processes events so queued signals can arrive.
    while (!m_events.contains(event)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}
