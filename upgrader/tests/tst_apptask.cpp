// The application-package task: the installer's reports on the bar and the
// log pane, the busy tick, "/tmp/ignore_version", the two event rows, and the
// restart of the printer services 5 s after the outcome.
#include "controllerevents.h"
#include "messagecapture.h"
#include "sandbox.h"
#include "systemroot.h"
#include "upgradehanlde.h"
#include "zvapkfixture.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <cstdio>

namespace {

// The installed tree before each test; it shares bin/app with NewTree but also holds
// share/old.txt, so comparing the target against either tree shows whether the old files were
// removed or only overwritten.
const QList<QPair<QString, QByteArray>> OldTree = {{"bin/app", "old app"}, {"share/old.txt", "only in 1.0.0"}};
// The tree that mediaPackage always puts into a package, so a successful install must leave
// exactly these two files and nothing from OldTree.
const QList<QPair<QString, QByteArray>> NewTree = {{"bin/app", "new app"}, {"share/new.txt", "new in this version"}};

// Turns a tree list into the path-to-content map that ZvApkFixture::treeOf is compared with; a
// path listed twice keeps its last content.
QMap<QString, QByteArray> asMap(const QList<QPair<QString, QByteArray>> &tree)
{
    QMap<QString, QByteArray> map;
    for (const auto &file : tree)
        map.insert(file.first, file.second);
    return map;
}

} // namespace

// Drives a real UpgradeHanlde inside the sandbox and records its signals through ControllerEvents;
// init puts every test back to version 1.0.0 with OldTree installed.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    // The fixture keeps its keys under the sandbox root; initTestCase copies its public key to
    // where the controller reads it.
    explicit UpgradeHanldeTest(Sandbox &sandbox)
        : m_sandbox(sandbox), m_fixture(sandbox.root() + QStringLiteral("/keys"))
    {
    }

private slots:
    void initTestCase();
    void init();
    void packageInstalledAndRecorded();
    void olderPackageRefusedThenForcedByMarker();
    void busyTickStopsBeforeFailureLines();
    void failedRestoreSaysWhereTheBackupIs();
    void startUpRecoversInterruptedInstall();
    void refusedByPoolEndsRequest();
    void servicesRestartedFiveSecondsLater_data();
    void servicesRestartedFiveSecondsLater();

private:
    // Builds a signed package in the sandbox's /media and returns its path there. The tree folder
    // is emptied first so that files of an earlier call cannot slip into the archive. An empty
    // `tar` stands for the archive of NewTree, and a non-empty one replaces it, as the 3000 bytes
    // of 'x' in busyTickStopsBeforeFailureLines do. The script goes into the package
    // base64-encoded; an empty script stays empty.
    QString mediaPackage(const QString &name, ZvApkVersion version, const QByteArray &tar = QByteArray(),
                         const QByteArray &postinst = QByteArray())
    {
        const QString folder = m_sandbox.root() + QStringLiteral("/tree-src");
        QDir(folder).removeRecursively();
        ZvApkFixture::writeTree(folder, NewTree);
        ZvApkParts parts;
        parts.version = version;
        parts.tar = tar.isEmpty() ? ZvApkFixture::tarOf(folder) : tar;
        parts.postinst = postinst.toBase64();
        m_sandbox.writeFile(QStringLiteral("/media/") + name, m_fixture.assemble(parts));
        return m_sandbox.path(QStringLiteral("/media/") + name);
    }
    QString target() const { return m_sandbox.path(QStringLiteral("/opt/zelvor")); }
    // The config and the backup lie under the work folder, the same folder install hands to the
    // controller as appDir and the child process runs in.
    QString config() const { return m_sandbox.workDir() + QStringLiteral("/config/config.ini"); }
    QString backup() const { return m_sandbox.workDir() + QStringLiteral("/backup_app"); }
    // The last `count` rows of the event log, oldest first: level, error_code, details.
    QList<QVariantList> lastRows(int count) const
    {
        QList<QVariantList> rows;
        {
            // A named connection, so the default one is left alone; the inner block ends `db` and
            // `query` before removeDatabase, which Qt warns about while a connection is still in
            // use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            db.setDatabaseName(m_sandbox.path(QStringLiteral("/opt/rom/logs.db")));
            db.open();
            QSqlQuery query(db);
            // Newest first with LIMIT, then prepend turns them oldest first: with a count of 2,
            // rows[0] is the next-to-last row and rows[1] the last.
            query.exec(QStringLiteral("SELECT level, error_code, details FROM logs ORDER BY ROWID DESC LIMIT %1").arg(count));
            while (query.next())
                rows.prepend({query.value(0), query.value(1), query.value(2)});
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        return rows;
    }
    // Runs one package request through copy, dispatcher and installer; waits
    // for the outcome line. The controller is then destroyed before its 5 s
    // restart timer fires.
    QStringList install(const QString &package, const QString &outcome, quint32 *count = nullptr)
    {
        UpgradeHanlde controller;
        controller.appDir = m_sandbox.workDir();
        ControllerEvents events(controller);
        // The "software" request starts the copy, dispatch and install chain; everything after it
        // arrives as signals that `events` records.
        controller.updateClicked(package, QStringLiteral("software"));
        // On a timeout the test goes on and only prints what was recorded, so the assertions that
        // follow show which step is missing.
        if (!events.waitFor(QStringLiteral("logChanged:") + outcome))
            qWarning().noquote() << events.dump();
        // Lets events that come after the outcome line be recorded too, so that, for instance, a
        // second updateAppFinished would show in the count of packageInstalledAndRecorded.
        QTest::qWait(200);
        if (count)
            *count = controller.dbRecordCount;
        // Read while the controller still exists; the tests expect the busy tick to be stopped
        // once the outcome is out.
        m_timer3WasActive = controller.timer3->isActive();
        return events.events();
    }

    Sandbox &m_sandbox;
    ZvApkFixture m_fixture;
    bool m_timer3WasActive = false;
};

void UpgradeHanldeTest::initTestCase()
{
    // QFile::copy does not overwrite an existing file, so the previous public key is removed
    // before the fixture's key is copied in.
    QVERIFY(m_fixture.isValid());
    QFile::remove(m_sandbox.workDir() + QStringLiteral("/key/public.pem"));
    QVERIFY(QFile::copy(m_fixture.publicKey(), m_sandbox.workDir() + QStringLiteral("/key/public.pem")));
}

void UpgradeHanldeTest::init()
{
    // Each test starts from version 1.0.0 with OldTree installed, no backup folder, no backup
    // state file and an empty record of tool calls.
    QDir(target()).removeRecursively();
    ZvApkFixture::writeTree(target(), OldTree);
    ZvApkFixture::writeFile(config(), "[Version]\nmajor=1\nminor=0\npatch=0\n");
    QDir(backup()).removeRecursively();
    QFile::remove(backup() + QStringLiteral(".state"));
    m_sandbox.clearCalls();
}

void UpgradeHanldeTest::packageInstalledAndRecorded()
{
    const QString package = mediaPackage(QStringLiteral("app-1.1.0.zvapk"), {1, 1, 0});
    quint32 count = 0;
    const QStringList events = install(package, QStringLiteral("Update app finished!"), &count);
    // indexOf gives -1 for a missing event, which sorts before every recorded one; the first check
    // therefore makes sure the outcome itself is there.
    auto at = [&events](const QString &event) { return events.indexOf(event); };

    QVERIFY2(at("logChanged:Update app finished!") >= 0, qPrintable(events.join('\n')));
    // The bar starts at 0 after the copy and ends at 100; the version lines
    // and the unpacking come in the installer's order.
    QVERIFY(at("logChanged:File copy succeeded ....") < at("progressChanged:0"));
    QVERIFY(at("progressChanged:0") < at("logChanged:New version: 1.1.0\n"));
    QVERIFY(at("logChanged:New version: 1.1.0\n") < at("logChanged:current version: 1.0.0\n"));
    QVERIFY(at("progressChanged:41") < at("logChanged:Unpack data, Please wait for a minute ..."));
    QVERIFY(at("logChanged:Unpack data, Please wait for a minute ...") < at("start_timer3:500"));
    QVERIFY(at("start_timer3:500") < at("logChanged:unpack ok!\n"));
    QVERIFY(at("logChanged:unpack ok!\n") < at("stop_timer3"));
    QVERIFY(at("progressChanged:100") < at("updateAppFinished"));
    QVERIFY(at("updateAppFinished") < at("logChanged:Update app finished!"));
    QCOMPARE(events.count(QStringLiteral("updateAppFinished")), 1);
    QVERIFY(!m_timer3WasActive);
    // The restart of the services follows 5 s after the outcome, and install destroys the
    // controller before that, so no systemctl call may be recorded.
    QVERIFY(m_sandbox.calls(QStringLiteral("systemctl")).isEmpty());

    QCOMPARE(ZvApkFixture::treeOf(target()), asMap(NewTree));
    QVERIFY(ZvApkFixture::readFile(config()).contains("minor=1"));
    // The next-to-last row is expected to be the outcome (level 4, code 262144, text with the
    // package path), and the last one a level 1000 row carrying the controller's dbRecordCount in
    // error_code and no details.
    const QList<QVariantList> rows = lastRows(2);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toInt(), 4);
    QCOMPARE(rows[0][1].toInt(), 262144);
    QCOMPARE(rows[0][2].toByteArray(), QByteArray("Main Firmware Update finished! path: ") + package.toUtf8());
    QCOMPARE(rows[1][0].toInt(), 1000);
    QCOMPARE(rows[1][1].toUInt(), count);
    QVERIFY(rows[1][2].isNull());
}

void UpgradeHanldeTest::olderPackageRefusedThenForcedByMarker()
{
    // 0.9.0 lies below the installed 1.0.0: the first run is refused and leaves OldTree; the empty
    // /tmp/ignore_version file then lets the same package through, and that run removes the
    // marker.
    const QString package = mediaPackage(QStringLiteral("app-0.9.0.zvapk"), {0, 9, 0});
    const QString marker = m_sandbox.path(QStringLiteral("/tmp/ignore_version"));

    QStringList events = install(package, QStringLiteral("Upgrade failed, rolled back!"));
    QVERIFY(events.contains(QStringLiteral("logChanged:new version < old version ,exec upgrade failed!\n")));
    QVERIFY(!events.contains(QStringLiteral("updateAppFinished")));
    QCOMPARE(ZvApkFixture::treeOf(target()), asMap(OldTree));
    QCOMPARE(lastRows(2).first().value(2).toByteArray(),
             QByteArray("Main Firmware Update failed, rolled back! path: ") + package.toUtf8());

    m_sandbox.writeFile(QStringLiteral("/tmp/ignore_version"), QByteArray());
    events = install(package, QStringLiteral("Update app finished!"));
    QVERIFY(events.contains(QStringLiteral("updateAppFinished")));
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(ZvApkFixture::treeOf(target()), asMap(NewTree));
    // The config now holds the package's minor 9 even though the version went down.
    QVERIFY(ZvApkFixture::readFile(config()).contains("minor=9"));
}

// The archive is signed but is no tar: the unpacking fails right after the
// busy report, and the tick must stop with that report.
void UpgradeHanldeTest::busyTickStopsBeforeFailureLines()
{
    const QString package = mediaPackage(QStringLiteral("broken-tar.zvapk"), {1, 2, 0}, QByteArray(3000, 'x'));
    const QStringList events = install(package, QStringLiteral("Upgrade failed, rolled back!"));
    const int started = events.indexOf(QStringLiteral("start_timer3:500"));
    const int failed = events.indexOf(QStringLiteral("logChanged:Failed to unpack new version!\n"));
    QVERIFY2(started >= 0 && failed > started, qPrintable(events.join('\n')));
    // Searching from `started` finds the stop that belongs to this tick: it must come after the
    // failure line and before the outcome line.
    QVERIFY(events.indexOf(QStringLiteral("stop_timer3"), started) > failed);
    QVERIFY(events.indexOf(QStringLiteral("stop_timer3"), started)
            < events.indexOf(QStringLiteral("logChanged:Upgrade failed, rolled back!")));
    QVERIFY(!m_timer3WasActive);
    QCOMPARE(ZvApkFixture::treeOf(target()), asMap(OldTree));
}

// The post-install script fails and the backup is gone by then: nothing
// says "rolled back"; the pane, the day log and the event row say where the
// backup was kept.
void UpgradeHanldeTest::failedRestoreSaysWhereTheBackupIs()
{
    // The post-install script deletes the backup folder and then exits with 1, so the install
    // fails at a point where there is nothing left to restore from.
    const QString package = mediaPackage(QStringLiteral("app-1.2.0.zvapk"), {1, 2, 0}, QByteArray(),
                                         "/bin/rm -rf " + backup().toUtf8() + "\nexit 1\n");
    const QString outcome = QStringLiteral("Upgrade failed, restoring the backup failed! The backup is kept in ")
            + backup();
    const QStringList events = install(package, outcome);
    QVERIFY2(events.contains(QStringLiteral("logChanged:") + outcome), qPrintable(events.join('\n')));
    QVERIFY(!events.contains(QStringLiteral("logChanged:Upgrade failed, rolled back!")));
    QCOMPARE(lastRows(2).first().value(2).toString(),
             QStringLiteral("Main Firmware Update failed, restoring the backup failed! backup: ") + backup()
                     + QStringLiteral(" path: ") + package);
}

// A crash left the installed tree half replaced: the controller puts the
// backup back before it takes a request, and says so in the day log.
void UpgradeHanldeTest::startUpRecoversInterruptedInstall()
{
    // The state of an install cut short: the backup holds OldTree, the target already has the new
    // file and lacks the old one, a config.ini.new waits, and the state file reads "replace".
    ZvApkFixture::writeTree(backup(), OldTree);
    QFile::remove(target() + QStringLiteral("/share/old.txt"));
    ZvApkFixture::writeFile(target() + QStringLiteral("/share/new.txt"), "new in this version");
    ZvApkFixture::writeFile(config() + QStringLiteral(".new"), "[Version]\nmajor=1\nminor=1\npatch=0\n");
    ZvApkFixture::writeFile(backup() + QStringLiteral(".state"), "replace\n");

    MessageCapture log;
    // Constructing the controller alone must do the recovery; no request is sent.
    UpgradeHanlde controller;

    QCOMPARE(ZvApkFixture::treeOf(target()), asMap(OldTree));
    QCOMPARE(ZvApkFixture::readFile(config()), QByteArray("[Version]\nmajor=1\nminor=0\npatch=0\n"));
    QVERIFY(!QFile::exists(config() + QStringLiteral(".new")));
    QVERIFY(!QFile::exists(backup() + QStringLiteral(".state")));
    // Exactly one matching line is expected; it names the target and the backup as ./backup_app,
    // relative to the working folder.
    QCOMPARE(log.matching(QStringLiteral("Interrupted app install")),
             QStringList{QStringLiteral("info: Interrupted app install rolled back: ") + target()
                         + QStringLiteral(" restored from ./backup_app")});
}

// Every pool thread busy: the package and the Debian task are refused and the
// request still ends, so that the interface enables itself again.
void UpgradeHanldeTest::refusedByPoolEndsRequest()
{
    UpgradeHanlde controller;
    ControllerEvents events(controller);
    // One pool thread, held by a task that blocks on the semaphore, so both requests below find
    // the pool full.
    controller.pool.setMaxThreadCount(1);
    QSemaphore release;
    controller.pool.start([&release] { release.acquire(); });

    controller.updateZvApk(QStringLiteral("tempdata/x.zvapk"));
    controller.updateDeb(QStringLiteral("tempdata/x.deb"));
    // Read before the blocking task is released, so it shows that the refused Debian request
    // already stopped timer1.
    const bool timer1Stopped = !controller.timer1->isActive();
    release.release();
    // Gives queued signals time to arrive before the recorded events are compared.
    QTest::qWait(50);

    const QString refused = QStringLiteral("logChanged:App update failed , please try again.");
    // Each refusal puts the same line in the pane and ends with updateAppFinished; the Debian one
    // also emits stopProgressTimer before ending.
    QCOMPARE(events.events(),
             (QStringList{refused, "updateAppFinished", refused, "stopProgressTimer", "updateAppFinished"}));
    QVERIFY(timer1Stopped);
}

void UpgradeHanldeTest::servicesRestartedFiveSecondsLater_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("outcome");

    // The restart must follow a refused package as well as an installed one; the version in the
    // file name decides which version the package gets.
    QTest::newRow("installed") << "app-1.3.0.zvapk" << "Update app finished!";
    QTest::newRow("refused") << "app-0.1.0.zvapk" << "Upgrade failed, rolled back!";
}

// The program itself ends: a child process runs the request and exits
// through the controller's restart of the services.
void UpgradeHanldeTest::servicesRestartedFiveSecondsLater()
{
    QFETCH(QString, package);
    QFETCH(QString, outcome);

    const QString path = package.contains("0.1.0") ? mediaPackage(package, {0, 1, 0}) : mediaPackage(package, {1, 3, 0});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable makes main run childMain instead of the tests; the child works in the same work
    // folder, and the sandbox records its systemctl calls for the checks below.
    env.insert(QStringLiteral("APPTASK_CHILD"), path);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(m_sandbox.workDir());
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // Exit code 0 is what the restart of the services ends the child with.
    QCOMPARE(child.exitCode(), 0);

    // Lines: "<epoch ms> <pane line>".
    double outcomeTime = 0;
    // The last line ending in the outcome gives its time, turned from ms into s to match the times
    // of the recorded calls.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.endsWith(outcome.toUtf8()))
            outcomeTime = line.left(line.indexOf(' ')).toDouble() / 1000;
    }
    QVERIFY(outcomeTime > 0);
    const QList<Sandbox::Call> calls = m_sandbox.calls(QStringLiteral("systemctl"));
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].args, (QStringList{"restart", "rc-local"}));
    QCOMPARE(calls[1].args, (QStringList{"restart", "zelvor-printer"}));
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(calls[0].time - outcomeTime >= 4.7, qPrintable(QString::number(calls[0].time - outcomeTime)));
}

// Runs one request in this process and stays in the event loop until the controller's restart of
// the services ends the process.
static int childMain(int argc, char *argv[], const QString &package)
{
    SystemRoot::init();
    QCoreApplication app(argc, argv);
    UpgradeHanlde controller;
    // Direct: stamped when the task emits the line, not when the main thread
    // gets to it.
    QObject::connect(&controller, &UpgradeHanlde::logChanged, &controller, [](const QString &line) {
        // mid(11) drops the "hh:mm:ss>>>" stamp (8 + 3 characters, the format tst_controller
        // checks), so each printed line ends with the pane text the parent searches for.
        std::printf("%lld %s\n", QDateTime::currentMSecsSinceEpoch(), line.mid(11).toUtf8().constData());
        std::fflush(stdout);
    }, Qt::DirectConnection);
    controller.updateZvApk(package);
    return app.exec(); // left through the restart of the services
}

int main(int argc, char *argv[])
{
    // A non-empty APPTASK_CHILD marks this run as the child started by
    // servicesRestartedFiveSecondsLater.
    const QString childPackage = qEnvironmentVariable("APPTASK_CHILD");
    if (!childPackage.isEmpty())
        return childMain(argc, argv, childPackage);

    Sandbox sandbox;
    // Without an active sandbox no test runs and the exit status is 1.
    if (!Sandbox::isActive(sandbox))
        return 1;
    QCoreApplication app(argc, argv);
    UpgradeHanldeTest test(sandbox);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apptask.moc"
