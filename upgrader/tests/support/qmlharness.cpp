/*
 * Loads the application's main QML with a given UpgradeHanlde exposed as the context property
 * upgradeHanlde, and lets tests find items by objectName, read properties, click and grab the
 * window. Every lookup goes through find, which returns null until the window has been exposed, so
 * each helper fails softly when loading fails. settle waits for a rendered frame, so that clicks
 * and grabs see the current layout.
 */
#include "qmlharness.h"

#include "crossthreadspy.h"
#include "waitceiling.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

static QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name)
        return from;
    // Depth-first over the visual children, returning the first item whose objectName matches.
    const QList<QQuickItem *> children = from->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QmlHarness::QmlHarness()
{
    m_engine.rootContext()->setContextProperty(QStringLiteral("upgradeHanlde"), &m_controller);
    m_engine.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    if (m_engine.rootObjects().isEmpty())
        return;
    auto *window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
    if (window && QTest::qWaitForWindowExposed(window, WaitCeilingMs))
        m_window = window;
}

QObject *QmlHarness::find(const QString &name) const
{
    if (!m_window)
        return nullptr;
    // findChild searches the QObject tree; items reachable only as visual children are found by
    // the childItems walk.
    if (QObject *declared = m_window->findChild<QObject *>(name))
        return declared;
    return findItem(m_window->contentItem(), name);
}

QQuickItem *QmlHarness::item(const QString &name) const
{
    return qobject_cast<QQuickItem *>(find(name));
}

QVariant QmlHarness::property(const QString &name, const char *property) const
{
    QObject *object = find(name);
    return object ? object->property(property) : QVariant();
}

QPoint QmlHarness::scenePos(const QString &name, QPoint offset) const
{
    QQuickItem *target = item(name);
    // (-1, -1) marks an item that was not found.
    if (!target)
        return QPoint(-1, -1);
    // A negative x in offset selects the item's centre; otherwise offset is taken in the item's
    // own coordinates.
    const QPointF local = offset.x() < 0 ? QPointF(target->width() / 2, target->height() / 2) : QPointF(offset);
    return target->mapToScene(local).toPoint();
}

bool QmlHarness::click(const QString &name, int times)
{
    QQuickItem *target = item(name);
    // A missing or invisible item gets no click, and the call returns false.
    if (!target || !target->isVisible())
        return false;
    for (int i = 0; i < times; ++i) {
        // Positioners place new rows when the next frame is prepared.
        settle();
        // The position is looked up again on every click, because the layout may have moved the
        // item after the previous one.
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, scenePos(name));
    }
    settle();
    return true;
}

void QmlHarness::settle() const
{
    if (!m_window)
        return;
    // Emitted on the render thread where the scene graph has one.
    CrossThreadSpy frame(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    // Returns after WaitCeilingMs even when no frame came, for example when nothing needed to be
    // drawn.
    frame.wait(WaitCeilingMs);
}

QImage QmlHarness::grab() const
{
    return m_window ? m_window->grabWindow() : QImage();
}
