/*
 * Draws a button from four state pictures stretched over its rectangle, with an optional caption
 * in a text area. SetPictures fills any null hover, pressed or disabled picture with the normal
 * one, so paintEvent always has a picture to choose for each state. paintEvent picks the picture
 * and the caption style from the enabled, down, checked, hover and focus state.
 */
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
  // A null picture falls back to the normal one, so a skin may give only the normal picture.
  hover_ = hover.isNull() ? normal : hover;
  pressed_ = pressed.isNull() ? normal : pressed;
  disabled_ = disabled.isNull() ? normal : disabled;
  // sizeHint depends on the normal picture's logical size, so layouts must ask again.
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
  // Order of precedence: disabled beats pressed, pressed beats hover or focus, and otherwise the
  // picture is the normal one.
  const QPixmap& picture = !isEnabled()                 ? disabled_
                           : pressed                    ? pressed_
                           : underMouse() || hasFocus() ? hover_
                                                        : normal_;
  if (!picture.isNull()) painter.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
  if (!textArea_.isEmpty() && !text().isEmpty()) {
    // A disabled button that is still checked keeps the ink colour, not the pressed colour.
    painter.setPen(pressed && isEnabled() ? pressedText_ : kInk);
    QFont font = painter.font();
    font.setBold(!isEnabled() || pressed);
    // The caption fits its area: the font shrinks (to 80 % at most), then the text is cut.
    for (int step = 0; step < 4; ++step) {
      if (QFontMetrics(font).horizontalAdvance(text()) <= textArea_.width()) break;
      // After four steps of 0.94 the size is about 78 % of the start, for example 10 pt becomes
      // about 7.8 pt.
      font.setPointSizeF(font.pointSizeF() * 0.94);
    }
    painter.setFont(font);
    // Text still wider after the shrinking gets cut at the right, with an ellipsis.
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, textArea_.width());
    painter.drawText(textArea_, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
  }
}

}  // namespace qb::ui
