/*
 * Walks a panel's item tree and reports each visible, non-empty Text item whose laid-out text is
 * elided, is larger than its box, or whose box leaves the panel. Sizes and positions are compared
 * in scene coordinates with half a pixel of slack.
 */
#include "textfit.h"

#include <QQuickItem>

// Laid-out text may be a fraction of a pixel wider than a box sized to it.
static const qreal slack = 0.5;

static QString describe(const QQuickItem *text)
{
    return QStringLiteral("\"%1\"").arg(text->property("text").toString().replace('\n', QStringLiteral("\\n")));
}

static QString rectText(const QRectF &rect)
{
    return QStringLiteral("x %1..%2, y %3..%4")
            .arg(rect.left(), 0, 'f', 1)
            .arg(rect.right(), 0, 'f', 1)
            .arg(rect.top(), 0, 'f', 1)
            .arg(rect.bottom(), 0, 'f', 1);
}

static void checkText(QQuickItem *text, const QRectF &panelRect, QStringList &faults)
{
    if (text->property("truncated").toBool())
        faults << QStringLiteral("%1 is cut short to fit a box of %2x%3")
                          .arg(describe(text))
                          .arg(text->width())
                          .arg(text->height());
    const qreal needWidth = text->property("contentWidth").toReal();
    const qreal needHeight = text->property("contentHeight").toReal();
    // With a slack of 0.5, a contentWidth of 100.4 in a width of 100 passes, while 100.6 is
    // reported.
    if (needWidth > text->width() + slack || needHeight > text->height() + slack)
        faults << QStringLiteral("%1 needs %2x%3 in a box of %4x%5")
                          .arg(describe(text))
                          .arg(needWidth, 0, 'f', 1)
                          .arg(needHeight, 0, 'f', 1)
                          .arg(text->width())
                          .arg(text->height());

    const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    // The panel is grown by the slack on every side before the text's box is tested.
    if (!panelRect.adjusted(-slack, -slack, slack, slack).contains(box))
        faults << QStringLiteral("%1 lies at %2, outside its panel at %3")
                          .arg(describe(text), rectText(box), rectText(panelRect));
}

static void collect(QQuickItem *item, const QRectF &panelRect, QStringList &faults)
{
    // A hidden or fully transparent item skips its whole subtree, so none of its children are
    // checked.
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    // Only QQuickText items with some text are measured; all other items are only descended into.
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        checkText(item, panelRect, faults);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, panelRect, faults);
}

QStringList textsOutOfTheirBox(QQuickItem *panel)
{
    QStringList faults;
    if (!panel)
        return {QStringLiteral("no panel")};
    // The panel's scene rectangle is worked out once and shared by every check.
    collect(panel, panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())), faults);
    return faults;
}
