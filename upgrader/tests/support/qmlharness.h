#ifndef QMLHARNESS_H
#define QMLHARNESS_H

#include "recordingcontroller.h"

#include <QImage>
#include <QPoint>
#include <QQmlApplicationEngine>
#include <QString>

class QQuickItem;
class QQuickWindow;

// The real interface (qrc:/qml/main.qml, compiled into the test program) in
// a real window, wired to a RecordingController as "upgradeHanlde".
// Elements are found by their objectName and pressed with real mouse events.
class QmlHarness
{
public:
    QmlHarness();

    bool isShown() const { return m_window != nullptr; }
    QQuickWindow *window() const { return m_window; }
    RecordingController &controller() { return m_controller; }

    // An object of the interface by objectName: declared objects, items made
    // by repeaters and the contents of open popups.
    QObject *find(const QString &name) const;
    QQuickItem *item(const QString &name) const;
    QVariant property(const QString &name, const char *property) const;
    // Scene position of an item's centre, or of `offset` from its top-left.
    QPoint scenePos(const QString &name, QPoint offset = QPoint(-1, -1)) const;
    // A press and release at the item's centre, then the events are processed.
    bool click(const QString &name, int times = 1);
    QImage grab() const;
    // Waits until the window has drawn a frame with all pending changes.
    void settle() const;

private:
    RecordingController m_controller;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

#endif // QMLHARNESS_H
