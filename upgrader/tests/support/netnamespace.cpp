/*
 * Moves the process into a new network namespace, in which the loopback interface starts down,
 * then sets lo's up flag through ioctl on a datagram socket. Each failing step is reported with
 * errno.
 */
#include "netnamespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool fail(const char *step)
{
    std::fprintf(stderr, "own network namespace: %s failed: %s\n", step, std::strerror(errno));
    return false;
}

} // namespace

bool enterOwnNetworkNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return fail("unshare(CLONE_NEWNET)");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail("socket");
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    // Reads the current flags first, so that setting IFF_UP keeps the rest of them.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
    if (up) {
        loopback.ifr_flags |= IFF_UP;
        up = ::ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
    }
    // When lo cannot be brought up the process is still in the new namespace, but the call reports
    // false.
    if (!up)
        fail("bringing up lo");
    ::close(fd);
    return up;
}
