#include "messagecapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex mutex;
QStringList captured;
QtMessageHandler previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    static const char *const levels[] = {"debug", "warning", "critical", "fatal", "info"};
    {
        QMutexLocker lock(&mutex);
        captured.append(QString::fromLatin1(levels[type]) + QStringLiteral(": ") + text);
    }
    if (previous && type != QtDebugMsg)
        previous(type, context, text);
}

} // namespace

MessageCapture::MessageCapture()
{
    clear();
    previous = qInstallMessageHandler(capture);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previous);
}

QStringList MessageCapture::messages() const
{
    QMutexLocker lock(&mutex);
    return captured;
}

QStringList MessageCapture::matching(const QString &text) const
{
    return messages().filter(text);
}

void MessageCapture::clear()
{
    QMutexLocker lock(&mutex);
    captured.clear();
}
