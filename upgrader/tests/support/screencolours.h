#ifndef SCREENCOLOURS_H
#define SCREENCOLOURS_H

#include <QString>

class QImage;

// Checks "x,y=#rrggbb" entries separated by blanks, each colour within 3 a
// channel; returns the entries that do not hold, with the colour found,
// separated by "; " (empty when all hold).
QString colourMismatches(const QImage &image, const QString &checks);

#endif // SCREENCOLOURS_H
