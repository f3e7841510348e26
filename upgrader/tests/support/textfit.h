#ifndef TEXTFIT_H
#define TEXTFIT_H

#include <QStringList>

class QQuickItem;

// Texts under `panel` that do not fit where they are drawn: every visible
// Text item with a text must hold its laid-out text (contentWidth and
// contentHeight within its own width and height, nothing elided) and lie
// inside the panel.
// One line per fault, naming the text, what it needs and where it lies.
QStringList textsOutOfTheirBox(QQuickItem *panel);

#endif // TEXTFIT_H
