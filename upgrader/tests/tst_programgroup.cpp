// The installer's programs in process groups of their own: recorded before
// they run, and ended later by that record alone, but never when the record
// could name someone else's processes.
#include "programgroup.h"

#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

class ProgramGroupTest : public QObject
{
    Q_OBJECT
private slots:
    void endsOnlyItsOwnGroup_data();
    void endsOnlyItsOwnGroup();
    void unrecordedProgramNeverRuns();
};

void ProgramGroupTest::endsOnlyItsOwnGroup_data()
{
    QTest::addColumn<bool>("otherBoot");
    QTest::addColumn<bool>("idReused");
    QTest::addColumn<int>("ended");
    QTest::newRow("its own group, a child of the program too") << false << false << 2;
    QTest::newRow("recorded in another boot") << true << false << 0;
    QTest::newRow("id now names a process that started later") << false << true << 0;
}

void ProgramGroupTest::endsOnlyItsOwnGroup()
{
    QFETCH(bool, otherBoot);
    QFETCH(bool, idReused);
    QFETCH(int, ended);

    std::promise<ProgramGroup> recorded;
    std::future<ProgramGroup> group = recorded.get_future();
    std::future<int> status = std::async(std::launch::async, [&recorded] {
        return runInProgramGroup({"/bin/sh", "-c", "/bin/sleep 30 & exec /bin/sleep 30"},
                                 [&recorded](const ProgramGroup &started) { recorded.set_value(started); });
    });
    ProgramGroup record = group.get();
    // Both sleeps have started once the shell has replaced itself by one.
    QTRY_VERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(record.id)).endsWith(QLatin1String("sleep")));
    QTest::qWait(100);
    const ProgramGroup real = record;
    QVERIFY(!real.bootId.empty());
    if (otherBoot)
        record.bootId = "00000000-0000-0000-0000-000000000000";
    if (idReused)
        ++record.startTicks;

    // True only once no process of the group runs any more.
    int count = -1;
    QVERIFY(endProgramGroup(record, count));
    QCOMPARE(count, ended);
    if (ended == 0) {
        QCOMPARE(status.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        ::kill(-real.id, SIGKILL);
    }
    const int result = status.get();
    QVERIFY(WIFSIGNALED(result) && WTERMSIG(result) == SIGKILL);
}

void ProgramGroupTest::unrecordedProgramNeverRuns()
{
    QTemporaryDir dir;
    const std::string mark = (dir.path() + QStringLiteral("/ran")).toStdString();
    QVERIFY_EXCEPTION_THROWN(runInProgramGroup({"/bin/sh", "-c", "echo > " + mark},
                                               [](const ProgramGroup &) { throw std::runtime_error("disk full"); }),
                             std::runtime_error);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(mark)));
}

QTEST_GUILESS_MAIN(ProgramGroupTest)
#include "tst_programgroup.moc"
