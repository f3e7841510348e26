#include "sandbox.h"
#include "upgradehanlde.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

// Slow on purpose (30 s, its own program so ctest runs it beside the others):
// a hwclock that hangs is given up after the time limit and not left behind.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void hangingHwclockIsKilled();

private:
    Sandbox &m_sandbox;
};

void UpgradeHanldeTest::hangingHwclockIsKilled()
{
    const QString pidFile = m_sandbox.path(QStringLiteral("/tmp/hwclock.pid"));
    m_sandbox.setToolOutput(QStringLiteral("hwclock"), "2025-03-07 08:05:09\n");
    m_sandbox.setToolScript(QStringLiteral("hwclock"),
                            QStringLiteral("echo $$ > '%1'\nexec sleep 120\n").arg(pidFile).toUtf8());

    UpgradeHanlde controller;
    QSignalSpy texts(&controller, &UpgradeHanlde::ttyTextReceived);
    QElapsedTimer clock;
    clock.start();
    controller.reportHwclock();
    QVERIFY2(clock.elapsed() >= 30000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("Process did not finish in time"));
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(pid.readAll().trimmed().toInt());
    QVERIFY(child > 0);
    QCOMPARE(::kill(child, 0), -1); // gone, and reaped
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_rtc_hwclock_timeout.moc"
