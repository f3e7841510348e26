/*
 * Coordinates a run's thread with the thread that stops it through one mutex: listen, holdClient
 * and close register and unregister sockets under it, and stop shuts down whatever is registered.
 * pause waits on the condition variable that stop signals.
 */
#include "throughputrun.h"

#include <sys/socket.h>
#include <unistd.h>

void ThroughputRun::stop(bool abortClient)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopFlag = true;
        if (listenFd >= 0)
            ::shutdown(listenFd, SHUT_RDWR);
        if (abortClient) {
            abortRequested = true;
            if (clientFd >= 0)
                ::shutdown(clientFd, SHUT_RDWR);
        }
    }
    // Notified outside the lock, so a woken pause does not block on the mutex; its predicate
    // rereads stopFlag.
    stopped.notify_all();
}

ThroughputRun::Listen ThroughputRun::listen(int fd, const sockaddr_in &address, int backlog)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (stopFlag)
        return Listen::Stopped;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) < 0)
        return Listen::BindFailed;
    if (::listen(fd, backlog) < 0)
        return Listen::ListenFailed;
    listenFd = fd;
    return Listen::Listening;
}

void ThroughputRun::holdClient(int fd)
{
    const std::lock_guard<std::mutex> lock(mutex);
    clientFd = fd;
    // An aborting stop that came before this call found clientFd at -1, so the flag catches it
    // here.
    if (abortRequested)
        ::shutdown(fd, SHUT_RDWR);
}

void ThroughputRun::close(int fd)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (listenFd == fd)
            listenFd = -1;
        if (clientFd == fd)
            clientFd = -1;
    }
    ::close(fd);
}

void ThroughputRun::pause(std::chrono::milliseconds span)
{
    std::unique_lock<std::mutex> lock(mutex);
    stopped.wait_for(lock, span, [this]() { return stopFlag.load(); });
}
