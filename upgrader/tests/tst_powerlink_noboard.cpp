/*
 * Runs one power cycle with no serial port present and checks what the technician is told and when
 * the system powers off. Two connections to logChanged split the work: a queued one collects the
 * lines on the test thread, and a direct one stamps the time of each line on the emitting thread.
 * The sandbox records the sync and poweroff calls with their times, and the captured warnings show
 * which ports were tried.
 */
#include "messagecapture.h"
#include "sandbox.h"
#include "upgradehanlde.h"
#include "waitceiling.h"

#include <QDateTime>
#include <QtTest>

#include <atomic>

// Slow on purpose (its own program, so ctest runs it beside the others): with
// no serial port at all the power cycle gives up and powers off 5 s later.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void noPortTellsTechnicianAndPowersOffFiveSecondsLater();

private:
    Sandbox &m_sandbox;
};

void UpgradeHanldeTest::noPortTellsTechnicianAndPowersOffFiveSecondsLater()
{
    UpgradeHanlde controller;
    MessageCapture messages;
    m_sandbox.clearCalls();
    QStringList lines;
    connect(&controller, &UpgradeHanlde::logChanged, this, [&](const QString &line) { lines << line; },
            Qt::QueuedConnection);
    // When the last line was written, on the task's own thread.
    std::atomic<qint64> lastLineAt{0};
    // Direct, so the stamp is taken when the line is emitted and not when the queued copy arrives;
    // atomic because the emitting thread writes it while this one reads it.
    connect(&controller, &UpgradeHanlde::logChanged, this,
            [&lastLineAt] { lastLineAt = QDateTime::currentMSecsSinceEpoch(); }, Qt::DirectConnection);

    controller.powerReboot();
    QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 4, WaitCeilingMs);
    // Right after the fourth line, poweroff must not have run yet, so the wait comes after the
    // message.
    QVERIFY(m_sandbox.calls(QStringLiteral("poweroff")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.calls(QStringLiteral("poweroff")).size(), 1, WaitCeilingMs);
    // The recorded time is in seconds; times 1000 gives milliseconds to compare with the stamp,
    // and the delay must fall between just under 5000 ms and 7000 ms.
    const double poweroffAt = m_sandbox.calls(QStringLiteral("poweroff")).first().time * 1000;
    const double delay = poweroffAt - double(lastLineAt);
    QVERIFY2(delay >= 4990 && delay < 7000, qPrintable(QString::number(delay)));

    QCOMPARE(m_sandbox.calls(QStringLiteral("sync")).size(), 1);
    QVERIFY(m_sandbox.calls(QStringLiteral("sync")).first().time * 1000 < poweroffAt);

    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d>>>\\*\\*\\*\\*Communication failure with the power control board. $"))
                     .match(lines.at(0)).hasMatch(),
             qPrintable(lines.at(0)));
    // Only the first line carries the hh:mm:ss>>> prefix; the other three are compared exactly as
    // they are.
    QCOMPARE(lines.mid(1), (QStringList{
        "Please manually power off the system after the soft system shutting it down,",
        "and then power it back on after 20 seconds. ",
        "The soft system will shutdown after 5 seconds."}));

    QStringList openFailures;
    for (const QString &text : messages.texts(QtWarningMsg)) {
        if (text.endsWith(QStringLiteral("open failed !")))
            openFailures << text;
    }
    // Each of ttyACM0 to ttyACM2 is tried at 9600 and each fails to open.
    QCOMPARE(openFailures, (QStringList{"\"ttyACM0\" \"9600\" open failed !", "\"ttyACM1\" \"9600\" open failed !",
                                        "\"ttyACM2\" \"9600\" open failed !"}));
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_powerlink_noboard.moc"
