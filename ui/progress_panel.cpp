/*
 * Drives the foot panel of the main window. Each host progress call selects its mode through
 * Enter, which also throttles repaints with the injectable clock. The call then stores the full
 * texts and the bar fractions, and Repaint forces the layout, shortens the texts and paints at
 * once. The quota panel and the progress column share one grid cell and SetMode swaps them. The
 * abort button sets the stop request and disables itself until the next entry into a busy mode or
 * ProgressEnd clears it.
 */
#include "ui/progress_panel.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/desktop_texts.h"
#include "ui/graphic_progress_bar.h"
#include "ui/keyed_controls.h"
#include "ui/quota_panel.h"
#include "ui/text_shortening.h"

namespace qb::ui {
namespace {

// One QElapsedTimer, started on first use, gives milliseconds since then; being monotonic, changes
// to the system clock cannot stall or hurry the throttle.
qint64 MonotonicMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

}  // namespace

TProgressPanel::TProgressPanel(QWidget* parent) : QWidget(parent), clock_(MonotonicMs) {
  quota_ = new TQuotaPanel(this);
  progress_ = new QWidget(this);
  progress_->setObjectName(QStringLiteral("TP_Progress"));
  line1_ = new TTDBLabel(progress_);
  line1_->setObjectName(QStringLiteral("LB_Progress1"));
  line2_ = new TTDBLabel(progress_);
  line2_->setObjectName(QStringLiteral("LB_Progress2"));
  for (TTDBLabel* line : {line1_, line2_}) {
    // The shortened text decides the width, never the label's wish.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Plain text, so a path containing '<' or '&' is not read as rich text.
    line->setTextFormat(Qt::PlainText);
  }
  QFont bold = line1_->font();
  bold.setBold(true);
  line1_->setFont(bold);
  bar1_ = new TGraphicProgressBar(progress_);
  bar1_->setObjectName(QStringLiteral("GPB_Progress1"));
  bar2_ = new TGraphicProgressBar(progress_);
  bar2_->setObjectName(QStringLiteral("GPB_Progress2"));
  for (TGraphicProgressBar* bar : {bar1_, bar2_})
    bar->setFixedHeight(8);
  abort_ = new TTDBButton(this);
  abort_->setObjectName(QStringLiteral("KGB_Abbrechen"));
  // The caption comes from the desktop unit, so TranslateWindow refills it along with the window.
  abort_->SetCaptionIds(kUnitDesktop, kDtAbort);
  // The flag is set before the signal, so a slot reading AbortRequested already sees true; the
  // disabled button cannot emit a second click.
  connect(abort_, &QPushButton::clicked, this, [this] {
    SetAbortRequested(true);
    emit abortClicked();
  });

  auto* lines = new QVBoxLayout(progress_);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  lines->addWidget(line1_);
  lines->addWidget(line2_);
  lines->addWidget(bar1_);
  lines->addWidget(bar2_);
  lines->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  auto* stack = new QGridLayout;
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(quota_, 0, 0);
  // Both widgets sit in cell 0,0 and SetMode shows at most one of them; in mode 1 neither is
  // shown.
  stack->addWidget(progress_, 0, 0);
  layout->addLayout(stack, 1);
  layout->addWidget(abort_, 0, Qt::AlignVCenter);
  // Mode 0 from mode_ 0 sets the idle layout without emitting busyChanged.
  SetMode(0);
}

void TProgressPanel::SetClock(tClock clock) {
  clock_ = std::move(clock);
}

void TProgressPanel::SetAbortRequested(bool flag) {
  abortRequested_ = flag;
  abort_->setEnabled(!flag);
}

void TProgressPanel::SetMode(int mode) {
  if (mode < 0 || mode > 6) mode = 0;
  const int previous = mode_;
  // The stop request is cleared only when leaving 0, so a request made during a run survives mode
  // changes within it, e.g. from 4 to 6.
  if (previous == 0 && mode != 0) SetAbortRequested(false);
  mode_ = mode;
  quota_->setVisible(mode == 0);
  abort_->setVisible(mode != 0);
  progress_->setVisible(mode >= 2);
  line1_->setVisible(mode >= 2);
  line2_->setVisible(mode == 3 || mode == 5 || mode == 6);
  bar1_->setVisible(mode == 4 || mode == 6);
  bar2_->setVisible(mode == 5 || mode == 6);
  // Emitted only when the busy state flips: 0 to 4 emits true, 4 to 6 nothing, 6 to 0 false.
  if ((previous == 0) != (mode == 0)) emit busyChanged(mode != 0);
}

bool TProgressPanel::Enter(int mode) {
  if (mode != mode_) SetMode(mode);
  const qint64 now = clock_();
  // At 100 ms, calls at 0, 40 and 130 ms repaint at 0 and 130 only; the skipped call still changes
  // the mode, but its texts and fractions are dropped, not kept for later.
  if (repainted_ && now - lastRepaint_ < kRepaintIntervalMs) return false;
  repainted_ = true;
  lastRepaint_ = now;
  return true;
}

void TProgressPanel::SetBar(TGraphicProgressBar* bar, double fraction, int previousMode, int mode) {
  // -0.5 or less keeps the bar only while the mode stays; after a change the value goes on and
  // SetFraction clamps it to 0. The previous mode is read before Enter, so a change made on a
  // throttled call no longer counts as one.
  if (fraction <= -0.5 && previousMode == mode) return;
  bar->SetFraction(fraction);
}

void TProgressPanel::ProgressText(const QString& line1, const QString& line2) {
  if (!Enter(3)) return;
  text1_ = line1;
  text2_ = line2;
  Repaint();
}

void TProgressPanel::ProgressOne(const QString& line, double fraction) {
  const int previous = mode_;
  if (!Enter(4)) return;
  text1_ = line;
  text2_.clear();
  SetBar(bar1_, fraction, previous, 4);
  Repaint();
}

void TProgressPanel::ProgressTwo(const QString& line1, const QString& line2, double fraction) {
  const int previous = mode_;
  const int mode = line2.isEmpty() ? 4 : 5;
  if (!Enter(mode)) return;
  text1_ = line1;
  text2_ = line2;
  SetBar(bar2_, fraction, previous, mode);
  Repaint();
}

void TProgressPanel::ProgressBoth(const QString& line1, const QString& line2, double fraction1,
                                  double fraction2) {
  const int previous = mode_;
  if (!Enter(6)) return;
  text1_ = line1;
  text2_ = line2;
  SetBar(bar1_, fraction2, previous, 6);
  SetBar(bar2_, fraction1, previous, 6);
  Repaint();
}

void TProgressPanel::ProgressEnd() {
  // Cleared here as well as on the next entry from 0, so AbortRequested reads false once the panel
  // is idle.
  SetAbortRequested(false);
  SetMode(0);
}

void TProgressPanel::Repaint() {
  ++repaints_;
  // The lines were perhaps shown just now: their widths come from the layout.
  layout()->activate();
  ShortenTexts();
  // Drawn now: the caller is a long operation that lets the event loop run only between
  // its steps.
  if (isVisible()) repaint();
}

void TProgressPanel::ShortenTexts() {
  const QFontMetrics metrics1(line1_->font());
  const QFontMetrics metrics2(line2_->font());
  const int width = std::max(0, progress_->contentsRect().width());
  line1_->setText(ShortenEnd(
      text1_, width, [&metrics1](const QString& t) { return metrics1.horizontalAdvance(t); }));
  line2_->setText(ShortenPath(
      text2_, width, [&metrics2](const QString& t) { return metrics2.horizontalAdvance(t); }));
}

void TProgressPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize shortens the stored full texts again, so widening the window brings back characters
  // cut before.
  ShortenTexts();
}

}  // namespace qb::ui
