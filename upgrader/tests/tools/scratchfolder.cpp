#include "scratchfolder.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

extern char **environ;

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// What the stop handler removes and ends. Changed only while the stop
// signals are blocked, so that the handler never sees them half-changed.
char scratchPath[PATH_MAX];
volatile sig_atomic_t writer = 0; // a program that writes into the folder, not yet reaped
struct sigaction before[std::size(StopSignals)];

sigset_t stopSignals()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (const int stop : StopSignals)
        ::sigaddset(&set, stop);
    return set;
}

// Holds the stop signals back in this thread while it lives.
class StopSignalsBlocked
{
public:
    StopSignalsBlocked()
    {
        const sigset_t stops = stopSignals();
        ::pthread_sigmask(SIG_BLOCK, &stops, &m_before);
    }
    ~StopSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    StopSignalsBlocked(const StopSignalsBlocked &) = delete;
    StopSignalsBlocked &operator=(const StopSignalsBlocked &) = delete;

    // The mask that the thread had before.
    const sigset_t &before() const { return m_before; }

private:
    sigset_t m_before;
};

// Removes the files in `dir`, then the folder, with system calls alone, as
// a signal handler may.
void removeFlat(const char *dir)
{
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(dirent64) char entries[4096];
        // A read of the folder may miss entries while others are removed:
        // it is read again until a read removes nothing.
        for (bool removed = true; removed;) {
            removed = false;
            ::lseek(fd, 0, SEEK_SET);
            for (ssize_t size; (size = ::getdents64(fd, entries, sizeof entries)) > 0;) {
                for (ssize_t at = 0; at < size;) {
                    const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
                    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0
                        && ::unlinkat(fd, entry->d_name, 0) == 0)
                        removed = true;
                    at += entry->d_reclen;
                }
            }
        }
        ::close(fd);
    }
    ::rmdir(dir);
}

// Ends the writer, removes the folder and lets the signal take its course.
void removeAndStop(int signal)
{
    const pid_t program = writer;
    if (program > 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
    }
    if (scratchPath[0] != '\0')
        removeFlat(scratchPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal); // delivered as soon as the handler returns
}

} // namespace

ScratchFolder::ScratchFolder(const QString &prefix)
{
    const StopSignalsBlocked blocked;
    QByteArray name = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    if (name.size() >= PATH_MAX || !::mkdtemp(name.data()))
        return;
    std::memcpy(scratchPath, name.constData(), static_cast<std::size_t>(name.size()) + 1);
    m_path = QFile::decodeName(name);

    struct sigaction stop {};
    stop.sa_handler = removeAndStop;
    stop.sa_mask = stopSignals();
    for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
        // A tool started with a signal ignored (SIGHUP under nohup) keeps it so.
        if (::sigaction(StopSignals[i], nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN)
            ::sigaction(StopSignals[i], &stop, nullptr);
    }
}

ScratchFolder::~ScratchFolder()
{
    if (!isValid())
        return;
    const StopSignalsBlocked blocked;
    for (std::size_t i = 0; i < std::size(StopSignals); ++i)
        ::sigaction(StopSignals[i], &before[i], nullptr);
    removeFlat(scratchPath);
    scratchPath[0] = '\0';
}

bool ScratchFolder::run(const std::vector<std::string> &argv)
{
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);

    pid_t pid = 0;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    {
        // Known to the handler before a stop signal can come; the program
        // itself starts with the mask the tool had.
        const StopSignalsBlocked blocked;
        if (posix_spawnattr_setsigmask(&attributes, &blocked.before()) != 0
            || posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK) != 0
            || posix_spawnp(&pid, arguments[0], nullptr, &attributes, arguments.data(), environ) != 0)
            pid = 0;
        writer = pid;
    }
    posix_spawnattr_destroy(&attributes);
    if (pid == 0)
        return false;

    // Waits without reaping: until the handler has forgotten the program, its
    // id must stay its own and cannot be handed to another process.
    siginfo_t info {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const StopSignalsBlocked blocked;
    writer = 0;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
