/*
 * Draws the skin's head picture and positions the knob, the two mode buttons and the options and
 * help buttons as children. Every input (the parts, the slide fraction or a resize) runs Place
 * again, so positions always follow the current width and slide.
 */
#include "shell/windows/head_panel.h"

#include <QPainter>
#include <QToolButton>
#include <cmath>

#include "ui/palette.h"
#include "ui/skin_button.h"
#include "ui/tile_image.h"

namespace qb::windows {

THeadPanel::THeadPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TP_Head"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void THeadPanel::SetPicture(const QPixmap& head) {
  head_ = head;
  update();
}

void THeadPanel::SetParts(ui::TTileImage* knob, ui::TSkinButton* backup, ui::TSkinButton* restore,
                          QToolButton* options, QToolButton* help) {
  knob_ = knob;
  backup_ = backup;
  restore_ = restore;
  options_ = options;
  help_ = help;
  Place();
}

void THeadPanel::SetSlide(double slide) {
  // Out-of-range fractions are clamped, so the buttons never move beyond their two rest positions.
  slide_ = std::clamp(slide, 0.0, 1.0);
  Place();
}

QSize THeadPanel::sizeHint() const {
  // This gives 628 + 2·8 = 644 wide and 8 + 72 + 8 + 70 + 8 = 166 high.
  return {kHeadWidth + 2 * kMargin, kMargin + kHeadHeight + kMargin + kKnobRow + kMargin};
}

QSize THeadPanel::minimumSizeHint() const {
  return sizeHint();
}

void THeadPanel::paintEvent(QPaintEvent*) {
  // Nothing is drawn until a picture is set.
  if (head_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(QRectF(HeadX(), kMargin, kHeadWidth, kHeadHeight), head_,
                     QRectF(head_.rect()));
}

void THeadPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Place();
}

void THeadPanel::Place() {
  const int centreX = width() / 2;
  // This gives 8 + 72 + 8 + 35 = 123, the middle of the knob row.
  const int centreY = kMargin + kHeadHeight + kMargin + kKnobRow / 2;
  const int headCentreY = kMargin + kHeadHeight / 2;
  if (knob_) knob_->move(centreX - knob_->width() / 2, centreY - knob_->height() / 2);
  // Without a knob, a half-width of 35 is assumed.
  const int knobHalf = knob_ ? knob_->width() / 2 : 35;
  // The button of the mode shown sits nearer the knob; the switch slides both.
  const int gap = 12;
  // At slide 0 the backup shift is 10 and the restore shift is 0. The backup button's right edge
  // then sits 12 from the knob and the restore button 22 away; at slide 1 the two swap.
  const int backupShift = static_cast<int>(std::lround(kSlideDistance * (1 - slide_)));
  const int restoreShift = static_cast<int>(std::lround(kSlideDistance * slide_));
  if (backup_) {
    backup_->resize(backup_->sizeHint());
    backup_->move(centreX - knobHalf - gap - kSlideDistance - backup_->width() + backupShift,
                  centreY - backup_->height() / 2);
  }
  if (restore_) {
    restore_->resize(restore_->sizeHint());
    restore_->move(centreX + knobHalf + gap + kSlideDistance - restoreShift,
                   centreY - restore_->height() / 2);
  }
  // Options above help, at the window's right edge (beside the head on a wide window).
  const int right = width() - 12;
  // 44 − 32 = 12, the top of the head picture's row.
  int top = headCentreY - (kHeadHeight - 8) / 2;
  for (QToolButton* button : {options_, help_}) {
    if (!button) continue;
    // Each button is (72 − 12) / 2 = 30 high. The second starts at 12 + 34 = 46, so both end at
    // 76, 4 above the head's bottom edge.
    button->resize(button->sizeHint().width(), (kHeadHeight - 8 - 4) / 2);
    button->move(right - button->width(), top);
    top += button->height() + 4;
  }
}

}  // namespace qb::windows
