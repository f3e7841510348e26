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
#include <optional>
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

// What a look at one process found.
enum class Holding { No, Yes, Unknown };

// A process that has gone, or one the upgrader may not look at, is not
// the install's as far as the look can tell; any other failure (no
// descriptor, no memory) leaves it unknown.
bool passedOver(int error)
{
    return error == ENOENT || error == ESRCH || error == EACCES || error == EPERM;
}

std::string describe(const std::string &what, int error)
{
    return what + ": " + std::generic_category().message(error);
}

// The whole of a small /proc file below `dir`; `error` is set when it
// could not be read.
std::string readAll(int dir, const std::string &name, int &error)
{
    error = 0;
    const DurableFile::Descriptor file(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        error = errno;
        return std::string();
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// What a stat line tells of a process's memory.
struct Memory
{
    bool present = false;           // a live process with memory of its own
    unsigned long long envStart = 0; // where its environment lies in it
    unsigned long long envEnd = 0;
};

// Reads the memory fields of the stat line below `dir`. The line's second
// field, the program's name in parentheses, may hold any character, so the
// fields are counted from the last ')'.
std::optional<Memory> readMemory(int dir, const std::string &name, int &error)
{
    const std::string line = readAll(dir, name, error);
    const std::size_t nameEnd = line.rfind(')');
    if (error != 0 || nameEnd == std::string::npos)
        return std::nullopt;
    std::vector<std::string> fields; // from field 3, the state, on
    std::size_t start = line.find_first_not_of(' ', nameEnd + 1);
    while (start != std::string::npos) {
        const std::size_t end = line.find(' ', start);
        fields.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(" \n", end);
    }
    constexpr std::size_t State = 0, VirtualSize = 20, EnvStart = 47, EnvEnd = 48;
    if (fields.size() <= EnvEnd)
        return std::nullopt;
    const auto number = [&](std::size_t field) { return std::strtoull(fields[field].c_str(), nullptr, 10); };
    Memory memory;
    // A zombie, a process past the release of its memory on its way out,
    // and a kernel thread show none.
    memory.present = fields[State] != "Z" && fields[State] != "X" && number(VirtualSize) != 0;
    memory.envStart = number(EnvStart);
    memory.envEnd = number(EnvEnd);
    return memory;
}

// What the environment below `dir` (`prefix` empty for the folder of
// `process`, "<tid>/" for one of its task folders) says, when it shows one.
// None when it shows none: a process without memory (a zombie, a kernel
// thread, or one whose first thread has ended), one that has gone, or one
// the upgrader may not read.
//
// An environment that reads empty is told apart by the stat line: while a
// process is in exec, its new memory is in place before its environment is,
// and the kernel shows an empty one with its end at 0. That process may
// well be the install's: the look is incomplete, and the next one sees the
// program it became. An environment that is empty for good starts and ends
// at the same place.
std::optional<Holding> environmentHolding(int dir, const std::string &prefix, const std::string &process,
                                          const std::string &entry, std::string &unseen)
{
    int error = 0;
    const std::string variables = readAll(dir, prefix + "environ", error);
    if (error != 0 && !passedOver(error)) {
        unseen = describe("cannot read an environment in /proc", error);
        return Holding::Unknown;
    }
    if (!variables.empty()) {
        const bool holds = ('\0' + variables + '\0').find('\0' + entry + '\0') != std::string::npos;
        return holds ? Holding::Yes : Holding::No;
    }
    if (error != 0)
        return std::nullopt;
    const std::optional<Memory> memory = readMemory(dir, prefix + "stat", error);
    if (error != 0) {
        if (passedOver(error))
            return std::nullopt;
        unseen = describe("cannot read a stat line in /proc", error);
        return Holding::Unknown;
    }
    if (!memory) {
        unseen = "a stat line in /proc that cannot be read as one";
        return Holding::Unknown;
    }
    if (!memory->present)
        return std::nullopt;
    if (memory->envEnd == 0) {
        unseen = "process " + process + " is between two programs";
        return Holding::Unknown;
    }
    if (memory->envStart == memory->envEnd)
        return Holding::No;
    // It has an environment now: it finished an exec after the first read.
    unseen = "process " + process + " changed its program while it was looked at";
    return Holding::Unknown;
}

// The environment belongs to the whole process: once its first thread has
// ended, it is read through a thread that still runs.
Holding threadsHold(int processDir, const std::string &process, const std::string &entry, std::string &unseen)
{
    const int tasksFd = ::openat(processDir, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasksFd < 0) {
        const int error = errno;
        if (passedOver(error))
            return Holding::No;
        unseen = describe("cannot open a task folder in /proc", error);
        return Holding::Unknown;
    }
    DIR *tasks = ::fdopendir(tasksFd);
    if (!tasks) {
        unseen = describe("cannot read a task folder in /proc", errno);
        ::close(tasksFd);
        return Holding::Unknown;
    }
    std::optional<Holding> holding;
    while (!holding) {
        errno = 0;
        const dirent *task = ::readdir(tasks);
        if (!task) {
            const int error = errno;
            if (error != 0 && !passedOver(error)) {
                unseen = describe("cannot read a task folder in /proc", error);
                holding = Holding::Unknown;
            }
            break;
        }
        if (task->d_name[0] != '.')
            holding = environmentHolding(tasksFd, std::string(task->d_name) + '/', process, entry, unseen);
    }
    ::closedir(tasks);
    return holding.value_or(Holding::No);
}

// Whether the process behind `processDir` (its /proc folder) started with
// `entry` in its environment. A process that has ended, a zombie included,
// has no environment any more.
Holding processHolds(int processDir, const std::string &process, const std::string &entry, std::string &unseen)
{
    if (const std::optional<Holding> holding = environmentHolding(processDir, std::string(), process, entry, unseen))
        return *holding;
    return threadsHold(processDir, process, entry, unseen);
}

// What one look over every process found.
struct Look
{
    std::set<pid_t> signalled; // holders the signal reached
    int holders = 0;           // holders found, signalled or not
    std::string unseen;        // why some process could not be looked at
};

bool isProcessId(const char *name)
{
    return *name && std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; });
}

// Looks at one process and sends it SIGKILL when it holds `entry`. The
// process is held by its /proc folder from the look at its environment to
// the signal, so an id that is handed to another process meanwhile is never
// signalled: the folder then stands for a process that has ended, and the
// signal fails.
void lookAt(int procFd, const char *name, const std::string &entry, Look &look)
{
    const DurableFile::Descriptor processDir(::openat(procFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (processDir.fd < 0) {
        const int error = errno;
        if (!passedOver(error))
            look.unseen = describe(std::string("cannot open /proc/") + name, error);
        return;
    }
    const Holding holding = processHolds(processDir.fd, name, entry, look.unseen);
    if (holding != Holding::Yes)
        return;
    if (sendSignal(processDir.fd, SIGKILL) == 0) {
        ++look.holders;
        look.signalled.insert(static_cast<pid_t>(std::strtol(name, nullptr, 10)));
    } else if (errno != ESRCH) {
        // Refused: the holder is still there.
        ++look.holders;
    }
}

Look lookAndEnd(const std::string &entry)
{
    Look look;
    DIR *proc = ::opendir("/proc");
    if (!proc) {
        look.unseen = describe("cannot open /proc", errno);
        return look;
    }
    const std::string self = std::to_string(::getpid());
    for (;;) {
        errno = 0;
        const dirent *process = ::readdir(proc);
        if (!process) {
            const int error = errno;
            if (error != 0)
                look.unseen = describe("cannot read /proc", error);
            break;
        }
        if (isProcessId(process->d_name) && process->d_name != self)
            lookAt(::dirfd(proc), process->d_name, entry, look);
    }
    ::closedir(proc);
    return look;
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

InstallPrograms::Ending InstallPrograms::end() const
{
    const std::string entry = std::string(TokenVariable) + '=' + m_token;
    std::set<pid_t> reached;
    Ending ending;
    const auto deadline = std::chrono::steady_clock::now() + EndWait;
    // A process may start a child between two looks; the child holds the
    // token too, so the next look finds it. Done when a look that saw every
    // process finds none.
    for (;;) {
        Look look;
        try {
            look = lookAndEnd(entry);
        } catch (const std::bad_alloc &) {
            look.unseen = "out of memory while looking at the processes";
        }
        reached.insert(look.signalled.begin(), look.signalled.end());
        ending.ended = static_cast<int>(reached.size());
        ending.running = look.holders;
        ending.unseen = look.unseen;
        if (ending.complete() || std::chrono::steady_clock::now() > deadline)
            return ending;
        std::this_thread::sleep_for(EndPoll);
    }
}
