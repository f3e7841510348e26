/*
 * Routes every Qt message of the process into one namespace-level list guarded by a standard
 * mutex. The constructor installs the handler and the destructor puts the previous one back. Reads
 * copy the list under the lock, and matching and texts filter that copy.
 */
#include "messagecapture.h"

#include <mutex>

namespace {

// A standard mutex, which ThreadSanitizer understands.
std::mutex mutex;
QStringList captured;
QtMessageHandler previous = nullptr;

// Indexed by QtMsgType, whose values 0 to 4 are debug, warning, critical, fatal and info in this
// order.
const char *const levels[] = {"debug", "warning", "critical", "fatal", "info"};

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        captured.append(QString::fromLatin1(levels[type]) + QStringLiteral(": ") + text);
    }
    // Debug messages are only captured; all other types still reach the previous handler, so they
    // keep showing in the test output.
    if (previous && type != QtDebugMsg)
        previous(type, context, text);
}

} // namespace

MessageCapture::MessageCapture()
{
    // The list is shared at namespace scope, so each new capture starts by emptying what an
    // earlier one left.
    clear();
    previous = qInstallMessageHandler(capture);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previous);
}

QStringList MessageCapture::messages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return captured;
}

QStringList MessageCapture::matching(const QString &text) const
{
    return messages().filter(text);
}

QStringList MessageCapture::texts(QtMsgType type) const
{
    const QString prefix = QString::fromLatin1(levels[type]) + QStringLiteral(": ");
    QStringList result;
    for (const QString &message : messages()) {
        if (message.startsWith(prefix))
            result << message.mid(prefix.size());
    }
    return result;
}

void MessageCapture::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    captured.clear();
}
