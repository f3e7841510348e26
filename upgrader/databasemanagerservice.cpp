#include "databasemanagerservice.h"

#include "systemroot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>

#include <pthread.h>

const qint64 DataBaseManagerService::UTC_2000_TIME =
        QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();

namespace {

const int CounterLevel = 1000;
const int KeptRows = 100000;
// What is still queued when the process ends is written for at most this
// long; then the worker is stopped after the insert it is in, which SQLite's
// busy time-out (5 s) bounds.
const int ExitDrainMs = 3000;
const int ExitStopMs = 8000;

// Codes of levels 3 and below are written with their decimal digits read as
// hexadecimal digits (1234 -> 0x1234). Unsigned arithmetic: a ninth digit's
// multiplier wraps to 0.
qint32 digitsAsHex(qint32 code)
{
    if (code <= 0)
        return 0;
    quint32 result = 0;
    quint32 multiplier = 1;
    for (quint32 rest = quint32(code); rest != 0; rest /= 10) {
        result += (rest % 10) * multiplier;
        multiplier *= 16;
    }
    return qint32(result);
}

qint32 storedCode(const QList<QVariant> &values)
{
    const qint32 code = values.value(1).toInt();
    return values.value(2).toInt() <= 3 ? digitsAsHex(code) : code;
}

qint64 storedTime(const QList<QVariant> &values)
{
    return qint64(values.value(0).toUInt()) - DataBaseManagerService::UTC_2000_TIME;
}

} // namespace

// Ends the event log at the end of the process (see initManagerService).
struct EventLogExitFlush
{
    ~EventLogExitFlush() { stop(); }
    static void stop() { DataBaseManagerService::getInstance()->stopAtExit(ExitDrainMs, ExitStopMs); }
};

DataBaseManagerService *DataBaseManagerService::getInstance()
{
    // The instance is never destroyed: its detached worker may be waiting on
    // the queue, or inside an insert, while the program's static objects go
    // away (also on the exit from the crash handler), and it must never find
    // its queue or lock destroyed.
    static DataBaseManagerService *const dataBaseManager = new DataBaseManagerService();
    return dataBaseManager;
}

DataBaseManagerService::DataBaseManagerService(QObject *parent)
    : QObject(parent)
{
    workerThread = std::make_shared<std::thread>(&DataBaseManagerService::run, this);
    if (pthread_setname_np(workerThread->native_handle(), "DataBaseManager") != 0)
        qDebug() << "设置线程名称有错误！";
    workerId = workerThread->get_id();
    workerThread->detach();
}

// Not reached by the program, whose instance lives until the process ends.
DataBaseManagerService::~DataBaseManagerService()
{
    database.close();
}

bool DataBaseManagerService::initManagerService()
{
    // Held throughout so that a second call cannot swap the connection under
    // an insert; at start-up no producer exists yet.
    std::lock_guard<std::mutex> lock(queueMutex);
    std::lock_guard<std::mutex> connection(databaseMutex);

    const QString dir = SystemRoot::path(QStringLiteral("/opt/rom"));
    if (!QDir(dir).exists())
        QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/logs.db");
    qDebug() << "initManagerService" << path;

    database = QSqlDatabase();
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    database.setDatabaseName(path);
    const bool opened = database.open();
    if (opened) {
        createTables();
        queryDataFromTable();
        deleteDataFromTable();
        stopBeforeQtSqlEnds();
    } else {
        qDebug() << "Database open error:" << database.lastError().text();
    }
    initialized = opened;
    return opened;
}

// The connection stops working once the application object is destroyed, or
// once the Qt SQL globals are (static objects, made lazily by the first
// connection and the first statements above). The worker writes what is
// queued and stops before either: a post routine of the application runs
// first when main returns, and a static guard made after those globals is
// destroyed before them on the way out through exit().
void DataBaseManagerService::stopBeforeQtSqlEnds()
{
    static EventLogExitFlush stopAtExit;
    static const bool stopWithApplication = [] {
        qAddPostRoutine(&EventLogExitFlush::stop);
        return true;
    }();
    Q_UNUSED(stopAtExit)
    Q_UNUSED(stopWithApplication)
}

uint32_t DataBaseManagerService::getRecodeCount()
{
    return recodeCount;
}

void DataBaseManagerService::excuteSqlMessage(std::shared_ptr<DataMessage> message)
{
    excuteSqlMessages({std::move(message)});
}

void DataBaseManagerService::excuteSqlMessages(DataMessageGroup messages)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (stopRequested)
        return; // the process is ending and the worker is gone
    if (initialized) {
        messageQueue.push_back(std::move(messages));
        queueCondition.notify_all();
        return;
    }
    for (const std::shared_ptr<DataMessage> &message : messages) {
        const QList<QVariant> &values = message->values;
        const QString text = QStringLiteral("{ time:%1  error_code:%2 level:%3 details:%4 }")
                                     .arg(QString::number(storedTime(values)), QString::number(storedCode(values)),
                                          QString::number(values.value(2).toInt()), values.value(3).toString());
        qWarning() << "excuteSqlMessage"
                   << "database not init,sql message:"
                   << QStringLiteral("id:%1  mesg:%2").arg(QString::number(message->type), text);
    }
}

void DataBaseManagerService::createTables()
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS logs         (time INT,         error_code INT NOT NULL, "
                                   "        level INT NOT NULL,          details BLOB)")))
        qDebug() << "Create table error!";
}

void DataBaseManagerService::queryDataFromTable()
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT error_code FROM logs WHERE level = :level ORDER BY ROWID DESC LIMIT 1;"));
    query.bindValue(QStringLiteral(":level"), CounterLevel);
    if (!query.exec()) {
        qCritical() << "查询日志失败：" << query.lastError().text() << "SQL语句：" << query.lastQuery();
        return;
    }
    if (query.next()) {
        recodeCount = query.value(0).toUInt();
    } else {
        recodeCount = 0;
        qDebug() << "未查询到level=1000的记录";
    }
}

// Keeps the newest KeptRows rows that are not counter rows, with the counter
// rows among and after them.
void DataBaseManagerService::deleteDataFromTable()
{
    QSqlQuery count(database);
    count.prepare(QStringLiteral("SELECT COUNT(*) FROM logs WHERE level != :level ORDER BY ROWID DESC;"));
    count.bindValue(QStringLiteral(":level"), CounterLevel);
    if (!count.exec() || !count.next() || count.value(0).toInt() <= KeptRows)
        return;

    QSqlQuery oldestKept(database);
    oldestKept.prepare(QStringLiteral("SELECT ROWID FROM logs WHERE level != :level ORDER BY ROWID DESC LIMIT 100000;"));
    oldestKept.bindValue(QStringLiteral(":level"), CounterLevel);
    if (!oldestKept.exec() || !oldestKept.last())
        return;
    const int rowId = oldestKept.value(0).toInt();
    oldestKept.finish();

    QSqlQuery remove(database);
    remove.prepare(QStringLiteral("DELETE FROM logs WHERE ROWID < :rowId;"));
    remove.bindValue(QStringLiteral(":rowId"), rowId);
    if (!remove.exec())
        qDebug() << "删除历史日志失败：" << remove.lastError().text();
}

// One row, inside the transaction of writeGroup.
bool DataBaseManagerService::insertDataIntoTable(QList<QVariant> *values)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral(
            "INSERT INTO logs (time, error_code, level, details)VALUES (:time, :error_code, :level, :details);"));
    query.bindValue(QStringLiteral(":time"), storedTime(*values));
    query.bindValue(QStringLiteral(":error_code"), storedCode(*values));
    query.bindValue(QStringLiteral(":level"), values->value(2).toInt());
    query.bindValue(QStringLiteral(":details"), values->value(3).toByteArray());
    if (!query.exec()) {
        qDebug() << "Insert data error:" << query.lastError().text();
        return false;
    }
    return true;
}

// The rows of one group in one transaction, so that a crash or a failed
// insert leaves all of them or none; pruning follows a commit. Messages of
// another type than 0 are passed over.
void DataBaseManagerService::writeGroup(const DataMessageGroup &messages)
{
    const bool anyInsert = std::any_of(messages.begin(), messages.end(),
                                       [](const std::shared_ptr<DataMessage> &message) { return message->type == 0; });
    if (!anyInsert)
        return;
    database.transaction();
    for (const std::shared_ptr<DataMessage> &message : messages) {
        if (message->type == 0 && !insertDataIntoTable(&message->values)) {
            database.rollback();
            return;
        }
    }
    database.commit();
    deleteDataFromTable();
}

void DataBaseManagerService::run()
{
    for (;;) {
        DataMessageGroup group;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queueCondition.wait(lock, [this] { return stopRequested || !messageQueue.empty(); });
            if (stopRequested) {
                stopped = true;
                lock.unlock();
                queueCondition.notify_all();
                return;
            }
            group = std::move(messageQueue.front());
            messageQueue.pop_front();
            writing = true;
        }
        // Outside the queue's lock: while another program holds the database,
        // each insert waits for SQLite's busy time-out.
        {
            const std::lock_guard<std::mutex> connection(databaseMutex);
            writeGroup(group);
        }
        {
            const std::lock_guard<std::mutex> lock(queueMutex);
            writing = false;
        }
        queueCondition.notify_all();
    }
}

// Never blocks on the queue's lock, which a thread that crashed while it
// held it would never give back; and a worker stuck in the database cannot
// hold up the end of the process.
void DataBaseManagerService::stopAtExit(int drainMs, int stopMs)
{
    if (std::this_thread::get_id() == workerId)
        return; // the process ends from the worker itself, mid-insert
    using Clock = std::chrono::steady_clock;
    const auto drainEnd = Clock::now() + std::chrono::milliseconds(drainMs);
    const auto stopEnd = Clock::now() + std::chrono::milliseconds(stopMs);
    const auto pause = std::chrono::milliseconds(5);

    // A second call (main's end, then exit) only confirms the stop.
    while (!stopRequested && Clock::now() < drainEnd) {
        std::unique_lock<std::mutex> lock(queueMutex, std::try_to_lock);
        if (lock.owns_lock() && messageQueue.empty() && !writing)
            break;
        lock = {};
        std::this_thread::sleep_for(pause);
    }
    // The worker takes no further message and confirms once it is out of
    // its current insert.
    stopRequested = true;
    while (Clock::now() < stopEnd) {
        std::unique_lock<std::mutex> lock(queueMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            if (stopped)
                return;
            queueCondition.notify_all();
        }
        lock = {};
        std::this_thread::sleep_for(pause);
    }
}
