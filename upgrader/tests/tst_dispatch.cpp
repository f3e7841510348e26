// Update requests: the copy into tempdata and the dispatcher table.
#include "controllerevents.h"
#include "sandbox.h"
#include "upgradehanlde.h"

#include <QDir>
#include <QtTest>

class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void dispatchTable_data();
    void dispatchTable();
    void secondRequestLeavesOnlyItsFile();
    void failedCopyEndsTheRequest_data();
    void failedCopyEndsTheRequest();

private:
    // Creates the file under the sandbox's /media with the given content, "payload" by default,
    // and returns its host path.
    QString mediaFile(const QString &name, const QByteArray &content = "payload")
    {
        m_sandbox.writeFile(QStringLiteral("/media/") + name, content);
        return m_sandbox.path(QStringLiteral("/media/") + name);
    }
    // The trailing slash lets a file name be appended directly, as in tempdata() + "a.deb".
    QString tempdata() const { return m_sandbox.workDir() + QStringLiteral("/tempdata/"); }
    static UpgradeHanlde::UpdateTask taskNamed(const QString &name);

    Sandbox &m_sandbox;
};

// Maps a row's task name, spelled as the controller spells it, to the member pointer it stands
// for. Unknown names give nullptr, which is also what updateTaskFor must return for rows without a
// task.
UpgradeHanlde::UpdateTask UpgradeHanldeTest::taskNamed(const QString &name)
{
    if (name == QLatin1String("updateDeb"))
        return &UpgradeHanlde::updateDeb;
    if (name == QLatin1String("updateZvApk"))
        return &UpgradeHanlde::updateZvApk;
    if (name == QLatin1String("updeteFirmware"))
        return &UpgradeHanlde::updeteFirmware;
    if (name == QLatin1String("updateBrotherHeadBoard"))
        return &UpgradeHanlde::updateBrotherHeadBoard;
    if (name == QLatin1String("updateSystem"))
        return &UpgradeHanlde::updateSystem;
    return nullptr;
}

void UpgradeHanldeTest::dispatchTable_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("task"); // empty: no task takes the request
    QTest::addColumn<bool>("waitScreen");

    // The task depends on the mode and on a case-sensitive suffix. Under software, only a
    // lowercase ".deb" picks updateDeb, and every other file falls to updateZvApk. Under firmware,
    // only lowercase .pga, .mcu and .upd have tasks. Under image, only a lowercase .raucb has one.
    QTest::newRow("software pkg.deb") << "software" << "pkg.deb" << "updateDeb" << false;
    QTest::newRow("software pkg.DEB") << "software" << "pkg.DEB" << "updateZvApk" << false;
    // Only the last suffix counts.
    QTest::newRow("software a.b.deb") << "software" << "a.b.deb" << "updateDeb" << false;
    QTest::newRow("software pkg.zvapk") << "software" << "pkg.zvapk" << "updateZvApk" << false;
    QTest::newRow("software no suffix") << "software" << "pkg" << "updateZvApk" << false;
    // The wait screen follows the lowercase .raucb suffix, not the mode. This row shows it even
    // though updateZvApk takes the file.
    QTest::newRow("software x.raucb") << "software" << "x.raucb" << "updateZvApk" << true;
    QTest::newRow("firmware x.pga") << "firmware" << "x.pga" << "updeteFirmware" << false;
    QTest::newRow("firmware x.mcu") << "firmware" << "x.mcu" << "updeteFirmware" << false;
    QTest::newRow("firmware x.PGA") << "firmware" << "x.PGA" << "" << false;
    QTest::newRow("firmware x.upd") << "firmware" << "x.upd" << "updateBrotherHeadBoard" << false;
    QTest::newRow("firmware x.zvfpk") << "firmware" << "x.zvfpk" << "" << false;
    QTest::newRow("firmware x.raucb") << "firmware" << "x.raucb" << "" << true;
    QTest::newRow("image x.raucb") << "image" << "x.raucb" << "updateSystem" << true;
    // An upper-case suffix gets neither the wait screen nor a task.
    QTest::newRow("image x.RAUCB") << "image" << "x.RAUCB" << "" << false;
    QTest::newRow("unknown mode") << "exit" << "pkg.zvapk" << "" << false;
}

// The real copy runs for every row; rows with a task stop at run_upgrade
// (the tasks belong to other features) and check which task the dispatcher
// picks for the copy's path; rows without one go through the dispatcher.
void UpgradeHanldeTest::dispatchTable()
{
    QFETCH(QString, mode);
    QFETCH(QString, file);
    QFETCH(QString, task);
    QFETCH(bool, waitScreen);

    // Each row's content is different, so the size check below shows the copy came from this row's
    // file.
    const QByteArray content = "content of " + file.toUtf8();
    const QString source = mediaFile(file, content);
    // Calls are later counted by tool name, so only the request's own sync is counted.
    m_sandbox.clearCalls();

    UpgradeHanlde controller;
    controller.appDir = m_sandbox.workDir();
    if (!task.isEmpty())
        QObject::disconnect(&controller, &UpgradeHanlde::run_upgrade, &controller, nullptr);
    ControllerEvents events(controller);

    controller.updateClicked(source, mode);
    QCOMPARE(controller.updatePath, source);
    QCOMPARE(controller.updateMode, mode);

    const QString copy = tempdata() + file;
    // The recorder writes the signal as "run_upgrade:" followed by mode, a bar and the copy's
    // path. Waiting for it proves the path handed on is the tempdata copy.
    QVERIFY2(events.waitFor(QStringLiteral("run_upgrade:") + mode + QLatin1Char('|') + copy), qPrintable(events.dump()));
    QCOMPARE(QFile(copy).size(), qint64(content.size()));
    // Exactly one sync per successful copy.
    QCOMPARE(m_sandbox.calls(QStringLiteral("sync")).size(), 1);
    QCOMPARE(events.contains(QStringLiteral("updateStart")), waitScreen);
    if (waitScreen)
        QVERIFY(events.indexOf(QStringLiteral("updateStart")) < events.indexOf(QStringLiteral("logChanged:File copy succeeded ....")));

    if (!task.isEmpty()) {
        // Compares member pointers: the dispatcher must pick the row's task for the copied file.
        QVERIFY(UpgradeHanlde::updateTaskFor(mode, copy) == taskNamed(task));
        // Only the two copy lines reach the pane, since the task itself never ran.
        QCOMPARE(events.lines(), (QStringList{"file copy wait ....", "File copy succeeded ...."}));
        return;
    }
    QVERIFY(UpgradeHanlde::updateTaskFor(mode, copy) == nullptr);
    QVERIFY2(events.waitFor(QStringLiteral("updateAppFinished")), qPrintable(events.dump()));
    // Lets any event that follows the finish arrive before the tail is compared.
    QTest::qWait(50);
    QStringList expectedTail{QStringLiteral("logChanged:No update task for this file."), QStringLiteral("updateAppFinished")};
    if (waitScreen)
        expectedTail << QStringLiteral("updateSystemFinished:false");
    // The dispatcher's queued call runs before the recorder sees run_upgrade.
    QStringList ending = events.events().filter(QRegularExpression(QStringLiteral("^(?!run_upgrade)")));
    // Only the last events are compared, since the copy's own events come before them.
    QCOMPARE(ending.mid(ending.size() - expectedTail.size()), expectedTail);
}

void UpgradeHanldeTest::secondRequestLeavesOnlyItsFile()
{
    UpgradeHanlde controller;
    controller.appDir = m_sandbox.workDir();
    QObject::disconnect(&controller, &UpgradeHanlde::run_upgrade, &controller, nullptr);
    ControllerEvents events(controller);

    controller.updateClicked(mediaFile(QStringLiteral("a.deb")), QStringLiteral("software"));
    QVERIFY(events.waitFor(QStringLiteral("run_upgrade:software|") + tempdata() + QStringLiteral("a.deb")));
    controller.updateClicked(mediaFile(QStringLiteral("b.zvapk")), QStringLiteral("software"));
    QVERIFY(events.waitFor(QStringLiteral("run_upgrade:software|") + tempdata() + QStringLiteral("b.zvapk")));

    QCOMPARE(QDir(tempdata()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("b.zvapk")});
}

// A .raucb file adds updateStart before the failure and updateSystemFinished:false after the
// finish, in either mode.
void UpgradeHanldeTest::failedCopyEndsTheRequest_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    const QString waiting = QStringLiteral("logChanged:file copy wait ....");
    const QString failed = QStringLiteral("logChanged:File copy failed ,please check file and try it again .");
    QTest::newRow("software") << "software" << "gone.zvapk" << QStringList{waiting, failed, "updateAppFinished"};
    QTest::newRow("firmware") << "firmware" << "gone.pga" << QStringList{waiting, failed, "updateAppFinished"};
    QTest::newRow("image raucb")
            << "image" << "gone.raucb"
            << QStringList{waiting, "updateStart", failed, "updateAppFinished", "updateSystemFinished:false"};
    QTest::newRow("raucb under software")
            << "software" << "gone.raucb"
            << QStringList{waiting, "updateStart", failed, "updateAppFinished", "updateSystemFinished:false"};
}

void UpgradeHanldeTest::failedCopyEndsTheRequest()
{
    QFETCH(QString, mode);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);

    m_sandbox.clearCalls();
    UpgradeHanlde controller;
    controller.appDir = m_sandbox.workDir();
    ControllerEvents events(controller);

    // The source lies in a folder that does not exist, so the copy must fail.
    controller.updateClicked(m_sandbox.path(QStringLiteral("/media/missing/")) + file, mode);
    QVERIFY(events.waitFor(QStringLiteral("updateAppFinished")));
    QTest::qWait(100);
    // The whole event list is compared, so no other signal may be emitted on a failed copy.
    QCOMPARE(events.events(), expected);
    // A failed copy never reaches sync.
    QVERIFY(m_sandbox.calls(QStringLiteral("sync")).isEmpty());
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_dispatch.moc"
