// The .zvapk file format: the writer's layout, the reader's acceptance rules
// on packages assembled byte by byte, hashing, base64 and signatures.
#include "sandbox.h"
#include "zvapkfixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <sys/resource.h>

#include <fstream>
#include <sstream>

// Test object whose slots Qt runs in declaration order, initTestCase first; it holds the sandbox
// by reference, a fixture rooted at <sandbox root>/zvapk, and the two-file tar from initTestCase,
// which reader_data, writerFailures and alteredArchiveTouchesNothing reuse.
class ZvApkFormatTest : public QObject
{
    Q_OBJECT
public:
    // The fixture keeps packages and keys under <root>/zvapk, apart from the per-test folders that
    // dir() makes under <root>/format, so wiping a test folder never touches the keys.
    explicit ZvApkFormatTest(Sandbox &sandbox)
        : m_sandbox(sandbox), m_fixture(sandbox.root() + QStringLiteral("/zvapk"))
    {
    }

private slots:
    void initTestCase();
    void writerLayout_data();
    void writerLayout();
    void writerFailures();
    void writerArchiveSizes();
    void writersPackageInstalls();
    void reader_data();
    void reader();
    void alteredArchiveTouchesNothing();
    void md5Text();
    void base64_data();
    void base64();
    void base64Empty();
    void signAndVerify();
    void currentDateTime();
    void md5Stream_data();
    void md5Stream();
    void md5StreamFailures();

private:
    // Deletes and recreates <root>/format/<name> on every call, so each test starts from an empty
    // folder and a second call with the same name throws away what the first one left.
    QString dir(const QString &name) const
    {
        const QString path = m_sandbox.root() + QStringLiteral("/format/") + name;
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }
    // Returns false if the program does not finish within 60 s (including when it cannot start),
    // crashes, or exits non-zero; out is filled only once the program has finished in time.
    static bool runTool(const QString &program, const QStringList &args, QByteArray *out = nullptr)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000))
            return false;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Reads four bytes at offset as a little-endian unsigned integer without a bounds check, so
    // offset + 4 must not exceed the array size; the header checks read from offset 52 to offset
    // 92.
    static quint32 le32(const QByteArray &bytes, int offset)
    {
        return qFromLittleEndian<quint32>(bytes.constData() + offset);
    }
    // On Linux ru_maxrss is the process's peak resident size in KiB; being a high-water mark it
    // never falls, so a difference only shows new growth past the earlier peak.
    static long peakKiB()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }
    // Bytes this process has read through read() and its kin, files and
    // pipes alike.
    static quint64 bytesRead()
    {
        QFile io(QStringLiteral("/proc/self/io"));
        // An unreadable /proc/self/io leaves the text empty, so the function returns 0;
        // writerArchiveSizes checks for a non-zero baseline for this reason.
        const QByteArray text = io.open(QIODevice::ReadOnly) ? io.readAll() : QByteArray();
        // MultilineOption lets ^ and $ match at each line, which picks out the rchar line among
        // the other counters.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^rchar: (\\d+)$"),
                                                                 QRegularExpression::MultilineOption)
                                                      .match(QString::fromLatin1(text));
        return match.hasMatch() ? match.captured(1).toULongLong() : 0;
    }
    // Gives the lowercase hex MD5 as a std::string, the same form that calcMD5Stream returns and
    // that the reader's mismatch message prints.
    static std::string md5Of(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
    }

    Sandbox &m_sandbox;
    ZvApkFixture m_fixture;
    // Holds the tar of bin/printer and readme; reader checks for "program\n" in bin/printer after
    // every successful install.
    QByteArray m_tar;
};

void ZvApkFormatTest::initTestCase()
{
    QVERIFY(m_fixture.isValid());
    const QString tree = dir(QStringLiteral("tree"));
    ZvApkFixture::writeTree(tree, {{QStringLiteral("bin/printer"), "program\n"}, {QStringLiteral("readme"), "hello\n"}});
    m_tar = ZvApkFixture::tarOf(tree);
    // At over 1 KiB, byte 600 flipped in alteredArchiveTouchesNothing and the last 100 bytes cut
    // in the "archive cut short" row both fall inside the archive.
    QVERIFY(m_tar.size() > 1024);
}

void ZvApkFormatTest::writerLayout_data()
{
    QTest::addColumn<bool>("withScripts");
    QTest::newRow("no scripts") << false;
    QTest::newRow("both scripts") << true;
}

// Checks the header written by zvapkpack: magic at 0-15, MD5 hex at 16-47, zeros at 48-51, the
// three version words at 52-63, the build time at 64-77, zeros at 78-79, four section sizes at
// 80-95, then signature, preinst, postinst and archive.
void ZvApkFormatTest::writerLayout()
{
    QFETCH(bool, withScripts);
    const QString work = dir(QStringLiteral("writer"));
    // 100003 bytes is not a multiple of any block size, and (i * 7 + 3) mod 256 varies from byte
    // to byte (byte 0 is 3, byte 37 is 262 mod 256 = 6), so a section read at a shifted offset
    // would not compare equal.
    QByteArray content(100003, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + 3);
    ZvApkFixture::writeTree(work + QStringLiteral("/tree"), {{QStringLiteral("data"), content}});
    const QByteArray payload = ZvApkFixture::tarOf(work + QStringLiteral("/tree"));
    ZvApkFixture::writeFile(work + QStringLiteral("/app.tar"), payload);
    const QByteArray pre = "#!/bin/sh\necho before\n";
    const QByteArray post = "#!/bin/sh\necho after; exit 0\n";
    ZvApkFixture::writeFile(work + QStringLiteral("/pre.sh"), pre);
    ZvApkFixture::writeFile(work + QStringLiteral("/post.sh"), post);

    const QString out = work + QStringLiteral("/x.zvapk");
    QStringList args{"--key", m_fixture.privateKey(), "--version", "1.4.0", "--out", out};
    if (withScripts)
        args << "--pre" << work + QStringLiteral("/pre.sh") << "--post" << work + QStringLiteral("/post.sh");
    args << work + QStringLiteral("/app.tar");
    QByteArray printed;
    // The 14-digit timestamps are fixed-width, so string order is time order, and bracketing the
    // run lets the stored build time be checked without knowing it in advance.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY(runTool(QCoreApplication::applicationDirPath() + QStringLiteral("/zvapkpack"), args, &printed));
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));

    const QByteArray pkg = ZvApkFixture::readFile(out);
    // The tool reports the size of the file it wrote, so the printed total must equal the length
    // read back.
    QCOMPARE(printed, "Created " + out.toUtf8() + " total size=" + QByteArray::number(pkg.size()) + " bytes\n");

    const QByteArray md5 = QCryptographicHash::hash(payload, QCryptographicHash::Md5).toHex();
    // The nine magic characters are padded with seven NUL bytes to fill the 16-byte field.
    QCOMPARE(pkg.left(16), QByteArray("ZvApkV1.0\0\0\0\0\0\0\0", 16));
    QCOMPARE(pkg.mid(16, 32), md5);
    QCOMPARE(pkg.mid(48, 4), QByteArray(4, '\0'));
    // Version 1.4.0 is stored as three little-endian words: 1, 4 and 0.
    QCOMPARE(le32(pkg, 52), 1u);
    QCOMPARE(le32(pkg, 56), 4u);
    QCOMPARE(le32(pkg, 60), 0u);
    const QString buildTime = QString::fromLatin1(pkg.mid(64, 14));
    QVERIFY2(buildTime >= before && buildTime <= after, qPrintable(buildTime));
    QCOMPARE(pkg.mid(78, 2), QByteArray(2, '\0'));

    const quint32 tarSize = le32(pkg, 80), sigSize = le32(pkg, 84), preSize = le32(pkg, 88), postSize = le32(pkg, 92);
    QCOMPARE(tarSize, quint32(payload.size()));
    QCOMPARE(sigSize, 256u); // a 2048-bit RSA key
    // Scripts are stored base64-encoded, and a script that is not given has size 0 and no bytes.
    const QByteArray preB64 = withScripts ? pre.toBase64() : QByteArray();
    const QByteArray postB64 = withScripts ? post.toBase64() : QByteArray();
    QCOMPARE(preSize, quint32(preB64.size()));
    QCOMPARE(postSize, quint32(postB64.size()));
    // With no scripts the total is 96 + 256 + 0 + 0 + tarSize; each script adds its base64 length.
    QCOMPARE(pkg.size(), int(96 + sigSize + preSize + postSize + tarSize));
    QCOMPARE(pkg.mid(96 + sigSize, preSize), preB64);
    QCOMPARE(pkg.mid(96 + sigSize + preSize, postSize), postB64);
    QCOMPARE(pkg.mid(96 + sigSize + preSize + postSize), payload);

    // The signature covers the 32 characters of the MD5 text, checked by openssl itself.
    ZvApkFixture::writeFile(work + QStringLiteral("/md5.txt"), md5);
    // The signature section starts right after the 96-byte header.
    ZvApkFixture::writeFile(work + QStringLiteral("/sig.bin"), pkg.mid(96, sigSize));
    QVERIFY(runTool(Sandbox::hostTool(QStringLiteral("openssl")),
                    {"dgst", "-sha256", "-verify", m_fixture.publicKey(), "-signature", work + "/sig.bin",
                     work + "/md5.txt"}));
}

// Shows that createZvApk returns false on file errors (a missing archive, an output folder that
// does not exist) but throws std::runtime_error when the signing key cannot be used, and that it
// leaves no output file in either case.
void ZvApkFormatTest::writerFailures()
{
    const QString work = dir(QStringLiteral("writer-failures"));
    ZvApkFixture::writeFile(work + QStringLiteral("/app.tar"), m_tar);
    const std::string tar = (work + QStringLiteral("/app.tar")).toStdString();
    const std::string out = (work + QStringLiteral("/out.zvapk")).toStdString();
    const std::string key = m_fixture.privateKey().toStdString();
    ZvApkBuild build;

    // {1, 0, 0} is the version, and the last argument is the working folder.
    QVERIFY(!build.createZvApk(tar + ".missing", out, {1, 0, 0}, key, work.toStdString()));
    QVERIFY(!QFile::exists(QString::fromStdString(out)));
    QVERIFY(!build.createZvApk(tar, (work + QStringLiteral("/no/such/dir/out.zvapk")).toStdString(), {1, 0, 0}, key,
                               work.toStdString()));
    // An encrypted key fails: no pass phrase is given, and nobody is asked for one.
    const QString encrypted = work + QStringLiteral("/encrypted.pem");
    // Makes an AES-256 encrypted copy of the private key with openssl; loading it needs a pass
    // phrase, which createZvApk does not have.
    QVERIFY(runTool(Sandbox::hostTool(QStringLiteral("openssl")),
                    {"pkey", "-in", m_fixture.privateKey(), "-aes256", "-passout", "pass:secret", "-out", encrypted}));
    // Covers three unusable keys: a missing file, a public key, and the encrypted private key; all
    // three fail at the same step with the same message.
    for (const QString &badKey : {work + QStringLiteral("/missing.pem"), m_fixture.publicKey(), encrypted}) {
        try {
            build.createZvApk(tar, out, {1, 0, 0}, badKey.toStdString(), work.toStdString());
            QFAIL("signing without a private key must throw");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("DigestSignInit failed"));
        }
        QVERIFY(!QFile::exists(QString::fromStdString(out)));
    }
}

// Covers both ends of the archive size: zero bytes is packed, and 2^32 bytes is refused because it
// cannot fit in the 32-bit size field at offset 80.
void ZvApkFormatTest::writerArchiveSizes()
{
    const QString work = dir(QStringLiteral("writer-sizes"));
    const QString out = work + QStringLiteral("/out.zvapk");
    const std::string key = m_fixture.privateKey().toStdString();
    ZvApkBuild build;

    // An empty archive takes no memory of its own (mmap refuses a length of
    // 0); it is packed all the same.
    const QString empty = work + QStringLiteral("/empty.tar");
    ZvApkFixture::writeFile(empty, QByteArray());
    QVERIFY(build.createZvApk(empty.toStdString(), out.toStdString(), {1, 0, 0}, key, work.toStdString()));
    const QByteArray pkg = ZvApkFixture::readFile(out);
    // The MD5 of zero bytes, so an empty archive is hashed like any other input.
    QCOMPARE(pkg.mid(16, 32), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(le32(pkg, 80), 0u);
    // With no archive and no scripts, the package is the header plus the signature and nothing
    // else.
    QCOMPARE(pkg.size(), int(96 + le32(pkg, 84)));
    QVERIFY(QFile::remove(out));

    // 4 GiB, one byte more than the header's 32-bit size describes. The file
    // is sparse: refused before it is read, it costs neither time nor space.
    const QString huge = work + QStringLiteral("/huge.tar");
    QFile file(huge);
    // resize on a new file makes it sparse; qint64(1) << 32 = 4294967296 bytes, one more than
    // 0xffffffff.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 32));
    file.close();
    // The baseline must be non-zero, or the later difference would pass only because /proc/self/io
    // could not be read.
    const quint64 before = bytesRead();
    QVERIFY(before > 0);
    QVERIFY(!build.createZvApk(huge.toStdString(), out.toStdString(), {1, 0, 0}, key, work.toStdString()));
    // Reading the file would add billions of bytes to rchar, so a growth under 1 MiB shows the
    // size was rejected from its metadata alone.
    QVERIFY2(bytesRead() - before < 1024 * 1024, "the archive was read");
    QVERIFY(!QFile::exists(out));
}

// Packs a folder rather than a tar file, then installs the result through the reader with the
// matching public key, so writer and reader are checked against each other.
void ZvApkFormatTest::writersPackageInstalls()
{
    const QString work = dir(QStringLiteral("writer-install"));
    ZvApkFixture::writeTree(work + QStringLiteral("/tree"), {{QStringLiteral("bin/printer"), "v2\n"}});
    ZvApkFixture::writeFile(work + QStringLiteral("/post.sh"), "echo installed\n");
    QVERIFY(runTool(QCoreApplication::applicationDirPath() + QStringLiteral("/zvapkpack"),
                    {"--key", m_fixture.privateKey(), "--version", "2.0.1", "--post", work + "/post.sh", "--out",
                     work + "/p.zvapk", work + "/tree"}));
    ZvApkInstall install = m_fixture.prepare(ZvApkFixture::readFile(work + QStringLiteral("/p.zvapk")));
    ZvApkBuild build;
    ZvApkFixture::run(build, install, m_fixture.publicKey());
    QVERIFY(install.result);
    // The postinst output is the last report, so the post script runs after the files are in
    // place.
    QCOMPARE(install.reports.last().msg, std::string("installed\n"));
    QCOMPARE(ZvApkFixture::treeOf(install.target), (QMap<QString, QByteArray>{{"bin/printer", "v2\n"}}));
    // Report 8 carries the version written into the header by the packer.
    QCOMPARE(install.reports.at(8).msg, std::string("New version: 2.0.1\n"));
}

// Each row gives the package bytes, the public key path, whether the install succeeds, and the pct
// and message expected in the last report; the message is empty on success.
void ZvApkFormatTest::reader_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("installs");
    QTest::addColumn<float>("pct");
    QTest::addColumn<QByteArray>("msg");

    const QByteArray md5 = QCryptographicHash::hash(m_tar, QCryptographicHash::Md5).toHex();
    const QString own = m_fixture.publicKey();
    // Starts each package from default parts holding m_tar, lets the row change one field, and
    // builds the bytes with the fixture's assemble, so each row differs from the valid package
    // only in what it names.
    const auto make = [this](const std::function<void(ZvApkParts &)> &change) {
        ZvApkParts parts;
        parts.tar = m_tar;
        change(parts);
        return m_fixture.assemble(parts);
    };
    const QByteArray valid = make([](ZvApkParts &) {});
    // Empty: a successful install's last report carries no message.
    const QByteArray installed;

    QTest::newRow("valid") << valid << own << true << 100.0f << installed;
    QTest::newRow("bytes after the archive are ignored")
            << make([](ZvApkParts &p) { p.trailer = "trailing junk"; }) << own << true << 100.0f << installed;
    QTest::newRow("magic bytes 10-15 are not examined")
            << make([](ZvApkParts &p) { p.magic = QByteArray("ZvApkV1.0\0garbag", 16); }) << own << true << 100.0f
            << installed;
    QTest::newRow("header bytes 49-51 are not examined")
            << make([](ZvApkParts &p) { p.afterMd5 = QByteArray("\0abc", 4); }) << own << true << 100.0f << installed;
    QTest::newRow("script that is not base64 counts as absent")
            << make([](ZvApkParts &p) { p.preinst = "!!!!"; }) << own << true << 100.0f << installed;

    // An EC P-256 key signs with ECDSA, its default scheme.
    const QString openssl = Sandbox::hostTool(QStringLiteral("openssl"));
    const QString ec = dir(QStringLiteral("ec-key"));
    QVERIFY(runTool(openssl, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                              ec + "/private.pem"}));
    QVERIFY(runTool(openssl, {"pkey", "-in", ec + "/private.pem", "-pubout", "-out", ec + "/public.pem"}));
    ZvApkFixture::writeFile(ec + "/md5", md5);
    // Signs the MD5 hex text with SHA-256, the same message the RSA signature covers, so only the
    // key type differs from the valid row.
    QVERIFY(runTool(openssl, {"dgst", "-sha256", "-sign", ec + "/private.pem", "-out", ec + "/signature", ec + "/md5"}));
    const QByteArray ecSignature = ZvApkFixture::readFile(ec + "/signature");
    QTest::newRow("signed with an EC P-256 key")
            << make([&](ZvApkParts &p) { p.signature = ecSignature; }) << ec + "/public.pem" << true << 100.0f
            << installed;

    // The reader deletes the package file for this row, so opening fails at pct 0.
    QTest::newRow("no package file") << QByteArray() << own << false << 0.0f << QByteArray("Open package failed!\n");
    // 95 bytes is one byte short of the 96-byte header.
    QTest::newRow("short header") << valid.left(95) << own << false << 0.0f
                                  << QByteArray("Failed to read package header\n");
    // The three magic rows fail at pct 1, after the header was read; together with the bytes 10-15
    // row they show that the nine characters followed by a NUL at byte 9 are what decide.
    QTest::newRow("magic with a trailing blank")
            << make([](ZvApkParts &p) { p.magic = "ZvApkV1.0 "; }) << own << false << 1.0f
            << QByteArray("Invalid magic header!\n");
    QTest::newRow("magic of another format version")
            << make([](ZvApkParts &p) { p.magic = "ZvApkV1.1"; }) << own << false << 1.0f
            << QByteArray("Invalid magic header!\n");
    QTest::newRow("magic filling its field")
            << make([](ZvApkParts &p) { p.magic = QByteArray(16, 'Z'); }) << own << false << 1.0f
            << QByteArray("Invalid magic header!\n");
    // The header announces a 256-byte signature but only 100 bytes follow it.
    QTest::newRow("signature section cut short") << valid.left(96 + 100) << own << false << 0.0f
                                                 << QByteArray("Failed to read signature\n");
    // Announced sizes far beyond the file fail as short reads; reader also checks that peak memory
    // did not grow by the announced amount.
    QTest::newRow("announced 4 GiB signature")
            << make([](ZvApkParts &p) { p.signatureSize = 0xffffffffu; }) << own << false << 0.0f
            << QByteArray("Failed to read signature\n");
    QTest::newRow("announced 4 GiB preinst")
            << make([](ZvApkParts &p) { p.preinstSize = 0xfffffff0u; }) << own << false << 0.0f
            << QByteArray("Failed to read preinst script\n");
    QTest::newRow("announced 4 GiB postinst")
            << make([](ZvApkParts &p) { p.postinstSize = 0xfffffff0u; }) << own << false << 0.0f
            << QByteArray("Failed to read postinst script\n");
    // Comparison is case-sensitive: the computed text (clc) is lowercase, so upper-case stored
    // text never matches.
    QTest::newRow("upper-case MD5 text")
            << make([&](ZvApkParts &p) { p.md5 = md5.toUpper(); }) << own << false << 0.0f
            << "MD5 mismatch ! clc:" + md5 + " pkg:" + md5.toUpper() + "\n";
    // A non-NUL byte at offset 48 becomes part of the stored text, so the reader compares 33
    // characters (md5 + "7") against 32.
    QTest::newRow("MD5 text not ended at offset 48")
            << make([](ZvApkParts &p) { p.afterMd5 = "7"; }) << own << false << 0.0f
            << "MD5 mismatch ! clc:" + md5 + " pkg:" + md5 + "7\n";
    // Removing 100 bytes from the end shortens only the archive, so the computed MD5 is that of
    // m_tar minus its last 100 bytes, while the stored text is still the full archive's.
    const QByteArray cut = valid.left(valid.size() - 100);
    QTest::newRow("archive cut short") << cut << own << false << 0.0f
                                       << "MD5 mismatch ! clc:" + QCryptographicHash::hash(m_tar.left(m_tar.size() - 100), QCryptographicHash::Md5).toHex()
                    + " pkg:" + md5 + "\n";
    // The signature rows fail at pct 5, after the MD5 matched; an empty signature never verifies.
    QTest::newRow("zero signature size")
            << make([](ZvApkParts &p) { p.signature = QByteArray(); }) << own << false << 5.0f
            << QByteArray("RSA signature verification failed!\n");
    QTest::newRow("signature by another key") << valid << m_fixture.otherPublicKey() << false << 5.0f
                                              << QByteArray("RSA signature verification failed!\n");
    QTest::newRow("RSA signature, EC public key") << valid << ec + "/public.pem" << false << 5.0f
                                                 << QByteArray("RSA signature verification failed!\n");
    QTest::newRow("no public key file") << valid << own + QStringLiteral(".missing") << false << 5.0f
                                        << QByteArray("RSA signature verification failed!\n");
    // Signing the raw 16-byte digest instead of its 32-character hex text fails, so the signed
    // message is the hex text.
    const QByteArray rawDigest = QCryptographicHash::hash(m_tar, QCryptographicHash::Md5);
    QTest::newRow("signature over the binary digest")
            << make([&](ZvApkParts &p) { p.signature = m_fixture.sign(rawDigest); }) << own << false << 5.0f
            << QByteArray("RSA signature verification failed!\n");
}

// Runs one reader_data row through the fixture, then checks the result, the final report, that
// every earlier report has code 0, the installed files on success, and the reports after a failed
// signature check.
void ZvApkFormatTest::reader()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, key);
    QFETCH(bool, installs);
    QFETCH(float, pct);
    QFETCH(QByteArray, msg);

    ZvApkInstall install = m_fixture.prepare(package);
    // Only the "no package file" row has no bytes; removing the file prepare wrote makes the open
    // fail.
    if (package.isEmpty())
        QFile::remove(install.package);
    ZvApkBuild build;
    const long peakBefore = peakKiB();
    ZvApkFixture::run(build, install, key);
    // Section sizes are held against the file before anything is allocated.
    QVERIFY2(peakKiB() - peakBefore < 64 * 1024, "reading the package took far more memory than it holds");

    QCOMPARE(install.result, installs);
    const ZvApkReport &last = install.reports.last();
    QCOMPARE(last.pct, pct);
    // A failure ends with code -1 in the last report only; success ends with code 0.
    QCOMPARE(last.code, installs ? 0 : -1);
    QCOMPARE(QByteArray::fromStdString(last.msg), msg);
    for (int i = 0; i + 1 < install.reports.size(); ++i)
        QCOMPARE(install.reports[i].code, 0);
    // The successful rows carry no preinst script, or only "!!!!", which decodes to nothing, so no
    // report may mention preinst.
    if (installs) {
        QCOMPARE(ZvApkFixture::treeOf(install.target).value(QStringLiteral("bin/printer")), QByteArray("program\n"));
        for (const ZvApkReport &r : install.reports)
            QVERIFY(r.msg.find("preinst") == std::string::npos);
    }
    // For failures at the signature step, the report before the last is at pct 6 and the copied
    // archive stays in the temp folder.
    if (msg.startsWith("RSA")) {
        // The signature is checked only after the archive was copied and its MD5 matched.
        QCOMPARE(install.reports.at(install.reports.size() - 2).pct, 6.0f);
        QVERIFY(QFile::exists(install.temp + QStringLiteral("/app.tar")));
    }
}

void ZvApkFormatTest::alteredArchiveTouchesNothing()
{
    ZvApkParts parts;
    parts.tar = m_tar;
    QByteArray package = m_fixture.assemble(parts);
    // The archive is the last section of the package, so its first byte is at package.size() -
    // m_tar.size(), and adding 600 lands on archive byte 600.
    const int inTar = package.size() - m_tar.size() + 600;
    package[inTar] = char(package[inTar] ^ 0x20);
    QByteArray altered = m_tar;
    altered[600] = char(altered[600] ^ 0x20);

    ZvApkInstall install = m_fixture.prepare(package);
    // A target tree, a backup tree and a version config already exist; all three must stay byte
    // for byte the same when the MD5 check fails.
    ZvApkFixture::writeTree(install.target, {{QStringLiteral("bin/printer"), "installed\n"}});
    ZvApkFixture::writeTree(install.backup, {{QStringLiteral("bin/printer"), "older\n"}});
    const QByteArray config = "[Version]\nmajor=0\nminor=9\npatch=0\n";
    ZvApkFixture::writeFile(install.config, config);
    ZvApkBuild build;
    // StdCapture(2) collects what is written to file descriptor 2, so the mismatch message can be
    // compared on stderr as well as in the report.
    StdCapture err(2);
    ZvApkFixture::run(build, install, m_fixture.publicKey());
    const QByteArray stderrText = err.text();

    const QByteArray expected = "MD5 mismatch ! clc:" + QByteArray::fromStdString(md5Of(altered)) + " pkg:"
            + QByteArray::fromStdString(md5Of(m_tar)) + "\n";
    QVERIFY(!install.result);
    QCOMPARE(QByteArray::fromStdString(install.reports.last().msg), expected);
    QCOMPARE(stderrText, expected);
    QCOMPARE(ZvApkFixture::treeOf(install.target), (QMap<QString, QByteArray>{{"bin/printer", "installed\n"}}));
    QCOMPARE(ZvApkFixture::treeOf(install.backup), (QMap<QString, QByteArray>{{"bin/printer", "older\n"}}));
    QCOMPARE(ZvApkFixture::readFile(install.config), config);
    // The altered archive was copied to temp before its hash was compared, so the copy holds the
    // flipped bit.
    QCOMPARE(ZvApkFixture::readFile(install.temp + QStringLiteral("/app.tar")), altered);
}

void ZvApkFormatTest::md5Text()
{
    // Known MD5 results for "abc" and the empty input.
    QCOMPARE(ZvApkBuild::calcMD5({'a', 'b', 'c'}), std::string("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(ZvApkBuild::calcMD5({}), std::string("d41d8cd98f00b204e9800998ecf8427e"));
    const unsigned char digest[16] = {0x0a, 0x00, 0x01, 0xf0, 0x10, 0xab, 0, 0, 0, 0, 0, 0, 0, 0, 0x7f, 0xff};
    // Every byte becomes two lowercase digits with its leading zero kept: 0x0a gives "0a", 0x00
    // gives "00".
    QCOMPARE(ZvApkBuild::md5ToHex(digest), std::string("0a0001f010ab00000000000000007fff"));
}

void ZvApkFormatTest::base64_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    QByteArray large;
    // Builds numbered lines until 300 KiB, far longer than any single encoded line a short script
    // gives.
    while (large.size() < 300 * 1024)
        large += "echo line " + QByteArray::number(large.size()) + "\n";
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("script") << QByteArray("#!/bin/sh\necho hi\nexit 0\n");
    QTest::newRow("every byte value") << all;
    QTest::newRow("300 KiB script") << large;
}

void ZvApkFormatTest::base64()
{
    QFETCH(QByteArray, content);
    const QString file = dir(QStringLiteral("b64")) + QStringLiteral("/s.sh");
    ZvApkFixture::writeFile(file, content);
    const ZvApkBuild::Bytes encoded = ZvApkBuild::shellToBase64(file.toStdString());
    // One line in the standard alphabet with padding, no line breaks.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(encoded.data()), int(encoded.size())), content.toBase64());
    QCOMPARE(QByteArray::fromStdString(ZvApkBuild::base64ToString(encoded)), content);
}

// Empty and missing scripts both give empty encodings, which the writer stores as a size of 0;
// undecodable text decodes to an empty string, which is why a "!!!!" script counts as absent in
// reader_data.
void ZvApkFormatTest::base64Empty()
{
    const QString work = dir(QStringLiteral("b64-empty"));
    ZvApkFixture::writeFile(work + QStringLiteral("/empty.sh"), QByteArray());
    QVERIFY(ZvApkBuild::shellToBase64((work + QStringLiteral("/empty.sh")).toStdString()).empty());
    QVERIFY(ZvApkBuild::shellToBase64((work + QStringLiteral("/missing.sh")).toStdString()).empty());
    QCOMPARE(ZvApkBuild::base64ToString({}), std::string());
    QCOMPARE(ZvApkBuild::base64ToString({'!', '!', '!', '!'}), std::string());
}

void ZvApkFormatTest::signAndVerify()
{
    // 32 characters, the same length as the MD5 hex text that packages sign.
    const std::string data = "0123456789abcdef0123456789abcdef";
    const std::string own = m_fixture.publicKey().toStdString();
    const ZvApkBuild::Bytes signature = ZvApkBuild::signData(data, m_fixture.privateKey().toStdString());
    // 256 bytes is the modulus size of the fixture's 2048-bit RSA key.
    QCOMPARE(signature.size(), size_t(256));
    QVERIFY(ZvApkBuild::verifySignature(data, signature, own));

    // The same signature as the openssl tool makes (PKCS #1 v1.5 is deterministic).
    const QByteArray tool = m_fixture.sign(QByteArray::fromStdString(data));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(signature.data()), int(signature.size())), tool);

    ZvApkBuild::Bytes truncated(signature.begin(), signature.end() - 1);
    ZvApkBuild::Bytes flipped = signature;
    flipped[10] ^= 1;
    // An empty, truncated or bit-flipped signature, changed data, another key, a missing key file,
    // and a private key given as the public key must all fail.
    QVERIFY(!ZvApkBuild::verifySignature(data, {}, own));
    QVERIFY(!ZvApkBuild::verifySignature(data, truncated, own));
    QVERIFY(!ZvApkBuild::verifySignature(data, flipped, own));
    QVERIFY(!ZvApkBuild::verifySignature(data + "0", signature, own));
    QVERIFY(!ZvApkBuild::verifySignature(data, signature, m_fixture.otherPublicKey().toStdString()));
    QVERIFY(!ZvApkBuild::verifySignature(data, signature, own + ".missing"));
    // A private key where the public key belongs is no public key.
    QVERIFY(!ZvApkBuild::verifySignature(data, signature, m_fixture.privateKey().toStdString()));
}

void ZvApkFormatTest::currentDateTime()
{
    // Compares only when both clock readings fall in the same second, since only then can the
    // expected text be known; up to three tries cover a second boundary that falls between
    // readings.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        const QString text = QString::fromStdString(getCurrentDateTime());
        const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        // The result must be exactly 14 digits, the width of the header's build-time field.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{14}$")).match(text).hasMatch());
        if (before == after) {
            QCOMPARE(text, before);
            return;
        }
    }
    QFAIL("the clock kept changing second");
}

void ZvApkFormatTest::md5Stream_data()
{
    QTest::addColumn<QByteArray>("input");
    // size is how many bytes calcMD5Stream is asked to copy; copied is what must reach app.tar and
    // be hashed.
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<QByteArray>("copied");

    // 2.5 MiB = 2621440 bytes, with a pattern period of 251, so a chunk dropped or repeated inside
    // the copy would change both the hash and the file.
    QByteArray big(int(2.5 * 1024 * 1024), '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i % 251);
    QTest::newRow("zero bytes") << QByteArray("abc") << 0ull << QByteArray();
    QTest::newRow("part of the stream") << QByteArray("abcdef") << 4ull << QByteArray("abcd");
    // The four tail bytes lie past the requested size and must not be copied.
    QTest::newRow("2.5 MiB in chunks") << big + "tail" << qulonglong(big.size()) << big;
    // When the stream ends early, the three bytes available are copied and hashed without an
    // error.
    QTest::newRow("stream ends early") << QByteArray("abc") << 100ull << QByteArray("abc");
}

void ZvApkFormatTest::md5Stream()
{
    QFETCH(QByteArray, input);
    QFETCH(qulonglong, size);
    QFETCH(QByteArray, copied);

    // Only <root>/format/stream exists; made/here below it must be created by calcMD5Stream
    // itself.
    const QString work = dir(QStringLiteral("stream")) + QStringLiteral("/made/here");
    std::istringstream in(input.toStdString());
    const std::string md5 = ZvApkBuild::calcMD5Stream(in, size, work.toStdString());
    QCOMPARE(md5, md5Of(copied));
    QCOMPARE(ZvApkFixture::readFile(work + QStringLiteral("/app.tar")), copied);
    QVERIFY(QFile::exists(work + QStringLiteral("/app.tar")));
}

void ZvApkFormatTest::md5StreamFailures()
{
    const QString work = dir(QStringLiteral("stream-failures"));
    {
        // Opening a file that does not exist leaves the stream failed from the start; the function
        // returns an empty string and writes the exact stderr text shown.
        std::ifstream failed((work + QStringLiteral("/missing")).toStdString(), std::ios::binary);
        StdCapture err(2);
        QCOMPARE(ZvApkBuild::calcMD5Stream(failed, 5, work.toStdString()), std::string());
        QCOMPARE(err.text(), QByteArray("calcMD5Stream:1size:5"));
    }
    {
        // app.tar cannot be created where a folder of that name stands.
        QDir().mkpath(work + QStringLiteral("/blocked/app.tar"));
        std::istringstream in("abc");
        StdCapture err(2);
        QCOMPARE(ZvApkBuild::calcMD5Stream(in, 3, (work + QStringLiteral("/blocked")).toStdString()), std::string());
        QCOMPARE(err.text(), QByteArray("calcMD5Stream:ofstream create failed0size:3"));
    }
    {
        ZvApkFixture::writeFile(work + QStringLiteral("/file"), "x");
        std::istringstream in("abc");
        // A regular file named file stands where a parent folder is needed, so creating
        // work/file/sub throws std::filesystem::filesystem_error instead of returning an empty
        // string.
        QVERIFY_EXCEPTION_THROWN(ZvApkBuild::calcMD5Stream(in, 3, (work + QStringLiteral("/file/sub")).toStdString()),
                                 std::filesystem::filesystem_error);
    }
}

ZV_SANDBOXED_TEST_MAIN(ZvApkFormatTest, QCoreApplication)
#include "tst_zvapkformat.moc"
