/*
 * Paints a rounded track in the line colour and, over it, a filled part whose width is the stored
 * fraction of the track. Each setter stores its value and calls update(), so Qt repaints later
 * rather than at once.
 */
#include "ui/graphic_progress_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/palette.h"

namespace qb::ui {

TGraphicProgressBar::TGraphicProgressBar(QWidget* parent) : QWidget(parent), fill_(kAccentBackup) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TGraphicProgressBar::SetFraction(double fraction) {
  // NaN or infinite input counts as 0, and clamping keeps Position in 0..100; an unchanged value
  // skips the repaint.
  if (!std::isfinite(fraction)) fraction = 0;
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (fraction == fraction_) return;
  fraction_ = fraction;
  update();
}

int TGraphicProgressBar::Position() const {
  // Rounds half away from zero: a fraction of 0.125 gives 12.5, shown as 13.
  return static_cast<int>(std::lround(fraction_ * 100));
}

void TGraphicProgressBar::SetFillColor(const QColor& color) {
  fill_ = color;
  update();
}

void TGraphicProgressBar::SetWarnAbove(double limit) {
  warnAbove_ = limit;
  update();
}

QSize TGraphicProgressBar::sizeHint() const {
  return {200, 10};
}

QSize TGraphicProgressBar::minimumSizeHint() const {
  return {24, 6};
}

void TGraphicProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  constexpr double kRadius = 3;
  painter.setPen(Qt::NoPen);
  painter.setBrush(kLine);
  painter.drawRoundedRect(track, kRadius, kRadius);
  if (fraction_ <= 0) return;
  QRectF filled = track;
  // The fill is never narrower than both corners (6 px), so a tiny fraction still draws a whole
  // rounded cap; the clip to the track keeps it inside the track's corners.
  filled.setWidth(std::max(track.width() * fraction_, 2 * kRadius));
  QPainterPath clip;
  clip.addRoundedRect(track, kRadius, kRadius);
  painter.setClipPath(clip);
  // warnAbove_ starts at 2, so a bar warns only after SetWarnAbove was given a limit below 1.
  painter.setBrush(Warning() ? kWarning : fill_);
  painter.drawRoundedRect(filled, kRadius, kRadius);
}

}  // namespace qb::ui
