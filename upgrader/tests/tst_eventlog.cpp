// The event log on a real SQLite file: table, counter rows, digit rule,
// pruning, messages before initialisation, restarts and the end of the process.
#include "databasemanagerservice.h"
#include "qt_spdloguse.h"
#include "sandbox.h"
#include "systemroot.h"
#include "upgradehanlde.h"
#include "waitceiling.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

const qint64 Utc2000 = 946684800;
const QString ReaderName = QStringLiteral("reader");
// What a child prints once its events are queued, right before it ends.
const char *const QueuedLine = "all events queued";
// The events of a child whose database another program holds locked.
const int LockedEvents = 20;

// A second connection on the same file, as another program would read it.
class Reader
{
public:
    explicit Reader(const QString &file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ReaderName);
        db.setDatabaseName(file);
        m_open = db.open();
    }
    ~Reader() { QSqlDatabase::removeDatabase(ReaderName); }
    bool isOpen() const { return m_open; }

    // Every row of the statement, each as a list of its columns.
    QList<QVariantList> rows(const QString &sql) const
    {
        QList<QVariantList> result;
        QSqlQuery query(QSqlDatabase::database(ReaderName, false));
        if (!query.exec(sql))
            qWarning() << "reader:" << query.lastError().text();
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            result << row;
        }
        return result;
    }
    QVariant value(const QString &sql) const
    {
        const QList<QVariantList> all = rows(sql);
        return all.isEmpty() ? QVariant() : all.first().value(0);
    }
    bool exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(ReaderName, false));
        return query.exec(sql);
    }

private:
    bool m_open = false;
};

std::shared_ptr<DataMessage> message(qint64 time, int code, int level, const QVariant &details, int type = 0)
{
    auto m = std::make_shared<DataMessage>();
    m->type = type;
    m->values = {time, code, level, details};
    return m;
}

} // namespace

class EventLogTest : public QObject
{
    Q_OBJECT
public:
    explicit EventLogTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    // Runs first: the service exists but was never initialised.
    void messageBeforeInitIsDroppedWithWarning();
    void failedOpenDropsMessages();
    void firstStartThenUpdateRows();
    void storedColumns_data();
    void storedColumns();
    void messageOfAnotherTypeHasNoEffect();
    void failedRowUndoesItsGroup();
    void pruningKeepsNewestHundredThousand();
    void restartContinuesCount();
    void killedWriterLeavesEventsWithTheirCounters();
    void exitWritesWhatWasQueued_data();
    void exitWritesWhatWasQueued();
    void stuckWorkerDoesNotHoldUpExit();

private:
    QString dbFile() const { return m_sandbox.path(QStringLiteral("/opt/rom/logs.db")); }
    void freshDatabase()
    {
        QFile::remove(dbFile());
        QVERIFY(DataBaseManagerService::getInstance()->initManagerService());
    }
    void startChild(QProcess &child, const QString &mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("EVENTLOG_CHILD"), mode);
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(m_sandbox.workDir());
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
    }
    int runChild(const QString &mode, QByteArray *output = nullptr, int timeoutMs = 60000)
    {
        QProcess child;
        startChild(child, mode);
        if (!child.waitForFinished(timeoutMs)) {
            child.kill();
            child.waitForFinished();
            return -100;
        }
        if (output)
            *output = child.readAll();
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -200;
    }

    Sandbox &m_sandbox;
};

void EventLogTest::messageBeforeInitIsDroppedWithWarning()
{
    const qint64 time = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3), Qt::UTC).toSecsSinceEpoch();
    const QString expected = QStringLiteral("excuteSqlMessage database not init,sql message: \"id:0  mesg:{ time:%1  "
                                            "error_code:4660 level:2 details:early bird }\"")
                                     .arg(time - Utc2000);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
    DataBaseManagerService::getInstance()->excuteSqlMessage(message(time, 1234, 2, QStringLiteral("early bird")));
    QTest::qWait(100);
    QVERIFY(!QFile::exists(dbFile()));
    QCOMPARE(DataBaseManagerService::getInstance()->getRecodeCount(), 0u);

    // The worker is there already, under its name.
    QStringList names;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    QCOMPARE(names.count(QStringLiteral("DataBaseManager")), 1);
}

void EventLogTest::failedOpenDropsMessages()
{
    // "/opt/rom" is a plain file: neither the folder nor the database can be made.
    const QString rom = m_sandbox.path(QStringLiteral("/opt/rom"));
    QVERIFY(QDir(rom).removeRecursively());
    m_sandbox.writeFile(QStringLiteral("/opt/rom"), "not a folder");

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Database open error: ")));
    QVERIFY(!DataBaseManagerService::getInstance()->initManagerService());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "^excuteSqlMessage database not init,sql message: \"id:0  mesg:\\{ time:\\d+  error_code:262144 level:4 details:lost \\}\"$")));
    DataBaseManagerService::getInstance()->excuteSqlMessage(
            message(QDateTime::currentSecsSinceEpoch(), 262144, 4, QStringLiteral("lost")));

    QVERIFY(QFile::remove(rom));
    QVERIFY(QDir().mkpath(rom));
}

void EventLogTest::firstStartThenUpdateRows()
{
    QFile::remove(dbFile());
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("initManagerService \"%1\"").arg(dbFile())));
    QTest::ignoreMessage(QtDebugMsg, "未查询到level=1000的记录");
    QTest::ignoreMessage(QtDebugMsg, "UpgradeHanlde db count 0");
    UpgradeHanlde controller;
    QVERIFY(QFile::exists(dbFile()));

    Reader reader(dbFile());
    QVERIFY(reader.isOpen());
    // SQLite keeps the statement's own text, without "IF NOT EXISTS".
    QCOMPARE(reader.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'logs'")).toString(),
             QStringLiteral("CREATE TABLE logs         (time INT,         error_code INT NOT NULL,         "
                            "level INT NOT NULL,          details BLOB)"));
    QCOMPARE(reader.value(QStringLiteral("SELECT COUNT(*) FROM logs")).toInt(), 0);

    const qint64 before = QDateTime::currentSecsSinceEpoch() - Utc2000;
    const QString text = QStringLiteral("Main Firmware Update finished! path: /media/app-1.2.0.zvapk");
    controller.setDataToDB(text);
    controller.setDataToDB(QStringLiteral("second"));
    const qint64 after = QDateTime::currentSecsSinceEpoch() - Utc2000;

    const QString all = QStringLiteral("SELECT time, error_code, level, details, typeof(details) FROM logs ORDER BY ROWID");
    QTRY_COMPARE_WITH_TIMEOUT(reader.rows(all).size(), 4, WaitCeilingMs);
    const QList<QVariantList> rows = reader.rows(all);
    const qint64 time = rows[0][0].toLongLong();
    QVERIFY(time >= before && time <= after);
    QCOMPARE(rows[0].mid(1), (QVariantList{262144, 4, text.toUtf8(), QStringLiteral("blob")}));
    QCOMPARE(rows[1][0].toLongLong(), time);
    QCOMPARE(rows[1][1].toInt(), 1);
    QCOMPARE(rows[1][2].toInt(), 1000);
    QVERIFY(rows[1][3].isNull());
    QCOMPARE(rows[1][4].toString(), QStringLiteral("null"));
    QCOMPARE(rows[3][1].toInt(), 2);
}

void EventLogTest::storedColumns_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("level");
    QTest::addColumn<qint64>("storedTime");
    QTest::addColumn<int>("storedCode");

    const qint64 t = Utc2000 + 1000;
    QTest::newRow("level 2, 1234 read as hex") << t << 1234 << 2 << qint64(1000) << 4660;
    QTest::newRow("level 1, 10") << t << 10 << 1 << qint64(1000) << 16;
    QTest::newRow("level 3, 7") << t << 7 << 3 << qint64(1000) << 7;
    QTest::newRow("level 3, 0") << t << 0 << 3 << qint64(1000) << 0;
    QTest::newRow("level 3, -5") << t << -5 << 3 << qint64(1000) << 0;
    QTest::newRow("nine digits: the ninth wraps away") << t << 123456789 << 2 << qint64(1000) << 0x23456789;
    QTest::newRow("eight digits from 8 turn negative") << t << 89999999 << 2 << qint64(1000) << int(0x89999999u);
    QTest::newRow("level 4 unchanged") << t << 1234 << 4 << qint64(1000) << 1234;
    QTest::newRow("counter level unchanged") << t << 99 << 1000 << qint64(1000) << 99;
    QTest::newRow("clock before 2000") << Utc2000 - 60 << 1 << 4 << qint64(-60) << 1;
}

void EventLogTest::storedColumns()
{
    QFETCH(qint64, time);
    QFETCH(int, code);
    QFETCH(int, level);
    QFETCH(qint64, storedTime);
    QFETCH(int, storedCode);

    freshDatabase();
    DataBaseManagerService::getInstance()->excuteSqlMessage(message(time, code, level, QStringLiteral("row")));
    Reader reader(dbFile());
    QTRY_COMPARE_WITH_TIMEOUT(reader.rows(QStringLiteral("SELECT * FROM logs")).size(), 1, WaitCeilingMs);
    QCOMPARE(reader.rows(QStringLiteral("SELECT time, error_code, level FROM logs")).first(),
             (QVariantList{storedTime, storedCode, level}));
}

void EventLogTest::messageOfAnotherTypeHasNoEffect()
{
    freshDatabase();
    DataBaseManagerService *service = DataBaseManagerService::getInstance();
    service->excuteSqlMessage(message(Utc2000, 1, 4, QStringLiteral("type one"), 1));
    service->excuteSqlMessage(message(Utc2000, 2, 4, QStringLiteral("type zero")));
    Reader reader(dbFile());
    QTRY_COMPARE_WITH_TIMEOUT(reader.rows(QStringLiteral("SELECT * FROM logs")).size(), 1, WaitCeilingMs);
    QCOMPARE(reader.value(QStringLiteral("SELECT details FROM logs")).toByteArray(), QByteArray("type zero"));
}

// An event whose counter row cannot be written is not kept either.
void EventLogTest::failedRowUndoesItsGroup()
{
    freshDatabase();
    Reader reader(dbFile());
    QVERIFY(reader.exec(QStringLiteral("CREATE TRIGGER no_counters BEFORE INSERT ON logs WHEN NEW.level = 1000 "
                                       "BEGIN SELECT RAISE(ABORT, 'no counters'); END")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Insert data error: .*no counters")));
    DataBaseManagerService *service = DataBaseManagerService::getInstance();
    service->excuteSqlMessages({message(Utc2000, 262144, 4, QStringLiteral("lost")), message(Utc2000, 1, 1000, {})});
    service->excuteSqlMessage(message(Utc2000, 262144, 4, QStringLiteral("kept")));

    QTRY_COMPARE_WITH_TIMEOUT(reader.rows(QStringLiteral("SELECT details FROM logs")),
                              (QList<QVariantList>{{QByteArray("kept")}}), WaitCeilingMs);
}

// 100000 rows that are not counter rows stay; one more removes the oldest
// of them together with every older counter row.
void EventLogTest::pruningKeepsNewestHundredThousand()
{
    QFile::remove(dbFile());
    {
        Reader reader(dbFile());
        QVERIFY(reader.exec(QStringLiteral("CREATE TABLE logs (time INT, error_code INT NOT NULL, level INT NOT NULL, details BLOB)")));
        QVERIFY(reader.exec(QStringLiteral("BEGIN")));
        // Row 1: a counter row; rows 2..100001: events; in the middle and at
        // the end more counter rows.
        QVERIFY(reader.exec(QStringLiteral("INSERT INTO logs VALUES (0, 1, 1000, NULL)")));
        QVERIFY(reader.exec(QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 50000) "
                "INSERT INTO logs SELECT x, 262144, 4, 'old' FROM n")));
        QVERIFY(reader.exec(QStringLiteral("INSERT INTO logs VALUES (0, 2, 1000, NULL)")));
        QVERIFY(reader.exec(QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 50001 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) "
                "INSERT INTO logs SELECT x, 262144, 4, 'old' FROM n")));
        QVERIFY(reader.exec(QStringLiteral("INSERT INTO logs VALUES (0, 3, 1000, NULL)")));
        QVERIFY(reader.exec(QStringLiteral("COMMIT")));
    }

    QVERIFY(DataBaseManagerService::getInstance()->initManagerService());
    QCOMPARE(DataBaseManagerService::getInstance()->getRecodeCount(), 3u);
    Reader reader(dbFile());
    QCOMPARE(reader.value(QStringLiteral("SELECT COUNT(*) FROM logs")).toInt(), 100003);

    DataBaseManagerService::getInstance()->excuteSqlMessage(message(Utc2000, 262144, 4, QStringLiteral("new")));
    QTRY_COMPARE_WITH_TIMEOUT(reader.value(QStringLiteral("SELECT COUNT(*) FROM logs")).toInt(), 100002,
                              WaitCeilingMs);
    QCOMPARE(reader.value(QStringLiteral("SELECT COUNT(*) FROM logs WHERE level != 1000")).toInt(), 100000);
    // The first counter row and the first event (time 1) are gone.
    QCOMPARE(reader.value(QStringLiteral("SELECT MIN(time) FROM logs WHERE details = 'old'")).toInt(), 2);
    QCOMPARE(reader.rows(QStringLiteral("SELECT error_code FROM logs WHERE level = 1000 ORDER BY ROWID")),
             (QList<QVariantList>{{2}, {3}}));
}

// A real restart: each run is a new process that reads the stored count.
void EventLogTest::restartContinuesCount()
{
    QFile::remove(dbFile());
    QByteArray output;
    QCOMPARE(runChild(QStringLiteral("record"), &output), 0);
    QVERIFY2(output.contains("UpgradeHanlde db count 0"), output.constData());
    QCOMPARE(runChild(QStringLiteral("record"), &output), 0);
    QVERIFY2(output.contains("UpgradeHanlde db count 1"), output.constData());

    Reader reader(dbFile());
    QCOMPARE(reader.rows(QStringLiteral("SELECT error_code FROM logs WHERE level = 1000 ORDER BY ROWID")),
             (QList<QVariantList>{{1}, {2}}));
}

// A program killed while it records events leaves every stored event with
// its counter row, and the next run counts on from the last stored counter.
void EventLogTest::killedWriterLeavesEventsWithTheirCounters()
{
    QFile::remove(dbFile());
    const QString counters = QStringLiteral("SELECT error_code FROM logs WHERE level = 1000 ORDER BY ROWID");
    QList<QVariantList> stored;
    for (int run = 0; run < 6; ++run) {
        QProcess child;
        startChild(child, QStringLiteral("endless"));
        const QByteArray started = "UpgradeHanlde db count " + QByteArray::number(stored.size()) + '\n';
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT((output += child.readAll()).contains(started), output.constData(),
                                  WaitCeilingMs);

        // Killed at whatever point the worker has reached after some rows.
        Reader reader(dbFile());
        QTRY_VERIFY_WITH_TIMEOUT(reader.value(QStringLiteral("SELECT COUNT(*) FROM logs")).toInt()
                                         >= 2 * stored.size() + 20,
                                 WaitCeilingMs);
        child.kill();
        QVERIFY(child.waitForFinished());

        stored = reader.rows(counters);
        QList<QVariantList> expected;
        for (int count = 1; count <= stored.size(); ++count)
            expected.append({count});
        QCOMPARE(stored, expected);
        QCOMPARE(reader.value(QStringLiteral("SELECT COUNT(*) FROM logs WHERE level = 4")).toInt(), stored.size());
    }
}

void EventLogTest::exitWritesWhatWasQueued_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");

    QTest::newRow("return from main") << "burst" << 0;
    QTest::newRow("crash handler") << "crash" << 1;
}

// Rows queued right before the process ends still reach the file, and the
// end neither hangs nor crashes on the worker.
void EventLogTest::exitWritesWhatWasQueued()
{
    QFETCH(QString, mode);
    QFETCH(int, status);

    QFile::remove(dbFile());
    QByteArray output;
    QCOMPARE(runChild(mode, &output), status);
    Reader reader(dbFile());
    QCOMPARE(reader.value(QStringLiteral("SELECT COUNT(*) FROM logs")).toInt(), 2 * 50);
    QCOMPARE(reader.value(QStringLiteral("SELECT MAX(error_code) FROM logs WHERE level = 1000")).toInt(), 50);
}

// Another program holds the database locked: each insert waits out SQLite's
// busy time-out (5 s) and fails. The events are queued without waiting for
// the worker, and at its end the child waits for the insert under way and
// drops the rest of its queue; waiting for them all would show as a time-out
// for each event still queued.
void EventLogTest::stuckWorkerDoesNotHoldUpExit()
{
    freshDatabase();
    Reader reader(dbFile());
    // Readers may go on, writers wait: the queue cannot drain.
    QVERIFY(reader.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QByteArray output;
    QCOMPARE(runChild(QStringLiteral("locked"), &output, 240000), 0);
    QVERIFY(reader.exec(QStringLiteral("ROLLBACK")));

    const int end = output.indexOf(QueuedLine);
    QVERIFY2(end >= 0, output.constData());
    const QByteArray timeout = "Insert data error:";
    const int whileQueueing = output.left(end).count(timeout);
    const int whileEnding = output.mid(end).count(timeout);
    const QByteArray counts = QByteArray::number(whileQueueing) + " time-outs before the events were queued, "
            + QByteArray::number(whileEnding) + " after";
    // A producer never waits for an insert: the first one takes 5 s to fail,
    // the twenty events take a moment to queue.
    QVERIFY2(whileQueueing == 0, counts.constData());
    // The insert under way, and at most one more that the worker began
    // within the 3 s that the end gives the queue.
    QVERIFY2(whileEnding >= 1 && whileEnding <= 2, counts.constData());
}

// ---- Child process: one run of the program's event-log part ----

static int childMain(int argc, char *argv[], const QByteArray &mode)
{
    SystemRoot::init();
    QCoreApplication app(argc, argv);
    if (mode == "crash") {
        InitQtSpdLog(SystemRoot::path(QStringLiteral("/opt/log/upgrade/")), QStringLiteral("upgrade"));
        qInstallMessageHandler(QtSpdLogMessageOutPut);
    }
    auto *controller = new UpgradeHanlde;
    if (mode == "endless") {
        // Records until it is killed; the pause keeps the queue short.
        for (int i = 0;; ++i) {
            controller->setDataToDB(QStringLiteral("event %1").arg(i));
            QThread::msleep(2);
        }
    }
    const int events = mode == "record" ? 1 : mode == "locked" ? LockedEvents : 50;
    for (int i = 0; i < events; ++i)
        controller->setDataToDB(QStringLiteral("event %1").arg(i));
    std::printf("%s\n", QueuedLine);
    std::fflush(stdout);
    if (mode == "crash")
        std::raise(SIGSEGV);
    return 0; // the controller stays, as in the program that ends through exit()
}

int main(int argc, char *argv[])
{
    const QByteArray childMode = qgetenv("EVENTLOG_CHILD");
    if (!childMode.isEmpty())
        return childMain(argc, argv, childMode);

    Sandbox sandbox;
    if (!Sandbox::isActive(sandbox))
        return 1;
    QCoreApplication app(argc, argv);
    EventLogTest test(sandbox);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_eventlog.moc"
