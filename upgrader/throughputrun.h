#ifndef THROUGHPUTRUN_H
#define THROUGHPUTRUN_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <netinet/in.h>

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

    enum class Listen { Listening, Stopped, BindFailed, ListenFailed };
    // Binds the run's socket to `address` and makes it listen, unless the
    // run has been stopped, and hands it to the run. No stop falls in
    // between: one that comes first finds the port never taken, one that
    // comes later finds the socket listening and shuts it down. So a run that
    // is stopped early never holds the port against the run after it.
    Listen listen(int fd, const sockaddr_in &address, int backlog);
    // Hands a served client to the run, so that a stop that cuts clients off
    // reaches it; one that comes after such a stop is shut down at once.
    void holdClient(int fd);
    // Closes one of the run's sockets once no stop can reach it any more.
    void close(int fd);

    // Waits for `span`, or less when a stop comes meanwhile.
    void pause(std::chrono::milliseconds span);

    bool stopRequested() const { return stopFlag; }

    // Fixed before the run's thread starts.
    int stallLimitMs = 0;
    bool receiving = false; // receive run (command 4), else send run

private:
    std::atomic<bool> stopFlag{false};
    std::mutex mutex; // a stop and a close never overlap
    std::condition_variable stopped;
    bool abortRequested = false;
    int listenFd = -1;
    int clientFd = -1;
};

#endif // THROUGHPUTRUN_H
