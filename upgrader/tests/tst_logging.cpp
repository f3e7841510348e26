/*
 * Tests the logging helpers. The calendar day counter is called directly, while the day-file
 * logger runs in a child program, so that each of start-up clean-up, line format, appending, the
 * crash handler and an unopenable file gets a fresh process. The child takes a mode word, the log
 * directory and the logger name, plus a text in "log" mode. The tests then read the day file back
 * whole after it exits. Day files are named name_yyyy-MM-dd.log.
 */
#include "qt_spdloguse.h"
#include "sandbox.h"
#include "waitceiling.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <spdlog/spdlog.h>

class LoggingTest : public QObject
{
    Q_OBJECT
public:
    // The sandbox supplies a separate log directory for each test.
    explicit LoggingTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void dayCount_data();
    void dayCount();
    void oldDayFilesAreRemoved();
    void linesCarryLevelNamesAndRawText();
    void sameDayRestartAppends();
    void segfaultLogsBacktraceAndExitsOne();
    void unwritableDirectoryRunsWithoutFile();

private:
    static QString dayFile(const QString &dir, const QString &name, const QDate &date)
    {
        // The directory must end in a slash. Example: "/x/", "upgrade" and 2024-02-29 give
        // "/x/upgrade_2024-02-29.log".
        return dir + name + QLatin1Char('_') + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    }
    static QByteArray readFile(const QString &file)
    {
        QFile f(file);
        // A missing file reads as empty, so the content checks that follow report the failure.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void touch(const QString &file)
    {
        // Creates any parent folders, e.g. archive/, then leaves an empty file.
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString childProgram() const
    {
        // The child program is expected beside the test binary.
        return QCoreApplication::applicationDirPath() + QStringLiteral("/logcrash_child");
    }

    Sandbox &m_sandbox;
};

void LoggingTest::dayCount_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("expected");

    // Counting starts at 1 for 0001-01-01, and any impossible date gives 0.
    QTest::newRow("first day") << 1 << 1 << 1 << 1;
    QTest::newRow("2000-01-01") << 2000 << 1 << 1 << 730120;
    QTest::newRow("leap day 2024") << 2024 << 2 << 29 << 738945;
    QTest::newRow("leap day 2000") << 2000 << 2 << 29 << 730179;
    // One day past the leap day: 738945 + 1.
    QTest::newRow("march after leap day") << 2024 << 3 << 1 << 738946;
    // 1900 is divisible by 100 but not by 400.
    QTest::newRow("1900 is no leap year") << 1900 << 2 << 29 << 0;
    QTest::newRow("2023 is no leap year") << 2023 << 2 << 29 << 0;
    QTest::newRow("april 31") << 2024 << 4 << 31 << 0;
    QTest::newRow("year 0") << 0 << 1 << 1 << 0;
    QTest::newRow("negative year") << -5 << 1 << 1 << 0;
    QTest::newRow("month 0") << 2024 << 0 << 1 << 0;
    QTest::newRow("month 13") << 2024 << 13 << 1 << 0;
    QTest::newRow("day 0") << 2024 << 1 << 0 << 0;
    QTest::newRow("day 32") << 2024 << 1 << 32 << 0;
}

void LoggingTest::dayCount()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, expected);
    QCOMPARE(CalDayCountSinceAC(year, month, day), expected);
    if (expected > 0) // agrees with Qt's calendar, which counts from the Julian day
        QCOMPARE(qint64(expected), QDate(year, month, day).toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1);
}

// The clean-up runs in a child process: it only happens at start-up, and the
// age is measured against the real date.
void LoggingTest::oldDayFilesAreRemoved()
{
    const QString dir = m_sandbox.path("/opt/log/cleanup/");
    const QDate today = QDate::currentDate();
    const QString name = QStringLiteral("upgrade");

    // Seven days old is still kept, as are future dates. So are names whose date is not numeric,
    // names without a date, other logger names and other extensions.
    const QStringList kept = {
        dayFile(dir, name, today.addDays(-7)),
        dayFile(dir, name, today.addDays(11)),
        dir + QStringLiteral("upgrade_2024-ab-01.log"),
        dir + QStringLiteral("upgrade.log"),
        dir + QStringLiteral("other_2000-01-01.log"),
        dir + QStringLiteral("upgrade_2000-01-01.txt"),
    };
    // Eight days old is removed, and so are numeric dates that cannot exist (month 13,
    // 2023-02-29). Old files in subfolders are removed too.
    const QStringList removed = {
        dayFile(dir, name, today.addDays(-8)),
        dayFile(dir, name, today.addDays(-400)),
        dir + QStringLiteral("upgrade_2024-13-01.log"),
        dir + QStringLiteral("upgrade_2023-02-29.log"),
        dayFile(dir + QStringLiteral("archive/"), name, today.addDays(-30)),
    };
    for (const QString &file : kept + removed)
        touch(file);

    QProcess child;
    child.start(childProgram(), {QStringLiteral("log"), dir, name, QStringLiteral("hello")});
    QVERIFY(child.waitForFinished(WaitCeilingMs));
    QCOMPARE(child.exitCode(), 0);

    for (const QString &file : kept)
        QVERIFY2(QFile::exists(file), qPrintable(file));
    for (const QString &file : removed)
        QVERIFY2(!QFile::exists(file), qPrintable(file));
    // The run also creates today's file.
    QVERIFY(QFile::exists(dayFile(dir, name, today)));
}

void LoggingTest::linesCarryLevelNamesAndRawText()
{
    const QString dir = m_sandbox.path("/opt/log/levels/");
    QProcess child;
    child.start(childProgram(), {QStringLiteral("levels"), dir, QStringLiteral("upgrade")});
    QVERIFY(child.waitForFinished(WaitCeilingMs));
    QCOMPARE(child.exitCode(), 0);

    // The trailing line feed leaves an empty last piece after the split, hence the +1 below.
    const QList<QByteArray> lines = readFile(dayFile(dir, "upgrade", QDate::currentDate())).split('\n');
    const QStringList expected = {
        "[upgrade] [debug] a debug line",
        "[upgrade] [info] an info line",
        "[upgrade] [warning] a warning line",
        "[upgrade] [critical] a critical line",
        "[upgrade] [debug] {\"key\": {}} stays {0} as it is",
    };
    QCOMPARE(lines.size(), expected.size() + 1);
    // The stamp "[yyyy-MM-dd hh:mm:ss.zzz] " is 1 + 10 + 1 + 8 + 1 + 3 + 1 + 1 = 26 characters,
    // which mid(26) removes.
    const QRegularExpression stamp(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )"));
    for (int i = 0; i < expected.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(line.mid(26), expected.at(i));
    }
}

void LoggingTest::sameDayRestartAppends()
{
    const QString dir = m_sandbox.path("/opt/log/append/");
    // Two runs on the same day must both land in one file, the second after the first, so the file
    // is appended to and not truncated.
    for (const char *text : {"first run", "second run"}) {
        QProcess child;
        child.start(childProgram(), {QStringLiteral("log"), dir, QStringLiteral("upgrade"), QString::fromLatin1(text)});
        QVERIFY(child.waitForFinished(WaitCeilingMs));
    }
    const QByteArray content = readFile(dayFile(dir, "upgrade", QDate::currentDate()));
    QVERIFY(content.indexOf("first run") >= 0);
    QVERIFY(content.indexOf("second run") > content.indexOf("first run"));
}

void LoggingTest::segfaultLogsBacktraceAndExitsOne()
{
    const QString dir = m_sandbox.path("/opt/log/crash/");
    QProcess child;
    // Under AddressSanitizer the fault must reach the program's own handler.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Appending keeps any options already set in the environment.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":handle_segv=0:allow_user_segv_handler=1");
    child.setProcessEnvironment(env);
    child.start(childProgram(), {QStringLiteral("crash"), dir, QStringLiteral("upgrade")});
    QVERIFY(child.waitForFinished(WaitCeilingMs));
    // The handler ends the process with exit code 1 instead of letting the signal kill it.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);

    const QStringList lines = QString::fromUtf8(readFile(dayFile(dir, "upgrade", QDate::currentDate())))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Five fixed lines and the frame header come first; the debug and error lines differ in
    // spacing and are matched exactly.
    QVERIFY2(lines.size() >= 6, qPrintable(lines.join('\n')));
    QVERIFY(lines.at(0).endsWith("[debug] before the fault"));
    QVERIFY(lines.at(1).endsWith("[debug] Caught signal:  11"));
    QVERIFY(lines.at(2).endsWith(QString::fromUtf8("[debug] Segment Fault 空指针异常")));
    QVERIFY(lines.at(3).endsWith("[error] Caught signal: 11"));
    QVERIFY(lines.at(4).endsWith(QString::fromUtf8("[error] Segment Fault: 空指针异常")));
    const QRegularExpression frames(QStringLiteral(R"(\[error\] Backtrace \((\d+) frames\):$)"));
    const QRegularExpressionMatch match = frames.match(lines.at(5));
    QVERIFY2(match.hasMatch(), qPrintable(lines.at(5)));
    const int count = match.captured(1).toInt();
    QVERIFY(count > 0 && count <= 128);
    // Exactly the announced number of frame lines follows the header.
    QCOMPARE(lines.size(), 6 + count);
    for (int i = 6; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).contains("[error]   "), qPrintable(lines.at(i)));
}

void LoggingTest::unwritableDirectoryRunsWithoutFile()
{
    // A plain file where the directory should be: the day file cannot open.
    const QString blocker = m_sandbox.path("/opt/log/blocked");
    touch(blocker);
    QProcess child;
    // The directory path runs through a plain file, so nothing beneath it can be created.
    child.start(childProgram(), {QStringLiteral("log"), blocker + QStringLiteral("/"), QStringLiteral("upgrade"),
                                 QStringLiteral("lost")});
    QVERIFY(child.waitForFinished(WaitCeilingMs));
    QCOMPARE(child.exitCode(), 0);
    const QByteArray err = child.readAllStandardError();
    // The child must warn exactly once and still exit with 0.
    QCOMPARE(err.count("running without a log file"), 1);
}

// No window is shown, so a core application is enough.
ZV_SANDBOXED_TEST_MAIN(LoggingTest, QCoreApplication)
#include "tst_logging.moc"
