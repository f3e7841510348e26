// The package installer end to end: report sequences, progress mapping,
// script failures, rollback and the version file.
#include "sandbox.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// One expected report, or with `rangeEnd` set, a run of plain progress reports
// (code 0, no message) rising from `pct` and ending exactly at `rangeEnd`.
struct Expect
{
    float pct;
    int code;
    std::string msg;
    bool busy = false;
    float rangeEnd = -1;
};

// Makes a range entry; the code, message and busy fields it sets are not read for ranges, since
// mismatch requires each report in the run to be plain on its own.
Expect range(float from, float to)
{
    return Expect{from, 0, std::string(), false, to};
}

// Formats a report as a tuple string, so QCOMPARE of two describe() results prints both sides when
// they differ.
QString describe(const ZvApkReport &r)
{
    return QStringLiteral("(%1, %2, \"%3\", %4)").arg(r.pct).arg(r.code).arg(QString::fromStdString(r.msg)).arg(r.busy);
}

// Empty when the reports match; otherwise where they first differ.
QString mismatch(const QList<ZvApkReport> &reports, const QList<Expect> &expected)
{
    // `at` walks the reports once, in order: each plain entry consumes one report, each range
    // entry consumes a run of one or more.
    int at = 0;
    for (const Expect &e : expected) {
        if (e.rangeEnd >= 0) {
            float last = e.pct;
            int count = 0;
            // A report joins the run only if it is plain and lies between the last accepted
            // percent and rangeEnd. The run stops once rangeEnd is reached, so a following plain
            // report at the same or a higher percent is left for the next entry. For example, with
            // range(52, 95) followed by {96, 0, ""}, the loop takes 52.x … 95 and leaves 96.
            while (at < reports.size() && reports[at].code == 0 && reports[at].msg.empty() && !reports[at].busy
                   && reports[at].pct >= last && reports[at].pct <= e.rangeEnd && last != e.rangeEnd) {
                last = reports[at++].pct;
                ++count;
            }
            // A range needs at least one report and must finish exactly at rangeEnd. A run that
            // stops early, for example at 90 when the next report is busy, fails here.
            if (count == 0 || !qFuzzyCompare(last, e.rangeEnd))
                return QStringLiteral("range %1..%2 ended at %3 before report %4").arg(e.pct).arg(e.rangeEnd).arg(last).arg(at);
            continue;
        }
        if (at >= reports.size())
            return QStringLiteral("missing report %1 (pct %2, \"%3\")").arg(at).arg(e.pct).arg(QString::fromStdString(e.msg));
        const ZvApkReport &r = reports[at];
        // qFuzzyCompare cannot compare against 0.0, so both sides are shifted by 1; otherwise the
        // first report at 0 % in headOfInstall would never match.
        if (!qFuzzyCompare(r.pct + 1, e.pct + 1) || r.code != e.code || r.msg != e.msg || r.busy != e.busy)
            return QStringLiteral("report %1 is %2, expected (%3, %4, \"%5\", %6)")
                    .arg(at).arg(describe(r)).arg(e.pct).arg(e.code).arg(QString::fromStdString(e.msg)).arg(e.busy);
        ++at;
    }
    // Reports left over after the last expectation also count as a mismatch, so each expected list
    // must describe a run completely.
    if (at != reports.size())
        return QStringLiteral("unexpected report %1: %2").arg(at).arg(describe(reports[at]));
    return QString();
}

// The installed tree. only-in-old.txt is absent from NewTree, so an exact map comparison of the
// target shows that the old tree was replaced rather than overlaid.
const QList<QPair<QString, QByteArray>> OldTree = {
        {QStringLiteral("bin/printer"), QByteArray("old program\n")},
        {QStringLiteral("data/settings.json"), QByteArray("{\"old\": true}\n")},
        {QStringLiteral("only-in-old.txt"), QByteArray("gone after the update\n")},
};
// The new tree. data/big.bin is 3 * 1024 * 1024 + 17 = 3145745 bytes.
const QList<QPair<QString, QByteArray>> NewTree = {
        {QStringLiteral("bin/printer"), QByteArray("new program\n")},
        {QStringLiteral("data/settings.json"), QByteArray("{\"new\": true}\n")},
        {QStringLiteral("data/big.bin"), QByteArray(3 * 1024 * 1024 + 17, 'x')},
};

// Turns a tree list into a map, so it can be compared with treeOf() regardless of order.
QMap<QString, QByteArray> asMap(const QList<QPair<QString, QByteArray>> &tree)
{
    QMap<QString, QByteArray> map;
    for (const auto &[name, content] : tree)
        map.insert(name, content);
    return map;
}

// These are the ten reports every run starts with. `installed` is the version read from the config
// file, "0.0.0" when none is installed. Entries 8 and 9 are the two version lines that
// olderPackage checks by index.
QList<Expect> headOfInstall(const std::string &installed)
{
    return {{0, 0, ""}, {1, 0, ""}, {2, 0, ""}, {3, 0, ""}, {4, 0, ""}, {5, 0, ""}, {6, 0, ""},
            {10, 0, ""}, {10, 0, "New version: 1.4.0\n"}, {10, 0, "current version: " + installed + "\n"}};
}

} // namespace

class ZvApkUpgradeTest : public QObject
{
    Q_OBJECT
public:
    explicit ZvApkUpgradeTest(Sandbox &sandbox)
        : m_sandbox(sandbox), m_fixture(sandbox.root() + QStringLiteral("/zvapk"))
    {
    }

private slots:
    void initTestCase();
    void installWithoutScripts();
    void installWithBothScripts();
    void copyRangeFollowsDisplay_data();
    void copyRangeFollowsDisplay();
    void scriptCannotBeSaved_data();
    void scriptCannotBeSaved();
    void preinstFailureLeavesTargetUntouched();
    void postinstFailureRollsBack();
    void firstInstallWithoutBackup();
    void treeShapeSurvives_data();
    void treeShapeSurvives();
    void scriptNamedLinkInArchive();
    void failedRollbackKeepsBackup();
    void olderPackage_data();
    void olderPackage();
    void unpackFailureCleansUp();

private:
    // Rebuilds tree-src from scratch on each call, so files from an earlier test never reach the
    // tar. An empty script stays a null QByteArray, meaning the package has no such script. The
    // default version 1.4.0 matches the "New version: 1.4.0" line in headOfInstall.
    QByteArray package(const QList<QPair<QString, QByteArray>> &tree, const QByteArray &preinst = QByteArray(),
                       const QByteArray &postinst = QByteArray(), ZvApkVersion version = {1, 4, 0}) const
    {
        const QString folder = m_sandbox.root() + QStringLiteral("/tree-src");
        QDir(folder).removeRecursively();
        ZvApkFixture::writeTree(folder, tree);
        ZvApkParts parts;
        parts.version = version;
        parts.tar = ZvApkFixture::tarOf(folder);
        parts.preinst = preinst.isEmpty() ? QByteArray() : preinst.toBase64();
        parts.postinst = postinst.isEmpty() ? QByteArray() : postinst.toBase64();
        return m_fixture.assemble(parts);
    }
    // An installed application at version 1.0.0 with a config that has more than the version.
    ZvApkInstall installed(const QByteArray &pkg)
    {
        // The config gets a comment, a spaced "key = kept" and an extra section. configAt shows
        // what a successful install saves from it: no comment, a trimmed key, and a blank line
        // after each section.
        ZvApkInstall install = m_fixture.prepare(pkg);
        ZvApkFixture::writeTree(install.target, OldTree);
        ZvApkFixture::writeFile(install.config, "# installed\n[Version]\nmajor=1\nminor=0\npatch=0\n[other]\nkey = kept\n");
        return install;
    }
    // This is the config text expected after a successful install over installed(), with the
    // version replaced by the given numbers.
    static QByteArray configAt(const QByteArray &major, const QByteArray &minor, const QByteArray &patch)
    {
        return "[Version]\nmajor=" + major + "\nminor=" + minor + "\npatch=" + patch + "\n\n[other]\nkey=kept\n\n";
    }

    // Held by reference: the sandbox must outlive the test object.
    Sandbox &m_sandbox;
    ZvApkFixture m_fixture;
};

void ZvApkUpgradeTest::initTestCase()
{
    // Every other test depends on the fixture having been set up.
    QVERIFY(m_fixture.isValid());
}

void ZvApkUpgradeTest::installWithoutScripts()
{
    ZvApkInstall install = installed(package(NewTree));
    // This lets the taskset check below see only the calls made by this run.
    m_sandbox.clearCalls();
    ZvApkBuild build;
    StdCapture out;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), 50);
    const QByteArray printed = out.text();

    QList<Expect> expected = headOfInstall("1.0.0");
    // Trace with a starting display of 50: the backup runs 10..40, unpacking is busy at 41,
    // "unpack ok" comes at 50 + 1 = 51, and the copy is announced at 52 and runs 52..95. The run
    // then reports 96 and ends at 100.
    expected << Expect{10, 0, ""} << range(10, 40)
             << Expect{41, 0, "Unpack data, Please wait for a minute ...", true}
             << Expect{51, 0, "unpack ok!\n"} << Expect{52, 0, ""} << Expect{52, 0, "copy new app to target dir\n"}
             << range(52, 95) << Expect{96, 0, ""} << Expect{100, 0, ""};
    QCOMPARE(mismatch(install.reports, expected), QString());
    QVERIFY(install.result);

    // The target equals NewTree exactly, so only-in-old.txt is gone. The backup holds the whole
    // old tree, and the config now says 1.4.0.
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(NewTree));
    QCOMPARE(ZvApkFixture::treeOf(install.backup), asMap(OldTree));
    QVERIFY(!QFileInfo::exists(install.temp));
    QCOMPARE(ZvApkFixture::readFile(install.config), configAt("1", "4", "0"));

    // tar is started pinned to core 5, on the payload in the temporary folder.
    const QList<Sandbox::Call> calls = m_sandbox.calls(QStringLiteral("taskset"));
    // Exactly one taskset call is expected.
    QCOMPARE(calls.size(), 1);
    const QString tar = install.temp + QStringLiteral("/app.tar");
    QCOMPARE(calls.first().args, (QStringList{"-c", "5", "tar", "-xf", tar, "-C", install.temp}));

    // QVERIFY2 prints the captured standard output if the banner is not found.
    QVERIFY2(printed.contains("Package verified ✅\nVersion: 1.4.0\nBuild: 20260307090503\nApp.tar size: "), printed);
    QVERIFY(printed.contains("Old version backed up to " + install.backup.toUtf8() + "\n"));
    QVERIFY(printed.contains("New version unpacked to " + install.temp.toUtf8() + "\n"));
    QVERIFY(printed.endsWith("Upgrade completed successfully ✅\n"));
}

void ZvApkUpgradeTest::installWithBothScripts()
{
    const QString marks = m_sandbox.root() + QStringLiteral("/marks");
    QDir(marks).removeRecursively();
    QDir().mkpath(marks);
    // The pre-install script touches marks/pre, and the post-install script prints "post last"
    // only if that file exists. The final 100 % report therefore shows that preinst ran before
    // postinst.
    const QByteArray pre = "echo pre one\necho pre last\n: > " + marks.toUtf8() + "/pre\n";
    // The new tree is in place when the post-install script runs.
    const QByteArray post = "echo post one\n[ -f " + marks.toUtf8()
            + "/pre ] && echo post last\n";
    ZvApkInstall install = installed(package(NewTree, pre, post));
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), 60);

    QList<Expect> expected = headOfInstall("1.0.0");
    // Trace with 60: "unpack ok" and both save and exec lines come at 61. Each script prints two
    // lines, but only the last one appears, as "pre last" at 62 and "post last" at 100. There is
    // no plain 62 report before the copy line here.
    expected << Expect{10, 0, ""} << range(10, 40)
             << Expect{41, 0, "Unpack data, Please wait for a minute ...", true} << Expect{61, 0, "unpack ok!\n"}
             << Expect{61, 0, "save preinst.sh \n"} << Expect{61, 0, "save postinst.sh \n"}
             << Expect{61, 0, "exec preinst.sh \n"} << Expect{62, 0, "pre last\n"}
             << Expect{62, 0, "copy new app to target dir\n"} << range(62, 95) << Expect{96, 0, ""}
             << Expect{96, 0, "exec postinst.sh \n"} << Expect{100, 0, "post last\n"};
    QCOMPARE(mismatch(install.reports, expected), QString());
    QVERIFY(install.result);
    // The scripts travelled with the tree but are not left in the target.
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(NewTree));
    QVERIFY(!QFileInfo::exists(install.temp));
}

void ZvApkUpgradeTest::copyRangeFollowsDisplay_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<float>>("copyReports");

    // Two files of equal size: the copy reports 50 % and 100 %.
    QTest::newRow("n=53: 55 + p * 0.4") << 53 << QList<float>{75, 95};
    QTest::newRow("n=0: 2 + p * 0.93") << 0 << QList<float>{48.5f, 95};
    QTest::newRow("n=93: start 95, scale 0") << 93 << QList<float>{95, 95};
    QTest::newRow("n=120: stays at start") << 120 << QList<float>{122, 122};
}

void ZvApkUpgradeTest::copyRangeFollowsDisplay()
{
    QFETCH(int, current);
    QFETCH(QList<float>, copyReports);

    // Nothing is installed, so no backup range appears. Two equal 1000-byte files give copy
    // reports at 50 % and 100 %.
    ZvApkInstall install = m_fixture.prepare(
            package({{QStringLiteral("a"), QByteArray(1000, 'a')}, {QStringLiteral("b"), QByteArray(1000, 'b')}}));
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), current);
    QVERIFY(install.result);

    int copyAt = -1;
    for (int i = 0; i < install.reports.size(); ++i) {
        // The last report carrying the copy message marks where the copy progress begins.
        if (install.reports[i].msg == "copy new app to target dir\n")
            copyAt = i;
    }
    QVERIFY(copyAt > 0);
    QCOMPARE(install.reports[copyAt].pct, float(current + 2));
    QCOMPARE(install.reports[copyAt - 1].pct, float(current + 2));
    // The copy message and the report before it sit at current + 2, and "unpack ok" one report
    // earlier sits at current + 1.
    QCOMPARE(install.reports[copyAt - 2].pct, float(current + 1));
    QList<float> seen;
    // The final two reports, 96 and 100 in the other runs, are excluded, so `seen` holds only the
    // copy progress.
    for (int i = copyAt + 1; i < install.reports.size() - 2; ++i)
        seen << install.reports[i].pct;
    QCOMPARE(seen, copyReports);
    // The run ends at 100 even when the starting display is above it, as with n=120.
    QCOMPARE(install.reports.last().pct, 100.0f);
}

void ZvApkUpgradeTest::scriptCannotBeSaved_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("msg");
    QTest::newRow("preinst") << QStringLiteral("preinst.sh") << QByteArray("save preinst.sh failed!\n");
    QTest::newRow("postinst") << QStringLiteral("postinst.sh") << QByteArray("save postinst.sh failed!\n");
}

void ZvApkUpgradeTest::scriptCannotBeSaved()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, msg);
    // The archive holds a folder where the script is to be saved.
    QList<QPair<QString, QByteArray>> tree = NewTree;
    // A folder named like the script, with a file inside, lies in the archive, so the script
    // cannot be written at that path.
    tree.append({script + QStringLiteral("/in-the-way"), QByteArray("x")});
    ZvApkInstall install = installed(package(tree, "echo pre\n", "echo post\n"));
    const QByteArray oldConfig = ZvApkFixture::readFile(install.config);
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), 50);

    QVERIFY(!install.result);
    // The failure is the last report, at 52 with code -1. The target, the temporary folder and the
    // config show that nothing was installed.
    QCOMPARE(describe(install.reports.last()), describe({52, -1, msg.toStdString(), false}));
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(OldTree));
    QVERIFY(!QFileInfo::exists(install.temp));
    QCOMPARE(ZvApkFixture::readFile(install.config), oldConfig);
}

void ZvApkUpgradeTest::preinstFailureLeavesTargetUntouched()
{
    // The script prints two lines and exits with 2. The failure message below carries only the
    // last line, "disk too small".
    ZvApkInstall install = installed(package(NewTree, "echo checking\necho disk too small\nexit 2\n", "exit 0\n"));
    const QByteArray oldConfig = ZvApkFixture::readFile(install.config);
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), 50);

    QVERIFY(!install.result);
    QCOMPARE(describe(install.reports.last()),
             describe({52, -1, "preinst.sh execution failed!\ndisk too small\n", false}));
    // The exec line is the report directly before the failure.
    QCOMPARE(install.reports.at(install.reports.size() - 2).msg, std::string("exec preinst.sh \n"));
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(OldTree));
    QVERIFY(!QFileInfo::exists(install.temp));
    // The version file names what is installed, not the refused package.
    QCOMPARE(ZvApkFixture::readFile(install.config), oldConfig);
}

void ZvApkUpgradeTest::postinstFailureRollsBack()
{
    // There is no pre-install script. The post-install script prints two lines and exits with 1,
    // after the new tree has been copied.
    ZvApkInstall install = installed(package(NewTree, QByteArray(), "echo migrating\necho database locked\nexit 1\n"));
    const QByteArray oldConfig = ZvApkFixture::readFile(install.config);
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), 50);

    QVERIFY(!install.result);
    // The failure is reported at 96, after the copy. The target then holds OldTree again, so the
    // old tree was restored from the backup.
    QCOMPARE(describe(install.reports.last()),
             describe({96, -1, "postinst.sh execution failed!\ndatabase locked\n", false}));
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(OldTree));
    QVERIFY(!QFileInfo::exists(install.temp));
    QCOMPARE(ZvApkFixture::readFile(install.config), oldConfig);
}

void ZvApkUpgradeTest::firstInstallWithoutBackup()
{
    // prepare() alone leaves no target tree and no config file.
    ZvApkInstall install = m_fixture.prepare(package(NewTree));
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), 45);

    QVERIFY(install.result);
    QList<Expect> expected = headOfInstall("0.0.0");
    // Nothing to back up: no progress between 10 and 41.
    expected << Expect{10, 0, ""} << Expect{41, 0, "Unpack data, Please wait for a minute ...", true}
             << Expect{46, 0, "unpack ok!\n"} << Expect{47, 0, ""} << Expect{47, 0, "copy new app to target dir\n"}
             << range(47, 95) << Expect{96, 0, ""} << Expect{100, 0, ""};
    QCOMPARE(mismatch(install.reports, expected), QString());
    // The backup of "nothing installed" is empty.
    QVERIFY(QFileInfo(install.backup).isDir());
    QVERIFY(QDir(install.backup).isEmpty());
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(NewTree));
    // A fresh config holds only the Version section.
    QCOMPARE(ZvApkFixture::readFile(install.config), QByteArray("[Version]\nmajor=1\nminor=4\npatch=0\n\n"));
    // QFileDevice flags are hex nibbles, so & 0x7777 keeps every group. For the file owner, the
    // User flags equal the Owner flags, so this expects read and write for the owner only.
    QCOMPARE(QFileInfo(install.config).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

void ZvApkUpgradeTest::treeShapeSurvives_data()
{
    QTest::addColumn<QByteArray>("postinst");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("installed") << QByteArray("exit 0\n") << true;
    QTest::newRow("rolled back") << QByteArray("exit 1\n") << false;
}

// Programs keep their execute bits and links stay links (a dangling one
// too), in the backup, in the new tree and after a rollback.
void ZvApkUpgradeTest::treeShapeSurvives()
{
    QFETCH(QByteArray, postinst);
    QFETCH(bool, succeeds);
    // Adds an owner-executable script in bin, a relative link `run` to it, and a dangling absolute
    // link `cache`.
    const auto addShape = [](const QString &folder, const QString &program) {
        ZvApkFixture::writeFile(folder + QStringLiteral("/bin/") + program, "#!/bin/sh\n");
        QFile::setPermissions(folder + QStringLiteral("/bin/") + program,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::link(QStringLiteral("bin/") + program, folder + QStringLiteral("/run"));
        QFile::link(QStringLiteral("/nonexistent/cache"), folder + QStringLiteral("/cache"));
    };
    const QString source = m_sandbox.root() + QStringLiteral("/shape-src");
    QDir(source).removeRecursively();
    ZvApkFixture::writeTree(source, NewTree);
    // The new tree gets new-printer and the installed tree gets old-printer, so shapeOf tells
    // which tree ended up where.
    addShape(source, QStringLiteral("new-printer"));
    ZvApkParts parts;
    parts.version = {1, 4, 0};
    parts.tar = ZvApkFixture::tarOf(source);
    parts.postinst = postinst.toBase64();
    ZvApkInstall install = installed(m_fixture.assemble(parts));
    addShape(install.target, QStringLiteral("old-printer"));
    const QMap<QString, QString> oldShape = ZvApkFixture::shapeOf(install.target);
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey());

    QCOMPARE(install.result, succeeds);
    QCOMPARE(ZvApkFixture::shapeOf(install.backup), oldShape);
    // On success the target has the shape of the packaged source; after a rollback it has the old
    // shape again.
    QCOMPARE(ZvApkFixture::shapeOf(install.target), succeeds ? ZvApkFixture::shapeOf(source) : oldShape);
    // This holds for both rows, so the rollback in the "rolled back" row succeeded.
    QVERIFY(!build.rollbackFailed);
}

// The archive holds a link named like the pre-install script: the script is
// saved as a file of its own, the link's target stays as it was.
void ZvApkUpgradeTest::scriptNamedLinkInArchive()
{
    // A file outside every install folder with mode 0600. The archive's preinst.sh is a link to
    // it.
    const QString outside = m_sandbox.root() + QStringLiteral("/outside/precious");
    ZvApkFixture::writeFile(outside, "not a script\n");
    QVERIFY(QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString source = m_sandbox.root() + QStringLiteral("/link-src");
    QDir(source).removeRecursively();
    ZvApkFixture::writeTree(source, NewTree);
    QVERIFY(QFile::link(outside, source + QStringLiteral("/preinst.sh")));
    ZvApkParts parts;
    parts.version = {1, 4, 0};
    parts.tar = ZvApkFixture::tarOf(source);
    parts.preinst = QByteArray("echo pre ran\n").toBase64();
    ZvApkInstall install = installed(m_fixture.assemble(parts));
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey());

    QVERIFY(install.result);
    QCOMPARE(ZvApkFixture::readFile(outside), QByteArray("not a script\n"));
    // Unchanged content and mode show the script was not written through the link.
    QCOMPARE(QFileInfo(outside).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(NewTree));
}

// The post-install script fails and the backup is gone by then: the rollback
// fails, says so, and leaves the install state for the next start, which
// refuses to install over a tree it could not make whole.
void ZvApkUpgradeTest::failedRollbackKeepsBackup()
{
    // Prepared with an empty package first, because the post-install script needs install.backup,
    // which is known only after prepare(). The real package is written over it afterwards.
    ZvApkInstall install = installed(QByteArray());
    ZvApkFixture::writeFile(install.package,
                            package(NewTree, QByteArray(), "/bin/rm -rf " + install.backup.toUtf8() + "\nexit 1\n"));
    const QByteArray oldConfig = ZvApkFixture::readFile(install.config);
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey());

    QVERIFY(!install.result);
    QVERIFY(build.rollbackFailed);
    const int last = install.reports.size() - 1;
    // The script prints nothing, so the failure message has no output line. A final report at 0 %
    // follows with "Unexpected error: ".
    QCOMPARE(describe(install.reports.at(last - 1)), describe({96, -1, "postinst.sh execution failed!\n", false}));
    QCOMPARE(install.reports.at(last).pct, 0.0f);
    QVERIFY2(QByteArray::fromStdString(install.reports.at(last).msg).startsWith("Unexpected error: "),
             install.reports.at(last).msg.c_str());
    QCOMPARE(ZvApkFixture::readFile(install.config), oldConfig);
    // The state file beside the backup is left behind for the next start.
    QVERIFY(ZvApkFixture::readFile(install.backup + QStringLiteral(".state")).startsWith("replace\n"));

    ZvApkBuild next;
    ZvApkFixture::run(next, install, m_fixture.publicKey());
    QVERIFY(!install.result);
    QVERIFY(next.rollbackFailed);
    // After the second run install.reports holds just two reports, so this start stops at recovery
    // before reaching any install step.
    QCOMPARE(install.reports.size(), 2);
    QVERIFY2(QByteArray::fromStdString(install.reports.last().msg)
                     .startsWith("Recovery of an interrupted app install failed: "),
             install.reports.last().msg.c_str());
    // Left as the failed install left it, for the technician.
    QCOMPARE(ZvApkFixture::readFile(install.target + QStringLiteral("/bin/printer")), QByteArray("new program\n"));
}

void ZvApkUpgradeTest::olderPackage_data()
{
    QTest::addColumn<bool>("ignoreVersion");
    QTest::newRow("refused") << false;
    QTest::newRow("ignore_version marker") << true;
}

void ZvApkUpgradeTest::olderPackage()
{
    QFETCH(bool, ignoreVersion);
    // The package is 1.2.3 and the installed version is 1.10.0. Compared as numbers, 10 > 2, so
    // the package is older.
    ZvApkInstall install = m_fixture.prepare(package(NewTree, QByteArray(), QByteArray(), {1, 2, 3}));
    ZvApkFixture::writeTree(install.target, OldTree);
    const QByteArray oldConfig = "[Version]\nmajor=1\nminor=10\npatch=0\n";
    ZvApkFixture::writeFile(install.config, oldConfig);
    ZvApkBuild build;
    build.ignoreVersion = ignoreVersion;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), 50);

    QCOMPARE(install.reports.at(8).msg, std::string("New version: 1.2.3\n"));
    QCOMPARE(install.reports.at(9).msg, std::string("current version: 1.10.0\n"));
    if (ignoreVersion) {
        QVERIFY(install.result);
        QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(NewTree));
        QCOMPARE(ZvApkFixture::readFile(install.config), QByteArray("[Version]\nmajor=1\nminor=2\npatch=3\n\n"));
        return;
    }
    QVERIFY(!install.result);
    // There are 11 reports: the ten of headOfInstall plus the refusal at 10.
    QCOMPARE(install.reports.size(), 11);
    QCOMPARE(describe(install.reports.last()),
             describe({10, -1, "new version < old version ,exec upgrade failed!\n", false}));
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(OldTree));
    QCOMPARE(ZvApkFixture::readFile(install.config), oldConfig);
    QVERIFY(!QFileInfo::exists(install.backup));
    // A refused run makes no backup and leaves the unpacked payload app.tar in the temporary
    // folder.
    QVERIFY(QFileInfo::exists(install.temp + QStringLiteral("/app.tar")));
}

void ZvApkUpgradeTest::unpackFailureCleansUp()
{
    ZvApkParts parts;
    parts.version = {1, 4, 0};
    // 4096 bytes of 0x7f pass the signature check but fail to extract.
    parts.tar = QByteArray(4096, '\x7f'); // signed, but not a tar archive
    ZvApkInstall install = installed(m_fixture.assemble(parts));
    const QByteArray oldConfig = ZvApkFixture::readFile(install.config);
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey(), 50);

    QVERIFY(!install.result);
    const int last = install.reports.size() - 1;
    QCOMPARE(describe(install.reports.at(last - 1)),
             describe({41, 0, "Unpack data, Please wait for a minute ...", true}));
    // The busy unpack report is followed by the failure at 45 with code -1. The temporary folder
    // is removed and the old install stays.
    QCOMPARE(describe(install.reports.at(last)), describe({45, -1, "Failed to unpack new version!\n", false}));
    QVERIFY(!QFileInfo::exists(install.temp));
    QCOMPARE(ZvApkFixture::treeOf(install.target), asMap(OldTree));
    QCOMPARE(ZvApkFixture::readFile(install.config), oldConfig);
}

ZV_SANDBOXED_TEST_MAIN(ZvApkUpgradeTest, QCoreApplication)
#include "tst_zvapkupgrade.moc"
