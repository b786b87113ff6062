#include "ui/skin_button.h"

#include <QPainter>
#include <QStyleOption>

#include "ui/palette.h"
#include "ui/tile_image.h"

namespace qb::ui {

TSkinButton::TSkinButton(QWidget* parent) : QAbstractButton(parent), pressedText_(Qt::white) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void TSkinButton::SetPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                              const QPixmap& disabled) {
  normal_ = normal;
  hover_ = hover.isNull() ? normal : hover;
  pressed_ = pressed.isNull() ? normal : pressed;
  disabled_ = disabled.isNull() ? normal : disabled;
  updateGeometry();
  update();
}

QSize TSkinButton::sizeHint() const {
  return normal_.isNull() ? QSize(24, 24) : LogicalSize(normal_);
}

void TSkinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool pressed = isDown() || isChecked();
  const QPixmap& picture = !isEnabled()                  ? disabled_
                           : pressed                     ? pressed_
                           : underMouse() || hasFocus() ? hover_
                                                         : normal_;
  if (!picture.isNull()) painter.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
  if (!textArea_.isEmpty() && !text().isEmpty()) {
    painter.setPen(pressed || !isEnabled() ? pressedText_ : kInk);
    QFont font = painter.font();
    font.setBold(!isEnabled() || pressed);
    painter.setFont(font);
    painter.drawText(textArea_, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
  }
}

}  // namespace qb::ui
