#ifndef MESSAGECAPTURE_H
#define MESSAGECAPTURE_H

#include <QString>
#include <QStringList>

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
    void clear();
};

#endif // MESSAGECAPTURE_H
