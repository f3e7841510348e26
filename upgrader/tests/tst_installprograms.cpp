// The programs of an install carry its token, and whatever they start
// inherits it; ending them reaches every such process, wherever it went, and
// no process without the token.
#include "installprograms.h"
#include "waitceiling.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

namespace {

// Running, not ended and not a zombie waiting for its parent.
bool isLive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int nameEnd = line.lastIndexOf(')');
    return nameEnd > 0 && line.mid(nameEnd + 2, 1) != "Z";
}

// A program of another kind, started by the test itself.
qint64 startOutsider(const QString &token)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!token.isEmpty())
        environment.insert(QLatin1String(InstallPrograms::TokenVariable), token);
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral("/bin/sleep"));
    process.setArguments({QStringLiteral("60")});
    qint64 pid = 0;
    return process.startDetached(&pid) ? pid : 0;
}

// A program of the install that keeps starting itself anew with exec, a
// given number of times: most of its life it is somewhere in exec, where the
// kernel for a moment shows it with its new memory and no environment yet.
pid_t startExecLoop(const InstallPrograms &programs, int execs)
{
    const std::string loop = "[ \"$1\" -gt 0 ] && exec /bin/sh -c \"$0\" \"$0\" $(($1 - 1))";
    const std::string count = std::to_string(execs);
    const std::string token = std::string(InstallPrograms::TokenVariable) + '=' + programs.token();
    const char *argv[] = {"/bin/sh", "-c", loop.c_str(), loop.c_str(), count.c_str(), nullptr};
    const char *envp[] = {"PATH=/usr/bin:/bin", token.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char **>(argv), const_cast<char **>(envp)) != 0)
        return 0;
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

} // namespace

class InstallProgramsTest : public QObject
{
    Q_OBJECT
private slots:
    void endsEveryHolderAndNoOneElse();
    void aProgramInExecIsFound();
    void processesWithoutAnEnvironmentDoNotHoldTheEndUp();
    void recordedTokenMustBeOne_data();
    void recordedTokenMustBeOne();
};

void InstallProgramsTest::endsEveryHolderAndNoOneElse()
{
    QTemporaryDir dir;
    const QString ids = dir.filePath(QStringLiteral("ids"));
    const InstallPrograms programs;
    const qint64 noToken = startOutsider(QString());
    const qint64 otherInstall = startOutsider(QString::fromStdString(InstallPrograms().token()));
    QVERIFY(noToken > 0 && otherInstall > 0);

    // A child in a session of its own, an orphan whose parent has ended, a
    // program that lives on in a later thread once its first has ended, and
    // the program itself.
    const std::string list = ids.toStdString();
    const std::string loneThread = (QCoreApplication::applicationDirPath() + QStringLiteral("/lone_thread")).toStdString();
    const std::string script = "/usr/bin/setsid /bin/sleep 60 & echo $! >> " + list
            + "\n(/bin/sleep 60 & echo $! >> " + list + ")\n" + loneThread + " /nonexistent /dev/null & lone=$!\n"
            + "until read -r _ _ state _ < /proc/$lone/stat && [ \"$state\" = Z ]; do /bin/sleep 0.05; done\n"
            + "echo $lone >> " + list + "\necho $$ >> " + list + "\nexec /bin/sleep 60\n";
    std::future<int> status = std::async(std::launch::async, [&] { return programs.run({"/bin/sh", "-c", script}); });
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        QFile file(ids);
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') == 4;
    }(), WaitCeilingMs);
    QFile file(ids);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> started = file.readAll().trimmed().split('\n');

    const InstallPrograms::Ending ending = programs.end();
    QVERIFY2(ending.complete(), ending.unseen.c_str());
    QCOMPARE(ending.ended, 4);
    for (const QByteArray &pid : started)
        QVERIFY2(!isLive(pid.toLongLong()), pid.constData());
    const int result = status.get();
    QVERIFY(WIFSIGNALED(result) && WTERMSIG(result) == SIGKILL);

    QVERIFY(isLive(noToken));
    QVERIFY(isLive(otherInstall));
    ::kill(pid_t(noToken), SIGKILL);
    ::kill(pid_t(otherInstall), SIGKILL);
}

// A look that meets the program in the middle of an exec must not take its
// empty environment for one without the token. The moment is short (about
// one look in ten meets it), so the program is ended afresh many times: a
// look that missed it would end with the program still running, which then
// stops by itself with status 0 instead of being killed.
void InstallProgramsTest::aProgramInExecIsFound()
{
    constexpr int Rounds = 300;
    for (int round = 0; round < Rounds; ++round) {
        const InstallPrograms programs;
        const pid_t loop = startExecLoop(programs, 2000);
        QVERIFY(loop > 0);
        const InstallPrograms::Ending ending = programs.end();
        const int status = waitFor(loop);
        QVERIFY2(ending.complete(), ending.unseen.c_str());
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 qPrintable(QStringLiteral("round %1: the program was not ended").arg(round)));
        QCOMPARE(ending.ended, 1);
    }
}

// Nothing without an environment can be the install's: a process started
// with none at all, a zombie and the kernel's threads (always there) are
// passed over at once, and nothing is ended.
void InstallProgramsTest::processesWithoutAnEnvironmentDoNotHoldTheEndUp()
{
    qint64 empty = 0;
    QVERIFY(QProcess::startDetached(QStringLiteral("/usr/bin/env"), {QStringLiteral("-i"), QStringLiteral("/bin/sleep"),
                                                                     QStringLiteral("60")},
                                    QString(), &empty));
    QTRY_VERIFY_WITH_TIMEOUT(QFile(QStringLiteral("/proc/%1/exe").arg(empty)).symLinkTarget() == "/usr/bin/sleep",
                             WaitCeilingMs);
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    QTRY_VERIFY_WITH_TIMEOUT(!isLive(zombie), WaitCeilingMs);

    const InstallPrograms::Ending ending = InstallPrograms().end();
    QVERIFY2(ending.complete(), ending.unseen.c_str());
    QCOMPARE(ending.ended, 0);
    QVERIFY(isLive(empty));
    ::kill(pid_t(empty), SIGKILL);
    waitFor(zombie);
}

// A recorded token is taken only in the form the installer writes, so that a
// damaged or forged record can match no process at all.
void InstallProgramsTest::recordedTokenMustBeOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("as written") << "0123456789abcdef0123456789abcdef" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a process id") << "4242" << false;
    QTest::newRow("one digit short") << "0123456789abcdef0123456789abcde" << false;
    QTest::newRow("upper case") << "0123456789ABCDEF0123456789ABCDEF" << false;
    QTest::newRow("with a space") << "0123456789abcdef 123456789abcdef" << false;
}

void InstallProgramsTest::recordedTokenMustBeOne()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(InstallPrograms::isToken(text.toStdString()), accepted);
    if (!accepted)
        QVERIFY_EXCEPTION_THROWN(InstallPrograms(text.toStdString()), std::invalid_argument);
}

QTEST_GUILESS_MAIN(InstallProgramsTest)
#include "tst_installprograms.moc"
