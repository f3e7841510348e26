// The run command's sample files do what the notes promise, one after the
// other in one sandbox, through the controller's request path.
#include "controllerevents.h"
#include "sandbox.h"
#include "upgradehanlde.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

// Drives each sample package through UpgradeHanlde::updateClicked inside one sandbox that all rows
// share. Each row depends on what the row before it left in that sandbox.
class UpgradeHanldeTest : public QObject
{
    Q_OBJECT
public:
    // Only a reference is kept, so the sandbox must outlive this test object.
    explicit UpgradeHanldeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void initTestCase();
    void samples_data();
    void samples();

private:
    Sandbox &m_sandbox;
};

// Runs once before any row. make-samples.sh gets the sandbox root and a build directory, and its
// output is forwarded to the test log so the script's own errors can be read there. A non-zero
// exit fails every row.
void UpgradeHanldeTest::initTestCase()
{
    // The build directory is the parent of the folder that holds the upgrader binary: for
    // <build>/bin/upgrader this is <build>/bin/.., which is <build>.
    const QString buildDir = QFileInfo(Sandbox::upgraderBinary()).absoluteDir().absoluteFilePath(QStringLiteral(".."));
    QProcess samples;
    samples.setProcessChannelMode(QProcess::ForwardedChannels);
    samples.start(Sandbox::hostTool(QStringLiteral("bash")),
                  {Sandbox::sourceDir() + QStringLiteral("/upgrader/tests/support/make-samples.sh"), m_sandbox.root(),
                   buildDir});
    // waitForFinished returns false after 60 s, so a hanging script fails the check instead of
    // blocking the test.
    QVERIFY(samples.waitForFinished(60000));
    QCOMPARE(samples.exitCode(), 0);
}

void UpgradeHanldeTest::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("outcome");  // the line that ends the request
    QTest::addColumn<QString>("expected"); // a line before it
    // The whole expected content of VERSION, trailing newline included, compared byte for byte.
    QTest::addColumn<QByteArray>("installedVersion");

    // In this order: each row starts from what the one before left.
    QTest::newRow("valid") << "app-1.1.0.zvapk" << "Update app finished!"
                           << "postinst: application files in place\n" << QByteArray("1.1.0\n");
    // VERSION stays at 1.1.0 here because the "valid" row installed 1.1.0 and this older package
    // must not replace it.
    QTest::newRow("older") << "app-0.9.0-older.zvapk" << "Upgrade failed, rolled back!"
                           << "new version < old version ,exec upgrade failed!\n" << QByteArray("1.1.0\n");
    // Only the start of the line is matched, so any text after this prefix is accepted.
    QTest::newRow("altered") << "app-1.2.0-altered.zvapk" << "Upgrade failed, rolled back!"
                             << "MD5 mismatch ! clc:" << QByteArray("1.1.0\n");
    QTest::newRow("post-install fails") << "app-1.3.0-postinst-fails.zvapk" << "Upgrade failed, rolled back!"
                                        << "postinst.sh execution failed!\npostinst: the new application does not start\n"
                                        << QByteArray("1.1.0\n");
    // This row ends on a different final line, and the version left by "valid" stays unchanged.
    QTest::newRow("deb") << "hello_1.0_all.deb" << "wait App auto start."
                         << "dpkg (sandbox stand-in): would install hello 1.0 from hello_1.0_all.deb; nothing was installed\n"
                         << QByteArray("1.1.0\n");
}

// Starts the request and waits for the outcome line. It then checks that the expected line came
// earlier and that VERSION holds the version the row names.
void UpgradeHanldeTest::samples()
{
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    QFETCH(QString, expected);
    QFETCH(QByteArray, installedVersion);

    UpgradeHanlde controller; // gone before its 5 s restart of the services
    // Points the controller's application directory into the sandbox rather than at the host.
    controller.appDir = m_sandbox.workDir();
    ControllerEvents events(controller, false);
    controller.updateClicked(m_sandbox.path(QStringLiteral("/media/") + file), QStringLiteral("software"));
    // Waits up to 60 s for the outcome message. On failure it prints everything recorded so far.
    QVERIFY2(events.waitFor(QStringLiteral("logChanged:") + outcome, 60000), qPrintable(events.dump()));

    const QStringList lines = events.lines();
    // Finds the first recorded line that begins with the expected text.
    const auto before = std::find_if(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(expected); });
    // If no line equals the outcome exactly, std::find returns end(), and the check then only
    // requires that the expected line exists.
    QVERIFY2(before != lines.end() && before < std::find(lines.begin(), lines.end(), outcome), qPrintable(events.dump()));
    // VERSION is read after every row, failures included, to show that a rollback left the
    // installed version as it was.
    QFile version(m_sandbox.path(QStringLiteral("/opt/zelvor/VERSION")));
    QVERIFY(version.open(QIODevice::ReadOnly));
    QCOMPARE(version.readAll(), installedVersion);
}

ZV_SANDBOXED_TEST_MAIN(UpgradeHanldeTest, QCoreApplication)
#include "tst_samples.moc"
