/*
 * Starts sim-serial.sh, which creates serial peers in the sandbox, then uses them through
 * UpgradeHanlde much as the hardware-test page would. The port list, two open-send-close rounds on
 * the loop-back port and two power-cycle requests are checked while the script runs. After the
 * script is terminated, the test checks that its device entries are gone and that it logged one
 * line per power request.
 */
#include "sandbox.h"
#include "upgradehanlde.h"
#include "waitceiling.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// The simulated serial peers that the run command gives the hardware-test
// page: the script's ports work with the terminal and the power cycle.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void runScriptPorts();

private:
    Sandbox &m_sandbox;
};

// The script is started before the controller, and its first output must report it ready before
// any port is used.
void UpgradeHanldeTest::runScriptPorts()
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PATH holds only the folder of the host's socat plus /usr/bin and /bin, so the script runs
    // that socat.
    environment.insert(QStringLiteral("PATH"), QFileInfo(Sandbox::hostTool(QStringLiteral("socat"))).path()
                               + QStringLiteral(":/usr/bin:/bin"));
    // Tells the script where the powerboard_sim program built next to this test lives.
    environment.insert(QStringLiteral("POWERBOARD_SIM"),
                       QCoreApplication::applicationDirPath() + QStringLiteral("/powerboard_sim"));
    script.setProcessEnvironment(environment);
    // Only stderr is forwarded, because stdout is read below for the ready line.
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral("/bin/bash"),
                 {Sandbox::sourceDir() + QStringLiteral("/upgrader/tests/support/sim-serial.sh"), m_sandbox.root()});
    QVERIFY(script.waitForReadyRead(WaitCeilingMs));
    // Only the first chunk read is checked, and it must begin with the ready marker.
    QVERIFY(script.readAll().startsWith("sim-serial: ready"));

    {
        // The controller lives in its own scope so that it is destroyed, and its ports released,
        // before the script is terminated.
        UpgradeHanlde controller;
        QSignalSpy lists(&controller, &UpgradeHanlde::serialListChanged);
        QSignalSpy texts(&controller, &UpgradeHanlde::ttyTextReceived);
        controller.hardwareTestVisibleChanged(true);
        // The list the page receives must hold exactly the script's two ports.
        QCOMPARE(lists.at(0).at(0).toStringList(), (QStringList{"ttyACM0", "ttyACM1"}));

        // The terminal on the loop-back line gets back what it sends, twice.
        for (int round = 0; round < 2; ++round) {
            controller.openTty(QStringLiteral("ttyACM1"), QStringLiteral("115200"));
            controller.ttySendText(QStringLiteral("1234567890abcdef"));
            // The spy keeps counting across rounds, so round 1 expects 2 texts in total.
            QTRY_COMPARE_WITH_TIMEOUT(texts.count(), round + 1, WaitCeilingMs);
            QCOMPARE(texts.last().at(0).toString(), QStringLiteral("1234567890abcdef"));
            controller.closeTty();
        }

        // The board confirms every request, not just the first.
        QVERIFY(controller.ttyRestartPower(QStringLiteral("ttyACM0"), QStringLiteral("9600")));
        // A second request on the same port must also be confirmed.
        QVERIFY(controller.ttyRestartPower(QStringLiteral("ttyACM0"), QStringLiteral("9600")));
        controller.closeTty();
    }

    // After termination the script is expected to have removed both device entries, which the
    // checks below confirm.
    script.terminate();
    QVERIFY(script.waitForFinished(WaitCeilingMs));
    QVERIFY(!QFile::exists(m_sandbox.path(QStringLiteral("/dev/ttyACM0"))));
    QVERIFY(!QFile::exists(m_sandbox.path(QStringLiteral("/dev/ttyACM1"))));
    QFile requests(m_sandbox.path(QStringLiteral("/tmp/serial/power-requests.log")));
    QVERIFY(requests.open(QIODevice::ReadOnly));
    // One logged line for each of the two ttyRestartPower calls.
    QCOMPARE(requests.readAll().count('\n'), 2);
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_serial_sim.moc"
