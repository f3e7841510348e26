// The real upgrader program links Debian's hidapi; a sandboxed run swaps in
// the simulated board by putting its shared library first on the library
// path. This checks that the swap takes, without building it into the program.

#include "sandbox.h"
#include "simmcu.h"
#include "waitceiling.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

class FirmwareSimLibTest : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareSimLibTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void programLoadsTheSimulatedHidapi();

private:
    // Finds the first line of /proc/<pid>/maps that names libhidapi-hidraw and returns it from its
    // first '/', which is the mapped file's path. An empty string means the maps could not be read
    // or the library is not mapped yet.
    static QString loadedHidapi(qint64 pid)
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (!maps.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const int at = line.indexOf('/');
            if (at >= 0 && line.contains("libhidapi-hidraw"))
                return QString::fromLocal8Bit(line.mid(at));
        }
        return QString();
    }

    Sandbox &m_sandbox;
};

void FirmwareSimLibTest::programLoadsTheSimulatedHidapi()
{
    // Without an X display the upgrader cannot run, so the test is skipped rather than failed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the upgrader needs an X display");
    SimMcu board(m_sandbox);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("UPGRADER_SANDBOX"), m_sandbox.root());
    // This replaces LD_LIBRARY_PATH instead of extending it, so the simulated library's directory
    // is the first place the loader searches.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(ZV_SIM_HIDAPI_DIR));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(m_sandbox.workDir());
    program.start(m_sandbox.workDir() + QStringLiteral("/upgrader"), QStringList());
    QVERIFY(program.waitForStarted(WaitCeilingMs));

    QString loaded;
    QDeadlineTimer deadline(WaitCeilingMs);
    // Polls every 100 ms, because the library may be mapped some time after start. The loop ends
    // on a path, on the deadline, or when the program exits.
    while (loaded.isEmpty() && !deadline.hasExpired() && program.state() == QProcess::Running) {
        QTest::qWait(100);
        loaded = loadedHidapi(program.processId());
    }
    // The program is killed whatever was found; only its mappings were needed.
    program.kill();
    program.waitForFinished(10000);

    QVERIFY2(!loaded.isEmpty(), "no hidapi library loaded");
    // Both paths are made canonical, so a link to the library and the file it points to compare
    // equal.
    QCOMPARE(QFileInfo(loaded).canonicalFilePath(),
             QFileInfo(QStringLiteral(ZV_SIM_HIDAPI_DIR "/libhidapi-hidraw.so.0")).canonicalFilePath());
}

ZV_SANDBOXED_TEST_MAIN(FirmwareSimLibTest, QCoreApplication)
#include "tst_firmwaresimlib.moc"
