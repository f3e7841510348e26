#ifndef WITHOUTPIPES_H
#define WITHOUTPIPES_H

#include <functional>

// Runs `work` on a thread of its own on which every pipe2() call with
// O_CLOEXEC fails with EMFILE, as when a process has run out of file
// descriptors; so popen() cannot start a command there. Other threads, and
// the sanitizers' own pipe probes, are not affected. Returns false when the kernel refused
// the filter (then `work` did not run).
bool runWithoutPipes(const std::function<void()> &work);

#endif // WITHOUTPIPES_H
