#include "messagecapture.h"

#include <QStringList>

#include <mutex>

namespace {

std::mutex capturedLock;
QList<QPair<QtMsgType, QString>> captured;

void capture(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> lock(capturedLock);
    captured.append({type, text});
}

} // namespace

MessageCapture::MessageCapture()
{
    {
        std::lock_guard<std::mutex> lock(capturedLock);
        captured.clear();
    }
    m_previous = qInstallMessageHandler(capture);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
}

QList<QPair<QtMsgType, QString>> MessageCapture::messages() const
{
    std::lock_guard<std::mutex> lock(capturedLock);
    return captured;
}

QStringList MessageCapture::texts(QtMsgType type) const
{
    QStringList result;
    for (const auto &message : messages()) {
        if (message.first == type)
            result << message.second;
    }
    return result;
}
