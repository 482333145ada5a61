#pragma once
// Counting painted pixels: what a grab of a widget shows, not what its properties say.
#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

// Pixels in rect of img whose colour is near c (every channel within tol).
inline int PixelsNear(const QImage& img, const QRect& rect, const QColor& c, int tol = 60)
{
    int n = 0;
    const QRect r = rect.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= tol && std::abs(p.green() - c.green()) <= tol
                && std::abs(p.blue() - c.blue()) <= tol)
                ++n;
        }
    return n;
}
