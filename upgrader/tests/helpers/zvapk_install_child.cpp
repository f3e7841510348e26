// Runs the package installer, or the recovery the upgrader runs at start-up,
// in a process of its own: for tests that kill an install at a chosen point
// or run it in a private mount namespace.
//   zvapk_install_child install PACKAGE KEY TEMP TARGET BACKUP CONFIG [PAUSE_PCT]
//   zvapk_install_child recover TEMP TARGET BACKUP CONFIG
// install prints each report as "report <pct> <code> <message>" (line ends in the
// message as "\n"); with PAUSE_PCT it prints "paused" at the first report at
// or above that percentage and waits there to be killed. Exit status 0 when
// the package was installed. recover prints its line; exit status 0 when the
// state it leaves is consistent. Runs only inside a sandbox.
#include "systemroot.h"
#include "zvapkbuild.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "install" && (argc == 8 || argc == 9))
        return install(argv, argc == 9 ? std::strtof(argv[8], nullptr) : -1);
    if (mode == "recover" && argc == 6) {
        std::string line;
        const bool consistent = ZvApkBuild::recoverInterruptedInstall(argv[2], argv[3], argv[4], argv[5], line);
        std::printf("%s\n", line.c_str());
        return consistent ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s install PACKAGE KEY TEMP TARGET BACKUP CONFIG [PAUSE_PCT]\n"
                         "       %s recover TEMP TARGET BACKUP CONFIG\n", argv[0], argv[0]);
    return 2;
}
