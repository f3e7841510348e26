// Installs killed at chosen points, and what the next start (the recovery
// the upgrader runs before it takes a request) or the next install leaves:
// always a complete tree with the version file that belongs to it.
#include "sandbox.h"
#include "zvapkchild.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <functional>

namespace {

// Enough files that every kill point falls between two of them.
void writeTree(const QString &folder, const QString &prefix, int files)
{
    QDir(folder).removeRecursively();
    for (int i = 0; i < files; ++i)
        ZvApkFixture::writeFile(folder + QStringLiteral("/data/%1%2").arg(prefix).arg(i, 2, 10, QLatin1Char('0')),
                                QByteArray(64 * 1024, char('a' + i % 26)) + prefix.toUtf8());
    ZvApkFixture::writeFile(folder + QStringLiteral("/bin/printer"), "#!/bin/sh\necho " + prefix.toUtf8() + "\n");
    QFile::setPermissions(folder + QStringLiteral("/bin/printer"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                  | QFileDevice::ExeOther);
    QFile::link(QStringLiteral("bin/printer"), folder + QStringLiteral("/current"));
}

// Scripts run with the sandbox's PATH, which holds only stand-ins.
QByteArray hostTool(const char *name)
{
    return Sandbox::hostTool(QLatin1String(name)).toUtf8() + ' ';
}

// The file-system calls of an install and of the programs it starts, as
// strace -f -y prints them (descriptors with their paths), in order.
class TracedInstall
{
public:
    explicit TracedInstall(QStringList lines) : m_lines(std::move(lines)) {}

    int first(const std::function<bool(const QString &)> &matches, int from = 0) const
    {
        for (int i = qMax(from, 0); i < m_lines.size(); ++i) {
            if (matches(m_lines.at(i)))
                return i;
        }
        return -1;
    }
    int last(const std::function<bool(const QString &)> &matches, int before) const
    {
        for (int i = qMin(before, int(m_lines.size())) - 1; i >= 0; --i) {
            if (matches(m_lines.at(i)))
                return i;
        }
        return -1;
    }

    // A call that changes something below `dir`: opens for writing, writes,
    // links, removals, mode changes; reads and syncs are not.
    static std::function<bool(const QString &)> changesBelow(const QString &dir)
    {
        return [dir](const QString &line) {
            // "<pid> <call>(<arguments>) = <result>"; the pid is padded.
            static const QRegularExpression callPattern(QStringLiteral("^\\s*\\d+\\s+(\\w+)\\("));
            const QString call = callPattern.match(line).captured(1);
            if (call.contains(QLatin1String("sync")))
                return false;
            if (call == QLatin1String("openat") && !line.contains(QLatin1String("O_CREAT"))
                && !line.contains(QLatin1String("O_WRONLY")) && !line.contains(QLatin1String("O_RDWR")))
                return false;
            // A copy between descriptors changes only its destination.
            const QStringList args = line.section(QLatin1Char('('), 1).split(QStringLiteral(", "));
            const QString changed = call == QLatin1String("copy_file_range") ? args.value(2)
                    : call == QLatin1String("sendfile")                    ? args.value(0)
                                                                           : line;
            return changed.contains(dir + QLatin1Char('/')) || changed.contains(dir + QLatin1Char('>'));
        };
    }
    static std::function<bool(const QString &)> syncOf(const QString &dir)
    {
        const QString call = QStringLiteral(" syncfs(");
        const QString fd = QLatin1Char('<') + dir + QStringLiteral(">)");
        return [call, fd](const QString &line) { return line.contains(call) && line.contains(fd); };
    }
    static std::function<bool(const QString &)> stateWritten(const QString &backup, const char *phase)
    {
        const QString needle = backup + QStringLiteral(".state.tmp>, \"") + QLatin1String(phase) + QStringLiteral("\\n");
        return [needle](const QString &line) { return line.contains(needle); };
    }
    static std::function<bool(const QString &)> contains(const QString &text)
    {
        return [text](const QString &line) { return line.contains(text); };
    }

    // For failure messages.
    QByteArray at(int index) const { return index >= 0 && index < m_lines.size() ? m_lines.at(index).toUtf8() : "-"; }

private:
    QStringList m_lines;
};

// Script lines that start a program in the background, which waits until
// `marker` exists and then writes `file`, and wait until its first thread has
// ended (its process then shows as a zombie) while the writing thread runs on.
QByteArray loneThread(const QString &marker, const QByteArray &file)
{
    return QCoreApplication::applicationDirPath().toUtf8() + "/lone_thread " + marker.toUtf8() + ' ' + file
            + " </dev/null >/dev/null 2>&1 &\nlone=$!\nuntil read -r _ _ state _ < /proc/$lone/stat && [ \"$state\" = Z ]; do "
            + hostTool("sleep") + "0.05; done";
}

const QByteArray OldConfig = "[Version]\nmajor=1\nminor=0\npatch=0\n\n";

} // namespace

class ZvApkCrashTest : public QObject
{
    Q_OBJECT
public:
    explicit ZvApkCrashTest(Sandbox &sandbox)
        : m_sandbox(sandbox), m_fixture(sandbox.root() + QStringLiteral("/zvapk"))
    {
    }

private slots:
    void initTestCase();
    void killedInstallLeavesOneVersion_data();
    void killedInstallLeavesOneVersion();
    void interruptedAfterCommitIsCompleted();
    void programsOfAKilledInstallAreEnded_data();
    void programsOfAKilledInstallAreEnded();
    void failedInstallEndsItsPrograms_data();
    void failedInstallEndsItsPrograms();
    void programsNotSeenToEndKeepTheBackup_data();
    void programsNotSeenToEndKeepTheBackup();
    void unrelatedProgramInAReusedGroupLivesOn();
    void unknownStateKeepsTheBackup_data();
    void unknownStateKeepsTheBackup();
    void noProgramRunsBeforeItsTokenIsOnRecord();
    void diskIsWrittenBeforeEachStep_data();
    void diskIsWrittenBeforeEachStep();

private:
    QByteArray package(const QString &prefix, ZvApkVersion version, const QByteArray &postinst = QByteArray(),
                       const QByteArray &preinst = QByteArray())
    {
        const QString folder = m_sandbox.root() + QStringLiteral("/src-") + prefix;
        writeTree(folder, prefix, 30);
        ZvApkParts parts;
        parts.version = version;
        parts.tar = ZvApkFixture::tarOf(folder);
        parts.postinst = postinst.toBase64();
        parts.preinst = preinst.toBase64();
        return m_fixture.assemble(parts);
    }
    QMap<QString, QString> shapeOfTree(const QString &prefix) const
    {
        return ZvApkFixture::shapeOf(m_sandbox.root() + QStringLiteral("/src-") + prefix);
    }
    // Installs version 1.5.0, older than the aborted 2.0.0, in the same
    // folders, as a technician would next.
    void installNext(ZvApkInstall &install)
    {
        install.package = install.dir + QStringLiteral("/next.zvapk");
        ZvApkFixture::writeFile(install.package, package(QStringLiteral("next"), {1, 5, 0}));
        ZvApkBuild build;
        StdCapture out;
        ZvApkFixture::run(build, install, m_fixture.publicKey());
    }
    QString journal(const ZvApkInstall &install) const { return install.backup + QStringLiteral(".state"); }

    Sandbox &m_sandbox;
    ZvApkFixture m_fixture;
};

void ZvApkCrashTest::initTestCase()
{
    QVERIFY(m_fixture.isValid());
    QVERIFY2(QFileInfo(ZvApkChild::program()).isExecutable(), qPrintable(ZvApkChild::program()));
}

void ZvApkCrashTest::killedInstallLeavesOneVersion_data()
{
    QTest::addColumn<float>("killAt");
    QTest::addColumn<bool>("recoverAtStart");
    QTest::addColumn<QString>("recovered");

    // Reports: the backup runs from 10 to 40, the copy of the new tree from
    // 52 to 95; 96 comes after the copy, before the post-install script.
    QTest::newRow("before the install state") << 6.0f << true << QString();
    QTest::newRow("during the backup") << 25.0f << true << "Interrupted app install discarded: ";
    QTest::newRow("during the replacement") << 70.0f << true << "Interrupted app install rolled back: ";
    QTest::newRow("after the copy, before postinst") << 96.0f << true << "Interrupted app install rolled back: ";
    QTest::newRow("during the replacement, no start between") << 70.0f << false << QString();
}

void ZvApkCrashTest::killedInstallLeavesOneVersion()
{
    QFETCH(float, killAt);
    QFETCH(bool, recoverAtStart);
    QFETCH(QString, recovered);

    const QString ranMark = m_sandbox.root() + QStringLiteral("/postinst-ran");
    QFile::remove(ranMark);
    ZvApkInstall install = m_fixture.prepare(package(QStringLiteral("new"), {2, 0, 0}, hostTool("touch") + ranMark.toUtf8() + "\n"));
    writeTree(install.target, QStringLiteral("old"), 30);
    const QMap<QString, QString> oldShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.config, OldConfig);
    // An earlier backup whose files must not come back.
    ZvApkFixture::writeFile(install.backup + QStringLiteral("/deleted-long-ago"), "stale");
    const QMap<QString, QString> staleBackup = ZvApkFixture::shapeOf(install.backup);

    const ZvApkChild::Result killed = ZvApkChild::killAt(install, m_fixture.publicKey(), killAt);
    QVERIFY2(killed.killed, killed.lines.join('\n').constData());
    // 6 comes after the archive is written, before the state is first recorded.
    QCOMPARE(QFileInfo::exists(journal(install)), killAt > 10);
    if (killAt > 50 && killAt < 96)
        QVERIFY(ZvApkFixture::shapeOf(install.target) != oldShape); // the kill left a mix

    if (recoverAtStart) {
        const ZvApkChild::Result start = ZvApkChild::run(ZvApkChild::program(), ZvApkChild::recoverArgs(install));
        QCOMPARE(start.exitCode, 0);
        QCOMPARE(start.lines.size(), 1);
        QVERIFY2(start.lines.first().startsWith(recovered.toUtf8()), start.lines.first().constData());

        QCOMPARE(ZvApkFixture::shapeOf(install.target), oldShape);
        QCOMPARE(ZvApkFixture::readFile(install.config), OldConfig);
        QVERIFY(!QFileInfo::exists(install.temp));
        QVERIFY(!QFileInfo::exists(journal(install)));
        QVERIFY(!QFileInfo::exists(install.config + QStringLiteral(".new")));
        // A backup is complete or absent, never partial or stale; a kill
        // before the state was recorded left the earlier one alone.
        if (killAt < 10)
            QCOMPARE(ZvApkFixture::shapeOf(install.backup), staleBackup);
        else if (QFileInfo::exists(install.backup))
            QCOMPARE(ZvApkFixture::shapeOf(install.backup), oldShape);
    }
    QVERIFY(!QFileInfo::exists(ranMark));

    // The real next version, older than the aborted one, installs without
    // the ignore-version marker, and nothing of the aborted package stays.
    installNext(install);
    QVERIFY2(install.result, install.reports.last().msg.c_str());
    QCOMPARE(ZvApkFixture::shapeOf(install.target), shapeOfTree(QStringLiteral("next")));
    QCOMPARE(ZvApkFixture::readFile(install.config), QByteArray("[Version]\nmajor=1\nminor=5\npatch=0\n\n"));
    QCOMPARE(ZvApkFixture::shapeOf(install.backup), oldShape);
    QVERIFY(!QFileInfo::exists(journal(install)));
}

// Killed once the post-install script had succeeded: the next start puts the
// version file into place and removes what the install left.
void ZvApkCrashTest::interruptedAfterCommitIsCompleted()
{
    ZvApkInstall install = m_fixture.prepare(QByteArray());
    writeTree(install.target, QStringLiteral("new"), 2);
    const QMap<QString, QString> newShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.target + QStringLiteral("/postinst.sh"), "true\n");
    writeTree(install.backup, QStringLiteral("old"), 2);
    ZvApkFixture::writeFile(install.temp + QStringLiteral("/left-over"), "x");
    ZvApkFixture::writeFile(install.config, OldConfig);
    ZvApkFixture::writeFile(install.config + QStringLiteral(".new"), "[Version]\nmajor=2\nminor=0\npatch=0\n\n");
    ZvApkFixture::writeFile(journal(install), "commit\n");

    const ZvApkChild::Result start = ZvApkChild::run(ZvApkChild::program(), ZvApkChild::recoverArgs(install));
    QCOMPARE(start.exitCode, 0);
    QCOMPARE(start.lines, QByteArrayList{"Interrupted app install completed: " + install.target.toUtf8()
                                         + " holds the new version"});
    QCOMPARE(ZvApkFixture::shapeOf(install.target), newShape);
    QCOMPARE(ZvApkFixture::readFile(install.config), QByteArray("[Version]\nmajor=2\nminor=0\npatch=0\n\n"));
    QVERIFY(!QFileInfo::exists(install.config + QStringLiteral(".new")));
    QVERIFY(!QFileInfo::exists(install.temp));
    QVERIFY(!QFileInfo::exists(journal(install)));

    // Nothing left to do: no line.
    const ZvApkChild::Result again = ZvApkChild::run(ZvApkChild::program(), ZvApkChild::recoverArgs(install));
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.lines, QByteArrayList{""});
}

// The installer's process alone is killed while one of its programs runs;
// that program lives on, and so does whatever an earlier program of the
// install left running. Each is made to write into the tree late: the slow
// program by itself after seconds, the pre-install script's background child
// once the test has seen the recovery through. The recovery, at the next
// start or before the next install, ends them all before it puts the tree
// right, so nothing of the aborted package turns up later.
void ZvApkCrashTest::programsOfAKilledInstallAreEnded_data()
{
    QTest::addColumn<QString>("slowProgram");
    QTest::addColumn<bool>("recoverAtStart");
    QTest::newRow("post-install script, then the start") << "postinst" << true;
    QTest::newRow("tar, then the next install at once") << "tar" << false;
    QTest::newRow("pre-install script's child, then the start") << "preinst child" << true;
    QTest::newRow("pre-install script's child, then the next install") << "preinst child" << false;
    QTest::newRow("post-install script's program on a later thread, then the start") << "lone thread" << true;
    QTest::newRow("post-install script's program on a later thread, then the next install") << "lone thread" << false;
}

void ZvApkCrashTest::programsOfAKilledInstallAreEnded()
{
    QFETCH(QString, slowProgram);
    QFETCH(bool, recoverAtStart);

    const QString started = m_sandbox.root() + QStringLiteral("/slow-program-started");
    const QString slowOnce = m_sandbox.root() + QStringLiteral("/slow-once");
    const QString recovered = m_sandbox.root() + QStringLiteral("/recovered");
    QFile::remove(started);
    QFile::remove(recovered);
    ZvApkInstall install = m_fixture.prepare(QByteArray());
    const QByteArray lateFile = install.target.toUtf8() + "/late-file";
    if (slowProgram == QLatin1String("postinst")) {
        ZvApkFixture::writeFile(install.package,
                                package(QStringLiteral("new"), {2, 0, 0},
                                        hostTool("touch") + started.toUtf8() + "\n" + hostTool("sleep") + "2\necho late > "
                                                + lateFile + "\n"));
    } else if (slowProgram == QLatin1String("tar")) {
        ZvApkFixture::writeFile(install.package, package(QStringLiteral("new"), {2, 0, 0}));
        // The first unpack goes on writing into the temporary folder, by its
        // name, for five seconds after tar; later unpacks are plain tar.
        m_sandbox.setToolScript(QStringLiteral("taskset"),
                                "shift 2\nif rm " + slowOnce.toUtf8() + " 2>/dev/null; then\n"
                                "  touch " + started.toUtf8() + "; \"$@\"; dir=\"${@: -1}\"\n"
                                "  for i in $(seq 50); do mkdir -p \"$dir/aborted\" && : > \"$dir/aborted/$i\"; sleep 0.1; done\n"
                                "fi\n\"$@\"\nexit $?\n");
        ZvApkFixture::writeFile(slowOnce, "");
    } else if (slowProgram == QLatin1String("lone thread")) {
        // The post-install script's program lives on in a later thread once
        // its first has ended (a zombie then), and writes once the test has
        // seen the recovery through.
        ZvApkFixture::writeFile(install.package,
                                package(QStringLiteral("new"), {2, 0, 0},
                                        loneThread(recovered, lateFile) + "\n" + hostTool("touch") + started.toUtf8()
                                                + "\n" + hostTool("sleep") + "60\n"));
    } else {
        // The pre-install script ends at once; its child waits in the
        // background, and the install is killed during the post-install
        // script.
        const QByteArray child = "while [ ! -e " + recovered.toUtf8() + " ]; do " + hostTool("sleep") + "0.05; done; echo late > "
                + lateFile;
        ZvApkFixture::writeFile(install.package,
                                package(QStringLiteral("new"), {2, 0, 0},
                                        hostTool("touch") + started.toUtf8() + "\n" + hostTool("sleep") + "60\n",
                                        "(" + child + ") </dev/null >/dev/null 2>&1 &\n"));
    }
    writeTree(install.target, QStringLiteral("old"), 30);
    const QMap<QString, QString> oldShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.config, OldConfig);

    const ZvApkChild::Result killed = ZvApkChild::killOnceExists(install, m_fixture.publicKey(), started);
    QVERIFY2(killed.killed, killed.lines.join('\n').constData());

    QMap<QString, QString> expected = oldShape;
    if (recoverAtStart) {
        const ZvApkChild::Result start = ZvApkChild::run(ZvApkChild::program(), ZvApkChild::recoverArgs(install));
        QCOMPARE(start.exitCode, 0);
        QCOMPARE(start.lines.size(), 1);
        QVERIFY2(start.lines.first().startsWith("Interrupted app install rolled back: ")
                         && start.lines.first().contains(" of its programs that were still running"),
                 start.lines.first().constData());
        QCOMPARE(ZvApkFixture::shapeOf(install.target), oldShape);
        QCOMPARE(ZvApkFixture::readFile(install.config), OldConfig);
    } else {
        installNext(install);
        QVERIFY2(install.result, install.reports.last().msg.c_str());
        expected = shapeOfTree(QStringLiteral("next"));
        QCOMPARE(ZvApkFixture::shapeOf(install.target), expected);
    }
    ZvApkFixture::writeFile(recovered, "");

    // Past the moment a program that still ran would have written.
    QTest::qWait(3000);
    QCOMPARE(ZvApkFixture::shapeOf(install.target), expected);
    QVERIFY(!QFileInfo::exists(install.temp));
    QVERIFY(!QFileInfo::exists(journal(install)));
    m_sandbox.setToolScript(QStringLiteral("taskset"), "shift 2\n\"$@\"\nexit $?\n");
}

// An install that fails by itself puts the tree back only once no program it
// started can write into it any more: the pre-install script's background
// child, waiting to write, is ended with it.
void ZvApkCrashTest::failedInstallEndsItsPrograms_data()
{
    QTest::addColumn<bool>("preinstFails");
    QTest::newRow("pre-install script fails") << true;
    QTest::newRow("post-install script fails: rolled back") << false;
}

void ZvApkCrashTest::failedInstallEndsItsPrograms()
{
    QFETCH(bool, preinstFails);
    const QString failed = m_sandbox.root() + QStringLiteral("/install-failed");
    QFile::remove(failed);
    ZvApkInstall install = m_fixture.prepare(QByteArray());
    const QByteArray child = "while [ ! -e " + failed.toUtf8() + " ]; do " + hostTool("sleep") + "0.05; done; echo late > "
            + install.target.toUtf8() + "/late-file";
    ZvApkFixture::writeFile(install.package,
                            package(QStringLiteral("new"), {2, 0, 0}, preinstFails ? QByteArray() : "exit 1\n",
                                    "(" + child + ") </dev/null >/dev/null 2>&1 &\nexit " + (preinstFails ? "1" : "0")
                                            + "\n"));
    writeTree(install.target, QStringLiteral("old"), 3);
    const QMap<QString, QString> oldShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.config, OldConfig);

    ZvApkBuild build;
    StdCapture err(2);
    ZvApkFixture::run(build, install, m_fixture.publicKey());
    QVERIFY(!install.result);
    QVERIFY(!build.rollbackFailed);
    ZvApkFixture::writeFile(failed, "");

    // Past the moment the child would have written.
    QTest::qWait(2000);
    QCOMPARE(ZvApkFixture::shapeOf(install.target), oldShape);
    QVERIFY(!QFileInfo::exists(journal(install)));
}

// When the look for the install's programs cannot be made in full (no
// descriptor, no memory) or a holder refuses the signal, a program of the
// install may still run: nothing is put back, the backup and the state stay,
// and the next start, which can look, ends the program and restores the
// tree. The pre-install script leaves a child that writes into the tree once
// the test has seen all this through. The installer is either killed during
// its post-install script and the first recovery cannot look, or fails by
// itself and cannot end its programs.
void ZvApkCrashTest::programsNotSeenToEndKeepTheBackup_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("failingScript"); // empty: the installer is killed
    QTest::addColumn<QString>("reason");
    QTest::newRow("/proc cannot be opened") << "proc" << QString()
                                            << "its programs do not end: cannot open /proc: Too many open files";
    QTest::newRow("a process folder cannot be opened")
            << "process-folder" << QString() << "its programs do not end: cannot open /proc/\\d+: Too many open files";
    QTest::newRow("an environment cannot be opened")
            << "environment" << QString()
            << "its programs do not end: cannot read an environment in /proc: Cannot allocate memory";
    QTest::newRow("the signal is refused") << "signal" << QString() << "\\d+ of its programs do not end";
    QTest::newRow("a failing pre-install script's programs refuse the signal")
            << "signal" << "preinst" << "Unexpected error: the install's programs do not end";
    QTest::newRow("a failing post-install script's programs refuse the signal")
            << "signal" << "postinst" << "Unexpected error: the install's programs do not end";
}

void ZvApkCrashTest::programsNotSeenToEndKeepTheBackup()
{
    QFETCH(QString, refused);
    QFETCH(QString, failingScript);
    QFETCH(QString, reason);

    const QString started = m_sandbox.root() + QStringLiteral("/postinst-started");
    const QString settled = m_sandbox.root() + QStringLiteral("/settled");
    QFile::remove(started);
    QFile::remove(settled);
    ZvApkInstall install = m_fixture.prepare(QByteArray());
    const QByteArray child = "while [ ! -e " + settled.toUtf8() + " ]; do " + hostTool("sleep") + "0.05; done; echo late > "
            + install.target.toUtf8() + "/late-file";
    const QByteArray preinst = "(" + child + ") </dev/null >/dev/null 2>&1 &\n"
            + (failingScript == QLatin1String("preinst") ? "exit 1\n" : "");
    const QByteArray postinst = failingScript.isEmpty() ? hostTool("touch") + started.toUtf8() + "\n" + hostTool("sleep") + "60\n"
                                                        : QByteArray("exit 1\n");
    ZvApkFixture::writeFile(install.package, package(QStringLiteral("new"), {2, 0, 0}, postinst, preinst));
    writeTree(install.target, QStringLiteral("old"), 3);
    const QMap<QString, QString> oldShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.config, OldConfig);

    const QStringList refusal{QStringLiteral("--refuse"), refused};
    QByteArrayList said;
    if (failingScript.isEmpty()) {
        const ZvApkChild::Result killed = ZvApkChild::killOnceExists(install, m_fixture.publicKey(), started);
        QVERIFY2(killed.killed, killed.lines.join('\n').constData());
        const ZvApkChild::Result start = ZvApkChild::run(ZvApkChild::program(), refusal + ZvApkChild::recoverArgs(install));
        QCOMPARE(start.exitCode, 1);
        said = start.lines;
        const QRegularExpression line(QRegularExpression::anchoredPattern(
                "Recovery of an interrupted app install failed: " + reason + "; the backup is kept in "
                + QRegularExpression::escape(install.backup + QStringLiteral(", the install state in ") + journal(install))));
        QVERIFY2(said.size() == 1 && line.match(QString::fromUtf8(said.first())).hasMatch(), said.join('\n').constData());
    } else {
        const ZvApkChild::Result run = ZvApkChild::run(
                ZvApkChild::program(), refusal + ZvApkChild::installArgs(install, m_fixture.publicKey()));
        QCOMPARE(run.exitCode, 1);
        said = run.lines;
        QVERIFY2(said.size() >= 2 && said.last() == "rollback failed"
                         && said.at(said.size() - 2) == "report 0 -1 " + reason.toUtf8() + "\\n",
                 said.join('\n').constData());
    }
    // Nothing was put back: the state and the complete backup wait for the
    // next start.
    QVERIFY2(ZvApkFixture::readFile(journal(install)).startsWith("replace\nprograms "), said.join('\n').constData());
    QCOMPARE(ZvApkFixture::shapeOf(install.backup), oldShape);

    const ZvApkChild::Result next = ZvApkChild::run(ZvApkChild::program(), ZvApkChild::recoverArgs(install));
    QCOMPARE(next.exitCode, 0);
    QVERIFY2(next.lines.size() == 1 && next.lines.first().startsWith("Interrupted app install rolled back: ")
                     && next.lines.first().contains(" of its programs that were still running"),
             next.lines.join('\n').constData());
    QCOMPARE(ZvApkFixture::shapeOf(install.target), oldShape);
    QCOMPARE(ZvApkFixture::readFile(install.config), OldConfig);
    ZvApkFixture::writeFile(settled, "");

    // Past the moment the pre-install script's child would have written.
    QTest::qWait(2000);
    QCOMPARE(ZvApkFixture::shapeOf(install.target), oldShape);
    QVERIFY(!QFileInfo::exists(journal(install)));
}

// An id that a program of the install had is handed, in the same boot, to an
// unrelated program whose first process ends while its child runs on in the
// group of that id. The install is then killed and recovered; the unrelated
// child must live on. A private PID namespace makes the id come round.
void ZvApkCrashTest::unrelatedProgramInAReusedGroupLivesOn()
{
    const QString dir = m_sandbox.root() + QStringLiteral("/reused");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    ZvApkInstall install = m_fixture.prepare(QByteArray());
    ZvApkFixture::writeFile(install.package,
                            package(QStringLiteral("new"), {2, 0, 0}, QByteArray(),
                                    "echo $$ > " + dir.toUtf8() + "/preinst-id\n"));
    writeTree(install.target, QStringLiteral("old"), 30);
    const QMap<QString, QString> oldShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.config, OldConfig);

    // Inside the namespace: install until the copy of the new tree (the
    // pre-install script has ended), hand its id to the unrelated program,
    // kill the installer, recover, and say whether the unrelated child lives.
    const QString script = dir + QStringLiteral("/run.sh");
    ZvApkFixture::writeFile(script, R"sh(cd "$1"; shift
"$@" > install.out &
installer=$!
until grep -qx paused install.out; do
    kill -0 $installer 2>/dev/null || { echo "install ended early"; cat install.out; exit 1; }
    sleep 0.05
done
echo $(($(cat preinst-id) - 1)) > /proc/sys/kernel/ns_last_pid
setsid /bin/sh -c 'sleep 600 & echo $! > unrelated' &
until [ -s unrelated ]; do sleep 0.05; done
echo "preinst $(cat preinst-id) unrelated-group $(cut -d' ' -f5 /proc/$(cat unrelated)/stat)"
{ kill -9 $installer; wait $installer; } 2>/dev/null
)sh" + ZvApkChild::program().toUtf8() + R"sh( recover "$TEMP" "$TARGET" "$BACKUP" "$CONFIG"
# A killed child stays a zombie of this shell until it is reaped.
case "$(cut -d' ' -f3 /proc/$(cat unrelated)/stat 2>/dev/null)" in
    ""|Z) echo "unrelated ended" ;;
    *) echo "unrelated alive" ;;
esac
)sh");
    QProcess namespaced;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), Sandbox::hostPath());
    environment.insert(QStringLiteral("TEMP"), install.temp);
    environment.insert(QStringLiteral("TARGET"), install.target);
    environment.insert(QStringLiteral("BACKUP"), install.backup);
    environment.insert(QStringLiteral("CONFIG"), install.config);
    namespaced.setProcessEnvironment(environment);
    namespaced.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    namespaced.start(Sandbox::hostTool(QStringLiteral("unshare")),
                     QStringList{"-fp", "--mount-proc", "/bin/bash", script, dir}
                             + QStringList{ZvApkChild::program()}
                             + ZvApkChild::installArgs(install, m_fixture.publicKey(), 60));
    QVERIFY(namespaced.waitForFinished(120000));
    const QByteArrayList lines = namespaced.readAllStandardOutput().trimmed().split('\n');
    QVERIFY2(lines.size() == 3, lines.join('\n').constData());

    const QByteArrayList ids = lines.at(0).split(' ');
    QVERIFY2(ids.size() == 4 && ids.at(1) == ids.at(3), lines.at(0).constData()); // the id came round
    QVERIFY2(lines.at(1).startsWith("Interrupted app install rolled back: "), lines.at(1).constData());
    QCOMPARE(lines.at(2), QByteArray("unrelated alive"));
    QCOMPARE(ZvApkFixture::shapeOf(install.target), oldShape);
}

// A state that this installer never writes (damaged, or written by a later
// version) may stand for any install: the recovery keeps the backup and the
// state, says what it found, and every install refuses until it is resolved.
void ZvApkCrashTest::unknownStateKeepsTheBackup_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("a later version's state") << QByteArray("verify\n") << QByteArray("verify\\n");
    QTest::newRow("cut short") << QByteArray("repl") << QByteArray("repl");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("programs line of another form") << QByteArray("replace\nprograms 4242 1234 1c2d\n")
                                                   << QByteArray("replace\\nprograms 4242 1234 1c2d\\n");
    QTest::newRow("programs with a phase that runs none")
            << QByteArray("backup\nprograms 0123456789abcdef0123456789abcdef\n")
            << QByteArray("backup\\nprograms 0123456789abcdef0123456789abcdef\\n");
    QTest::newRow("binary") << QByteArray("\x01\x02replace\n", 10) << QByteArray("??replace\\n");
}

void ZvApkCrashTest::unknownStateKeepsTheBackup()
{
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, shown);

    ZvApkInstall install = m_fixture.prepare(package(QStringLiteral("next"), {1, 5, 0}));
    writeTree(install.target, QStringLiteral("mixed"), 2);
    writeTree(install.backup, QStringLiteral("old"), 2);
    const QMap<QString, QString> backupShape = ZvApkFixture::shapeOf(install.backup);
    const QMap<QString, QString> targetShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.config, OldConfig);
    ZvApkFixture::writeFile(journal(install), state);

    const QByteArray expected = "Recovery of an interrupted app install failed: unknown install state \"" + shown
            + "\"; the backup is kept in " + install.backup.toUtf8() + ", the install state in "
            + journal(install).toUtf8();
    const ZvApkChild::Result start = ZvApkChild::run(ZvApkChild::program(), ZvApkChild::recoverArgs(install));
    QCOMPARE(start.exitCode, 1);
    QCOMPARE(start.lines, QByteArrayList{expected});

    ZvApkBuild build;
    StdCapture err(2);
    ZvApkFixture::run(build, install, m_fixture.publicKey());
    QVERIFY(!install.result);
    QVERIFY(build.rollbackFailed);
    QCOMPARE(install.reports.last().msg, (expected + "\n").toStdString());

    QCOMPARE(ZvApkFixture::shapeOf(install.backup), backupShape);
    QCOMPARE(ZvApkFixture::shapeOf(install.target), targetShape);
    QCOMPARE(ZvApkFixture::readFile(journal(install)), state);
    QCOMPARE(ZvApkFixture::readFile(install.config), OldConfig);
}

// The token by which the recovery finds the install's programs must be on
// the disk before the first program runs; when it cannot be recorded, tar
// never runs and the install fails with the reason.
void ZvApkCrashTest::noProgramRunsBeforeItsTokenIsOnRecord()
{
    ZvApkInstall install = m_fixture.prepare(package(QStringLiteral("new"), {2, 0, 0}));
    writeTree(install.target, QStringLiteral("old"), 3);
    const QMap<QString, QString> oldShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.config, OldConfig);
    m_sandbox.clearCalls();

    // Once the backup is complete, the state's temporary file becomes a
    // folder that cannot be replaced.
    const QString blocker = journal(install) + QStringLiteral(".tmp");
    ZvApkBuild build;
    StdCapture err(2);
    install.result = build.upgrade(
            install.str(install.package), m_fixture.publicKey().toStdString(), install.str(install.temp),
            install.str(install.target), install.str(install.backup), install.str(install.config),
            [&](float pct, int code, const std::string &msg, bool busy) {
                install.reports.append(ZvApkReport{pct, code, msg, busy});
                if (pct >= 40 && !QFileInfo::exists(blocker))
                    ZvApkFixture::writeFile(blocker + QStringLiteral("/in-the-way"), "");
            },
            [] { return 50; });

    QVERIFY(!install.result);
    const std::string &reason = install.reports.last().msg;
    QVERIFY2(reason.find("Unexpected error: ") == 0 && reason.find("cannot record the install state") != std::string::npos,
             reason.c_str());
    QVERIFY(m_sandbox.calls(QStringLiteral("taskset")).isEmpty());
    QCOMPARE(ZvApkFixture::shapeOf(install.target), oldShape);
    QCOMPARE(ZvApkFixture::readFile(journal(install)), QByteArray("backup\n"));

    // The next start finds the install still making its backup.
    QDir(blocker).removeRecursively();
    const ZvApkChild::Result start = ZvApkChild::run(ZvApkChild::program(), ZvApkChild::recoverArgs(install));
    QCOMPARE(start.exitCode, 0);
    QCOMPARE(ZvApkFixture::shapeOf(install.target), oldShape);
    QVERIFY(!QFileInfo::exists(journal(install)));
}

// A power loss keeps only what reached the disk. The installer's calls,
// traced, show that the backup is on the disk before the state says
// "replace" and the installed tree is touched, and that the new tree, or
// the restored old one, and whatever the post-install script wrote are on
// the disk before the state says "commit" or goes away.
void ZvApkCrashTest::diskIsWrittenBeforeEachStep_data()
{
    QTest::addColumn<bool>("postinstSucceeds");
    QTest::newRow("installed") << true;
    QTest::newRow("post-install script fails: rolled back") << false;
}

void ZvApkCrashTest::diskIsWrittenBeforeEachStep()
{
    QFETCH(bool, postinstSucceeds);
    const QString outside = m_sandbox.root() + QStringLiteral("/written-by-postinst");
    ZvApkInstall install = m_fixture.prepare(QByteArray());
    ZvApkFixture::writeFile(install.package,
                            package(QStringLiteral("new"), {2, 0, 0},
                                    "echo new > " + install.target.toUtf8() + "/from-postinst\necho x > "
                                            + outside.toUtf8() + "\nexit " + (postinstSucceeds ? "0" : "1") + "\n"));
    writeTree(install.target, QStringLiteral("old"), 3);
    ZvApkFixture::writeFile(install.config, OldConfig);

    const QString log = install.dir + QStringLiteral("/strace.log");
    const ZvApkChild::Result run = ZvApkChild::run(
            Sandbox::hostTool(QStringLiteral("strace")),
            QStringList{"-f", "-qq", "-y", "-s", "16", "-o", log, "-e",
                        "trace=openat,write,copy_file_range,sendfile,ftruncate,fchmod,fchmodat,chmod,mkdir,mkdirat,"
                        "symlink,symlinkat,unlink,unlinkat,rmdir,rename,renameat,renameat2,syncfs,sync,fsync",
                        ZvApkChild::program()}
                    + ZvApkChild::installArgs(install, m_fixture.publicKey()));
    QCOMPARE(run.exitCode, postinstSucceeds ? 0 : 1);
    const TracedInstall trace(QString::fromUtf8(ZvApkFixture::readFile(log)).split(QLatin1Char('\n')));

    const int replace = trace.first(TracedInstall::stateWritten(install.backup, "replace"));
    const int backupSynced = trace.first(TracedInstall::syncOf(install.backup));
    QVERIFY(replace > 0 && backupSynced > 0);
    QVERIFY(trace.last(TracedInstall::changesBelow(install.backup), replace) < backupSynced);
    QVERIFY(backupSynced < replace);
    const int targetTouched = trace.first(TracedInstall::changesBelow(install.target));
    QVERIFY2(replace < targetTouched, trace.at(targetTouched));

    // The step after which a power loss must find the tree complete.
    const int settled = postinstSucceeds
            ? trace.first(TracedInstall::stateWritten(install.backup, "commit"))
            : trace.first(TracedInstall::contains("unlink(\"" + install.backup + ".state\")"));
    QVERIFY(settled > replace);
    const int lastTreeChange = trace.last(TracedInstall::changesBelow(install.target), settled);
    const int treeSynced = trace.last(TracedInstall::syncOf(install.target), settled);
    QVERIFY2(lastTreeChange < treeSynced, trace.at(lastTreeChange));
    if (postinstSucceeds) {
        const int outsideWritten = trace.last(TracedInstall::contains(outside), settled);
        QVERIFY(outsideWritten > 0 && outsideWritten < trace.last(TracedInstall::contains(" sync()"), settled));
        const QString prepared = install.config + QStringLiteral(".new\"");
        const int versionRenamed = trace.first([&prepared](const QString &line) {
            return line.contains(QLatin1String(" rename")) && line.contains(prepared);
        });
        QVERIFY2(settled < versionRenamed, trace.at(versionRenamed));
    }
}

ZV_SANDBOXED_TEST_MAIN(ZvApkCrashTest, QCoreApplication)
#include "tst_zvapkcrash.moc"
