/*
 * Drives the head-board update controller against simulated boards on loopback addresses and
 * checks what it reports. One controller lives across every test, and its progress, log and finish
 * signals are collected into lists that init() clears before each test. run() writes the rack's
 * settings group, sets the chosen path, starts the update on the copy and waits for one finish
 * status. The tests check the progress sequence, the boards contacted, the frames each board
 * received, the event rows in the SQLite log, how address settings are parsed, and a run served by
 * simulator processes that a shell script starts.
 */
#include "headboardaddresses.h"
#include "headboardsim.h"
#include "sandbox.h"
#include "upgradehanlde.h"
#include "waitceiling.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// The path the event rows must name; the boards are sent the copy at m_copy instead.
const QString ChosenFile = QStringLiteral("/media/usb/head.upd");
// Each board's second frame must carry exactly these bytes.
const QByteArray Image = QByteArrayLiteral("head board image \x01\x02\x03");

// Only converts each int to float, with no scaling, so expected lists compare equal to the values
// progressChanged delivers; {0, 5} gives {0.0f, 5.0f}.
QList<float> quarters(const QList<int> &values)
{
    QList<float> result;
    for (int v : values)
        result << float(v);
    return result;
}

} // namespace

// Named as the controller's test friend: it sets the chosen file directly, as
// the update request would.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    // Only a reference is kept, so the sandbox must outlive this object.
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void allFourBoards();
    void boardThreeFails();
    void boardOneUnreachable();
    void eventRowNamesChosenFile_data();
    void eventRowNamesChosenFile();
    void addressSettings_data();
    void addressSettings();
    void simulatorScriptServesARun();

private:
    // Runs one update against the rack and waits for its end.
    int run(const HeadBoardRack &rack);
    QStringList writeLines() const;
    QStringList eventRows() const;

    Sandbox &m_sandbox;
    // Created once in initTestCase and reused by every test, including the script-driven run.
    std::unique_ptr<UpgradeHanlde> m_handle;
    // The file handed to updateBrotherHeadBoard, as distinct from updatePath, which the event rows
    // report.
    QString m_copy;
    // Filled by the signal handlers and emptied in init(), so each comparison sees only the
    // current test's run.
    QList<float> m_progress;
    QStringList m_log;
    QList<int> m_status;
};

void UpgradeHanldeTest::initTestCase()
{
    m_handle = std::make_unique<UpgradeHanlde>();
    // Queued to this thread: the task emits from a pool thread.
    connect(m_handle.get(), &UpgradeHanlde::progressChanged, this, [this](float v) { m_progress << v; });
    connect(m_handle.get(), &UpgradeHanlde::logChanged, this, [this](QString line) { m_log << line; });
    connect(m_handle.get(), &UpgradeHanlde::updateBrotherFirmwareFinished, this,
            [this](int status) { m_status << status; });

    // Both the chosen file and its working copy hold the same image.
    m_sandbox.writeFile(ChosenFile, Image);
    m_sandbox.writeFile("/work/tempdata/head.upd", Image);
    m_copy = m_sandbox.workDir() + QStringLiteral("/tempdata/head.upd");
}

void UpgradeHanldeTest::cleanupTestCase()
{
    m_handle.reset();
}

void UpgradeHanldeTest::init()
{
    // Without this, signals from an earlier test would be counted against the next.
    m_progress.clear();
    m_log.clear();
    m_status.clear();
}

int UpgradeHanldeTest::run(const HeadBoardRack &rack)
{
    // Rewritten on every run so the controller reads this rack's board addresses and port rather
    // than another test's.
    m_sandbox.writeFile("/opt/zelvor_config/config.ini", "[setting]\nlanguage=31\n\n" + rack.settingsGroup());
    m_handle->updatePath = m_sandbox.path(ChosenFile);
    m_handle->updateBrotherHeadBoard(m_copy);
    // Gives up after 20000 ms and reports -1.
    if (!QTest::qWaitFor([this] { return !m_status.isEmpty(); }, 20000))
        return -1;
    QTest::qWait(50); // nothing may follow the finishing signal
    // Any second finish status, or none, yields -1, so the QCOMPARE against 0 or 1 fails.
    return m_status.size() == 1 ? m_status.first() : -1;
}

// The "write:" lines of the log pane, without their time prefix.
QStringList UpgradeHanldeTest::writeLines() const
{
    QStringList lines;
    for (const QString &line : m_log) {
        if (line.mid(8, 3) == QLatin1String(">>>") && line.mid(11).startsWith("write:"))
            lines << line.mid(11);
    }
    return lines;
}

void UpgradeHanldeTest::allFourBoards()
{
    HeadBoardRack rack;
    QVERIFY(rack.isListening());
    QCOMPARE(run(rack), 1);

    // Each board's 5 and 20 within its quarter, its end at 25 x n.
    QCOMPARE(m_progress, quarters({0, 5, 20, 25, 30, 45, 50, 55, 70, 75, 80, 95, 100}));
    QCOMPARE(writeLines(), QStringList({"write:127.0.0.101", "write:127.0.0.102", "write:127.0.0.103",
                                        "write:127.0.0.104"}));
    for (int board = 1; board <= 4; ++board) {
        const QList<HeadBoardSim::Frame> frames = rack.board(board)->frames();
        // Each board receives two frames, and the second carries the image.
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(1).payload, Image);
        QVERIFY(m_log.filter(QStringLiteral(">>>cpu:%1  old firmware time:").arg(board)).size() == 1);
    }
    QCOMPARE(m_log.filter(">>>upgread ok !").size(), 4);
}

void UpgradeHanldeTest::boardThreeFails()
{
    HeadBoardRack rack;
    QVERIFY(rack.isListening());
    HeadBoardSim::Script rejecting = rack.board(3)->script();
    // Board 3 now rejects the image data itself rather than the completion.
    rejecting.data = HeadBoardSim::Reply::Reject;
    rack.board(3)->setScript(rejecting);

    QCOMPARE(run(rack), 0);
    // Progress climbs through boards 1 and 2 to 50 and reaches 55 on board 3; the failure then
    // resets it to 0.
    QCOMPARE(m_progress, quarters({0, 5, 20, 25, 30, 45, 50, 55, 0}));
    QCOMPARE(writeLines(), QStringList({"write:127.0.0.101", "write:127.0.0.102", "write:127.0.0.103"}));
    QVERIFY(m_log.last().endsWith(">>>upgrade failed! error message:40 40 90 02 00 00 00 04 01 00 00 00"));
    // The update stops at the first failing board, so board 4 is never contacted.
    QCOMPARE(rack.board(4)->connections(), 0);
}

void UpgradeHanldeTest::boardOneUnreachable()
{
    // With this second argument the first board cannot be connected to, as the checks below
    // expect.
    HeadBoardRack rack(HeadBoardSim::Script(), 1);
    QVERIFY(rack.isListening());

    QCOMPARE(run(rack), 0);
    // Only the starting 0 and the reset to 0 on failure are emitted.
    QCOMPARE(m_progress, quarters({0, 0}));
    QCOMPARE(writeLines(), QStringList{"write:127.0.0.101"});
    QVERIFY(m_log.last().endsWith(QStringLiteral(">>>connet to board failed ! ip:127.0.0.101 port:%1").arg(rack.port())));
    for (int board = 2; board <= 4; ++board)
        QCOMPARE(rack.board(board)->connections(), 0);
}

void UpgradeHanldeTest::eventRowNamesChosenFile_data()
{
    QTest::addColumn<int>("failingBoard");
    QTest::addColumn<QString>("text");
    // A failingBoard of 0 means no board fails and the run must finish with status 1.
    QTest::newRow("all four") << 0 << "Sub Firmware Update finished! path: ";
    QTest::newRow("board 2 fails") << 2 << "Sub Firmware Update failed! path: ";
}

// The rows name the file the technician chose, not the copy the boards got.
void UpgradeHanldeTest::eventRowNamesChosenFile()
{
    QFETCH(int, failingBoard);
    QFETCH(QString, text);
    // The log database must already exist, so the row count read before the run is meaningful.
    QVERIFY(QFile::exists(m_sandbox.path("/opt/rom/logs.db")));

    HeadBoardRack rack;
    QVERIFY(rack.isListening());
    if (failingBoard) {
        HeadBoardSim::Script rejecting = rack.board(failingBoard)->script();
        // Here the completion reply is rejected, after the image has been sent.
        rejecting.completion = HeadBoardSim::Reply::Reject;
        rack.board(failingBoard)->setScript(rejecting);
    }
    const QStringList before = eventRows();
    QCOMPARE(run(rack), failingBoard ? 0 : 1);
    // The row may be written after the finish signal, so poll until one more row appears.
    QTRY_COMPARE_WITH_TIMEOUT(eventRows().size(), before.size() + 1, WaitCeilingMs);
    QCOMPARE(eventRows().last(), text + m_sandbox.path(ChosenFile));
}

QStringList UpgradeHanldeTest::eventRows() const
{
    QStringList rows;
    {
        // The connection lives in an inner scope so that db and query are destroyed before
        // removeDatabase, which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("headboard-test"));
        db.setDatabaseName(m_sandbox.path("/opt/rom/logs.db"));
        if (db.open()) {
            // Only level-4 rows are read, in insertion order, so last() is the newest.
            QSqlQuery query(QStringLiteral("SELECT details FROM logs WHERE level = 4 ORDER BY rowid"), db);
            while (query.next())
                rows << QString::fromUtf8(query.value(0).toByteArray());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("headboard-test"));
    return rows;
}

void UpgradeHanldeTest::addressSettings_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<int>("port");

    // The fallback used whenever the settings give no usable address or port.
    const QStringList loopback{"127.0.0.101", "127.0.0.102", "127.0.0.103", "127.0.0.104"};
    QTest::newRow("own addresses") << QByteArray("[headboard]\nboard1=127.0.0.11\nboard2=127.0.0.12\n"
                                                 "board3=127.0.0.13\nboard4=127.0.0.14\nport=9200\n")
                                   << QStringList{"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14"} << 9200;
    // In a sandbox the factory addresses give way to loopback ones.
    QTest::newRow("no group") << QByteArray("[setting]\nlanguage=31\n") << loopback << 9100;
    QTest::newRow("board network refused")
            << QByteArray("[headboard]\nboard1=127.0.0.11\nboard2=198.51.100.102\nport=9100\n")
            << QStringList{"127.0.0.11", "127.0.0.102", "127.0.0.103", "127.0.0.104"} << 9100;
    QTest::newRow("host name refused") << QByteArray("[headboard]\nboard4=board4.local\n") << loopback << 9100;
    QTest::newRow("port not a number") << QByteArray("[headboard]\nport=ninety\n") << loopback << 9100;
    // Port 0 and 70000 fall outside the usable range and fall back to 9100, as does a non-number.
    QTest::newRow("port 0") << QByteArray("[headboard]\nport=0\n") << loopback << 9100;
    QTest::newRow("port too large") << QByteArray("[headboard]\nport=70000\n") << loopback << 9100;
}

void UpgradeHanldeTest::addressSettings()
{
    QFETCH(QByteArray, group);
    QFETCH(QStringList, hosts);
    QFETCH(int, port);
    m_sandbox.writeFile("/opt/zelvor_config/config.ini", group);
    const HeadBoardAddresses addresses = HeadBoardAddresses::load();
    QCOMPARE(addresses.hosts, hosts);
    QCOMPARE(int(addresses.port), port);
    QCOMPARE(HeadBoardAddresses::defaultHost(3), QStringLiteral("192.168.200.103"));
}

// The run command's way: four simulator programs started by the script,
// which also points the settings at them.
void UpgradeHanldeTest::simulatorScriptServesARun()
{
    // Listening on port 0 lets the system pick a free port; the probe then closes so the
    // simulators can bind it.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress(QStringLiteral("127.0.0.101")), 0));
    const QString port = QString::number(probe.serverPort());
    probe.close();

    const QString script = Sandbox::sourceDir() + QStringLiteral("/upgrader/tests/support/sim-headboards.sh");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed PATH keeps the script's tools independent of the caller's environment.
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    for (int board = 1; board <= 4; ++board)
        env.insert(QStringLiteral("HEADBOARD_%1_OPTIONS").arg(board), QStringLiteral("--flash-ms 300"));
    // A board that answers before it reads the image, slowly, through a small window.
    env.insert(QStringLiteral("HEADBOARD_2_OPTIONS"),
               QStringLiteral("--flash-ms 300 --early-reply --read-rate 65536 --receive-buffer 65536"));
    // True only if bash finishes within 20000 ms with exit code 0.
    const auto runScript = [&](const QStringList &args) {
        QProcess bash;
        bash.setProcessEnvironment(env);
        bash.setProcessChannelMode(QProcess::ForwardedChannels);
        bash.start(Sandbox::hostTool(QStringLiteral("bash")), QStringList{script} + args);
        return bash.waitForFinished(20000) && bash.exitCode() == 0;
    };
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/headboardsim");
    QVERIFY(runScript({QStringLiteral("start"), m_sandbox.root(), program, port}));

    m_handle->updatePath = m_sandbox.path(ChosenFile);
    m_handle->updateBrotherHeadBoard(m_copy);
    // The simulators are stopped before ended is checked, so a timed-out run still leaves no
    // simulator processes behind.
    const bool ended = QTest::qWaitFor([this] { return !m_status.isEmpty(); }, 30000);
    QVERIFY(runScript({QStringLiteral("stop"), m_sandbox.root()}));
    QVERIFY(ended);
    QCOMPARE(m_status, QList<int>{1});
    QCOMPARE(m_log.filter(">>>upgread ok !").size(), 4);
    const QByteArray settings = [&] {
        QFile ini(m_sandbox.path("/opt/zelvor_config/config.ini"));
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    }();
    // The script itself wrote the fourth board's address and the chosen port into the settings.
    QVERIFY(settings.contains("board4=127.0.0.104\nport=" + port.toLatin1()));
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_headboardtask.moc"
