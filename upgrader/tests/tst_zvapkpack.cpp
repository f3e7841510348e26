// The packing tool zvapkpack as a user runs it: which inputs it takes, that
// each refusal names the path and what is wrong with it, and that its output
// path never holds a partial package, even when a signal ends it.
#include "callrefusal.h"
#include "sandbox.h"
#include "waitceiling.h"
#include "zvapkfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstddef>
#include <vector>

namespace {

// Gives this thread a mount namespace of its own, which the packer inherits:
// the machine's mount table never sees the test's mounts, even when the test
// dies.
bool ownMountNamespace()
{
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool mountTmpfs(const QString &dir, const char *options)
{
    return QDir().mkpath(dir)
            && ::mount("zvapkpack-test", QFile::encodeName(dir).constData(), "tmpfs", 0, options) == 0;
}

ino_t inodeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// Holds every open of a file on the file system mounted at a folder, in
// every mount namespace, until the test lets it through: a point in the
// packer's run that no timing can miss. The test must open nothing on that
// file system itself while the gate stands.
class OpenGate
{
public:
    explicit OpenGate(const QString &mountPoint)
        : m_fd(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC))
    {
        if (m_fd >= 0
            && ::fanotify_mark(m_fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN_PERM, AT_FDCWD,
                               QFile::encodeName(mountPoint).constData())
                    != 0)
            release();
    }
    ~OpenGate() { release(); }
    OpenGate(const OpenGate &) = delete;
    OpenGate &operator=(const OpenGate &) = delete;

    bool isValid() const { return m_fd >= 0; }

    // Waits until process `pid`, or a child of it, opens a file other than
    // the one with inode `other`, and holds that open. Returns the file's path (a file without
    // a name reads ".../#inode (deleted)"), or an empty text when the process
    // ends first.
    QString waitForOpen(pid_t pid, ino_t other)
    {
        const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        pollfd watched[] = {{m_fd, POLLIN, 0}, {ended, POLLIN, 0}};
        const QDeadlineTimer ceiling(WaitCeilingMs);
        QString opened;
        while (opened.isEmpty() && ::poll(watched, 2, static_cast<int>(ceiling.remainingTime())) > 0
               && !(watched[1].revents & POLLIN))
            opened = heldOpen(pid, other);
        if (ended >= 0)
            ::close(ended);
        return opened;
    }

    // Lets every held open through, and all later ones.
    void release()
    {
        for (const int file : m_held)
            allow(file);
        m_held.clear();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    // Reads the waiting opens: holds the first one that waitForOpen looks
    // for and lets the others through.
    QString heldOpen(pid_t pid, ino_t other)
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        ssize_t left = ::read(m_fd, buffer, sizeof buffer);
        QString opened;
        for (auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer); FAN_EVENT_OK(event, left);
             event = FAN_EVENT_NEXT(event, left)) {
            struct stat status {};
            if (opened.isEmpty() && (event->pid == pid || parentOf(event->pid) == pid)
                && ::fstat(event->fd, &status) == 0
                && status.st_ino != other) {
                opened = pathOf(event->fd);
                m_held.push_back(event->fd);
            } else if (event->fd >= 0) {
                allow(event->fd);
            }
        }
        return opened;
    }

    void allow(int file)
    {
        const fanotify_response response{file, FAN_ALLOW};
        if (::write(m_fd, &response, sizeof response) != sizeof response)
            qWarning("cannot let an open through: %s", qPrintable(qt_error_string()));
        ::close(file);
    }

    static pid_t parentOf(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        // The parent is the second field after the program's name, which may hold any character.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? static_cast<pid_t>(fields[1].toInt()) : 0;
    }

    static QString pathOf(int file)
    {
        char path[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(file);
        const ssize_t length = ::readlink(link.constData(), path, sizeof path);
        return QFile::decodeName(length > 0 ? QByteArray(path, static_cast<int>(length)) : link);
    }

    int m_fd;
    std::vector<int> m_held;
};

// Makes every O_TMPFILE open of the calling thread, and of the programs it
// starts, fail with EOPNOTSUPP, as on a file system without unnamed files
// (FAT, say). Binds the thread for good: meant for a child before its exec.
bool refuseUnnamedFiles()
{
    using namespace CallRefusal;
    // openat's flags are its third argument; O_TMPFILE less O_DIRECTORY is
    // the bit that only it sets.
    return install({load(CallNumber), jumpBy(BPF_JEQ, __NR_openat, 0, 3), load(argument(2)),
                    jumpBy(BPF_JSET, O_TMPFILE & ~O_DIRECTORY, 0, 1), failWith(EOPNOTSUPP), allow()});
}

// The packer with the stop signals at their default course, whichever this
// test inherited (a shell ignores SIGINT in a background job), its
// temporary folder in `temp`, and optionally without unnamed files or in a
// mount namespace of its own.
class PackerProcess : public QProcess
{
public:
    PackerProcess(const QString &temp, bool unnamedFiles, bool ownMounts = false)
        : m_unnamedFiles(unnamedFiles), m_ownMounts(ownMounts)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp);
        setProcessEnvironment(environment);
    }

protected:
    void setupChildProcess() override
    {
        for (const int stop : {SIGINT, SIGTERM, SIGHUP})
            ::signal(stop, SIG_DFL);
        if (m_ownMounts && !ownMountNamespace())
            ::_exit(127);
        if (!m_unnamedFiles && !refuseUnnamedFiles())
            ::_exit(127);
    }

private:
    bool m_unnamedFiles;
    bool m_ownMounts;
};

// Everything in a folder, hidden entries too.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

// Removes everything in a folder that is a mount point, and keeps the folder.
bool emptyMountPoint(const QString &folder)
{
    bool emptied = true;
    for (const QString &name : entriesOf(folder)) {
        const QFileInfo entry(folder + QLatin1Char('/') + name);
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        emptied = emptied && removed;
    }
    return emptied;
}

// A fresh, empty folder for the packer's temporary folder.
bool makeEmpty(const QString &folder)
{
    QDir(folder).removeRecursively();
    return QDir().mkpath(folder);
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
    void danglingLinkOutput_data();
    void danglingLinkOutput();
    void pipeOutput_data();
    void pipeOutput();
    void endedBySignal_data();
    void endedBySignal();
    void endedWhileArchiving_data();
    void endedWhileArchiving();
    void outputReaderGone();
    void withoutProc();

private:
    struct Run
    {
        int status = -1;
        QByteArray out, err;
    };
    static QString packer() { return QCoreApplication::applicationDirPath() + QStringLiteral("/zvapkpack"); }
    static Run pack(const QStringList &args)
    {
        QProcess process;
        process.start(packer(), args);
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
    bool m_ownDisk = false;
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
    ZvApkFixture::writeFile(path(QStringLiteral("pre.sh")), "echo pre\n");
    // A tar archive that a package's 32-bit sizes cannot describe; sparse,
    // and never read.
    QFile huge(path(QStringLiteral("huge.tar")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.write(ZvApkFixture::readFile(path(QStringLiteral("app.tar"))).left(512)) == 512);
    QVERIFY(huge.resize((qint64(4) << 30) + (1 << 20)));
    huge.close();
    // A package larger than what a pipe holds.
    QByteArray blob(2 << 20, Qt::Uninitialized);
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(qint64(i) * 7919 % 251);
    ZvApkFixture::writeTree(path(QStringLiteral("bigtree")), {{QStringLiteral("blob"), blob}});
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
    const bool ownMounts = ownMountNamespace();
    // Smaller than any package.
    m_fullDisk = ownMounts && mountTmpfs(path(QStringLiteral("full")), "size=8k");
    // A file system that nothing but this test and its packer uses.
    m_ownDisk = ownMounts && mountTmpfs(path(QStringLiteral("own")), "size=16m");
}

void ZvApkPackTest::cleanupTestCase()
{
    if (m_fullDisk)
        QCOMPARE(::umount(QFile::encodeName(path(QStringLiteral("full"))).constData()), 0);
    if (m_ownDisk)
        QCOMPARE(::umount(QFile::encodeName(path(QStringLiteral("own"))).constData()), 0);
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
    QTest::newRow("archive over 4 GiB") << key << path("huge.tar") << out << QString() << false
                                        << path("huge.tar")
                    + " is 4296015872 bytes, more than the 4294967295 bytes that a package can hold";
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

void ZvApkPackTest::danglingLinkOutput_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("status");
    QTest::newRow("pack fails") << path(QStringLiteral("ed25519.pem")) << 1;
    QTest::newRow("pack succeeds") << m_fixture.privateKey() << 0;
}

// An output that is a link to a missing file gets the package at the link's
// target, as writing through the link would; a failed run creates nothing
// there, and the link stays.
void ZvApkPackTest::danglingLinkOutput()
{
    QFETCH(QString, key);
    QFETCH(int, status);

    const QString link = path(QStringLiteral("link.zvapk")), folder = path(QStringLiteral("linked"));
    QFile::remove(link);
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::link(folder + QStringLiteral("/x.zvapk"), link));

    const Run run = pack({"--key", key, "--version", "1.0.0", "--out", link, path(QStringLiteral("app.tar"))});

    QCOMPARE(run.status, status);
    QVERIFY2(QFileInfo(link).isSymLink(), "the link stays");
    const QStringList written = status == 0 ? QStringList{QStringLiteral("x.zvapk")} : QStringList();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden), written);
    if (status == 0)
        QVERIFY(ZvApkFixture::readFile(link).endsWith(ZvApkFixture::readFile(path(QStringLiteral("app.tar")))));
}

void ZvApkPackTest::pipeOutput_data()
{
    QTest::addColumn<QString>("out");
    QTest::newRow("/dev/stdout") << QStringLiteral("/dev/stdout");
    QTest::newRow("/dev/fd/1") << QStringLiteral("/dev/fd/1");
    QTest::newRow("/proc/self/fd/1") << QStringLiteral("/proc/self/fd/1");
    QTest::newRow("named pipe") << path(QStringLiteral("pipe"));
}

// A pipe is written in place, whether it is named or the packer's standard
// output through one of its links (whose targets, "pipe:[N]", are no paths).
void ZvApkPackTest::pipeOutput()
{
    QFETCH(QString, out);

    const QString fifo = path(QStringLiteral("pipe"));
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened for reading and writing, so neither end waits for the other; the
    // package fits into the pipe.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const QString tar = path(QStringLiteral("app.tar"));
    const Run run = pack({"--key", m_fixture.privateKey(), "--version", "1.0.0", "--out", out, tar});
    QByteArray piped(1 << 16, Qt::Uninitialized);
    const ssize_t size = ::read(reader, piped.data(), piped.size());
    ::close(reader);
    piped.resize(size > 0 ? int(size) : 0);

    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    // The line that reports the package follows it on standard output.
    const int report = run.out.lastIndexOf("Created ");
    const QRegularExpressionMatch created = QRegularExpression(QStringLiteral("^Created \\S+ total size=(\\d+) bytes\n$"))
                                                    .match(QString::fromUtf8(run.out.mid(report)));
    QVERIFY2(report >= 0 && created.hasMatch(), run.out.right(80).constData());
    const QByteArray package = out == fifo ? piped : run.out.left(report);
    QCOMPARE(package.size(), created.captured(1).toInt());
    QVERIFY(package.startsWith("ZvApkV1.0"));
    QVERIFY(package.endsWith(ZvApkFixture::readFile(tar)));
}

void ZvApkPackTest::endedBySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<bool>("unnamedFiles");

    const QList<QPair<int, const char *>> stops = {
            {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGKILL, "SIGKILL"}};
    for (const bool unnamedFiles : {true, false}) {
        for (const auto &[signal, name] : stops) {
            for (const bool earlier : {false, true}) {
                QTest::addRow("%s%s%s", name, earlier ? ", earlier package" : "",
                              unnamedFiles ? "" : ", no O_TMPFILE")
                        << signal << earlier << unnamedFiles;
            }
        }
    }
}

// A signal that ends the packer once it has opened the file its package goes
// into (the open is held until the signal is sent, so that the signal lands
// there whatever the machine's load) leaves the output path as it was, and
// nothing in the temporary folder: there the packer has archived its input
// folder and copied a script. Only a named temporary file beside the output
// and the packer's temporary folder may outlive SIGKILL, which no process
// can clean up after.
void ZvApkPackTest::endedBySignal()
{
    QFETCH(int, signal);
    QFETCH(bool, earlier);
    QFETCH(bool, unnamedFiles);

    if (!m_ownDisk)
        QSKIP("the test's own tmpfs could not be mounted (that needs root)");
    const QString folder = path(QStringLiteral("own")), out = folder + QStringLiteral("/x.zvapk");
    const QString temp = path(QStringLiteral("temp"));
    QVERIFY(makeEmpty(temp));
    QVERIFY(emptyMountPoint(folder));
    const QByteArray earlierPackage = "an earlier package";
    if (earlier)
        ZvApkFixture::writeFile(out, earlierPackage);

    OpenGate gate(folder);
    QVERIFY2(gate.isValid(), qPrintable(qt_error_string()));
    PackerProcess process(temp, unnamedFiles);
    process.start(packer(), {"--key", m_fixture.privateKey(), "--version", "1.0.0", "--pre", path("pre.sh"), "--out",
                             out, path(QStringLiteral("tree"))});
    QVERIFY(process.waitForStarted(WaitCeilingMs));
    const QString opened = gate.waitForOpen(static_cast<pid_t>(process.processId()), inodeOf(out));
    QVERIFY2(!opened.isEmpty(), "the packer ended before it opened its package file");
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    gate.release();
    QVERIFY(process.waitForFinished(WaitCeilingMs));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), signal);

    QStringList left = entriesOf(folder);
    if (signal == SIGKILL && !unnamedFiles)
        left.removeOne(QStringLiteral("x.zvapk.tmp"));
    QCOMPARE(left, earlier ? QStringList{QStringLiteral("x.zvapk")} : QStringList());
    if (earlier)
        QCOMPARE(ZvApkFixture::readFile(out), earlierPackage);
    if (!unnamedFiles)
        QCOMPARE(opened, out + QStringLiteral(".tmp")); // the named temporary's way was taken
    if (signal != SIGKILL)
        QCOMPARE(entriesOf(temp), QStringList());
}

void ZvApkPackTest::endedWhileArchiving_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A signal while tar archives the input folder into the temporary folder
// (held at its first open of the input) ends tar, removes the temporary
// folder, and writes no package.
void ZvApkPackTest::endedWhileArchiving()
{
    QFETCH(int, signal);

    if (!m_ownDisk)
        QSKIP("the test's own tmpfs could not be mounted (that needs root)");
    const QString temp = path(QStringLiteral("temp")), input = path(QStringLiteral("own/tree"));
    const QString out = path(QStringLiteral("archiving.zvapk"));
    QVERIFY(makeEmpty(temp));
    QVERIFY(makeEmpty(input));
    ZvApkFixture::writeTree(input, {{QStringLiteral("bin/printer"), "program\n"}});

    OpenGate gate(path(QStringLiteral("own")));
    QVERIFY2(gate.isValid(), qPrintable(qt_error_string()));
    PackerProcess process(temp, true);
    process.start(packer(), {"--key", m_fixture.privateKey(), "--version", "1.0.0", "--out", out, input});
    QVERIFY(process.waitForStarted(WaitCeilingMs));
    const QString opened = gate.waitForOpen(static_cast<pid_t>(process.processId()), 0);
    QVERIFY2(opened.startsWith(input), qPrintable(opened));
    QCOMPARE(entriesOf(temp).size(), 1); // the temporary folder, with the archive begun
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(process.processId()));
    QVERIFY(children.open(QIODevice::ReadOnly));
    const pid_t tar = static_cast<pid_t>(children.readAll().trimmed().toInt());
    QVERIFY(tar > 0);
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(WaitCeilingMs));
    // Still held at its open, tar is gone only because the packer ended it.
    QVERIFY(::kill(tar, 0) != 0 && errno == ESRCH);
    gate.release();

    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), signal);
    QCOMPARE(entriesOf(temp), QStringList());
    QVERIFY(!QFileInfo::exists(out));
}

// A reader of the packer's output that goes away ends the packer with
// SIGPIPE, which leaves nothing in the temporary folder either.
void ZvApkPackTest::outputReaderGone()
{
    const QString temp = path(QStringLiteral("temp"));
    QVERIFY(makeEmpty(temp));
    const QString line = QStringLiteral("TMPDIR=%1 %2 --key %3 --version 1.0.0 --out /dev/stdout %4 | %5 -c 1 >/dev/null; "
                                        "exit ${PIPESTATUS[0]}")
                                 .arg(temp, packer(), m_fixture.privateKey(), path(QStringLiteral("bigtree")),
                                      Sandbox::hostTool(QStringLiteral("head")));
    QCOMPARE(QProcess::execute(Sandbox::hostTool(QStringLiteral("bash")), {QStringLiteral("-c"), line}),
             128 + SIGPIPE);
    QCOMPARE(entriesOf(temp), QStringList());
}

// Without /proc an unnamed file cannot be given a name: the package takes
// the way of the named temporary file. /proc is covered in the packer's own
// mount namespace once it has opened its package file (the sanitizers
// need /proc to start).
void ZvApkPackTest::withoutProc()
{
    if (!m_ownDisk)
        QSKIP("the test's own tmpfs could not be mounted (that needs root)");
    const QString folder = path(QStringLiteral("own")), out = folder + QStringLiteral("/x.zvapk");
    QVERIFY(emptyMountPoint(folder));

    OpenGate gate(folder);
    QVERIFY2(gate.isValid(), qPrintable(qt_error_string()));
    PackerProcess process(QDir::tempPath(), true, true);
    const QString tar = path(QStringLiteral("app.tar"));
    process.start(packer(), {"--key", m_fixture.privateKey(), "--version", "1.0.0", "--out", out, tar});
    QVERIFY(process.waitForStarted(WaitCeilingMs));
    const QString pid = QString::number(process.processId());
    QVERIFY(!gate.waitForOpen(static_cast<pid_t>(process.processId()), 0).isEmpty());
    QCOMPARE(QProcess::execute(Sandbox::hostTool(QStringLiteral("nsenter")),
                               {"-t", pid, "-m", Sandbox::hostTool(QStringLiteral("mount")), "-t", "tmpfs", "no-proc",
                                "/proc"}),
             0);
    gate.release();
    QVERIFY(process.waitForFinished(WaitCeilingMs));

    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("x.zvapk")});
    QVERIFY(ZvApkFixture::readFile(out).endsWith(ZvApkFixture::readFile(tar)));
}

ZV_SANDBOXED_TEST_MAIN(ZvApkPackTest, QCoreApplication)
#include "tst_zvapkpack.moc"
