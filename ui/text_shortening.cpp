#include "ui/text_shortening.h"

namespace qb::ui {
namespace {

const QString kDots = QStringLiteral("...");

// The longest beginning of `text` (whole characters, never half a surrogate pair) whose
// width with `tail` after it fits `width`; binary search over the length, since widths
// grow with the length.
int FittingLength(const QString& text, const QString& tail, int width,
                  const tTextMeasure& measure) {
  int low = 0;
  int high = static_cast<int>(text.size());
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (measure(text.left(mid) + tail) <= width)
      low = mid;
    else
      high = mid - 1;
  }
  if (low > 0 && low < text.size() && text.at(low - 1).isHighSurrogate()) --low;
  return low;
}

}  // namespace

QString ShortenEnd(const QString& text, int width, const tTextMeasure& measure) {
  if (measure(text) <= width) return text;
  if (measure(kDots) > width) return {};
  return text.left(FittingLength(text, kDots, width, measure)) + kDots;
}

QString ShortenPath(const QString& path, int width, const tTextMeasure& measure) {
  if (measure(path) <= width) return path;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return ShortenEnd(path, width, measure);
  const QString tail = kDots + path.mid(slash);  // ".../" + the last component
  if (measure(tail) > width) return ShortenEnd(tail, width, measure);
  const QString front = path.left(slash);
  return front.left(FittingLength(front, tail, width, measure)) + tail;
}

}  // namespace qb::ui
