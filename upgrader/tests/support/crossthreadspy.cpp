/*
 * Makes the spy's wait succeed once one more emission is recorded after the call.
 */
#include "crossthreadspy.h"

#include <QtTest>

bool CrossThreadSpy::wait(int timeoutMs)
{
    const int before = size();
    return QTest::qWaitFor([&] { return size() > before; }, timeoutMs);
}
