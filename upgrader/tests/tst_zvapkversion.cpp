// The installed-version file: IniFile's reading and writing rules and the
// version check that guards and records an install.
#include "sandbox.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

class ZvApkVersionTest : public QObject
{
    Q_OBJECT
public:
    explicit ZvApkVersionTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void iniRoundTrip_data();
    void iniRoundTrip();
    void iniLookupAndFiles();
    void versionCheck_data();
    void versionCheck();

private:
    // Returns an empty folder of its own for each use, removing whatever an earlier test left
    // there.
    QString fresh(const QString &name) const
    {
        const QString dir = m_sandbox.root() + QStringLiteral("/version/") + name;
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    }
    // Masks the stat mode to the permission bits, so it compares directly with octal 0600. If stat
    // fails, for example on a missing file, it returns -1, which matches no mode.
    static int modeOf(const QString &file)
    {
        struct stat st{};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    Sandbox &m_sandbox;
};

void ZvApkVersionTest::iniRoundTrip_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("saved");

    // Rows as read from the expected output: every saved section ends with a blank line, and
    // comments and lines without = are dropped. Keys before any header go into a section named "",
    // which is saved as "[]" and sorts first. Sections and keys sort by byte, so "B" (0x42) comes
    // before "b" (0x62), and "A" before "z".
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    QTest::newRow("comments, blank lines, lines without =")
            << QByteArray("# top\n   # indented comment\n; semicolon\n\n  \nno equals here\n[S]\nk=v\n")
            << QByteArray("[S]\nk=v\n\n");
    QTest::newRow("value keeps everything after the first =")
            << QByteArray("[S]\n key = a = b \n") << QByteArray("[S]\nkey=a = b\n\n");
    QTest::newRow("# after a value is part of it")
            << QByteArray("[S]\nk=v # not a comment\n") << QByteArray("[S]\nk=v # not a comment\n\n");
    QTest::newRow("keys before the first header go under []")
            << QByteArray("top=1\n[S]\nk=v\n") << QByteArray("[]\ntop=1\n\n[S]\nk=v\n\n");
    QTest::newRow("last duplicate wins") << QByteArray("[S]\nk=1\nk=2\n") << QByteArray("[S]\nk=2\n\n");
    QTest::newRow("CRLF line ends") << QByteArray("[S]\r\nk=v\r\n\r\n") << QByteArray("[S]\nk=v\n\n");
    QTest::newRow("tabs and blanks trimmed")
            << QByteArray("\t[ Version ]\t\n\tmajor\t=\t1\t\n") << QByteArray("[Version]\nmajor=1\n\n");
    QTest::newRow("bracketed line with = is a header")
            << QByteArray("[a=b]\nk=v\n") << QByteArray("[a=b]\nk=v\n\n");
    QTest::newRow("byte-wise order of sections and keys")
            << QByteArray("[b]\nz=1\nA=2\n[B]\nk=v\n") << QByteArray("[B]\nk=v\n\n[b]\nA=2\nz=1\n\n");
    QTest::newRow("repeated section merges")
            << QByteArray("[S]\na=1\n[T]\nb=2\n[S]\nc=3\n") << QByteArray("[S]\na=1\nc=3\n\n[T]\nb=2\n\n");
    QTest::newRow("last line without line end") << QByteArray("[S]\nk=v") << QByteArray("[S]\nk=v\n\n");
    QTest::newRow("empty key") << QByteArray("[S]\n=v\n") << QByteArray("[S]\n=v\n\n");
    QTest::newRow("header without entries is dropped") << QByteArray("[empty]\n[S]\nk=\n") << QByteArray("[S]\nk=\n\n");
}

void ZvApkVersionTest::iniRoundTrip()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, saved);
    const QString dir = fresh(QStringLiteral("roundtrip"));
    ZvApkFixture::writeFile(dir + QStringLiteral("/in.ini"), content);

    IniFile ini;
    // Loads one file and saves it to another, so the saved bytes show exactly how load parsed the
    // content.
    QVERIFY(ini.load((dir + QStringLiteral("/in.ini")).toStdString()));
    QVERIFY(ini.save((dir + QStringLiteral("/out.ini")).toStdString()));
    QCOMPARE(ZvApkFixture::readFile(dir + QStringLiteral("/out.ini")), saved);
}

void ZvApkVersionTest::iniLookupAndFiles()
{
    const QString dir = fresh(QStringLiteral("files"));
    ZvApkFixture::writeFile(dir + QStringLiteral("/a.ini"), "[S]\nk=1\n");
    ZvApkFixture::writeFile(dir + QStringLiteral("/b.ini"), "[S]\nk=2\nj=3\n[T]\nx=y\n");

    IniFile ini;
    // A missing file makes load return false and leaves sections empty.
    QVERIFY(!ini.load((dir + QStringLiteral("/missing.ini")).toStdString()));
    QVERIFY(ini.sections.empty());
    QVERIFY(ini.load((dir + QStringLiteral("/a.ini")).toStdString()));
    QVERIFY(ini.load((dir + QStringLiteral("/b.ini")).toStdString())); // adds, does not clear
    // b.ini's k=2 replaced a.ini's k=1, and j was added beside it.
    QCOMPARE(ini.getValue("S", "k", "d"), std::string("2"));
    QCOMPARE(ini.getValue("T", "x", "d"), std::string("y"));
    QCOMPARE(ini.getValue("S", "missing", "d"), std::string("d"));
    QCOMPARE(ini.getValue("U", "k", "d"), std::string("d"));
    // getValue on the missing section "U" and key "missing" created nothing.
    QCOMPARE(ini.sections.size(), size_t(2)); // lookups insert nothing
    QCOMPARE(ini.sections["S"].size(), size_t(2));

    const QString nested = dir + QStringLiteral("/made/on/save/c.ini");
    // Missing parent folders are created on save, and the file gets mode 0600.
    QVERIFY(ini.save(nested.toStdString()));
    QCOMPARE(ZvApkFixture::readFile(nested), QByteArray("[S]\nj=3\nk=2\n\n[T]\nx=y\n\n"));
    QCOMPARE(modeOf(nested), 0600);
    // A parent that is a file: false, and nothing thrown.
    QVERIFY(!ini.save((dir + QStringLiteral("/a.ini/c.ini")).toStdString()));
    // An IniFile with no sections saves an empty file.
    QVERIFY(IniFile().save((dir + QStringLiteral("/empty.ini")).toStdString()));
    QCOMPARE(ZvApkFixture::readFile(dir + QStringLiteral("/empty.ini")), QByteArray());
    // The file is replaced as a whole or not at all: when its new content
    // cannot be written, save fails and the old content stays.
    QDir().mkpath(nested + QStringLiteral(".tmp/in-the-way"));
    QVERIFY(!IniFile().save(nested.toStdString()));
    QCOMPARE(ZvApkFixture::readFile(nested), QByteArray("[S]\nj=3\nk=2\n\n[T]\nx=y\n\n"));
}

void ZvApkVersionTest::versionCheck_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<bool>("ignoreVersion");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QByteArray>("after");  // null: unchanged

    // Builds a version file without the trailing blank line, so the saved form is v(...) + "\n".
    const auto v = [](int a, int b, int c) {
        return "[Version]\nmajor=" + QByteArray::number(a) + "\nminor=" + QByteArray::number(b) + "\npatch="
                + QByteArray::number(c) + "\n";
    };
    QTest::newRow("no file: created") << QByteArray() << 1 << 4 << 0 << false << true << "0.0.0" << v(1, 4, 0) + "\n";
    // Compared as integers, installed minor 10 beats 2, so 1.2.3 is refused; compared as text,
    // "10" would sort before "2".
    QTest::newRow("numbers compare as integers") << v(1, 10, 0) << 1 << 2 << 3 << false << false << "1.10.0"
                                                  << QByteArray();
    QTest::newRow("same version again") << v(1, 2, 3) << 1 << 2 << 3 << false << true << "1.2.3" << v(1, 2, 3) + "\n";
    QTest::newRow("newer patch") << v(1, 2, 3) << 1 << 2 << 4 << false << true << "1.2.3" << v(1, 2, 4) + "\n";
    QTest::newRow("newer minor, lower patch") << v(1, 2, 9) << 1 << 3 << 0 << false << true << "1.2.9"
                                              << v(1, 3, 0) + "\n";
    QTest::newRow("older patch") << v(1, 2, 3) << 1 << 2 << 2 << false << false << "1.2.3" << QByteArray();
    QTest::newRow("older major, newer minor") << v(2, 0, 0) << 1 << 9 << 9 << false << false << "2.0.0" << QByteArray();
    QTest::newRow("older, version check ignored") << v(2, 0, 0) << 1 << 9 << 9 << true << true << "2.0.0"
                                                  << v(1, 9, 9) + "\n";
    QTest::newRow("letters read as nothing installed")
            << QByteArray("[Version]\nmajor=abc\nminor=5\npatch=5\n") << 0 << 0 << 1 << false << true << "0.0.0"
            << v(0, 0, 1) + "\n";
    // minor does not fit an int, so the whole version reads as 0.0.0, even though major=5 was
    // already read.
    QTest::newRow("out of range resets the numbers read before")
            << QByteArray("[Version]\nmajor=5\nminor=99999999999\npatch=1\n") << 0 << 1 << 0 << false << true
            << "0.0.0" << v(0, 1, 0) + "\n";
    // "12abc" reads 12, "1.5" reads 1 and " 7" reads 7. The package 12.1.6 is below 12.1.7 and is
    // refused.
    QTest::newRow("leading digits count") << QByteArray("[Version]\nmajor=12abc\nminor=1.5\npatch= 7\n") << 12 << 1
                                          << 6 << false << false << "12.1.7" << QByteArray();
    QTest::newRow("missing minor reads 0") << QByteArray("[Version]\nmajor=2\npatch=5\n") << 2 << 0 << 4 << false
                                           << false << "2.0.5" << QByteArray();
    // An installed -1.0.0 is below 0.0.0, so 0.0.0 is accepted.
    QTest::newRow("negative installed number") << v(-1, 0, 0) << 0 << 0 << 0 << false << true << "-1.0.0"
                                               << v(0, 0, 0) + "\n";
    QTest::newRow("other sections survive, trimmed and sorted")
            << QByteArray("; comment\n[zeta]\n key = v \n[Version]\nmajor=1\n") << 1 << 0 << 1 << false << true
            << "1.0.0" << v(1, 0, 1) + "\n[zeta]\nkey=v\n\n";
}

void ZvApkVersionTest::versionCheck()
{
    QFETCH(QByteArray, before);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(bool, ignoreVersion);
    QFETCH(bool, accepted);
    QFETCH(QString, installed);
    QFETCH(QByteArray, after);

    // The config folder does not exist yet; the "no file: created" row shows that versionCheck
    // creates it on save.
    const QString file = fresh(QStringLiteral("check")) + QStringLiteral("/config/config.ini");
    if (!before.isNull())
        ZvApkFixture::writeFile(file, before);

    ZvApkBuild build;
    build.ignoreVersion = ignoreVersion;
    // The preset shows that `text` is overwritten with the installed version in every row, refused
    // or accepted.
    std::string text = "untouched";
    StdCapture out;
    QCOMPARE(build.versionCheck({major, minor, patch}, file.toStdString(), text), accepted);
    const QByteArray printed = out.text();

    QCOMPARE(QString::fromStdString(text), installed);
    // Only a refusal prints anything, and it prints just the installed version.
    QCOMPARE(printed, accepted ? QByteArray() : "Version: " + installed.toUtf8() + "\n");
    QCOMPARE(ZvApkFixture::readFile(file), after.isNull() ? before : after);
    if (accepted)
        QCOMPARE(modeOf(file), 0600);
}

ZV_SANDBOXED_TEST_MAIN(ZvApkVersionTest, QCoreApplication)
#include "tst_zvapkversion.moc"
