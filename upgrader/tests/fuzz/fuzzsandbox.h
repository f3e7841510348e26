#ifndef FUZZSANDBOX_H
#define FUZZSANDBOX_H

#include "systemroot.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

// A private folder for one fuzzing process. upgrader's system paths and
// programs are pointed into it too; it holds no programs, so nothing the
// installer would start (tar, install scripts after it) can ever run.
inline const std::string &fuzzRoot()
{
    static const std::string root = [] {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zvapk-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        ::setenv(SystemRoot::EnvVariable, pattern.c_str(), 1);
        // The installer's failure lines would drown libFuzzer's own output.
        std::cout.rdbuf(nullptr);
        std::cerr.rdbuf(nullptr);
        return pattern;
    }();
    return root;
}

#endif // FUZZSANDBOX_H
