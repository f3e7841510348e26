// Draws the two icons of the interface. Run once from this folder; the PNG
// files it writes are committed next to it:
//   cmake --build build --target makeicons && (cd upgrader/icon && ../../build/upgrader/makeicons)

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <cstdio>

// A white disc with an exclamation mark cut out of it, on a transparent ground.
static QImage infoIcon()
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(4, 4, 120, 120));

    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    QPainterPath stroke;
    stroke.moveTo(55, 26);
    stroke.lineTo(73, 26);
    stroke.lineTo(68, 80);
    stroke.lineTo(60, 80);
    stroke.closeSubpath();
    painter.drawPath(stroke);
    painter.drawRoundedRect(QRectF(55, 22, 18, 10), 5, 5);
    painter.drawEllipse(QRectF(55, 89, 18, 18));
    return image;
}

// A ring whose lower-left quarter is opaque blue and the rest a faint blue:
// turned, it reads as a spinner.
static QImage loadingIcon()
{
    QImage image(72, 72, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF ring(6, 6, 60, 60);
    QPen pen(QColor(0x00, 0x33, 0x80, 28), 10);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawEllipse(ring);

    pen.setColor(QColor(0x00, 0x62, 0xCC));
    painter.setPen(pen);
    // Angles count counter-clockwise from three o'clock in 1/16 degree.
    painter.drawArc(ring, 180 * 16, 90 * 16);
    return image;
}

int main()
{
    const bool ok = infoIcon().save(QStringLiteral("info.png")) && loadingIcon().save(QStringLiteral("loading.png"));
    if (!ok)
        std::fprintf(stderr, "makeicons: cannot write the icons\n");
    return ok ? 0 : 1;
}
