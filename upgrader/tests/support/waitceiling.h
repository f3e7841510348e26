#ifndef WAITCEILING_H
#define WAITCEILING_H

// The longest a test waits for something that does happen: long enough for a
// machine busy with other builds, while the wait ends as soon as it happens,
// so that only a fault ever waits it out.
constexpr int WaitCeilingMs = 120000;

#endif // WAITCEILING_H
