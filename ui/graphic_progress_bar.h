#pragma once
// A flat progress bar: a track in the line colour with the filled part in the accent colour
// (3 px corners). A bar that warns turns to the warning colour above its limit (the quota
// above 90 %).

#include <QColor>
#include <QWidget>

namespace qb::ui {

class TGraphicProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit TGraphicProgressBar(QWidget* parent = nullptr);

  // The filled fraction, held to 0..1.
  void SetFraction(double fraction);
  double Fraction() const { return fraction_; }
  // The position in per cent (0..100), as the fraction shows it rounded.
  int Position() const;
  void SetFillColor(const QColor& color);
  // Above `limit` (0..1) the fill takes the warning colour; a limit above 1 never warns.
  void SetWarnAbove(double limit);
  bool Warning() const { return fraction_ > warnAbove_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
  double warnAbove_ = 2;
  QColor fill_;
};

}  // namespace qb::ui
