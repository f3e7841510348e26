#ifndef NETNAMESPACE_H
#define NETNAMESPACE_H

// Moves this process into a network namespace of its own with only the
// loopback interface, brought up. A test that listens on the program's fixed
// ports (12344, 8888) then meets neither other tests running in parallel nor
// anything on the machine, and its peers can reach nothing but loopback.
// Call first thing in main, before any thread exists: a namespace change
// applies to the calling thread and the threads and programs it starts.
// Says why and returns false when the namespace cannot be made.
bool enterOwnNetworkNamespace();

#endif // NETNAMESPACE_H
