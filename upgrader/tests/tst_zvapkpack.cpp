// The packing tool zvapkpack as a user runs it: which inputs it takes, and
// that each refusal names the path and what is wrong with it.
#include "sandbox.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Mounts an 8 KiB tmpfs on `dir`, smaller than any package. The mount lives
// in a mount namespace of this thread's own, which the packer inherits: the
// machine's mount table never sees it, even when the test dies.
bool mountFullDisk(const QString &dir)
{
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && QDir().mkpath(dir)
            && ::mount("zvapkpack-test", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=8k") == 0;
}

bool isCharacterDevice(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

} // namespace

class ZvApkPackTest : public QObject
{
    Q_OBJECT
public:
    explicit ZvApkPackTest(Sandbox &sandbox)
        : m_work(sandbox.root() + QStringLiteral("/pack")), m_fixture(sandbox.root() + QStringLiteral("/keys"))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void acceptsTarFormats_data();
    void acceptsTarFormats();
    void refusals_data();
    void refusals();

private:
    struct Run
    {
        int status = -1;
        QByteArray out, err;
    };
    static Run pack(const QStringList &args)
    {
        QProcess process;
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zvapkpack"), args);
        Run run;
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
            run.status = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }
    QString path(const QString &name) const { return m_work + QLatin1Char('/') + name; }

    QString m_work;
    ZvApkFixture m_fixture;
    bool m_fullDisk = false;
};

void ZvApkPackTest::initTestCase()
{
    QVERIFY(m_fixture.isValid());
    QDir(m_work).removeRecursively();
    ZvApkFixture::writeTree(path(QStringLiteral("tree")), {{QStringLiteral("bin/printer"), "program\n"}});
    ZvApkFixture::writeFile(path(QStringLiteral("app.tar")), ZvApkFixture::tarOf(path(QStringLiteral("tree"))));
    // Longer than a tar header block, so only its content tells it apart.
    ZvApkFixture::writeFile(path(QStringLiteral("notes.txt")), QByteArray("release notes\n").repeated(100));
    ZvApkFixture::writeFile(path(QStringLiteral("empty")), QByteArray());
    QVERIFY(QDir().mkpath(path(QStringLiteral("outdir"))));
    // Private keys that cannot sign: one behind a pass phrase, one whose
    // algorithm takes no SHA-256 digest.
    const QString openssl = Sandbox::hostTool(QStringLiteral("openssl"));
    QCOMPARE(QProcess::execute(openssl, {"pkey", "-in", m_fixture.privateKey(), "-aes256", "-passout", "pass:secret",
                                         "-out", path(QStringLiteral("encrypted.pem"))}),
             0);
    QCOMPARE(QProcess::execute(openssl,
                               {"genpkey", "-algorithm", "ED25519", "-out", path(QStringLiteral("ed25519.pem"))}),
             0);
    m_fullDisk = mountFullDisk(path(QStringLiteral("full")));
}

void ZvApkPackTest::cleanupTestCase()
{
    if (m_fullDisk)
        QCOMPARE(::umount(QFile::encodeName(path(QStringLiteral("full"))).constData()), 0);
}

void ZvApkPackTest::acceptsTarFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("GNU") << QStringLiteral("gnu");
    QTest::newRow("ustar") << QStringLiteral("ustar");
    QTest::newRow("POSIX") << QStringLiteral("posix");
}

void ZvApkPackTest::acceptsTarFormats()
{
    QFETCH(QString, format);
    const QString tar = path(format + QStringLiteral(".tar")), out = path(format + QStringLiteral(".zvapk"));
    QCOMPARE(QProcess::execute(Sandbox::hostTool(QStringLiteral("tar")),
                               {QStringLiteral("--format=") + format, QStringLiteral("-cf"), tar, QStringLiteral("-C"),
                                path(QStringLiteral("tree")), QStringLiteral(".")}),
             0);
    const Run run = pack({"--key", m_fixture.privateKey(), "--version", "1.0.0", "--out", out, tar});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QVERIFY(ZvApkFixture::readFile(out).endsWith(ZvApkFixture::readFile(tar)));
}

void ZvApkPackTest::refusals_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("outExists");
    QTest::addColumn<QString>("error");

    const QString key = m_fixture.privateKey(), tar = path(QStringLiteral("app.tar")), out = path(QStringLiteral("x.zvapk"));
    const auto noPrivateKey = [](const QString &file) {
        return file + QStringLiteral(" holds no private key (--key takes a PEM private key)");
    };
    const QString missing = QStringLiteral(": No such file or directory");
    const QString full = QStringLiteral(": No space left on device");

    QTest::newRow("missing key") << path("missing.pem") << tar << out << QString() << false
                                 << "cannot read private key " + path("missing.pem") + missing;
    QTest::newRow("public key as key") << m_fixture.publicKey() << tar << out << QString() << false
                                       << noPrivateKey(m_fixture.publicKey());
    QTest::newRow("public key as key, earlier package kept")
            << m_fixture.publicKey() << tar << out << QString() << true << noPrivateKey(m_fixture.publicKey());
    QTest::newRow("text file as key") << path("notes.txt") << tar << out << QString() << false
                                      << noPrivateKey(path("notes.txt"));
    QTest::newRow("encrypted key") << path("encrypted.pem") << tar << out << QString() << false
                                   << "private key " + path("encrypted.pem")
                    + " is encrypted (--key takes a PEM private key without a pass phrase)";
    QTest::newRow("key that cannot sign SHA-256") << path("ed25519.pem") << tar << out << QString() << false
                                                  << "cannot sign with private key " + path("ed25519.pem")
                    + ": DigestSignInit failed (--key takes an RSA or EC private key)";
    QTest::newRow("missing input folder") << key << path("no-such-tree") << out << QString() << false
                                          << "cannot read input " + path("no-such-tree") + missing;
    QTest::newRow("text file as input") << key << path("notes.txt") << out << QString() << false
                                        << path("notes.txt") + " is neither a folder nor a tar archive";
    QTest::newRow("empty file as input") << key << path("empty") << out << QString() << false
                                         << path("empty") + " is neither a folder nor a tar archive";
    QTest::newRow("missing script") << key << tar << out << path("missing.sh") << false
                                    << "cannot read script " + path("missing.sh") + missing;
    QTest::newRow("output folder missing") << key << tar << path("no-such-dir/x.zvapk") << QString() << false
                                           << "cannot write package " + path("no-such-dir/x.zvapk") + missing;
    QTest::newRow("output is a folder") << key << tar << path("outdir") << QString() << false
                                        << "cannot write package " + path("outdir") + ": Is a directory";
    QTest::newRow("full disk") << key << tar << path("full/x.zvapk") << QString() << false
                               << "cannot write package " + path("full/x.zvapk") + full;
    QTest::newRow("full disk, earlier package kept") << key << tar << path("full/x.zvapk") << QString() << true
                                                     << "cannot write package " + path("full/x.zvapk") + full;
    // Written in place: a package renamed over it would replace the device.
    QTest::newRow("output is /dev/full") << key << tar << "/dev/full" << QString() << false
                                         << "cannot write package /dev/full" + full;
}

void ZvApkPackTest::refusals()
{
    QFETCH(QString, key);
    QFETCH(QString, input);
    QFETCH(QString, out);
    QFETCH(QString, script);
    QFETCH(bool, outExists);
    QFETCH(QString, error);

    if (out.startsWith(path(QStringLiteral("full/"))) && !m_fullDisk)
        QSKIP("the 8 KiB tmpfs could not be mounted (that needs root)");
    if (out.startsWith(m_work))
        QFile::remove(out);
    const QByteArray earlier = "an earlier package";
    if (outExists)
        ZvApkFixture::writeFile(out, earlier);
    QStringList args{"--key", key, "--version", "1.0.0", "--out", out};
    if (!script.isEmpty())
        args << "--post" << script;
    const Run run = pack(args << input);

    QCOMPARE(run.err, "zvapkpack: " + error.toUtf8() + '\n');
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    if (outExists)
        QCOMPARE(ZvApkFixture::readFile(out), earlier);
    else if (out.startsWith(m_work))
        QVERIFY2(!QFileInfo(out).isFile(), "a failed run leaves no package file");
    else
        QVERIFY2(isCharacterDevice(out), "a device as the output is still the device");
    const QFileInfo written(out);
    const QStringList beside = QDir(written.path()).entryList({written.fileName() + QStringLiteral("?*")},
                                                              QDir::AllEntries | QDir::System);
    QCOMPARE(beside, QStringList()); // no partial package next to it either
}

ZV_SANDBOXED_TEST_MAIN(ZvApkPackTest, QCoreApplication)
#include "tst_zvapkpack.moc"
