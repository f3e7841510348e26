#include "installprograms.h"

#include "durablefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char **environ;

namespace {

constexpr std::size_t TokenBytes = 16;
// How long the processes of an interrupted install may take to go away; only
// a process stuck in the kernel (a hung file system) takes longer.
constexpr std::chrono::seconds EndWait(10);
constexpr std::chrono::milliseconds EndPoll(10);

std::string drawToken()
{
    unsigned char bytes[TokenBytes];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::system_error(errno, std::generic_category(), "cannot draw the install's token");
        got += static_cast<std::size_t>(n);
    }
    static const char Digits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += Digits[byte >> 4];
        token += Digits[byte & 0x0f];
    }
    return token;
}

// The upgrader's environment with the token in place of any it inherited.
std::vector<std::string> environmentWith(const std::string &entry)
{
    const std::string name = std::string(InstallPrograms::TokenVariable) + '=';
    std::vector<std::string> variables;
    for (char **variable = environ; variable && *variable; ++variable) {
        if (std::strncmp(*variable, name.c_str(), name.size()) != 0)
            variables.emplace_back(*variable);
    }
    variables.push_back(entry);
    return variables;
}

std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Through the system call itself: not every C library declares it usably.
int sendSignal(int processFd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, processFd, signal, nullptr, 0));
}

std::string readAll(int fd)
{
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// Whether the process behind `processDir` (its /proc folder) started with
// `entry` in its environment. A process that has ended, a zombie included,
// has no environment any more.
bool environmentHolds(int processDir, const std::string &entry)
{
    const DurableFile::Descriptor environment(::openat(processDir, "environ", O_RDONLY | O_CLOEXEC));
    if (environment.fd < 0)
        return false;
    const std::string variables = '\0' + readAll(environment.fd) + '\0';
    return variables.find('\0' + entry + '\0') != std::string::npos;
}

// Sends SIGKILL to every live process that holds `entry`; returns how many
// it reached. The process is held by its /proc folder from the look at its
// environment to the signal, so an id that is handed to another process
// meanwhile is never signalled: the folder then stands for a process that
// has ended, and the signal fails.
std::set<pid_t> killHolders(const std::string &entry)
{
    std::set<pid_t> reached;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return reached;
    const pid_t self = ::getpid();
    while (const dirent *process = ::readdir(proc)) {
        if (!std::all_of(process->d_name, process->d_name + std::strlen(process->d_name),
                         [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(process->d_name, nullptr, 10));
        if (pid == self)
            continue;
        const DurableFile::Descriptor processDir(::openat(::dirfd(proc), process->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (processDir.fd >= 0 && environmentHolds(processDir.fd, entry)
            && sendSignal(processDir.fd, SIGKILL) == 0)
            reached.insert(pid);
    }
    ::closedir(proc);
    return reached;
}

} // namespace

InstallPrograms::InstallPrograms() : m_token(drawToken()) {}

InstallPrograms::InstallPrograms(std::string token) : m_token(std::move(token))
{
    if (!isToken(m_token))
        throw std::invalid_argument("not an install token");
}

bool InstallPrograms::isToken(const std::string &text)
{
    return text.size() == 2 * TokenBytes
            && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int InstallPrograms::run(const std::vector<std::string> &argv, const ProgramOutput &output) const
{
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = environmentWith(std::string(TokenVariable) + '=' + m_token);
    const std::vector<char *> argumentPointers = pointersTo(arguments);
    const std::vector<char *> environmentPointers = pointersTo(environment);

    int outputPipe[2] = {-1, -1};
    if (output && ::pipe2(outputPipe, O_CLOEXEC) != 0)
        return -1;
    DurableFile::Descriptor outputRead(outputPipe[0]), outputWrite(outputPipe[1]);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    pid_t pid = -1;
    const bool spawned = (!output || posix_spawn_file_actions_adddup2(&actions, outputWrite.fd, STDOUT_FILENO) == 0)
            && posix_spawn(&pid, argumentPointers[0], &actions, nullptr, argumentPointers.data(),
                           environmentPointers.data())
                    == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned)
        return -1;

    outputWrite.close();
    if (output) {
        if (FILE *stream = ::fdopen(outputRead.fd, "r")) {
            outputRead.fd = -1;
            output(stream);
            std::fclose(stream);
        }
    }
    outputRead.close();
    return waitFor(pid);
}

bool InstallPrograms::end(int &ended) const
{
    const std::string entry = std::string(TokenVariable) + '=' + m_token;
    std::set<pid_t> reached;
    const auto deadline = std::chrono::steady_clock::now() + EndWait;
    // A process may start a child between two looks; the child holds the
    // token too, so the next look finds it. Done when a look finds none.
    for (;;) {
        const std::set<pid_t> live = killHolders(entry);
        reached.insert(live.begin(), live.end());
        ended = static_cast<int>(reached.size());
        if (live.empty())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(EndPoll);
    }
}
