#ifndef THROUGHPUTRUN_H
#define THROUGHPUTRUN_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// What one throughput run shares with the thread that stops it: its stop
// flags and the sockets a stop shuts down to wake it. The run's thread closes
// its sockets only through close(), which takes them out of the stop's reach
// first, so a stop never shuts down a number the run has given back and the
// system may have handed to another socket.
class ThroughputRun
{
public:
    // Asks the run to end: a run waiting for a client wakes up at once; with
    // `abortClient`, the client it serves is cut off too.
    void stop(bool abortClient);

    // Hands a socket to the run, so that a stop reaches it; one that comes
    // after a stop is shut down at once.
    void holdListener(int fd);
    void holdClient(int fd);
    // Closes one of the run's sockets once no stop can reach it any more.
    void close(int fd);

    // Waits for `span`, or less when a stop comes meanwhile.
    void pause(std::chrono::milliseconds span);

    bool stopRequested() const { return stopFlag; }

    int stallLimitMs = 0; // fixed before the run's thread starts

private:
    std::atomic<bool> stopFlag{false};
    std::mutex mutex; // a stop and a close never overlap
    std::condition_variable stopped;
    bool abortRequested = false;
    int listenFd = -1;
    int clientFd = -1;
};

#endif // THROUGHPUTRUN_H
