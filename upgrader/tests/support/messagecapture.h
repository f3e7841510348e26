#ifndef MESSAGECAPTURE_H
#define MESSAGECAPTURE_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every Qt message of the process while it exists, from any thread,
// as "<level>: <text>" (debug, info, warning, critical, fatal).
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const;
    // The messages that contain `text`, in order.
    QStringList matching(const QString &text) const;
    // The texts of one message type, without the level, in order.
    QStringList texts(QtMsgType type) const;
    void clear();
};

#endif // MESSAGECAPTURE_H
