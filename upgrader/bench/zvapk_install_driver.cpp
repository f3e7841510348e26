// Installs one application package and reports how long the install took and
// how much memory the installer used. Driven by zvapk_bench.sh.
//   zvapk_bench PACKAGE PUBLIC_KEY TEMP_DIR TARGET_DIR BACKUP_DIR CONFIG_INI
// Prints: seconds=<install time> baseline_kib=<peak RSS before> peak_kib=<peak RSS after>
// and on standard error the time from one step of the install to the next.
#include "zvapkbuild.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s PACKAGE PUBLIC_KEY TEMP_DIR TARGET_DIR BACKUP_DIR CONFIG_INI\n", argv[0]);
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const long baseline = peakRssKiB();
    const auto start = Clock::now();
    auto stepStart = start;
    float stepPct = 0;
    bool copyAnnounced = false;
    ZvApkBuild build;
    const bool ok = build.upgrade(
            argv[1], argv[2], argv[3], argv[4], argv[5], argv[6],
            [&](float pct, int code, const std::string &msg, bool) {
                if (code != 0)
                    std::fprintf(stderr, "install failed: %s", msg.c_str());
                // Steps: the stream (to 6 %), the backup (to 41 %), the unpacking, the
                // removal of the old tree (to the first copy report), the copy (to 96 %)
                // and the clean-up (to 100 %).
                const bool firstCopyReport = copyAnnounced && msg.empty();
                copyAnnounced = msg == "copy new app to target dir\n";
                if (!msg.empty() || firstCopyReport || pct == 100 || pct == 96 || pct == 6 || pct == 41) {
                    const std::chrono::duration<double> took = Clock::now() - stepStart;
                    std::fprintf(stderr, "  %5.1f%% -> %5.1f%%: %.3f s\n", stepPct, pct, took.count());
                    stepStart = Clock::now();
                    stepPct = pct;
                }
            },
            [] { return 50; });
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    std::printf("seconds=%.3f baseline_kib=%ld peak_kib=%ld\n", elapsed.count(), baseline, peakRssKiB());
    return ok ? 0 : 1;
}
