// Installs killed at chosen points, and what the next start (the recovery
// the upgrader runs before it takes a request) or the next install leaves:
// always a complete tree with the version file that belongs to it.
#include "sandbox.h"
#include "zvapkchild.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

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
    ZvApkInstall install = m_fixture.prepare(package(QStringLiteral("new"), {2, 0, 0}, "touch " + ranMark.toUtf8() + "\n"));
    writeTree(install.target, QStringLiteral("old"), 30);
    const QMap<QString, QString> oldShape = ZvApkFixture::shapeOf(install.target);
    ZvApkFixture::writeFile(install.config, OldConfig);
    // An earlier backup whose files must not come back.
    ZvApkFixture::writeFile(install.backup + QStringLiteral("/deleted-long-ago"), "stale");

    const ZvApkChild::Result killed = ZvApkChild::killAt(install, m_fixture.publicKey(), killAt);
    QVERIFY2(killed.killed, killed.lines.join('\n').constData());
    QVERIFY(QFileInfo::exists(journal(install)));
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
        // A backup is complete or absent, never partial or stale.
        if (QFileInfo::exists(install.backup))
            QCOMPARE(ZvApkFixture::shapeOf(install.backup), oldShape);
    }
    QVERIFY(!QFileInfo::exists(ranMark));

    // The real next version, older than the aborted one, installs without
    // the ignore-version marker, and nothing of the aborted package stays.
    install.package = install.dir + QStringLiteral("/next.zvapk");
    ZvApkFixture::writeFile(install.package, package(QStringLiteral("next"), {1, 5, 0}));
    ZvApkBuild build;
    {
        StdCapture out;
        ZvApkFixture::run(build, install, m_fixture.publicKey());
    }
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

ZV_SANDBOXED_TEST_MAIN(ZvApkCrashTest, QCoreApplication)
#include "tst_zvapkcrash.moc"
