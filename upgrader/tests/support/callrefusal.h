#ifndef CALLREFUSAL_H
#define CALLREFUSAL_H

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cstddef>

// Seccomp filters that make chosen system calls fail, as they fail when a
// process runs out of descriptors or memory, so that tests can see what the
// code does then. A filter binds the thread that installs it, and the threads
// and programs it starts afterwards, for good.
namespace CallRefusal {

// Byte offsets of the call's number and of the low half of an argument
// (little-endian).
constexpr unsigned CallNumber = offsetof(seccomp_data, nr);
constexpr unsigned argument(unsigned index)
{
    return offsetof(seccomp_data, args) + 8 * index;
}

inline sock_filter load(unsigned offset)
{
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}

// Goes `ifTrue` or `ifFalse` instructions ahead, by `test` (BPF_JEQ,
// BPF_JSET, ...) of the loaded word against `value`.
inline sock_filter jumpBy(unsigned short test, unsigned value, unsigned ifTrue, unsigned ifFalse)
{
    return {static_cast<unsigned short>(BPF_JMP | test | BPF_K), static_cast<unsigned char>(ifTrue),
            static_cast<unsigned char>(ifFalse), value};
}

inline sock_filter allow()
{
    return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
}

inline sock_filter failWith(int error)
{
    return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(error) & SECCOMP_RET_DATA));
}

// Installs `rules` for the calling thread. The call numbers in them are
// x86-64's: on any other architecture every call is let through. False
// when the kernel refused the filter. Allocates nothing, so that a child
// between fork and exec may call it.
template <std::size_t Count>
bool install(const sock_filter (&rules)[Count])
{
    std::array<sock_filter, Count + 3> code{load(offsetof(seccomp_data, arch)),
                                            jumpBy(BPF_JEQ, AUDIT_ARCH_X86_64, 1, 0), allow()};
    std::copy(rules, rules + Count, code.begin() + 3);
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace CallRefusal

#endif // CALLREFUSAL_H
