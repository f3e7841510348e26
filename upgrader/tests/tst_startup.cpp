/*
 * Tests the upgrader's startup by running the real program in a sandbox through UpgraderProcess,
 * then checking which translation files it opens, what it writes to the day's log, and how it
 * exits. init deletes the settings file and the log folder before each test, so every case starts
 * from defaults and any log it reads was written by that run. runWatchingTranslations starts
 * inotifywait on the translations folder before the program starts. After the window shows, it
 * opens a marker file, and the marker's open event marks the end of the list of files the program
 * opened.
 */
#include "sandbox.h"
#include "upgraderprocess.h"
#include "waitceiling.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

// Starts the real program in the sandbox and watches which translation it
// opens, what it logs, and how it ends.
class StartupTest : public QObject
{
    Q_OBJECT
public:
    explicit StartupTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void init();
    void language_data();
    void language();
    void otherWorkingDirectoryKeepsSourceTexts();
    void closingTheWindowExitsZero();
    void brokenInterfaceExitsWith255();

private:
    // Reads the log named after today's date in yyyy-MM-dd form; gives an empty string if the file
    // is absent or can't be opened, which language() treats as nothing logged.
    QString dayLog() const
    {
        QFile f(m_sandbox.path("/opt/log/upgrade/upgrade_") + QDate::currentDate().toString("yyyy-MM-dd")
                + QStringLiteral(".log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Runs the program until its window shows, with the translation folder
    // watched; returns the translation files it opened.
    QStringList runWatchingTranslations(UpgraderProcess &upgrader, const QString &watchedDir);

    Sandbox &m_sandbox;
};

void StartupTest::init()
{
    QFile::remove(m_sandbox.path("/opt/zelvor_config/config.ini"));
    QDir(m_sandbox.path("/opt/log/upgrade")).removeRecursively();
}

QStringList StartupTest::runWatchingTranslations(UpgraderProcess &upgrader, const QString &watchedDir)
{
    // The canonical path is used for both the watch and the marker file, so both refer to the same
    // folder.
    const QString dir = QDir(watchedDir).canonicalPath();
    QProcess watch;
    watch.start(Sandbox::hostTool("inotifywait"), {"-m", "-e", "open", "--format", "%f", dir});
    QByteArray notes;
    // The program must not start until inotifywait reports on stderr that its watches are up, or
    // its earliest opens could go unseen; the stderr text is gathered across reads because it can
    // arrive in pieces.
    if (!QTest::qWaitFor([&] { return (notes += watch.readAllStandardError()).contains("Watches established."); },
                         WaitCeilingMs))
        qWarning() << "inotifywait did not start watching:" << notes;

    upgrader.start();
    if (!upgrader.waitForWindow())
        qWarning() << "no window:" << upgrader.output();
    // Events come in the order of the opens: once the marker's has come,
    // every open the program made before it has too.
    const QString marker = QStringLiteral("opened-after-the-window");
    // Opening for writing creates the marker, which raises an open event in the watched folder
    // after every open the program made during startup.
    QFile(dir + '/' + marker).open(QIODevice::WriteOnly);
    QByteArray opens;
    // With the "%f" format each event prints a bare file name and a newline, so the marker's full
    // line is matched rather than a prefix.
    if (!QTest::qWaitFor([&] { return (opens += watch.readAllStandardOutput()).contains(marker.toUtf8() + '\n'); },
                         WaitCeilingMs))
        qWarning() << "the marker's open was not reported:" << opens;
    watch.terminate();
    watch.waitForFinished();
    QFile::remove(dir + '/' + marker);
    // The marker is dropped but duplicates stay, so a translation opened twice would make the
    // caller's comparison fail.
    QStringList files = QString::fromUtf8(opens).split('\n', Qt::SkipEmptyParts);
    files.removeAll(marker);
    return files;
}

void StartupTest::language_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("idLine");

    // An empty settings value writes no config.ini; an empty idLine means the log must contain
    // neither the restart banner nor any language id line.
    QTest::newRow("no settings file is English") << QByteArray() << QStringList{"en.qm"} << QString();
    QTest::newRow("German") << QByteArray("[setting]\nlanguage=42\n") << QStringList{"de.qm"}
                            << QStringLiteral("language id: 42");
    QTest::newRow("English has a file too") << QByteArray("[setting]\nlanguage=31\n") << QStringList{"en.qm"}
                                            << QStringLiteral("language id: 31");
    QTest::newRow("id not in the table") << QByteArray("[setting]\nlanguage=12\n") << QStringList()
                                         << QStringLiteral("language id: 12");
    // A non-numeric language value is expected to be logged as id 0 and to open no translation.
    QTest::newRow("not a number") << QByteArray("[setting]\nlanguage=deutsch\n") << QStringList()
                                  << QStringLiteral("language id: 0");
}

void StartupTest::language()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, opened);
    QFETCH(QString, idLine);

    if (!settings.isEmpty())
        m_sandbox.writeFile("/opt/zelvor_config/config.ini", settings);

    UpgraderProcess upgrader(m_sandbox);
    const QStringList files = runWatchingTranslations(upgrader, m_sandbox.workDir() + "/translations");
    QVERIFY(upgrader.closeWindow());
    QVERIFY(upgrader.waitForFinished());

    QCOMPARE(files, opened);
    // Rows that expect an id line poll for up to 3000 ms until the day's log has content; rows
    // without one pass at once.
    QTRY_VERIFY_WITH_TIMEOUT(!dayLog().isEmpty() || idLine.isEmpty(), 3000);
    const QString log = dayLog();
    const QString banner = QStringLiteral("[info] -----------------------------------restart----------------------------------");
    if (idLine.isEmpty()) {
        QVERIFY(!log.contains(banner));
        QVERIFY(!log.contains("language id:"));
    } else {
        QVERIFY2(log.contains(banner), qPrintable(log));
        QVERIFY2(log.contains("[debug] " + idLine + "\n"), qPrintable(log));
        // The restart banner must be logged before the language id line.
        QVERIFY(log.indexOf(banner) < log.indexOf(idLine));
    }
}

void StartupTest::otherWorkingDirectoryKeepsSourceTexts()
{
    m_sandbox.writeFile("/opt/zelvor_config/config.ini", "[setting]\nlanguage=42\n");
    const QString elsewhere = m_sandbox.path("/home/printer");

    UpgraderProcess upgrader(m_sandbox);
    // Started from a folder other than the work directory, with German configured, the program
    // must still show its window and exit 0 without any output mentioning a translation.
    upgrader.start(elsewhere);
    QVERIFY2(upgrader.waitForWindow(), upgrader.output().constData());
    QVERIFY(upgrader.closeWindow());
    QVERIFY(upgrader.waitForFinished());
    QCOMPARE(upgrader.exitCode(), 0);
    QVERIFY(!upgrader.output().contains("translation"));
}

void StartupTest::closingTheWindowExitsZero()
{
    UpgraderProcess upgrader(m_sandbox);
    upgrader.start();
    QVERIFY(upgrader.waitForWindow());
    QVERIFY(upgrader.closeWindow());
    QVERIFY(upgrader.waitForFinished());
    QCOMPARE(upgrader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(upgrader.exitCode(), 0);
    QVERIFY(QFile::exists(m_sandbox.path("/opt/log/upgrade/upgrade_") + QDate::currentDate().toString("yyyy-MM-dd")
                          + ".log"));
}

void StartupTest::brokenInterfaceExitsWith255()
{
    // Runs a separate build, upgrader_brokenqml, placed next to the test; it must exit normally
    // with code 255 and log a line naming main.qml.
    UpgraderProcess upgrader(m_sandbox, QCoreApplication::applicationDirPath() + "/upgrader_brokenqml");
    upgrader.start();
    QVERIFY(upgrader.waitForFinished());
    QCOMPARE(upgrader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(upgrader.exitCode(), 255);
    QTRY_VERIFY_WITH_TIMEOUT(dayLog().contains("main.qml"), 3000);
}

ZV_SANDBOXED_TEST_MAIN(StartupTest, QCoreApplication)
#include "tst_startup.moc"
