// Installs where one of the installer's folders is a file system of its own
// (a tmpfs in a private mount namespace, so nothing reaches the host's mount
// table): a target that is a mount point, full disks, a read-only folder.
#include "sandbox.h"
#include "zvapkchild.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <unistd.h>

namespace {

// Runs in the namespace: mounts a tmpfs of size $2 on $1, runs $3, then the
// install (the remaining arguments), then looks at what it left.
const char *const NamespaceScript = R"sh(
PATH=/usr/sbin:/usr/bin:/sbin:/bin
mkdir -p "$1" && mount -t tmpfs -o "size=$2" zvapk-test "$1" || exit 90
eval "$3"
mnt=$1
shift 3
"$@"
echo "status=$?"
mountpoint -q "$mnt" && echo "still mounted"
echo "temp holds: $(ls -A "$TEMP" 2>/dev/null | tr '\n' ' ')"
mkdir -p "$SNAPSHOT" && cp -a "$TARGET/." "$SNAPSHOT/" 2>/dev/null
cp "$CONFIG" "$SNAPSHOT.config" 2>/dev/null
exit 0
)sh";

const QByteArray OldConfig = "[Version]\nmajor=1\nminor=0\npatch=0\n\n";

// Fills size / 4 whole 32-bit words, so every byte is random only when size is a multiple of 4;
// randomKiB * 512 always is (for 2048, 1048576 bytes, or 262144 words).
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

// Each data row mounts a tmpfs on the target, temp or config folder in a throwaway mount
// namespace, runs one install there, and checks the exit status, the last report line, what temp
// holds and a snapshot copied out before the namespace goes away.
class ZvApkMountsTest : public QObject
{
    Q_OBJECT
public:
    explicit ZvApkMountsTest(Sandbox &sandbox)
        : m_sandbox(sandbox), m_fixture(sandbox.root() + QStringLiteral("/zvapk"))
    {
    }

private slots:
    void initTestCase();
    void installOnItsOwnFileSystem_data();
    void installOnItsOwnFileSystem();

private:
    // A reference, so the Sandbox must outlive the test object.
    Sandbox &m_sandbox;
    ZvApkFixture m_fixture;
};

// Checks that unshare with private propagation works before any row relies on it, so a failing row
// points at the install rather than at the namespace.
void ZvApkMountsTest::initTestCase()
{
    QVERIFY(m_fixture.isValid());
    if (::geteuid() != 0)
        QSKIP("mount namespaces and tmpfs mounts need root");
    QCOMPARE(QProcess::execute(Sandbox::hostTool(QStringLiteral("unshare")),
                               {"-m", "--propagation", "private", "/bin/true"}),
             0);
}

void ZvApkMountsTest::installOnItsOwnFileSystem_data()
{
    QTest::addColumn<QString>("mountOn");      // target, temp or config
    QTest::addColumn<QString>("size");         // of the tmpfs
    QTest::addColumn<QString>("setup");        // shell, after the mount
    QTest::addColumn<bool>("installed");       // old tree and version there before
    QTest::addColumn<int>("randomKiB");        // archive of random data; 0: a small tree
    QTest::addColumn<QByteArray>("postinst");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("lastReport"); // its start; "\n" written as "\\n"
    QTest::addColumn<QString>("leftTree");     // old, new or empty
    QTest::addColumn<QString>("tempHolds");

    const QString copyOld = QStringLiteral("cp -a \"$OLD/.\" \"$1/\"");
    QTest::newRow("target is a mount point: install")
            << "target" << "16m" << copyOld << true << 0 << QByteArray() << 0 << QByteArray("report 100 0 ") << "new" << "";
    QTest::newRow("target is a mount point: restore")
            << "target" << "16m" << copyOld << true << 0 << QByteArray("exit 1\n") << 1
            << QByteArray("report 96 -1 postinst.sh execution failed!\\n") << "old" << "";
    // Two random files of 2048 * 512 bytes make a 2 MiB tree, which cannot fit the 1 MiB tmpfs.
    QTest::newRow("target full: rolled back")
            << "target" << "1m" << copyOld << true << 2048 << QByteArray() << 1
            << QByteArray("report 52 -1 Failed to replace old version, restoring backup! reason: ") << "old" << "";
    QTest::newRow("first install, target full: rolled back to nothing")
            << "target" << "1m" << QString() << false << 2048 << QByteArray() << 1
            << QByteArray("report 52 -1 Failed to replace old version, restoring backup! reason: ") << "empty" << "";
    // A 1 MiB archive cannot be written into 256 KiB, so the run fails before any progress is
    // reported.
    QTest::newRow("full temp folder while the archive is written")
            << "temp" << "256k" << QString() << true << 1024 << QByteArray() << 1
            << QByteArray("report 0 -1 Failed to write the archive $TEMP/app.tar!\\n") << "old" << "";
    // About 700 KiB, so the archive still fits in 1 MiB and the failure comes only at unpacking.
    QTest::newRow("full temp folder while unpacking")
            << "temp" << "1m" << QString() << true << 700 << QByteArray() << 1
            << QByteArray("report 45 -1 Failed to unpack new version!\\n") << "old" << "";
    // The old version file is placed before the remount, because once remounted read-only nothing
    // can be written there, not even by the setup.
    QTest::newRow("version file in a read-only folder")
            << "config" << "64k" << QStringLiteral("cp \"$OLDCONFIG\" \"$CONFIG\" && mount -o remount,ro \"$1\"") << true
            << 0 << QByteArray() << 1 << QByteArray("report 10 -1 Failed to write version file $CONFIG: Read-only file system\\n")
            << "old" << "app.tar ";
    // The first install, refused the same way, leaves its archive behind;
    // the next one must meet the same refusal, not a failed recovery.
    QTest::newRow("version file in a read-only folder, second try")
            << "config" << "64k"
            << QStringLiteral("cp \"$OLDCONFIG\" \"$CONFIG\" && mount -o remount,ro \"$1\" && (shift 3; \"$@\" >/dev/null)")
            << true << 0 << QByteArray() << 1
            << QByteArray("report 10 -1 Failed to write version file $CONFIG: Read-only file system\\n") << "old"
            << "app.tar ";
    // head writes until the 64 KiB tmpfs is full; its failure is harmless, since the script never
    // checks what eval returns.
    QTest::newRow("version file on a full disk")
            << "config" << "64k" << QStringLiteral("cp \"$OLDCONFIG\" \"$CONFIG\"; head -c 1M /dev/zero > \"$1/fill\"")
            << true << 0 << QByteArray() << 1
            << QByteArray("report 10 -1 Failed to write version file $CONFIG: No space left on device\\n") << "old" << "app.tar ";
}

void ZvApkMountsTest::installOnItsOwnFileSystem()
{
    QFETCH(QString, mountOn);
    QFETCH(QString, size);
    QFETCH(QString, setup);
    QFETCH(bool, installed);
    QFETCH(int, randomKiB);
    QFETCH(QByteArray, postinst);
    QFETCH(int, status);
    QFETCH(QByteArray, lastReport);
    QFETCH(QString, leftTree);
    QFETCH(QString, tempHolds);

    const QString oldTree = m_sandbox.root() + QStringLiteral("/mounts-old");
    const QString newTree = m_sandbox.root() + QStringLiteral("/mounts-new");
    QDir(oldTree).removeRecursively();
    QDir(newTree).removeRecursively();
    ZvApkFixture::writeTree(oldTree, {{QStringLiteral("bin/printer"), "old\n"}, {QStringLiteral("old.txt"), "1.0"}});
    // A relative link, so the shape comparisons also cover whether the link survives the install
    // or the rollback.
    QVERIFY(QFile::link(QStringLiteral("bin/printer"), oldTree + QStringLiteral("/current")));
    if (randomKiB > 0)
        ZvApkFixture::writeTree(newTree, {{QStringLiteral("a.bin"), randomBytes(randomKiB * 512)},
                                          {QStringLiteral("b.bin"), randomBytes(randomKiB * 512)}});
    else
        ZvApkFixture::writeTree(newTree, {{QStringLiteral("bin/printer"), "new\n"}, {QStringLiteral("new.txt"), "1.4"}});
    ZvApkParts parts;
    parts.version = {1, 4, 0};
    parts.tar = ZvApkFixture::tarOf(newTree);
    // An empty postinst still goes into the package, as an empty base64 text.
    parts.postinst = postinst.toBase64();
    ZvApkInstall install = m_fixture.prepare(m_fixture.assemble(parts));
    const QString oldConfig = install.dir + QStringLiteral("/old-config.ini");
    ZvApkFixture::writeFile(oldConfig, OldConfig);
    // For config rows the mount would hide this copy, so the setup shell writes the version file
    // after mounting instead.
    if (installed && mountOn != QLatin1String("config"))
        QVERIFY(QFile::copy(oldConfig, install.config));
    if (installed && mountOn != QLatin1String("target"))
        QCOMPARE(QProcess::execute(Sandbox::hostTool(QStringLiteral("cp")), {"-a", oldTree, install.target}), 0);
    // The tmpfs disappears with the namespace, so the script copies the target and the version
    // file out to here, which is all the host can inspect afterwards.
    const QString snapshot = install.dir + QStringLiteral("/snapshot");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OLD"), oldTree);
    env.insert(QStringLiteral("OLDCONFIG"), oldConfig);
    env.insert(QStringLiteral("TARGET"), install.target);
    env.insert(QStringLiteral("TEMP"), install.temp);
    env.insert(QStringLiteral("CONFIG"), install.config);
    env.insert(QStringLiteral("SNAPSHOT"), snapshot);
    // For config rows the mount goes on the folder that holds the version file, not on the file
    // itself.
    const QString mountPoint = mountOn == QLatin1String("target") ? install.target
            : mountOn == QLatin1String("temp")                     ? install.temp
                                                                   : QFileInfo(install.config).path();
    QProcess shell;
    shell.setProcessEnvironment(env);
    // Only standard output is read back below; the installer's stderr goes straight to the test
    // log.
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "sh" becomes $0, then mountPoint, size and setup become $1 to $3; after the script's shift
    // 3, the program and its install arguments remain as "$@".
    shell.start(Sandbox::hostTool(QStringLiteral("unshare")),
                QStringList{"-m", "--propagation", "private", "/bin/sh", "-c", NamespaceScript, "sh", mountPoint, size,
                            setup, ZvApkChild::program()}
                        + ZvApkChild::installArgs(install, m_fixture.publicKey()));
    QVERIFY(shell.waitForFinished(120000));
    // The script exits 0 whatever the install did; 90 means the tmpfs could not be mounted.
    QCOMPARE(shell.exitCode(), 0);
    const QByteArrayList lines = shell.readAllStandardOutput().split('\n');

    QVERIFY2(lines.contains("status=" + QByteArray::number(status)), lines.join('\n').constData());
    QByteArray last;
    // The installer may report several times; only the last report line counts.
    for (const QByteArray &line : lines) {
        if (line.startsWith("report "))
            last = line;
    }
    QByteArray expectedReport = lastReport;
    // The placeholders stand for paths known only at run time, such as install.temp, which
    // replaces "$TEMP".
    expectedReport.replace("$TEMP", install.temp.toUtf8()).replace("$CONFIG", install.config.toUtf8());
    QVERIFY2(last.startsWith(expectedReport), last.constData());
    // ls -A output joined by tr ends with a space, hence "app.tar "; an empty temp folder yields
    // "temp holds: " alone.
    QVERIFY(lines.contains("temp holds: " + tempHolds.toUtf8()));
    // An install that renamed or removed its target would have unmounted the tmpfs, and the line
    // would be missing.
    if (mountOn == QLatin1String("target"))
        QVERIFY(lines.contains("still mounted"));

    const QMap<QString, QString> left = ZvApkFixture::shapeOf(snapshot);
    if (leftTree == QLatin1String("old"))
        QCOMPARE(left, ZvApkFixture::shapeOf(oldTree));
    else if (leftTree == QLatin1String("new"))
        QCOMPARE(left, ZvApkFixture::shapeOf(newTree));
    else
        QVERIFY(left.isEmpty());
    const QByteArray config = ZvApkFixture::readFile(snapshot + QStringLiteral(".config"));
    // On failure the version file must be unchanged; with no earlier install none exists, cp
    // copies nothing, and the read yields empty bytes.
    if (status == 0)
        QCOMPARE(config, QByteArray("[Version]\nmajor=1\nminor=4\npatch=0\n\n"));
    else
        QCOMPARE(config, installed ? OldConfig : QByteArray());
    // No leftover backup state may remain, whether the install succeeded or was rolled back.
    QVERIFY(!QFileInfo::exists(install.backup + QStringLiteral(".state")));
}

ZV_SANDBOXED_TEST_MAIN(ZvApkMountsTest, QCoreApplication)
#include "tst_zvapkmounts.moc"
