/*
 * Shows a pixmap stretched over the widget and emits clicked() for a left-button press and release
 * that both land inside it. In elliptic mode a mask and the hit test in Inside both limit the
 * reacting area to the ellipse inscribed in the widget. The mask is built from the current
 * rectangle, so resizeEvent rebuilds it whenever the size changes.
 */
#include "ui/tile_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace qb::ui {

QSize LogicalSize(const QPixmap& picture) {
  // The pixel size divided by the device pixel ratio, for example 200×100 pixels at ratio 2 give
  // 100×50.
  return picture.deviceIndependentSize().toSize();
}

TTileImage::TTileImage(QWidget* parent) : QWidget(parent) {}

void TTileImage::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void TTileImage::SetElliptic(bool elliptic) {
  elliptic_ = elliptic;
  // The mask uses the current size, so resizeEvent repeats this after each resize.
  if (elliptic_)
    setMask(QRegion(rect(), QRegion::Ellipse));
  else
    clearMask();
}

void TTileImage::FitToPicture() {
  if (!picture_.isNull()) setFixedSize(LogicalSize(picture_));
}

QSize TTileImage::sizeHint() const {
  return picture_.isNull() ? QSize(16, 16) : LogicalSize(picture_);
}

void TTileImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.drawPixmap(QRectF(rect()), picture_, QRectF(picture_.rect()));
}

bool TTileImage::Inside(const QPointF& point) const {
  if (!rect().contains(point.toPoint())) return false;
  if (!elliptic_) return true;
  const QPointF centre = QRectF(rect()).center();
  const double rx = width() / 2.0;
  const double ry = height() / 2.0;
  // A zero width or height would divide by zero below.
  if (rx <= 0 || ry <= 0) return false;
  const double dx = (point.x() - centre.x()) / rx;
  const double dy = (point.y() - centre.y()) / ry;
  // Normalized ellipse test, for example in a 40×20 widget the point (30,10) gives dx 0.5 and dy
  // 0, and 0.25 is inside.
  return dx * dx + dy * dy <= 1.0;
}

void TTileImage::mousePressEvent(QMouseEvent* event) {
  // A press with another button, or outside, clears the pending click.
  pressed_ = event->button() == Qt::LeftButton && Inside(event->position());
  event->accept();
}

void TTileImage::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && Inside(event->position());
  pressed_ = false;
  event->accept();
  // Emitted last, so handlers see pressed_ already cleared.
  if (click) emit clicked();
}

void TTileImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (elliptic_) setMask(QRegion(rect(), QRegion::Ellipse));
}

}  // namespace qb::ui
