// The Debian-package task with the sandbox's stand-in dpkg: "./kill_all.sh",
// dpkg's error output in the pane, the 200 ms bar, and every way dpkg can fail.
#include "controllerevents.h"
#include "sandbox.h"
#include "upgradehanlde.h"

#include <QDir>
#include <QtTest>

class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void init();
    void packageInstalled();
    void failureIsNeverReportedAsSuccess_data();
    void failureIsNeverReportedAsSuccess();

private:
    // Rewrites the package under the sandbox's /media on each call and returns its host path, so
    // every test copies from the same source file.
    QString mediaDeb()
    {
        m_sandbox.writeFile(QStringLiteral("/media/hello_1.0_arm64.deb"), "!<arch>\n");
        return m_sandbox.path(QStringLiteral("/media/hello_1.0_arm64.deb"));
    }
    void restoreDpkg() const
    {
        const QString tool = m_sandbox.path(QStringLiteral("/bin/dpkg"));
        QFile::remove(tool);
        QFile::copy(Sandbox::sourceDir() + QStringLiteral("/upgrader/tests/support/standin"), tool);
        // Adds execute bits for owner, group and others on top of whatever permissions the copy
        // kept, so the file can be started as a program.
        QFile(tool).setPermissions(QFile::permissions(tool) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        QFile::remove(m_sandbox.root() + QStringLiteral("/standin/dpkg.sh"));
        QFile::remove(m_sandbox.root() + QStringLiteral("/standin/dpkg.status"));
        QFile::remove(m_sandbox.root() + QStringLiteral("/standin/dpkg.stdout"));
    }

    Sandbox &m_sandbox;
};

void UpgradeHanldeTest::init()
{
    restoreDpkg();
    m_sandbox.clearCalls();
}

void UpgradeHanldeTest::packageInstalled()
{
    m_sandbox.setToolOutput(QStringLiteral("dpkg"), "Selecting previously unselected package hello.\n");
    UpgradeHanlde controller;
    controller.appDir = m_sandbox.workDir();
    ControllerEvents events(controller);
    m_sandbox.clearCalls(); // the start-up's own lsblk call

    controller.updateClicked(mediaDeb(), QStringLiteral("software"));
    // The final log line is only awaited, never matched by a pattern; reaching it means the task
    // reported success.
    QVERIFY(events.waitFor(QStringLiteral("logChanged:wait App auto start.")));
    // The progress timer must already be stopped by then, not merely left running.
    QVERIFY(!controller.timer1->isActive());

    const QList<Sandbox::Call> calls = m_sandbox.calls();
    QStringList tools;
    for (const Sandbox::Call &call : calls)
        tools << call.tool;
    // Exactly these three tools run and in this order; any extra call, such as a second dpkg run,
    // fails the comparison.
    QCOMPARE(tools, (QStringList{"sync", "kill_all.sh", "dpkg"}));
    // dpkg installs the copy in tempdata, not the file on the media.
    QCOMPARE(calls[2].args, (QStringList{"-i", m_sandbox.workDir() + QStringLiteral("/tempdata/hello_1.0_arm64.deb")}));
    QVERIFY(calls[2].time - calls[1].time >= 1.9); // dpkg starts 2 s after the script

    // The bar climbs by one every 200 ms meanwhile, then stops where it is.
    QVERIFY(events.contains(QStringLiteral("progressChanged:1")));
    QVERIFY(events.contains(QStringLiteral("progressChanged:8")));
    // From the stop onward the events must be exactly these three, so no progress step may come
    // after the stop.
    const int stop = events.indexOf(QStringLiteral("stopProgressTimer"));
    QVERIFY(stop >= 0);
    QCOMPARE(events.events().mid(stop),
             (QStringList{"stopProgressTimer", "updateAppFinished", "logChanged:wait App auto start."}));
    // dpkg's ordinary stdout must not reach the pane.
    QVERIFY(!events.dump().contains(QStringLiteral("Selecting previously")));
}

void UpgradeHanldeTest::failureIsNeverReportedAsSuccess_data()
{
    QTest::addColumn<QByteArray>("script"); // dpkg's behaviour; "missing": no dpkg at all
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("expectedLine");

    // stderr is written by two echo calls before exit 1, so the expected text is both lines joined
    // with their newlines.
    QTest::newRow("dpkg fails") << QByteArray("echo 'dpkg: error processing archive hello_1.0_arm64.deb (--install):' >&2\n"
                                              "echo ' cannot access archive' >&2\nexit 1\n")
                                << 3600000 << "dpkg: error processing archive hello_1.0_arm64.deb (--install):\n cannot access archive\n";
    QTest::newRow("dpkg cannot start") << QByteArray("missing") << 3600000
                                       << "App update failed , please try again.";
    // The 1.5 s limit is far below the 30 s sleep, so only the time limit can end this run; exec
    // leaves no shell around the sleep.
    QTest::newRow("dpkg past its time limit") << QByteArray("exec sleep 30\n") << 1500
                                              << "App update failed , please try again.";
}

void UpgradeHanldeTest::failureIsNeverReportedAsSuccess()
{
    QFETCH(QByteArray, script);
    QFETCH(int, timeoutMs);
    QFETCH(QString, expectedLine);

    // The "missing" sentinel removes the tool, so dpkg cannot be started at all.
    if (script == "missing")
        m_sandbox.removeTool(QStringLiteral("dpkg"));
    else
        m_sandbox.setToolScript(QStringLiteral("dpkg"), script);

    UpgradeHanlde controller;
    controller.appDir = m_sandbox.workDir();
    // The hour-long limit keeps the first two rows from failing by time; only the last row relies
    // on the limit.
    controller.dpkgTimeoutMs = timeoutMs;
    ControllerEvents events(controller, false);
    controller.updateClicked(mediaDeb(), QStringLiteral("software"));
    QVERIFY(events.waitFor(QStringLiteral("updateAppFinished")));
    // Gives output that arrives late a short time to reach the recorder before the checks.
    QTest::qWait(300);

    // stderr may come in one piece or line by line
    QVERIFY2(events.lines().join(QString()).contains(expectedLine), qPrintable(events.dump()));
    // Whatever the failure, the success line must never appear.
    QVERIFY(!events.contains(QStringLiteral("logChanged:wait App auto start.")));
    QVERIFY(events.indexOf(QStringLiteral("stopProgressTimer")) < events.indexOf(QStringLiteral("updateAppFinished")));
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_debtask.moc"
