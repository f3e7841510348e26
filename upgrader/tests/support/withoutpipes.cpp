#include "withoutpipes.h"

#include "callrefusal.h"

#include <fcntl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <thread>

namespace {

// A seccomp filter binds the thread that installs it (and threads and
// children it creates later) and cannot be lifted, hence the thread.
bool forbidPipe2()
{
    using namespace CallRefusal;
    // Only pipes asked for with O_CLOEXEC, as popen asks; the sanitizers
    // probe memory through plain pipes of their own.
    return install({load(CallNumber), jumpBy(BPF_JEQ, __NR_pipe2, 0, 3), load(argument(1)),
                    jumpBy(BPF_JSET, O_CLOEXEC, 0, 1), failWith(EMFILE), allow()});
}

} // namespace

bool runWithoutPipes(const std::function<void()> &work)
{
    bool filtered = false;
    std::thread thread([&] {
        filtered = forbidPipe2();
        if (filtered)
            work();
    });
    thread.join();
    return filtered;
}
