#pragma once
// A picture of the skin on the window: the head, the knob. Drawn at its logical size (the
// skin's pictures carry a device pixel ratio of 2); a click on it is reported. The knob is
// round: with an elliptic region only its circle takes clicks.

#include <QPixmap>
#include <QWidget>

namespace qb::ui {

class TTileImage : public QWidget {
  Q_OBJECT
 public:
  explicit TTileImage(QWidget* parent = nullptr);

  void SetPicture(const QPixmap& picture);
  const QPixmap& Picture() const { return picture_; }
  // Only the ellipse inside the widget takes clicks.
  void SetElliptic(bool elliptic);
  // Takes the picture's logical size as the widget's fixed size.
  void FitToPicture();

  QSize sizeHint() const override;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool Inside(const QPointF& point) const;

  QPixmap picture_;
  bool elliptic_ = false;
  bool pressed_ = false;
};

// The logical size of a skin picture (its pixel size over its device pixel ratio).
QSize LogicalSize(const QPixmap& picture);

}  // namespace qb::ui
