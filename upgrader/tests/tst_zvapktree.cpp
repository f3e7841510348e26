// File-tree and script operations of the installer: sizes, copies with
// progress, backup and restore, unpacking and install scripts.
#include "sandbox.h"
#include "zvapkfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Sizes in the data rows are multiples of this; the expected reports imply one report per MiB
// copied, e.g. 2.5 MiB gives 1/2.5 = 40, 2/2.5 = 80, then 100 for the last half chunk.
constexpr int MiB = 1024 * 1024;

// Returns the permission bits together with setuid, setgid and sticky (mask 07777), or -1 when
// stat fails; stat follows symbolic links, so a link reports its target's mode.
int modeOf(const QString &file)
{
    struct stat st{};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Each slot works in its own folder under the sandbox root, obtained through fresh(), so slots and
// data rows do not see each other's files.
class ZvApkTreeTest : public QObject
{
    Q_OBJECT
public:
    // The sandbox is held by reference and must outlive the test object; it supplies the root
    // folder and the record of external commands run.
    explicit ZvApkTreeTest(Sandbox &sandbox) : m_sandbox(sandbox) {}

private slots:
    void copyFileProgress_data();
    void copyFileProgress();
    void copyFileFailuresAreErrors();
    void copyFileFromAnotherFileSystem();
    void copyDirKeepsModesAndLinks();
    void copyDirWithoutBytes_data();
    void copyDirWithoutBytes();
    void backupAndRestore();
    void backupOfMissingOrFileApp();
    void restoreWithoutBackupLeavesAppAlone();
    void cleanDir();
    void unpack();
    void saveShell();
    void shellExec_data();
    void shellExec();
    void shellExecMissingScriptThrows();

private:
    // Deletes whatever an earlier run or data row left under root/tree/name and recreates it
    // empty, so every row starts from the same state.
    QString fresh(const QString &name) const
    {
        const QString dir = m_sandbox.root() + QStringLiteral("/tree/") + name;
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    }

    Sandbox &m_sandbox;
};

// counterBefore and total model a copy that is one file of a larger run: reports are percentages
// of total after counter grows. "empty file in a run" expects 500/1000 = 50 from a single report;
// "second file" expects (3000 + 1000)/4000 = 100; a total of 0 must give 100 rather than dividing
// by zero.
void ZvApkTreeTest::copyFileProgress_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qulonglong>("counterBefore");
    QTest::addColumn<qulonglong>("total");
    QTest::addColumn<QList<float>>("reports");

    QTest::newRow("2.5 MiB alone") << int(2.5 * MiB) << 0ull << qulonglong(2.5 * MiB) << QList<float>{40, 80, 100};
    // A file of exactly one chunk is expected to report 100 after the chunk and again at the end,
    // hence two equal entries.
    QTest::newRow("exactly 1 MiB reports twice") << MiB << 0ull << qulonglong(MiB) << QList<float>{100, 100};
    QTest::newRow("empty file in a run") << 0 << 500ull << 1000ull << QList<float>{50};
    QTest::newRow("empty run is complete, not 0/0") << 0 << 0ull << 0ull << QList<float>{100};
    QTest::newRow("second file of a run") << 1000 << 3000ull << 4000ull << QList<float>{100};
}

void ZvApkTreeTest::copyFileProgress()
{
    QFETCH(int, size);
    QFETCH(qulonglong, counterBefore);
    QFETCH(qulonglong, total);
    QFETCH(QList<float>, reports);

    const QString dir = fresh(QStringLiteral("file"));
    // The i % 253 pattern has a period that does not divide 1 MiB, so a chunk written at the wrong
    // offset changes the bytes and fails the final comparison.
    QByteArray content(size, '\0');
    for (int i = 0; i < size; ++i)
        content[i] = char(i % 253);
    ZvApkFixture::writeFile(dir + QStringLiteral("/src"), content);
    // The destination already holds longer text, so a copy that does not truncate leaves trailing
    // old bytes and the content check fails; for the empty rows dst must end empty.
    ZvApkFixture::writeFile(dir + QStringLiteral("/dst"), "longer old content that must be truncated");

    // The counter is in and out: the copy adds the bytes it copied, which the check below expects
    // to be exactly size.
    uint64_t counter = counterBefore;
    QList<float> seen;
    copyFileWithProgress((dir + QStringLiteral("/src")).toStdString(), (dir + QStringLiteral("/dst")).toStdString(),
                         counter, total, [&seen](float p) { seen << p; });
    QCOMPARE(seen, reports);
    QCOMPARE(counter, counterBefore + size);
    QCOMPARE(ZvApkFixture::readFile(dir + QStringLiteral("/dst")), content);
}

// Both a missing source and a missing destination folder must throw fs::filesystem_error, with no
// progress reported and the shared counter left at zero, even though the run total is 4.
void ZvApkTreeTest::copyFileFailuresAreErrors()
{
    // A copy that loses data must not look like a copy that worked.
    const QString dir = fresh(QStringLiteral("file-failures"));
    ZvApkFixture::writeFile(dir + QStringLiteral("/src"), "data");
    uint64_t counter = 0;
    int calls = 0;
    // One callback is shared by both failing copies, so calls counts reports from either.
    const CopyProgress count = [&calls](float) { ++calls; };
    QVERIFY_EXCEPTION_THROWN(copyFileWithProgress((dir + QStringLiteral("/missing")).toStdString(),
                                                  (dir + QStringLiteral("/dst")).toStdString(), counter, 4, count),
                             fs::filesystem_error);
    QVERIFY_EXCEPTION_THROWN(copyFileWithProgress((dir + QStringLiteral("/src")).toStdString(),
                                                  (dir + QStringLiteral("/no/dir/dst")).toStdString(), counter, 4,
                                                  count),
                             fs::filesystem_error);
    QCOMPARE(calls, 0);
    QCOMPARE(counter, 0ull);
}

// The total passed is the number of bytes actually read, not a size taken from the file's
// metadata, and a single 100 report is expected.
void ZvApkTreeTest::copyFileFromAnotherFileSystem()
{
    // The kernel does not copy between these file systems: the bytes go
    // through the buffer instead.
    const QString source = QStringLiteral("/proc/version");
    const QByteArray content = ZvApkFixture::readFile(source);
    QVERIFY(!content.isEmpty());
    const QString destination = fresh(QStringLiteral("other-fs")) + QStringLiteral("/version");
    uint64_t counter = 0;
    QList<float> seen;
    copyFileWithProgress(source.toStdString(), destination.toStdString(), counter, uint64_t(content.size()),
                         [&seen](float p) { seen << p; });
    QCOMPARE(seen, QList<float>{100});
    QCOMPARE(ZvApkFixture::readFile(destination), content);
}

// Builds a tree with a 1.5 MiB file, a 10-byte script, a read-and-execute-only empty folder and
// three relative symbolic links (to a file, to a folder, and to nothing), then copies it.
void ZvApkTreeTest::copyDirKeepsModesAndLinks()
{
    const QString dir = fresh(QStringLiteral("dir"));
    const QString src = dir + QStringLiteral("/src");
    const QString dst = dir + QStringLiteral("/dst");
    ZvApkFixture::writeTree(src, {{QStringLiteral("a/x.bin"), QByteArray(int(1.5 * MiB), 'x')},
                                  {QStringLiteral("tool"), QByteArray("#!/bin/sh\n")}});
    // The folder modes are set after writeTree has filled a/, since 0500 would forbid creating
    // entries inside it.
    QDir().mkpath(src + QStringLiteral("/a/empty"));
    QVERIFY(QFile::setPermissions(src + QStringLiteral("/a/empty"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::setPermissions(src + QStringLiteral("/tool"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // Link targets are relative, so the copy must keep them as written; the dangling check below
    // expects the link to resolve inside dst, not back into src.
    QVERIFY(QFile::link(QStringLiteral("tool"), src + QStringLiteral("/link-to-file")));
    QVERIFY(QFile::link(QStringLiteral("a"), src + QStringLiteral("/link-to-dir")));
    QVERIFY(QFile::link(QStringLiteral("nowhere"), src + QStringLiteral("/dangling")));
    QDir().mkpath(dst);

    // Links count nothing: they are copied as links.
    QCOMPARE(getDirSize(src.toStdString()), uint64_t(1.5 * MiB + 10));
    QList<float> seen;
    copyDirWithProgress(src.toStdString(), dst.toStdString(), [&seen](float p) { seen << p; });

    // 1.5 MiB splits into a 1 MiB and a 0.5 MiB chunk, plus one report for the small tool file:
    // three in all, rising, ending at 100.
    QCOMPARE(seen.size(), 3); // two chunks of x.bin, tool
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(seen.last(), 100.0f);
    // Execute bits, folder modes and every kind of link arrive as they were.
    QCOMPARE(ZvApkFixture::shapeOf(dst), ZvApkFixture::shapeOf(src));
    // ReadOwner|WriteOwner|ExeOwner is 0700, ExeGroup adds 010 and ExeOther 001, giving 0711.
    QCOMPARE(modeOf(dst + QStringLiteral("/tool")), 0711);
    QCOMPARE(modeOf(dst + QStringLiteral("/a/empty")), 0500);
    QCOMPARE(QFileInfo(dst + QStringLiteral("/dangling")).symLinkTarget(), dst + QStringLiteral("/nowhere"));
}

// With no bytes at all nothing is reported; two empty files each report 100 instead of 0/0, and
// the folders are created in both cases.
void ZvApkTreeTest::copyDirWithoutBytes_data()
{
    QTest::addColumn<bool>("withEmptyFiles");
    QTest::addColumn<QList<float>>("reports");
    QTest::newRow("folders only: no report") << false << QList<float>{};
    QTest::newRow("empty files: complete, not 0/0") << true << QList<float>{100, 100};
}

void ZvApkTreeTest::copyDirWithoutBytes()
{
    QFETCH(bool, withEmptyFiles);
    QFETCH(QList<float>, reports);
    const QString dir = fresh(QStringLiteral("nobytes"));
    QDir().mkpath(dir + QStringLiteral("/src/one/two"));
    QDir().mkpath(dir + QStringLiteral("/src/three"));
    if (withEmptyFiles) {
        ZvApkFixture::writeFile(dir + QStringLiteral("/src/e1"), QByteArray());
        ZvApkFixture::writeFile(dir + QStringLiteral("/src/one/e2"), QByteArray());
    }
    QDir().mkpath(dir + QStringLiteral("/dst"));
    QList<float> seen;
    copyDirWithProgress((dir + QStringLiteral("/src")).toStdString(), (dir + QStringLiteral("/dst")).toStdString(),
                        [&seen](float p) { seen << p; });
    QCOMPARE(seen, reports);
    QVERIFY(QFileInfo(dir + QStringLiteral("/dst/one/two")).isDir());
    QVERIFY(QFileInfo(dir + QStringLiteral("/dst/three")).isDir());
}

// Backs up a first tree, replaces the app with a second tree whose bin/run is 0700, backs up again
// over the same folder, then modifies the app and restores.
void ZvApkTreeTest::backupAndRestore()
{
    const QString dir = fresh(QStringLiteral("backup"));
    const std::string app = (dir + QStringLiteral("/app")).toStdString();
    const std::string backup = (dir + QStringLiteral("/backup")).toStdString();

    ZvApkFixture::writeTree(dir + QStringLiteral("/app"), {{QStringLiteral("first-only"), "1"}, {QStringLiteral("common"), "v1"}});
    QList<float> seen;
    QVERIFY(ZvApkBuild::backupOldVersion(app, backup, [&seen](float p) { seen << p; }));
    QCOMPARE(seen.last(), 100.0f);

    // A second backup over the first holds the second tree only: a file
    // deleted since must not come back with a restore.
    QDir(dir + QStringLiteral("/app")).removeRecursively();
    ZvApkFixture::writeTree(dir + QStringLiteral("/app"), {{QStringLiteral("common"), "v2"}, {QStringLiteral("bin/run"), "exe"}});
    QVERIFY(QFile::setPermissions(dir + QStringLiteral("/app/bin/run"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(ZvApkBuild::backupOldVersion(app, backup, [](float) {}));
    const QMap<QString, QString> installed = ZvApkFixture::shapeOf(dir + QStringLiteral("/app"));
    // shapeOf of the backup must equal the second installed tree, so first-only from the first
    // backup must be gone.
    QCOMPARE(ZvApkFixture::shapeOf(dir + QStringLiteral("/backup")), installed);

    // The restore replaces the app folder's contents by the backup, modes included.
    ZvApkFixture::writeFile(dir + QStringLiteral("/app/gained-since"), "new");
    ZvApkFixture::writeFile(dir + QStringLiteral("/app/bin/run"), "changed");
    QVERIFY(ZvApkBuild::restoreBackup(backup, app));
    QCOMPARE(ZvApkFixture::shapeOf(dir + QStringLiteral("/app")), installed);
    QCOMPARE(modeOf(dir + QStringLiteral("/app/bin/run")), 0700);
}

// A missing app and an app path holding a plain file both count as success with no progress; the
// backup folder exists and is empty either way.
void ZvApkTreeTest::backupOfMissingOrFileApp()
{
    const QString dir = fresh(QStringLiteral("backup-odd"));
    const std::string backup = (dir + QStringLiteral("/backup")).toStdString();
    int calls = 0;
    QVERIFY(ZvApkBuild::backupOldVersion((dir + QStringLiteral("/missing")).toStdString(), backup,
                                         [&calls](float) { ++calls; }));
    // Nothing installed: the backup says so by being empty, whatever an
    // earlier backup left in it.
    QCOMPARE(calls, 0);
    QVERIFY(QFileInfo(dir + QStringLiteral("/backup")).isDir());
    QVERIFY(QDir(dir + QStringLiteral("/backup")).isEmpty());

    // The leftover in the backup must be cleared, and the plain file at the app path is expected
    // to be removed as well.
    ZvApkFixture::writeFile(dir + QStringLiteral("/backup/earlier"), "x");
    ZvApkFixture::writeFile(dir + QStringLiteral("/app"), "a file where the app folder belongs");
    QVERIFY(ZvApkBuild::backupOldVersion((dir + QStringLiteral("/app")).toStdString(), backup,
                                         [&calls](float) { ++calls; }));
    QCOMPARE(calls, 0);
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/app")));
    QVERIFY(QDir(dir + QStringLiteral("/backup")).isEmpty());
}

// Restoring from a backup folder that does not exist throws before touching the app, whose single
// file stays as it was.
void ZvApkTreeTest::restoreWithoutBackupLeavesAppAlone()
{
    const QString dir = fresh(QStringLiteral("restore-missing"));
    ZvApkFixture::writeTree(dir + QStringLiteral("/app"), {{QStringLiteral("f"), "x"}});
    QVERIFY_EXCEPTION_THROWN(ZvApkBuild::restoreBackup((dir + QStringLiteral("/none")).toStdString(),
                                                       (dir + QStringLiteral("/app")).toStdString()),
                             fs::filesystem_error);
    QCOMPARE(ZvApkFixture::treeOf(dir + QStringLiteral("/app")), (QMap<QString, QByteArray>{{"f", "x"}}));
}

// cleanDir accepts a missing path and removes a plain file or a whole tree, the path itself
// included, so the parent ends empty.
void ZvApkTreeTest::cleanDir()
{
    const QString dir = fresh(QStringLiteral("clean"));
    ZvApkBuild::cleanDir((dir + QStringLiteral("/missing")).toStdString());
    ZvApkFixture::writeFile(dir + QStringLiteral("/file"), "x");
    ZvApkFixture::writeTree(dir + QStringLiteral("/tree"), {{QStringLiteral("a/b/c"), "x"}});
    ZvApkBuild::cleanDir((dir + QStringLiteral("/file")).toStdString());
    ZvApkBuild::cleanDir((dir + QStringLiteral("/tree")).toStdString());
    QVERIFY(QDir(dir).isEmpty());
}

// The fixture packs src into a tar that is unpacked in place from work/app.tar; clearCalls drops
// earlier records so exactly one taskset call is expected.
void ZvApkTreeTest::unpack()
{
    const QString dir = fresh(QStringLiteral("unpack"));
    ZvApkFixture::writeTree(dir + QStringLiteral("/src"), {{QStringLiteral("bin/printer"), "program"}});
    const QByteArray tar = ZvApkFixture::tarOf(dir + QStringLiteral("/src"));
    const QString work = dir + QStringLiteral("/work");

    ZvApkFixture::writeFile(work + QStringLiteral("/app.tar"), tar);
    m_sandbox.clearCalls();
    QVERIFY(ZvApkBuild::unpackAppTar(fs::path(work.toStdString())));
    // Only bin/printer is listed, so app.tar is expected to be removed after a successful unpack.
    QCOMPARE(ZvApkFixture::treeOf(work), (QMap<QString, QByteArray>{{"bin/printer", "program"}}));
    const QList<Sandbox::Call> calls = m_sandbox.calls(QStringLiteral("taskset"));
    QCOMPARE(calls.size(), 1);
    // tar is run through taskset, pinned to CPU 5, extracting work/app.tar into work.
    QCOMPARE(calls.first().args, (QStringList{"-c", "5", "tar", "-xf", work + "/app.tar", "-C", work}));

    // The form that takes the bytes makes the folder and writes app.tar itself.
    const QString other = dir + QStringLiteral("/made/here");
    // The byte form is given a nested folder that does not exist yet.
    QVERIFY(ZvApkBuild::unpackAppTar(ZvApkBuild::Bytes(tar.begin(), tar.end()), fs::path(other.toStdString())));
    QCOMPARE(ZvApkFixture::treeOf(other), (QMap<QString, QByteArray>{{"bin/printer", "program"}}));

    // An archive of 2048 'z' bytes must fail the unpack and stay in place unchanged.
    const QString corrupt = dir + QStringLiteral("/corrupt");
    ZvApkFixture::writeFile(corrupt + QStringLiteral("/app.tar"), QByteArray(2048, 'z'));
    QVERIFY(!ZvApkBuild::unpackAppTar(fs::path(corrupt.toStdString())));
    QCOMPARE(ZvApkFixture::readFile(corrupt + QStringLiteral("/app.tar")), QByteArray(2048, 'z'));
}

// Overwriting a longer script must leave exactly the new text with mode 0755; a missing parent
// folder gives false rather than an exception.
void ZvApkTreeTest::saveShell()
{
    const QString dir = fresh(QStringLiteral("save"));
    const QString file = dir + QStringLiteral("/preinst.sh");
    ZvApkFixture::writeFile(file, "an older, longer script that is replaced");
    QVERIFY(ZvApkBuild::save_shell("echo hi\n", file.toStdString()));
    QCOMPARE(ZvApkFixture::readFile(file), QByteArray("echo hi\n"));
    QCOMPARE(modeOf(file), 0755);
    QVERIFY(!ZvApkBuild::save_shell("echo hi\n", (dir + QStringLiteral("/missing/preinst.sh")).toStdString()));
}

// output is the text argument after the call, expected to be the last line of the script's
// standard output; printed is what out.text() captures.
void ZvApkTreeTest::shellExec_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("printed");

    const QByteArray longLine(600, 'x');
    QTest::newRow("two lines, status 3") << QByteArray("echo first\necho second\nexit 3\n") << false
                                         << QByteArray("second\n") << QByteArray("first\nsecond\n");
    QTest::newRow("silent success keeps the text") << QByteArray("exit 0\n") << true << QByteArray("untouched")
                                                   << QByteArray();
    // A last line without a line end is kept as it is, with no newline added.
    QTest::newRow("last line without line end") << QByteArray("printf 'a\\nb'\n") << true << QByteArray("b")
                                                << QByteArray("a\nb");
    // The echoed line is 600 x's plus a newline; the expected text is the final 600 - 511 = 89 x's
    // plus the newline, the last piece of the line.
    QTest::newRow("over-long last line gives its last piece")
            << QByteArray("echo " + longLine + "\n") << true << QByteArray(600 - 511, 'x') + "\n" << longLine + "\n";
    // Standard error appears in neither text nor the captured output.
    QTest::newRow("standard error is not captured") << QByteArray("echo out\necho err >&2\n") << true
                                                    << QByteArray("out\n") << QByteArray("out\n");
    // A script killed by a signal counts as failure, yet text still holds the last line it
    // printed.
    QTest::newRow("killed by a signal") << QByteArray("echo dying\nkill -9 $$\n") << false << QByteArray("dying\n")
                                        << QByteArray("dying\n");
}

void ZvApkTreeTest::shellExec()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, ok);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, printed);

    const QString file = fresh(QStringLiteral("exec")) + QStringLiteral("/script.sh");
    ZvApkFixture::writeFile(file, script);
    // The script starts at 0600, with no execute bit; the final check expects shellExec to have
    // added owner execute, giving 0700.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    std::string text = "untouched";
    StdCapture out;
    QCOMPARE(ZvApkBuild::shellExec(file.toStdString(), text), ok);
    QCOMPARE(out.text(), printed);
    QCOMPARE(QByteArray::fromStdString(text), output);
    QCOMPARE(modeOf(file), 0700); // owner execute added, the rest kept
}

// A script path that does not exist throws fs::filesystem_error rather than returning false.
void ZvApkTreeTest::shellExecMissingScriptThrows()
{
    std::string text;
    QVERIFY_EXCEPTION_THROWN(
            ZvApkBuild::shellExec((fresh(QStringLiteral("exec-missing")) + QStringLiteral("/none.sh")).toStdString(), text),
            fs::filesystem_error);
}

// The constructor's only parameter is a Sandbox, so the macro supplies one and runs the slots
// under a QCoreApplication.
ZV_SANDBOXED_TEST_MAIN(ZvApkTreeTest, QCoreApplication)
#include "tst_zvapktree.moc"
