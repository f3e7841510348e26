/*
 * Checks the RTC test of UpgradeHanlde in three parts: failures to open or read the sandbox's
 * /dev/rtc0, the text built from an rtc_time, and the report from running hwclock -r. Every result
 * is seen through ttyTextReceived, caught by QSignalSpy and read as soon as the call returns, so
 * the texts are emitted during the call. resetHwclock runs before each hwclock case, because a row
 * may remove the tool or set its output, script and status.
 */
#include "messagecapture.h"
#include "sandbox.h"
#include "upgradehanlde.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <linux/rtc.h>

// There is no real-time clock on the test machines: the device failures run
// on the sandbox's /dev/rtc0, the clock line is checked on given values, and
// the hwclock report runs against the stand-in.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void deviceFailureStopsTheTest_data();
    void deviceFailureStopsTheTest();
    void clockText_data();
    void clockText();
    void hwclockReport_data();
    void hwclockReport();

private:
    void resetHwclock() const;
    Sandbox &m_sandbox;
};

// Puts the hwclock tool back if an earlier row removed it, makes it executable for its owner, and
// clears its output, status and script along with the recorded calls.
void UpgradeHanldeTest::resetHwclock() const
{
    const QString tool = m_sandbox.path(QStringLiteral("/bin/hwclock"));
    if (!QFile::exists(tool)) {
        QFile::copy(Sandbox::sourceDir() + QStringLiteral("/upgrader/tests/support/standin"), tool);
        QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
    }
    m_sandbox.setToolOutput(QStringLiteral("hwclock"), QByteArray());
    m_sandbox.setToolStatus(QStringLiteral("hwclock"), 0);
    m_sandbox.setToolScript(QStringLiteral("hwclock"), QByteArray());
    m_sandbox.clearCalls();
}

void UpgradeHanldeTest::deviceFailureStopsTheTest_data()
{
    QTest::addColumn<QString>("device"); // what /dev/rtc0 is
    QTest::addColumn<QString>("text");

    // A missing device fails at open, while a plain file of 64 zero bytes or a directory opens but
    // fails when the time is read. In every row exactly one text goes out and hwclock is never
    // run.
    QTest::newRow("no device") << "none" << "Failed to open RTC device";
    QTest::newRow("plain file") << "file" << "Failed to read RTC time";
    QTest::newRow("directory") << "dir" << "Failed to read RTC time";
}

void UpgradeHanldeTest::deviceFailureStopsTheTest()
{
    QFETCH(QString, device);
    QFETCH(QString, text);

    const QString rtc = m_sandbox.path(QStringLiteral("/dev/rtc0"));
    QFile::remove(rtc);
    QDir(rtc).removeRecursively();
    if (device == QLatin1String("file"))
        m_sandbox.writeFile(QStringLiteral("/dev/rtc0"), QByteArray(64, '\0'));
    else if (device == QLatin1String("dir"))
        QVERIFY(QDir().mkpath(rtc));
    resetHwclock();

    UpgradeHanlde controller;
    QSignalSpy texts(&controller, &UpgradeHanlde::ttyTextReceived);
    controller.rtcTest();
    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.at(0).at(0).toString(), text);
    QVERIFY(m_sandbox.calls(QStringLiteral("hwclock")).isEmpty());

    // Removed again so later tests find no /dev/rtc0.
    QFile::remove(rtc);
    QDir(rtc).removeRecursively();
}

void UpgradeHanldeTest::clockText_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month"); // counted from 0, as the kernel does
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("text");

    // The year counts from 1900 and the month from 0, and no field is padded: 125, 2, 7, 8, 5, 9
    // becomes 2025-3-7 8:5:9.
    QTest::newRow("no leading zeros") << 125 << 2 << 7 << 8 << 5 << 9 << "RTC time: 2025-3-7 8:5:9";
    QTest::newRow("two digits everywhere") << 99 << 11 << 31 << 23 << 59 << 59 << "RTC time: 1999-12-31 23:59:59";
    QTest::newRow("midnight") << 100 << 0 << 1 << 0 << 0 << 0 << "RTC time: 2000-1-1 0:0:0";
}

void UpgradeHanldeTest::clockText()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(QString, text);

    rtc_time time{};
    time.tm_year = year;
    time.tm_mon = month;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    // Weekday and day of year hold values the expected text never shows, so the text must not use
    // them.
    time.tm_wday = 3;
    time.tm_yday = 200;
    QCOMPARE(UpgradeHanlde::rtcTimeText(time), text);
}

void UpgradeHanldeTest::hwclockReport_data()
{
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QByteArray>("script"); // sourced by the stand-in
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QStringList>("texts");

    const QByteArray time("2025-03-07 08:05:09.123456+00:00\n");
    const QByteArray failure("echo 'hwclock: Cannot access the Hardware Clock via any known method.' >&2\n");
    const QString failureText = QStringLiteral("hwclock: Cannot access the Hardware Clock via any known method.\n");

    // Exit 0 sends stdout alone, even when stderr has text; a non-zero exit sends stdout, here
    // empty, and then stderr as a second text. Output stops at a zero byte, and a missing tool
    // gives the single text Process did not finish in time.
    QTest::newRow("time, exit 0") << time << QByteArray() << 0 << true << QStringList{QString::fromLatin1(time)};
    QTest::newRow("errors ignored on exit 0") << time << failure << 0 << true << QStringList{QString::fromLatin1(time)};
    QTest::newRow("exit 1, empty output") << QByteArray() << failure << 1 << true << QStringList{QString(), failureText};
    QTest::newRow("output cut at zero") << QByteArray("2025\0junk", 9) << QByteArray() << 0 << true << QStringList{"2025"};
    QTest::newRow("hwclock missing") << QByteArray() << QByteArray() << 0 << false
                                     << QStringList{"Process did not finish in time"};
}

void UpgradeHanldeTest::hwclockReport()
{
    QFETCH(QByteArray, stdoutText);
    QFETCH(QByteArray, script);
    QFETCH(int, status);
    QFETCH(bool, present);
    QFETCH(QStringList, texts);

    resetHwclock();
    m_sandbox.setToolOutput(QStringLiteral("hwclock"), stdoutText);
    m_sandbox.setToolScript(QStringLiteral("hwclock"), script);
    m_sandbox.setToolStatus(QStringLiteral("hwclock"), status);
    // Removed after the settings are written, so the row sees no tool at all.
    if (!present)
        m_sandbox.removeTool(QStringLiteral("hwclock"));

    UpgradeHanlde controller;
    MessageCapture messages;
    QSignalSpy emitted(&controller, &UpgradeHanlde::ttyTextReceived);
    controller.reportHwclock();

    QStringList received;
    for (const QList<QVariant> &arguments : emitted)
        received << arguments.at(0).toString();
    QCOMPARE(received, texts);
    // The header debug line is logged in every row, even when the tool is missing.
    QVERIFY(messages.texts(QtDebugMsg).contains(QStringLiteral("-------hwclock-----------")));
    if (present) {
        // When present, hwclock runs once, with -r as its only argument.
        QCOMPARE(m_sandbox.calls(QStringLiteral("hwclock")).size(), 1);
        QCOMPARE(m_sandbox.calls(QStringLiteral("hwclock")).first().args, QStringList{"-r"});
    }
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_rtc.moc"
