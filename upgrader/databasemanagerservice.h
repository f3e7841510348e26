#ifndef DATABASEMANAGERSERVICE_H
#define DATABASEMANAGERSERVICE_H

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One request to the event-log worker. Type 0 inserts one row into `logs`;
// its values are time (seconds since 1970, UTC), error code, level and details.
struct DataMessage
{
    int32_t type = 0;
    QList<QVariant> values;
};

// Messages that the worker writes in one transaction: all of their rows or
// none of them reach the file.
using DataMessageGroup = std::vector<std::shared_ptr<DataMessage>>;

// The event log: the SQLite file logs.db in /opt/rom with its table `logs`.
// One instance, one connection and one worker thread that performs every
// insert from a queue; producers on any thread only append to the queue.
class DataBaseManagerService : public QObject
{
    Q_OBJECT
public:
    static DataBaseManagerService *getInstance();

    // Opens the database (creating folder, file and table as needed), reads
    // the event counter and prunes old rows. Call once, before any producer.
    bool initManagerService();
    uint32_t getRecodeCount();
    // Queues a message for the worker; before initialisation it is dropped
    // with a warning.
    void excuteSqlMessage(std::shared_ptr<DataMessage> message);
    // The same for messages whose rows belong together (an event and its
    // counter row), written in one transaction.
    void excuteSqlMessages(DataMessageGroup messages);

    static const qint64 UTC_2000_TIME;

private:
    explicit DataBaseManagerService(QObject *parent = nullptr);
    ~DataBaseManagerService() override;

    void createTables();
    void queryDataFromTable();
    void deleteDataFromTable();
    bool insertDataIntoTable(QList<QVariant> *values);
    void writeGroup(const DataMessageGroup &messages);
    void run();

    std::shared_ptr<std::thread> workerThread;
    QSqlDatabase database;
    std::deque<DataMessageGroup> messageQueue;
    // Held only to add or take a group, never through a write, so that a
    // producer does not wait for a database that another program holds.
    std::mutex queueMutex;
    std::condition_variable queueCondition;
    // The connection: held by the worker through a write of a group.
    std::mutex databaseMutex;
    bool writing = false; // the worker writes a group it took; guarded by queueMutex
    uint32_t recodeCount = 0;
    bool initialized = false;

    // End of the process: what is queued is written for at most `drainMs`,
    // then the worker stops after its current insert (given up after
    // `stopMs`); later messages are dropped.
    void stopAtExit(int drainMs, int stopMs);
    void stopBeforeQtSqlEnds();
    std::thread::id workerId;
    std::atomic<bool> stopRequested{false};
    bool stopped = false; // the worker has ended; guarded by queueMutex
    friend struct EventLogExitFlush;
};

#endif // DATABASEMANAGERSERVICE_H
