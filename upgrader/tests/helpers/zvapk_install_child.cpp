// Runs the package installer, or the recovery the upgrader runs at start-up,
// in a process of its own: for tests that kill an install at a chosen point
// or run it in a private mount namespace.
//   zvapk_install_child install PACKAGE KEY TEMP TARGET BACKUP CONFIG [PAUSE_PCT]
//   zvapk_install_child recover TEMP TARGET BACKUP CONFIG
// install prints each report as "report <pct> <code> <message>" (line ends in the
// message as "\n"); with PAUSE_PCT it prints "paused" at the first report at
// or above that percentage and waits there to be killed. Exit status 0 when
// the package was installed. recover prints its line; exit status 0 when the
// state it leaves is consistent; an install whose rollback failed prints
// "rollback failed" last. Runs only inside a sandbox.
//   zvapk_install_child --refuse CALL install|recover ...
// makes one kind of system call fail for the child and whatever it starts:
//   proc            opening a folder by its path, as /proc is (EMFILE)
//   process-folder  opening a folder below a descriptor, as a process's (EMFILE)
//   environment     opening a file below a descriptor, as an environment (ENOMEM)
//   signal          sending a signal through a process's folder (EPERM)
#include "callrefusal.h"
#include "systemroot.h"
#include "zvapkbuild.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Makes the calls that `call` names fail, for this process and what it
// starts; false for a name it does not know or a filter the kernel refused.
bool refuse(const std::string &call)
{
    using namespace CallRefusal;
    if (call == "signal")
        return install({load(CallNumber), jumpBy(BPF_JEQ, SYS_pidfd_send_signal, 0, 1), failWith(EPERM), allow()});
    if (call != "proc" && call != "process-folder" && call != "environment")
        return false;

    // openat(dirfd, path, flags): "proc" is a folder opened by its path,
    // "process-folder" a folder and "environment" a file opened below a
    // folder's descriptor.
    const bool byPath = call == "proc";
    const bool folder = call != "environment";
    const unsigned toAllow = 4; // from the descriptor's test
    return install({load(CallNumber),
                    jumpBy(BPF_JEQ, SYS_openat, 0, 6),
                    load(argument(0)),
                    jumpBy(BPF_JEQ, static_cast<unsigned>(AT_FDCWD), byPath ? 0 : toAllow, byPath ? toAllow : 0),
                    load(argument(2)),
                    jumpBy(BPF_JSET, O_DIRECTORY, folder ? 0 : 1, folder ? 1 : 0),
                    failWith(folder ? EMFILE : ENOMEM),
                    allow(),
                    allow()});
}

std::string escaped(const std::string &text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

int install(char *argv[], float pausePct)
{
    ZvApkBuild build;
    const bool ok = build.upgrade(
            argv[2], argv[3], argv[4], argv[5], argv[6], argv[7],
            [pausePct](float pct, int code, const std::string &msg, bool) {
                std::printf("report %g %d %s\n", double(pct), code, escaped(msg).c_str());
                if (pausePct >= 0 && pct >= pausePct && code == 0) {
                    std::printf("paused\n");
                    std::fflush(stdout);
                    for (;;)
                        ::pause();
                }
                std::fflush(stdout);
            },
            [] { return 50; });
    if (build.rollbackFailed)
        std::printf("rollback failed\n");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!SystemRoot::isSandboxed()) {
        std::fprintf(stderr, "zvapk_install_child: runs only with %s set\n", SystemRoot::EnvVariable);
        return 2;
    }
    SystemRoot::init();
    if (argc > 2 && std::strcmp(argv[1], "--refuse") == 0) {
        if (!refuse(argv[2])) {
            std::fprintf(stderr, "zvapk_install_child: cannot refuse %s: %s\n", argv[2], std::strerror(errno));
            return 2;
        }
        argv += 2;
        argc -= 2;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "install" && (argc == 8 || argc == 9))
        return install(argv, argc == 9 ? std::strtof(argv[8], nullptr) : -1);
    if (mode == "recover" && argc == 6) {
        std::string line;
        const bool consistent = ZvApkBuild::recoverInterruptedInstall(argv[2], argv[3], argv[4], argv[5], line);
        std::printf("%s\n", line.c_str());
        return consistent ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s [--refuse CALL] install PACKAGE KEY TEMP TARGET BACKUP CONFIG [PAUSE_PCT]\n"
                         "       %s [--refuse CALL] recover TEMP TARGET BACKUP CONFIG\n", argv[0], argv[0]);
    return 2;
}
