#ifndef MESSAGECAPTURE_H
#define MESSAGECAPTURE_H

#include <QList>
#include <QPair>
#include <QString>

#include <QtGlobal>

// Collects Qt's debug, warning and other messages, from any thread, while it
// exists; it takes the place of the current message handler and puts it back.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QList<QPair<QtMsgType, QString>> messages() const;
    // The texts of one type, in order.
    QStringList texts(QtMsgType type) const;

private:
    QtMessageHandler m_previous;
};

#endif // MESSAGECAPTURE_H
