#include "programgroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// How long the processes of an ended group may take to go away; only a
// process stuck in the kernel (a hung file system) takes longer.
constexpr std::chrono::seconds EndWait(10);
constexpr std::chrono::milliseconds EndPoll(10);

// Kernel views of processes, not files of the system: read as they are, also
// in a sandbox.
const char *const BootIdFile = "/proc/sys/kernel/random/boot_id";

struct ProcessStat
{
    char state = '?';
    pid_t group = 0;
    unsigned long long startTicks = 0;
};

std::optional<ProcessStat> readStat(const std::string &pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // The name in parentheses may hold anything, a ')' included.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    ProcessStat stat;
    pid_t parent = 0;
    fields >> stat.state >> parent >> stat.group;
    // Fields 6 to 21 lie between the group and the start time.
    std::string skipped;
    for (int i = 0; i < 16; ++i)
        fields >> skipped;
    fields >> stat.startTicks;
    if (fields.fail())
        return std::nullopt;
    return stat;
}

const std::string &currentBootId()
{
    static const std::string id = [] {
        std::ifstream in(BootIdFile);
        std::string text;
        in >> text;
        return text;
    }();
    return id;
}

// Processes of the group that can still do something: zombies have ended
// and only wait for their parent.
int liveMembers(pid_t group)
{
    int count = 0;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return 0;
    while (const dirent *entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::optional<ProcessStat> stat = readStat(entry->d_name);
        if (stat && stat->group == group && stat->state != 'Z' && stat->state != 'X')
            ++count;
    }
    ::closedir(proc);
    return count;
}

// Closes a descriptor once, however the function that owns it ends.
struct OwnedFd
{
    int fd = -1;
    ~OwnedFd() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// The child's side, between fork and exec: only async-signal-safe calls.
// It waits at the gate until the parent has recorded its group; a gate that
// closes unopened (the parent died, or could not record it) ends it unrun.
[[noreturn]] void runChild(int gate, int gateOpener, int outputFd, char *const argv[])
{
    ::setpgid(0, 0);
    // The gate closes only when no process holds its other end.
    ::close(gateOpener);
    char go = 0;
    ssize_t got = 0;
    do {
        got = ::read(gate, &go, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1)
        ::_exit(127);
    if (outputFd >= 0 && ::dup2(outputFd, STDOUT_FILENO) < 0)
        ::_exit(127);
    ::execv(argv[0], argv);
    ::_exit(127);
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

} // namespace

std::string ProgramGroup::text() const
{
    return std::to_string(id) + ' ' + std::to_string(startTicks) + ' ' + bootId;
}

std::optional<ProgramGroup> ProgramGroup::parse(const std::string &text)
{
    std::istringstream in(text);
    ProgramGroup group;
    if (!(in >> group.id >> group.startTicks >> group.bootId) || group.id <= 1)
        return std::nullopt;
    return group;
}

int runInProgramGroup(const std::vector<std::string> &argv, const ProgramStarted &started,
                      const ProgramOutput &output)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    // A socket pair rather than a pipe: opening the gate of a child that has
    // died must not raise SIGPIPE in the upgrader.
    int gate[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gate) != 0)
        return -1;
    OwnedFd gateRead{gate[0]}, gateWrite{gate[1]};
    int outputPipe[2] = {-1, -1};
    if (output && ::pipe2(outputPipe, O_CLOEXEC) != 0)
        return -1;
    OwnedFd outputRead{outputPipe[0]}, outputWrite{outputPipe[1]};

    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        runChild(gateRead.fd, gateWrite.fd, outputWrite.fd, args.data());

    // Also here, so that the group exists whichever side runs first.
    ::setpgid(pid, pid);
    gateRead.reset();
    outputWrite.reset();
    try {
        const std::optional<ProcessStat> stat = readStat(std::to_string(pid));
        if (started)
            started(ProgramGroup{pid, stat ? stat->startTicks : 0, currentBootId()});
    } catch (...) {
        gateWrite.reset();
        waitFor(pid);
        throw;
    }
    const char go = 1;
    const bool opened = ::send(gateWrite.fd, &go, 1, MSG_NOSIGNAL) == 1;
    gateWrite.reset();
    if (opened && output) {
        FILE *stream = ::fdopen(outputRead.fd, "r");
        if (stream) {
            outputRead.fd = -1;
            output(stream);
            std::fclose(stream);
        }
    }
    outputRead.reset();
    const int status = waitFor(pid);
    return opened ? status : -1;
}

bool endProgramGroup(const ProgramGroup &group, int &ended)
{
    ended = 0;
    // Processes of an earlier boot are gone; their id may be anyone's now.
    if (group.bootId != currentBootId())
        return true;
    // While any process is in the group its id cannot be given to a new
    // process; a process with that id that started at another time means
    // that the group had emptied and the id was reused.
    const std::optional<ProcessStat> leader = readStat(std::to_string(group.id));
    if (leader && leader->startTicks != group.startTicks)
        return true;
    ended = liveMembers(group.id);
    if (ended == 0)
        return true;
    ::kill(-group.id, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + EndWait;
    while (liveMembers(group.id) > 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(EndPoll);
    }
    return true;
}
