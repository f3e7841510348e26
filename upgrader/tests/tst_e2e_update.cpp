// End to end, in the real program under the X display: choose the sample
// package in the file dialog, press "Update", watch the bar and the pane, and
// see the program restart the printer services and end, with the update in
// the event log.
#include "sandbox.h"
#include "upgraderprocess.h"
#include "waitceiling.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <unistd.h>

// The download page's controls on the 1920 x 1080 screen.
static const QPoint OpenButton(1784, 188);
static const QPoint UpdateButton(1272, 982);
// Its colours: the title, the disabled "Update", the bar's start once it moved.
static const QString IdlePage = QStringLiteral("900,100=#EFF3F6 990,930=#DADBDC");
static const QString ProgressBarStart = QStringLiteral("700,316=#00B679");

class EndToEndTest : public QObject
{
    Q_OBJECT
public:
    explicit EndToEndTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void installSamplePackageFromWindow();

private:
    bool run(const QString &tool, const QStringList &args, QByteArray *out = nullptr) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(Sandbox::hostTool(tool), args);
        const bool ok = process.waitForFinished(WaitCeilingMs) && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0;
        const QByteArray output = process.readAll();
        if (out)
            *out = output;
        if (!ok)
            qWarning().noquote() << tool << args.join(' ') << output;
        return ok;
    }
    // Starts Xvfb on a free display number and points DISPLAY at it.
    static bool startPrivateDisplay(QProcess &xvfb)
    {
        const QString program = Sandbox::hostTool(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return false;
        for (int display = 300 + int(::getpid() % 200), tries = 0; tries < 20; ++display, ++tries) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            xvfb.start(program, {QStringLiteral(":%1").arg(display), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
            if (!xvfb.waitForStarted(WaitCeilingMs))
                return false;
            for (QDeadlineTimer up(WaitCeilingMs); !up.hasExpired() && xvfb.state() == QProcess::Running;) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))) {
                    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
                    return true;
                }
                QThread::msleep(100);
            }
            xvfb.kill();
            xvfb.waitForFinished();
        }
        return false;
    }
    bool click(const QPoint &at) const
    {
        return run(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                               "click", "1"});
    }
    unsigned long waitForWindowNamed(const QString &name, int timeoutMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            QByteArray ids;
            run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", name}, &ids);
            if (!ids.trimmed().isEmpty())
                return ids.trimmed().split('\n').first().toULong();
            QThread::msleep(200);
        }
        return 0;
    }
    // Everything written to the day's log files so far.
    QByteArray log() const
    {
        QByteArray all;
        const QString dir = m_sandbox.path(QStringLiteral("/opt/log/upgrade"));
        for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
            QFile file(dir + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
    bool waitForLog(const QByteArray &text, int timeoutMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!log().contains(text)) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    Sandbox &m_sandbox;
};

void EndToEndTest::installSamplePackageFromWindow()
{
    // A screen of its own: clicks must not land on windows of tests that
    // run at the same time.
    QProcess xvfb;
    QVERIFY2(startPrivateDisplay(xvfb), "no Xvfb display could be started");
    const auto stopDisplay = qScopeGuard([&xvfb] {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    });

    // The sandbox of the run command, with its sample files.
    const QString buildDir = QFileInfo(Sandbox::upgraderBinary()).absoluteDir().absoluteFilePath(QStringLiteral(".."));
    QVERIFY(run(QStringLiteral("bash"), {Sandbox::sourceDir() + QStringLiteral("/upgrader/tests/support/make-samples.sh"),
                                         m_sandbox.root(), buildDir}));
    // No translations: the English source texts serve.
    QVERIFY(QDir(m_sandbox.workDir() + QStringLiteral("/translations")).removeRecursively());

    UpgraderProcess upgrader(m_sandbox);
    upgrader.start();
    QVERIFY2(upgrader.waitForWindow(), upgrader.output().constData());
    // Pressed before the interface has drawn its page, "Open" may not be there yet.
    const QString shot = m_sandbox.root() + QStringLiteral("/screen.png");
    const QString drawn = upgrader.waitForColours(shot, IdlePage);
    QVERIFY2(drawn.isEmpty(), qPrintable(drawn));

    // "Open": the widget file dialog on the sandbox's /media; the name box
    // has the focus, the sample package's name is typed and confirmed.
    QVERIFY(click(OpenButton));
    const unsigned long dialog = waitForWindowNamed(QStringLiteral("Open Image"), WaitCeilingMs);
    QVERIFY2(dialog, "the file dialog did not open");
    QThread::msleep(500);
    QVERIFY(run(QStringLiteral("xdotool"), {"windowfocus", QString::number(dialog)}));
    QVERIFY(run(QStringLiteral("xdotool"), {"type", "--delay", "30", "app-1.1.0.zvapk"}));
    QVERIFY(run(QStringLiteral("xdotool"), {"key", "Return"}));
    const QByteArray package = QFile::encodeName(m_sandbox.path(QStringLiteral("/media/app-1.1.0.zvapk")));
    QVERIFY2(waitForLog("set file path: " + package, WaitCeilingMs), log().constData());

    // "Update": copy, verify, install; the bar reaches 100 before the end.
    QThread::msleep(300);
    QVERIFY(click(UpdateButton));
    QVERIFY2(waitForLog("Update app finished!", WaitCeilingMs), log().constData());
    const QString barShown = upgrader.waitForColours(shot, ProgressBarStart);
    QVERIFY2(barShown.isEmpty(), qPrintable(barShown));

    const QByteArray lines = log();
    for (const QByteArray &line : {QByteArray("File copy succeeded ...."), QByteArray("New version: 1.1.0"),
                                   QByteArray("current version: 1.0.0"), QByteArray("unpack ok!"),
                                   QByteArray("postinst: application files in place")})
        QVERIFY2(lines.contains(line), line.constData());

    // 5 s later the services are restarted and the program ends with 0.
    QVERIFY(upgrader.waitForFinished());
    QCOMPARE(upgrader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(upgrader.exitCode(), 0);
    const QList<Sandbox::Call> services = m_sandbox.calls(QStringLiteral("systemctl"));
    QCOMPARE(services.size(), 2);
    QCOMPARE(services[0].args, (QStringList{"restart", "rc-local"}));
    QCOMPARE(services[1].args, (QStringList{"restart", "zelvor-printer"}));

    QFile version(m_sandbox.path(QStringLiteral("/opt/zelvor/VERSION")));
    QVERIFY(version.open(QIODevice::ReadOnly));
    QCOMPARE(version.readAll(), QByteArray("1.1.0\n"));

    QByteArray rows;
    QVERIFY(run(QStringLiteral("sqlite3"), {m_sandbox.path(QStringLiteral("/opt/rom/logs.db")),
                                            "SELECT level, error_code, CAST(details AS TEXT) FROM logs ORDER BY ROWID"},
                &rows));
    QCOMPARE(rows, "4|262144|Main Firmware Update finished! path: " + package + "\n1000|1|\n");
}

ZV_SANDBOXED_TEST_MAIN(EndToEndTest, QCoreApplication)
#include "tst_e2e_update.moc"
