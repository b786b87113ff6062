#pragma once
// A button drawn from skin pictures: one picture for each state (normal, hover, pressed,
// disabled) at the button's logical size, and optionally its caption drawn in the
// picture's text area.

#include <QAbstractButton>
#include <QPixmap>
#include <QRect>

namespace qb::ui {

class TSkinButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TSkinButton(QWidget* parent = nullptr);

  void SetPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                   const QPixmap& disabled);
  // Where the caption goes (logical pixels of the button); empty: no caption is drawn.
  void SetTextArea(const QRect& area) {
    textArea_ = area;
    update();
  }
  // The caption's colour on the pressed picture (ink elsewhere).
  void SetPressedTextColor(const QColor& color) { pressedText_ = color; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap normal_, hover_, pressed_, disabled_;
  QRect textArea_;
  QColor pressedText_;
};

}  // namespace qb::ui
