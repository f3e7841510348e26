// The packing tool zvapkpack as a user runs it: which inputs it takes, and
// that each refusal names the path and what is wrong with it.
#include "sandbox.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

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
    const QString signError = QStringLiteral("cannot sign with private key %1: DigestSignInit failed"
                                             " (it must be an unencrypted PEM private key)")
                                      .arg(m_fixture.publicKey());
    const QString missing = QStringLiteral(": No such file or directory");

    QTest::newRow("missing key") << path("missing.pem") << tar << out << QString() << false
                                 << "cannot read private key " + path("missing.pem") + missing;
    QTest::newRow("key that cannot sign") << m_fixture.publicKey() << tar << out << QString() << false << signError;
    QTest::newRow("key that cannot sign, earlier package kept")
            << m_fixture.publicKey() << tar << out << QString() << true << signError;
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
}

void ZvApkPackTest::refusals()
{
    QFETCH(QString, key);
    QFETCH(QString, input);
    QFETCH(QString, out);
    QFETCH(QString, script);
    QFETCH(bool, outExists);
    QFETCH(QString, error);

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
    else
        QVERIFY2(!QFileInfo(out).isFile(), "a failed run leaves no package file");
}

ZV_SANDBOXED_TEST_MAIN(ZvApkPackTest, QCoreApplication)
#include "tst_zvapkpack.moc"
