/*
 * Drives RaucInstall and UpgradeHanlde against tools in the sandbox: rauc's output, script and
 * exit status are set per case, lsblk's listing decides which partition is root, and the calls to
 * rauc, lsblk, sync and reboot are recorded with their arguments and times. The install helper
 * runs one RaucInstall to its end and gathers its progress and messages, while the UpgradeHanlde
 * cases follow its signals through CrossThreadSpy and then read the flag file under /opt. init
 * resets the tools, the root listing, the flag and the recorded calls before each test so no case
 * sees another's state.
 */
#include "crossthreadspy.h"
#include "raucinstall.h"
#include "sandbox.h"
#include "upgradehanlde.h"
#include "waitceiling.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

class RaucTest : public QObject
{
    Q_OBJECT
public:
    explicit RaucTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void init();
    void outputChunks_data();
    void outputChunks();
    void chunksArriveSeparately();
    void failures_data();
    void failures();
    void finishLimitKillsTheTool();
    void currentPart_data();
    void currentPart();
    void showVersionFlag_data();
    void showVersionFlag();
    void sysVersion_data();
    void sysVersion();
    void successWritesFlagForOtherSlot_data();
    void successWritesFlagForOtherSlot();
    void failedInstallKeepsFlag();
    void rebootFiveSecondsAfterSignal();

private:
    // Everything one install reported: each message text and each progress value in order, and the
    // final status.
    struct Run
    {
        QStringList messages;
        QList<int> progress;
        bool status = false;
    };
    // Default limits are 30 s for the tool to start and 300 s for it to finish. getStatus is read
    // as soon as start returns, so start runs the install to its end before returning.
    Run install(int startMs = 30000, int finishMs = 300000)
    {
        Run run;
        RaucInstall rauc(QStringLiteral("/media/system.raucb"));
        rauc.setTimeLimits(startMs, finishMs);
        rauc.start([&](int v) { run.progress << v; }, [&](QString t) { run.messages << t; });
        run.status = rauc.getStatus();
        return run;
    }
    void setRoot(const QByteArray &lsblkOutput) { m_sandbox.setToolOutput("lsblk", lsblkOutput); }
    QByteArray flag() const
    {
        QFile f(m_sandbox.path("/opt/sys_upgrade_flag"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    Sandbox &m_sandbox;
};

// Each lsblk -nr line holds a name, a space, then the mount point, and an unmounted partition ends
// with the space alone. Root is p4 in the first listing and p5 in the second.
static const QByteArray RootOnP4 = "mmcblk0 \nmmcblk0p1 \nmmcblk0p4 /\nmmcblk0p5 \nmmcblk0p6 /userdata\n";
static const QByteArray RootOnP5 = "mmcblk0 \nmmcblk0p4 \nmmcblk0p5 /\nmmcblk0p6 /userdata\n";

void RaucTest::init()
{
    m_sandbox.setToolScript("rauc", "");
    m_sandbox.setToolStatus("rauc", 0);
    m_sandbox.setToolOutput("rauc", "");
    setRoot(RootOnP4);
    QFile::remove(m_sandbox.path("/opt/sys_upgrade_flag"));
    m_sandbox.clearCalls();
}

void RaucTest::outputChunks_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<int>>("progress");

    // A copy-progress chunk moves the bar to 35 but is never shown as a message.
    QTest::newRow("copy progress only moves the bar")
            << QByteArray("  35%  Copying image to rootfs.1") << QStringList() << QList<int>{35};
    QTest::newRow("a word is a line") << QByteArray("Installing") << QStringList{"Installing"} << QList<int>();
    // A chunk with a percent sign yields progress parsed from its start, so done 50% gives 0, not
    // 50, while the whole text still goes out as a message.
    QTest::newRow("word before percent gives 0")
            << QByteArray("done 50% of it") << QStringList{"done 50% of it"} << QList<int>{0};
    // A chunk stays one message even across several lines, and only its leading 20 becomes
    // progress; 40 is never reported.
    QTest::newRow("first percent of several lines counts")
            << QByteArray("20% Checking bundle\n40% Verifying signature\n")
            << QStringList{"20% Checking bundle\n40% Verifying signature\n"} << QList<int>{20};
    // The explicit length 23 keeps the zero byte and the text after it inside the array, so the
    // case shows that reading stops at the zero.
    QTest::newRow("text after a zero byte is dropped")
            << QByteArray("  0% Installing\0garbage", 23) << QStringList{"  0% Installing"} << QList<int>{0};
}

void RaucTest::outputChunks()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, messages);
    QFETCH(QList<int>, progress);

    m_sandbox.setToolOutput("rauc", chunk);
    const Run run = install();
    QVERIFY(run.status);
    QCOMPARE(run.messages, messages);
    QCOMPARE(run.progress, progress);

    const QList<Sandbox::Call> calls = m_sandbox.calls("rauc");
    QCOMPARE(calls.size(), 1);
    // rauc is called exactly once, with install and the bundle path as given.
    QCOMPARE(calls.at(0).args, QStringList({"install", "/media/system.raucb"}));
}

// The tool prints its progress in separate writes, as the real one does.
void RaucTest::chunksArriveSeparately()
{
    // Four separate writes each give their own progress value; the copy line has no newline and,
    // like the copy row above, only moves the bar, so three messages remain.
    m_sandbox.setToolScript("rauc", "printf '  0%% Installing\\n'; sleep 0.3\n"
                                    "printf ' 20%% Checking bundle\\n'; sleep 0.3\n"
                                    "printf ' 40%% Copying image to rootfs.1'; sleep 0.3\n"
                                    "printf '100%% Installing done.\\n'\n");
    const Run run = install();
    QVERIFY(run.status);
    QCOMPARE(run.progress, QList<int>({0, 20, 40, 100}));
    QCOMPARE(run.messages, QStringList({"  0% Installing\n", " 20% Checking bundle\n", "100% Installing done.\n"}));
}

void RaucTest::failures_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("removeTool");
    QTest::addColumn<QString>("lastMessage");

    // Without the tool, starting fails and the last message says so; with a script, the last
    // message is the tool's own last output whether it exits 1 or dies by SIGSEGV, and both count
    // as failure.
    QTest::newRow("never starts") << QByteArray() << true << QStringLiteral("Failed to start rauc");
    QTest::newRow("exits 1") << QByteArray("echo 'LastError: signature mismatch'; exit 1") << false
                             << QStringLiteral("LastError: signature mismatch\n");
    QTest::newRow("crashes") << QByteArray("echo 'Installing'; kill -SEGV $$") << false
                             << QStringLiteral("Installing\n");
}

void RaucTest::failures()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, removeTool);
    QFETCH(QString, lastMessage);

    if (removeTool)
        m_sandbox.removeTool("rauc");
    m_sandbox.setToolScript("rauc", script);
    const Run run = install();
    // init does not recreate a removed tool, so the copy puts the file back before the next row
    // runs.
    if (removeTool) // back for the next case
        QFile::copy(Sandbox::sourceDir() + "/upgrader/tests/support/standin", m_sandbox.path("/bin/rauc"));
    QVERIFY(!run.status);
    QVERIFY(!run.messages.isEmpty());
    QCOMPARE(run.messages.last(), lastMessage);
}

void RaucTest::finishLimitKillsTheTool()
{
    m_sandbox.setToolScript("rauc", "echo Installing; sleep 30");
    QElapsedTimer timer;
    timer.start();
    // A finish limit of 500 ms against a 30 s sleep: the tool must be ended early, the install
    // fails, and the 20 s bound catches a run that waited for the sleep.
    const Run run = install(30000, 500);
    QVERIFY2(timer.elapsed() < 20000, "the run waited for the tool's own end");
    QVERIFY(!run.status);
    QCOMPARE(run.messages.last(), QStringLiteral("rauc install timeout"));
}

void RaucTest::currentPart_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QString>("part");

    // The partition listed with mount point / is the answer; with nothing listed, or with p4
    // unmounted, the result is mmcblk0p5.
    QTest::newRow("root on p4") << RootOnP4 << "mmcblk0p4";
    QTest::newRow("root on p5") << RootOnP5 << "mmcblk0p5";
    QTest::newRow("nothing listed") << QByteArray() << "mmcblk0p5";
    QTest::newRow("p4 not mounted") << QByteArray("mmcblk0p4 \nmmcblk0p6 /userdata\n") << "mmcblk0p5";
}

void RaucTest::currentPart()
{
    QFETCH(QByteArray, listing);
    QFETCH(QString, part);
    setRoot(listing);
    QCOMPARE(RaucInstall::getCurrentPart(), part);
    const QList<Sandbox::Call> calls = m_sandbox.calls("lsblk");
    QCOMPARE(calls.size(), 1);
    // Exactly one lsblk query, without headings, in raw form, with only the name and mount point
    // columns.
    QCOMPARE(calls.at(0).args, QStringList({"-nr", "-o", "NAME,MOUNTPOINT"}));
}

void RaucTest::showVersionFlag_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<int>("expected");

    // 0 when there is no flag file, 1 when the flag names the partition now mounted at /, and 2
    // for anything else, such as NEW_SYS=mmcblk0p5 while root is p4.
    QTest::newRow("no flag file") << QByteArray() << RootOnP5 << 0;
    QTest::newRow("new system running on p5") << QByteArray("NEW_SYS=mmcblk0p5") << RootOnP5 << 1;
    QTest::newRow("new system running on p4") << QByteArray("NEW_SYS=mmcblk0p4") << RootOnP4 << 1;
    QTest::newRow("came up from the old slot") << QByteArray("NEW_SYS=mmcblk0p5") << RootOnP4 << 2;
    QTest::newRow("other content") << QByteArray("something else") << RootOnP4 << 2;
}

void RaucTest::showVersionFlag()
{
    QFETCH(QByteArray, flag);
    QFETCH(QByteArray, root);
    QFETCH(int, expected);

    // An empty row value means no file at all, since init has already removed any earlier flag.
    if (!flag.isEmpty())
        m_sandbox.writeFile("/opt/sys_upgrade_flag", flag);
    setRoot(root);
    UpgradeHanlde controller;
    QCOMPARE(controller.getShowVersionFlag(), expected);
}

void RaucTest::sysVersion_data()
{
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("expected");

    // The value after SYS_VERSION= loses its quotes and its leading blank. A file holding only
    // OLD_SYS_VERSION gives an empty string, while a file without the key, or no file at all,
    // gives the fixed invisible text.
    QTest::newRow("quoted") << QByteArray("NAME=x\nSYS_VERSION=\"1.2.3\"\n") << "1.2.3";
    QTest::newRow("blank after equals") << QByteArray("SYS_VERSION= 1.2.3\n") << "1.2.3";
    QTest::newRow("only OLD_SYS_VERSION") << QByteArray("OLD_SYS_VERSION=\"0.9\"\n") << "";
    QTest::newRow("no key") << QByteArray("NAME=x\nVERSION=2\n") << "System build Vesrion:invisible";
    QTest::newRow("missing file") << QByteArray() << "System build Vesrion:invisible";
}

void RaucTest::sysVersion()
{
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, expected);

    // Removed first, because init does not reset os-release and an earlier row's file would
    // remain.
    QFile::remove(m_sandbox.path("/etc/os-release"));
    if (!osRelease.isEmpty())
        m_sandbox.writeFile("/etc/os-release", osRelease);
    UpgradeHanlde controller;
    QCOMPARE(controller.getSysVersion(), expected);
}

void RaucTest::successWritesFlagForOtherSlot_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QByteArray>("flag");

    // After a good install the flag names the slot that is not root now: running on p4 writes
    // mmcblk0p5, and running on p5 writes mmcblk0p4.
    QTest::newRow("root on p4") << RootOnP4 << QByteArray("NEW_SYS=mmcblk0p5");
    QTest::newRow("root on p5") << RootOnP5 << QByteArray("NEW_SYS=mmcblk0p4");
}

void RaucTest::successWritesFlagForOtherSlot()
{
    QFETCH(QByteArray, root);
    QFETCH(QByteArray, flag);

    setRoot(root);
    m_sandbox.setToolOutput("rauc", " 50% Installing");
    UpgradeHanlde controller;
    CrossThreadSpy finished(&controller, &UpgradeHanlde::updateSystemFinished);
    CrossThreadSpy reboot(&controller, &UpgradeHanlde::sysRboot);
    CrossThreadSpy progress(&controller, &UpgradeHanlde::progressChanged);
    CrossThreadSpy lines(&controller, &UpgradeHanlde::logChanged);
    // The results arrive as signals, so the checks begin only once updateSystemFinished has been
    // caught or the ceiling has passed.
    controller.updateSystem(m_sandbox.path("/media/system.raucb"));

    QVERIFY(finished.wait(WaitCeilingMs));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(reboot.count(), 1);
    // sysRboot carries the 5 s delay, and the single progress value is the 50 parsed from the
    // tool's output.
    QCOMPARE(reboot.at(0).at(0).toInt(), 5);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(0).toFloat(), 50.0f);
    QCOMPARE(this->flag(), flag);

    QStringList texts;
    for (const QList<QVariant> &line : lines)
        texts << line.at(0).toString().mid(11); // after "hh:mm:ss>>>"
    QCOMPARE(texts, QStringList({"System start install ", " 50% Installing",
                                 "System update succeeded,now wait system restart",
                                 "The system will automatically restart in 5 seconds, please do not power off"}));
    // sync runs once on success, while the reboot is left to whatever handles sysRboot.
    QCOMPARE(m_sandbox.calls("sync").size(), 1);
    QCOMPARE(m_sandbox.calls("reboot").size(), 0); // only 5 s after sysRboot
}

void RaucTest::failedInstallKeepsFlag()
{
    m_sandbox.writeFile("/opt/sys_upgrade_flag", "NEW_SYS=mmcblk0p4");
    // Exit status 1 makes the install fail, so there is no sysRboot and no sync, and the old flag
    // stays byte for byte.
    m_sandbox.setToolStatus("rauc", 1);
    UpgradeHanlde controller;
    CrossThreadSpy finished(&controller, &UpgradeHanlde::updateSystemFinished);
    CrossThreadSpy reboot(&controller, &UpgradeHanlde::sysRboot);
    CrossThreadSpy lines(&controller, &UpgradeHanlde::logChanged);
    controller.updateSystem(m_sandbox.path("/media/system.raucb"));

    QVERIFY(finished.wait(WaitCeilingMs));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(reboot.count(), 0);
    QCOMPARE(flag(), QByteArray("NEW_SYS=mmcblk0p4"));
    QVERIFY(lines.last().at(0).toString().endsWith(">>>System update failed"));
    QCOMPARE(m_sandbox.calls("sync").size(), 0);
}

void RaucTest::rebootFiveSecondsAfterSignal()
{
    UpgradeHanlde controller;
    const qint64 signalled = QDateTime::currentMSecsSinceEpoch();
    // Emitting the signal from the test is enough to trigger the reboot, which must come at least
    // 5000 ms after the emit.
    emit controller.sysRboot(5);
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.calls("reboot").size(), 1, WaitCeilingMs);
    // The stand-in notes the time of its call.
    const qint64 called = qint64(m_sandbox.calls("reboot").at(0).time * 1000);
    QVERIFY2(called >= signalled + 5000, qPrintable(QString::number(called - signalled)));
}

ZV_SANDBOXED_TEST_MAIN(RaucTest, QCoreApplication)
#include "tst_rauc.moc"
