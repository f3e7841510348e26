/*
 * Checks UpgradeHanlde's small parts, each on a fresh controller: the format of a log line, the
 * progress ticks of timer1 and timer3, the clock sent to the interface, the single clock timer,
 * and runApp's restart of the services. Slots are called directly instead of waiting for the
 * timers, so no test has to wait for ticks. The runApp test forks, because runApp ends the
 * process, and reads the systemctl calls back from the sandbox.
 */
#include "sandbox.h"
#include "upgradehanlde.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void writelog_data();
    void writelog();
    void emptyLogLineIsDropped();
    void timer1ClimbsToHundredAndResets();
    void stopProgressTimerKeepsTick();
    void timer3StopsShortOfNinetyFive();
    void clockSentAgainWhenSetBack();
    void clockQuietWithinOneSecond();
    void getDateTimeRestartsOneTimer();
    void runAppRestartsServicesAndExitsZero();

private:
    Sandbox &m_sandbox;
};

void UpgradeHanldeTest::writelog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withTime");

    QTest::newRow("with time") << QStringLiteral("File copy succeeded ....") << true;
    QTest::newRow("without time") << QStringLiteral("File copy succeeded ....") << false;
}

void UpgradeHanldeTest::writelog()
{
    QFETCH(QString, text);
    QFETCH(bool, withTime);

    UpgradeHanlde controller;
    QSignalSpy lines(&controller, &UpgradeHanlde::logChanged);
    const QTime before = QTime::currentTime();
    controller.writelog(text, withTime);
    const QTime after = QTime::currentTime();

    QCOMPARE(lines.count(), 1);
    const QString line = lines.at(0).at(0).toString();
    if (!withTime) {
        QCOMPARE(line, text);
        return;
    }
    // A timed line is "hh:mm:ss>>>" followed by the text; the stamp may match the time before or
    // after the call, since a second can turn in between. With this 24-character text the line is
    // 8 + 3 + 24 = 35 long.
    QVERIFY(line.endsWith(QStringLiteral(">>>") + text));
    const QString stamp = line.left(8);
    QVERIFY2(stamp == before.toString("hh:mm:ss") || stamp == after.toString("hh:mm:ss"), qPrintable(line));
    QCOMPARE(line.size(), 8 + 3 + text.size());
}

void UpgradeHanldeTest::emptyLogLineIsDropped()
{
    UpgradeHanlde controller;
    QSignalSpy lines(&controller, &UpgradeHanlde::logChanged);
    controller.writelog(QString(), true);
    controller.writelog(QStringLiteral(""), false);
    QCOMPARE(lines.count(), 0);
}

void UpgradeHanldeTest::timer1ClimbsToHundredAndResets()
{
    UpgradeHanlde controller;
    QSignalSpy progress(&controller, &UpgradeHanlde::progressChanged);
    controller.timer1->start(200);
    // A hundred ticks give 1, 2, ... 100; the hundredth also stops timer1 and puts progressTick
    // back to 0.
    for (int i = 0; i < 100; ++i)
        controller.onTimer1();

    QCOMPARE(progress.count(), 100);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(progress.at(i).at(0).toFloat(), float(i + 1));
    QVERIFY(!controller.timer1->isActive());
    QCOMPARE(controller.progressTick, 0.0f);
}

void UpgradeHanldeTest::stopProgressTimerKeepsTick()
{
    UpgradeHanlde controller;
    controller.timer1->start(200);
    for (int i = 0; i < 7; ++i)
        controller.onTimer1();
    // Stopping from outside keeps the tick at 7, unlike reaching 100, which resets it.
    emit controller.stopProgressTimer();
    QVERIFY(!controller.timer1->isActive());
    QCOMPARE(controller.progressTick, 7.0f);
}

void UpgradeHanldeTest::timer3StopsShortOfNinetyFive()
{
    UpgradeHanlde controller;
    QSignalSpy progress(&controller, &UpgradeHanlde::progressChanged);
    // From 94.95 the first tick gives 95.05 and each later tick repeats that value.
    controller.progressNow = 94.95;
    for (int i = 0; i < 5; ++i)
        controller.onTimer3();

    QCOMPARE(progress.count(), 5);
    const float capped = progress.at(0).at(0).toFloat();
    QVERIFY(qAbs(capped - 95.05f) < 0.001f);
    for (int i = 1; i < 5; ++i)
        QCOMPARE(progress.at(i).at(0).toFloat(), capped);

    // start_timer3 and stop_timer3 drive the timer itself.
    emit controller.start_timer3(500);
    QVERIFY(controller.timer3->isActive());
    QCOMPARE(controller.timer3->interval(), 500);
    emit controller.stop_timer3();
    QVERIFY(!controller.timer3->isActive());
}

void UpgradeHanldeTest::clockSentAgainWhenSetBack()
{
    UpgradeHanlde controller;
    QSignalSpy clock(&controller, &UpgradeHanlde::dateTimeChanged);
    // The last clock sent lies an hour ahead: the machine's clock went back.
    controller.lastClock = QDateTime::currentDateTime().addSecs(3600);
    controller.onClockTick();

    QCOMPARE(clock.count(), 1);
    const QString sent = clock.at(0).at(0).toString();
    QCOMPARE(sent, controller.lastClock.toString("yyyy/MM/dd hh:mm"));
    // lastClock must now be the current time, within one second.
    QVERIFY(qAbs(controller.lastClock.secsTo(QDateTime::currentDateTime())) <= 1);
}

void UpgradeHanldeTest::clockQuietWithinOneSecond()
{
    UpgradeHanlde controller;
    QSignalSpy clock(&controller, &UpgradeHanlde::dateTimeChanged);
    controller.lastClock = QDateTime::currentDateTime();
    controller.onClockTick();
    QCOMPARE(clock.count(), 0);

    // Two seconds back is more than the one-second slack, so a clock line is sent.
    controller.lastClock = QDateTime::currentDateTime().addSecs(-2);
    controller.onClockTick();
    QCOMPARE(clock.count(), 1);
}

void UpgradeHanldeTest::getDateTimeRestartsOneTimer()
{
    UpgradeHanlde controller;
    const QDateTime built = controller.lastClock;
    QCOMPARE(controller.getDateTime(), built.toString("yyyy/MM/dd hh:mm"));
    QVERIFY(controller.timer2->isActive());
    QCOMPARE(controller.timer2->interval(), 1000);
    QTimer *first = controller.timer2.get();
    // A second call must reuse the running timer rather than make another.
    controller.getDateTime();
    QCOMPARE(controller.timer2.get(), first);
    QCOMPARE(controller.findChildren<QTimer *>().size(), 0); // timers have no parent
}

void UpgradeHanldeTest::runAppRestartsServicesAndExitsZero()
{
    m_sandbox.clearCalls();
    // systemctl is made to exit with 5, so the test shows that runApp still exits with 0 when a
    // restart fails.
    m_sandbox.setToolStatus(QStringLiteral("systemctl"), 5);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        UpgradeHanlde::runApp();
        _exit(99); // not reached: runApp ends the process
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    const QList<Sandbox::Call> calls = m_sandbox.calls(QStringLiteral("systemctl"));
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).args, QStringList({"restart", "rc-local"}));
    QCOMPARE(calls.at(1).args, QStringList({"restart", "zelvor-printer"}));
    // Puts systemctl back to exiting with 0 for the tests that follow.
    m_sandbox.setToolStatus(QStringLiteral("systemctl"), 0);
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_controller.moc"
