#ifndef PROGRAMGROUP_H
#define PROGRAMGROUP_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The programs that the package installer starts (tar, the install scripts)
// run in a process group of their own, and the group is recorded before the
// program runs. When the upgrader dies while one of them runs, the program
// and whatever it started in turn live on; the next start finds them by the
// recorded group and ends them before it touches any folder they write to.
struct ProgramGroup
{
    pid_t id = 0;                     // the group's id: the pid of its first process
    unsigned long long startTicks = 0; // when that process started, in clock ticks since boot
    std::string bootId;               // the boot in which it ran

    // "<id> <startTicks> <bootId>", and back; nullopt for text that is not one.
    std::string text() const;
    static std::optional<ProgramGroup> parse(const std::string &text);
};

// Called once a program's group exists and before the program runs; when it
// throws, the program never runs and the exception reaches the caller.
using ProgramStarted = std::function<void(const ProgramGroup &)>;
// Reads a program's standard output until it ends.
using ProgramOutput = std::function<void(FILE *)>;

// Runs `argv` (argv[0] a path, not looked up) in a new process group and
// waits for it. With `output` set the program's standard output goes to it,
// otherwise it is the caller's. Returns the wait status, or -1 when the
// program could not be started.
int runInProgramGroup(const std::vector<std::string> &argv, const ProgramStarted &started = {},
                      const ProgramOutput &output = {});

// Ends, with SIGKILL, every process that is still in a recorded group and
// waits until none runs any more. A group of an earlier boot, or an id that
// now names another process, is left alone. `ended` is how many processes
// had to be ended. False when some still ran after the wait.
bool endProgramGroup(const ProgramGroup &group, int &ended);

#endif // PROGRAMGROUP_H
