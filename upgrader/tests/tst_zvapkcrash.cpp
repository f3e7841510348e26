// Installs killed at chosen points, and what the next start (the recovery
// the upgrader runs before it takes a request) or the next install leaves:
// always a complete tree with the version file that belongs to it.
#include "sandbox.h"
#include "zvapkchild.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFile>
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
    void diskIsWrittenBeforeEachStep_data();
    void diskIsWrittenBeforeEachStep();

private:
    QByteArray package(const QString &prefix, ZvApkVersion version, const QByteArray &postinst = QByteArray())
    {
        const QString folder = m_sandbox.root() + QStringLiteral("/src-") + prefix;
        writeTree(folder, prefix, 30);
        ZvApkParts parts;
        parts.version = version;
        parts.tar = ZvApkFixture::tarOf(folder);
        parts.postinst = postinst.toBase64();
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
// that program lives on, made slow here: it goes on writing for seconds. The
// recovery, at the next start or before the next install, ends it before it
// puts the tree right, so nothing of the aborted package turns up later.
void ZvApkCrashTest::programsOfAKilledInstallAreEnded_data()
{
    QTest::addColumn<QString>("slowProgram");
    QTest::addColumn<bool>("recoverAtStart");
    QTest::newRow("post-install script, then the start") << "postinst" << true;
    QTest::newRow("tar, then the next install at once") << "tar" << false;
}

void ZvApkCrashTest::programsOfAKilledInstallAreEnded()
{
    QFETCH(QString, slowProgram);
    QFETCH(bool, recoverAtStart);

    const QString started = m_sandbox.root() + QStringLiteral("/slow-program-started");
    const QString slowOnce = m_sandbox.root() + QStringLiteral("/slow-once");
    QFile::remove(started);
    ZvApkInstall install;
    if (slowProgram == QLatin1String("postinst")) {
        install = m_fixture.prepare(QByteArray());
        ZvApkFixture::writeFile(install.package,
                                package(QStringLiteral("new"), {2, 0, 0},
                                        hostTool("touch") + started.toUtf8() + "\n" + hostTool("sleep") + "2\necho late > "
                                                + install.target.toUtf8() + "/late-file\n"));
    } else {
        install = m_fixture.prepare(package(QStringLiteral("new"), {2, 0, 0}));
        // The first unpack goes on writing into the temporary folder, by its
        // name, for five seconds after tar; later unpacks are plain tar.
        m_sandbox.setToolScript(QStringLiteral("taskset"),
                                "shift 2\nif rm " + slowOnce.toUtf8() + " 2>/dev/null; then\n"
                                "  touch " + started.toUtf8() + "; \"$@\"; dir=\"${@: -1}\"\n"
                                "  for i in $(seq 50); do mkdir -p \"$dir/aborted\" && : > \"$dir/aborted/$i\"; sleep 0.1; done\n"
                                "fi\n\"$@\"\nexit $?\n");
        ZvApkFixture::writeFile(slowOnce, "");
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

    // Past the moment the slow program would have written.
    QTest::qWait(3000);
    QCOMPARE(ZvApkFixture::shapeOf(install.target), expected);
    QVERIFY(!QFileInfo::exists(install.temp));
    QVERIFY(!QFileInfo::exists(journal(install)));
    m_sandbox.setToolScript(QStringLiteral("taskset"), "shift 2\n\"$@\"\nexit $?\n");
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
