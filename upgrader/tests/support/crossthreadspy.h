#ifndef CROSSTHREADSPY_H
#define CROSSTHREADSPY_H

#include "waitceiling.h"

#include <QList>
#include <QObject>
#include <QVariant>

// A signal spy for signals that other threads emit. QSignalSpy records on
// the emitting thread, while the test reads its records on its own; this spy
// receives every emission on the thread that made it, queued when another
// thread emits and at once when its own thread does, as the program's own
// receivers do. Its records are the emissions' arguments, as in QSignalSpy.
// The arguments of a queued emission must be of registered types.
class CrossThreadSpy : public QObject, public QList<QVariantList>
{
public:
    template <typename Sender, typename Owner, typename... Args>
    CrossThreadSpy(const Sender *sender, void (Owner::*signal)(Args...))
    {
        connect(sender, signal, this, [this](Args... args) { append(QVariantList{QVariant::fromValue(args)...}); });
    }

    // Waits until a further emission has arrived; false on time-out.
    bool wait(int timeoutMs = WaitCeilingMs);
};

#endif // CROSSTHREADSPY_H
