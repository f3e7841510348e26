/*
 * Compares pixels of an image with wanted colours, each channel allowed to differ by up to 3:
 * wanting #808080, a pixel of #838080 passes while #848080 is listed as "x,y=#808080 is #848080".
 */
#include "screencolours.h"

#include <QColor>
#include <QImage>
#include <QStringList>

QString colourMismatches(const QImage &image, const QString &checks)
{
    QStringList wrong;
    for (const QString &check : checks.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = check.split('=');
        const QStringList xy = parts[0].split(',');
        const QColor want(parts[1]);
        const QColor got = image.pixelColor(xy[0].toInt(), xy[1].toInt());
        if (qAbs(got.red() - want.red()) > 3 || qAbs(got.green() - want.green()) > 3
            || qAbs(got.blue() - want.blue()) > 3)
            wrong << QStringLiteral("%1 is %2").arg(check, got.name());
    }
    return wrong.join(QStringLiteral("; "));
}
