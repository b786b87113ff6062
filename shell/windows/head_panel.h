#pragma once
// The head of the main window: the skin's head picture (the product's name) at half the
// width minus 314 with the options and help buttons at the window's right edge, and below
// it the knob in the middle with the two mode buttons beside it. During a mode switch the
// mode buttons slide (SetSlide).

#include <QPixmap>
#include <QWidget>

class QToolButton;

namespace qb::ui {
class TSkinButton;
class TTileImage;
}  // namespace qb::ui

namespace qb::windows {

class THeadPanel : public QWidget {
 public:
  static constexpr int kMargin = 8;
  static constexpr int kHeadWidth = 628;
  static constexpr int kHeadHeight = 72;
  static constexpr int kSlideDistance = 10;
  static constexpr int kKnobRow = 70;  // the row of the knob and the mode buttons

  explicit THeadPanel(QWidget* parent = nullptr);

  void SetPicture(const QPixmap& head);
  // The parts it places (children of the panel).
  void SetParts(ui::TTileImage* knob, ui::TSkinButton* backup, ui::TSkinButton* restore,
                QToolButton* options, QToolButton* help);
  // 0: the buttons rest as in backup mode (the backup button nearer the knob), 1: as in
  // restore mode.
  void SetSlide(double slide);
  double Slide() const { return slide_; }
  // The head picture's left edge: half the width minus 314.
  int HeadX() const { return width() / 2 - 314; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Place();

  QPixmap head_;
  ui::TTileImage* knob_ = nullptr;
  ui::TSkinButton* backup_ = nullptr;
  ui::TSkinButton* restore_ = nullptr;
  QToolButton* options_ = nullptr;
  QToolButton* help_ = nullptr;
  double slide_ = 0;
};

}  // namespace qb::windows
