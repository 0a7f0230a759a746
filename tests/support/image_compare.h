#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

// How many pixels of two images of one size differ by more than `tolerance`
// in some colour channel; every pixel when the sizes differ.
inline int pixelsApart(const QImage& first, const QImage& second, int tolerance) {
  if (first.size() != second.size()) return first.width() * first.height();
  int apart = 0;
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x) {
      const QRgb a = first.pixel(x, y);
      const QRgb b = second.pixel(x, y);
      const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))});
      apart += difference > tolerance;
    }
  }
  return apart;
}
